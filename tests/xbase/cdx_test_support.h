// Helpers of the compound index suites: the key listings of the reference
// tables, walking a tag, and the entries a tag should hold according to the
// data file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/date.h"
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
