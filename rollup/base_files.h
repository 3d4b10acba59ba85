// Carrying the files of an information base over to the new directory.
//
// Names of a base are matched without regard to case, as on the original
// platform: ZEBOPER.DBF, zeboper.dbf and ZeBoPeR.DbF are one table. Only
// regular files travel; directories, hidden entries (names beginning with
// ".") and anything else are left where they are.
#ifndef ZEB_ROLLUP_BASE_FILES_H_
#define ZEB_ROLLUP_BASE_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "rollup/job_ui.h"

class CarriedJournal;

// Bytes copied per read and write.
inline constexpr size_t kCopyBlockSize = 32000;

// True when a file or directory of that name exists, whatever its kind or
// permissions.
bool PathExists(const std::string& path);

// What one copy came to.
enum class CopyOutcome {
  kCopied,
  kCannotOpen,  // the source, or the target, could not be opened; no message
  kNotCopied,   // "Не скопирован файл " and the source path have been shown
};

// Starts writing the file open as `fd` to disk without waiting for it: the
// job commits every file of the new base once it is built
// (CommitDirectoryFiles), and the disk writes the copies meanwhile.
void StartWriteBack(int fd);

// Puts every regular file of `directory` and the directory's entries on
// disk; false when a file cannot be opened or committed.
bool CommitDirectoryFiles(const std::string& directory);

// Copies `source` to `target` (removed, then created anew without following
// a symbolic link of that name) byte for byte in blocks
// of kCopyBlockSize, then compares the two lengths. The source is opened
// first, so a source that cannot be opened leaves the target alone. A read or
// write error stops the copying, which the length check then reports; two
// paths naming one file are refused the same way, since truncating the
// target would empty the source. The target's write-back to disk is
// started (StartWriteBack) before the lengths are compared.
CopyOutcome CopyFile(JobUi& ui, const std::string& source, const std::string& target);

// CopyFile answered kCopied.
bool CopyBaseFile(JobUi& ui, const std::string& source, const std::string& target);

// Whether a file of this name travels in a roll-up that is not a repeat one:
// never an index file (".CDX"), never the three tables ZEBGLKN, ZEBSVPR and
// ZEBSVSK, never the run log and the report of an earlier roll-up into the
// existing base's directory (zebwrap.log, zebwrap-report.html and .csv),
// the operations, constants and documents tables only when later
// operations exist, everything else always.
bool IsCarriedFile(std::string_view name, bool laterOperations);

// The names of the regular, not hidden files of `directory` that travel, in
// the order the directory lists them.
std::vector<std::string> ListCarriedFiles(const std::string& directory, bool laterOperations);

// Carries the files from `fromDir` to `toDir` (both ending in "/"). A repeat
// roll-up carries only the balance work table, "zebwrap.dbf", and its index
// "zebwrap.cdx", and fails when the table cannot be copied; an index that
// cannot be copied is removed from the target, so that the opening rebuilds
// it instead of using an earlier run's. Otherwise every file that
// IsCarriedFile accepts is copied under its own name and any index of the
// same name in the target is removed; a failed copy does not stop the
// others, but the result is then false, so that the job does not go on with
// a base that lacks a file. A copy that fails without a message of its own
// is reported as "Не скопирован файл " and the source path. A target file
// whose name differs only in case is overwritten rather than left beside the
// copy.
// With `journal` ready (CarriedJournal), the operations table travels
// first, filtered through it, and the constants and documents tables after
// it the same way; when it refuses the journal's file (not the journal it
// noted), the table is copied whole and the notes are forgotten, so that the
// steps on the new base delete and pack as for a whole copy; a constants or
// documents file it refuses is copied whole, and the deletion step deletes
// from it.
bool CarryBaseFiles(JobUi& ui, const std::string& fromDir, const std::string& toDir,
                    bool repeatRollUp, bool laterOperations, CarriedJournal* journal = nullptr);

#endif  // ZEB_ROLLUP_BASE_FILES_H_
