// FileReplacement: a file written as a new one beside the old and renamed
// over it.
//
// The program's own files (its report, its log, its marks, its work tables
// and the indexes it rebuilds) are never written through the name they
// have: a name may be a hard link to a file outside the program's
// directories, which a write in place would overwrite, append to or empty.
// The new file is made under a name of its own in the same directory,
// never through a link, and takes the old one's name only when it is
// complete, by rename(): the old file, and every other name it has, stays as
// it was until then and afterwards.
#pragma once

#include <string>
#include <string_view>

class FileReplacement {
 public:
  FileReplacement() = default;
  // Removes the new file when it was not put in place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the new, empty file for `path` in its directory, open for reading
  // and writing. False (errno set) when it cannot be made, and when `path`
  // is a symbolic link (ELOOP), which is neither followed nor replaced.
  bool Begin(const std::string& path);
  // The new file's descriptor while it is being written; the caller may keep
  // using it after Commit. -1 before Begin.
  int fd() const { return fd_; }
  // Writes all of `bytes` at the end of the new file; false when a write
  // fails.
  bool Append(std::string_view bytes);
  // Gives the new file the name `path` in place of whatever had it. With
  // `sync`, the file is put on disk first and the directory after. False
  // (errno set) when that fails; the new file is then removed.
  bool Commit(bool sync = false);
  // Closes the descriptor (after Commit the file stays; before, it is
  // removed). Returns whether the close went well.
  bool Close();
  // Leaves the descriptor to the caller, who closes it: after Commit.
  int Release();

 private:
  void Discard();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes `bytes` as the whole new contents of `path` through a
// FileReplacement. False when any step fails; `path` is then as it was.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, bool sync = false);

// Adds `bytes` at the end of the file at `path` the same way: its old
// contents and `bytes` go into the new file. Old contents are taken only
// from a regular file with no other name (the program's own); a file with
// other names keeps them, and the new file starts with `bytes` alone.
bool AppendByReplacing(const std::string& path, std::string_view bytes);

// The number of names (hard links) the regular file at `path` has; 0 when
// there is no such file or it is not a regular one.
unsigned FileLinkCount(const std::string& path);
