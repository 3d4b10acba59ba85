/*
 * Drives RunConsoleFrontEnd from parsed words to exit status with a fake roll-up in place of the
 * real one. The fake copies what it is handed into a Recorded, lets the test's body decide how the
 * job ends, and counts the closings. The tests then compare the status, the text on the error
 * stream, the recorded job and the process-wide settings left behind.
 */
#include "app/console_front_end.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/dd_exception.h"
#include "model/base_globals.h"
#include "runtime/date.h"

namespace {

struct Recorded {
  WrapJob job;
  std::string pathFrom, pathTo;
  int closes = 0;
};

// Both functions hold a reference to `recorded`, which must therefore outlive the runner, while
// `body` is copied in. The job is recorded before the body runs, so it is kept even if the body
// throws.
RollUpRunner Runner(Recorded& recorded, std::function<bool(JobUi&)> body) {
  return {[&recorded, body](JobUi& ui, WrapJob& job, std::string from, std::string to) {
            recorded.job = job;
            recorded.pathFrom = std::move(from);
            recorded.pathTo = std::move(to);
            return body(ui);
          },
          [&recorded] {
            ++recorded.closes;
            return true;
          }};
}

CommandLine Parsed(const std::vector<std::string>& words) {
  const ParsedCommandLine parsed = ParseCommandLine(words);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(parsed.status, ParseStatus::PS_RUN) << parsed.text;
  return parsed.commandLine;
}

int RunFrontEnd(const CommandLine& line, const RollUpRunner& runner, std::string& err) {
  std::ostringstream errStream;
  // Empty, so no question can be answered by typing.
  std::istringstream in;
  const int status = RunConsoleFrontEnd(line, runner, errStream, in, false, false);
  err = errStream.str();
  return status;
}

// However the body ends, by returning or by throwing, the base must be closed exactly once. The
// engine error is thrown without an object, so its name and description are empty and only "  ,"
// remains of that line.
TEST(ConsoleFrontEndTest, ExitStatusTellsSuccessFromAStoppedJob) {
  struct Case {
    std::function<bool(JobUi&)> body;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {[](JobUi&) { return true; }, kExitSucceeded, "Перенос информации завершен успешно\n"},
      {[](JobUi& ui) {
         ui.MessageBox("Неверно указана дата!");
         return false;
       },
       kExitStopped, "Неверно указана дата!\n"},
      {[](JobUi&) -> bool { ThrowDDException(nullptr, -36); }, kExitStopped,
       "Ошибка: Непоправимая ошибка Базы Данных!\n  ,\nКод:  -36\n"},
      // A question answered No by default: the job stops.
      {[](JobUi& ui) { return ui.AskYesNo("Продолжить?"); }, kExitStopped,
       "Продолжить?\n[Да/Нет] Нет\n"},
  };
  for (const Case& c : cases) {
    Recorded recorded;
    std::string err;
    EXPECT_EQ(RunFrontEnd(Parsed({"--batch"}), Runner(recorded, c.body), err), c.status)
        << c.message;
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(recorded.closes, 1);
  }
}

// The body returns the answer itself, so success proves that the question was answered Yes; the
// default No would give kExitStopped.
TEST(ConsoleFrontEndTest, YesOptionAnswersTheQuestions) {
  Recorded recorded;
  std::string err;
  EXPECT_EQ(RunFrontEnd(Parsed({"--yes"}),
                        Runner(recorded, [](JobUi& ui) { return ui.AskYesNo("?"); }), err),
            kExitSucceeded);
}

TEST(ConsoleFrontEndTest, OptionsReachTheJobAndTheProcessIsPrepared) {
  Recorded recorded;
  std::string err;
  RunFrontEnd(Parsed({"--path-from", "/data/old", "--path-to", "/data/new/", "--divisor", "100",
                      "--account", "00", "/r"}),
              Runner(recorded, [](JobUi&) { return false; }), err);
  // Only the paths passed beside the job get a closing slash: "/data/old" gains one, "/data/new/"
  // does not gain a second, and params keeps the text as typed.
  EXPECT_EQ(recorded.pathFrom, "/data/old/");
  EXPECT_EQ(recorded.pathTo, "/data/new/");
  EXPECT_EQ(recorded.job.params.PathFrom, "/data/old");
  EXPECT_EQ(recorded.job.params.DenRate, "100");
  EXPECT_EQ(recorded.job.params.DenSch, "00");
  EXPECT_TRUE(recorded.job.ByTotals);
  EXPECT_FALSE(recorded.job.LaterOperations);
  // From here on the checks read global state that the front end sets for the whole process, not
  // the recorded job.
  EXPECT_EQ(g_shareMode, SMC_EXCLUSIVE);
  EXPECT_EQ(CDate::GetBaseYear(), 1980);
  EXPECT_EQ(CDate::GetCenturyWindow(), 40);
  EXPECT_FALSE(theDictionary.GetFilePath(TT_SYS).empty());
  EXPECT_EQ(theDictionary.GetFilePath(TT_SYS), theDictionary.GetFilePath(TT_ADM));
  EXPECT_EQ(theDictionary.GetFilePath(TT_SYS), theDictionary.GetFilePath(TT_USER));
  EXPECT_TRUE(theDictionary.GetFilePath(TT_SYS).ends_with("/tests/"));
}

}  // namespace
