// Keys of the reference tables' tags, computed by our expressions over the
// reference records, against the key listings the writing engine produced.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "xbase/column.h"
#include "xbase/expression.h"
#include "xbase/key_encoding.h"

namespace xbase {
namespace {

// Evaluates each tag's key and filter expressions on the raw records of the fixture tables and
// compares the outcome with the tag's .keys file. ReadDbf and ReadKeys load the two sides, and
// InListingForm and ListedForm bring them to one notation. The parameterized test checks key
// values, which records are listed and in what order. Two further tests cover the choice of record
// in a unique tag and make sure that PEOPLE contains the kinds of data these checks depend on.
const std::string kFixtures = std::string(ZEB_FIXTURE_DIR) + "/xbase/";

// The records of a DBF file, read with the few header fields needed here so
// that these tests stand on their own.
struct DbfImage {
  ColumnList columns;
  std::vector<std::vector<uint8_t>> records;  // record n at index n - 1
};

// Reads a low-byte-first number by starting at its highest byte: 3E 00 gives 0, then 0 * 256 + 62
// = 62. The cast stops bytes from 0x80 up from being sign-extended over the other bits. The caller
// must make sure that the bytes exist.
uint32_t Little(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The ASSERT macros need a void function, so problems here are recorded with EXPECT and the image
// is returned as far as it was read.
DbfImage ReadDbf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DbfImage image;
  EXPECT_GE(bytes.size(), 32u) << path;
  if (bytes.size() < 32)
    return image;
  const uint32_t count = Little(bytes, 4, 4);
  const uint32_t headerLength = Little(bytes, 8, 2);
  const uint32_t recordLength = Little(bytes, 10, 2);
  // Byte 0 of a record is its deletion flag, so the first column starts at 1.
  uint32_t offset = 1;
  // Descriptors are 32 bytes each and end at the 0x0D mark or where no whole one fits into the
  // header. With a 226-byte header the last start is 192, since 224 + 32 exceeds 226.
  for (size_t at = 32; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
    Column column;
    // A name may fill all 11 bytes without a terminating NUL, so strnlen bounds the search.
    column.name = std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 11));
    column.type = bytes[at + 11];
    column.length = static_cast<uint8_t>(bytes[at + 16]);
    column.decimals = static_cast<uint8_t>(bytes[at + 17]);
    column.offset = offset;
    offset += column.length;
    image.columns.push_back(column);
  }
  // After the last column, offset equals the flag byte plus the sum of the column lengths, which
  // must be the record length in the header.
  EXPECT_EQ(offset, recordLength) << path;
  for (uint32_t n = 0; n < count; ++n) {
    // Widening to size_t before the multiplication keeps the position from wrapping at 32 bits
    // where size_t is larger.
    const size_t at = headerLength + static_cast<size_t>(n) * recordLength;
    EXPECT_LE(at + recordLength, bytes.size()) << path;
    if (at + recordLength > bytes.size())
      break;
    image.records.emplace_back(bytes.begin() + at, bytes.begin() + at + recordLength);
  }
  return image;
}

struct Listed {
  uint32_t record;
  std::string key;  // as the listing writes it
};

// Keeps the lines in file order, because the tests check the sequence as well as the content. A
// line without a tab is reported and skipped.
std::vector<Listed> ReadKeys(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Listed> keys;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    if (tab == std::string::npos)
      continue;
    keys.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, tab))), line.substr(tab + 1)});
  }
  return keys;
}

// How a listing writes its keys: as upper-case hex of the bytes, as a number with three decimals,
// or as an eight-character date.
enum class Listing { kHex, kNumber, kDate };

struct Tag {
  const char* name;
  const char* key;
  const char* filter;
  Listing listing;
  // A unique tag holds one record per key, so its listing may leave out records that pass the
  // filter.
  bool unique;
};

// The name also selects the listing file, as in PEOPLE.UCODE.keys. Key and filter are parsed
// against the columns of each table, so they may use only columns that all the tables have.
const Tag kTags[] = {
    {"NAME", "UPPER(NAME)", ".NOT.DELETED()", Listing::kHex, false},
    {"DTAMT", "DTOS(DT)+STR(AMOUNT,15,2)", ".NOT.DELETED()", Listing::kHex, false},
    {"AMOUNT", "AMOUNT", ".NOT.DELETED()", Listing::kNumber, false},
    {"DT", "DT", ".NOT.DELETED()", Listing::kDate, false},
    {"CODENAME", "CODE+NAME", ".NOT.DELETED()", Listing::kHex, false},
    {"UCODE", "CODE", ".NOT.DELETED()", Listing::kHex, true},
    {"IDELETED", "\"D\"", "DELETED()", Listing::kHex, false},
};

const char* const kTables[] = {"PEOPLE", "CHURN", "ONE", "EMPTY"};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Removes leading blanks only; an all-blank text becomes empty.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

// Our key in the listing's notation: hex of the bytes, or the value decoded
// from the 8 key bytes (so that the encoding is part of what is checked).
std::string InListingForm(const std::string& key, Listing listing) {
  if (listing == Listing::kHex)
    return Hex(key);
  // Numeric and date keys must be at least 8 bytes long here, since the decoder gets a bare
  // pointer without a length.
  const double value = DecodeDoubleKey(reinterpret_cast<const uint8_t*>(key.data()));
  if (listing == Listing::kNumber) {
    char text[64];
    // Three decimals whatever the column has, so 12.5 becomes "12.500".
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
  }
  char text[9];
  CDate::ToText8(text, static_cast<int32_t>(value));
  return text;
}

// Only numbers lose their leading blanks. Hex and date texts are compared exactly as listed.
std::string ListedForm(const std::string& listed, Listing listing) {
  return listing == Listing::kNumber ? Trim(listed) : listed;
}

class FixtureTag : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureTag, KeysMatchTheReferenceListings) {
  const std::string table = GetParam();
  const DbfImage image = ReadDbf(kFixtures + table + ".dbf");
  ASSERT_EQ(image.columns.size(), 6u);
  for (const Tag& tag : kTags) {
    SCOPED_TRACE(table + "." + tag.name);
    ParseError error;
    auto key = Expression::Parse(tag.key, image.columns, &error);
    auto filter = Expression::Parse(tag.filter, image.columns, &error);
    ASSERT_NE(key, nullptr) << error.message;
    ASSERT_NE(filter, nullptr) << error.message;

    std::vector<std::string> keys(image.records.size());
    std::set<uint32_t> passing;
    for (size_t i = 0; i < image.records.size(); ++i) {
      // EvaluateKey writes through a bare pointer, so the string must have its full length
      // beforehand. Keys are computed for records that fail the filter too, which lets a wrongly
      // listed record be reported together with its key comparison.
      keys[i].resize(static_cast<size_t>(key->KeyLength()));
      key->EvaluateKey(image.records[i].data(), reinterpret_cast<uint8_t*>(keys[i].data()));
      if (filter->EvaluateFilter(image.records[i].data()))
        passing.insert(i + 1);
    }

    const std::vector<Listed> listed = ReadKeys(kFixtures + table + "." + tag.name + ".keys");
    std::set<uint32_t> seen;
    for (size_t i = 0; i < listed.size(); ++i) {
      const uint32_t record = listed[i].record;
      // Guards the indexing of keys below. For EMPTY, keys has no elements, so a single listed
      // record already fails here.
      ASSERT_TRUE(record >= 1 && record <= keys.size()) << record;
      EXPECT_TRUE(passing.count(record)) << "record " << record << " fails the filter";
      EXPECT_TRUE(seen.insert(record).second) << "record " << record << " listed twice";
      EXPECT_EQ(InListingForm(keys[record - 1], tag.listing),
                ListedForm(listed[i].key, tag.listing))
          << "record " << record;
      // Our key bytes sort as the writing engine ordered its tag: by key,
      // then by record number.
      if (i > 0) {
        const std::string& before = keys[listed[i - 1].record - 1];
        // Both keys come from the same expression and have equal length, so the size of one serves
        // for both. memcmp compares bytes as unsigned, so high bytes sort after ASCII.
        const int order = std::memcmp(before.data(), keys[record - 1].data(), before.size());
        // Equal keys are accepted only with rising record numbers: 7 before 12 passes, 12 before 7
        // fails. In a unique tag two equal neighbours always fail.
        EXPECT_TRUE(order < 0 || (order == 0 && listed[i - 1].record < record && !tag.unique))
            << "records " << listed[i - 1].record << " and " << record << " out of order";
      }
    }
    // Without uniqueness each record that passes the filter must be listed. For a unique tag, the
    // test below checks on PEOPLE which records are chosen.
    if (!tag.unique) {
      EXPECT_EQ(seen, passing);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, FixtureTag, ::testing::ValuesIn(kTables));

// A unique tag built after all records were written lists the first live
// record of every distinct key.
TEST(FixtureUniqueTag, ListsTheFirstRecordOfEachKey) {
  const DbfImage image = ReadDbf(kFixtures + "PEOPLE.dbf");
  auto key = Expression::Parse("CODE", image.columns, nullptr);
  auto filter = Expression::Parse(".NOT.DELETED()", image.columns, nullptr);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(filter, nullptr);
  // std::string orders its characters as unsigned bytes, so walking this map gives the same key
  // order as memcmp.
  std::map<std::string, uint32_t> first;
  for (size_t i = 0; i < image.records.size(); ++i) {
    if (!filter->EvaluateFilter(image.records[i].data()))
      continue;
    std::string bytes(static_cast<size_t>(key->KeyLength()), '\0');
    key->EvaluateKey(image.records[i].data(), reinterpret_cast<uint8_t*>(bytes.data()));
    // emplace leaves an existing entry alone, so the lowest record number stays with each key.
    first.emplace(bytes, static_cast<uint32_t>(i + 1));
  }
  const std::vector<Listed> listed = ReadKeys(kFixtures + "PEOPLE.UCODE.keys");
  // Equal sizes are required before the loop below steps through the listing and the map together.
  ASSERT_EQ(listed.size(), first.size());
  size_t i = 0;
  for (const auto& [bytes, record] : first) {
    EXPECT_EQ(listed[i].record, record);
    EXPECT_EQ(listed[i].key, Hex(bytes));
    ++i;
  }
}

// The listing shows the data files are not trivial for these checks.
TEST(FixtureTables, HoldWhatTheChecksNeed) {
  const DbfImage people = ReadDbf(kFixtures + "PEOPLE.dbf");
  EXPECT_EQ(people.records.size(), 3000u);
  size_t deleted = 0, lowerLatin = 0, cyrillic = 0, negative = 0;
  for (const auto& record : people.records) {
    deleted += record[0] == '*';
    bool lower = false, high = false;
    // Bytes 1 to 20 are the NAME column. Each record adds at most one to each counter, however
    // many of its characters match.
    for (int i = 1; i <= 20; ++i) {
      lower = lower || (record[i] >= 'a' && record[i] <= 'z');
      high = high || record[i] >= 0x80;
    }
    lowerLatin += lower;
    cyrillic += high;
    // AMOUNT takes 15 bytes from offset 26, and a minus sign anywhere among them counts the record
    // as negative.
    negative += std::memchr(record.data() + 26, '-', 15) != nullptr;
  }
  EXPECT_GT(deleted, 0u);
  EXPECT_GT(lowerLatin, 0u);  // UPPER has work to do
  EXPECT_GT(cyrillic, 0u);    // and bytes it must leave alone
  EXPECT_GT(negative, 0u);    // negative numeric keys
}

}  // namespace
}  // namespace xbase
