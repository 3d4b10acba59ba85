// Where the suites find the files of the source tree and the reference
// fixtures.
#pragma once

#include <string>

namespace zeb_test {

// A file of the source tree, by its path from the top ("data/zebwrap.dd").
std::string SourcePath(const std::string& relative);
// A reference fixture (read-only), by its path below the fixtures directory
// ("xbase/ACCOUNTS.DBF").
std::string FixturePath(const std::string& relative);

}  // namespace zeb_test
