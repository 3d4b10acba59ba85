// Code-page-1251 texts written in the source as UTF-8 literals.
//
//   constexpr std::string_view kTitle = "Ошибка"_ansi;
//
// The literal is converted while compiling into the bytes of code page 1251
// (one byte per character) held in static storage; the view's data is
// followed by a terminating zero, so it can also be used as a C string. The
// conversion knows every character of code page 1251; any other character,
// or malformed UTF-8, stops the compilation.
#ifndef ZEB_RUNTIME_ANSI_LITERAL_H_
#define ZEB_RUNTIME_ANSI_LITERAL_H_

#include <cstddef>
#include <string_view>

namespace ansi_literal {

// A UTF-8 string literal as a template argument.
template <size_t N>
struct Utf8Literal {
  char bytes[N] = {};
  consteval Utf8Literal(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) {
      bytes[i] = text[i];
    }
  }
};

// The converted text; never longer than its UTF-8 form.
template <size_t N>
struct AnsiText {
  char bytes[N] = {};
  size_t length = 0;
  constexpr std::string_view View() const { return {bytes, length}; }
};

// Code points of the bytes 0x80..0xBF of code page 1251 (0 for 0x98, which
// it leaves undefined); 0xC0..0xFF are А..я, U+0410..U+044F.
inline constexpr char32_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

// The 1251 byte of a code point; failing (not a constant expression) for a
// code point code page 1251 does not hold.
consteval unsigned char AnsiByteOf(char32_t codePoint) {
  if (codePoint < 0x80) {
    return static_cast<unsigned char>(codePoint);
  }
  if (codePoint >= 0x0410 && codePoint <= 0x044F) {  // А..я
    return static_cast<unsigned char>(0xC0 + (codePoint - 0x0410));
  }
  for (int i = 0; i < 64; ++i) {
    if (kUpperHalf[i] == codePoint) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  throw "character without a code page 1251 form in an _ansi literal";
}

template <size_t N>
consteval AnsiText<N> ToAnsi(const Utf8Literal<N>& literal) {
  AnsiText<N> out;
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(literal.bytes[i]); };
  size_t i = 0;
  const size_t end = N - 1;  // the literal's terminating zero
  while (i < end) {
    const unsigned char lead = byteAt(i);
    char32_t codePoint = 0;
    size_t extra = 0;
    if (lead < 0x80) {
      codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      codePoint = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      codePoint = lead & 0x0F;
      extra = 2;
    } else {
      throw "malformed or unsupported UTF-8 in an _ansi literal";
    }
    if (i + extra >= end) {
      throw "truncated UTF-8 in an _ansi literal";
    }
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = byteAt(i + k);
      if ((next & 0xC0) != 0x80) {
        throw "malformed UTF-8 in an _ansi literal";
      }
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    out.bytes[out.length++] = static_cast<char>(AnsiByteOf(codePoint));
    i += extra + 1;
  }
  out.bytes[out.length] = '\0';
  return out;
}

// One converted object per distinct literal, in static storage.
template <Utf8Literal L>
inline constexpr auto kAnsiOf = ToAnsi(L);

}  // namespace ansi_literal

template <ansi_literal::Utf8Literal L>
consteval std::string_view operator""_ansi() {
  return ansi_literal::kAnsiOf<L>.View();
}

#endif  // ZEB_RUNTIME_ANSI_LITERAL_H_
