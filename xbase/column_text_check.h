// The forms of text a column of a data file can hold, checked on the bytes
// as they lie in a record buffer: what the opening of a base and every read
// of a record look at, so each check is a few word-wide comparisons rather
// than a walk over its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace xbase {

// A numeric column (N, F) at `offset`, `length` bytes long, of `record`:
// blank, or blanks, an optional sign, digits with at most one point (at
// least one digit), blanks. The bytes of `record` around the column may be
// read but play no part.
bool IsNumberOrBlankText(std::span<const char> record, size_t offset, size_t length);

// A date column (D) of `length` bytes: blank, or a real day of the years 1
// to 9999 in its first 8 characters (YYYYMMDD). A column shorter than 8
// can only be blank, and a blank date must be blank to its end.
bool IsDateOrBlankText(const char* text, size_t length);

// A character column (C): any bytes, but a NUL must be followed by NULs
// only (some programs pad a text with them; a NUL with text after it cuts
// the value short here while other readers see it whole).
bool IsCharacterText(const char* text, size_t length);

// Where a column lies in a record.
struct ColumnBytes {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The same checks over several columns of one record at once: true when
// every one of them holds its form.
bool AreNumbersOrBlank(std::span<const char> record, std::span<const ColumnBytes> columns);
bool AreDatesOrBlank(std::span<const char> record, std::span<const ColumnBytes> columns);

}  // namespace xbase
