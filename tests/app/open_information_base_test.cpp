// OpenInformationBase on real files: a base directory in a temporary folder,
// the program's data dictionary (or a changed copy of it) beside it, the
// real engine, and a recording user interface. The system records are read
// back with python3-dbfread.
#include "app/open_information_base.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/dd_exception.h"
#include "app_test_dir.h"
#include "model/base_globals.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "recording_ui.h"
#include "rollup/close_information_base.h"
#include "support/child_process.h"
#include "support/peer.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

const char kAbnormalEnd[] = "Программа была завершена аварийно!";
const char kDictionaryError[] = "Ошибка в словаре Базы Данных!";

// Tables of the list that have indexes in the program's dictionary.
const int kIndexedTables[] = {7, 2, 4, 3, 5, 6, 8, 9, 10, 11, 13};

// A record as python3-dbfread reads it: column name -> the column's text.
using DbfRecord = std::map<std::string, std::string>;

std::vector<DbfRecord> ReadRecords(const fs::path& file) {
  const std::string command =
      "/usr/bin/python3 " ZEB_SOURCE_DIR "/tests/app/dbf_fields.py '" + file.string() + "'";
  std::vector<DbfRecord> records;
  const zeb_test::ShellResult run = zeb_test::RunShell(command);
  EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.output;
  const std::string& out = run.output;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    DbfRecord record;
    size_t at = 0;
    while (at < line.size()) {
      size_t eq = line.find("=[", at);
      size_t close = line.find("]|", eq);
      if (close == std::string::npos)
        close = line.size() - 1;
      record[line.substr(at, eq - at)] = line.substr(eq + 2, close - eq - 2);
      at = close + 2;
    }
    records.push_back(record);
  }
  return records;
}

// Today's date from the local clock, and the period codes of its quarter and
// of the next one, worked out here from the calendar.
struct Today {
  int year, month, quarter;
  Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    quarter = (month - 1) / 3 + 1;
  }
  std::string Period() const { return std::to_string(year) + std::to_string(quarter); }
  std::string NextPeriod() const {
    return quarter == 4 ? std::to_string(year + 1) + "1"
                        : std::to_string(year) + std::to_string(quarter + 1);
  }
};

// Records of a table walked in an order (null: record-number order).
int CountRecords(CTable* table, CIndex* order) {
  CStoreObj cursor(table, order);
  int count = 0;
  for (bool found = cursor.Goto(NC_FIRST, 0); found; found = cursor.Goto(NC_NEXT, 0))
    ++count;
  return count;
}

// A blank record added while the table does not keep its tags: only a
// re-indexing brings it into the index.
void AddUnindexedRecord(CTable* table) {
  ASSERT_TRUE(table->EnableIndexing(false)) << table->GetName();
  CStoreObj record(table);
  ASSERT_TRUE(record.New()) << table->GetName() << " " << record.m_nLastError;
  ASSERT_TRUE(table->EnableIndexing(true)) << table->GetName();
}

// One text field of a table, for putting records with distinct keys into a
// table without its record class.
class OneFieldRecord : public CStoreObj {
 public:
  OneFieldRecord(CTable* table, int field) : CStoreObj(table), field_(field) {}
  std::string text;

 protected:
  void FieldExchange(int direction) override {
    char buffer[64] = {};
    text.copy(buffer, sizeof buffer - 1);
    FX_String(field_, buffer, sizeof buffer, direction);
    if (direction == 0)
      text = buffer;
  }

 private:
  int field_;
};

class OpenInformationBaseTest : public ::testing::Test {
 protected:
  OpenInformationBaseTest()
      : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

 public:
  void SetUp() override {
    fs::create_directories(ProgramDir());
    fs::create_directories(BaseDir());
    fs::copy_file(ZEB_SOURCE_DIR "/data/zebwrap.dd", ProgramDir() / "zebwrap.dd");
    g_shareMode = SMC_EXCLUSIVE;
    PointAt(BaseDir());
  }

  void TearDown() override {
    CloseInformationBase();
    theDictionary.Close();
    theDictionary.m_pfnErrorHandler = nullptr;
    g_shareMode = SMC_EXCLUSIVE;
  }

  fs::path ProgramDir() const { return dir_ / "prog"; }
  fs::path BaseDir() const { return dir_ / "base"; }

  static void PointAt(const fs::path& base) {
    theDictionary.SetSysFilePath((fs::path(base).parent_path() / "prog/").c_str());
    theDictionary.SetAdmFilePath((base.string() + "/").c_str());
    theDictionary.SetUserFilePath((base.string() + "/").c_str());
  }

  // The file of the base directory with this name in any case.
  fs::path BaseFile(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(BaseDir())) {
      std::string a = entry.path().filename().string(), b = name;
      for (auto* s : {&a, &b})
        for (char& c : *s)
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (a == b)
        return entry.path();
    }
    return BaseDir() / name;
  }

  // Replaces the dictionary by the program's one with `edit` applied to its
  // text (code page 866).
  void EditDictionary(const std::function<void(std::string&)>& edit) {
    std::string text = TestDir::Read(ZEB_SOURCE_DIR "/data/zebwrap.dd");
    edit(text);
    TestDir::Write(ProgramDir() / "zebwrap.dd", text);
  }

  // A run of the program in another process that opens the base, does
  // `work` and is cut off before it closes it. True when the opening
  // succeeded there.
  static bool RunCutOff(const std::function<void()>& work = {}) {
    return zeb_test::RunInChild([&work] {
             RecordingUi ui;
             const bool opened = OpenInformationBase(ui);
             if (opened && work)
               work();
             return opened && ui.boxes.empty() ? 0 : 1;
           }) == 0;
  }

  // A base made by one full run of the program: opened and closed again.
  void MakeBase() {
    RecordingUi ui;
    ASSERT_TRUE(OpenInformationBase(ui));
    ASSERT_TRUE(CloseInformationBase());
  }

  static int RunCounterOnFile(const fs::path& file) {
    const std::vector<DbfRecord> records = ReadRecords(file);
    if (records.size() != 1)
      return -1000;
    return std::stoi(records[0].at("SYSRUNS"));
  }

 protected:
  TestDir dir_;
};

// ---- A new base

TEST_F(OpenInformationBaseTest, EmptyDirectoryGetsEveryTableAndBothSystemRecords) {
  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));

  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.waitCursorsBegun, 1);
  EXPECT_EQ(ui.waitCursorDepth, 0);
  // Every table was missing and repaired, and the window repainted after each.
  EXPECT_EQ(ui.repaints, kInfoBaseTableCount);
  for (int n : kInfoBaseOpenOrder)
    EXPECT_TRUE(theDictionary.GetTable(n)->IsOpen()) << n;
  EXPECT_EQ(theDictionary.m_pfnErrorHandler, &ThrowDDException);
  ASSERT_NE(g_pSysRec0, nullptr);
  ASSERT_NE(g_pSysRec1, nullptr);
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);

  // The records as they are in the files, read by another program.
  const Today today;
  const std::string year = std::to_string(today.year);
  const std::vector<DbfRecord> sys0 = ReadRecords(BaseFile("ZEBSYS0.DBF"));
  ASSERT_EQ(sys0.size(), 1u);
  const DbfRecord expected0 = {
      {"SYSVER", "    0"},         {"SYSMODE", "    1"},
      {"SYSTOTST", "    0"},       {"SYSTOTPR", today.NextPeriod()},
      {"SYSRUNS", "    1"},        {"SYSRUNID", "         0"},
      {"SYSDATE1", "        "},    {"SYSDATE2", "        "},
      {"SYSJFROM", year + "0101"}, {"SYSJTO", year + "1231"},
      {"SYSJFMOD", "    0"},       {"SYSJFLST", std::string(60, ' ')},
  };
  EXPECT_EQ(sys0[0], expected0);

  const std::vector<DbfRecord> sys1 = ReadRecords(BaseFile("ZEBSYS1.DBF"));
  ASSERT_EQ(sys1.size(), 1u);
  const DbfRecord expected1 = {
      {"SETVER", "    3"},
      {"SETJOUR", "0 "},
      {"SETDECS", "    2"},
      {"SETQDECS", "    2"},
      {"SETFLAGS", "*  **    *          "},
      {"SETMODE", "    0"},
      {"SETPER", today.Period()},
      {"SETOPT", "    0"},
      {"SETSER", "5"},
  };
  EXPECT_EQ(sys1[0], expected1);
}

TEST_F(OpenInformationBaseTest, ExistingSystemRecordsAreKeptAndOnlyTheCounterRaised) {
  MakeBase();
  // Values that are not the initial ones, written straight into the base.
  {
    RecordingUi ui;
    ASSERT_TRUE(OpenInformationBase(ui));
    g_pSysRec0->m_totalsPeriod = "19984";
    g_pSysRec0->m_lSession = 4242;
    g_pSysRec0->m_nRunCounter = 0;
    ASSERT_TRUE(g_pSysRec0->Update());
    g_pSysRec1->m_currentPeriod = "19983";
    ASSERT_TRUE(g_pSysRec1->Update());
    delete g_pSysRec0;
    delete g_pSysRec1;
    g_pSysRec0 = nullptr;
    g_pSysRec1 = nullptr;
    theDictionary.Close();
  }
  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.repaints, 0);
  const std::vector<DbfRecord> sys0 = ReadRecords(BaseFile("ZEBSYS0.DBF"));
  ASSERT_EQ(sys0.size(), 1u);
  EXPECT_EQ(sys0[0].at("SYSTOTPR"), "19984");
  EXPECT_EQ(sys0[0].at("SYSRUNS"), "    1");
  // Field 5 is cleared by every opening.
  EXPECT_EQ(sys0[0].at("SYSRUNID"), "         0");
  const std::vector<DbfRecord> sys1 = ReadRecords(BaseFile("ZEBSYS1.DBF"));
  ASSERT_EQ(sys1.size(), 1u);
  EXPECT_EQ(sys1[0].at("SETPER"), "19983");
}

// ---- Initial values of the system records

struct InitialValuesCase {
  CDate today;
  const char* totalsPeriod;  // table 0 field 3: the quarter after today's
  CDate journalFrom, journalTo;
  const char* currentPeriod;  // table 1 field 6: today's quarter
};
void PrintTo(const InitialValuesCase& c, std::ostream* os) {
  *os << c.today.Format(CDate::DF_DD_MM_YYYY);
}

class InitSysRecordTest : public OpenInformationBaseTest,
                          public ::testing::WithParamInterface<InitialValuesCase> {};

TEST_P(InitSysRecordTest, FillsTheRecordsFromTheDate) {
  const InitialValuesCase& c = GetParam();
  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));
  g_pSysRec0->m_nRunCounter = 7;
  g_pSysRec0->m_closedDate = CDate(1999, 1, 1);
  g_pSysRec0->m_journalFilterList = "01,02";
  InitSysRecord0(c.today);
  EXPECT_EQ(g_pSysRec0->m_nBaseVersion, 0);
  EXPECT_EQ(g_pSysRec0->m_nBaseMode, 1);
  EXPECT_EQ(g_pSysRec0->m_nTotalsState, 0);
  EXPECT_EQ(g_pSysRec0->m_totalsPeriod, c.totalsPeriod);
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 0);
  EXPECT_EQ(g_pSysRec0->m_lSession, 0);
  EXPECT_TRUE(g_pSysRec0->m_closedDate.IsEmpty());
  EXPECT_TRUE(g_pSysRec0->m_lastRollUpDate.IsEmpty());
  EXPECT_EQ(g_pSysRec0->m_journalFrom, c.journalFrom);
  EXPECT_EQ(g_pSysRec0->m_journalTo, c.journalTo);
  EXPECT_EQ(g_pSysRec0->m_nJournalFilterMode, 0);
  EXPECT_EQ(g_pSysRec0->m_journalFilterList, "");

  InitSysRecord1(c.today);
  EXPECT_EQ(g_pSysRec1->m_nSettingsVersion, 3);
  EXPECT_EQ(g_pSysRec1->m_defaultJournal, "0 ");
  EXPECT_EQ(g_pSysRec1->m_nAmountDecimals, 2);
  EXPECT_EQ(g_pSysRec1->m_nQuantityDecimals, 2);
  for (int i = 0; i < SysRecord1::kFlagCount; ++i)
    EXPECT_EQ(g_pSysRec1->m_flags[i], i == 0 || i == 3 || i == 4 || i == 9) << i;
  EXPECT_EQ(g_pSysRec1->m_nWorkMode, 0);
  EXPECT_EQ(g_pSysRec1->m_currentPeriod, c.currentPeriod);
  EXPECT_EQ(g_pSysRec1->m_nOption, 0);
  EXPECT_EQ(g_pSysRec1->m_defaultSeries, '5');
}

INSTANTIATE_TEST_SUITE_P(
    Dates, InitSysRecordTest,
    ::testing::Values(InitialValuesCase{CDate(1999, 11, 15), "20001", CDate(1999, 1, 1),
                                        CDate(1999, 12, 31), "19994"},
                      InitialValuesCase{CDate(2000, 1, 1), "20002", CDate(2000, 1, 1),
                                        CDate(2000, 12, 31), "20001"},
                      InitialValuesCase{CDate(2024, 3, 31), "20242", CDate(2024, 1, 1),
                                        CDate(2024, 12, 31), "20241"},
                      InitialValuesCase{CDate(2026, 9, 30), "20264", CDate(2026, 1, 1),
                                        CDate(2026, 12, 31), "20263"},
                      InitialValuesCase{CDate(2026, 12, 31), "20271", CDate(2026, 1, 1),
                                        CDate(2026, 12, 31), "20264"}));

TEST(InitSysRecordWithoutBase, DoesNothingWithoutTheRecords) {
  ASSERT_EQ(g_pSysRec0, nullptr);
  ASSERT_EQ(g_pSysRec1, nullptr);
  InitSysRecord0(CDate(2000, 1, 1));
  InitSysRecord1(CDate(2000, 1, 1));
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec1, nullptr);
}

// ---- The run counter

TEST_F(OpenInformationBaseTest, RunCutOffLeavesTheCounterRaisedOnDisk) {
  MakeBase();
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 0);
  ASSERT_TRUE(RunCutOff());
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
}

struct CounterCase {
  const char* name;
  MessageAnswer answer;
  bool reindexed;  // the tables not repaired in this opening are re-indexed
};
void PrintTo(const CounterCase& c, std::ostream* os) {
  *os << c.name;
}

class RunCounterTest : public OpenInformationBaseTest,
                       public ::testing::WithParamInterface<CounterCase> {};

// A base whose last run was cut off, and whose table 7 has lost its index
// since: the opening rebuilds that index without a message, then asks
// question 11010. While the question is up, every indexed table gets a
// record its index does not know; only a re-indexing brings it in.
TEST_P(RunCounterTest, QuestionAfterACutOffRun) {
  const CounterCase& c = GetParam();
  MakeBase();
  ASSERT_TRUE(RunCutOff([] {
    g_pSysRec0->m_lSession = 99;
    g_pSysRec0->Update();
  }));
  fs::remove(BaseFile("ZEBOPER.CDX"));

  RecordingUi ui;
  ui.answers.push_back(c.answer);
  std::map<int, int> recordsAtQuestion;
  ui.onBox = [&](const RecordingUi::Box&) {
    for (int n : kIndexedTables) {
      AddUnindexedRecord(theDictionary.GetTable(n));
      recordsAtQuestion[n] = CountRecords(theDictionary.GetTable(n), nullptr);
    }
  };
  ASSERT_TRUE(OpenInformationBase(ui));

  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kAbnormalEnd);
  EXPECT_EQ(ui.boxes[0].buttons, MessageButtons::MB_YESNO);
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_EXCLAMATION);
  EXPECT_TRUE(fs::exists(BaseFile("ZEBOPER.CDX")));
  // Reset by the answer, either way, then raised by this opening.
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
  EXPECT_EQ(ReadRecords(BaseFile("ZEBSYS0.DBF"))[0].at("SYSRUNID"), "         0");

  for (int n : kIndexedTables) {
    CTable* table = theDictionary.GetTable(n);
    const bool repairedHere = n == kOperationsTable;
    const int expected = recordsAtQuestion[n] - (c.reindexed && !repairedHere ? 0 : 1);
    EXPECT_EQ(CountRecords(table, table->GetIndex(0)), expected) << table->GetName();
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RunCounterTest,
                         ::testing::Values(CounterCase{"No", MessageAnswer::MA_NO, false},
                                           CounterCase{"Yes", MessageAnswer::MA_YES, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A base made by the sample generator: it opens without a repair; left open
// by a cut-off run and re-indexed on Yes, every index still walks all the
// records of its table.
TEST_F(OpenInformationBaseTest, GeneratedBaseReIndexedAfterACutOffRun) {
  const std::string generate = std::string(ZEB_BIN_DIR) + "/zebwrap-sample --dir '" +
                               BaseDir().string() + "' --operations 400 --seed 3 >/dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  ASSERT_TRUE(RunCutOff());

  RecordingUi ui;
  ui.answers.push_back(MessageAnswer::MA_YES);
  ASSERT_TRUE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kAbnormalEnd);
  EXPECT_EQ(ui.repaints, 0);
  EXPECT_GT(CountRecords(theDictionary.GetTable(kOperationsTable), nullptr), 0);
  for (int n : kIndexedTables) {
    CTable* table = theDictionary.GetTable(n);
    const int records = CountRecords(table, nullptr);
    for (int i = 0; i < table->m_nIndexes; ++i)
      EXPECT_EQ(CountRecords(table, table->GetIndex(i)), records) << table->GetName() << " " << i;
  }
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
}

// The first date column of a data file's first record overwritten with a
// text that is no date.
void PutBadDateInFirstRecord(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << file;
  unsigned char header[32];
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  const long headerLength = header[8] | (header[9] << 8);
  long offset = 1;  // past the deleted mark
  for (long at = 32; at + 32 <= headerLength; at += 32) {
    unsigned char field[32];
    ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
    ASSERT_EQ(std::fread(field, 1, sizeof field, f), sizeof field);
    ASSERT_NE(field[0], 0x0d) << "no date column in " << file;
    if (field[11] == 'D') {
      ASSERT_EQ(std::fseek(f, headerLength + offset, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite("1999AB01", 1, 8, f), 8u);
      break;
    }
    offset += field[16];
  }
  std::fclose(f);
}

// A record whose value its column cannot hold stops the opening of a base;
// the opening of a base the roll-up has just built from checked records
// does not read the records through again.
TEST_F(OpenInformationBaseTest, RecordChecksAreLeftOutOnlyWhenAsked) {
  const std::string generate = std::string(ZEB_BIN_DIR) + "/zebwrap-sample --dir '" +
                               BaseDir().string() + "' --operations 200 --seed 5 >/dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  PutBadDateInFirstRecord(BaseFile("ZEBOPER.DBF"));
  {
    RecordingUi ui;
    EXPECT_FALSE(OpenInformationBase(ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text.rfind("Поврежден файл данных таблицы\n", 0), 0u) << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find("Запись 1, "), std::string::npos) << ui.boxes[0].text;
    CloseInformationBase();
    theDictionary.Close();
  }
  RecordingUi ui;
  WrapBaseOpener opener(ui);
  InformationBaseOpener& asJobSees = opener;
  ASSERT_TRUE(asJobSees.OpenBuiltBase());
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_NE(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
}

TEST_F(OpenInformationBaseTest, SharedUseRefusesABaseLeftOpenByACutOffRun) {
  MakeBase();
  ASSERT_TRUE(RunCutOff());
  g_shareMode = SMC_SHARED;
  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "Программа была завершена аварийно!\nДля реиндексирования таблиц Базы Данных\n"
            "запустите программу в монопольном режиме");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  // The counter is raised all the same; the closing lowers it again.
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 2);
  EXPECT_TRUE(CloseInformationBase());
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
}

TEST_F(OpenInformationBaseTest, SharedUseOpensAClosedBaseAndRaisesTheCounter) {
  MakeBase();
  g_shareMode = SMC_SHARED;
  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
}

// Table 0 of a base emptied: only its record is gone.
void EmptyTableZero() {
  ASSERT_TRUE(theDictionary.Open(kDictionaryFileName));
  CTable* table = theDictionary.GetTable(kSysRecord0Table);
  ASSERT_TRUE(table->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  ASSERT_TRUE(table->Clear());
  theDictionary.Close();
}

TEST_F(OpenInformationBaseTest, SharedUseDoesNotCreateTheSystemRecord) {
  MakeBase();
  EmptyTableZero();
  g_shareMode = SMC_SHARED;
  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Ошибка файлов конфигурации!");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  EXPECT_TRUE(ReadRecords(BaseFile("ZEBSYS0.DBF")).empty());
}

TEST_F(OpenInformationBaseTest, ExclusiveUseGivesAnEmptyTableZeroItsSystemRecord) {
  MakeBase();
  EmptyTableZero();
  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.repaints, 0);
  const std::vector<DbfRecord> sys0 = ReadRecords(BaseFile("ZEBSYS0.DBF"));
  ASSERT_EQ(sys0.size(), 1u);
  EXPECT_EQ(sys0[0].at("SYSRUNS"), "    1");
  EXPECT_EQ(sys0[0].at("SYSTOTPR"), Today().NextPeriod());
  EXPECT_EQ(sys0[0].at("SYSJFROM"), std::to_string(Today().year) + "0101");
  EXPECT_EQ(sys0[0].at("SYSJTO"), std::to_string(Today().year) + "1231");
}

// ---- Missing files are rebuilt in exclusive use, without a message

struct RepairCase {
  int table;
  const char* file;     // removed before the opening
  int keyField;         // first field of index 0, given distinct texts
  const char* keys[3];  // the texts
  bool index;           // the file is the index (else the data file)
};
void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << "table " << c.table << " without " << c.file;
}

class RepairTest : public OpenInformationBaseTest,
                   public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairTest, MissingFileIsRebuiltWithoutAMessage) {
  const RepairCase& c = GetParam();
  MakeBase();
  {
    RecordingUi ui;
    ASSERT_TRUE(OpenInformationBase(ui));
    OneFieldRecord record(theDictionary.GetTable(c.table), c.keyField);
    for (const char* text : c.keys) {
      record.text = text;
      ASSERT_TRUE(record.New());
    }
    ASSERT_TRUE(CloseInformationBase());
  }
  fs::remove(BaseFile(c.file));

  RecordingUi ui;
  ASSERT_TRUE(OpenInformationBase(ui));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.repaints, 1);
  EXPECT_TRUE(fs::exists(BaseFile(c.file)));
  CTable* table = theDictionary.GetTable(c.table);
  const int records = c.index ? 3 : 0;  // a missing data file comes back empty
  EXPECT_EQ(CountRecords(table, nullptr), records);
  if (table->m_nIndexes > 0) {
    EXPECT_EQ(CountRecords(table, table->GetIndex(0)), records);
  }
  // Nothing else was touched: the counter is the one of a closed base.
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RepairTest,
    ::testing::Values(RepairCase{7, "ZEBOPER.CDX", 7, {"20240103", "20240101", "20240102"}, true},
                      RepairCase{2, "ZEBACC.CDX", 0, {"60", "10", "50"}, true},
                      RepairCase{13, "zebwrap.cdx", 0, {"60", "10", "50"}, true},
                      RepairCase{2, "ZEBACC.DBF", 0, {"60", "10", "50"}, false},
                      RepairCase{12, "ZEBENTR.DBF", 0, {"a", "b", "c"}, false}));

// ---- The table of opening errors

struct OpenErrorCase {
  const char* name;
  int16_t shareMode;
  // Damages table 2 (ACCOUNTS, the fourth of the list) of a closed base.
  std::function<void(OpenInformationBaseTest&)> damage;
  const char* message;  // the first line of the box; null: no box, the base opens
};
void PrintTo(const OpenErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenErrorTest : public OpenInformationBaseTest,
                      public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(OpenErrorTest, TableTwoDamaged) {
  const OpenErrorCase& c = GetParam();
  MakeBase();
  c.damage(*this);
  g_shareMode = c.shareMode;

  RecordingUi ui;
  const bool opened = OpenInformationBase(ui);
  if (c.message == nullptr) {
    EXPECT_TRUE(opened);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(theDictionary.GetTable(kAccountsTable)->IsOpen());
    return;
  }
  EXPECT_FALSE(opened);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, std::string(c.message) + "\nACCOUNTS");
  EXPECT_EQ(ui.boxes[0].buttons, MessageButtons::MB_OK);
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  // The loop stopped at table 2: the tables before it are open, the rest not.
  EXPECT_TRUE(theDictionary.IsOpen());
  for (int n : {0, 1, 7})
    EXPECT_TRUE(theDictionary.GetTable(n)->IsOpen()) << n;
  for (int n : {2, 4, 3, 5, 13})
    EXPECT_FALSE(theDictionary.GetTable(n)->IsOpen()) << n;
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec1, nullptr);
  EXPECT_EQ(ui.waitCursorDepth, 0);
}

void RemoveAccountsData(OpenInformationBaseTest& t) {
  fs::remove(t.BaseFile("ZEBACC.DBF"));
}
void RemoveAccountsIndex(OpenInformationBaseTest& t) {
  fs::remove(t.BaseFile("ZEBACC.CDX"));
}
void OverwriteAccountsData(OpenInformationBaseTest& t) {
  TestDir::Write(t.BaseFile("ZEBACC.DBF"), "not a table at all\n");
}
// The dictionary asks for a wider account column than the file has.
void WidenAccountColumn(OpenInformationBaseTest& t) {
  t.EditDictionary([](std::string& text) {
    size_t at = text.find("F|ACC|");
    size_t end = text.find('\n', at);
    text.replace(at, end - at, "F|ACC|x|0|4|0|ACC|C|4|0");
  });
}
// The dictionary names a tag the index file does not have.
void AddAccountTag(OpenInformationBaseTest& t) {
  t.EditDictionary([](std::string& text) {
    size_t at = text.find("I|ACCKEY|");
    size_t end = text.find('\n', at);
    text.insert(end + 1, "I|ACCNAME|x|0|ACCNAME{ACCNAME}|ACCNAME\n");
  });
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OpenErrorTest,
    ::testing::Values(
        OpenErrorCase{"ColumnsDifferExclusive", SMC_EXCLUSIVE, WidenAccountColumn,
                      "Структура таблицы не соответствует словарю Базы Данных"},
        OpenErrorCase{"ColumnsDifferShared", SMC_SHARED, WidenAccountColumn,
                      "Структура таблицы не соответствует словарю Базы Данных"},
        OpenErrorCase{"NotADataFileExclusive", SMC_EXCLUSIVE, OverwriteAccountsData,
                      "Поврежден файл данных таблицы"},
        OpenErrorCase{"NotADataFileShared", SMC_SHARED, OverwriteAccountsData,
                      "Поврежден файл данных таблицы"},
        OpenErrorCase{"DataFileMissingShared", SMC_SHARED, RemoveAccountsData,
                      "Отсутствует файл данных таблицы"},
        OpenErrorCase{"DataFileMissingExclusive", SMC_EXCLUSIVE, RemoveAccountsData, nullptr},
        OpenErrorCase{"IndexMissingShared", SMC_SHARED, RemoveAccountsIndex,
                      "Ошибка открытия индексного файла таблицы"},
        OpenErrorCase{"IndexMissingExclusive", SMC_EXCLUSIVE, RemoveAccountsIndex, nullptr},
        OpenErrorCase{"TagMissingShared", SMC_SHARED, AddAccountTag,
                      "Ошибка открытия индексного файла таблицы"},
        OpenErrorCase{"TagMissingExclusive", SMC_EXCLUSIVE, AddAccountTag, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole table of another version is named as such, in either use, and
// kept as it was: it is no damage to repair.
TEST_F(OpenInformationBaseTest, ATableOfAnotherVersionIsNamedAndKept) {
  struct VersionCase {
    char version;
    const char* line;
  };
  MakeBase();
  const std::string made = TestDir::Read(BaseFile("ZEBACC.DBF"));
  for (const VersionCase& c :
       {VersionCase{'\x30',
                    "Таблица другой версии: Visual FoxPro (байт версии 30h), программа ее не "
                    "читает!"},
        VersionCase{'\x83',
                    "Таблица другой версии: dBASE III PLUS with memo (байт версии 83h), "
                    "программа ее не читает!"},
        VersionCase{'\xf5',
                    "Отсутствует файл примечаний (.FPT), который требует байт версии F5h!"}}) {
    for (int16_t mode : {SMC_EXCLUSIVE, SMC_SHARED}) {
      SCOPED_TRACE(std::string(c.line) + (mode == SMC_SHARED ? " shared" : " exclusive"));
      std::string bytes = made;
      bytes[0] = c.version;
      TestDir::Write(BaseFile("ZEBACC.DBF"), bytes);
      g_shareMode = mode;

      RecordingUi ui;
      EXPECT_FALSE(OpenInformationBase(ui));
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text,
                std::string("Поврежден файл данных таблицы\nACCOUNTS\n") + c.line);
      EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
      CloseInformationBase();
      theDictionary.Close();
      EXPECT_EQ(TestDir::Read(BaseFile("ZEBACC.DBF")), bytes);
    }
  }
}

// Another program has the accounts table open for its exclusive use.
TEST_F(OpenInformationBaseTest, TableInUseByAnotherProgramCannotBeAccessed) {
  MakeBase();
  zeb_test::Peer other([](int) {
    return theDictionary.Open(kDictionaryFileName) &&
           theDictionary.GetTable(kAccountsTable)->OpenAccess(SMC_EXCLUSIVE, SC_SAFE);
  });
  ASSERT_EQ(other.Ask(0), 1);

  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  other.Finish();

  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Ошибка доступа к таблице!\nACCOUNTS");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  EXPECT_FALSE(theDictionary.GetTable(kAccountsTable)->IsOpen());
}

// Another program holds table 0 frozen for longer than a freeze waits: the
// system record cannot be written, and the opening must not report success
// with the run counter unwritten.
TEST_F(OpenInformationBaseTest, SystemRecordThatCannotBeWrittenFailsTheOpening) {
  MakeBase();
  g_shareMode = SMC_SHARED;
  // The other program's freezer lives until it ends.
  std::unique_ptr<CFreezer> freezer;
  zeb_test::Peer other([&freezer](int) {
    const bool opened = theDictionary.Open(kDictionaryFileName) &&
                        theDictionary.GetTable(kSysRecord0Table)->OpenAccess(SMC_SHARED, SC_SAFE);
    freezer = std::make_unique<CFreezer>(&theDictionary);
    return opened && freezer->AddTable(kSysRecord0Table) && freezer->Freeze();
  });
  ASSERT_EQ(other.Ask(0), 1);

  theDictionary.m_nFreezeTimeout = 1;
  RecordingUi ui;
  const bool opened = OpenInformationBase(ui);
  theDictionary.m_nFreezeTimeout = 5;
  other.Finish();

  EXPECT_FALSE(opened);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Ошибка доступа к таблице!\nSYS0");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 0);
}

// A fatal engine error once the system records exist (the new system record
// cannot be written: the file may not grow): the message of the error, and
// the records go with the dictionary, so nothing is left behind.
TEST_F(OpenInformationBaseTest, FatalErrorAfterTheSystemRecordsExistReleasesThem) {
  MakeBase();
  EmptyTableZero();
  const auto size = fs::file_size(BaseFile("ZEBSYS0.DBF"));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(size);
  signal(SIGXFSZ, SIG_IGN);
  RecordingUi ui;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool opened = OpenInformationBase(ui);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(opened);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text.rfind("Непоправимая ошибка Базы Данных!\nSYS0 ", 0), 0u)
      << ui.boxes[0].text;
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec1, nullptr);
  EXPECT_FALSE(theDictionary.IsOpen());
}

// ---- A code the table of opening errors does not list

// The lowest descriptor number free now.
int LowestFreeDescriptor() {
  int fd = dup(0);
  close(fd);
  return fd;
}

// The ledger (table 6, the eighth of the list) finds no free descriptor: the
// engine reports that as out of memory, a code the opening passes over. The
// descriptors come back at the repaint that follows.
TEST_F(OpenInformationBaseTest, TableFailingWithAnUnlistedCodeStaysClosedAndTheOpeningGoesOn) {
  MakeBase();
  // How many descriptors the tables before the ledger take.
  ASSERT_TRUE(theDictionary.Open(kDictionaryFileName));
  for (int n : {0, 1, 7, 2, 4, 3, 5})
    ASSERT_TRUE(theDictionary.GetTable(n)->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  const int limit = LowestFreeDescriptor();
  ASSERT_TRUE(theDictionary.GetTable(6)->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  theDictionary.Close();
  ASSERT_GT(LowestFreeDescriptor(), 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(limit);
  RecordingUi ui;
  int16_t ledgerCode = 0;
  ui.onRepaint = [&] {
    if (ledgerCode == 0)
      ledgerCode = theDictionary.GetTable(6)->m_nLastError;
    setrlimit(RLIMIT_NOFILE, &saved);
  };
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool opened = OpenInformationBase(ui);
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_TRUE(opened);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.repaints, 1);
  EXPECT_EQ(ledgerCode, TE_NO_MEMORY);
  EXPECT_FALSE(theDictionary.GetTable(6)->IsOpen());
  for (int n : {0, 1, 7, 2, 4, 3, 5, 8, 9, 10, 11, 12, 13})
    EXPECT_TRUE(theDictionary.GetTable(n)->IsOpen()) << n;
  EXPECT_EQ(RunCounterOnFile(BaseFile("ZEBSYS0.DBF")), 1);
}

// ---- The dictionary

struct DictionaryCase {
  const char* name;
  std::function<void(std::string&)> edit;  // applied to the dictionary text
  bool remove;                             // no dictionary file at all
  bool dictionaryStaysOpen;
};
void PrintTo(const DictionaryCase& c, std::ostream* os) {
  *os << c.name;
}

class DictionaryTest : public OpenInformationBaseTest,
                       public ::testing::WithParamInterface<DictionaryCase> {};

TEST_P(DictionaryTest, FaultyDictionaryGivesMessage11006) {
  const DictionaryCase& c = GetParam();
  if (c.remove)
    fs::remove(ProgramDir() / "zebwrap.dd");
  else
    EditDictionary(c.edit);
  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kDictionaryError);
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  EXPECT_EQ(ui.waitCursorDepth, 0);
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(theDictionary.IsOpen(), c.dictionaryStaysOpen);
  if (!c.dictionaryStaysOpen) {
    EXPECT_EQ(theDictionary.m_pfnErrorHandler, nullptr);
    EXPECT_EQ(ui.waitCursorsBegun, 0);
  }
}

// Cuts the dictionary before the line of table 12: tables 0 to 11 remain.
void DropTablesFromTwelve(std::string& text) {
  size_t at = text.find("\nT|ENTRIES|");
  ASSERT_NE(at, std::string::npos);
  text.resize(at + 1);
}
void BreakALine(std::string& text) {
  text += "T|BROKEN|x|A|" + std::string(200, 'N') + "|0\n";
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, DictionaryTest,
                         ::testing::Values(DictionaryCase{"LacksTable12", DropTablesFromTwelve,
                                                          false, true},
                                           DictionaryCase{"SyntaxError", BreakALine, false, false},
                                           DictionaryCase{"Missing", nullptr, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenInformationBaseTest, DictionaryLackingTable12OpensTheTablesBeforeIt) {
  EditDictionary(DropTablesFromTwelve);
  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  ASSERT_EQ(theDictionary.GetTableCount(), 12);
  for (int n = 0; n < 12; ++n)
    EXPECT_TRUE(theDictionary.GetTable(n)->IsOpen()) << n;
  EXPECT_TRUE(CloseInformationBase());
  EXPECT_FALSE(theDictionary.IsOpen());
}

// ---- A fatal engine error during the opening

// The base directory does not exist: the repair of the first table cannot
// create its file, a fatal engine error.
TEST_F(OpenInformationBaseTest, FatalEngineErrorIsShownAndClosesTheDictionary) {
  PointAt(dir_ / "nowhere");
  RecordingUi ui;
  EXPECT_FALSE(OpenInformationBase(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "Непоправимая ошибка Базы Данных!\nSYS0 Системная запись базы ,\nКод:  -32");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::MI_STOP);
  // The cursor was restored before the box came up.
  EXPECT_EQ(ui.boxes[0].waitCursorDepth, 0);
  EXPECT_EQ(ui.waitCursorsBegun, 1);
  EXPECT_FALSE(theDictionary.IsOpen());
  EXPECT_EQ(theDictionary.m_pfnErrorHandler, nullptr);
  EXPECT_EQ(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec1, nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// ---- The opener the job is handed

TEST_F(OpenInformationBaseTest, OpenerOpensThroughTheJobsInterface) {
  RecordingUi ui;
  WrapBaseOpener opener(ui);
  InformationBaseOpener& asJobSees = opener;
  ASSERT_TRUE(asJobSees.OpenInformationBase());
  EXPECT_EQ(ui.waitCursorsBegun, 1);
  EXPECT_EQ(ui.repaints, kInfoBaseTableCount);
  ASSERT_NE(g_pSysRec0, nullptr);
  EXPECT_EQ(g_pSysRec0->m_nRunCounter, 1);
}

}  // namespace
