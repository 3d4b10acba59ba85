/*
 * Translates index headers, tree nodes and free pages between their page bytes and their in-memory
 * form, and edits nodes in memory. A leaf page is filled from both ends: fixed-width packed
 * entries grow from the front, while key bytes grow down from the page end, without the bytes
 * shared with the previous key and without trailing fill. Encoding a leaf measures it first and
 * writes from that layout; decoding checks counts before using them and rebuilds each key from the
 * one before, so entries are handled in order. The editing methods keep the parallel arrays of
 * keys, leading words, records and children in step, and mark the node's measure unknown.
 */
#include "xbase/cdx_page_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "xbase/byte_order.h"

namespace xbase {

namespace {

uint32_t LowMask(int bits) {
  // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. Five bits
  // give 31, no bits give 0.
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Offsets inside a header.
constexpr size_t kHeaderDescending = 502;
constexpr size_t kHeaderForStart = 504;
constexpr size_t kHeaderForLength = 506;
constexpr size_t kHeaderKeyLength = 510;
constexpr size_t kPoolOffset = 512;
constexpr size_t kPoolSize = kCdxHeaderSize - kPoolOffset;

// A terminated text in the pool starting at `from`; empty when `from` lies
// outside it. Never reads past the pool.
std::string PoolText(const uint8_t* pool, size_t from) {
  if (from >= kPoolSize)
    return {};
  const uint8_t* begin = pool + from;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(begin, 0, kPoolSize - from));
  if (end == nullptr)
    end = pool + kPoolSize;
  return std::string(reinterpret_cast<const char*>(begin), end - begin);
}

// The constant false lets a caller report and leave in one return statement; error may be null
// when no text is wanted.
bool Fail(std::string* error, const char* text) {
  if (error != nullptr)
    *error = text;
  return false;
}

// Copies of a few bytes, as leaf keys are made of: eight at a time, never
// touching a byte outside either range. (The inlined copy of the compiler
// starts slowly for such sizes.)
void CopyFew(uint8_t* to, const uint8_t* from, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8)
    std::memcpy(to + i, from + i, 8);
  for (; i < size; ++i)
    to[i] = from[i];
}

// memcmp of a few bytes, without the call.
int CompareFew(const uint8_t* a, const uint8_t* b, int size) {
  for (int i = 0; i < size; ++i) {
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void FillFew(uint8_t* to, uint8_t fill, size_t size) {
  for (size_t i = 0; i < size; ++i)
    to[i] = fill;
}

// How many of the last `length` bytes of `key` are `fill`.
int TrailingFill(const uint8_t* key, int length, uint8_t fill) {
  // The multiplication repeats the fill in all eight bytes: 0x20 becomes 0x2020202020202020. Such
  // a word is the same in either byte order, so it can be compared with the raw load.
  const uint64_t fills = 0x0101010101010101ull * fill;
  int trailing = 0;
  while (trailing + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, key + length - trailing - 8, 8);
    if (word != fills)
      break;
    trailing += 8;
  }
  // Finishes what the word loop left, be it a mixed word or fewer than eight bytes. Two letters
  // and ten fill bytes at length 12 count 8 by the word and 2 more here.
  while (trailing < length && key[length - 1 - trailing] == fill)
    ++trailing;
  return trailing;
}

// How many leading bytes, at most `limit`, two keys share.
int SharedBytes(const uint8_t* a, const uint8_t* b, int limit) {
  int shared = 0;
  while (shared + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + shared, 8);
    std::memcpy(&y, b + shared, 8);
    if (x != y) {
      // In a little-endian load the first byte of memory is the lowest, so the lowest differing
      // bit lies in the first differing byte: bit 19 means two more shared bytes. Elsewhere the
      // byte loop below finds the place.
      if constexpr (std::endian::native == std::endian::little)
        return shared + std::countr_zero(x ^ y) / 8;
      break;
    }
    shared += 8;
  }
  while (shared < limit && a[shared] == b[shared])
    ++shared;
  return shared;
}

// Key bytes a leaf stores for a key with `trailing` fill bytes after the key
// `previous` (null for the first) with `previous_trailing` of them.
int StoredBytes(const uint8_t* previous, int previous_trailing, const uint8_t* key, int trailing,
                int length, CdxSharing sharing) {
  int duplicates = 0;
  if (previous != nullptr) {
    // Shared bytes come from what the previous key stores: never from its
    // dropped trailing fill, which readers do not rebuild as fill.
    const int previous_end =
        sharing == CdxSharing::kStoredBytes ? length - previous_trailing : length;
    // Stopping at length - trailing keeps the duplicate and trailing counts from covering the same
    // byte. Take blank fill, length 10, previous "AB" and key "AB  C": with kStoredBytes the limit
    // is min(5, 2), so 2 bytes are shared and 3 stored; otherwise the limit is 5, 4 are shared and
    // 1 is stored.
    duplicates = SharedBytes(previous, key, std::min(length - trailing, previous_end));
  }
  return length - trailing - duplicates;
}

// Entries of a node stand in strictly rising order: by key bytes, equal
// keys by record number.
bool InOrder(const CdxNode& node, std::string* error) {
  for (size_t i = 1; i < node.count(); ++i) {
    const int c = std::memcmp(node.key(i - 1), node.key(i), node.key_length);
    if (c > 0 || (c == 0 && node.records[i - 1] >= node.records[i])) {
      return Fail(error, "node with keys out of order");
    }
  }
  return true;
}

bool DecodeInterior(const uint8_t* page, const CdxKeyFormat& format, CdxNode* node,
                    std::string* error) {
  const size_t count = ReadLe16(page + 2);
  if (count == 0)
    return Fail(error, "interior node without keys");
  // This bound comes before any copying, since the count is read from the page and the loop below
  // would otherwise run past the page end.
  if (count > CdxInteriorCapacity(format.key_length)) {
    return Fail(error, "key count of an interior node does not fit a page");
  }
  const size_t entry = format.key_length + 8;
  // The assigned bytes only give the array its size; the loop overwrites them with the keys, which
  // on the page stand apart, each followed by its record and child.
  node->keys.assign(page + kCdxInteriorHeaderSize,
                    page + kCdxInteriorHeaderSize + count * format.key_length);
  node->records.resize(count);
  node->children.resize(count);
  const uint8_t* p = page + kCdxInteriorHeaderSize;
  for (size_t i = 0; i < count; ++i, p += entry) {
    std::memcpy(node->keys.data() + i * format.key_length, p, format.key_length);
    // Record and child numbers in interior entries are big-endian, unlike the little-endian fields
    // of the node header.
    node->records[i] = ReadBe32(p + format.key_length);
    node->children[i] = ReadBe32(p + format.key_length + 4);
  }
  return InOrder(*node, error);
}

bool DecodeLeaf(const uint8_t* page, const CdxKeyFormat& format, CdxNode* node,
                std::string* error) {
  const size_t count = ReadLe16(page + 2);
  const uint32_t record_mask = ReadLe32(page + 14);
  const uint8_t duplicate_mask = page[18];
  const uint8_t trailing_mask = page[19];
  const int record_bits = page[20];
  const int duplicate_bits = page[21];
  const int trailing_bits = page[22];
  const int entry_bytes = page[23];
  // These limits let an entry fit the 64-bit word it is gathered in and keep the shifts below
  // within range. Bits may be left over, but the three fields may not need more than the entry
  // has.
  if (entry_bytes < 1 || entry_bytes > 8 || record_bits > 32 || duplicate_bits > 8 ||
      trailing_bits > 8 || record_bits + duplicate_bits + trailing_bits > entry_bytes * 8) {
    return Fail(error, "leaf node with impossible entry packing");
  }
  if (record_mask != LowMask(record_bits) || duplicate_mask != LowMask(duplicate_bits) ||
      trailing_mask != LowMask(trailing_bits)) {
    return Fail(error, "leaf node whose masks disagree with its bit counts");
  }
  // Keeps every entry read below inside the leaf's space. A count of zero passes: a leaf may be
  // empty, an interior node may not.
  if (count * entry_bytes > kCdxLeafSpace) {
    return Fail(error, "key count of a leaf node does not fit a page");
  }
  const int key_length = format.key_length;
  node->keys.resize(count * key_length);
  node->records.resize(count);
  node->leading.resize(count);
  const size_t entries_end = kCdxLeafHeaderSize + count * entry_bytes;
  size_t key_end = kCdxPageSize;
  for (size_t i = 0; i < count; ++i) {
    uint64_t packed = 0;
    const uint8_t* e = page + kCdxLeafHeaderSize + i * entry_bytes;
    // The entry is stored lowest byte first, so it is gathered from its last byte down.
    for (int b = entry_bytes - 1; b >= 0; --b)
      packed = (packed << 8) | e[b];
    // The record takes the lowest bits, then the duplicate count, then the trailing count. With
    // 16, 4 and 4 bits, 0x320005 is record 5 with 2 duplicate and 3 trailing bytes.
    const uint32_t record = static_cast<uint32_t>(packed & record_mask);
    const int duplicates = static_cast<int>((packed >> record_bits) & duplicate_mask);
    const int trailing =
        static_cast<int>((packed >> (record_bits + duplicate_bits)) & trailing_mask);
    // The first entry has no previous key, so a duplicate count there would copy from before the
    // start of the array. The sum check keeps stored from wrapping below zero.
    if (duplicates + trailing > key_length || (i == 0 && duplicates != 0)) {
      return Fail(error, "leaf entry with impossible duplicate or trailing count");
    }
    const size_t stored = key_length - duplicates - trailing;
    // Compared as a sum, because key_end - stored is unsigned and could wrap. Keys may come down
    // to the end of the packed entries but not into them.
    if (key_end < entries_end + stored) {
      return Fail(error, "leaf keys overlap the leaf's entries");
    }
    key_end -= stored;
    uint8_t* key = node->keys.data() + i * key_length;
    if (duplicates > 0)
      CopyFew(key, key - key_length, static_cast<size_t>(duplicates));
    CopyFew(key + duplicates, page + key_end, stored);
    FillFew(key + duplicates + stored, format.fill, static_cast<size_t>(trailing));
    node->records[i] = record;
    node->leading[i] = CdxLeadingWord(key, key_length);
    // Entries rise strictly: the first eight bytes mostly tell; past them,
    // only the bytes after the ones shared with the previous key can.
    if (i > 0 && !(node->leading[i - 1] < node->leading[i])) {
      // Equal leading words already prove the first min(key_length, 8) bytes equal. For keys of
      // eight bytes or fewer nothing is left to compare, CompareFew returns 0 and the record
      // numbers decide.
      const int from = std::max(duplicates, std::min(key_length, 8));
      const int c = node->leading[i - 1] > node->leading[i]
                        ? 1
                        : CompareFew(key - key_length + from, key + from, key_length - from);
      if (c > 0 || (c == 0 && node->records[i - 1] >= record))
        return Fail(error, "node with keys out of order");
    }
  }
  // A node object that held an interior node before may still carry its children.
  node->children.clear();
  return true;
}

// Writes without a bound of its own: the caller has checked the count against CdxInteriorCapacity.
void EncodeInterior(const CdxNode& node, const CdxKeyFormat& format, uint8_t* page) {
  uint8_t* p = page + kCdxInteriorHeaderSize;
  for (size_t i = 0; i < node.count(); ++i) {
    std::memcpy(p, node.key(i), format.key_length);
    WriteBe32(p + format.key_length, node.records[i]);
    WriteBe32(p + format.key_length + 4, node.children[i]);
    p += format.key_length + 8;
  }
}

// The trailing fill and the stored key bytes of each entry of a leaf, and
// the bytes they take, measured once for the sharing the leaf is written
// with.
struct LeafLayout {
  // An entry takes three bytes at least.
  static constexpr size_t kMostEntries = kCdxLeafSpace / 3;
  // Only the elements below the node's entry count are set; the rest hold no meaningful value.
  std::array<uint8_t, kMostEntries> trailing;
  std::array<uint8_t, kMostEntries> stored;
  CdxLeafPacking packing;
  size_t used = 0;  // of kCdxLeafSpace, as CdxLeafBytes counts them
};

// Measures `node` for `sharing`; false when it does not fit its page.
bool MeasureLeaf(const CdxNode& node, const CdxKeyFormat& format, CdxSharing sharing,
                 LeafLayout* layout) {
  const size_t count = node.count();
  // Must come before the loop, which writes one element per entry into the fixed arrays. A larger
  // count could not fit anyway at three bytes an entry.
  if (count > LeafLayout::kMostEntries)
    return false;
  const int length = format.key_length;
  uint32_t max_record = 0;
  size_t key_bytes = 0;
  const uint8_t* previous = nullptr;
  int previous_trailing = 0;
  for (size_t i = 0; i < count; ++i) {
    max_record = std::max(max_record, node.records[i]);
    const uint8_t* key = node.key(i);
    const int trailing = TrailingFill(key, length, format.fill);
    const int stored = StoredBytes(previous, previous_trailing, key, trailing, length, sharing);
    layout->trailing[i] = static_cast<uint8_t>(trailing);
    layout->stored[i] = static_cast<uint8_t>(stored);
    key_bytes += static_cast<size_t>(stored);
    previous = key;
    previous_trailing = trailing;
  }
  // The entry width hangs on the largest record number, so it is known only after the whole pass.
  layout->packing = CdxPackingFor(length, max_record);
  layout->used = count * static_cast<size_t>(layout->packing.entry_bytes) + key_bytes;
  return layout->used <= kCdxLeafSpace;
}

// Needs a layout that MeasureLeaf accepted for this same node: its total is what keeps the keys
// from running down into the entries.
void EncodeLeaf(const CdxNode& node, const CdxKeyFormat& format, const LeafLayout& layout,
                uint8_t* page) {
  const CdxLeafPacking& packing = layout.packing;
  WriteLe16(page + 12, static_cast<uint16_t>(kCdxLeafSpace - layout.used));
  WriteLe32(page + 14, LowMask(packing.record_bits));
  // Duplicate and trailing counts share one width, so both masks and both bit counts are written
  // alike.
  page[18] = static_cast<uint8_t>(LowMask(packing.count_bits));
  page[19] = static_cast<uint8_t>(LowMask(packing.count_bits));
  page[20] = static_cast<uint8_t>(packing.record_bits);
  page[21] = static_cast<uint8_t>(packing.count_bits);
  page[22] = static_cast<uint8_t>(packing.count_bits);
  page[23] = static_cast<uint8_t>(packing.entry_bytes);
  size_t key_end = kCdxPageSize;
  for (size_t i = 0; i < node.count(); ++i) {
    const uint8_t* key = node.key(i);
    const int trailing = layout.trailing[i];
    const int stored = layout.stored[i];
    // The shared bytes follow from the other two counts: a key of 10 with 5 trailing and 3 stored
    // shares 2. This holds for either way of sharing, so the layout need not say which was used.
    const int duplicates = format.key_length - trailing - stored;
    const uint64_t packed =
        static_cast<uint64_t>(node.records[i]) |
        (static_cast<uint64_t>(duplicates) << packing.record_bits) |
        (static_cast<uint64_t>(trailing) << (packing.record_bits + packing.count_bits));
    uint8_t* e = page + kCdxLeafHeaderSize + i * packing.entry_bytes;
    for (int b = 0; b < packing.entry_bytes; ++b)
      e[b] = static_cast<uint8_t>(packed >> (8 * b));
    // The first key ends at the page end and each later one lies just below it, the order in which
    // DecodeLeaf takes them back.
    key_end -= stored;
    CopyFew(page + key_end, key + duplicates, static_cast<size_t>(stored));
  }
}

}  // namespace

// The fields are filled in before they are checked, so after false the header holds values that
// must not be used.
bool DecodeCdxHeader(const uint8_t* bytes, CdxHeader* header, std::string* error) {
  header->root = ReadLe32(bytes);
  header->free_list = ReadLe32(bytes + 4);
  header->version = ReadLe32(bytes + 8);
  header->key_length = ReadLe16(bytes + 12);
  header->options = bytes[14];
  header->signature = bytes[15];
  header->descending = ReadLe16(bytes + kHeaderDescending) != 0;
  if (header->key_length < 1 || header->key_length > kCdxMaxKeyLength) {
    return Fail(error, "index header with an impossible key length");
  }
  // Page positions are multiples of the page size. Zero is refused as a root, while the free list
  // may be zero or kCdxNoPage.
  if (header->root == 0 || header->root % kCdxPageSize != 0) {
    return Fail(error, "index header whose root is no page");
  }
  if (header->free_list % kCdxPageSize != 0 && header->free_list != kCdxNoPage) {
    return Fail(error, "index header whose free list is no page");
  }
  const uint8_t* pool = bytes + kPoolOffset;
  header->key_expression = PoolText(pool, 0);
  header->filter_expression.clear();
  if ((header->options & kCdxOptionHasFor) != 0) {
    // The filter begins right after the key expression's terminating zero: for "NAME" at offset 5.
    // PoolText returns an empty text if that lies outside the pool.
    header->filter_expression = PoolText(pool, header->key_expression.size() + 1);
  }
  return true;
}

void EncodeCdxHeader(const CdxHeader& header, uint8_t* bytes) {
  std::memset(bytes, 0, kCdxHeaderSize);
  WriteLe32(bytes, header.root);
  WriteLe32(bytes + 4, header.free_list);
  WriteLe32(bytes + 8, header.version);
  WriteLe16(bytes + 12, header.key_length);
  // The filter bit follows from whether there is a filter text, whatever the caller's options say,
  // so that decoding looks for a filter exactly when one was given.
  uint8_t options = header.options & ~kCdxOptionHasFor;
  if (!header.filter_expression.empty())
    options |= kCdxOptionHasFor;
  bytes[14] = options;
  bytes[15] = header.signature;
  // Header size and page size, as FoxPro-compatible writers record them.
  WriteLe16(bytes + 16, static_cast<uint16_t>(kCdxHeaderSize));
  WriteLe16(bytes + 18, static_cast<uint16_t>(kCdxPageSize));
  WriteLe16(bytes + kHeaderDescending, header.descending ? 1 : 0);
  // Both lengths count the terminating zero, so "NAME" takes 5. Texts too long for the pool are
  // cut: the key leaves at least one byte for the filter's zero, and the filter gets what remains.
  const size_t key_pool = std::min(header.key_expression.size(), kPoolSize - 2) + 1;
  const size_t for_pool = std::min(header.filter_expression.size(), kPoolSize - key_pool - 1) + 1;
  WriteLe16(bytes + kHeaderForStart, static_cast<uint16_t>(key_pool));
  WriteLe16(bytes + kHeaderForLength, static_cast<uint16_t>(for_pool));
  WriteLe16(bytes + kHeaderKeyLength, static_cast<uint16_t>(key_pool));
  // Only the characters are copied; the zeros that end both texts are those of the memset above.
  std::memcpy(bytes + kPoolOffset, header.key_expression.data(), key_pool - 1);
  std::memcpy(bytes + kPoolOffset + key_pool, header.filter_expression.data(), for_pool - 1);
}

// Read as a big-endian number, the first eight bytes compare as the bytes themselves do. Shorter
// keys are padded with zeros at the low end: bytes 41 42 give 0x4142000000000000. Equal words
// settle the order only for keys of at most eight bytes.
uint64_t CdxLeadingWord(const uint8_t* key, int key_length) {
  if (key_length >= 8)
    return ReadBe64(key);
  uint64_t word = 0;
  const int n = std::min(key_length, 8);
  for (int b = 0; b < 8; ++b)
    word = (word << 8) | (b < n ? key[b] : 0);
  return word;
}

// For use after the key array was written directly; the editing methods below update the leading
// words themselves.
void CdxNode::RebuildLeading() {
  measure.known = false;  // the keys were changed otherwise
  leading.resize(count());
  for (size_t i = 0; i < count(); ++i)
    leading[i] = CdxLeadingWord(key(i), key_length);
}

// Replaces key and record in place and leaves the child of an interior entry as it is. The entry
// must exist already, and the caller answers for the order of the entries.
void CdxNode::SetEntry(size_t i, const uint8_t* key, uint32_t record) {
  measure.known = false;
  std::memmove(keys.data() + i * key_length, key, key_length);
  records[i] = record;
  leading[i] = CdxLeadingWord(key, key_length);
}

namespace {

// Room for `more` entries of `width` elements each, and some more: a node
// grows by as many entries as it holds (at least a few), so that a node
// filled one insertion at a time is seldom moved; the cache's bound counts
// the room a node holds, so that this costs entries kept, not memory.
template <typename T>
void RoomFor(std::vector<T>* v, size_t more, size_t width) {
  constexpr size_t kFewestSpare = 8;
  if (v->size() + more * width <= v->capacity())
    return;
  // With 5 entries of width 10 and no room left, one more reserves 50 + (1 + 8) * 10 = 140
  // elements; with 100 entries the spare is 100.
  const size_t spare = std::max(kFewestSpare, v->size() / width);
  v->reserve(v->size() + (more + spare) * width);
}

}  // namespace

// The key must not point into this node's own keys, since RoomFor may move that array and the
// insertion shifts it. The child is ignored for a leaf. The caller picks i so that the entries
// stay in order.
void CdxNode::Insert(size_t i, const uint8_t* key, uint32_t record, uint32_t child) {
  measure.known = false;
  RoomFor(&leading, 1, 1);
  RoomFor(&keys, 1, key_length);
  RoomFor(&records, 1, 1);
  if (!is_leaf())
    RoomFor(&children, 1, 1);
  leading.insert(leading.begin() + i, CdxLeadingWord(key, key_length));
  keys.insert(keys.begin() + i * key_length, key, key + key_length);
  records.insert(records.begin() + i, record);
  if (!is_leaf())
    children.insert(children.begin() + i, child);
}

void CdxNode::Erase(size_t i) {
  measure.known = false;
  // Keys lie end to end in one array, so entry i is the key_length bytes from i * key_length; the
  // other arrays hold one element per entry.
  keys.erase(keys.begin() + i * key_length, keys.begin() + (i + 1) * key_length);
  leading.erase(leading.begin() + i);
  records.erase(records.begin() + i);
  if (!is_leaf())
    children.erase(children.begin() + i);
}

// Empties the entries only; attributes, neighbours and key length stay, and so does the arrays'
// room.
void CdxNode::Clear() {
  measure.known = false;
  keys.clear();
  leading.clear();
  records.clear();
  children.clear();
}

// Appends entries from on to the end of other, whose own entries must therefore come before them
// in order. This node alone decides whether children move, so other must be of the same kind. Of
// 10 entries, from = 6 moves 4 and keeps 6. The neighbour links are left to the caller.
void CdxNode::MoveTailTo(size_t from, CdxNode* other) {
  measure.known = false;
  other->measure.known = false;
  const size_t moved = count() - from;
  RoomFor(&other->keys, moved, key_length);
  RoomFor(&other->leading, moved, 1);
  RoomFor(&other->records, moved, 1);
  if (!is_leaf())
    RoomFor(&other->children, moved, 1);
  other->keys.insert(other->keys.end(), keys.begin() + from * key_length, keys.end());
  other->leading.insert(other->leading.end(), leading.begin() + from, leading.end());
  leading.resize(from);
  other->records.insert(other->records.end(), records.begin() + from, records.end());
  if (!is_leaf()) {
    other->children.insert(other->children.end(), children.begin() + from, children.end());
    children.resize(from);
  }
  keys.resize(from * key_length);
  records.resize(from);
  // What stays is about half: its room goes back.
  keys.shrink_to_fit();
  leading.shrink_to_fit();
  records.shrink_to_fit();
  children.shrink_to_fit();
}

// Fills the node as it reads, so after false the node is half decoded and must not be used. The
// key length is checked before either decoder sizes arrays or computes a capacity with it.
bool DecodeCdxNode(const uint8_t* page, const CdxKeyFormat& format, CdxNode* node,
                   std::string* error) {
  node->attributes = ReadLe16(page);
  node->left = ReadLe32(page + 4);
  node->right = ReadLe32(page + 8);
  node->key_length = format.key_length;
  node->measure.known = false;
  if (node->attributes > (kCdxNodeRoot | kCdxNodeLeaf)) {
    return Fail(error, "node with unknown attributes");
  }
  if (format.key_length < 1 || format.key_length > kCdxMaxKeyLength) {
    return Fail(error, "impossible key length");
  }
  if (node->is_leaf())
    return DecodeLeaf(page, format, node, error);  // it sets the leading words
  if (!DecodeInterior(page, format, node, error))
    return false;
  // DecodeInterior writes the keys directly, so the leading words still have to be made to match
  // them.
  node->RebuildLeading();
  return true;
}

bool EncodeCdxNode(const CdxNode& node, const CdxKeyFormat& format, uint8_t* page) {
  // Clearing first leaves zeros in the gap between a leaf's entries and its keys. It happens
  // before the fit is tested, so a node that does not fit leaves a cleared page, not the old one.
  std::memset(page, 0, kCdxPageSize);
  LeafLayout layout;
  if (node.is_leaf()) {
    // Sharing into the previous key's fill never stores more bytes, so it is the second try for a
    // leaf that is too big otherwise. The second call overwrites the layout, and EncodeLeaf writes
    // from whichever measure succeeded.
    if (!MeasureLeaf(node, format, CdxSharing::kStoredBytes, &layout) &&
        !MeasureLeaf(node, format, CdxSharing::kIntoFill, &layout)) {
      return false;
    }
  } else if (!CdxNodeFits(node, format)) {
    return false;
  }
  WriteLe16(page, node.attributes);
  WriteLe16(page + 2, static_cast<uint16_t>(node.count()));
  WriteLe32(page + 4, node.left);
  WriteLe32(page + 8, node.right);
  if (node.is_leaf()) {
    EncodeLeaf(node, format, layout, page);
  } else {
    EncodeInterior(node, format, page);
  }
  return true;
}

size_t CdxInteriorCapacity(int key_length) {
  // Each entry is a key with four bytes of record number and four of child page; the division
  // drops a remainder too small for another entry.
  return (kCdxPageSize - kCdxInteriorHeaderSize) / (key_length + 8);
}

CdxLeafPacking CdxPackingFor(int key_length, uint32_t max_record) {
  CdxLeafPacking packing;
  // Enough bits for any count from 0 to the key length itself, as a key may be all fill: length 10
  // takes 4 bits.
  packing.count_bits = std::bit_width(static_cast<unsigned>(key_length));
  const int needed = std::max(1, static_cast<int>(std::bit_width(max_record)));
  packing.entry_bytes = 3;
  // Widens the entry until the record number fits beside the two counts. For length 10 and record
  // 70000, which needs 17 bits, three bytes leave 24 - 8 = 16, so the entry takes four and has 24
  // record bits.
  while (packing.entry_bytes * 8 - 2 * packing.count_bits < needed)
    ++packing.entry_bytes;
  // Record numbers have 32 bits, so wider entries leave some unused: length 1 with a 32-bit record
  // takes five bytes, of which 38 bits would be free for the record.
  packing.record_bits = std::min(32, packing.entry_bytes * 8 - 2 * packing.count_bits);
  return packing;
}

int CdxStoredKeyBytes(const uint8_t* previous, const uint8_t* key, const CdxKeyFormat& format,
                      CdxSharing sharing) {
  const int length = format.key_length;
  const int trailing = TrailingFill(key, length, format.fill);
  // The previous key's fill matters only to kStoredBytes, so it is not counted for the other
  // sharing or for a first key.
  const int previous_trailing = previous != nullptr && sharing == CdxSharing::kStoredBytes
                                    ? TrailingFill(previous, length, format.fill)
                                    : 0;
  return StoredBytes(previous, previous_trailing, key, trailing, length, sharing);
}

// Accepts a node of any count, also one grown past its page, and returns the bytes it would need;
// the caller compares them with the space. Each key's trailing count is carried to the next step,
// so no key is scanned twice for fill.
size_t CdxLeafBytes(const CdxNode& node, const CdxKeyFormat& format, CdxSharing sharing) {
  const int length = format.key_length;
  uint32_t max_record = 0;
  size_t key_bytes = 0;
  const uint8_t* previous = nullptr;
  int previous_trailing = 0;
  for (size_t i = 0; i < node.count(); ++i) {
    max_record = std::max(max_record, node.records[i]);
    const uint8_t* key = node.key(i);
    const int trailing = TrailingFill(key, length, format.fill);
    key_bytes += StoredBytes(previous, previous_trailing, key, trailing, length, sharing);
    previous = key;
    previous_trailing = trailing;
  }
  return node.count() * CdxPackingFor(length, max_record).entry_bytes + key_bytes;
}

bool CdxNodeFits(const CdxNode& node, const CdxKeyFormat& format) {
  // Leaves are measured with the default sharing of CdxLeafBytes. EncodeCdxNode does its own
  // measuring for leaves and asks here only about interior nodes.
  if (node.is_leaf())
    return CdxLeafBytes(node, format) <= kCdxLeafSpace;
  return node.count() <= CdxInteriorCapacity(format.key_length);
}

// A free page holds just the link to the next one in its first four bytes; whatever the page held
// before is wiped.
void EncodeCdxFreePage(uint32_t next, uint8_t* page) {
  std::memset(page, 0, kCdxPageSize);
  WriteLe32(page, next);
}

uint32_t DecodeCdxFreePage(const uint8_t* page) {
  return ReadLe32(page);
}

}  // namespace xbase
