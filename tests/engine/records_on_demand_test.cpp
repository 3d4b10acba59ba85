// Moves in index order that load no members leave the record to be read and
// checked when it is first needed: in every way of using a table, what such
// a move reaches, skips and reports must be what a move that loads the
// members would have reached, skipped and reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "xbase/column.h"
#include "xbase/dbf_file.h"

using namespace engine_test;

namespace {

// One way of using the table while it is walked.
struct Use {
  const char* name;
  ShareModeCtl share;
  bool frozen;       // under a freezer for the whole walk
  bool notIndexing;  // EnableIndexing(false) (exclusive use only)
};

class RecordsOnDemand : public ::testing::TestWithParam<Use> {
 protected:
  void SetUp() override { Build(); }

  // A fresh base: records 1 to 5 with codes C3 B2 A1 E5 D4, so that BYCODE
  // order visits records 3 2 1 5 4. The table is left closed.
  void Build() {
    freezer.reset();
    base = std::make_unique<TestBase>();
    acc = base->Table(kAccTable);
    ASSERT_TRUE(acc->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
    AccRecord rec(acc);
    const char* const codes[] = {"C3", "B2", "A1", "E5", "D4"};
    for (int n = 0; n < 5; ++n) {
      rec.Set(codes[n], (std::string("NAME ") + codes[n]).c_str(), 10.5L * (n + 1),
              static_cast<int16_t>(n + 1), 2451000 + n);
      ASSERT_TRUE(rec.New());
    }
    ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
  }

  // Opens the table as the parameter says.
  void Open() {
    ASSERT_TRUE(acc->OpenAccess(GetParam().share, SC_FORCE));
    if (GetParam().notIndexing) {
      ASSERT_TRUE(acc->EnableIndexing(false));
    }
    if (GetParam().frozen) {
      freezer = std::make_unique<CFreezer>(&base->dd());
      ASSERT_TRUE(freezer->AddTable(acc));
      ASSERT_TRUE(freezer->Freeze());
    }
    Recorder::Reset();
  }

  // Changes record `recNo` of the data file behind the engine's back (the
  // table closed): `change` gets the record buffer and its columns. The
  // index is left as it is.
  void ChangeRecord(
      uint32_t recNo,
      const std::function<void(std::vector<char>&, const xbase::ColumnList&)>& change) {
    xbase::DbfFile file;
    ASSERT_EQ(file.Open(acc->GetDataFilePath() + ".DBF", xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    std::vector<char> record(file.record_length());
    ASSERT_EQ(file.ReadRecord(recNo, record), xbase::ReadStatus::kOk);
    change(record, file.columns());
    ASSERT_TRUE(file.WriteRecord(recNo, record));
    ASSERT_TRUE(file.Close());
  }
  void SetColumn(uint32_t recNo, const char* column, const std::string& text) {
    ChangeRecord(recNo, [&](std::vector<char>& record, const xbase::ColumnList& columns) {
      const xbase::Column* c = xbase::FindColumn(columns, column);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(text.size(), c->length);
      std::copy(text.begin(), text.end(), record.begin() + c->offset);
    });
  }

  bool TagsTellLive() const {
    return GetParam().frozen || (GetParam().share == SMC_EXCLUSIVE && !GetParam().notIndexing);
  }

  // A record of ACC in `order`, working under the walk's freezer.
  std::unique_ptr<AccRecord> Rec(int order) {
    return std::make_unique<AccRecord>(acc, acc->GetIndex(order), freezer.get());
  }

  std::unique_ptr<TestBase> base;
  CTable* acc = nullptr;
  std::unique_ptr<CFreezer> freezer;
};

TEST_P(RecordsOnDemand, AReadAfterSeveralStepsGivesThatRecordsValues) {
  Open();
  const auto owned = Rec(kByCode);
  AccRecord& rec = *owned;
  ASSERT_TRUE(rec.Goto(NC_FIRST, 0));
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
  EXPECT_EQ(rec.m_loads, 0);
  EXPECT_EQ(rec.GetLongVal(), 5);  // D4
  // Another store object of the table fills the shared buffer meanwhile.
  AccRecord other(acc, acc->GetIndex(kByName), freezer.get());
  ASSERT_TRUE(other.Goto(NC_LAST, 1));
  EXPECT_STREQ(other.m_code, "E5");
  // A field read straight from the buffer reads the record first.
  char name[11] = {};
  rec.FX_String(1, name, sizeof name, 0);
  EXPECT_STREQ(name, "NAME D4   ");
  ASSERT_TRUE(rec.ReRead());
  EXPECT_STREQ(rec.m_code, "D4");
  EXPECT_STREQ(rec.m_name, "NAME D4   ");
  EXPECT_EQ(rec.m_sum, 52.5L);
  EXPECT_EQ(rec.m_qty, 5);
  EXPECT_EQ(rec.m_day.DayNumber(), 2451004);
  // Back and on again from there, loading.
  ASSERT_TRUE(rec.Goto(NC_PREV, 0));
  ASSERT_TRUE(rec.Goto(NC_NEXT, 1));
  EXPECT_STREQ(rec.m_code, "D4");
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
  EXPECT_FALSE(rec.Goto(NC_NEXT, 0));
  EXPECT_EQ(rec.m_nLastError, TE_END_OF_TABLE);
  EXPECT_EQ(rec.GetLongVal(), 0);
  EXPECT_TRUE(Recorder::Handled().empty());
}

TEST_P(RecordsOnDemand, AnEditAfterStepsChangesTheRecordReached) {
  Open();
  const auto owned = Rec(kByCode);
  AccRecord& rec = *owned;
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));  // A1, members loaded
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));  // C3, members still A1's
  // The members are what Update writes: those of A1 under a new code.
  std::snprintf(rec.m_code, sizeof rec.m_code, "F6");
  ASSERT_TRUE(rec.Update()) << rec.m_nLastError;
  EXPECT_EQ(rec.GetLongVal(), 1);
  ASSERT_TRUE(rec.Goto(NC_LAST, 0));
  if (!GetParam().notIndexing) {
    ASSERT_TRUE(rec.Goto(NC_PREV, 0));  // F6 now comes last
  }
  EXPECT_EQ(rec.GetLongVal(), 4);  // E5
  ASSERT_TRUE(rec.Delete());
  EXPECT_EQ(rec.GetLongVal(), 0);
  freezer.reset();
  AccRecord check(acc);
  CRecAddr address;
  address.SetLongVal(1);
  ASSERT_TRUE(check.Goto(address, 1));
  EXPECT_STREQ(check.m_code, "F6");
  EXPECT_STREQ(check.m_name, "NAME A1   ");
  address.SetLongVal(3);
  ASSERT_TRUE(check.Goto(address, 1));
  EXPECT_STREQ(check.m_code, "A1");
  address.SetLongVal(4);
  EXPECT_FALSE(check.Goto(address, 1));  // E5 deleted
  EXPECT_TRUE(Recorder::Handled().empty());
  if (!GetParam().notIndexing) {
    EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)),
              (std::vector<std::string>{"A1", "B2", "D4", "F6"}));
    ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
    EXPECT_EQ(CheckTagsAgainstData(acc->GetDataFilePath() + ".DBF"), "");
  }
}

TEST_P(RecordsOnDemand, DeletedRecordsAreSkippedAsByLoadingMoves) {
  // B2 and D4 deleted by this program; their keys leave the tags.
  Open();
  {
    const auto owned = Rec(kByCode);
    AccRecord& rec = *owned;
    for (const char* code : {"B2", "D4"}) {
      CodeKey key(acc->GetIndex(kByCode), code);
      ASSERT_TRUE(rec.Goto(&key, CC_EQUAL, 1));
      ASSERT_TRUE(rec.Delete());
    }
  }
  for (NavCtrl first : {NC_FIRST, NC_LAST}) {
    const NavCtrl step = first == NC_FIRST ? NC_NEXT : NC_PREV;
    const auto owned = Rec(kByCode);
    AccRecord& rec = *owned;
    std::vector<std::string> seen;
    for (bool on = rec.Goto(first, 0); on; on = rec.Goto(step, 0)) {
      ASSERT_TRUE(rec.ReRead());
      seen.emplace_back(rec.m_code);
    }
    std::vector<std::string> expected{"A1", "C3", "E5"};
    if (first == NC_LAST)
      std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
  EXPECT_TRUE(Recorder::Handled().empty());
}

TEST_P(RecordsOnDemand, ARecordMarkedDeletedButStillListed) {
  // Another program marked C3 deleted and left its keys in the tags.
  ChangeRecord(1, [](std::vector<char>& record, const xbase::ColumnList&) {
    xbase::DbfFile::SetDeleted(record, true);
  });
  Open();
  const auto owned = Rec(kByCode);
  AccRecord& rec = *owned;
  ASSERT_TRUE(rec.Goto(NC_FIRST, 0));  // A1
  ASSERT_TRUE(rec.Goto(NC_NEXT, 0));   // B2
  const bool stepped = rec.Goto(NC_NEXT, 0);
  if (!TagsTellLive()) {
    // Where tags do not tell, the record is read and stepped over.
    ASSERT_TRUE(stepped);
    ASSERT_TRUE(rec.ReRead());
    EXPECT_STREQ(rec.m_code, "D4");
    EXPECT_TRUE(Recorder::Handled().empty());
    return;
  }
  // Where they do, the listed record is damage, reported as a loading move
  // reports it, when it is needed.
  ASSERT_TRUE(stepped);
  EXPECT_EQ(rec.GetLongVal(), 1);
  std::snprintf(rec.m_code, sizeof rec.m_code, "ZZ");
  EXPECT_FALSE(rec.ReRead());
  EXPECT_EQ(rec.m_nLastError, TE_KEY_MISMATCH);
  EXPECT_EQ(acc->m_damage.recNo, 1);
  EXPECT_STREQ(rec.m_code, "  ");  // blank, never the deleted record's
  ASSERT_EQ(Recorder::Handled().size(), 1u);
  EXPECT_EQ(Recorder::Handled()[0].code, TE_KEY_MISMATCH);
  EXPECT_EQ(Recorder::Handled()[0].object, acc);

  AccRecord loading(acc, acc->GetIndex(kByCode), freezer.get());
  ASSERT_TRUE(loading.Goto(NC_FIRST, 1));
  ASSERT_TRUE(loading.Goto(NC_NEXT, 1));
  EXPECT_FALSE(loading.Goto(NC_NEXT, 1));
  EXPECT_EQ(loading.m_nLastError, TE_KEY_MISMATCH);
  EXPECT_EQ(acc->m_damage.recNo, 1);
}

// A damaged record reached without loading, then needed in each way: the
// operation fails with the code, the handler call and the damage that a
// loading move to the record reports, and no value of the record reaches
// the members. Where the change is no damage the operation does what it
// does after a loading move.
struct Damage {
  const char* what;
  const char* column;  // of record 1, C3
  std::string text;
  int16_t code;      // where the tags tell (a key mismatch only there)
  int16_t codeElse;  // elsewhere (0: not damage there)
};

struct Outcome {
  bool ok = false;
  int16_t code = 0;
  std::vector<int16_t> handled;
  CTableDamage damage;
  std::string members;  // code and name after it
  bool operator==(const Outcome& o) const {
    return ok == o.ok && code == o.code && handled == o.handled && damage.recNo == o.damage.recNo &&
           damage.column == o.damage.column && damage.text == o.damage.text && members == o.members;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << (o.ok ? "ok" : "failed") << " code " << o.code << " handled";
  for (int16_t h : o.handled)
    out << " " << h;
  return out << " damage " << o.damage.recNo << " " << o.damage.column << " '" << o.damage.text
             << "' members '" << o.members << "'";
}

using Need = std::function<bool(AccRecord&)>;

TEST_P(RecordsOnDemand, ADamagedRecordFailsTheFirstOperationThatNeedsIt) {
  const std::vector<Damage> damages = {
      {"a date that is no date", "DAY", "19991340", TE_BAD_VALUE, TE_BAD_VALUE},
      {"an amount that is no number", "SUM", "   12x34.00 ", TE_BAD_VALUE, TE_BAD_VALUE},
      {"a code that is not the key", "CODE", "X3", TE_KEY_MISMATCH, 0},
  };
  const std::vector<std::pair<const char*, Need>> needs = {
      {"ReRead", [](AccRecord& r) { return r.ReRead(); }},
      {"Locking", [](AccRecord& r) { return r.Locking(LC_LOCK); }},
      {"Update", [](AccRecord& r) { return r.Update(); }},
      {"Delete", [](AccRecord& r) { return r.Delete(); }},
      {"a loading step from it", [](AccRecord& r) { return r.Goto(NC_NEXT, 1); }},
      {"a field read from the buffer",
       [](AccRecord& r) {
         r.FX_String(0, r.m_code, sizeof r.m_code, 0);
         r.FX_String(1, r.m_name, sizeof r.m_name, 0);
         return r.m_nLastError == TE_OK;
       }},
  };
  // On a fresh base with the damage, reaches record 1 (third in BYCODE
  // order) loading or not, moves the tag's cursor with another object (so
  // that a step must find its place from the record), then needs it.
  const auto run = [this](const Damage& d, bool loading, const Need& need) {
    Outcome out;
    Build();
    SetColumn(1, d.column, d.text);
    Open();
    const auto owned = Rec(kByCode);
    AccRecord& rec = *owned;
    EXPECT_TRUE(rec.Goto(NC_FIRST, 1));
    EXPECT_TRUE(rec.Goto(NC_NEXT, loading ? 1 : 0));
    out.ok = rec.Goto(NC_NEXT, loading ? 1 : 0);
    if (out.ok) {
      EXPECT_EQ(rec.GetLongVal(), 1);
      AccRecord other(acc, acc->GetIndex(kByCode), freezer.get());
      EXPECT_TRUE(other.Goto(NC_LAST, 0));
      out.ok = need(rec);
    }
    out.code = rec.m_nLastError;
    for (const ErrorHandlerCall& call : Recorder::Handled())
      out.handled.push_back(call.code);
    out.damage = acc->m_damage;
    out.members = std::string(rec.m_code) + "|" + rec.m_name;
    return out;
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (const auto& [name, need] : needs) {
      SCOPED_TRACE(name);
      Outcome onDemand = run(d, false, need);
      Outcome loaded = run(d, true, need);
      const int16_t code = TagsTellLive() ? d.code : d.codeElse;
      if (code == 0) {
        // No damage here: the record is what it is. Only Update, which
        // writes the members, depends on which members a move loaded.
        if (std::string(name) != "Update") {
          onDemand.members = loaded.members = "";
          EXPECT_EQ(onDemand, loaded);
        }
        continue;
      }
      EXPECT_EQ(onDemand, loaded);
      EXPECT_FALSE(onDemand.ok);
      EXPECT_EQ(onDemand.code, code);
      EXPECT_EQ(onDemand.handled, std::vector<int16_t>{code});
      EXPECT_EQ(onDemand.damage.recNo, 1);
      EXPECT_EQ(onDemand.members, "  |          ");
      if (code == TE_BAD_VALUE) {
        EXPECT_EQ(onDemand.damage.column, d.column);
        EXPECT_EQ(onDemand.damage.text, d.text);
      }
    }
  }
}

TEST_P(RecordsOnDemand, StepsPastADamagedRecordNeverReport) {
  SetColumn(1, "DAY", "19991340");
  Open();
  const auto owned = Rec(kByCode);
  AccRecord& rec = *owned;
  std::vector<int32_t> seen;
  for (bool on = rec.Goto(NC_FIRST, 0); on; on = rec.Goto(NC_NEXT, 0))
    seen.push_back(rec.GetLongVal());
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 1, 5, 4}));
  EXPECT_EQ(rec.m_nLastError, TE_END_OF_TABLE);
  EXPECT_TRUE(Recorder::Handled().empty());
  // The same record reached and needed through a relative position.
  ASSERT_TRUE(rec.SetRelPosition(0.5, 0));
  ASSERT_EQ(rec.GetLongVal(), 1);
  EXPECT_FALSE(rec.ReRead());
  EXPECT_EQ(rec.m_nLastError, TE_BAD_VALUE);
}

INSTANTIATE_TEST_SUITE_P(EveryUse, RecordsOnDemand,
                         ::testing::Values(Use{"Exclusive", SMC_EXCLUSIVE, false, false},
                                           Use{"ExclusiveNotIndexing", SMC_EXCLUSIVE, false, true},
                                           Use{"Shared", SMC_SHARED, false, false},
                                           Use{"SharedFrozen", SMC_SHARED, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
