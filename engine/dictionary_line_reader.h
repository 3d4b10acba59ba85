// Reads the lines of a dictionary file, one pass at a time.
#pragma once

#include <cstddef>
#include <string>

// Lines end at a line feed, or after 1023 characters (the line feed
// included), or at the end of the file; the rest of a longer line is read as
// the next line. Every line read is counted, comments too. A line is cut at
// a zero byte, as a C text would be, and its trailing carriage returns and
// line feeds are removed; it is then converted from code page 866 to 1251.
class DictionaryLineReader {
 public:
  static constexpr size_t kMaxLineLength = 1023;

  DictionaryLineReader() = default;
  DictionaryLineReader(const DictionaryLineReader&) = delete;
  DictionaryLineReader& operator=(const DictionaryLineReader&) = delete;
  ~DictionaryLineReader();

  // Opens the file for reading; false when it cannot be opened.
  bool Open(const std::string& path);
  // Starts a new pass at the first line, the line count at 0.
  bool Rewind();
  // The next line that is not a comment (its first character "#"); false at
  // the end of the file, or when reading fails (Failed()).
  bool ReadLine(std::string& line);
  // Lines read in this pass, comments included: the number of the last line.
  int LineNumber() const { return m_lineNumber; }
  // A read of the file failed.
  bool Failed() const { return m_failed; }

 private:
  // The next byte, or -1 at the end of the file or on failure.
  int NextByte();
  // Reads the next physical line into m_raw; false at the end of the file.
  bool ReadRawLine();

  int m_fd = -1;
  // The read cache.
  char m_cache[512];
  size_t m_cacheLength = 0;
  size_t m_cachePosition = 0;
  bool m_endOfFile = false;
  bool m_failed = false;
  int m_lineNumber = 0;
  std::string m_raw;
};
