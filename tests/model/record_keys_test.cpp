// Key classes: whole keys find one record, partial keys a run of records
// that share their first components (or the first characters of one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/account_record.h"
#include "model/balance_record.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "model_test_util.h"

namespace {

using model_test::EmptyBase;

// The records that the key finds with CC_EQUAL and that follow it while
// they compare equal, each described by `describe`.
template <typename Record, typename Describe>
std::vector<std::string> RecordsFound(Record& record, CKeyObj& key, Describe describe) {
  // Stays empty when the search finds nothing, so a caller sees a missing key as an empty list and
  // not as a failure.
  std::vector<std::string> found;
  if (!record.Goto(&key, CC_EQUAL, 1)) {
    return found;
  }
  do {
    // The search has already loaded the first match, so it is described before any move. The
    // comparison then runs only after a successful move and ends the run at the first record that
    // differs. Matches are adjacent only in the order of the key's index, and the callers
    // construct the record on that index.
    found.push_back(describe(record));
  } while (record.Goto(NC_NEXT, 1) && record.Compare(&key, CC_EQUAL));
  return found;
}

TEST(AccountKeyTest, FindsTheAccountOrTheSubaccount) {
  EmptyBase base;
  AccountRecord record(base.Table(kAccountsTable), base.Table(kAccountsTable)->GetIndex(0));
  // The account 60 exists alone and with two subaccounts. A blank subaccount is a value like any
  // other here, so the key for 60 alone must find the account itself and not one of its
  // subaccounts.
  const char* pairs[][2] = {{"60 ", "   "}, {"60 ", "1  "}, {"60 ", "2  "}, {"62 ", "   "}};
  for (const auto& pair : pairs) {
    SetFixedText(record.m_account, pair[0]);
    SetFixedText(record.m_subaccount, pair[1]);
    record.m_text = std::string(pair[0]) + pair[1];
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  CIndex* index = base.Table(kAccountsTable)->GetIndex(kAccountKeyIndex);
  for (const auto& pair : pairs) {
    AccountKey key(index, pair[0], pair[1]);
    ASSERT_TRUE(record.Goto(&key, CC_EQUAL, 1)) << pair[0] << pair[1];
    EXPECT_STREQ(record.m_account, pair[0]);
    EXPECT_STREQ(record.m_subaccount, pair[1]);
  }
  // The account exists but this subaccount does not, so a match on the first component alone is
  // not enough for CC_EQUAL.
  AccountKey missing(index, "60 ", "3  ");
  EXPECT_FALSE(record.Goto(&missing, CC_EQUAL, 1));
  EXPECT_EQ(record.m_nLastError, TE_NO_RECORD);
  EXPECT_STREQ(record.m_account, "   ") << "a failed search loads the blank record";
}

TEST(ConstantKeyTest, APartialNameFindsTheConstantsOfOneDocument) {
  EmptyBase base;
  CTable* table = base.Table(kConstantsTable);
  ConstantRecord record(table, table->GetIndex(kConstantKeyIndex));
  // Just two of the six fit the search for type Q and document 7 of kind 11. The others differ in
  // one respect each: the first letter of the name, the document number, the type or the document
  // kind.
  const struct {
    char type;
    const char* name;
  } constants[] = {{'Q', "Q   11     7"},   {'Q', "E   11     7 1"}, {'Q', "E   11     8 1"},
                   {'Q', "E   11     7 2"}, {'M', "E   11     7 3"}, {'Q', "E   12     7 1"}};
  for (const auto& c : constants) {
    record.m_type = c.type;
    record.m_name = c.name;
    record.m_value = "v";
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  const std::string pattern = "E   11     7";
  // The two numbers say how much of the key counts: one whole component, the type, and then the
  // first 12 characters of the name. What follows them, such as the final 1 or 2, is not compared.
  ConstantKey key(table->GetIndex(kConstantKeyIndex), 1, static_cast<int>(pattern.size()));
  key.m_type = 'Q';
  key.m_name = pattern;
  const auto names =
      RecordsFound(record, key, [](ConstantRecord& r) { return r.m_name.substr(0, 14); });
  EXPECT_EQ(names, (std::vector<std::string>{"E   11     7 1", "E   11     7 2"}));

  // Without the two numbers every component is compared in full.
  ConstantKey whole(table->GetIndex(kConstantKeyIndex));
  whole.m_type = 'Q';
  whole.m_name = "Q   11     7";
  ASSERT_TRUE(record.Goto(&whole, CC_EQUAL, 1));
  EXPECT_EQ(record.m_name.substr(0, 12), "Q   11     7");
}

TEST(DocumentKeyTest, APartialKeyFindsHeaderAndLines) {
  EmptyBase base;
  CTable* table = base.Table(kDocumentsTable);
  DocumentRecord record(table, table->GetIndex(kDocumentKeyIndex));
  // Three rows share type and key and are interleaved with others. The number 17 ends in the same
  // digit as 7, but it is aligned to the right, so its tenth character differs and the row does
  // not match.
  const struct {
    char type;
    const char* key;
    const char* data;
  } documents[] = {{'Q', "   11     7", "header"},
                   {'Q', "   11    17", "other"},
                   {'Q', "   11     7", "line 1"},
                   {'R', "   11     7", "another type"},
                   {'Q', "   11     7", "line 2"}};
  for (const auto& d : documents) {
    record.m_type = d.type;
    record.m_key = d.key;
    record.m_data = d.data;
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  // Compares the type and the first 11 characters of the key, which is the document kind and
  // number together.
  DocumentKey key(table->GetIndex(kDocumentKeyIndex), 1, 11);
  key.m_type = 'Q';
  key.m_key = "   11     7";
  const auto data =
      RecordsFound(record, key, [](DocumentRecord& r) { return r.m_data.substr(0, 6); });
  // The matching rows come back in the order they were added, so the header precedes its lines.
  EXPECT_EQ(data, (std::vector<std::string>{"header", "line 1", "line 2"}));
}

TEST(OperationKeyTest, DatePartFindsTheFirstOperationOfADay) {
  EmptyBase base;
  CTable* table = base.Table(kOperationsTable);
  OperationRecord record(table, table->GetIndex(kOperationKeyIndex));
  const struct {
    int day;
    int32_t number;
    int32_t line;
  } rows[] = {{6, 1, 1}, {5, 2, 1}, {5, 1, 2}, {7, 1, 1}, {5, 1, 1}, {6, 10, 1}, {6, 2, 1}};
  for (const auto& r : rows) {
    // Each row starts from a blank record, so nothing loaded or set for the previous one is stored
    // again.
    record.Clear();
    record.m_date = CDate(1999, 3, r.day);
    record.m_series = '5';
    record.m_lNumber = r.number;
    record.m_lLine = r.line;
    SetFixedText(record.m_debitAccount, "60 ");
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  auto describe = [](OperationRecord& r) {
    return std::to_string(r.m_date.GetDay()) + "/" + std::to_string(r.m_lNumber) + "/" +
           std::to_string(r.m_lLine);
  };
  // One component and no further characters: only the date is compared, whatever the series,
  // number and line are.
  OperationKey day(table->GetIndex(kOperationKeyIndex), 1, 0);
  day.m_date = CDate(1999, 3, 6);
  // Compared as unpadded text, 10 would come before 2; the index gives 1, 2, 10.
  EXPECT_EQ(RecordsFound(record, day, describe),
            (std::vector<std::string>{"6/1/1", "6/2/1", "6/10/1"}))
      << "numbers in numeric order";

  OperationKey whole(table->GetIndex(kOperationKeyIndex));
  whole.m_date = CDate(1999, 3, 5);
  whole.m_series = '5';
  whole.m_lNumber = 1;
  whole.m_lLine = 2;
  ASSERT_TRUE(record.Goto(&whole, CC_EQUAL, 1));
  EXPECT_EQ(describe(record), "5/1/2");

  // The first operation on or after a day without operations.
  OperationKey gap(table->GetIndex(kOperationKeyIndex), 1, 0);
  gap.m_date = CDate(1999, 3, 1);
  // No row has this date, so the search goes on to the next one that exists. It lands on the
  // lowest key of day 5, not on the row of that day that was added first.
  ASSERT_TRUE(record.Goto(&gap, CC_GREATER_EQUAL, 1));
  EXPECT_EQ(describe(record), "5/1/1");
}

TEST(TotalsKeyTest, PeriodPartFindsTheQuarter) {
  EmptyBase base;
  CTable* table = base.Table(kTotalsTable);
  TotalsRecord record(table, table->GetIndex(kTotalsKeyIndex));
  const struct {
    const char* period;
    char kind;
    const char* account;
    const char* subaccount;
    const char* currency;
  } rows[] = {{"19992", 'S', "60 ", "1  ", "   "}, {"19991", 'S', "60 ", "   ", "   "},
              {"19992", 'K', "10 ", "   ", "   "}, {"19992", 'S', "60 ", "   ", "840"},
              {"19993", 'S', "60 ", "   ", "   "}, {"19992", 'S', "60 ", "   ", "   "}};
  for (const auto& r : rows) {
    record.m_period = r.period;
    record.m_kind = r.kind;
    SetFixedText(record.m_account, r.account);
    SetFixedText(record.m_subaccount, r.subaccount);
    record.m_currency = r.currency;
    // The same blank value in every row, so it plays no part in the order checked below.
    SetFixedText(record.m_subconto, "");
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  auto describe = [](TotalsRecord& r) {
    return r.m_period + r.m_kind + r.m_account + r.m_subaccount + r.m_currency;
  };
  TotalsKey quarter(table->GetIndex(kTotalsKeyIndex), 1, 0);
  quarter.m_period = "19992";
  // The rows are sorted by kind, then account, then subaccount, and only then by currency: the row
  // with currency 840 and no subaccount comes before the one with subaccount 1.
  EXPECT_EQ(RecordsFound(record, quarter, describe),
            (std::vector<std::string>{"19992K10       ", "19992S60       ", "19992S60    840",
                                      "19992S60 1     "}));

  TotalsKey whole(table->GetIndex(kTotalsKeyIndex));
  whole.m_period = "19992";
  whole.m_kind = 'S';
  SetFixedText(whole.m_account, "60 ");
  SetFixedText(whole.m_subaccount, "   ");
  whole.m_currency = "840";
  ASSERT_TRUE(record.Goto(&whole, CC_EQUAL, 1));
  EXPECT_EQ(describe(record), "19992S60    840");

  // Three components: period, kind and account, any subaccount.
  TotalsKey account(table->GetIndex(kTotalsKeyIndex), 3, 0);
  account.m_period = "19992";
  account.m_kind = 'S';
  SetFixedText(account.m_account, "60 ");
  // These are the row with neither subaccount nor currency, the one with 840 and the one with
  // subaccount 1. The row of kind K in the same period is left out.
  EXPECT_EQ(RecordsFound(record, account, describe).size(), 3u);
}

TEST(BalanceKeyTest, AllFourComponentsDecide) {
  EmptyBase base;
  CTable* table = base.Table(kBalanceTable);
  BalanceRecord record(table, table->GetIndex(kBalanceKeyIndex));
  // The three balances differ only in currency among the key's components, so the last one alone
  // has to select the record.
  const char* currencies[] = {"   ", "840", "978"};
  for (const char* currency : currencies) {
    SetFixedText(record.m_account, "52 ");
    SetFixedText(record.m_subaccount, "   ");
    SetFixedText(record.m_subconto, "");
    record.m_currency = currency;
    record.m_amount = currency[0] == ' ' ? 1 : 2;
    ASSERT_TRUE(record.New()) << record.m_nLastError;
  }
  BalanceKey key(table->GetIndex(kBalanceKeyIndex));
  SetFixedText(key.m_account, "52 ");
  SetFixedText(key.m_subaccount, "   ");
  SetFixedText(key.m_subconto, "");
  key.m_currency = "978";
  ASSERT_TRUE(record.Goto(&key, CC_EQUAL, 1));
  EXPECT_EQ(record.m_currency, "978");
  // Account, subaccount and subconto still match stored rows, but no balance has this currency.
  key.m_currency = "036";
  EXPECT_FALSE(record.Goto(&key, CC_EQUAL, 1));
  // A duplicate balance is refused by the unique index.
  SetFixedText(record.m_account, "52 ");
  record.m_currency = "840";
  EXPECT_FALSE(record.New());
  EXPECT_EQ(record.m_nLastError, TE_DUPLICATE_KEY);
}

}  // namespace
