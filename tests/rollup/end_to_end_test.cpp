// The whole job through the built program in batch mode on generated bases,
// checked from outside: python3-dbfread reads the old and the new base (no
// project code) and finds the opening balances equal to the old journal's
// balances (denominated where the job denominates), every later operation
// carried unchanged and no older operation left; the old base's files stay
// byte for byte as they were, apart from the two work tables; the new base
// opens with SC_SAFE, its every tag holds exactly the keys of its data file,
// and the Perl XBase module walks its operations index in the same order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/tabula.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "rollup/close_information_base.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs a command line of words; its standard output and error together.
Outcome RunCommand(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& word : words) {
    command += Quote(word) + " ";
  }
  command += "2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return outcome;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    outcome.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Bin(const char* program) {
  return std::string(ZEB_BIN_DIR) + "/" + program;
}

std::string Script(const char* name) {
  return std::string(ZEB_SOURCE_DIR) + "/tests/rollup/" + name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One of the two currencies of the sample bases: its currency amounts are
// divided with the money, those of the other are not.
const char* const kBaseCurrency = "840";

struct Scenario {
  const char* name;
  unsigned seed;
  int operations;
  const char* date;
  const char* divisor;
  bool byTotals;                  // --by-totals
  const char* removedBefore;      // old operations removed: by totals after the analysis
  const char* noDenominate = "";  // --no-denominate
  const char* prices = "";        // --prices
  const char* parameters = "";    // --parameters
};

class EndToEndTest : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("rollup_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam().seed));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Generate(const fs::path& dir, const Scenario& s, bool removed) {
    std::vector<std::string> words = {
        Bin("zebwrap-sample"),        "--dir",  dir.string(),          "--operations",
        std::to_string(s.operations), "--seed", std::to_string(s.seed)};
    if (removed) {
      words.insert(words.end(), {"--removed-before", s.removedBefore});
    }
    const Outcome made = RunCommand(words);
    ASSERT_EQ(made.status, 0) << made.output;
  }

  fs::path root_;
};

// Every file of `before` is in `after` with the same bytes, except the work
// tables' files.
void ExpectUnchanged(const fs::path& before, const fs::path& after) {
  for (const auto& entry : fs::directory_iterator(before)) {
    const std::string name = entry.path().filename().string();
    if (xbase::SameNameIgnoringCase(name.substr(0, 7), "zebwrap") ||
        xbase::SameNameIgnoringCase(name.substr(0, 7), "ZEBENTR")) {
      continue;
    }
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(after / name)) << name << " changed in the old base";
  }
}

// The entries of a tag walked from top to bottom: record numbers, and the
// keys the tag should hold for the data file's records, in key order.
void ExpectTagMatchesData(xbase::DbfFile& data, xbase::CdxTag& tag, const std::string& where) {
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> walked;
  ASSERT_TRUE(tag.Top()) << where;
  while (!tag.eof()) {
    walked.emplace_back(
        std::vector<uint8_t>(tag.current_key(), tag.current_key() + tag.key_length()),
        static_cast<uint32_t>(tag.current_record()));
    int64_t moved = 0;
    ASSERT_TRUE(tag.Skip(1, &moved)) << where;
    if (moved == 0) {
      break;
    }
  }
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> expected;
  std::vector<char> record(data.record_length());
  for (uint32_t n = 1; n <= data.record_count(); ++n) {
    ASSERT_EQ(data.ReadRecord(n, record), xbase::ReadStatus::kOk);
    std::vector<uint8_t> key(tag.key_length());
    if (tag.KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data())) {
      expected.emplace_back(std::move(key), n);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walked, expected) << where;
}

void ExpectIndexesMatchData(const fs::path& dir) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path path = entry.path();
    if (!xbase::SameNameIgnoringCase(path.extension().string(), ".dbf")) {
      continue;
    }
    const std::string index =
        xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(path.string(), "cdx"));
    if (!fs::exists(index)) {
      continue;
    }
    xbase::DbfFile data;
    ASSERT_EQ(data.Open(path.string(), xbase::ShareMode::kShared, true),
              xbase::OpenStatus::kOpened);
    xbase::CdxIndex cdx;
    ASSERT_EQ(cdx.Open(index, xbase::ShareMode::kShared, data.columns()),
              xbase::OpenStatus::kOpened)
        << index;
    for (const auto& tag : cdx.tags()) {
      ExpectTagMatchesData(data, *tag, index + " " + tag->name());
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

// Opens every table of the base in `dir` with SC_SAFE through the engine.
void ExpectOpensSafely(const fs::path& dir) {
  CDataDictionary dictionary;
  const std::string sys = std::string(ZEB_SOURCE_DIR) + "/data/";
  const std::string base = dir.string() + "/";
  dictionary.SetSysFilePath(sys.c_str());
  dictionary.SetAdmFilePath(base.c_str());
  dictionary.SetUserFilePath(base.c_str());
  ASSERT_TRUE(dictionary.Open("zebwrap.dd"));
  for (int n : kInfoBaseOpenOrder) {
    CTable* table = dictionary.GetTable(n);
    EXPECT_TRUE(table->OpenAccess(SMC_SHARED, SC_SAFE))
        << table->GetFileName() << " " << table->m_nLastError;
  }
  dictionary.Close();
}

// The Perl XBase module walks the operations index in the order of ours.
void ExpectPerlWalksOperationsIndex(const fs::path& dir) {
  const std::string index = xbase::ResolvePathIgnoringCase((dir / "ZEBOPER.CDX").string());
  const Outcome walk =
      RunCommand({"/usr/bin/perl", Script("walk_index.pl"), index, "OPKEY", "char"});
  ASSERT_EQ(walk.status, 0) << walk.output;
  xbase::DbfFile data;
  ASSERT_EQ(data.Open(xbase::ResolvePathIgnoringCase((dir / "ZEBOPER.DBF").string()),
                      xbase::ShareMode::kShared, true),
            xbase::OpenStatus::kOpened);
  xbase::CdxIndex cdx;
  ASSERT_EQ(cdx.Open(index, xbase::ShareMode::kShared, data.columns()), xbase::OpenStatus::kOpened);
  xbase::CdxTag* tag = cdx.FindTag("OPKEY");
  ASSERT_NE(tag, nullptr);
  std::string ours;
  for (bool at = tag->Top() && !tag->eof(); at;) {
    ours += std::to_string(tag->current_record()) + "\n";
    int64_t moved = 0;
    at = tag->Skip(1, &moved) && moved == 1 && !tag->eof();
  }
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(walk.output, ours);
}

TEST_P(EndToEndTest, NewBaseCarriesTheOldJournalsBalances) {
  const Scenario& s = GetParam();
  const fs::path old = root_ / "old";
  const fs::path snapshot = root_ / "snapshot";
  const fs::path journal = root_ / "journal";
  const fs::path created = root_ / "new";
  const bool removed = s.removedBefore[0] != '\0';
  Generate(old, s, removed);
  if (removed) {
    Generate(journal, s, false);  // the same base with its whole journal
  }
  fs::copy(old, snapshot, fs::copy_options::recursive);

  std::vector<std::string> job = {Bin("zebwrap"),
                                  "--batch",
                                  "--yes",
                                  "--path-from",
                                  old.string(),
                                  "--path-to",
                                  created.string(),
                                  "--date",
                                  s.date,
                                  "--divisor",
                                  s.divisor,
                                  "--base-currency",
                                  kBaseCurrency,
                                  "--account",
                                  "00",
                                  "--difference-account",
                                  "91",
                                  "--no-denominate",
                                  s.noDenominate,
                                  "--prices",
                                  s.prices,
                                  "--parameters",
                                  s.parameters};
  if (s.byTotals) {
    job.push_back("--by-totals");
  }
  const Outcome ran = RunCommand(job);
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("Перенос информации завершен успешно"), std::string::npos);
  const bool asked =
      ran.output.find("Свертка будет выполняться по остаткам! Продолжить?") != std::string::npos;
  EXPECT_EQ(asked, s.byTotals || removed);
  EXPECT_EQ(ran.output.find("Существуют удаленные операции!") != std::string::npos, removed);

  const Outcome check = RunCommand({"/usr/bin/python3",
                                    Script("check_rollup.py"),
                                    "--old",
                                    snapshot.string(),
                                    "--journal",
                                    (removed ? journal : snapshot).string(),
                                    "--new",
                                    created.string(),
                                    "--date",
                                    s.date,
                                    "--divisor",
                                    s.divisor,
                                    "--base-currency",
                                    kBaseCurrency,
                                    "--account",
                                    "00",
                                    "--difference-account",
                                    "91",
                                    "--no-denominate",
                                    s.noDenominate,
                                    "--prices",
                                    s.prices,
                                    "--parameters",
                                    s.parameters,
                                    "--difference-bound"});
  EXPECT_EQ(check.status, 0) << check.output;
  std::printf("%s: %s", s.name, check.output.c_str());

  ExpectUnchanged(snapshot, old);
  ExpectOpensSafely(created);
  ExpectIndexesMatchData(created);
  ExpectPerlWalksOperationsIndex(created);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedBases, EndToEndTest,
    ::testing::Values(
        Scenario{"later operations, denominated", 11, 3000, "01.07.1999", "1000", false, "", "",
                 "2, 3", "2.1,3.2"},
        Scenario{"no later operations, not denominated", 12, 2000, "01.01.2000", "0", false, "", "",
                 "2, 3", "2.1,3.2"},
        Scenario{"no later operations, denominated", 13, 2000, "15.02.2000", "1000", false, "", "",
                 "1, 3", "2.2, 3.1"},
        Scenario{"by totals, later operations", 14, 3000, "01.10.1998", "1000", true, ""},
        Scenario{"by totals, no later operations", 15, 2000, "01.01.2000", "100", true, ""},
        Scenario{"removed operations", 16, 3000, "01.04.1999", "1000", false, "01.01.1999"},
        Scenario{"accounts left out of denomination", 17, 3000, "01.07.1999", "1000", false, "",
                 "10, 60.1, 51"}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
      return "seed" + std::to_string(info.param.seed);
    });

// Why the two roads agree: the totals of the quarter that ends on the
// balance date hold, at every level (subaccount and account, currency code
// and none, each object, each ancestor and no subconto), the balance of the
// journal at the end of that quarter; the sixteen passes take from every
// coarser record what the finer ones carry, so each record keeps exactly
// what the journal posted to that very combination, which is what the pass
// over the journal computes. Inside a quarter the totals give the
// quarter's opening balances the same way and the journal adds its days up
// to the balance date. This holds when the journal is whole
// (no --removed-before), and the generator keeps its conventions: quantities
// only on entries with an object, currency codes only on currency accounts,
// subconto kinds and flags on the subaccounts themselves (the totals look
// the chart up exactly, the journal falls back on the account). Beside the
// comparison of the work tables, each road's new base goes through the
// independent check.
struct RoadsCase {
  unsigned seed;
  int operations;
  const char* date;
};

class TwoRoadsTest : public ::testing::TestWithParam<RoadsCase> {};

TEST_P(TwoRoadsTest, WorkTablesFromOperationsAndFromTotalsAgree) {
  const RoadsCase& c = GetParam();
  const fs::path root = fs::temp_directory_path() / ("rollup_roads_" + std::to_string(::getpid()) +
                                                     "_" + std::to_string(c.seed));
  fs::remove_all(root);
  const Outcome made =
      RunCommand({Bin("zebwrap-sample"), "--dir", (root / "a").string(), "--operations",
                  std::to_string(c.operations), "--seed", std::to_string(c.seed)});
  ASSERT_EQ(made.status, 0) << made.output;
  fs::copy(root / "a", root / "b", fs::copy_options::recursive);
  for (const char* road : {"a", "b"}) {
    std::vector<std::string> job = {Bin("zebwrap"),
                                    "--batch",
                                    "--yes",
                                    "--path-from",
                                    (root / road).string(),
                                    "--path-to",
                                    (root / (std::string(road) + "-new")).string(),
                                    "--date",
                                    c.date,
                                    "--divisor",
                                    "0",
                                    "--account",
                                    "00",
                                    "--difference-account",
                                    "91"};
    if (road[0] == 'b') {
      job.push_back("--by-totals");
    }
    const Outcome ran = RunCommand(job);
    ASSERT_EQ(ran.status, 0) << ran.output;
    // Each road's new base on its own, read from outside against the journal.
    const Outcome check =
        RunCommand({"/usr/bin/python3", Script("check_rollup.py"), "--old", (root / road).string(),
                    "--new", (root / (std::string(road) + "-new")).string(), "--date", c.date,
                    "--divisor", "0", "--account", "00", "--difference-account", "91"});
    EXPECT_EQ(check.status, 0) << road << "\n" << check.output;
    std::printf("road %s: %s", road, check.output.c_str());
  }
  const Outcome compared = RunCommand({"/usr/bin/python3", Script("compare_work_tables.py"),
                                       (root / "a-new").string(), (root / "b-new").string()});
  EXPECT_EQ(compared.status, 0) << compared.output;
  std::printf("seed %u, %d operations, %s: %s", c.seed, c.operations, c.date,
              compared.output.c_str());
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedBases, TwoRoadsTest,
    ::testing::Values(RoadsCase{21, 500, "01.07.1998"}, RoadsCase{22, 2000, "01.01.1999"},
                      RoadsCase{23, 5000, "01.10.1999"}, RoadsCase{24, 8000, "01.04.1999"},
                      RoadsCase{25, 3000, "15.05.1999"}, RoadsCase{26, 3000, "01.03.1999"},
                      RoadsCase{27, 3000, "01.01.2000"}),
    [](const ::testing::TestParamInfo<RoadsCase>& info) {
      return "seed" + std::to_string(info.param.seed);
    });

// The words of a batch job that gives all ten parameters.
std::vector<std::string> JobWords(const fs::path& from, const fs::path& to, const char* date,
                                  const char* divisor) {
  return {Bin("zebwrap"),
          "--batch",
          "--yes",
          "--path-from",
          from.string(),
          "--path-to",
          to.string(),
          "--date",
          date,
          "--divisor",
          divisor,
          "--base-currency",
          "",
          "--account",
          "00",
          "--difference-account",
          "91",
          "--no-denominate",
          "",
          "--prices",
          "",
          "--parameters",
          ""};
}

// The yearly chain: a base of four years rolled up year after year, each new
// base the existing one of the next step, denominated in the second. Each
// step's new base is checked against the balances recomputed from the
// original journal through the steps before it.
TEST(YearlyChainTest, EachYearRollsUpTheBaseOfTheYearBefore) {
  const fs::path root = fs::temp_directory_path() / ("rollup_chain_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path original = root / "1998-2001";
  const Outcome made =
      RunCommand({Bin("zebwrap-sample"), "--dir", original.string(), "--operations", "6000",
                  "--seed", "25", "--from", "01.01.1998", "--to", "31.12.2001"});
  ASSERT_EQ(made.status, 0) << made.output;
  struct Step {
    const char* date;
    const char* divisor;
  };
  const Step steps[] = {{"01.01.1999", "0"}, {"01.01.2000", "1000"}, {"01.01.2001", "0"}};
  fs::path input = original;
  std::vector<std::string> earlier;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.date);
    const fs::path output = root / (std::string("from-") + step.date);
    const Outcome ran = RunCommand(JobWords(input, output, step.date, step.divisor));
    ASSERT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output.find("Существуют удаленные операции!"), std::string::npos) << ran.output;
    std::vector<std::string> check = {"/usr/bin/python3",
                                      Script("check_rollup.py"),
                                      "--old",
                                      input.string(),
                                      "--journal",
                                      original.string(),
                                      "--new",
                                      output.string(),
                                      "--date",
                                      step.date,
                                      "--divisor",
                                      step.divisor,
                                      "--account",
                                      "00",
                                      "--difference-account",
                                      "91"};
    for (const std::string& e : earlier) {
      check.insert(check.end(), {"--rolled-up-at", e});
    }
    const Outcome checked = RunCommand(check);
    EXPECT_EQ(checked.status, 0) << checked.output;
    std::printf("chain %s: %s", step.date, checked.output.c_str());
    earlier.push_back(std::string(step.date) + ":" + step.divisor);
    input = output;
  }
  fs::remove_all(root);
}

// By totals inside a quarter the totals give the quarter's opening balance
// and the journal the days after it; where the journal lacks those days the
// job refuses and names the quarter's first day, at which it then works. A
// journal that begins on that first day lacks none of them, and the job
// goes on inside the quarter.
TEST(ByTotalsInsideAQuarterTest, RemovedDaysOfTheQuarterAreRefusedAndItsFirstDayWorks) {
  const fs::path root =
      fs::temp_directory_path() / ("rollup_quarter_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path whole = root / "whole";
  const fs::path removed = root / "removed";
  const fs::path fromFirstDay = root / "from-first-day";
  for (const auto& [dir, extra] :
       {std::pair{whole, std::vector<std::string>{}},
        std::pair{removed, std::vector<std::string>{"--removed-before", "15.04.1999"}},
        std::pair{fromFirstDay, std::vector<std::string>{"--removed-before", "01.04.1999"}}}) {
    std::vector<std::string> words = {
        Bin("zebwrap-sample"), "--dir", dir.string(), "--operations", "3000", "--seed", "28"};
    words.insert(words.end(), extra.begin(), extra.end());
    const Outcome made = RunCommand(words);
    ASSERT_EQ(made.status, 0) << made.output;
  }
  fs::copy(removed, root / "snapshot", fs::copy_options::recursive);
  fs::create_directories(root / "new");
  const Outcome refused = RunCommand(JobWords(removed, root / "new", "15.05.1999", "1000"));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("Операции квартала до даты свертки удалены! Свертка по итогам "
                                "возможна на 01.04.1999!"),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(fs::is_empty(root / "new"));
  ExpectUnchanged(root / "snapshot", removed);

  const auto checkAgainstWholeJournal = [&](const fs::path& old, const fs::path& created,
                                            const char* date) {
    return RunCommand({"/usr/bin/python3", Script("check_rollup.py"), "--old", old.string(),
                       "--journal", whole.string(), "--new", created.string(), "--date", date,
                       "--divisor", "1000", "--account", "00", "--difference-account", "91",
                       "--difference-bound"});
  };
  const Outcome ran = RunCommand(JobWords(removed, root / "new", "01.04.1999", "1000"));
  ASSERT_EQ(ran.status, 0) << ran.output;
  const Outcome check = checkAgainstWholeJournal(removed, root / "new", "01.04.1999");
  EXPECT_EQ(check.status, 0) << check.output;

  // The journal of this base begins on 01.04.1999 itself.
  const Outcome first =
      RunCommand({"/usr/bin/python3", "-c",
                  "import sys\nfrom dbfread import DBF\n"
                  "print(min(r['OPDATE'] for r in DBF(sys.argv[1], raw=True)).decode())",
                  xbase::ResolvePathIgnoringCase((fromFirstDay / "ZEBOPER.DBF").string())});
  ASSERT_EQ(first.output, "19990401\n");
  const Outcome inside =
      RunCommand(JobWords(fromFirstDay, root / "new-inside", "15.05.1999", "1000"));
  ASSERT_EQ(inside.status, 0) << inside.output;
  EXPECT_EQ(inside.output.find("Операции квартала до даты свертки удалены"), std::string::npos)
      << inside.output;
  const Outcome insideCheck =
      checkAgainstWholeJournal(fromFirstDay, root / "new-inside", "15.05.1999");
  EXPECT_EQ(insideCheck.status, 0) << insideCheck.output;
  fs::remove_all(root);
}

}  // namespace
