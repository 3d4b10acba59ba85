// Another program using an information base: opens its tables through the
// table engine in shared or exclusive use, writes "held" to standard output
// once they are open, and keeps them open until its standard input ends.
//
//   e2e_hold_base DICTIONARY_DIR BASE_DIR shared|exclusive [TABLE...]
//
// Without table numbers every table of the dictionary is opened. Exits 2
// when a table cannot be opened (its number and code on standard error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/tabula.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: e2e_hold_base DICTIONARY_DIR BASE_DIR shared|exclusive [TABLE...]\n";
    return 2;
  }
  const std::string dictionaryDir = std::string(argv[1]) + "/";
  const std::string baseDir = std::string(argv[2]) + "/";
  const ShareModeCtl mode = std::strcmp(argv[3], "exclusive") == 0 ? SMC_EXCLUSIVE : SMC_SHARED;

  CDataDictionary dictionary(dictionaryDir.c_str(), baseDir.c_str(), baseDir.c_str(), "zebwrap.dd");
  if (!dictionary.IsOpen()) {
    std::cerr << "e2e_hold_base: dictionary not read, code " << dictionary.m_nLastError << "\n";
    return 2;
  }
  std::vector<int> tables;
  for (int i = 4; i < argc; ++i)
    tables.push_back(std::atoi(argv[i]));
  if (tables.empty()) {
    for (int n = 0; n < dictionary.GetTableCount(); ++n)
      tables.push_back(n);
  }
  for (const int n : tables) {
    CTable* table = dictionary.GetTable(n);
    if (table == nullptr || !table->OpenAccess(mode, SC_SAFE)) {
      std::cerr << "e2e_hold_base: table " << n << " not opened, code "
                << (table != nullptr ? table->m_nLastError : 0) << "\n";
      return 2;
    }
  }
  std::cout << "held" << std::endl;
  for (int c; (c = std::getchar()) != EOF;) {
  }
  dictionary.Close();
  return 0;
}
