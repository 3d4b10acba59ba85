#include "xbase/cdx_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace xbase {

namespace {

// One node of the tree being built: its entries are [first, last] of the
// entries (a leaf) or its children are [first, last] of the level below.
struct Span {
  size_t first;
  size_t last;
};

// Cuts the sorted entries into leaves, each as full as its page allows.
std::vector<Span> PackLeaves(const CdxEntries& entries, const CdxKeyFormat& format) {
  std::vector<Span> leaves;
  const size_t n = entries.count();
  size_t i = 0;
  while (i < n) {
    const size_t first = i;
    uint32_t max_record = 0;
    size_t entry_bytes = CdxPackingFor(format.key_length, 0).entry_bytes;
    size_t key_bytes = 0;
    const uint8_t* previous = nullptr;
    while (i < n) {
      const uint32_t record = std::max(max_record, entries.records[i]);
      if (record != max_record)
        entry_bytes = CdxPackingFor(format.key_length, record).entry_bytes;
      const int stored = CdxStoredKeyBytes(previous, entries.key(i), format);
      const size_t count = i - first + 1;
      if (count > 1 && count * entry_bytes + key_bytes + stored > kCdxLeafSpace)
        break;
      max_record = record;
      key_bytes += stored;
      previous = entries.key(i);
      ++i;
    }
    leaves.push_back({first, i - 1});
  }
  return leaves;
}

// Groups the nodes of one level under as few parents as their capacity
// allows, spreading the children evenly.
std::vector<Span> GroupLevel(size_t nodes, size_t capacity) {
  const size_t parents = (nodes + capacity - 1) / capacity;
  std::vector<Span> level;
  size_t next = 0;
  for (size_t p = 0; p < parents; ++p) {
    const size_t take = nodes / parents + (p < nodes % parents ? 1 : 0);
    level.push_back({next, next + take - 1});
    next += take;
  }
  return level;
}

}  // namespace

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
    for (int b = 0; b < 8; ++b)
      prefix = (prefix << 8) | (b < prefix_length ? key[b] : 0);
    items[i] = {prefix, static_cast<uint32_t>(i)};
  }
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
    return records[a.index] < records[b.index];
  });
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

size_t FindRepeatedKey(const CdxEntries& entries) {
  for (size_t i = 1; i < entries.count(); ++i) {
    if (std::memcmp(entries.key(i - 1), entries.key(i), entries.key_length) == 0)
      return i;
  }
  return entries.count();
}

bool BuildCdxTree(PageCache* cache, const CdxKeyFormat& format, const CdxEntries& entries,
                  uint32_t* root, std::string* error) {
  std::vector<std::vector<Span>> levels;
  levels.push_back(PackLeaves(entries, format));
  if (levels[0].empty())
    levels[0].push_back({0, 0});  // one empty leaf
  const size_t capacity = CdxInteriorCapacity(format.key_length);
  while (levels.back().size() > 1)
    levels.push_back(GroupLevel(levels.back().size(), capacity));

  size_t total = 0;
  std::vector<size_t> level_start;  // index of each level's first page
  for (const auto& level : levels) {
    level_start.push_back(total);
    total += level.size();
  }
  const uint32_t base = cache->AllocateRun(static_cast<uint32_t>(total));
  auto page_of = [&](size_t level, size_t i) {
    return base + static_cast<uint32_t>((level_start[level] + i) * kCdxPageSize);
  };
  // The greatest entry under node i of a level: the last entry of its last leaf.
  auto last_entry = [&](size_t level, size_t i) {
    size_t node = i;
    for (size_t l = level; l > 0; --l)
      node = levels[l][node].last;
    return levels[0][node].last;
  };

  std::vector<uint8_t> pages(total * kCdxPageSize);
  CdxNode node;
  node.key_length = format.key_length;
  const bool empty = entries.count() == 0;
  for (size_t l = 0; l < levels.size(); ++l) {
    const size_t count = levels[l].size();
    for (size_t i = 0; i < count; ++i) {
      node.Clear();
      node.attributes = static_cast<uint16_t>((l == 0 ? kCdxNodeLeaf : 0) |
                                              (l + 1 == levels.size() ? kCdxNodeRoot : 0));
      node.left = i > 0 ? page_of(l, i - 1) : kCdxNoPage;
      node.right = i + 1 < count ? page_of(l, i + 1) : kCdxNoPage;
      const Span span = levels[l][i];
      if (l == 0) {
        if (!empty) {
          node.keys.assign(entries.key(span.first), entries.key(span.last) + format.key_length);
          node.records.assign(entries.records.begin() + span.first,
                              entries.records.begin() + span.last + 1);
        }
      } else {
        for (size_t c = span.first; c <= span.last; ++c) {
          const size_t e = last_entry(l - 1, c);
          node.keys.insert(node.keys.end(), entries.key(e), entries.key(e) + format.key_length);
          node.records.push_back(entries.records[e]);
          node.children.push_back(page_of(l - 1, c));
        }
      }
      if (!EncodeCdxNode(node, format, pages.data() + (level_start[l] + i) * kCdxPageSize)) {
        *error = "a built node does not fit its page";
        return false;
      }
    }
  }
  *root = page_of(levels.size() - 1, 0);
  return cache->WritePages(base, pages.data(), static_cast<uint32_t>(total), error);
}

}  // namespace xbase
