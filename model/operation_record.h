// OperationRecord and OperationKey: the operations journal (table 7), one
// record per entry of an operation.
//
// Besides the fields the record holds what they encode:
//   - field 11, for operations made by or tied to a document (kind "D" or
//     "Q"): the document kind (5), the document number (6) and the kind
//     letter; empty for every other kind, which then loads as a blank kind;
//   - fields 14 and 15, the debit and credit sides: for an ordinary entry
//     the account code (3), then "." and the subaccount code when there is
//     a subaccount (four blanks otherwise), then the date as "CCYYMMDD";
//     for kind "D" a blank followed by the second document code and the
//     document number (debit side) or by the number and the second code
//     (credit side). Loading takes the account pairs from the sides (the
//     characters before and after the first "."), blank for kind "D".
#pragma once

#include <cstdint>
#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"
#include "runtime/date.h"

class CDataDictionary;

inline constexpr char kDocumentOperationKind = 'D';
inline constexpr char kDocumentEntryKind = 'Q';
inline constexpr int kDocumentKindWidth = 5;
inline constexpr int kDocumentNumberWidth = 6;
inline constexpr int kDocumentLinkWidth = 12;
inline constexpr int kSideTextWidth = 15;
inline constexpr int kStampWidth = 12;

// The side text of an ordinary entry (field 14 or 15 of tables 7 and 12).
std::string OrdinarySideText(const char* account, const char* subaccount, CDate date);
// The account pair of a side text: the characters before the first "." (at
// most 3) and after it (at most 3), each padded with blanks; a side without
// "." has a blank subaccount.
void AccountPairOfSide(const char* side, char (&account)[kAccountCodeWidth + 1],
                       char (&subaccount)[kAccountCodeWidth + 1]);

// The members a move loads into an operation record; storing always stores
// every member.
enum class OperationFields {
  kAll,
  kDateAndDocument,      // the date, the kind and the document kind and number
  kPostings,             // those, the account pairs, subconto, sums and currency code
  kSidesAndSums,         // the account pairs, subconto, sums and currency code only
                         // (for LoadMore after a move with kDateAndDocument)
  kSidesAndAmount,       // the account pairs, subconto and amount only (LoadMore)
  kCurrencyAndQuantity,  // the currency code and sum and the quantity only
                         // (LoadMore)
};

class OperationRecord : public InfoBaseRecord {
 public:
  explicit OperationRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr);
  // Over table `tableNumber` of `dictionary` (always the journal, 7),
  // ordered by its index `orderIndex` (none when there is no such index),
  // without a freezer.
  OperationRecord(CDataDictionary* dictionary, int orderIndex, int tableNumber);
  // The same over the program's dictionary (theDictionary).
  OperationRecord(int orderIndex, int tableNumber);

  // Empty date, blank account pairs, subconto and codes, empty texts, zero
  // sums.
  void Clear();

  CDate m_date;           // field 7
  char m_series = ' ';    // field 12: number series
  int32_t m_lNumber = 0;  // field 17: number of the operation
  int32_t m_lLine = 0;    // field 13: entry within the operation
  char m_kind = ' ';      // field 11, twelfth character: "D", "Q" or blank
  char m_documentKind[kDocumentKindWidth + 1];
  char m_documentNumber[kDocumentNumberWidth + 1];
  char m_secondCode[kDocumentNumberWidth + 1];  // a second document code (kind "D")
  char m_debitAccount[kAccountCodeWidth + 1];
  char m_debitSubaccount[kAccountCodeWidth + 1];
  char m_creditAccount[kAccountCodeWidth + 1];
  char m_creditSubaccount[kAccountCodeWidth + 1];
  char m_debitSubconto[kSubcontoWidth + 1];   // field 1
  char m_creditSubconto[kSubcontoWidth + 1];  // field 2
  long double m_amount = 0;                   // field 3
  long double m_currencyAmount = 0;           // field 4
  long double m_quantity = 0;                 // field 5
  std::string m_text;                         // field 0
  std::string m_currency;                     // field 6
  std::string m_journal;                      // field 8: journal code (2)
  int16_t m_nMark = 0;                        // field 9: takes part in the status
  std::string m_status;                       // field 10
  char m_stamp[kStampWidth + 1];              // field 16: creation time, "%12lu"

  // Later moves load only `fields`; the members left out keep what they
  // held. For passes that read a few fields of every record.
  void LoadOnly(OperationFields fields) { m_loaded = fields; }
  // Loads `fields` of the record the last move found, from the record as
  // that move read it, without reading it again: for a pass that moves with
  // a few fields and needs the others of some records only. The object must
  // stand on a record, and no other object of the table may have moved since.
  void LoadMore(OperationFields fields);
  // The same from `record`, the bytes of a record that LoadFromRecord
  // loaded from last.
  void LoadMoreFrom(OperationFields fields, const char* record);

  // Kind "D" or "Q": the operation names a document.
  bool NamesDocument() const {
    return m_kind == kDocumentOperationKind || m_kind == kDocumentEntryKind;
  }

 protected:
  void FieldExchange(int direction) override;

 private:
  void ExchangeDocumentLink(int direction);
  void ExchangeSides(int direction);
  void LoadSome();

  OperationFields m_loaded = OperationFields::kAll;
};

// Index 0 of table 7, components: date, number series, number, line number.
// Honours partial keys.
class OperationKey : public CKeyObj {
 public:
  explicit OperationKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}

  void FillKey() override;

  CDate m_date;
  char m_series = ' ';
  int32_t m_lNumber = 0;
  int32_t m_lLine = 0;
};
