#include "xbase/cdx_key_collector.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "runtime/parallel_tasks.h"

namespace xbase {

namespace {

// Records are read a block at a time.
constexpr size_t kReadBytes = size_t{256} << 10;

// One stretch of records, collected by one task.
struct Stretch {
  uint32_t first = 0;
  uint32_t last = 0;
  bool read_failed = false;  // then `failed_at` and `why`
  uint32_t failed_at = 0;
  std::string why;
};

// What the tasks share: the inputs, and where they stopped.
struct Collection {
  const DbfFile* data = nullptr;
  const std::vector<const CdxTag*>* tags = nullptr;
  CdxKeySorter* sorter = nullptr;
  // The first record at which a stretch could not be read: stretches after
  // it have nothing left to tell.
  std::atomic<uint32_t> stopped_at{UINT32_MAX};
  std::atomic<bool> sorter_failed{false};

  bool Stopped(uint32_t record) const { return sorter_failed.load() || stopped_at.load() < record; }
  void StopAt(uint32_t record) {
    uint32_t seen = stopped_at.load();
    while (record < seen && !stopped_at.compare_exchange_weak(seen, record)) {
    }
  }
};

// Reads `size` bytes at `offset` through `fd`; `done` receives the bytes
// read when it fails.
bool ReadBytes(int fd, uint64_t offset, size_t size, char* into, size_t* done, std::string* why) {
  const int outcome = ReadExactlyAt(fd, offset, into, size, done);
  if (outcome != 0)
    *why = outcome < 0 ? "the data file ends before it" : std::strerror(outcome);
  return outcome == 0;
}

void CollectStretch(Collection& collection, Stretch& stretch) {
  if (collection.Stopped(stretch.first))
    return;
  const DbfFile& data = *collection.data;
  const std::vector<const CdxTag*>& tags = *collection.tags;
  const size_t length = data.record_length();
  const auto fail = [&](uint32_t record, std::string why) {
    stretch.read_failed = true;
    stretch.failed_at = record;
    stretch.why = std::move(why);
    collection.StopAt(record);
  };
  const int fd = data.DuplicateDescriptor();
  if (fd < 0) {
    fail(stretch.first, std::strerror(errno));
    return;
  }
  std::unique_ptr<CdxKeySorter::Part> part =
      collection.sorter->NewPart(stretch.last - stretch.first + 1);
  std::vector<char> block(std::max<size_t>(1, kReadBytes / length) * length);
  std::array<uint8_t, kCdxMaxKeyLength> key{};
  for (uint32_t n = stretch.first; n <= stretch.last;) {
    const uint32_t count =
        std::min<uint32_t>(static_cast<uint32_t>(block.size() / length), stretch.last - n + 1);
    const uint64_t offset = data.header_length() + static_cast<uint64_t>(n - 1) * length;
    size_t done = 0;
    std::string why;
    if (!ReadBytes(fd, offset, count * length, block.data(), &done, &why)) {
      fail(n + static_cast<uint32_t>(done / length), why);
      ::close(fd);
      return;
    }
    for (uint32_t i = 0; i < count; ++i, ++n) {
      const auto* record = reinterpret_cast<const uint8_t*>(block.data() + i * length);
      for (size_t t = 0; t < tags.size(); ++t) {
        if (tags[t]->KeyOf(record, key.data()))
          part->Add(t, key.data(), n);
      }
    }
    if (collection.Stopped(n)) {
      ::close(fd);
      return;  // an earlier stretch stopped: what follows is not wanted
    }
  }
  ::close(fd);
  if (!collection.sorter->Take(std::move(part)))
    collection.sorter_failed = true;
}

}  // namespace

bool CollectCdxKeys(DbfFile& data, const std::vector<const CdxTag*>& tags, CdxKeySorter* sorter,
                    std::string* error) {
  // The tasks read the file itself: what this object buffers must be in it.
  if (!data.Flush()) {
    *error = data.error_text();
    return false;
  }
  const uint32_t records = data.record_count();
  const uint32_t per_part = sorter->part_records();
  std::vector<Stretch> stretches;
  for (uint64_t first = 1; first <= records; first += per_part) {
    Stretch stretch;
    stretch.first = static_cast<uint32_t>(first);
    stretch.last = static_cast<uint32_t>(std::min<uint64_t>(first + per_part - 1, records));
    stretches.push_back(stretch);
  }
  Collection collection;
  collection.data = &data;
  collection.tags = &tags;
  collection.sorter = sorter;
  std::vector<std::function<void()>> tasks;
  tasks.reserve(stretches.size());
  for (Stretch& stretch : stretches)
    tasks.push_back([&collection, &stretch] { CollectStretch(collection, stretch); });
  RunTasks(tasks);
  if (collection.sorter_failed) {
    *error = sorter->error();
    return false;
  }
  // As a pass in record order would find it: the first record that could
  // not be read.
  for (const Stretch& stretch : stretches) {
    if (stretch.read_failed) {
      *error = "cannot read record " + std::to_string(stretch.failed_at) + ": " + stretch.why;
      return false;
    }
  }
  return true;
}

}  // namespace xbase
