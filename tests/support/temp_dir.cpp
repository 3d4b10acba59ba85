/*
 * Makes a uniquely named directory, writes files into it and removes the whole tree on
 * destruction.
 */
#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zeb_test {

TempDir::TempDir(const std::string& label) {
  // A label may be a parameterised test's name, which holds "/".
  std::string name = label;
  // A "/" left in the name would point into a subdirectory that need not exist.
  std::replace(name.begin(), name.end(), '/', '_');
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing from the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = Path(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows here too.
  if (!out)
    throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace zeb_test
