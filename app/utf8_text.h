// Cutting UTF-8 texts by characters rather than bytes.
#ifndef ZEB_APP_UTF8_TEXT_H_
#define ZEB_APP_UTF8_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// `text` cut to at most `maxChars` characters; a character is a UTF-8 lead
// byte with its continuation bytes.
std::string CutToCharacters(std::string_view text, std::size_t maxChars);

#endif  // ZEB_APP_UTF8_TEXT_H_
