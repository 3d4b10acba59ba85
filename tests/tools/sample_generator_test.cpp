// The generator's records in memory: the journal's shape, the totals' sums
// at every level, the removal of old rows and the seed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "memory_sink.h"
#include "tools/sample_base_generator.h"

namespace {

// Generates bases straight into a MemorySink, with no files or engine tables, and checks the
// records against each other. The tests start from these options, whose range begins and ends
// inside a quarter, and change the row count, the seed or the removal date. Generate runs the
// generator to its end before a test reads anything, and TotalsByKey then gives access to the
// totals by their full key.
SampleOptions Options(int64_t rows, uint64_t seed = 7) {
  SampleOptions options;
  options.rows = rows;
  options.seed = seed;
  options.from = CDate(1998, 2, 10);
  options.to = CDate(1999, 5, 20);
  return options;
}

MemorySink Generate(const SampleOptions& options) {
  MemorySink sink;
  GenerateSampleBase(options, sink);
  return sink;
}

using TotalsKey = std::tuple<std::string, char, std::string, std::string, std::string, std::string>;

// The map points into sink.totals, so the sink must outlive it and take no more totals meanwhile.
// Of two records with the same key the later one would stand.
std::map<TotalsKey, const SampleTotals*> TotalsByKey(const MemorySink& sink) {
  std::map<TotalsKey, const SampleTotals*> byKey;
  for (const SampleTotals& t : sink.totals) {
    byKey[{t.period, t.kind, t.account, t.subaccount, t.currency, t.subconto}] = &t;
  }
  return byKey;
}

TEST(SampleJournal, MakesTheRowsAskedForInDateOrderNumberedPerDay) {
  const SampleOptions options = Options(3000);
  const MemorySink sink = Generate(options);
  ASSERT_EQ(sink.entries.size(), 3000u);
  CDate previous;
  std::map<std::pair<int32_t, int32_t>, int32_t> lastLine;  // (day, number) -> line
  int32_t lastNumber = 0;
  for (const SampleEntry& e : sink.entries) {
    ASSERT_GE(e.date, options.from);
    ASSERT_LE(e.date, options.to);
    ASSERT_GE(e.date, previous);
    if (e.date != previous) {
      lastNumber = 0;
    }
    // A new operation takes the next number of its day and starts at line 1.
    auto& line = lastLine[{e.date.DayNumber(), e.number}];
    if (line == 0) {
      EXPECT_EQ(e.number, lastNumber + 1);
      lastNumber = e.number;
    }
    EXPECT_EQ(e.line, line + 1);
    line = e.line;
    previous = e.date;
    EXPECT_EQ(e.stamp.size(), 12u);
    // Rows outside the window of the system records carry the other status. For these options the
    // window is the year 1999, so the rows of 1998 are "C~~".
    const bool visible = e.date >= sink.system.journalFrom && e.date <= sink.system.journalTo;
    EXPECT_EQ(e.status, visible ? "O~~" : "C~~");
  }
}

TEST(SampleJournal, DocumentRowsComeWithTheirEntriesDocumentsAndConstants) {
  const MemorySink sink = Generate(Options(3000));
  std::multiset<std::string> documents;
  std::set<std::string> constantNames;
  for (const SampleDocument& d : sink.documents) {
    EXPECT_EQ(d.type, 'Q');
    documents.insert(d.key);
  }
  for (const SampleConstant& c : sink.constants) {
    constantNames.insert(c.name);
  }
  int documentRows = 0;
  for (size_t i = 0; i < sink.entries.size(); ++i) {
    const SampleEntry& e = sink.entries[i];
    if (e.kind != 'D') {
      continue;
    }
    ++documentRows;
    const std::string key = e.documentKind + e.documentNumber;
    ASSERT_EQ(key.size(), 11u);
    EXPECT_EQ(e.debitAccount, "   ");
    EXPECT_EQ(e.secondCode.size(), 6u);
    // The entries of the document follow it under the same number.
    size_t lines = 0;
    // The date is compared as well because numbers start again each day: the next day's operation
    // could have the same number.
    for (size_t j = i + 1; j < sink.entries.size() && sink.entries[j].number == e.number &&
                           sink.entries[j].date == e.date;
         ++j) {
      EXPECT_EQ(sink.entries[j].kind, 'Q');
      EXPECT_EQ(sink.entries[j].documentKind + sink.entries[j].documentNumber, key);
      EXPECT_NE(sink.entries[j].debitAccount, "   ");
      ++lines;
    }
    ASSERT_GE(lines, 1u);
    // A document with two entries has three records under one key, which is why the keys are held
    // in a multiset.
    EXPECT_EQ(documents.count(key), lines + 1) << "header and one record per line";
    EXPECT_TRUE(constantNames.count("Q" + key));
    for (size_t line = 1; line <= lines; ++line) {
      EXPECT_TRUE(constantNames.count("E" + key + " " + std::to_string(line)));
    }
  }
  EXPECT_GT(documentRows, 50);
}

TEST(SampleTotals, EachQuarterOpensWithTheBalanceThePreviousOneClosedWith) {
  const MemorySink sink = Generate(Options(2000));
  const auto byKey = TotalsByKey(sink);
  int checked = 0;
  for (const auto& [key, t] : byKey) {
    const std::string& period = std::get<0>(key);
    const int year = std::stoi(period.substr(0, 4));
    const int quarter = period[4] - '0';
    // "19982" is followed by "19983", and "19984" by "19991".
    const std::string next = quarter == 4 ? std::to_string(year + 1) + "1"
                                          : std::to_string(year) + std::to_string(quarter + 1);
    const int64_t closing = t->opening + t->debit - t->credit;
    TotalsKey nextKey = key;
    std::get<0>(nextKey) = next;
    const auto found = byKey.find(nextKey);
    // The comparison stops before the last totals period. With "19993" there, the records of
    // "19991" are compared with "19992", but those of "19992" are not carried further.
    if (next > sink.system.totalsPeriod || next == sink.system.totalsPeriod) {
      continue;
    }
    // A balance of zero needs no record in the next quarter; if there is one, for its turnover, it
    // must open with zero.
    if (closing == 0) {
      EXPECT_TRUE(found == byKey.end() || found->second->opening == 0);
    } else {
      ASSERT_NE(found, byKey.end()) << period << " " << std::get<2>(key) << std::get<3>(key);
      EXPECT_EQ(found->second->opening, closing);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(SampleTotals, CoarserLevelsHoldTheSumOfTheFinerOnes) {
  const MemorySink sink = Generate(Options(2000));
  // Amount totals of the account level without currency and subconto equal
  // the sum over the journal of the entries on the account.
  std::map<std::pair<std::string, std::string>, int64_t> debitByAccount;  // (period, account)
  for (const SampleEntry& e : sink.entries) {
    // The document row is a header with a blank debit account; its amounts are in the entries that
    // follow it.
    if (e.kind == 'D') {
      continue;
    }
    debitByAccount[{e.date.Format(CDate::DF_PERIOD), e.debitAccount}] += e.amount;
  }
  const auto byKey = TotalsByKey(sink);
  for (const auto& [periodAccount, debit] : debitByAccount) {
    // Blank subaccount, currency and subconto, each at its full width, select the coarsest record
    // of the account.
    const auto found = byKey.find({periodAccount.first, kAmountTotals, periodAccount.second, "   ",
                                   "   ", std::string(20, ' ')});
    ASSERT_NE(found, byKey.end());
    EXPECT_EQ(found->second->debit, debit) << periodAccount.first << " " << periodAccount.second;
  }
  // Every quantity record names an object, every currency record a currency.
  for (const SampleTotals& t : sink.totals) {
    if (t.kind == kQuantityTotals) {
      // The subconto is 20 characters wide, and the object is in the 15 after the first five.
      EXPECT_NE(t.subconto.substr(5), std::string(15, ' '));
    }
    if (t.kind == kCurrencyTotals) {
      EXPECT_NE(t.currency, "   ");
    }
  }
}

TEST(SampleBase, RemovingOldRowsKeepsTheTotalsAndDropsTheirDocuments) {
  SampleOptions options = Options(3000);
  const MemorySink full = Generate(options);
  options.removedBefore = CDate(1998, 11, 15);
  const MemorySink removed = Generate(options);

  size_t kept = 0;
  for (const SampleEntry& e : full.entries) {
    kept += e.date >= options.removedBefore ? 1 : 0;
  }
  ASSERT_EQ(removed.entries.size(), kept);
  ASSERT_LT(kept, full.entries.size());
  for (const SampleEntry& e : removed.entries) {
    EXPECT_GE(e.date, options.removedBefore);
  }
  ASSERT_EQ(removed.totals.size(), full.totals.size());
  // Compared by position, so the removal must leave the order of the totals unchanged as well as
  // their sums.
  for (size_t i = 0; i < full.totals.size(); ++i) {
    EXPECT_EQ(removed.totals[i].opening, full.totals[i].opening);
    EXPECT_EQ(removed.totals[i].debit, full.totals[i].debit);
    EXPECT_EQ(removed.totals[i].credit, full.totals[i].credit);
  }
  EXPECT_LT(removed.documents.size(), full.documents.size());
  EXPECT_LT(removed.constants.size(), full.constants.size());
}

TEST(SampleBase, TheSeedDecidesTheBase) {
  const MemorySink a = Generate(Options(500, 11));
  const MemorySink b = Generate(Options(500, 11));
  const MemorySink c = Generate(Options(500, 12));
  ASSERT_EQ(a.entries.size(), b.entries.size());
  bool allSame = true;
  bool anyDifferent = false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    allSame = allSame && a.entries[i].amount == b.entries[i].amount &&
              a.entries[i].debitSubconto == b.entries[i].debitSubconto;
    // The index runs over c too, which rests on the number of rows coming from the options and not
    // from the seed.
    anyDifferent = anyDifferent || a.entries[i].amount != c.entries[i].amount;
  }
  EXPECT_TRUE(allSame);
  EXPECT_TRUE(anyDifferent);
}

TEST(SampleBase, SystemRecordsFollowTheDateRange) {
  // Ten rows are enough, as the expected values follow from the end of the date range and not from
  // the journal's size.
  const MemorySink sink = Generate(Options(10));
  EXPECT_EQ(sink.system.totalsPeriod, "19993");  // the quarter after 20 May 1999's
  EXPECT_EQ(sink.system.currentPeriod, "19992");
  EXPECT_EQ(sink.system.journalFrom, CDate(1999, 1, 1));
  EXPECT_EQ(sink.system.journalTo, CDate(1999, 12, 31));
}

}  // namespace
