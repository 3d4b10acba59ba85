// Whole files as byte strings.
#pragma once

#include <string>

namespace zeb_test {

// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces a file's contents with `bytes` (a failure shows when the file is
// read back).
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace zeb_test
