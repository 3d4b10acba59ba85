/*
 * Cuts the text of an expression into a flat list of tokens in a single pass from left to right,
 * with no knowledge of grammar. Each round of the loop skips blanks, chooses a branch by the first
 * character and leaves the position just past the token it took. Dotted words and symbols come
 * from two tables, and the symbol table serves again when a token is shown in a message. The first
 * failure ends the pass, and the tokens found before it stay in the list.
 */
#include "xbase/expression_lexer.h"

#include <charconv>

namespace xbase {

namespace {

// Character classes are ASCII only, whatever the process locale says about
// bytes above 127: names of columns are ASCII, and an expression must read
// the same under every locale.
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNameStart(char c) {
  return IsAsciiLetter(c) || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || IsDigit(c);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only the text is folded, so `word` has to be given in upper case. `at` may not lie past the end
// of the text, or the subtraction would wrap around to a huge size.
bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[at + i]) != word[i])
      return false;
  }
  return true;
}

// A caller that needs no message may pass a null `error`; the result of Tokenize is the same.
void Fail(ParseError* error, std::string message, size_t position) {
  if (error == nullptr)
    return;
  error->message = std::move(message);
  error->position = static_cast<int>(position);
}

struct DotWord {
  std::string_view word;
  TokenKind kind;
};

// Each word carries both dots, so none is the start of another and their order is free. ".TRUE."
// matches none of them, as ".T." wants a dot in third place.
constexpr DotWord kDotWords[] = {
    {".NOT.", TokenKind::kNot}, {".AND.", TokenKind::kAnd}, {".OR.", TokenKind::kOr},
    {".T.", TokenKind::kTrue},  {".F.", TokenKind::kFalse},
};

// The operators of one or two characters, longest first.
struct Symbol {
  std::string_view text;
  TokenKind kind;
};

// The first match wins, so "<=" and "<>" must stand before "<": otherwise "A<=B" would give kLess
// and then kEqual. Among several spellings of one kind, the first is the one DescribeToken shows.
constexpr Symbol kSymbols[] = {
    {"==", TokenKind::kExactEqual}, {"<>", TokenKind::kNotEqual},     {"!=", TokenKind::kNotEqual},
    {"<=", TokenKind::kLessEqual},  {">=", TokenKind::kGreaterEqual}, {"=", TokenKind::kEqual},
    {"#", TokenKind::kNotEqual},    {"<", TokenKind::kLess},          {">", TokenKind::kGreater},
    {"!", TokenKind::kNot},         {"+", TokenKind::kPlus},          {"-", TokenKind::kMinus},
    {"*", TokenKind::kStar},        {"/", TokenKind::kSlash},         {"%", TokenKind::kPercent},
    {"(", TokenKind::kLeftParen},   {")", TokenKind::kRightParen},    {",", TokenKind::kComma},
};

char ClosingQuote(char opening) {
  return opening == '[' ? ']' : opening;
}

}  // namespace

bool Tokenize(std::string_view text, std::vector<Token>* tokens, ParseError* error) {
  tokens->clear();
  size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at]))
      ++at;
    Token token;
    // Taken after the blanks, so a message points at the token itself. For "A  " the kEnd token
    // gets position 3, the full length.
    token.position = static_cast<int>(at);
    if (at == text.size()) {
      tokens->push_back(std::move(token));
      return true;
    }
    const char c = text[at];
    // A dot ends a name, so "A.AND.B" needs no blanks: it gives the name A, kAnd and the name B.
    if (IsNameStart(c)) {
      size_t end = at;
      while (end < text.size() && IsNameChar(text[end]))
        ++end;
      token.kind = TokenKind::kName;
      token.text = std::string(text.substr(at, end - at));
      at = end;
    } else if (c == '"' || c == '\'' || c == '[') {
      // The first closing quote ends the string, with no escape for it: 'it''s' gives two string
      // tokens, "it" and "s". The other quotes may stand inside.
      const size_t close = text.find(ClosingQuote(c), at + 1);
      if (close == std::string_view::npos) {
        Fail(error, "Unterminated string constant", at);
        return false;
      }
      token.kind = TokenKind::kString;
      token.text = std::string(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else if (IsDigit(c) || (c == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))) {
      size_t end = at;
      while (end < text.size() && IsDigit(text[end]))
        ++end;
      // The point belongs to the number even with no digit after it: "5." is 5.
      if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && IsDigit(text[end]))
          ++end;
      }
      // from_chars needs a digit before the point.
      const std::string digits = "0" + std::string(text.substr(at, end - at));
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(),
                                          token.number, std::chars_format::fixed);
      // Digits too many for a double to hold fail here.
      if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        Fail(error, "Number out of range", at);
        return false;
      }
      token.kind = TokenKind::kNumber;
      at = end;
    } else if (c == '.') {
      bool found = false;
      for (const DotWord& dot : kDotWords) {
        if (StartsWithIgnoringCase(text, at, dot.word)) {
          token.kind = dot.kind;
          at += dot.word.size();
          found = true;
          break;
        }
      }
      if (!found) {
        Fail(error, "Unknown operator starting with \".\"", at);
        return false;
      }
    } else {
      bool found = false;
      for (const Symbol& symbol : kSymbols) {
        // substr stops at the end of the text, so a lone "<" in last place is compared with "<="
        // without reading further, and then matches "<".
        if (text.substr(at, symbol.text.size()) == symbol.text) {
          token.kind = symbol.kind;
          at += symbol.text.size();
          found = true;
          break;
        }
      }
      if (!found) {
        Fail(error, std::string("Unexpected character \"") + c + "\"", at);
        return false;
      }
    }
    tokens->push_back(std::move(token));
  }
}

// The message shows one fixed spelling per kind, not what was written: "!" appears as ".NOT." and
// "#" as "<>".
std::string DescribeToken(const Token& token) {
  switch (token.kind) {
    case TokenKind::kEnd:
      return "end of expression";
    case TokenKind::kName:
      return "name \"" + token.text + "\"";
    case TokenKind::kString:
      return "string constant";
    case TokenKind::kNumber:
      return "number";
    case TokenKind::kTrue:
      return "\".T.\"";
    case TokenKind::kFalse:
      return "\".F.\"";
    case TokenKind::kNot:
      return "\".NOT.\"";
    case TokenKind::kAnd:
      return "\".AND.\"";
    case TokenKind::kOr:
      return "\".OR.\"";
    default:
      break;
  }
  for (const Symbol& symbol : kSymbols) {
    if (symbol.kind == token.kind)
      return "\"" + std::string(symbol.text) + "\"";
  }
  return "token";
}

}  // namespace xbase
