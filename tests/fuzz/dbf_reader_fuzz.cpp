// Fuzz target for the data-file reader: the input is a whole .DBF file.
// It is opened through DbfFile (header, columns and sizes checked), every
// record is read, and a valid table is also packed and appended to, so the
// write paths meet the same malformed inputs. Nothing may crash or read or
// write outside a buffer whatever the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/dbf_file.h"
#include "xbase/dbf_header.h"

namespace {

constexpr uint32_t kMaxRecordsRead = 4096;

void ParseInMemory(const uint8_t* data, size_t size) {
  xbase::DbfHeader header;
  std::string why;
  if (xbase::ParseHeaderPrefix({data, size}, &header, &why) &&
      xbase::ParseColumns({data, size}, &header, &why)) {
    xbase::CheckFileSize(header, size, &why);
  }
}

void ReadAndChange(const std::string& path) {
  xbase::DbfFile table;
  if (table.Open(path, xbase::ShareMode::kExclusive) != xbase::OpenStatus::kOpened) {
    return;
  }
  std::vector<char> record(table.record_length());
  uint32_t last = table.record_count() < kMaxRecordsRead ? table.record_count() : kMaxRecordsRead;
  for (uint32_t n = 0; n <= last + 1; ++n) {
    table.ReadRecord(n, record);
  }
  table.BlankRecord(record);
  table.AppendRecord(record);
  if (table.record_count() <= kMaxRecordsRead) {
    table.Pack();
  }
  table.ReadRecord(1, record);
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseInMemory(data, size);
  int fd = memfd_create("dbf_reader_fuzz", MFD_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  ReadAndChange("/proc/self/fd/" + std::to_string(fd));
  close(fd);
  return 0;
}
