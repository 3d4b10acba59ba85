#include "rollup/run_rollup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

#include "model/base_globals.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "rollup/analyse_operations.h"
#include "rollup/balances_from_totals.h"
#include "rollup/base_files.h"
#include "rollup/close_information_base.h"
#include "rollup/denomination.h"
#include "rollup/empty_table.h"
#include "rollup/job_checks.h"
#include "rollup/live_records.h"
#include "rollup/new_base.h"
#include "rollup/opening_balances.h"
#include "rollup/preview.h"
#include "rollup/process_operations.h"
#include "rollup/roll_up_job.h"
#include "rollup/self_check.h"
#include "rollup/target_base.h"
#include "rollup/target_hold.h"
#include "runtime/code_page.h"
#include "runtime/file_replacement.h"
#include "runtime/string_table.h"
#include "xbase/file_names.h"

namespace {

constexpr std::string_view kBadDate = "Неверно указана дата!";
constexpr std::string_view kNoDirectory = "Не обнаружен каталог ";
constexpr std::string_view kCannotCreate = "Нет возможности создать каталог ";
constexpr std::string_view kRepeatQuestion =
    "В выбранном каталоге информационная база уже существует\n"
    "Будет выполняться повторная свертка остатков! Продолжить?";
constexpr std::string_view kRepeatFirstLine =
    "В выбранном каталоге информационная база уже существует";
constexpr std::string_view kRepeatSecondLine =
    "Будет выполняться повторная свертка остатков! Продолжить?";
constexpr std::string_view kByTotalsQuestion = "Свертка будет выполняться по остаткам! Продолжить?";
constexpr std::string_view kNoTotals = "Не рассчитаны итоги за период до ";
constexpr std::string_view kOpeningNewBase = "Открытие новой информационной базы";
constexpr const char* kOperationsFile = "zeboper.dbf";
constexpr std::string_view kUnfinishedQuestion =
    "Свертка остатков в выбранный каталог не была завершена!\n"
    "Она будет выполнена заново. Продолжить?";
constexpr std::string_view kCannotWrite = "Нет возможности записать в каталог ";
constexpr std::string_view kCannotRemove = "Нет возможности удалить файл ";
constexpr std::string_view kCannotOpenExisting =
    "Нет возможности открыть существующую информационную базу!";
constexpr std::string_view kSameDirectory =
    "Каталоги существующей и новой информационной базы совпадают!";
constexpr std::string_view kTargetInUse = "Каталог используется другой программой свертки: ";
constexpr std::string_view kLinkInTarget = "В каталоге нельзя использовать символическую ссылку: ";
constexpr std::string_view kLinkedFile = "Нельзя изменять файл с несколькими жесткими ссылками: ";
// Lies in the target while a new base is built there, from before the first
// file is carried over until the base is on disk: a run cut off in between
// (killed, power lost, disk full) leaves a base that must not be taken for a
// finished one, since a repeat roll-up would keep what that run had not yet
// deleted or denominated.
constexpr const char* kUnfinishedMark = "zebwrap.run";

// The wait cursor from the emptying of the work tables to every way out.
class WaitCursor {
 public:
  explicit WaitCursor(JobUi& ui) : ui_(ui) {}
  ~WaitCursor() {
    if (shown_) {
      ui_.EndWaitCursor();
    }
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void Show() {
    ui_.BeginWaitCursor();
    shown_ = true;
  }

 private:
  JobUi& ui_;
  bool shown_ = false;
};

std::string WithoutSeparator(const std::string& directory) {
  if (directory.size() > 1 && directory.back() == '/') {
    return directory.substr(0, directory.size() - 1);
  }
  return directory;
}

std::string DateText(CDate date) {
  return date.Format(CDate::DF_DD_MM_YYYY);
}

void Stop(JobUi& ui, std::string_view text) {
  ui.MessageBox(text);
}

// True when both paths name one directory, however they are spelled
// ("base", "base/", "./base", a symbolic link to it).
bool IsSameDirectory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory that holds `path` (no final "/").
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The target is a directory, or can be made one: nothing else has its name
// (a file, a link that leads nowhere or in a loop) and its parent is a
// directory. A missing target is made only when the job comes to write
// (MakeTarget), so that a job that stops before leaves no directory behind.
// A preview (`preview`) writes nothing there, and needs neither.
bool CheckDirectories(JobUi& ui, const std::string& pathFrom, const std::string& pathTo,
                      bool preview) {
  const std::string from = WithoutSeparator(pathFrom);
  if (!PathExists(from)) {
    Stop(ui, std::string(kNoDirectory) + from);
    return false;
  }
  const std::string to = WithoutSeparator(pathTo);
  // Building the new base would replace the files it is built from.
  if (IsSameDirectory(from, to)) {
    Stop(ui, kSameDirectory);
    return false;
  }
  if (!CheckHoldsBase(ui, from) || !CheckExistingBaseWritable(ui, from)) {
    return false;
  }
  const bool usable = !to.empty() && (PathExists(to) ? IsDirectory(to) : IsDirectory(ParentOf(to)));
  if (!preview && !usable) {
    Stop(ui, std::string(kCannotCreate) + to);
    return false;
  }
  return true;
}

enum class BaseToOpen {
  kExisting,  // the base rolled up
  kTarget,    // a base found in the target (a repeat roll-up)
  kBuilt,     // the new base, carried over into an empty target just now
};

// Points the dictionary at the base in `directory` and opens it; a failure
// names the base that could not be opened.
bool OpenBase(JobUi& ui, InformationBaseOpener& opener, const std::string& directory,
              BaseToOpen base) {
  theDictionary.SetAdmFilePath(directory.c_str());
  theDictionary.SetUserFilePath(directory.c_str());
  const bool existing = base == BaseToOpen::kExisting;
  if (base == BaseToOpen::kBuilt ? opener.OpenBuiltBase() : opener.OpenInformationBase()) {
    return true;
  }
  Stop(ui, existing ? std::string(kCannotOpenExisting)
                    : AnsiToUtf8(LoadText(IDS_CANNOT_OPEN_NEW_BASE)));
  return false;
}

// Steps 8 to 10 on the open existing base: the balances into table 13.
bool ComputeBalances(RollUpJob& job, WaitCursor& cursor) {
  job.ui.Repaint();
  cursor.Show();
  EmptyTable(*theDictionary.GetTable(kBalanceTable));
  EmptyTable(*theDictionary.GetTable(kEntryWorkTable));
  if (!AnalyseOperations(job)) {
    return false;
  }
  if (!job.wrap.ByTotals) {
    return ProcessOperations(job);
  }
  job.ui.ShowProgress("");
  if (!job.ui.AskYesNo(kByTotalsQuestion)) {
    return false;
  }
  const std::string stored = g_pSysRec0 ? g_pSysRec0->m_totalsPeriod : std::string();
  if (!(stored > std::string(job.values.balanceDate.Format(CDate::DF_PERIOD)))) {
    Stop(job.ui, std::string(kNoTotals) + job.values.rollUpDate.Format(CDate::DF_DD_MM_YY));
    return false;
  }
  // A base rolled up before holds no operations before its opening
  // balances: its totals of the quarters before them are carried history,
  // and its opening balances would be counted as operations after the
  // balance date.
  const CDate opening = job.openingBalancesDate;
  if (!opening.IsEmpty() && job.values.balanceDate < opening) {
    Stop(job.ui, "Информационная база свернута на " + DateText(opening + 1) +
                     "! Свертка по итогам на " + DateText(job.values.rollUpDate) + " невозможна!");
    return false;
  }
  const CDate quarterStart = job.values.balanceDate.BegOfQuarter();
  if (BalanceDateEndsQuarter(job.values)) {
    return BalancesFromTotals(job);
  }
  // The totals give the balance at the quarter's start; the journal must
  // hold the quarter's operations up to the balance date.
  if (job.earliestOperation.IsEmpty() || job.earliestOperation > quarterStart) {
    Stop(job.ui, "Операции квартала до даты свертки удалены! Свертка по итогам возможна на " +
                     DateText(quarterStart) + "!");
    return false;
  }
  return BalancesFromTotals(job) && ProcessOperations(job, quarterStart);
}

// Steps 14 to 17 on the open new base.
bool BuildNewBase(RollUpJob& job, const std::string& pathFrom) {
  if (!job.repeatRollUp) {
    if (job.wrap.LaterOperations) {
      DeleteOldOperationsAndPack(job);
    } else if (!RebuildConstants(pathFrom, job)) {
      return false;
    }
  }
  UpdateSystemRecord(job);
  WriteOpeningBalances(job);
  if (!job.repeatRollUp && job.values.divisor != 0) {
    if (!job.values.priceKindList.empty()) {
      DenominatePrices(job);
    }
    if (!job.values.parameterList.empty()) {
      DenominateParameters(job);
    }
  }
  return true;
}

void SyncDirectory(const std::string& directory) {
  const int dir = ::open(WithoutSeparator(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// A repeat roll-up writes the opening balances of its date again; at another
// date the earlier opening balances and the operations between the two
// dates would stay and count twice. False, after the refusal, when the
// base in the target is known to be rolled up at another date.
bool CheckRepeatDate(JobUi& ui, CDate found, CDate rollUpDate) {
  if (!found.IsEmpty() && found != rollUpDate) {
    Stop(ui, "Информационная база в выбранном каталоге свернута на " + DateText(found) +
                 "! Повторная свертка на " + DateText(rollUpDate) + " невозможна!");
    return false;
  }
  return true;
}

// False after the refusal, or after any answer but Yes to the question,
// which names the date of the base found.
bool AgreeToRepeat(JobUi& ui, const std::string& pathTo, CDate rollUpDate) {
  const CDate found = RolledUpDateOf(WithoutSeparator(pathTo));
  if (!CheckRepeatDate(ui, found, rollUpDate)) {
    return false;
  }
  if (found.IsEmpty()) {
    return ui.AskYesNoDefaultNo(kRepeatQuestion);
  }
  return ui.AskYesNoDefaultNo(std::string(kRepeatFirstLine) + ", свернутая на " + DateText(found) +
                              "\n" + std::string(kRepeatSecondLine));
}

// The mark left by a run that did not finish, if any. A repeat roll-up's
// mark holds its roll-up date: the base in the target was finished before
// and keeps what was entered into it since, so the run that did not finish
// is a repeat to be made again at that date, not a base to build anew.
// The mark of a first run is empty.
//
// The date is the mark's length, in days after 31.12.1899, with nothing
// written: the file is all a hole, so that marking a repeat takes no room on
// a disk its first run filled. A first run's mark (and one of an earlier
// version) is empty; a mark that holds anything but zeros is taken for a
// first run's.
struct UnfinishedMark {
  bool present = false;
  CDate repeatDate;  // empty for a first run's mark
};

const CDate kMarkDatesFrom(1899, 12, 31);

UnfinishedMark ReadUnfinishedMark(const std::string& pathTo) {
  UnfinishedMark mark;
  const auto name = xbase::FindNameIgnoringCase(WithoutSeparator(pathTo), kUnfinishedMark);
  if (!name) {
    return mark;
  }
  mark.present = true;
  // A mark with bytes in it is not a repeat's.
  const int fd = ::open((pathTo + *name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return mark;
  }
  std::string bytes;
  char block[1 << 14];
  for (ssize_t got; bytes.size() < (1 << 20) && (got = ::read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!bytes.empty() && bytes.size() < (1 << 20) &&
      bytes.find_first_not_of('\0') == std::string::npos) {
    mark.repeatDate = CDate(kMarkDatesFrom.DayNumber() + static_cast<int32_t>(bytes.size()));
  }
  return mark;
}

// Puts the mark on disk, a new file renamed over whatever had its name,
// never written through a link; with `repeatDate`, a repeat's mark. False
// when it cannot be written.
bool MarkUnfinished(const std::string& pathTo, CDate repeatDate = CDate()) {
  FileReplacement mark;
  const off_t length =
      repeatDate.IsEmpty() ? 0 : repeatDate.DayNumber() - kMarkDatesFrom.DayNumber();
  return mark.Begin(pathTo + kUnfinishedMark) && ::ftruncate(mark.fd(), length) == 0 &&
         mark.Commit(/*sync=*/true) && mark.Close();
}

void RemoveUnfinishedMark(const std::string& pathTo) {
  if (const auto name = xbase::FindNameIgnoringCase(WithoutSeparator(pathTo), kUnfinishedMark)) {
    ::unlink((pathTo + *name).c_str());
  }
  SyncDirectory(pathTo);
}

// Holds the target for the whole job and refuses one whose entries are
// symbolic links. False after a message.
bool TakeTarget(JobUi& ui, TargetHold& hold, const std::string& pathTo) {
  const std::string to = WithoutSeparator(pathTo);
  if (!hold.Take(to)) {
    // Held by another job, or no directory that can be held.
    Stop(ui, std::string(errno == EWOULDBLOCK ? kTargetInUse : kCannotCreate) + to);
    return false;
  }
  if (const auto link = FindSymbolicLink(to)) {
    Stop(ui, std::string(kLinkInTarget) + pathTo + *link);
    return false;
  }
  return true;
}

// Makes the missing target, once the job has everything it needs to write
// the new base, and holds it. False after a message.
bool MakeTarget(JobUi& ui, TargetHold& hold, const std::string& pathTo) {
  const std::string to = WithoutSeparator(pathTo);
  if (::mkdir(to.c_str(), 0777) != 0) {
    Stop(ui, std::string(kCannotCreate) + to);
    return false;
  }
  return TakeTarget(ui, hold, pathTo);
}

// The first file of the target's base, among `tables` (data and index
// files), that has another name besides (a hard link): a repeat roll-up
// writes into the base's files in place, and would change that other file.
std::optional<std::string> FindLinkedBaseFile(const std::string& pathTo,
                                              const std::vector<std::string>& tables) {
  for (const std::string& table : tables) {
    for (const char* extension : {".DBF", ".CDX"}) {
      const auto name = xbase::FindNameIgnoringCase(WithoutSeparator(pathTo), table + extension);
      if (name && FileLinkCount(pathTo + *name) > 1) {
        return pathTo + *name;
      }
    }
  }
  return std::nullopt;
}

// Hands every table's buffered writes of the open base to the system.
void FlushNewBase() {
  for (int table = 0; table < kInfoBaseTableCount; ++table) {
    if (CTable* t = theDictionary.GetTable(table)) {
      t->Flush();
    }
  }
}

// Puts every file of the new base (every table, every other file carried
// over) and the directory's entries on disk on a thread of its own, by
// their paths, while the job checks what it wrote: the check reads the same
// bytes from the system whether or not they have reached the disk yet.
// Without a thread the files are put on disk before Wait returns.
class NewBaseCommit {
 public:
  explicit NewBaseCommit(std::string directory) : directory_(std::move(directory)) {
    try {
      thread_ = std::thread([this] { committed_ = CommitDirectoryFiles(directory_); });
    } catch (const std::system_error&) {
      committed_ = CommitDirectoryFiles(directory_);
    }
  }
  ~NewBaseCommit() { Wait(); }
  NewBaseCommit(const NewBaseCommit&) = delete;
  NewBaseCommit& operator=(const NewBaseCommit&) = delete;
  // True when every file is on disk.
  bool Wait() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return committed_;
  }

 private:
  std::string directory_;
  std::thread thread_;
  bool committed_ = false;
};

}  // namespace

bool RunRollUp(JobUi& ui, WrapJob& wrap, InformationBaseOpener& opener, std::string pathFrom,
               std::string pathTo) {
  wrap.Facts = RunFacts{};
  const CDate rollUpDate = ParseRollUpDate(wrap.params.WrapDate);
  if (rollUpDate.IsEmpty()) {
    Stop(ui, kBadDate);
    return false;
  }
  wrap.RollUpDate = rollUpDate;
  if (!CheckDivisor(ui, wrap.params.DenRate)) {
    return false;
  }
  RollUpJob job{ui, wrap, DeriveJobValues(wrap.params, rollUpDate)};
  wrap.LaterOperations = false;
  const bool preview = wrap.Mode == RunMode::RM_PREVIEW;
  const bool byTotalsAsked = wrap.ByTotals;
  if (!CheckDirectories(ui, pathFrom, pathTo, preview)) {
    return false;
  }
  // A preview writes nothing into the target, which need not exist.
  TargetHold hold;
  const bool targetExists = PathExists(WithoutSeparator(pathTo));
  if (!preview && targetExists && !TakeTarget(ui, hold, pathTo)) {
    return false;
  }
  const UnfinishedMark mark = ReadUnfinishedMark(pathTo);
  if (mark.present) {
    // A first run's base is built again from the start: the base's tables
    // are removed from the target before the files are carried over, and
    // the steps on the new base redo the rest. A repeat is made again, at
    // its own date only.
    if (!CheckRepeatDate(ui, mark.repeatDate, rollUpDate) || !ui.AskYesNo(kUnfinishedQuestion)) {
      return false;
    }
    job.repeatRollUp = !mark.repeatDate.IsEmpty();
  } else if (xbase::FindNameIgnoringCase(WithoutSeparator(pathTo), kOperationsFile)) {
    if (!AgreeToRepeat(ui, pathTo, rollUpDate)) {
      return false;
    }
    job.repeatRollUp = true;
  }
  if (!OpenBase(ui, opener, pathFrom, BaseToOpen::kExisting) || !CheckAccounts(job)) {
    return false;
  }
  WaitCursor cursor(ui);
  if (!ComputeBalances(job, cursor) || !CheckOpeningBalancesFit(job)) {
    return false;
  }
  if (preview) {
    SummarisePreview(job, pathFrom, pathTo, byTotalsAsked);
    ui.ShowProgress("");
    return true;
  }
  CarriedCounts& counts = wrap.Facts.counts;
  if (job.repeatRollUp) {
    counts = CarriedCounts{};
  } else {
    counts.documents = LiveRecordCount(kDocumentsTable);
  }
  const std::vector<std::string> tables = BaseTableNames(theDictionary);
  if (!targetExists && !MakeTarget(ui, hold, pathTo)) {
    return false;
  }
  wrap.Facts.targetUsed = true;
  if (job.repeatRollUp) {
    if (const auto linked = FindLinkedBaseFile(pathTo, tables)) {
      Stop(ui, std::string(kLinkedFile) + *linked);
      return false;
    }
  }
  // Every run that writes the target marks it until the new base is on
  // disk and checked; a repeat's mark holds its date.
  const CDate markDate = job.repeatRollUp ? rollUpDate : CDate();
  if (!MarkUnfinished(pathTo, markDate)) {
    Stop(ui, std::string(kCannotWrite) + WithoutSeparator(pathTo));
    return false;
  }
  if (!job.repeatRollUp) {
    // The new base starts from an empty target: nothing of an earlier run
    // or an older base stays beside what is carried and created now.
    if (const std::string left = RemoveBaseTables(pathTo, tables); !left.empty()) {
      Stop(ui, std::string(kCannotRemove) + left);
      return false;
    }
  }
  if (!wrap.FilterJournal || !wrap.LaterOperations) {
    job.journal.Forget();
  }
  // The files are copied while the existing base is still held, so that
  // another job cannot refill its work tables in between.
  ReleaseInformationBaseForCopy();
  const bool carried =
      CarryBaseFiles(ui, pathFrom, pathTo, job.repeatRollUp, wrap.LaterOperations, &job.journal);
  CloseInformationBase();
  ui.Repaint();
  if (!carried) {
    return false;
  }
  ui.ShowProgress(kOpeningNewBase);
  // The records of a base carried over afresh were checked as the existing
  // base was opened; a base found in the target is read as any other.
  const BaseToOpen target = job.repeatRollUp ? BaseToOpen::kTarget : BaseToOpen::kBuilt;
  if (!OpenBase(ui, opener, pathTo, target) || !BuildNewBase(job, pathFrom)) {
    return false;
  }
  if (!job.repeatRollUp) {
    counts.documentsCarried = LiveRecordCount(kDocumentsTable);
  }
  FlushNewBase();
  NewBaseCommit commit(WithoutSeparator(pathTo));
  bool committed = true;
  const bool checked = SelfCheckAfterRollUp(job, pathFrom, pathTo, [&] {
    committed = commit.Wait();
    return committed;
  });
  if (!committed) {
    Stop(ui, std::string(kCannotWrite) + WithoutSeparator(pathTo));
    return false;
  }
  if (!checked) {
    // A new base that failed its check must not be taken for a finished one.
    MarkUnfinished(pathTo, markDate);
    return false;
  }
  RemoveUnfinishedMark(pathTo);
  ui.ShowProgress("");
  return true;
}
