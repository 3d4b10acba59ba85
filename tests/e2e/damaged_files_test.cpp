// Damaged and foreign files of the existing base, and targets the job cannot
// use, through the built program in batch mode: each ends with the
// program's own message and a non-zero exit status, never a crash, and the
// existing base stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;
using e2e::ChildResult;
using e2e::DirectoryFiles;

namespace {

constexpr const char* kDate = "01.07.1999";
constexpr const char* kCannotOpenBase = "Нет возможности открыть существующую информационную базу!";
constexpr const char* kSuccess = "Перенос информации завершен успешно";

// One small generated base, made once and copied for every test.
class DamagedFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new e2e::ScratchDir;
    std::string why;
    made_ =
        e2e::MakeSampleBase(pristine_->Sub("base"), {"--operations", "300", "--seed", "5"}, &why);
    if (!made_)
      std::fprintf(stderr, "%s\n", why.c_str());
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(made_) << "the sample base could not be generated";
    fs::copy(pristine_->Sub("base"), from(), fs::copy_options::recursive);
  }

  std::string from() const { return scratch_.Sub("old"); }
  std::string to() const { return scratch_.Sub("new"); }
  // The existing base's file that holds `name` regardless of case.
  std::string BaseFile(const std::string& name) const {
    const std::string found = e2e::FindFileNoCase(from(), name);
    return found.empty() ? std::string() : from() + "/" + found;
  }

  ChildResult RunJob(const std::vector<std::string>& extra = {},
                     const std::vector<std::string>& env = {},
                     const std::string& program = e2e::ProgramPath()) {
    e2e::ChildOptions options;
    options.env = env;
    return e2e::RunChild(e2e::JobCommand(program, from(), to(), kDate, extra), options);
  }

  // The job stopped with its own message: status 1, no sanitizer report, no
  // success message, and `messages` on standard error in this order.
  static void ExpectStopped(const ChildResult& run, const std::vector<std::string>& messages) {
    EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
    EXPECT_EQ(run.err.find(kSuccess), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.Describe();
    std::size_t at = 0;
    for (const std::string& message : messages) {
      const std::size_t found = run.err.find(message, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << message << "\n"
                                          << run.Describe();
      if (found != std::string::npos)
        at = found + message.size();
    }
  }

  static e2e::ScratchDir* pristine_;
  static bool made_;
  e2e::ScratchDir scratch_;
};

e2e::ScratchDir* DamagedFilesTest::pristine_ = nullptr;
bool DamagedFilesTest::made_ = false;

// A data file's header with one column renamed: still a data file, but its
// columns are not the dictionary's.
std::string WithFirstColumnRenamed(std::string dbf) {
  dbf[32] = 'Q';
  dbf[33] = 'Q';
  return dbf;
}

// An index file whose leaf pages below a root all claim more keys than a
// page can hold. Its header, tag list and roots are intact, so it opens, and
// fails only when a tag is walked down to its leaves.
std::string WithLeafPagesDamaged(std::string cdx, int* damaged) {
  *damaged = 0;
  for (std::size_t at = 1024; at + 512 <= cdx.size(); at += 512) {
    const int attribute =
        static_cast<unsigned char>(cdx[at]) | static_cast<unsigned char>(cdx[at + 1]) << 8;
    if (attribute != 2)
      continue;  // not a leaf below a root
    cdx[at + 2] = '\xff';
    cdx[at + 3] = '\x7f';
    ++*damaged;
  }
  return cdx;
}

struct DamageCase {
  const char* name;
  const char* file;                                // file of the existing base changed
  std::function<std::string(std::string)> damage;  // its new bytes from the old
  const char* message;                             // the string-table text shown
};

TEST_F(DamagedFilesTest, DamagedDataFileStopsWithItsMessageAndChangesNothing) {
  const DamageCase cases[] = {
      {"not a data file", "ZEBACC.DBF",
       [](std::string) { return std::string("These are not the accounts you are looking for.\n"); },
       "Поврежден файл данных таблицы"},
      {"empty file", "ZEBSUBK.DBF", [](std::string) { return std::string(); },
       "Поврежден файл данных таблицы"},
      {"header cut short", "ZEBACC.DBF", [](std::string dbf) { return dbf.substr(0, 40); },
       "Поврежден файл данных таблицы"},
      {"column renamed", "ZEBACC.DBF", WithFirstColumnRenamed,
       "Структура таблицы не соответствует словарю Базы Данных"},
  };
  const char* tableOf[][2] = {{"ZEBACC.DBF", "ACCOUNTS"}, {"ZEBSUBK.DBF", "SUBCONTO"}};
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(from());
    fs::remove_all(to());
    fs::copy(pristine_->Sub("base"), from(), fs::copy_options::recursive);
    const std::string path = BaseFile(c.file);
    ASSERT_FALSE(path.empty());
    e2e::WriteFile(path, c.damage(e2e::ReadFile(path)));
    const DirectoryFiles before = e2e::ReadDirectoryFiles(from());

    const ChildResult run = RunJob({"--yes"});

    std::string table;
    for (const auto& entry : tableOf) {
      if (std::string(entry[0]) == c.file)
        table = entry[1];
    }
    ExpectStopped(run, {std::string(c.message) + "\n" + table, kCannotOpenBase});
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
  }
}

TEST_F(DamagedFilesTest, DamagedIndexPagesEndTheJobWithTheFatalErrorNamingTheTable) {
  // A roll-up by totals walks the totals table by its key. (A damaged root
  // is found when the table is opened, and exclusive use rebuilds it.)
  const std::string path = BaseFile("ZEBTOT.CDX");
  ASSERT_FALSE(path.empty());
  int damaged = 0;
  e2e::WriteFile(path, WithLeafPagesDamaged(e2e::ReadFile(path), &damaged));
  ASSERT_GT(damaged, 0) << "the index has no leaf page below a root to damage";
  const std::string accounts = e2e::ReadFile(BaseFile("ZEBACC.DBF"));
  const std::string journal = e2e::ReadFile(BaseFile("ZEBOPER.DBF"));
  const std::string totals = e2e::ReadFile(BaseFile("ZEBTOT.DBF"));

  const ChildResult run = RunJob({"--yes", "--by-totals"});

  ExpectStopped(run, {"Непоправимая ошибка Базы Данных!\nTOTALS Итоги по кварталам ,\nКод:  "});
  EXPECT_EQ(e2e::ReadFile(BaseFile("ZEBACC.DBF")), accounts);
  EXPECT_EQ(e2e::ReadFile(BaseFile("ZEBOPER.DBF")), journal);
  EXPECT_EQ(e2e::ReadFile(BaseFile("ZEBTOT.DBF")), totals);
  // Closed after the error: the run counter is back to zero.
  EXPECT_EQ(e2e::DbfColumnText(e2e::ReadFile(BaseFile("ZEBSYS0.DBF")), "SYSRUNS", 1), "    0");
}

TEST_F(DamagedFilesTest, DictionaryWithASyntaxErrorShowsTheLineThenTheDictionaryMessage) {
  e2e::ScratchDir programDir;
  const std::string program = e2e::CopyProgramTo(programDir.path());
  // Line 9 of the dictionary (a field line of table 0) loses all but two of
  // its fields.
  std::string dictionary = e2e::ReadFile(programDir.Sub("zebwrap.dd"));
  std::size_t lineStart = 0;
  for (int line = 1; line < 9; ++line)
    lineStart = dictionary.find('\n', lineStart) + 1;
  const std::size_t lineEnd = dictionary.find('\n', lineStart);
  ASSERT_EQ(dictionary[lineStart], 'F') << "line 9 of the dictionary is not a field line";
  dictionary.replace(lineStart, lineEnd - lineStart, "F|BROKEN|");
  e2e::WriteFile(programDir.Sub("zebwrap.dd"), dictionary);
  const DirectoryFiles before = e2e::ReadDirectoryFiles(from());

  const ChildResult run = RunJob({"--yes"}, {}, program);

  ExpectStopped(
      run, {"DD Error", "zebwrap.dd - line # 9", "Ошибка в словаре Базы Данных!", kCannotOpenBase});
  EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
}

TEST_F(DamagedFilesTest, UnusableIndexIsRebuiltWithoutAMessageInExclusiveUse) {
  // The counterpart of the shared-use cases: exclusive use repairs, and the
  // chart of accounts is then searched through the rebuilt index.
  const DamageCase cases[] = {
      {"missing", "ZEBACC.CDX", nullptr, nullptr},
      {"index of another table", "ZEBACC.CDX",
       [this](std::string) { return e2e::ReadFile(BaseFile("ZEBSUBK.CDX")); }, nullptr},
      {"not an index file", "ZEBACC.CDX", [](std::string) { return std::string(1024, 'x'); },
       nullptr},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(from());
    fs::remove_all(to());
    fs::copy(pristine_->Sub("base"), from(), fs::copy_options::recursive);
    const std::string path = BaseFile(c.file);
    if (c.damage)
      e2e::WriteFile(path, c.damage(e2e::ReadFile(path)));
    else
      fs::remove(path);

    const ChildResult run = RunJob({"--yes"});

    EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
    EXPECT_NE(run.err.find(kSuccess), std::string::npos) << run.Describe();
    const ChildResult check = e2e::CheckRollUp(from(), to(), kDate);
    EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  }
}

TEST_F(DamagedFilesTest, TargetDirectoryThatCannotBeCreatedStopsBeforeTheBaseIsOpened) {
  e2e::WriteFile(scratch_.Sub("plain-file"), "a file, not a directory\n");
  const std::string targets[] = {scratch_.Sub("no-such-parent/new"),
                                 scratch_.Sub("plain-file/new")};
  const DirectoryFiles before = e2e::ReadDirectoryFiles(from());
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const ChildResult run =
        e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from(), target, kDate, {"--yes"}));
    ExpectStopped(run, {"Нет возможности создать каталог " + target});
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
  }
}

TEST_F(DamagedFilesTest, TargetHoldingABaseAnsweredNoChangesNeitherBase) {
  fs::create_directories(to());
  fs::copy(pristine_->Sub("base"), to(), fs::copy_options::recursive);
  const DirectoryFiles oldBefore = e2e::ReadDirectoryFiles(from());
  const DirectoryFiles newBefore = e2e::ReadDirectoryFiles(to());
  // --no, and no answer at all with standard input not a terminal.
  for (const std::vector<std::string>& answer :
       {std::vector<std::string>{"--no"}, std::vector<std::string>{}}) {
    const ChildResult run = RunJob(answer);
    ExpectStopped(run, {"В выбранном каталоге информационная база уже существует\n"
                        "Будет выполняться повторная свертка остатков! Продолжить?",
                        "Нет"});
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == oldBefore) << "the existing base was changed";
    EXPECT_TRUE(e2e::ReadDirectoryFiles(to()) == newBefore) << "the target base was changed";
  }
}

}  // namespace
