/*
 * Splits a key definition in one pass, with a flag for being inside braces, and joins the
 * resulting expressions into one key while noting where each ends.
 */
#include "engine/key_definition.h"

#include "engine/dictionary_line.h"

namespace {

bool CloseComponent(KeyComponent& component, std::vector<KeyComponent>& components) {
  if (component.expression.empty())
    return false;
  if (component.fieldName.size() > kMaxComponentName)
    return false;
  if (component.expression.size() > kMaxComponentExpr)
    return false;
  components.push_back(std::move(component));
  // A moved-from string has no guaranteed content, so the component is reset before the next one
  // is gathered.
  component = KeyComponent();
  return true;
}

}  // namespace

bool SplitKeyDefinition(std::string_view definition, std::vector<KeyComponent>& components) {
  components.clear();
  KeyComponent component;
  bool inExpression = false;
  for (char c : definition) {
    if (c == '{') {
      if (inExpression)
        return false;
      inExpression = true;
    } else if (c == '}') {
      if (!inExpression)
        return false;
      inExpression = false;
    } else if (inExpression) {
      // Taken before the comma test, so the commas in SUM{STR(SUM,15,2)} stay in the expression.
      component.expression.push_back(c);
    } else if (c == ',') {
      if (!CloseComponent(component, components))
        return false;
    } else {
      component.fieldName.push_back(c);
    }
  }
  if (inExpression)
    return false;
  // The last component has no comma after it and is closed here; an empty definition or a trailing
  // comma fails for lack of an expression.
  return CloseComponent(component, components);
}

JoinedKey JoinKeyComponents(const std::vector<KeyComponent>& components) {
  JoinedKey key;
  for (const KeyComponent& component : components) {
    if (!key.expression.empty() || !key.componentEnds.empty())
      key.expression.push_back('+');
    key.expression.append(component.expression);
    // DTOS(DATE) and STR(SUM,15,2) end at 10 and 24, the "+" being at position 10.
    key.componentEnds.push_back(static_cast<int16_t>(key.expression.size()));
  }
  return key;
}
