// The existing base is input and the target is the job's own: damaged values,
// a header that lags its records, an index of other data and a system table
// with only deleted records stop the job naming what was found; the repairs
// the program makes are shown; links in the target, table files outside the
// base, a second job into the same target and another program's whole-file
// lock are refused; the existing base stays held while its files are copied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process on copies of a generated base, altered or locked as
// the test needs, and checks its exit status, its standard error and the files it leaves. The
// fixture generates two sample bases once for the suite; before a test it copies one of them to
// `old` and clears `new`, the target. A test damages the copy, often through Change with a helper
// that edits the file's bytes in memory, calls RunJob and passes the result to ExpectStopped or
// ExpectSucceeded. Where a stop must leave the base alone, a snapshot taken after the damage is
// compared with one taken after the run. FlockHolder plays another program that holds a lock on
// the same files.
constexpr const char* kDate = "01.07.1999";
constexpr const char* kSuccess = "Перенос информации завершен успешно";
constexpr const char* kCannotOpenBase = "Нет возможности открыть существующую информационную базу!";

using e2e::ChildResult;
using e2e::DirectoryFiles;

// Each byte goes through unsigned char first: a plain char may be signed, and a byte of 0x80 or
// more would then fill the higher bits with ones. The bytes 2C 01 00 00 give 300. The caller must
// make sure that four bytes exist at `at`.
uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Where one column of a data file lies.
struct ColumnPlace {
  // Counted from the record's deletion flag, which is byte 0, so the first column lies at 1.
  std::size_t offset = 0;  // within the record
  // Stays 0 when the column was not found.
  std::size_t length = 0;
};

// Walks the 32-byte column descriptors that follow the 32-byte file header, up to the 0x0D that
// ends them. A descriptor holds no offset that is used here, so the widths (byte 16) of the
// columns passed are summed: after columns of 5 and 8 bytes the third starts at 1 + 5 + 8 = 14.
ColumnPlace FindColumn(const std::string& dbf, const std::string& name) {
  std::size_t offset = 1;
  for (std::size_t at = 32; at + 32 <= dbf.size() && dbf[at] != '\r'; at += 32) {
    // The name field is 11 bytes padded with zeros; going through c_str() cuts it at the first
    // zero, so the padding takes no part in the comparison.
    const std::string column = dbf.substr(at, 11).c_str();
    const std::size_t length = static_cast<unsigned char>(dbf[at + 16]);
    if (column == name)
      return {offset, length};
    offset += length;
  }
  // With length 0, WithValue replaces no bytes and returns the file as it was.
  return {};
}

// The data file's bytes with column `name` of record `record` (from 1) set
// to `text`.
std::string WithValue(std::string dbf, int record, const std::string& name,
                      const std::string& text) {
  const ColumnPlace place = FindColumn(dbf, name);
  // Bytes 8 and 10 of the header hold the header's length and the record's length. Records count
  // from 1, so record 10 starts nine record lengths after the header.
  const std::size_t at = Le16(dbf, 8) + static_cast<std::size_t>(record - 1) * Le16(dbf, 10);
  std::string value = text;
  // Short text is padded on the left to the column's width: "12x45.00" in the 19-byte OPSUM
  // becomes 11 blanks and the 8 characters, which is how the expected message quotes it.
  value.insert(0, place.length > value.size() ? place.length - value.size() : 0, ' ');
  // Longer text is cut to the width, so the file keeps its size and no later column or record
  // moves.
  dbf.replace(at + place.offset, place.length, value.substr(0, place.length));
  return dbf;
}

// Changes just the count in header bytes 4 to 7, low byte first, and leaves the records in place,
// so the header can disagree with the file. 299 is written as 2B 01 00 00.
std::string WithRecordCount(std::string dbf, uint32_t count) {
  for (int i = 0; i < 4; ++i)
    dbf[4 + i] = static_cast<char>(count >> (8 * i) & 0xff);
  return dbf;
}

// The records of a data file in the opposite order.
std::string WithRecordsReversed(std::string dbf) {
  const std::size_t header = Le16(dbf, 8);
  const std::size_t length = Le16(dbf, 10);
  const std::size_t count = Le32(dbf, 4);
  std::string records;
  // The test comes before the decrement, so the unsigned n runs from count - 1 down to 0 and an
  // empty table skips the loop. Records move whole, deletion flags included, while an index still
  // points at the old record numbers: in a table of five, number 1 now finds what was record 5.
  for (std::size_t n = count; n-- > 0;)
    records += dbf.substr(header + n * length, length);
  dbf.replace(header, count * length, records);
  return dbf;
}

// The first byte of a record is its deletion flag, and '*' marks it deleted. The column values and
// the header's count stay, so the table still has its record but no live one if it was the last.
std::string WithRecordDeleted(std::string dbf, int record) {
  dbf[Le16(dbf, 8) + static_cast<std::size_t>(record - 1) * Le16(dbf, 10)] = '*';
  return dbf;
}

// The pristine bases are static and shared by the tests, which must not change them; scratch_
// belongs to one test, since GoogleTest makes a new fixture object for each.
class UntrustedBaseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new e2e::ScratchDir;
    std::string why;
    // The second base is not tried if the first fails, so `why` holds the reason of the one that
    // failed. The other seed and operation count give `other` different records, which the index
    // test relies on.
    made_ =
        e2e::MakeSampleBase(pristine_->Sub("base"), {"--operations", "300", "--seed", "5"}, &why) &&
        e2e::MakeSampleBase(pristine_->Sub("other"), {"--operations", "400", "--seed", "9"}, &why);
    if (!made_)
      std::fprintf(stderr, "%s\n", why.c_str());
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a base that
    // is missing or half made.
    ASSERT_TRUE(made_) << "the sample bases could not be generated";
    Refresh();
  }

  // A fresh copy of the pristine base, and no target.
  void Refresh() {
    // Both directories must go before the copy: fs::copy without an overwrite option fails on a
    // file that exists. remove_all deletes a symbolic link itself and not what it points to, and a
    // missing directory is no error.
    fs::remove_all(from());
    fs::remove_all(to());
    fs::copy(pristine_->Sub("base"), from(), fs::copy_options::recursive);
  }

  std::string from() const { return scratch_.Sub("old"); }
  std::string to() const { return scratch_.Sub("new"); }
  std::string BaseFile(const std::string& name) const { return from() + "/" + name; }
  void Change(const std::string& name, const std::function<std::string(std::string)>& damage) {
    e2e::WriteFile(BaseFile(name), damage(e2e::ReadFile(BaseFile(name))));
  }

  // `extra` replaces the default list instead of adding to it, so a caller that wants another
  // option must repeat --yes.
  ChildResult RunJob(const std::vector<std::string>& extra = {"--yes"},
                     const std::string& program = e2e::ProgramPath(),
                     const e2e::ChildOptions& options = {}) {
    return e2e::RunChild(e2e::JobCommand(program, from(), to(), kDate, extra), options);
  }

  // Status 1, no sanitizer report, no success message, and `messages` on
  // standard error in this order.
  static void ExpectStopped(const ChildResult& run, const std::vector<std::string>& messages) {
    EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
    EXPECT_EQ(run.err.find(kSuccess), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
    // The search goes on after the end of the last match, so one piece of text cannot satisfy two
    // messages. A missing message leaves the position alone, and the later ones are still looked
    // for.
    std::size_t at = 0;
    for (const std::string& message : messages) {
      const std::size_t found = run.err.find(message, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << message << "\n"
                                          << run.Describe();
      if (found != std::string::npos)
        at = found + message.size();
    }
  }

  // Status 0 after `lines`, and the new base passes the independent check.
  void ExpectSucceeded(const ChildResult& run, const std::vector<std::string>& lines) {
    EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
    EXPECT_NE(run.err.find(kSuccess), std::string::npos) << run.Describe();
    for (const std::string& line : lines)
      EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.Describe();
    // The check compares the target with the existing base, so from() must still hold the base
    // that was rolled up. Unlike in ExpectStopped, the order of `lines` is not checked.
    const ChildResult check = e2e::CheckRollUp(from(), to(), kDate);
    EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  }

  static e2e::ScratchDir* pristine_;
  static bool made_;
  e2e::ScratchDir scratch_;
};

e2e::ScratchDir* UntrustedBaseTest::pristine_ = nullptr;
bool UntrustedBaseTest::made_ = false;

struct DamageCase {
  const char* name;
  const char* file;
  std::function<std::string(std::string)> damage;
  // Without the closing kCannotOpenBase, which the test appends to each case.
  std::vector<std::string> messages;
};

TEST_F(UntrustedBaseTest, ValuesThatCannotBeRightStopTheJobNamingTheRecord) {
  const DamageCase cases[] = {
      {"a day that no month has",
       "ZEBOPER.DBF",
       [](std::string dbf) { return WithValue(dbf, 10, "OPDATE", "19990631"); },
       {"Поврежден файл данных таблицы\nOPERS\nЗапись 10, поле OPDATE: \"19990631\"!"}},
      {"a thirteenth month",
       "ZEBOPER.DBF",
       [](std::string dbf) { return WithValue(dbf, 250, "OPDATE", "19991340"); },
       {"Поврежден файл данных таблицы\nOPERS\nЗапись 250, поле OPDATE: \"19991340\"!"}},
      {"a letter in a date",
       "ZEBOPER.DBF",
       [](std::string dbf) { return WithValue(dbf, 1, "OPDATE", "1999O615"); },
       {"Запись 1, поле OPDATE: \"1999O615\"!"}},
      {"a letter in an amount",
       "ZEBOPER.DBF",
       [](std::string dbf) { return WithValue(dbf, 7, "OPSUM", "12x45.00"); },
       {"Поврежден файл данных таблицы\nOPERS\nЗапись 7, поле OPSUM: \"           12x45.00\"!"}},
      {"a header one record short",
       "ZEBOPER.DBF",
       [](std::string dbf) { return WithRecordCount(dbf, 299); },
       {"Поврежден файл данных таблицы\nOPERS\nЗаписей в заголовке: 299, в файле: 300!"}},
      {"a system record marked deleted",
       "ZEBSYS1.DBF",
       [](std::string dbf) { return WithRecordDeleted(dbf, 1); },
       {"Поврежден файл данных таблицы\nSYS1"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh();
    Change(c.file, c.damage);
    // Taken after the damage, so a difference later can come only from the run.
    const DirectoryFiles before = e2e::ReadDirectoryFiles(from());

    const ChildResult run = RunJob();

    std::vector<std::string> messages = c.messages;
    messages.push_back(kCannotOpenBase);
    ExpectStopped(run, messages);
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
  }
}

TEST_F(UntrustedBaseTest, AnIndexOfOtherDataIsNeverTrusted) {
  // The chart's records reordered under its old index: every key count
  // agrees, but the records the index names carry other keys.
  Change("ZEBACC.DBF", WithRecordsReversed);
  // The message is cut off before the record number, so the test does not depend on which mismatch
  // is met first.
  ExpectStopped(RunJob(), {"Ошибка открытия индексного файла таблицы\nACCOUNTS\nЗапись "});

  // The totals index of another base lists other records: it is rebuilt
  // from this base's totals before they are read.
  Refresh();
  fs::copy_file(pristine_->Sub("other") + "/ZEBTOT.CDX", BaseFile("ZEBTOT.CDX"),
                fs::copy_options::overwrite_existing);
  ExpectSucceeded(RunJob({"--yes", "--by-totals"}), {"Перестроение индекса таблицы TOTALS"});
}

TEST_F(UntrustedBaseTest, RepairsOfTheExistingBaseAreShownAsTheyHappen) {
  // Two kinds of repair: ACCOUNTS keeps its data and loses its index, while JOURNALS loses both
  // files and must be created.
  fs::remove(BaseFile("ZEBACC.CDX"));
  fs::remove(BaseFile("ZEBJOUR.DBF"));
  fs::remove(BaseFile("ZEBJOUR.CDX"));
  ExpectSucceeded(RunJob(), {"Обработка:  Перестроение индекса таблицы ACCOUNTS",
                             "Обработка:  Создание отсутствующей таблицы JOURNALS"});
  const std::string log = e2e::ReadFile(to() + "/zebwrap.log");
  EXPECT_NE(log.find("Исправление: Перестроение индекса таблицы ACCOUNTS"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Исправление: Создание отсутствующей таблицы JOURNALS"), std::string::npos)
      << log;
}

TEST_F(UntrustedBaseTest, SymbolicLinksInTheTargetAreRefusedAndNothingIsWrittenThroughThem) {
  for (const char* name : {"ZEBACC.DBF", "ZEBSVPR.CDX", "zebwrap.run"}) {
    SCOPED_TRACE(name);
    Refresh();
    const std::string victim = scratch_.Sub("victim");
    fs::remove_all(victim);
    fs::create_directories(victim);
    e2e::WriteFile(victim + "/precious", "not to be overwritten");
    fs::create_directories(to());
    fs::create_symlink(victim + "/precious", to() + "/" + name);

    const ChildResult run = RunJob();

    ExpectStopped(run,
                  {"В каталоге нельзя использовать символическую ссылку: " + to() + "/" + name});
    EXPECT_EQ(e2e::ReadFile(victim + "/precious"), "not to be overwritten");
    EXPECT_EQ(e2e::ReadDirectoryFiles(victim).size(), 1u);
    // Counts directory entries, the planted link among them, without reading through it; 1 means
    // the job added nothing, not even a log.
    const auto entries = std::distance(fs::directory_iterator(to()), fs::directory_iterator());
    EXPECT_EQ(entries, 1) << "the job wrote into the target";
  }
}

// The program directory with line `line` (from 1) of its dictionary
// replaced by what `change` makes of it.
std::string ProgramWithDictionaryLine(const std::string& dir, int line,
                                      const std::function<std::string(std::string)>& change) {
  const std::string program = e2e::CopyProgramTo(dir);
  std::string dictionary = e2e::ReadFile(dir + "/zebwrap.dd");
  std::size_t start = 0;
  // Skips line - 1 newlines to reach the start of the line. The newline that ends it stays outside
  // the replaced range, so the following lines keep their numbers.
  for (int n = 1; n < line; ++n)
    start = dictionary.find('\n', start) + 1;
  const std::size_t end = dictionary.find('\n', start);
  dictionary.replace(start, end - start, change(dictionary.substr(start, end - start)));
  e2e::WriteFile(dir + "/zebwrap.dd", dictionary);
  return program;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(UntrustedBaseTest, TheDictionaryPlacesNoTableOutsideTheBaseAndItsKeysMustParse) {
  struct LineCase {
    const char* name;
    // Both the line that is edited and the number the error message must name.
    int line;
    std::string from;
    std::string to;
  };
  const LineCase cases[] = {
      {"a file name that climbs out of the base", 93, "|ZEBSVPR|", "|../../victim/ZEBSVPR|"},
      {"a file name with a directory", 93, "|ZEBSVPR|", "|sub/ZEBSVPR|"},
      {"a key with an unknown function", 98, "TPCODE{TPCODE}", "TPCODE{UPPR(TPCODE)}"},
      {"a key naming no column", 98, "TPCODE{TPCODE}", "TPCODE{TPKODE}"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh();
    e2e::ScratchDir programDir;
    // Set by the callback when the line holds the expected text. Replaced returns text without a
    // match unchanged, so without this check a shifted dictionary would leave the case testing an
    // intact one.
    bool changed = false;
    const std::string program =
        ProgramWithDictionaryLine(programDir.path(), c.line, [&](std::string text) {
          changed = text.find(c.from) != std::string::npos;
          return Replaced(text, c.from, c.to);
        });
    ASSERT_TRUE(changed) << "line " << c.line << " of the dictionary holds no " << c.from;
    const DirectoryFiles before = e2e::ReadDirectoryFiles(from());

    const ChildResult run = RunJob({"--yes"}, program);

    ExpectStopped(run, {"DD Error", "zebwrap.dd - line # " + std::to_string(c.line),
                        "Ошибка в словаре Базы Данных!", kCannotOpenBase});
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
    // Two steps up from `old` or `new` lead beside the scratch directory, which is where
    // `../../victim` would put the table.
    EXPECT_FALSE(fs::exists(scratch_.path() + "/../victim")) << "a table was made outside";
  }
}

// A child process that holds a flock() on `path` until the test lets go.
class FlockHolder {
 public:
  // The child takes the lock and reports 'y' or 'n' through `ready`; the constructor waits for
  // that byte, so held() is settled once it returns. The child then blocks on `release` until the
  // destructor closes the other end. If a pipe or the fork fails, held() stays false.
  FlockHolder(const std::string& path, int operation) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      // LOCK_NB makes a lock held elsewhere an 'n' at once instead of a wait that would hang the
      // constructor too.
      const char said = fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &said, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char said = 'n';
    held_ = ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
  }
  ~FlockHolder() {
    // Closing comes first: the child ends on that end of file, and waiting before it would never
    // return. Once waitpid returns, the child is gone and its lock with it.
    if (release_ >= 0)
      ::close(release_);
    if (pid_ > 0)
      ::waitpid(pid_, nullptr, 0);
  }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

TEST_F(UntrustedBaseTest, ASecondJobIntoTheSameTargetRefuses) {
  // The target must exist before the lock, since the holder opens it and does not create it.
  fs::create_directories(to());
  {
    // Another job's hold on the target.
    FlockHolder job(to(), LOCK_EX);
    ASSERT_TRUE(job.held());
    ExpectStopped(RunJob(), {"Каталог используется другой программой свертки: " + to()});
    EXPECT_EQ(e2e::ReadDirectoryFiles(to()).size(), 0u) << "the job wrote into the target";
  }
  // Two real jobs at once: each one either builds the base or refuses.
  ChildResult runs[2];
  std::vector<std::string> command =
      e2e::JobCommand(e2e::ProgramPath(), from(), to(), kDate, {"--yes"});
  // The second job gets its own copy of the base, so the two compete for the target alone and not
  // for the existing base.
  const std::string other = scratch_.Sub("old-2");
  fs::copy(from(), other, fs::copy_options::recursive);
  std::vector<std::string> second =
      e2e::JobCommand(e2e::ProgramPath(), other, to(), kDate, {"--yes"});
  std::thread racer([&] { runs[1] = e2e::RunChild(second); });
  runs[0] = e2e::RunChild(command);
  racer.join();
  // Both may succeed, if one job ends before the other reaches the target, so the test does not
  // demand a refusal. Two refusals would leave no finished base for the check below.
  for (const ChildResult& run : runs) {
    const bool succeeded = run.exited && run.status == 0;
    const bool refused =
        run.exited && run.status == 1 &&
        run.err.find("Каталог используется другой программой свертки") != std::string::npos;
    EXPECT_TRUE(succeeded || refused) << run.Describe();
  }
  // from() serves whichever job won, because the other base is a copy of it.
  const ChildResult check = e2e::CheckRollUp(from(), to(), kDate);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
}

TEST_F(UntrustedBaseTest, AnotherProgramsWholeFileLockIsSeen) {
  for (const int operation : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(operation == LOCK_EX ? "exclusive" : "shared");
    // Declared inside the loop, so the exclusive lock is released before the shared one is taken.
    FlockHolder program(BaseFile("ZEBOPER.DBF"), operation);
    ASSERT_TRUE(program.held());
    const DirectoryFiles before = e2e::ReadDirectoryFiles(from());
    ExpectStopped(RunJob(), {"Ошибка доступа к таблице!\nOPERS", kCannotOpenBase});
    EXPECT_TRUE(e2e::ReadDirectoryFiles(from()) == before) << "the existing base was changed";
  }
}

TEST_F(UntrustedBaseTest, TheExistingBaseIsHeldWhileItsFilesAreCopied) {
  // Starts false, so the test also fails if the pause never happens and the callback is not run.
  bool othersRefused = false;
  std::string holderSaid;
  e2e::ChildOptions options;
  // The job waits in the line of the first file it copies.
  options.pauseAtText = "Копирование: ";
  options.whilePaused = [&] {
    // Another job (here the engine, opening the base exclusively) would
    // refill the work tables now if the base were let go.
    e2e::BaseHolder other;
    othersRefused = !other.Start(from(), "exclusive", {13}, &holderSaid);
  };

  const ChildResult run = RunJob({"--yes"}, e2e::ProgramPath(), options);

  EXPECT_TRUE(othersRefused) << "another program opened the base while the job copied it";
  ExpectSucceeded(run, {});
}

}  // namespace
