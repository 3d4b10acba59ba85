// The base's dictionary (data/zebwrap.dd) against what the record and key
// classes take from it: every field they exchange is there with a column of
// the right type and width, every key class's index has the components it
// fills, and the tables whose files the roll-up names by file name have
// those names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tabula.h"
#include "model/table_numbers.h"

namespace {

struct FieldCase {
  int table;
  int field;
  char type;
  int width;  // 0: any width
};

// Width 0: any width.
const FieldCase kFields[] = {
    // System record.
    {0, 0, 'N', 0},
    {0, 1, 'N', 0},
    {0, 2, 'N', 0},
    {0, 3, 'C', 5},
    {0, 4, 'N', 0},
    {0, 5, 'N', 0},
    {0, 6, 'D', 8},
    {0, 7, 'D', 8},
    {0, 8, 'D', 8},
    {0, 9, 'D', 8},
    {0, 10, 'N', 0},
    {0, 11, 'C', 0},
    // Settings record: 20 flag marks.
    {1, 0, 'N', 0},
    {1, 1, 'C', 2},
    {1, 2, 'N', 0},
    {1, 3, 'N', 0},
    {1, 4, 'C', 20},
    {1, 5, 'N', 0},
    {1, 6, 'C', 5},
    {1, 7, 'N', 0},
    {1, 8, 'C', 1},
    // Chart of accounts.
    {2, 0, 'C', 3},
    {2, 1, 'C', 3},
    {2, 2, 'C', 0},
    {2, 3, 'C', 5},
    {2, 4, 'C', 1},
    {2, 5, 'C', 2},
    // Constants: a parameter constant's name runs to character 30.
    {3, 0, 'C', 1},
    {3, 1, 'C', 0},
    {3, 2, 'C', 30},
    {3, 3, 'C', 0},
    // Subconto: 5 + 10 + 5 characters of the identifier.
    {4, 0, 'C', 5},
    {4, 1, 'C', 5},
    {4, 2, 'C', 10},
    {4, 3, 'C', 0},
    {4, 4, 'N', 0},
    // Totals.
    {5, 0, 'C', 5},
    {5, 1, 'C', 1},
    {5, 2, 'C', 20},
    {5, 3, 'C', 3},
    {5, 4, 'N', 0},
    {5, 5, 'N', 0},
    {5, 6, 'N', 0},
    {5, 7, 'N', 0},
    {5, 8, 'N', 0},
    {5, 9, 'N', 0},
    {5, 10, 'N', 0},
    {5, 11, 'C', 3},
    {5, 12, 'C', 3},
    // Operations journal.
    {7, 0, 'C', 0},
    {7, 1, 'C', 20},
    {7, 2, 'C', 20},
    {7, 3, 'N', 0},
    {7, 4, 'N', 0},
    {7, 5, 'N', 0},
    {7, 6, 'C', 3},
    {7, 7, 'D', 8},
    {7, 8, 'C', 2},
    {7, 9, 'N', 0},
    {7, 10, 'C', 3},
    {7, 11, 'C', 12},
    {7, 12, 'C', 1},
    {7, 13, 'N', 0},
    {7, 14, 'C', 15},
    {7, 15, 'C', 15},
    {7, 16, 'C', 12},
    {7, 17, 'N', 0},
    // Documents.
    {10, 0, 'C', 1},
    {10, 1, 'C', 0},
    {10, 2, 'C', 0},
    // Work table of entries.
    {12, 0, 'C', 0},
    {12, 1, 'C', 20},
    {12, 2, 'C', 20},
    {12, 3, 'N', 0},
    {12, 4, 'N', 0},
    {12, 5, 'N', 0},
    {12, 6, 'C', 3},
    {12, 7, 'D', 8},
    {12, 8, 'C', 2},
    {12, 9, 'C', 1},
    {12, 10, 'C', 1},
    {12, 11, 'C', 0},
    {12, 12, 'C', 1},
    {12, 13, 'N', 0},
    {12, 14, 'C', 15},
    {12, 15, 'C', 15},
    // Balance work table.
    {13, 0, 'C', 3},
    {13, 1, 'C', 3},
    {13, 2, 'C', 20},
    {13, 3, 'C', 3},
    {13, 4, 'N', 0},
    {13, 5, 'N', 0},
    {13, 6, 'N', 0},
    {13, 7, 'N', 0},
};

class DictionaryLayout : public ::testing::Test {
 protected:
  DictionaryLayout()
      : m_dictionary((std::string(ZEB_SOURCE_DIR) + "/data/").c_str(), nullptr, nullptr,
                     "zebwrap.dd") {}
  CDataDictionary m_dictionary;
};

TEST_F(DictionaryLayout, EveryExchangedFieldHasItsColumn) {
  ASSERT_TRUE(m_dictionary.IsOpen());
  ASSERT_EQ(m_dictionary.GetTableCount(), kInfoBaseTableCount);
  for (const FieldCase& c : kFields) {
    CTable* table = m_dictionary.GetTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    CField* field = table->GetField(c.field);
    ASSERT_NE(field, nullptr) << table->GetName() << " field " << c.field;
    EXPECT_EQ(field->m_column.type, c.type) << table->GetName() << "." << field->GetName();
    if (c.width > 0) {
      EXPECT_EQ(field->m_column.length, c.width) << table->GetName() << "." << field->GetName();
    }
    if (c.type == 'C') {
      EXPECT_GE(field->m_lLength, field->m_column.length)
          << "a text member is read up to the program length: " << field->GetName();
    }
  }
  // A document key holds the document kind and number.
  EXPECT_GE(m_dictionary.GetTable(kDocumentsTable)->GetField(1)->m_column.length, 11);
  // Quantities keep 3 decimals in the journal, 2 (after scaling by ten) in
  // the totals and balances.
  EXPECT_GE(m_dictionary.GetTable(kOperationsTable)->GetField(5)->m_column.decimals, 3);
  EXPECT_GE(m_dictionary.GetTable(kTotalsTable)->GetField(4)->m_column.decimals, 2);
  EXPECT_GE(m_dictionary.GetTable(kBalanceTable)->GetField(6)->m_column.decimals, 2);
}

struct IndexCase {
  int table;
  int index;
  std::vector<int> components;  // field numbers in key order
};

TEST_F(DictionaryLayout, KeyClassesFillTheComponentsOfTheirIndexes) {
  const IndexCase cases[] = {
      {kAccountsTable, kAccountKeyIndex, {0, 1}},
      {kConstantsTable, kConstantKeyIndex, {0, 2}},
      {kTotalsTable, kTotalsKeyIndex, {0, 1, 11, 12, 3, 2}},
      {kOperationsTable, kOperationKeyIndex, {7, 12, 17, 13}},
      {kDocumentsTable, kDocumentKeyIndex, {0, 1}},
      {kBalanceTable, kBalanceKeyIndex, {0, 1, 3, 2}},
  };
  for (const IndexCase& c : cases) {
    CTable* table = m_dictionary.GetTable(c.table);
    CIndex* index = table->GetIndex(c.index);
    ASSERT_NE(index, nullptr) << table->GetName();
    ASSERT_EQ(index->m_nComponents, static_cast<int>(c.components.size())) << table->GetName();
    for (size_t i = 0; i < c.components.size(); ++i) {
      EXPECT_EQ(index->GetField(static_cast<int>(i)), table->GetField(c.components[i]))
          << table->GetName() << " component " << i;
    }
  }
  // Partial keys cut the constant's name and the document key.
  EXPECT_TRUE(m_dictionary.GetTable(kConstantsTable)->GetField(2)->m_lAttributes & FA_PREFIX_MATCH);
  EXPECT_TRUE(m_dictionary.GetTable(kDocumentsTable)->GetField(1)->m_lAttributes & FA_PREFIX_MATCH);
  EXPECT_TRUE(m_dictionary.GetTable(kBalanceTable)->GetIndex(kBalanceKeyIndex)->m_bUnique);
}

TEST_F(DictionaryLayout, FilesAndColumnsTheRollUpNames) {
  const struct {
    int table;
    const char* file;
  } files[] = {{kOperationsTable, "ZEBOPER"},   {kConstantsTable, "ZEBCONS"},
               {kDocumentsTable, "ZEBDOC"},     {kBalanceTable, "zebwrap"},
               {kLedgerTable, "ZEBGLKN"},       {kTemplatesTable, "ZEBSVPR"},
               {kSubcontoKindsTable, "ZEBSVSK"}};
  for (const auto& f : files) {
    EXPECT_EQ(m_dictionary.GetTable(f.table)->GetFileName(), f.file);
  }
  const char* columns[] = {"CONSTYPE", "CONSNO", "CONSNAME", "CONSVAL"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m_dictionary.GetTable(kConstantsTable)->GetField(i)->m_column.name, columns[i]);
  }
}

}  // namespace
