// Two programs on one base in shared use, each a process of its own: record
// locks, freezes, concurrent appends and changes, and what each sees of the
// other's work.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "support/child_process.h"

using namespace engine_test;

namespace {

// Runs `body` in a child process with a dictionary of its own on `dir`; the
// child's exit status is body's result (0 = all checks held), 98 when the
// tables cannot be opened and zeb_test::kChildThrew when it throws.
pid_t StartChild(const std::string& dir, const std::function<int(TestBase&)>& body,
                 bool openAll = true) {
  // The dictionary is built inside the child, so the locks and open files it makes belong to that
  // process and not to the test's own.
  return zeb_test::StartChild([&dir, &body, openAll] {
    TestBase base(dir);
    // The condition groups as (!openAll || opened). With openAll false, body runs on tables that
    // are still closed and opens what it needs; 98 comes back when opening was asked for and
    // failed.
    return !openAll || base.OpenAll(SMC_SHARED, SC_SAFE) ? body(base) : 98;
  });
}

using zeb_test::WaitChild;

// Blocks until the child has ended, so a lock or freeze held by the parent lasts for the child's
// whole run. Tests that need both processes at work at once call StartChild and WaitChild
// separately.
int RunChild(const std::string& dir, const std::function<int(TestBase&)>& body,
             bool openAll = true) {
  return WaitChild(StartChild(dir, body, openAll));
}

// Each test starts with the parent holding the tables open in shared mode and ACC containing A1,
// B1 and C1 as records 1 to 3, each code doubling as the name.
class SharedUse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.OpenAll(SMC_SHARED, SC_FORCE));
    AccRecord rec(base.Table(kAccTable));
    for (const char* code : {"A1", "B1", "C1"}) {
      rec.Set(code, code, 10, 1, 2451243);
      ASSERT_TRUE(rec.New());
    }
  }
  TestBase base;
};

TEST_F(SharedUse, ARecordLockedInOneIsRefusedInTheOther) {
  AccRecord rec(base.Table(kAccTable));
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  ASSERT_TRUE(rec.Locking(LC_LOCK));
  // The child's result tells which step failed: 1 finding the record, 2 the lock, 3 the update, 4
  // the steps that must still work. Both refusals must carry TE_LOCKED, so a failure for another
  // reason does not pass.
  EXPECT_EQ(
      RunChild(base.Dir(),
               [](TestBase& other) {
                 AccRecord theirs(other.Table(kAccTable));
                 if (!theirs.Goto(NC_FIRST, 1))
                   return 1;
                 if (theirs.Locking(LC_LOCK) || theirs.m_nLastError != TE_LOCKED)
                   return 2;
                 std::snprintf(theirs.m_name, sizeof theirs.m_name, "theirs");
                 if (theirs.Update() || theirs.m_nLastError != TE_LOCKED)
                   return 3;
                 // Reading a locked record is allowed; another record locks.
                 if (!theirs.ReRead() || !theirs.Goto(NC_LAST, 1) || !theirs.Locking(LC_LOCK)) {
                   return 4;
                 }
                 return 0;
               }),
      0);
  // A fresh child can lock the same record once it is unlocked, which ties the refusals above to
  // the lock held here.
  ASSERT_TRUE(rec.Locking(LC_UNLOCK));
  EXPECT_EQ(RunChild(base.Dir(),
                     [](TestBase& other) {
                       AccRecord theirs(other.Table(kAccTable));
                       return theirs.Goto(NC_FIRST, 1) && theirs.Locking(LC_LOCK) ? 0 : 1;
                     }),
            0);
}

// The other program's New waits for the freeze at least the dictionary's
// timeout (5 seconds by default), timed around the call alone so that the
// start and the end of the process do not count. How much longer it takes
// depends on the machine's load: the upper bound only tells a wait that
// ignores its timeout from one that ends.
TEST_F(SharedUse, AFreezeHeldByOneMakesNewFailInTheOtherAfterTheTimeout) {
  CFreezer freezer(&base.dd());
  ASSERT_TRUE(freezer.AddTable(kAccTable));
  ASSERT_TRUE(freezer.Freeze());
  EXPECT_EQ(RunChild(base.Dir(),
                     [](TestBase& other) {
                       AccRecord theirs(other.Table(kAccTable));
                       theirs.Set("D1", "new");
                       const int timeout = other.dd().m_nFreezeTimeout;
                       const auto start = std::chrono::steady_clock::now();
                       if (theirs.New() || theirs.m_nLastError != TE_FROZEN)
                         return 1;
                       const auto waited = std::chrono::steady_clock::now() - start;
                       if (waited < std::chrono::seconds(timeout))
                         return 2;
                       if (waited >= std::chrono::seconds(timeout + 60))
                         return 3;
                       // Reading is not stopped by the freeze.
                       return theirs.Goto(NC_FIRST, 1) ? 0 : 4;
                     }),
            0);
  freezer.Unfreeze();
  EXPECT_EQ(RunChild(base.Dir(),
                     [](TestBase& other) {
                       AccRecord theirs(other.Table(kAccTable));
                       theirs.Set("D1", "new");
                       return theirs.New() ? 0 : 1;
                     }),
            0);
}

TEST_F(SharedUse, ChangesOfOneAreSeenByTheOthersNextCurRecSet) {
  AccRecord first(base.Table(kAccTable));
  AccRecord second(base.Table(kAccTable));
  // Both records take their positions before the child runs, first on record 1 and second on
  // record 2, so the checks below are about positions older than the changes.
  ASSERT_TRUE(first.Goto(NC_FIRST, 1));
  ASSERT_TRUE(second.Goto(NC_FIRST, 0));
  ASSERT_TRUE(second.Goto(NC_NEXT, 1));
  ASSERT_STREQ(second.m_code, "B1");
  EXPECT_EQ(RunChild(base.Dir(),
                     [](TestBase& other) {
                       // A search by key needs the record tied to an index, and the keys are built
                       // from that same index.
                       AccRecord theirs(other.Table(kAccTable), other.Table(0)->GetIndex(kByCode));
                       CodeKey a1(other.Table(0)->GetIndex(kByCode), "A1");
                       if (!theirs.Goto(&a1, CC_EQUAL, 1))
                         return 1;
                       std::snprintf(theirs.m_name, sizeof theirs.m_name, "changed");
                       if (!theirs.Update())
                         return 2;
                       CodeKey b1(other.Table(0)->GetIndex(kByCode), "B1");
                       return theirs.Goto(&b1, CC_EQUAL, 1) && theirs.Delete() ? 0 : 3;
                     }),
            0);
  ASSERT_TRUE(first.ReRead());
  // Loaded text keeps the column's trailing blanks: 7 letters and 3 blanks fill the width of 10.
  EXPECT_STREQ(first.m_name, "changed   ");
  EXPECT_FALSE(second.ReRead());
  EXPECT_EQ(second.m_nLastError, TE_NO_RECORD);
  ASSERT_TRUE(first.Goto(NC_NEXT, 1));  // record order steps over the deleted one
  EXPECT_STREQ(first.m_code, "C1");
  // Z9 is the highest code but takes the free number 2, so record order and code order differ
  // afterwards and the two lists below cannot be confused.
  EXPECT_EQ(RunChild(base.Dir(),
                     [](TestBase& other) {
                       AccRecord theirs(other.Table(kAccTable));
                       theirs.Set("Z9", "appended");
                       return theirs.New() ? 0 : 4;
                     }),
            0);
  // The deleted record's number is re-used for the appended record.
  EXPECT_EQ(CodesInOrder(base.Table(kAccTable), nullptr),
            (std::vector<std::string>{"A1", "Z9", "C1"}));
  EXPECT_EQ(CodesInOrder(base.Table(kAccTable), base.Table(kAccTable)->GetIndex(kByCode)),
            (std::vector<std::string>{"A1", "C1", "Z9"}));
}

TEST_F(SharedUse, ConcurrentAppendsNeverShareARecordNumber) {
  constexpr int kEach = 150;
  const auto appender = [](const char* who) {
    return [who](TestBase& other) {
      LogRecord rec(other.Table(kLogTable));
      for (int n = 0; n < kEach; ++n) {
        std::snprintf(rec.m_who, sizeof rec.m_who, "%s", who);
        rec.m_n = n;
        if (!rec.New())
          return 1;
      }
      return 0;
    };
  };
  // Both children are started before either is waited for, so their appends can overlap; RunChild
  // would put them one after the other.
  const pid_t p1 = StartChild(base.Dir(), appender("P1"));
  const pid_t p2 = StartChild(base.Dir(), appender("P2"));
  EXPECT_EQ(WaitChild(p1), 0);
  EXPECT_EQ(WaitChild(p2), 0);
  LogRecord rec(base.Table(kLogTable));
  // One set of numbers per writer. The total alone could still be 300 if one record were lost and
  // another doubled; a set of 150 per writer rules that out.
  std::map<std::string, std::set<int32_t>> seen;
  int count = 0;
  for (bool ok = rec.Goto(NC_FIRST, 1); ok; ok = rec.Goto(NC_NEXT, 1), ++count)
    seen[rec.m_who].insert(rec.m_n);
  EXPECT_EQ(count, 2 * kEach);
  // The key is the padded text of the member, four characters long, not the "P1" that was stored.
  EXPECT_EQ(seen["P1  "].size(), static_cast<size_t>(kEach));
  EXPECT_EQ(seen["P2  "].size(), static_cast<size_t>(kEach));
  ASSERT_TRUE(base.Table(kLogTable)->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBLOG.DBF"), "");
}

TEST_F(SharedUse, KeysChangedByBothAgreeWithTheData) {
  // Each process adds its own records, then changes the keys of every
  // second one and deletes every fifth, while the other does the same.
  const auto worker = [](char prefix) {
    return [prefix](TestBase& other) {
      CTable* acc = other.Table(kAccTable);
      AccRecord rec(acc);
      for (int n = 0; n < 60; ++n) {
        char code[3] = {prefix, static_cast<char>('0' + n % 10), 0};
        char name[11];
        std::snprintf(name, sizeof name, "%c%02d", prefix, n);
        // The tens of n move the letter and the units give the digit: 'E' with n = 37 gives "H7".
        // The workers thus fill E0 to J9 and M0 to R9, which overlap neither each other nor the
        // fixture's codes.
        code[0] = static_cast<char>(prefix + n / 10);
        rec.Set(code, name, n, static_cast<int16_t>(n), 2451243 + n);
        if (!rec.New())
          return 1;
      }
      AccRecord walk(acc, acc->GetIndex(kByName));
      // n counts the other process's records too, so which records get changed depends on how the
      // two runs interleave. The final check therefore compares tags with data instead of
      // expecting fixed contents.
      int n = 0;
      for (bool ok = walk.Goto(NC_FIRST, 1); ok; ok = walk.Goto(NC_NEXT, 1), ++n) {
        // The code's first letter varies, but the name starts with the worker's prefix and is not
        // changed later, so it tells whose record this is.
        if (walk.m_name[0] != prefix)
          continue;
        if (n % 5 == 0) {
          if (!walk.Delete())
            return 2;
          // After Delete the object stands on no record, so the walk begins again at the first
          // one.
          ok = walk.Goto(NC_FIRST, 1);
          if (!ok)
            break;
          continue;
        }
        if (n % 2 == 0) {
          // The days first run from 2451243 to 2451302; adding 400 carries the key past that whole
          // range, so it has to move within the day index.
          walk.m_day = CDate(walk.m_day.DayNumber() + 400);
          walk.m_sum = -walk.m_sum;
          if (!walk.Update())
            return 3;
        }
      }
      return 0;
    };
  };
  const pid_t p1 = StartChild(base.Dir(), worker('E'));
  const pid_t p2 = StartChild(base.Dir(), worker('M'));
  EXPECT_EQ(WaitChild(p1), 0);
  EXPECT_EQ(WaitChild(p2), 0);
  ASSERT_TRUE(base.Table(kAccTable)->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

TEST_F(SharedUse, ExclusiveUseKeepsTheOtherOut) {
  // The fixture has already opened this table in shared mode, so it must be closed before it can
  // be opened in the other mode.
  ASSERT_TRUE(base.Table(kPlainTable)->CloseAccess(SC_SAFE));
  ASSERT_TRUE(base.Table(kPlainTable)->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  // The child is started with openAll false, because opening every table would already fail on
  // this one and end the child with 98 before its checks.
  EXPECT_EQ(RunChild(
                base.Dir(),
                [](TestBase& other) {
                  CTable* plain = other.Table(kPlainTable);
                  if (plain->OpenAccess(SMC_SHARED, SC_FORCE) ||
                      plain->m_nLastError != TE_ACCESS_DENIED) {
                    return 1;
                  }
                  // The other tables are open to both.
                  return other.Table(kAccTable)->OpenAccess(SMC_SHARED, SC_SAFE) ? 0 : 2;
                },
                false),
            0);
}

}  // namespace
