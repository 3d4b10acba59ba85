#include "rollup/tag_agreement.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "rollup/record_stream.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_tag.h"
#include "xbase/file_names.h"

namespace {

// The keys a tag should hold, one after another at the tag's key length,
// with the record number of each.
struct ExpectedKeys {
  std::size_t length = 0;
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;

  const uint8_t* Key(std::size_t i) const { return keys.data() + i * length; }
  // The entries in the order the tag lists them: by key, equal keys by
  // record number; a descending tag the other way round.
  std::vector<uint32_t> Order(bool descending) const {
    std::vector<uint32_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<uint32_t>(i);
    }
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
      const int compared = std::memcmp(Key(a), Key(b), length);
      return compared != 0 ? compared < 0 : records[a] < records[b];
    });
    if (descending) {
      std::reverse(order.begin(), order.end());
    }
    return order;
  }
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

// True when walking the tag from top to bottom gives exactly `expected`.
bool TagHolds(xbase::CdxTag& tag, const ExpectedKeys& expected) {
  const std::vector<uint32_t> order = expected.Order(tag.descending());
  if (!tag.Top()) {
    return false;
  }
  std::size_t at = 0;
  while (!tag.eof()) {
    if (at == order.size()) {
      return false;
    }
    const uint32_t i = order[at++];
    if (static_cast<uint32_t>(tag.current_record()) != expected.records[i] ||
        std::memcmp(tag.current_key(), expected.Key(i), expected.length) != 0) {
      return false;
    }
    int64_t moved = 0;
    if (!tag.Skip(1, &moved)) {
      return false;
    }
    if (moved == 0) {
      break;
    }
  }
  return at == order.size();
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
  // The keys of every tag, from one pass over the records.
  std::vector<ExpectedKeys> expected(tags.size());
  for (std::size_t t = 0; t < tags.size(); ++t) {
    expected[t].length = static_cast<std::size_t>(tags[t]->key_length());
    expected[t].keys.reserve(expected[t].length * data.record_count());
    expected[t].records.reserve(data.record_count());
  }
  while (const char* record = stream.Next()) {
    for (std::size_t t = 0; t < tags.size(); ++t) {
      ExpectedKeys& keys = expected[t];
      const std::size_t at = keys.keys.size();
      keys.keys.resize(at + keys.length);
      if (tags[t]->KeyOf(reinterpret_cast<const uint8_t*>(record), keys.keys.data() + at)) {
        keys.records.push_back(stream.number());
      } else {
        keys.keys.resize(at);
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
