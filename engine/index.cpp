#include "engine/index.h"

#include "engine/dictionary_line.h"
#include "engine/field.h"
#include "engine/key_definition.h"
#include "engine/table.h"
#include "xbase/expression.h"

CField* CIndex::GetField(int n) const {
  if (n < 0 || n >= static_cast<int>(m_components.size()))
    return nullptr;
  return m_components[static_cast<size_t>(n)];
}

namespace {

// The columns the table's fields read so far describe, laid out one after
// the other as in a data file made from them.
xbase::ColumnList ColumnsOfFields(const CTable& table) {
  xbase::ColumnList columns;
  uint32_t offset = 1;  // after the deleted mark
  for (const CField* field : table.m_fields) {
    if (field == nullptr)
      continue;
    xbase::Column column;
    column.name = field->m_column.name;
    column.type = field->m_column.type;
    column.length = static_cast<uint16_t>(field->m_column.length);
    column.decimals = static_cast<uint16_t>(field->m_column.decimals);
    column.offset = offset;
    offset += column.length;
    columns.push_back(std::move(column));
  }
  return columns;
}

// A key expression the table library cannot parse (an unknown function, a
// column the table does not have, wrong syntax) is a fault of its
// dictionary line, reported there rather than when the table is opened.
bool KeyExpressionParses(const CTable& table, const std::string& expression) {
  return xbase::Expression::Parse(expression, ColumnsOfFields(table), nullptr) != nullptr;
}

}  // namespace

bool CIndex::ReadIndexLine(CTable* owner, const std::vector<std::string_view>& fields) {
  if (fields.size() < 5)
    return false;
  if (fields[0].size() > kMaxIndexToken || fields[2].size() > kMaxNumberToken ||
      fields[3].size() > kMaxIndexToken || fields[4].size() > kMaxIndexToken) {
    return false;
  }
  std::vector<KeyComponent> components;
  if (!SplitKeyDefinition(TrimTrailingBlanks(fields[3]), components))
    return false;
  std::vector<CField*> componentFields;
  for (const KeyComponent& component : components) {
    CField* field = owner->GetField(component.fieldName.c_str());
    if (field == nullptr)
      return false;
    componentFields.push_back(field);
  }
  JoinedKey key = JoinKeyComponents(components);
  std::string tagName(TrimTrailingBlanks(fields[4]));
  if (key.expression.size() > kMaxKeyExpression || !KeyExpressionParses(*owner, key.expression))
    return false;
  if (tagName.size() + key.expression.size() + std::string_view(kDictionaryTagFilter).size() + 3 >
      kMaxTagDescription) {
    return false;
  }
  m_pTable = owner;
  SetNameAndDescription(fields[0], fields[1]);
  m_bUnique = ReadLineInteger(fields[2]) != 0 ? 1 : 0;
  m_nComponents = static_cast<int16_t>(components.size());
  m_components = std::move(componentFields);
  m_tag.name = std::move(tagName);
  m_tag.expression = std::move(key.expression);
  m_tag.unique = m_bUnique != 0;
  m_componentEnds = std::move(key.componentEnds);
  return true;
}
