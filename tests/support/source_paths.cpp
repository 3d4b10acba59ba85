/*
 * Joins relative paths to the two root directories given by ZEB_SOURCE_DIR and ZEB_FIXTURE_DIR.
 */
#include "source_paths.h"

namespace zeb_test {

std::string SourcePath(const std::string& relative) {
  return std::string(ZEB_SOURCE_DIR) + "/" + relative;
}

std::string FixturePath(const std::string& relative) {
  return std::string(ZEB_FIXTURE_DIR) + "/" + relative;
}

}  // namespace zeb_test
