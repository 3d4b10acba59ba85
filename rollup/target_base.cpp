/*
 * Lists the tables a dictionary describes, deletes their data and index files from a directory,
 * and finds a base's roll-up date by scanning its operation journal. Deletion matches names
 * against the directory listing, since one table name may be present in several spellings of case.
 */
#include "rollup/target_base.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "engine/table.h"
#include "rollup/job_values.h"
#include "runtime/code_page.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace {

// The names of `directory` that equal one of `wanted` without regard to case.
std::vector<std::string> MatchingEntries(const std::string& directory,
                                         const std::vector<std::string>& wanted) {
  // The names are gathered in full before the caller deletes, so the directory does not change
  // while it is being read.
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const std::string& candidate : wanted) {
      if (xbase::SameNameIgnoringCase(name, candidate)) {
        found.push_back(name);
        break;
      }
    }
  }
  ::closedir(dir);
  return found;
}

std::string_view ColumnText(const std::vector<char>& record, const xbase::Column& column) {
  return std::string_view(record.data() + column.offset, column.length);
}

}  // namespace

std::vector<std::string> BaseTableNames(CDataDictionary& dictionary) {
  std::vector<std::string> names;
  for (int n = 0; n < dictionary.GetTableCount(); ++n) {
    if (CTable* table = dictionary.GetTable(n); table != nullptr && !table->GetFileName().empty()) {
      names.push_back(table->GetFileName());
    }
  }
  return names;
}

std::string RemoveBaseTables(const std::string& directory,
                             const std::vector<std::string>& tableNames) {
  std::vector<std::string> files;
  for (const std::string& table : tableNames) {
    files.push_back(table + ".DBF");
    files.push_back(table + ".CDX");
  }
  for (const std::string& name : MatchingEntries(directory, files)) {
    const std::string path = directory + name;
    // A file that has vanished since the listing counts as removed; any other error stops the
    // loop, leaving later files in place.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return path;
    }
  }
  return {};
}

CDate RolledUpDateOf(const std::string& directory) {
  const auto name = xbase::FindNameIgnoringCase(directory, "ZEBOPER.DBF");
  if (!name) {
    return CDate();
  }
  xbase::DbfFile journal;
  // Here the slash is added, whereas RemoveBaseTables expects it in the directory it is given.
  if (journal.Open(directory + "/" + *name, xbase::ShareMode::kShared, true) !=
      xbase::OpenStatus::kOpened) {
    return CDate();
  }
  const xbase::Column* date = xbase::FindColumn(journal.columns(), "OPDATE");
  const xbase::Column* text = xbase::FindColumn(journal.columns(), "OPTEXT");
  if (date == nullptr || text == nullptr) {
    return CDate();
  }
  std::vector<char> record(journal.record_length());
  CDate earliest;
  for (uint32_t n = 1; n <= journal.record_count(); ++n) {
    if (journal.ReadRecord(n, record) != xbase::ReadStatus::kOk ||
        xbase::DbfFile::IsDeleted(record)) {
      continue;
    }
    const CDate day(CDate::FromText8(std::string(ColumnText(record, *date)).c_str()));
    // Dates that are empty or no earlier than the best found cannot change the result, so their
    // opening text is never built.
    if (day.DayNumber() <= 0 || (!earliest.IsEmpty() && day >= earliest)) {
      continue;
    }
    // The text is converted to the OEM code page before the comparison with the raw column bytes;
    // only the beginning must match, so padding or further text after it does no harm.
    const std::string opening = AnsiToOem(OpeningBalanceText(day));
    if (ColumnText(record, *text).substr(0, opening.size()) == opening) {
      earliest = day;
    }
  }
  // Opening balances dated 31 December give 1 January; an empty date is returned as it is, without
  // adding a day.
  return earliest.IsEmpty() ? earliest : earliest + 1;
}
