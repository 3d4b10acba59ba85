/*
 * Holds a directory by keeping a locked descriptor open, and scans a directory's entries for
 * links.
 */
#include "rollup/target_hold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

TargetHold::~TargetHold() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases the flock()
  }
}

bool TargetHold::Take(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int rc;
  do {
    // The lock belongs to this new open of the directory, so a second Take on a directory already
    // held here fails too.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  // The old hold is dropped only once the new one is secured; a failed Take leaves it in place.
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
  return true;
}

std::optional<std::string> FindSymbolicLink(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}
