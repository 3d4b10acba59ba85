// Bases written by the zebwrap-sample command: they open with the engine,
// their indexes are in key order, their totals agree with their journal
// (checked by python3-dbfread, independently of this project's code), and
// the options do what they say.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "runtime/code_page.h"
#include "support/file_bytes.h"
#include "support/run_command.h"
#include "support/source_paths.h"
#include "support/temp_dir.h"
#include "tools/sample_carried_records.h"

namespace {

namespace fs = std::filesystem;

using zeb_test::ReadWholeFile;
using zeb_test::RunShell;
using zeb_test::ShellResult;
using zeb_test::SourcePath;
using zeb_test::TempDir;

// The command under test is run as a separate process from the build's binary directory, so these
// tests see its exit code, its output and its files, not its functions.
const std::string kSample = std::string(ZEB_BIN_DIR) + "/zebwrap-sample";
// Adjacent string literals are joined at compile time, so ZEB_TOOLS_TEST_DIR must be defined as a
// quoted literal. The check script gets the base directory as its argument, added by the tests
// after a blank.
const std::string kCheck = std::string(ZEB_PYTHON) + " " + ZEB_TOOLS_TEST_DIR "/check_totals.py";
const std::string kRollUpCheck =
    std::string(ZEB_PYTHON) + " " + ZEB_TOOLS_TEST_DIR "/check_rollup_balances.py";

// Directory and options go into the shell line unquoted: that lets one string carry several
// options, and it means a directory name must hold no blanks or shell characters. The result is
// returned unchecked, because some tests expect the command to refuse.
ShellResult Sample(const std::string& directory, const std::string& options) {
  return RunShell(kSample + " --dir " + directory + " " + options);
}

// For tests that need a base before they start. It returns void because ASSERT_EQ leaves the
// function with a plain return; that return ends this helper, not the test that called it.
void MakeBase(const std::string& directory, const std::string& options) {
  const ShellResult result = Sample(directory, options);
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

// A file's bytes, for a data file without the date of its last change
// (header bytes 1 to 3), which is the day it was written.
std::string ContentWithoutDate(const fs::path& path) {
  std::string bytes = ReadWholeFile(path.string());
  if (path.extension() == ".DBF" || path.extension() == ".dbf") {
    // The second bound keeps a file shorter than four bytes from being written past its end. Files
    // with other extensions, the index files among them, are compared in full.
    for (size_t i = 1; i < 4 && i < bytes.size(); ++i) {
      bytes[i] = 0;
    }
  }
  return bytes;
}

// The dictionary of the program directory over a base directory.
class OpenBase {
 public:
  // The directory must not be empty, since back() is taken of it. It may come with or without the
  // closing "/": "/tmp/b" and "/tmp/b/" both give the prefix "/tmp/b/".
  OpenBase(const std::string& directory, ShareModeCtl mode)
      : m_prefix(directory.back() == '/' ? directory : directory + "/"),
        m_dictionary((std::string(ZEB_BIN_DIR) + "/").c_str(), m_prefix.c_str(), m_prefix.c_str(),
                     "zebwrap.dd") {
    // A constructor cannot use the ASSERT macros, which return a value of type void, so failures
    // are recorded here and the test goes on. A test that depends on a table looks at `opened`
    // itself.
    EXPECT_TRUE(m_dictionary.IsOpen());
    for (int n = 0; n < m_dictionary.GetTableCount(); ++n) {
      CTable* table = m_dictionary.GetTable(n);
      // One result is added per table in number order, failed opens included, so opened[n] belongs
      // to table n.
      opened.push_back(table->OpenAccess(mode, SC_SAFE));
      EXPECT_TRUE(opened.back()) << table->GetName() << " " << table->m_nLastError;
    }
  }
  // Close runs before the members are destroyed. Record objects made over the tables should be
  // declared after the OpenBase, as the tests here do, so that they are gone by then.
  ~OpenBase() { m_dictionary.Close(); }
  CTable* Table(int n) { return m_dictionary.GetTable(n); }
  CDataDictionary& Dictionary() { return m_dictionary; }
  std::vector<bool> opened;

 private:
  // Must stay declared before m_dictionary: members are initialised in the order of declaration,
  // and the dictionary's constructor is handed this string's c_str().
  std::string m_prefix;
  CDataDictionary m_dictionary;
};

// The key of the current record as the index's components give it: every
// index of the base's dictionary joins its components' column texts
// (character columns, DTOS of a date, STR of a number with the column's
// width), so the column texts joined are the key.
std::string KeyOfRecord(CStoreObj& record, CIndex& index) {
  std::string key;
  for (int c = 0; c < index.m_nComponents; ++c) {
    CField* field = index.GetField(c);
    // The buffer is made anew and zeroed for each component, so no text of the previous column can
    // remain in it. What is appended to the key ends at the first zero byte.
    char text[256] = {};
    record.FX_String(field, text, sizeof text, 0);
    key += text;
  }
  return key;
}

// Walks the table with a record that is given no index, which makes the count a yardstick for the
// walks through an index. When the first Goto fails, as on an empty table, the result is 0.
int64_t CountRecords(CTable* table) {
  CStoreObj record(table);
  int64_t count = 0;
  for (bool on = record.Goto(NC_FIRST, 0); on; on = record.Goto(NC_NEXT, 0)) {
    ++count;
  }
  return count;
}

TEST(GeneratedBase, EveryTableOpensSafelyAndEveryIndexIsInKeyOrder) {
  TempDir dir;
  MakeBase(dir.Path("base"), "--operations 3000 --seed 4");
  // Both modes use the same files in turn. The OpenBase lives inside the loop body, so the shared
  // opening is closed before the exclusive one is tried.
  for (ShareModeCtl mode : {SMC_SHARED, SMC_EXCLUSIVE}) {
    OpenBase base(dir.Path("base"), mode);
    // Fatal on purpose: the loop below uses the constant as its bound for both the tables and
    // `opened`, so a different count would index past the end.
    ASSERT_EQ(base.Dictionary().GetTableCount(), kInfoBaseTableCount);
    for (int n = 0; n < kInfoBaseTableCount; ++n) {
      CTable* table = base.Table(n);
      ASSERT_TRUE(base.opened[n]) << table->GetName();
      const int64_t records = CountRecords(table);
      for (int i = 0; i < table->m_nIndexes; ++i) {
        CIndex* index = table->GetIndex(i);
        CStoreObj record(table, index);
        std::string previous;
        int64_t walked = 0;
        for (bool on = record.Goto(NC_FIRST, 0); on; on = record.Goto(NC_NEXT, 0)) {
          const std::string key = KeyOfRecord(record, *index);
          // The first record has nothing before it to compare with. Comparing it with the empty
          // string would wrongly fail a unique index whose first key is empty.
          if (walked > 0) {
            // Two neighbouring records with the key "01" are in order for an ordinary index, but
            // break a unique one, where each key must be strictly greater than the last.
            // std::string compares bytes as unsigned, so bytes above 127 sort after ASCII.
            if (index->m_bUnique) {
              ASSERT_LT(previous, key) << table->GetName() << "." << index->GetName();
            } else {
              ASSERT_LE(previous, key) << table->GetName() << "." << index->GetName();
            }
          }
          previous = key;
          ++walked;
        }
        // Order alone would not notice a record missing from the index: keys 1, 2, 4 are still
        // ascending. The count from the walk without an index does.
        EXPECT_EQ(walked, records) << table->GetName() << "." << index->GetName();
      }
    }
    // The tables that a base fills are filled.
    for (int n : {kSysRecord0Table, kSysRecord1Table}) {
      EXPECT_EQ(CountRecords(base.Table(n)), 1) << n;
    }
    for (int n : {kAccountsTable, kConstantsTable, kSubcontoTable, kTotalsTable, kLedgerTable,
                  kTemplatesTable, kDocumentsTable}) {
      EXPECT_GT(CountRecords(base.Table(n)), 10) << n;
    }
    for (int n : {kSubcontoKindsTable, kJournalsTable}) {
      EXPECT_GT(CountRecords(base.Table(n)), 2) << n;
    }
    for (int n : {kEntryWorkTable, kBalanceTable}) {
      EXPECT_EQ(CountRecords(base.Table(n)), 0) << "work tables start empty";
    }
    EXPECT_EQ(CountRecords(base.Table(kOperationsTable)), 3000);
  }
}

// The keys of a tag as the Perl XBase module reads the index file: record
// number and key bytes (trailing blanks dropped), in the tag's order.
std::vector<std::pair<int32_t, std::string>> TagByPerl(const std::string& cdx,
                                                       const std::string& tag) {
  // The script's output is read as lines of a record number, a tab and the key in hexadecimal. The
  // line "7", tab, "4142" becomes record 7 with the key "AB".
  const ShellResult walk =
      RunShell("perl " + SourcePath("tests/support/cdx_walk.pl") + " " + cdx + " " + tag + " char");
  EXPECT_EQ(walk.exit_code, 0) << walk.output;
  std::vector<std::pair<int32_t, std::string>> keys;
  size_t at = 0;
  while (at < walk.output.size()) {
    const size_t end = walk.output.find('\n', at);
    const std::string line = walk.output.substr(at, end - at);
    // A last line without a newline is still parsed, and then `at` is set to the end of the output
    // so that the loop stops.
    at = end == std::string::npos ? walk.output.size() : end + 1;
    const size_t tab = line.find('\t');
    // A line without a tab carries no key and is passed over, empty lines included.
    if (tab == std::string::npos) {
      continue;
    }
    std::string key;
    // Two digits make one byte. The test on i + 1 keeps substr to whole pairs, so a single digit
    // left at the end is ignored; a line that ends at the tab gives an empty key.
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2) {
      key += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    keys.emplace_back(std::stoi(line.substr(0, tab)), key);
  }
  return keys;
}

std::string WithoutTrailingBlanks(std::string text) {
  // For "AB  " the last non-blank is at 1, so the text is cut from 2 on. For an empty or all-blank
  // text the search gives npos, and npos + 1 wraps to 0, which erases everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// An index file written by the generator read by another program: every tag
// lists every live record once, in key order, under the key of its record.
TEST(GeneratedBase, AnotherReaderFindsEveryKeyOfEveryTag) {
  TempDir dir;
  MakeBase(dir.Path("base"), "--operations 1500 --seed 12");
  OpenBase base(dir.Path("base"), SMC_SHARED);
  int tagsWalked = 0;
  for (int n = 0; n < kInfoBaseTableCount; ++n) {
    CTable* table = base.Table(n);
    const int64_t records = CountRecords(table);
    // Tables without indexes or records give nothing to compare; the count of walked tags at the
    // end keeps the test from passing by skipping too much.
    if (table->m_nIndexes == 0 || records == 0) {
      continue;
    }
    const std::string cdx = dir.Path("base/" + table->GetFileName() + ".CDX");
    for (int i = 0; i < table->m_nIndexes; ++i) {
      CIndex* index = table->GetIndex(i);
      const auto keys = TagByPerl(cdx, index->m_tag.name);
      // Works together with the set below: as many keys as records, and no record number twice. Of
      // three records, a listing of 1, 2, 2 has the right size but fails at the second 2.
      ASSERT_EQ(static_cast<int64_t>(keys.size()), records) << cdx << " " << index->m_tag.name;
      std::set<int32_t> seen;
      CStoreObj record(table);
      for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0) {
          // Equal neighbours are allowed here for unique tags too; strict order is checked through
          // the engine in the test above.
          ASSERT_LE(keys[k - 1].second, keys[k].second) << index->m_tag.name << " key " << k;
        }
        EXPECT_TRUE(seen.insert(keys[k].first).second) << "record listed twice";
        CRecAddr address;
        address.SetLongVal(keys[k].first);
        // The record number from the other reader is used as an address, so the key is recomputed
        // from the data of that very record and not from a position in the engine's index.
        ASSERT_TRUE(record.Goto(address, 0));
        // The two sides need the same form first: the engine's text is converted with AnsiToOem to
        // match the bytes in the index file, and its trailing blanks are cut because the reader
        // drops them.
        EXPECT_EQ(WithoutTrailingBlanks(AnsiToOem(KeyOfRecord(record, *index))), keys[k].second)
            << index->m_tag.name << " record " << keys[k].first;
      }
      ++tagsWalked;
    }
  }
  EXPECT_GE(tagsWalked, 10);
}

struct RangeCase {
  const char* options;
};

// Each case gets a directory of its own, removed at the end of its round. The options string is
// printed on failure to tell the cases apart.
TEST(GeneratedBase, TotalsAgreeWithTheJournalAtEveryLevel) {
  const RangeCase cases[] = {
      {"--operations 3000 --seed 1"},
      {"--operations 2000 --seed 5 --from 15.02.1998 --to 10.08.1998"},  // quarters cut short
      {"--operations 600 --seed 9 --from 01.10.1999 --to 31.12.1999"},   // one quarter
      {"--operations 4000 --seed 2 --from 01.07.1997 --to 30.06.2000"},  // a leap year inside
  };
  for (const RangeCase& c : cases) {
    TempDir dir;
    MakeBase(dir.Path("base"), c.options);
    const ShellResult check = RunShell(kCheck + " " + dir.Path("base"));
    EXPECT_EQ(check.exit_code, 0) << c.options << "\n" << check.output;
    // The summary line is required besides the exit code, so a script that ended early with code 0
    // without comparing anything would still fail the test.
    EXPECT_NE(check.output.find("mismatches: 0"), std::string::npos) << check.output;
    // The balances a roll-up by totals computes at each quarter's end are
    // those the journal gives.
    const ShellResult rollUp = RunShell(kRollUpCheck + " " + dir.Path("base"));
    EXPECT_EQ(rollUp.exit_code, 0) << c.options << "\n" << rollUp.output;
    EXPECT_NE(rollUp.output.find("mismatches: 0"), std::string::npos) << rollUp.output;
  }
}

// The check finds a wrong total: the journal no longer explains the totals
// after one totals record was changed or removed, or a ledger line changed.
TEST(GeneratedBase, TheConsistencyCheckFindsAChangedTotal) {
  // One fresh base per change, so that a mismatch found can come from that change alone.
  enum class Change { kDebitTurnover, kOpening, kRemoved, kLedger };
  for (Change change :
       {Change::kDebitTurnover, Change::kOpening, Change::kRemoved, Change::kLedger}) {
    TempDir dir;
    MakeBase(dir.Path("base"), "--operations 1000 --seed 3");
    {
      // The block closes the base before the check script, a separate process, reads the files.
      OpenBase base(dir.Path("base"), SMC_EXCLUSIVE);
      CTable* totals = base.Table(kTotalsTable);
      TotalsRecord record(totals);
      ASSERT_TRUE(record.SetRelPosition(0.5, 1));
      switch (change) {
        case Change::kDebitTurnover:
          // A difference of one hundredth must be enough to be found; the other changes are of 1,
          // of 100 and of a whole record.
          record.m_sums[1] += 0.01L;
          ASSERT_TRUE(record.Update());
          break;
        case Change::kOpening:
          record.m_sums[0] -= 1;
          ASSERT_TRUE(record.Update());
          break;
        case Change::kRemoved:
          ASSERT_TRUE(record.Delete());
          break;
        // Here the totals stay as they were and the journal side moves, so the check has to notice
        // a disagreement from either direction.
        case Change::kLedger: {
          LedgerRecord line(base.Table(kLedgerTable));
          ASSERT_TRUE(line.SetRelPosition(0.5, 1));
          line.m_credit += 100;
          ASSERT_TRUE(line.Update());
          break;
        }
      }
    }
    const ShellResult check = RunShell(kCheck + " " + dir.Path("base"));
    EXPECT_EQ(check.exit_code, 1) << check.output;
    EXPECT_EQ(check.output.find("mismatches: 0"), std::string::npos) << check.output;
    // Nothing is expected of the roll-up check after a changed ledger line; it is run for the
    // three changes to the totals.
    if (change != Change::kLedger) {
      const ShellResult rollUp = RunShell(kRollUpCheck + " " + dir.Path("base"));
      EXPECT_EQ(rollUp.exit_code, 1) << rollUp.output;
    }
  }
}

TEST(GeneratedBase, RemovingOldOperationsKeepsTheTotals) {
  TempDir dir;
  const std::string options = "--operations 3000 --seed 6 --from 01.01.1998 --to 31.12.1999";
  MakeBase(dir.Path("full"), options);
  // Same seed and range as the full base, so the two differ by the removal alone and can be
  // compared byte for byte.
  MakeBase(dir.Path("removed"), options + " --removed-before 15.05.1999");

  EXPECT_EQ(ContentWithoutDate(dir.Path("full/ZEBTOT.DBF")),
            ContentWithoutDate(dir.Path("removed/ZEBTOT.DBF")));

  OpenBase base(dir.Path("removed"), SMC_EXCLUSIVE);
  OperationRecord op(base.Table(kOperationsTable), base.Table(kOperationsTable)->GetIndex(0));
  DocumentRecord document(base.Table(kDocumentsTable), base.Table(kDocumentsTable)->GetIndex(0));
  // Starts as an empty date, which the loop takes as "none found yet"; without the IsEmpty test no
  // real date would need to be earlier than it to count.
  CDate earliest;
  int64_t rows = 0;
  for (bool on = op.Goto(NC_FIRST, 1); on; on = op.Goto(NC_NEXT, 1)) {
    ++rows;
    // The bound itself may stay: an operation of 15.05.1999 is not before that day.
    ASSERT_GE(op.m_date, CDate(1999, 5, 15));
    if (op.m_kind != kDocumentOperationKind && (earliest.IsEmpty() || op.m_date < earliest)) {
      earliest = op.m_date;
    }
    if (op.m_kind == kDocumentOperationKind) {
      // Its document is still there.
      DocumentKey key(base.Table(kDocumentsTable)->GetIndex(0));
      key.m_type = 'Q';
      // The document's key is the kind followed by the number, with no separator, under the type
      // 'Q'. CC_EQUAL asks for that key itself, not for a neighbour.
      key.m_key = std::string(op.m_documentKind) + op.m_documentNumber;
      EXPECT_TRUE(document.Goto(&key, CC_EQUAL, 1)) << key.m_key;
    }
  }
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 3000);
  // Every document left belongs to an operation left.
  int64_t documents = 0;
  for (bool on = document.Goto(NC_FIRST, 1); on; on = document.Goto(NC_NEXT, 1)) {
    ++documents;
  }
  OpenBase full(dir.Path("full"), SMC_SHARED);
  // Together with the lookups above: documents of remaining operations are found, and some others
  // did go with their operations.
  EXPECT_LT(documents, CountRecords(full.Table(kDocumentsTable)));

  // Non-zero totals of a quarter before the first remaining operation: a
  // roll-up finds that operations were removed.
  TotalsRecord totals(base.Table(kTotalsTable), base.Table(kTotalsTable)->GetIndex(0));
  const std::string firstPeriod = earliest.Format(CDate::DF_PERIOD);
  bool earlierTotals = false;
  // Periods are texts of the year and the quarter, so text order is time order: "19984" comes
  // before "19992". The walk stops at the first period that is not earlier, which relies on index
  // 0 listing the totals by period.
  for (bool on = totals.Goto(NC_FIRST, 1); on && totals.m_period < firstPeriod;
       on = totals.Goto(NC_NEXT, 1)) {
    earlierTotals =
        earlierTotals || totals.m_sums[0] != 0 || totals.m_sums[1] != 0 || totals.m_sums[2] != 0;
  }
  EXPECT_TRUE(earlierTotals);
}

TEST(GeneratedBase, TheSameSeedWritesTheSameFiles) {
  TempDir dir;
  MakeBase(dir.Path("a"), "--operations 2000 --seed 8");
  MakeBase(dir.Path("b"), "--operations 2000 --seed 8");
  MakeBase(dir.Path("c"), "--operations 2000 --seed 9");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path("a"))) {
    names.insert(entry.path().filename().string());
  }
  // Fixes the number of files as well, since the loop below compares the names found in the first
  // base; a file missing there would otherwise go unnoticed.
  EXPECT_EQ(names.size(), 25u) << "14 data files and the index files of the 11 indexed tables";
  for (const std::string& name : names) {
    EXPECT_EQ(ContentWithoutDate(dir.Path("a/" + name)), ContentWithoutDate(dir.Path("b/" + name)))
        << name;
  }
  EXPECT_NE(ReadWholeFile(dir.Path("a/ZEBOPER.DBF")), ReadWholeFile(dir.Path("c/ZEBOPER.DBF")));
}

TEST(GeneratedBase, SystemRecordsDescribeTheJournal) {
  TempDir dir;
  MakeBase(dir.Path("base"), "--operations 100 --from 01.01.1998 --to 20.05.1999");
  OpenBase base(dir.Path("base"), SMC_SHARED);
  SysRecord0 sys0(base.Table(kSysRecord0Table));
  ASSERT_TRUE(sys0.Goto(NC_FIRST, 1));
  // The range ends on 20.05.1999, in the second quarter, so the current period is "19992" while
  // the totals period is the next quarter, "19993". The journal dates cover the whole of 1999,
  // although the operations begin in 1998.
  EXPECT_EQ(sys0.m_totalsPeriod, "19993");
  EXPECT_EQ(sys0.m_nRunCounter, 0);
  EXPECT_EQ(sys0.m_journalFrom, CDate(1999, 1, 1));
  EXPECT_EQ(sys0.m_journalTo, CDate(1999, 12, 31));
  SysRecord1 sys1(base.Table(kSysRecord1Table));
  ASSERT_TRUE(sys1.Goto(NC_FIRST, 1));
  EXPECT_EQ(sys1.m_currentPeriod, "19992");
  EXPECT_EQ(sys1.m_defaultSeries, '5');
  EXPECT_EQ(sys1.m_defaultJournal, "0 ");
  for (int i = 0; i < SysRecord1::kFlagCount; ++i) {
    // Flags 0, 3, 4 and 9 must be set and all the others clear, so a flag set by mistake fails as
    // surely as one left out.
    EXPECT_EQ(sys1.m_flags[i], i == 0 || i == 3 || i == 4 || i == 9) << i;
  }
}

TEST(SampleCommand, ReportsWhatItWroteItsSizeAndItsTime) {
  TempDir dir;
  const ShellResult result = Sample(dir.Path("base"), "--operations 500");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("500 journal rows written"), std::string::npos) << result.output;
  long long size = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path("base"))) {
    size += static_cast<long long>(entry.file_size());
  }
  // The blank before the number matters: without it a true size of 500 would be found inside "1500
  // bytes in".
  EXPECT_NE(result.output.find(" " + std::to_string(size) + " bytes in "), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(" s (indexes "), std::string::npos) << result.output;
}

TEST(SampleCommand, HelpListsTheOptions) {
  const ShellResult result = RunShell(kSample + " --help");
  EXPECT_EQ(result.exit_code, 0);
  for (const char* option : {"--dir", "--operations", "--seed", "--from", "--to",
                             "--removed-before", "--force", "--help"}) {
    // A plain search for the option's name, so the wording and order of the help may change
    // freely.
    EXPECT_NE(result.output.find(option), std::string::npos) << option;
  }
}

TEST(SampleCommand, RefusesWrongOptionsAndWritesNothing) {
  const char* cases[] = {
      "--from 31.02.1999",                  // no such day
      "--to 1999-12-31",                    // not DD.MM.YYYY
      "--from 01.01.1999 --to 31.12.1998",  // range backwards
      "--operations many",
      "--operations -5",
      "--removed-before 00.00.0000",
  };
  for (const char* options : cases) {
    TempDir dir;
    const ShellResult result = Sample(dir.Path("base"), options);
    EXPECT_NE(result.exit_code, 0) << options << "\n" << result.output;
    // The directory does not exist beforehand, so finding it would mean the command had started
    // work before it had checked its options.
    EXPECT_FALSE(fs::exists(dir.Path("base"))) << options;
  }
  const ShellResult noDirectory = RunShell(kSample + " --operations 5");
  EXPECT_NE(noDirectory.exit_code, 0);
  // A directory that cannot be made is reported, not passed over.
  const ShellResult unwritable = Sample("/proc/zeb-sample-base", "--operations 5");
  EXPECT_EQ(unwritable.exit_code, 1) << unwritable.output;
  EXPECT_NE(unwritable.output.find("zebwrap-sample: cannot create /proc/zeb-sample-base"),
            std::string::npos)
      << unwritable.output;
}

// A directory that holds a base is refused, whatever the case of its file
// names, and left as it was; --force replaces the base.
TEST(SampleCommand, AnExistingBaseIsRefusedWithoutForce) {
  TempDir dir;
  MakeBase(dir.Path("base"), "--operations 1500 --seed 1");
  // With a lower-case name for one of its files the directory must still be recognised as a base
  // on a file system that tells the cases apart.
  fs::rename(dir.Path("base") + "/ZEBOPER.DBF", dir.Path("base") + "/zeboper.dbf");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.Path("base")))
    before[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  // Another seed and count than the first base, so that anything written in spite of the refusal
  // would change the bytes compared below.
  const ShellResult refused = Sample(dir.Path("base"), "--operations 10 --seed 2");
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find("zebwrap-sample: " + dir.Path("base") +
                                " already holds an information base ("),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir.Path("base")))
    after[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  // The maps hold names and contents, so a file added, removed or renamed fails the comparison
  // just as a changed byte does.
  EXPECT_EQ(after, before);
  // A directory of other files is no base.
  TempDir other;
  fs::create_directories(other.Path("files"));
  zeb_test::WriteWholeFile(other.Path("files") + "/notes.txt", "kept");
  // No --force is given, and MakeBase requires exit code 0: the stranger's file neither stops the
  // command nor is touched by it.
  MakeBase(other.Path("files"), "--operations 10");
  EXPECT_EQ(ReadWholeFile(other.Path("files") + "/notes.txt"), "kept");
}

TEST(SampleCommand, AnExistingBaseIsReplacedWithForce) {
  TempDir dir;
  MakeBase(dir.Path("base"), "--operations 1500 --seed 1");
  // Far fewer operations than before, so rows left over from the first base would show in the
  // count of 200.
  MakeBase(dir.Path("base"), "--operations 200 --seed 2 --force");
  OpenBase base(dir.Path("base"), SMC_SHARED);
  EXPECT_EQ(CountRecords(base.Table(kOperationsTable)), 200);
  EXPECT_EQ(CountRecords(base.Table(kSysRecord0Table)), 1);
  // Counts cannot tell whether totals and ledger belong to the new journal; the consistency check
  // covers records of the old base left in those tables.
  const ShellResult check = RunShell(kCheck + " " + dir.Path("base"));
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

}  // namespace
