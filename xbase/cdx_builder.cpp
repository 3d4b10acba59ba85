/*
 * Builds an index tree bottom-up from sorted entries, and sorts such entries and looks for
 * repeated keys. LeafPacker fills the leaves and notes the last entry of each; BuildInteriorLevels
 * turns these bounds into parents, level by level, until one node is left. Both hand their nodes
 * to one PageWriter, which encodes them at once and writes them in batches. Links between nodes
 * are computed from page offsets before the pages are allocated, so nothing else may allocate
 * pages in the cache during a build.
 */
#include "xbase/cdx_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xbase {

namespace {

// Sorted entries in memory, read as a stream.
class MemoryEntries : public CdxEntryStream {
 public:
  // Holds a reference: the entries must outlive the stream and stay unchanged, since the key
  // pointers given out point into their buffer.
  explicit MemoryEntries(const CdxEntries& entries) : entries_(entries) {}
  bool Next(const uint8_t** key, uint32_t* record) override {
    if (next_ == entries_.count())
      return false;
    *key = entries_.key(next_);
    *record = entries_.records[next_];
    ++next_;
    return true;
  }
  // Stays empty, so false from Next means the end of the entries here.
  const std::string& error() const override { return error_; }

 private:
  const CdxEntries& entries_;
  size_t next_ = 0;
  std::string error_;
};

// Encodes built nodes onto consecutive new pages at the end of the file and
// writes them a batch at a time.
class PageWriter {
 public:
  explicit PageWriter(PageCache* cache) : cache_(cache), batch_(kBatch * kCdxPageSize) {}

  // The page the next node goes on.
  uint32_t next_page() const {
    // Pages are named by byte offset. With three nodes waiting in the batch, the next one goes
    // three pages past the cache's end.
    return static_cast<uint32_t>(cache_->end()) + static_cast<uint32_t>(pending_ * kCdxPageSize);
  }

  bool Put(const CdxNode& node, const CdxKeyFormat& format, std::string* error) {
    // Encoding copies the node into the batch, so the caller may reuse it as soon as Put returns.
    if (!EncodeCdxNode(node, format, batch_.data() + pending_ * kCdxPageSize)) {
      *error = "a built node does not fit its page";
      return false;
    }
    ++pending_;
    return pending_ < kBatch || Flush(error);
  }

  bool Flush(std::string* error) {
    if (pending_ == 0)
      return true;
    // This run has to start at the page next_page gave for the first node of the batch, because
    // links to it are already encoded.
    const uint32_t first = cache_->AllocateRun(static_cast<uint32_t>(pending_));
    const auto count = static_cast<uint32_t>(pending_);
    // Cleared once the run is allocated; otherwise next_page would count these pages twice.
    pending_ = 0;
    return cache_->WritePages(first, batch_.data(), count, error);
  }

 private:
  static constexpr size_t kBatch = 64;
  PageCache* cache_;
  std::vector<uint8_t> batch_;
  size_t pending_ = 0;
};

// The greatest entry under each node of one level, in order.
struct LevelBounds {
  // Set before the first Add: it is the stride of the flat key buffer.
  int key_length = 0;
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  size_t count() const { return records.size(); }
  const uint8_t* key(size_t i) const { return keys.data() + i * key_length; }
  void Add(const uint8_t* key, uint32_t record) {
    keys.insert(keys.end(), key, key + key_length);
    records.push_back(record);
  }
};

// Fills leaves from left to right, each as full as its page allows, and
// hands each one on once it is known whether another follows.
class LeafPacker {
 public:
  // The format is kept by reference and must outlive the packer.
  LeafPacker(const CdxKeyFormat& format, uint32_t first_page, PageWriter* out)
      : format_(format), first_page_(first_page), out_(out) {
    leaf_.key_length = format.key_length;
    bounds_.key_length = format.key_length;
    Reset();
  }

  bool Add(const uint8_t* key, uint32_t record, std::string* error) {
    if (!Fits(key, record)) {
      // An entry that does not fit proves that this leaf has a right neighbour, so only here is a
      // leaf emitted with `more` true.
      if (!Emit(true, error))
        return false;
      Reset();
      // Called for its effect: Reset cleared the sizes, and this counts the entry in them.
      Fits(key, record);  // the first entry of a leaf always fits
    }
    leaf_.keys.insert(leaf_.keys.end(), key, key + format_.key_length);
    leaf_.records.push_back(record);
    return true;
  }

  // The last leaf (an empty root leaf when there were no entries).
  bool Finish(std::string* error) { return Emit(false, error); }

  size_t leaves() const { return leaves_; }
  LevelBounds& bounds() { return bounds_; }

 private:
  void Reset() {
    leaf_.Clear();
    max_record_ = 0;
    entry_bytes_ = CdxPackingFor(format_.key_length, 0).entry_bytes;
    key_bytes_ = 0;
  }

  // Whether the entry fits the leaf; when it does, the leaf's sizes count it.
  bool Fits(const uint8_t* key, uint32_t record) {
    const uint32_t max_record = std::max(max_record_, record);
    // The packing depends on the greatest record's bit width alone.
    if (std::bit_width(max_record) != std::bit_width(max_record_))
      entry_bytes_ = CdxPackingFor(format_.key_length, max_record).entry_bytes;
    const size_t count = leaf_.count() + 1;
    // The first key of a leaf has no predecessor to share bytes with.
    const uint8_t* previous = count > 1 ? leaf_.last_key() : nullptr;
    const int stored = CdxStoredKeyBytes(previous, key, format_);
    // One packing serves the whole leaf, so a wider record number enlarges the entries already in
    // it: if 3 bytes grow to 4 at entry 101, the entries take 101 * 4 = 404 bytes, not 303. On a
    // refusal entry_bytes_ may have grown already, but Add then resets it.
    if (count > 1 && count * entry_bytes_ + key_bytes_ + stored > kCdxLeafSpace)
      return false;
    max_record_ = max_record;
    key_bytes_ += stored;
    return true;
  }

  bool Emit(bool more, std::string* error) {
    // Counts from the first leaf's page, so no other node may be put until the last leaf is out.
    const uint32_t page = first_page_ + static_cast<uint32_t>(leaves_ * kCdxPageSize);
    // A leaf is also the root only when it is the first and no other follows.
    leaf_.attributes =
        static_cast<uint16_t>(kCdxNodeLeaf | (leaves_ == 0 && !more ? kCdxNodeRoot : 0));
    leaf_.left = leaves_ > 0 ? page - kCdxPageSize : kCdxNoPage;
    leaf_.right = more ? page + kCdxPageSize : kCdxNoPage;
    // An empty leaf has no greatest entry. It is then the only node, and BuildInteriorLevels does
    // not look at the bounds.
    if (leaf_.count() > 0)
      bounds_.Add(leaf_.last_key(), leaf_.records.back());
    ++leaves_;
    return out_->Put(leaf_, format_, error);
  }

  const CdxKeyFormat& format_;
  uint32_t first_page_;
  PageWriter* out_;
  CdxNode leaf_;
  uint32_t max_record_ = 0;
  size_t entry_bytes_ = 0;
  size_t key_bytes_ = 0;
  size_t leaves_ = 0;
  LevelBounds bounds_;
};

// Builds the interior levels over `count` nodes starting at `first_page`,
// each level grouping the one below under as few parents as their capacity
// allows, the children spread evenly. The root's page.
bool BuildInteriorLevels(const CdxKeyFormat& format, size_t count, uint32_t first_page,
                         LevelBounds bounds, PageWriter* out, uint32_t* root, std::string* error) {
  const size_t capacity = CdxInteriorCapacity(format.key_length);
  CdxNode node;
  node.key_length = format.key_length;
  // A single leaf skips the loop and is the root itself. Each round shrinks the level only if the
  // capacity is at least 2.
  while (count > 1) {
    // Rounds up: 25 children at a capacity of 10 need 3 parents, which take 9, 8 and 8 of them.
    const size_t parents = (count + capacity - 1) / capacity;
    // Read before the first Put of this level, since each Put moves next_page on.
    const uint32_t parent_page = out->next_page();
    LevelBounds above;
    above.key_length = format.key_length;
    size_t next = 0;
    for (size_t p = 0; p < parents; ++p) {
      const size_t take = count / parents + (p < count % parents ? 1 : 0);
      node.Clear();
      node.attributes = static_cast<uint16_t>(parents == 1 ? kCdxNodeRoot : 0);
      const uint32_t page = parent_page + static_cast<uint32_t>(p * kCdxPageSize);
      node.left = p > 0 ? page - kCdxPageSize : kCdxNoPage;
      node.right = p + 1 < parents ? page + kCdxPageSize : kCdxNoPage;
      for (size_t c = next; c < next + take; ++c) {
        node.keys.insert(node.keys.end(), bounds.key(c), bounds.key(c) + format.key_length);
        node.records.push_back(bounds.records[c]);
        node.children.push_back(first_page + static_cast<uint32_t>(c * kCdxPageSize));
      }
      next += take;
      // Entries are in order, so the greatest entry of the last child is also that of the parent.
      above.Add(bounds.key(next - 1), bounds.records[next - 1]);
      if (!out->Put(node, format, error))
        return false;
    }
    // Bounds, count and first page describe one level and must move up together.
    bounds = std::move(above);
    count = parents;
    first_page = parent_page;
  }
  *root = first_page;
  return true;
}

}  // namespace

// Reads key_length bytes from `key`, so key_length must be set first.
void CdxEntries::Add(const uint8_t* key, uint32_t record) {
  keys.insert(keys.end(), key, key + key_length);
  records.push_back(record);
}

void SortCdxEntries(CdxEntries* entries) {
  const size_t n = entries->count();
  const int length = entries->key_length;
  const uint8_t* keys = entries->keys.data();
  const uint32_t* records = entries->records.data();
  // Sorting (first 8 key bytes as a big-endian number, entry) pairs keeps
  // most comparisons to one integer compare and off the key bytes.
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  const int prefix_length = std::min(length, 8);
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t prefix = 0;
    const uint8_t* key = keys + i * length;
    // Short keys are filled with zeros at the low end: the bytes 41 42 give 0x4142000000000000.
    // All keys have one length, so the filling never decides an order.
    for (int b = 0; b < 8; ++b)
      prefix = (prefix << 8) | (b < prefix_length ? key[b] : 0);
    items[i] = {prefix, static_cast<uint32_t>(i)};
  }
  // Zero for keys of up to 8 bytes, where equal prefixes mean equal keys.
  const int rest = length - prefix_length;
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    if (rest > 0) {
      const int c = std::memcmp(keys + static_cast<size_t>(a.index) * length + prefix_length,
                                keys + static_cast<size_t>(b.index) * length + prefix_length, rest);
      if (c != 0)
        return c < 0;
    }
    // Makes the order definite although std::sort is not stable, as long as entries with equal
    // keys have different record numbers.
    return records[a.index] < records[b.index];
  });
  // The sorted entries go to new buffers because the items refer to positions in the old ones.
  std::vector<uint8_t> sorted_keys(entries->keys.size());
  std::vector<uint32_t> sorted_records(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(sorted_keys.data() + i * length,
                keys + static_cast<size_t>(items[i].index) * length, length);
    sorted_records[i] = records[items[i].index];
  }
  entries->keys.swap(sorted_keys);
  entries->records.swap(sorted_records);
}

bool FindRepeatedKey(CdxEntryStream& entries, int key_length, bool* repeated, std::string* error) {
  *repeated = false;
  // A copy is needed: the stream's key pointer is valid only until the next call.
  std::vector<uint8_t> previous(static_cast<size_t>(key_length));
  bool first = true;
  const uint8_t* key = nullptr;
  uint32_t record = 0;
  while (entries.Next(&key, &record)) {
    // `previous` starts as zeros, so without `first` an opening key of zero bytes would count as
    // repeated.
    if (!first && std::memcmp(previous.data(), key, previous.size()) == 0) {
      *repeated = true;
      // Stops at the first pair; the rest of the stream stays unread.
      return true;
    }
    std::memcpy(previous.data(), key, previous.size());
    first = false;
  }
  if (!entries.error().empty()) {
    *error = entries.error();
    return false;
  }
  return true;
}

bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, CdxEntryStream& entries,
                  uint32_t* root, std::string* error) {
  PageWriter out(cache);
  const uint32_t first_leaf = out.next_page();
  LeafPacker leaves(format, first_leaf, &out);
  const uint8_t* key = nullptr;
  uint32_t record = 0;
  while (entries.Next(&key, &record)) {
    if (!leaves.Add(key, record, error))
      return false;
  }
  if (!entries.error().empty()) {
    *error = entries.error();
    return false;
  }
  // The order matters: Finish puts the last leaf, so the interior levels start right after it and
  // leaves() is final. Flush writes the last, partly filled batch; the root is usable only when it
  // succeeds.
  return leaves.Finish(error) &&
         BuildInteriorLevels(format, leaves.leaves(), first_leaf, std::move(leaves.bounds()), &out,
                             root, error) &&
         out.Flush(error);
}

bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, const CdxEntries& entries,
                  uint32_t* root, std::string* error) {
  MemoryEntries stream(entries);
  return BuildCdxTree(cache, format, stream, root, error);
}

}  // namespace xbase
