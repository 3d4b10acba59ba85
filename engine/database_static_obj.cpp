/*
 * Builds an object's name and description as two C texts in one string, each cut at its first zero
 * byte before its trailing blanks are trimmed.
 */
#include "engine/database_static_obj.h"

std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
    --end;
  return text.substr(0, end);
}

namespace {

// Up to the first zero byte: the part of a text that a C reader sees.
std::string_view UpToZero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

void CDatabaseStaticObj::SetNameAndDescription(std::string_view name,
                                               std::string_view description) {
  std::string_view cutName = TrimTrailingBlanks(UpToZero(name));
  std::string_view cutDescription = TrimTrailingBlanks(UpToZero(description));
  std::string block;
  block.reserve(cutName.size() + 1 + cutDescription.size());
  block.append(cutName);
  block.push_back('\0');
  block.append(cutDescription);
  // The new block is complete before it replaces the old one, since either argument may be a view
  // into the old text.
  m_nameAndDescription = std::move(block);
  // The name "ABC" puts the description at 4.
  m_nDescriptionAt = cutName.size() + 1;
}
