// Column descriptions of a DBF data file, shared by the data-file reader, the
// expression evaluator and the index layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

// What a table is created with: one entry per column.
struct ColumnSpec {
  std::string name;  // up to 10 characters, stored upper case
  char type = 'C';   // C, N, F, D, L (M and others are carried, never created)
  uint16_t length = 0;
  uint16_t decimals = 0;
};

// A column of an open data file: its description and its place in a record.
// A record starts with the deleted mark (' ' or '*') at offset 0, so the
// first column lies at offset 1.
struct Column {
  std::string name;  // as stored in the header, without trailing zeros
  char type = 'C';
  uint16_t length = 0;
  uint16_t decimals = 0;
  uint32_t offset = 0;
};

using ColumnList = std::vector<Column>;

// Finds a column by name without regard to ASCII case; null when absent.
const Column* FindColumn(const ColumnList& columns, const std::string& name);

}  // namespace xbase
