#include "xbase/page_image_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace xbase {

namespace {

// Bytes of images over every cache of the process.
std::atomic<size_t> all_bytes{0};

}  // namespace

PageImageCache::~PageImageCache() {
  all_bytes.fetch_sub(bytes_, std::memory_order_relaxed);
}

size_t PageImageCache::memory_used_by_all() {
  return all_bytes.load(std::memory_order_relaxed);
}

void PageImageCache::SetMemoryLimit(size_t bytes) {
  own_limit_ = bytes;
  MakeRoom(memory_limit());
  if (bytes_ > memory_limit() && frames_.empty())
    Clear();  // only the page table is left: let it go too
}

size_t PageImageCache::memory_limit() const {
  const size_t others = memory_used_by_all() - bytes_;
  const size_t room = room_->load(std::memory_order_relaxed);
  const size_t share = others < room ? std::max(room - others, minimum_) : minimum_;
  return std::min(share, own_limit_);
}

void PageImageCache::Count() {
  // A frame, the allocator's header before it and the pointer to it.
  static_assert(sizeof(Frame) + 2 * sizeof(void*) <= kImageBytes);
  const size_t bytes = frames_.size() * kImageBytes + slots_.capacity() * sizeof(uint32_t);
  all_bytes.fetch_add(bytes - bytes_, std::memory_order_relaxed);  // modulo: a decrease
  bytes_ = bytes;
}

void PageImageCache::Remove(size_t slot) {
  slots_[frames_[slot]->page] = 0;
  if (slot + 1 != frames_.size()) {
    frames_[slot] = std::move(frames_.back());
    slots_[frames_[slot]->page] = static_cast<uint32_t>(slot + 1);
  }
  frames_.pop_back();
}

void PageImageCache::MakeRoom(size_t limit) {
  // Every image is passed at most twice: once to clear its mark, once to go.
  size_t visits = 2 * frames_.size() + 1;
  while (!frames_.empty() && bytes_ + kImageBytes > limit && visits-- > 0) {
    if (hand_ >= frames_.size())
      hand_ = 0;
    Frame& frame = *frames_[hand_];
    if (frame.referenced) {
      frame.referenced = false;
      ++hand_;
      continue;
    }
    Remove(hand_);  // the last frame takes this slot: the hand stays
    Count();
  }
}

size_t PageImageCache::NextUnused() {
  // Within two turns of the hand: the first clears every mark.
  for (size_t visits = 2 * frames_.size() + 1; visits > 0; --visits) {
    if (hand_ >= frames_.size())
      hand_ = 0;
    Frame& frame = *frames_[hand_];
    if (!frame.referenced)
      break;
    frame.referenced = false;
    ++hand_;
  }
  return hand_ < frames_.size() ? hand_ : 0;
}

void PageImageCache::Put(uint32_t offset, const uint8_t* bytes) {
  const size_t page = offset / kCdxPageSize;
  if (page < slots_.size() && slots_[page] != 0) {
    Frame& frame = *frames_[slots_[page] - 1];
    std::memcpy(frame.bytes, bytes, kCdxPageSize);
    frame.referenced = true;
    return;
  }
  const size_t limit = memory_limit();
  if (limit < kImageBytes)
    return;
  if (page >= slots_.size()) {
    slots_.resize(std::max(page + 1, slots_.size() + slots_.size() / 2));
    Count();
  }
  // Over the bound by more than one image (the room shrank): images go
  // until the new one is all that is missing.
  MakeRoom(limit <= SIZE_MAX - kImageBytes ? limit + kImageBytes : SIZE_MAX);
  if (bytes_ + kImageBytes > limit) {
    if (frames_.empty())
      return;
    // Full: the new image takes the frame of the one the hand lets go, and
    // the hand moves past it, so that it has a whole turn to be used again.
    const size_t slot = NextUnused();
    Frame& frame = *frames_[slot];
    slots_[frame.page] = 0;
    frame.page = static_cast<uint32_t>(page);
    frame.referenced = false;
    std::memcpy(frame.bytes, bytes, kCdxPageSize);
    slots_[page] = static_cast<uint32_t>(slot + 1);
    hand_ = slot + 1;
    return;
  }
  auto frame = std::make_unique<Frame>();
  frame->page = static_cast<uint32_t>(page);
  std::memcpy(frame->bytes, bytes, kCdxPageSize);
  frames_.push_back(std::move(frame));
  slots_[page] = static_cast<uint32_t>(frames_.size());
  Count();
}

void PageImageCache::Drop(uint64_t from, uint64_t to) {
  const uint64_t end = to / kCdxPageSize + (to % kCdxPageSize != 0 ? 1 : 0);
  const uint64_t last = std::min<uint64_t>(end, slots_.size());
  bool removed = false;
  for (uint64_t page = from / kCdxPageSize; page < last; ++page) {
    if (slots_[page] != 0) {
      Remove(slots_[page] - 1);
      removed = true;
    }
  }
  if (removed)
    Count();
}

void PageImageCache::Clear() {
  frames_.clear();
  frames_.shrink_to_fit();
  slots_.clear();
  slots_.shrink_to_fit();
  hand_ = 0;
  Count();
}

}  // namespace xbase
