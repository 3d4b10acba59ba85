// A fresh directory for one test's files, removed with everything in it when
// the object goes.
#pragma once

#include <string>

namespace zeb_test {

class TempDir {
 public:
  // Makes a directory named `label` (each "/" made "_") plus a unique suffix
  // under the system's temporary directory; throws std::runtime_error when
  // it cannot.
  explicit TempDir(const std::string& label = "zeb-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The directory followed by "/": a path prefix as the engine takes it.
  std::string Prefix() const { return path_ + "/"; }
  // Writes `bytes` to the file `name` of the directory, replacing it, and
  // returns its path; throws std::runtime_error when it cannot.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace zeb_test
