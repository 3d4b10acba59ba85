// Carrying a base's files over: which files travel, the byte-for-byte copy
// and its length check, and the repeat roll-up's two files.
#include "rollup/base_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "recording_job_ui.h"

namespace fs = std::filesystem;

namespace {

// Reads raw bytes without skipping white space. A file that cannot be opened gives an empty
// string, so a comparison with non-empty content also proves that the file is there.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next step looks at it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same size and seed give the same bytes on each run, so a failing size can be repeated.
// Keeping the low eight bits lets zero bytes and line ends occur, which a text-mode copy could
// spoil.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

// Keeps the case of the names and includes directories and links. The set removes the dependence
// on the order in which the directory is read.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Gives each test an old and a new directory under a root of its own, named by process and test,
// so parallel runs do not meet. Leftovers of an earlier run are removed before the directories are
// made.
class BaseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("rollup_base_files_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(from_ = root_ / "old");
    fs::create_directories(to_ = root_ / "new");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The trailing slash matters: the messages expected below consist of this string and the file
  // name with nothing between them.
  std::string FromDir() const { return from_.string() + "/"; }
  std::string ToDir() const { return to_.string() + "/"; }

  // A base directory with every kind of entry the listing rules name, in
  // mixed case, each file holding its own name as content.
  void MakeOldBase() {
    for (const char* name :
         {"ZEBOPER.DBF", "ZEBOPER.CDX", "zebcons.dbf", "zebcons.cdx", "ZebDoc.Dbf", "ZEBGLKN.DBF",
          "zebsvpr.dbf", "ZEBSVSK.DBF", "ZEBACC.DBF", "ZEBACC.cdx", "ZEBWRAP.DBF", "ZEBWRAP.CDX",
          "notes.txt", "NOCDX", ".hidden"}) {
      WriteFile(from_ / name, name);
    }
    // By its name alone this entry, like the link after it, would be carried; its absence from the
    // listing shows that the kind of entry counts as well.
    fs::create_directories(from_ / "SUBDIR.DBF");
    fs::create_symlink("/nonexistent", from_ / "DANGLING.DBF");
  }

  fs::path root_, from_, to_;
};

// The two flags are the expected answers with and without later operations. Some tables travel
// just with later operations, while indexes, certain tables and the job's own log and reports stay
// behind either way. "CDX", "ZEBOPER" and "ZEBOPER.DBF.bak" show that the whole name is matched,
// extension included.
TEST_F(BaseFilesTest, CarriedFilesByNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    bool withLater;
    bool withoutLater;
  };
  const Case cases[] = {
      {"ZEBOPER.DBF", true, false},
      {"zeboper.dbf", true, false},
      {"ZebCons.Dbf", true, false},
      {"ZEBDOC.DBF", true, false},
      {"ZEBOPER.CDX", false, false},
      {"zebwrap.cdx", false, false},
      {"ANY.cdx", false, false},
      {"ZEBGLKN.DBF", false, false},
      {"zebsvpr.dbf", false, false},
      {"ZebSvSk.DBF", false, false},
      {"ZEBWRAP.DBF", true, true},
      {"zebwrap.dbf", true, true},
      {"ZEBACC.DBF", true, true},
      {"notes.txt", true, true},
      {"CDX", true, true},
      {"ZEBOPER", true, true},
      {"ZEBOPER.DBF.bak", true, true},
      {"zebwrap.log", false, false},
      {"ZEBWRAP-REPORT.HTML", false, false},
      {"zebwrap-report.csv", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCarriedFile(c.name, true), c.withLater) << c.name;
    EXPECT_EQ(IsCarriedFile(c.name, false), c.withoutLater) << c.name;
  }
}

TEST_F(BaseFilesTest, ListingTakesRegularVisibleFilesOnly) {
  MakeOldBase();
  const auto listed = ListCarriedFiles(FromDir(), false);
  const std::set<std::string> names(listed.begin(), listed.end());
  // The set would hide a name listed twice, so the sizes are compared first.
  EXPECT_EQ(listed.size(), names.size());
  EXPECT_EQ(names, (std::set<std::string>{"ZEBACC.DBF", "ZEBWRAP.DBF", "notes.txt", "NOCDX"}));
}

TEST_F(BaseFilesTest, NonRepeatRollUpCopiesByTheRulesWithContents) {
  MakeOldBase();
  struct Case {
    bool laterOperations;
    std::set<std::string> copied;
  };
  const Case cases[] = {
      {false, {"ZEBACC.DBF", "ZEBWRAP.DBF", "notes.txt", "NOCDX"}},
      {true,
       {"ZEBACC.DBF", "ZEBWRAP.DBF", "notes.txt", "NOCDX", "ZEBOPER.DBF", "zebcons.dbf",
        "ZebDoc.Dbf"}},
  };
  for (const Case& c : cases) {
    // Starting each case from an empty target lets the names found there be exactly those this
    // case copied.
    fs::remove_all(to_);
    fs::create_directories(to_);
    RecordingJobUi ui;
    EXPECT_TRUE(CarryBaseFiles(ui, FromDir(), ToDir(), false, c.laterOperations));
    EXPECT_EQ(Names(to_), c.copied) << "later operations " << c.laterOperations;
    for (const std::string& name : c.copied) {
      // Since a file's content is its own name, this also proves that no copy took its bytes from
      // another file.
      EXPECT_EQ(ReadAll(to_ / name), name);
    }
    EXPECT_TRUE(ui.boxes.empty());
    // One progress text per copied file.
    EXPECT_EQ(ui.progress.size(), c.copied.size());
    EXPECT_NE(std::find(ui.progress.begin(), ui.progress.end(), "Копирование: notes.txt"),
              ui.progress.end());
  }
}

// The target's operations must survive although later operations are asked for: a repeat run
// leaves that flag without effect on the files.
TEST_F(BaseFilesTest, RepeatRollUpCarriesOnlyTheWorkTableAndItsIndex) {
  MakeOldBase();
  // The new base from an earlier run, with its own work table in another case.
  WriteFile(to_ / "zebwrap.dbf", "earlier");
  WriteFile(to_ / "ZEBOPER.DBF", "new base operations");
  RecordingJobUi ui;
  EXPECT_TRUE(CarryBaseFiles(ui, FromDir(), ToDir(), true, true));
  // The table went into the existing "zebwrap.dbf" and kept that spelling. A second file
  // "ZEBWRAP.DBF" beside it would leave two work tables where file names are case-sensitive.
  EXPECT_EQ(Names(to_), (std::set<std::string>{"zebwrap.dbf", "ZEBWRAP.CDX", "ZEBOPER.DBF"}));
  EXPECT_EQ(ReadAll(to_ / "zebwrap.dbf"), "ZEBWRAP.DBF");
  EXPECT_EQ(ReadAll(to_ / "ZEBWRAP.CDX"), "ZEBWRAP.CDX");
  EXPECT_EQ(ReadAll(to_ / "ZEBOPER.DBF"), "new base operations");
  EXPECT_EQ(ui.progress,
            (std::vector<std::string>{"Копирование: ZEBWRAP.DBF", "Копирование: ZEBWRAP.CDX"}));
}

// The table is required, its index is not. With no table found there is no spelling to take over,
// so the message names it in lower case.
TEST_F(BaseFilesTest, RepeatRollUpFailsWithoutTheWorkTableButNotWithoutItsIndex) {
  WriteFile(from_ / "zebwrap.cdx", "index");
  RecordingJobUi ui;
  EXPECT_FALSE(CarryBaseFiles(ui, FromDir(), ToDir(), true, false));
  EXPECT_EQ(ui.BoxTexts(),
            (std::vector<std::string>{"Не скопирован файл " + FromDir() + "zebwrap.dbf"}));

  // Without its index the table still travels, and an earlier run's index
  // is removed so that the opening rebuilds it.
  fs::remove(from_ / "zebwrap.cdx");
  WriteFile(from_ / "zebwrap.dbf", "table");
  WriteFile(to_ / "ZEBWRAP.CDX", "stale index");
  EXPECT_TRUE(CarryBaseFiles(ui, FromDir(), ToDir(), true, false));
  EXPECT_EQ(ReadAll(to_ / "zebwrap.dbf"), "table");
  EXPECT_EQ(Names(to_), (std::set<std::string>{"zebwrap.dbf"}));
}

TEST_F(BaseFilesTest, FailedCopyIsReportedAndFailsTheCarryingAfterTheOthers) {
  MakeOldBase();
  // A directory in the target where the copy of a table should go.
  fs::create_directories(to_ / "ZEBACC.DBF");
  RecordingJobUi ui;
  EXPECT_FALSE(CarryBaseFiles(ui, FromDir(), ToDir(), false, false));
  EXPECT_EQ(ui.BoxTexts(),
            (std::vector<std::string>{"Не скопирован файл " + FromDir() + "ZEBACC.DBF"}));
  // One failure does not stop the others: the remaining files are still copied, and the result is
  // false at the end.
  EXPECT_EQ(ReadAll(to_ / "notes.txt"), "notes.txt");
  EXPECT_EQ(ReadAll(to_ / "ZEBWRAP.DBF"), "ZEBWRAP.DBF");
}

// An index describes the records of its own table, so it must go when that table is replaced. The
// match ignores case: "zebacc.cdx" goes with ZEBACC.DBF. ZEBOPER.DBF is not copied here, so its
// index stays.
TEST_F(BaseFilesTest, StaleIndexOfACopiedTableIsRemovedFromTheTarget) {
  MakeOldBase();
  WriteFile(to_ / "zebacc.cdx", "index of other data");
  WriteFile(to_ / "ZEBOPER.CDX", "index of a table that is not copied");
  RecordingJobUi ui;
  EXPECT_TRUE(CarryBaseFiles(ui, FromDir(), ToDir(), false, false));
  EXPECT_FALSE(fs::exists(to_ / "zebacc.cdx"));
  EXPECT_TRUE(fs::exists(to_ / "ZEBOPER.CDX"));
}

TEST_F(BaseFilesTest, CopyIsByteForByteAcrossBlocks) {
  // The sizes lie on and beside the block boundary, where a loop most easily loses or repeats a
  // byte; 0 checks that an empty file still counts as copied, and the last ends in a partial block
  // of 17.
  for (size_t size : {size_t{0}, size_t{1}, kCopyBlockSize - 1, kCopyBlockSize, kCopyBlockSize + 1,
                      3 * kCopyBlockSize + 17}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    WriteFile(from_ / "DATA.DBF", bytes);
    WriteFile(to_ / "DATA.DBF", std::string(5 * kCopyBlockSize, 'x'));  // truncated by the copy
    RecordingJobUi ui;
    EXPECT_TRUE(CopyBaseFile(ui, (from_ / "DATA.DBF").string(), (to_ / "DATA.DBF").string()));
    EXPECT_EQ(ReadAll(to_ / "DATA.DBF"), bytes) << size;
    EXPECT_TRUE(ui.boxes.empty());
  }
}

// Here the copy returns false without a box. The source has to be opened before the target, since
// opening the target for writing first would empty KEEP.DBF.
TEST_F(BaseFilesTest, CopyFailuresThatCannotOpenAreSilent) {
  WriteFile(to_ / "KEEP.DBF", "keep");
  RecordingJobUi ui;
  // A missing source leaves an existing target as it was.
  EXPECT_FALSE(CopyBaseFile(ui, (from_ / "MISSING.DBF").string(), (to_ / "KEEP.DBF").string()));
  EXPECT_EQ(ReadAll(to_ / "KEEP.DBF"), "keep");
  WriteFile(from_ / "A.DBF", "a");
  EXPECT_FALSE(CopyBaseFile(ui, (from_ / "A.DBF").string(), (root_ / "no" / "A.DBF").string()));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BaseFilesTest, LengthMismatchIsReported) {
  // A file whose stated length (0) differs from what reading it gives.
  RecordingJobUi ui;
  // Linux states a length of 0 for this file but delivers text when it is read, which gives a
  // mismatch without another process changing a file during the copy.
  EXPECT_FALSE(CopyBaseFile(ui, "/proc/self/status", (to_ / "STATUS").string()));
  EXPECT_EQ(ui.BoxTexts(), (std::vector<std::string>{"Не скопирован файл /proc/self/status"}));
}

// Opening the target would truncate the very file about to be read, so the copy must notice that
// both are the same file before it opens the target for writing.
TEST_F(BaseFilesTest, CopyOntoItselfIsRefusedAndKeepsTheFile) {
  WriteFile(from_ / "zebwrap.dbf", "balances");
  RecordingJobUi ui;
  const std::string path = (from_ / "zebwrap.dbf").string();
  EXPECT_FALSE(CopyBaseFile(ui, path, path));
  EXPECT_EQ(ReadAll(from_ / "zebwrap.dbf"), "balances");
  EXPECT_EQ(ui.BoxTexts(), (std::vector<std::string>{"Не скопирован файл " + path}));
  // The same through a repeat roll-up from a directory onto itself.
  EXPECT_FALSE(CarryBaseFiles(ui, FromDir(), FromDir(), true, false));
  EXPECT_EQ(ReadAll(from_ / "zebwrap.dbf"), "balances");
}

// Existence depends neither on permission to read the file, which is taken away here, nor on where
// a link leads: the dangling link counts as present. An empty path does not exist.
TEST_F(BaseFilesTest, PathExistsForAnyKindOfEntry) {
  WriteFile(from_ / "FILE", "x");
  fs::create_symlink("/nonexistent", from_ / "LINK");
  ::chmod((from_ / "FILE").c_str(), 0);
  EXPECT_TRUE(PathExists(from_.string()));
  EXPECT_TRUE(PathExists((from_ / "FILE").string()));
  EXPECT_TRUE(PathExists((from_ / "LINK").string()));
  EXPECT_FALSE(PathExists((from_ / "MISSING").string()));
  EXPECT_FALSE(PathExists(""));
}

}  // namespace
