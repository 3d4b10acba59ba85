// Freezers within one program: order of freezing, undo on failure, the
// time-out, and what destroying an active freezer does.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "store_test_util.h"

using namespace engine_test;

namespace {

// Each test runs once per share mode, with the tables opened in that mode before its body starts.
class Freezers : public ::testing::TestWithParam<ShareModeCtl> {
 protected:
  void SetUp() override { ASSERT_TRUE(base.OpenAll(GetParam())); }
  TestBase base;
};

std::vector<CFreezer*> g_seenAtFailure;
TestBase* g_base = nullptr;

// Runs inside the failing Freeze(), so it sees who holds tables 0 to 2 before the undo. It gets no
// test object, hence the globals, and g_base must be set before this handler is installed.
void RecordFreezers(CDatabaseStaticObj*, int16_t) {
  for (int n = 0; n < 3; ++n)
    g_seenAtFailure.push_back(g_base->Table(n)->GetFreezer());
}

TEST_P(Freezers, AscendingFreezeAndUndoOnFailure) {
  CFreezer freezer(&base.dd());
  // Tables are added as 2, 0, 1, not in ascending order. Freezing in order of adding would already
  // hold table 2 when table 1 fails, and the check below would see it.
  ASSERT_TRUE(freezer.AddTable(2));
  ASSERT_TRUE(freezer.AddTable(base.Table(0)));
  ASSERT_TRUE(freezer.AddTable(1));
  EXPECT_FALSE(freezer.AddTable(3));
  EXPECT_FALSE(freezer.AddTable(-1));
  CFreezer other(&base.dd());
  // The middle table is closed: table 0 is frozen by then, table 2 not yet.
  ASSERT_TRUE(base.Table(1)->CloseAccess(SC_SAFE));
  g_base = &base;
  g_seenAtFailure.clear();
  base.dd().m_pfnErrorHandler = RecordFreezers;
  EXPECT_FALSE(freezer.Freeze());
  EXPECT_EQ(base.Table(1)->m_nLastError, TE_TABLE_NOT_OPEN);
  // The exact comparison also shows that the handler ran once: each call adds three entries, so a
  // second would make six.
  EXPECT_EQ(g_seenAtFailure, (std::vector<CFreezer*>{&freezer, nullptr, nullptr}));
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(base.Table(n)->GetFreezer(), nullptr) << n;
  EXPECT_FALSE(freezer.IsActive());

  // The failed attempt keeps the members: once table 1 is open again, the same freezer succeeds
  // without new AddTable calls.
  ASSERT_TRUE(base.Table(1)->OpenAccess(GetParam(), SC_SAFE));
  ASSERT_TRUE(freezer.Freeze());
  EXPECT_TRUE(freezer.Freeze());  // active: true at once
  // The set of members is fixed while the freezer is active; after Unfreeze() the removal below
  // works.
  EXPECT_FALSE(freezer.AddTable(0));
  EXPECT_FALSE(freezer.RemoveTable(0));
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(base.Table(n)->GetFreezer(), &freezer);
  freezer.Unfreeze();
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(base.Table(n)->GetFreezer(), nullptr);
  EXPECT_TRUE(freezer.RemoveTable(base.Table(1)));
  EXPECT_FALSE(freezer.IsMember(1));
  // Without a dictionary the freezer can be constructed, but it refuses both to freeze and to take
  // a table.
  CFreezer none(nullptr);
  EXPECT_FALSE(none.Freeze());
  EXPECT_FALSE(none.AddTable(0));
}

// A wait for a freeze lasts at least the dictionary's timeout, which is set
// above the default so that a wait that took the default would end too
// soon. How much longer it may take depends on the machine's load: the
// upper bound only tells a wait that ignores its timeout from one that ends.
constexpr int16_t kFreezeTimeout = 6;
constexpr auto kLongestWait = std::chrono::seconds(kFreezeTimeout + 60);

TEST_P(Freezers, AHeldTableTimesOutForAnotherFreezer) {
  ASSERT_GT(kFreezeTimeout, CDataDictionary().m_nFreezeTimeout);
  base.dd().m_nFreezeTimeout = kFreezeTimeout;
  std::vector<int16_t> events;
  static std::vector<int16_t>* s_events = nullptr;
  s_events = &events;
  base.dd().m_pfnWaitNotify = [](CTable*, int16_t event) { s_events->push_back(event); };
  CFreezer a(&base.dd());
  CFreezer b(&base.dd());
  ASSERT_TRUE(a.AddTable(0));
  ASSERT_TRUE(b.AddTable(0));
  ASSERT_TRUE(a.Freeze());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(b.Freeze());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(base.Table(0)->m_nLastError, TE_FROZEN);
  EXPECT_GE(waited, std::chrono::seconds(kFreezeTimeout));
  EXPECT_LT(waited, kLongestWait);
  EXPECT_EQ(events, (std::vector<int16_t>{1, 101}));
  EXPECT_EQ(base.Table(0)->GetFreezer(), &a);
  // A store object without the freezer cannot change the held table.
  AccRecord rec(base.Table(0));
  rec.Set("A1", "one");
  EXPECT_FALSE(rec.New());
  EXPECT_EQ(rec.m_nLastError, TE_FROZEN);
  // With it, it can.
  rec.UseCurrentFreezer();
  EXPECT_EQ(rec.m_pFreezer, &a);
  ASSERT_TRUE(rec.New());
  // Unfreezing B, which never got the table, leaves A's freeze.
  b.Unfreeze();
  EXPECT_EQ(base.Table(0)->GetFreezer(), &a);
  a.Unfreeze();
  ASSERT_TRUE(base.Table(0)->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
}

TEST_P(Freezers, DestroyingAnActiveFreezerUnfreezesAndClearsStoreObjects) {
  // Declared outside the block so that it outlives the freezer. Its pointer to the freezer would
  // dangle if the destructor did not clear it.
  AccRecord rec(base.Table(0));
  {
    CFreezer freezer(&base.dd());
    ASSERT_TRUE(freezer.AddTable(0));
    ASSERT_TRUE(freezer.Freeze());
    rec.UseCurrentFreezer();
    // Nothing calls Unfreeze() after these writes: the end of the block destroys the freezer while
    // it is still active.
    for (const char* code : {"A1", "B1", "C1"}) {
      rec.Set(code, code);
      ASSERT_TRUE(rec.New());
    }
  }
  EXPECT_EQ(rec.m_pFreezer, nullptr);
  EXPECT_EQ(base.Table(0)->GetFreezer(), nullptr);
  // The writes buffered under the freeze are in the file.
  ASSERT_TRUE(base.Table(0)->CloseAccess(SC_SAFE));
  EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
  ASSERT_TRUE(base.Table(0)->OpenAccess(GetParam(), SC_SAFE));
  EXPECT_EQ(CodesInOrder(base.Table(0), base.Table(0)->GetIndex(kByCode)),
            (std::vector<std::string>{"A1", "B1", "C1"}));
}

TEST_P(Freezers, ATableClosedWhileFrozenCanBeUnfrozen) {
  CFreezer freezer(&base.dd());
  ASSERT_TRUE(freezer.AddTable(0));
  ASSERT_TRUE(freezer.Freeze());
  // A forced close leaves the freeze in place: the table still names its freezer until Unfreeze(),
  // which has to work on a closed table.
  ASSERT_TRUE(base.Table(0)->CloseAccess(SC_FORCE));
  EXPECT_EQ(base.Table(0)->GetFreezer(), &freezer);
  freezer.Unfreeze();
  EXPECT_EQ(base.Table(0)->GetFreezer(), nullptr);
  CFreezer closed(&base.dd());
  ASSERT_TRUE(closed.AddTable(0));
  Recorder::Reset();
  // With no handler installed, the failure still shows in the return value and in m_nLastError.
  base.dd().m_pfnErrorHandler = nullptr;
  EXPECT_FALSE(closed.Freeze());
  EXPECT_EQ(base.Table(0)->m_nLastError, TE_TABLE_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(BothModes, Freezers, ::testing::Values(SMC_EXCLUSIVE, SMC_SHARED),
                         [](const auto& info) {
                           // Gives the two runs readable names, Exclusive and Shared, in place of
                           // their position in the value list.
                           return info.param == SMC_EXCLUSIVE ? std::string("Exclusive")
                                                              : std::string("Shared");
                         });

}  // namespace
