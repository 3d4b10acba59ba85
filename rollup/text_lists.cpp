/*
 * Reduces whole-entry lookup in comma lists to a plain substring search, with the blank test and
 * replacement this needs.
 */
#include "rollup/text_lists.h"

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) {
    return 0;
  }
  int count = 0;
  size_t at = text.find(find);
  while (at != std::string::npos) {
    text.replace(at, find.size(), replacement);
    ++count;
    // The search resumes after the inserted text, so replacing "a" by "aa" ends instead of
    // matching its own output.
    at = text.find(find, at + replacement.size());
  }
  return count;
}

std::string NormalizeList(std::string text) {
  ReplaceAll(text, " ", "");
  if (IsBlank(text)) {
    return std::string();
  }
  return "," + text + ",";
}

bool ListHolds(std::string_view list, std::string_view entry) {
  std::string wanted;
  wanted.reserve(entry.size() + 2);
  wanted.append(",").append(entry).append(",");
  return list.find(wanted) != std::string_view::npos;
}
