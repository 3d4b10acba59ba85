// The end of work on the existing base before its files are copied: every
// write the job holds reaches the files, so that a copy by their names reads
// what the job left; the files the job wrote are put on disk and those it
// only read are left alone; the base stays open and held.
#include "rollup/close_information_base.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/table.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "support/file_bytes.h"
#include "test_base.h"
#include "xbase/dbf_file.h"

namespace {

TEST(ReleaseInformationBaseForCopy, HandsOverEveryWriteAndSyncsOnlyWhatWasWritten) {
  CDate::SetBaseYear(1980);
  CDate::SetCenturyWindow(40);
  TestBase base("release_for_copy");
  base.Add(Account("60"));
  base.Add(Account("51"));
  base.Add(Entry(CDate(1999, 3, 1), "60", "51", 1000));
  // A fresh opening, as the job's: it raises the run counter and reads the
  // rest.
  base.Open(base.OldDir());
  ASSERT_EQ(base.Journal().size(), 1u);
  TestBalance balance;
  balance.account = "60";
  balance.subaccount = "  ";
  balance.currency = "   ";
  balance.subconto = std::string(20, ' ');
  balance.amount = 1000;
  base.Add(balance);  // the balance work table, as the job fills it

  CTable* journal = theDictionary.GetTable(kOperationsTable);
  CTable* accounts = theDictionary.GetTable(kAccountsTable);
  CTable* system = theDictionary.GetTable(kSysRecord0Table);
  CTable* balances = theDictionary.GetTable(kBalanceTable);
  EXPECT_FALSE(journal->HasUncommittedWrites());
  EXPECT_FALSE(accounts->HasUncommittedWrites());
  EXPECT_TRUE(system->HasUncommittedWrites());
  EXPECT_TRUE(balances->HasUncommittedWrites());

  ASSERT_TRUE(ReleaseInformationBaseForCopy());
  for (int n = 0; n < kInfoBaseTableCount; ++n) {
    CTable* table = theDictionary.GetTable(n);
    EXPECT_FALSE(table->HasUncommittedWrites()) << table->GetFileName();
    EXPECT_TRUE(table->IsOpen()) << table->GetFileName();  // still held
  }
  EXPECT_EQ(g_pSysRec0, nullptr);
  // The balance is in the file for whoever reads it by its name.
  const std::string path = balances->m_pOpenState->data->path();
  EXPECT_NE(zeb_test::ReadWholeFile(path).find("1000"), std::string::npos);
  EXPECT_TRUE(CloseInformationBase());
}

}  // namespace
