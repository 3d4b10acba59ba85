// Runs the built program, copied with its engine library into a directory
// of its own, so that its settings file lies there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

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

  // Runs the program as a desktop session would (a display named), bounded
  // by `timeout` so that a dialog waiting for a user cannot hold the test.
  ProgramRun RunWithDisplay(const std::string& arguments, const std::string& environment = "") {
    const std::string command =
        "cd '" + dir_.path().string() + "' && env QT_QPA_PLATFORM=offscreen " + environment +
        " timeout 120 ./zebwrap " + arguments + " >out.txt 2>err.txt </dev/null";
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
        "--by-totals", "--yes", "--no", "--dry-run", "--check", "--version", "--help"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(ConsoleProgramTest, VersionPrintsTheVersionAndSucceeds) {
  const ProgramRun run = RunProgram("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("zebwrap ")) << run.out;
  EXPECT_EQ(run.out.find("--"), std::string::npos) << run.out;
}

TEST_F(ConsoleProgramTest, UsageErrorsExitWithTwo) {
  for (const char* arguments :
       {"--batch --bogus", "--batch --yes --no", "--batch --date", "--batch --dry-run --check"}) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("zebwrap --help"), std::string::npos) << arguments << run.err;
  }
}

// A preview or a check asked for on the command line runs in the console
// even where a display would show the dialog: nothing waits for a key that
// could start a real roll-up, and the settings file is not written.
TEST_F(ConsoleProgramTest, PreviewAndCheckNeverOpenTheDialog) {
  for (const char* mode : {"--dry-run", "--check"}) {
    const ProgramRun run = RunWithDisplay(std::string(mode) +
                                          " --path-from /nonexistent/base --path-to new"
                                          " --date 01.07.1999");
    EXPECT_EQ(run.status, 1) << mode << run.err;
    EXPECT_NE(run.err.find("/nonexistent/base"), std::string::npos) << mode << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ZEBWRAP.INI")) << mode;
  }
}

// The messages of a wrong command line are in one language, the help's.
TEST_F(ConsoleProgramTest, UsageErrorsSpeakTheHelpsLanguage) {
  struct Case {
    const char* locale;
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", "--batch --date",
       "zebwrap: Параметру --date не задано значение\n"
       "Список параметров: zebwrap --help\n"},
      {"C.UTF-8", "--batch --date",
       "zebwrap: option --date needs a value\n"
       "list of options: zebwrap --help\n"},
      {"C.UTF-8", "--batch -x", "zebwrap: unknown option: -x\nlist of options: zebwrap --help\n"},
      {"ru_RU.UTF-8", "--batch --yes --no",
       "zebwrap: Параметры --yes и --no несовместимы\nСписок параметров: zebwrap --help\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run =
        RunProgram(c.arguments, std::string("LC_ALL= LC_MESSAGES= LANG=") + c.locale);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, c.message) << c.locale << " " << c.arguments;
  }
}

TEST_F(ConsoleProgramTest, StoppedJobExitsWithOneAndTheSettingsFileIsNotWritten) {
  const std::string settings = "[ZEBWRAP]\r\nPathFrom=/old/base\r\n";
  TestDir::Write(dir_ / "ZEBWRAP.INI", settings);
  // There is no base in /root/base: the job stops with its own message.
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

TEST_F(ConsoleProgramTest, TooFewFileHandlesEndTheProgramWithABeepAndTheCounts) {
  const ProgramRun run = RunProgram("--batch", "ulimit -n 40 &&");
  EXPECT_EQ(run.status, 1);
  const std::string prefix = "\aНедостаточно файловых дескрипторов: нужно 60, доступно ";
  ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  ASSERT_TRUE(run.err.ends_with("!\n")) << run.err;
  // At most 40 descriptors, three of them standard input and output.
  const int available = std::stoi(run.err.substr(prefix.size()));
  EXPECT_GT(available, 0);
  EXPECT_LE(available, 37);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ZEBWRAP.INI"));
}

// The text of column `name` in record `record` (from 1) of a data file, and
// the same column overwritten, found through the file's column descriptors.
struct DbfColumnAt {
  size_t offset = 0;  // from the start of the file
  size_t length = 0;
};

DbfColumnAt FindColumn(const std::string& file, const std::string& name, int record) {
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(file[at])) |
           static_cast<size_t>(static_cast<unsigned char>(file[at + 1])) << 8;
  };
  const size_t headerLength = u16(8);
  const size_t recordLength = u16(10);
  size_t inRecord = 1;  // after the deletion flag
  for (size_t at = 32; at + 32 <= headerLength && file[at] != '\r'; at += 32) {
    const size_t length = static_cast<unsigned char>(file[at + 16]);
    if (std::strncmp(file.c_str() + at, name.c_str(), 11) == 0)
      return {headerLength + (record - 1) * recordLength + inRecord, length};
    inRecord += length;
  }
  ADD_FAILURE() << "no column " << name;
  return {};
}

std::string ColumnText(const std::filesystem::path& path, const std::string& name) {
  const std::string file = TestDir::Read(path);
  const DbfColumnAt column = FindColumn(file, name, 1);
  return column.length == 0 ? std::string() : file.substr(column.offset, column.length);
}

void SetColumnText(const std::filesystem::path& path, const std::string& name,
                   const std::string& text) {
  std::string file = TestDir::Read(path);
  const DbfColumnAt column = FindColumn(file, name, 1);
  ASSERT_EQ(text.size(), column.length);
  file.replace(column.offset, column.length, text);
  TestDir::Write(path, file);
}

// A whole roll-up by the built program on a base made by the sample
// generator: both bases are opened by the program's own opening, which
// finds the existing one left open by a run that was cut off (its run
// counter at 1), asks question 11010 and, answered No, goes on; each base
// is closed with its counter back at 0.
TEST_F(ConsoleProgramTest, RollUpOfAGeneratedBaseLeftOpenByACutOffRun) {
  std::filesystem::copy_file(std::filesystem::path(ZEB_BIN_DIR) / "zebwrap.dd",
                             dir_ / "zebwrap.dd");
  const std::filesystem::path from = dir_ / "old", to = dir_ / "new";
  const std::string generate = std::string(ZEB_BIN_DIR) + "/zebwrap-sample --dir '" +
                               from.string() + "' --operations 300 --seed 7 >/dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  const std::filesystem::path sys0 = from / "ZEBSYS0.DBF";
  ASSERT_EQ(ColumnText(sys0, "SYSRUNS"), "    0");
  SetColumnText(sys0, "SYSRUNS", "    1");

  const ProgramRun run =
      RunProgram("--batch --path-from '" + from.string() + "' --path-to '" + to.string() +
                 "' --date 01.07.1999 --account 00 --difference-account 99 --no");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Программа была завершена аварийно!"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Перенос информации завершен успешно"), std::string::npos) << run.err;
  EXPECT_EQ(ColumnText(sys0, "SYSRUNS"), "    0");
  EXPECT_EQ(ColumnText(to / "ZEBSYS0.DBF", "SYSRUNS"), "    0");
  EXPECT_TRUE(std::filesystem::exists(to / "ZEBOPER.DBF"));
}

}  // namespace
