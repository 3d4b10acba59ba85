/*
 * Serves index pages as decoded nodes through three layers: the nodes in nodes_, the page images
 * in images_, then the file. Node fills the upper layers on a miss, MarkDirty records changes, and
 * WriteBack, or TrimToBound when memory runs short, encodes changed nodes again. Free pages form a
 * chain from the directory header, with links not yet written held in freed_. BeginChange starts
 * an undo log that Preserve, PreserveHeader and SaveFreed fill and RollbackChange replays
 * backwards. Attach or AttachNew must come first, since later calls look up the directory header
 * at offset 0.
 */
#include "xbase/page_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "xbase/byte_order.h"

namespace xbase {

namespace {

bool Fail(std::string* error, std::string text) {
  if (error != nullptr)
    *error = std::move(text);
  return false;
}

uint64_t RoundUpToPage(uint64_t size) {
  return (size + kCdxPageSize - 1) / kCdxPageSize * kCdxPageSize;
}

// Bytes of decoded nodes over every cache of the process.
std::atomic<size_t> all_bytes{0};

// The shared room, and its part for images.
std::atomic<size_t> shared_room{PageCache::kSharedMemoryLimit};
std::atomic<size_t> image_room{PageCache::kImageRoom};

}  // namespace

PageCache::PageCache() : images_(&image_room, kMinimumImageShare) {}

void PageCache::SetSharedMemoryLimit(size_t bytes, size_t image_bytes) {
  shared_room.store(bytes, std::memory_order_relaxed);
  // Capped at the whole room, because memory_limit subtracts this part from it in unsigned
  // arithmetic.
  image_room.store(std::min(image_bytes, bytes), std::memory_order_relaxed);
}

size_t PageCache::shared_memory_limit() {
  return shared_room.load(std::memory_order_relaxed);
}

// Gives this cache's bytes back to the process-wide count, or the other caches would go on seeing
// a smaller room.
PageCache::~PageCache() {
  Count(0, bytes_);
}

size_t PageCache::memory_used_by_all() {
  return all_bytes.load(std::memory_order_relaxed);
}

// With the default limits 112 MiB are for decoded nodes: if other caches hold 100, this one may
// take 12; if they hold 112 or more, it still gets 1. SetMemoryLimit can lower the result below
// that minimum.
size_t PageCache::memory_limit() const {
  const size_t others = memory_used_by_all() - bytes_;
  const size_t room =
      shared_room.load(std::memory_order_relaxed) - image_room.load(std::memory_order_relaxed);
  const size_t share = others < room ? std::max(room - others, kMinimumShare) : kMinimumShare;
  return std::min(share, own_limit_);
}

// When `removed` is larger the difference wraps around, and adding it wraps the total back: 100
// added and 300 removed lowers both counts by 200.
void PageCache::Count(size_t added, size_t removed) {
  bytes_ = bytes_ + added - removed;
  all_bytes.fetch_add(added - removed, std::memory_order_relaxed);  // modulo: a decrease
}

PageCache::CachedNode* PageCache::Find(uint32_t offset) {
  const size_t page = offset / kCdxPageSize;
  return page < nodes_.size() ? nodes_[page].get() : nullptr;
}

PageCache::CachedNode& PageCache::Place(uint32_t offset) {
  const size_t page = offset / kCdxPageSize;
  if (page >= nodes_.size())
    nodes_.resize(page + 1);
  if (nodes_[page] == nullptr) {
    nodes_[page] = std::make_unique<CachedNode>();
    List(page);
  }
  return *nodes_[page];
}

// Drops the node without writing it, changes included. Its offset may stay in dirty_pages_, where
// WriteBack finds no dirty node and skips it.
void PageCache::Erase(uint32_t offset) {
  CachedNode* entry = Find(offset);
  if (entry == nullptr)
    return;
  if (entry->dirty)
    --dirty_count_;
  Unlist(offset / kCdxPageSize);
  nodes_[offset / kCdxPageSize].reset();
}

void PageCache::List(size_t page) {
  CachedNode& entry = *nodes_[page];
  entry.clock_slot = static_cast<uint32_t>(clock_.size());
  clock_.push_back(static_cast<uint32_t>(page));
  // Measure replaces the old count by the new one, so zero makes it add the full size. A copy put
  // back by RollbackChange arrives with a size that is no longer part of bytes_.
  entry.bytes = 0;
  Measure(entry);
}

// Must run while nodes_[page] still holds the entry. The last page of the clock moves into the
// vacated slot, so removal takes constant time: taking 7 out of 7, 3, 9 leaves 9, 3, and node 9
// gets slot 0.
void PageCache::Unlist(size_t page) {
  ++layout_;
  CachedNode& entry = *nodes_[page];
  Count(0, entry.bytes);
  const uint32_t slot = entry.clock_slot;
  const uint32_t moved = clock_.back();
  clock_[slot] = moved;
  nodes_[moved]->clock_slot = slot;
  clock_.pop_back();
}

// Counts capacity, not size, since that is the memory held. A node that grows is counted anew at
// its next MarkDirty.
void PageCache::Measure(CachedNode& entry) {
  const CdxNode& n = entry.node;
  const size_t bytes = sizeof(CachedNode) + n.keys.capacity() +
                       n.leading.capacity() * sizeof(uint64_t) +
                       (n.records.capacity() + n.children.capacity()) * sizeof(uint32_t);
  Count(bytes, entry.bytes);
  entry.bytes = bytes;
}

// Takes the total off in one step instead of unlisting node by node. dirty_count_ is left to the
// caller, which must reset it because the dirty nodes are gone.
void PageCache::ClearNodes() {
  ++layout_;
  nodes_.clear();
  dirty_pages_.clear();
  clock_.clear();
  hand_ = 0;
  Count(0, bytes_);
}

bool PageCache::WritePage(uint32_t offset, const uint8_t* page) {
  if (!file_.WriteAt(offset, page, kCdxPageSize)) {
    images_.DropPage(offset);  // the file may hold part of it
    return false;
  }
  images_.Put(offset, page);
  return true;
}

// On failure the node stays cached and dirty. On success its offset remains in dirty_pages_, and
// written_early_ makes the next WriteBack raise the version even if the dirty count is zero by
// then.
bool PageCache::WriteNode(uint32_t offset, CachedNode& entry) {
  uint8_t page[kCdxPageSize];
  if (!EncodeCdxNode(entry.node, entry.format, page) || !WritePage(offset, page))
    return false;
  entry.dirty = false;
  --dirty_count_;
  written_early_ = true;
  return true;
}

void PageCache::TrimToBound() {
  // Inside a change, a node written here would put on disk what RollbackChange may have to undo.
  if (change_.active)
    return;
  const size_t limit = memory_limit();
  if (bytes_ <= limit) {
    trimmed_at_ = bytes_;
    return;
  }
  // Down to three quarters, so that the next trims find nothing to do for
  // a while.
  const size_t target = limit - limit / 4;
  // Every node is passed at most twice: once to clear its mark, once to go.
  size_t visits = 2 * clock_.size() + 1;
  // The visit count ends the loop even when no node can go, as when writes keep failing. With a
  // limit of 4 MiB the trim stops at 3 MiB.
  while (bytes_ > target && !clock_.empty() && visits-- > 0) {
    if (hand_ >= clock_.size())
      hand_ = 0;
    const uint32_t page = clock_[hand_];
    CachedNode& entry = *nodes_[page];
    // A marked node loses its mark and survives this pass. An unmarked dirty node must reach its
    // page first; when that fails it is passed over like a marked one.
    if (entry.referenced || (entry.dirty && !WriteNode(page * kCdxPageSize, entry))) {
      entry.referenced = false;
      ++hand_;
      continue;
    }
    // The last page of the clock takes this slot: the hand stays.
    Retire(page);
  }
  trimmed_at_ = bytes_;
}

bool PageCache::Attach(File file, std::string* error) {
  file_ = std::move(file);
  return DropAll(error);
}

bool PageCache::AttachNew(File file, std::string* error) {
  file_ = std::move(file);
  ClearNodes();
  images_.Clear();
  headers_.clear();
  freed_.clear();
  dirty_count_ = 0;
  written_early_ = false;
  ++generation_;
  end_ = kCdxHeaderSize;
  CdxHeader directory;
  directory.key_length = kCdxTagNameLength;
  directory.options = kCdxOptionCompact | kCdxOptionCompound | kCdxOptionDirectory;
  directory.root = kCdxNoPage;  // set by the index once the directory's root exists
  PutHeader(0, directory);
  (void)error;
  return true;
}

bool PageCache::DropAll(std::string* error) {
  ClearNodes();
  images_.Clear();
  headers_.clear();
  freed_.clear();
  dirty_count_ = 0;
  written_early_ = false;
  ++generation_;
  return ReadDirectory(error);
}

bool PageCache::ReadDirectory(std::string* error) {
  const int64_t size = file_.Size();
  if (size < 0)
    return Fail(error, "cannot read the size of the index file");
  end_ = RoundUpToPage(static_cast<uint64_t>(size));
  if (static_cast<uint64_t>(size) < kCdxHeaderSize + kCdxPageSize) {
    return Fail(error, "index file too short for a compound index");
  }
  CdxHeader* directory = nullptr;
  if (!Header(0, &directory, error))
    return false;
  if (directory->key_length != kCdxTagNameLength) {
    return Fail(error, "tag directory with a key length other than 10");
  }
  return true;
}

bool PageCache::CheckPage(uint32_t offset, std::string* error) const {
  if (offset % kCdxPageSize != 0 || offset < kCdxHeaderSize) {
    return Fail(error, "page pointer " + std::to_string(offset) + " is no node page");
  }
  // Widened to 64 bits, so that an offset near 4 GiB cannot wrap around and pass the check.
  if (static_cast<uint64_t>(offset) + kCdxPageSize > end_) {
    return Fail(error, "page pointer " + std::to_string(offset) + " past the end of the file");
  }
  return true;
}

void PageCache::SetDirty(bool* flag) {
  if (!*flag) {
    *flag = true;
    ++dirty_count_;
  }
}

void PageCache::Leave(uint32_t offset) {
  CachedNode* entry = offset % kCdxPageSize == 0 ? Find(offset) : nullptr;
  if (entry == nullptr || entry->dirty || change_.active)
    return;
  Retire(offset / kCdxPageSize);
}

// Unlist comes first because it reads the entry. Storage kept as a spare is no longer counted in
// bytes_, and the empty slot left in nodes_ reads as not cached.
void PageCache::Retire(size_t page) {
  Unlist(page);
  if (spares_.size() < kSpareNodes)
    spares_.push_back(std::move(nodes_[page]));
  else
    nodes_[page].reset();
}

bool PageCache::Header(uint32_t offset, CdxHeader** header, std::string* error) {
  auto found = headers_.find(offset);
  if (found != headers_.end()) {
    *header = &found->second.header;
    return true;
  }
  if (offset % kCdxPageSize != 0 || static_cast<uint64_t>(offset) + kCdxHeaderSize > end_) {
    return Fail(error, "tag header pointer " + std::to_string(offset) + " is no header");
  }
  uint8_t bytes[kCdxHeaderSize];
  if (!file_.ReadFullAt(offset, bytes, sizeof bytes)) {
    return Fail(error, "cannot read the index header at " + std::to_string(offset));
  }
  CachedHeader entry;
  std::string why;
  if (!DecodeCdxHeader(bytes, &entry.header, &why)) {
    return Fail(error, why + " (at " + std::to_string(offset) + ")");
  }
  if (offset != 0 && entry.header.root < kCdxHeaderSize) {
    return Fail(error, "tag header whose root is a header page");
  }
  auto placed = headers_.emplace(offset, std::move(entry)).first;
  *header = &placed->second.header;
  return true;
}

void PageCache::PutHeader(uint32_t offset, const CdxHeader& header) {
  CachedHeader& entry = headers_[offset];
  entry.header = header;
  SetDirty(&entry.dirty);
  if (offset + kCdxHeaderSize > end_)
    end_ = offset + kCdxHeaderSize;
}

void PageCache::MarkHeaderDirty(uint32_t offset) {
  SetDirty(&headers_.at(offset).dirty);
}

bool PageCache::Node(uint32_t offset, uint32_t owner, const CdxKeyFormat& format, CdxNode** node,
                     std::string* error) {
  if (offset % kCdxPageSize == 0) {
    CachedNode* found = Find(offset);
    if (found != nullptr) {
      if (found->owner != owner) {
        return Fail(error, "page " + std::to_string(offset) + " belongs to two tags");
      }
      if (!found->referenced)
        found->referenced = true;  // no store (and no line made dirty) when set
      *node = &found->node;
      return true;
    }
  }
  if (!CheckPage(offset, error))
    return false;
  // Until WriteBack the file may still hold the page's old node, which would decode, so the bytes
  // alone would not show that it was freed.
  if (freed_.count(offset) != 0) {
    return Fail(error, "page " + std::to_string(offset) + " is on the free list");
  }
  // Decoded from the page's image when there is one, into the storage of
  // a node let go before when there is that.
  const uint8_t* bytes = images_.Find(offset);
  uint8_t page[kCdxPageSize];
  if (bytes == nullptr) {
    if (!file_.ReadFullAt(offset, page, sizeof page)) {
      return Fail(error, "cannot read index page " + std::to_string(offset));
    }
    images_.Put(offset, page);
    bytes = page;
  }
  std::unique_ptr<CachedNode> entry;
  std::string why;
  if (spares_.empty()) {
    // New storage: the node's arrays are allocated before its entry, so
    // that the leading words a search reads right after the entry's first
    // line lie just before it in memory.
    CdxNode fresh;
    if (!DecodeCdxNode(bytes, format, &fresh, &why))
      return Fail(error, why + " (page " + std::to_string(offset) + ")");
    entry = std::make_unique<CachedNode>();
    entry->node = std::move(fresh);
  } else {
    entry = std::move(spares_.back());
    spares_.pop_back();
    entry->node.bound_checked = false;
    if (!DecodeCdxNode(bytes, format, &entry->node, &why)) {
      spares_.push_back(std::move(entry));
      return Fail(error, why + " (page " + std::to_string(offset) + ")");
    }
  }
  // These fields are set anew because a spare keeps those of its last node, perhaps of another
  // tag; List sets the byte count and the clock slot.
  entry->owner = owner;
  entry->dirty = false;
  // Starts unmarked: a node fetched once goes when the hand first reaches it, while a second call
  // of Node for it earns another round.
  entry->referenced = false;
  entry->format = format;
  const size_t at = offset / kCdxPageSize;
  if (at >= nodes_.size())
    nodes_.resize(at + 1);
  nodes_[at] = std::move(entry);
  List(at);
  *node = &nodes_[at]->node;
  return true;
}

const CdxNode* PageCache::CachedNodeOf(uint32_t offset, uint32_t owner) const {
  const size_t page = offset / kCdxPageSize;
  if (offset % kCdxPageSize != 0 || page >= nodes_.size() || nodes_[page] == nullptr ||
      nodes_[page]->owner != owner) {
    return nullptr;
  }
  return &nodes_[page]->node;
}

// Does nothing for a page that is not cached. The offset is listed when the node turns from clean
// to dirty, so one written early and changed again is listed twice.
void PageCache::MarkDirty(uint32_t offset) {
  CachedNode* entry = Find(offset);
  if (entry == nullptr)
    return;
  entry->referenced = true;
  Measure(*entry);
  if (!entry->dirty) {
    SetDirty(&entry->dirty);
    dirty_pages_.push_back(offset);
  }
}

CdxNode* PageCache::NewNode(uint32_t owner, const CdxKeyFormat& format, uint16_t attributes,
                            uint32_t* offset, std::string* error) {
  CdxHeader& dir = directory();
  uint32_t page = 0;
  const uint32_t head = dir.free_list;
  if (head != 0 && head != kCdxNoPage) {
    if (!CheckPage(head, error))
      return nullptr;
    uint32_t next = 0;
    // A page freed since the last write-back has its link in freed_, while its bytes in the file
    // are still the old ones.
    auto freed = freed_.find(head);
    if (freed != freed_.end()) {
      next = freed->second;
    } else {
      uint8_t bytes[4];
      if (!file_.ReadFullAt(head, bytes, sizeof bytes)) {
        Fail(error, "cannot read the free list");
        return nullptr;
      }
      next = DecodeCdxFreePage(bytes);
      // FreeNode erases the node of a page it frees, so a cached node here means that the chain
      // read from the file runs into a live page.
      if (Find(head) != nullptr) {
        Fail(error, "free list names a page in use");
        return nullptr;
      }
    }
    if (next != 0 && next != kCdxNoPage && !CheckPage(next, error))
      return nullptr;
    // The old link and header are saved before they are altered; saved later, the undo would
    // restore the new values.
    SaveFreed(head);
    PreserveHeader(0);
    freed_.erase(head);
    dir.free_list = next;
    MarkHeaderDirty(0);
    page = head;
  } else if (!ReservePage(&page, error)) {
    return nullptr;
  }
  Preserve(page);
  CachedNode& entry = Place(page);
  entry.node = CdxNode();
  entry.node.attributes = attributes;
  entry.node.key_length = format.key_length;
  entry.format = format;
  entry.owner = owner;
  entry.dirty = false;
  *offset = page;
  MarkDirty(page);
  return &entry.node;
}

// Puts the page at the front of the chain: with A at the head, freeing B stores freed_[B] = A and
// makes B the head, so NewNode hands out B first, then A. Preserve must run before Erase, which
// destroys the node.
void PageCache::FreeNode(uint32_t offset) {
  Preserve(offset);
  SaveFreed(offset);
  PreserveHeader(0);
  Erase(offset);
  images_.DropPage(offset);
  CdxHeader& dir = directory();
  freed_[offset] = dir.free_list == kCdxNoPage ? 0 : dir.free_list;
  dir.free_list = offset;
  MarkHeaderDirty(0);
  ++dirty_count_;  // the freed page itself is written at write-back
}

bool PageCache::ReservePage(uint32_t* offset, std::string* error) {
  const uint64_t page = end_;
  if (change_.active && !change_.reserved) {
    // The file is asked for its size because end_ can already lie past it after PutHeader or
    // AllocateRun, which write nothing. Recorded at the first reservation, since later ones would
    // see a file already grown.
    const int64_t size = file_.Size();
    if (size < 0)
      return Fail(error, "cannot read the size of the index file");
    change_.reserved = true;
    change_.file_size = static_cast<uint64_t>(size);
  }
  static const uint8_t kBlank[kCdxPageSize] = {};
  images_.DropPage(static_cast<uint32_t>(page));
  if (!file_.WriteAt(page, kBlank, sizeof kBlank))
    return Fail(error, "cannot write index page " + std::to_string(page));
  end_ = page + kCdxPageSize;
  *offset = static_cast<uint32_t>(page);
  return true;
}

// Changes do not nest: a second call would discard the records of the first. WriteBack must not
// run before the commit or rollback, since it empties dirty_pages_, whose length is kept here.
void PageCache::BeginChange() {
  change_.active = true;
  change_.end = end_;
  change_.dirty_count = dirty_count_;
  change_.dirty_pages = dirty_pages_.size();
  change_.freed.clear();
  change_.reserved = false;
  change_.nodes.clear();
  change_.headers.clear();
}

void PageCache::CommitChange() {
  change_.active = false;
  change_.nodes.clear();
  change_.headers.clear();
  change_.freed.clear();
}

// The first copy for a page is the one kept, because a later call would see the node already
// changed.
void PageCache::Preserve(uint32_t offset) {
  if (!change_.active)
    return;
  for (const auto& saved : change_.nodes) {
    if (saved.first == offset)
      return;
  }
  const CachedNode* found = Find(offset);
  change_.nodes.emplace_back(offset,
                             found != nullptr ? std::make_unique<CachedNode>(*found) : nullptr);
}

void PageCache::PreserveHeader(uint32_t offset) {
  if (!change_.active)
    return;
  for (const auto& saved : change_.headers) {
    if (saved.first == offset)
      return;
  }
  auto found = headers_.find(offset);
  change_.headers.emplace_back(
      offset, found != headers_.end() ? std::make_unique<CachedHeader>(found->second) : nullptr);
}

// Unlike Preserve, adds a record at each call. A page freed and then reused within one change
// leaves "not on the list" and then its link; replayed backwards, the oldest record has the last
// word.
void PageCache::SaveFreed(uint32_t offset) {
  if (!change_.active)
    return;
  auto found = freed_.find(offset);
  change_.freed.emplace_back(
      offset, found != freed_.end() ? std::optional<uint32_t>(found->second) : std::nullopt);
}

void PageCache::RollbackChange() {
  if (!change_.active)
    return;
  for (auto it = change_.nodes.rbegin(); it != change_.nodes.rend(); ++it) {
    const size_t page = it->first / kCdxPageSize;
    if (page >= nodes_.size())
      nodes_.resize(page + 1);
    if (nodes_[page] != nullptr)
      Unlist(page);
    nodes_[page] = std::move(it->second);
    if (nodes_[page] != nullptr)
      List(page);
  }
  for (auto it = change_.headers.rbegin(); it != change_.headers.rend(); ++it) {
    if (it->second == nullptr)
      headers_.erase(it->first);
    else
      headers_[it->first] = *it->second;
  }
  for (auto it = change_.freed.rbegin(); it != change_.freed.rend(); ++it) {
    if (it->second)
      freed_[it->first] = *it->second;
    else
      freed_.erase(it->first);
  }
  // Pages reserved for the change go again, so the file is as before.
  if (change_.reserved) {
    (void)file_.Truncate(change_.file_size);
    // Images of the pages cut off could otherwise be served for later pages at the same offsets.
    images_.Drop(change_.file_size, UINT64_MAX);
  }
  end_ = change_.end;
  // The restored copies carry their earlier dirty flags, so the count and list length from
  // BeginChange fit them again.
  dirty_count_ = change_.dirty_count;
  dirty_pages_.resize(change_.dirty_pages);
  ++generation_;
  CommitChange();
}

uint32_t PageCache::AllocateRun(uint32_t count) {
  const uint64_t offset = end_;
  end_ += static_cast<uint64_t>(count) * kCdxPageSize;
  return static_cast<uint32_t>(offset);
}

bool PageCache::WritePages(uint32_t offset, const uint8_t* pages, uint32_t count,
                           std::string* error) {
  for (uint32_t i = 0; i < count; ++i)
    Erase(offset + i * kCdxPageSize);
  images_.Drop(offset, offset + uint64_t{count} * kCdxPageSize);
  if (!file_.WriteAt(offset, pages, static_cast<size_t>(count) * kCdxPageSize)) {
    return Fail(error, "cannot write the index file");
  }
  return true;
}

// Dirty flags are cleared as nodes and headers are written, but dirty_count_ is reset at the very
// end, so after a failure the next call goes on with what is left.
bool PageCache::WriteBack(std::string* error) {
  if (dirty_count_ == 0 && !written_early_)
    return true;
  CachedHeader& dir = headers_.at(0);
  ++dir.header.version;
  // The directory header may be clean when only nodes changed; marking it makes the loop over the
  // headers write the new version.
  SetDirty(&dir.dirty);
  uint8_t page[kCdxPageSize];
  // Only the pages marked dirty, in file order; a page freed since, or
  // listed twice, is skipped.
  std::sort(dirty_pages_.begin(), dirty_pages_.end());
  for (const uint32_t offset : dirty_pages_) {
    CachedNode* entry = Find(offset);
    if (entry == nullptr || !entry->dirty)
      continue;
    if (!EncodeCdxNode(entry->node, entry->format, page)) {
      return Fail(error, "index page " + std::to_string(offset) + " overfull");
    }
    if (!WritePage(offset, page)) {
      return Fail(error, "cannot write index page " + std::to_string(offset));
    }
    entry->dirty = false;
  }
  for (const auto& [offset, next] : freed_) {
    EncodeCdxFreePage(next, page);
    images_.DropPage(offset);
    if (!file_.WriteAt(offset, page, sizeof page)) {
      return Fail(error, "cannot write index page " + std::to_string(offset));
    }
  }
  freed_.clear();
  dirty_pages_.clear();
  uint8_t bytes[kCdxHeaderSize];
  // Headers go last, so that a failure before this point leaves the old version and free-list head
  // in the file.
  for (auto& [offset, entry] : headers_) {
    if (!entry.dirty)
      continue;
    EncodeCdxHeader(entry.header, bytes);
    images_.Drop(offset, uint64_t{offset} + kCdxHeaderSize);
    if (!file_.WriteAt(offset, bytes, sizeof bytes)) {
      return Fail(error, "cannot write the index header at " + std::to_string(offset));
    }
    entry.dirty = false;
  }
  dirty_count_ = 0;
  written_early_ = false;
  return true;
}

bool PageCache::CheckVersion(bool* changed, std::string* error) {
  *changed = false;
  uint8_t bytes[4];
  if (!file_.ReadFullAt(8, bytes, sizeof bytes)) {
    return Fail(error, "cannot read the index header");
  }
  const uint32_t version = ReadLe32(bytes);
  auto found = headers_.find(0);
  if (found != headers_.end() && found->second.header.version == version) {
    // Same version: the file may still have grown by pages written by
    // another program before it raised the version; nothing to drop.
    return true;
  }
  *changed = true;
  return DropAll(error);
}

// Changes not yet written are lost, so WriteBack must come first. The cache needs Attach or
// AttachNew before it is used again.
File PageCache::Detach() {
  ClearNodes();
  images_.Clear();
  headers_.clear();
  freed_.clear();
  dirty_count_ = 0;
  written_early_ = false;
  ++generation_;
  end_ = 0;
  return std::move(file_);
}

}  // namespace xbase
