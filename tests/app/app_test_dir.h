// A fresh temporary directory per test, removed afterwards, with its paths
// as std::filesystem paths.
#ifndef ZEB_TESTS_APP_APP_TEST_DIR_H_
#define ZEB_TESTS_APP_APP_TEST_DIR_H_

#include <filesystem>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

class TestDir {
 public:
  // `name` (the test's, say) goes into the directory's name.
  explicit TestDir(const std::string& name) : dir_("zeb_app_" + name), path_(dir_.path()) {}

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  static void Write(const std::filesystem::path& file, const std::string& bytes) {
    zeb_test::WriteWholeFile(file.string(), bytes);
  }
  static std::string Read(const std::filesystem::path& file) {
    return zeb_test::ReadWholeFile(file.string());
  }

 private:
  zeb_test::TempDir dir_;
  std::filesystem::path path_;
};

#endif  // ZEB_TESTS_APP_APP_TEST_DIR_H_
