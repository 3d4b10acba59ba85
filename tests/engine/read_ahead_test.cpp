// Reading ahead in record order: the runs of records a pass takes at a
// time meet what the moves meet, records are loaded from their bytes with
// the checks of a move, and whatever a move would report (a damaged
// record, a current record that is gone) is left to, or reported as, that
// move.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/table.h"
#include "store_test_util.h"
#include "xbase/dbf_file.h"

using namespace engine_test;

namespace {

// What a pass meets of a record: its number, code and sum.
using Met = std::tuple<int32_t, std::string, long double>;

// How the table is held while the pass reads it.
struct Holding {
  const char* what;
  ShareModeCtl mode;
  bool frozen;    // under a freezer, which buffers the writes
  bool reopened;  // the records written are all in the file
};

class ReadAhead : public ::testing::TestWithParam<Holding> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }

  // A fresh base, held as the parameter tells.
  void Start() {
    freezer.reset();
    base = std::make_unique<TestBase>();
    ASSERT_TRUE(base->OpenAll(GetParam().mode));
    acc = base->Table(kAccTable);
    if (GetParam().frozen) {
      freezer = std::make_unique<CFreezer>(&base->dd());
      ASSERT_TRUE(freezer->AddTable(kAccTable));
      ASSERT_TRUE(freezer->Freeze());
    }
    Recorder::Reset();
  }

  CFreezer* Freezer() { return freezer.get(); }

  // `count` records, codes "A0", "A1", ..., of which the records numbered
  // in `deleted` are then deleted.
  void Fill(int count, const std::vector<int32_t>& deleted) {
    AccRecord rec(acc, nullptr, Freezer());
    for (int i = 0; i < count; ++i) {
      const std::string code{static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10)};
      rec.Set(code.c_str(), ("N" + code).c_str(), i * 1.25L, static_cast<int16_t>(i),
              CDate(1999, 1, 1).DayNumber() + i);
      ASSERT_TRUE(rec.New()) << code;
    }
    for (int32_t n : deleted) {
      CRecAddr address;
      address.SetLongVal(n);
      ASSERT_TRUE(rec.Goto(address, 0)) << n;
      ASSERT_TRUE(rec.Delete()) << n;
    }
    // A freezer buffers the writes: the runs then read the records one by
    // one, so that they see them.
    const bool buffered = GetParam().frozen && count > 0;
    EXPECT_EQ(acc->m_pOpenState->data->holds_unwritten_records(), buffered);
    if (GetParam().reopened)
      Reopen();
  }

  void Reopen() {
    ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
    ASSERT_TRUE(acc->OpenAccess(GetParam().mode, SC_FORCE));
  }

  // Every record met by moves in record order.
  std::vector<Met> ByMoves() {
    AccRecord rec(acc, nullptr, Freezer());
    std::vector<Met> met;
    for (bool ok = rec.Goto(NC_FIRST, 1); ok; ok = rec.Goto(NC_NEXT, 1))
      met.emplace_back(rec.GetLongVal(), rec.m_code, rec.m_sum);
    EXPECT_EQ(rec.m_nLastError, met.empty() ? TE_NO_RECORD : TE_END_OF_TABLE);
    return met;
  }

  // Every record met by a first move and then runs of at most `most`
  // records, read at once or record by record, the live ones loaded from
  // their bytes and the object moved onto the last of them; where a run
  // holds none, or ends early, a move goes on.
  std::vector<Met> ByRuns(int most, bool byParts) {
    AccRecord rec(acc, nullptr, Freezer());
    AccRecord loader(acc, nullptr, Freezer());
    std::vector<Met> met;
    if (!rec.Goto(NC_FIRST, 1))
      return met;
    met.emplace_back(rec.GetLongVal(), rec.m_code, rec.m_sum);
    CRecordRun run;
    for (;;) {
      EXPECT_TRUE(rec.ReadAheadInRecords(most, run, 1));
      EXPECT_LE(run.size(), static_cast<size_t>(most));
      EXPECT_EQ(run.first(), rec.GetLongVal() + 1);
      if (byParts) {
        for (size_t i = run.size(); i > 0; --i)
          EXPECT_TRUE(run.ReadPart(i - 1, i));
      } else {
        EXPECT_TRUE(run.ReadPart(0, run.size()));
      }
      size_t live = 0;
      for (size_t i = 0; i < run.size(); ++i) {
        if (run.deleted(i))
          continue;
        EXPECT_TRUE(loader.LoadFromRecord(run.record(i)));
        met.emplace_back(run.number(i), loader.m_code, loader.m_sum);
        live = i + 1;
      }
      if (live > 0) {
        EXPECT_TRUE(rec.GotoReadAhead(run, live - 1, 1));
        EXPECT_EQ(rec.GetLongVal(), run.number(live - 1));
        EXPECT_EQ(std::string(rec.m_code), std::get<1>(met.back()));
      }
      if (live == 0 || run.size() < static_cast<size_t>(most)) {
        if (!rec.Goto(NC_NEXT, 1))
          break;
        met.emplace_back(rec.GetLongVal(), rec.m_code, rec.m_sum);
      }
    }
    // The end is the move's to tell.
    EXPECT_EQ(rec.m_nLastError, TE_END_OF_TABLE);
    return met;
  }

  // Writes `text` over column `column` of record `n` in the file itself.
  void Damage(int32_t n, const char* column, const std::string& text) {
    if (freezer)
      freezer->Unfreeze();
    ASSERT_TRUE(acc->CloseAccess(SC_SAFE));
    xbase::DbfFile file;
    ASSERT_EQ(file.Open(base->Dir() + "ZEBACC.DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    const xbase::Column* place = xbase::FindColumn(file.columns(), column);
    ASSERT_NE(place, nullptr);
    ASSERT_EQ(text.size(), place->length);
    std::vector<char> record(file.record_length());
    ASSERT_EQ(file.ReadRecord(static_cast<uint32_t>(n), record), xbase::ReadStatus::kOk);
    std::memcpy(record.data() + place->offset, text.data(), text.size());
    ASSERT_TRUE(file.WriteRecord(static_cast<uint32_t>(n), record));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(acc->OpenAccess(GetParam().mode, SC_FORCE));
    if (freezer) {
      ASSERT_TRUE(freezer->Freeze());
    }
  }

  std::unique_ptr<TestBase> base;
  CTable* acc = nullptr;
  std::unique_ptr<CFreezer> freezer;  // made after the base, gone before it
};

TEST_P(ReadAhead, RunsMeetWhatTheMovesMeet) {
  struct Case {
    int records;
    std::vector<int32_t> deleted;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {}},
      {2, {1}},
      {40, {}},
      {40, {1, 2, 10, 11, 12, 25, 40}},
      {40, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 39, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.deleted.size()) +
                 " deleted");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Fill(c.records, c.deleted));
    const std::vector<Met> moves = ByMoves();
    ASSERT_EQ(moves.size(), static_cast<size_t>(c.records) - c.deleted.size());
    for (int most : {1, 2, 3, 7, 13, 100}) {
      for (bool byParts : {false, true}) {
        EXPECT_EQ(ByRuns(most, byParts), moves)
            << "runs of " << most << (byParts ? " by parts" : "");
      }
    }
  }
  EXPECT_TRUE(Recorder::Handled().empty());
}

TEST_P(ReadAhead, ADamagedRecordIsLeftToTheMoveThatMeetsIt) {
  ASSERT_NO_FATAL_FAILURE(Fill(12, {3}));
  ASSERT_NO_FATAL_FAILURE(Damage(5, "SUM", "   12x34.00 "));
  ASSERT_NO_FATAL_FAILURE(Damage(9, "DAY", "19991340"));
  Recorder::Reset();
  AccRecord rec(acc, nullptr, Freezer());
  AccRecord loader(acc, nullptr, Freezer());
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  CRecordRun run;
  ASSERT_TRUE(rec.ReadAheadInRecords(20, run, 1));
  ASSERT_TRUE(run.ReadPart(0, run.size()));
  EXPECT_EQ(run.first(), 2);
  EXPECT_EQ(run.size(), 11u);
  std::vector<bool> deleted;
  std::vector<bool> loaded;
  for (size_t i = 0; i < run.size(); ++i) {
    deleted.push_back(run.deleted(i));
    loaded.push_back(!run.deleted(i) && loader.LoadFromRecord(run.record(i)));
  }
  EXPECT_EQ(deleted, (std::vector<bool>{false, true, false, false, false, false, false, false,
                                        false, false, false}));
  EXPECT_EQ(loaded, (std::vector<bool>{true, false, true, false, true, true, true, false, true,
                                       true, true}));
  // A deleted record of the run is no record to move to.
  AccRecord probe(acc, nullptr, Freezer());
  EXPECT_FALSE(probe.GotoReadAhead(run, 1, 1));
  EXPECT_EQ(probe.m_nLastError, TE_NO_RECORD);
  // Neither the run, nor the loads, nor that reported anything.
  EXPECT_TRUE(Recorder::Handled().empty());
  EXPECT_EQ(acc->m_damage.recNo, 0);

  // Moving onto the damaged record of the run fails as the move in record
  // order fails.
  struct Outcome {
    bool ok;
    int16_t code;
    int32_t damaged;
    std::string column;
    size_t handled;
  };
  const auto outcome = [&](bool ok, const AccRecord& r) {
    Outcome out{ok, r.m_nLastError, acc->m_damage.recNo, acc->m_damage.column,
                Recorder::Handled().size()};
    acc->m_damage = CTableDamage{};
    Recorder::Reset();
    return out;
  };
  const Outcome byRun = outcome(rec.GotoReadAhead(run, 3, 1), rec);
  AccRecord mover(acc, nullptr, Freezer());
  CRecAddr before;
  before.SetLongVal(4);
  ASSERT_TRUE(mover.Goto(before, 1));
  const Outcome byMove = outcome(mover.Goto(NC_NEXT, 1), mover);
  EXPECT_FALSE(byRun.ok);
  EXPECT_EQ(byRun.code, TE_BAD_VALUE);
  EXPECT_EQ(byRun.damaged, 5);
  EXPECT_EQ(byRun.column, "SUM");
  EXPECT_EQ(byRun.handled, 1u);
  EXPECT_EQ(std::tie(byRun.ok, byRun.code, byRun.damaged, byRun.column, byRun.handled),
            std::tie(byMove.ok, byMove.code, byMove.damaged, byMove.column, byMove.handled));
}

TEST_P(ReadAhead, FailsAsTheMoveWouldWhereTheMoveFails) {
  ASSERT_NO_FATAL_FAILURE(Fill(6, {}));
  CRecordRun run;
  // No current record.
  AccRecord nowhere(acc, nullptr, Freezer());
  EXPECT_FALSE(nowhere.ReadAheadInRecords(5, run, 1));
  EXPECT_EQ(nowhere.m_nLastError, TE_NO_RECORD);
  EXPECT_TRUE(run.empty());

  // The current record deleted by another object: the pass ends there, as
  // a move from it ends.
  AccRecord rec(acc, nullptr, Freezer());
  AccRecord mover(acc, nullptr, Freezer());
  CRecAddr third;
  third.SetLongVal(3);
  ASSERT_TRUE(rec.Goto(third, 1));
  ASSERT_TRUE(mover.Goto(third, 1));
  AccRecord other(acc, nullptr, Freezer());
  ASSERT_TRUE(other.Goto(third, 0));
  ASSERT_TRUE(other.Delete());
  EXPECT_FALSE(rec.ReadAheadInRecords(5, run, 1));
  EXPECT_TRUE(run.empty());
  EXPECT_FALSE(mover.Goto(NC_NEXT, 1));
  EXPECT_EQ(rec.m_nLastError, mover.m_nLastError);
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  EXPECT_EQ(rec.GetLongVal(), 0);

  // An object in an index order reads nothing ahead.
  AccRecord ordered(acc, acc->GetIndex(kByCode), Freezer());
  ASSERT_TRUE(ordered.Goto(NC_FIRST, 1));
  EXPECT_TRUE(ordered.ReadAheadInRecords(5, run, 1));
  EXPECT_TRUE(run.empty());
  EXPECT_TRUE(Recorder::Handled().empty());
}

// A file cut short under the table: the parts before the cut read, those
// that reach past it do not, and report nothing; what the records after
// the current one are is then the moves' to tell, as for an object that
// never read ahead (in exclusive use they read the records from the page
// cache, which holds what the file held).
//
// Only in exclusive use: elsewhere the record count is read afresh, and the
// cut seen, before anything is read ahead.
class ReadAheadInExclusiveUse : public ReadAhead {};

TEST_P(ReadAheadInExclusiveUse, AReadThatFailsIsLeftToTheMoves) {
  ASSERT_NO_FATAL_FAILURE(Fill(12, {}));
  AccRecord rec(acc, nullptr, Freezer());
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  const xbase::DbfFile& data = *acc->m_pOpenState->data;
  std::filesystem::resize_file(base->Dir() + "ZEBACC.DBF",
                               data.header_length() + 6 * data.record_length() + 5);
  CRecordRun run;
  ASSERT_TRUE(rec.ReadAheadInRecords(10, run, 1));
  ASSERT_EQ(run.size(), 10u);
  EXPECT_TRUE(run.ReadPart(0, 5));   // records 2 to 6
  EXPECT_FALSE(run.ReadPart(5, 6));  // record 7, cut
  EXPECT_FALSE(run.ReadPart(0, 10));
  EXPECT_TRUE(Recorder::Handled().empty());
  const auto moves = [](AccRecord& r) {
    std::vector<int32_t> met;
    while (r.Goto(NC_NEXT, 1))
      met.push_back(r.GetLongVal());
    return std::make_pair(met, r.m_nLastError);
  };
  AccRecord other(acc, nullptr, Freezer());
  CRecAddr first;
  first.SetLongVal(1);
  ASSERT_TRUE(other.Goto(first, 1));
  const auto byOther = moves(other);
  const size_t handled = Recorder::Handled().size();
  EXPECT_EQ(moves(rec), byOther);
  EXPECT_EQ(Recorder::Handled().size(), 2 * handled);
  EXPECT_GE(byOther.first.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Holdings, ReadAhead,
    ::testing::Values(Holding{"Exclusive", SMC_EXCLUSIVE, false, false},
                      Holding{"ExclusiveReopened", SMC_EXCLUSIVE, false, true},
                      Holding{"Shared", SMC_SHARED, false, false},
                      Holding{"SharedFrozenWithWritesBuffered", SMC_SHARED, true, false}),
    [](const ::testing::TestParamInfo<Holding>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    Holdings, ReadAheadInExclusiveUse,
    ::testing::Values(Holding{"Exclusive", SMC_EXCLUSIVE, false, false},
                      Holding{"ExclusiveReopened", SMC_EXCLUSIVE, false, true}),
    [](const ::testing::TestParamInfo<Holding>& info) { return std::string(info.param.what); });

}  // namespace
