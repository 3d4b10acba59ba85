// TargetHold: a job's hold on its target directory, and the check that the
// target holds nothing that would send the job's writes elsewhere.
//
// The hold is an exclusive flock() on the directory itself, taken before
// the job looks at what the target holds and kept until the job ends, so
// that a second job into the same directory refuses at once rather than
// copying into a base being built. It lives on the directory, not on a file
// in it, so that emptying or rebuilding the target never drops it.
#ifndef ZEB_ROLLUP_TARGET_HOLD_H_
#define ZEB_ROLLUP_TARGET_HOLD_H_

#include <optional>
#include <string>

class TargetHold {
 public:
  TargetHold() = default;
  ~TargetHold();
  TargetHold(const TargetHold&) = delete;
  TargetHold& operator=(const TargetHold&) = delete;

  // Takes the hold on `directory` (no final "/"). False when another
  // holder has it, or the directory cannot be opened.
  bool Take(const std::string& directory);

 private:
  int fd_ = -1;
};

// The first entry of `directory` that is a symbolic link, whatever it
// points to; none when there is none. A table, index or mark written
// through a link would land in another directory or overwrite the file
// the link names.
std::optional<std::string> FindSymbolicLink(const std::string& directory);

#endif  // ZEB_ROLLUP_TARGET_HOLD_H_
