// A FoxPro-family program and this engine on one shared table. The other
// program is foxpro_peer.py, a script of its own that shares no code with
// the engine: it locks the bytes FoxPro, Visual FoxPro and Harbour's DBFCDX
// lock (record, whole file, append, index), with classic POSIX locks as
// those programs take them on Linux. Each side must wait for or refuse what
// the other holds: for a table with a production index (ACC) and for one
// without (PLAIN), whose bytes lie elsewhere.
//
// The whole-file range of a table without a production index covers this
// engine's share lock byte, which every opener holds: the other program's
// whole-file lock of such a table is refused for as long as this engine has
// it open, and the cases that need it held are shown refused instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store_test_util.h"
#include "support/file_bytes.h"
#include "support/program_peer.h"
#include "support/source_paths.h"
#include "xbase/cdx_index.h"
#include "xbase/file_names.h"

using namespace engine_test;

namespace {

// The engine's own lock byte of an index file, which it holds while it
// waits for the FoxPro family's.
constexpr const char* kOwnIndexLockByte = "2000000000";

class FoxProPeer {
 public:
  FoxProPeer(const std::string& data, const std::string& index)
      : peer_({"/usr/bin/python3", zeb_test::SourcePath("tests/support/foxpro_peer.py")}) {
    opened_ = peer_.Ask("open " + data + (index.empty() ? "" : " " + index));
  }
  std::string Ask(const std::string& command) { return peer_.Ask(command); }
  const std::string& opened() const { return opened_; }

 private:
  zeb_test::ProgramPeer peer_;
  std::string opened_;
};

// One of the two tables, with what the tests do to its records.
struct TableCase {
  const char* name;
  int table;
  bool indexed;
};

const TableCase kTables[] = {{"with a production index", kAccTable, true},
                             {"without an index", kPlainTable, false}};

class FoxProSharing : public ::testing::TestWithParam<TableCase> {
 protected:
  void SetUp() override {
    base.dd().m_nFreezeTimeout = 1;  // a refused freeze ends soon
    ASSERT_TRUE(base.OpenAll(SMC_SHARED, SC_FORCE));
    for (int n = 1; n <= 5; ++n) {
      std::unique_ptr<CStoreObj> rec = Record();
      Fill(*rec, n);
      ASSERT_TRUE(rec->New()) << rec->m_nLastError;
    }
  }

  CTable* Table() { return base.Table(GetParam().table); }
  // Whether the other program can lock the whole file while this engine
  // has the table open (see above).
  static bool WholeFileLockable() { return GetParam().indexed; }
  std::string DataPath() {
    return xbase::ResolvePathIgnoringCase(Table()->GetDataFilePath() + ".dbf");
  }
  std::string IndexPath() {
    return GetParam().indexed ? xbase::CdxIndex::ProductionIndexPath(DataPath()) : "";
  }
  std::unique_ptr<CStoreObj> Record() {
    if (GetParam().table == kAccTable)
      return std::make_unique<AccRecord>(Table());
    return std::make_unique<PlainRecord>(Table());
  }
  // The members of a new record number n (unique codes for ACC).
  static void Fill(CStoreObj& rec, int n) {
    if (auto* acc = dynamic_cast<AccRecord*>(&rec)) {
      const char code[3] = {static_cast<char>('A' + n / 26), static_cast<char>('A' + n % 26), 0};
      acc->Set(code, ("name " + std::to_string(n)).c_str(), n, 1, 2451243 + n);
    } else {
      static_cast<PlainRecord&>(rec).m_no = n;
    }
  }
  static bool GotoRecord(CStoreObj& rec, int32_t n) {
    CRecAddr addr;
    addr.m_lRecNo = n;
    return rec.Goto(addr, 1);
  }

  TestBase base;
};

std::string TableName(const ::testing::TestParamInfo<TableCase>& info) {
  return info.param.table == kAccTable ? "Indexed" : "Plain";
}

// What this engine tries while the other program holds one of its locks.
enum class Attempt { kLockRecord2, kLockRecord3, kNew, kUpdate3 };

struct TheirLockCase {
  const char* theirs;  // the peer's command
  Attempt ours;
  bool succeeds;
  int16_t code;  // m_nLastError when it fails
};

const TheirLockCase kTheirLocks[] = {
    // A record lock shuts out that record, and a freeze (the whole file),
    // but no other record.
    {"rlock 2", Attempt::kLockRecord2, false, TE_LOCKED},
    {"rlock 2", Attempt::kLockRecord3, true, TE_OK},
    {"rlock 2", Attempt::kNew, false, TE_FROZEN},
    // The whole-file lock shuts out every record lock and every change.
    {"flock", Attempt::kLockRecord3, false, TE_LOCKED},
    {"flock", Attempt::kNew, false, TE_FROZEN},
    {"flock", Attempt::kUpdate3, false, TE_LOCKED},
    // An append in progress: records lock, but no change goes in.
    {"alock", Attempt::kLockRecord3, true, TE_OK},
    {"alock", Attempt::kNew, false, TE_FROZEN},
    {"alock", Attempt::kUpdate3, false, TE_FROZEN},
};

TEST_P(FoxProSharing, ALockOfTheOtherProgramStopsWhatItMust) {
  for (const TheirLockCase& c : kTheirLocks) {
    SCOPED_TRACE(std::string(c.theirs) + ", attempt " + std::to_string(static_cast<int>(c.ours)));
    FoxProPeer peer(DataPath(), IndexPath());
    ASSERT_EQ(peer.opened(), "ok");
    if (std::string(c.theirs) == "flock" && !WholeFileLockable()) {
      EXPECT_EQ(peer.Ask(c.theirs), "refused");
      continue;
    }
    ASSERT_EQ(peer.Ask(c.theirs), "granted");
    std::unique_ptr<CStoreObj> rec = Record();
    bool done = false;
    switch (c.ours) {
      case Attempt::kLockRecord2:
      case Attempt::kLockRecord3:
        ASSERT_TRUE(GotoRecord(*rec, c.ours == Attempt::kLockRecord2 ? 2 : 3));
        done = rec->Locking(LC_LOCK);
        break;
      case Attempt::kNew:
        Fill(*rec, 40);
        done = rec->New();
        break;
      case Attempt::kUpdate3:
        ASSERT_TRUE(GotoRecord(*rec, 3));
        Fill(*rec, 41);
        done = rec->Update();
        break;
    }
    EXPECT_EQ(done, c.succeeds);
    EXPECT_EQ(rec->m_nLastError, c.code);
    rec->Locking(LC_UNLOCK);
  }
  // Nothing this engine did went into the file while the other held it.
  std::unique_ptr<CStoreObj> rec = Record();
  int records = 0;
  for (bool ok = rec->Goto(NC_FIRST, 1); ok; ok = rec->Goto(NC_NEXT, 1))
    ++records;
  EXPECT_EQ(records, 5);
}

// What this engine holds while the other program tries its locks.
enum class Holding { kNothing, kRecord2, kFreeze };

struct OurLockCase {
  Holding ours;
  const char* theirs;
  const char* answer;
};

const OurLockCase kOurLocks[] = {
    // Nothing held: the other program gets every lock (so that a refusal
    // below is the engine's doing).
    {Holding::kNothing, "rlock 2", "granted"},
    {Holding::kNothing, "flock", "granted"},
    {Holding::kNothing, "alock", "granted"},
    // A record lock: that record, and so the whole file, but no other
    // record, and appends go on.
    {Holding::kRecord2, "rlock 2", "refused"},
    {Holding::kRecord2, "rlock 3", "granted"},
    {Holding::kRecord2, "flock", "refused"},
    {Holding::kRecord2, "alock", "granted"},
    // A freeze: no record, no whole file, no append.
    {Holding::kFreeze, "rlock 2", "refused"},
    {Holding::kFreeze, "rlock 5", "refused"},
    {Holding::kFreeze, "flock", "refused"},
    {Holding::kFreeze, "alock", "refused"},
};

TEST_P(FoxProSharing, ALockOfThisEngineStopsTheOtherProgram) {
  for (const OurLockCase& c : kOurLocks) {
    SCOPED_TRACE(std::string(c.theirs) + " while holding " +
                 std::to_string(static_cast<int>(c.ours)));
    std::unique_ptr<CStoreObj> rec = Record();
    CFreezer freezer(&base.dd());
    if (c.ours == Holding::kRecord2) {
      ASSERT_TRUE(GotoRecord(*rec, 2));
      ASSERT_TRUE(rec->Locking(LC_LOCK));
    } else if (c.ours == Holding::kFreeze) {
      ASSERT_TRUE(freezer.AddTable(GetParam().table));
      ASSERT_TRUE(freezer.Freeze());
    }
    FoxProPeer peer(DataPath(), IndexPath());
    ASSERT_EQ(peer.opened(), "ok");
    const bool refusedAnyway = std::string(c.theirs) == "flock" && !WholeFileLockable();
    EXPECT_EQ(peer.Ask(c.theirs), refusedAnyway ? "refused" : c.answer);
  }
}

// A record lock taken and let go inside a freeze leaves the freeze whole,
// and the records still locked when the freeze ends stay locked.
TEST_P(FoxProSharing, RecordLocksInsideAFreezeKeepBothWhole) {
  FoxProPeer peer(DataPath(), IndexPath());
  ASSERT_EQ(peer.opened(), "ok");
  std::unique_ptr<CStoreObj> kept = Record();
  std::unique_ptr<CStoreObj> passing = Record();
  CFreezer freezer(&base.dd());
  ASSERT_TRUE(freezer.AddTable(GetParam().table));
  ASSERT_TRUE(freezer.Freeze());
  ASSERT_TRUE(GotoRecord(*kept, 2));
  ASSERT_TRUE(kept->Locking(LC_LOCK));
  ASSERT_TRUE(GotoRecord(*passing, 4));
  ASSERT_TRUE(passing->Locking(LC_LOCK));
  ASSERT_TRUE(passing->Locking(LC_UNLOCK));
  EXPECT_EQ(peer.Ask("rlock 4"), "refused");  // still under the freeze
  freezer.Unfreeze();
  EXPECT_EQ(peer.Ask("rlock 2"), "refused");  // still locked by `kept`
  EXPECT_EQ(peer.Ask("rlock 4"), "granted");
  EXPECT_EQ(peer.Ask("alock"), "granted");
  EXPECT_EQ(peer.Ask("flock"), "refused");  // record 2 is in it
  ASSERT_TRUE(kept->Locking(LC_UNLOCK));
  EXPECT_EQ(peer.Ask("rlock 2"), "granted");
  EXPECT_EQ(peer.Ask("runlock 2"), "ok");
  EXPECT_EQ(peer.Ask("runlock 4"), "ok");
  EXPECT_EQ(peer.Ask("flock"), WholeFileLockable() ? "granted" : "refused");
}

// The freeze waits for the other program's lock instead of failing at
// once: the wait notifier's first call (the first refusal) makes the peer
// let go, and the change then goes in.
FoxProPeer* waitingPeer = nullptr;
std::string waitingPeerRelease;
std::vector<int16_t> waitEvents;

void ReleaseThePeer(CTable*, int16_t event) {
  waitEvents.push_back(event);
  if (event == 1 && waitingPeer != nullptr)
    waitingPeer->Ask(waitingPeerRelease);
}

TEST_P(FoxProSharing, AFreezeWaitsUntilTheOtherProgramLetsGo) {
  base.dd().m_nFreezeTimeout = 5;
  const std::pair<const char*, const char*> holds[] = {
      {"flock", "funlock"}, {"alock", "aunlock"}, {"rlock 3", "runlock 3"}};
  int n = 50;
  for (const auto& [lock, release] : holds) {
    SCOPED_TRACE(lock);
    FoxProPeer peer(DataPath(), IndexPath());
    ASSERT_EQ(peer.opened(), "ok");
    if (std::string(lock) == "flock" && !WholeFileLockable()) {
      EXPECT_EQ(peer.Ask(lock), "refused");
      continue;
    }
    ASSERT_EQ(peer.Ask(lock), "granted");
    waitingPeer = &peer;
    waitingPeerRelease = release;
    waitEvents.clear();
    base.dd().m_pfnWaitNotify = ReleaseThePeer;
    std::unique_ptr<CStoreObj> rec = Record();
    Fill(*rec, ++n);
    EXPECT_TRUE(rec->New()) << rec->m_nLastError;
    base.dd().m_pfnWaitNotify = nullptr;
    waitingPeer = nullptr;
    EXPECT_EQ(waitEvents, (std::vector<int16_t>{1, 101}));
  }
}

// While the other program holds the index lock (writing, or reading as
// Harbour does), a change waits with this engine's own index byte taken,
// and the index file stays as it was until the other lets go.
TEST(FoxProIndexLock, AChangeWaitsForTheOtherProgramsIndexLock) {
  for (const char* lock : {"ilock", "irlock"}) {
    SCOPED_TRACE(lock);
    TestBase base;
    ASSERT_TRUE(base.OpenAll(SMC_SHARED, SC_FORCE));
    CTable* acc = base.Table(kAccTable);
    const std::string data = xbase::ResolvePathIgnoringCase(acc->GetDataFilePath() + ".dbf");
    const std::string index = xbase::CdxIndex::ProductionIndexPath(data);
    FoxProPeer peer(data, index);
    ASSERT_EQ(peer.opened(), "ok");
    ASSERT_EQ(peer.Ask(lock), "granted");
    const std::string before = peer.Ask("digest index");
    bool added = false;
    int16_t code = 0;
    std::atomic<bool> ended = false;
    std::thread change([&] {
      AccRecord rec(acc);
      rec.Set("W1", "waited", 1, 1, 2451243);
      added = rec.New();
      code = rec.m_nLastError;
      ended = true;
    });
    // The change is under way and waiting once its own index byte is held
    // while the other program still holds its lock; a change that ends
    // first did not wait.
    bool waiting = false;
    while (!waiting && !ended)
      waiting = peer.Ask(std::string("probe index ") + kOwnIndexLockByte) == "held";
    EXPECT_TRUE(waiting);
    EXPECT_EQ(peer.Ask("digest index"), before);
    EXPECT_EQ(peer.Ask("iunlock"), "ok");
    change.join();
    EXPECT_TRUE(added) << code;
    EXPECT_NE(peer.Ask("digest index"), before);
    EXPECT_EQ(peer.Ask(std::string("probe index ") + kOwnIndexLockByte), "free");
    AccRecord rec(acc, acc->GetIndex(kByCode));
    CodeKey key(acc->GetIndex(kByCode), "W1");
    EXPECT_TRUE(rec.Goto(&key, CC_EQUAL, 1));
  }
}

// An append of the other program in progress: it has written records 296
// to 300 and not yet the header, which still says 295. An append of this
// engine goes after them, and they stay as they were.
TEST(SharedAppend, GoesAfterTheLastWholeRecordWhenTheHeaderLags) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  {
    AccRecord rec(acc);
    for (int n = 1; n <= 300; ++n) {
      const char code[3] = {static_cast<char>('A' + n / 26), static_cast<char>('A' + n % 26), 0};
      rec.Set(code, ("old " + std::to_string(n)).c_str(), n, 1, 2451243);
      ASSERT_TRUE(rec.New());
    }
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  const std::string path = xbase::ResolvePathIgnoringCase(acc->GetDataFilePath() + ".dbf");
  std::string bytes = zeb_test::ReadWholeFile(path);
  const uint32_t lagging = 295;
  std::memcpy(bytes.data() + 4, &lagging, 4);
  zeb_test::WriteWholeFile(path, bytes);
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  std::memcpy(&headerLength, bytes.data() + 8, 2);
  std::memcpy(&recordLength, bytes.data() + 10, 2);
  const auto recordBytes = [&](const std::string& file, int n) {
    return file.substr(headerLength + static_cast<size_t>(n - 1) * recordLength, recordLength);
  };

  // Exclusive use refuses the table: it holds records its header does not count.
  EXPECT_FALSE(acc->OpenAccess(SMC_EXCLUSIVE, SC_SAFE));
  EXPECT_EQ(acc->m_nLastError, TE_UNCOUNTED_RECORDS);
  ASSERT_TRUE(acc->OpenAccess(SMC_SHARED, SC_SAFE));
  std::vector<int32_t> added;
  {
    AccRecord rec(acc);
    for (const char* code : {"N1", "N2", "N3"}) {
      rec.Set(code, "new", 1, 1, 2451243);
      ASSERT_TRUE(rec.New()) << rec.m_nLastError;
      added.push_back(rec.m_lRecNo);
    }
  }
  ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
  EXPECT_EQ(added, (std::vector<int32_t>{301, 302, 303}));
  const std::string after = zeb_test::ReadWholeFile(path);
  uint32_t count = 0;
  std::memcpy(&count, after.data() + 4, 4);
  EXPECT_EQ(count, 303u);
  for (int n = 1; n <= 300; ++n)
    ASSERT_EQ(recordBytes(after, n), recordBytes(bytes, n)) << "record " << n;
  for (int n = 301; n <= 303; ++n)
    EXPECT_EQ(recordBytes(after, n).substr(1, 2), "N" + std::to_string(n - 300));
  EXPECT_EQ(after.size(), headerLength + 303u * recordLength + 1);
  EXPECT_EQ(CheckTagsAgainstData(path), "");
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, FoxProSharing, ::testing::ValuesIn(kTables), TableName);

}  // namespace
