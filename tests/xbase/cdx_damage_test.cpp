// Damaged index files are reported as errors: a page pointer past the end
// of the file, a key count that cannot fit a page, a loop in the sibling or
// child links, a tag header pointing at a node of another tag, a broken free
// list. Never a crash (the suites run under the sanitizers) and never an
// endless walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_page_codec.h"
#include "xbase/dbf_file.h"
#include "xbase_test_util.h"

namespace {

using xbase::CdxChangeResult;
using xbase::CdxHeader;
using xbase::CdxIndex;
using xbase::CdxNode;
using xbase::OpenStatus;
using xbase::ShareMode;

// The bytes of an index file, with helpers to find its parts.
struct IndexBytes {
  std::string bytes;

  uint8_t* at(uint32_t offset) { return reinterpret_cast<uint8_t*>(bytes.data()) + offset; }
  void Put32(uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      at(offset)[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Put32BigEndian(uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      at(offset)[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
  }
  CdxHeader Header(uint32_t offset) {
    CdxHeader header;
    std::string error;
    EXPECT_TRUE(xbase::DecodeCdxHeader(at(offset), &header, &error)) << error;
    return header;
  }
  CdxNode Node(uint32_t offset, int key_length, uint8_t fill = ' ') {
    CdxNode node;
    std::string error;
    EXPECT_TRUE(xbase::DecodeCdxNode(at(offset), {key_length, fill}, &node, &error)) << error;
    return node;
  }
  // The header offset of a tag, from the tag directory.
  uint32_t TagHeader(const std::string& name) {
    const CdxNode names = Node(Header(0).root, xbase::kCdxTagNameLength);
    for (size_t i = 0; i < names.count(); ++i) {
      std::string key(reinterpret_cast<const char*>(names.key(i)), xbase::kCdxTagNameLength);
      key.erase(key.find_last_not_of(' ') + 1);
      if (key == name)
        return names.records[i];
    }
    ADD_FAILURE() << "no tag " << name;
    return 0;
  }
  uint32_t Root(const std::string& tag) { return Header(TagHeader(tag)).root; }
  int KeyLength(const std::string& tag) { return Header(TagHeader(tag)).key_length; }
  // The leftmost node `depth` levels below the tag's root.
  uint32_t Leftmost(const std::string& tag, int depth) {
    uint32_t page = Root(tag);
    for (int d = 0; d < depth; ++d)
      page = Node(page, KeyLength(tag)).children.at(0);
    return page;
  }
};

// Opens the index and exercises every tag; true when something reported an
// error (with its text in `errors`). The walks are bounded, so a damaged
// index that loops would show as a walk longer than the tag.
bool ReportsError(const std::string& index_path, const xbase::ColumnList& columns,
                  std::string* errors) {
  CdxIndex index;
  if (index.Open(index_path, ShareMode::kExclusive, columns) != OpenStatus::kOpened) {
    *errors = index.error_text();
    return !errors->empty();
  }
  bool failed = false;
  auto note = [&](bool ok, const xbase::CdxTag& tag) {
    if (!ok) {
      failed = true;
      *errors += tag.error() + "; ";
    }
    return ok;
  };
  for (const auto& tag : index.tags()) {
    for (bool backward : {false, true}) {
      if (!note(backward ? tag->Bottom() : tag->Top(), *tag))
        continue;
      for (int steps = 0; steps < 20000 && !tag->eof(); ++steps) {
        int64_t moved = 0;
        if (!note(tag->Skip(backward ? -1 : 1, &moved), *tag) || moved == 0)
          break;
        EXPECT_LT(steps, 10000) << "endless walk in " << tag->name();
      }
    }
    std::vector<uint8_t> key(tag->key_length(), 'M');
    note(tag->Seek(key.data(), tag->key_length()) != xbase::CdxSeekResult::kError, *tag);
    for (uint32_t record = 1; record < 200; ++record) {
      key[0] = static_cast<uint8_t>('A' + record % 26);
      if (!note(tag->Add(key.data(), 100000 + record) != CdxChangeResult::kError, *tag))
        break;
    }
    double position = 0;
    note(tag->Position(&position), *tag);
  }
  if (!index.Flush()) {
    failed = true;
    *errors += index.error_text();
  }
  return failed;
}

struct DamageCase {
  const char* what;
  std::function<void(IndexBytes&)> damage;
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, IsReportedAsAnError) {
  xbase_test::TempDir dir;
  const std::string data_path = cdx_test::CopyReferenceTable("PEOPLE", dir);
  xbase::DbfFile data;
  ASSERT_EQ(data.Open(data_path, ShareMode::kShared, true), OpenStatus::kOpened);
  const std::string index_path = CdxIndex::ProductionIndexPath(data_path);
  IndexBytes file{xbase_test::ReadWholeFile(index_path)};
  std::string errors;
  ASSERT_FALSE(ReportsError(index_path, data.columns(), &errors)) << "intact: " << errors;
  GetParam().damage(file);
  xbase_test::WriteWholeFile(index_path, file.bytes);
  EXPECT_TRUE(ReportsError(index_path, data.columns(), &errors));
  EXPECT_FALSE(errors.empty());
  std::cout << "[ reported ] " << GetParam().what << ": " << errors.substr(0, 160) << "\n";
}

const DamageCase kDamages[] = {
    {"child pointer past the end of the file",
     [](IndexBytes& f) {
       const uint32_t root = f.Root("NAME");
       f.Put32BigEndian(root + 12 + f.KeyLength("NAME") + 4, 0x7FFFFE00);
     }},
    {"child pointer not on a page boundary",
     [](IndexBytes& f) {
       const uint32_t root = f.Root("NAME");
       f.Put32BigEndian(root + 12 + f.KeyLength("NAME") + 4, 1000);
     }},
    {"tag root past the end of the file",
     [](IndexBytes& f) { f.Put32(f.TagHeader("DT"), 0x40000000); }},
    {"leaf key count that cannot fit a page",
     [](IndexBytes& f) {
       const uint32_t leaf = f.Leftmost("NAME", 2);
       f.at(leaf)[2] = 0xF4;
       f.at(leaf)[3] = 0x01;
     }},
    {"interior key count that cannot fit a page",
     [](IndexBytes& f) { f.at(f.Root("CODENAME"))[2] = 60; }},
    {"loop in the sibling links",
     [](IndexBytes& f) {
       const uint32_t leaf = f.Leftmost("NAME", 2);
       f.Put32(leaf + 8, leaf);  // its own right sibling
     }},
    {"sibling links pointing back",
     [](IndexBytes& f) {
       const uint32_t first = f.Leftmost("DTAMT", 2);
       const uint32_t second = f.Node(first, f.KeyLength("DTAMT")).right;
       f.Put32(second + 8, first);
       f.Put32(first + 4, second);
     }},
    {"child pointer looping back to its parent",
     [](IndexBytes& f) {
       const uint32_t parent = f.Leftmost("NAME", 1);
       f.Put32BigEndian(parent + 12 + f.KeyLength("NAME") + 4, parent);
     }},
    {"tag header pointing at a leaf of another tag",
     [](IndexBytes& f) { f.Put32(f.TagHeader("NAME"), f.Leftmost("CODENAME", 2)); }},
    {"tag header pointing at the root leaf of another tag",
     [](IndexBytes& f) { f.Put32(f.TagHeader("NAME"), f.Root("UCODE")); }},
    {"two tags with one root", [](IndexBytes& f) { f.Put32(f.TagHeader("AMOUNT"), f.Root("DT")); }},
    {"keys of a leaf out of order",
     [](IndexBytes& f) {
       const uint32_t leaf = f.Leftmost("AMOUNT", 2);
       // The first key is stored at the end of the page: make it the greatest.
       const CdxNode node = f.Node(leaf, 8, 0);
       int stored = 8;
       while (stored > 0 && node.key(0)[stored - 1] == 0)
         --stored;
       std::memset(f.at(leaf + 512 - stored), 0xFF, stored);
     }},
    {"directory naming a header past the end",
     [](IndexBytes& f) {
       const uint32_t root = f.Header(0).root;
       f.at(root + 24)[0] = 0xFF;  // record number of the first tag name
       f.at(root + 24)[1] = 0xFF;
       f.at(root + 24)[2] = 0x7F;
     }},
    {"free list pointing past the end", [](IndexBytes& f) { f.Put32(4, 0x7FFFFE00); }},
    {"truncated file", [](IndexBytes& f) { f.bytes.resize(700); }},
    {"file cut after the headers", [](IndexBytes& f) { f.bytes.resize(f.bytes.size() / 2); }},
};

std::string DamageName(const ::testing::TestParamInfo<DamageCase>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamageTest, ::testing::ValuesIn(kDamages), DamageName);

}  // namespace
