// File names of a base, matched without regard to case as on the original
// platform: ZEBOPER, zeboper.dbf and ZEBOPER.DBF name the same table. Only
// the last component of a path is matched this way (the names of a base are
// DOS names, so ASCII case); directories are taken as given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// True when the two names differ at most in ASCII case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The spelling on disk of the entry of `directory` that `name` names without
// regard to case: the exact spelling when it exists, otherwise the first
// match in sorted order. Nothing when there is none.
std::optional<std::string> FindNameIgnoringCase(const std::string& directory,
                                                const std::string& name);

// The path of the existing file that `path` names without regard to the case
// of its last component; `path` itself when there is none.
std::string ResolvePathIgnoringCase(const std::string& path);

// Other entries of the same directory whose names equal the last component
// of `path` without regard to case but are spelled differently.
std::vector<std::string> CaseVariants(const std::string& path);

// `path` with "." and `extension` appended when its last component has no
// extension ("ZEBOPER" -> "ZEBOPER.dbf"); unchanged otherwise.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);

// `path` with its extension replaced by `extension`, written in the case of
// the extension it replaces: "ZEBOPER.DBF" -> "ZEBOPER.CDX", "zeb.dbf" ->
// "zeb.cdx". A path without extension gets `extension` as given.
std::string SiblingWithExtension(const std::string& path, std::string_view extension);

}  // namespace xbase
