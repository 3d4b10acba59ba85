// ScannedTable: one table of an information base read straight from its data
// file in record order, with no index and no engine object, for the proof of
// a new base (self_check.h), which must not lean on the indexes, the work
// tables or the passes it proves. The columns of the table's dictionary
// fields are found by name in the file's header; the records are the bytes
// as stored (code page 866), the deleted mark first.
//
// Also the exact reading of the number columns: a decimal text taken as a
// whole number of its last unit, with no binary fraction in between.
#ifndef ZEB_ROLLUP_PROOF_TABLE_SCAN_H_
#define ZEB_ROLLUP_PROOF_TABLE_SCAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rollup/record_stream.h"

class CDataDictionary;

class ScannedTable {
 public:
  // Opens table `table` of the open `dictionary` in `directory` (ending in
  // "/"): its data file, named by the dictionary without regard to case.
  // False, with error() set, when the file is missing, is not a data file,
  // or lacks a column of the dictionary's fields.
  bool Open(CDataDictionary& dictionary, int table, const std::string& directory);

  // Reads only the records from number `first` + 1 to `end` (RecordStream).
  void Restrict(uint32_t first, uint32_t end) { stream_.Restrict(first, end); }

  // The next record or null at the end (or after a read that failed).
  const char* Next() { return stream_.Next(); }
  bool failed() const { return stream_.failed(); }
  // The number (from 1) of the record Next returned last.
  uint32_t number() const { return stream_.number(); }
  uint32_t record_count() const { return stream_.file().record_count(); }
  std::size_t record_length() const { return stream_.record_length(); }

  // The bytes of dictionary field `field` in `record`.
  std::string_view Field(const char* record, int field) const {
    const Place& place = places_[static_cast<std::size_t>(field)];
    return {record + place.offset, place.length};
  }
  // The name of the field's column.
  const std::string& ColumnName(int field) const {
    return places_[static_cast<std::size_t>(field)].name;
  }
  int field_count() const { return static_cast<int>(places_.size()); }

  // The data file's name as the directory spells it ("ZEBOPER.DBF").
  const std::string& file_name() const { return fileName_; }
  // Why Open failed (UTF-8).
  const std::string& error() const { return error_; }

 private:
  struct Place {
    uint32_t offset = 0;
    uint32_t length = 0;
    std::string name;
  };
  RecordStream stream_;
  std::vector<Place> places_;
  std::string fileName_;
  std::string error_;
};

// The path of table `table`'s data file in `directory` (ending in "/"), the
// name matched without regard to case.
std::string TableDataPath(CDataDictionary& dictionary, int table, const std::string& directory);

// The decimal text of a number column (spaces around it, an optional sign,
// digits, an optional point and decimals) as a whole number of units of
// `decimals` places: "  -12.5" with 2 places is -1250. A blank text is 0.
// Empty when the text is no such number or has more decimals than asked
// for, or the value does not fit.
std::optional<int64_t> DecimalUnits(std::string_view text, int decimals);

// The text without the spaces at its ends.
std::string_view TrimmedView(std::string_view text);

#endif  // ZEB_ROLLUP_PROOF_TABLE_SCAN_H_
