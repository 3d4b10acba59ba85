// Upper and lower case of the letters of a table's code page, as UPPER,
// LOWER and the picture "@!" of TRANSFORM change them in keys and filters.
//
// A table says its code page by the mark in byte 29 of its header; the
// FoxPro family (and every reader that honours the mark) converts case by
// that code page, so a key this layer writes must do the same or the other
// program finds it wrong:
//
//   mark 0x65 or 0x26, code page 866 (DOS Russian): a-z, and the Russian
//     letters а–п (A0–AF hex) to А–П (80–8F), р–я (E0–EF) to Р–Я (90–9F),
//     ё (F1) to Ё (F0);
//   mark 0xC9, code page 1251 (Windows Russian): a-z, and а–я (E0–FF) to
//     А–Я (C0–DF), ё (B8) to Ё (A8);
//   any other mark (0, none, among them): a-z only, every other byte as it
//     is, as an engine without a code page of its own treats the text.
//
// Letters of other alphabets that those code pages hold (Ukrainian,
// Belarusian) keep their case, as in the Russian code pages of those
// programs.
#pragma once

#include <cstdint>

namespace xbase {

enum class CodePage : uint8_t {
  kUnmarked,  // no mark this layer knows: Latin letters only
  kDos866,
  kWindows1251,
};

// The code page a header's mark (byte 29) names.
CodePage CodePageOfMark(uint8_t mark);

// A byte's upper and lower case in a code page.
class LetterCase {
 public:
  static const LetterCase& Of(CodePage page);

  uint8_t Upper(uint8_t c) const { return upper_[c]; }
  uint8_t Lower(uint8_t c) const { return lower_[c]; }
  // Whether only a-z and A-Z change (the bytes from 80 hex on stay).
  bool latin_only() const { return latin_only_; }

 private:
  explicit LetterCase(CodePage page);
  void Pair(uint8_t upper, uint8_t lower);

  uint8_t upper_[256];
  uint8_t lower_[256];
  bool latin_only_;
};

}  // namespace xbase
