// Helpers of the model suites: an empty information base in a temporary
// directory, opened through the base's own dictionary, and raw access to
// the columns of a record.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tabula.h"
#include "support/temp_dir.h"

namespace model_test {

using zeb_test::TempDir;

// An information base with every table created empty and open exclusively,
// through the dictionary `dictionaryFile` found in `dictionaryDirectory`
// (by default data/zebwrap.dd of the source tree).
class EmptyBase {
 public:
  EmptyBase();
  EmptyBase(const std::string& dictionaryDirectory, const std::string& dictionaryFile);
  ~EmptyBase();

  CDataDictionary& Dictionary() { return *m_dictionary; }
  CTable* Table(int n) { return m_dictionary->GetTable(n); }
  const std::string& Directory() const { return m_directoryPrefix; }

 private:
  TempDir m_directory;
  std::string m_directoryPrefix;
  std::unique_ptr<CDataDictionary> m_dictionary;
};

// The text of a field's column in the table's current record buffer (code
// page 1251, trailing blanks kept).
std::string ColumnText(CStoreObj& record, int field);
// A record of a table reached without a record class: its columns are read
// as texts, and New and Update write the texts set with Set.
class RawRecord : public CStoreObj {
 public:
  explicit RawRecord(CTable* table) : CStoreObj(table) {}
  // Moves to record number `recNo`; false when there is none.
  bool At(int32_t recNo);
  // The column text of a field of the current record.
  std::string Text(int field) { return ColumnText(*this, field); }
  // A column text that the next New or Update writes.
  void Set(int field, const std::string& text) { m_pending.emplace_back(field, text); }

 protected:
  void FieldExchange(int direction) override;

 private:
  std::vector<std::pair<int, std::string>> m_pending;
};

}  // namespace model_test
