#include "runtime/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// The directory part of `path`, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside `path` for attempt `attempt`: hidden (a leading "."), so
// that nothing that lists a base's files takes one left by a cut-off run
// for a file of the base.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return directory + "." + name + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + "." + std::to_string(attempt) + ".new";
}

bool SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

FileReplacement::~FileReplacement() {
  Close();
}

bool FileReplacement::Begin(const std::string& path) {
  Close();
  path_ = path;
  committed_ = false;
  // A symbolic link of that name is not the program's file either: it is
  // refused, not replaced, so that the caller learns of it.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return false;
  }
  constexpr unsigned kAttempts = 100;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = TemporaryName(path, attempt);
    do {
      fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  temporary_.clear();
  return false;
}

bool FileReplacement::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool FileReplacement::Commit(bool sync) {
  if (fd_ < 0 || temporary_.empty()) {
    errno = EBADF;
    return false;
  }
  if ((sync && ::fsync(fd_) != 0) || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    Discard();
    errno = error;
    return false;
  }
  committed_ = true;
  temporary_.clear();
  if (sync && !SyncDirectory(DirectoryOf(path_))) {
    return false;
  }
  return true;
}

bool FileReplacement::Close() {
  bool closed = true;
  if (fd_ >= 0) {
    closed = ::close(fd_) == 0;
    fd_ = -1;
  }
  if (!committed_) {
    Discard();
  }
  return closed;
}

int FileReplacement::Release() {
  const int fd = fd_;
  fd_ = -1;
  if (!committed_) {
    Discard();
  }
  return fd;
}

void FileReplacement::Discard() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, bool sync) {
  FileReplacement file;
  return file.Begin(path) && file.Append(bytes) && file.Commit(sync) && file.Close();
}

namespace {

// Copies the bytes of the file at `path`, when it is a regular file with
// one name, to the end of `to`, a block at a time (no more memory than one
// block, also for a long log). True when there was nothing to copy.
bool CopyOwnFile(const std::string& path, FileReplacement& to) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return true;
  }
  bool copied = true;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
    char block[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        copied = got == 0;
        break;
      }
      if (!to.Append(std::string_view(block, static_cast<size_t>(got)))) {
        copied = false;
        break;
      }
    }
  }
  ::close(fd);
  return copied;
}

}  // namespace

bool AppendByReplacing(const std::string& path, std::string_view bytes) {
  FileReplacement file;
  return file.Begin(path) && CopyOwnFile(path, file) && file.Append(bytes) && file.Commit() &&
         file.Close();
}

unsigned FileLinkCount(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  return static_cast<unsigned>(info.st_nlink);
}
