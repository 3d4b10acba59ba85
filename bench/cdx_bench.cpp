// Speed of one compound index tag of 1,000,000 keys of 24 bytes:
//   - building it (sort and pack) beside std::sort of the same keys plus
//     writing them to a file: target within 2x;
//   - random seeks with the tree cached: target at least 1,000,000 a second;
//   - random insertions and removals in exclusive use: target at least
//     200,000 a second each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "xbase/cdx_builder.h"
#include "xbase/cdx_page_codec.h"
#include "xbase/cdx_tag.h"
#include "xbase/file.h"
#include "xbase/page_cache.h"

namespace {

constexpr int kKeyLength = 24;
constexpr size_t kKeys = 1000000;
constexpr uint32_t kTagHeader = xbase::kCdxHeaderSize;
const xbase::CdxKeyFormat kFormat{kKeyLength, ' '};

// Named for this process: two runs at once must not share a file.
std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name))
      .string();
}

// Random keys of printable bytes with trailing blanks of varying length,
// record numbers 1..n in random order against them.
const xbase::CdxEntries& RandomEntries() {
  static const xbase::CdxEntries entries = [] {
    xbase::CdxEntries e;
    e.key_length = kKeyLength;
    std::mt19937 random(42);
    std::vector<uint8_t> key(kKeyLength);
    for (size_t i = 0; i < kKeys; ++i) {
      const size_t used = 12 + random() % 13;
      for (size_t b = 0; b < kKeyLength; ++b) {
        key[b] = b < used ? static_cast<uint8_t>('0' + random() % 75) : ' ';
      }
      e.Add(key.data(), static_cast<uint32_t>(i + 1));
    }
    return e;
  }();
  return entries;
}

// A page cache on a new file holding one tag header.
std::unique_ptr<xbase::PageCache> NewIndexFile(const std::string& path) {
  xbase::File file;
  file.Create(path, xbase::ShareMode::kExclusive);
  auto cache = std::make_unique<xbase::PageCache>();
  std::string error;
  cache->AttachNew(std::move(file), &error);
  cache->AllocateRun(2);  // the tag's header pages
  return cache;
}

void PutTagHeader(xbase::PageCache* cache, uint32_t root) {
  xbase::CdxHeader header;
  header.root = root;
  header.key_length = kKeyLength;
  header.key_expression = "NAME+CODE";
  cache->PutHeader(kTagHeader, header);
}

// Builds the tag of `entries` into a new file.
std::unique_ptr<xbase::PageCache> BuildTag(const std::string& path,
                                           const xbase::CdxEntries& entries) {
  auto cache = NewIndexFile(path);
  xbase::CdxEntries sorted = entries;
  xbase::SortCdxEntries(&sorted);
  uint32_t root = 0;
  std::string error;
  if (!xbase::BuildCdxTree(cache.get(), kFormat, sorted, &root, &error))
    return nullptr;
  PutTagHeader(cache.get(), root);
  cache->directory().root = root;
  cache->WriteBack(&error);
  return cache;
}

void BM_BuildTag(benchmark::State& state) {
  const std::string path = BenchPath("cdx_bench_build.cdx");
  for (auto _ : state) {
    auto cache = BuildTag(path, RandomEntries());
    if (cache == nullptr)
      state.SkipWithError("build failed");
    benchmark::DoNotOptimize(cache->end());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  std::filesystem::remove(path);
}
BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline of the build: std::sort of the same (key, record) pairs as
// fixed-size records, then writing them all to a file.
void BM_StdSortAndWrite(benchmark::State& state) {
  using Record = std::array<uint8_t, kKeyLength + 4>;
  const xbase::CdxEntries& entries = RandomEntries();
  const std::string path = BenchPath("cdx_bench_sort.bin");
  for (auto _ : state) {
    std::vector<Record> records(kKeys);
    for (size_t i = 0; i < kKeys; ++i) {
      std::memcpy(records[i].data(), entries.key(i), kKeyLength);
      std::memcpy(records[i].data() + kKeyLength, &entries.records[i], 4);
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
      const int c = std::memcmp(a.data(), b.data(), kKeyLength);
      if (c != 0)
        return c < 0;
      uint32_t ra, rb;
      std::memcpy(&ra, a.data() + kKeyLength, 4);
      std::memcpy(&rb, b.data() + kKeyLength, 4);
      return ra < rb;
    });
    xbase::File file;
    file.Create(path, xbase::ShareMode::kExclusive);
    file.WriteAt(0, records.data(), records.size() * sizeof(Record));
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  std::filesystem::remove(path);
}
BENCHMARK(BM_StdSortAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekCached(benchmark::State& state) {
  const std::string path = BenchPath("cdx_bench_seek.cdx");
  const xbase::CdxEntries& entries = RandomEntries();
  auto cache = BuildTag(path, entries);
  xbase::CdxTag tag(cache.get(), "BENCH", kTagHeader, kFormat);
  tag.Load();
  for (size_t i = 0; i < kKeys; i += 7)
    tag.Seek(entries.key(i), kKeyLength);  // warm the cache
  std::mt19937 random(7);
  size_t found = 0;
  for (auto _ : state) {
    const size_t i = random() % kKeys;
    found += tag.Seek(entries.key(i), kKeyLength) == xbase::CdxSeekResult::kFound;
  }
  if (found != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SeekCached)->Iterations(2000000);

// Inserts the keys one at a time, in random order, into an empty tag;
// then removes them all in another random order.
void BM_InsertThenRemove(benchmark::State& state) {
  const std::string path = BenchPath("cdx_bench_change.cdx");
  const xbase::CdxEntries& entries = RandomEntries();
  const bool removing = state.range(0) == 1;
  std::vector<size_t> order(kKeys);
  for (size_t i = 0; i < kKeys; ++i)
    order[i] = i;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = NewIndexFile(path);
    std::string error;
    uint32_t root = 0;
    xbase::CdxNode* leaf = cache->NewNode(kTagHeader, kFormat,
                                          xbase::kCdxNodeRoot | xbase::kCdxNodeLeaf, &root, &error);
    benchmark::DoNotOptimize(leaf);
    PutTagHeader(cache.get(), root);
    xbase::CdxTag tag(cache.get(), "BENCH", kTagHeader, kFormat);
    tag.Load();
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    if (!removing)
      state.ResumeTiming();
    for (size_t i : order) {
      if (tag.Add(entries.key(i), entries.records[i]) != xbase::CdxChangeResult::kDone) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (removing) {
      std::shuffle(order.begin(), order.end(), std::mt19937(2));
      state.ResumeTiming();
      for (size_t i : order) {
        if (tag.Remove(entries.key(i), entries.records[i]) != xbase::CdxChangeResult::kDone) {
          state.SkipWithError("remove failed");
          break;
        }
      }
    }
    cache->WriteBack(&error);  // exclusive use: the changed pages go out once
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
  std::filesystem::remove(path);
}
BENCHMARK(BM_InsertThenRemove)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("remove")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
