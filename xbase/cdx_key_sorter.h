// Sorting the (key, record number) entries of the tags of one index build
// within a bound on memory.
//
// The entries come in record by record, for any tag in any order. While
// they fit the bound they are kept, and sorted in memory at the end. When
// they outgrow it, the entries of the tag that holds the most are sorted
// and written out as one sorted run to a temporary file in the directory
// of the index being built (so that the build uses the disk of its target,
// not of /tmp); reading a tag back merges its runs with what is still in
// memory. Either way a tag reads back in the same order: by key bytes,
// equal keys by record number, so an index built from many runs is the
// same file as one built in memory.
//
// Entries may also come in parts, each collected by a task of its own
// from one stretch of records (Part, Take): several parts are collected
// side by side, and the bound holds for all of them together: a part holds
// at most part_records() records, as many as the sorter's bound allows
// for one of TaskThreads() parts at once, and a part taken is kept sorted
// in memory while the kept parts fit their share of the bound, or is
// written out as one more sorted run. Since every entry has its place in
// one order (records are distinct), the tag reads back the same however
// its entries were split into parts.
//
// The temporary file has no name in the directory (or loses it as soon as
// it is opened), so it goes away with the sorter on every path: success,
// failure and a killed process alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xbase/cdx_builder.h"

namespace xbase {

class CdxKeySorter {
 public:
  // About as much as the index build of a large table may keep in memory.
  static constexpr size_t kDefaultMemoryLimit = size_t{16} << 20;

  // One tag per key length; `spill_directory` is where runs go once the
  // entries take more than `memory_limit` bytes.
  CdxKeySorter(const std::vector<int>& key_lengths, std::string spill_directory,
               size_t memory_limit = kDefaultMemoryLimit);
  ~CdxKeySorter();
  CdxKeySorter(const CdxKeySorter&) = delete;
  CdxKeySorter& operator=(const CdxKeySorter&) = delete;

  // Adds an entry of `tag` (key of the tag's key length). False when a run
  // could not be written (error()); the sorter is then of no further use.
  bool Add(size_t tag, const uint8_t* key, uint32_t record);
  // Ends the adding: sorts what is kept in memory. False on a failure.
  bool Finish();

  // The entries of one stretch of records, collected apart from the sorter
  // (by another thread) and handed to it with Take.
  class Part {
   public:
    // Adds an entry of `tag`, as CdxKeySorter::Add.
    void Add(size_t tag, const uint8_t* key, uint32_t record);

   private:
    friend class CdxKeySorter;
    Part(const std::vector<size_t>& widths, uint32_t records);
    std::vector<size_t> widths_;
    std::vector<std::vector<uint8_t>> entries_;  // per tag, as added
  };
  // Records one part may hold within the bound (at least one).
  uint32_t part_records() const { return part_records_; }
  // A part for `records` records (at most part_records()), with room for
  // an entry of every record in every tag.
  std::unique_ptr<Part> NewPart(uint32_t records) const;
  // Sorts the part's entries and keeps them, or writes them out as a run.
  // May be called from several threads at once. False when a run could
  // not be written (error()).
  bool Take(std::unique_ptr<Part> part);

  // The entries of `tag` in order, after Finish; may be read more than once.
  std::unique_ptr<CdxEntryStream> Read(size_t tag) const;

  size_t count(size_t tag) const;
  // Sorted runs of `tag` written to the temporary file so far.
  size_t runs(size_t tag) const;
  // The same over every tag.
  size_t total_runs() const;
  const std::string& error() const { return error_; }

 private:
  struct Run {
    uint64_t offset;  // in the temporary file
    uint64_t count;
  };
  // An entry is its key followed by the record number, big-endian, so that
  // entries order as their bytes do.
  struct Item {
    uint64_t prefix;  // the first eight bytes, as a big-endian number
    const uint8_t* entry;
  };
  struct Tag {
    size_t width = 0;  // key length + 4
    size_t per_chunk = 0;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t in_memory = 0;
    std::vector<Item> sorted;  // after Finish: the entries kept, in order
    // Parts taken and kept in memory: each one's entries in order.
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<Run> runs;
    uint64_t count = 0;
  };
  class SpillFile;
  class MergeStream;

  size_t MemoryUsed() const;
  bool SpillLargest();
  bool Spill(Tag& tag);
  bool OpenSpillFile();
  static std::vector<Item> SortInMemory(const Tag& tag);
  static std::vector<Item> SortEntries(const uint8_t* entries, size_t count, size_t width);
  bool Fail(std::string text);

  std::vector<Tag> tags_;
  std::string spill_directory_;
  size_t collect_limit_;
  size_t merge_limit_;
  size_t chunks_ = 0;  // in memory, over every tag
  // Parts: their share of the bound, and the bytes the kept ones take.
  uint32_t part_records_ = 1;
  size_t keep_limit_ = 0;
  size_t kept_bytes_ = 0;
  std::mutex taking_;  // Take: the kept parts, the runs, the file, error_
  std::unique_ptr<SpillFile> spill_;
  std::string error_;
};

}  // namespace xbase
