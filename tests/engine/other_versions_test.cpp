// A data file that is a valid table of another dBASE or FoxPro version is
// another program's data, not a damaged file: OpenAccess refuses it as "not
// a data file" (-37) with the version named, in either share mode and
// whatever the safety, and never replaces it with an empty table.
#include <gtest/gtest.h>

#include <string>

#include "store_test_util.h"
#include "support/file_bytes.h"
#include "xbase/file_names.h"

using namespace engine_test;

namespace {

struct VersionCase {
  uint8_t version;
  const char* name;
};

const VersionCase kVersions[] = {
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro with autoincrement"},
    {0x83, "dBASE III PLUS with memo"},
    {0x8B, "dBASE IV with memo"},
};

TEST(OtherVersions, AreRefusedAndKeptWhateverTheSafety) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    AccRecord rec(acc);
    for (int n = 0; n < 300; ++n) {
      const char code[3] = {static_cast<char>('A' + n / 26), static_cast<char>('A' + n % 26), 0};
      rec.Set(code, "kept", n, 1, 2451243);
      ASSERT_TRUE(rec.New());
    }
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  const std::string path = xbase::ResolvePathIgnoringCase(acc->GetDataFilePath() + ".dbf");
  const std::string ours = zeb_test::ReadWholeFile(path);
  for (const VersionCase& c : kVersions) {
    std::string theirs = ours;
    theirs[0] = static_cast<char>(c.version);
    zeb_test::WriteWholeFile(path, theirs);
    for (ShareModeCtl mode : {SMC_EXCLUSIVE, SMC_SHARED}) {
      for (SafetyCtl safety : {SC_FORCE, SC_SAFE}) {
        SCOPED_TRACE(std::string(c.name) + (mode == SMC_SHARED ? ", shared" : ", exclusive") +
                     (safety == SC_FORCE ? ", SC_FORCE" : ", SC_SAFE"));
        Recorder::Reset();
        EXPECT_FALSE(acc->OpenAccess(mode, safety));
        EXPECT_EQ(acc->m_nLastError, TE_NOT_DATA_FILE);
        EXPECT_EQ(acc->m_damage.otherVersion, c.version);
        EXPECT_EQ(acc->m_damage.otherVersionName, c.name);
        EXPECT_FALSE(acc->IsOpen());
        EXPECT_TRUE(Recorder::Handled().empty());
        EXPECT_EQ(zeb_test::ReadWholeFile(path), theirs);
      }
    }
  }
  // Its own version byte back, the table opens with its records.
  zeb_test::WriteWholeFile(path, ours);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE)) << acc->m_nLastError;
  AccRecord rec(acc);
  int records = 0;
  for (bool ok = rec.Goto(NC_FIRST, 1); ok; ok = rec.Goto(NC_NEXT, 1))
    ++records;
  EXPECT_EQ(records, 300);
}

}  // namespace
