// Fuzz target of the compound index reader. The input is an index file:
// every 512-byte page goes through the node decoder under several key
// formats (a node that decodes must encode and decode back to itself), and
// the whole file is opened as the index of a table with the reference
// tables' columns, every tag walked both ways, searched and changed. Any
// input must end in a result or an error: no crash, no sanitizer report, no
// endless loop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xbase/cdx_index.h"
#include "xbase/cdx_page_codec.h"
#include "xbase/column.h"

namespace {

xbase::ColumnList ReferenceColumns() {
  return {{"NAME", 'C', 20, 0, 1}, {"CODE", 'C', 5, 0, 21}, {"AMOUNT", 'N', 15, 2, 26},
          {"QTY", 'N', 12, 3, 41}, {"DT", 'D', 8, 0, 53},   {"FLAG", 'L', 1, 0, 61}};
}

void CheckPages(const uint8_t* data, size_t size) {
  const xbase::CdxKeyFormat formats[] = {{10, ' '}, {8, 0}, {20, ' '}, {1, ' '}, {240, ' '}};
  for (size_t offset = 0; offset + xbase::kCdxPageSize <= size; offset += xbase::kCdxPageSize) {
    for (const auto& format : formats) {
      xbase::CdxNode node;
      std::string error;
      if (!xbase::DecodeCdxNode(data + offset, format, &node, &error))
        continue;
      uint8_t page[xbase::kCdxPageSize];
      if (!xbase::EncodeCdxNode(node, format, page))
        continue;  // packed tighter than we pack
      xbase::CdxNode back;
      if (!xbase::DecodeCdxNode(page, format, &back, &error) || back.keys != node.keys ||
          back.records != node.records || back.children != node.children) {
        std::abort();
      }
    }
  }
  if (size >= xbase::kCdxHeaderSize) {
    xbase::CdxHeader header;
    std::string error;
    xbase::DecodeCdxHeader(data, &header, &error);
  }
}

void ExerciseIndex(const std::string& path) {
  xbase::CdxIndex index;
  if (index.Open(path, xbase::ShareMode::kExclusive, ReferenceColumns()) !=
      xbase::OpenStatus::kOpened) {
    return;
  }
  for (const auto& tag : index.tags()) {
    for (bool backward : {false, true}) {
      if (!(backward ? tag->Bottom() : tag->Top()))
        break;
      // A tree in a file of n pages cannot hold more than 162 keys a page.
      for (int steps = 0; steps < 200000 && !tag->eof(); ++steps) {
        int64_t moved = 0;
        if (!tag->Skip(backward ? -1 : 1, &moved) || moved == 0)
          break;
      }
    }
    std::vector<uint8_t> key(tag->key_length(), 'M');
    tag->Seek(key.data(), tag->key_length());
    double position = 0;
    tag->Position(&position);
    tag->SetPosition(0.5);
    for (uint32_t record = 1; record <= 40; ++record) {
      key[0] = static_cast<uint8_t>('A' + record % 26);
      if (tag->Add(key.data(), record) == xbase::CdxChangeResult::kError)
        break;
      if (record % 3 == 0 && tag->Remove(key.data(), record) == xbase::CdxChangeResult::kError) {
        break;
      }
    }
  }
  index.Flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPages(data, size);
  static const std::string path = "/tmp/cdx_pages_fuzz." + std::to_string(getpid()) + ".cdx";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (written)
    ExerciseIndex(path);
  std::remove(path.c_str());
  return 0;
}
