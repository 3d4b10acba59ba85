/*
 * Stops chosen system calls of a child process with a seccomp filter, so that the parent can look
 * at each one before it runs. The constructor's socket pair must exist before the fork:
 * InstallInChild sends the filter's listener descriptor through one end, and Attach receives it in
 * the parent from the other. Receive then waits for a stopped call and copies its path or bytes
 * out of the child's memory. The calling thread stays blocked until LetGo resumes that call.
 */
#include "syscall_watch.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace zeb_test {

namespace {

#if defined(__x86_64__)
// System call numbers differ between architectures, so the filters compare this before they look
// at nr.
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the syscall watch knows no other architecture"
#endif

constexpr uint32_t kStandardError = 2;

// The filter programs, jumps counted in instructions. Anything but the
// watched calls is allowed; so is every call of another architecture.
#define ZEB_LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, field))
// `then` and `otherwise` say how many following instructions to skip, 0 meaning the next one. In
// the creations filter the openat flag test skips 5 to reach the notification or 4 to reach the
// allowing return, so both branches of the conditional there must keep four instructions.
#define ZEB_IF_EQUAL(value, then, otherwise) \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (value), (then), (otherwise))
#define ZEB_IF_BITS(bits, then, otherwise) \
  BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, (bits), (then), (otherwise))
#define ZEB_RETURN(action) BPF_STMT(BPF_RET | BPF_K, (action))

// write(fd, ...) and writev(fd, ...) with fd 2 (the low word of the first
// argument; a descriptor is an int).
const sock_filter kWritesFilter[] = {
    ZEB_LOAD(arch),
    ZEB_IF_EQUAL(kArchitecture, 1, 0),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_LOAD(nr),
    ZEB_IF_EQUAL(__NR_write, 1, 0),
    ZEB_IF_EQUAL(__NR_writev, 0, 3),
    ZEB_LOAD(args[0]),
    ZEB_IF_EQUAL(kStandardError, 0, 1),
    ZEB_RETURN(SECCOMP_RET_USER_NOTIF),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
};

// openat(dir, path, flags) and open(path, flags) with O_CREAT, and creat.
const sock_filter kCreationsFilter[] = {
    ZEB_LOAD(arch),
    ZEB_IF_EQUAL(kArchitecture, 1, 0),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_LOAD(nr),
    ZEB_IF_EQUAL(__NR_openat, 0, 2),
    ZEB_LOAD(args[2]),
    ZEB_IF_BITS(O_CREAT, 5, 4),
#if defined(__NR_open)
    ZEB_IF_EQUAL(__NR_open, 0, 2),
    ZEB_LOAD(args[1]),
    ZEB_IF_BITS(O_CREAT, 2, 1),
    ZEB_IF_EQUAL(__NR_creat, 1, 0),
#else
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_RETURN(SECCOMP_RET_ALLOW),
#endif
    ZEB_RETURN(SECCOMP_RET_ALLOW),
    ZEB_RETURN(SECCOMP_RET_USER_NOTIF),
};

#undef ZEB_LOAD
#undef ZEB_IF_EQUAL
#undef ZEB_IF_BITS
#undef ZEB_RETURN

// The descriptor travels as SCM_RIGHTS control data, from which the kernel makes a copy in the
// receiver. The single data byte is needed because a stream socket does not carry control data
// alone.
bool SendDescriptor(int socket, int fd) {
  char byte = 0;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

// When the other end closes without sending, recvmsg returns 0 and the result is -1.
int ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  const cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS)
    return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// `length` bytes of the child's memory at `address`; fewer where it ends.
std::string ReadMemory(pid_t thread, uint64_t address, size_t length) {
  std::string bytes(length, '\0');
  size_t done = 0;
  while (done < length) {
    iovec local = {bytes.data() + done, length - done};
    iovec remote = {reinterpret_cast<void*>(address + done), length - done};
    const ssize_t got = ::process_vm_readv(thread, &local, 1, &remote, 1, 0);
    // A read may stop short at unreadable memory; the next round then fails there, and what was
    // gathered so far is kept.
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// The text at `address` up to its NUL, read a page at most at a time so
// that the end of a mapping after it does not fail the read.
std::string ReadText(pid_t thread, uint64_t address) {
  std::string text;
  while (text.size() < PATH_MAX) {
    // The bytes left in the current page: at address 0x1ff0 with no text yet this is 4096 - 4080 =
    // 16, and the next round starts at 0x2000 with a full page.
    const size_t room = 4096 - (address + text.size()) % 4096;
    const std::string piece = ReadMemory(thread, address + text.size(), room);
    const size_t end = piece.find('\0');
    text += piece.substr(0, end);
    // Without a NUL the whole piece was kept; a piece shorter than asked means the memory ends
    // here, so reading on would gain nothing.
    if (end != std::string::npos || piece.size() < room)
      break;
  }
  return text;
}

std::string Link(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  // readlink adds no NUL, so the length delimits the text.
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The path a creation names, made absolute as the child sees it.
std::string CreatedPath(pid_t thread, const seccomp_data& data) {
#if defined(__NR_open)
  const bool relativeToDirectory = data.nr == __NR_openat;
#else
  const bool relativeToDirectory = true;
#endif
  const std::string path = ReadText(thread, relativeToDirectory ? data.args[1] : data.args[0]);
  if (path.empty() || path[0] == '/')
    return path;
  // The cast keeps the low 32 bits, so that AT_FDCWD compares as the negative int it is. For open
  // and creat this argument is the path pointer, and the value goes unused.
  const auto directory = static_cast<int>(data.args[0]);
  const std::string proc = "/proc/" + std::to_string(thread);
  const std::string base = !relativeToDirectory || directory == AT_FDCWD
                               ? Link(proc + "/cwd")
                               : Link(proc + "/fd/" + std::to_string(directory));
  // With "/tmp" as base, "sub/x" becomes "/tmp/sub/x"; if the link could not be read, the path
  // stays relative.
  return base.empty() ? path : base + "/" + path;
}

// The bytes a write or a writev hands over.
std::string WrittenBytes(pid_t thread, const seccomp_data& data) {
  if (data.nr == __NR_write)
    return ReadMemory(thread, data.args[1], data.args[2]);
  std::string bytes;
  // writev fails for more than IOV_MAX entries, so the cap loses nothing and bounds the read.
  const size_t count = data.args[2] < IOV_MAX ? data.args[2] : IOV_MAX;
  const std::string vectors = ReadMemory(thread, data.args[1], count * sizeof(iovec));
  // Only whole entries count: with 16-byte entries, 40 bytes read give two.
  for (size_t n = 0; n + 1 <= vectors.size() / sizeof(iovec); ++n) {
    iovec vector;
    std::memcpy(&vector, vectors.data() + n * sizeof(iovec), sizeof vector);
    bytes += ReadMemory(thread, reinterpret_cast<uint64_t>(vector.iov_base), vector.iov_len);
  }
  return bytes;
}

}  // namespace

SyscallWatch::SyscallWatch() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
    childEnd_ = ends[0];
    parentEnd_ = ends[1];
  }
}

SyscallWatch::~SyscallWatch() {
  for (const int fd : {childEnd_, parentEnd_, listener_}) {
    if (fd >= 0)
      ::close(fd);
  }
}

bool SyscallWatch::InstallInChild(WatchedCalls calls) {
  const bool writes = calls == WatchedCalls::kStandardErrorWrites;
  sock_fprog program = {};
  program.len =
      static_cast<unsigned short>(writes ? std::size(kWritesFilter) : std::size(kCreationsFilter));
  program.filter = const_cast<sock_filter*>(writes ? kWritesFilter : kCreationsFilter);
  // An unprivileged process may install a filter only after giving up new privileges, which cannot
  // be undone. The socket is checked first, so that without one the child stays unchanged.
  if (childEnd_ < 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return false;
  const long listener =
      ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
  if (listener < 0)
    return false;
  // The filter is already in force, but sendmsg and close are not watched, so the handover cannot
  // block on itself. Closing the child's copy leaves the listener to the parent; once the last
  // copy closes, the kernel fails watched calls instead of holding them.
  const bool sent = SendDescriptor(childEnd_, static_cast<int>(listener));
  ::close(static_cast<int>(listener));
  ::close(childEnd_);
  childEnd_ = -1;
  return sent;
}

// Blocks until the child sends its listener or its end closes. It works once, since the parent's
// end is used up; `child` is only checked for being positive.
bool SyscallWatch::Attach(pid_t child) {
  if (child <= 0 || parentEnd_ < 0)
    return false;
  // The child's end closes when the child sends or ends, so that a child
  // that could not install the watch never leaves the parent waiting.
  ::close(childEnd_);
  childEnd_ = -1;
  listener_ = ReceiveDescriptor(parentEnd_);
  ::close(parentEnd_);
  parentEnd_ = -1;
  return listener_ >= 0;
}

std::optional<WatchedCall> SyscallWatch::Receive() {
  seccomp_notif_sizes sizes = {};
  if (::syscall(__NR_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
    return std::nullopt;
  // The kernel's record may be larger than the one this build knows.
  std::vector<unsigned char> buffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
  auto* notice = reinterpret_cast<seccomp_notif*>(buffer.data());
  while (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, notice) != 0) {
    if (errno != EINTR)
      return std::nullopt;
    // The kernel wants the record zeroed on each attempt, so it is cleared again before the retry.
    std::fill(buffer.begin(), buffer.end(), 0);
  }
  WatchedCall call;
  call.id = notice->id;
  call.thread = static_cast<pid_t>(notice->pid);
  const bool write = notice->data.nr == __NR_write || notice->data.nr == __NR_writev;
  call.text =
      write ? WrittenBytes(call.thread, notice->data) : CreatedPath(call.thread, notice->data);
  // What was read belongs to this call only while it still waits.
  uint64_t id = call.id;
  if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) != 0)
    return std::nullopt;
  return call;
}

void SyscallWatch::LetGo(const WatchedCall& call) {
  seccomp_notif_resp answer = {};
  answer.id = call.id;
  // The kernel runs the original call with its own arguments; the answer's error and value must
  // then stay zero, as initialised.
  answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  // Only an interruption is retried. Other failures end the loop, such as the one for a thread
  // that has died and has no call left to resume.
  while (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0 && errno == EINTR) {
  }
}

}  // namespace zeb_test
