#include "engine/record_checks.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <span>
#include <vector>

#include "engine/field.h"
#include "engine/index.h"
#include "engine/table.h"
#include "runtime/parallel_tasks.h"
#include "xbase/cdx_tag.h"
#include "xbase/column_text_check.h"
#include "xbase/dbf_file.h"
#include "xbase/expression.h"

namespace {

bool ValueFits(const ColumnValueCheck& check, std::span<const char> record) {
  const auto offset = static_cast<size_t>(check.offset);
  const auto length = static_cast<size_t>(check.length);
  switch (check.kind) {
    case ColumnValueCheck::Kind::kDate:
      return xbase::IsDateOrBlankText(record.data() + offset, length);
    case ColumnValueCheck::Kind::kNumber:
      return xbase::IsNumberOrBlankText(record, offset, length);
    case ColumnValueCheck::Kind::kCharacter:
      return xbase::IsCharacterText(record.data() + offset, length);
  }
  return true;
}

}  // namespace

RecordValueChecks PrepareValueChecks(const CTable& table) {
  RecordValueChecks checks;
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
    checks.inFieldOrder.push_back(check);
    const xbase::ColumnBytes bytes{static_cast<uint32_t>(place.offset),
                                   static_cast<uint32_t>(place.length)};
    switch (check.kind) {
      case ColumnValueCheck::Kind::kDate:
        checks.dates.push_back(bytes);
        break;
      case ColumnValueCheck::Kind::kNumber:
        checks.numbers.push_back(bytes);
        break;
      case ColumnValueCheck::Kind::kCharacter:
        checks.characters = true;
        break;
    }
  }
  return checks;
}

bool FindBadValue(const CTable& table, const char* record, CTableDamage* damage) {
  const CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || record == nullptr)
    return false;
  const std::span<const char> bytes(record, state->record.size());
  const RecordValueChecks& checks = state->valueChecks;
  bool fits =
      xbase::AreNumbersOrBlank(bytes, checks.numbers) & xbase::AreDatesOrBlank(bytes, checks.dates);
  if (checks.characters && std::memchr(record, 0, bytes.size()) != nullptr)
    fits = false;  // looked at below
  if (fits)
    return false;
  for (const ColumnValueCheck& check : checks.inFieldOrder) {
    if (!ValueFits(check, bytes)) {
      damage->column = table.m_fields[check.field]->m_column.name;
      damage->text.assign(record + check.offset, static_cast<size_t>(check.length));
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

// The number of keys of `tag`; -1 when the tag cannot be walked, or when
// `stop` is set before the walk ends.
int64_t KeyCount(xbase::CdxTag& tag, const std::atomic<bool>& stop) {
  constexpr int64_t kStep = 1 << 14;
  if (!tag.Top())
    return -1;
  if (tag.eof())
    return 0;
  int64_t count = 1;
  for (;;) {
    if (stop.load(std::memory_order_relaxed))
      return -1;
    int64_t moved = 0;
    if (!tag.Skip(kStep, &moved))
      return -1;
    count += moved;
    if (moved < kStep)
      return count;
  }
}

// The pass over the records: the values of each live record, and per tag
// the records its filter passes. Reads the data file and evaluates the
// filters; touches no tag.
void CheckRecords(CTable& table, const std::vector<const xbase::Expression*>& filters,
                  std::vector<int64_t>& passing, TableRecordsCheck& check) {
  xbase::DbfFile& data = *table.m_pOpenState->data;
  std::vector<char> record(data.record_length());
  for (uint32_t n = 1; n <= data.record_count(); ++n) {
    if (data.ReadRecord(n, record) != xbase::ReadStatus::kOk) {
      check.readFailed = true;
      return;
    }
    if (!xbase::DbfFile::IsDeleted(record)) {
      CTableDamage damage;
      if (FindBadValue(table, record.data(), &damage)) {
        damage.recNo = static_cast<int32_t>(n);
        table.m_damage = damage;
        check.badValue = true;
        return;
      }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    for (size_t t = 0; t < filters.size(); ++t) {
      if (filters[t] != nullptr && filters[t]->EvaluateFilter(bytes))
        ++passing[t];
    }
  }
}

}  // namespace

TableRecordsCheck CheckTableRecords(CTable& table) {
  TableRecordsCheck check;
  CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || !state->data || !state->data->is_open())
    return check;
  const std::vector<xbase::CdxTag*> tags = KeptTags(table);
  // A tag lists a record when its filter passes it; the key itself plays no
  // part in the count, so only the filters are evaluated. A tag without a
  // filter lists every record.
  std::vector<const xbase::Expression*> filters(tags.size(), nullptr);
  std::vector<int64_t> passing(tags.size(), 0);
  for (size_t t = 0; t < tags.size(); ++t) {
    filters[t] = tags[t]->filter_expression();
    if (filters[t] == nullptr)
      passing[t] = state->data->record_count();
  }
  // The records and the tags are read side by side: the pass over the
  // records reads the data file and the filter expressions, the count of
  // the keys walks the tags through the index's own page cache; the two
  // share no object. A pass that stops at a damaged record stops the count.
  std::vector<int64_t> keys(tags.size(), -1);
  std::atomic<bool> stop{false};
  const auto records = [&] {
    CheckRecords(table, filters, passing, check);
    if (check.readFailed || check.badValue)
      stop = true;
  };
  const auto counts = [&] {
    for (size_t t = 0; t < tags.size(); ++t)
      keys[t] = KeyCount(*tags[t], stop);
  };
  if (tags.empty())
    records();
  else
    RunTasks({records, counts});
  if (check.readFailed || check.badValue)
    return check;
  for (size_t t = 0; t < tags.size(); ++t) {
    if (keys[t] < 0)
      check.tagUnreadable = true;
    else if (keys[t] != passing[t])
      check.keyCountsDiffer = true;
  }
  return check;
}
