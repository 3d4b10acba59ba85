/*
 * Finds records by dividing their number into a block and looking that block up in slot_of_block_,
 * which names the slot owning its memory. After a miss in Find the calls run Admit, Prepare, the
 * caller's read into the memory returned, then Loaded, which alone makes the block findable. Slots
 * return through free_ or the clock hand in TakeSlot, and dirty ones are left alone until
 * WriteDirty. The caches share only the atomic counters, through which SlotLimit sees what the
 * others hold; a cache's own members have no lock, so its calls must not overlap.
 */
#include "xbase/dbf_page_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace xbase {

namespace {

// Bytes of the blocks every cache of the process holds (in use or kept for
// re-use).
std::atomic<size_t> all_block_bytes{0};

// The rooms a program set, or the defaults.
std::atomic<size_t> room_per_file{DbfPageCache::kDefaultLimit};
std::atomic<size_t> room_of_all{DbfPageCache::kSharedLimit};

}  // namespace

// Release also takes this cache's bytes off the shared count, which would otherwise shrink the
// room of other caches for good.
DbfPageCache::~DbfPageCache() {
  Release();
}

void DbfPageCache::SetRooms(size_t per_file, size_t all) {
  // A cache copies this value into limit_ when it is constructed, so existing ones keep theirs;
  // room_of_all is read anew by each SlotLimit call. Relaxed order is enough, as no other data
  // depends on these values.
  room_per_file.store(per_file, std::memory_order_relaxed);
  room_of_all.store(all, std::memory_order_relaxed);
}

size_t DbfPageCache::default_limit() {
  return room_per_file.load(std::memory_order_relaxed);
}

size_t DbfPageCache::shared_limit() {
  return room_of_all.load(std::memory_order_relaxed);
}

size_t DbfPageCache::cached_by_all() {
  return all_block_bytes.load(std::memory_order_relaxed);
}

void DbfPageCache::Configure(uint64_t first_record_offset, uint16_t record_length) {
  // Must run before block_bytes_ changes, because it subtracts the slots' bytes at their old size.
  Release();
  first_record_offset_ = first_record_offset;
  record_length_ = std::max<uint16_t>(record_length, 1);
  // Records of 100 bytes give 655 to a block and blocks of 65500 bytes, so no record straddles two
  // blocks.
  records_per_block_ = static_cast<uint32_t>(std::max<size_t>(kBlockBytes / record_length_, 1));
  block_bytes_ = static_cast<size_t>(records_per_block_) * record_length_;
}

void DbfPageCache::SetLimit(size_t bytes) {
  limit_ = bytes;
  if (slots_.size() > SlotLimit()) {
    Release();
  }
}

size_t DbfPageCache::SlotLimit() const {
  const size_t mine = slots_.size() * block_bytes_;
  const size_t others = cached_by_all() - mine;
  const size_t shared = shared_limit();
  const size_t room = others < shared ? shared - others : 0;
  // At least one slot, even when the others have used up the shared room: TakeSlot can then create
  // a first slot, and its clock hand never divides by zero.
  return std::max<size_t>(std::min(limit_, room) / block_bytes_, 1);
}

const char* DbfPageCache::FindInBlocks(uint32_t n) {
  if (n == 0) {
    return nullptr;
  }
  const uint32_t block = (n - 1) / records_per_block_;
  if (block >= slot_of_block_.size() || slot_of_block_[block] == kNone) {
    return nullptr;
  }
  Slot& slot = slots_[static_cast<size_t>(slot_of_block_[block])];
  // With 655 records of 100 bytes to a block, record 700 is in block 1 at byte (699 - 655) * 100 =
  // 4400.
  const size_t within = static_cast<size_t>(n - 1 - block * records_per_block_) * record_length_;
  if (within + record_length_ > slot.size) {
    return nullptr;
  }
  slot.recent = true;
  // Sets up the shortcut in Find. Only whole records are counted, so a partly held last record
  // still comes here and is refused above. The pointer outlasts growth of slots_, since each block
  // is a separate allocation.
  last_record_ = n;
  last_slot_ = slot_of_block_[block];
  last_first_ = block * records_per_block_ + 1;
  last_records_ = static_cast<uint32_t>(slot.size / record_length_);
  last_bytes_ = slot.bytes.get();
  return slot.bytes.get() + within;
}

bool DbfPageCache::MovesOn(uint32_t n) const {
  // With 655 records to a block, going from record 10 to any of 656 to 1310 moves on; 1311 is two
  // blocks ahead and does not.
  return last_record_ > 0 && n > last_record_ &&
         (n - 1) / records_per_block_ == (last_record_ - 1) / records_per_block_ + 1;
}

bool DbfPageCache::Admit(uint32_t n) {
  if (n == 0 || MovesOn(n) || !free_.empty() || slots_.size() < SlotLimit()) {
    return true;
  }
  const uint32_t block = (n - 1) / records_per_block_;
  const size_t remembered = std::min(recent_miss_count_, kRecentMisses);
  // On a full cache, misses on blocks 5, 9 and 5 read the first two records alone and admit the
  // third.
  if (std::find(recent_misses_, recent_misses_ + remembered, block) !=
      recent_misses_ + remembered) {
    return true;
  }
  recent_misses_[recent_miss_count_++ % kRecentMisses] = block;
  last_record_ = n;  // read alone: a pass that goes on from it moves on
  return false;
}

// Leaves `recent` and last_record_ alone, so a hint neither protects a block from the clock hand
// nor looks like a step of a pass.
const char* DbfPageCache::Peek(uint32_t n) const {
  if (n == 0 || records_per_block_ == 0) {
    return nullptr;
  }
  const uint32_t block = (n - 1) / records_per_block_;
  if (block >= slot_of_block_.size() || slot_of_block_[block] == kNone) {
    return nullptr;
  }
  const Slot& slot = slots_[static_cast<size_t>(slot_of_block_[block])];
  const size_t within = static_cast<size_t>(n - 1 - block * records_per_block_) * record_length_;
  return within + record_length_ <= slot.size ? slot.bytes.get() + within : nullptr;
}

DbfPageCache::Load DbfPageCache::Prepare(uint32_t n, uint32_t records_in_table) {
  const uint32_t block = n > 0 ? (n - 1) / records_per_block_ : 0;
  if (block < slot_of_block_.size() && slot_of_block_[block] != kNone) {
    if (IsDirty(slot_of_block_[block])) {
      return Load{};  // its changes must reach the file before it is read again
    }
    // Puts the slot on free_, from where TakeSlot can hand it out again.
    Forget(slot_of_block_[block]);  // cached, but short of record n
  }
  loading_ = TakeSlot(block, MovesOn(n));
  if (loading_ == kNone) {
    return Load{};  // every block is dirty
  }
  Slot& slot = slots_[static_cast<size_t>(loading_)];
  slot.block = block;
  const uint64_t first = static_cast<uint64_t>(block) * records_per_block_ + 1;
  // For record 700 of 1000, at 655 to a block, `first` is 656 and 345 records are read. A block
  // past the table's end gives size 0, and Loaded(0) then returns the slot.
  const uint64_t records =
      records_in_table >= first
          ? std::min<uint64_t>(records_per_block_, records_in_table - first + 1)
          : 0;
  return Load{slot.bytes.get(), BlockOffset(block), static_cast<size_t>(records * record_length_)};
}

void DbfPageCache::Loaded(size_t size) {
  if (loading_ == kNone) {
    return;
  }
  const int32_t index = loading_;
  // Reset before anything can return or throw, so that a second call does nothing.
  loading_ = kNone;
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (size == 0) {
    free_.push_back(index);
    return;
  }
  if (slot.block >= slot_of_block_.size()) {
    try {
      slot_of_block_.resize(static_cast<size_t>(slot.block) + 1, kNone);
    } catch (const std::bad_alloc&) {
      // Without this the slot would be lost to free_ when the resize fails. TakeSlot reserved the
      // room, so the push cannot fail itself.
      free_.push_back(index);
      throw;
    }
  }
  slot.size = std::min(size, block_bytes_);
  slot.in_use = true;
  slot.recent = true;
  slot_of_block_[slot.block] = index;
  ++slots_in_use_;
}

int32_t DbfPageCache::TakeSlot(uint32_t block, bool movingOn) {
  // MovesOn is true only from block 1 on, so `block - 1` does not wrap. Doing this before looking
  // at free_ lets a scan go on with one slot even while the cache may still grow.
  if (movingOn && block - 1 < slot_of_block_.size() && slot_of_block_[block - 1] != kNone &&
      !IsDirty(slot_of_block_[block - 1])) {
    Forget(slot_of_block_[block - 1]);  // the pass has left it; re-use its memory
  }
  if (!free_.empty()) {
    const int32_t index = free_.back();
    free_.pop_back();
    return index;
  }
  if (slots_.size() < SlotLimit()) {
    // Room for every slot in these lists first, so that marking a slot free
    // or dirty never allocates (nor fails) later.
    free_.reserve(slots_.size() + 1);
    dirty_slots_.reserve(slots_.size() + 1);
    Slot slot;
    slot.bytes = std::make_unique_for_overwrite<char[]>(block_bytes_);
    slots_.push_back(std::move(slot));
    // Counted only once the slot is in slots_, so a failed allocation leaves the shared count
    // right.
    all_block_bytes.fetch_add(block_bytes_, std::memory_order_relaxed);
    return static_cast<int32_t>(slots_.size() - 1);
  }
  // Every slot holds a block: the clock hand passes over the recently read
  // ones once and takes the first that was not; dirty ones stay.
  for (size_t step = 0; step <= 2 * slots_.size(); ++step) {
    const size_t index = hand_;
    hand_ = (hand_ + 1) % slots_.size();
    Slot& slot = slots_[index];
    // free_ is empty here, so a slot not in use was prepared but never reported to Loaded; the
    // latest of these, still in loading_, is passed over.
    if (!slot.in_use && static_cast<int32_t>(index) != loading_) {
      return static_cast<int32_t>(index);
    }
    if (!slot.in_use || IsDirty(static_cast<int32_t>(index))) {
      continue;
    }
    if (slot.recent) {
      slot.recent = false;
      continue;
    }
    Forget(static_cast<int32_t>(index));
    // Takes back the index that Forget has just pushed, since the slot is handed out at once.
    free_.pop_back();
    return static_cast<int32_t>(index);
  }
  return kNone;
}

bool DbfPageCache::IsDirty(int32_t index) const {
  const Slot& slot = slots_[static_cast<size_t>(index)];
  return slot.dirty_to > slot.dirty_from;
}

void DbfPageCache::SortDirtyByBlock() {
  std::sort(dirty_slots_.begin(), dirty_slots_.end(), [this](int32_t a, int32_t b) {
    return slots_[static_cast<size_t>(a)].block < slots_[static_cast<size_t>(b)].block;
  });
}

// Callers check IsDirty first: the dirty range and the entry in dirty_slots_ are not cleared here.
void DbfPageCache::Forget(int32_t index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (!slot.in_use) {
    return;
  }
  slot_of_block_[slot.block] = kNone;
  // Turns off the shortcut in Find, which would otherwise return another block's bytes once the
  // slot is re-used.
  if (index == last_slot_) {
    last_records_ = 0;
  }
  slot.in_use = false;
  slot.recent = false;
  slot.size = 0;
  --slots_in_use_;
  free_.push_back(index);
}

void DbfPageCache::Write(uint64_t offset, const char* data, size_t size) {
  if (slots_in_use_ == 0 || size == 0) {
    return;
  }
  const uint64_t from = std::max(offset, first_record_offset_);
  const uint64_t to = offset + size;
  if (from >= to) {
    return;  // the header only
  }
  const uint64_t first_block = (from - first_record_offset_) / block_bytes_;
  // A write may span blocks. With blocks of 65500 bytes from offset 97, 20 bytes at 65590 put 7
  // into block 0 and 13 into block 1.
  const uint64_t last_block =
      std::min<uint64_t>((to - 1 - first_record_offset_) / block_bytes_, slot_of_block_.size());
  for (uint64_t block = first_block; block <= last_block && block < slot_of_block_.size();
       ++block) {
    const int32_t index = slot_of_block_[block];
    if (index == kNone) {
      continue;
    }
    Slot& slot = slots_[static_cast<size_t>(index)];
    const uint64_t start = BlockOffset(static_cast<uint32_t>(block));
    const uint64_t lo = std::max(from, start);
    const uint64_t hi = std::min(to, start + block_bytes_);
    // Starting exactly at the held end is allowed and extends the block.
    if (lo > start + slot.size) {
      continue;  // beyond what it holds; it must never hold a gap
    }
    std::memcpy(slot.bytes.get() + (lo - start), data + (lo - offset), hi - lo);
    slot.size = std::max<size_t>(slot.size, hi - start);
    if (index == last_slot_) {
      last_records_ = 0;  // it may hold more whole records now
    }
  }
}

bool DbfPageCache::WriteBack(uint64_t offset, const char* data, size_t size) {
  if (size == 0 || offset < first_record_offset_) {
    return false;
  }
  const uint64_t block = (offset - first_record_offset_) / block_bytes_;
  if (block >= slot_of_block_.size() || slot_of_block_[block] == kNone) {
    return false;
  }
  const int32_t index = slot_of_block_[block];
  Slot& slot = slots_[static_cast<size_t>(index)];
  const size_t from = static_cast<size_t>(offset - BlockOffset(static_cast<uint32_t>(block)));
  // As slot.size is at most block_bytes_, this also refuses a write that crosses into the next
  // block.
  if (from + size > slot.size) {
    return false;  // beyond the bytes it holds (or into the next block)
  }
  std::memcpy(slot.bytes.get() + from, data, size);
  // Only a clean slot is added, so each appears once in dirty_slots_ and the room reserved in
  // TakeSlot is enough.
  if (!IsDirty(index)) {
    dirty_slots_.push_back(index);
    slot.dirty_from = from;
    slot.dirty_to = from + size;
  } else {
    // One range covers all changes: [100, 200) and [500, 600) become [100, 600). The bytes between
    // are written again unchanged.
    slot.dirty_from = std::min(slot.dirty_from, from);
    slot.dirty_to = std::max(slot.dirty_to, from + size);
  }
  return true;
}

void DbfPageCache::Clear() {
  dirty_slots_.clear();
  free_.clear();
  for (size_t index = 0; index < slots_.size(); ++index) {
    Slot& slot = slots_[index];
    slot.in_use = false;
    slot.recent = false;
    slot.size = 0;
    // A range left over here would make IsDirty true for a slot no longer in dirty_slots_, which
    // WriteDirty would then never clean.
    slot.dirty_from = slot.dirty_to = 0;
    free_.push_back(static_cast<int32_t>(index));
  }
  slot_of_block_.clear();
  slots_in_use_ = 0;
  last_record_ = 0;
  last_records_ = 0;
  loading_ = kNone;
  recent_miss_count_ = 0;
}

void DbfPageCache::Release() {
  // Needs slots_ still filled and block_bytes_ unchanged since they were allocated; a repeated
  // call subtracts 0. Changed bytes are dropped, not written, so WriteDirty has to come first.
  all_block_bytes.fetch_sub(slots_.size() * block_bytes_, std::memory_order_relaxed);
  slots_.clear();
  free_.clear();
  dirty_slots_.clear();
  slot_of_block_.clear();
  slots_in_use_ = 0;
  hand_ = 0;
  last_record_ = 0;
  last_records_ = 0;
  loading_ = kNone;
  recent_miss_count_ = 0;
}

}  // namespace xbase
