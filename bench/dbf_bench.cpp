// The data-file layer beside the plain system calls, on a table of
// 1,000,000 records of 200 bytes (about 200 MB):
//   - scanning it record by record through DbfFile (exclusive use, and
//     shared use without a freeze, where every record is read from the file)
//     beside read() of the same file in 64 KiB blocks;
//   - appending the records through DbfFile in exclusive use beside write()
//     of the same bytes in 64 KiB blocks.
// Targets: the exclusive scan within 2x of read(), the append within 3x of
// write(). Files lie in the system's temporary directory (page cache; no
// fsync on either side).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xbase/dbf_file.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr size_t kBlock = 64 * 1024;

const std::vector<xbase::ColumnSpec> kColumns = {
    {"NAME", 'C', 120, 0}, {"CODE", 'C', 20, 0}, {"AMOUNT", 'N', 15, 2}, {"QTY", 'N', 15, 3},
    {"RATE", 'N', 12, 4},  {"DT", 'D', 8, 0},    {"FLAG", 'L', 1, 0},    {"NOTE", 'C', 8, 0},
};  // 199 bytes of columns + the deleted mark = 200

std::string Directory() {
  static std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbf-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return pattern;
  }();
  return dir;
}

std::string Record(uint32_t n) {
  char text[256];
  std::snprintf(text, sizeof text, " %-120.120s%-20u%15.2f%15.3f%12.4f%08u%c%-8s",
                ("record " + std::to_string(n)).c_str(), n % 9973, n * 0.37, n * 0.001, 1.5,
                20000101u + n % 28, n % 2 ? 'T' : 'F', "note");
  return std::string(text, 200);
}

// The same records, laid out once in memory.
const std::vector<std::string>& Records() {
  static std::vector<std::string> records = [] {
    std::vector<std::string> all;
    all.reserve(kRecords);
    for (uint32_t n = 1; n <= kRecords; ++n) {
      all.push_back(Record(n));
    }
    return all;
  }();
  return records;
}

bool AppendAll(const std::string& path) {
  xbase::DbfFile table;
  if (table.Create(path, kColumns, false, xbase::ShareMode::kExclusive) !=
      xbase::OpenStatus::kOpened) {
    return false;
  }
  for (const std::string& record : Records()) {
    if (!table.AppendRecord({record.data(), record.size()})) {
      return false;
    }
  }
  return table.Close();
}

// The scanned table, written once through the layer.
const std::string& ScanTable() {
  static std::string path = [] {
    std::string p = Directory() + "/SCAN.DBF";
    if (!AppendAll(p)) {
      std::fprintf(stderr, "cannot build %s\n", p.c_str());
      std::exit(1);
    }
    return p;
  }();
  return path;
}

void ScanThroughLayer(benchmark::State& state, xbase::ShareMode mode) {
  const std::string& path = ScanTable();
  std::vector<char> buffer(200);
  for (auto _ : state) {
    xbase::DbfFile table;
    if (table.Open(path, mode) != xbase::OpenStatus::kOpened) {
      state.SkipWithError("cannot open the table");
      return;
    }
    uint64_t live = 0;
    for (uint32_t n = 1; n <= table.record_count(); ++n) {
      if (table.ReadRecord(n, buffer) != xbase::ReadStatus::kOk) {
        state.SkipWithError("read failed");
        return;
      }
      live += !xbase::DbfFile::IsDeleted(buffer);
    }
    benchmark::DoNotOptimize(live);
    if (live != kRecords) {
      state.SkipWithError("wrong record count");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 200);
}

void BM_ScanDbfExclusive(benchmark::State& state) {
  ScanThroughLayer(state, xbase::ShareMode::kExclusive);
}

void BM_ScanDbfSharedUnfrozen(benchmark::State& state) {
  ScanThroughLayer(state, xbase::ShareMode::kShared);
}

void BM_ScanRead64K(benchmark::State& state) {
  const std::string& path = ScanTable();
  std::vector<char> block(kBlock);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    uint64_t sum = 0;
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
      sum += static_cast<unsigned char>(block[0]) + static_cast<size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 200);
}

void BM_AppendDbfExclusive(benchmark::State& state) {
  Records();
  std::string path = Directory() + "/APPEND.DBF";
  for (auto _ : state) {
    if (!AppendAll(path)) {
      state.SkipWithError("append failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 200);
}

void BM_WriteFile64K(benchmark::State& state) {
  const std::vector<std::string>& records = Records();
  std::string path = Directory() + "/WRITE.DBF";
  std::vector<char> block;
  block.reserve(kBlock + 200);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    block.assign(289, '\0');  // a header's worth of bytes
    for (const std::string& record : records) {
      block.insert(block.end(), record.begin(), record.end());
      if (block.size() >= kBlock) {
        if (write(fd, block.data(), block.size()) < 0) {
          state.SkipWithError("write failed");
        }
        block.clear();
      }
    }
    block.push_back('\x1a');
    if (write(fd, block.data(), block.size()) < 0) {
      state.SkipWithError("write failed");
    }
    close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * 200);
}

BENCHMARK(BM_ScanDbfExclusive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanRead64K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanDbfSharedUnfrozen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendDbfExclusive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteFile64K)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Directory(), ignored);
  return 0;
}
