// The run log: what LoggedUi writes down on its way to the real interface,
// and where ExecuteJob appends it.
#include "app/run_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/logged_ui.h"
#include "app_test_dir.h"
#include "recording_ui.h"

namespace {

using namespace std::chrono_literals;

// The log's lines without their time stamps (the first 20 characters).
std::vector<std::string> Events(const RunLog& log) {
  std::vector<std::string> events;
  // The 20 characters are a 19-character stamp and the blank after it, so what is left starts at
  // the event's label. On a line shorter than that substr throws std::out_of_range, and the test
  // fails rather than compare a wrong remainder.
  for (const std::string& line : log.Lines())
    events.push_back(line.substr(20));
  return events;
}

TEST(RunLogTest, LinesCarryTheLocalTimeAndStayOnOneLine) {
  // The clock is fixed at 365 days after the epoch, but the date it prints depends on the time
  // zone of the machine. The test therefore checks only the shape of the stamp: a point at index 2
  // and the text starting at index 19.
  RunLog log([] { return std::chrono::system_clock::from_time_t(86400 * 365); });
  log.Add("Сообщение", "первая строка\nвторая\r\nтретья");
  ASSERT_EQ(log.Lines().size(), 1u);
  const std::string& line = log.Lines()[0];
  EXPECT_EQ(line.substr(2, 1), ".");
  // A bare line feed and a carriage return with a line feed each become one " / ", so a message of
  // three lines stays one line of the log. The line counts in the tests below rest on this.
  EXPECT_EQ(line.substr(19), " Сообщение: первая строка / вторая / третья");
}

TEST(RunLogTest, StartNamesTheVersionTheModeTheProcessAndEveryParameter) {
  RunLog log;
  WrapParams params;
  params.PathFrom = "/old";
  // A relative path with a step back in it. The last event shows it resolved against the working
  // directory, with "new/.." folded away and the closing slash kept.
  params.PathTo = "new/../target/";
  params.WrapDate = "01.01.1999";
  log.AddStart("диалог", "свертка", params);
  const std::vector<std::string> events = Events(log);
  // The start makes 14 lines: one for the program, one for the process, ten parameters at indexes
  // 2 to 11, and the two base paths in full at 12 and 13. ASSERT stops the test here, since the
  // checks below index up to 13.
  ASSERT_EQ(events.size(), 14u);
  EXPECT_TRUE(events[0].starts_with("Запуск: zebwrap ")) << events[0];
  EXPECT_TRUE(events[0].ends_with(", диалог, свертка")) << events[0];
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(events[1], "Процесс: " + std::to_string(::getpid()) + ", рабочий каталог " + cwd);
  EXPECT_EQ(events[2], "Параметр: PathFrom=/old");
  EXPECT_EQ(events[4], "Параметр: WrapDate=01.01.1999");
  EXPECT_EQ(events[12], "Существующая информационная база: /old");
  EXPECT_EQ(events[13], "Новая информационная база: " + cwd + "/target/");
}

TEST(LoggedUiTest, MessagesQuestionsAnswersAndPhasesAreLoggedAndPassedOn) {
  RecordingUi inner;
  inner.answers = {MessageAnswer::MA_NO};
  RunLog log;
  // The clock handed to LoggedUi reads this variable by reference, so the test sets each phase's
  // length by adding to it and the logged times are exact.
  std::chrono::steady_clock::time_point now{};
  LoggedUi ui(inner, log, [&now] { return now; });
  ui.ShowProgress("Анализ операций: 100       ");
  now += 1500ms;
  // The text has the same phase as the one before and only a new counter, so the phase goes on. It
  // ends when the copying text arrives, at 1.5 + 0.5 = 2.00 s, and its line carries the last
  // counter seen, 1200.
  ui.ShowProgress("Анализ операций: 1200      ");
  now += 500ms;
  ui.ShowProgress("Копирование: ZEBOPER.DBF");
  now += 250ms;
  // The inner interface answers MA_NO, which AskYesNo turns into false. The question is logged at
  // once while the copying phase is still open, so that phase's line follows the answer in the
  // expected list.
  EXPECT_FALSE(ui.AskYesNo("Продолжить?"));
  ui.ShowProgress("");
  // The first empty text ended the copying phase at 0.25 s. This one finds no phase open and must
  // add no line, yet it is still passed on.
  ui.ShowProgress("");
  ui.MessageBox("Не обнаружен каталог /x", MessageButtons::MB_OK, MessageIcon::MI_DEFAULT);
  ui.ShowEngineErrorBox("Непоправимая ошибка Базы Данных!\nZEBOPER");
  EXPECT_EQ(Events(log), (std::vector<std::string>{
                             "Этап: Анализ операций: 2.00 с, записей не менее 1200",
                             "Вопрос: Продолжить?",
                             "Ответ: Нет",
                             "Этап: Копирование: ZEBOPER.DBF: 0.25 с",
                             "Сообщение: Не обнаружен каталог /x",
                             "Ошибка: Непоправимая ошибка Базы Данных! / ZEBOPER",
                         }));
  // All five progress texts reach the inner interface although the log has only two phase lines.
  // The two boxes are the question and the message, as a question also arrives there as a
  // MessageBox.
  EXPECT_EQ(inner.progress.size(), 5u);
  ASSERT_EQ(inner.boxes.size(), 2u);
  EXPECT_EQ(inner.engineErrors.size(), 1u);
}

// One text of the progress line with the phase and the counter expected from it; the counter is an
// empty string when the text has none.
struct PhaseCase {
  const char* text;
  const char* phase;
  const char* counter;
};

class PhaseOfTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseOfTest, NamesThePhaseWithoutItsCounter) {
  // PhaseOf returns the phase and hands the counter back through the pointer.
  std::string counter;
  EXPECT_EQ(PhaseOf(GetParam().text, &counter), GetParam().phase);
  EXPECT_EQ(counter, GetParam().counter);
}

// Digits count as a counter only when they follow a colon: "ZEB2000" stays whole, and so does a
// file name after a colon. The blanks that pad a counter belong to neither part.
INSTANTIATE_TEST_SUITE_P(
    Texts, PhaseOfTest,
    testing::Values(PhaseCase{"Анализ операций: 100       ", "Анализ операций", "100"},
                    PhaseCase{"Копирование: ZEBOPER.DBF", "Копирование: ZEBOPER.DBF", ""},
                    PhaseCase{"Подготовка к записи проводок...", "Подготовка к записи проводок...",
                              ""},
                    PhaseCase{"Сжатие таблицы операций", "Сжатие таблицы операций", ""},
                    PhaseCase{"/old/zebcons.dbf: 300", "/old/zebcons.dbf", "300"},
                    PhaseCase{"ZEB2000", "ZEB2000", ""}));

// A runner whose job shows one message and says whether it used the target.
RollUpRunner Runner(bool usesTarget, bool succeeds) {
  // The lambda copies both flags, because it is called after this function has returned.
  return {[=](JobUi& ui, WrapJob& job, std::string, std::string) {
            ui.MessageBox("Сообщение задания", MessageButtons::MB_OK, MessageIcon::MI_DEFAULT);
            // This fact decides whether a roll-up's log also goes into the directory of the new
            // base, or only beside the settings.
            job.Facts.targetUsed = usesTarget;
            return succeeds;
          },
          [] { return true; }};
}

TEST(ExecuteLogTest, ARunThatBuiltTheTargetLogsThereAndAppends) {
  TestDir dir("log_target");
  std::filesystem::create_directory(dir / "new");
  std::filesystem::create_directory(dir / "settings");
  WrapJob job;
  job.params.PathTo = (dir / "new").string();
  RecordingUi ui;
  ExecuteJob(ui, job, Runner(true, true), (dir / "settings").string());
  // The same job runs again, this time ending without success, so the file must hold both runs one
  // after the other.
  ExecuteJob(ui, job, Runner(true, false), (dir / "settings").string());
  const std::string log = TestDir::Read(dir / "new" / "zebwrap.log");
  EXPECT_NE(log.find("Сообщение: Сообщение задания\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Сообщение: Перенос информации завершен успешно\n"), std::string::npos);
  EXPECT_NE(log.find("Итог: выполнено успешно, время "), std::string::npos);
  EXPECT_NE(log.find("Итог: остановлено, время "), std::string::npos);
  // Each run writes 14 start lines, the job's message and the result, which makes 16. The first
  // run adds the closing message of success, so the total is 2 * 16 + 1 = 33.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * (14 + 2) + 1) << log;
  // Beside the settings, every run as well, each line once.
  EXPECT_EQ(TestDir::Read(dir / "settings" / "zebwrap.log"), log);
}

// The start of a run is on disk before the job opens a table: a run cut
// off there still leaves its line.
TEST(ExecuteLogTest, TheStartIsWrittenBeforeTheJobBegins) {
  TestDir dir("log_start");
  WrapJob job;
  job.params.PathTo = (dir / "new").string();
  RecordingUi ui;
  std::string onDisk;
  // The runner reads the file from disk while the job is still running, which is the only moment
  // that shows whether the start was written beforehand.
  const RollUpRunner runner = {[&](JobUi&, WrapJob&, std::string, std::string) {
                                 onDisk = TestDir::Read(dir / "zebwrap.log");
                                 return false;
                               },
                               [] { return true; }};
  ExecuteJob(ui, job, runner, dir.path().string());
  EXPECT_NE(onDisk.find(" Запуск: zebwrap "), std::string::npos) << onDisk;
  EXPECT_NE(onDisk.find(" Новая информационная база: "), std::string::npos) << onDisk;
  EXPECT_EQ(onDisk.find("Итог"), std::string::npos) << onDisk;
  const std::string log = TestDir::Read(dir / "zebwrap.log");
  // What was on disk during the job must be the beginning of the finished log: the end of the run
  // appends and does not write the start again.
  EXPECT_TRUE(log.starts_with(onDisk)) << log;
  // This job shows no box and returns false, so there is no closing message either: 14 start lines
  // and the result.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 14 + 1) << log;
}

// The time of a run is the job's: the time its boxes waited for the user
// (the closing box above all) is given apart, and the report takes the
// job's time too.
TEST(ExecuteLogTest, TheTimeTakenLeavesOutTheWaitsForTheUser) {
  TestDir dir("log_time");
  WrapJob job;
  job.params.PathTo = (dir / "new").string();
  std::chrono::steady_clock::time_point now{};
  RecordingUi ui;
  // Each box keeps the user waiting for 30 seconds of the test's clock.
  ui.onBox = [&now](const RecordingUi::Box&) { now += 30s; };
  const RollUpRunner runner = {[&](JobUi& jobUi, WrapJob&, std::string, std::string) {
                                 now += 2s;
                                 jobUi.AskYesNo("Продолжить?");
                                 now += 5s;
                                 return true;
                               },
                               [] { return true; }};
  ExecuteJob(ui, job, runner, dir.path().string(), [&now] { return now; });
  const std::string log = TestDir::Read(dir / "zebwrap.log");
  // The clock moves 2 s, 30 s in the question, 5 s, and 30 s in the closing box of success. Of
  // these 67 s the job's own share is 2 + 5 = 7 and the waits make 60.
  EXPECT_NE(log.find("Итог: выполнено успешно, время 7.00 с, ожидание ответов пользователя "
                     "60.00 с\n"),
            std::string::npos)
      << log;
}

TEST(ExecuteLogTest, APreviewOrARunWithoutTargetLogsInTheSettingsDirectory) {
  TestDir dir("log_settings");
  // The new base's directory exists, so a log missing from it below is due to the choice of place
  // and not to a directory that could not be written.
  std::filesystem::create_directory(dir / "new");
  WrapJob job;
  job.params.PathTo = (dir / "new").string();
  RecordingUi ui;
  ExecuteJob(ui, job, Runner(false, false), dir.path().string());
  job.Mode = RunMode::RM_PREVIEW;
  // The runner says that the target was used, but in preview mode the log must still stay out of
  // the new base's directory.
  ExecuteJob(ui, job, Runner(true, true), dir.path().string());
  EXPECT_FALSE(std::filesystem::exists(dir / "new" / "zebwrap.log"));
  const std::string log = TestDir::Read(dir / "zebwrap.log");
  EXPECT_NE(log.find(", свертка\n"), std::string::npos) << log;
  EXPECT_NE(log.find(", просмотр\n"), std::string::npos) << log;
}

// An installed program's settings directory (~/.config/zebwrap) is made by
// the first settings saved; a run before that still leaves its log there.
TEST(ExecuteLogTest, AMissingSettingsDirectoryIsCreatedForTheLog) {
  TestDir dir("log_first_run");
  WrapJob job;
  job.params.PathTo = (dir / "new").string();
  RecordingUi ui;
  // Two levels are missing here, so creating only the last directory would not be enough.
  const auto settings = dir / "config" / "zebwrap";
  ExecuteJob(ui, job, Runner(false, false), settings.string());
  const std::string log = TestDir::Read(settings / "zebwrap.log");
  EXPECT_NE(log.find("Сообщение: Сообщение задания\n"), std::string::npos) << log;
}

TEST(ExecuteLogTest, TheLogIsNeverWrittenThroughASymbolicLink) {
  TestDir dir("log_link");
  TestDir::Write(dir / "elsewhere", "kept");
  // The link bears the log's own name, so AppendTo meets it exactly where it would open its file.
  // It must report false and leave the file behind the link as it was.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "zebwrap.log");
  RunLog log;
  log.Add("Сообщение", "текст");
  EXPECT_FALSE(log.AppendTo(dir.path().string()));
  EXPECT_EQ(TestDir::Read(dir / "elsewhere"), "kept");
}

}  // namespace
