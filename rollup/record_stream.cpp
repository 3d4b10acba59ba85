#include "rollup/record_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "xbase/file.h"

namespace {

// Large enough that the reads cost little beside the checks, small enough
// that the streams of passes run side by side add little to the job's
// memory.
constexpr std::size_t kBlockBytes = 256 << 10;

}  // namespace

RecordStream::~RecordStream() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool RecordStream::Open(const std::string& path) {
  if (file_.Open(path, xbase::ShareMode::kShared, /*read_only=*/true) !=
      xbase::OpenStatus::kOpened) {
    return false;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd_ >= 0 && file_.record_length() != 0;
}

bool RecordStream::Fill() {
  const std::size_t length = file_.record_length();
  const std::size_t perBlock = std::max<std::size_t>(1, kBlockBytes / length);
  const uint32_t end = std::min(end_, file_.record_count());
  const std::size_t wanted = read_ < end ? std::min<std::size_t>(perBlock, end - read_) : 0;
  if (wanted == 0) {
    return false;
  }
  // The block is made at the first read: a stream opened and not yet read
  // holds no memory to speak of.
  if (block_.empty()) {
    block_.resize(perBlock * length);
  }
  const off_t offset = static_cast<off_t>(file_.header_length()) +
                       static_cast<off_t>(read_) * static_cast<off_t>(length);
  if (xbase::ReadExactlyAt(fd_, static_cast<uint64_t>(offset), block_.data(), wanted * length) !=
      0) {
    failed_ = true;
    return false;
  }
  read_ += static_cast<uint32_t>(wanted);
  inBlock_ = wanted;
  at_ = 0;
  return true;
}

void RecordStream::Restrict(uint32_t first, uint32_t end) {
  read_ = first;
  number_ = first;
  end_ = end;
}

const char* RecordStream::Next() {
  if (fd_ < 0 || failed_) {
    return nullptr;
  }
  if (at_ == inBlock_ && !Fill()) {
    return nullptr;
  }
  ++number_;
  return block_.data() + (at_++) * file_.record_length();
}
