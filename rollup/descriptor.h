// Descriptor: a file descriptor that is closed on every way out of the
// function that opened it, for the roll-up's own copies of base files.
#ifndef ZEB_ROLLUP_DESCRIPTOR_H_
#define ZEB_ROLLUP_DESCRIPTOR_H_

#include <unistd.h>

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

#endif  // ZEB_ROLLUP_DESCRIPTOR_H_
