/*
 * Looks up a table's fields and indexes by position or exact name, and fills a table from one
 * dictionary line already split into fields. ReadTableLine creates the open state that holds the
 * file name. GetFileName reads it from there, and GetDataFilePath puts the dictionary's directory
 * for the table type in front. A lookup that finds nothing returns null with m_nLastError at 0, so
 * callers must test the pointer.
 */
#include "engine/table.h"

#include <cstring>

#include "engine/data_dictionary.h"
#include "engine/dictionary_line.h"
#include "engine/field.h"
#include "engine/index.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

CTableOpenState::CTableOpenState() = default;
CTableOpenState::~CTableOpenState() = default;

CField* CTable::GetField(int n) {
  m_nLastError = 0;
  // The declared count and the vector's size are both checked, since the two are separate values
  // and may differ.
  if (n < 0 || n >= m_nFields || n >= static_cast<int>(m_fields.size()))
    return nullptr;
  return m_fields[static_cast<size_t>(n)];
}

CField* CTable::GetField(const char* name) {
  m_nLastError = 0;
  if (name == nullptr)
    return nullptr;
  for (CField* field : m_fields) {
    if (field != nullptr && std::strcmp(name, field->GetName()) == 0)
      return field;
  }
  return nullptr;
}

CIndex* CTable::GetIndex(int n) {
  m_nLastError = 0;
  if (n < 0 || n >= m_nIndexes || n >= static_cast<int>(m_indexes.size()))
    return nullptr;
  return m_indexes[static_cast<size_t>(n)];
}

CIndex* CTable::GetIndex(const char* name) {
  m_nLastError = 0;
  if (name == nullptr)
    return nullptr;
  for (CIndex* index : m_indexes) {
    if (index != nullptr && std::strcmp(name, index->GetName()) == 0)
      return index;
  }
  return nullptr;
}

const std::string& CTable::GetFileName() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  return m_pOpenState ? m_pOpenState->fileName : kNone;
}

std::string CTable::GetDataFilePath() const {
  // No separator is added here, so the dictionary's path has to end with one.
  std::string path = m_pDictionary != nullptr ? m_pDictionary->GetFilePath(m_tableType) : "";
  return path + GetFileName();
}

namespace {

// The directory kind of a table line's third field: its first letter.
bool ReadTableType(std::string_view token, TableType& type) {
  // Only the first letter counts, in either case: "sys" and "S" both give TT_SYS. An empty token
  // becomes '\0' and is refused.
  switch (token.empty() ? '\0' : token[0]) {
    case 'S':
    case 's':
      type = TT_SYS;
      return true;
    case 'A':
    case 'a':
      type = TT_ADM;
      return true;
    case 'U':
    case 'u':
      type = TT_USER;
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// A table's files lie in its directory: the file name names no other
// directory (no separator, no drive, not "." or "..").
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':')
      return false;
  }
  return true;
}

}  // namespace

// All checks come before the first assignment, so a refused line leaves the table as it was.
bool CTable::ReadTableLine(CDataDictionary* owner, const std::vector<std::string_view>& fields) {
  if (fields.size() < 5)
    return false;
  if (fields[0].size() > kMaxNameToken || fields[3].size() > kMaxNameToken ||
      fields[4].size() > kMaxNumberToken) {
    return false;
  }
  TableType type;
  if (!ReadTableType(fields[2], type) || !IsPlainFileName(TrimTrailingBlanks(fields[3])))
    return false;
  m_pDictionary = owner;
  SetNameAndDescription(fields[0], fields[1]);
  m_tableType = type;
  auto state = std::make_unique<CTableOpenState>();
  // Copied into a string of its own, as the views in `fields` do not own their text.
  state->fileName = std::string(TrimTrailingBlanks(fields[3]));
  state->keepsDeletedTag = ReadLineInteger(fields[4]) != 0;
  m_pOpenState = std::move(state);
  return true;
}
