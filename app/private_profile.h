// ProfileFile: a settings file in the private-profile syntax of the original
// platform ("[SECTION]" lines, "Key=Value" lines, ";" comment lines).
//
// Reading follows the original's rules, so that a file written there reads
// the same here: section and key names match without regard to case, the
// first matching key wins, blanks around names and values are dropped, and a
// value enclosed in a pair of equal quotes loses them. A file that is not
// valid UTF-8 is read as code page 1251 (the original's files). Writing
// replaces the key's line or adds one at the end of its section (adding the
// section at the end of the file when missing) and keeps everything else;
// the file is written as UTF-8, with the line ends it had.
#ifndef ZEB_APP_PRIVATE_PROFILE_H_
#define ZEB_APP_PRIVATE_PROFILE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProfileFile {
 public:
  // The profile held in `path`; empty when the file is missing or unreadable.
  static ProfileFile Load(const std::filesystem::path& path);
  // The profile held in these file contents.
  static ProfileFile FromBytes(std::string_view bytes);

  // The value of `key` in `section` (UTF-8), or nothing when there is none.
  std::optional<std::string> GetString(std::string_view section, std::string_view key) const;

  // Sets `key` in `section` to `value` (UTF-8, one line: line breaks become
  // blanks).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // The file contents.
  std::string ToBytes() const;

  // Writes the file, replacing the old one only once the new one is complete;
  // creates the directory when missing. Returns false when it cannot.
  bool Save(const std::filesystem::path& path) const;

 private:
  // Index of the section's header line, or npos.
  std::size_t FindSection(std::string_view section) const;
  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const;

  std::vector<std::string> lines_;
  std::string lineEnd_ = "\n";
};

#endif  // ZEB_APP_PRIVATE_PROFILE_H_
