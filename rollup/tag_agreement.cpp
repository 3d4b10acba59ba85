#include "rollup/tag_agreement.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "rollup/record_stream.h"
#include "runtime/parallel_tasks.h"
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
  // Both hashes are made in one pass over the key, side by side.
  void Add(const uint8_t* key, std::size_t length, uint32_t record) {
    uint64_t low = Mix(kLowSeed ^ record, kLowMultiplier);
    uint64_t high = Mix(kHighSeed ^ record, kHighMultiplier);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, key + i, 8);
      low = Mix(low ^ word, kLowMultiplier) + i;
      high = Mix(high ^ word, kHighMultiplier) + i;
    }
    uint64_t tail = length;
    for (; i < length; ++i) {
      tail = (tail << 8) | key[i];
    }
    low_ += Mix(low ^ tail, kLowMultiplier);
    high_ += Mix(high ^ tail, kHighMultiplier);
    ++count_;
  }
  std::size_t count() const { return count_; }
  friend bool operator==(const EntryFigures&, const EntryFigures&) = default;

 private:
  static constexpr uint64_t kLowSeed = 0x9e3779b97f4a7c15ULL;
  static constexpr uint64_t kLowMultiplier = 0xff51afd7ed558ccdULL;
  static constexpr uint64_t kHighSeed = 0xc2b2ae3d27d4eb4fULL;
  static constexpr uint64_t kHighMultiplier = 0xc4ceb9fe1a85ec53ULL;

  static uint64_t Mix(uint64_t h, uint64_t multiplier) {
    h ^= h >> 33;
    h *= multiplier;
    h ^= h >> 29;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 32);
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

// The figures of the tag's entries, walked from top to bottom; false when
// the walk fails, when the entries do not come in strict tag order (by key,
// equal keys by record number; a descending tag the other way round), or
// when there are more of them than `most` (a tag cannot list more entries
// than its data file has records; the bound also ends the walk of a leaf
// chain that runs in a circle).
bool WalkTag(xbase::CdxTag& tag, std::size_t most, EntryFigures* found) {
  if (!tag.Top()) {
    return false;
  }
  const auto length = static_cast<std::size_t>(tag.key_length());
  std::vector<uint8_t> previousKey(length);
  uint32_t previousRecord = 0;
  while (!tag.eof()) {
    const auto record = static_cast<uint32_t>(tag.current_record());
    if (found->count() > 0) {
      int order = std::memcmp(previousKey.data(), tag.current_key(), length);
      if (order == 0) {
        order = previousRecord < record ? -1 : previousRecord > record ? 1 : 0;
      }
      if (tag.descending() ? order <= 0 : order >= 0) {
        return false;
      }
    }
    found->Add(tag.current_key(), length, record);
    if (found->count() > most) {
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
  return true;
}

// One tag's walk, made with an index object of its own.
struct TagWalk {
  std::unique_ptr<xbase::CdxIndex> index;  // until the walk is done
  bool opened = false;
  bool walked = false;
  EntryFigures found;
};

// One data file with its index: the figures its records make for every tag
// and the walk of every tag. The pass over the records and the walks are
// separate tasks that share no object: the pass reads through the file's
// stream and the index object opened here, each walk through an index
// object of its own. Those are opened here too, one after the other: each
// opening holds the index file's opening lock for a moment, and walks
// opening side by side would wait on each other for it.
struct FileCheck {
  std::string name;
  std::string indexPath;
  std::string openFailure;  // when the files could not be opened
  RecordStream stream;
  xbase::CdxIndex index;
  std::vector<EntryFigures> expected;
  bool dataFailed = false;
  std::vector<TagWalk> walks;

  // Opens the files; false (with openFailure) when they cannot be read,
  // false without it when the data file has no index file.
  bool Open(const std::string& directory) {
    const std::string path = directory + "/" + name;
    indexPath = xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(path, "cdx"));
    if (::access(indexPath.c_str(), F_OK) != 0) {
      return false;
    }
    if (!stream.Open(path)) {
      openFailure = "Не читается файл данных " + name;
      return false;
    }
    if (!OpenIndex(index)) {
      openFailure = "Не читается индексный файл таблицы " + name;
      return false;
    }
    expected.resize(index.tags().size());
    walks.resize(index.tags().size());
    for (TagWalk& walk : walks) {
      walk.index = std::make_unique<xbase::CdxIndex>();
      walk.opened = OpenIndex(*walk.index) && walk.index->tags().size() == walks.size();
    }
    return true;
  }

  bool OpenIndex(xbase::CdxIndex& into) const {
    return into.Open(indexPath, xbase::ShareMode::kShared, stream.file().columns(),
                     stream.file().code_page()) == xbase::OpenStatus::kOpened;
  }

  // The figures of every tag's keys, from one pass over the records.
  void ReadRecords() {
    const auto& tags = index.tags();
    std::vector<uint8_t> key(xbase::kCdxMaxKeyLength);
    while (const char* record = stream.Next()) {
      for (std::size_t t = 0; t < tags.size(); ++t) {
        if (tags[t]->KeyOf(reinterpret_cast<const uint8_t*>(record), key.data())) {
          expected[t].Add(key.data(), static_cast<std::size_t>(tags[t]->key_length()),
                          stream.number());
        }
      }
    }
    dataFailed = stream.failed() || stream.number() != stream.file().record_count();
  }

  void Walk(std::size_t t) {
    TagWalk& walk = walks[t];
    walk.walked =
        walk.opened && WalkTag(*walk.index->tags()[t], stream.file().record_count(), &walk.found);
    walk.index.reset();
  }

  void Report(TagFindings& findings) const {
    if (!openFailure.empty()) {
      findings.disagreements.push_back(openFailure);
      return;
    }
    if (dataFailed) {
      findings.disagreements.push_back("Не читается файл данных " + name);
      return;
    }
    for (const TagWalk& walk : walks) {
      if (!walk.opened) {
        findings.disagreements.push_back("Не читается индексный файл таблицы " + name);
        return;
      }
    }
    const auto& tags = index.tags();
    for (std::size_t t = 0; t < tags.size(); ++t) {
      ++findings.tagsChecked;
      if (!walks[t].walked || !(walks[t].found == expected[t])) {
        findings.disagreements.push_back("Тег " + tags[t]->name() + " индекса таблицы " + name +
                                         " не соответствует файлу данных");
      }
    }
  }
};

}  // namespace

TagFindings CheckTagsAgainstData(const std::string& directory) {
  std::vector<std::unique_ptr<FileCheck>> files;
  for (const std::string& name : DataFiles(directory)) {
    files.push_back(std::make_unique<FileCheck>());
    files.back()->name = name;
    if (!files.back()->Open(directory) && files.back()->openFailure.empty()) {
      files.pop_back();
    }
  }
  // The largest files first, so that the long tasks do not come last.
  std::vector<FileCheck*> bySize;
  for (const auto& file : files) {
    if (file->openFailure.empty()) {
      bySize.push_back(file.get());
    }
  }
  std::stable_sort(bySize.begin(), bySize.end(), [](const FileCheck* a, const FileCheck* b) {
    return a->stream.file().record_count() * a->stream.record_length() >
           b->stream.file().record_count() * b->stream.record_length();
  });
  std::vector<std::function<void()>> tasks;
  for (FileCheck* file : bySize) {
    tasks.push_back([file] { file->ReadRecords(); });
    for (std::size_t t = 0; t < file->walks.size(); ++t) {
      tasks.push_back([file, t] { file->Walk(t); });
    }
  }
  RunTasks(tasks);
  TagFindings findings;
  for (const auto& file : files) {
    file->Report(findings);
  }
  return findings;
}
