// Moves of a store object: navigation in record and index order, by record
// address, by key with every relation and partial keys, relative positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_util.h"

using namespace engine_test;

namespace {

// Fixture run once per share mode. Each test gets its own TestBase, so it starts from empty tables
// in a fresh directory and record numbers begin at 1.
class StoreMoves : public ::testing::TestWithParam<ShareModeCtl> {
 protected:
  void SetUp() override {
    // The directory holds nothing but the dictionary at this point, so opening relies on OpenAll's
    // default SC_FORCE to create the files. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(base.OpenAll(GetParam()));
    acc = base.Table(kAccTable);
  }
  // Adds records with these codes (names "N" + code).
  void Add(const std::vector<std::string>& codes) {
    // One store object serves for all codes: Set overwrites every member and New appends, so the
    // order of the list becomes the record order. A failed ASSERT leaves only this helper; the
    // calling test goes on with fewer records.
    AccRecord rec(acc);
    for (const std::string& code : codes) {
      rec.Set(code.c_str(), ("N" + code).c_str());
      ASSERT_TRUE(rec.New()) << code << " " << rec.m_nLastError;
    }
  }
  TestBase base;
  // Borrowed from the dictionary inside base, so it must not be used once base is gone.
  CTable* acc = nullptr;
};

TEST_P(StoreMoves, NavigationInRecordAndIndexOrder) {
  Add({"C1", "A1", "B2", "B1"});
  EXPECT_EQ(CodesInOrder(acc, nullptr), (std::vector<std::string>{"C1", "A1", "B2", "B1"}));
  // The codes were added unsorted on purpose: record order and index order give different lists,
  // so a walk that ignored its order would show.
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)),
            (std::vector<std::string>{"A1", "B1", "B2", "C1"}));

  // One walk: where it starts, which way it steps, the codes it must meet and the error code left
  // when it runs off that end. A null order means record order.
  struct Case {
    CIndex* order;
    NavCtrl first;
    NavCtrl step;
    std::vector<std::string> codes;
    int16_t endCode;
  };
  const std::vector<Case> cases = {
      {nullptr, NC_LAST, NC_PREV, {"B1", "B2", "A1", "C1"}, TE_BEGIN_OF_TABLE},
      {acc->GetIndex(kByCode), NC_LAST, NC_PREV, {"C1", "B2", "B1", "A1"}, TE_BEGIN_OF_TABLE},
      {acc->GetIndex(kByCode), NC_FIRST, NC_NEXT, {"A1", "B1", "B2", "C1"}, TE_END_OF_TABLE},
      {nullptr, NC_FIRST, NC_NEXT, {"C1", "A1", "B2", "B1"}, TE_END_OF_TABLE},
  };
  for (const Case& c : cases) {
    AccRecord rec(acc, c.order);
    std::vector<std::string> seen;
    // The failing Goto that ends the loop is also what the checks below examine, so nothing may
    // move rec between the loop and them.
    for (bool ok = rec.Goto(c.first, 1); ok; ok = rec.Goto(c.step, 1))
      seen.emplace_back(rec.m_code);
    EXPECT_EQ(seen, c.codes);
    // Stepping off the end: no current record, blank members.
    EXPECT_EQ(rec.m_nLastError, c.endCode);
    EXPECT_EQ(rec.GetLongVal(), 0);
    // Two blanks, not an empty string: a character member is filled to its field width even when
    // there is no record.
    EXPECT_STREQ(rec.m_code, "  ");
  }
}

TEST_P(StoreMoves, DeletedRecordsAreNeverCurrent) {
  Add({"A1", "B1", "C1"});
  AccRecord rec(acc);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  ASSERT_TRUE(rec.Delete());
  EXPECT_EQ(rec.GetLongVal(), 0);
  EXPECT_EQ(CodesInOrder(acc, nullptr), (std::vector<std::string>{"B1", "C1"}));
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByName)), (std::vector<std::string>{"B1", "C1"}));
  // The other records keep their numbers after the delete, so address 1 still names the deleted A1
  // and going there must fail as if no such record existed.
  CRecAddr first;
  first.SetLongVal(1);
  EXPECT_FALSE(rec.Goto(first, 1));
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);

  for (CIndex* order : {static_cast<CIndex*>(nullptr), acc->GetIndex(kByCode)}) {
    AccRecord all(acc, order);
    // Delete leaves no current record to step from, so each pass starts again at the first live
    // one: B1, then C1. In the second round nothing is left and the index order meets a table of
    // deleted records only.
    while (all.Goto(NC_FIRST, 0))
      ASSERT_TRUE(all.Delete());
    EXPECT_EQ(all.m_nLastError, TE_NO_RECORD);
    AccRecord again(acc, order);
    EXPECT_FALSE(again.Goto(NC_LAST, 1));
    EXPECT_EQ(again.m_nLastError, TE_NO_RECORD);
  }
}

TEST_P(StoreMoves, GotoByAddressAndRecAddrCopies) {
  Add({"A1", "B1"});
  AccRecord rec(acc);
  ASSERT_TRUE(rec.Goto(NC_LAST, 1));
  // Takes over the number of the current record. B1 was added second, hence 2.
  CRecAddr addr(&rec);
  EXPECT_EQ(addr.GetLongVal(), 2);
  CRecAddr copy(addr);
  EXPECT_TRUE(copy == addr);
  // A null source gives 0, the same number a store object reports when it has no current record.
  CRecAddr none(static_cast<CRecAddr*>(nullptr));
  EXPECT_EQ(none.GetLongVal(), 0);
  // Moves away from B1 first, so that the next Goto has to load the record again for m_code to
  // match.
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  ASSERT_TRUE(rec.Goto(copy, 1));
  EXPECT_STREQ(rec.m_code, "B1");
  CRecAddr beyond;
  // One past the two records present, the nearest number that has to fail.
  beyond.SetLongVal(3);
  EXPECT_FALSE(rec.Goto(beyond, 1));
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  EXPECT_STREQ(rec.m_name, "          ");
}

TEST_P(StoreMoves, GotoByKeyWithEveryRelationAndPartialKeys) {
  Add({"B2", "C1", "A1", "B1"});
  CIndex* byCode = acc->GetIndex(kByCode);
  // Components counts whole leading key components and characters those compared of the next one.
  // Both zero means the whole key.
  struct Case {
    const char* key;
    int components;
    int characters;
    CompCtl cc;
    const char* found;  // null: fails with -50
  };
  // With one character, B1 and B2 both equal "B": CC_EQUAL and CC_LESS_EQUAL give the first of
  // them, CC_GREATER passes both to C1 and CC_LESS falls back to A1. As a whole key "B" is
  // blank-filled to "B ", which sorts between A1 and B1, so CC_EQUAL fails, CC_GREATER_EQUAL gives
  // B1 and CC_LESS_EQUAL gives A1.
  const std::vector<Case> cases = {
      {"B", 0, 1, CC_EQUAL, "B1"},
      {"B", 0, 1, CC_GREATER, "C1"},
      {"B", 0, 1, CC_LESS, "A1"},
      {"B", 0, 1, CC_LESS_EQUAL, "B1"},
      {"B", 0, 1, CC_GREATER_EQUAL, "B1"},
      {"B", 0, 0, CC_EQUAL, nullptr},
      {"B", 0, 0, CC_GREATER_EQUAL, "B1"},
      {"B", 0, 0, CC_LESS_EQUAL, "A1"},
      {"B2", 0, 0, CC_EQUAL, "B2"},
      {"B2", 0, 0, CC_LESS, "B1"},
      {"B2", 0, 0, CC_GREATER, "C1"},
      {"A1", 0, 0, CC_LESS, nullptr},
      {"A", 0, 1, CC_LESS_EQUAL, "A1"},
      {"A", 0, 1, CC_LESS, nullptr},
      {"Z", 0, 0, CC_LESS, "C1"},
      {"Z", 0, 0, CC_LESS_EQUAL, "C1"},
      {"Z", 0, 0, CC_GREATER_EQUAL, nullptr},
      {"C", 0, 1, CC_GREATER, nullptr},
      {"0", 0, 0, CC_GREATER_EQUAL, "A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " cc " + std::to_string(c.cc) + " chars " +
                 std::to_string(c.characters));
    // The store object's order differs from the key's index: the search
    // is made on the key's index.
    AccRecord rec(acc, acc->GetIndex(kByName));
    CodeKey key(byCode, c.key, c.components, c.characters);
    const bool ok = rec.Goto(&key, c.cc, 1);
    if (c.found == nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
      // A failed search does not leave the object on a neighbouring record.
      EXPECT_EQ(rec.GetLongVal(), 0);
    } else {
      ASSERT_TRUE(ok) << rec.m_nLastError;
      EXPECT_STREQ(rec.m_code, c.found);
    }
  }
}

TEST_P(StoreMoves, PartialKeyOverTwoComponents) {
  Add({"A1", "B1", "C1"});
  AccRecord rec(acc);
  // Names NA1, NB1, NC1: the first component whole (UPPER(NAME), 10
  // characters) and nothing of the code.
  NameKey key(acc->GetIndex(kByName), "NB1", "ZZ", 1, 0);
  // "ZZ" matches no code, so success shows that the second component is left out of the
  // comparison.
  ASSERT_TRUE(rec.Goto(&key, CC_EQUAL, 1));
  EXPECT_STREQ(rec.m_code, "B1");
  NameKey whole(acc->GetIndex(kByName), "NB1", "ZZ");
  EXPECT_FALSE(rec.Goto(&whole, CC_EQUAL, 1));
  // The whole key NB1 + ZZ lies between the entries NB1 + B1 and NC1 + C1, so the nearest smaller
  // entry is B1's.
  ASSERT_TRUE(rec.Goto(&whole, CC_LESS, 1));
  EXPECT_STREQ(rec.m_code, "B1");
  // The name is lower case in the key: the index compares UPPER(NAME).
  NameKey lower(acc->GetIndex(kByName), "nc1", "C1");
  ASSERT_TRUE(rec.Goto(&lower, CC_EQUAL, 1));
  EXPECT_STREQ(rec.m_code, "C1");
}

TEST_P(StoreMoves, KeyGotoWithoutIndexOrWithEmptyTable) {
  PlainRecord plain(base.Table(kPlainTable));
  // The key belongs to an index of ACC while the store object stands on a table that has none,
  // which must give its own error code and not a mere miss.
  CodeKey key(acc->GetIndex(kByCode), "A1");
  EXPECT_FALSE(plain.Goto(&key, CC_EQUAL, 1));
  EXPECT_EQ(plain.m_nLastError, TE_NO_INDEX);
  // Nothing was added to ACC in this test, so no relation can find an entry.
  AccRecord rec(acc);
  for (CompCtl cc : {CC_EQUAL, CC_LESS, CC_LESS_EQUAL, CC_GREATER_EQUAL, CC_GREATER}) {
    EXPECT_FALSE(rec.Goto(&key, cc, 1));
    EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  }
}

TEST_P(StoreMoves, CompareWithEveryRelation) {
  Add({"B1"});
  AccRecord rec(acc, acc->GetIndex(kByCode));
  CodeKey key(acc->GetIndex(kByCode), "B1");
  // False has two meanings: the relation does not hold, or there is no current record. Only
  // m_nLastError tells them apart.
  EXPECT_FALSE(rec.Compare(&key, CC_EQUAL));
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  // The relation reads from record to key: for key "C" with one character, record B1 is LESS. The
  // results are indexed by the CompCtl value, so their order must follow the enum.
  struct Case {
    const char* key;
    int characters;
    std::vector<bool> results;  // EQUAL, LESS, LESS_EQUAL, GREATER_EQUAL, GREATER
  };
  const std::vector<Case> cases = {
      {"B1", 0, {true, false, true, true, false}},
      {"B", 0, {false, false, false, true, true}},  // "B1" > "B "
      {"B", 1, {true, false, true, true, false}},
      {"C", 1, {false, true, true, false, false}},
      {"A9", 0, {false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    CodeKey k(acc->GetIndex(kByCode), c.key, 0, c.characters);
    for (int cc = CC_EQUAL; cc <= CC_GREATER; ++cc) {
      EXPECT_EQ(rec.Compare(&k, static_cast<CompCtl>(cc)), c.results[static_cast<size_t>(cc)])
          << c.key << " cc " << cc;
    }
  }
  // A record key taken from the data when the tag stands elsewhere.
  AccRecord other(acc);
  ASSERT_TRUE(other.Goto(NC_FIRST, 0));
  EXPECT_TRUE(other.Compare(&key, CC_EQUAL));
}

TEST_P(StoreMoves, SetKeyLengthRules) {
  // BYDAY: DTOS(DAY) (8) + STR(SUM,12,2) (12); BYNAME: NAME (10, no prefix
  // bit) + CODE (2, prefix bit); BYCODE: CODE alone.
  struct Case {
    int index;
    int components;
    int characters;
    int16_t wantComponents;
    int16_t wantCharacters;
  };
  // Zero and zero stand for the whole key. BYNAME with 0 and 3 becomes 1 and 0, because NAME lacks
  // the prefix bit and is taken whole; 1 and 2 covers all of CODE and so becomes 0 and 0. BYDAY
  // with 1 and 3 rounds up to the whole SUM and thus to the whole key. A negative component count
  // acts as 0.
  const std::vector<Case> cases = {
      {kByCode, 0, 1, 0, 1}, {kByCode, 0, 2, 0, 0}, {kByCode, 1, 0, 0, 0}, {kByCode, -3, 1, 0, 1},
      {kByName, 0, 3, 1, 0}, {kByName, 1, 1, 1, 1}, {kByName, 1, 2, 0, 0}, {kByName, 2, 0, 0, 0},
      {kByName, 1, 0, 1, 0}, {kByDay, 1, 3, 0, 0},  {kByDay, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The lengths are settled in the constructor, so no store object or search is needed to check
    // them.
    CodeKey key(acc->GetIndex(c.index), "", c.components, c.characters);
    EXPECT_EQ(key.m_nComponents, c.wantComponents) << c.index << " " << c.components;
    EXPECT_EQ(key.m_nExtraChars, c.wantCharacters) << c.index << " " << c.characters;
  }
  CodeKey none(nullptr, "", 1, 1);
  EXPECT_EQ(none.m_nComponents, 0);
  EXPECT_EQ(none.m_nExtraChars, 0);
  // Cumulative key lengths of the components.
  EXPECT_EQ(acc->GetIndex(kByName)->m_keyLengths, (std::vector<int16_t>{10, 12}));
  // DAY ends at 8 and SUM at 8 + 12 = 20, so the last entry equals the length of the whole key.
  EXPECT_EQ(acc->GetIndex(kByDay)->m_keyLengths, (std::vector<int16_t>{8, 20}));
  EXPECT_EQ(acc->GetIndex(kByDay)->m_nKeyLength, 20);
}

TEST_P(StoreMoves, RelativePositions) {
  // K0 to K9 become records 1 to 10, so record n holds the digit n - 1.
  std::vector<std::string> codes;
  for (char c = '0'; c <= '9'; ++c)
    codes.push_back(std::string("K") + c);
  Add(codes);
  AccRecord rec(acc);
  ASSERT_TRUE(rec.SetRelPosition(0.5, 1));
  EXPECT_EQ(rec.GetLongVal(), 6);
  // Reading the position back does not return the 0.5 that was set: record 6 of 10 lies at (6 - 1)
  // / (10 - 1).
  EXPECT_NEAR(rec.GetRelPosition(), 5.0 / 9.0, 1e-9);
  ASSERT_TRUE(rec.SetRelPosition(1.0, 1));
  EXPECT_EQ(rec.GetLongVal(), 10);
  // Deleted records step back to the first one that is not.
  for (int32_t n : {6, 5}) {
    CRecAddr addr;
    addr.SetLongVal(n);
    ASSERT_TRUE(rec.Goto(addr, 0));
    ASSERT_TRUE(rec.Delete());
  }
  ASSERT_TRUE(rec.SetRelPosition(0.5, 1));
  EXPECT_EQ(rec.GetLongVal(), 4);
  EXPECT_STREQ(rec.m_code, "K3");
  EXPECT_FALSE(rec.SetRelPosition(1.5, 1));
  EXPECT_EQ(rec.m_nLastError, TE_NO_RECORD);
  EXPECT_EQ(rec.GetLongVal(), 0);
  EXPECT_FALSE(rec.SetRelPosition(-0.1, 1));
  // The failed calls left no current record, which is reported as -1, a value outside the range 0
  // to 1.
  EXPECT_EQ(rec.GetRelPosition(), -1.0);

  AccRecord ordered(acc, acc->GetIndex(kByCode));
  ASSERT_TRUE(ordered.SetRelPosition(0.0, 1));
  EXPECT_STREQ(ordered.m_code, "K0");
  EXPECT_EQ(ordered.GetRelPosition(), 0.0);
  ASSERT_TRUE(ordered.SetRelPosition(1.0, 1));
  EXPECT_STREQ(ordered.m_code, "K9");
  EXPECT_EQ(ordered.GetRelPosition(), 1.0);
}

TEST_P(StoreMoves, RelativePositionOfTheOnlyRecord) {
  Add({"A1"});
  AccRecord rec(acc);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  // First and last record coincide here, so (n - 1) / (count - 1) would be 0 / 0; the expected
  // answer is 0.
  EXPECT_EQ(rec.GetRelPosition(), 0.0);
}

TEST_P(StoreMoves, TwoStoreObjectsShareTheBufferButKeepTheirRecords) {
  Add({"A1", "B1", "C1"});
  AccRecord first(acc, acc->GetIndex(kByCode));
  AccRecord second(acc, acc->GetIndex(kByCode));
  ASSERT_TRUE(first.Goto(NC_FIRST, 1));
  ASSERT_TRUE(second.Goto(NC_LAST, 1));
  // The table was last moved to C1 by the other object. Stepping from there would run off the end,
  // so reaching B1 proves that first goes on from its own A1.
  ASSERT_TRUE(first.Goto(NC_NEXT, 1));
  EXPECT_STREQ(first.m_code, "B1");
  ASSERT_TRUE(second.Goto(NC_PREV, 1));
  EXPECT_STREQ(second.m_code, "B1");
  ASSERT_TRUE(first.ReRead());
  EXPECT_STREQ(first.m_code, "B1");
}

INSTANTIATE_TEST_SUITE_P(BothModes, StoreMoves, ::testing::Values(SMC_EXCLUSIVE, SMC_SHARED),
                         [](const auto& info) {
                           // Gives the test names a readable suffix in place of a parameter
                           // number.
                           return info.param == SMC_EXCLUSIVE ? std::string("Exclusive")
                                                              : std::string("Shared");
                         });

TEST(StoreObjects, AttachingAndClosedTables) {
  TestBase base;
  CTable* acc = base.Table(kAccTable);
  // The tables stay closed throughout this test: attaching needs only the table object, not its
  // files.
  AccRecord rec(acc);
  EXPECT_EQ(rec.m_nLastError, 0);
  // An attached object refuses a second attachment, even to the same table.
  EXPECT_FALSE(rec.SetSourceTable(acc));
  EXPECT_EQ(rec.m_nLastError, TE_STORE_OBJS_ATTACHED);
  AccRecord loose;
  EXPECT_FALSE(loose.SetSourceTable(nullptr));
  EXPECT_EQ(loose.m_nLastError, TE_INVALID_TABLE);
  // Only rec counts; the refused attachment of loose left no entry.
  EXPECT_EQ(acc->m_storeObjs.size(), 1u);
  {
    std::vector<std::unique_ptr<AccRecord>> many;
    for (int i = 0; i < 25; ++i)
      many.push_back(std::make_unique<AccRecord>(acc));
    EXPECT_EQ(acc->m_storeObjs.size(), 26u);
    // The list is expected to grow in steps of ten entries.
    EXPECT_EQ(acc->m_storeObjs.capacity() % 10, 0u);
  }
  EXPECT_EQ(acc->m_storeObjs.size(), 1u);
  // An order set before the table was opened is kept, by the index.
  AccRecord ordered(acc, acc->GetIndex(kByCode));
  EXPECT_EQ(ordered.GetOrderIndex(), acc->GetIndex(kByCode));
  EXPECT_EQ(ordered.m_pOrderTag, nullptr);
  // An index of another table is dropped, leaving record order.
  AccRecord foreign(acc, base.Table(kLogTable)->GetIndex(0));
  EXPECT_EQ(foreign.GetOrderIndex(), nullptr);

  // A closed table: -34 through the error handler.
  Recorder::Reset();
  EXPECT_FALSE(rec.Goto(NC_FIRST, 1));
  EXPECT_EQ(rec.m_nLastError, TE_TABLE_NOT_OPEN);
  ASSERT_EQ(Recorder::Handled().size(), 1u);
  EXPECT_EQ(Recorder::Handled()[0].object, acc);
  EXPECT_EQ(Recorder::Handled()[0].code, TE_TABLE_NOT_OPEN);
  // Update of a closed table reports -34 without the handler.
  rec.SetLongVal(1);
  EXPECT_FALSE(rec.Update());
  EXPECT_EQ(rec.m_nLastError, TE_TABLE_NOT_OPEN);
  // The one entry is still that of the Goto above, so Update added none.
  EXPECT_EQ(Recorder::Handled().size(), 1u);
}

}  // namespace
