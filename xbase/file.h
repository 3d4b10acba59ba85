// The bottom of the table library: one open file of a base and its
// byte-range locks. This is the only place in xbase/ that makes system calls;
// data files and index files sit on top of it.
//
// Sharing between processes. Every opener holds an open-file-description
// lock on the share lock byte (kShareLockOffset): a read lock when it opens
// in shared use, a write lock when it opens exclusively. So an exclusive
// opener fails while anyone has the file open, and a shared opener fails
// while someone has it exclusively. All locks are OFD locks (F_OFD_SETLK):
// they belong to this File's open file description, so closing another
// descriptor of the same file, in this process or another, never drops them,
// and two Files of one path in one process conflict just as two processes do.
//
// Other xBase programs on Linux lock whole files with flock() and never see
// the share lock byte, so every opener also takes that lock: an exclusive
// flock() for an exclusive opening, a shared one for a shared opening. A
// program holding it the other way makes the opening fail with kInUse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

// Reads exactly `size` bytes at `offset` through the descriptor `fd`, again
// after short and interrupted reads; touches no shared state, so that
// several threads may read one file at once. 0 when every byte was read;
// otherwise the errno of the read that failed, or -1 when the file ends
// first. `done` (when given) receives the bytes read.
int ReadExactlyAt(int fd, uint64_t offset, void* data, size_t size, size_t* done = nullptr);

// Reads exactly `size` bytes at `offset` of the file at `path` without
// opening it for sharing (no share lock, no flock), so that it succeeds
// whoever holds the file: a glance at a few bytes of a header. False when
// the file cannot be opened or is shorter.
bool PeekFileBytes(const std::string& path, uint64_t offset, void* data, size_t size);

enum class ShareMode {
  kShared,     // others may open the file in shared use at the same time
  kExclusive,  // nobody else may have the file open
};

// What opening or creating a file came to.
enum class OpenStatus {
  kOpened,
  kMissing,           // no file of that name
  kInUse,             // another opener's share lock forbids this opening
  kAccessDenied,      // the file system refuses access
  kOutOfMemory,       // out of memory or of file descriptors
  kBadFormat,         // opened, but not a file of the expected kind ("not a data
                      // file"); never returned by File itself
  kFailed,            // any other failure; see File::last_error()
  kUncountedRecords,  // a data file opened exclusively holds whole records
                      // beyond its header's count; never returned by File
  kOtherVersion,      // a valid table of a dBASE or FoxPro version this layer
                      // does not read; never returned by File
};

// What one lock attempt came to. Locks are tried once, never waited for.
enum class LockStatus {
  kGranted,
  kHeldByAnother,  // a conflicting lock of another open file description
  kFailed,         // any other failure; see File::last_error()
};

enum class LockKind {
  kWrite,  // excludes every other lock of the range
  kRead,   // excludes write locks of the range only
};

class File {
 public:
  File() = default;
  ~File();  // closes the file, which releases every lock taken through it
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file for reading and writing (or for reading only)
  // and takes its share lock. Any file this object had open is closed first.
  OpenStatus Open(const std::string& path, ShareMode mode, bool read_only = false);

  // Creates the file, replacing any file of that name with an empty one, and
  // opens it for reading and writing with its share lock. Fails with kInUse,
  // leaving an existing file untouched, while another opener holds it. A
  // symbolic link of that name is never followed: the creation fails
  // (kFailed) and the file it points to stays as it was. The new file is
  // made beside the old one and renamed over it (runtime/file_replacement.h),
  // so that another name of the old file (a hard link) keeps its bytes.
  OpenStatus Create(const std::string& path, ShareMode mode);
  // The same without looking at the old file: for a caller that holds it
  // open itself. The new file holds `bytes` when it takes the name.
  OpenStatus Replace(const std::string& path, ShareMode mode, std::string_view bytes = {});

  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  ShareMode share_mode() const { return mode_; }

  // Reads up to `size` bytes at `offset`, retrying short and interrupted
  // reads; stops short only at the end of the file. Returns the number of
  // bytes read, or -1 on a read error.
  int64_t ReadAt(uint64_t offset, void* data, size_t size);
  // True when exactly `size` bytes were read.
  bool ReadFullAt(uint64_t offset, void* data, size_t size);
  // The same, setting no error (the reason is not kept): reads of one file
  // on several threads at once.
  bool ReadFullAtConcurrently(uint64_t offset, void* data, size_t size) const;
  // Writes all `size` bytes at `offset`, retrying short and interrupted
  // writes. False on any error.
  bool WriteAt(uint64_t offset, const void* data, size_t size);

  // The file's length in bytes, or -1 on error.
  int64_t Size();
  // Sets the file's length, cutting or extending it with zeros.
  bool Truncate(uint64_t size);
  // Puts the file's data on disk (fsync).
  bool Commit();
  // Bytes were written through this object (WriteAt, Truncate, or the new
  // file of Create and Replace) since it opened the file or last put it on
  // disk: what a Commit would have to wait for. False after Close.
  bool has_unsynced_writes() const { return unsynced_; }

  // One attempt to lock `length` bytes at `offset`. Any offset a 32-bit
  // record address can name may be locked, past the end of the file too.
  LockStatus Lock(uint64_t offset, uint64_t length, LockKind kind = LockKind::kWrite);
  // Releases locks of the range held through this File. Unlocking a range
  // that is not locked is not an error.
  bool Unlock(uint64_t offset, uint64_t length);

  // A descriptor of its own for reading the same open file (a duplicate,
  // sharing no position that a read by offset uses), for a pass on another
  // thread; -1 on error. The caller closes it; the locks stay with the file.
  int DuplicateDescriptor() const;

  // The errno of the last failed operation, 0 when none failed.
  int last_error() const { return last_error_; }

 private:
  OpenStatus Attach(int fd, const std::string& path, ShareMode mode);
  bool Fail(int error);

  int fd_ = -1;
  std::string path_;
  ShareMode mode_ = ShareMode::kShared;
  int last_error_ = 0;
  bool unsynced_ = false;
};

}  // namespace xbase
