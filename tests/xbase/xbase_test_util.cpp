/*
 * Finds the xbase suites' fixtures and scripts under the source tree and gives tests writable
 * copies to change.
 */
#include "xbase_test_util.h"

#include <filesystem>
#include <sstream>

#include "support/source_paths.h"

namespace xbase_test {

std::string FixturePath(const std::string& name) {
  return zeb_test::FixturePath("xbase/" + name);
}

std::string CopyFixture(const std::string& name, const TempDir& dir) {
  std::string copy = dir.Path(name);
  std::filesystem::copy_file(FixturePath(name), copy,
                             std::filesystem::copy_options::overwrite_existing);
  // The copy can take over the mode of a read-only fixture, so the owner's write right is set
  // explicitly.
  std::filesystem::permissions(
      copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return copy;
}

std::string ScriptPath(const std::string& name) {
  return zeb_test::SourcePath("tests/xbase/" + name);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty lines are kept, but a final line feed adds none.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace xbase_test
