/*
 * Turns the token list of an expression into a node tree by recursive descent, with one method for
 * each level of binding, the loosest calling the next tighter. Control enters at
 * ParseExpressionTree, runs down through the operator levels to constants, columns and calls, and
 * starts again at the loosest level inside parentheses and arguments. The methods share a token
 * cursor that only moves forward and a nesting counter. A null node means failure: each caller
 * passes it straight up, so parsing stops at the first error and keeps that error's message and
 * position.
 */
#include "xbase/expression_parser.h"

#include <string>
#include <utility>
#include <vector>

#include "xbase/expression_functions.h"
#include "xbase/expression_lexer.h"

namespace xbase {

namespace {

// No value means the token is no comparison, which is how ParseComparison learns that its chain
// has ended.
std::optional<BinaryOperator> ComparisonOf(TokenKind kind) {
  switch (kind) {
    case TokenKind::kEqual:
      return BinaryOperator::kEqual;
    case TokenKind::kExactEqual:
      return BinaryOperator::kExactEqual;
    case TokenKind::kNotEqual:
      return BinaryOperator::kNotEqual;
    case TokenKind::kLess:
      return BinaryOperator::kLess;
    case TokenKind::kLessEqual:
      return BinaryOperator::kLessEqual;
    case TokenKind::kGreater:
      return BinaryOperator::kGreater;
    case TokenKind::kGreaterEqual:
      return BinaryOperator::kGreaterEqual;
    default:
      return std::nullopt;
  }
}

// Serves one parse, since the cursor is never reset. It keeps references to the columns and the
// letter case, so both must outlive it.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const ColumnList& columns, ParseError* error,
         const LetterCase& letters)
      : tokens_(std::move(tokens)), columns_(columns), error_(error), letters_(letters) {}

  // Tokens left over after a complete expression are an error: in "1 2" the tree for 1 is built,
  // then dropped because 2 is not the end token.
  NodePtr ParseWhole() {
    NodePtr root = ParseOr();
    if (!root)
      return nullptr;
    if (Peek().kind != TokenKind::kEnd)
      return Unexpected();
    return root;
  }

 private:
  // Counts one level of nesting for as long as it lives.
  class NestingGuard {
   public:
    // Counts before the caller tests the limit, so the 100th level passes and the 101st is
    // refused. The destructor takes the level back on every return path, failures included.
    explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    int& depth_;
  };

  // Has no bounds check: the token list must not be empty, and next_ must stay on a token.
  const Token& Peek() const { return tokens_[next_]; }
  // Returns the current token and then steps on, except at the last token, where the cursor stays.
  // The reference remains good after later steps because tokens_ is not changed during the parse.
  const Token& Advance() { return tokens_[next_ == tokens_.size() - 1 ? next_ : next_++]; }

  // Returns a null node so that callers can report and give up in one statement.
  NodePtr Fail(std::string message, int position) {
    if (error_ != nullptr) {
      error_->message = std::move(message);
      error_->position = position;
    }
    return nullptr;
  }

  NodePtr Unexpected() { return Fail("Unexpected " + DescribeToken(Peek()), Peek().position); }

  NodePtr TooDeep() { return Fail("Expression nested too deeply", Peek().position); }

  NodePtr ParseOr() { return ParseLogicalChain(TokenKind::kOr, BinaryOperator::kOr); }

  NodePtr ParseAnd() { return ParseLogicalChain(TokenKind::kAnd, BinaryOperator::kAnd); }

  // Serves both logical levels; only the operand method differs. The loop groups to the left, so a
  // .OR. b .OR. c becomes (a .OR. b) .OR. c, while an .AND. is gathered inside ParseAnd before the
  // .OR. sees it.
  NodePtr ParseLogicalChain(TokenKind kind, BinaryOperator op) {
    NodePtr left = kind == TokenKind::kOr ? ParseAnd() : ParseNot();
    while (left && Peek().kind == kind) {
      const int position = Advance().position;
      NodePtr right = kind == TokenKind::kOr ? ParseAnd() : ParseNot();
      if (!right)
        return nullptr;
      left = Combine(op, std::move(left), std::move(right), position);
    }
    return left;
  }

  NodePtr ParseNot() {
    if (Peek().kind != TokenKind::kNot)
      return ParseComparison();
    NestingGuard guard(depth_);
    if (depth_ > kMaxNesting)
      return TooDeep();
    const int position = Advance().position;
    NodePtr operand = ParseNot();
    if (!operand)
      return nullptr;
    if (operand->Type() != ValueType::kLogical) {
      return Fail(
          std::string(".NOT. needs a Logical operand, not ") + ValueTypeName(operand->Type()),
          position);
    }
    // The new node adds a level, so an operand of height 199 still fits and one of height 200 does
    // not.
    if (operand->Height() >= kMaxTreeHeight)
      return Fail("Expression too complex", position);
    return MakeNot(std::move(operand));
  }

  // Comparisons chain to the left as well: in a = b = c the result of a = b is the left operand of
  // the second comparison, and Combine decides whether the types fit.
  NodePtr ParseComparison() {
    NodePtr left = ParseAdditive();
    while (left) {
      const std::optional<BinaryOperator> op = ComparisonOf(Peek().kind);
      if (!op)
        break;
      const int position = Advance().position;
      NodePtr right = ParseAdditive();
      if (!right)
        return nullptr;
      left = Combine(*op, std::move(left), std::move(right), position);
    }
    return left;
  }

  NodePtr ParseAdditive() {
    NodePtr left = ParseMultiplicative();
    while (left && (Peek().kind == TokenKind::kPlus || Peek().kind == TokenKind::kMinus)) {
      const BinaryOperator op =
          Peek().kind == TokenKind::kPlus ? BinaryOperator::kAdd : BinaryOperator::kSubtract;
      const int position = Advance().position;
      NodePtr right = ParseMultiplicative();
      if (!right)
        return nullptr;
      left = Combine(op, std::move(left), std::move(right), position);
    }
    return left;
  }

  static std::optional<BinaryOperator> MultiplicativeOf(TokenKind kind) {
    switch (kind) {
      case TokenKind::kStar:
        return BinaryOperator::kMultiply;
      case TokenKind::kSlash:
        return BinaryOperator::kDivide;
      case TokenKind::kPercent:
        return BinaryOperator::kModulo;
      default:
        return std::nullopt;
    }
  }

  // Grouping to the left matters for the result here: 8 / 4 / 2 is (8 / 4) / 2 = 1, not 4.
  NodePtr ParseMultiplicative() {
    NodePtr left = ParseUnary();
    while (left) {
      const std::optional<BinaryOperator> op = MultiplicativeOf(Peek().kind);
      if (!op)
        break;
      const int position = Advance().position;
      NodePtr right = ParseUnary();
      if (!right)
        return nullptr;
      left = Combine(*op, std::move(left), std::move(right), position);
    }
    return left;
  }

  // Checks the operand types, the length of a character result and the
  // height of the tree before making `left op right`.
  NodePtr Combine(BinaryOperator op, NodePtr left, NodePtr right, int position) {
    const std::optional<ValueType> type = BinaryResultType(op, left->Type(), right->Type());
    if (!type) {
      return Fail(std::string("Operator does not apply to ") + ValueTypeName(left->Type()) +
                      " and " + ValueTypeName(right->Type()),
                  position);
    }
    // Subtracting on the right avoids adding two lengths, a sum that could overflow. With a right
    // operand of 10, a left one of 65525 passes and one of 65526 fails.
    if (*type == ValueType::kCharacter && left->Length() > kMaxCharacterLength - right->Length()) {
      return Fail("Character result too long", position);
    }
    // Operator chains are parsed in loops and never touch the nesting counter, so this is what
    // bounds them. Each term adds a level on the left: a sum of 200 plain numbers has height 200
    // and passes, one of 201 is refused.
    if (HeightOver(*left, *right) > kMaxTreeHeight) {
      return Fail("Expression too complex", position);
    }
    return MakeBinary(op, std::move(left), std::move(right));
  }

  // Signs bind tighter than any binary operator, so -2 * 3 is (-2) * 3.
  NodePtr ParseUnary() {
    const TokenKind kind = Peek().kind;
    if (kind != TokenKind::kPlus && kind != TokenKind::kMinus)
      return ParsePrimary();
    NestingGuard guard(depth_);
    if (depth_ > kMaxNesting)
      return TooDeep();
    const int position = Advance().position;
    NodePtr operand = ParseUnary();
    if (!operand)
      return nullptr;
    if (operand->Type() != ValueType::kNumeric) {
      return Fail(
          std::string("Sign needs a Numeric operand, not ") + ValueTypeName(operand->Type()),
          position);
    }
    // A plus sign makes no node, so it needs no height check, though it did count as nesting.
    if (kind == TokenKind::kPlus)
      return operand;
    if (operand->Height() >= kMaxTreeHeight)
      return Fail("Expression too complex", position);
    return MakeNegate(std::move(operand));
  }

  NodePtr ParsePrimary() {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::kNumber:
        return MakeConstant(Value::Numeric(Advance().number));
      case TokenKind::kString:
        // Tested before the node is made, because Combine checks only the results of operators and
        // a lone constant never gets there.
        if (token.text.size() > static_cast<size_t>(kMaxCharacterLength)) {
          return Fail("Character result too long", token.position);
        }
        return MakeConstant(Value::Character(Advance().text));
      case TokenKind::kTrue:
        Advance();
        return MakeConstant(Value::Logical(true));
      case TokenKind::kFalse:
        Advance();
        return MakeConstant(Value::Logical(false));
      case TokenKind::kLeftParen:
        return ParseParenthesised();
      case TokenKind::kName:
        return ParseName();
      default:
        return Unexpected();
    }
  }

  // Parentheses leave no node behind; they only steer grouping, so they count towards nesting but
  // not towards tree height.
  NodePtr ParseParenthesised() {
    NestingGuard guard(depth_);
    if (depth_ > kMaxNesting)
      return TooDeep();
    Advance();
    NodePtr inner = ParseOr();
    if (!inner)
      return nullptr;
    if (Peek().kind != TokenKind::kRightParen)
      return Expected("\")\"");
    Advance();
    return inner;
  }

  NodePtr Expected(const std::string& what) {
    return Fail("Expected " + what + ", found " + DescribeToken(Peek()), Peek().position);
  }

  NodePtr ParseName() {
    const Token& name = Advance();
    // The parenthesis alone decides: a name followed by "(" is a function call even when a column
    // has the same name.
    if (Peek().kind == TokenKind::kLeftParen)
      return ParseCall(name);
    const Column* column = FindColumn(columns_, name.text);
    if (column == nullptr)
      return Fail("Unknown field " + name.text, name.position);
    if (!IsColumnTypeSupported(column->type)) {
      return Fail("Field " + name.text + " has type " + std::string(1, column->type) +
                      ", which expressions cannot read",
                  name.position);
    }
    return MakeColumnReference(*column);
  }

  NodePtr ParseCall(const Token& name) {
    NestingGuard guard(depth_);
    if (depth_ > kMaxNesting)
      return TooDeep();
    Advance();  // "("
    std::vector<Argument> arguments;
    // Empty parentheses give an empty argument list. After a comma an argument must follow, so
    // "F(1,)" fails in ParseOr at the closing parenthesis.
    if (Peek().kind != TokenKind::kRightParen) {
      while (true) {
        Argument argument;
        // Taken before parsing, while the cursor still stands on the argument's first token.
        argument.position = Peek().position;
        argument.node = ParseOr();
        if (!argument.node)
          return nullptr;
        arguments.push_back(std::move(argument));
        if (Peek().kind != TokenKind::kComma)
          break;
        Advance();
      }
      if (Peek().kind != TokenKind::kRightParen)
        return Expected("\",\" or \")\"");
    }
    Advance();  // ")"
    // Starts at 1, so a call without arguments passes the check below. As with .NOT., the tallest
    // argument may reach 199.
    int height = 1;
    for (const Argument& argument : arguments)
      height = std::max(height, argument.node->Height());
    if (height >= kMaxTreeHeight)
      return Fail("Expression too complex", name.position);
    // Neither the name nor the number and types of the arguments have been checked here;
    // MakeFunctionCall gets the positions and error_ for that.
    return MakeFunctionCall(name.text, name.position, std::move(arguments), error_, letters_);
  }

  std::vector<Token> tokens_;
  // Index of the next unread token; it never passes the last one.
  size_t next_ = 0;
  // Levels open at this moment, shared by .NOT., signs, parentheses and calls, so a mixture of
  // them counts against one limit.
  int depth_ = 0;
  const ColumnList& columns_;
  ParseError* error_;
  const LetterCase& letters_;
};

}  // namespace

// A text that cannot be split into tokens ends here, before any Parser exists.
NodePtr ParseExpressionTree(std::string_view text, const ColumnList& columns, ParseError* error,
                            const LetterCase& letters) {
  std::vector<Token> tokens;
  if (!Tokenize(text, &tokens, error))
    return nullptr;
  Parser parser(std::move(tokens), columns, error, letters);
  return parser.ParseWhole();
}

}  // namespace xbase
