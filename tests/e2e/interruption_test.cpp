// A roll-up killed (SIGKILL) at several points of its run on a generated
// base: the existing base keeps every file but the two work tables (its
// system record differing at most in the run counter), and the next run on
// the same two directories completes a roll-up that the independent check
// accepts. When the kill came while the existing base was open, that run
// first asks about the interrupted run and re-indexes on Yes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "01.07.1999";
constexpr const char* kInterrupted = "Программа была завершена аварийно!";

struct KillPoint {
  const char* step;
  const char* progress;  // a progress text of the step
  // Killed in the line that writes this many of them, before the program
  // goes any further. Off a terminal the program writes the first counter
  // line of a step at once and later ones every 5 seconds, so the first one
  // is the one to kill at.
  int count;
  bool oldBaseOpen;  // the existing base is open at that point
};

const KillPoint kKillPoints[] = {
    {"analysis", "Анализ операций: ", 1, true},
    {"balances", "Обработка операций: ", 1, true},
    {"copy", "Копирование: ", 5, false},
    {"opening of the new base", "Открытие новой информационной базы", 1, false},
    {"deletion", "Удаление операций до даты свертки: ", 1, false},
    {"opening balances", "Запись входящих остатков: ", 1, false},
};

// The work tables of the existing base, which the job empties and fills.
bool IsWorkTableFile(std::string name) {
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "zebwrap.dbf" || name == "zebwrap.cdx" || name == "zebentr.dbf" ||
         name == "zebentr.cdx";
}

class InterruptionTest : public ::testing::TestWithParam<KillPoint> {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new e2e::ScratchDir;
    std::string why;
    made_ =
        e2e::MakeSampleBase(pristine_->Sub("base"), {"--operations", "20000", "--seed", "3"}, &why);
    if (!made_)
      std::fprintf(stderr, "%s\n", why.c_str());
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  static e2e::ScratchDir* pristine_;
  static bool made_;
};

e2e::ScratchDir* InterruptionTest::pristine_ = nullptr;
bool InterruptionTest::made_ = false;

TEST_P(InterruptionTest, KilledRunLeavesTheBaseAndTheNextRunCompletes) {
  ASSERT_TRUE(made_) << "the sample base could not be generated";
  const KillPoint& point = GetParam();
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  const std::string to = scratch.Sub("new");
  fs::copy(pristine_->Sub("base"), from, fs::copy_options::recursive);
  const e2e::DirectoryFiles before = e2e::ReadDirectoryFiles(from);
  const auto command = e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"});

  e2e::ChildOptions kill;
  kill.killAtText = point.progress;
  kill.killAtCount = point.count;
  const e2e::ChildResult killed = e2e::RunChild(command, kill);
  ASSERT_TRUE(killed.killedByTest && killed.signalled && killed.signal == SIGKILL)
      << "the run was not killed during the " << point.step << ": " << killed.Describe();

  const e2e::DirectoryFiles after = e2e::ReadDirectoryFiles(from);
  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    if (IsWorkTableFile(name))
      continue;
    ASSERT_TRUE(after.count(name) == 1) << "removed";
    if (name == "ZEBSYS0.DBF") {
      EXPECT_EQ(e2e::DbfWithout(after.at(name), {"SYSRUNS"}), e2e::DbfWithout(bytes, {"SYSRUNS"}));
      EXPECT_EQ(e2e::DbfColumnText(after.at(name), "SYSRUNS", 1),
                point.oldBaseOpen ? "    1" : "    0");
    } else {
      EXPECT_TRUE(after.at(name) == bytes) << "changed";
    }
  }
  for (const auto& entry : after)
    EXPECT_TRUE(before.count(entry.first) == 1) << "new file " << entry.first;

  const e2e::ChildResult next = e2e::RunChild(command);
  EXPECT_TRUE(next.exited && next.status == 0) << next.Describe();
  if (point.oldBaseOpen) {
    EXPECT_NE(next.err.find(kInterrupted), std::string::npos) << next.Describe();
  } else {
    // The half-built base is built again, not taken for a finished one.
    EXPECT_EQ(next.err.find("Будет выполняться повторная свертка"), std::string::npos)
        << next.Describe();
  }
  const e2e::ChildResult check = e2e::CheckRollUp(from, to, kDate);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  EXPECT_TRUE(e2e::FindFileNoCase(to, "zebwrap.run").empty())
      << "the finished base is still marked";
}

TEST(UnfinishedTargetTest, AnsweredNoLeavesBothDirectoriesAsTheyAre) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  const std::string to = scratch.Sub("new");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "300", "--seed", "4"}, &why)) << why;
  fs::copy(from, to, fs::copy_options::recursive);
  e2e::WriteFile(to + "/zebwrap.run", "");
  const e2e::DirectoryFiles oldBefore = e2e::ReadDirectoryFiles(from);
  const e2e::DirectoryFiles newBefore = e2e::ReadDirectoryFiles(to);

  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--no"}));

  EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
  EXPECT_NE(run.err.find("Свертка остатков в выбранный каталог не была завершена!\n"
                         "Она будет выполнена заново. Продолжить?"),
            std::string::npos)
      << run.Describe();
  EXPECT_EQ(run.err.find("Будет выполняться повторная свертка"), std::string::npos)
      << run.Describe();
  EXPECT_TRUE(e2e::ReadDirectoryFiles(from) == oldBefore) << "the existing base was changed";
  EXPECT_TRUE(e2e::ReadDirectoryFiles(to) == newBefore) << "the unfinished base was changed";
}

// The number of records a DBF file's header gives.
uint32_t DbfRecordCount(const std::string& dbf) {
  if (dbf.size() < 8)
    return 0;
  uint32_t count = 0;
  for (int i = 7; i >= 4; --i)
    count = count << 8 | static_cast<unsigned char>(dbf[static_cast<size_t>(i)]);
  return count;
}

// A run killed while it packed the copied journal leaves the half of the
// year after its roll-up date in the target; a rebuild at a later date,
// which carries no journal at all, must not keep any of it.
TEST(UnfinishedTargetTest, RebuildAtAnotherDateKeepsNothingOfTheKilledRun) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  const std::string to = scratch.Sub("new");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "20000", "--seed", "21"}, &why)) << why;

  e2e::ChildOptions kill;
  kill.killAtText = "Сжатие таблицы операций";
  const e2e::ChildResult killed =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}), kill);
  ASSERT_TRUE(killed.killedByTest && killed.signalled) << killed.Describe();
  ASSERT_GT(DbfRecordCount(e2e::ReadFile(to + "/" + e2e::FindFileNoCase(to, "zebdoc.dbf"))), 0u)
      << "the killed run left no documents to show the fault with";

  constexpr const char* kLater = "01.01.2000";
  const e2e::ChildResult rebuilt =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kLater, {"--yes"}));
  ASSERT_TRUE(rebuilt.exited && rebuilt.status == 0) << rebuilt.Describe();
  EXPECT_NE(rebuilt.err.find("Свертка остатков в выбранный каталог не была завершена!"),
            std::string::npos)
      << rebuilt.Describe();
  const e2e::ChildResult check = e2e::CheckRollUp(from, to, kLater);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  EXPECT_EQ(DbfRecordCount(e2e::ReadFile(to + "/" + e2e::FindFileNoCase(to, "zebdoc.dbf"))), 0u)
      << "documents of the killed run stayed";
}

INSTANTIATE_TEST_SUITE_P(KillPoints, InterruptionTest, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           std::string name = info.param.step;
                           for (char& c : name)
                             c = c == ' ' ? '_' : c;
                           return name;
                         });

}  // namespace
