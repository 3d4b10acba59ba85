// Helpers of the table and store-object suites: a small base made in a
// temporary directory, its record and key classes, and an independent check
// of every tag against the data file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "engine_test_util.h"

namespace engine_test {

// Table numbers of BaseDictionary().
inline constexpr int kAccTable = 0;    // ACC: CODE C2 (prefix), NAME C10, SUM N12.2, QTY N5, DAY D
inline constexpr int kPlainTable = 1;  // PLAIN: NO N5, no index
inline constexpr int kLogTable = 2;  // LOG: WHO C4, N N6, index BYWHO (not unique), keeps IDELETED
// Index numbers of ACC: 0 BYCODE (CODE, unique), 1 BYNAME (UPPER(NAME)+CODE),
// 2 BYDAY (DTOS(DAY)+STR(SUM,12,2)).
inline constexpr int kByCode = 0;
inline constexpr int kByName = 1;
inline constexpr int kByDay = 2;

// The dictionary text of the test base (ASCII), ACC keeping IDELETED.
std::string BaseDictionary();

// A dictionary of the test base opened in a fresh temporary directory, with
// the error handler and message box recorded.
class TestBase {
 public:
  TestBase();
  explicit TestBase(const std::string& directory);
  CDataDictionary& dd() { return *m_dictionary; }
  CTable* Table(int n) { return m_dictionary->GetTable(n); }
  const std::string& Dir() const { return m_dir; }
  // Opens every table; false on the first failure.
  bool OpenAll(ShareModeCtl mode, SafetyCtl safety = SC_FORCE);

 private:
  std::unique_ptr<TempDir> m_temp;
  std::string m_dir;
  Recorder m_recorder;
  std::unique_ptr<CDataDictionary> m_dictionary;
};

// A record of ACC.
class AccRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  using CStoreObj::CurRecSet;
  void Set(const char* code, const char* name, long double sum = 0, int16_t qty = 0,
           int32_t day = 0);
  char m_code[3] = {};
  char m_name[11] = {};
  long double m_sum = 0;
  int16_t m_qty = 0;
  CDate m_day;
  int m_loads = 0;   // FieldExchange(0) calls
  int m_stores = 0;  // FieldExchange(1) calls

 protected:
  void FieldExchange(int direction) override;
};

// A record of PLAIN.
class PlainRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  int32_t m_no = 0;

 protected:
  void FieldExchange(int direction) override;
};

// A record of LOG.
class LogRecord : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  char m_who[5] = {};
  int32_t m_n = 0;

 protected:
  void FieldExchange(int direction) override;
};

// A key of ACC's BYCODE (field CODE) or BYNAME (NAME, then CODE).
class CodeKey : public CKeyObj {
 public:
  CodeKey(CIndex* index, const char* code, int components = 0, int characters = 0);
  void FillKey() override;
  char m_code[3] = {};
};
class NameKey : public CKeyObj {
 public:
  NameKey(CIndex* index, const char* name, const char* code, int components = 0,
          int characters = 0);
  void FillKey() override;
  char m_name[11] = {};
  char m_code[3] = {};
};

// The records of ACC by index order of `index` (CODE of each), walking with
// Goto(NC_FIRST / NC_NEXT).
std::vector<std::string> CodesInOrder(CTable* acc, CIndex* index);

// Compares every tag of the data file at `dataPath` with the keys computed
// from its records (live records in the dictionary tags, deleted ones in
// IDELETED). Empty when they agree, else what differs. Reads the files
// directly through the table-library layer, after the engine has closed
// them.
std::string CheckTagsAgainstData(const std::string& dataPath);

// The raw bytes of a file.
std::string ReadFileBytes(const std::string& path);

}  // namespace engine_test
