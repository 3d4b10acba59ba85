// The functions of xBase expressions: UPPER, LOWER, DTOS, DTOC, CTOD, STR,
// STRZERO, SUBSTR, LEFT, RIGHT, TRIM (and its other name RTRIM), LTRIM,
// ALLTRIM, PADL, PADR, SPACE, YEAR, MONTH, DAY, CHR, ASC, IIF, TRANSFORM, VAL
// and DELETED. See expression.h for what each yields.
#pragma once

#include <string>
#include <vector>

#include "xbase/expression.h"
#include "xbase/expression_node.h"
#include "xbase/letter_case.h"

namespace xbase {

// An argument of a call, with the position of its text for messages.
struct Argument {
  NodePtr node;
  int position = 0;
};

// Builds the call of the function `name` (any case) written at `position`.
// Returns null and fills `error` for an unknown function, a wrong number of
// arguments, an argument of the wrong type, or a length or decimals of STR
// that is not a constant in range. UPPER, LOWER and TRANSFORM's "@!" change
// case by `letters`.
NodePtr MakeFunctionCall(const std::string& name, int position, std::vector<Argument> arguments,
                         ParseError* error, const LetterCase& letters);

}  // namespace xbase
