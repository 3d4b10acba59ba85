// The page codec: nodes and headers of the reference files decode and
// encode back to the same bytes; leaf packing follows the key length and
// record numbers; malformed pages are refused, never read past.
#include "xbase/cdx_page_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "xbase_test_util.h"

namespace {

using xbase::CdxHeader;
using xbase::CdxKeyFormat;
using xbase::CdxNode;
using xbase::kCdxPageSize;

// The bytes become unsigned here, because a plain char of 0x80 or more may be negative and would
// spoil the shifts and comparisons made on page bytes.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  const std::string bytes = xbase_test::ReadWholeFile(xbase_test::FixturePath(name));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Collects the pages of one tree below `root`, each with its key format.
void CollectTree(const std::vector<uint8_t>& file, uint32_t root, const CdxKeyFormat& format,
                 std::vector<uint32_t>* pages) {
  // A stack replaces recursion: the last child pushed is visited first, so pages come out in no
  // key order. A node without children adds nothing, which ends that branch.
  std::vector<uint32_t> pending = {root};
  while (!pending.empty()) {
    const uint32_t page = pending.back();
    pending.pop_back();
    // The decoder receives a bare pointer and no length, so the whole page has to lie inside the
    // file before it is called. The assertions return from the function on failure, which is why
    // it is void and hands its pages back through a pointer.
    ASSERT_LE(page + kCdxPageSize, file.size());
    pages->push_back(page);
    CdxNode node;
    std::string error;
    ASSERT_TRUE(xbase::DecodeCdxNode(file.data() + page, format, &node, &error)) << error;
    for (uint32_t child : node.children)
      pending.push_back(child);
  }
}

// The decoded header gives a tag's key length, but the tests take the fill byte from this table. A
// wrong fill would rebuild dropped trailing bytes as the wrong value, so a tag added to the
// fixtures needs a row here.
struct FixtureTag {
  const char* name;
  uint8_t fill;
};

// The bytes of a node page that carry meaning: the fixed fields and the
// entries, and for a leaf the key bytes at the end. The rest may hold stale
// bytes of earlier contents (the reference writer does not clear them).
bool SameMeaningfulBytes(const uint8_t* a, const uint8_t* b, const CdxNode& node,
                         const CdxKeyFormat& format) {
  // Interior entries are stored whole and in one run after the 12 fixed bytes: the key, four bytes
  // of record number and four of child page. With 10-byte keys and 3 entries, 12 + 3 * 18 = 66
  // bytes are compared.
  if (!node.is_leaf()) {
    const size_t used = 12 + node.count() * (format.key_length + 8);
    return std::memcmp(a, b, used) == 0;
  }
  // A leaf grows from both ends: packed entries upwards from byte 24, key bytes downwards from the
  // page's end. Byte 23 is the size of one entry.
  const size_t entries = 24 + node.count() * a[23];
  // The free count is little-endian and covers the gap between entries and key bytes. For the leaf
  // of SampleLeaf it is 467, so 488 - 467 - 3 * 4 = 9 key bytes are compared at the end. The sizes
  // come from page a alone; the first comparison covers the fixed fields, so a page b with other
  // sizes is still told apart.
  const size_t free = a[12] | (a[13] << 8);
  const size_t keys = 488 - free - node.count() * a[23];
  return std::memcmp(a, b, entries) == 0 &&
         std::memcmp(a + kCdxPageSize - keys, b + kCdxPageSize - keys, keys) == 0;
}

// Whether a leaf has a key whose leading bytes shared with the previous key
// reach into that key's dropped trailing fill. The reference writer shares
// those bytes too; we do not, since readers such as the Perl XBase module do
// not rebuild them as fill, so such pages are encoded differently.
bool SharesDroppedFill(const CdxNode& node, const CdxKeyFormat& format) {
  if (!node.is_leaf())
    return false;
  const int length = format.key_length;
  // The first key has no previous key to share with, so the pairs start at index 1.
  for (size_t i = 1; i < node.count(); ++i) {
    const uint8_t* previous = node.key(i - 1);
    int significant = length;
    while (significant > 0 && previous[significant - 1] == format.fill)
      --significant;
    int shared = 0;
    while (shared < length && previous[shared] == node.key(i)[shared])
      ++shared;
    int trailing = 0;
    while (trailing < length && node.key(i)[length - 1 - trailing] == format.fill)
      ++trailing;
    // The key's own trailing fill is dropped before sharing counts, hence the smaller of the two.
    // With blanks as fill, "AB   " then "AB C " gives significant 2, shared 3 and trailing 1:
    // min(3, 4) = 3 exceeds 2, so the third byte is shared fill. For "AB   " twice, min(5, 2) = 2
    // does not exceed 2, although all five bytes are equal.
    if (std::min(shared, length - trailing) > significant)
      return true;
  }
  return false;
}

// Each table's directory is itself a tree with 10-byte blank-filled names, whose record numbers
// are the file offsets of the tag headers. The test goes from directory to header to root to every
// page of the tag, then encodes each decoded node again.
TEST(CdxPageCodecTest, ReferenceNodesEncodeBackToTheSameBytes) {
  const FixtureTag tags[] = {{"NAME", ' '},     {"DTAMT", ' '}, {"AMOUNT", 0},    {"DT", 0},
                             {"CODENAME", ' '}, {"UCODE", ' '}, {"IDELETED", ' '}};
  size_t identical = 0;
  size_t sharing_fill = 0;
  for (const char* table : {"PEOPLE", "CHURN", "EMPTY", "ONE"}) {
    const std::vector<uint8_t> file = ReadFixture(std::string(table) + ".cdx");
    CdxHeader directory;
    std::string error;
    ASSERT_TRUE(xbase::DecodeCdxHeader(file.data(), &directory, &error)) << error;
    CdxNode names;
    ASSERT_TRUE(xbase::DecodeCdxNode(file.data() + directory.root, {10, ' '}, &names, &error));
    ASSERT_EQ(names.count(), 7u);
    for (size_t i = 0; i < names.count(); ++i) {
      const std::string name(reinterpret_cast<const char*>(names.key(i)), 10);
      const FixtureTag* tag = nullptr;
      for (const auto& t : tags) {
        // A prefix match alone would take DTAMT for DT, so the rest of the ten bytes must be
        // blank. For "DTAMT     " the DT row fails at the A after its two letters.
        if (name.rfind(t.name, 0) == 0 &&
            name.find_first_not_of(' ', std::strlen(t.name)) == std::string::npos) {
          tag = &t;
        }
      }
      ASSERT_NE(tag, nullptr) << name;
      CdxHeader header;
      ASSERT_TRUE(xbase::DecodeCdxHeader(file.data() + names.records[i], &header, &error));
      const CdxKeyFormat format{header.key_length, tag->fill};
      std::vector<uint32_t> pages;
      CollectTree(file, header.root, format, &pages);
      for (uint32_t page : pages) {
        CdxNode node;
        ASSERT_TRUE(xbase::DecodeCdxNode(file.data() + page, format, &node, &error));
        uint8_t encoded[kCdxPageSize];
        // Encoding fails when the node does not fit one page. Our packing stores fill bytes the
        // reference writer shared, so a full page may need more room than it had; any other cause
        // of failure is an error here.
        if (!xbase::EncodeCdxNode(node, format, encoded)) {
          // Full leaves that relied on sharing dropped fill: the tree splits
          // them when it changes them (see the churn tests).
          ASSERT_TRUE(SharesDroppedFill(node, format)) << table << " page " << page;
          ++sharing_fill;
          continue;
        }
        CdxNode back;
        ASSERT_TRUE(xbase::DecodeCdxNode(encoded, format, &back, &error)) << error;
        ASSERT_EQ(back.keys, node.keys) << table << " " << tag->name << " page " << page;
        ASSERT_EQ(back.records, node.records);
        ASSERT_EQ(back.children, node.children);
        // Keys, records and children have already been compared, so a page that shares dropped
        // fill is checked for content though its bytes may differ.
        if (SharesDroppedFill(node, format)) {
          ++sharing_fill;  // stored differently on purpose, same keys
        } else {
          ASSERT_TRUE(SameMeaningfulBytes(encoded, file.data() + page, node, format))
              << table << " " << tag->name << " page " << page;
          ++identical;
        }
      }
    }
  }
  // These bounds keep the test from passing on too few pages or by way of the exception above.
  // With 401 identical pages, 401 / 10 is 40, so at most 39 may share fill.
  EXPECT_GT(identical, 400u);
  EXPECT_LT(sharing_fill, identical / 10);
}

// The expected rows are matched to tags by position in the directory leaf, so their order must
// follow the tag names: AMOUNT, CODENAME, DT, DTAMT, IDELETED, NAME, UCODE.
TEST(CdxPageCodecTest, ReferenceHeadersDecode) {
  const std::vector<uint8_t> file = ReadFixture("PEOPLE.cdx");
  CdxHeader directory;
  std::string error;
  ASSERT_TRUE(xbase::DecodeCdxHeader(file.data(), &directory, &error)) << error;
  EXPECT_EQ(directory.key_length, 10);
  EXPECT_NE(directory.options & xbase::kCdxOptionDirectory, 0);
  CdxNode names;
  ASSERT_TRUE(xbase::DecodeCdxNode(file.data() + directory.root, {10, ' '}, &names, &error));
  struct Expected {
    const char* key;
    const char* filter;
    int key_length;
    bool unique;
  };
  // Directory order is by name.
  const Expected expected[] = {{"AMOUNT", "! DELETED()", 8, false},
                               {"CODE + NAME", "! DELETED()", 25, false},
                               {"DT", "! DELETED()", 8, false},
                               {"DTOS( DT ) + STR( AMOUNT, 15, 2 )", "! DELETED()", 23, false},
                               {"\"D\"", "DELETED()", 1, false},
                               {"UPPER( NAME )", "! DELETED()", 20, false},
                               {"CODE", "! DELETED()", 5, true}};
  for (size_t i = 0; i < 7; ++i) {
    CdxHeader header;
    ASSERT_TRUE(xbase::DecodeCdxHeader(file.data() + names.records[i], &header, &error));
    EXPECT_EQ(header.key_expression, expected[i].key);
    EXPECT_EQ(header.filter_expression, expected[i].filter);
    EXPECT_EQ(header.key_length, expected[i].key_length);
    EXPECT_EQ(header.unique(), expected[i].unique);
    EXPECT_FALSE(header.descending);
    // And back: the encoded header is the stored one.
    uint8_t encoded[xbase::kCdxHeaderSize];
    xbase::EncodeCdxHeader(header, encoded);
    // Unlike node pages, headers are compared over their full size, so unused bytes must also be
    // encoded as the reference file has them.
    EXPECT_EQ(std::memcmp(encoded, file.data() + names.records[i], xbase::kCdxHeaderSize), 0)
        << expected[i].key;
  }
}

// Each count field is wide enough for the key length, and an entry holds two of them. The entry is
// the fewest whole bytes, at least three, that also hold the largest record number; spare bits go
// to the record field. For length 20, 16383 needs 14 + 5 + 5 = 24 bits, three bytes; 16384 needs
// 25, so four bytes, leaving 32 - 10 = 22 record bits.
TEST(CdxPageCodecTest, LeafPackingFollowsKeyLengthAndRecordNumbers) {
  struct Case {
    int key_length;
    uint32_t max_record;
    int record_bits, count_bits, entry_bytes;
  };
  // The first rows are the packings the reference files use.
  const Case cases[] = {
      {10, 130560, 24, 4, 4}, {10, 4608, 16, 4, 3},         {20, 3000, 14, 5, 3},
      {8, 3000, 16, 4, 3},    {5, 3000, 18, 3, 3},          {1, 3000, 22, 1, 3},
      {20, 16383, 14, 5, 3},  {20, 16384, 22, 5, 4},        {240, 1, 8, 8, 3},
      {240, 256, 16, 8, 4},   {240, 0xFFFFFFFFu, 32, 8, 6},
  };
  for (const Case& c : cases) {
    const xbase::CdxLeafPacking p = xbase::CdxPackingFor(c.key_length, c.max_record);
    EXPECT_EQ(p.record_bits, c.record_bits) << c.key_length << "/" << c.max_record;
    EXPECT_EQ(p.count_bits, c.count_bits) << c.key_length << "/" << c.max_record;
    EXPECT_EQ(p.entry_bytes, c.entry_bytes) << c.key_length << "/" << c.max_record;
  }
}

// What is stored is the key without its trailing fill and without the bytes shared with the
// previous key's significant part. "AB   " then "AB C " stores 2, the blank and the C: the blank
// after AB was dropped from the previous key, so it is not shared.
TEST(CdxPageCodecTest, StoredKeyBytesDropSharedLeadingAndTrailingFill) {
  struct Case {
    const char* previous;  // null: first key of the leaf
    const char* key;
    uint8_t fill;
    int stored;
  };
  const Case cases[] = {
      {nullptr, "ABC  ", ' ', 3},  {"ABC  ", "ABD  ", ' ', 1}, {"ABC  ", "ABC  ", ' ', 0},
      {"ABC  ", "ABCDE", ' ', 2},  {nullptr, "     ", ' ', 0}, {"AB   ", "     ", ' ', 0},
      {"ABCDE", "ABCD ", ' ', 0},  {"AB   ", "AB C ", ' ', 2}, {"AB   ", "AB   ", ' ', 0},
      {nullptr, "AB\0\0\0", 0, 2}, {nullptr, "AB   ", 0, 5},
  };
  for (const Case& c : cases) {
    const CdxKeyFormat format{5, c.fill};
    // The format's length of 5 bounds the key, not a terminator, so the zero-filled key is read
    // past its first zero.
    EXPECT_EQ(xbase::CdxStoredKeyBytes(reinterpret_cast<const uint8_t*>(c.previous),
                                       reinterpret_cast<const uint8_t*>(c.key), format),
              c.stored)
        << (c.previous ? c.previous : "(none)") << " -> " << c.key;
  }
}

// A leaf of three keys, and the same leaf after an encode/decode round.
CdxNode SampleLeaf() {
  // The keys are inserted in ascending order at explicit positions. They store 5, 3 and 1 bytes:
  // ALPHA whole, INE after the shared ALP, and B.
  CdxNode leaf;
  leaf.attributes = xbase::kCdxNodeLeaf | xbase::kCdxNodeRoot;
  leaf.key_length = 6;
  leaf.Insert(0, reinterpret_cast<const uint8_t*>("ALPHA "), 7);
  leaf.Insert(1, reinterpret_cast<const uint8_t*>("ALPINE"), 3);
  leaf.Insert(2, reinterpret_cast<const uint8_t*>("B     "), 300000);
  return leaf;
}

TEST(CdxPageCodecTest, LeafRoundTrip) {
  const CdxKeyFormat format{6, ' '};
  const CdxNode leaf = SampleLeaf();
  uint8_t page[kCdxPageSize];
  ASSERT_TRUE(xbase::EncodeCdxNode(leaf, format, page));
  CdxNode back;
  std::string error;
  ASSERT_TRUE(xbase::DecodeCdxNode(page, format, &back, &error)) << error;
  EXPECT_EQ(back.keys, leaf.keys);
  EXPECT_EQ(back.records, leaf.records);
  EXPECT_EQ(back.attributes, leaf.attributes);
  EXPECT_EQ(back.left, xbase::kCdxNoPage);
  // 300000 needs 19 bits: with 3-bit counts, four bytes per entry.
  EXPECT_EQ(page[23], 4);
  // Nine key bytes and three 4-byte entries leave 467 bytes free, stored as 0xD3 then 0x01.
  EXPECT_EQ(page[12] | (page[13] << 8), 488 - 3 * 4 - (5 + 3 + 1));
}

TEST(CdxPageCodecTest, InteriorRoundTripIsBigEndian) {
  const CdxKeyFormat format{4, ' '};
  CdxNode node;
  node.key_length = 4;
  node.attributes = xbase::kCdxNodeRoot;
  node.Insert(0, reinterpret_cast<const uint8_t*>("KEY1"), 0x01020304, 0x400);
  node.Insert(1, reinterpret_cast<const uint8_t*>("KEY2"), 9, 0x600);
  uint8_t page[kCdxPageSize];
  ASSERT_TRUE(xbase::EncodeCdxNode(node, format, page));
  // The four record bytes all differ, so any swap of byte order would show. Child page 0x400
  // follows the record number as 0, 0, 4, 0.
  const uint8_t first[] = {'K', 'E', 'Y', '1', 1, 2, 3, 4, 0, 0, 4, 0};
  EXPECT_EQ(std::memcmp(page + 12, first, sizeof first), 0);
  CdxNode back;
  std::string error;
  ASSERT_TRUE(xbase::DecodeCdxNode(page, format, &back, &error)) << error;
  EXPECT_EQ(back.children, node.children);
  EXPECT_EQ(back.records, node.records);
}

// Every case changes one byte of a fresh copy of a page known to encode, so the refusal can be
// traced to that field.
TEST(CdxPageCodecTest, MalformedPagesAreRefused) {
  const CdxKeyFormat format{6, ' '};
  uint8_t valid[kCdxPageSize];
  ASSERT_TRUE(xbase::EncodeCdxNode(SampleLeaf(), format, valid));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // The offsets and values assume the 4-byte entries of SampleLeaf, with 26 record bits and two
  // 3-bit counts. A count of 200 would need 800 bytes of entries, and 30 record bits plus 6 exceed
  // 32. Byte 24 + 3 is the top of the first entry; 0xFF there sets both counts to 7, though no key
  // precedes it. Changing the sample's keys or records may mean changing this table.
  const Case cases[] = {
      {"unknown attributes", 0, 7},
      {"key count beyond the page", 2, 200},
      {"key count far beyond the page", 3, 0xFF},
      {"entry size of zero", 23, 0},
      {"entry size beyond eight bytes", 23, 9},
      {"bit counts beyond the entry", 20, 30},
      {"record mask not matching its bits", 14, 0x0F},
      {"duplicate mask not matching", 18, 0x3F},
      {"first key with a duplicate count", 24 + 3, 0xFF},
  };
  for (const Case& c : cases) {
    uint8_t page[kCdxPageSize];
    std::memcpy(page, valid, sizeof page);
    page[c.offset] = c.value;
    CdxNode node;
    std::string error;
    EXPECT_FALSE(xbase::DecodeCdxNode(page, format, &node, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // An interior node with more keys than fit its page, or none at all.
  CdxNode interior;
  interior.key_length = 6;
  interior.Insert(0, reinterpret_cast<const uint8_t*>("ABCDEF"), 1, 1024);
  uint8_t page[kCdxPageSize];
  ASSERT_TRUE(xbase::EncodeCdxNode(interior, format, page));
  CdxNode node;
  std::string error;
  page[2] = 40;  // 40 * (6 + 8) > 500
  EXPECT_FALSE(xbase::DecodeCdxNode(page, format, &node, &error));
  // The same buffer is reused, so this replaces the count of 40 and leaves the rest of the page
  // valid.
  page[2] = 0;
  EXPECT_FALSE(xbase::DecodeCdxNode(page, format, &node, &error));
}

TEST(CdxPageCodecTest, MalformedHeadersAreRefused) {
  CdxHeader header;
  header.root = 1536;
  header.key_length = 20;
  header.key_expression = "UPPER(NAME)";
  header.filter_expression = ".NOT.DELETED()";
  uint8_t valid[xbase::kCdxHeaderSize];
  xbase::EncodeCdxHeader(header, valid);
  CdxHeader back;
  std::string error;
  ASSERT_TRUE(xbase::DecodeCdxHeader(valid, &back, &error)) << error;
  EXPECT_EQ(back.key_expression, header.key_expression);
  EXPECT_EQ(back.filter_expression, header.filter_expression);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // The fields are little-endian. Root 1536 is stored as 0x00, 0x06, so a first byte of 7 makes it
  // 1543, which is no multiple of the page size, and a zero second byte makes it 0.
  const Case cases[] = {{"key length 0", 12, 0},
                        {"key length 0 (high byte)", 13, 1},
                        {"root off a page", 0, 7},
                        {"root 0", 1, 0},
                        {"free list off a page", 4, 3}};
  for (const Case& c : cases) {
    uint8_t bytes[xbase::kCdxHeaderSize];
    std::memcpy(bytes, valid, sizeof bytes);
    bytes[c.offset] = c.value;
    if (c.offset == 13)
      bytes[12] = 0xF1;  // 0x1F1 = 497 > 240
    EXPECT_FALSE(xbase::DecodeCdxHeader(bytes, &back, &error)) << c.what;
  }
  // A pool without terminators is read within the pool.
  uint8_t bytes[xbase::kCdxHeaderSize];
  std::memcpy(bytes, valid, sizeof bytes);
  // Both expressions lie in this 512-byte pool. With no zero byte in it, the key expression must
  // end at the pool's end, hence the length of exactly 512 expected below.
  std::memset(bytes + 512, 'X', 512);
  ASSERT_TRUE(xbase::DecodeCdxHeader(bytes, &back, &error));
  EXPECT_EQ(back.key_expression.size(), 512u);
}

}  // namespace
