/*
 * Checks how ExecuteJob turns each way a roll-up can end into an outcome and a message, and how
 * engine errors are thrown and worded. The fake runner and RecordingUi add to one shared list of
 * events, so a single comparison proves the order: run, then any box, then close. Closing belongs
 * to every ending, including exceptions that ExecuteJob does not handle itself.
 */
#include "app/execute.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/dd_exception.h"
#include "recording_ui.h"
#include "runtime/code_page.h"

namespace {

// An engine object with a name and a description, as a table would have.
class NamedObject : public CDatabaseStaticObj {
 public:
  NamedObject(std::string_view name, std::string_view description) {
    SetNameAndDescription(name, description);
  }
  ObjectType GetObjType() const override { return OT_TABLE; }
};

struct JobCall {
  std::string pathFrom;
  std::string pathTo;
};

// A runner whose job does `body` and records its call and the closing.
RollUpRunner Runner(
    RecordingUi& ui, std::vector<JobCall>& calls,
    std::function<bool()> body = [] { return false; }) {
  // `ui` and `calls` are held by reference and must outlive the runner. The event and the paths
  // are recorded before `body` is called, so they are there even when it throws.
  return {[&ui, &calls, body](JobUi&, WrapJob&, std::string from, std::string to) {
            ui.events.push_back("run");
            calls.push_back({std::move(from), std::move(to)});
            return body();
          },
          [&ui] {
            ui.events.push_back("close");
            return true;
          }};
}

struct SeparatorCase {
  const char* name;
  std::string pathFrom, pathTo;
  std::string expectedFrom, expectedTo;
};

class SeparatorTest : public testing::TestWithParam<SeparatorCase> {};

// The default body returns false, so the job stops at once; only the paths it was called with
// matter here.
TEST_P(SeparatorTest, DirectoriesReachTheJobEndingInSlash) {
  const SeparatorCase& c = GetParam();
  RecordingUi ui;
  std::vector<JobCall> calls;
  WrapJob job;
  job.params.PathFrom = c.pathFrom;
  job.params.PathTo = c.pathTo;
  ExecuteJob(ui, job, Runner(ui, calls));
  // Stops the test before calls[0] is read if the job was never called.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pathFrom, c.expectedFrom);
  EXPECT_EQ(calls[0].pathTo, c.expectedTo);
  // The parameters themselves stay as typed.
  EXPECT_EQ(job.params.PathFrom, c.pathFrom);
}

// An empty path must stay empty, since adding a slash would turn it into the root directory. A
// path that already ends in a slash, the root included, does not get a second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeparatorTest,
    testing::Values(SeparatorCase{"Appended", "/data/base", "/data/new", "/data/base/",
                                  "/data/new/"},
                    SeparatorCase{"AlreadyThere", "/data/base/", "rel/", "/data/base/", "rel/"},
                    SeparatorCase{"EmptyStaysEmpty", "", "", "", ""},
                    SeparatorCase{"Root", "/", "x", "/", "x/"}),
    [](const testing::TestParamInfo<SeparatorCase>& info) { return info.param.name; });

TEST(ExecuteTest, SuccessIsAnnouncedThenTheBaseIsClosed) {
  RecordingUi ui;
  std::vector<JobCall> calls;
  WrapJob job;
  EXPECT_EQ(ExecuteJob(ui, job, Runner(ui, calls, [] { return true; })), JobOutcome::JO_SUCCEEDED);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Перенос информации завершен успешно");
  EXPECT_EQ(ui.boxes[0].buttons, MessageButtons::MB_OK);
  EXPECT_EQ(ui.events, (std::vector<std::string>{"run", "box", "close"}));
}

// A body that returns false is taken to have told the user why, so ExecuteJob adds no box of its
// own.
TEST(ExecuteTest, StoppedJobShowsNothingMoreAndTheBaseIsClosed) {
  RecordingUi ui;
  std::vector<JobCall> calls;
  WrapJob job;
  EXPECT_EQ(ExecuteJob(ui, job, Runner(ui, calls)), JobOutcome::JO_STOPPED);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.events, (std::vector<std::string>{"run", "close"}));
}

TEST(ExecuteTest, FatalEngineErrorIsShownInTheErrorBoxThenTheBaseIsClosed) {
  RecordingUi ui;
  std::vector<JobCall> calls;
  // The object holds its names in the ANSI code page, while the expected text below is UTF-8, so
  // this also checks the conversion on the way to the error box.
  NamedObject table(Utf8ToAnsi("ZEBOPER"), Utf8ToAnsi("Журнал операций"));
  WrapJob job;
  const auto outcome =
      ExecuteJob(ui, job, Runner(ui, calls, [&table]() -> bool { ThrowDDException(&table, -36); }));
  EXPECT_EQ(outcome, JobOutcome::JO_ENGINE_ERROR);
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_EQ(ui.engineErrors.size(), 1u);
  EXPECT_EQ(ui.engineErrors[0],
            "Непоправимая ошибка Базы Данных!\nZEBOPER Журнал операций ,\nКод:  -36");
  EXPECT_EQ(ui.events, (std::vector<std::string>{"run", "engine error", "close"}));
}

// An exception of an unknown kind is not turned into an outcome or a box. The base is closed first
// and the same exception then reaches the caller.
TEST(ExecuteTest, OtherExceptionsStillCloseTheBaseAndPassOn) {
  RecordingUi ui;
  std::vector<JobCall> calls;
  WrapJob job;
  EXPECT_THROW(
      ExecuteJob(ui, job,
                 Runner(ui, calls, []() -> bool { throw std::runtime_error("out of memory"); })),
      std::runtime_error);
  EXPECT_EQ(ui.events, (std::vector<std::string>{"run", "close"}));
}

// Unlike other standard exceptions, bad_alloc is handled here: the user gets a message and the
// outcome is JO_STOPPED, not JO_ENGINE_ERROR.
TEST(ExecuteTest, OutOfMemorySaysSoThenTheBaseIsClosed) {
  RecordingUi ui;
  std::vector<JobCall> calls;
  WrapJob job;
  const auto outcome =
      ExecuteJob(ui, job, Runner(ui, calls, []() -> bool { throw std::bad_alloc(); }));
  EXPECT_EQ(outcome, JobOutcome::JO_STOPPED);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Недостаточно памяти для выполнения свертки!");
  EXPECT_EQ(ui.events, (std::vector<std::string>{"run", "box", "close"}));
}

// The job itself succeeds, yet the failure in closing decides the outcome, so success is not final
// until the base is closed.
TEST(ExecuteTest, FatalEngineErrorWhileClosingIsShownToo) {
  RecordingUi ui;
  NamedObject table("ZEBSYS0", "");
  WrapJob job;
  const RollUpRunner runner{[](JobUi&, WrapJob&, std::string, std::string) { return true; },
                            [&table]() -> bool { ThrowDDException(&table, -10); }};
  EXPECT_EQ(ExecuteJob(ui, job, runner), JobOutcome::JO_ENGINE_ERROR);
  ASSERT_EQ(ui.engineErrors.size(), 1u);
  EXPECT_NE(ui.engineErrors[0].find("Код:  -10"), std::string::npos);
}

// A plain try block is used because the caught object's members are checked. The exception carries
// the pointer it was given, so `table` is declared outside the block to be alive in the handler.
TEST(DDExceptionTest, HandlerThrowsTheObjectAndTheCode) {
  NamedObject table("ZEBOPER", "");
  try {
    ThrowDDException(&table, -37);
    FAIL() << "no exception";
  } catch (const CDDException& exception) {
    EXPECT_EQ(exception.m_pObject, &table);
    EXPECT_EQ(exception.m_nCode, -37);
  }
}

TEST(DDExceptionTest, TextIsLimitedTo255Characters) {
  // 300 Cyrillic characters: 255 characters of code page 1251, 510 bytes of UTF-8.
  std::string description;
  for (int i = 0; i < 300; ++i)
    description += "Ж";
  NamedObject table("ZEBOPER", Utf8ToAnsi(description));
  const std::string text = FormatDDError(CDDException(&table, -1));
  // Back in the ANSI code page one byte is one character, so size() counts characters. The heading
  // with its newline takes 33 and "ZEBOPER " 8, which leaves room for 214 of the 300 letters; the
  // line with the code is cut off.
  EXPECT_EQ(Utf8ToAnsi(text).size(), 255u);
  EXPECT_TRUE(text.starts_with("Непоправимая ошибка Базы Данных!\nZEBOPER ЖЖЖ"));
}

// A null object is allowed and must not be read: name and description become empty, while the
// space between them and the " ," after them stay.
TEST(DDExceptionTest, ExceptionWithoutAnObjectHasEmptyNames) {
  EXPECT_EQ(FormatDDError(CDDException(nullptr, -5)),
            "Непоправимая ошибка Базы Данных!\n  ,\nКод:  -5");
}

}  // namespace
