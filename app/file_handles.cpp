/*
 * Finds out by trial how many files can be opened: it raises the soft limit, opens /dev/null until
 * an open fails or the required count is reached, then closes them all.
 */
#include "app/file_handles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// The soft descriptor limit after raising it towards `wanted`.
rlim_t GrantedHandles(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return 0;
  if (limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
      limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace

int AvailableFileHandles() {
  // The granted limit is ignored, since descriptors already open use up part of it.
  GrantedHandles(kWantedFileHandles);
  std::vector<int> held;
  held.reserve(kRequiredFileHandles);
  while (held.size() < static_cast<std::size_t>(kRequiredFileHandles)) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      break;
    held.push_back(fd);
  }
  // Closing waits until the count is complete, because an earlier close would free a slot and
  // inflate it.
  for (const int fd : held)
    ::close(fd);
  return static_cast<int>(held.size());
}

bool CheckFileHandles() {
  return AvailableFileHandles() == kRequiredFileHandles;
}

std::string TooFewFileHandlesText(int available) {
  return "Недостаточно файловых дескрипторов: нужно " + std::to_string(kRequiredFileHandles) +
         ", доступно " + std::to_string(available) + "!";
}
