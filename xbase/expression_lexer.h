// Splits the text of an xBase expression into tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/expression.h"

namespace xbase {

enum class TokenKind {
  kEnd,
  kName,    // field or function name
  kString,  // "..", '..' or [..]; text holds the characters between
  kNumber,  // number holds the value
  kTrue,    // .T.
  kFalse,   // .F.
  kLeftParen,
  kRightParen,
  kComma,
  kPlus,
  kMinus,
  kStar,        // *
  kSlash,       // /
  kPercent,     // %
  kNot,         // .NOT. or !
  kAnd,         // .AND.
  kOr,          // .OR.
  kEqual,       // =
  kExactEqual,  // ==
  kNotEqual,    // # <> !=
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  int position = 0;  // offset of the token's first character
  std::string text;  // kName: the name as written; kString: the contents
  double number = 0.0;
};

// The tokens of `text`, ending with one kEnd token at the text's length.
// Returns false and fills `error` at an unknown character, an unterminated
// string or a number out of range.
bool Tokenize(std::string_view text, std::vector<Token>* tokens, ParseError* error);

// How a token is shown in messages: its kind for names, strings and numbers,
// its own characters otherwise.
std::string DescribeToken(const Token& token);

}  // namespace xbase
