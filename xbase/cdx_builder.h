// Building a tag's B-tree in one pass from all of its entries: the entries
// are sorted, packed into full leaves from left to right, and the interior
// levels are built over the leaves, so a tag of n keys costs one sort and
// one sequential write, not n insertions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/cdx_page_codec.h"
#include "xbase/page_cache.h"

namespace xbase {

// The (key, record number) entries of one tag, keys one after the other.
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

// In sorted entries: the index of the first entry whose key equals the one
// before it, or count() when all keys differ.
size_t FindRepeatedKey(const CdxEntries& entries);

// Writes the tree of the sorted `entries` on new consecutive pages at the
// end of the cache's file, straight to the file. `root` receives the root
// page (an empty leaf when there are no entries).
bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, const CdxEntries& entries,
                  uint32_t* root, std::string* error);

}  // namespace xbase
