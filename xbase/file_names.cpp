/*
 * Finds files whose names differ from the wanted one only in letter case, and derives names with
 * another extension. Lookups split the path, scan its directory and put the directory part back
 * before the name found. Only the last component is matched without regard to case; the
 * directories before it must be spelled exactly. The extension functions work on the text alone
 * and never look at the disk.
 */
#include "xbase/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace xbase {

namespace {

struct SplitPath {
  std::string directory;  // "." when the path has no directory part
  std::string prefix;     // what goes before the name when rebuilding the path
  std::string name;
};

// The prefix keeps the slash, so prefix + name gives the path back: "data/a.dbf" splits into
// "data", "data/" and "a.dbf", and "/a.dbf" into "/", "/" and "a.dbf".
SplitPath Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return SplitPath{".", "", path};
  }
  std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  return SplitPath{directory, path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat() doesn't follow links, so a symbolic link whose target is gone still counts as
  // existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> MatchingEntries(const std::string& directory, const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.c_str());
  // A directory that can't be opened gives the same empty result as one without a match.
  if (dir == nullptr) {
    return found;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    if (SameNameIgnoringCase(entry->d_name, name)) {
      found.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  // readdir() promises no order; sorting by bytes makes the caller's choice of the first entry
  // repeatable, with "A.DBF" ahead of "a.dbf".
  std::sort(found.begin(), found.end());
  return found;
}

// The position of the extension's dot in the last component, or npos.
size_t ExtensionDot(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot in a directory name ("old.d/file") or at the start of the name (".dbf") begins no
  // extension. A trailing dot does count, so WithDefaultExtension leaves "file." as it is.
  if (dot == std::string::npos || dot < start || dot == start) {
    return std::string::npos;
  }
  return dot;
}

bool HasLowerCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
}

bool HasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because passing a negative char to tolower() is undefined.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> FindNameIgnoringCase(const std::string& directory,
                                                const std::string& name) {
  // An empty name would otherwise test the directory itself and be reported as found.
  if (name.empty() || name == "." || name == "..") {
    return std::nullopt;
  }
  // An exact match wins over other spellings and spares the directory scan.
  if (Exists(directory + "/" + name)) {
    return name;
  }
  std::vector<std::string> found = MatchingEntries(directory, name);
  if (found.empty()) {
    return std::nullopt;
  }
  return found.front();
}

std::string ResolvePathIgnoringCase(const std::string& path) {
  SplitPath split = Split(path);
  std::optional<std::string> found = FindNameIgnoringCase(split.directory, split.name);
  // When nothing matches, the path comes back unchanged, so a result is no proof that the file
  // exists.
  return found ? split.prefix + *found : path;
}

std::vector<std::string> CaseVariants(const std::string& path) {
  SplitPath split = Split(path);
  std::vector<std::string> variants;
  for (const std::string& entry : MatchingEntries(split.directory, split.name)) {
    if (entry != split.name) {
      variants.push_back(split.prefix + entry);
    }
  }
  return variants;
}

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
  if (ExtensionDot(path) != std::string::npos) {
    return path;
  }
  return path + "." + std::string(extension);
}

std::string SiblingWithExtension(const std::string& path, std::string_view extension) {
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) {
    return path + "." + std::string(extension);
  }
  std::string_view old_extension = std::string_view(path).substr(dot + 1);
  std::string result(extension);
  // The new extension follows the old one's case only when that is uniform: "A.DBF" with "cdx"
  // gives "A.CDX". With mixed case or no letters, as in "a.Dbf" or "a.001", both flags are false
  // and `extension` is used as passed.
  bool upper = HasUpperCase(old_extension) && !HasLowerCase(old_extension);
  bool lower = HasLowerCase(old_extension) && !HasUpperCase(old_extension);
  for (char& c : result) {
    auto u = static_cast<unsigned char>(c);
    if (upper) {
      c = static_cast<char>(std::toupper(u));
    } else if (lower) {
      c = static_cast<char>(std::tolower(u));
    }
  }
  return path.substr(0, dot + 1) + result;
}

}  // namespace xbase
