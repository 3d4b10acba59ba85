// AccountRecord and AccountKey: the chart of accounts (table 2), one record
// per account and per subaccount.
#pragma once

#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"

class AccountRecord : public InfoBaseRecord {
 public:
  static constexpr int kSubcontoKindWidth = 5;

  explicit AccountRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_account[kAccountCodeWidth + 1] = "   ";     // field 0
  char m_subaccount[kAccountCodeWidth + 1] = "   ";  // field 1: blanks for the account itself
  // Field 2; an "*" in it keeps the account out of a denomination's
  // rounding difference.
  std::string m_text;
  std::string m_subcontoKind;  // field 3: the kind of subconto the account keeps (5)
  bool m_quantity = false;     // field 4: "+" when the account keeps quantities
  bool m_currency = false;     // field 5, first character: "+" for currency amounts
  bool m_thirdFlag = false;    // field 5, second character

  // The text marks the account as left out of the rounding difference.
  bool IsMarkedWithAsterisk() const { return m_text.find('*') != std::string::npos; }

 protected:
  void FieldExchange(int direction) override;
};

// Index 0 of table 2: account code and subaccount code, always both.
class AccountKey : public CKeyObj {
 public:
  explicit AccountKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}
  AccountKey(CIndex* index, const char* account, const char* subaccount);

  void FillKey() override;

  char m_account[kAccountCodeWidth + 1] = "   ";
  char m_subaccount[kAccountCodeWidth + 1] = "   ";
};
