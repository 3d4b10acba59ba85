/*
 * Moves work entries between members and fields, using the same side texts as the ordinary
 * operations. Each constructor ends up in Clear, which gives the account and subconto arrays their
 * first contents, since the class declares them without initialisers. Storing builds each side
 * from an account pair and the date; loading takes only the pair back out.
 */
#include "model/entry_work_record.h"

#include "engine/data_dictionary.h"
#include "engine/table.h"
#include "model/base_globals.h"

EntryWorkRecord::EntryWorkRecord(CTable* table, CIndex* order, CFreezer* freezer)
    : InfoBaseRecord(table, order, freezer) {
  Clear();
}

EntryWorkRecord::EntryWorkRecord(CDataDictionary* dictionary, int orderIndex, int tableNumber)
    : InfoBaseRecord(TableIn(dictionary, tableNumber), OrderIn(dictionary, tableNumber, orderIndex),
                     nullptr) {
  Clear();
}

EntryWorkRecord::EntryWorkRecord(int orderIndex, int tableNumber)
    : EntryWorkRecord(&theDictionary, orderIndex, tableNumber) {}

void EntryWorkRecord::Clear() {
  // An empty text gives blanks at full width and a terminator, which ExchangeFixed relies on when
  // it measures the subconto arrays below with strlen.
  SetFixedText(m_debitAccount, "");
  SetFixedText(m_debitSubaccount, "");
  SetFixedText(m_creditAccount, "");
  SetFixedText(m_creditSubaccount, "");
  m_kind = ' ';
  m_date = CDate();
  m_amount = m_currencyAmount = m_quantity = 0;
  m_document.clear();
  m_text.clear();
  m_currency.clear();
  m_journal.clear();
  m_mark = ' ';
  m_series = ' ';
  m_lNumber = 0;
  SetFixedText(m_debitSubconto, "");
  SetFixedText(m_creditSubconto, "");
}

void EntryWorkRecord::FieldExchange(int direction) {
  // The sides carry the date, so the date is known before they are stored
  // (and read back after they are loaded).
  if (direction == kStore) {
    // Account "51" with subaccount "1" becomes "51 .1  " followed by the eight date characters.
    std::string debit = OrdinarySideText(m_debitAccount, m_debitSubaccount, m_date);
    std::string credit = OrdinarySideText(m_creditAccount, m_creditSubaccount, m_date);
    FX_String(14, debit.data(), static_cast<long>(debit.size()), direction);
    FX_String(15, credit.data(), static_cast<long>(credit.size()), direction);
  } else {
    // The extra zeroed character leaves room for the terminator at which AccountPairOfSide stops
    // scanning.
    char debit[kSideTextWidth + 1] = {};
    char credit[kSideTextWidth + 1] = {};
    FX_String(14, debit, sizeof debit, direction);
    FX_String(15, credit, sizeof credit, direction);
    // The date characters behind each pair are ignored here; m_date is loaded from field 7 below.
    AccountPairOfSide(debit, m_debitAccount, m_debitSubaccount);
    AccountPairOfSide(credit, m_creditAccount, m_creditSubaccount);
  }
  FX_Char(10, m_kind, direction);
  FX_Date(7, m_date, direction);
  FX_LongDouble(3, m_amount, direction);
  FX_LongDouble(4, m_currencyAmount, direction);
  FX_LongDouble(5, m_quantity, direction);
  ExchangeText(11, m_document, direction);
  ExchangeText(0, m_text, direction);
  ExchangeText(6, m_currency, direction);
  ExchangeText(8, m_journal, direction);
  FX_Char(9, m_mark, direction);
  FX_Char(12, m_series, direction);
  FX_Long(13, m_lNumber, direction);
  ExchangeFixed(1, m_debitSubconto, direction);
  ExchangeFixed(2, m_creditSubconto, direction);
}
