// Emptying the target directory of a new base before its files are carried
// over.
//
// A base built anew must hold nothing but what this run carries and creates:
// a table or an index left in the target by an earlier run (one that was cut
// off, or the files of an older base) would otherwise stay in the new base
// whenever this run does not carry that table, or be taken for the copy's
// index.
#ifndef ZEB_ROLLUP_TARGET_BASE_H_
#define ZEB_ROLLUP_TARGET_BASE_H_

#include <string>
#include <vector>

#include "engine/data_dictionary.h"
#include "runtime/date.h"

// The data file names (without extension) of every table that `dictionary`
// describes, work tables included. The dictionary must be open.
std::vector<std::string> BaseTableNames(CDataDictionary& dictionary);

// Removes from `directory` (ending in "/") the data file (".DBF") and the
// index file (".CDX") of every table in `tableNames`, in every spelling of
// their case. Returns the path of the first file that could not be removed,
// or an empty text when nothing of the tables is left.
std::string RemoveBaseTables(const std::string& directory,
                             const std::vector<std::string>& tableNames);

// The roll-up date of the base in `directory` (without its final "/"): the
// day after the earliest date of its opening-balance operations, those whose
// text begins with the opening-balance text of their own date. The empty
// date when its journal cannot be read or holds none.
CDate RolledUpDateOf(const std::string& directory);

#endif  // ZEB_ROLLUP_TARGET_BASE_H_
