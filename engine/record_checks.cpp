#include "engine/record_checks.h"

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/field.h"
#include "engine/index.h"
#include "engine/table.h"
#include "runtime/date.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"
#include "xbase/field_text.h"

namespace {

constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

bool IsBlank(const char* text, int length) {
  if (length < 8) {
    for (int i = 0; i < length; ++i) {
      if (text[i] != ' ')
        return false;
    }
    return true;
  }
  // Words of eight, the last one overlapping the one before it.
  uint64_t word;
  for (int i = 0; i + 8 < length; i += 8) {
    std::memcpy(&word, text + i, sizeof word);
    if (word != kEightBlanks)
      return false;
  }
  std::memcpy(&word, text + length - 8, sizeof word);
  return word == kEightBlanks;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The usual form of a number's text, read from its end: digits with at
// most one point (at least one digit), an optional sign, blanks.
bool IsRightJustifiedNumber(const char* text, int length) {
  int i = length - 1;
  int digits = 0;
  bool point = false;
  for (; i >= 0; --i) {
    if (IsDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i >= 0 && (text[i] == '-' || text[i] == '+'))
    --i;
  return digits > 0 && IsBlank(text, i + 1);
}

// Blank, or blanks, an optional sign, digits with at most one point, blanks.
bool IsNumberOrBlank(const char* text, int length) {
  if (IsRightJustifiedNumber(text, length))
    return true;
  int i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  if (i == length)
    return true;
  if (text[i] == '-' || text[i] == '+')
    ++i;
  int digits = 0;
  bool point = false;
  for (; i < length && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (point)
        return false;
      point = true;
    } else {
      ++digits;
    }
  }
  while (i < length && text[i] == ' ')
    ++i;
  return i == length && digits > 0;
}

bool IsDateOrBlank(const char* text, int length) {
  if (length < xbase::kDateTextLength)
    return IsBlank(text, length);
  // A blank date reads as day 0; the rest of a longer column must be blank
  // too for the value to count as blank.
  const int32_t day = xbase::FieldTextToDayNumber(text);
  if (day > 0)
    return true;
  return day == 0 && IsBlank(text + xbase::kDateTextLength, length - xbase::kDateTextLength);
}

// A text may end in NUL padding, as some programs write it, but a NUL with
// text after it cuts the value short here while other readers see it whole.
// (A blank text holds no NUL.)
bool IsCharacterText(const char* text, int length) {
  const char* end = text + length;
  const char* nul = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(length)));
  for (const char* p = nul; p != nullptr && p < end; ++p) {
    if (*p != 0)
      return false;
  }
  return true;
}

bool ValueFits(const ColumnValueCheck& check, const char* text) {
  switch (check.kind) {
    case ColumnValueCheck::Kind::kDate:
      return IsDateOrBlank(text, check.length);
    case ColumnValueCheck::Kind::kNumber:
      return IsNumberOrBlank(text, check.length);
    case ColumnValueCheck::Kind::kCharacter:
      return IsCharacterText(text, check.length);
  }
  return true;
}

}  // namespace

std::vector<ColumnValueCheck> PrepareValueChecks(const CTable& table) {
  std::vector<ColumnValueCheck> checks;
  const CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr)
    return checks;
  for (size_t n = 0; n < table.m_fields.size() && n < state->fieldPlaces.size(); ++n) {
    const CField* field = table.m_fields[n];
    const CFieldPlace& place = state->fieldPlaces[n];
    if (field == nullptr || place.offset < 0)
      continue;
    ColumnValueCheck check;
    switch (std::toupper(static_cast<unsigned char>(field->m_column.type))) {
      case 'D':
        check.kind = ColumnValueCheck::Kind::kDate;
        break;
      case 'N':
      case 'F':
        check.kind = ColumnValueCheck::Kind::kNumber;
        break;
      case 'C':
        check.kind = ColumnValueCheck::Kind::kCharacter;
        break;
      default:
        continue;
    }
    check.offset = place.offset;
    check.length = place.length;
    check.field = n;
    checks.push_back(check);
  }
  return checks;
}

bool FindBadValue(const CTable& table, const char* record, CTableDamage* damage) {
  const CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || record == nullptr)
    return false;
  // Character columns can only be wrong by a NUL: a record without one
  // needs no look at them.
  const bool nul = std::memchr(record, 0, state->record.size()) != nullptr;
  for (const ColumnValueCheck& check : state->valueChecks) {
    if (check.kind == ColumnValueCheck::Kind::kCharacter && !nul)
      continue;
    const char* text = record + check.offset;
    if (!ValueFits(check, text)) {
      damage->column = table.m_fields[check.field]->m_column.name;
      damage->text.assign(text, static_cast<size_t>(check.length));
      return true;
    }
  }
  return false;
}

bool KeyAgreesWithRecord(const xbase::CdxTag& tag, const char* record) {
  // CDX keys are at most 240 bytes.
  std::array<uint8_t, 256> key{};
  const int length = tag.key_length();
  if (length <= 0 || static_cast<size_t>(length) > key.size())
    return false;
  if (!tag.KeyOf(reinterpret_cast<const uint8_t*>(record), key.data()))
    return false;
  return std::memcmp(key.data(), tag.current_key(), static_cast<size_t>(length)) == 0;
}

namespace {

// The tags of the open table's production index that the engine keeps.
std::vector<xbase::CdxTag*> KeptTags(const CTable& table) {
  std::vector<xbase::CdxTag*> tags;
  for (const CIndex* index : table.m_indexes) {
    if (index != nullptr && index->m_pTag != nullptr)
      tags.push_back(index->m_pTag);
  }
  if (table.m_pOpenState->deletedTag != nullptr)
    tags.push_back(table.m_pOpenState->deletedTag);
  return tags;
}

// The number of keys of `tag`; -1 when the tag cannot be walked.
int64_t KeyCount(xbase::CdxTag& tag) {
  if (!tag.Top())
    return -1;
  if (tag.eof())
    return 0;
  int64_t count = 1;
  for (;;) {
    int64_t moved = 0;
    if (!tag.Skip(1 << 20, &moved))
      return -1;
    count += moved;
    if (moved < (1 << 20))
      return count;
  }
}

}  // namespace

TableRecordsCheck CheckTableRecords(CTable& table) {
  TableRecordsCheck check;
  CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || !state->data || !state->data->is_open())
    return check;
  xbase::DbfFile& data = *state->data;
  const std::vector<xbase::CdxTag*> tags = KeptTags(table);
  // A tag lists a record when its filter passes it; the key itself plays no
  // part in the count, so only the filters are evaluated. A tag without a
  // filter lists every record.
  std::vector<int64_t> passing(tags.size(), 0);
  std::vector<size_t> filtered;
  for (size_t t = 0; t < tags.size(); ++t) {
    if (tags[t]->filter_expression() != nullptr)
      filtered.push_back(t);
    else
      passing[t] = data.record_count();
  }
  std::vector<char> record(data.record_length());
  for (uint32_t n = 1; n <= data.record_count(); ++n) {
    if (data.ReadRecord(n, record) != xbase::ReadStatus::kOk) {
      check.readFailed = true;
      return check;
    }
    if (!xbase::DbfFile::IsDeleted(record)) {
      CTableDamage damage;
      if (FindBadValue(table, record.data(), &damage)) {
        damage.recNo = static_cast<int32_t>(n);
        table.m_damage = damage;
        check.badValue = true;
        return check;
      }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    for (const size_t t : filtered) {
      if (tags[t]->Lists(bytes))
        ++passing[t];
    }
  }
  for (size_t t = 0; t < tags.size(); ++t) {
    const int64_t keys = KeyCount(*tags[t]);
    if (keys < 0)
      check.tagUnreadable = true;
    else if (keys != passing[t])
      check.keyCountsDiffer = true;
  }
  return check;
}
