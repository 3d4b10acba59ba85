// Record classes through a real table: what each stores in its columns,
// what it loads back, and the conversions of the account pairs, the
// journal's side texts and document link, the subconto identifier, the
// flag texts and the quantity scaling.
#include <gtest/gtest.h>

#include <string>

#include "model/account_record.h"
#include "model/balance_record.h"
#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/entry_work_record.h"
#include "model/operation_record.h"
#include "model/subconto_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "model_test_util.h"
#include "runtime/ansi_literal.h"

namespace {

using model_test::EmptyBase;
using model_test::RawRecord;

// Adds the record and returns the raw view of it.
template <typename Record>
void AddRecord(Record& record) {
  // A fatal assertion returns only from this helper, so after a failed New the calling test
  // carries on with its next statement.
  ASSERT_TRUE(record.New()) << record.m_nLastError;
}

// Each system record is written through one object and loaded through a second, so the compared
// values must have come from the table and not from members set earlier. The second record's flags
// are also checked as raw column text in between.
TEST(SysRecords, RoundTripAndFlagText) {
  EmptyBase base;
  SysRecord0 sys0(base.Table(kSysRecord0Table));
  sys0.m_nBaseVersion = 2;
  sys0.m_nBaseMode = 1;
  sys0.m_nTotalsState = -3;
  sys0.m_totalsPeriod = "20001";
  sys0.m_nRunCounter = 4;
  sys0.m_lSession = 123456789;
  sys0.m_closedDate = CDate(1999, 3, 31);
  sys0.m_journalFrom = CDate(1999, 1, 1);
  sys0.m_journalTo = CDate(1999, 12, 31);
  sys0.m_nJournalFilterMode = 2;
  sys0.m_journalFilterList = "01,02";
  AddRecord(sys0);

  SysRecord0 loaded0(base.Table(kSysRecord0Table));
  ASSERT_TRUE(loaded0.Goto(NC_FIRST, 1));
  EXPECT_EQ(loaded0.m_nBaseVersion, 2);
  EXPECT_EQ(loaded0.m_nBaseMode, 1);
  EXPECT_EQ(loaded0.m_nTotalsState, -3);
  EXPECT_EQ(loaded0.m_totalsPeriod, "20001");
  EXPECT_EQ(loaded0.m_nRunCounter, 4);
  EXPECT_EQ(loaded0.m_lSession, 123456789);
  EXPECT_EQ(loaded0.m_closedDate, CDate(1999, 3, 31));
  // This date was never set on the stored record, so a date left empty has to load back as empty
  // and not as some default day.
  EXPECT_TRUE(loaded0.m_lastRollUpDate.IsEmpty());
  EXPECT_EQ(loaded0.m_journalFrom, CDate(1999, 1, 1));
  EXPECT_EQ(loaded0.m_journalTo, CDate(1999, 12, 31));
  EXPECT_EQ(loaded0.m_nJournalFilterMode, 2);
  // Only the five characters that were set are compared, so any padding the column adds after them
  // does not matter.
  EXPECT_EQ(loaded0.m_journalFilterList.substr(0, 5), "01,02");

  SysRecord1 sys1(base.Table(kSysRecord1Table));
  sys1.m_nSettingsVersion = 3;
  sys1.m_defaultJournal = "0 ";
  sys1.m_nAmountDecimals = 2;
  sys1.m_nQuantityDecimals = 3;
  // The chosen positions mix neighbours (3 and 4) with flags standing alone, so a text shifted by
  // one character would not match.
  const int set[] = {0, 3, 4, 9, 13};
  for (int i : set) {
    sys1.m_flags[i] = true;
  }
  sys1.m_nWorkMode = 1;
  sys1.m_currentPeriod = "19994";
  sys1.m_nOption = 7;
  sys1.m_defaultSeries = '5';
  AddRecord(sys1);

  RawRecord raw(base.Table(kSysRecord1Table));
  ASSERT_TRUE(raw.At(1));
  // Flag i is character i of the column, an asterisk when set and a blank when clear. Flags 0, 3,
  // 4, 9 and 13 therefore give asterisks at exactly those offsets, and the rest of the text stays
  // blank.
  EXPECT_EQ(raw.Text(4), "*  **    *   *      ");
  SysRecord1 loaded1(base.Table(kSysRecord1Table));
  ASSERT_TRUE(loaded1.Goto(NC_FIRST, 1));
  for (int i = 0; i < SysRecord1::kFlagCount; ++i) {
    const bool expected = i == 0 || i == 3 || i == 4 || i == 9 || i == 13;
    EXPECT_EQ(loaded1.m_flags[i], expected) << i;
  }
  EXPECT_EQ(loaded1.m_nSettingsVersion, 3);
  EXPECT_EQ(loaded1.m_defaultJournal, "0 ");
  EXPECT_EQ(loaded1.m_nQuantityDecimals, 3);
  EXPECT_EQ(loaded1.m_currentPeriod, "19994");
  EXPECT_EQ(loaded1.m_nOption, 7);
  EXPECT_EQ(loaded1.m_defaultSeries, '5');
}

// Writes the flag column directly, because the record class itself would store just asterisks and
// blanks. Offsets 0, 3 and 5 hold an asterisk; the plus at 1, the letter at 2 and the blank at 4
// must all load as false.
TEST(SysRecords, MarksOtherThanAsteriskLoadAsClearFlags) {
  EmptyBase base;
  RawRecord raw(base.Table(kSysRecord1Table));
  raw.Set(4, "*+x* *              ");
  ASSERT_TRUE(raw.New());
  SysRecord1 loaded(base.Table(kSysRecord1Table));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  // Six values are listed and aggregate initialization makes the remaining elements false, which
  // matches the blanks at the end of the column.
  const bool expected[SysRecord1::kFlagCount] = {true, false, false, true, false, true};
  for (int i = 0; i < SysRecord1::kFlagCount; ++i) {
    EXPECT_EQ(loaded.m_flags[i], expected[i]) << i;
  }
}

// One combination of account codes and flags, with the raw texts expected in fields 4 and 5. The
// quantity flag has a column to itself, while the flags column holds the currency flag in its
// first character and the third flag in its second.
struct AccountCase {
  const char* account;
  const char* subaccount;
  bool quantity, currency, third;
  const char* quantityColumn;
  const char* flagsColumn;
};

TEST(AccountRecordExchange, FlagsAndCodesRoundTrip) {
  // In the first case quantity and third are set and currency is clear, so field 4 is a plus and
  // field 5 is a blank followed by a plus. The second case is the reverse and gives a blank, then
  // a plus followed by a blank.
  const AccountCase cases[] = {
      {"60 ", "1  ", true, false, true, "+", " +"},
      {"52 ", "   ", false, true, false, " ", "+ "},
      {"01 ", "12 ", false, false, false, " ", "  "},
      {"99 ", "   ", true, true, true, "+", "++"},
  };
  for (const AccountCase& c : cases) {
    // A new base for each case makes the added record number 1 and also the first one, which At(1)
    // and NC_FIRST below depend on.
    EmptyBase base;
    AccountRecord record(base.Table(kAccountsTable));
    SetFixedText(record.m_account, c.account);
    SetFixedText(record.m_subaccount, c.subaccount);
    record.m_text = std::string("Расчеты *"_ansi);
    record.m_subcontoKind = "    1";
    record.m_quantity = c.quantity;
    record.m_currency = c.currency;
    record.m_thirdFlag = c.third;
    AddRecord(record);

    RawRecord raw(base.Table(kAccountsTable));
    ASSERT_TRUE(raw.At(1));
    EXPECT_EQ(raw.Text(4), c.quantityColumn) << c.account;
    EXPECT_EQ(raw.Text(5), c.flagsColumn) << c.account;

    AccountRecord loaded(base.Table(kAccountsTable));
    ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
    EXPECT_STREQ(loaded.m_account, c.account);
    EXPECT_STREQ(loaded.m_subaccount, c.subaccount);
    // Nine bytes are compared: seven letters at one byte each in the ANSI code page, a blank and
    // the asterisk.
    EXPECT_EQ(loaded.m_text.substr(0, 9), std::string("Расчеты *"_ansi));
    // The asterisk is the last character of the text that was set, and it must still be recognised
    // on a record that came from the table.
    EXPECT_TRUE(loaded.IsMarkedWithAsterisk());
    EXPECT_EQ(loaded.m_subcontoKind, "    1");
    EXPECT_EQ(loaded.m_quantity, c.quantity) << c.account;
    EXPECT_EQ(loaded.m_currency, c.currency) << c.account;
    EXPECT_EQ(loaded.m_thirdFlag, c.third) << c.account;
  }
}

// An asterisk in the quantity column and an x in the currency position are marks, but not the plus
// that counts, so both flags load as false. The plus in the second character still sets the third
// flag, independently of its neighbour.
TEST(AccountRecordExchange, FlagsAreSetOnlyByAPlus) {
  EmptyBase base;
  RawRecord raw(base.Table(kAccountsTable));
  raw.Set(0, "10 ");
  raw.Set(4, "*");
  raw.Set(5, "x+");
  ASSERT_TRUE(raw.New());
  AccountRecord loaded(base.Table(kAccountsTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_FALSE(loaded.m_quantity);
  EXPECT_FALSE(loaded.m_currency);
  EXPECT_TRUE(loaded.m_thirdFlag);
}

// An account column wide enough to hold "60.1": the code is what precedes
// the first ".".
TEST(AccountPair, LoadsTheCharactersBeforeTheFirstPoint) {
  // The account and subaccount columns are five characters wide here, while the codes in memory
  // have three. The fields keep the order that the account tests address by number, with quantity
  // as field 4 and flags as field 5, since AccountRecord is used on this table too.
  model_test::TempDir dictionaryDir;
  dictionaryDir.Write("wide.dd",
                      "$$WIDE|wide account columns|1\n"
                      "T|ACCOUNTS|accounts|A|WIDEACC|0\n"
                      "F|ACC|account|0|5|0|ACC|C|5|0\n"
                      "F|SUBACC|subaccount|0|5|0|SUBACC|C|5|0\n"
                      "F|ACCNAME|text|0|20|0|ACCNAME|C|20|0\n"
                      "F|ACCSUBK|kind|0|5|0|ACCSUBK|C|5|0\n"
                      "F|ACCQTY|quantity|0|1|0|ACCQTY|C|1|0\n"
                      "F|ACCFLAGS|flags|0|2|0|ACCFLAGS|C|2|0\n");
  EmptyBase base(dictionaryDir.Prefix(), "wide.dd");
  // The code is cut at the first point, then limited to three characters and padded with blanks.
  // So 60.1 gives 60 and a blank, 6012 has no point and is cut to 601, and both .1 and an empty
  // column give three blanks.
  const struct {
    const char* column;
    const char* code;
  } cases[] = {{"60.1", "60 "}, {"60", "60 "}, {"6012", "601"}, {".1", "   "}, {"", "   "}};
  for (const auto& c : cases) {
    RawRecord raw(base.Table(0));
    // Both columns receive the same text and both must yield the same code: on loading, what
    // follows the point in the account column does not go to the subaccount.
    raw.Set(0, c.column);
    raw.Set(1, c.column);
    ASSERT_TRUE(raw.New());
    AccountRecord loaded(base.Table(0));
    // The base is shared by all cases, so the record just added is the last one, not the first.
    ASSERT_TRUE(loaded.Goto(NC_LAST, 1));
    EXPECT_STREQ(loaded.m_account, c.code) << c.column;
    EXPECT_STREQ(loaded.m_subaccount, c.code) << c.column;
  }
}

// The account is what precedes the first point and the subaccount what follows it, each cut or
// padded to three characters. The point is looked for beyond the account's width: 6012.5 gives 601
// and 5. Without a point the subaccount is blank, even when a date follows, and a second point is
// an ordinary character, so 5.6.7 gives 5 and 6.7.
TEST(OperationSides, AccountPairOfSideText) {
  const struct {
    const char* side;
    const char* account;
    const char* subaccount;
  } cases[] = {
      {"60 .01 19990331", "60 ", "01 "},
      {"60     19990331", "60 ", "   "},
      {"6.1", "6  ", "1  "},
      {"601.0123", "601", "012"},
      {"6012.5", "601", "5  "},
      {".5", "   ", "5  "},
      {"60.", "60 ", "   "},
      {"1234", "123", "   "},
      {"", "   ", "   "},
      {"5.6.7", "5  ", "6.7"},
      {" 000010000001", " 00", "   "},
  };
  for (const auto& c : cases) {
    // One more than the code width, for the terminating zero that EXPECT_STREQ needs.
    char account[kAccountCodeWidth + 1];
    char subaccount[kAccountCodeWidth + 1];
    AccountPairOfSide(c.side, account, subaccount);
    EXPECT_STREQ(account, c.account) << "'" << c.side << "'";
    EXPECT_STREQ(subaccount, c.subaccount) << "'" << c.side << "'";
  }
}

// The twenty characters of the identifier are split as 5, 10 and 5. The first five go to field 1,
// the next ten to field 2 and the last five to field 0, so the order of the columns differs from
// the order within the identifier. Loading has to join them again in the identifier's order.
TEST(SubcontoRecordExchange, IdentifierSpreadsOverThreeFields) {
  EmptyBase base;
  SubcontoRecord record(base.Table(kSubcontoTable));
  SetFixedText(record.m_identifier, "   12    7   55  300");
  record.m_text = std::string("Материал"_ansi);
  record.m_price = 12345.67L;
  AddRecord(record);

  RawRecord raw(base.Table(kSubcontoTable));
  ASSERT_TRUE(raw.At(1));
  EXPECT_EQ(raw.Text(1), "   12");
  EXPECT_EQ(raw.Text(2), "    7   55");
  EXPECT_EQ(raw.Text(0), "  300");
  // The price is stored as text, aligned to the right and with two decimals.
  EXPECT_EQ(raw.Text(4), "           12345.67");

  SubcontoRecord loaded(base.Table(kSubcontoTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_STREQ(loaded.m_identifier, "   12    7   55  300");
  EXPECT_EQ(loaded.m_text.substr(0, 8), std::string("Материал"_ansi));
  // An exact comparison: the stored text 12345.67 must convert to the same long double value as
  // the literal.
  EXPECT_EQ(loaded.m_price, 12345.67L);
}

TEST(ConstantRecordExchange, RoundTripOfAParameterConstant) {
  EmptyBase base;
  ConstantRecord record(base.Table(kConstantsTable));
  record.m_type = 'M';
  record.m_number = "17";
  // The kind in characters 2 to 6, the parameter number in 27 to 30.
  record.m_name = "M    3               1         2";
  // Fixes the name at 30 characters, so that the four written at offset 26 are its last ones.
  // Offset 26 is character 27 when counting from one.
  record.m_name.resize(30);
  record.m_name.replace(26, 4, "   2");
  record.m_value = "1500.00";
  AddRecord(record);
  ConstantRecord loaded(base.Table(kConstantsTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_EQ(loaded.m_type, 'M');
  EXPECT_EQ(loaded.m_number.substr(0, 2), "17");
  // This check is fatal because the substr at offset 26 below would throw on a name shorter than
  // that.
  ASSERT_EQ(loaded.m_name.size(), 30u);
  EXPECT_EQ(loaded.m_name.substr(1, 5), "    3");
  EXPECT_EQ(loaded.m_name.substr(26, 4), "   2");
  EXPECT_EQ(loaded.m_value.substr(0, 7), "1500.00");
}

TEST(DocumentRecordExchange, RoundTrip) {
  EmptyBase base;
  DocumentRecord record(base.Table(kDocumentsTable));
  record.m_type = 'Q';
  // Eleven characters: a document kind of five followed by a number of six, both aligned to the
  // right. The document link of a journal row begins with the same two parts.
  record.m_key = "   11     7";
  record.m_data = std::string(100, 'x');
  AddRecord(record);
  DocumentRecord loaded(base.Table(kDocumentsTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_EQ(loaded.m_type, 'Q');
  EXPECT_EQ(loaded.m_key.substr(0, 11), "   11     7");
  // Unlike the key above, the data is compared whole, so a shortened text and added padding would
  // both be noticed.
  EXPECT_EQ(loaded.m_data, std::string(100, 'x')) << "the whole program length is loaded";
}

// For kind K the sums are multiplied by ten on the way to the column and divided on the way back;
// kinds S and V are stored as they are. With two decimals in the column this keeps a third decimal
// of a quantity: -0.125 is written as -1.25, while 2.5 becomes 25.00 for K but 2.50 for S.
TEST(TotalsRecordExchange, QuantityTotalsAreStoredTimesTen) {
  EmptyBase base;
  const struct {
    const char* period;
    char kind;
    long double sum1;
    const char* column;
  } cases[] = {{"19991", 'K', 2.5L, "              25.00"},
               {"19992", 'K', -0.125L, "              -1.25"},
               {"19991", 'S', 2.5L, "               2.50"},
               {"19991", 'V', 1234.56L, "            1234.56"}};
  for (const auto& c : cases) {
    TotalsRecord record(base.Table(kTotalsTable));
    record.m_period = c.period;
    record.m_kind = c.kind;
    SetFixedText(record.m_account, "10 ");
    SetFixedText(record.m_subaccount, "1  ");
    SetFixedText(record.m_subconto, "    2    1    2    3");
    record.m_currency = "840";
    for (int i = 0; i < kTotalsSumCount; ++i) {
      // Each sum is a different multiple of the first, for instance 2.5, 5 and 7.5, so sums loaded
      // from one another's columns would not match.
      record.m_sums[i] = c.sum1 * (i + 1);
    }
    AddRecord(record);
    // If the factor stayed in the member, storing the same record a second time would write 250
    // for a quantity of 2.5.
    EXPECT_EQ(record.m_sums[0], c.sum1) << "storing leaves the members unchanged";

    RawRecord raw(base.Table(kTotalsTable));
    // The cases add to one table, so the row is found by the number of the record just stored and
    // not by a fixed 1.
    ASSERT_TRUE(raw.At(record.GetLongVal()));
    EXPECT_EQ(raw.Text(4), c.column) << c.kind;

    TotalsRecord loaded(base.Table(kTotalsTable));
    ASSERT_TRUE(loaded.Goto(record, 1));
    for (int i = 0; i < kTotalsSumCount; ++i) {
      // The values pass through decimal text and, for K, through a division by ten, so they are
      // compared with a tolerance. EXPECT_NEAR works on doubles, hence the casts.
      EXPECT_NEAR(static_cast<double>(loaded.m_sums[i]), static_cast<double>(c.sum1 * (i + 1)),
                  1e-9)
          << c.kind << " sum " << i + 1;
    }
    EXPECT_EQ(loaded.m_kind, c.kind);
    EXPECT_EQ(loaded.m_period, c.period);
    EXPECT_STREQ(loaded.m_account, "10 ");
    EXPECT_STREQ(loaded.m_subaccount, "1  ");
    EXPECT_STREQ(loaded.m_subconto, "    2    1    2    3");
    EXPECT_EQ(loaded.m_currency, "840");
  }
}

// The column is written directly as 25, without decimals, so this shows the loading half of the
// scaling alone: 25 divided by ten is 2.5. That value is exact in binary, which permits EXPECT_EQ.
// Field 1 must hold K, because the kind decides whether the sums are scaled.
TEST(TotalsRecordExchange, AQuantityColumnOf25LoadsAs2Point5) {
  EmptyBase base;
  RawRecord raw(base.Table(kTotalsTable));
  raw.Set(1, "K");
  raw.Set(4, "25");
  ASSERT_TRUE(raw.New());
  TotalsRecord loaded(base.Table(kTotalsTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_EQ(loaded.m_sums[0], 2.5L);
}

// A balance has no kind to choose the scaling by: its quantity is stored times ten, so 1.5 becomes
// 15.00 in field 6. The amount in the same record is not scaled.
TEST(BalanceRecordExchange, QuantityIsStoredTimesTen) {
  EmptyBase base;
  BalanceRecord record(base.Table(kBalanceTable));
  SetFixedText(record.m_account, "41 ");
  SetFixedText(record.m_subaccount, "2  ");
  SetFixedText(record.m_subconto, "    3   10        12");
  record.m_currency = "   ";
  record.m_amount = -1234567.89L;
  record.m_currencyAmount = 0;
  record.m_quantity = 1.5L;
  record.m_nPass = 16;
  AddRecord(record);
  // The member still holds 1.5 after New, so the scaled value exists just in the column.
  EXPECT_EQ(record.m_quantity, 1.5L);

  RawRecord raw(base.Table(kBalanceTable));
  ASSERT_TRUE(raw.At(1));
  EXPECT_EQ(raw.Text(6), "               15.00");

  BalanceRecord loaded(base.Table(kBalanceTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_STREQ(loaded.m_account, "41 ");
  EXPECT_STREQ(loaded.m_subaccount, "2  ");
  EXPECT_STREQ(loaded.m_subconto, "    3   10        12");
  EXPECT_EQ(loaded.m_currency, "   ");
  // The amount has no exact binary form and gets a tolerance, while the quantity below is 15
  // divided by ten, which is exact.
  EXPECT_NEAR(static_cast<double>(loaded.m_amount), -1234567.89, 1e-9);
  EXPECT_EQ(loaded.m_quantity, 1.5L);
  EXPECT_EQ(loaded.m_nPass, 16);
}

// One journal row of each kind: what lies in the document link and side
// columns, and what loads back.
struct OperationCase {
  const char* name;
  char kind;
  const char* debitAccount;
  const char* debitSubaccount;
  const char* creditAccount;
  const char* creditSubaccount;
  // The three raw texts are given without their trailing blanks; the test pads them to the column
  // widths before comparing.
  const char* linkColumn;
  const char* debitColumn;
  const char* creditColumn;
  // The loaded values are listed apart from the stored ones because not everything survives: kind
  // K comes back as a blank, and a row of kind D loses its accounts.
  char loadedKind;
  const char* loadedDebitAccount;
  const char* loadedDebitSubaccount;
  const char* loadedCreditAccount;
  const char* loadedDocumentKind;
};

TEST(OperationRecordExchange, KindsLinksAndSides) {
  // The kind decides what the link and side columns hold. A blank kind and K leave the link empty,
  // so both load with a blank kind and no document. Q and D write the document kind, the number
  // and the kind letter, as in 11, 7 and Q. A side is normally the account, a point and subaccount
  // if there is one, and the date; without a subaccount the point is left out too.
  const OperationCase cases[] = {
      {"ordinary with a subaccount", ' ', "60 ", "1  ", "51 ", "   ", "", "60 .1  19990305",
       "51     19990305", ' ', "60 ", "1  ", "51 ", "     "},
      {"another kind K stores no link", 'K', "10 ", "2  ", "60 ", "12 ", "", "10 .2  19990305",
       "60 .12 19990305", ' ', "10 ", "2  ", "60 ", "     "},
      {"entry of a document", 'Q', "41 ", "1  ", "60 ", "1  ", "   11     7Q", "41 .1  19990305",
       "60 .1  19990305", 'Q', "41 ", "1  ", "60 ", "   11"},
      {"made by a document", 'D', "41 ", "1  ", "60 ", "1  ", "   11     7D", "     42     7",
       "      7    42", 'D', "   ", "   ", "   ", "   11"},
  };
  for (const OperationCase& c : cases) {
    EmptyBase base;
    OperationRecord record(&base.Dictionary(), 0, kOperationsTable);
    record.m_date = CDate(1999, 3, 5);
    record.m_series = '5';
    record.m_lNumber = 1234567;
    record.m_lLine = 3;
    record.m_kind = c.kind;
    // The document fields are filled for every kind, so an empty link with a blank kind or K shows
    // that they were left out on storing, not that they were missing.
    SetFixedText(record.m_documentKind, "   11");
    SetFixedText(record.m_documentNumber, "     7");
    // For kind D the sides hold no accounts but a blank and two six-character numbers. The debit
    // side has the second code, 42, before the document number, 7, and the credit side has them
    // the other way round.
    SetFixedText(record.m_secondCode, "    42");
    SetFixedText(record.m_debitAccount, c.debitAccount);
    SetFixedText(record.m_debitSubaccount, c.debitSubaccount);
    SetFixedText(record.m_creditAccount, c.creditAccount);
    SetFixedText(record.m_creditSubaccount, c.creditSubaccount);
    SetFixedText(record.m_debitSubconto, "    2    1    2    3");
    SetFixedText(record.m_creditSubconto, "    1              4");
    record.m_amount = 98765.43L;
    record.m_currencyAmount = -12.5L;
    record.m_quantity = 12.345L;
    record.m_text = std::string("Поступление"_ansi);
    record.m_currency = "840";
    record.m_journal = "0 ";
    record.m_nMark = 1;
    record.m_status = "O~~";
    SetFixedText(record.m_stamp, "   883645200");
    AddRecord(record);

    RawRecord raw(base.Table(kOperationsTable));
    ASSERT_TRUE(raw.At(1));
    // The column is filled with blanks up to 12 characters, so the expected text is as well. The
    // count is unsigned, so an expected text longer than 12 would wrap to a huge number.
    EXPECT_EQ(raw.Text(11), std::string(c.linkColumn).append(12 - strlen(c.linkColumn), ' '))
        << c.name;
    EXPECT_EQ(raw.Text(14), std::string(c.debitColumn).append(15 - strlen(c.debitColumn), ' '))
        << c.name;
    EXPECT_EQ(raw.Text(15), std::string(c.creditColumn).append(15 - strlen(c.creditColumn), ' '))
        << c.name;
    // The date has a column of its own as year, month and day without separators, so it is there
    // even for kind D, whose sides carry no date.
    EXPECT_EQ(raw.Text(7), "19990305");

    OperationRecord loaded(&base.Dictionary(), 0, kOperationsTable);
    ASSERT_TRUE(loaded.Goto(NC_FIRST, 1)) << c.name;
    EXPECT_EQ(loaded.m_kind, c.loadedKind) << c.name;
    EXPECT_STREQ(loaded.m_debitAccount, c.loadedDebitAccount) << c.name;
    EXPECT_STREQ(loaded.m_debitSubaccount, c.loadedDebitSubaccount) << c.name;
    EXPECT_STREQ(loaded.m_creditAccount, c.loadedCreditAccount) << c.name;
    EXPECT_STREQ(loaded.m_documentKind, c.loadedDocumentKind) << c.name;
    // The second code is checked for kind D alone, because the side columns hold it for that kind
    // and accounts for the others.
    if (c.kind == 'D') {
      EXPECT_STREQ(loaded.m_secondCode, "    42");
      EXPECT_STREQ(loaded.m_documentNumber, "     7");
    }
    EXPECT_EQ(loaded.m_date, CDate(1999, 3, 5));
    EXPECT_EQ(loaded.m_series, '5');
    EXPECT_EQ(loaded.m_lNumber, 1234567);
    EXPECT_EQ(loaded.m_lLine, 3);
    EXPECT_STREQ(loaded.m_debitSubconto, "    2    1    2    3");
    EXPECT_STREQ(loaded.m_creditSubconto, "    1              4");
    EXPECT_NEAR(static_cast<double>(loaded.m_amount), 98765.43, 1e-9);
    EXPECT_NEAR(static_cast<double>(loaded.m_currencyAmount), -12.5, 1e-9);
    // The quantity keeps all three decimals of 12.345 in the journal.
    EXPECT_NEAR(static_cast<double>(loaded.m_quantity), 12.345, 1e-9);
    EXPECT_EQ(loaded.m_text.substr(0, 11), std::string("Поступление"_ansi));
    EXPECT_EQ(loaded.m_currency, "840");
    EXPECT_EQ(loaded.m_journal, "0 ");
    EXPECT_EQ(loaded.m_nMark, 1);
    EXPECT_EQ(loaded.m_status, "O~~");
    EXPECT_STREQ(loaded.m_stamp, "   883645200");
  }
}

TEST(OperationRecordExchange, NewRecordsStartClearAndBlankMovesClearThem) {
  EmptyBase base;
  // The second argument is an index number: 0 orders the record by the table's first index, as the
  // check of GetOrderIndex shows, and the -1 used further down selects no order at all.
  OperationRecord record(&base.Dictionary(), 0, kOperationsTable);
  EXPECT_TRUE(record.m_date.IsEmpty());
  EXPECT_STREQ(record.m_debitAccount, "   ");
  EXPECT_STREQ(record.m_creditSubaccount, "   ");
  EXPECT_STREQ(record.m_debitSubconto, std::string(20, ' ').c_str());
  EXPECT_TRUE(record.m_text.empty());
  EXPECT_EQ(record.GetOrderIndex(), base.Table(kOperationsTable)->GetIndex(0));
  // A move that finds nothing loads the blank record.
  record.m_amount = 5;
  // Values that differ from a blank record make it visible that the failed move really overwrites
  // them.
  record.m_kind = 'D';
  EXPECT_FALSE(record.Goto(NC_FIRST, 1));
  EXPECT_EQ(record.m_amount, 0);
  EXPECT_EQ(record.m_kind, ' ');
  EXPECT_STREQ(record.m_debitAccount, "   ");
  EntryWorkRecord work(&base.Dictionary(), -1, kEntryWorkTable);
  EXPECT_EQ(work.GetTable(), base.Table(kEntryWorkTable));
  EXPECT_EQ(work.GetOrderIndex(), nullptr);
  EXPECT_STREQ(work.m_creditSubconto, std::string(20, ' ').c_str());
}

// A move with the date and document loads only those; LoadMore then takes
// the sides and sums from the record the move read, and the next move loads
// the few fields again.
TEST(OperationRecordExchange, LoadMoreTakesTheOtherFieldsOfTheRecordAtHand) {
  EmptyBase base;
  {
    // The writer lives in a block of its own and is gone before the reading record is created, so
    // what is read below cannot come from its members.
    OperationRecord writer(&base.Dictionary(), -1, kOperationsTable);
    for (int i = 1; i <= 2; ++i) {
      writer.Goto(NC_NONE, 1);
      writer.m_date = CDate(1999, 3, i);
      // SetFixedText pads a short text with blanks to the width of the member, so 60 is held as 60
      // and a blank.
      SetFixedText(writer.m_debitAccount, i == 1 ? "60" : "62");
      SetFixedText(writer.m_creditAccount, "51");
      SetFixedText(writer.m_creditSubaccount, "1");
      // The amounts are 100.25 and 200.5, different for each record and exact in binary, so the
      // comparisons below can tell the records apart without a tolerance.
      writer.m_amount = 100.25L * i;
      writer.m_quantity = 3;
      ASSERT_TRUE(writer.New());
    }
  }
  OperationRecord record(&base.Dictionary(), -1, kOperationsTable);
  // Has to precede the move, since it limits the fields that each following move loads.
  record.LoadOnly(OperationFields::kDateAndDocument);
  ASSERT_TRUE(record.Goto(NC_FIRST, 1));
  EXPECT_EQ(record.m_date, CDate(1999, 3, 1));
  // The amount and the account still have their initial values, although the stored record has
  // others: the move did not touch them.
  EXPECT_EQ(record.m_amount, 0);
  EXPECT_STREQ(record.m_debitAccount, "   ");
  // No move happens here; the missing fields are taken from the record already read.
  record.LoadMore(OperationFields::kPostings);
  EXPECT_EQ(record.m_amount, 100.25L);
  EXPECT_EQ(record.m_quantity, 3);
  EXPECT_STREQ(record.m_debitAccount, "60 ");
  EXPECT_STREQ(record.m_creditSubaccount, "1  ");
  // After this move the date belongs to the second record but the amount is still that of the
  // first. Code that limits the loaded fields must therefore call LoadMore after each move before
  // it relies on the others.
  ASSERT_TRUE(record.Goto(NC_NEXT, 1));
  EXPECT_EQ(record.m_date, CDate(1999, 3, 2));
  EXPECT_EQ(record.m_amount, 100.25L);  // kept from before: not loaded by the move
  // The sides and sums alone leave the date as the move loaded it.
  record.m_date = CDate(2001, 1, 1);
  // Had this call loaded the date as well, the changed value would have gone back to 2 March 1999.
  record.LoadMore(OperationFields::kSidesAndSums);
  EXPECT_EQ(record.m_amount, 200.5L);
  EXPECT_STREQ(record.m_debitAccount, "62 ");
  EXPECT_EQ(record.m_date, CDate(2001, 1, 1));

  // The sides and the amount alone, then the currency and the quantity.
  OperationRecord whole(&base.Dictionary(), -1, kOperationsTable);
  // Loads every field of the same first record in one move and so supplies the expected currency
  // and currency amount, which the writer never set.
  ASSERT_TRUE(whole.Goto(NC_FIRST, 1));
  ASSERT_TRUE(record.Goto(NC_FIRST, 1));
  // The record has a quantity of 3 and a currency other than XYZ, so these two values survive only
  // if the next call leaves both fields alone.
  record.m_quantity = 99;
  record.m_currency = "XYZ";
  record.LoadMore(OperationFields::kSidesAndAmount);
  EXPECT_EQ(record.m_amount, 100.25L);
  EXPECT_STREQ(record.m_debitAccount, "60 ");
  EXPECT_EQ(record.m_quantity, 99);
  EXPECT_EQ(record.m_currency, "XYZ");
  // The same check in the other direction: the amount and account are changed first and must not
  // be reloaded together with the currency and quantity.
  record.m_amount = 7;
  SetFixedText(record.m_debitAccount, "99");
  record.LoadMore(OperationFields::kCurrencyAndQuantity);
  EXPECT_EQ(record.m_quantity, 3);
  EXPECT_EQ(record.m_currency, whole.m_currency);
  EXPECT_EQ(record.m_currencyAmount, whole.m_currencyAmount);
  EXPECT_EQ(record.m_amount, 7);
  EXPECT_STREQ(record.m_debitAccount, "99 ");
}

TEST(OperationRecordExchange, TheProgramsDictionaryForm) {
  model_test::TempDir dir;
  // The paths must be set before Open. They have the same roles as in the constructor EmptyBase
  // uses: the dictionary file comes from the source tree, and the other two paths lead to the
  // temporary directory.
  theDictionary.SetSysFilePath((std::string(ZEB_SOURCE_DIR) + "/data/").c_str());
  theDictionary.SetAdmFilePath(dir.Prefix().c_str());
  theDictionary.SetUserFilePath(dir.Prefix().c_str());
  ASSERT_TRUE(theDictionary.Open("zebwrap.dd"));
  ASSERT_TRUE(theDictionary.GetTable(kOperationsTable)->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    // Without a dictionary argument the record finds its table in the global theDictionary. The
    // enclosing block destroys both records before that dictionary is closed.
    OperationRecord record(0, kOperationsTable);
    EXPECT_EQ(record.GetTable(), theDictionary.GetTable(kOperationsTable));
    EXPECT_EQ(record.GetOrderIndex(), theDictionary.GetTable(kOperationsTable)->GetIndex(0));
    record.m_date = CDate(1999, 1, 2);
    // A failure here does not end the test, so Close on the shared dictionary is still reached.
    EXPECT_TRUE(record.New()) << record.m_nLastError;
    // The work table has not been opened at this point; the checks look only at which table and
    // order the record was given.
    EntryWorkRecord work(-1, kEntryWorkTable);
    EXPECT_EQ(work.GetTable(), theDictionary.GetTable(kEntryWorkTable));
    EXPECT_EQ(work.GetOrderIndex(), nullptr);
  }
  theDictionary.Close();
}

// The work table writes dated sides in the same form as the journal, but it keeps the kind K,
// which the journal loads back as a blank.
TEST(EntryWorkRecordExchange, RoundTripWithDatedSides) {
  EmptyBase base;
  EntryWorkRecord record(&base.Dictionary(), -1, kEntryWorkTable);
  SetFixedText(record.m_debitAccount, "60 ");
  SetFixedText(record.m_debitSubaccount, "1  ");
  SetFixedText(record.m_creditAccount, "00 ");
  record.m_kind = 'K';
  // A leap day, which must appear as 20000229 in both side columns and load back as the same date.
  record.m_date = CDate(2000, 2, 29);
  record.m_amount = 100;
  record.m_currencyAmount = 2;
  record.m_quantity = 0.001L;
  record.m_document = "doc";
  record.m_text = "text";
  record.m_currency = "978";
  record.m_journal = std::string("ДН"_ansi);
  record.m_mark = '*';
  record.m_series = '5';
  record.m_lNumber = 77;
  SetFixedText(record.m_debitSubconto, "    1              9");
  AddRecord(record);

  RawRecord raw(base.Table(kEntryWorkTable));
  ASSERT_TRUE(raw.At(1));
  EXPECT_EQ(raw.Text(14), "60 .1  20000229");
  // The credit side has no subaccount, so the point is left out and four blanks separate the
  // account from the date.
  EXPECT_EQ(raw.Text(15), "00     20000229");

  EntryWorkRecord loaded(base.Table(kEntryWorkTable));
  ASSERT_TRUE(loaded.Goto(NC_FIRST, 1));
  EXPECT_STREQ(loaded.m_debitAccount, "60 ");
  EXPECT_STREQ(loaded.m_debitSubaccount, "1  ");
  EXPECT_STREQ(loaded.m_creditAccount, "00 ");
  EXPECT_STREQ(loaded.m_creditSubaccount, "   ");
  EXPECT_EQ(loaded.m_kind, 'K');
  EXPECT_EQ(loaded.m_date, CDate(2000, 2, 29));
  EXPECT_EQ(loaded.m_amount, 100);
  // The smallest quantity that three decimals can hold; the tolerance is far below it, so a value
  // rounded to zero would be noticed.
  EXPECT_NEAR(static_cast<double>(loaded.m_quantity), 0.001, 1e-12);
  EXPECT_EQ(loaded.m_currency, "978");
  EXPECT_EQ(loaded.m_journal, std::string("ДН"_ansi));
  EXPECT_EQ(loaded.m_mark, '*');
  EXPECT_EQ(loaded.m_series, '5');
  EXPECT_EQ(loaded.m_lNumber, 77);
  EXPECT_STREQ(loaded.m_debitSubconto, "    1              9");
}

}  // namespace
