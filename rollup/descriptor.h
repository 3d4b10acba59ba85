// Descriptor: a file descriptor that is closed on every way out of the
// function that opened it, for the roll-up's own copies of base files, and
// the whole-buffer reads and writes those copies make through it.
#ifndef ZEB_ROLLUP_DESCRIPTOR_H_
#define ZEB_ROLLUP_DESCRIPTOR_H_

#include <unistd.h>

#include <cstddef>

class Descriptor {
 public:
  // Takes `fd` (negative when the open failed).
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Writes all `size` bytes; false when a write fails.
inline bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reads exactly `size` bytes; false at a failed read or the end of the file.
inline bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got <= 0) {
      return false;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

#endif  // ZEB_ROLLUP_DESCRIPTOR_H_
