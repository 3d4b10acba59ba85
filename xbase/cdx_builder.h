// Building a tag's B-tree in one pass from all of its entries in order:
// full leaves are packed from left to right and written as they fill, and
// the interior levels are built over the leaves, so a tag of n keys costs
// one sequential write, not n insertions, and keeps in memory only a leaf
// and the greatest entry of each leaf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/cdx_page_codec.h"
#include "xbase/page_cache.h"

namespace xbase {

// The entries of one tag in order: by key bytes, equal keys by record
// number.
class CdxEntryStream {
 public:
  virtual ~CdxEntryStream() = default;
  // The next entry; false at the end or on a failure (error() not empty).
  // `key` stays valid until the next call.
  virtual bool Next(const uint8_t** key, uint32_t* record) = 0;
  virtual const std::string& error() const = 0;
};

// The (key, record number) entries of one tag, keys one after the other,
// kept in memory (the tag directory, small tags of tests and benchmarks).
struct CdxEntries {
  int key_length = 0;
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;

  size_t count() const { return records.size(); }
  const uint8_t* key(size_t i) const { return keys.data() + i * key_length; }
  void Add(const uint8_t* key, uint32_t record);
};

// Sorts by key bytes, equal keys by record number.
void SortCdxEntries(CdxEntries* entries);

// Whether two neighbouring entries of the stream have equal keys (a unique
// tag cannot hold them). False with `error` set when the stream failed.
bool FindRepeatedKey(CdxEntryStream& entries, int key_length, bool* repeated, std::string* error);

// Writes the tree of the entries on new consecutive pages at the end of the
// cache's file, straight to the file: the leaves from left to right, then
// each interior level, the root last. `root` receives the root page (an
// empty leaf when there are no entries).
bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, CdxEntryStream& entries,
                  uint32_t* root, std::string* error);
// The same over sorted entries in memory.
bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, const CdxEntries& entries,
                  uint32_t* root, std::string* error);

}  // namespace xbase
