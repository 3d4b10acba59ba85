#include "rollup/base_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "rollup/carried_journal.h"
#include "rollup/descriptor.h"
#include "xbase/file_names.h"

namespace {

constexpr std::string_view kCopyingPrefix = "Копирование: ";
constexpr std::string_view kNotCopied = "Не скопирован файл ";
constexpr std::string_view kWorkTable = "zebwrap.dbf";
constexpr std::string_view kWorkIndex = "zebwrap.cdx";
constexpr std::string_view kOperationsTable = "ZEBOPER.DBF";
constexpr std::string_view kConstantsTable = "ZEBCONS.DBF";
constexpr std::string_view kDocumentsTable = "ZEBDOC.DBF";

constexpr std::array<std::string_view, 3> kTablesCarriedWithOperations = {
    "ZEBCONS.DBF", "ZEBOPER.DBF", "ZEBDOC.DBF"};
constexpr std::array<std::string_view, 3> kTablesNeverCarried = {"ZEBGLKN.DBF", "ZEBSVPR.DBF",
                                                                 "ZEBSVSK.DBF"};
// The run log and the report of a roll-up into the existing base's
// directory tell of that directory's runs, not of the new base.
constexpr std::array<std::string_view, 3> kRunFiles = {"zebwrap.log", "zebwrap-report.html",
                                                       "zebwrap-report.csv"};

// Copies until a read returns no bytes or a read or write fails.
void CopyBlocks(int from, int to) {
  std::vector<char> buffer(kCopyBlockSize);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got <= 0 || !WriteAll(to, buffer.data(), static_cast<size_t>(got))) {
      return;
    }
  }
}

off_t FileLength(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}

// True when `path` names the file open as `fd`.
bool IsSameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool IsAnyOf(std::string_view name, const std::array<std::string_view, 3>& names) {
  for (std::string_view candidate : names) {
    if (xbase::SameNameIgnoringCase(name, candidate)) {
      return true;
    }
  }
  return false;
}

bool EndsWithIndexExtension(std::string_view name) {
  constexpr std::string_view kIndexExtension = ".CDX";
  return name.size() >= kIndexExtension.size() &&
         xbase::SameNameIgnoringCase(name.substr(name.size() - kIndexExtension.size()),
                                     kIndexExtension);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The target path for a file called `name`: an existing entry of `toDir`
// that differs only in case keeps its spelling.
std::string TargetPath(const std::string& toDir, const std::string& name) {
  return xbase::ResolvePathIgnoringCase(toDir + name);
}

// Removes the index files of `toDir` that belong to the data file `name`
// (same name, extension CDX, any case): an index left there from other data
// would not match the copy, so the opening of the new base rebuilds it.
void RemoveStaleIndex(const std::string& toDir, const std::string& name) {
  const std::string index = xbase::SiblingWithExtension(toDir + name, "CDX");
  ::unlink(xbase::ResolvePathIgnoringCase(index).c_str());
  for (const std::string& variant : xbase::CaseVariants(index)) {
    ::unlink(variant.c_str());
  }
}

// Copies one file of the base; a file that cannot even be opened is
// reported like one whose copy came out short.
bool CarryOne(JobUi& ui, const std::string& fromDir, const std::string& toDir,
              const std::string& name) {
  ui.ShowProgress(std::string(kCopyingPrefix) + name);
  const std::string source = fromDir + name;
  const CopyOutcome outcome = CopyFile(ui, source, TargetPath(toDir, name));
  if (outcome == CopyOutcome::kCannotOpen) {
    ui.MessageBox(std::string(kNotCopied) + source);
  }
  return outcome == CopyOutcome::kCopied;
}

// The table of the journal's notes that the file `name` holds, if any.
std::optional<CarriedTable> FilteredTableOf(std::string_view name) {
  if (xbase::SameNameIgnoringCase(name, kOperationsTable)) {
    return CarriedTable::kJournal;
  }
  if (xbase::SameNameIgnoringCase(name, kConstantsTable)) {
    return CarriedTable::kConstants;
  }
  if (xbase::SameNameIgnoringCase(name, kDocumentsTable)) {
    return CarriedTable::kDocuments;
  }
  return std::nullopt;
}

// A table through the journal's notes, or whole when they do not fit the
// file; when the journal itself travels whole, the notes are forgotten.
bool CarryFiltered(JobUi& ui, const std::string& fromDir, const std::string& toDir,
                   const std::string& name, CarriedTable table, CarriedJournal& journal) {
  ui.ShowProgress(std::string(kCopyingPrefix) + name);
  const std::string source = fromDir + name;
  const CopyOutcome outcome = journal.Copy(ui, table, source, TargetPath(toDir, name));
  if (outcome == CopyOutcome::kCannotOpen) {
    if (table == CarriedTable::kJournal) {
      journal.Forget();
    }
    return CarryOne(ui, fromDir, toDir, name);
  }
  return outcome == CopyOutcome::kCopied;
}

// The spelling on disk of `name` in `directory`, or `name` when absent.
std::string SpellingOnDisk(const std::string& directory, std::string_view name) {
  const auto found = xbase::FindNameIgnoringCase(directory, std::string(name));
  return found ? *found : std::string(name);
}

// Waits for the look-ups of a carried journal on the way out of a carry
// (an error they met is then dropped: the carry's own goes on).
class FinderWait {
 public:
  explicit FinderWait(CarriedJournal* journal) : journal_(journal) {}
  ~FinderWait() {
    if (journal_ != nullptr) {
      journal_->AwaitDocuments(/*rethrow=*/false);
    }
  }
  FinderWait(const FinderWait&) = delete;
  FinderWait& operator=(const FinderWait&) = delete;

 private:
  CarriedJournal* journal_;
};

}  // namespace

void StartWriteBack(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool CommitDirectoryFiles(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return false;
  }
  bool committed = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string path = directory + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    committed = file.ok() && ::fsync(file.get()) == 0 && committed;
  }
  ::closedir(dir);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  committed = fd >= 0 && ::fsync(fd) == 0 && committed;
  if (fd >= 0) {
    ::close(fd);
  }
  return committed;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

CopyOutcome CopyFile(JobUi& ui, const std::string& source, const std::string& target) {
  // The source is opened first, so that a missing source never costs the
  // target its contents.
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.ok()) {
    return CopyOutcome::kCannotOpen;
  }
  // Truncating a file onto itself would empty it and still compare equal.
  if (IsSameFile(from.get(), target)) {
    ui.MessageBox(std::string(kNotCopied) + source);
    return CopyOutcome::kNotCopied;
  }
  // Made afresh, never through a link: whatever had the name goes first.
  ::unlink(target.c_str());
  Descriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!to.ok()) {
    return CopyOutcome::kCannotOpen;
  }
  CopyBlocks(from.get(), to.get());
  StartWriteBack(to.get());
  if (FileLength(from.get()) != FileLength(to.get())) {
    ui.MessageBox(std::string(kNotCopied) + source);
    return CopyOutcome::kNotCopied;
  }
  return CopyOutcome::kCopied;
}

bool CopyBaseFile(JobUi& ui, const std::string& source, const std::string& target) {
  return CopyFile(ui, source, target) == CopyOutcome::kCopied;
}

bool IsCarriedFile(std::string_view name, bool laterOperations) {
  if (EndsWithIndexExtension(name) || IsAnyOf(name, kTablesNeverCarried) ||
      IsAnyOf(name, kRunFiles)) {
    return false;
  }
  return laterOperations || !IsAnyOf(name, kTablesCarriedWithOperations);
}

std::vector<std::string> ListCarriedFiles(const std::string& directory, bool laterOperations) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') {
      continue;
    }
    if (IsRegularFile(directory + "/" + name) && IsCarriedFile(name, laterOperations)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

bool CarryBaseFiles(JobUi& ui, const std::string& fromDir, const std::string& toDir,
                    bool repeatRollUp, bool laterOperations, CarriedJournal* journal) {
  if (repeatRollUp) {
    if (!CarryOne(ui, fromDir, toDir, SpellingOnDisk(fromDir, kWorkTable))) {
      return false;
    }
    if (!CarryOne(ui, fromDir, toDir, SpellingOnDisk(fromDir, kWorkIndex))) {
      RemoveStaleIndex(toDir, SpellingOnDisk(toDir, kWorkTable));
    }
    return true;
  }
  bool everyFileCopied = true;
  std::vector<std::string> names = ListCarriedFiles(fromDir, laterOperations);
  // The journal first: the constants and documents travel filtered only
  // beside a journal that did.
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) {
    return xbase::SameNameIgnoringCase(name, kOperationsTable);
  });
  // The constants and documents that stay are looked up while the files
  // before them are copied, which does not use the engine; on every way
  // out the look-ups have ended before the engine is used again.
  FinderWait finderWait(journal);
  if (journal != nullptr && journal->ready() &&
      std::any_of(names.begin(), names.end(), [](const std::string& name) {
        const std::optional<CarriedTable> table = FilteredTableOf(name);
        return table.has_value() && *table != CarriedTable::kJournal;
      })) {
    journal->StartFindingDocuments();
  }
  for (const std::string& name : names) {
    const std::optional<CarriedTable> table = FilteredTableOf(name);
    const bool filtered = journal != nullptr && journal->ready() && table.has_value();
    if (filtered ? CarryFiltered(ui, fromDir, toDir, name, *table, *journal)
                 : CarryOne(ui, fromDir, toDir, name)) {
      RemoveStaleIndex(toDir, name);
    } else {
      everyFileCopied = false;
    }
  }
  if (journal != nullptr) {
    journal->ReleaseNotes();
  }
  return everyFileCopied;
}
