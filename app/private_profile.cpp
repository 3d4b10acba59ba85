/*
 * Reads and edits a text of "[Section]" headers and "Key=Value" lines. The whole text is kept as a
 * list of lines, so comments, blank lines and order survive a rewrite. Loading turns the bytes
 * into UTF-8 lines without their line ends; lookups and writes then find a section's header and
 * scan up to the next one. Changes stay in memory until Save joins the lines again and replaces
 * the file.
 */
#include "app/private_profile.h"

#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "runtime/code_page.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so the bounded comparison stays inside both views, which need
  // not end in a null.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section name of a "[NAME]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[')
    return std::nullopt;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  // Text after the bracket is ignored and a missing bracket is tolerated: "[ Main ] x" and "[Main"
  // both give "Main".
  return Trim(close == npos ? line : line.substr(0, close));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// The key and value of a "Key=Value" line, or nothing for comments and
// other lines.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
    return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == npos)
    return std::nullopt;
  // Only the first '=' separates, so "Path = a=b" gives key "Path" and value "a=b". Both views
  // point into the caller's line and are valid only as long as it is.
  return KeyLine{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value) {
  // The length test keeps a lone quote character from counting as both the opening and the closing
  // one. Just one matching pair is removed.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A line break inside a value would be read back as a separate line, perhaps as another key or
// header, so each such character becomes a space.
std::string SingleLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  return line;
}

}  // namespace

ProfileFile ProfileFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty profile, not an error.
  if (!in)
    return {};
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return FromBytes(bytes);
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) {
  ProfileFile profile;
  // Left in place, the mark would stand before the first '[' and hide that header. ToBytes does
  // not write it back.
  if (bytes.starts_with(kUtf8Bom))
    bytes.remove_prefix(kUtf8Bom.size());
  // Lines are held as UTF-8 whatever the source was, so a file read in the ANSI code page is saved
  // as UTF-8.
  const std::string text = IsValidUtf8(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
  // A single CRLF anywhere sets the line end for the whole file when it is written.
  if (text.find("\r\n") != npos)
    profile.lineEnd_ = "\r\n";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline splits at the line feed only and leaves the carriage return on the line.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    profile.lines_.push_back(std::move(line));
  }
  return profile;
}

std::size_t ProfileFile::FindSection(std::string_view section) const {
  // With duplicate sections the first one wins, for reading and for writing alike.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (name && EqualIgnoringCase(*name, section))
      return i;
  }
  return npos;
}

// Returns the index one past the section's last line: the next header, or the number of lines for
// the last section.
std::size_t ProfileFile::SectionEnd(std::size_t header) const {
  std::size_t end = header + 1;
  while (end < lines_.size() && !SectionName(lines_[end]))
    ++end;
  return end;
}

std::optional<std::string> ProfileFile::GetString(std::string_view section,
                                                  std::string_view key) const {
  const std::size_t header = FindSection(section);
  if (header == npos)
    return std::nullopt;
  for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    const auto line = ParseKeyLine(lines_[i]);
    if (line && EqualIgnoringCase(line->key, key))
      return std::string(Unquote(line->value));
  }
  // Nothing means the key is absent; a line "Key=" gives an empty string instead.
  return std::nullopt;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  std::string newLine = std::string(key) + "=" + SingleLine(value);
  std::size_t header = FindSection(section);
  if (header == npos) {
    if (!lines_.empty() && !Trim(lines_.back()).empty())
      lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(newLine));
    return;
  }
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto line = ParseKeyLine(lines_[i]);
    if (line && EqualIgnoringCase(line->key, key)) {
      lines_[i] = std::move(newLine);
      return;
    }
  }
  // After the section's last non-blank line, so that the blank line before
  // the next section stays where it was.
  std::size_t insertAt = end;
  // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, this stops at 3.
  // The lower bound keeps the new line below the header when the section holds only blanks.
  while (insertAt > header + 1 && Trim(lines_[insertAt - 1]).empty())
    --insertAt;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
}

std::string ProfileFile::ToBytes() const {
  std::string bytes;
  for (const std::string& line : lines_)
    bytes += line + lineEnd_;
  return bytes;
}

// The text goes to a temporary file beside the target, which then takes its name, so a failed
// write leaves the old file as it was. The process id keeps two processes from sharing one
// temporary file.
bool ProfileFile::Save(const std::filesystem::path& path) const {
  std::error_code error;
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), error);
  std::filesystem::path temporary = path;
  temporary += ".new" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ToBytes();
    // Closed before the test because buffered data may fail only when it is flushed.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (!error)
    return true;
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}
