// Fuzz target of the dictionary reader: the input is written as a dictionary
// file and opened, then the dictionary is closed. Any input must end in an
// open dictionary or a reported failure, never in a crash or a read or
// write outside a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "engine/tabula.h"

namespace {

void QuietBox(const char*, const char*) {}

// A directory of our own for the dictionary file, made once per process.
const std::string& DictionaryDirectory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/dictionary_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    return pattern + "/";
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& directory = DictionaryDirectory();
  std::string path = directory + "fuzz.dd";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size)
    std::abort();
  std::fclose(file);

  CDataDictionary dictionary(directory.c_str());
  dictionary.m_pfnMessageBox = QuietBox;
  bool open = dictionary.Open("fuzz.dd");
  if (open != dictionary.IsOpen())
    std::abort();
  if (open) {
    // Walk what was read: every table, field and index the counts promise.
    int fields = 0, indexes = 0;
    for (int n = 0; n < dictionary.GetTableCount(); ++n) {
      CTable* table = dictionary.GetTable(n);
      if (table == nullptr || table->m_pOpenState == nullptr)
        std::abort();
      for (int f = 0; f < table->m_nFields; ++f) {
        if (table->GetField(f) == nullptr || table->GetField(f)->m_pTable != table)
          std::abort();
      }
      for (int i = 0; i < table->m_nIndexes; ++i) {
        CIndex* index = table->GetIndex(i);
        if (index == nullptr || index->m_nComponents < 1)
          std::abort();
        for (int c = 0; c < index->m_nComponents; ++c) {
          if (index->GetField(c) == nullptr)
            std::abort();
        }
      }
      fields += table->m_nFields;
      indexes += table->m_nIndexes;
    }
    if (fields != dictionary.GetFieldCount() || indexes != dictionary.GetIndexCount())
      std::abort();
  } else if (dictionary.GetTableCount() != 0 || dictionary.m_nLastError == TE_OK) {
    std::abort();
  }
  dictionary.Close();
  unlink(path.c_str());
  return 0;
}
