// Another program holding the existing base open: the job refuses to open
// it with message 11005 naming the table, changes nothing, and runs once the
// other program has let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

constexpr const char* kDate = "01.07.1999";

struct HoldCase {
  const char* mode;         // how the other program opens the tables
  std::vector<int> tables;  // which (all when empty)
  const char* table;        // the table named by the message
};

TEST(OtherProgramTest, BaseHeldByAnotherProgramIsRefusedAndLeftAlone) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "300", "--seed", "7"}, &why)) << why;

  const HoldCase cases[] = {
      {"shared", {}, "SYS0"},
      {"exclusive", {}, "SYS0"},
      {"shared", {7}, "OPERS"},
      {"exclusive", {13}, "BALANCES"},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.table);
    const std::string to = scratch.Sub(std::string("new-") + c.mode + "-" + c.table);
    e2e::BaseHolder holder;
    ASSERT_TRUE(holder.Start(from, c.mode, c.tables, &why)) << why;
    const e2e::DirectoryFiles before = e2e::ReadDirectoryFiles(from);

    const e2e::ChildResult run =
        e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));

    EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
    EXPECT_NE(run.err.find(std::string("Ошибка доступа к таблице!\n") + c.table), std::string::npos)
        << run.Describe();
    EXPECT_NE(run.err.find("Нет возможности открыть существующую информационную базу!"),
              std::string::npos)
        << run.Describe();
    EXPECT_EQ(run.err.find("Перенос информации завершен успешно"), std::string::npos)
        << run.Describe();
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from) == before) << "the held base was changed";
    holder.Stop();
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from) == before) << "the other program changed the base";
  }

  // Nobody holds it any more: the same job runs to its end.
  const std::string to = scratch.Sub("new-free");
  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));
  EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
  const e2e::ChildResult check = e2e::CheckRollUp(from, to, kDate);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
}

}  // namespace
