// The job with the base opened for shared use, as another program of the
// base opens it: the program itself always opens exclusively, so this suite
// runs the Execute command of the console front end in-process (the real
// opener, engine and console texts) with g_shareMode set to shared. A
// missing data file or index, or the mark of an interrupted run, stops the
// job with its message; nothing is repaired or changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/console_ui.h"
#include "app/execute.h"
#include "e2e_support.h"
#include "model/base_globals.h"
#include "runtime/date.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotOpenBase = "Нет возможности открыть существующую информационную базу!";

struct SharedCase {
  const char* name;
  std::function<void(const std::string& base)> change;  // made to the base before the job
  const char* message;                                  // shown, followed by...
  const char* table;                                    // ...this line, when set
};

std::string FileOf(const std::string& base, const std::string& name) {
  return base + "/" + e2e::FindFileNoCase(base, name);
}

// The run counter of the system record set to 1: a run cut off earlier.
void MarkRunCutOff(const std::string& base) {
  const std::string path = FileOf(base, "ZEBSYS0.DBF");
  std::string dbf = e2e::ReadFile(path);
  const std::string counter = e2e::DbfColumnText(dbf, "SYSRUNS", 1);
  ASSERT_EQ(counter, "    0");
  const std::size_t headerLength =
      static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
  // SYSRUNS follows SYSVER (5), SYSMODE (5), SYSTOTST (5) and SYSTOTPR (5).
  const std::size_t at = headerLength + 1 + 20;
  ASSERT_EQ(dbf.substr(at, 5), counter);
  dbf[at + 4] = '1';
  e2e::WriteFile(path, dbf);
}

TEST(SharedUseJobTest, MissingFilesAndAnInterruptedRunStopTheJobInSharedUse) {
  e2e::ScratchDir pristine;
  std::string why;
  ASSERT_TRUE(
      e2e::MakeSampleBase(pristine.Sub("base"), {"--operations", "300", "--seed", "9"}, &why))
      << why;

  const SharedCase cases[] = {
      {"missing index", [](const std::string& base) { fs::remove(FileOf(base, "ZEBACC.CDX")); },
       "Ошибка открытия индексного файла таблицы", "ACCOUNTS"},
      {"index of another table",
       [](const std::string& base) {
         e2e::WriteFile(FileOf(base, "ZEBACC.CDX"), e2e::ReadFile(FileOf(base, "ZEBSUBK.CDX")));
       },
       "Ошибка открытия индексного файла таблицы", "ACCOUNTS"},
      {"missing data file",
       [](const std::string& base) { fs::remove(FileOf(base, "ZEBSUBK.DBF")); },
       "Отсутствует файл данных таблицы", "SUBCONTO"},
      {"interrupted run", MarkRunCutOff,
       "Программа была завершена аварийно!\nДля реиндексирования таблиц Базы Данных\n"
       "запустите программу в монопольном режиме",
       nullptr},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir scratch;
    const std::string from = scratch.Sub("old");
    fs::copy(pristine.Sub("base"), from, fs::copy_options::recursive);
    c.change(from);
    const e2e::DirectoryFiles before = e2e::ReadDirectoryFiles(from);

    theDictionary.SetSysFilePath((e2e::BinDir() + "/").c_str());
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    g_shareMode = SMC_SHARED;
    WrapJob job;
    job.params = {.PathFrom = from,
                  .PathTo = scratch.Sub("new"),
                  .WrapDate = "01.07.1999",
                  .DenMainVal = "",
                  .DenRate = "1000",
                  .DenSch = "00",
                  .DenSchDelta = "91",
                  .DenNotUseSchs = "",
                  .DenPrice = "",
                  .DenParams = ""};
    std::ostringstream err;
    std::istringstream in;
    ConsoleUi ui(err, in, {.answerYes = true, .askOnInput = false, .progressInPlace = false});

    const JobOutcome outcome = ExecuteJob(ui, job, DefaultRollUpRunner());
    g_shareMode = SMC_EXCLUSIVE;

    EXPECT_EQ(outcome, JobOutcome::JO_STOPPED) << err.str();
    const std::string shown = std::string(c.message) + (c.table ? std::string("\n") + c.table : "");
    const std::size_t at = err.str().find(shown);
    EXPECT_NE(at, std::string::npos) << err.str();
    EXPECT_NE(err.str().find(kCannotOpenBase, at == std::string::npos ? 0 : at), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("Перенос информации завершен успешно"), std::string::npos)
        << err.str();
    EXPECT_FALSE(theDictionary.IsOpen());
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from) == before) << "the base was changed";
  }
}

}  // namespace
