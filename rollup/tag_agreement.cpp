#include "rollup/tag_agreement.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "xbase/cdx_index.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace {

// A key as the tag should hold it, with its record number: tags order equal
// keys by record number, so sorting these pairs gives the tag's order.
struct Entry {
  std::vector<uint8_t> key;
  uint32_t record;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend auto operator<=>(const Entry&, const Entry&) = default;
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

// The entries the tag holds, top to bottom; false when it cannot be walked.
bool WalkTag(xbase::CdxTag& tag, std::vector<Entry>& walked) {
  if (!tag.Top()) {
    return false;
  }
  const int length = tag.key_length();
  while (!tag.eof()) {
    walked.push_back({std::vector<uint8_t>(tag.current_key(), tag.current_key() + length),
                      static_cast<uint32_t>(tag.current_record())});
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

void CheckFile(const std::string& directory, const std::string& name, TagFindings& findings) {
  const std::string path = directory + "/" + name;
  const std::string indexPath =
      xbase::ResolvePathIgnoringCase(xbase::SiblingWithExtension(path, "cdx"));
  if (::access(indexPath.c_str(), F_OK) != 0) {
    return;
  }
  xbase::DbfFile data;
  if (data.Open(path, xbase::ShareMode::kShared, /*read_only=*/true) !=
      xbase::OpenStatus::kOpened) {
    findings.disagreements.push_back("Не читается файл данных " + name);
    return;
  }
  xbase::CdxIndex index;
  if (index.Open(indexPath, xbase::ShareMode::kShared, data.columns()) !=
      xbase::OpenStatus::kOpened) {
    findings.disagreements.push_back("Не читается индексный файл таблицы " + name);
    return;
  }
  const auto& tags = index.tags();
  // The keys of every tag, from one pass over the records.
  std::vector<std::vector<Entry>> expected(tags.size());
  std::vector<char> record(data.record_length());
  for (uint32_t n = 1; n <= data.record_count(); ++n) {
    if (data.ReadRecord(n, record) != xbase::ReadStatus::kOk) {
      findings.disagreements.push_back("Не читается запись " + std::to_string(n) + " файла " +
                                       name);
      return;
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
      std::vector<uint8_t> key(tags[t]->key_length());
      if (tags[t]->KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data())) {
        expected[t].push_back({std::move(key), n});
      }
    }
  }
  for (std::size_t t = 0; t < tags.size(); ++t) {
    ++findings.tagsChecked;
    std::sort(expected[t].begin(), expected[t].end());
    std::vector<Entry> walked;
    walked.reserve(expected[t].size());
    if (!WalkTag(*tags[t], walked) || walked != expected[t]) {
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
