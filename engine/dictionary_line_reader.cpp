/*
 * Reads a file through a small cache in layers: NextByte refills it, ReadRawLine gathers and
 * counts one line in m_raw, and ReadLine skips comments, then cuts and converts the text. A
 * successful Open must come first, and Rewind starts another pass. Once set, m_failed stays set,
 * so a later Rewind reports failure too.
 */
#include "engine/dictionary_line_reader.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

#include "runtime/code_page.h"

DictionaryLineReader::~DictionaryLineReader() {
  if (m_fd >= 0)
    ::close(m_fd);
}

bool DictionaryLineReader::Open(const std::string& path) {
  if (m_fd >= 0)
    ::close(m_fd);
  do {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (m_fd < 0 && errno == EINTR);
  return m_fd >= 0 && Rewind();
}

bool DictionaryLineReader::Rewind() {
  // Seeking moves only the descriptor, so bytes still cached from the old position must be
  // dropped.
  m_cacheLength = 0;
  m_cachePosition = 0;
  m_endOfFile = false;
  m_lineNumber = 0;
  if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
    m_failed = true;
    return false;
  }
  return !m_failed;
}

int DictionaryLineReader::NextByte() {
  if (m_cachePosition == m_cacheLength) {
    if (m_endOfFile || m_failed)
      return -1;
    ssize_t got;
    do {
      got = ::read(m_fd, m_cache, sizeof m_cache);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      if (got < 0)
        m_failed = true;
      m_endOfFile = true;
      return -1;
    }
    m_cacheLength = static_cast<size_t>(got);
    m_cachePosition = 0;
  }
  // Without the cast, a byte 0xFF could come out as -1 and look like the end of the file.
  return static_cast<unsigned char>(m_cache[m_cachePosition++]);
}

bool DictionaryLineReader::ReadRawLine() {
  m_raw.clear();
  while (m_raw.size() < kMaxLineLength) {
    int c = NextByte();
    if (c < 0)
      break;
    m_raw.push_back(static_cast<char>(c));
    if (c == '\n')
      break;
  }
  // Even a blank line holds its line feed, so empty means nothing was left to read; ReadLine
  // relies on this for m_raw[0].
  if (m_raw.empty())
    return false;
  if (m_lineNumber < INT_MAX)
    ++m_lineNumber;
  return true;
}

bool DictionaryLineReader::ReadLine(std::string& line) {
  do {
    if (!ReadRawLine())
      return false;
  } while (m_raw[0] == '#');
  size_t end = m_raw.find('\0');
  if (end == std::string::npos)
    end = m_raw.size();
  while (end > 0 && (m_raw[end - 1] == '\r' || m_raw[end - 1] == '\n'))
    --end;
  line.assign(m_raw, 0, end);
  OemToAnsi(line.data(), line.size());
  return !m_failed;
}
