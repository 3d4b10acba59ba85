/*
 * Cuts text without splitting a UTF-8 sequence: the first two characters of "Ёж!" take four bytes,
 * as continuation bytes stay with their lead byte.
 */
#include "app/utf8_text.h"

namespace {

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string CutToCharacters(std::string_view text, std::size_t maxChars) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < maxChars; ++chars) {
    ++end;
    while (end < text.size() && IsContinuation(text[end]))
      ++end;
  }
  return std::string(text.substr(0, end));
}
