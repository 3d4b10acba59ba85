#include "engine/record_checks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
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
#include "xbase/file.h"

namespace {

bool IsBlankText(const char* text, size_t length) {
  return std::all_of(text, text + length, [](char c) { return c == ' '; });
}

bool ValueFits(const ColumnValueCheck& check, std::span<const char> record) {
  const auto offset = static_cast<size_t>(check.offset);
  const auto length = static_cast<size_t>(check.length);
  switch (check.kind) {
    case ColumnValueCheck::Kind::kDate:
      return xbase::IsDateOrBlankText(record.data() + offset, length) &&
             !(check.required && IsBlankText(record.data() + offset, length));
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

void RequireDate(CTable& table, int field, bool required) {
  CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr)
    return;
  RecordValueChecks& checks = state->valueChecks;
  checks.requiredDates.clear();
  for (ColumnValueCheck& check : checks.inFieldOrder) {
    if (check.field == static_cast<size_t>(field) && check.kind == ColumnValueCheck::Kind::kDate)
      check.required = required;
    if (check.required) {
      checks.requiredDates.push_back(
          {static_cast<uint32_t>(check.offset), static_cast<uint32_t>(check.length)});
    }
  }
}

bool FindBadValue(const CTable& table, const char* record, CTableDamage* damage) {
  const CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || record == nullptr)
    return false;
  const std::span<const char> bytes(record, state->record.size());
  const RecordValueChecks& checks = state->valueChecks;
  bool fits =
      xbase::AreNumbersOrBlank(bytes, checks.numbers) & xbase::AreDatesOrBlank(bytes, checks.dates);
  for (const xbase::ColumnBytes& date : checks.requiredDates) {
    if (IsBlankText(record + date.offset, date.length))
      fits = false;  // looked at below
  }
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

// Records are read a run at a time, each run by one task with a
// descriptor and a buffer of its own.
constexpr uint32_t kRunRecords = 1 << 15;
constexpr size_t kReadBytes = size_t{256} << 10;

// What the pass over one run of records found.
struct RunCheck {
  uint32_t first = 0;  // record numbers of the run
  uint32_t last = 0;
  std::vector<int64_t> passing;  // per tag, the records its filter passes
  bool readFailed = false;
  bool badValue = false;  // then `damage`
  CTableDamage damage;
};

// One table's check: the runs of its records and the count of its keys.
struct TableCheckPlan {
  CTable* table = nullptr;
  std::vector<xbase::CdxTag*> tags;
  std::vector<const xbase::Expression*> filters;  // per tag; null: none
  std::vector<RunCheck> runs;
  std::vector<int64_t> keys;
  // The first record at which a run stopped (a read failure or a bad
  // value): runs after it and the count have nothing left to tell.
  std::atomic<uint32_t> stoppedAt{UINT32_MAX};
  std::atomic<bool> stopped{false};

  void Stop(uint32_t recNo) {
    uint32_t seen = stoppedAt.load();
    while (recNo < seen && !stoppedAt.compare_exchange_weak(seen, recNo)) {
    }
    stopped = true;
  }
};

// Reads `count` records from record `first` through `fd`.
bool ReadRecords(int fd, const xbase::DbfFile& data, uint32_t first, uint32_t count, char* into) {
  const size_t size = static_cast<size_t>(count) * data.record_length();
  const off_t offset = static_cast<off_t>(data.header_length()) +
                       static_cast<off_t>(first - 1) * static_cast<off_t>(data.record_length());
  return xbase::ReadExactlyAt(fd, static_cast<uint64_t>(offset), into, size) == 0;
}

// The values of each live record of the run, and per tag the records its
// filter passes. Reads the data file through a descriptor of its own and
// evaluates the filters; touches no tag and no buffer of the table.
void CheckRun(TableCheckPlan& plan, RunCheck& run) {
  if (plan.stoppedAt.load() < run.first)
    return;
  const CTable& table = *plan.table;
  const xbase::DbfFile& data = *table.m_pOpenState->data;
  const size_t length = data.record_length();
  const int fd = data.DuplicateDescriptor();
  if (fd < 0) {
    run.readFailed = true;
    plan.Stop(run.first);
    return;
  }
  std::vector<char> block(std::max<size_t>(1, kReadBytes / length) * length);
  for (uint32_t n = run.first; n <= run.last;) {
    const uint32_t count =
        std::min<uint32_t>(static_cast<uint32_t>(block.size() / length), run.last - n + 1);
    if (!ReadRecords(fd, data, n, count, block.data())) {
      run.readFailed = true;
      plan.Stop(n);
      break;
    }
    for (uint32_t i = 0; i < count; ++i, ++n) {
      const char* record = block.data() + i * length;
      if (!xbase::DbfFile::IsDeleted({record, length}) &&
          FindBadValue(table, record, &run.damage)) {
        run.damage.recNo = static_cast<int32_t>(n);
        run.badValue = true;
        plan.Stop(n);
        ::close(fd);
        return;
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(record);
      for (size_t t = 0; t < plan.filters.size(); ++t) {
        if (plan.filters[t] != nullptr && plan.filters[t]->EvaluateFilter(bytes))
          ++run.passing[t];
      }
    }
    if (plan.stoppedAt.load() < n)
      break;  // an earlier run stopped: what follows is not looked at
  }
  ::close(fd);
}

std::unique_ptr<TableCheckPlan> MakePlan(CTable& table) {
  auto plan = std::make_unique<TableCheckPlan>();
  plan->table = &table;
  CTableOpenState* state = table.m_pOpenState.get();
  const uint32_t records = state->data->record_count();
  plan->tags = KeptTags(table);
  // A tag lists a record when its filter passes it; the key itself plays no
  // part in the count, so only the filters are evaluated. A tag without a
  // filter lists every record.
  plan->filters.assign(plan->tags.size(), nullptr);
  for (size_t t = 0; t < plan->tags.size(); ++t)
    plan->filters[t] = plan->tags[t]->filter_expression();
  plan->keys.assign(plan->tags.size(), -1);
  for (uint64_t first = 1; first <= records; first += kRunRecords) {
    RunCheck run;
    run.first = static_cast<uint32_t>(first);
    run.last = static_cast<uint32_t>(std::min<uint64_t>(first + kRunRecords - 1, records));
    run.passing.assign(plan->tags.size(), 0);
    plan->runs.push_back(std::move(run));
  }
  return plan;
}

// What the runs and the count come to, as one pass in record order would
// find it: the first record that stops a run stops the check.
TableRecordsCheck Conclude(TableCheckPlan& plan) {
  TableRecordsCheck check;
  std::vector<int64_t> passing(plan.tags.size(), 0);
  for (size_t t = 0; t < plan.tags.size(); ++t) {
    if (plan.filters[t] == nullptr)
      passing[t] = plan.table->m_pOpenState->data->record_count();
  }
  for (const RunCheck& run : plan.runs) {
    if (run.readFailed || run.badValue) {
      check.readFailed = run.readFailed;
      check.badValue = run.badValue;
      if (run.badValue)
        plan.table->m_damage = run.damage;
      return check;
    }
    for (size_t t = 0; t < plan.tags.size(); ++t) {
      if (plan.filters[t] != nullptr)
        passing[t] += run.passing[t];
    }
  }
  for (size_t t = 0; t < plan.tags.size(); ++t) {
    if (plan.keys[t] < 0)
      check.tagUnreadable = true;
    else if (plan.keys[t] != passing[t])
      check.keyCountsDiffer = true;
  }
  return check;
}

}  // namespace

std::vector<TableRecordsCheck> CheckTablesRecords(const std::vector<CTable*>& tables) {
  std::vector<TableRecordsCheck> checks(tables.size());
  std::vector<std::unique_ptr<TableCheckPlan>> plans(tables.size());
  std::vector<std::function<void()>> tasks;
  for (size_t i = 0; i < tables.size(); ++i) {
    CTableOpenState* state = tables[i] != nullptr ? tables[i]->m_pOpenState.get() : nullptr;
    if (state == nullptr || !state->data || !state->data->is_open())
      continue;
    // The runs read the file itself: what this process has written and
    // still holds must be in it.
    if (!state->data->Flush()) {
      checks[i].readFailed = true;
      continue;
    }
    plans[i] = MakePlan(*tables[i]);
  }
  // The largest tables first, the count of each table's keys before its
  // runs: the longest tasks start first.
  std::vector<TableCheckPlan*> bySize;
  for (const auto& plan : plans) {
    if (plan)
      bySize.push_back(plan.get());
  }
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const TableCheckPlan* a, const TableCheckPlan* b) {
                     return a->runs.size() > b->runs.size();
                   });
  for (TableCheckPlan* plan : bySize) {
    if (!plan->tags.empty()) {
      tasks.push_back([plan] {
        for (size_t t = 0; t < plan->tags.size(); ++t)
          plan->keys[t] = KeyCount(*plan->tags[t], plan->stopped);
      });
    }
    for (RunCheck& run : plan->runs)
      tasks.push_back([plan, &run] { CheckRun(*plan, run); });
  }
  RunTasks(tasks);
  for (size_t i = 0; i < tables.size(); ++i) {
    if (plans[i])
      checks[i] = Conclude(*plans[i]);
  }
  return checks;
}

TagKeysCheck CheckTagKeys(CTable& table, int32_t* recNo) {
  int32_t ignored = 0;
  int32_t& differing = recNo != nullptr ? *recNo : ignored;
  differing = 0;
  CTableOpenState* state = table.m_pOpenState.get();
  if (state == nullptr || !state->data || !state->data->is_open() || !state->data->Flush())
    return TagKeysCheck::kUnreadable;
  xbase::DbfFile& data = *state->data;
  const uint32_t records = data.record_count();
  std::vector<char> record(data.record_length());
  std::array<uint8_t, 256> key{};  // CDX keys are at most 240 bytes
  for (xbase::CdxTag* tag : KeptTags(table)) {
    const auto length = static_cast<size_t>(tag->key_length());
    if (length == 0 || length > key.size())
      return TagKeysCheck::kDiffer;
    std::vector<bool> named(static_cast<size_t>(records) + 1, false);
    if (!tag->Top())
      return TagKeysCheck::kUnreadable;
    for (bool moved = !tag->eof(); moved;) {
      const int64_t entry = tag->current_record();
      if (entry < 1 || entry > records)
        return TagKeysCheck::kDiffer;
      if (named[static_cast<size_t>(entry)]) {
        differing = static_cast<int32_t>(entry);
        return TagKeysCheck::kDiffer;
      }
      named[static_cast<size_t>(entry)] = true;
      if (data.ReadRecord(static_cast<uint32_t>(entry), record) != xbase::ReadStatus::kOk)
        return TagKeysCheck::kUnreadable;
      if (!tag->KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data()) ||
          std::memcmp(key.data(), tag->current_key(), length) != 0) {
        differing = static_cast<int32_t>(entry);
        return TagKeysCheck::kDiffer;
      }
      int64_t step = 0;
      if (!tag->Skip(1, &step))
        return TagKeysCheck::kUnreadable;
      moved = step == 1;
    }
  }
  return TagKeysCheck::kAgree;
}

TableRecordsCheck CheckTableRecords(CTable& table) {
  return CheckTablesRecords({&table}).front();
}
