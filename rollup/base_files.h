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

// Bytes copied per read and write.
inline constexpr size_t kCopyBlockSize = 32000;

// True when a file or directory of that name exists, whatever its kind or
// permissions.
bool PathExists(const std::string& path);

// Copies `source` to `target` (created or truncated) byte for byte in blocks
// of kCopyBlockSize, then compares the two lengths. False without a message
// when either file cannot be opened (the target is left alone when the
// source cannot be opened); false after "Не скопирован файл " and the source
// path when the lengths differ (a read or write error stops the copying,
// which the length check then reports) or when both paths name one file. The
// target is committed to disk before the lengths are compared.
bool CopyBaseFile(JobUi& ui, const std::string& source, const std::string& target);

// Whether a file of this name travels in a roll-up that is not a repeat one:
// never an index file (".CDX"), never the three tables ZEBGLKN, ZEBSVPR and
// ZEBSVSK, the operations, constants and documents tables only when later
// operations exist, everything else always.
bool IsCarriedFile(std::string_view name, bool laterOperations);

// The names of the regular, not hidden files of `directory` that travel, in
// the order the directory lists them.
std::vector<std::string> ListCarriedFiles(const std::string& directory, bool laterOperations);

// Carries the files from `fromDir` to `toDir` (both ending in "/"). A repeat
// roll-up carries only the balance work table, "zebwrap.dbf" and its index
// "zebwrap.cdx", and fails when the table cannot be copied; otherwise every
// file that IsCarriedFile accepts is copied under its own name, and a failed
// copy does not stop the others. A target file whose name differs only in
// case is overwritten rather than left beside the copy.
bool CarryBaseFiles(JobUi& ui, const std::string& fromDir, const std::string& toDir,
                    bool repeatRollUp, bool laterOperations);

#endif  // ZEB_ROLLUP_BASE_FILES_H_
