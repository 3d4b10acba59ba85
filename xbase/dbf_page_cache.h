// The page cache of one data file: blocks of whole records kept in memory,
// so that records read in any order (an index order, say) cost a copy, not
// a system call, once their block has been read.
//
// It is used only while no other program can change the file (exclusive
// use, or shared use while the table is frozen); DbfFile decides that, does
// the reading and writing, and clears the cache when others may write.
//
// Layout. Block k holds records k * records_per_block() + 1 onwards, as
// they lie in the file from the first record's offset on; a block may hold
// fewer records than it has room for (the end of the table). Every write of
// the data file is passed to Write, so that cached bytes always equal what
// the file holds, buffered writes included.
//
// Write-back. While the data file buffers its writes, a write that lies
// within the bytes of one cached block only changes the block, which is then
// dirty until WriteDirty hands its changed bytes to the file. Dirty blocks
// are never pushed out or forgotten: when every block is dirty, or the
// block to be read again is, Prepare refuses and the file writes them out
// first.
//
// Size. The cache keeps at most limit() bytes of blocks (never fewer than
// one block) and then re-uses the least recently read. The caches of every
// data file of the process together keep within shared_limit(): a cache
// grows only into what the others leave, so that many open at once cannot
// multiply the room. Both rooms are kDefaultLimit and kSharedLimit unless
// the program sets others (SetRooms). A pass in record order (a record of
// the next block read right after one of the block before, records skipped
// or not) re-uses the block it leaves instead of keeping it, so that a scan
// of a large table neither pushes the blocks of other reads out nor costs
// fresh memory per block.
//
// Admission. Once the cache is full, a block is read into it only when its
// records are read again soon (a block missed twice within the last
// kRecentMisses misses) or by a pass in record order; any other record is
// read alone by the data file. A walk in random order over a table many
// times the cache's size then costs a read of one record a step, not of a
// whole block that would be pushed out before its next use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace xbase {

class DbfPageCache {
 public:
  // The room of a block, before rounding down to whole records.
  static constexpr size_t kBlockBytes = 64 * 1024;
  // Bounded in bytes whatever the table's size, so that memory stays flat
  // however large a table grows, and large enough for a table of a million
  // records read in index order to be read from memory after its first pass.
  static constexpr size_t kDefaultLimit = size_t{64} * 1024 * 1024;
  // The room of every cache of the process together: two tables in use at
  // their own bound, however many are open.
  static constexpr size_t kSharedLimit = 2 * kDefaultLimit;
  // Sets the rooms for the rest of the process, for a program that must keep
  // its memory lower: `per_file` for each cache configured from now on, and
  // `all` for every cache together (each keeps to it from its next block).
  static void SetRooms(size_t per_file, size_t all);
  static size_t default_limit();
  static size_t shared_limit();
  // The misses remembered for admission.
  static constexpr size_t kRecentMisses = 8;

  DbfPageCache() = default;
  ~DbfPageCache();
  DbfPageCache(const DbfPageCache&) = delete;
  DbfPageCache& operator=(const DbfPageCache&) = delete;
  // Bytes of blocks held by every cache of the process.
  static size_t cached_by_all();

  // Lays out blocks for records of `record_length` bytes from file offset
  // `first_record_offset`, and forgets every block.
  void Configure(uint64_t first_record_offset, uint16_t record_length);
  // At most `bytes` of blocks; blocks beyond it are forgotten now.
  void SetLimit(size_t bytes);
  size_t limit() const { return limit_; }

  uint32_t records_per_block() const { return records_per_block_; }
  // The bytes cached now.
  size_t cached_bytes() const { return slots_in_use_ * block_bytes_; }

  // The bytes of record n (from 1) when a cached block holds the whole
  // record; null otherwise.
  const char* Find(uint32_t n) {
    const uint32_t in_last = n - last_first_;  // wraps for records before it
    if (in_last < last_records_) {
      slots_[static_cast<size_t>(last_slot_)].recent = true;
      last_record_ = n;
      return last_bytes_ + static_cast<size_t>(in_last) * record_length_;
    }
    return FindInBlocks(n);
  }
  // Whether the block of record n, which Find did not find, is to be read
  // into the cache (Prepare); false: the caller reads the record alone. The
  // miss counts towards the next answer.
  bool Admit(uint32_t n);
  // As Find, but without counting as a read (nothing changes): for a hint
  // to fetch the bytes into the processor's cache ahead of their read.
  const char* Peek(uint32_t n) const;

  // Where to read the block of record n: `size` bytes at file offset
  // `offset`, into `data`. The block then counts as not cached until
  // Loaded says how many bytes arrived.
  struct Load {
    char* data = nullptr;
    uint64_t offset = 0;
    size_t size = 0;
  };
  // `records_in_table` bounds the read to the table's last record. No
  // data (null) when dirty blocks must be written out first.
  Load Prepare(uint32_t n, uint32_t records_in_table);
  // The block last prepared now holds `size` bytes from its start (0:
  // nothing read; it stays uncached).
  void Loaded(size_t size);

  // Bytes written to the file at `offset`: cached blocks they overlap take
  // them (as far as they hold bytes; a block never holds a gap).
  void Write(uint64_t offset, const char* data, size_t size);
  // Bytes to be written at `offset` taken by the cache alone: true when
  // they lie within the bytes one cached block holds, which then is dirty;
  // false (nothing changed) otherwise.
  bool WriteBack(uint64_t offset, const char* data, size_t size);
  bool dirty() const { return !dirty_slots_.empty(); }
  // Hands the changed bytes of every dirty block, in file order, to
  // `write(offset, data, size)` (a bool function) and marks the blocks
  // clean; stops at the first failing write.
  template <typename Sink>
  bool WriteDirty(Sink&& write);
  // Forgets every block (the memory is kept for re-use, up to the limit).
  // Dirty blocks must have been written out.
  void Clear();
  // Forgets every block and frees the memory.
  void Release();

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    uint32_t block = 0;
    size_t size = 0;      // bytes held from the block's start
    bool in_use = false;  // holds `block`
    bool recent = false;  // read since the clock hand last passed
    // Changed bytes not yet in the file: [dirty_from, dirty_to) from the
    // block's start; empty when clean.
    size_t dirty_from = 0;
    size_t dirty_to = 0;
  };
  static constexpr int32_t kNone = -1;

  const char* FindInBlocks(uint32_t n);
  // Record n lies in the block after that of the last record read, beyond
  // it: a pass in record order (also one that skips records) goes on.
  bool MovesOn(uint32_t n) const;
  size_t SlotLimit() const;
  int32_t TakeSlot(uint32_t block, bool movingOn);
  void Forget(int32_t slot);
  bool IsDirty(int32_t slot) const;
  void SortDirtyByBlock();
  uint64_t BlockOffset(uint32_t block) const {
    return first_record_offset_ + static_cast<uint64_t>(block) * block_bytes_;
  }

  uint64_t first_record_offset_ = 0;
  uint16_t record_length_ = 1;
  uint32_t records_per_block_ = 1;
  size_t block_bytes_ = 1;
  size_t limit_ = default_limit();

  std::vector<Slot> slots_;
  std::vector<int32_t> slot_of_block_;  // by block number; kNone when not cached
  std::vector<int32_t> free_;           // slots holding no block, memory kept
  std::vector<int32_t> dirty_slots_;    // slots with changed bytes
  size_t slots_in_use_ = 0;
  size_t hand_ = 0;  // the clock hand over slots_
  // The last record found, to tell a pass in record order, and the slot it lay
  // in, records [last_first_, +last_records_) there, found without a
  // division (last_records_ 0: none).
  uint32_t last_record_ = 0;
  int32_t last_slot_ = kNone;
  uint32_t last_first_ = 0;
  uint32_t last_records_ = 0;
  const char* last_bytes_ = nullptr;
  // The slot being loaded between Prepare and Loaded.
  int32_t loading_ = kNone;
  // The blocks of the last misses not admitted, oldest overwritten first.
  uint32_t recent_misses_[kRecentMisses] = {};
  size_t recent_miss_count_ = 0;
};

template <typename Sink>
bool DbfPageCache::WriteDirty(Sink&& write) {
  SortDirtyByBlock();  // in place: writing out never allocates
  bool ok = true;
  for (int32_t index : dirty_slots_) {
    Slot& slot = slots_[static_cast<size_t>(index)];
    ok = ok && write(BlockOffset(slot.block) + slot.dirty_from, slot.bytes.get() + slot.dirty_from,
                     slot.dirty_to - slot.dirty_from);
    if (ok) {
      slot.dirty_from = slot.dirty_to = 0;
    }
  }
  std::erase_if(dirty_slots_, [this](int32_t index) { return !IsDirty(index); });
  return ok;
}

}  // namespace xbase
