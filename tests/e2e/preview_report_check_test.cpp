// The preview, the report, the self-check and the run log through the built
// program in batch mode on a generated base: a preview writes nothing and
// counts what the roll-up then does; the report's CSV holds the new base's
// opening balances (read by python3-dbfread); `--check` passes on the pair
// the job built and fails, with its message and exit status 1, on a new
// base altered in each way it checks; the run log holds every message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr const char* kDate = "01.07.1999";
constexpr const char* kFailed = "Проверка новой информационной базы не пройдена!";

// Everything of a directory but the work tables, which every run refills.
DirectoryFiles WithoutWorkTables(DirectoryFiles files) {
  for (auto it = files.begin(); it != files.end();) {
    const std::string lower = [&] {
      std::string name = it->first;
      for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name;
    }();
    it = lower.starts_with("zebwrap.") || lower.starts_with("zebentr.") ? files.erase(it)
                                                                        : std::next(it);
  }
  return files;
}

// The number after `label` in `text`, or -1.
long NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos)
    return -1;
  return std::stol(text.substr(at + label.size()));
}

// Operations and documents of a base, read by dbfread: the journal's rows,
// those that are not opening balances, and the documents' rows.
struct BaseCounts {
  long operations = -1, carried = -1, documents = -1;
};

BaseCounts CountBase(const std::string& dir) {
  const ChildResult counted = RunChild(
      {"/usr/bin/python3", "-c",
       "import os, sys\n"
       "from dbfread import DBF\n"
       "def rows(name):\n"
       "    for e in os.listdir(sys.argv[1]):\n"
       "        if e.lower() == name:\n"
       "            return list(DBF(os.path.join(sys.argv[1], e), encoding='cp866'))\n"
       "    return []\n"
       "ops = rows('zeboper.dbf')\n"
       "kept = [r for r in ops if not r['OPTEXT'].startswith('Авт. Входящий остаток на ')]\n"
       "print(len(ops), len(kept), len(rows('zebdoc.dbf')))\n",
       dir});
  BaseCounts counts;
  if (counted.exited && counted.status == 0)
    std::sscanf(counted.out.c_str(), "%ld %ld %ld", &counts.operations, &counts.carried,
                &counts.documents);
  return counts;
}

class PreviewReportCheckTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir();
    std::string why;
    ASSERT_TRUE(MakeSampleBase(Old(), {"--operations", "4000", "--seed", "11"}, &why)) << why;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static std::string Old() { return scratch_->Sub("old"); }

  // A roll-up of the suite's base into `to`, which must succeed.
  static void RollUp(const std::string& to, const std::string& program = ProgramPath()) {
    const ChildResult run = RunChild(JobCommand(program, Old(), to, kDate, {"--yes"}));
    ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  }

  static ScratchDir* scratch_;
};

ScratchDir* PreviewReportCheckTest::scratch_ = nullptr;

TEST_F(PreviewReportCheckTest, APreviewWritesNothingAndCountsWhatTheRollUpDoes) {
  const DirectoryFiles before = WithoutWorkTables(ReadDirectoryFiles(Old()));
  const std::string to = scratch_->Sub("preview-target");
  const ChildResult preview = RunChild(JobCommand(ProgramPath(), Old(), to, kDate, {"--dry-run"}));
  ASSERT_TRUE(preview.exited && preview.status == 0) << preview.Describe();
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(WithoutWorkTables(ReadDirectoryFiles(Old())), before);
  EXPECT_NE(preview.err.find("Дата свертки: 01.07.1999, остатки на 30.06.1999"), std::string::npos)
      << preview.err;
  EXPECT_NE(preview.err.find("Свертка по операциям журнала"), std::string::npos);
  EXPECT_NE(preview.err.find("(будет создан)"), std::string::npos);
  EXPECT_EQ(preview.err.find("Перенос информации завершен успешно"), std::string::npos);
  EXPECT_TRUE(preview.out.starts_with("<!DOCTYPE html>")) << preview.out.substr(0, 200);

  RollUp(to);
  const BaseCounts old = CountBase(Old());
  const BaseCounts built = CountBase(to);
  ASSERT_GT(built.carried, 0);
  EXPECT_EQ(NumberAfter(preview.err, "Операций: "), old.operations);
  EXPECT_EQ(NumberAfter(preview.err, ", переносится "), built.carried);
  EXPECT_EQ(NumberAfter(preview.err, "Документов: "), old.documents);
  const std::size_t documents = preview.err.find("Документов: ");
  EXPECT_EQ(NumberAfter(preview.err.substr(documents), ", переносится "), built.documents);
  EXPECT_EQ(NumberAfter(preview.err, "Остатков: "),
            NumberAfter(ReadFile(to + "/zebwrap-report.csv"), "\"Остатков\";"));
  // The preview's report counts the operations the roll-up then writes.
  EXPECT_EQ(NumberAfter(preview.out, "Проводок входящих остатков записано</th><td>"),
            built.operations - built.carried);
}

// check_report.py on a report: its exit status and what it said.
ChildResult CheckReport(const std::string& to, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> command = {"/usr/bin/python3",
                                      std::string(ZEB_SOURCE_DIR) + "/tests/e2e/check_report.py",
                                      "--new",
                                      to,
                                      "--account",
                                      "00"};
  command.insert(command.end(), extra.begin(), extra.end());
  return RunChild(command);
}

// The fields of the CSV line that begins at `at`, and the line put back.
std::vector<std::string> FieldsAt(const std::string& csv, std::size_t at) {
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = at; i < csv.size() && csv[i] != '\r'; ++i) {
    if (csv[i] == ';') {
      fields.push_back(field);
      field.clear();
    } else {
      field += csv[i];
    }
  }
  fields.push_back(field);
  return fields;
}

void ReplaceLineAt(std::string& csv, std::size_t at, const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i)
    line += (i > 0 ? ";" : "") + fields[i];
  csv.replace(at, csv.find("\r\n", at) - at, line);
}

// The start of the first balance line of the trial balance whose fields
// `pick` takes; npos when none.
std::size_t BalanceLine(const std::string& csv,
                        const std::function<bool(const std::vector<std::string>&)>& pick) {
  std::size_t at = csv.find("\n", csv.find("\"Деноминирован\"\r\n")) + 1;
  while (at < csv.size() && csv[at] != '\r') {
    if (pick(FieldsAt(csv, at)))
      return at;
    at = csv.find("\n", at) + 1;
  }
  return std::string::npos;
}

// The same for the first line whose field `column` is not "0,00".
std::size_t BalanceLineWith(const std::string& csv, int column) {
  return BalanceLine(csv, [column](const std::vector<std::string>& fields) {
    return fields[static_cast<std::size_t>(column)] != "0,00";
  });
}

TEST_F(PreviewReportCheckTest, TheReportHoldsTheNewBasesOpeningBalances) {
  const std::string to = scratch_->Sub("report");
  RollUp(to);
  const ChildResult checked = CheckReport(to, {"--old", Old(), "--date", kDate});
  EXPECT_TRUE(checked.exited && checked.status == 0) << checked.Describe();
  const std::string html = ReadFile(to + "/zebwrap-report.html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
  // The checker itself: a report whose figures differ from the bases fails,
  // each way in turn.
  const std::string good = ReadFile(to + "/zebwrap-report.csv");
  struct Alteration {
    const char* name;
    std::function<void(std::string&)> alter;
  };
  const Alteration alterations[] = {
      {"an amount after denomination",
       [](std::string& csv) {
         const std::size_t at = BalanceLineWith(csv, 9);
         auto fields = FieldsAt(csv, at);
         fields[9] = "9" + fields[9];
         ReplaceLineAt(csv, at, fields);
       }},
      {"an amount before denomination",
       [](std::string& csv) {
         const std::size_t at = BalanceLineWith(csv, 7);
         auto fields = FieldsAt(csv, at);
         fields[7] = "9" + fields[7];
         ReplaceLineAt(csv, at, fields);
       }},
      {"an account's total",
       [](std::string& csv) {
         const std::size_t at = csv.find("\n", csv.find("\"Итоги по счету\"")) + 1;
         auto fields = FieldsAt(csv, at);
         fields[4] = "9" + fields[4];
         ReplaceLineAt(csv, at, fields);
       }},
  };
  for (const Alteration& alteration : alterations) {
    std::string csv = good;
    alteration.alter(csv);
    ASSERT_NE(csv, good) << alteration.name;
    WriteFile(to + "/zebwrap-report.csv", csv);
    const ChildResult wrong = CheckReport(to, {"--old", Old(), "--date", kDate});
    EXPECT_TRUE(wrong.exited && wrong.status == 1) << alteration.name << wrong.Describe();
  }
}

// With the base currency's amounts denominated, the currency amounts before
// and after differ: the report carries each where it belongs, and a report
// with the two swapped fails the check.
TEST_F(PreviewReportCheckTest, TheReportCarriesCurrencyAmountsBeforeAndAfterDenomination) {
  const std::string to = scratch_->Sub("currency");
  std::vector<std::string> command = JobCommand(ProgramPath(), Old(), to, kDate, {"--yes"});
  ASSERT_EQ(command[10], "--base-currency");
  command[11] = "840";
  const ChildResult run = RunChild(command);
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  const ChildResult checked = CheckReport(to, {"--old", Old(), "--date", kDate});
  EXPECT_TRUE(checked.exited && checked.status == 0) << checked.Describe();

  std::string csv = ReadFile(to + "/zebwrap-report.csv");
  const std::size_t at = BalanceLine(csv, [](const std::vector<std::string>& fields) {
    return fields[4] == "\"840\"" && (fields[11] != "0,00" || fields[12] != "0,00");
  });
  ASSERT_NE(at, std::string::npos) << "no amount in the base currency in the report";
  auto fields = FieldsAt(csv, at);
  ASSERT_NE(fields[11] + fields[12], fields[13] + fields[14]) << "not denominated";
  std::swap(fields[11], fields[13]);
  std::swap(fields[12], fields[14]);
  ReplaceLineAt(csv, at, fields);
  WriteFile(to + "/zebwrap-report.csv", csv);
  const ChildResult swapped = CheckReport(to);
  EXPECT_TRUE(swapped.exited && swapped.status == 1) << swapped.Describe();
}

// The bytes of a data file and the place of its columns.
class DbfBytes {
 public:
  explicit DbfBytes(std::string path) : path_(std::move(path)), bytes_(ReadFile(path_)) {}
  ~DbfBytes() { WriteFile(path_, bytes_); }
  int Records() const { return Word(4, 4); }
  // The column's offset in a record and its length; -1 when absent.
  std::pair<int, int> Column(const std::string& name) const {
    int offset = 1;
    for (int at = 32; at + 32 <= HeaderLength() && bytes_[at] != '\r'; at += 32) {
      const int length = static_cast<unsigned char>(bytes_[at + 16]);
      if (bytes_.compare(at, name.size(), name) == 0 && bytes_[at + name.size()] == '\0')
        return {offset, length};
      offset += length;
    }
    return {-1, 0};
  }
  std::string Get(int record, const std::string& column) const {
    const auto [offset, length] = Column(column);
    return bytes_.substr(RecordAt(record) + offset, length);
  }
  void Set(int record, const std::string& column, std::string value) {
    const auto [offset, length] = Column(column);
    value.resize(length, ' ');
    bytes_.replace(RecordAt(record) + offset, length, value);
  }
  void Delete(int record) { bytes_[RecordAt(record)] = '*'; }
  // The first record (from 1) for which `pick` is true; 0 when none.
  int Find(const std::function<bool(int)>& pick) const {
    for (int n = 1; n <= Records(); ++n) {
      if (bytes_[RecordAt(n)] != '*' && pick(n))
        return n;
    }
    return 0;
  }

 private:
  int Word(int at, int size) const {
    int value = 0;
    for (int i = size - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
    return value;
  }
  int HeaderLength() const { return Word(8, 2); }
  std::size_t RecordAt(int record) const {
    return HeaderLength() + static_cast<std::size_t>(record - 1) * Word(10, 2);
  }
  std::string path_;
  std::string bytes_;
};

struct Alteration {
  const char* name;
  const char* file;
  std::function<bool(DbfBytes&)> alter;
  const char* expected;
};

bool IsOpening(const DbfBytes& dbf, int n) {
  // "Авт. " in code page 866.
  return dbf.Get(n, "OPTEXT").starts_with("\x80\xa2\xe2. ");
}

bool IsLater(const DbfBytes& dbf, int n) {
  return dbf.Get(n, "OPDATE") >= "19990701";
}

TEST_F(PreviewReportCheckTest, CheckPassesOnTheBuiltPairAndFailsOnEachAlteration) {
  const std::string to = scratch_->Sub("checked");
  RollUp(to);
  const std::vector<std::string> check = {ProgramPath(),
                                          "--batch",
                                          "--check",
                                          "--path-from",
                                          Old(),
                                          "--path-to",
                                          "",
                                          "--date",
                                          kDate,
                                          "--divisor",
                                          "1000",
                                          "--base-currency",
                                          "",
                                          "--account",
                                          "00",
                                          "--difference-account",
                                          "91",
                                          "--no-denominate",
                                          ""};
  std::vector<std::string> command = check;
  command[6] = to;
  const DirectoryFiles before = ReadDirectoryFiles(to);
  const ChildResult passed = RunChild(command);
  EXPECT_TRUE(passed.exited && passed.status == 0) << passed.Describe();
  EXPECT_NE(passed.err.find("Проверка новой информационной базы пройдена успешно"),
            std::string::npos);
  EXPECT_EQ(ReadDirectoryFiles(to), before);

  const std::vector<Alteration> alterations = {
      {"changed amount", "ZEBOPER.DBF",
       [](DbfBytes& dbf) {
         const int n = dbf.Find([&](int r) { return IsOpening(dbf, r); });
         if (n == 0)
           return false;
         dbf.Set(n, "OPSUM", "          123456.78");
         return true;
       },
       "Остаток "},
      {"missing later operation", "ZEBOPER.DBF",
       [](DbfBytes& dbf) {
         const int n = dbf.Find([&](int r) { return IsLater(dbf, r); });
         if (n == 0)
           return false;
         dbf.Delete(n);
         return true;
       },
       "В новой базе нет операции от "},
      {"stray old operation", "ZEBOPER.DBF",
       [](DbfBytes& dbf) {
         const int n = dbf.Find([&](int r) { return IsLater(dbf, r); });
         if (n == 0)
           return false;
         dbf.Set(n, "OPDATE", "19990115");
         return true;
       },
       "В новой базе осталась операция до даты свертки от 15.01.1999"},
      {"tag disagreeing with its data", "ZEBACC.DBF",
       [](DbfBytes& dbf) {
         dbf.Set(1, "ACC", "ZZZ");
         return true;
       },
       "Тег ACCKEY индекса таблицы ZEBACC.DBF не соответствует файлу данных"},
  };
  for (const Alteration& alteration : alterations) {
    const std::string altered = scratch_->Sub(std::string("altered-") + alteration.name);
    fs::copy(to, altered);
    {
      DbfBytes dbf(altered + "/" + FindFileNoCase(altered, alteration.file));
      ASSERT_TRUE(alteration.alter(dbf)) << alteration.name;
    }
    command[6] = altered;
    const ChildResult failed = RunChild(command);
    EXPECT_TRUE(failed.exited && failed.status == 1) << alteration.name << failed.Describe();
    EXPECT_NE(failed.err.find(kFailed), std::string::npos) << alteration.name << failed.err;
    EXPECT_NE(failed.err.find(alteration.expected), std::string::npos)
        << alteration.name << failed.err;
  }
}

// The lines of `err` that are messages (not progress lines) must all be in
// the log, each message on one line with " / " for its line feeds.
void ExpectMessagesLogged(const std::string& err, const std::string& log) {
  std::istringstream lines(err);
  int messages = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Обработка:") || line.starts_with("["))
      continue;
    ++messages;
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_GT(messages, 0);
}

TEST_F(PreviewReportCheckTest, TheLogHoldsEveryMessageOfASuccessfulAndAFailedRun) {
  const std::string program = CopyProgramTo(scratch_->Sub("program"));
  const std::string to = scratch_->Sub("logged");
  const ChildResult run = RunChild(JobCommand(program, Old(), to, kDate, {"--yes"}));
  ASSERT_TRUE(run.exited && run.status == 0) << run.Describe();
  const std::string log = ReadFile(to + "/zebwrap.log");
  ExpectMessagesLogged(run.err, log);
  EXPECT_NE(log.find("Запуск: zebwrap "), std::string::npos);
  EXPECT_NE(log.find("Параметр: WrapDate=01.07.1999"), std::string::npos);
  EXPECT_NE(log.find("Этап: Обработка операций: "), std::string::npos);
  EXPECT_NE(log.find("Итог: выполнено успешно"), std::string::npos);

  // The same target again: the repeat question, answered No, and nothing
  // in the target changes; the log goes beside the program's settings.
  const DirectoryFiles before = ReadDirectoryFiles(to);
  const ChildResult refused = RunChild(JobCommand(program, Old(), to, kDate, {"--no"}));
  EXPECT_TRUE(refused.exited && refused.status == 1) << refused.Describe();
  EXPECT_EQ(ReadDirectoryFiles(to), before);
  const std::string settingsLog = ReadFile(scratch_->Sub("program") + "/zebwrap.log");
  ExpectMessagesLogged(refused.err, settingsLog);
  EXPECT_NE(settingsLog.find("Ответ: Нет"), std::string::npos) << settingsLog;
  EXPECT_NE(settingsLog.find("Итог: остановлено"), std::string::npos);
}

}  // namespace
}  // namespace e2e
