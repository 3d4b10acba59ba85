// Reading the dictionary file: lines, fields, the header, table, field and
// index lines, key definitions, numbering, limits and syntax errors.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "engine_test_util.h"

namespace {

using engine_test::Lines;
using engine_test::Recorder;
using engine_test::SmallDictionary;
using engine_test::TempDir;

// Feeds dictionary texts to a CDataDictionary and checks either the objects built from them or the
// line at which reading stopped. The fixture writes each text as test.dd, opens it through the
// system path and records message boxes and handler calls. Syntax errors run as parameterised
// cases, each on a fresh fixture. A test that opens several texts in one fixture has to call
// Recorder::Reset before a failing open, because exactly one report of each sort is expected.
// Expected line numbers are physical and start at 1, while positions in the line lists start at 0.
class DictionaryFileTest : public testing::Test {
 protected:
  // The dictionary is built without a file name, so it starts closed and a test chooses its own
  // text. Reset comes last so that the shared lists are empty when the test body begins.
  DictionaryFileTest() : m_sys(m_dir.Prefix()), m_dictionary(m_sys.c_str()) {
    m_recorder.Install(m_dictionary);
    Recorder::Reset();
  }

  // Writes the bytes as test.dd and opens it.
  bool OpenBytes(const std::string& bytes) {
    // The name is the same for each text, so a later call overwrites the file and the box text can
    // be compared with a fixed "test.dd".
    m_dir.Write("test.dd", bytes);
    return m_dictionary.Open("test.dd");
  }
  bool OpenLines(const std::vector<std::string>& lines) { return OpenBytes(Lines(lines)); }

  // The open failed with a syntax error on the given line: the box first,
  // then the handler, and the dictionary closed.
  void ExpectSyntaxErrorOnLine(int line) {
    // The first checks make sure that nothing read before the bad line survives: all counts are
    // back to 0 and the library context is gone.
    EXPECT_EQ(m_dictionary.m_nLastError, TE_DICTIONARY_SYNTAX);
    EXPECT_FALSE(m_dictionary.IsOpen());
    EXPECT_EQ(m_dictionary.GetTableCount(), 0);
    EXPECT_EQ(m_dictionary.GetFieldCount(), 0);
    EXPECT_EQ(m_dictionary.GetIndexCount(), 0);
    EXPECT_EQ(m_dictionary.GetLibraryContext(), nullptr);
    // An assertion and not an expectation, because the next lines index the list. It leaves only
    // this helper, so the calling test goes on.
    ASSERT_EQ(Recorder::Boxes().size(), 1u);
    EXPECT_EQ(Recorder::Boxes()[0].caption, "DD Error");
    EXPECT_EQ(Recorder::Boxes()[0].text, "test.dd - line # " + std::to_string(line));
    ASSERT_EQ(Recorder::Handled().size(), 1u);
    EXPECT_EQ(Recorder::Handled()[0].object, &m_dictionary);
    EXPECT_EQ(Recorder::Handled()[0].code, TE_DICTIONARY_SYNTAX);
    // Both lists draw on one running sequence, which makes their order comparable: the user sees
    // the box before a handler gets the chance to throw.
    EXPECT_LT(Recorder::Boxes()[0].sequence, Recorder::Handled()[0].sequence);
  }

  void ExpectOpenWithoutReports() {
    EXPECT_TRUE(m_dictionary.IsOpen());
    EXPECT_EQ(m_dictionary.m_nLastError, TE_OK);
    EXPECT_TRUE(Recorder::Boxes().empty());
    EXPECT_TRUE(Recorder::Handled().empty());
  }

  // The order of these members matters. The system path is taken from the directory and the
  // dictionary is built from the path, so each must be declared before its user. Destruction runs
  // backwards, so the dictionary goes first, while the recorder and the directory still exist.
  TempDir m_dir;
  std::string m_sys;
  Recorder m_recorder;
  CDataDictionary m_dictionary;
};

// SmallDictionary() with line n replaced.
std::vector<std::string> WithLine(size_t n, const std::string& line) {
  std::vector<std::string> lines = SmallDictionary();
  lines.at(n) = line;
  return lines;
}

// The new line goes before position n and pushes the rest down. A position equal to the size is
// valid and appends, which puts the line under the last table.
std::vector<std::string> WithLineInserted(size_t n, const std::string& line) {
  std::vector<std::string> lines = SmallDictionary();
  lines.insert(lines.begin() + static_cast<long>(n), line);
  return lines;
}

// Checks every level of the result once, including the links back from field and index to table
// and from table to dictionary. Later tests look only at the details they vary.
TEST_F(DictionaryFileTest, SmallDictionaryIsReadCompletely) {
  ASSERT_TRUE(OpenLines(SmallDictionary()));
  ExpectOpenWithoutReports();
  EXPECT_STREQ(m_dictionary.GetName(), "TEST");
  EXPECT_STREQ(m_dictionary.GetDescription(), "Test dictionary");
  EXPECT_EQ(m_dictionary.GetDictionaryNumber(), 7);
  EXPECT_EQ(m_dictionary.GetTableCount(), 2);
  EXPECT_EQ(m_dictionary.GetFieldCount(), 4);
  EXPECT_EQ(m_dictionary.GetIndexCount(), 1);

  CTable* accounts = m_dictionary.GetTable(0);
  ASSERT_NE(accounts, nullptr);
  EXPECT_EQ(accounts->GetObjType(), OT_TABLE);
  EXPECT_EQ(accounts->m_pDictionary, &m_dictionary);
  EXPECT_STREQ(accounts->GetName(), "ACC");
  EXPECT_STREQ(accounts->GetDescription(), "Accounts");
  EXPECT_EQ(accounts->m_tableType, TT_ADM);
  EXPECT_EQ(accounts->GetFileName(), "ZEBACC");
  // The open state is present as soon as the table line is read, although no data file has been
  // opened. It carries the flag from the end of that line.
  ASSERT_NE(accounts->m_pOpenState, nullptr);
  EXPECT_TRUE(accounts->m_pOpenState->keepsDeletedTag);
  EXPECT_EQ(accounts->m_nFields, 3);
  EXPECT_EQ(accounts->m_nIndexes, 1);
  EXPECT_EQ(accounts->m_bIndexing, 1);
  EXPECT_EQ(accounts->m_shareMode, SMC_SHARED);
  EXPECT_EQ(accounts->m_pFreezer, nullptr);
  EXPECT_TRUE(accounts->m_storeObjs.empty());

  CField* name = accounts->GetField(2);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetObjType(), OT_FIELD);
  EXPECT_EQ(name->m_pTable, accounts);
  EXPECT_STREQ(name->GetName(), "NAME");
  EXPECT_STREQ(name->GetDescription(), "Name");
  EXPECT_EQ(name->m_lAttributes, FA_PREFIX_MATCH);
  EXPECT_EQ(name->m_lLength, 60);
  EXPECT_EQ(name->m_nDecimals, 0);
  // A field has two names: NAME is the one the program looks up, ACCNAME the column in the data
  // file. Length and decimals are also held twice, once for the field and once for the column.
  EXPECT_EQ(name->m_column.name, "ACCNAME");
  EXPECT_EQ(name->m_column.type, 'C');
  EXPECT_EQ(name->m_column.length, 60);
  EXPECT_EQ(name->m_column.decimals, 0);

  CIndex* key = accounts->GetIndex(0);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetObjType(), OT_INDEX);
  EXPECT_EQ(key->m_pTable, accounts);
  EXPECT_STREQ(key->GetName(), "ACCKEY");
  EXPECT_STREQ(key->GetDescription(), "Account and subaccount");
  EXPECT_EQ(key->m_bUnique, 1);
  EXPECT_EQ(key->m_nComponents, 2);
  EXPECT_EQ(key->GetField(0), accounts->GetField(0));
  EXPECT_EQ(key->GetField(1), accounts->GetField(1));
  // One past the last component and a negative number both give null, so a caller may walk the
  // components until null.
  EXPECT_EQ(key->GetField(2), nullptr);
  EXPECT_EQ(key->GetField(-1), nullptr);
  EXPECT_EQ(key->m_tag.name, "ACCKEY");
  // The component expressions joined with "+", without the field names and braces of the key
  // definition.
  EXPECT_EQ(key->m_tag.expression, "ACC+SUBACC");
  EXPECT_EQ(key->m_tag.filter, ".NOT.DELETED()");
  EXPECT_TRUE(key->m_tag.unique);
  EXPECT_FALSE(key->m_tag.descending);
  // Each number is the offset in the joined expression just past one component: "ACC" ends at 3,
  // then the "+" and the six characters of "SUBACC" bring the second end to 10.
  EXPECT_EQ(key->m_componentEnds, (std::vector<int16_t>{3, 10}));
  // The index array ends with one null entry.
  ASSERT_EQ(accounts->m_indexes.size(), 2u);
  EXPECT_EQ(accounts->m_indexes[1], nullptr);
  EXPECT_EQ(accounts->GetIndex(1), nullptr);

  CTable* constants = m_dictionary.GetTable(1);
  EXPECT_EQ(constants->m_tableType, TT_USER);
  EXPECT_FALSE(constants->m_pOpenState->keepsDeletedTag);
  EXPECT_EQ(constants->m_nIndexes, 0);
  // Without indexes there is no closing null entry either, so GetIndex must not read the array
  // before checking the number.
  EXPECT_TRUE(constants->m_indexes.empty());
  EXPECT_EQ(constants->GetIndex(0), nullptr);
}

// A field or index belongs to the last table line above it, and numbers start again at 0 under
// each table. Field and index lines may alternate: B comes after index IA and is still field 1 of
// T0. T1 has neither, which shows that an empty table does not pass its place on to T2.
TEST_F(DictionaryFileTest, TablesFieldsAndIndexesAreNumberedByTheirLines) {
  ASSERT_TRUE(OpenLines({
      "$$N|Numbering|0",
      "T|T0|first|S|F0|0",
      "F|A|a|0|1|0|A|C|1|0",
      "I|IA|ia|0|A{A}|IA",
      "F|B|b|0|1|0|B|C|1|0",
      "I|IB|ib|0|B{B}|IB",
      "T|T1|second|A|F1|0",
      "T|T2|third|U|F2|0",
      "F|C|c|0|1|0|C|C|1|0",
      "I|IC|ic|0|C{C}|IC",
      "I|ICC|icc|0|C{C+C}|ICC",
  }));
  EXPECT_EQ(m_dictionary.GetTableCount(), 3);
  EXPECT_EQ(m_dictionary.GetFieldCount(), 3);
  EXPECT_EQ(m_dictionary.GetIndexCount(), 4);
  struct Expected {
    int table;
    std::vector<std::string> fields, indexes;
  };
  std::vector<Expected> expected = {
      {0, {"A", "B"}, {"IA", "IB"}}, {1, {}, {}}, {2, {"C"}, {"IC", "ICC"}}};
  for (const Expected& e : expected) {
    CTable* table = m_dictionary.GetTable(e.table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetName(), "T" + std::to_string(e.table));
    ASSERT_EQ(table->m_nFields, static_cast<int16_t>(e.fields.size()));
    ASSERT_EQ(table->m_nIndexes, static_cast<int16_t>(e.indexes.size()));
    for (size_t n = 0; n < e.fields.size(); ++n) {
      EXPECT_EQ(table->GetField(static_cast<int>(n))->GetName(), e.fields[n]);
      // Lookup by name and by number must give the same object, not merely an equal one.
      EXPECT_EQ(table->GetField(e.fields[n].c_str()), table->GetField(static_cast<int>(n)));
    }
    for (size_t n = 0; n < e.indexes.size(); ++n) {
      EXPECT_EQ(table->GetIndex(static_cast<int>(n))->GetName(), e.indexes[n]);
      EXPECT_EQ(table->GetIndex(e.indexes[n].c_str()), table->GetIndex(static_cast<int>(n)));
    }
    EXPECT_EQ(table->GetField(static_cast<int>(e.fields.size())), nullptr);
    EXPECT_EQ(table->GetField(-1), nullptr);
  }
}

// Duplicate table names are accepted, and a lookup by name finds the first. The third table, also
// called ACC, can be reached only by its number. Case counts, a shorter name does not match, and
// null finds nothing.
TEST_F(DictionaryFileTest, GetTableChecksBoundsAndMatchesNamesExactly) {
  ASSERT_TRUE(OpenLines(
      {"$$N|Names|0", "T|ACC|first|S|F0|0", "T|acc|second|S|F1|0", "T|ACC|third|S|F2|0"}));
  EXPECT_EQ(m_dictionary.GetTable(-1), nullptr);
  EXPECT_EQ(m_dictionary.GetTable(3), nullptr);
  EXPECT_EQ(m_dictionary.GetTable(2)->GetFileName(), "F2");
  EXPECT_EQ(m_dictionary.GetTable("ACC"), m_dictionary.GetTable(0));
  EXPECT_EQ(m_dictionary.GetTable("acc"), m_dictionary.GetTable(1));
  EXPECT_EQ(m_dictionary.GetTable("Acc"), nullptr);
  EXPECT_EQ(m_dictionary.GetTable("AC"), nullptr);
  EXPECT_EQ(m_dictionary.GetTable(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(m_dictionary.GetTable(0)->GetField("X"), nullptr);
}

// One bad text and the physical line that must be reported. The description also becomes the
// test's name, so it has to stay unique even when its punctuation is replaced.
struct SyntaxCase {
  const char* what;
  std::vector<std::string> lines;
  int line;  // reported line number
};

// GoogleTest finds this function by argument type and prints the description on failure in place
// of the raw bytes of the object.
void PrintTo(const SyntaxCase& c, std::ostream* out) {
  *out << c.what;
}

class DictionarySyntaxTest : public DictionaryFileTest,
                             public testing::WithParamInterface<SyntaxCase> {};

// Covers both halves of a failure: Open returns false, and the helper checks the reports and the
// emptied dictionary.
TEST_P(DictionarySyntaxTest, FailsWithTheLineNumberInTheBox) {
  EXPECT_FALSE(OpenLines(GetParam().lines));
  ExpectSyntaxErrorOnLine(GetParam().line);
}

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DictionarySyntaxTest,
    testing::Values(
        SyntaxCase{"field line before any table", {"$$X|x|1", "F|A|a|0|1|0|A|C|1|0"}, 2},
        SyntaxCase{"index line before any table", {"# comment", "$$X|x|1", "i|K|k|0|A{A}|K"}, 3},
        SyntaxCase{
            "error on the tenth physical line, comments counted",
            {"# one", "$$X|x|1", "# three", "T|A|a|S|A|0", "# five", "#", "F|B|b|0|1|0|B|C|1|0",
             "# eight", "## nine", "F|C|c|0|1|0|C|C|1", "F|D|d|0|1|0|D|C|1|0"},
            10},
        SyntaxCase{"empty description shifts the fields", WithLine(6, "T|CONS||U|ZEBCONS|0"), 7},
        SyntaxCase{"table line with four fields", WithLine(1, "T|ACC|Accounts|A|ZEBACC"), 2},
        SyntaxCase{"field line with eight fields", WithLine(3, "F|SUBACC|Sub|0|3|0|SUBACC|C|3"), 4},
        SyntaxCase{"index line with four fields", WithLine(5, "I|ACCKEY|Key|1|ACC{ACC}"), 6},
        SyntaxCase{"kind letter alone", WithLine(6, "T"), 7},
        SyntaxCase{"directory letter not S, A or U", WithLine(6, "T|CONS|Constants|X|ZEBCONS|0"),
                   7},
        SyntaxCase{"component names an unknown field",
                   WithLine(5, "I|ACCKEY|Key|1|ACC{ACC},NONE{NONE}|ACCKEY"), 6},
        SyntaxCase{"component names a field of a later line",
                   WithLineInserted(4, "I|K|Key|0|NAME{NAME}|K"), 5},
        SyntaxCase{"component names a field of another table",
                   WithLineInserted(8, "I|K|Key|0|ACC{ACC}|K"), 9},
        SyntaxCase{"field names are not cut inside a key definition",
                   WithLine(5, "I|ACCKEY|Key|1|ACC{ACC}, SUBACC{SUBACC}|ACCKEY"), 6},
        SyntaxCase{"brace never closed", WithLine(5, "I|ACCKEY|Key|1|ACC{ACC},SUBACC{SUBACC|K"), 6},
        SyntaxCase{"brace opened inside braces", WithLine(5, "I|ACCKEY|Key|1|ACC{{ACC}}|K"), 6},
        SyntaxCase{"brace closed outside braces", WithLine(5, "I|ACCKEY|Key|1|ACC}{ACC}|K"), 6},
        SyntaxCase{"component without expression", WithLine(5, "I|ACCKEY|Key|1|ACC,SUBACC{X}|K"),
                   6},
        SyntaxCase{"empty last component", WithLine(5, "I|ACCKEY|Key|1|ACC{ACC},|K"), 6},
        SyntaxCase{"header beginning with a record kind", WithLine(0, "TT|Test|1"), 1},
        SyntaxCase{"header with two fields", WithLine(0, "$$TEST|Test"), 1},
        SyntaxCase{"header with a one-character first field", WithLine(0, "$|Test|1"), 1},
        SyntaxCase{"no header, empty file", {}, 1},
        SyntaxCase{"no header, only comments", {"# one", "# two", "# three"}, 4},
        SyntaxCase{"zero byte cuts the line",
                   WithLine(1, std::string("T|ACC|Acc\0ounts|A|ZEBACC|1", 26)), 2},
        SyntaxCase{"table name of 100 characters",
                   WithLine(6, "T|" + Repeat('N', 100) + "|C|U|ZEBCONS|0"), 7},
        SyntaxCase{"file name of 100 characters",
                   WithLine(6, "T|CONS|C|U|" + Repeat('F', 100) + "|0"), 7},
        SyntaxCase{"number of 100 characters",
                   WithLine(6, "T|CONS|C|U|ZEBCONS|" + Repeat('0', 100)), 7},
        SyntaxCase{"header number of 100 characters", WithLine(0, "$$T|T|" + Repeat('1', 100)), 1},
        SyntaxCase{"field name of 100 characters",
                   WithLine(7, "F|" + Repeat('N', 100) + "|n|1|10|0|CONSNO|C|10|0"), 8},
        SyntaxCase{"column name of 100 characters",
                   WithLine(7, "F|CONSNO|n|1|10|0|" + Repeat('C', 100) + "|C|10|0"), 8},
        SyntaxCase{"field number of 100 characters",
                   WithLine(7, "F|CONSNO|n|1|10|" + Repeat('0', 100) + "|CONSNO|C|10|0"), 8},
        SyntaxCase{"index name of 256 characters",
                   WithLine(5, "I|" + Repeat('K', 256) + "|k|1|ACC{ACC}|K"), 6},
        SyntaxCase{"tag name of 256 characters",
                   WithLine(5, "I|K|k|1|ACC{ACC}|" + Repeat('K', 256)), 6},
        SyntaxCase{"key definition of 256 characters",
                   WithLine(5, "I|K|k|1|ACC{" + Repeat('A', 251) + "}|K"), 6},
        SyntaxCase{"component field name of 30 characters",
                   {"$$X|x|1", "T|A|a|S|A|0", "F|" + Repeat('F', 30) + "|f|0|1|0|F|C|1|0",
                    "I|K|k|0|" + Repeat('F', 30) + "{F}|K"},
                   4},
        SyntaxCase{"component expression of 128 characters",
                   WithLine(5, "I|K|k|1|ACC{" + Repeat('A', 128) + "}|K"), 6},
        SyntaxCase{"joined key expression of 256 characters",
                   WithLine(5, "I|K|k|1|ACC{" + Repeat('A', 127) + "},SUBACC{" + Repeat('B', 127) +
                                   "},NAME{C}|K"),
                   6},
        SyntaxCase{"tag name of 239 characters with a one-character expression",
                   WithLine(5, "I|K|k|1|ACC{A}|" + Repeat('T', 239)), 6},
        SyntaxCase{"tag name and expression past 256 with the filter",
                   WithLine(5, "I|K|k|1|ACC{" + Repeat('A', 120) + "}|" + Repeat('T', 120)), 6}),
    [](const testing::TestParamInfo<SyntaxCase>& info) {
      // Test names may hold only letters, digits and underscores, so everything else becomes an
      // underscore: "brace never closed" turns into "brace_never_closed". Two descriptions that
      // come out equal would be refused as duplicate names.
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        // The cast keeps characters above 127 from reaching isalnum as negative values, for which
        // its behaviour is undefined.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// The counterpart of the length cases among the syntax errors: each text here is as long as it may
// be, so the two tests together fix a limit from both sides. Descriptions are not held to 99
// characters; 500 pass.
TEST_F(DictionaryFileTest, TokensAtTheirLimitsAreAccepted) {
  std::string componentName = Repeat('F', 29);
  // Tag name, expression and filter share 256 characters, of which 3 are set aside. The filter
  // ".NOT.DELETED()" takes 14 and the longest expression 127, which leaves 112 for the name. With
  // a one-character expression the same sum leaves 238, and 239 is an error.
  std::string tagName = Repeat('T', 256 - 3 - 14 - 127);
  // A character constant: the longest expression that still parses.
  const std::string longest = "\"" + Repeat('E', 125) + "\"";
  ASSERT_TRUE(OpenLines({
      "$$X|x|" + Repeat('0', 98) + "9",
      "T|" + Repeat('N', 99) + "|" + Repeat('d', 500) + "|S|" + Repeat('F', 99) + "|" +
          Repeat('0', 99),
      "F|" + componentName + "|f|0|1|0|" + Repeat('C', 99) + "|C|1|0",
      "I|" + Repeat('K', 255) + "|k|0|" + componentName + "{" + longest + "}|" + tagName,
      // With the shortest expression the tag name can take 238 characters.
      "I|K2|k|0|" + componentName + "{1}|" + Repeat('T', 238),
  }));
  ExpectOpenWithoutReports();
  // Ninety-eight zeros and a 9: the limit applies to the length of the text, not to the value it
  // stands for.
  EXPECT_EQ(m_dictionary.GetDictionaryNumber(), 9);
  CTable* table = m_dictionary.GetTable(0);
  EXPECT_EQ(std::string(table->GetName()), Repeat('N', 99));
  EXPECT_EQ(std::string(table->GetDescription()), Repeat('d', 500));
  EXPECT_EQ(table->GetFileName(), Repeat('F', 99));
  EXPECT_EQ(table->GetIndex(0)->m_tag.expression, longest);
  EXPECT_EQ(table->GetIndex(0)->m_tag.name, tagName);
  EXPECT_EQ(table->GetIndex(1)->m_tag.name, Repeat('T', 238));
}

// A comma separates components only outside braces. Without that rule the key
// DT{DTOS(DT)},SUM{STR(SUM,15,2)} would fall into four pieces instead of two.
TEST_F(DictionaryFileTest, KeyDefinitionKeepsCommasInsideBraces) {
  ASSERT_TRUE(OpenLines({
      "$$X|x|1",
      "T|OPER|Operations|A|ZEBOPER|0",
      "F|DT|Date|0|8|0|DT|D|8|0",
      "F|SUM|Amount|0|15|2|SUM|N|15|2",
      "I|DTSUM|Date and amount|0|DT{DTOS(DT)},SUM{STR(SUM,15,2)}|DTSUM",
      "I|ONE|Single|0|SUM{STR(SUM,15,2)}|ONE",
  }));
  CIndex* index = m_dictionary.GetTable(0)->GetIndex("DTSUM");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->m_nComponents, 2);
  EXPECT_EQ(index->GetField(0), m_dictionary.GetTable(0)->GetField("DT"));
  EXPECT_EQ(index->GetField(1), m_dictionary.GetTable(0)->GetField("SUM"));
  EXPECT_EQ(index->m_tag.expression, "DTOS(DT)+STR(SUM,15,2)");
  // "DTOS(DT)" ends at 8. One "+" and the 13 characters of "STR(SUM,15,2)" follow, so the second
  // end is 8 + 1 + 13 = 22.
  EXPECT_EQ(index->m_componentEnds, (std::vector<int16_t>{8, 22}));
  EXPECT_EQ(index->m_bUnique, 0);
  EXPECT_FALSE(index->m_tag.unique);
  CIndex* single = m_dictionary.GetTable(0)->GetIndex(1);
  EXPECT_EQ(single->m_nComponents, 1);
  // A single component gets no "+", so its end is simply the length of the whole expression.
  EXPECT_EQ(single->m_componentEnds, (std::vector<int16_t>{13}));
}

// Empty fields do not exist in this format: a run of bars is one separator, and bars at the start
// or end add nothing. Kind letters are accepted in either case, and so is the directory letter, of
// which only the first character counts: "user" gives TT_USER. Fields beyond the needed ones are
// ignored, as in the SUB line.
TEST_F(DictionaryFileTest, SeparatorRunsAndLeadingSeparatorsCountAsOne) {
  ASSERT_TRUE(OpenLines({
      "|$$X||x|||1|",
      "T|||ACC||Accounts|A||ZEBACC|1|||",
      "F:ACC|Account|0|3|0|ACC|C|3|0",  // the second character is skipped, whatever it is
      "f|SUB|Sub|-0|3|0|SUB|C|3|0|extra|fields",
      "i|K|Key|0|ACC{ACC}|K",
      "t|CONS|Constants|user|ZEBCONS|0",
      "T|SYS|System|s|ZEBSYS|0",
  }));
  ExpectOpenWithoutReports();
  EXPECT_STREQ(m_dictionary.GetName(), "X");
  EXPECT_EQ(m_dictionary.GetDictionaryNumber(), 1);
  CTable* accounts = m_dictionary.GetTable(0);
  EXPECT_STREQ(accounts->GetName(), "ACC");
  EXPECT_STREQ(accounts->GetDescription(), "Accounts");
  EXPECT_EQ(accounts->m_tableType, TT_ADM);
  EXPECT_EQ(accounts->GetFileName(), "ZEBACC");
  EXPECT_TRUE(accounts->m_pOpenState->keepsDeletedTag);
  EXPECT_EQ(accounts->m_nFields, 2);
  EXPECT_STREQ(accounts->GetField(0)->GetName(), "ACC");
  EXPECT_STREQ(accounts->GetField(1)->GetName(), "SUB");
  EXPECT_EQ(accounts->m_nIndexes, 1);
  EXPECT_EQ(m_dictionary.GetTable(1)->m_tableType, TT_USER);
  EXPECT_EQ(m_dictionary.GetTable(2)->m_tableType, TT_SYS);
}

// Each insertion goes to position 2 and pushes the earlier ones down, so the strange lines end up
// between the table ACC and its first field. They must neither fail nor detach the fields that
// follow. The kind is read from the first column, which is why the indented T line is no table.
TEST_F(DictionaryFileTest, LinesOfOtherKindsAreIgnored) {
  std::vector<std::string> lines = SmallDictionary();
  lines.insert(lines.begin() + 2, "");
  lines.insert(lines.begin() + 2, "X|not|a|record");
  lines.insert(lines.begin() + 2, " T|indented|is|not|a|table");
  lines.insert(lines.begin() + 2, "   ");
  ASSERT_TRUE(OpenLines(lines));
  ExpectOpenWithoutReports();
  EXPECT_EQ(m_dictionary.GetTableCount(), 2);
  EXPECT_EQ(m_dictionary.GetFieldCount(), 4);
}

// Only the end of a text is trimmed. Blanks between the closing brace and the next bar are dropped
// too, so they do not spoil the key definition.
TEST_F(DictionaryFileTest, TextsAreCutOfTrailingBlanksAndTabs) {
  ASSERT_TRUE(OpenLines({
      "$$NAME \t|Description\t |1",
      "T| ACC \t| Accounts  |A|ZEBACC  |1",
      "F|ACC \t|Account |0|3|0|ACC \t|C|3|0",
      "I|K \t|Key\t|0|ACC{ACC} \t|TAG  \t",
  }));
  EXPECT_STREQ(m_dictionary.GetName(), "NAME");
  EXPECT_STREQ(m_dictionary.GetDescription(), "Description");
  CTable* table = m_dictionary.GetTable(0);
  // Leading blanks stay: names are matched exactly.
  EXPECT_STREQ(table->GetName(), " ACC");
  EXPECT_EQ(m_dictionary.GetTable("ACC"), nullptr);
  // The name has to be asked for with its leading blank, just as it stands in the line.
  EXPECT_EQ(m_dictionary.GetTable(" ACC"), table);
  EXPECT_STREQ(table->GetDescription(), " Accounts");
  EXPECT_EQ(table->GetFileName(), "ZEBACC");
  EXPECT_STREQ(table->GetField(0)->GetName(), "ACC");
  EXPECT_STREQ(table->GetField(0)->GetDescription(), "Account");
  EXPECT_EQ(table->GetField(0)->m_column.name, "ACC");
  EXPECT_STREQ(table->GetIndex(0)->GetName(), "K");
  EXPECT_STREQ(table->GetIndex(0)->GetDescription(), "Key");
  EXPECT_EQ(table->GetIndex(0)->m_tag.expression, "ACC");
  EXPECT_EQ(table->GetIndex(0)->m_tag.name, "TAG");
}

// The same text is put into each numeric place of the file, so all of them must follow one rule.
// Leading blanks, tabs and a sign are accepted, but the sign must touch the digits: " - 3" gives
// 0. Text without digits is also 0 and not an error. 4294967297 is 2^32 + 1, of which the low 32
// bits leave 1.
TEST_F(DictionaryFileTest, NumbersAreReadUpToTheFirstOtherCharacter) {
  struct Case {
    const char* text;
    int32_t value;
  };
  for (const Case& c :
       {Case{"12", 12}, Case{"  -5", -5}, Case{"+7", 7}, Case{"12abc", 12}, Case{"abc", 0},
        Case{" - 3", 0}, Case{"\t42", 42}, Case{"2147483647", 2147483647},
        Case{"-2147483648", INT32_MIN}, Case{"4294967297", 1}}) {
    SCOPED_TRACE(c.text);
    Recorder::Reset();
    std::string n = c.text;
    ASSERT_TRUE(OpenLines({"$$X|x|" + n, "T|A|a|S|A|" + n,
                           "F|F|f|" + n + "|" + n + "|" + n + "|F|N|" + n + "|" + n,
                           "I|K|k|" + n + "|F{F}|K"}));
    // Numbers are read as 32 bits and then narrowed where the member has 16: 2147483647 becomes -1
    // here. No range is checked, so negative lengths get through as well.
    EXPECT_EQ(m_dictionary.GetDictionaryNumber(), static_cast<int16_t>(c.value));
    CTable* table = m_dictionary.GetTable(0);
    // The flag is decided on the full 32-bit value. INT32_MIN narrows to 0 in 16 bits, yet it
    // still has to count as set.
    EXPECT_EQ(table->m_pOpenState->keepsDeletedTag, c.value != 0);
    CField* field = table->GetField(0);
    EXPECT_EQ(field->m_lAttributes, c.value);
    EXPECT_EQ(field->m_lLength, c.value);
    EXPECT_EQ(field->m_nDecimals, static_cast<int16_t>(c.value));
    EXPECT_EQ(field->m_column.length, static_cast<int16_t>(c.value));
    EXPECT_EQ(field->m_column.decimals, static_cast<int16_t>(c.value));
    // Unlike the lengths, this member is reduced to 0 or 1 whatever number the line holds.
    EXPECT_EQ(table->GetIndex(0)->m_bUnique, c.value != 0 ? 1 : 0);
  }
}

// Carriage returns are removed only at the end of a line, however many there are and even where no
// line feed follows. The column line ending in "0 " shows that a blank before them stays and does
// no harm to a number.
TEST_F(DictionaryFileTest, LineEndsAreRemovedAndTrailingBlanksKeptForTheTokens) {
  // CR LF endings, several CRs, and a last line without a line feed.
  ASSERT_TRUE(
      OpenBytes("$$X|x|1\r\nT|A|a|S|FILE\r\r|1\r\nF|F|f|0|1|0|F|C|1|0\r\r\n"
                "F|G|g|0|1|0|G|C|1|0 \r\n"
                "I|K|k|0|F{F}|TAG\r"));
  ExpectOpenWithoutReports();
  CTable* table = m_dictionary.GetTable(0);
  // A carriage return inside a line stays part of its token.
  EXPECT_EQ(table->GetFileName(), "FILE\r\r");
  EXPECT_EQ(table->m_nFields, 2);
  EXPECT_EQ(table->GetField(1)->m_column.decimals, 0);
  EXPECT_EQ(table->GetIndex(0)->m_tag.name, "TAG");
}

// The conversion covers all texts, including the inside of a key expression, where a literal has
// to match the characters held elsewhere. Lookups by name therefore take 1251 text. The component
// is found although its name is written in 866, because definition and field name are converted
// alike.
TEST_F(DictionaryFileTest, Code866TextIsHeldIn1251) {
  // "Счет" and "Сумма" in 866, an expression with a Cyrillic literal.
  const std::string account866 = "\x91\xe7\xa5\xe2";
  const std::string sum866 = "\x91\xe3\xac\xac\xa0";
  const std::string account1251 = "\xd1\xf7\xe5\xf2";
  const std::string sum1251 = "\xd1\xf3\xec\xec\xe0";
  ASSERT_TRUE(OpenLines({
      "$$" + account866 + "|" + sum866 + "|1",
      "T|" + account866 + "|" + sum866 + "|A|ZEB|0",
      "F|" + sum866 + "|" + account866 + "|0|1|0|S|C|1|0",
      "I|" + account866 + "|" + sum866 + "|0|" + sum866 + "{S+\"" + account866 + "\"}|T",
  }));
  EXPECT_EQ(m_dictionary.GetName(), account1251);
  EXPECT_EQ(m_dictionary.GetDescription(), sum1251);
  CTable* table = m_dictionary.GetTable(account1251.c_str());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetDescription(), sum1251);
  EXPECT_EQ(table->GetField(0)->GetName(), sum1251);
  EXPECT_EQ(table->GetField(0)->GetDescription(), account1251);
  EXPECT_EQ(table->GetIndex(0)->GetName(), account1251);
  EXPECT_EQ(table->GetIndex(0)->GetDescription(), sum1251);
  EXPECT_EQ(table->GetIndex(0)->m_tag.expression, "S+\"" + account1251 + "\"");
}

// A line holds at most 1023 characters, its line feed included; the rest is
// read, and counted, as the next line.
TEST_F(DictionaryFileTest, LongLinesAreCutAndTheRestReadAsTheNextLine) {
  // Ends in a separator after the flag, so the filler that follows becomes an extra field and is
  // ignored instead of running on from the "1".
  const std::string tableLine = "T|LONG|Long|A|LONG|1|";
  const std::string fieldLine = "F|CUT|Cut|0|1|0|CUT|C|1|0";
  ASSERT_TRUE(OpenLines({
      "$$X|x|1",
      tableLine + Repeat('x', 1023 - tableLine.size()) + fieldLine,
  }));
  // The x characters fill the first 1023 exactly, so the field text begins a new line by itself
  // although the file has no line feed there.
  CTable* table = m_dictionary.GetTable(0);
  EXPECT_TRUE(table->m_pOpenState->keepsDeletedTag);
  ASSERT_EQ(table->m_nFields, 1);
  EXPECT_STREQ(table->GetField(0)->GetName(), "CUT");

  struct Case {
    const char* what;
    std::string comment;
    int line;
  };
  for (const Case& c : {
           // 1022 characters and the line feed fit: one line.
           Case{"1022 characters", "#" + Repeat('c', 1021), 4},
           // The line feed is the 1024th character: it becomes a line of its own.
           Case{"1023 characters", "#" + Repeat('c', 1022), 5},
           // The rest of a comment is no comment: here it is a line of no kind.
           Case{"2100 characters", "#" + Repeat('c', 2099), 6},
       }) {
    SCOPED_TRACE(c.what);
    Recorder::Reset();
    EXPECT_FALSE(OpenLines({"$$X|x|1", "T|A|a|S|A|0", c.comment, "F|B|b|0|1"}));
    ExpectSyntaxErrorOnLine(c.line);
  }
  // The rest of a cut comment that begins with a record kind is read as one.
  Recorder::Reset();
  EXPECT_FALSE(OpenLines({"$$X|x|1", "T|A|a|S|A|0", "#" + Repeat('c', 1022) + "F|B|b|0|1"}));
  ExpectSyntaxErrorOnLine(4);
}

// The first part uses long lines that are ignored: a comment, bars alone and a line of no kind.
// What is left of each after a cut begins with a brace, a bar or an "a", so no piece is taken for
// a record.
TEST_F(DictionaryFileTest, VeryLongLinesAndTokensNeverOverrunAnything) {
  std::vector<std::string> lines = SmallDictionary();
  lines.insert(lines.begin() + 1, Repeat('a', 100000));
  lines.insert(lines.begin() + 1, Repeat('|', 5000));
  lines.insert(lines.begin() + 1, "#" + Repeat('{', 70000));
  ASSERT_TRUE(OpenLines(lines));
  EXPECT_EQ(m_dictionary.GetTableCount(), 2);

  // Over-long tokens of every kind, each on a line cut into many lines.
  for (const std::string& line :
       {"T|" + Repeat('N', 5000), "F|A|" + Repeat('d', 3000) + "|" + Repeat('1', 3000),
        "I|K|k|0|" + Repeat('{', 2000) + Repeat('}', 2000), "I|K|k|0|ACC{" + Repeat('(', 4000),
        "T|A|a|S|" + Repeat('F', 10000) + "|0"}) {
    Recorder::Reset();
    EXPECT_FALSE(OpenLines(WithLine(6, line)));
    // The first piece of the line is already wrong, so the number stays 7 however many pieces
    // would follow. Reading stops at the first error.
    ExpectSyntaxErrorOnLine(7);
  }
}

// Identical field lines are enough, as repeated names are no error. 32767 is the largest value of
// a signed 16-bit count; one more would wrap to a negative number, so it must be refused before it
// is stored.
TEST_F(DictionaryFileTest, CountsBeyond16BitsAreSyntaxErrors) {
  std::string text = "$$X|x|1\nT|A|a|S|A|0\n";
  const std::string field = "F|F|f|0|1|0|F|C|1|0\n";
  for (int n = 0; n < 32767; ++n)
    text += field;
  ASSERT_TRUE(OpenBytes(text));
  EXPECT_EQ(m_dictionary.GetFieldCount(), 32767);
  EXPECT_EQ(m_dictionary.GetTable(0)->m_nFields, 32767);
  Recorder::Reset();
  EXPECT_FALSE(OpenBytes(text + field));
  ExpectSyntaxErrorOnLine(2 + 32768);
}

}  // namespace
