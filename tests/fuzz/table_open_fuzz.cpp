// Fuzz target of a table as the engine opens and uses it: the input is a
// data file and its production index (a 4-byte little-endian length of the
// data file, its bytes, then the index's bytes) for a table of the
// reference columns. The table is opened safely for exclusive use and, where
// that fails with a condition a repair mends, opened again with a rebuild;
// once open, every index order is walked both ways, records are changed,
// added and deleted, and the table is packed. Every outcome must be a result
// or a reported engine error: no crash, no sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/tabula.h"

namespace {

constexpr const char* kDictionary =
    "$$FUZZ|table fuzz|1\n"
    "T|REF|reference table|U|REF|1\n"
    "F|NAME|name|1|20|0|NAME|C|20|0\n"
    "F|CODE|code|0|5|0|CODE|C|5|0\n"
    "F|AMOUNT|amount|0|15|2|AMOUNT|N|15|2\n"
    "F|QTY|quantity|0|12|3|QTY|N|12|3\n"
    "F|DT|date|0|8|0|DT|D|8|0\n"
    "F|FLAG|flag|0|1|0|FLAG|L|1|0\n"
    "I|NAME|by name|0|NAME{UPPER(NAME)}|NAME\n"
    "I|DTAMT|by date and amount|0|DT{DTOS(DT)},AMOUNT{STR(AMOUNT,15,2)}|DTAMT\n"
    "I|UCODE|by code|1|CODE{CODE}|UCODE\n";

struct EngineError {};

// As the program does: a fatal engine error leaves the operation at once.
void ThrowEngineError(CDatabaseStaticObj*, int16_t) {
  throw EngineError{};
}
void QuietBox(const char*, const char*) {}

// A record of the reference table: the members the field exchange fills.
class RefRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  char name[21] = {};
  char code[6] = {};
  long double amount = 0;
  double quantity = 0;
  CDate date;
  char flag = ' ';

 protected:
  void FieldExchange(int direction) override {
    FX_String(0, name, sizeof name, direction);
    FX_String(1, code, sizeof code, direction);
    FX_LongDouble(2, amount, direction);
    FX_Double(3, quantity, direction);
    FX_Date(4, date, direction);
    FX_Char(5, flag, direction);
  }
};

const std::string& Directory() {
  static const std::string directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/table_open_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    return pattern + "/";
  }();
  return directory;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  return written;
}

bool OpenTable(CTable* table) {
  if (table->OpenAccess(SMC_EXCLUSIVE, SC_SAFE))
    return true;
  switch (table->m_nLastError) {
    case TE_DATA_FILE:
    case TE_INDEX_FILE:
    case TE_TAG_MISSING:
    case TE_COLUMNS_DIFFER:
    case TE_NOT_DATA_FILE:
      return table->OpenAccess(SMC_EXCLUSIVE, SC_FORCE);
    default:
      return false;
  }
}

void WalkEveryOrder(CTable* table) {
  for (int n = -1; n < table->m_nIndexes; ++n) {
    RefRecord record(table, n < 0 ? nullptr : table->GetIndex(n));
    for (NavCtrl start : {NC_FIRST, NC_LAST}) {
      const NavCtrl step = start == NC_FIRST ? NC_NEXT : NC_PREV;
      int steps = 0;
      for (bool on = record.Goto(start, 1); on && steps < 5000; on = record.Goto(step, 1))
        ++steps;
    }
    record.SetRelPosition(0.5, 1);
  }
}

void ChangeRecords(CTable* table) {
  RefRecord record(table, table->GetIndex(0));
  if (record.Goto(NC_FIRST, 1)) {
    std::memcpy(record.name, "CHANGED", 8);
    record.amount += 1;
    record.Update();
  }
  for (int i = 0; i < 3; ++i) {
    RefRecord added(table, nullptr);
    added.Goto(NC_NONE, 1);
    std::snprintf(added.name, sizeof added.name, "ADDED %d", i);
    std::snprintf(added.code, sizeof added.code, "Z%d", i);
    added.amount = i;
    added.New();
  }
  if (record.Goto(NC_LAST, 1))
    record.Delete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  const uint32_t dbfSize = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 |
                           static_cast<uint32_t>(data[3]) << 24;
  if (dbfSize > size - 4)
    return 0;
  const std::string& directory = Directory();
  if (!WriteFile(directory + "fuzz.dd", reinterpret_cast<const uint8_t*>(kDictionary),
                 std::strlen(kDictionary)) ||
      !WriteFile(directory + "REF.DBF", data + 4, dbfSize) ||
      !WriteFile(directory + "REF.CDX", data + 4 + dbfSize, size - 4 - dbfSize)) {
    std::abort();
  }

  CDataDictionary dictionary(directory.c_str(), directory.c_str(), directory.c_str());
  dictionary.m_pfnMessageBox = QuietBox;
  if (!dictionary.Open("fuzz.dd"))
    std::abort();  // the dictionary above is valid
  dictionary.m_pfnErrorHandler = ThrowEngineError;
  CTable* table = dictionary.GetTable(0);
  try {
    if (OpenTable(table)) {
      WalkEveryOrder(table);
      ChangeRecords(table);
      WalkEveryOrder(table);
      table->Pack();
      WalkEveryOrder(table);
    }
  } catch (const EngineError&) {
  }
  try {
    dictionary.Close();
  } catch (const EngineError&) {
  }
  for (const char* name : {"REF.DBF", "REF.CDX", "fuzz.dd"})
    unlink((directory + name).c_str());
  return 0;
}
