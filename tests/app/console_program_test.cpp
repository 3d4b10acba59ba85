// Runs the built program, copied with its engine library into a directory
// of its own, so that its settings file lies there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "app_test_dir.h"

namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

class ConsoleProgramTest : public testing::Test {
 protected:
  ConsoleProgramTest()
      : dir_(std::string("program_") +
             testing::UnitTest::GetInstance()->current_test_info()->name()) {
    for (const char* file : {"zebwrap", "libtabula.so"}) {
      std::filesystem::copy_file(std::filesystem::path(ZEB_BIN_DIR) / file, dir_ / file);
    }
  }

  // Runs the program without a display; `prefix` goes before the command
  // (a ulimit, say).
  ProgramRun RunProgram(const std::string& arguments, const std::string& prefix = "") {
    const std::string command = "cd '" + dir_.path().string() + "' && " + prefix +
                                " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                                " ./zebwrap " + arguments + " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TestDir::Read(dir_ / "out.txt"),
            TestDir::Read(dir_ / "err.txt")};
  }

  TestDir dir_;
};

TEST_F(ConsoleProgramTest, HelpListsEveryOptionAndSucceeds) {
  const ProgramRun run = RunProgram("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* option :
       {"--batch", "--path-from", "--path-to", "--date", "--base-currency", "--divisor",
        "--account", "--difference-account", "--no-denominate", "--prices", "--parameters",
        "--by-totals", "--yes", "--no", "--help"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(ConsoleProgramTest, UsageErrorsExitWithTwo) {
  for (const char* arguments : {"--batch --bogus", "--batch --yes --no", "--batch --date"}) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("zebwrap --help"), std::string::npos) << arguments << run.err;
  }
}

TEST_F(ConsoleProgramTest, StoppedJobExitsWithOneAndTheSettingsFileIsNotWritten) {
  const std::string settings = "[ZEBWRAP]\r\nPathFrom=/old/base\r\n";
  TestDir::Write(dir_ / "ZEBWRAP.INI", settings);
  // The roll-up of this build stops with its own message.
  const ProgramRun run = RunProgram("--batch --path-from /root/base --date 01.01.1999 --yes");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find("Перенос информации завершен успешно"), std::string::npos);
  EXPECT_EQ(TestDir::Read(dir_ / "ZEBWRAP.INI"), settings);
}

TEST_F(ConsoleProgramTest, WithoutADisplayTheConsoleRunsWithoutBatch) {
  const ProgramRun run = RunProgram("");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ZEBWRAP.INI"));
}

TEST_F(ConsoleProgramTest, TooFewFileHandlesEndTheProgramWithABeepOnly) {
  const ProgramRun run = RunProgram("--batch", "ulimit -n 40 &&");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "\a");
}

}  // namespace
