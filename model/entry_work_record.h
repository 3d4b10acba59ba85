// EntryWorkRecord: the work table of entries (table 12), with the layout of
// an entries journal. The roll-up empties it and holds it frozen while it
// computes and writes balances.
#pragma once

#include <cstdint>
#include <string>

#include "model/operation_record.h"

class EntryWorkRecord : public InfoBaseRecord {
 public:
  explicit EntryWorkRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr);
  // Over table `tableNumber` of `dictionary` (always 12), ordered by its
  // index `orderIndex` (none when there is no such index), without a freezer.
  EntryWorkRecord(CDataDictionary* dictionary, int orderIndex, int tableNumber);
  // The same over the program's dictionary (theDictionary).
  EntryWorkRecord(int orderIndex, int tableNumber);

  // Empty date, blank account pairs and subconto, empty texts, zero sums.
  void Clear();

  // Fields 14 and 15: the sides as in the journal (account pair and date).
  char m_debitAccount[kAccountCodeWidth + 1];
  char m_debitSubaccount[kAccountCodeWidth + 1];
  char m_creditAccount[kAccountCodeWidth + 1];
  char m_creditSubaccount[kAccountCodeWidth + 1];
  char m_kind = ' ';                          // field 10
  CDate m_date;                               // field 7
  long double m_amount = 0;                   // field 3
  long double m_currencyAmount = 0;           // field 4
  long double m_quantity = 0;                 // field 5
  std::string m_document;                     // field 11
  std::string m_text;                         // field 0
  std::string m_currency;                     // field 6
  std::string m_journal;                      // field 8
  char m_mark = ' ';                          // field 9
  char m_series = ' ';                        // field 12
  int32_t m_lNumber = 0;                      // field 13
  char m_debitSubconto[kSubcontoWidth + 1];   // field 1
  char m_creditSubconto[kSubcontoWidth + 1];  // field 2

 protected:
  void FieldExchange(int direction) override;
};
