#include "xbase/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/file_replacement.h"
#include "xbase/lock_offsets.h"

namespace xbase {

namespace {

// Running out of descriptors (EMFILE, ENFILE) counts as out of memory, and a path whose parent is
// not a directory counts as missing. ELOOP, which O_NOFOLLOW gives in Create for a symbolic link,
// has no case of its own and comes out as kFailed.
OpenStatus StatusOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OpenStatus::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenStatus::kAccessDenied;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return OpenStatus::kOutOfMemory;
    default:
      return OpenStatus::kFailed;
  }
}

// POSIX lets fcntl() report a conflicting lock as either EAGAIN or EACCES, so both are tested.
// Apply this to lock errors only: from open(), EACCES means that permission was refused.
bool IsConflict(int error) {
  return error == EAGAIN || error == EACCES;
}

// One F_OFD_SETLK call: the lock belongs to the open file description.
int SetOfdLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  // To fcntl() a length of 0 means everything from the offset to the end of the file, however far
  // it grows.
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required to be 0 for OFD locks
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// The whole-file lock that other xBase programs on Linux take with flock():
// exclusive for an exclusive opening, shared for a shared one. Only a
// conflict refuses the opening; a file system without flock() leaves the
// share lock byte alone to keep this program's openers apart.
int SetWholeFileLock(int fd, ShareMode mode) {
  // LOCK_NB makes a conflict return at once instead of blocking the opening.
  const int operation = (mode == ShareMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  // EWOULDBLOCK equals EAGAIN on Linux, so IsConflict recognizes the result and Attach answers
  // kInUse.
  return rc == 0 || errno != EWOULDBLOCK ? 0 : EWOULDBLOCK;
}

}  // namespace

File::~File() {
  Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      mode_(other.mode_),
      last_error_(other.last_error_),
      unsynced_(std::exchange(other.unsynced_, false)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    mode_ = other.mode_;
    last_error_ = other.last_error_;
    unsynced_ = std::exchange(other.unsynced_, false);
  }
  return *this;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases this description's OFD locks
    fd_ = -1;
  }
  path_.clear();
  unsynced_ = false;
}

bool File::Fail(int error) {
  last_error_ = error;
  return false;
}

// Takes ownership of `fd`: it is either stored in fd_ or closed here, so callers must not close it
// after a refusal. Closing it also gives back the share lock byte when only the second lock was
// refused. The members are set after both locks are held, so a refused opening leaves the object
// closed.
OpenStatus File::Attach(int fd, const std::string& path, ShareMode mode) {
  short type = mode == ShareMode::kExclusive ? F_WRLCK : F_RDLCK;
  int error = SetOfdLock(fd, type, kShareLockOffset, 1);
  if (error == 0)
    error = SetWholeFileLock(fd, mode);
  if (error != 0) {
    ::close(fd);
    last_error_ = error;
    if (IsConflict(error))
      return OpenStatus::kInUse;
    return StatusOfOpenError(error);
  }
  fd_ = fd;
  path_ = path;
  mode_ = mode;
  last_error_ = 0;
  return OpenStatus::kOpened;
}

OpenStatus File::Open(const std::string& path, ShareMode mode, bool read_only) {
  Close();
  if (read_only && mode == ShareMode::kExclusive) {
    // An exclusive share lock is a write lock, which needs write access.
    last_error_ = EINVAL;
    return OpenStatus::kFailed;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error_ = errno;
    return StatusOfOpenError(errno);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    last_error_ = EISDIR;
    ::close(fd);
    return OpenStatus::kFailed;
  }
  return Attach(fd, path, mode);
}

OpenStatus File::Create(const std::string& path, ShareMode mode) {
  Close();
  // An existing file is replaced only once its share lock is ours, so a
  // file another process has open is never replaced under it; never
  // through a symbolic link: the file created is the one named.
  File old;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      last_error_ = ELOOP;
      return StatusOfOpenError(ELOOP);
    }
    const OpenStatus status = old.Open(path, mode);
    if (status != OpenStatus::kOpened) {
      last_error_ = old.last_error_;
      return status;
    }
  }
  return Replace(path, mode);
}

OpenStatus File::Replace(const std::string& path, ShareMode mode, std::string_view bytes) {
  Close();
  FileReplacement fresh;
  if (!fresh.Begin(path) || !fresh.Append(bytes)) {
    last_error_ = errno;
    return StatusOfOpenError(errno);
  }
  const int fd = ::fcntl(fresh.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    last_error_ = errno;
    return StatusOfOpenError(errno);
  }
  // Locked before it takes the name, so that nobody opens it in between.
  OpenStatus status = Attach(fd, path, mode);
  if (status != OpenStatus::kOpened)
    return status;
  if (!fresh.Commit()) {
    const int error = errno;
    Close();
    last_error_ = error;
    return StatusOfOpenError(error);
  }
  // The new file has not been put on disk.
  unsynced_ = true;
  return OpenStatus::kOpened;
}

// A short count is a normal result: asking for 100 bytes where 60 remain gets 60 from the first
// pread(), 0 from the second, and returns 60.
int64_t File::ReadAt(uint64_t offset, void* data, size_t size) {
  auto* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Fail(errno);
      return -1;
    }
    if (n == 0)
      break;  // end of file
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int File::DuplicateDescriptor() const {
  // The duplicate refers to the same open file description, so locks taken through this File last
  // until the duplicate is closed too.
  return fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
}

bool File::ReadFullAt(uint64_t offset, void* data, size_t size) {
  int64_t got = ReadAt(offset, data, size);
  if (got < 0)
    return false;
  // An error of 0 tells a file that ended early from a read that failed, whose errno ReadAt has
  // already recorded.
  if (static_cast<size_t>(got) != size)
    return Fail(0);
  return true;
}

int ReadExactlyAt(int fd, uint64_t offset, void* data, size_t size, size_t* done) {
  auto* out = static_cast<char*>(data);
  size_t read = 0;
  int outcome = 0;
  while (read < size) {
    const ssize_t n = ::pread(fd, out + read, size - read, static_cast<off_t>(offset + read));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // errno values are positive, so -1 for the end of the file can't be mistaken for one. The
      // bytes read before either outcome are still reported through `done`.
      outcome = n < 0 ? errno : -1;
      break;
    }
    read += static_cast<size_t>(n);
  }
  if (done != nullptr)
    *done = read;
  return outcome;
}

bool PeekFileBytes(const std::string& path, uint64_t offset, void* data, size_t size) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  const bool ok = ReadExactlyAt(fd, offset, data, size) == 0;
  ::close(fd);
  return ok;
}

// Goes through the free function rather than ReadAt because ReadAt writes last_error_, which
// threads reading at once would share.
bool File::ReadFullAtConcurrently(uint64_t offset, void* data, size_t size) const {
  return ReadExactlyAt(fd_, offset, data, size) == 0;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t size) {
  // Also a write that fails may have changed some of the bytes.
  unsynced_ = true;
  const auto* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Fail(errno);
    }
    if (n == 0)
      return Fail(EIO);
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t File::Size() {
  struct stat info;
  if (fstat(fd_, &info) != 0) {
    Fail(errno);
    return -1;
  }
  return static_cast<int64_t>(info.st_size);
}

bool File::Truncate(uint64_t size) {
  unsynced_ = true;
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? true : Fail(errno);
}

bool File::Commit() {
  int rc;
  do {
    rc = ::fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    return Fail(errno);
  unsynced_ = false;
  return true;
}

// Locks of one description don't conflict with each other: a new lock replaces this File's own
// lock on the overlapping bytes, so a read lock can become a write lock. For the same reason,
// ranges passed here and to Unlock must stay clear of kShareLockOffset, or they would change or
// drop the share lock.
LockStatus File::Lock(uint64_t offset, uint64_t length, LockKind kind) {
  if (fd_ < 0) {
    Fail(EBADF);
    return LockStatus::kFailed;
  }
  int error = SetOfdLock(fd_, kind == LockKind::kWrite ? F_WRLCK : F_RDLCK, offset, length);
  if (error == 0)
    return LockStatus::kGranted;
  last_error_ = error;
  return IsConflict(error) ? LockStatus::kHeldByAnother : LockStatus::kFailed;
}

bool File::Unlock(uint64_t offset, uint64_t length) {
  if (fd_ < 0)
    return Fail(EBADF);
  int error = SetOfdLock(fd_, F_UNLCK, offset, length);
  return error == 0 ? true : Fail(error);
}

}  // namespace xbase
