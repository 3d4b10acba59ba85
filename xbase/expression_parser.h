// Builds the node tree of an xBase expression from its text, checking names,
// operand types and function arguments as it goes.
//
// Grammar, loosest binding first:
//   or         := and { .OR. and }
//   and        := not { .AND. not }
//   not        := ( .NOT. | ! ) not | comparison
//   comparison := additive { ( = | == | # | <> | != | < | <= | > | >= ) additive }
//   additive   := unary { ( + | - ) unary }
//   unary      := ( + | - ) unary | primary
//   primary    := number | string | .T. | .F. | ( or )
//               | name ( [ or { , or } ] )     function call
//               | name                         column of the table
#pragma once

#include <string_view>

#include "xbase/column.h"
#include "xbase/expression.h"
#include "xbase/expression_node.h"
#include "xbase/letter_case.h"

namespace xbase {

// Deepest nesting of parentheses, .NOT. and signs the parser follows, and the
// tallest tree it builds; beyond them the expression is refused, so that
// neither parsing nor evaluation can exhaust the stack.
inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxTreeHeight = 200;
// Longest character result an expression may have.
inline constexpr int kMaxCharacterLength = 65535;

// The tree of `text`, or null with `error` filled (when given). UPPER,
// LOWER and TRANSFORM's "@!" change case by `letters`.
NodePtr ParseExpressionTree(std::string_view text, const ColumnList& columns, ParseError* error,
                            const LetterCase& letters);

}  // namespace xbase
