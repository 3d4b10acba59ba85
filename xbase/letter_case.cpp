/*
 * Turns a header's mark into a code page, and the code page into two 256-byte tables, so that
 * changing a byte's case is one array lookup. The constructor fills the tables; afterwards they
 * are only read.
 */
#include "xbase/letter_case.h"

namespace xbase {

namespace {

constexpr uint8_t kMark866 = 0x65;
constexpr uint8_t kMark866Oem = 0x26;
constexpr uint8_t kMark1251 = 0xC9;

}  // namespace

CodePage CodePageOfMark(uint8_t mark) {
  switch (mark) {
    case kMark866:
    case kMark866Oem:
      return CodePage::kDos866;
    case kMark1251:
      return CodePage::kWindows1251;
    default:
      return CodePage::kUnmarked;
  }
}

const LetterCase& LetterCase::Of(CodePage page) {
  // All three are built on the first call, whichever page it asks for, and last until the program
  // ends, so a returned reference stays good.
  static const LetterCase unmarked(CodePage::kUnmarked);
  static const LetterCase dos866(CodePage::kDos866);
  static const LetterCase windows1251(CodePage::kWindows1251);
  switch (page) {
    case CodePage::kDos866:
      return dos866;
    case CodePage::kWindows1251:
      return windows1251;
    case CodePage::kUnmarked:
      break;
  }
  return unmarked;
}

// Writes only the crossing entries; a letter already in the wanted case relies on the
// constructor's identity fill, which must therefore come first.
void LetterCase::Pair(uint8_t upper, uint8_t lower) {
  upper_[lower] = upper;
  lower_[upper] = lower;
}

LetterCase::LetterCase(CodePage page) : latin_only_(page == CodePage::kUnmarked) {
  for (int c = 0; c < 256; ++c) {
    upper_[c] = static_cast<uint8_t>(c);
    lower_[c] = static_cast<uint8_t>(c);
  }
  for (int i = 0; i < 26; ++i)
    Pair(static_cast<uint8_t>('A' + i), static_cast<uint8_t>('a' + i));
  switch (page) {
    case CodePage::kDos866:
      // Lower case lies 0x20 above upper in the first run but 0x50 in the second: i = 15 pairs 8F
      // with AF and 9F with EF.
      for (int i = 0; i < 16; ++i) {
        Pair(static_cast<uint8_t>(0x80 + i), static_cast<uint8_t>(0xA0 + i));  // А–П, а–п
        Pair(static_cast<uint8_t>(0x90 + i), static_cast<uint8_t>(0xE0 + i));  // Р–Я, р–я
      }
      Pair(0xF0, 0xF1);  // Ё, ё
      break;
    case CodePage::kWindows1251:
      for (int i = 0; i < 32; ++i)
        Pair(static_cast<uint8_t>(0xC0 + i), static_cast<uint8_t>(0xE0 + i));  // А–Я, а–я
      Pair(0xA8, 0xB8);                                                        // Ё, ё
      break;
    case CodePage::kUnmarked:
      break;
  }
}

}  // namespace xbase
