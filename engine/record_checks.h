// Checks of what a table's files hold against what they must hold, made as
// records are read: an information base that another program damaged, or
// whose index belongs to other data, is reported, never read as if sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xbase/column_text_check.h"

namespace xbase {
class CdxTag;
}  // namespace xbase

class CTable;
struct CTableDamage;

// How the values of one column are checked: made once when the table is
// opened (PrepareValueChecks), so that the check of each record is a walk
// over the columns that can hold a bad value and nothing else.
struct ColumnValueCheck {
  enum class Kind : uint8_t {
    kDate,       // D: blank, or a real date in its first 8 characters
    kNumber,     // N, F: blank, or a number
    kCharacter,  // C: no NUL byte with text after it
  };
  Kind kind = Kind::kCharacter;
  bool required = false;  // kDate: blank is a bad value too (RequireDate)
  int offset = 0;         // of the column in the record
  int length = 0;         // of the column
  size_t field = 0;       // the field's number in the table
};

// The checks of a table's records. Every record is looked at column kind
// by column kind, without a choice per column; only a record that fails is
// looked at again in field order, to name the first column that is wrong.
struct RecordValueChecks {
  std::vector<ColumnValueCheck> inFieldOrder;     // every check
  std::vector<xbase::ColumnBytes> numbers;        // of kNumber
  std::vector<xbase::ColumnBytes> dates;          // of kDate
  std::vector<xbase::ColumnBytes> requiredDates;  // of kDate, required
  // Character columns can only be wrong by a NUL: a record without one
  // needs no look at them.
  bool characters = false;
};

// The checks of the open `table`'s dictionary fields whose columns the data
// file holds, in field order; fields of other types are left out.
RecordValueChecks PrepareValueChecks(const CTable& table);

// Makes a blank date in field `field` of the open `table` a bad value as
// well (`required`), or no longer: for a date the records cannot do without
// (an operation's date: an operation without one lies neither before nor
// after any roll-up date). Lasts until it is undone or the table is opened
// again.
void RequireDate(CTable& table, int field, bool required = true);

// Looks for a value in `record` (a record buffer of `table`) that its column
// cannot hold: a date column (D) whose text is neither blank nor a real date,
// a numeric column (N, F) whose text is neither blank nor a number (blanks,
// an optional sign, digits with at most one point, blanks), a character
// column (C) with a NUL byte that text follows, a blank required date. Only the columns
// of the dictionary's fields are looked at (as PrepareValueChecks made them
// when the table was opened). True when one is found; `damage`
// then names its column and text (the record number is the caller's).
bool FindBadValue(const CTable& table, const char* record, CTableDamage* damage);

// Whether the tag's current entry belongs to `record`: the record passes the
// tag's filter and the tag's key expression makes the key that the entry
// holds.
bool KeyAgreesWithRecord(const xbase::CdxTag& tag, const char* record);

// What a walk of a table's tags against its records found.
enum class TagKeysCheck {
  kAgree,       // every entry names a record once, with the record's key
  kDiffer,      // some entry does not (a damaged key, another table's index)
  kUnreadable,  // a tag or a record could not be read
};

// Walks every tag that the open `table` keeps up to date, entry by entry:
// each entry must name a record of the data file that the tag's filter
// passes, with the key that the tag's expression makes of that record, and
// no record may be named twice by one tag. Together with equal counts
// (CheckTableRecords) the tag then lists exactly the records it should, in
// key order. Reads every record once per tag: meant for the small tables,
// whose keys the job looks things up by. What the table has buffered is
// flushed first.
// After kDiffer `recNo` names the record of the first entry that differs
// (0 when the entry names no record of the file).
TagKeysCheck CheckTagKeys(CTable& table, int32_t* recNo = nullptr);

// What one pass over the records of an open table found.
struct TableRecordsCheck {
  bool readFailed = false;     // a record could not be read
  bool tagUnreadable = false;  // a tag could not be walked (a damaged page)
  bool badValue = false;       // a live record holds a bad value (m_damage)
  // Some tag (a dictionary tag or the deleted-record tag) holds another
  // number of keys than there are records its filter passes: the index
  // does not list the data file's records.
  bool keyCountsDiffer = false;
};

// Reads every record of the open `table` once: looks for bad values in the
// live ones (FindBadValue) and counts, per tag, the records its filter
// passes, then compares each tag's count of keys with it (a tag that cannot
// be walked is left out of the counts and marked). What is found is what a
// pass in record order finds: a read failure or a bad value stops the check
// at the first record that shows one. What the table has buffered is
// flushed first. The records are read in runs on a few threads, each
// through a descriptor and a buffer of its own, and the keys are counted on
// another; the table's objects are not used by anything else meanwhile.
TableRecordsCheck CheckTableRecords(CTable& table);

// The same for several open tables at once, side by side; one result per
// table, in their order (a table not open gives an empty result).
std::vector<TableRecordsCheck> CheckTablesRecords(const std::vector<CTable*>& tables);
