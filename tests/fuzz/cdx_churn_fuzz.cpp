// Fuzz target of the tag B-tree's changes. The first byte picks a key
// length (4, 30, 150 or 240 bytes); every further pair of bytes is one
// insertion or removal of a key made from it (stems, inner and trailing
// blanks, so that leaves share bytes and split by bytes, not by count).
// After every 64 changes and at the end the tag must hold exactly the
// entries a plain sorted set holds, and its height must stay logarithmic;
// written back and reopened, the file must hold the same. Any mismatch
// aborts.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

namespace {

using Entry = std::pair<std::vector<uint8_t>, uint32_t>;

std::vector<uint8_t> KeyFrom(uint8_t a, uint8_t b, int length) {
  static const char* const stems[] = {"A", "AB", "ABC", "Z"};
  std::string key = stems[a & 3];
  key.append((a >> 2) % static_cast<unsigned>(std::max(1, length / 2)), ' ');
  key += static_cast<char>('A' + b % 26);
  key.append(b / 26 % static_cast<unsigned>(std::max(1, length / 3)), 'Q');
  key.resize(length, ' ');
  return {key.begin(), key.end()};
}

std::set<Entry> Walk(xbase::CdxTag* tag) {
  std::set<Entry> entries;
  if (!tag->Top())
    std::abort();
  while (!tag->eof()) {
    entries.insert({{tag->current_key(), tag->current_key() + tag->key_length()},
                    static_cast<uint32_t>(tag->current_record())});
    int64_t moved = 0;
    if (!tag->Skip(1, &moved))
      std::abort();
    if (moved == 0)
      break;
  }
  return entries;
}

void Check(xbase::CdxTag* tag, const std::set<Entry>& model) {
  if (Walk(tag) != model)
    std::abort();
  size_t levels = 0;
  if (!tag->Height(&levels))
    std::abort();
  const double capacity = static_cast<double>(xbase::CdxInteriorCapacity(tag->key_length()));
  const double fanout = std::max(2.0, capacity / 2);
  const double entries = std::max<double>(2, static_cast<double>(model.size()));
  if (static_cast<double>(levels) > 2 + std::ceil(1.5 * std::log(entries) / std::log(fanout)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static const int lengths[] = {4, 30, 150, 240};
  const int length = lengths[data[0] & 3];
  const std::string stem = "/tmp/cdx_churn_fuzz." + std::to_string(getpid());
  const std::string data_path = stem + ".dbf";
  const std::string index_path = stem + ".cdx";
  {
    xbase::DbfFile table;
    if (table.Create(data_path, {{"K", 'C', static_cast<uint16_t>(length), 0}}, true) !=
        xbase::OpenStatus::kOpened) {
      return 0;
    }
    xbase::CdxIndex index;
    if (index.Create(index_path, xbase::ShareMode::kExclusive, table,
                     {{"KEY", "K", "", false, false}}) != xbase::CdxBuildResult::kDone) {
      std::abort();
    }
    xbase::CdxTag* tag = index.FindTag("KEY");
    std::set<Entry> model;
    uint32_t next_record = 1;
    for (size_t i = 1; i + 1 < size; i += 2) {
      const uint8_t a = data[i];
      const uint8_t b = data[i + 1];
      if ((b & 0xC0) == 0xC0 && !model.empty()) {  // remove an entry chosen by the bytes
        auto it = model.begin();
        std::advance(it, (static_cast<size_t>(a) * 256 + b) % model.size());
        if (tag->Remove(it->first.data(), it->second) != xbase::CdxChangeResult::kDone)
          std::abort();
        model.erase(it);
      } else {
        Entry e{KeyFrom(a, b, length), next_record++};
        if (tag->Add(e.first.data(), e.second) != xbase::CdxChangeResult::kDone)
          std::abort();
        model.insert(std::move(e));
      }
      if (i % 128 == 127)
        Check(tag, model);
    }
    Check(tag, model);
    if (!index.Close())
      std::abort();
    xbase::CdxIndex reopened;
    if (reopened.Open(index_path, xbase::ShareMode::kExclusive, table.columns()) !=
        xbase::OpenStatus::kOpened) {
      std::abort();
    }
    Check(reopened.FindTag("KEY"), model);
  }
  std::remove(data_path.c_str());
  std::remove(index_path.c_str());
  return 0;
}
