// Record exchange and editing: the FX_ conversions, New with re-use of
// deleted records, Update, Delete, record locks, and the undo of key changes
// on duplicates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "xbase/dbf_file.h"

using namespace engine_test;

namespace {

// The column text of field `field` of ACC's current buffer.
std::string ColumnText(CTable* acc, int field) {
  // Reads the open table's own record buffer, so the text is what the column holds on disk,
  // padding and code page included, and not a member's converted value.
  const CTableOpenState& state = *acc->m_pOpenState;
  const xbase::Column* column = state.columns[static_cast<size_t>(field)];
  // The column has no terminating zero, so its length sets the end of the text.
  return std::string(state.record.data() + column->offset, column->length);
}

// A record class that stores one value of each kind into ACC's columns.
class Probe : public CStoreObj {
 public:
  using CStoreObj::CStoreObj;
  enum Kind { kString, kInt, kLong, kDouble, kLongDouble, kDate, kChar };
  Kind kind = kString;
  int field = 0;
  char text[16] = {};
  // Passed to FX_String as the size that goes with text; the other conversions ignore it.
  long size = 0;
  int16_t i16 = 0;
  int32_t i32 = 0;
  double d = 0;
  long double ld = 0;
  CDate date;
  char c = 0;
  // Direction 1 moves the members into the record buffer and 0 moves the buffer into the members.
  // Neither call adds or updates a record.
  void Store() { FieldExchange(1); }
  void LoadFromBuffer() { FieldExchange(0); }

 protected:
  // Makes a single FX_ call per pass, picked by kind, so a test sees one conversion without other
  // columns being touched.
  void FieldExchange(int direction) override {
    switch (kind) {
      case kString:
        FX_String(field, text, size, direction);
        break;
      case kInt:
        FX_Int(field, i16, direction);
        break;
      case kLong:
        FX_Long(field, i32, direction);
        break;
      case kDouble:
        FX_Double(field, d, direction);
        break;
      case kLongDouble:
        FX_LongDouble(field, ld, direction);
        break;
      case kDate:
        FX_Date(field, date, direction);
        break;
      case kChar:
        FX_Char(field, c, direction);
        break;
    }
  }
};

class FieldExchange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base.OpenAll(SMC_EXCLUSIVE)); }
  TestBase base;
};

TEST_F(FieldExchange, StoresIntoColumns) {
  CTable* acc = base.Table(kAccTable);
  // Columns: 0 CODE C2, 1 NAME C10, 2 SUM N12.2, 3 QTY N5.0, 4 DAY D8.
  struct Case {
    Probe::Kind kind;
    int field;
    const char* text;
    // Limits how much of text is stored: 3 takes "ABC" from "ABCDEF", while 0 sets no limit and
    // the text ends at its zero. Beyond that the column's width cuts, as with 12 letters going
    // into NAME's 10.
    long size;
    long double value;
    std::string column;
  };
  // Text and char values are padded on the right, numbers on the left. A number too wide for its
  // column becomes asterisks: -12345 needs 6 places in QTY's 5, while 99999 just fits. -0.004
  // rounds to zero and loses its sign, -0.375 rounds to -0.38, and day 0 is stored as blanks.
  const std::vector<Case> cases = {
      {Probe::kString, 1, "ABCDEFGHIJKL", 16, 0, "ABCDEFGHIJ"},
      {Probe::kString, 1, "ABCDEF", 3, 0, "ABC       "},
      {Probe::kString, 1, "AB", 0, 0, "AB        "},
      {Probe::kInt, 3, "", 0, 123456, "*****"},
      {Probe::kInt, 3, "", 0, -12, "  -12"},
      {Probe::kLong, 3, "", 0, -12345, "*****"},
      {Probe::kLong, 3, "", 0, 99999, "99999"},
      {Probe::kDouble, 2, "", 0, 1.5, "        1.50"},
      {Probe::kDouble, 2, "", 0, -0.004, "        0.00"},
      {Probe::kDouble, 2, "", 0, 1e12, "************"},
      {Probe::kLongDouble, 2, "", 0, 1234567.891L, "  1234567.89"},
      {Probe::kLongDouble, 2, "", 0, -0.375L, "       -0.38"},
      {Probe::kDate, 4, "", 0, 0, "        "},
      {Probe::kDate, 4, "", 0, 2451243, "19990305"},
      {Probe::kChar, 0, "", 0, 'Z', "Z "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Probe probe(acc);
    probe.kind = c.kind;
    probe.field = c.field;
    std::snprintf(probe.text, sizeof probe.text, "%s", c.text);
    probe.size = c.size;
    probe.i16 = static_cast<int16_t>(c.value);
    probe.i32 = static_cast<int32_t>(c.value);
    probe.d = static_cast<double>(c.value);
    probe.ld = c.value;
    probe.date = CDate(static_cast<int32_t>(c.value));
    probe.c = static_cast<char>(c.value);
    // Blanks the whole buffer, so text left by the case before cannot satisfy this one.
    std::memset(acc->m_pOpenState->record.data(), ' ', acc->m_pOpenState->record.size());
    probe.Store();
    EXPECT_EQ(ColumnText(acc, c.field), c.column);
  }
}

TEST_F(FieldExchange, DictionaryDecimalsWidenDoubles) {
  // A field whose dictionary decimals (4) exceed its column's (2).
  TempDir dir;
  // The field line gives width 10 with 4 decimals for the dictionary and 10 with 2 for the column.
  dir.Write("d.dd", Lines({"$$D|d|1", "T|T|t|U|TT|0", "F|V|v|0|10|4|V|N|10|2"}));
  CDataDictionary dd(dir.Prefix().c_str(), dir.Prefix().c_str(), dir.Prefix().c_str(), "d.dd");
  // The directory holds nothing but d.dd, so this open has to create the table as well.
  ASSERT_TRUE(dd.GetTable(0)->OpenAccess(SMC_EXCLUSIVE, SC_FORCE));
  Probe probe(dd.GetTable(0));
  probe.kind = Probe::kDouble;
  probe.d = 1.5;
  probe.Store();
  // The dictionary's decimals win: "1.5000" is 6 characters, set to the right in the column's 10.
  EXPECT_EQ(ColumnText(dd.GetTable(0), 0), "    1.5000");
}

TEST_F(FieldExchange, LoadsFromColumns) {
  CTable* acc = base.Table(kAccTable);
  Probe probe(acc);
  char* record = acc->m_pOpenState->record.data();
  // Writes text straight into a column of the buffer, bypassing the FX_ store conversions. It
  // copies the column's full length, so text must be at least that long; the cases below are
  // padded to fit.
  const auto put = [&](int field, const std::string& text) {
    const xbase::Column* column = acc->m_pOpenState->columns[static_cast<size_t>(field)];
    std::memcpy(record + column->offset, text.data(), column->length);
  };
  put(1, "AB        ");
  probe.kind = Probe::kString;
  probe.field = 1;
  // The size counts the terminating zero on a load, so 5 leaves room for 4 characters: "AB" and
  // two of the blanks.
  probe.size = 5;
  const std::string before(record, acc->m_pOpenState->record.size());
  probe.LoadFromBuffer();
  EXPECT_STREQ(probe.text, "AB  ");
  EXPECT_EQ(std::string(record, before.size()), before);  // loads never change the buffer
  struct NumberCase {
    Probe::Kind kind;
    int field;
    std::string text;
    long double value;
  };
  // Reading a number stops at the first character that is not part of it, so " 12x3" gives 12, and
  // a blank column gives 0. A blank date is day 0, but one that cannot exist, here month 13, gives
  // -1.
  const std::vector<NumberCase> numbers = {
      {Probe::kInt, 3, "  -12", -12},
      {Probe::kInt, 3, " 12x3", 12},
      {Probe::kLong, 3, "99999", 99999},
      {Probe::kLong, 3, "     ", 0},
      {Probe::kDouble, 2, "     -1.25", -1.25},
      {Probe::kLongDouble, 2, "  1234567.89", 1234567.89L},
      {Probe::kDate, 4, "        ", 0},
      {Probe::kDate, 4, "19990305", 2451243},
      {Probe::kDate, 4, "19991305", -1},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.text);
    put(c.field, c.text);
    probe.kind = c.kind;
    probe.field = c.field;
    probe.LoadFromBuffer();
    switch (c.kind) {
      case Probe::kInt:
        EXPECT_EQ(probe.i16, static_cast<int16_t>(c.value));
        break;
      case Probe::kLong:
        EXPECT_EQ(probe.i32, static_cast<int32_t>(c.value));
        break;
      case Probe::kDouble:
        EXPECT_EQ(probe.d, static_cast<double>(c.value));
        break;
      case Probe::kLongDouble:
        // Compared with a tolerance, since 1234567.89 has no exact binary form; the -1.25 of the
        // double case has one and is compared exactly.
        EXPECT_NEAR(static_cast<double>(probe.ld), static_cast<double>(c.value), 1e-6);
        break;
      // Dates end up here: the table has no string or char cases.
      default:
        EXPECT_EQ(probe.date.DayNumber(), static_cast<int32_t>(c.value));
    }
  }
}

TEST_F(FieldExchange, TextIsCodePage866OnDiskAnd1251InMembers) {
  CTable* acc = base.Table(kAccTable);
  AccRecord rec(acc);
  rec.Set("A1", "\xC0\xE1\xE2");  // 1251: А б в
  ASSERT_TRUE(rec.New());
  // Read from the table's buffer after New, so this checks the bytes as converted for the file;
  // the Goto below then checks the way back.
  EXPECT_EQ(ColumnText(acc, 1).substr(0, 3), "\x80\xA1\xA2");  // 866: А б в
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  EXPECT_STREQ(rec.m_name, "\xC0\xE1\xE2       ");
}

// Loads translate every 866 byte wherever it stands among ASCII ones (runs
// of ASCII are copied eight bytes at a time).
TEST_F(FieldExchange, LoadTranslatesCyrillicAmongAsciiRuns) {
  CTable* acc = base.Table(kAccTable);
  Probe probe(acc);
  char* record = acc->m_pOpenState->record.data();
  const xbase::Column* column = acc->m_pOpenState->columns[1];
  // The rows below are 10 bytes each and are copied as such, so the column must have exactly this
  // width.
  ASSERT_EQ(column->length, 10);
  probe.kind = Probe::kString;
  probe.field = 1;
  // Ten characters and the terminating zero, so the whole column is loaded.
  probe.size = 11;
  // The rows put the 866 bytes after the first eight, inside them, everywhere, at the very end and
  // at the very start. Some literals are split because a hex escape takes in every hex digit that
  // follows: "\xA1CDEF" in one piece would be read as a single escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABCDEFGHIJ", "ABCDEFGHIJ"},
      {"ABCDEFGH\x80\xA1", "ABCDEFGH\xC0\xE1"},
      {"AB\x80\xA1"
       "CDEFGH",
       "AB\xC0\xE1"
       "CDEFGH"},
      {"\x80\xA1\xA2\x80\xA1\xA2\x80\xA1\xA2\x80", "\xC0\xE1\xE2\xC0\xE1\xE2\xC0\xE1\xE2\xC0"},
      // The last eight bytes overlap the first word.
      {"ABCDEFGHI\x80", "ABCDEFGHI\xC0"},
      {"\x80"
       "BCDEFGHIJ",
       "\xC0"
       "BCDEFGHIJ"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ"},
  };
  for (const auto& [disk, member] : cases) {
    std::memcpy(record + column->offset, disk.data(), 10);
    probe.LoadFromBuffer();
    EXPECT_EQ(std::string(probe.text), member);
  }
}

TEST_F(FieldExchange, FormsByFieldAndByName) {
  CTable* acc = base.Table(kAccTable);
  class Named : public CStoreObj {
   public:
    using CStoreObj::CStoreObj;
    char name[11] = "BYNAME";
    char code[3] = "BF";
    char ignored[3] = "XX";
    void Store() { FieldExchange(1); }

   protected:
    void FieldExchange(int direction) override {
      // Three ways to name a column are mixed here: by name, by a field of this table, and by ones
      // that do not belong to it.
      FX_String("NAME", name, sizeof name, direction);
      FX_String(GetTable()->GetField(0), code, sizeof code, direction);
      FX_String("MISSING", ignored, sizeof ignored, direction);
      // A field of another table is passed over like an unknown name; neither fails or writes "XX"
      // anywhere that is checked.
      FX_String(base->Table(kLogTable)->GetField(0), ignored, sizeof ignored, direction);
    }

   public:
    TestBase* base = nullptr;
  } named(acc);
  // Must be set before Store, because FieldExchange looks up the log table through it.
  named.base = &base;
  std::memset(acc->m_pOpenState->record.data(), ' ', acc->m_pOpenState->record.size());
  named.Store();
  EXPECT_EQ(ColumnText(acc, 1), "BYNAME    ");
  EXPECT_EQ(ColumnText(acc, 0), "BF");
  EXPECT_EQ(ColumnText(acc, 3), "     ");
}

// Runs each test once per share mode on an ACC that starts empty.
class Editing : public ::testing::TestWithParam<ShareModeCtl> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.OpenAll(GetParam()));
    acc = base.Table(kAccTable);
  }
  // Closes ACC and then checks its tags against its data, so each test here also proves that its
  // changes left the indexes consistent, even where it makes no such check itself.
  void TearDown() override {
    ASSERT_TRUE(acc->CloseAccess(SC_FORCE));
    EXPECT_EQ(CheckTagsAgainstData(base.Dir() + "ZEBACC.DBF"), "");
  }
  // Works through a record object of its own, so the positions of the test's objects stay put. A
  // failed ASSERT leaves this helper only; the calling test carries on with the failure noted.
  void Add(const char* code, const char* name) {
    AccRecord rec(acc);
    rec.Set(code, name, 1.25L, 3, 2451244);
    ASSERT_TRUE(rec.New()) << rec.m_nLastError;
  }
  // Counts deleted records too, which is how the tests tell re-use from appending: the count stays
  // the same when a deleted record is taken again.
  uint32_t RecordCount() { return acc->m_pOpenState->data->record_count(); }
  TestBase base;
  CTable* acc = nullptr;
};

TEST_P(Editing, NewReusesADeletedRecord) {
  Add("A1", "one");
  Add("B1", "two");
  AccRecord rec(acc, acc->GetIndex(kByCode));
  CodeKey a1(acc->GetIndex(kByCode), "A1");
  ASSERT_TRUE(rec.Goto(&a1, CC_EQUAL, 1));
  ASSERT_TRUE(rec.Delete());
  EXPECT_STREQ(rec.m_code, "  ");  // the members are loaded blank
  rec.Set("C1", "three");
  ASSERT_TRUE(rec.New());
  // The deleted A1 was record 1, and the new C1 takes that number, so it comes before B1 in record
  // order.
  EXPECT_EQ(rec.GetLongVal(), 1);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_STREQ(rec.m_code, "C1");  // New leaves the members
  EXPECT_EQ(CodesInOrder(acc, nullptr), (std::vector<std::string>{"C1", "B1"}));
  // PLAIN keeps no deleted-record tag: a new record is appended.
  PlainRecord plain(base.Table(kPlainTable));
  plain.m_no = 1;
  ASSERT_TRUE(plain.New());
  ASSERT_TRUE(plain.Delete());
  plain.m_no = 2;
  ASSERT_TRUE(plain.New());
  // Record 1 is deleted but not taken again, so the second New gets number 2.
  EXPECT_EQ(plain.GetLongVal(), 2);
}

TEST_P(Editing, DuplicateKeysLeaveNoTrace) {
  Add("A1", "one");
  Add("B1", "two");
  AccRecord rec(acc);
  ASSERT_TRUE(rec.Goto(NC_LAST, 0));
  ASSERT_TRUE(rec.Delete());  // record 2 is deleted and listed in IDELETED
  rec.Set("A1", "again");
  // The refused New must neither keep record 2 for itself nor leave "again" in BYNAME. The checks
  // below look at the count, the name order and whether record 2 can still be taken.
  EXPECT_FALSE(rec.New());
  EXPECT_EQ(rec.m_nLastError, TE_DUPLICATE_KEY);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByName)), (std::vector<std::string>{"A1"}));
  // The deleted record is still there to be re-used.
  rec.Set("D1", "four");
  ASSERT_TRUE(rec.New());
  EXPECT_EQ(rec.GetLongVal(), 2);

  // Update to a code that is taken: file and tags as they were.
  Add("E1", "five");
  AccRecord edit(acc, acc->GetIndex(kByCode));
  CodeKey e1(acc->GetIndex(kByCode), "E1");
  ASSERT_TRUE(edit.Goto(&e1, CC_EQUAL, 1));
  std::snprintf(edit.m_name, sizeof edit.m_name, "%s", "AAAA");  // BYNAME changes first
  std::snprintf(edit.m_code, sizeof edit.m_code, "%s", "D1");    // BYCODE refuses
  const std::string before = ReadFileBytes(acc->m_pOpenState->data->path());
  // By the time BYCODE refuses D1, the name key has been changed and must be put back. The names
  // are then five, four and one again, which gives E1, D1, A1; TearDown compares the tags with the
  // data.
  EXPECT_FALSE(edit.Update());
  EXPECT_EQ(edit.m_nLastError, TE_DUPLICATE_KEY);
  // A failed Update gives up its record lock as well.
  EXPECT_FALSE(edit.IsLocked());
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByName)),
            (std::vector<std::string>{"E1", "D1", "A1"}));
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByCode)),
            (std::vector<std::string>{"A1", "D1", "E1"}));
  // The members still hold the refused values, so they are read again to see what the table has.
  ASSERT_TRUE(edit.ReRead());
  EXPECT_STREQ(edit.m_code, "E1");
  EXPECT_STREQ(edit.m_name, "five      ");
}

TEST_P(Editing, UpdateChangesOnlyWhatChanged) {
  Add("B1", "bee");
  Add("C1", "sea");
  AccRecord rec(acc, acc->GetIndex(kByName));
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  ASSERT_STREQ(rec.m_code, "B1");
  const std::string before = ReadFileBytes(acc->m_pOpenState->data->path());
  ASSERT_TRUE(rec.Update());  // nothing changed: nothing written
  EXPECT_EQ(ReadFileBytes(acc->m_pOpenState->data->path()), before);
  // In name order B1 came first as "bee"; "zebra" sorts after "sea", so B1 must move behind C1.
  std::snprintf(rec.m_name, sizeof rec.m_name, "%s", "zebra");
  rec.m_sum = -7.5L;
  ASSERT_TRUE(rec.Update());
  EXPECT_FALSE(rec.IsLocked());
  EXPECT_EQ(CodesInOrder(acc, acc->GetIndex(kByName)), (std::vector<std::string>{"C1", "B1"}));
  // A second object starts with members of its own, so what it shows has come from the table and
  // not from the values set in rec.
  AccRecord check(acc);
  CodeKey b1(acc->GetIndex(kByCode), "B1");
  ASSERT_TRUE(check.Goto(&b1, CC_EQUAL, 1));
  EXPECT_EQ(check.m_sum, -7.5L);
  EXPECT_STREQ(check.m_name, "zebra     ");
}

TEST_P(Editing, LocksAndDelete) {
  Add("A1", "one");
  AccRecord first(acc);
  AccRecord second(acc);
  ASSERT_TRUE(first.Goto(NC_FIRST, 1));
  ASSERT_TRUE(second.Goto(NC_FIRST, 1));
  ASSERT_TRUE(first.Locking(LC_LOCK));
  // Locking again by the holder succeeds, while another object in the same process is refused, in
  // exclusive mode too. A lock belongs to the record object, not to the process.
  EXPECT_TRUE(first.Locking(LC_LOCK));
  EXPECT_TRUE(acc->IsRecLocked(first));
  EXPECT_FALSE(second.Locking(LC_LOCK));
  EXPECT_EQ(second.m_nLastError, TE_LOCKED);
  EXPECT_FALSE(second.Update());
  EXPECT_EQ(second.m_nLastError, TE_LOCKED);
  EXPECT_FALSE(second.Delete());
  EXPECT_EQ(second.m_nLastError, TE_LOCKED);
  // A value outside the known lock operations is refused with an error of its own.
  EXPECT_FALSE(first.Locking(static_cast<LockCtrl>(7)));
  EXPECT_EQ(first.m_nLastError, TE_LIBRARY);
  // A Goto gives the lock up.
  ASSERT_TRUE(first.Goto(NC_FIRST, 1));
  EXPECT_FALSE(first.IsLocked());
  ASSERT_TRUE(second.Locking(LC_LOCK));
  // Delete works under the lock its object already holds, then gives it up and leaves the object
  // on no record, hence number 0.
  ASSERT_TRUE(second.Delete());
  EXPECT_FALSE(second.IsLocked());
  EXPECT_EQ(second.GetLongVal(), 0);
  EXPECT_FALSE(acc->IsRecLocked(first));
  // first still points at the record that second deleted, so both reading and updating it report
  // that there is no such record.
  EXPECT_FALSE(first.ReRead());
  EXPECT_EQ(first.m_nLastError, TE_NO_RECORD);
  EXPECT_FALSE(first.Update());
  EXPECT_EQ(first.m_nLastError, TE_NO_RECORD);
}

TEST_P(Editing, AnAmountThatDoesNotFitIsNeverWritten) {
  Add("A1", "one");
  const std::string before = ReadFileBytes(acc->m_pOpenState->data->path());
  // Clears errors recorded earlier, so the counts below start at zero.
  Recorder::Reset();
  AccRecord rec(acc);
  rec.Set("B1", "big", 1e12L);  // 13 characters in a column of 12
  // Storing such a value alone fills the column with asterisks, as StoresIntoColumns shows; New
  // fails instead of writing them, and the table reports one error with itself as the object.
  EXPECT_FALSE(rec.New());
  EXPECT_EQ(rec.m_nLastError, TE_WRITE_FAILED);
  ASSERT_EQ(Recorder::Handled().size(), 1u);
  EXPECT_EQ(Recorder::Handled()[0].object, acc);
  EXPECT_EQ(Recorder::Handled()[0].code, TE_WRITE_FAILED);
  EXPECT_EQ(RecordCount(), 1u);
  ASSERT_TRUE(rec.Goto(NC_FIRST, 1));
  rec.m_sum = -1e11L;  // "-100000000000.00" does not fit either
  EXPECT_FALSE(rec.Update());
  EXPECT_EQ(rec.m_nLastError, TE_WRITE_FAILED);
  // The recorder was not reset in between, so this is the error from New plus the one from Update.
  EXPECT_EQ(Recorder::Handled().size(), 2u);
  EXPECT_EQ(ReadFileBytes(acc->m_pOpenState->data->path()), before);
  ASSERT_TRUE(rec.ReRead());
  // The refused amount is still in the member until ReRead brings back the 1.25 that Add stored.
  EXPECT_EQ(rec.m_sum, 1.25L);
}

TEST_P(Editing, ManyChangesKeepEveryTagRight) {
  AccRecord rec(acc);
  for (int i = 0; i < 300; ++i) {
    // The letter cycles with i and the second character goes up every 26 records, so no code
    // repeats: i = 27 gives "B1" and i = 299 gives "N;".
    char code[3] = {static_cast<char>('A' + i % 26), static_cast<char>('0' + i / 26), 0};
    // With just seven different days, about 43 records share each one, so the day index has to
    // handle many equal keys.
    rec.Set(code, code, i * 0.5L, static_cast<int16_t>(i), 2451244 + i % 7);
    ASSERT_TRUE(rec.New()) << i;
  }
  // Walks the same index whose keys the loop changes. Of every three steps, one deletes, one moves
  // a key and one leaves the record alone; the result is checked in TearDown.
  AccRecord walk(acc, acc->GetIndex(kByDay));
  int n = 0;
  for (bool ok = walk.Goto(NC_FIRST, 1); ok; ok = walk.Goto(NC_NEXT, 1), ++n) {
    if (n % 3 == 0) {
      ASSERT_TRUE(walk.Delete());
      // The object has no position after Delete, so the walk goes back to the first record and
      // stops if none is left.
      ok = walk.Goto(NC_FIRST, 1);
      if (!ok)
        break;
    } else if (n % 3 == 1) {
      // The days start out between 2451244 and 2451250, so adding 100 moves the key behind every
      // day not yet changed.
      walk.m_day = CDate(walk.m_day.DayNumber() + 100);
      ASSERT_TRUE(walk.Update());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Editing, ::testing::Values(SMC_EXCLUSIVE, SMC_SHARED),
                         [](const auto& info) {
                           // Gives the instances readable names; without this function they would
                           // be numbered 0 and 1.
                           return info.param == SMC_EXCLUSIVE ? std::string("Exclusive")
                                                              : std::string("Shared");
                         });

}  // namespace
