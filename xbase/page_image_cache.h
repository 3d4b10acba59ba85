// Images of index pages as the file holds them (kCdxPageSize bytes each),
// kept under the page cache's decoded nodes: a node let go for room is
// decoded again from its image, without a read of the file. An image takes
// a fraction of its decoded node's memory, so the images of a large tag fit
// where its decoded nodes do not.
//
// Coherence. An image is only ever what this process read from the file or
// wrote to it: the page cache puts a page's bytes here after reading or
// writing them, drops the image of every page it writes otherwise (freed
// pages, headers, blank and built pages) or fails to write, and clears the
// whole cache exactly where it drops its decoded nodes (another program
// changed the file, the file was detached or started anew).
//
// Size. The images of every index file of the process together keep within
// a shared room: a cache may take what the others leave, and never less
// than the minimum share. When full, the new image takes the place of one
// not used since the clock hand last passed, and the hand moves past it:
// pages read over and over (a walk through a tag that fits) stay, while
// images of pages no longer in use go, however many they are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "xbase/cdx_page_codec.h"

namespace xbase {

class PageImageCache {
 public:
  // Bytes one image takes: the page, its number and use mark, the
  // allocator's header and the pointer to it.
  static constexpr size_t kImageBytes = kCdxPageSize + 24;

  // `room`: the images of every cache together (read at each use, so that
  // it may change); `minimum_share`: what one cache may always keep.
  PageImageCache(const std::atomic<size_t>* room, size_t minimum_share)
      : room_(room), minimum_(minimum_share) {}
  ~PageImageCache();
  PageImageCache(const PageImageCache&) = delete;
  PageImageCache& operator=(const PageImageCache&) = delete;

  // A bound of this cache's own (bytes), below its share of the room.
  void SetMemoryLimit(size_t bytes);
  // The bound it keeps to now.
  size_t memory_limit() const;
  // Bytes of images: of this cache, and of every cache of the process.
  size_t memory_used() const { return bytes_; }
  static size_t memory_used_by_all();
  size_t size() const { return frames_.size(); }

  // The image of the page at `offset`, or null. Valid until the next call
  // that changes the cache.
  const uint8_t* Find(uint32_t offset) {
    const size_t page = offset / kCdxPageSize;
    if (page >= slots_.size() || slots_[page] == 0)
      return nullptr;
    Frame& frame = *frames_[slots_[page] - 1];
    frame.referenced = true;
    return frame.bytes;
  }
  // Starts loading the image of the page at `offset`, if any, into the
  // processor's cache.
  void Prefetch(uint32_t offset) const {
    const size_t page = offset / kCdxPageSize;
    if (page >= slots_.size() || slots_[page] == 0)
      return;
    const uint8_t* bytes = frames_[slots_[page] - 1]->bytes;
    for (size_t line = 0; line < kCdxPageSize; line += 64)
      __builtin_prefetch(bytes + line);
  }
  // Keeps `bytes` as the image of the page at `offset` (a copy), within
  // the bound: nothing is kept when the bound holds no image at all.
  void Put(uint32_t offset, const uint8_t* bytes);
  // Forgets the images of the pages in [from, to) (byte offsets).
  void Drop(uint64_t from, uint64_t to);
  void DropPage(uint32_t offset) { Drop(offset, uint64_t{offset} + kCdxPageSize); }
  // Forgets every image.
  void Clear();

 private:
  struct Frame {
    uint32_t page = 0;
    bool referenced = false;
    uint8_t bytes[kCdxPageSize];
  };

  // Removes the image in frames_[slot]; the last frame takes its slot.
  void Remove(size_t slot);
  // Removes images the clock hand finds unused until `bytes_` leaves room
  // for one more within `limit`.
  void MakeRoom(size_t limit);
  // The slot of the next image the clock hand finds unused (there must be
  // one image at least); the marks it passes are cleared.
  size_t NextUnused();
  void Count();

  const std::atomic<size_t>* const room_;
  const size_t minimum_;
  size_t own_limit_ = SIZE_MAX;
  std::vector<uint32_t> slots_;                 // page number -> index in frames_ + 1; 0: none
  std::vector<std::unique_ptr<Frame>> frames_;  // in the order the clock hand visits them
  size_t hand_ = 0;
  size_t bytes_ = 0;
};

}  // namespace xbase
