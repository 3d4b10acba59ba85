// The on-disk pages of a FoxPro compact compound index (.cdx), decoded into
// plain structures and encoded back. Nothing here does I/O: the page cache
// reads and writes the bytes, the tag B-tree works on the decoded nodes.
//
// File layout. Everything is 512-byte pages addressed by their byte offset.
// The file starts with the tag directory's header (two pages); the tag
// directory is itself a compact index whose keys are the tag names and whose
// record numbers are the offsets of the tags' headers. Each tag has a header
// (two pages: the fixed fields, then the key and FOR expression pool) and a
// B-tree of nodes:
//   - interior nodes hold, per child, the greatest key of the child's subtree
//     with its record number and the child's offset (both big-endian);
//   - leaf nodes hold bit-packed (record number, duplicate count, trailing
//     count) entries after the node's fixed fields and the key bytes from the
//     end of the page backwards, with the leading bytes shared with the
//     previous key and the trailing fill bytes dropped.
// Nodes of one level are linked to their left and right siblings. Freed
// pages form a list starting in the directory's header; the first four bytes
// of a free page point to the next one (0 ends the list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

inline constexpr uint32_t kCdxPageSize = 512;
inline constexpr uint32_t kCdxHeaderSize = 1024;     // a header and its expression pool
inline constexpr uint32_t kCdxNoPage = 0xFFFFFFFFu;  // "no sibling"
inline constexpr int kCdxMaxKeyLength = 240;
inline constexpr int kCdxTagNameLength = 10;  // key length of the tag directory

// Bytes of a node page before its entries.
inline constexpr uint32_t kCdxInteriorHeaderSize = 12;
inline constexpr uint32_t kCdxLeafHeaderSize = 24;
// Room for a leaf's entries and key bytes.
inline constexpr uint32_t kCdxLeafSpace = kCdxPageSize - kCdxLeafHeaderSize;

// Bits of the header's option byte.
inline constexpr uint8_t kCdxOptionUnique = 0x01;
inline constexpr uint8_t kCdxOptionHasFor = 0x08;
inline constexpr uint8_t kCdxOptionCompact = 0x20;
inline constexpr uint8_t kCdxOptionCompound = 0x40;
inline constexpr uint8_t kCdxOptionDirectory = 0x80;  // the tag directory's own header

// Bits of a node's attribute word.
inline constexpr uint16_t kCdxNodeRoot = 0x0001;
inline constexpr uint16_t kCdxNodeLeaf = 0x0002;

// The header of a tag, or of the tag directory.
struct CdxHeader {
  uint32_t root = 0;
  uint32_t free_list = 0;  // first free page; 0 when none (only the directory's is used)
  uint32_t version = 0;    // changed by every write-back, so other openers see a change
  uint16_t key_length = 0;
  uint8_t options = kCdxOptionCompact | kCdxOptionCompound;
  uint8_t signature = 1;
  bool descending = false;
  std::string key_expression;
  std::string filter_expression;  // empty when the tag has no FOR clause

  bool unique() const { return (options & kCdxOptionUnique) != 0; }
};

// Decodes a header from its kCdxHeaderSize bytes. False, with `error` set,
// when the fields cannot belong to a compact index header.
bool DecodeCdxHeader(const uint8_t* bytes, CdxHeader* header, std::string* error);
// Writes the kCdxHeaderSize bytes of `header`. The expressions must fit the
// pool (their lengths plus two terminators at most 512 bytes).
void EncodeCdxHeader(const CdxHeader& header, uint8_t* bytes);

// How the keys of one tag are stored.
struct CdxKeyFormat {
  int key_length = 0;
  // The byte that trailing counts stand for: a blank for character keys, 0
  // for the encoded numbers and dates.
  uint8_t fill = ' ';
};

// What the entries of a leaf take in its page, kept with a cached leaf so
// that one insertion or removal is measured in a few steps (see
// cdx_leaf_measure.h) instead of over every entry.
struct CdxLeafMeasure {
  bool known = false;
  size_t key_bytes = 0;  // the stored key bytes, kStoredBytes sharing
  uint32_t max_record = 0;
};

// A decoded node: keys in order, each with its record number and, in an
// interior node, its child page. Keys are kept at full length, one after the
// other.
struct CdxNode {
  // Members in the order a search reads them, so that it touches few cache
  // lines.
  uint16_t attributes = 0;
  // Not stored: set by the tree once it checked the node's keys against the
  // bound its parent gives them, so that walks over cached nodes skip it.
  bool bound_checked = false;
  int key_length = 0;
  // Not stored: the first eight bytes of each key as a big-endian number
  // (zero-padded for shorter keys), so that searches compare most keys as
  // numbers in a few cache lines. Kept by the functions below and the
  // decoder; RebuildLeading after changing `keys` otherwise.
  std::vector<uint64_t> leading;
  std::vector<uint32_t> records;
  std::vector<uint32_t> children;  // interior nodes only
  std::vector<uint8_t> keys;
  uint32_t left = kCdxNoPage;
  uint32_t right = kCdxNoPage;
  // Not stored: the leaf's measure as last taken. Every change through the
  // functions below, and every decode, forgets it.
  CdxLeafMeasure measure;

  bool is_leaf() const { return (attributes & kCdxNodeLeaf) != 0; }
  bool is_root() const { return (attributes & kCdxNodeRoot) != 0; }
  size_t count() const { return records.size(); }
  const uint8_t* key(size_t i) const { return keys.data() + i * key_length; }
  const uint8_t* last_key() const { return key(count() - 1); }

  void Insert(size_t i, const uint8_t* key, uint32_t record, uint32_t child = 0);
  // Replaces the key and record number of entry i.
  void SetEntry(size_t i, const uint8_t* key, uint32_t record);
  void RebuildLeading();
  void Erase(size_t i);
  void Clear();
  // Moves entries [from, count) to the end of `other` (same key length).
  void MoveTailTo(size_t from, CdxNode* other);
};

// The first eight bytes of a key (fewer when it is shorter, then zeros) as a
// big-endian number: such numbers order as the keys' first bytes do.
uint64_t CdxLeadingWord(const uint8_t* key, int key_length);

// Decodes a node page. Every count, bit width and key byte is checked
// against the page: a page that does not hold a well-formed node gives false
// and an `error` text, never a read outside the page.
bool DecodeCdxNode(const uint8_t* page, const CdxKeyFormat& format, CdxNode* node,
                   std::string* error);

// Encodes `node` into one page. A leaf shares leading bytes only with what
// the previous key stores (kStoredBytes) unless it fits its page only when
// sharing into the dropped fill too, as some writers do (kIntoFill). False,
// with the page cleared, when the node does not fit either way.
bool EncodeCdxNode(const CdxNode& node, const CdxKeyFormat& format, uint8_t* page);

// Most entries an interior node of keys of this length can hold.
size_t CdxInteriorCapacity(int key_length);

// Which leading bytes of a key a leaf may take from the key before it.
enum class CdxSharing {
  // Only bytes the previous key stores, never its dropped trailing fill:
  // readers such as the Perl XBase module do not rebuild that fill.
  kStoredBytes,
  // Also the dropped fill, as the full previous key has it.
  kIntoFill,
};

// Bytes the entries of a leaf take in its kCdxLeafSpace.
size_t CdxLeafBytes(const CdxNode& node, const CdxKeyFormat& format,
                    CdxSharing sharing = CdxSharing::kStoredBytes);
// Whether a node fits its page with kStoredBytes sharing, as the tree keeps
// every node it changes.
bool CdxNodeFits(const CdxNode& node, const CdxKeyFormat& format);

// Size of one packed leaf entry: the bit widths the counts need for this key
// length and the fewest bytes (at least 3) that also hold `max_record`.
struct CdxLeafPacking {
  int record_bits = 0;
  int count_bits = 0;
  int entry_bytes = 0;
};
CdxLeafPacking CdxPackingFor(int key_length, uint32_t max_record);

// Key bytes a leaf stores for `key` after `previous` (null for the first
// key): its length less the trailing fill bytes and the leading bytes it
// shares with `previous`.
int CdxStoredKeyBytes(const uint8_t* previous, const uint8_t* key, const CdxKeyFormat& format,
                      CdxSharing sharing = CdxSharing::kStoredBytes);

// A free page: the offset of the next free page (0 ends the list).
void EncodeCdxFreePage(uint32_t next, uint8_t* page);
uint32_t DecodeCdxFreePage(const uint8_t* page);

}  // namespace xbase
