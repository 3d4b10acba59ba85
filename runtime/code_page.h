// Code pages: DOS 866 ("OEM") on disk, 1251 ("ANSI") in memory, UTF-8 for
// the user.
//
// Data files and the dictionary file hold code page 866; record members and
// every text of the program are code page 1251, one byte per character.
// Field exchange translates between the two with two 256-entry tables built
// once, on first use, with the C library's iconv: code 0 maps to 0, and a
// character without a counterpart maps to the closest one iconv's
// transliteration offers (its first byte), else to '?'. The tables are
// built under the "C" locale, so they do not depend on the program's locale.
// Construction is
// thread-safe; a C library without the two code pages makes the first use
// throw std::runtime_error.
//
// What the user sees or types, and every path, is UTF-8; the conversion
// between 1251 and UTF-8 happens at those boundaries only.
#ifndef ZEB_RUNTIME_CODE_PAGE_H_
#define ZEB_RUNTIME_CODE_PAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

// The 866 -> 1251 and 1251 -> 866 tables, 256 entries each, indexed by the
// unsigned byte.
const unsigned char* OemToAnsiTable();
const unsigned char* AnsiToOemTable();

// Translate `length` bytes of `text` in place.
void OemToAnsi(char* text, size_t length);
void AnsiToOem(char* text, size_t length);

// Translated copies.
std::string OemToAnsi(std::string_view text);
std::string AnsiToOem(std::string_view text);

// 1251 text as UTF-8. The one byte 1251 leaves undefined (0x98) becomes '?'.
std::string AnsiToUtf8(std::string_view text);
// UTF-8 text as 1251: a character with no 1251 form, and each byte of a
// malformed sequence, becomes '?'.
std::string Utf8ToAnsi(std::string_view text);
// True when the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

#endif  // ZEB_RUNTIME_CODE_PAGE_H_
