// Opening and closing tables: the checks against the dictionary, the
// rebuilds of SC_FORCE, the outcome codes; ReIndex, Pack, Clear.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "support/file_bytes.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"

using namespace engine_test;

namespace {

// Writes a data file of ACC's columns with one column changed.
void WriteAccFile(const std::string& path, const std::string& column, uint16_t length,
                  bool extraColumn) {
  // Must match the F lines of ACC in BaseDictionary, since the cases rely on a single deviation
  // from them.
  std::vector<xbase::ColumnSpec> columns = {
      {"CODE", 'C', 2, 0}, {"NAME", 'C', 10, 0}, {"SUM", 'N', 12, 2},
      {"QTY", 'N', 5, 0},  {"DAY", 'D', 8, 0},
  };
  for (auto& spec : columns) {
    // An empty column name matches nothing and leaves all lengths as they are.
    if (spec.name == column)
      spec.length = length;
  }
  if (extraColumn)
    columns.push_back({"EXTRA", 'C', 4, 0});
  xbase::DbfFile file;
  ASSERT_EQ(file.Create(path, columns, false), xbase::OpenStatus::kOpened);
  std::vector<char> record(file.record_length(), ' ');
  // Byte 0 of a record is its deletion mark, here a blank for a live record, so byte 1 is the
  // first character of CODE. The record later reads as "Q ".
  record[1] = 'Q';
  ASSERT_TRUE(file.AppendRecord(record));
  // Closed before the caller goes on, because the engine then opens the same file for exclusive
  // use.
  ASSERT_TRUE(file.Close());
}

TEST(TableAccess, MissingDataFileFailsSafeAndIsCreatedWithAllTagsByForce) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  // SC_SAFE only reports what is missing; creating files is left to SC_FORCE.
  EXPECT_FALSE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_DATA_FILE);
  EXPECT_FALSE(acc->IsOpen());
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_FORCE));
  EXPECT_TRUE(acc->IsOpen());
  EXPECT_EQ(acc->m_shareMode, SMC_SHARED);
  AccRecord rec(acc);
  EXPECT_FALSE(rec.Goto(NC_FIRST, 1));
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  // The files have to be closed by the engine before the tag check opens them directly.
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_TRUE(std::filesystem::exists(base.Dir() + "ZEBACC.DBF"));
  EXPECT_TRUE(std::filesystem::exists(base.Dir() + "ZEBACC.CDX"));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
  // Now every tag is there: SC_SAFE opens it.
  EXPECT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  // A table without indexes has no index file.
  CTable* plain = base.Table(kPlainTable);
  ASSERT_TRUE(plain->OpenAccess(SMC_SHARED, SC_FORCE));
  EXPECT_TRUE(std::filesystem::exists(base.Dir() + "PLAIN.DBF"));
  EXPECT_FALSE(std::filesystem::exists(base.Dir() + "PLAIN.CDX"));
}

TEST(TableAccess, MissingIndexIsRebuiltFromTheRecordsPresent) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    AccRecord rec(acc);
    for (const char* code : {"B1", "A1", "C1"}) {
      rec.Set(code, code);
      ASSERT_TRUE(rec.New());
    }
    // C1 was added last, so it is the one deleted. The rebuilt index must skip it although its
    // record is still in the data file.
    ASSERT_TRUE(rec.Goto(NC_LAST, 0));
    ASSERT_TRUE(rec.Delete());
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  // Removed while the table is closed, leaving a data file whose index is gone.
  std::filesystem::remove(base.Dir() + "ZEBACC.CDX");
  EXPECT_FALSE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_INDEX_FILE);
  EXPECT_FALSE(acc->IsOpen());
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  // The records were added as B1, A1, so this order can only come from the rebuilt index.
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)), (std::vector<std::string>{"A1", "B1"}));
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

TEST(TableAccess, ColumnChecks) {
  struct Case {
    const char* what;
    std::string column;
    uint16_t length;
    bool extra;
    // Tells whether the columns pass the check. SC_SAFE fails even then, because WriteAccFile
    // makes no index; the error code shows which check stopped it.
    bool opensSafe;
  };
  const std::vector<Case> cases = {
      {"same columns", "", 0, false, true},
      {"an extra column", "", 0, true, true},
      {"a column one character shorter", "NAME", 9, false, false},
      {"a column one character longer", "CODE", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh base for each case, so that no file from the case before is found.
    TestBase base;
    CTable* plain = base.Table(kAccTable);
    WriteAccFile(base.Dir() + "ZEBACC.DBF", c.column, c.length, c.extra);
    const bool opened = plain->OpenAccess(SMC_EXCLUSIVE, SC_SAFE);
    if (c.opensSafe) {
      // The columns are right; the index is missing.
      EXPECT_FALSE(opened);
      EXPECT_EQ(plain->m_nLastError, TE_INDEX_FILE);
      ASSERT_TRUE(plain->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
      AccRecord rec(plain);
      EXPECT_TRUE(rec.Goto(NC_FIRST, 1));  // the record stays
      // Survival of this record shows that SC_FORCE built only the index and left the data file in
      // place. An extra column is tolerated in the same way.
      EXPECT_STREQ(rec.m_code, "Q ");
    } else {
      EXPECT_FALSE(opened);
      EXPECT_EQ(plain->m_nLastError, TE_COLUMNS_DIFFER);
      EXPECT_FALSE(plain->IsOpen());
      // SC_FORCE replaces the file by an empty one of the right columns.
      ASSERT_TRUE(plain->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
      AccRecord rec(plain);
      EXPECT_FALSE(rec.Goto(NC_FIRST, 1));
      EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
    }
  }
}

TEST(TableAccess, NotADataFileAndMissingTags) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  TempDir scratch;
  // Written in lower case while the dictionary says ZEBACC, so the engine has to find the file
  // whatever the case of its name.
  std::filesystem::path data = base.Dir() + "zebacc.dbf";
  {
    std::ofstream out(data);
    out << "this is no table";
  }
  EXPECT_FALSE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_NOT_DATA_FILE);
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_FORCE));
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  // The file that was there keeps its spelling.
  EXPECT_TRUE(std::filesystem::exists(data));

  // An index without IDELETED: LOG keeps the deleted-record tag.
  CTable* log = base.Table(kLogTable);
  // Creates a complete LOG first; its index is then replaced by one that lacks a tag.
  ASSERT_TRUE(log->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  ASSERT_TRUE(log->CloseAccess(SC_SAFE));
  const std::string withTag = ReadFileBytes(base.Dir() + "ZEBLOG.CDX");
  {
    // The block closes both files at its end, before the engine opens them again.
    xbase::DbfFile file;
    ASSERT_EQ(file.Open(base.Dir() + "ZEBLOG.DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    xbase::CdxIndex index;
    // BYWHO is written as the dictionary defines it, so the deleted-record tag is the only thing
    // wanting.
    ASSERT_EQ(index.Create(base.Dir() + "ZEBLOG.CDX", xbase::ShareMode::kExclusive, file,
                           {{"BYWHO", "WHO+STR(N,6)", ".NOT.DELETED()", false, false}}),
              xbase::CdxBuildResult::kDone);
  }
  EXPECT_FALSE(log->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_EQ(log->m_nLastError, TE_TAG_MISSING);
  EXPECT_FALSE(log->IsOpen());
  ASSERT_TRUE(log->OpenAccess(SMC_SHARED, SC_FORCE));
  // The state now holds that tag, so the forced open has added it to the index.
  ASSERT_NE(log->m_pOpenState->deletedTag, nullptr);
}

TEST(TableAccess, ShareModesAndIndexing) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  // On a closed table both directions are refused, with the same code as for a wrong share mode.
  EXPECT_FALSE(acc->EnableIndexing(true));
  EXPECT_EQ(acc->m_nLastError, TE_SHARE_MODE);
  EXPECT_FALSE(acc->EnableIndexing(false));
  EXPECT_EQ(acc->m_nLastError, TE_SHARE_MODE);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  // Opening an open table again succeeds when the mode is the same. Asking for another mode fails
  // and leaves the table open as it was.
  EXPECT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  EXPECT_FALSE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_SHARE_MODE);
  EXPECT_TRUE(acc->IsOpen());
  EXPECT_EQ(acc->m_shareMode, SMC_EXCLUSIVE);
  EXPECT_TRUE(acc->EnableIndexing(false));
  // Indexing is switched off here so that the later open can show that it is switched on again.
  EXPECT_EQ(acc->m_bIndexing, 0);
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  // Closing puts the mode back to shared, whatever it was while open.
  EXPECT_EQ(acc->m_shareMode, SMC_SHARED);
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_EQ(acc->m_bIndexing, 1);
  // In shared use indexing cannot be switched off, while asking for the state it already has is
  // accepted.
  EXPECT_FALSE(acc->EnableIndexing(false));
  EXPECT_EQ(acc->m_nLastError, TE_SHARE_MODE);
  EXPECT_TRUE(acc->EnableIndexing(true));
  // The index array ends with one null entry.
  ASSERT_EQ(acc->m_indexes.size(), static_cast<size_t>(acc->m_nIndexes) + 1);
  EXPECT_EQ(acc->m_indexes.back(), nullptr);
  EXPECT_EQ(acc->GetIndex(acc->m_nIndexes), nullptr);
}

TEST(TableAccess, IndexingOffThenReIndex) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  // Has to follow the open, since a closed table refuses it, and needs exclusive use.
  ASSERT_TRUE(acc->EnableIndexing(false));
  {
    AccRecord rec(acc);
    for (const char* code : {"C1", "B1", "A1"}) {
      rec.Set(code, code);
      ASSERT_TRUE(rec.New());
    }
  }
  // The three records are in the data file, but none of them reached the tags.
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)), std::vector<std::string>{});
  ASSERT_TRUE(acc->ReIndex());
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)),
            (std::vector<std::string>{"A1", "B1", "C1"}));
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
  // Re-indexing a closed table opens and closes it again; a shared one
  // refuses; a table without indexes does nothing.
  ASSERT_TRUE(acc->ReIndex());
  // The closed state is restored after the work, not left open for the caller.
  EXPECT_FALSE(acc->IsOpen());
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_FALSE(acc->ReIndex());
  EXPECT_EQ(acc->m_nLastError, TE_SHARE_MODE);
  // PLAIN was never opened in this test; success with nothing to do is the expected answer.
  EXPECT_TRUE(base.Table(kPlainTable)->ReIndex());
  EXPECT_FALSE(base.Table(kPlainTable)->IsOpen());
}

TEST(TableAccess, PackAndClear) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    AccRecord rec(acc);
    for (const char* code : {"C1", "B1", "A1"}) {
      rec.Set(code, code);
      ASSERT_TRUE(rec.New());
    }
    // Record 1 is C1, so Pack has a gap to close at the very start of the file.
    ASSERT_TRUE(rec.Goto(NC_FIRST, 0));
    ASSERT_TRUE(rec.Delete());
    // Pack refuses while a store object is attached, even exclusively.
    EXPECT_FALSE(acc->Pack());
    EXPECT_EQ(acc->m_nLastError, TE_STORE_OBJS_ATTACHED);
  }
  // Works now because rec was destroyed with the block above, which detached it.
  ASSERT_TRUE(acc->Pack());
  // Pack takes the deleted record out of the file: 3 - 1 = 2 remain, in their old order B1, A1.
  EXPECT_EQ(acc->m_pOpenState->data->record_count(), 2u);
  EXPECT_EQ(CodesInOrder(acc, nullptr), (std::vector<std::string>{"B1", "A1"}));
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)), (std::vector<std::string>{"A1", "B1"}));
  {
    AccRecord rec(acc);
    ASSERT_TRUE(rec.Goto(NC_FIRST, 0));
    EXPECT_TRUE(acc->Clear());  // attached store objects are no obstacle
    // The object was on a record when Clear emptied the table, so reading it again has to fail
    // instead of returning old content.
    EXPECT_FALSE(rec.ReRead());
    EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  }
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByName)), std::vector<std::string>{});
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
  EXPECT_EQ(std::filesystem::file_size(base.Dir() + "ZEBACC.DBF"),
            ReadFileBytes(base.Dir() + "ZEBACC.DBF").size());
}

TEST(TableAccess, CloseAccessSafety) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  EXPECT_TRUE(acc->CloseAccess(SC_SAFE));  // not open
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_FORCE));
  AccRecord rec(acc);
  rec.Set("A1", "A");
  ASSERT_TRUE(rec.New());
  // The lock is what makes SC_SAFE refuse. An attached store object without a lock does not stop a
  // close elsewhere in this suite.
  ASSERT_TRUE(rec.Locking(LC_LOCK));
  Recorder::Reset();
  EXPECT_FALSE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_STORE_OBJS_ATTACHED);
  // The refusal goes through the error handler, once.
  ASSERT_EQ(Recorder::Handled().size(), 1u);
  EXPECT_TRUE(acc->IsOpen());
  // Released so that the next refusal can come only from the freeze.
  ASSERT_TRUE(rec.Locking(LC_UNLOCK));
  {
    CFreezer freezer(&base.dd());
    ASSERT_TRUE(freezer.AddTable(acc));
    ASSERT_TRUE(freezer.Freeze());
    EXPECT_FALSE(acc->CloseAccess(SC_SAFE));
    EXPECT_EQ(acc->m_nLastError, TE_FROZEN);
    // Lifted before the forced close, which is to be tried against a held lock alone.
    freezer.Unfreeze();
  }
  ASSERT_TRUE(rec.Locking(LC_LOCK));
  EXPECT_TRUE(acc->CloseAccess(SC_FORCE));
  // The store object is forgotten: no record, no lock.
  EXPECT_EQ(rec.GetLongVal(), 0);
  EXPECT_FALSE(rec.IsLocked());
  EXPECT_TRUE(acc->m_storeObjs.empty());
  // The table's list no longer holds the object, yet the object still knows its table.
  EXPECT_EQ(rec.GetTable(), acc);
}

TEST(TableAccess, CommitPutsBothFilesOnDisk) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  EXPECT_TRUE(acc->Commit());  // not open: nothing to do
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  AccRecord rec(acc);
  rec.Set("A1", "A");
  ASSERT_TRUE(rec.New());
  ASSERT_TRUE(acc->Commit());
  // What a second reader sees now, with the table still open.
  xbase::DbfFile data;
  // The failed open leaves data usable: the same object opens the file below once the engine has
  // closed it.
  EXPECT_NE(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kShared, true),
            xbase::OpenStatus::kOpened);  // exclusive use keeps others out
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  ASSERT_EQ(data.Open(base.Dir() + "ZEBACC.DBF", xbase::ShareMode::kShared, true),
            xbase::OpenStatus::kOpened);
  // One record is in the file after the close, read without the engine.
  EXPECT_EQ(data.record_count(), 1u);
}

// CommitWrites syncs the files the table wrote, in this opening or an
// earlier one, and no file it only read; every write it holds reaches the
// file all the same.
TEST(TableAccess, CommitWritesPutsOnDiskWhatTheTableWroteOnly) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  EXPECT_TRUE(acc->CommitWrites());  // not open: nothing to do
  EXPECT_FALSE(acc->HasUncommittedWrites());
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  EXPECT_TRUE(acc->HasUncommittedWrites()) << "both files created at opening";
  ASSERT_TRUE(acc->CommitWrites());
  EXPECT_FALSE(acc->HasUncommittedWrites());

  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)), std::vector<std::string>{});
  EXPECT_FALSE(acc->HasUncommittedWrites()) << "only read";
  {
    AccRecord rec(acc);
    rec.Set("Q7", "written");
    ASSERT_TRUE(rec.New());
  }
  EXPECT_TRUE(acc->HasUncommittedWrites());
  ASSERT_TRUE(acc->CommitWrites());
  EXPECT_FALSE(acc->HasUncommittedWrites());
  // Exclusive use buffers the writes: they are in the file now, the table
  // still open.
  EXPECT_NE(zeb_test::ReadWholeFile(base.Dir() + "ZEBACC.DBF").find("Q7"), std::string::npos);

  // Re-indexed while closed (opened and closed again for it): the opening
  // after still has the new index to put on disk.
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  ASSERT_TRUE(acc->ReIndex());
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  EXPECT_TRUE(acc->HasUncommittedWrites());
  ASSERT_TRUE(acc->CommitWrites());
  EXPECT_FALSE(acc->HasUncommittedWrites());
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
}

TEST(TableAccess, FlushHandsTheWritesOfAFreezeToTheSystem) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  EXPECT_TRUE(acc->Flush());  // not open: nothing to do
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    // The record is made before the freeze, in a block of its own, so that only the later update
    // is written under the freeze.
    AccRecord rec(acc);
    rec.Set("B1", "A");
    ASSERT_TRUE(rec.New());
  }
  CFreezer freezer(&base.dd());
  ASSERT_TRUE(freezer.AddTable(acc));
  ASSERT_TRUE(freezer.Freeze());
  // The freezer is handed over so that this object may work on the table while it is frozen.
  AccRecord rec(acc, nullptr, &freezer);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  // Copies seven letters and the terminator, which ends the name there.
  std::memcpy(rec.m_name, "CHANGED", 8);
  ASSERT_TRUE(rec.Update());
  const std::string path = base.Dir() + "ZEBACC.DBF";
  // Written under the freeze, the change waits in the table's buffers.
  EXPECT_EQ(zeb_test::ReadWholeFile(path).find("CHANGED"), std::string::npos);
  // Makes the change visible to a plain file read without ending the freeze or closing the table.
  ASSERT_TRUE(acc->Flush());
  // What any reader of the file gets now, the table still open and frozen.
  EXPECT_NE(zeb_test::ReadWholeFile(path).find("CHANGED"), std::string::npos);
  // Must come before the close, because SC_SAFE refuses a frozen table with TE_FROZEN.
  freezer.Unfreeze();
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
}

}  // namespace
