/*
 * Moves operations between their members and table fields, some of which pack several members into
 * one text. FieldExchange handles every field, except when m_loaded asks for a subset on loading;
 * LoadSome then reads only the groups chosen. LoadMore and LoadMoreFrom change m_loaded for one
 * load to fetch a further group. The document link sets m_kind on loading, and m_kind decides how
 * the side texts are read, so the link has to come before the sides.
 */
#include "model/operation_record.h"

#include <cstring>

#include "engine/data_dictionary.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/totals_record.h"

std::string OrdinarySideText(const char* account, const char* subaccount, CDate date) {
  char code[kAccountCodeWidth + 1];
  SetFixedText(code, account);
  std::string side(code);
  char sub[kAccountCodeWidth + 1];
  SetFixedText(sub, subaccount);
  // The span of leading blanks equals the code width exactly when the subaccount is all blank.
  if (std::strspn(sub, " ") != kAccountCodeWidth) {
    side += '.';
    side += sub;
  } else {
    // Four blanks stand in for the "." and the three-character code, so the date begins at offset
    // 7 in both forms.
    side += "    ";
  }
  char text8[9];
  CDate::ToText8(text8, date.DayNumber());
  side += text8;
  return side;
}

namespace {

// The first `length` characters of `text` (at most a code's width) as a
// code padded with blanks.
void PutCode(char (&code)[kAccountCodeWidth + 1], const char* text, size_t length) {
  // The text is read only below length, so a length of 0 gives a blank code without touching it,
  // and characters past the code width are dropped.
  for (size_t i = 0; i < kAccountCodeWidth; ++i) {
    code[i] = i < length ? text[i] : ' ';
  }
  code[kAccountCodeWidth] = '\0';
}

}  // namespace

void AccountPairOfSide(const char* side, char (&account)[kAccountCodeWidth + 1],
                       char (&subaccount)[kAccountCodeWidth + 1]) {
  // Read for both sides of every entry a pass posts: one scan to the first
  // "." or the end.
  size_t dot = 0;
  // For "51 .1  " and a date, the scan stops at 3. Without a "." it runs to the end of the side,
  // and PutCode still keeps only the first three characters.
  while (side[dot] != '\0' && side[dot] != '.') {
    ++dot;
  }
  PutCode(account, side, dot);
  size_t rest = 0;
  if (side[dot] == '.') {
    const char* after = side + dot + 1;
    // Stopping after three characters keeps the date out of the subaccount; stopping at the
    // terminator keeps a short side from being overrun.
    while (rest < kAccountCodeWidth && after[rest] != '\0') {
      ++rest;
    }
    PutCode(subaccount, after, rest);
  } else {
    PutCode(subaccount, side, 0);
  }
}

OperationRecord::OperationRecord(CTable* table, CIndex* order, CFreezer* freezer)
    : InfoBaseRecord(table, order, freezer) {
  Clear();
}

OperationRecord::OperationRecord(CDataDictionary* dictionary, int orderIndex, int tableNumber)
    : InfoBaseRecord(TableIn(dictionary, tableNumber), OrderIn(dictionary, tableNumber, orderIndex),
                     nullptr) {
  Clear();
}

OperationRecord::OperationRecord(int orderIndex, int tableNumber)
    : OperationRecord(&theDictionary, orderIndex, tableNumber) {}

void OperationRecord::Clear() {
  m_date = CDate();
  m_series = ' ';
  m_lNumber = 0;
  m_lLine = 0;
  m_kind = ' ';
  SetFixedText(m_documentKind, "");
  SetFixedText(m_documentNumber, "");
  SetFixedText(m_secondCode, "");
  SetFixedText(m_debitAccount, "");
  SetFixedText(m_debitSubaccount, "");
  SetFixedText(m_creditAccount, "");
  SetFixedText(m_creditSubaccount, "");
  SetFixedText(m_debitSubconto, "");
  SetFixedText(m_creditSubconto, "");
  m_amount = m_currencyAmount = m_quantity = 0;
  m_text.clear();
  m_currency.clear();
  m_journal.clear();
  m_nMark = 0;
  m_status.clear();
  // The stamp is cleared to nulls, not blanks, so a cleared stamp has length 0 when ExchangeFixed
  // stores it.
  std::memset(m_stamp, 0, sizeof m_stamp);
}

void OperationRecord::FieldExchange(int direction) {
  // Only loading is narrowed to a subset; a store goes on to pass every field, whatever was loaded
  // before.
  if (direction == kLoad && m_loaded != OperationFields::kAll) {
    LoadSome();
    return;
  }
  FX_Date(7, m_date, direction);
  FX_Char(12, m_series, direction);
  FX_Long(17, m_lNumber, direction);
  FX_Long(13, m_lLine, direction);
  // Must stay ahead of ExchangeSides: on loading it sets the m_kind by which the sides are
  // interpreted.
  ExchangeDocumentLink(direction);
  ExchangeSides(direction);
  ExchangeFixed(1, m_debitSubconto, direction);
  ExchangeFixed(2, m_creditSubconto, direction);
  FX_LongDouble(3, m_amount, direction);
  FX_LongDouble(4, m_currencyAmount, direction);
  FX_LongDouble(5, m_quantity, direction);
  ExchangeText(0, m_text, direction);
  ExchangeText(6, m_currency, direction);
  ExchangeText(8, m_journal, direction);
  FX_Int(9, m_nMark, direction);
  ExchangeText(10, m_status, direction);
  ExchangeFixed(16, m_stamp, direction);
}

// Borrows m_loaded for one load and puts it back, so later loads take the same subset as before.
// When a subset is asked for, members outside it keep their values.
void OperationRecord::LoadMore(OperationFields fields) {
  const OperationFields moving = m_loaded;
  m_loaded = fields;
  FieldExchange(kLoad);
  m_loaded = moving;
}

void OperationRecord::LoadMoreFrom(OperationFields fields, const char* record) {
  // The same temporary switch as in LoadMore, here around a load from the record bytes the caller
  // passes.
  const OperationFields moving = m_loaded;
  m_loaded = fields;
  LoadFromCheckedRecord(record);
  m_loaded = moving;
}

void OperationRecord::LoadSome() {
  // The three groups combine by mode: kPostings takes all of them, kSidesAndSums the last two, and
  // kDateAndDocument and kCurrencyAndQuantity one each. The sides are chosen by exclusion, so a
  // mode not named here reads them too.
  const bool dateAndDocument =
      m_loaded == OperationFields::kDateAndDocument || m_loaded == OperationFields::kPostings;
  const bool sides = m_loaded != OperationFields::kDateAndDocument &&
                     m_loaded != OperationFields::kCurrencyAndQuantity;
  const bool currencyAndQuantity = m_loaded == OperationFields::kPostings ||
                                   m_loaded == OperationFields::kSidesAndSums ||
                                   m_loaded == OperationFields::kCurrencyAndQuantity;
  if (dateAndDocument) {
    FX_Date(7, m_date, kLoad);
    ExchangeDocumentLink(kLoad);
  }
  if (sides) {
    // In a mode that skips the document link, the sides are read by the m_kind the record already
    // holds.
    ExchangeSides(kLoad);
    ExchangeFixed(1, m_debitSubconto, kLoad);
    ExchangeFixed(2, m_creditSubconto, kLoad);
    FX_LongDouble(3, m_amount, kLoad);
  }
  if (currencyAndQuantity) {
    FX_LongDouble(4, m_currencyAmount, kLoad);
    FX_LongDouble(5, m_quantity, kLoad);
    ExchangeText(6, m_currency, kLoad);
  }
}

// Packs the document kind, the document number and, in the last position, the operation kind into
// field 11. An operation that names no document stores an empty link.
void OperationRecord::ExchangeDocumentLink(int direction) {
  char link[kDocumentLinkWidth + 1] = {};
  if (direction == kStore) {
    if (NamesDocument()) {
      std::memcpy(link, m_documentKind, kDocumentKindWidth);
      std::memcpy(link + kDocumentKindWidth, m_documentNumber, kDocumentNumberWidth);
      link[kDocumentLinkWidth - 1] = m_kind;
    }
    FX_String(11, link, static_cast<long>(std::strlen(link)), direction);
    return;
  }
  // Read for every record of a pass: padded and cut in place.
  FX_String(11, link, sizeof link, direction);
  const size_t used = ::strnlen(link, kDocumentLinkWidth);
  // Blanks fill the unused end, so an empty or short link loads m_kind as a blank instead of a
  // null.
  std::memset(link + used, ' ', kDocumentLinkWidth - used);
  m_kind = link[kDocumentLinkWidth - 1];
  if (NamesDocument()) {
    std::memcpy(m_documentKind, link, kDocumentKindWidth);
    std::memcpy(m_documentNumber, link + kDocumentKindWidth, kDocumentNumberWidth);
  } else {
    std::memset(m_documentKind, ' ', kDocumentKindWidth);
    std::memset(m_documentNumber, ' ', kDocumentNumberWidth);
  }
  // The copies and fills above write only the characters, so both branches need their terminators
  // set here.
  m_documentKind[kDocumentKindWidth] = '\0';
  m_documentNumber[kDocumentNumberWidth] = '\0';
}

void OperationRecord::ExchangeSides(int direction) {
  const bool byDocument = m_kind == kDocumentOperationKind;
  if (direction == kStore) {
    std::string debit;
    std::string credit;
    if (byDocument) {
      // With second code S and document number N, the debit side is a blank and SN, the credit
      // side a blank and NS. Loading needs only the debit side to recover S.
      debit = std::string(" ") + m_secondCode + m_documentNumber;
      credit = std::string(" ") + m_documentNumber + m_secondCode;
    } else {
      debit = OrdinarySideText(m_debitAccount, m_debitSubaccount, m_date);
      credit = OrdinarySideText(m_creditAccount, m_creditSubaccount, m_date);
    }
    FX_String(14, debit.data(), static_cast<long>(debit.size()), direction);
    FX_String(15, credit.data(), static_cast<long>(credit.size()), direction);
    return;
  }
  char debit[kSideTextWidth + 1] = {};
  char credit[kSideTextWidth + 1] = {};
  FX_String(14, debit, sizeof debit, direction);
  FX_String(15, credit, sizeof credit, direction);
  if (byDocument) {
    // These sides hold no accounts, so the pairs are blanked to keep those of the previously
    // loaded record from remaining.
    SetFixedText(m_debitAccount, "");
    SetFixedText(m_debitSubaccount, "");
    SetFixedText(m_creditAccount, "");
    SetFixedText(m_creditSubaccount, "");
    // Pads the buffer in place to its full width, so the second code cut from offset 1 gets
    // blanks, not nulls, where the stored text was short.
    SetFixedText(debit, std::string_view(debit));
    SetFixedText(m_secondCode, std::string_view(debit + 1, kDocumentNumberWidth));
  } else {
    AccountPairOfSide(debit, m_debitAccount, m_debitSubaccount);
    AccountPairOfSide(credit, m_creditAccount, m_creditSubaccount);
    // An ordinary operation has no second code; blanking it drops one left by an earlier record.
    SetFixedText(m_secondCode, "");
  }
}

void OperationKey::FillKey() {
  // The tests build up, so the key is a leading run of components: a count of 2 passes date and
  // series and leaves out the number and the line.
  const int filled = FilledComponents(*this, 4);
  CStoreObj& record = *m_pStoreObj;
  if (filled >= 1) {
    record.FX_Date(7, m_date, kStore);
  }
  if (filled >= 2) {
    record.FX_Char(12, m_series, kStore);
  }
  if (filled >= 3) {
    record.FX_Long(17, m_lNumber, kStore);
  }
  if (filled >= 4) {
    record.FX_Long(13, m_lLine, kStore);
  }
}
