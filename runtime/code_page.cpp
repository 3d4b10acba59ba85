/*
 * Translates text through lookup data built on first use by asking iconv about each nonzero code.
 * The OEM and ANSI directions use byte tables applied in place by Translate, so a text keeps its
 * length; the string overloads copy first and then call the in-place ones. UTF-8 needs separate
 * maps because its characters vary in length, and DecodeUtf8 serves the building of those maps,
 * the conversion and the validity test alike. Once built, the data are only read.
 */
#include "runtime/code_page.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr unsigned char kNoCounterpart = '?';

// One iconv conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    // iconv_open signals failure with -1, not null. Throwing here means the destructor does not
    // run, so the invalid descriptor is never passed to iconv_close.
    if (m_cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("code pages: iconv cannot convert from ") + from +
                               " to " + to);
    }
  }
  ~Converter() { iconv_close(m_cd); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The bytes iconv makes of one input byte; empty when it rejects it.
  std::string ConvertByte(unsigned char code) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // fresh shift state
    char in = static_cast<char>(code);
    // More than one byte may come back: a transliteration can be several characters and UTF-8
    // several bytes.
    char out[16];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    const size_t result = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
      return std::string();
    }
    return std::string(out, static_cast<size_t>(outPtr - out));
  }

 private:
  iconv_t m_cd;
};

// Runs the table construction under the "C" locale on this thread, so that
// iconv's transliteration (which follows LC_CTYPE) gives the same tables
// whatever locale the program has switched to.
class ClassicLocaleScope {
 public:
  ClassicLocaleScope() : m_classic(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (m_classic != nullptr) {
      m_previous = uselocale(m_classic);
    }
  }
  ~ClassicLocaleScope() {
    if (m_classic != nullptr) {
      // The thread must be switched back before the locale is freed, since freeing a locale still
      // in use is undefined.
      uselocale(m_previous);
      freelocale(m_classic);
    }
  }
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

 private:
  locale_t m_classic;
  locale_t m_previous = nullptr;
};

using ByteTable = std::array<unsigned char, 256>;

// Translation table from code page `from` to `to`: code 0 maps to 0; a code
// iconv rejects, or turns into nothing, maps to '?'; a transliteration of
// several characters maps to its first.
ByteTable BuildTable(const char* to, const char* from) {
  // Declared before the converter and so destroyed after it: the descriptor is opened, used and
  // closed under the "C" locale.
  const ClassicLocaleScope classicLocale;
  Converter converter(to, from);
  ByteTable table{};
  // Starting at 1 leaves entry 0 at its initial zero, so terminators and padding zeros survive
  // translation.
  for (int code = 1; code < 256; ++code) {
    const std::string converted = converter.ConvertByte(static_cast<unsigned char>(code));
    table[code] = converted.empty() ? kNoCounterpart : static_cast<unsigned char>(converted[0]);
  }
  return table;
}

const ByteTable& OemToAnsiBytes() {
  // A local static is initialized once even with several threads calling; if BuildTable throws,
  // the next call tries again.
  static const ByteTable table = BuildTable("CP1251//TRANSLIT", "CP866");
  return table;
}

const ByteTable& AnsiToOemBytes() {
  static const ByteTable table = BuildTable("CP866//TRANSLIT", "CP1251");
  return table;
}

// UTF-8 forms of the 256 codes of code page 1251, and the way back.
struct AnsiUtf8Maps {
  std::array<std::string, 256> utf8Of;
  std::unordered_map<char32_t, unsigned char> ansiOf;
};

// Decodes the UTF-8 sequence at `text[pos]`; returns its length, 0 when it
// is malformed.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  // The smallest code point that needs this length. Bytes C0 80 decode to 0, below 0x80, and are
  // rejected as overlong.
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Tested before any continuation byte is read, so a sequence cut off by the end of the text is
  // not read past it.
  if (pos + length > text.size()) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: D0 90 starts as 0x10 and becomes 0x10 << 6 | 0x10 =
    // 0x410.
    codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
    return 0;
  }
  return length;
}

const AnsiUtf8Maps& Utf8Maps() {
  static const AnsiUtf8Maps maps = [] {
    AnsiUtf8Maps built;
    const ClassicLocaleScope classicLocale;
    Converter converter("UTF-8", "CP1251");
    built.utf8Of[0] = std::string(1, '\0');
    built.ansiOf[0] = 0;
    for (int code = 1; code < 256; ++code) {
      std::string utf8 = converter.ConvertByte(static_cast<unsigned char>(code));
      char32_t codePoint = 0;
      // The byte must yield exactly one well-formed sequence. Otherwise it shows as '?' and gets
      // no entry in ansiOf, so no UTF-8 character converts back to it.
      if (utf8.empty() || DecodeUtf8(utf8, 0, codePoint) != utf8.size()) {
        built.utf8Of[code] = std::string(1, static_cast<char>(kNoCounterpart));
        continue;
      }
      built.utf8Of[code] = utf8;
      built.ansiOf.emplace(codePoint, static_cast<unsigned char>(code));
    }
    return built;
  }();
  return maps;
}

void Translate(const ByteTable& table, char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The cast to unsigned matters where char is signed: codes from 0x80 up would otherwise index
    // before the table.
    text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
  }
}

}  // namespace

const unsigned char* OemToAnsiTable() {
  return OemToAnsiBytes().data();
}

const unsigned char* AnsiToOemTable() {
  return AnsiToOemBytes().data();
}

void OemToAnsi(char* text, size_t length) {
  Translate(OemToAnsiBytes(), text, length);
}

void AnsiToOem(char* text, size_t length) {
  Translate(AnsiToOemBytes(), text, length);
}

std::string OemToAnsi(std::string_view text) {
  std::string out(text);
  OemToAnsi(out.data(), out.size());
  return out;
}

std::string AnsiToOem(std::string_view text) {
  std::string out(text);
  AnsiToOem(out.data(), out.size());
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  const AnsiUtf8Maps& maps = Utf8Maps();
  std::string out;
  // Cyrillic letters take two bytes in UTF-8. This is only an estimate; three-byte characters such
  // as U+2116 make the string grow further.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    out += maps.utf8Of[static_cast<unsigned char>(c)];
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  const AnsiUtf8Maps& maps = Utf8Maps();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, pos, codePoint);
    if (length == 0) {
      out += static_cast<char>(kNoCounterpart);
      // Advancing by one byte lets decoding pick up again at the next one: D0 41 gives "?A",
      // keeping the letter after the broken lead.
      ++pos;
      continue;
    }
    const auto found = maps.ansiOf.find(codePoint);
    out += found != maps.ansiOf.end() ? static_cast<char>(found->second)
                                      : static_cast<char>(kNoCounterpart);
    pos += length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, pos, codePoint);
    if (length == 0) {
      return false;
    }
    pos += length;
  }
  return true;
}
