#include "rollup/target_base.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "engine/table.h"
#include "xbase/file_names.h"

namespace {

// The names of `directory` that equal one of `wanted` without regard to case.
std::vector<std::string> MatchingEntries(const std::string& directory,
                                         const std::vector<std::string>& wanted) {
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
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return path;
    }
  }
  return {};
}
