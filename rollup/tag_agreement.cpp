#include "rollup/tag_agreement.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rollup/record_stream.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_tag.h"
#include "xbase/file_names.h"

namespace {

// What the entries of a tag come to, compared without keeping them: their
// count and two independent sums of a hash of each (key, record number)
// pair. Two collections of entries with the same count and sums are the
// same collection but for a chance of about 2^-128; together with a walk
// that finds every key in strict tag order, equal figures mean the tag
// holds exactly the keys of the data file, each once, in order. Neither
// side is sorted or kept, so the check takes no memory to speak of,
// however large the table.
class EntryFigures {
 public:
  void Add(const uint8_t* key, std::size_t length, uint32_t record) {
    low_ += Hash(key, length, record, 0x9e3779b97f4a7c15ULL, 0xff51afd7ed558ccdULL);
    high_ += Hash(key, length, record, 0xc2b2ae3d27d4eb4fULL, 0xc4ceb9fe1a85ec53ULL);
    ++count_;
  }
  std::size_t count() const { return count_; }
  friend bool operator==(const EntryFigures&, const EntryFigures&) = default;

 private:
  static uint64_t Mix(uint64_t h, uint64_t multiplier) {
    h ^= h >> 33;
    h *= multiplier;
    h ^= h >> 29;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 32);
  }
  static uint64_t Hash(const uint8_t* key, std::size_t length, uint32_t record, uint64_t seed,
                       uint64_t multiplier) {
    uint64_t h = Mix(seed ^ record, multiplier);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, key + i, 8);
      h = Mix(h ^ word, multiplier) + i;
    }
    uint64_t tail = length;
    for (; i < length; ++i) {
      tail = (tail << 8) | key[i];
    }
    return Mix(h ^ tail, multiplier);
  }

  uint64_t low_ = 0;
  uint64_t high_ = 0;
  std::size_t count_ = 0;
};

std::vector<std::string> DataFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && xbase::SameNameIgnoringCase(name.substr(name.size() - 4), ".dbf")) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// True when walking the tag from top to bottom finds its entries in strict
// tag order (by key, equal keys by record number; a descending tag the
// other way round) and they come to the figures of the data file's keys.
bool TagHolds(xbase::CdxTag& tag, const EntryFigures& expected) {
  if (!tag.Top()) {
    return false;
  }
  const auto length = static_cast<std::size_t>(tag.key_length());
  std::vector<uint8_t> previousKey(length);
  uint32_t previousRecord = 0;
  EntryFigures found;
  while (!tag.eof()) {
    const auto record = static_cast<uint32_t>(tag.current_record());
    if (found.count() > 0) {
      int order = std::memcmp(previousKey.data(), tag.current_key(), length);
      if (order == 0) {
        order = previousRecord < record ? -1 : previousRecord > record ? 1 : 0;
      }
      if (tag.descending() ? order <= 0 : order >= 0) {
        return false;
      }
    }
    found.Add(tag.current_key(), length, record);
    if (found.count() > expected.count()) {
      return false;
    }
    std::memcpy(previousKey.data(), tag.current_key(), length);
    previousRecord = record;
    int64_t moved = 0;
    if (!tag.Skip(1, &moved)) {
      return false;
    }
    if (moved == 0) {
      break;
    }
  }
  return found == expected;
}

void CheckFile(const std::string& directory, const std::string& name, TagFindings& findings) {
  const std::string path = directory + "/" + name;
  const std::string indexPath =
      xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(path, "cdx"));
  if (::access(indexPath.c_str(), F_OK) != 0) {
    return;
  }
  RecordStream stream;
  if (!stream.Open(path)) {
    findings.disagreements.push_back("Не читается файл данных " + name);
    return;
  }
  xbase::CdxIndex index;
  const xbase::DbfFile& data = stream.file();
  if (index.Open(indexPath, xbase::ShareMode::kShared, data.columns()) !=
      xbase::OpenStatus::kOpened) {
    findings.disagreements.push_back("Не читается индексный файл таблицы " + name);
    return;
  }
  const auto& tags = index.tags();
  // The figures of every tag's keys, from one pass over the records.
  std::vector<EntryFigures> expected(tags.size());
  std::vector<uint8_t> key(xbase::kCdxMaxKeyLength);
  while (const char* record = stream.Next()) {
    for (std::size_t t = 0; t < tags.size(); ++t) {
      if (tags[t]->KeyOf(reinterpret_cast<const uint8_t*>(record), key.data())) {
        expected[t].Add(key.data(), static_cast<std::size_t>(tags[t]->key_length()),
                        stream.number());
      }
    }
  }
  if (stream.failed() || stream.number() != data.record_count()) {
    findings.disagreements.push_back("Не читается файл данных " + name);
    return;
  }
  for (std::size_t t = 0; t < tags.size(); ++t) {
    ++findings.tagsChecked;
    if (!TagHolds(*tags[t], expected[t])) {
      findings.disagreements.push_back("Тег " + tags[t]->name() + " индекса таблицы " + name +
                                       " не соответствует файлу данных");
    }
  }
}

}  // namespace

TagFindings CheckTagsAgainstData(const std::string& directory) {
  TagFindings findings;
  for (const std::string& name : DataFiles(directory)) {
    CheckFile(directory, name, findings);
  }
  return findings;
}
