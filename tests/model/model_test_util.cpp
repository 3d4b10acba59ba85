/*
 * Sets up a throwaway information base by opening a dictionary on a temporary directory and then
 * its tables, and moves column texts in and out of records by field number.
 */
#include "model_test_util.h"

#include <gtest/gtest.h>

#include "support/source_paths.h"

namespace model_test {

EmptyBase::EmptyBase() : EmptyBase(zeb_test::SourcePath("data/"), "zebwrap.dd") {}

EmptyBase::EmptyBase(const std::string& dictionaryDirectory, const std::string& dictionaryFile)
    : m_directoryPrefix(m_directory.Prefix()),
      m_dictionary(
          std::make_unique<CDataDictionary>(dictionaryDirectory.c_str(), m_directoryPrefix.c_str(),
                                            m_directoryPrefix.c_str(), dictionaryFile.c_str())) {
  // gtest's fatal assertions cannot be used in a constructor, so a failure here is recorded and
  // the test goes on.
  EXPECT_TRUE(m_dictionary->IsOpen()) << dictionaryDirectory << dictionaryFile;
  for (int n = 0; n < m_dictionary->GetTableCount(); ++n) {
    CTable* table = m_dictionary->GetTable(n);
    EXPECT_TRUE(table->OpenAccess(SMC_EXCLUSIVE, SC_FORCE))
        << table->GetName() << " " << table->m_nLastError;
  }
}

EmptyBase::~EmptyBase() {
  // Runs before the members are destroyed, so the dictionary is closed while the temporary
  // directory still exists.
  m_dictionary->Close();
}

std::string ColumnText(CStoreObj& record, int field) {
  char text[256] = {};
  record.FX_String(field, text, sizeof text, 0);
  return text;
}

void RawRecord::FieldExchange(int direction) {
  // Direction 1 writes the record; loading needs nothing here, because Text reads the columns on
  // demand.
  if (direction != 1) {
    return;
  }
  for (auto& [field, text] : m_pending) {
    FX_String(field, text.data(), static_cast<long>(text.size()), 1);
  }
  // Without this, the next New or Update would write the same texts again.
  m_pending.clear();
}

bool RawRecord::At(int32_t recNo) {
  CRecAddr address;
  address.SetLongVal(recNo);
  return Goto(address, 0);
}

}  // namespace model_test
