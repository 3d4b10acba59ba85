#include "rollup/kept_records_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "rollup/descriptor.h"
#include "xbase/byte_order.h"
#include "xbase/dbf_file.h"
#include "xbase/file.h"

namespace {

constexpr std::string_view kNotCopied = "Не скопирован файл ";
constexpr size_t kHeaderPrefixLength = 32;
constexpr char kEndOfFile = 0x1a;
constexpr char kDeletedMark = '*';
// Records read and written per system call: large enough that the calls
// cost little beside the copying, small beside the job's other memory.
constexpr size_t kBlockBytes = 256 << 10;

// Rewrites the header's first bytes as the table library writes them when
// it packs a table (the date of the last change, the counts).
bool RewriteHeaderAsPacked(const std::string& path) {
  xbase::DbfFile data;
  if (data.Open(path, xbase::ShareMode::kExclusive) != xbase::OpenStatus::kOpened) {
    return false;
  }
  const bool ok = data.SetProductionIndex(data.has_production_index());
  return data.Close() && ok;
}

// Whether the file open as `fd` holds at least `length` bytes.
bool HoldsAtLeast(int fd, uint64_t length) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) >= length;
}

// Writes the header, the records of `from` (placed after its header) that
// `keep` marks and that are live, and the end-of-file mark; the record count
// of the header is patched once the records are written. The number of
// records written in `written`. Of each block of records only the part
// from its first kept record to its last is read: the records left behind
// are not wanted, and a source too short to hold every record its header
// counts is refused all the same.
bool WriteKept(int from, const std::string& target, std::vector<char> header, uint16_t recordLength,
               const std::vector<bool>& keep, uint32_t* written) {
  const size_t records = keep.size();
  if (!HoldsAtLeast(from, header.size() + static_cast<uint64_t>(records) * recordLength)) {
    return false;
  }
  Descriptor to(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!to.ok()) {
    return false;
  }
  bool ok = WriteAll(to.get(), header.data(), header.size());
  const size_t perBlock = std::max<size_t>(1, kBlockBytes / recordLength);
  std::vector<char> in(perBlock * recordLength);
  std::vector<char> out;
  out.reserve(in.size());
  *written = 0;
  for (size_t first = 0; ok && first < records; first += perBlock) {
    const size_t end = std::min(records, first + perBlock);
    size_t low = first;
    while (low < end && !keep[low]) {
      ++low;
    }
    if (low == end) {
      continue;
    }
    size_t high = end;
    while (!keep[high - 1]) {
      --high;
    }
    const off_t offset =
        static_cast<off_t>(header.size() + static_cast<uint64_t>(low) * recordLength);
    ok = xbase::ReadExactlyAt(from, static_cast<uint64_t>(offset), in.data(),
                              (high - low) * recordLength) == 0;
    out.clear();
    for (size_t i = low; ok && i < high; ++i) {
      const char* record = in.data() + (i - low) * recordLength;
      if (keep[i] && record[0] != kDeletedMark) {
        out.insert(out.end(), record, record + recordLength);
        ++*written;
      }
    }
    ok = ok && WriteAll(to.get(), out.data(), out.size());
  }
  ok = ok && WriteAll(to.get(), &kEndOfFile, 1);
  xbase::WriteLe32(reinterpret_cast<uint8_t*>(header.data() + 4), *written);
  ok = ok && ::pwrite(to.get(), header.data() + 4, 4, 4) == 4;
  if (ok) {
    StartWriteBack(to.get());
  }
  return ok;
}

}  // namespace

CopyOutcome CopyKeptRecords(JobUi& ui, const std::string& source, const std::string& target,
                            const std::vector<bool>& keep, int64_t expectedKept) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  char prefix[kHeaderPrefixLength];
  if (!from.ok() || !ReadAll(from.get(), prefix, sizeof prefix)) {
    return CopyOutcome::kCannotOpen;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(prefix);
  const uint16_t headerLength = xbase::ReadLe16(bytes + 8);
  const uint16_t recordLength = xbase::ReadLe16(bytes + 10);
  if (xbase::ReadLe32(bytes + 4) != keep.size() || headerLength < sizeof prefix ||
      recordLength == 0) {
    return CopyOutcome::kCannotOpen;
  }
  std::vector<char> header(headerLength);
  std::memcpy(header.data(), prefix, sizeof prefix);
  if (!ReadAll(from.get(), header.data() + sizeof prefix, headerLength - sizeof prefix)) {
    return CopyOutcome::kCannotOpen;
  }
  uint32_t written = 0;
  bool ok = WriteKept(from.get(), target, std::move(header), recordLength, keep, &written) &&
            (expectedKept < 0 || written == expectedKept) && RewriteHeaderAsPacked(target);
  struct stat info {};
  ok = ok && ::stat(target.c_str(), &info) == 0 &&
       static_cast<uint64_t>(info.st_size) ==
           headerLength + static_cast<uint64_t>(written) * recordLength + 1;
  if (!ok) {
    ui.MessageBox(std::string(kNotCopied) + source);
    return CopyOutcome::kNotCopied;
  }
  return CopyOutcome::kCopied;
}
