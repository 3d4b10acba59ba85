// The balances summed in memory and written once give the work table that
// adding every posting to its record gives: the same records in the same
// order with the same sums, also where a sum is rounded to its column after
// every posting (quantities finer than the column) and where long sums of
// large amounts would drift in long double arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "rollup/balance_lookup.h"
#include "rollup/balance_sums.h"
#include "rollup/empty_table.h"
#include "test_base.h"

namespace {

struct Posting {
  BalanceCombination combination;
  long double amount;
  long double currencyAmount;
  long double quantity;
};

using Row = std::tuple<std::string, std::string, std::string, std::string, long double, long double,
                       long double, int>;

std::vector<Row> Rows(TestBase& base) {
  std::vector<Row> rows;
  for (const TestBalance& b : base.Balances()) {
    rows.emplace_back(b.account, b.subaccount, b.currency, b.subconto, b.amount, b.currencyAmount,
                      b.quantity, b.pass);
  }
  return rows;
}

std::vector<Posting> Postings() {
  const std::string none(20, ' ');
  const std::string object = Subconto("1", "", "", "7");
  const BalanceCombination cash{"50 ", "   ", "   ", none};
  const BalanceCombination stock{"41 ", "1  ", "   ", object};
  const BalanceCombination currency{"52 ", "   ", "840", none};
  std::vector<Posting> postings;
  for (int i = 0; i < 3000; ++i) {
    // Large amounts with kopecks, both signs: their long double sum drifts
    // from the exact one, the column's value after each posting does not.
    postings.push_back({cash, (i % 3 == 0 ? -1 : 1) * 987654321098.37L + i, 0, 0});
    // A quantity finer than the column (which keeps tenths of it to two
    // decimals): rounded after every posting.
    postings.push_back({stock, 12.34L, 0, 0.0015L * ((i % 5) + 1)});
    if (i % 7 == 0) {
      postings.push_back({currency, 100.01L, -33.337L, 0});
    }
  }
  // A combination first met late is written last.
  postings.push_back({{"60 ", "2  ", "   ", none}, -5, 0, 0});
  return postings;
}

TEST(BalanceSumsTest, WritesWhatPostingRecordByRecordWrites) {
  TestBase base("BalanceSumsTest");
  const std::vector<Posting> postings = Postings();
  {
    BalanceLookup table(nullptr);
    for (const Posting& p : postings) {
      table.Add(p.combination, p.amount, p.currencyAmount, p.quantity);
    }
  }
  const std::vector<Row> recordByRecord = Rows(base);
  ASSERT_EQ(recordByRecord.size(), 4u);

  EmptyTable(*theDictionary.GetTable(kBalanceTable));
  ASSERT_TRUE(Rows(base).empty());
  BalanceSums sums;
  for (const Posting& p : postings) {
    sums.Add(p.combination, p.amount, p.currencyAmount, p.quantity);
  }
  EXPECT_EQ(sums.size(), 4u);
  {
    BalanceLookup table(nullptr);
    sums.WriteTo(table);
  }
  EXPECT_EQ(Rows(base), recordByRecord);

  // The plain long double sums differ, so the comparison above is one that
  // a naive sum would fail.
  long double cash = 0;
  long double stock = 0;
  for (const Posting& p : postings) {
    if (p.combination.account == "50 ") {
      cash += p.amount;
    } else if (p.combination.account == "41 ") {
      stock += p.quantity;
    }
  }
  EXPECT_TRUE(cash != std::get<4>(recordByRecord[0]) || stock != std::get<6>(recordByRecord[1]));
}

// Hundreds of combinations, more than the first table of positions holds, so
// that it grows while the sums are summed; currency codes shorter than their
// width name the balance of the padded code, as the work table's key does.
TEST(BalanceSumsTest, ManyCombinationsAsRecordByRecord) {
  TestBase base("BalanceSumsManyTest");
  std::mt19937 random(17);
  const char* currencies[] = {"USD", "US", "", "DEM", "US "};
  std::vector<Posting> postings;
  std::uniform_int_distribution<int64_t> kopecks(-5000000, 5000000);
  for (int i = 0; i < 6000; ++i) {
    const int n = static_cast<int>(random() % 700);
    char account[4];
    char subaccount[4];
    std::snprintf(account, sizeof account, "%-3d", 100 + n % 90);
    std::snprintf(subaccount, sizeof subaccount, "%-3d", n / 90);
    const std::string subconto = Subconto("1", "", "", std::to_string(n % 7).c_str());
    postings.push_back({{account, subaccount, currencies[random() % 5], subconto},
                        kopecks(random) / 100.0L,
                        kopecks(random) / 100.0L,
                        kopecks(random) / 1000.0L});
  }
  {
    BalanceLookup table(nullptr);
    for (const Posting& p : postings) {
      table.Add(p.combination, p.amount, p.currencyAmount, p.quantity);
    }
  }
  const std::vector<Row> recordByRecord = Rows(base);
  ASSERT_GT(recordByRecord.size(), 500u);

  EmptyTable(*theDictionary.GetTable(kBalanceTable));
  BalanceSums sums;
  for (const Posting& p : postings) {
    sums.Add(p.combination, p.amount, p.currencyAmount, p.quantity);
  }
  EXPECT_EQ(sums.size(), recordByRecord.size());
  {
    BalanceLookup table(nullptr);
    sums.WriteTo(table);
  }
  EXPECT_EQ(Rows(base), recordByRecord);
}

}  // namespace
