// BalanceRecord and BalanceKey: the balance work table of the roll-up
// (table 13), one balance per account, subaccount, currency and subconto.
// The quantity lies in the table as ten times its value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"

class BalanceRecord : public InfoBaseRecord {
 public:
  explicit BalanceRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_account[kAccountCodeWidth + 1] = "   ";                 // field 0
  char m_subaccount[kAccountCodeWidth + 1] = "   ";              // field 1
  char m_subconto[kSubcontoWidth + 1] = "                    ";  // field 2
  std::string m_currency;                                        // field 3
  long double m_amount = 0;          // field 4: positive for a debit balance
  long double m_currencyAmount = 0;  // field 5
  long double m_quantity = 0;        // field 6, in natural units
  int16_t m_nPass = 0;               // field 7: pass mark of the roll-up by totals

 protected:
  void FieldExchange(int direction) override;
};

// Index 0 of table 13: account, subaccount, currency, subconto, always all.
class BalanceKey : public CKeyObj {
 public:
  explicit BalanceKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}

  void FillKey() override;

  char m_account[kAccountCodeWidth + 1] = "   ";
  char m_subaccount[kAccountCodeWidth + 1] = "   ";
  std::string m_currency;
  char m_subconto[kSubcontoWidth + 1] = "                    ";
};
