/*
 * Reads and writes whole files through binary streams, so NUL bytes and line ends pass unchanged
 * and the length comes from the data alone.
 */
#include "file_bytes.h"

#include <fstream>
#include <iterator>

namespace zeb_test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zeb_test
