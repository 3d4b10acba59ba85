// The page cache of one compound index file: it owns the file and is the
// only part of the index that reads or writes it.
//
// Nodes are decoded once and kept while they fit a bound on memory; the tag
// B-tree works on the decoded nodes and marks the ones it changes dirty.
// Dirty nodes and headers are encoded and written at WriteBack (the index
// calls it at unlock, flush and close). Every write-back that wrote anything
// also raises the version number in the tag directory's header, so that
// another program sharing the file can tell, with CheckVersion, that its
// cached pages are stale.
//
// The bound. Node pointers stay valid until the tree's next operation: the
// tree calls Trim when it holds none (at the start of each operation and
// between the steps of a walk), and Trim then lets go of the nodes least
// recently used until the cache is well within its bound, writing a changed
// node to its page first. A node let go is read again when it is next
// needed, so nothing else notices; the headers, the free list and the nodes
// an unfinished change keeps for its undo are never let go.
//
// Every page pointer is checked before it is followed: a pointer that is no
// page of the file, a node that does not decode, or a page reached from two
// different tags is an error, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/cdx_page_codec.h"
#include "xbase/file.h"
#include "xbase/page_image_cache.h"

namespace xbase {

class PageCache {
 public:
  // The caches of every index file of the process, decoded nodes and page
  // images together, keep within a shared room, kSharedMemoryLimit unless
  // the program sets another: kImageRoom of it for images of pages as the
  // file holds them (a node let go is decoded again from its image, without
  // a read), the rest for decoded nodes. Of each part a cache may take what
  // the others leave, and never less than its minimum share (a few paths
  // from root to leaf), so that one large index in use gets the whole room
  // while many open together cannot multiply it.
  static constexpr size_t kSharedMemoryLimit = size_t{128} << 20;
  static constexpr size_t kImageRoom = size_t{16} << 20;
  static constexpr size_t kMinimumShare = size_t{1} << 20;
  static constexpr size_t kMinimumImageShare = size_t{256} << 10;
  // Sets the shared room of the process (bytes, decoded nodes and images
  // together) and its part for images, for a program that must keep its
  // memory lower; each cache keeps to it from its next trim or image on.
  static void SetSharedMemoryLimit(size_t bytes, size_t image_bytes);
  static size_t shared_memory_limit();

  PageCache();
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // A bound of this cache's own (bytes) on its decoded nodes, below its
  // share of the room.
  void SetMemoryLimit(size_t bytes) {
    own_limit_ = bytes;
    trimmed_at_ = 0;
  }
  // The bound a Trim keeps to now.
  size_t memory_limit() const;
  // Bytes the cached nodes take now: of this cache, and of every cache.
  size_t memory_used() const { return bytes_; }
  static size_t memory_used_by_all();
  // The page images under the nodes (their own bound and counts).
  PageImageCache& images() { return images_; }
  // Brings the cached nodes back within the bound (see above). Does nothing
  // inside a change, nor when no node came or grew since the last trim (a
  // walk within a leaf costs no look at the bound). A changed node whose
  // page cannot be written is kept, and the next write-back tries again and
  // reports the failure.
  void Trim() {
    if (bytes_ > trimmed_at_)
      TrimToBound();
  }
  // A walk has passed the node at `offset` for its neighbour: it goes now
  // when nothing changed it, so that a scan of a large tag takes no memory
  // per leaf nor pushes out the nodes of other work. The caller holds no
  // pointer to it.
  void Leave(uint32_t offset);

  // Takes over an open index file. Reads the tag directory's header; false
  // with `error` set when it is not the header of a compound index.
  bool Attach(File file, std::string* error);
  // Starts a new file holding only the tag directory's header (written at
  // the next write-back, once the caller has set its root). `file` must be
  // open and empty.
  bool AttachNew(File file, std::string* error);

  File& file() { return file_; }
  const File& file() const { return file_; }

  // The header at `offset` (0 is the tag directory's), decoded and kept.
  bool Header(uint32_t offset, CdxHeader** header, std::string* error);
  CdxHeader& directory() { return headers_.at(0).header; }
  // Places a new header, to be written at the next write-back.
  void PutHeader(uint32_t offset, const CdxHeader& header);
  void MarkHeaderDirty(uint32_t offset);

  // The node at `offset` of the tag whose header lies at `owner`, decoded
  // with `format` and kept.
  bool Node(uint32_t offset, uint32_t owner, const CdxKeyFormat& format, CdxNode** node,
            std::string* error);
  void MarkDirty(uint32_t offset);
  // A hint: the node at `offset` is likely wanted soon. Starts loading its
  // page image into the processor's cache when it is not decoded (nothing
  // is read or checked).
  void Prefetch(uint32_t offset) {
    const size_t page = offset / kCdxPageSize;
    if (page >= nodes_.size() || nodes_[page] == nullptr)
      images_.Prefetch(offset);
  }
  // The node at `offset` of `owner` when it is cached now; null otherwise
  // (nothing is read or checked).
  const CdxNode* CachedNodeOf(uint32_t offset, uint32_t owner) const;

  // A new empty node of `owner`: a page from the free list, or a new page
  // at the end of the file. Null with `error` set when the free list is
  // damaged.
  CdxNode* NewNode(uint32_t owner, const CdxKeyFormat& format, uint16_t attributes,
                   uint32_t* offset, std::string* error);
  // Puts a node's page on the free list.
  void FreeNode(uint32_t offset);

  // `count` consecutive new pages at the end of the file; their offset.
  uint32_t AllocateRun(uint32_t count);
  // A new page at the end of the file for a node, written blank at once so
  // that a full disk refuses the change that needs it, not the write-back
  // that follows. False with `error` set when the write failed.
  bool ReservePage(uint32_t* offset, std::string* error);
  // Writes encoded pages straight to the file (building a tag). Any cached
  // node of those pages is dropped.
  bool WritePages(uint32_t offset, const uint8_t* pages, uint32_t count, std::string* error);

  // Changes of one tag operation. Between BeginChange and CommitChange the
  // cache keeps what every node and header was before the caller first
  // changed it (Preserve, PreserveHeader, NewNode, FreeNode), so that
  // RollbackChange puts the tree back exactly as it was, file end and free
  // list included, when the operation cannot be completed.
  void BeginChange();
  void CommitChange();
  void RollbackChange();
  bool in_change() const { return change_.active; }
  // Keeps the state of a cached node or header before it is changed.
  void Preserve(uint32_t offset);
  void PreserveHeader(uint32_t offset);

  // Encodes and writes every dirty node, freed page and header. When
  // anything was written the directory's version goes up first.
  bool WriteBack(std::string* error);
  bool dirty() const { return dirty_count_ > 0; }

  // Re-reads the directory header's version. When another program changed
  // the file since it was last read or written here, every cached page and
  // header is dropped (and generation() changes). Must not be called with
  // dirty pages.
  bool CheckVersion(bool* changed, std::string* error);
  // Forgets every cached page and header and re-reads the directory header.
  bool DropAll(std::string* error);

  // Changes whenever cached pages were dropped, so that cursors holding
  // node pointers know to find their place again.
  uint64_t generation() const { return generation_; }
  // Changes whenever any cached node goes (let go, dropped, put back by an
  // undo): while it stays the same, a node pointer taken from Node since
  // is still valid, so a cursor may keep its leaf at hand.
  uint64_t layout() const { return layout_; }
  // End of the file as this cache sees it (pages allocated here included).
  uint64_t end() const { return end_; }

  // Forgets everything and hands back the file (closing the index).
  File Detach();

 private:
  // Aligned and ordered so that the owner check and a search of the node
  // start in one cache line.
  struct alignas(64) CachedNode {
    uint32_t owner = 0;
    bool dirty = false;
    bool referenced = false;  // used since the clock hand last passed
    CdxNode node;
    CdxKeyFormat format;
    size_t bytes = 0;         // counted in bytes_
    uint32_t clock_slot = 0;  // its place in clock_
  };
  struct CachedHeader {
    CdxHeader header;
    bool dirty = false;
  };

  void TrimToBound();
  // Lets go of a cached node that is not dirty, keeping its storage as a
  // spare for the next node decoded.
  void Retire(size_t page);
  // Writes a page, keeping its image equal to what the file holds.
  bool WritePage(uint32_t offset, const uint8_t* page);
  CachedNode* Find(uint32_t offset);
  CachedNode& Place(uint32_t offset);
  void Erase(uint32_t offset);
  // Puts a node of nodes_ into the clock and the byte count, or takes it out.
  void List(size_t page);
  void Unlist(size_t page);
  // Counts the node's present size.
  void Measure(CachedNode& entry);
  // Changes bytes_, and the count of every cache with it.
  void Count(size_t added, size_t removed);
  bool WriteNode(uint32_t offset, CachedNode& entry);
  void ClearNodes();
  bool ReadDirectory(std::string* error);
  bool CheckPage(uint32_t offset, std::string* error) const;
  void SetDirty(bool* flag);

  // What RollbackChange restores.
  struct Change {
    bool active = false;
    uint64_t end = 0;
    size_t dirty_count = 0;
    size_t dirty_pages = 0;
    // Free-list entries as they were before the change touched them, in
    // order (no value: the page was not on the list).
    std::vector<std::pair<uint32_t, std::optional<uint32_t>>> freed;
    bool reserved = false;   // pages were written at the end of the file
    uint64_t file_size = 0;  // the file's size before them
    // Nodes as they were (null: the page held no cached node).
    std::vector<std::pair<uint32_t, std::unique_ptr<CachedNode>>> nodes;
    std::vector<std::pair<uint32_t, std::unique_ptr<CachedHeader>>> headers;
  };
  // Keeps the free-list entry of `offset` before it changes.
  void SaveFreed(uint32_t offset);

  File file_;
  PageImageCache images_;
  Change change_;
  std::vector<std::unique_ptr<CachedNode>> nodes_;  // by page number (offset / page size)
  // Nodes let go, whose vectors a decode fills again without allocating:
  // a walk decodes each leaf into the storage of the one it left.
  static constexpr size_t kSpareNodes = 4;
  std::vector<std::unique_ptr<CachedNode>> spares_;
  std::vector<uint32_t>
      dirty_pages_;  // offsets of the nodes marked dirty since the last write-back
  std::unordered_map<uint32_t, CachedHeader> headers_;
  std::unordered_map<uint32_t, uint32_t> freed_;  // freed page -> next free page
  uint64_t end_ = 0;
  uint64_t generation_ = 0;
  uint64_t layout_ = 0;
  size_t dirty_count_ = 0;
  // Pages of the cached nodes, in the order the clock hand visits them.
  std::vector<uint32_t> clock_;
  size_t hand_ = 0;
  size_t bytes_ = 0;
  size_t own_limit_ = SIZE_MAX;
  // bytes_ after the last trim that found nothing to do, or let go of
  // nodes: Trim looks at the bound again once bytes_ passes it.
  size_t trimmed_at_ = 0;
  // Nodes were written by Trim since the last write-back: the next one
  // raises the version even when nothing is dirty any more.
  bool written_early_ = false;
};

}  // namespace xbase
