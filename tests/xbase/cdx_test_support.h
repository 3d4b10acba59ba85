// Helpers of the compound index suites: the key listings of the reference
// tables, walking a tag, and the entries a tag should hold according to the
// data file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/date.h"
#include "support/source_paths.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"
#include "xbase/key_encoding.h"
#include "xbase_test_util.h"

namespace cdx_test {

struct Entry {
  uint32_t record = 0;
  std::vector<uint8_t> key;
  bool operator==(const Entry& other) const { return record == other.record && key == other.key; }
  bool operator<(const Entry& other) const {
    return std::tie(key, record) < std::tie(other.key, other.record);
  }
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
  out << e.record << ":";
  for (uint8_t b : e.key) {
    static const char* digits = "0123456789ABCDEF";
    out << digits[b >> 4] << digits[b & 15];
  }
  return out;
}

// How a reference tag's listing writes its keys.
enum class ListingKind { kHex, kNumber, kDate };

inline ListingKind KindOfReferenceTag(const std::string& tag) {
  if (tag == "AMOUNT")
    return ListingKind::kNumber;
  if (tag == "DT")
    return ListingKind::kDate;
  return ListingKind::kHex;
}

// The entries of TABLE.TAG.keys, in the listing's order.
inline std::vector<Entry> ReadListing(const std::string& table, const std::string& tag) {
  std::ifstream in(xbase_test::FixturePath(table + "." + tag + ".keys"));
  const ListingKind kind = KindOfReferenceTag(tag);
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    const size_t tab = line.find('\t');
    Entry e;
    e.record = static_cast<uint32_t>(std::stoul(line.substr(0, tab)));
    const std::string text = line.substr(tab + 1);
    if (kind == ListingKind::kHex) {
      for (size_t i = 0; i + 1 < text.size(); i += 2) {
        e.key.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      }
    } else {
      e.key.resize(xbase::kDoubleKeyLength);
      if (kind == ListingKind::kNumber) {
        xbase::EncodeDoubleKey(std::strtod(text.c_str(), nullptr), e.key.data());
      } else {
        xbase::EncodeDateKey(CDate::FromText8(text.c_str()), e.key.data());
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// Every entry of a tag from top to bottom (or bottom to top).
inline std::vector<Entry> Walk(xbase::CdxTag* tag, bool backward = false) {
  std::vector<Entry> entries;
  EXPECT_TRUE(backward ? tag->Bottom() : tag->Top()) << tag->error();
  while (!tag->eof()) {
    Entry e;
    e.record = static_cast<uint32_t>(tag->current_record());
    e.key.assign(tag->current_key(), tag->current_key() + tag->key_length());
    entries.push_back(std::move(e));
    int64_t moved = 0;
    EXPECT_TRUE(tag->Skip(backward ? -1 : 1, &moved)) << tag->error();
    if (moved == 0)
      break;
  }
  return entries;
}

// The entries the tag should hold for the records of `data`, in tag order
// (ascending tags).
inline std::vector<Entry> EntriesFromData(xbase::DbfFile& data, const xbase::CdxTag& tag) {
  std::vector<Entry> entries;
  std::vector<char> record(data.record_length());
  for (uint32_t n = 1; n <= data.record_count(); ++n) {
    EXPECT_EQ(data.ReadRecord(n, record), xbase::ReadStatus::kOk);
    Entry e;
    e.record = n;
    e.key.resize(tag.key_length());
    if (tag.KeyOf(reinterpret_cast<const uint8_t*>(record.data()), e.key.data())) {
      entries.push_back(std::move(e));
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Copies a reference table and its index into `dir`; returns the data path.
inline std::string CopyReferenceTable(const std::string& table, const xbase_test::TempDir& dir) {
  xbase_test::CopyFixture(table + ".cdx", dir);
  return xbase_test::CopyFixture(table + ".dbf", dir);
}

// The tags of the reference tables, as a tag list to create. `unique_code`
// makes UCODE unique as in the reference files.
inline std::vector<xbase::CdxTagSpec> ReferenceSpecs(bool unique_code) {
  const std::string live = ".NOT.DELETED()";
  return {{"NAME", "UPPER(NAME)", live, false, false},
          {"DTAMT", "DTOS(DT)+STR(AMOUNT,15,2)", live, false, false},
          {"AMOUNT", "AMOUNT", live, false, false},
          {"DT", "DT", live, false, false},
          {"CODENAME", "CODE+NAME", live, false, false},
          {"UCODE", "CODE", live, unique_code, false},
          {"IDELETED", "\"D\"", "DELETED()", false, false}};
}

// The entries of a tag as the Perl XBase module walks it (XBase::Index),
// keys without their trailing fill bytes.
inline std::vector<Entry> PerlWalk(const std::string& index_path, const xbase::CdxTag& tag) {
  const char* type = tag.format().fill == ' ' ? "char" : "numeric";
  const xbase_test::CommandResult run =
      xbase_test::RunCommand({"/usr/bin/perl", zeb_test::SourcePath("tests/support/cdx_walk.pl"),
                              index_path, tag.name(), type});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Entry> entries;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos)
      continue;
    Entry e;
    e.record = static_cast<uint32_t>(std::stoul(line.substr(0, tab)));
    const std::string hex = line.substr(tab + 1);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      e.key.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// `entries` with the trailing fill bytes of each key dropped, as XBase
// gives them.
inline std::vector<Entry> WithoutTrailingFill(std::vector<Entry> entries, uint8_t fill) {
  for (Entry& e : entries) {
    while (!e.key.empty() && e.key.back() == fill)
      e.key.pop_back();
  }
  return entries;
}

// The columns of the reference tables.
inline std::vector<xbase::ColumnSpec> ReferenceColumns() {
  return {{"NAME", 'C', 20, 0}, {"CODE", 'C', 5, 0}, {"AMOUNT", 'N', 15, 2},
          {"QTY", 'N', 12, 3},  {"DT", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
}

// A record of the reference tables' layout, as field values.
struct Person {
  std::string name;
  int code = 0;
  double amount = 0;
  double quantity = 0;
  std::string date;  // CCYYMMDD, or empty
  bool flag = false;
};

// Writes `p` into a record buffer of the reference layout (deleted mark
// left as it is).
inline void PutPerson(const xbase::ColumnList& columns, const Person& p,
                      std::vector<char>* record) {
  auto put = [&](const char* column, const std::string& text) {
    const xbase::Column* c = xbase::FindColumn(columns, column);
    ASSERT_NE(c, nullptr) << column;
    std::string field = text;
    field.resize(c->length, ' ');
    std::copy(field.begin(), field.end(), record->begin() + c->offset);
  };
  char number[64];
  put("NAME", p.name);
  std::snprintf(number, sizeof number, "%5d", p.code);
  put("CODE", number);
  std::snprintf(number, sizeof number, "%15.2f", p.amount);
  put("AMOUNT", number);
  std::snprintf(number, sizeof number, "%12.3f", p.quantity);
  put("QTY", number);
  put("DT", p.date);
  put("FLAG", p.flag ? "T" : "F");
}

// A random person; names mix Latin and code page 866 letters so that keys
// share leading bytes and have trailing blanks of every length.
template <typename Random>
Person RandomPerson(Random& random) {
  static const char* const stems[] = {"ALPHA",        "beta",    "Zulu", "\x8f\x85\x92\x90",
                                      "\xa0\xa1\xa2", "ALPHA 1", ""};
  Person p;
  p.name = std::string(stems[random() % 7]) + " " + std::to_string(random() % 1000);
  p.code = static_cast<int>(random() % 100);
  p.amount = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 100.0;
  p.quantity = static_cast<double>(random() % 100000) / 1000.0;
  if (random() % 10 != 0) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", 1998 + static_cast<int>(random() % 4),
                  1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
    p.date = date;
  }
  p.flag = random() % 2 == 0;
  return p;
}

inline const std::vector<std::string>& ReferenceTables() {
  static const std::vector<std::string> tables = {"PEOPLE", "CHURN", "EMPTY", "ONE"};
  return tables;
}

inline const std::vector<std::string>& ReferenceTags() {
  static const std::vector<std::string> tags = {"NAME",     "DTAMT", "AMOUNT",  "DT",
                                                "CODENAME", "UCODE", "IDELETED"};
  return tags;
}

}  // namespace cdx_test
