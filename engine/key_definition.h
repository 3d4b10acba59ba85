// The key definition of an index line: FIELD{expression},FIELD{expression}...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One component: the field it names and its key expression.
struct KeyComponent {
  std::string fieldName;
  std::string expression;
};

// Splits a key definition into its components. Commas end components only
// outside braces; characters inside braces belong to the expression, the
// others to the field name; the braces are dropped. False when a "{" is not
// closed, a "{" opens inside braces, a "}" closes outside them, a component
// has no expression, or a field name or expression is longer than its limit
// (kMaxComponentName, kMaxComponentExpr).
bool SplitKeyDefinition(std::string_view definition, std::vector<KeyComponent>& components);

// The key expression of an index: the components' expressions joined with
// "+", and per component the position where it ends (the "+" after it, the
// length for the last one).
struct JoinedKey {
  std::string expression;
  std::vector<int16_t> componentEnds;
};

JoinedKey JoinKeyComponents(const std::vector<KeyComponent>& components);
