// Cases that once ended in a success over a wrong base, in a stop that every
// later run repeated, in a write where the job must not write, or in a
// message that named the wrong cause. Through the built program in batch
// mode on a generated base of 5,000 operations (seed 7). Every case asserts
// the message and the exit status, that the existing base is unchanged apart
// from its work tables, its run counter and the repairs the run showed, and
// that a target the job stopped in after writing stays marked unfinished
// (or, when the job stopped before it wrote, that no target was made).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;
using e2e::ChildResult;
using e2e::DirectoryFiles;

namespace {

constexpr const char* kDate = "01.07.1999";
constexpr const char* kSuccess = "Перенос информации завершен успешно";
constexpr const char* kCannotOpenBase = "Нет возможности открыть существующую информационную базу!";
constexpr const char* kOpeningNewBase = "Открытие новой информационной базы";
constexpr const char* kMark = "zebwrap.run";

uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<uint32_t>(Le16(bytes, at)) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

// The data file's bytes with column `name` of record `record` (from 1) set
// to `text` (right-aligned in the column).
std::string WithValue(std::string dbf, int record, const std::string& name,
                      const std::string& text) {
  std::size_t offset = 1;
  for (std::size_t at = 32; at + 32 <= dbf.size() && dbf[at] != '\r'; at += 32) {
    const std::size_t length = static_cast<unsigned char>(dbf[at + 16]);
    if (std::string(dbf.substr(at, 11).c_str()) == name) {
      const std::size_t start =
          Le16(dbf, 8) + static_cast<std::size_t>(record - 1) * Le16(dbf, 10) + offset;
      std::string value = text;
      value.insert(0, length > value.size() ? length - value.size() : 0, ' ');
      dbf.replace(start, length, value.substr(0, length));
      return dbf;
    }
    offset += length;
  }
  ADD_FAILURE() << "no column " << name;
  return dbf;
}

// The offsets of the key bytes that the leaf pages of a compound index hold
// (compact leaves keep their keys at the end of the page, below the free
// space), the tag directory's leaf left out.
std::vector<std::size_t> KeyBytesOfLeaves(const std::string& cdx) {
  std::vector<std::size_t> bytes;
  constexpr std::size_t kPage = 512;
  if (cdx.size() < 1024)
    return bytes;
  const std::size_t directoryRoot = Le32(cdx, 0);
  for (std::size_t page = 1024; page + kPage <= cdx.size(); page += kPage) {
    const uint16_t attribute = Le16(cdx, page);
    if ((attribute != 2 && attribute != 3) || page == directoryRoot)
      continue;
    const std::size_t count = Le16(cdx, page + 2);
    const std::size_t free = Le16(cdx, page + 12);
    const std::size_t perEntry = static_cast<unsigned char>(cdx[page + 23]);
    const std::size_t used = 24 + free + count * perEntry;
    if (count == 0 || perEntry == 0 || used >= kPage)
      continue;
    for (std::size_t at = page + used; at < page + kPage; ++at)
      bytes.push_back(at);
  }
  return bytes;
}

bool IsWorkTableFile(std::string name) {
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "zebwrap.dbf" || name == "zebwrap.cdx" || name == "zebentr.dbf" ||
         name == "zebentr.cdx";
}

// Runs `command` on `path`; true when it succeeded (chattr on a filesystem
// that has no such attribute fails).
bool Chattr(const std::string& flag, const std::string& path) {
  const ChildResult run = e2e::RunChild({"/usr/bin/chattr", flag, path});
  return run.exited && run.status == 0;
}

class WrongOutcomesTest : public ::testing::Test {
 public:
  std::string from() const { return scratch_.Sub("old"); }
  std::string to() const { return scratch_.Sub("new"); }
  std::string BaseFile(const std::string& name) const { return from() + "/" + name; }
  void Change(const std::string& name, const std::function<std::string(std::string)>& damage) {
    e2e::WriteFile(BaseFile(name), damage(e2e::ReadFile(BaseFile(name))));
    before_ = e2e::ReadDirectoryFiles(from());
  }

 protected:
  static void SetUpTestSuite() {
    pristine_ = new e2e::ScratchDir;
    std::string why;
    made_ = e2e::MakeSampleBase(pristine_->Sub("base"), {"--operations", "5000", "--seed", "7"},
                                &why) &&
            e2e::MakeSampleBase(
                pristine_->Sub("removed"),
                {"--operations", "2000", "--seed", "8", "--removed-before", "15.04.1999"}, &why);
    if (!made_)
      std::fprintf(stderr, "%s\n", why.c_str());
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(made_) << "the sample bases could not be generated";
    Refresh();
  }

  // A fresh copy of a pristine base, no target, and the base's bytes.
  void Refresh(const std::string& pristine = "base") {
    fs::remove_all(from());
    fs::remove_all(to());
    fs::copy(pristine_->Sub(pristine), from(), fs::copy_options::recursive);
    before_ = e2e::ReadDirectoryFiles(from());
  }

  // The batch job of JobCommand; `set` gives other values to its options.
  ChildResult RunJob(const std::vector<std::string>& extra = {"--yes"},
                     const std::string& date = kDate, const e2e::ChildOptions& options = {},
                     const std::vector<std::pair<std::string, std::string>>& set = {}) {
    std::vector<std::string> command =
        e2e::JobCommand(e2e::ProgramPath(), from(), to(), date, extra);
    for (const auto& [option, value] : set) {
      for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        if (command[i] == option)
          command[i + 1] = value;
      }
    }
    return e2e::RunChild(command, options);
  }

  // Status 1, no sanitizer report, no success message, and `messages` on
  // standard error in this order.
  static void ExpectStopped(const ChildResult& run, const std::vector<std::string>& messages) {
    EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
    EXPECT_EQ(run.err.find(kSuccess), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.Describe();
    std::size_t at = 0;
    for (const std::string& message : messages) {
      const std::size_t found = run.err.find(message, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << message << "\n"
                                          << run.Describe();
      if (found != std::string::npos)
        at = found + message.size();
    }
  }

  // Status 0, every one of `lines` among the repairs of the existing base
  // (shown before the new base is opened), and a new base that the
  // independent check accepts.
  void ExpectSucceeded(const ChildResult& run, const std::vector<std::string>& lines,
                       const std::string& date = kDate) {
    EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
    EXPECT_NE(run.err.find(kSuccess), std::string::npos) << run.Describe();
    const std::string existing = run.err.substr(0, run.err.find(kOpeningNewBase));
    for (const std::string& line : lines)
      EXPECT_NE(existing.find(line), std::string::npos) << line << "\n" << run.Describe();
    const ChildResult check = e2e::CheckRollUp(from(), to(), date);
    EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
    EXPECT_TRUE(e2e::FindFileNoCase(to(), kMark).empty()) << "the finished base is still marked";
  }

  // The existing base as before the run, apart from its work tables, its
  // run counter and the files in `repaired` (each of which the run showed
  // it repaired).
  void ExpectBaseKept(const std::set<std::string>& repaired = {}) const {
    const DirectoryFiles after = e2e::ReadDirectoryFiles(from());
    for (const auto& [name, bytes] : before_) {
      SCOPED_TRACE(name);
      if (IsWorkTableFile(name) || repaired.count(name) == 1)
        continue;
      ASSERT_EQ(after.count(name), 1u) << "removed";
      if (name == "ZEBSYS0.DBF") {
        EXPECT_EQ(e2e::DbfWithout(after.at(name), {"SYSRUNS"}),
                  e2e::DbfWithout(bytes, {"SYSRUNS"}));
        EXPECT_EQ(e2e::DbfColumnText(after.at(name), "SYSRUNS", 1), "    0");
      } else {
        EXPECT_TRUE(after.at(name) == bytes) << "changed";
      }
    }
    for (const auto& entry : after) {
      EXPECT_TRUE(before_.count(entry.first) == 1 || IsWorkTableFile(entry.first))
          << "new file " << entry.first;
    }
  }

  // A job that stopped before it wrote into a target that was not there
  // left none.
  void ExpectNoTarget() const { EXPECT_FALSE(fs::exists(to())) << "the target was made"; }

  static e2e::ScratchDir* pristine_;
  static bool made_;
  e2e::ScratchDir scratch_;
  DirectoryFiles before_;
};

e2e::ScratchDir* WrongOutcomesTest::pristine_ = nullptr;
bool WrongOutcomesTest::made_ = false;

// A key of a small look-up table's index that differs from its record, with
// the order and the counts of the index intact, once made account 71 lose
// its subconto balances. Every key of those indexes is checked as the base
// is opened, and such an index stops the job naming the record.
TEST_F(WrongOutcomesTest, AKeyThatDiffersFromItsRecordInASmallIndexStopsTheJob) {
  struct KeyDamage {
    const char* table;
    const char* file;
    // The byte changed, and its new value; 0: the first key byte of the
    // first leaf, changed by one.
    std::size_t at;
    char value;
    const char* record;  // the record named
  };
  const KeyDamage cases[] = {
      {"ACCOUNTS", "ZEBACC.CDX", 3039, '3', "23"},  // record 23's key "71" reads "73"
      {"ACCOUNTS", "ZEBACC.CDX", 0, 0, ""},
      {"SUBCONTO", "ZEBSUBK.CDX", 0, 0, ""},
      {"JOURNALS", "ZEBJOUR.CDX", 0, 0, ""},
  };
  for (const KeyDamage& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " byte " + std::to_string(c.at));
    Refresh();
    std::string cdx = e2e::ReadFile(BaseFile(c.file));
    std::size_t at = c.at;
    char value = c.value;
    if (at == 0) {
      const std::vector<std::size_t> keys = KeyBytesOfLeaves(cdx);
      ASSERT_FALSE(keys.empty()) << "no key bytes found";
      at = keys.front();
      value = static_cast<char>(cdx[at] ^ 1);
    } else {
      ASSERT_EQ(cdx[at], '1') << "the generator no longer puts the key of account 71 there";
    }
    cdx[at] = value;
    Change(c.file, [&](std::string) { return cdx; });

    const ChildResult run = RunJob();

    ExpectStopped(run, {std::string("Ошибка открытия индексного файла таблицы\n") + c.table +
                            "\nЗапись " + c.record,
                        " не соответствует индексу!", kCannotOpenBase});
    ExpectBaseKept();
    ExpectNoTarget();
  }
}

// An operation without a date once dropped out of both the balances and
// the carried journal.
TEST_F(WrongOutcomesTest, ABlankOperationDateIsDamageOfTheJournal) {
  Change("ZEBOPER.DBF",
         [](std::string dbf) { return WithValue(std::move(dbf), 2844, "OPDATE", "        "); });

  const ChildResult run = RunJob();

  ExpectStopped(run,
                {"Поврежден файл данных таблицы\nOPERS\nЗапись 2844, поле OPDATE: \"        \"!",
                 kCannotOpenBase});
  ExpectBaseKept();
  ExpectNoTarget();
}

// A version byte that promises columns or files the base lacks: FoxPro's
// memo flag without the memo file was once taken, and carried into the new
// base that other xBase programs then could not open.
TEST_F(WrongOutcomesTest, VersionBytesThatPromiseWhatTheTableLacksAreRefused) {
  for (const char version : {'\xf5', '\x83', '\x8b', '\x30'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(version)));
    Refresh();
    Change("ZEBOPER.DBF", [&](std::string dbf) {
      dbf[0] = version;
      return dbf;
    });

    const ChildResult run = RunJob();

    ExpectStopped(run, {"Поврежден файл данных таблицы\nOPERS", kCannotOpenBase});
    ExpectBaseKept();
    ExpectNoTarget();
  }
}

// A repeat roll-up killed once its old opening balances were removed left a
// base whose date nobody knew: a repeat at an earlier date was then taken,
// and the operations between the two dates were lost. A repeat run is
// marked unfinished with its date until it ends.
TEST_F(WrongOutcomesTest, AKilledRepeatIsMadeAgainAtItsOwnDateOnly) {
  ExpectSucceeded(RunJob(), {});
  e2e::ChildOptions kill;
  kill.killAtText = "Запись входящих остатков: ";
  const ChildResult killed = RunJob({"--yes"}, kDate, kill);
  ASSERT_TRUE(killed.killedByTest && killed.signalled && killed.signal == SIGKILL)
      << killed.Describe();
  ASSERT_NE(killed.err.find("повторная свертка"), std::string::npos) << killed.Describe();
  const std::string mark = e2e::FindFileNoCase(to(), kMark);
  ASSERT_FALSE(mark.empty()) << "the repeat run left no mark";
  const DirectoryFiles target = e2e::ReadDirectoryFiles(to());

  const ChildResult earlier = RunJob({"--yes"}, "01.04.1999");

  ExpectStopped(earlier, {"Информационная база в выбранном каталоге свернута на 01.07.1999! "
                          "Повторная свертка на 01.04.1999 невозможна!"});
  EXPECT_TRUE(e2e::ReadDirectoryFiles(to()) == target) << "the refused run changed the target";
  ExpectBaseKept();

  const ChildResult again = RunJob();

  EXPECT_NE(again.err.find("Свертка остатков в выбранный каталог не была завершена!"),
            std::string::npos)
      << again.Describe();
  ExpectSucceeded(again, {});
  ExpectBaseKept();
}

// A rolled-up base's totals of the quarters before its opening balances
// are carried history: by totals at an earlier date, the opening balances
// were counted as later operations and most balances came out wrong.
TEST_F(WrongOutcomesTest, ByTotalsBeforeARolledUpBasesOwnDateIsRefused) {
  const std::string rolled = scratch_.Sub("rolled");
  const ChildResult first =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from(), rolled, "01.01.1999", {"--yes"}));
  ASSERT_TRUE(first.exited && first.status == 0) << first.Describe();
  fs::remove_all(from());
  fs::copy(rolled, from(), fs::copy_options::recursive);
  before_ = e2e::ReadDirectoryFiles(from());

  const ChildResult run = RunJob({"--yes", "--by-totals"}, "01.10.1998");

  ExpectStopped(run, {"Информационная база свернута на 01.01.1999! Свертка по итогам на "
                      "01.10.1998 невозможна!"});
  ExpectBaseKept({"zebwrap.log", "zebwrap-report.html", "zebwrap-report.csv"});
  ExpectNoTarget();
}

// A tmpfs of `bytes` at `dir`, unmounted at the end.
class SmallFilesystem {
 public:
  SmallFilesystem(const std::string& dir, std::size_t bytes) : dir_(dir) {
    fs::create_directories(dir);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallFilesystem() {
    if (mounted_ && ::umount(dir_.c_str()) != 0)
      ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  bool Resize(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   options.c_str()) == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The records a data file's header counts against those its length holds.
void ExpectCountNotAheadOfRecords(const std::string& path) {
  const std::string dbf = e2e::ReadFile(path);
  if (dbf.size() < 12)
    return;  // no header: the next run starts the work table afresh
  const uint64_t counted = Le32(dbf, 4);
  const uint64_t header = Le16(dbf, 8);
  const uint64_t length = Le16(dbf, 10);
  const uint64_t inFile = dbf.size() > header && length > 0 ? (dbf.size() - header) / length : 0;
  EXPECT_LE(counted, inFile) << path << " counts records the file does not hold";
}

// A full disk under the existing base once left the work table with a
// header count ahead of its records, and every later run stopped at it.
TEST_F(WrongOutcomesTest, AFullDiskUnderTheExistingBaseLeavesAWorkTableTheNextRunRepairs) {
  std::size_t baseBytes = 0;
  for (const auto& [name, bytes] : before_)
    baseBytes += (bytes.size() + 4095) / 4096 * 4096;
  int stopped = 0;
  for (std::size_t free = 4096; free <= 40960; free += 4096) {
    SCOPED_TRACE(std::to_string(free) + " bytes free");
    const std::string mountPoint = scratch_.Sub("small-" + std::to_string(free));
    SmallFilesystem small(mountPoint, baseBytes + free);
    if (!small.mounted())
      GTEST_SKIP() << "mounting a tmpfs needs root with CAP_SYS_ADMIN";
    const std::string base = mountPoint + "/old";
    fs::copy(pristine_->Sub("base"), base, fs::copy_options::recursive);
    const DirectoryFiles original = e2e::ReadDirectoryFiles(base);
    const auto command = e2e::JobCommand(e2e::ProgramPath(), base, to(), kDate, {"--yes"});

    const ChildResult full = e2e::RunChild(command);

    if (full.exited && full.status == 0) {
      fs::remove_all(to());
      continue;  // room enough at this point
    }
    ++stopped;
    ExpectStopped(full, {});
    ExpectCountNotAheadOfRecords(base + "/" + e2e::FindFileNoCase(base, "zebwrap.dbf"));
    if (!e2e::FindFileNoCase(base, "ZEBENTR.DBF").empty())
      ExpectCountNotAheadOfRecords(base + "/" + e2e::FindFileNoCase(base, "ZEBENTR.DBF"));
    ASSERT_TRUE(small.Resize(baseBytes + (8u << 20)));

    const ChildResult next = e2e::RunChild(command);

    EXPECT_TRUE(next.exited && next.status == 0) << next.Describe();
    const ChildResult check = e2e::CheckRollUp(base, to(), kDate);
    EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
    const DirectoryFiles after = e2e::ReadDirectoryFiles(base);
    for (const auto& [name, bytes] : original) {
      if (!IsWorkTableFile(name) && name != "ZEBSYS0.DBF") {
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name << " changed";
      }
    }
    fs::remove_all(to());
  }
  EXPECT_GT(stopped, 0) << "no fill point filled the disk";
}

// An index whose first tag header lost its expressions was rebuilt again
// and again and never opened; deleting the file by hand was the only way
// out. The rebuild writes a new index in place of the damaged file, and
// when it cannot, the message says why.
TEST_F(WrongOutcomesTest, ADamagedIndexIsWrittenAnewOrTheMessageSaysWhy) {
  Change("ZEBACC.CDX", [](std::string cdx) {
    cdx.replace(1536, 512, std::string(512, '\0'));
    return cdx;
  });
  const std::string damaged = e2e::ReadFile(BaseFile("ZEBACC.CDX"));
  if (Chattr("+i", BaseFile("ZEBACC.CDX"))) {
    const ChildResult refused = RunJob();
    Chattr("-i", BaseFile("ZEBACC.CDX"));
    ExpectStopped(refused, {"Перестроение индекса таблицы ACCOUNTS",
                            "Нет возможности перестроить индекс таблицы ACCOUNTS: нет права "
                            "записи в " +
                                BaseFile("ZEBACC.CDX") + "!",
                            kCannotOpenBase});
    ExpectBaseKept();
    ExpectNoTarget();
  } else {
    std::fprintf(stderr, "chattr +i is not available here: the refused rebuild is not tried\n");
  }

  const ChildResult run = RunJob();

  ExpectSucceeded(run, {"Перестроение индекса таблицы ACCOUNTS"});
  ExpectBaseKept({"ZEBACC.CDX"});
  EXPECT_NE(e2e::ReadFile(BaseFile("ZEBACC.CDX")), damaged);
}

// Hard links: the program's own files in the target and in the existing
// base once were written through a link into a file outside both bases.
TEST_F(WrongOutcomesTest, HardLinkedFilesOfTheProgramAreReplacedNeverWrittenThrough) {
  ExpectSucceeded(RunJob(), {});
  const std::string outside = scratch_.Sub("outside");
  fs::create_directories(outside);
  // Every file of the program's own, in the target and in the existing
  // base, made another name of a file outside, and a damaged index of the
  // existing base besides.
  struct Link {
    std::string path;
    std::string outsideFile;
  };
  std::vector<Link> links;
  auto link = [&](const std::string& path) {
    const std::string file = outside + "/" + fs::path(path).filename().string();
    e2e::WriteFile(file, "outside: " + path + "\n");
    fs::remove(path);
    fs::create_hard_link(file, path);
    links.push_back({path, file});
  };
  for (const char* name : {"zebwrap-report.csv", "zebwrap-report.html", "zebwrap.log", kMark})
    link(to() + "/" + name);
  for (const char* name : {"zebwrap.dbf", "zebwrap.cdx"})
    link(BaseFile(name));
  Change("ZEBACC.CDX", [](std::string cdx) {
    cdx.replace(1536, 512, std::string(512, '\0'));
    return cdx;
  });
  const std::string damaged = outside + "/ZEBACC.CDX";
  fs::copy_file(BaseFile("ZEBACC.CDX"), damaged);
  fs::remove(BaseFile("ZEBACC.CDX"));
  fs::create_hard_link(damaged, BaseFile("ZEBACC.CDX"));
  const std::string damagedBytes = e2e::ReadFile(damaged);
  before_ = e2e::ReadDirectoryFiles(from());

  // The mark makes this a rebuild of an unfinished base: every file of the
  // target is written again.
  const ChildResult run = RunJob();

  ExpectSucceeded(run, {"Перестроение индекса таблицы ACCOUNTS"});
  ExpectBaseKept({"ZEBACC.CDX"});
  for (const Link& l : links) {
    SCOPED_TRACE(l.path);
    EXPECT_EQ(e2e::ReadFile(l.outsideFile), "outside: " + l.path + "\n");
    struct stat info {};
    if (::lstat(l.path.c_str(), &info) == 0) {
      EXPECT_EQ(info.st_nlink, 1u) << "still a link";
    }
  }
  EXPECT_EQ(e2e::ReadFile(damaged), damagedBytes) << "the repair wrote through the link";

  // Files written in place, where a new file cannot stand for the old one:
  // the system record of the existing base, the journal of a target a
  // repeat roll-up writes into.
  for (const std::string& path : {BaseFile("ZEBSYS0.DBF"), to() + "/ZEBOPER.DBF"}) {
    SCOPED_TRACE(path);
    const std::string file = outside + "/in-place";
    fs::remove(file);
    fs::create_hard_link(path, file);
    before_ = e2e::ReadDirectoryFiles(from());
    const DirectoryFiles target = e2e::ReadDirectoryFiles(to());
    const std::string bytes = e2e::ReadFile(file);

    const ChildResult refused = RunJob();

    ExpectStopped(refused, {"Нельзя изменять файл с несколькими жесткими ссылками: " + path});
    EXPECT_EQ(e2e::ReadFile(file), bytes);
    ExpectBaseKept();
    const DirectoryFiles targetAfter = e2e::ReadDirectoryFiles(to());
    for (const auto& [name, contents] : target) {
      if (name != "zebwrap.log" && name != kMark) {
        EXPECT_TRUE(targetAfter.count(name) == 1 && targetAfter.at(name) == contents) << name;
      }
    }
    fs::remove(file);
  }
}

// Refusals that the job decides once it has read the existing base once
// made an empty target directory when it was absent.
TEST_F(WrongOutcomesTest, RefusalsAfterTheBaseIsReadMakeNoTarget) {
  struct Refusal {
    const char* name;
    const char* pristine;
    std::vector<std::string> extra;
    const char* date;
    std::vector<std::pair<std::string, std::string>> set;
    std::function<void(WrongOutcomesTest&)> prepare;
    std::string message;
  };
  const Refusal cases[] = {
      {"unknown account",
       "base",
       {"--yes"},
       kDate,
       {{"--account", "999"}},
       nullptr,
       "Счет 999 отсутствует в плане счетов!"},
      {"blank account",
       "base",
       {"--yes"},
       kDate,
       {{"--account", ""}},
       nullptr,
       "Не указан счет для проводок входящих остатков!"},
      // Records 14 and 16 debit account 51 and credit two other accounts:
      // 51's balance outgrows the journal's amount column, but not the work
      // table's, and theirs fit both.
      {"balance too large",
       "base",
       {"--yes"},
       kDate,
       {{"--divisor", "0"}},
       [](WrongOutcomesTest& t) {
         t.Change("ZEBOPER.DBF", [](std::string dbf) {
           for (int record : {14, 16}) {
             EXPECT_EQ(e2e::DbfColumnText(dbf, "OPDEBIT", record).substr(0, 3), "51 ");
             dbf = WithValue(std::move(dbf), record, "OPSUM", "6000000000000000.00");
           }
           return dbf;
         });
       },
       " по счету 51 не помещается в проводку!"},
      {"quarter's first operations removed",
       "removed",
       {"--yes", "--by-totals"},
       "01.05.1999",
       {},
       nullptr,
       "Операции квартала до даты свертки удалены! Свертка по итогам возможна на 01.04.1999!"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh(c.pristine);
    if (c.prepare)
      c.prepare(*this);

    const ChildResult run = RunJob(c.extra, c.date, {}, c.set);

    ExpectStopped(run, {c.message});
    ExpectBaseKept();
    ExpectNoTarget();
  }
}

// Messages that once named another cause than the one there was.
TEST_F(WrongOutcomesTest, MessagesNameWhatIsWrong) {
  // A target that is a file, or a link that leads round in a loop.
  e2e::WriteFile(to(), "a file, not a directory\n");
  ExpectStopped(RunJob(), {"Нет возможности создать каталог " + to()});
  fs::remove(to());
  fs::create_symlink(scratch_.Sub("loop-b"), to());
  fs::create_symlink(to(), scratch_.Sub("loop-b"));
  ExpectStopped(RunJob(), {"Нет возможности создать каталог " + to()});
  fs::remove(to());
  fs::remove(scratch_.Sub("loop-b"));
  ExpectBaseKept();

  // An existing base that cannot be written: the job must write its work
  // tables and its run counter there.
  for (const std::string& path : {from(), BaseFile("zebwrap.dbf")}) {
    SCOPED_TRACE(path);
    if (!Chattr("+i", path)) {
      std::fprintf(stderr, "chattr +i is not available here: %s is not tried\n", path.c_str());
      continue;
    }
    const ChildResult run = RunJob();
    Chattr("-i", path);
    ExpectStopped(run, {"Нет возможности записать в " + path + "\n" +
                        "Свертка записывает в каталог существующей информационной базы свои "
                        "рабочие таблицы (zebwrap.dbf, ZEBENTR.DBF) и счетчик запусков "
                        "(ZEBSYS0.DBF)!"});
    ExpectBaseKept();
    ExpectNoTarget();
  }

  // A symbolic link where the opening writes in the existing base.
  const std::string elsewhere = scratch_.Sub("elsewhere.cdx");
  fs::rename(BaseFile("zebwrap.cdx"), elsewhere);
  fs::create_symlink(elsewhere, BaseFile("zebwrap.cdx"));
  const std::string linked = e2e::ReadFile(elsewhere);
  ExpectStopped(RunJob(),
                {"В каталоге нельзя использовать символическую ссылку: " + BaseFile("zebwrap.cdx"),
                 kCannotOpenBase});
  EXPECT_EQ(e2e::ReadFile(elsewhere), linked);
  ExpectNoTarget();
  fs::remove(BaseFile("zebwrap.cdx"));
  fs::rename(elsewhere, BaseFile("zebwrap.cdx"));

  // A work table of an older layout is made anew as a shown repair, and the
  // pair then passes the check.
  Change("zebwrap.dbf", [](std::string dbf) {
    dbf[32] = 'Q';  // the first column renamed
    return dbf;
  });
  const ChildResult older = RunJob();
  ExpectSucceeded(older, {"Очистка рабочей таблицы BALANCES"});
  ExpectBaseKept();
  const ChildResult check = RunJob({"--check"});
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  fs::remove_all(to());

  // A base held by another roll-up while that one copies its files.
  e2e::WriteFile(BaseFile("ARCHIVE.TXT"), std::string(8 << 20, 'a'));
  before_ = e2e::ReadDirectoryFiles(from());
  ChildResult second;
  e2e::ChildOptions pause;
  pause.pauseAtText = "Копирование: ";
  pause.whilePaused = [&] {
    second = e2e::RunChild(
        e2e::JobCommand(e2e::ProgramPath(), from(), scratch_.Sub("second"), kDate, {"--yes"}));
  };
  const ChildResult first = RunJob({"--yes"}, kDate, pause);
  ExpectSucceeded(first, {});
  ExpectStopped(second, {"Ошибка доступа к таблице!\nSYS0", kCannotOpenBase});
  EXPECT_EQ(second.err.find("Код:"), std::string::npos) << second.Describe();
  EXPECT_FALSE(fs::exists(scratch_.Sub("second"))) << "the refused job made its target";
}

}  // namespace
