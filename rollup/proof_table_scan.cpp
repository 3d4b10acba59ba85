/*
 * Locates a table's data file through its dictionary description, maps the dictionary fields to
 * byte ranges of a record, and turns decimal text into integers. Open has to succeed before Field
 * is used, since it fills the offsets that Field indexes by position; DecimalUnits works on plain
 * text and shares no state with the table.
 */
#include "rollup/proof_table_scan.h"

#include "engine/data_dictionary.h"
#include "engine/field.h"
#include "engine/table.h"
#include "runtime/code_page.h"
#include "xbase/column.h"
#include "xbase/file_names.h"

namespace {

// Up to this bound a value times 10 plus a digit of 9 still fits in int64_t, so the check can come
// before the multiplication.
constexpr int64_t kLargestUnits = INT64_MAX / 10 - 9;

}  // namespace

std::string TableDataPath(CDataDictionary& dictionary, int table, const std::string& directory) {
  const CTable* description = dictionary.GetTable(table);
  const std::string name = description != nullptr ? description->GetFileName() : std::string();
  return xbase::ResolvePathIgnoringCase(directory + name + ".DBF");
}

bool ScannedTable::Open(CDataDictionary& dictionary, int table, const std::string& directory) {
  CTable* description = dictionary.GetTable(table);
  if (description == nullptr) {
    error_ = "Нет таблицы " + std::to_string(table) + " в словаре Базы Данных";
    return false;
  }
  const std::string path = TableDataPath(dictionary, table, directory);
  fileName_ = path.substr(path.find_last_of('/') + 1);
  if (!stream_.Open(path)) {
    error_ = "Не читается таблица " + path;
    return false;
  }
  const xbase::ColumnList& columns = stream_.file().columns();
  places_.clear();
  // Field looks places_ up by position, so the dictionary's order must be kept: a null field or a
  // missing column fails the Open, as skipping it would shift the fields after it.
  for (const CField* field : description->m_fields) {
    const xbase::Column* column =
        field != nullptr ? xbase::FindColumn(columns, field->m_column.name) : nullptr;
    if (column == nullptr) {
      error_ = "Структура таблицы " + path + " не соответствует словарю Базы Данных";
      return false;
    }
    places_.push_back({column->offset, column->length, column->name});
  }
  return true;
}

std::string_view TrimmedView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<int64_t> DecimalUnits(std::string_view text, int decimals) {
  text = TrimmedView(text);
  if (text.empty()) {
    return 0;
  }
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int64_t units = 0;
  int digits = 0;
  int places = -1;  // decimals met after the point; -1 before it
  // A second point falls through to the digit test and is refused. With 2 decimals "1.250" is
  // refused too, although its last digit is 0.
  for (const char c : text) {
    if (c == '.' && places < 0) {
      places = 0;
      continue;
    }
    if (c < '0' || c > '9' || units > kLargestUnits) {
      return std::nullopt;
    }
    units = units * 10 + (c - '0');
    ++digits;
    if (places >= 0 && ++places > decimals) {
      return std::nullopt;
    }
  }
  // A lone sign or point ends here; blank text has already returned 0.
  if (digits == 0) {
    return std::nullopt;
  }
  // Scales up by the decimals the text left out: "7" with 3 places becomes 7000.
  for (int place = places < 0 ? 0 : places; place < decimals; ++place) {
    if (units > kLargestUnits) {
      return std::nullopt;
    }
    units *= 10;
  }
  return negative ? -units : units;
}
