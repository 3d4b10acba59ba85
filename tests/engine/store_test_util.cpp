/*
 * Builds a small test base on disk and gives the suites typed records and keys to use on it. A
 * TestBase opens the dictionary, OpenAll then opens the tables, and the engine moves data between
 * its record buffer and the members through the FieldExchange and FillKey overrides. These address
 * columns by number, so they depend on the order of the F lines in the dictionary text. The tag
 * check at the end goes round the engine and reads the files itself.
 */
#include "store_test_util.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

namespace engine_test {

std::string BaseDictionary() {
  return Lines({
      "$$TEST|test base|7",
      "T|ACC|accounts|U|ZEBACC|1",
      "F|CODE|code|1|2|0|CODE|C|2|0",
      "F|NAME|name|0|10|0|NAME|C|10|0",
      "F|SUM|amount|0|12|2|SUM|N|12|2",
      "F|QTY|count|0|5|0|QTY|N|5|0",
      "F|DAY|date|0|8|0|DAY|D|8|0",
      "I|BYCODE|by code|1|CODE{CODE}|BYCODE",
      "I|BYNAME|by name|0|NAME{UPPER(NAME)},CODE{CODE}|BYNAME",
      "I|BYDAY|by day|0|DAY{DTOS(DAY)},SUM{STR(SUM,12,2)}|BYDAY",
      "T|PLAIN|numbers|U|PLAIN|0",
      "F|NO|number|0|5|0|NO|N|5|0",
      "T|LOG|log|U|ZEBLOG|1",
      "F|WHO|writer|0|4|0|WHO|C|4|0",
      "F|N|number|0|6|0|N|N|6|0",
      "I|BYWHO|by writer|0|WHO{WHO},N{STR(N,6)}|BYWHO",
  });
}

// Members are initialised in declaration order, so m_temp exists before m_dir asks it for the
// prefix. Destruction runs backwards: the dictionary goes before the recorder and the directory it
// uses.
TestBase::TestBase() : m_temp(std::make_unique<TempDir>()), m_dir(m_temp->Prefix()) {
  m_temp->Write("test.dd", BaseDictionary());
  m_dictionary = std::make_unique<CDataDictionary>(m_dir.c_str(), m_dir.c_str(), m_dir.c_str());
  // Installed before Open, so that anything Open reports already reaches the recorder.
  m_recorder.Install(*m_dictionary);
  m_dictionary->Open("test.dd");
}

// Works on a directory that already holds test.dd. m_temp stays null, so the directory outlives
// this object. File names are appended directly to the string, which must therefore end with a
// separator.
TestBase::TestBase(const std::string& directory) : m_dir(directory) {
  m_dictionary = std::make_unique<CDataDictionary>(m_dir.c_str(), m_dir.c_str(), m_dir.c_str());
  m_recorder.Install(*m_dictionary);
  m_dictionary->Open("test.dd");
}

bool TestBase::OpenAll(ShareModeCtl mode, SafetyCtl safety) {
  for (int n = 0; n < m_dictionary->GetTableCount(); ++n) {
    // Tables opened before a failure stay open.
    if (!Table(n)->OpenAccess(mode, safety))
      return false;
  }
  return true;
}

void AccRecord::Set(const char* code, const char* name, long double sum, int16_t qty, int32_t day) {
  // Longer text is cut to the member's size: "A1X" is kept as "A1" plus the terminator.
  std::snprintf(m_code, sizeof m_code, "%s", code);
  std::snprintf(m_name, sizeof m_name, "%s", name);
  m_sum = sum;
  m_qty = qty;
  m_day = CDate(day);
}

void AccRecord::FieldExchange(int direction) {
  // Direction 0 fills the members from the record; any other value counts as a store.
  ++(direction == 0 ? m_loads : m_stores);
  FX_String(0, m_code, sizeof m_code, direction);
  FX_String(1, m_name, sizeof m_name, direction);
  FX_LongDouble(2, m_sum, direction);
  FX_Int(3, m_qty, direction);
  FX_Date(4, m_day, direction);
}

void PlainRecord::FieldExchange(int direction) {
  FX_Long(0, m_no, direction);
}

void LogRecord::FieldExchange(int direction) {
  FX_String(0, m_who, sizeof m_who, direction);
  FX_Long(1, m_n, direction);
}

CodeKey::CodeKey(CIndex* index, const char* code, int components, int characters)
    : CKeyObj(index, components, characters) {
  std::snprintf(m_code, sizeof m_code, "%s", code);
}

void CodeKey::FillKey() {
  // Writes the key value through the store object's own field exchange, so m_pStoreObj must be set
  // before this is called.
  m_pStoreObj->FX_String(0, m_code, sizeof m_code, 1);
}

NameKey::NameKey(CIndex* index, const char* name, const char* code, int components, int characters)
    : CKeyObj(index, components, characters) {
  std::snprintf(m_name, sizeof m_name, "%s", name);
  std::snprintf(m_code, sizeof m_code, "%s", code);
}

void NameKey::FillKey() {
  // These are field numbers of the table, not positions in the key: NAME is field 1 though it
  // comes first in BYNAME.
  m_pStoreObj->FX_String(1, m_name, sizeof m_name, 1);
  m_pStoreObj->FX_String(0, m_code, sizeof m_code, 1);
}

std::vector<std::string> CodesInOrder(CTable* acc, CIndex* index) {
  std::vector<std::string> codes;
  AccRecord rec(acc, index);
  // An empty table and a failing first move both give an empty list.
  for (bool ok = rec.Goto(NC_FIRST, 1); ok; ok = rec.Goto(NC_NEXT, 1))
    codes.emplace_back(rec.m_code);
  return codes;
}

std::string CheckTagsAgainstData(const std::string& dataPath) {
  xbase::DbfFile data;
  if (data.Open(dataPath, xbase::ShareMode::kShared, true) != xbase::OpenStatus::kOpened)
    return "cannot open " + dataPath + ": " + data.error_text();
  xbase::CdxIndex index;
  const std::string indexPath = xbase::CdxIndex::ProductionIndexPath(dataPath);
  if (index.Open(indexPath, xbase::ShareMode::kShared, data.columns()) !=
      xbase::OpenStatus::kOpened) {
    return "cannot open " + indexPath + ": " + index.error_text();
  }
  if (index.Lock(xbase::CdxLockKind::kChecked) != xbase::LockStatus::kGranted)
    return "cannot lock the index";
  std::ostringstream differences;
  std::vector<char> record(data.record_length());
  for (const auto& tag : index.tags()) {
    using Entry = std::pair<std::string, uint32_t>;
    const size_t length = static_cast<size_t>(tag->key_length());
    std::vector<Entry> expected;
    std::vector<uint8_t> key(length);
    for (uint32_t n = 1; n <= data.record_count(); ++n) {
      data.ReadRecord(n, record);
      // KeyOf returns false for a record the tag's filter leaves out; such a record must not
      // appear in the tag.
      if (tag->KeyOf(reinterpret_cast<const uint8_t*>(record.data()), key.data()))
        expected.emplace_back(std::string(key.begin(), key.end()), n);
    }
    // Sorted by key bytes, then by record number, the order in which the walk must deliver the
    // entries. Comparing the lists thus checks order as well as content.
    std::sort(expected.begin(), expected.end());
    std::vector<Entry> present;
    bool ok = tag->Top();
    while (ok && !tag->eof()) {
      present.emplace_back(std::string(reinterpret_cast<const char*>(tag->current_key()), length),
                           static_cast<uint32_t>(tag->current_record()));
      int64_t moved = 0;
      ok = tag->Skip(1, &moved);
      // A step that moved nothing would otherwise repeat the same entry for ever.
      if (moved == 0)
        break;
    }
    if (!ok)
      differences << tag->name() << ": walk failed: " << tag->error() << "\n";
    // The loop goes on after a difference, so one call reports every tag that is wrong. The two
    // counts can be equal when only keys, record numbers or order differ.
    if (present != expected) {
      differences << tag->name() << ": " << present.size() << " entries, expected "
                  << expected.size() << "\n";
    }
  }
  index.Unlock(false);
  return differences.str();
}

std::string ReadFileBytes(const std::string& path) {
  // Binary mode keeps the bytes and their count unchanged. A file that cannot be opened gives an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace engine_test
