#include "engine/index.h"

#include "engine/dictionary_line.h"
#include "engine/key_definition.h"
#include "engine/table.h"

CField* CIndex::GetField(int n) const {
  if (n < 0 || n >= static_cast<int>(m_components.size()))
    return nullptr;
  return m_components[static_cast<size_t>(n)];
}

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
  if (key.expression.size() > kMaxKeyExpression)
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
