// TotalsRecord and TotalsKey: the totals per quarter (table 5).
//
// One record per quarter and combination of account, subaccount, currency
// and subconto, of one kind: "K" quantity totals, "C" or "V" currency-amount
// totals, any other letter amount totals. Sums 1 to 3 are the balance at
// the start of the quarter and the debit and credit turnovers. Quantity
// totals lie in the table as ten times their value; the record holds them
// in natural units.
#pragma once

#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"

inline constexpr char kQuantityTotalsKind = 'K';
inline constexpr int kTotalsSumCount = 7;

class TotalsRecord : public InfoBaseRecord {
 public:
  explicit TotalsRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_account[kAccountCodeWidth + 1] = "   ";                 // field 11
  char m_subaccount[kAccountCodeWidth + 1] = "   ";              // field 12
  char m_subconto[kSubcontoWidth + 1] = "                    ";  // field 2
  std::string m_period;                      // field 0: year and quarter, "%04d%d"
  std::string m_currency;                    // field 3
  char m_kind = ' ';                         // field 1
  long double m_sums[kTotalsSumCount] = {};  // fields 4 to 10

 protected:
  void FieldExchange(int direction) override;
};

// Index 0 of table 5, components: period, kind, account with subaccount
// (both when more than three components are asked), currency, subconto.
// Honours partial keys.
class TotalsKey : public CKeyObj {
 public:
  explicit TotalsKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}

  void FillKey() override;

  std::string m_period;
  char m_kind = ' ';
  char m_account[kAccountCodeWidth + 1] = "   ";
  char m_subaccount[kAccountCodeWidth + 1] = "   ";
  std::string m_currency;
  char m_subconto[kSubcontoWidth + 1] = "                    ";
};

// The components a key object fills: its component count plus one when
// extra characters are asked, all of them (`total`) for a whole key.
int FilledComponents(const CKeyObj& key, int total);
