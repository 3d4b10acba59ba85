#include "xbase/cdx_key_sorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/parallel_tasks.h"
#include "xbase/byte_order.h"

namespace xbase {

namespace {

constexpr size_t kRecordBytes = 4;
// Room for one entry of the longest key, and no more than a sort needs.
constexpr size_t kMinChunkBytes = 4096;
constexpr size_t kMaxChunkBytes = 64 * 1024;
constexpr size_t kMaxReadBuffer = 1024 * 1024;

uint64_t PrefixOf(const uint8_t* entry, size_t width) {
  uint64_t prefix = 0;
  for (size_t b = 0; b < 8; ++b)
    prefix = (prefix << 8) | (b < width ? entry[b] : 0);
  return prefix;
}

std::string SystemError(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// The temporary file of the runs, written at its end and read anywhere.
class CdxKeySorter::SpillFile {
 public:
  ~SpillFile() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  bool Open(const std::string& directory, std::string* error) {
#ifdef O_TMPFILE
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      return true;
#endif
    // A file system without unnamed files: a fresh name, dropped at once.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string path = directory + "/.sort-" + std::to_string(::getpid()) + "-" +
                               std::to_string(serial.fetch_add(1)) + ".tmp";
      fd_ = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        ::unlink(path.c_str());
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (fd_ < 0) {
      *error = SystemError(("cannot create a sort file in " + directory).c_str());
      return false;
    }
    return true;
  }

  uint64_t size() const {
    return size_;
  }

  bool Append(const uint8_t* data, size_t size, std::string* error) {
    while (size > 0) {
      const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(size_));
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0) {
        if (written == 0)
          errno = ENOSPC;
        *error = SystemError("cannot write the sort file");
        return false;
      }
      data += written;
      size -= static_cast<size_t>(written);
      size_ += static_cast<uint64_t>(written);
    }
    return true;
  }

  bool ReadAt(uint64_t offset, uint8_t* data, size_t size, std::string* error) const {
    while (size > 0) {
      const ssize_t got = ::pread(fd_, data, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        if (got == 0)
          errno = EIO;
        *error = SystemError("cannot read the sort file");
        return false;
      }
      data += got;
      size -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// One tag's entries: its runs on disk merged with the entries kept in
// memory (those added one by one, and the parts kept).
class CdxKeySorter::MergeStream : public CdxEntryStream {
 public:
  MergeStream(const Tag& tag, const SpillFile* file, size_t buffer_budget)
      : tag_(tag), file_(file), width_(tag.width), key_length_(tag.width - kRecordBytes) {
    const size_t runs = tag.runs.size();
    size_t buffer = runs == 0 ? 0 : buffer_budget / runs;
    buffer = std::clamp(buffer, kMinChunkBytes, kMaxReadBuffer);
    entries_per_read_ = std::max<size_t>(1, buffer / tag.width);
    sources_.resize(runs + tag.pieces.size() + 1);
    for (size_t r = 0; r < runs; ++r) {
      Source& s = sources_[r];
      s.next = tag.runs[r].offset;
      s.left = tag.runs[r].count;
      s.buffer.resize(entries_per_read_ * tag.width);
    }
    for (size_t p = 0; p < tag.pieces.size(); ++p) {
      Source& s = sources_[runs + p];
      s.kind = Source::kPiece;
      s.piece = &tag.pieces[p];
    }
    sources_.back().kind = Source::kAdded;
    for (size_t s = 0; s < sources_.size(); ++s) {
      if (Advance(sources_[s]))
        heap_.push_back(s);
      if (!error_.empty())
        return;
    }
    std::make_heap(heap_.begin(), heap_.end(), Later{this});
  }

  bool Next(const uint8_t** key, uint32_t* record) override {
    if (!error_.empty())
      return false;
    if (returned_ && streak_ > 0) {
      // Within a streak: held in memory, and before every other source's.
      --streak_;
      Advance(sources_[heap_.front()]);
      look_ahead_ = streak_ == 0;
    } else if (returned_) {
      const size_t top = heap_.front();
      if (!Advance(sources_[top])) {
        if (!error_.empty())
          return false;
        heap_.front() = heap_.back();
        heap_.pop_back();
      }
      SiftDownTop();
      if (!heap_.empty() && (look_ahead_ || heap_.front() != top))
        streak_ = Streak();
      look_ahead_ = false;
    } else if (!heap_.empty()) {
      streak_ = Streak();
    }
    if (heap_.empty()) {
      returned_ = false;
      return false;
    }
    returned_ = true;
    const uint8_t* entry = sources_[heap_.front()].current;
    *key = entry;
    *record = ReadBe32(entry + key_length_);
    return true;
  }

  const std::string& error() const override { return error_; }

 private:
  struct Source {
    enum Kind { kRun, kPiece, kAdded };
    Kind kind = kRun;
    const std::vector<uint8_t>* piece = nullptr;
    size_t memory_at = 0;  // kPiece: byte offset; kAdded: entry number
    uint64_t next = 0;     // file offset of the next read
    uint64_t left = 0;     // entries not yet read
    std::vector<uint8_t> buffer;
    size_t buffered = 0;
    size_t at = 0;
    const uint8_t* current = nullptr;
  };
  // Heap order: the source whose entry comes first on top.
  struct Later {
    const MergeStream* stream;
    bool operator()(size_t a, size_t b) const {
      return std::memcmp(stream->sources_[a].current, stream->sources_[b].current, stream->width_) >
             0;
    }
  };

  // How many entries after its current one the source on top gives before
  // any other source's, as far as it holds them in memory: all of them when
  // the last of them comes first (a table in key order gives its parts one
  // after the other), otherwise none, and each is compared as it comes.
  size_t Streak() const {
    const Source& top = sources_[heap_.front()];
    size_t left = 0;
    const uint8_t* last = nullptr;
    switch (top.kind) {
      case Source::kAdded:
        left = tag_.sorted.size() - top.memory_at;
        last = left > 0 ? tag_.sorted.back().entry : nullptr;
        break;
      case Source::kPiece:
        left = (top.piece->size() - top.memory_at) / width_;
        last = top.piece->data() + top.piece->size() - width_;
        break;
      case Source::kRun:
        left = top.buffered - top.at;
        last = top.buffer.data() + (top.buffered - 1) * width_;
        break;
    }
    if (left == 0 || heap_.size() == 1)
      return left;
    size_t runner_up = 1;
    if (heap_.size() > 2 && Later{this}(heap_[1], heap_[2]))
      runner_up = 2;
    return std::memcmp(last, sources_[heap_[runner_up]].current, width_) < 0 ? left : 0;
  }

  void SiftDownTop() {
    const Later later{this};
    const size_t count = heap_.size();
    size_t at = 0;
    for (;;) {
      size_t first = 2 * at + 1;
      if (first >= count)
        return;
      if (first + 1 < count && later(heap_[first], heap_[first + 1]))
        ++first;
      if (!later(heap_[at], heap_[first]))
        return;
      std::swap(heap_[at], heap_[first]);
      at = first;
    }
  }

  // Moves the source to its next entry; false at its end or on a failure.
  bool Advance(Source& s) {
    switch (s.kind) {
      case Source::kAdded:
        if (s.memory_at == tag_.sorted.size())
          return false;
        s.current = tag_.sorted[s.memory_at++].entry;
        return true;
      case Source::kPiece:
        if (s.memory_at == s.piece->size())
          return false;
        s.current = s.piece->data() + s.memory_at;
        s.memory_at += width_;
        return true;
      case Source::kRun:
        break;
    }
    if (s.at == s.buffered) {
      if (s.left == 0)
        return false;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(s.left, entries_per_read_));
      if (!file_->ReadAt(s.next, s.buffer.data(), take * tag_.width, &error_))
        return false;
      s.next += take * tag_.width;
      s.left -= take;
      s.buffered = take;
      s.at = 0;
    }
    s.current = s.buffer.data() + s.at * tag_.width;
    ++s.at;
    return true;
  }

  const Tag& tag_;
  const SpillFile* file_;
  size_t width_;
  size_t key_length_;
  size_t entries_per_read_ = 1;
  std::vector<Source> sources_;
  std::vector<size_t> heap_;
  size_t streak_ = 0;        // entries the top gives next without a comparison
  bool look_ahead_ = false;  // a streak just ended: look for the next one
  bool returned_ = false;
  std::string error_;
};

CdxKeySorter::CdxKeySorter(const std::vector<int>& key_lengths, std::string spill_directory,
                           size_t memory_limit)
    : spill_directory_(std::move(spill_directory)),
      // A quarter stays for the read buffers of the merge.
      collect_limit_(memory_limit - memory_limit / 4),
      merge_limit_(memory_limit / 4) {
  const size_t chunk_bytes = std::clamp(collect_limit_ / 16, kMinChunkBytes, kMaxChunkBytes);
  tags_.resize(key_lengths.size());
  size_t widest = 1;
  size_t part_bytes_per_record = 0;
  for (size_t t = 0; t < key_lengths.size(); ++t) {
    tags_[t].width = static_cast<size_t>(key_lengths[t]) + kRecordBytes;
    tags_[t].per_chunk = std::max<size_t>(1, chunk_bytes / tags_[t].width);
    widest = std::max(widest, tags_[t].width);
    // A part's entries, their sort items and their sorted copy.
    part_bytes_per_record += 2 * tags_[t].width + sizeof(Item);
  }
  // A quarter of the collecting share for the parts collected at once, the
  // rest for the parts kept. A part is never smaller than a chunk's worth
  // of its widest entries, so that a tiny bound does not make runs of a
  // few entries each.
  keep_limit_ = collect_limit_ - collect_limit_ / 4;
  const size_t part_budget = collect_limit_ / 4 / TaskThreads();
  const size_t fewest = std::max<size_t>(1, kMinChunkBytes / widest);
  const size_t records =
      part_bytes_per_record == 0 ? fewest : std::max(fewest, part_budget / part_bytes_per_record);
  part_records_ = static_cast<uint32_t>(std::min<size_t>(records, UINT32_MAX));
}

CdxKeySorter::~CdxKeySorter() = default;

bool CdxKeySorter::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

size_t CdxKeySorter::MemoryUsed() const {
  size_t used = 0;
  for (const Tag& tag : tags_)
    used += tag.chunks.size() * tag.per_chunk * tag.width + tag.in_memory * sizeof(Item);
  return used;
}

bool CdxKeySorter::Add(size_t t, const uint8_t* key, uint32_t record) {
  if (!error_.empty())
    return false;
  Tag& tag = tags_[t];
  if (tag.in_memory == tag.chunks.size() * tag.per_chunk) {
    // A new chunk: first make room for it when the bound is reached.
    const size_t need = tag.per_chunk * tag.width + tag.per_chunk * sizeof(Item);
    while (MemoryUsed() + need > collect_limit_ && chunks_ > 0) {
      if (!SpillLargest())
        return false;
    }
    tag.chunks.push_back(std::make_unique<uint8_t[]>(tag.per_chunk * tag.width));
    ++chunks_;
  }
  uint8_t* entry =
      tag.chunks[tag.in_memory / tag.per_chunk].get() + (tag.in_memory % tag.per_chunk) * tag.width;
  const size_t key_length = tag.width - kRecordBytes;
  std::memcpy(entry, key, key_length);
  WriteBe32(entry + key_length, record);
  ++tag.in_memory;
  ++tag.count;
  return true;
}

bool CdxKeySorter::SpillLargest() {
  Tag* largest = nullptr;
  for (Tag& tag : tags_) {
    if (!tag.chunks.empty() &&
        (largest == nullptr || tag.chunks.size() * tag.per_chunk * tag.width >
                                   largest->chunks.size() * largest->per_chunk * largest->width)) {
      largest = &tag;
    }
  }
  return largest == nullptr || Spill(*largest);
}

namespace {

// Entry order: most comparisons end on the prefix, one integer compare.
struct ItemOrder {
  size_t width;
  template <typename ItemType>
  bool operator()(const ItemType& a, const ItemType& b) const {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    return width > 8 && std::memcmp(a.entry + 8, b.entry + 8, width - 8) < 0;
  }
};

}  // namespace

std::vector<CdxKeySorter::Item> CdxKeySorter::SortInMemory(const Tag& tag) {
  std::vector<Item> items(tag.in_memory);
  for (size_t i = 0; i < tag.in_memory; ++i) {
    const uint8_t* entry = tag.chunks[i / tag.per_chunk].get() + (i % tag.per_chunk) * tag.width;
    items[i] = {PrefixOf(entry, tag.width), entry};
  }
  std::sort(items.begin(), items.end(), ItemOrder{tag.width});
  return items;
}

std::vector<CdxKeySorter::Item> CdxKeySorter::SortEntries(const uint8_t* entries, size_t count,
                                                          size_t width) {
  std::vector<Item> items(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + i * width;
    items[i] = {PrefixOf(entry, width), entry};
  }
  std::sort(items.begin(), items.end(), ItemOrder{width});
  return items;
}

bool CdxKeySorter::OpenSpillFile() {
  if (spill_ != nullptr)
    return true;
  auto file = std::make_unique<SpillFile>();
  std::string why;
  if (!file->Open(spill_directory_, &why))
    return Fail(why);
  spill_ = std::move(file);
  return true;
}

bool CdxKeySorter::Spill(Tag& tag) {
  if (!OpenSpillFile())
    return false;
  const std::vector<Item> items = SortInMemory(tag);
  Run run{spill_->size(), items.size()};
  std::vector<uint8_t> out;
  out.reserve(tag.per_chunk * tag.width);
  std::string why;
  for (const Item& item : items) {
    out.insert(out.end(), item.entry, item.entry + tag.width);
    if (out.size() + tag.width > out.capacity()) {
      if (!spill_->Append(out.data(), out.size(), &why))
        return Fail(why);
      out.clear();
    }
  }
  if (!out.empty() && !spill_->Append(out.data(), out.size(), &why))
    return Fail(why);
  tag.runs.push_back(run);
  chunks_ -= tag.chunks.size();
  tag.chunks.clear();
  tag.in_memory = 0;
  return true;
}

CdxKeySorter::Part::Part(const std::vector<size_t>& widths, uint32_t records)
    : widths_(widths), entries_(widths.size()) {
  // Room for every record: the part never grows past what the bound counts.
  for (size_t t = 0; t < widths_.size(); ++t)
    entries_[t].reserve(static_cast<size_t>(records) * widths_[t]);
}

void CdxKeySorter::Part::Add(size_t tag, const uint8_t* key, uint32_t record) {
  std::vector<uint8_t>& entries = entries_[tag];
  const size_t key_length = widths_[tag] - kRecordBytes;
  const size_t at = entries.size();
  entries.resize(at + widths_[tag]);
  std::memcpy(entries.data() + at, key, key_length);
  WriteBe32(entries.data() + at + key_length, record);
}

std::unique_ptr<CdxKeySorter::Part> CdxKeySorter::NewPart(uint32_t records) const {
  std::vector<size_t> widths;
  for (const Tag& tag : tags_)
    widths.push_back(tag.width);
  return std::unique_ptr<Part>(new Part(widths, std::min(records, part_records_)));
}

bool CdxKeySorter::Take(std::unique_ptr<Part> part) {
  // Sorted outside the lock, each tag's entries into one piece in order. A
  // part that came in order (a table in key order) is its own piece.
  size_t bytes = 0;
  for (size_t t = 0; t < tags_.size(); ++t) {
    std::vector<uint8_t>& entries = part->entries_[t];
    const size_t width = tags_[t].width;
    const size_t count = entries.size() / width;
    // Entries order as their bytes do (the record number big-endian last).
    bool in_order = true;
    for (size_t i = 1; i < count && in_order; ++i) {
      const uint8_t* previous = entries.data() + (i - 1) * width;
      in_order = std::memcmp(previous, previous + width, width) < 0;
    }
    if (!in_order) {
      const std::vector<Item> items = SortEntries(entries.data(), count, width);
      std::vector<uint8_t> sorted(entries.size());
      for (size_t i = 0; i < count; ++i)
        std::memcpy(sorted.data() + i * width, items[i].entry, width);
      entries.swap(sorted);
    }
    entries.shrink_to_fit();
    bytes += entries.size();
  }
  const std::lock_guard<std::mutex> hold(taking_);
  if (!error_.empty())
    return false;
  const bool keep = kept_bytes_ + bytes <= keep_limit_;
  if (keep)
    kept_bytes_ += bytes;
  for (size_t t = 0; t < tags_.size(); ++t) {
    Tag& tag = tags_[t];
    std::vector<uint8_t>& entries = part->entries_[t];
    if (entries.empty())
      continue;
    const size_t count = entries.size() / tag.width;
    tag.count += count;
    if (keep) {
      tag.pieces.push_back(std::move(entries));
      continue;
    }
    if (!OpenSpillFile())
      return false;
    std::string why;
    const Run run{spill_->size(), count};
    if (!spill_->Append(entries.data(), entries.size(), &why))
      return Fail(why);
    tag.runs.push_back(run);
  }
  return true;
}

bool CdxKeySorter::Finish() {
  if (!error_.empty())
    return false;
  for (Tag& tag : tags_)
    tag.sorted = SortInMemory(tag);
  return true;
}

std::unique_ptr<CdxEntryStream> CdxKeySorter::Read(size_t tag) const {
  return std::make_unique<MergeStream>(tags_[tag], spill_.get(), merge_limit_);
}

size_t CdxKeySorter::count(size_t tag) const {
  return static_cast<size_t>(tags_[tag].count);
}

size_t CdxKeySorter::runs(size_t tag) const {
  return tags_[tag].runs.size();
}

size_t CdxKeySorter::total_runs() const {
  size_t runs = 0;
  for (const Tag& tag : tags_)
    runs += tag.runs.size();
  return runs;
}

}  // namespace xbase
