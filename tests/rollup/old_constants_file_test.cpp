// The direct read of the old base's constants file.
#include "rollup/old_constants_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"
#include "xbase/dbf_file.h"

namespace fs = std::filesystem;

namespace {

// Writes small constants files into a temporary directory and reads them back through
// OldConstantsFile. The writing side turns code page 1251 texts into 866, and the reader must
// return them in 1251, padded to their column widths and without the deleted records. Open() has
// to succeed before Next() yields anything; after the last record, or after a failed Open(),
// Next() returns false.
struct StoredConstant {
  const char* type;
  std::string number;  // code page 1251; written as 866
  std::string name;
  std::string value;
  bool deleted;
};

class OldConstantsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running side by side out of each other's directory.
    // Removing it first clears what an earlier process with the same number may have left.
    dir_ = fs::temp_directory_path() / ("rollup_old_consts_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a constants file with an extra column between the named ones, so
  // that columns are found by name and not by position.
  void WriteConstants(const fs::path& path, const std::vector<StoredConstant>& constants) {
    xbase::DbfFile file;
    ASSERT_EQ(file.Create(path.string(),
                          {{"CONSTYPE", 'C', 1, 0},
                           {"EXTRA", 'N', 5, 0},
                           {"CONSNO", 'C', 10, 0},
                           {"CONSNAME", 'C', 20, 0},
                           {"CONSVAL", 'C', 60, 0}},
                          false),
              xbase::OpenStatus::kOpened);
    for (const StoredConstant& c : constants) {
      std::vector<char> record(file.record_length());
      // Blanking comes before the texts are put in: Put() does not pad, so the rest of a short
      // value and the whole EXTRA column rely on these blanks.
      file.BlankRecord(record);
      Put(file, record, 0, c.type);
      Put(file, record, 2, AnsiToOem(c.number));
      Put(file, record, 3, AnsiToOem(c.name));
      Put(file, record, 4, AnsiToOem(c.value));
      xbase::DbfFile::SetDeleted(record, c.deleted);
      ASSERT_TRUE(file.AppendRecord(record));
    }
    ASSERT_TRUE(file.Close());
  }

  // Copies to the offset the file assigned to the column and cuts a text longer than the column,
  // so it cannot run into the next one.
  static void Put(xbase::DbfFile& file, std::vector<char>& record, size_t column,
                  const std::string& text) {
    const xbase::Column& col = file.columns()[column];
    text.copy(record.data() + col.offset, std::min<size_t>(text.size(), col.length));
  }

  fs::path dir_;
};

TEST_F(OldConstantsFileTest, ReadsLiveRecordsInStoredOrderWithTextsIn1251) {
  WriteConstants(dir_ / "ZEBCONS.DBF",
                 {{"Q", "1", "QDOC  000001", std::string("первая"_ansi), false},
                  {"M", "2", "M    3", "1500", true},
                  {"C", "3", std::string("Имя"_ansi), std::string("Значение"_ansi), false}});
  // The file holds code page 866: "Имя" is 88 AC EF there.
  std::ifstream raw(dir_ / "ZEBCONS.DBF", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), {});
  EXPECT_NE(bytes.find("\x88\xAC\xEF"), std::string::npos);

  OldConstantsFile file;
  // The file was written as ZEBCONS.DBF and is asked for in lower case, so opening must find it
  // whatever the case of its name.
  ASSERT_TRUE(file.Open((dir_ / "zebcons.dbf").string())) << file.ErrorText();
  OldConstant c;
  ASSERT_TRUE(file.Next(c));
  EXPECT_EQ(c.type, 'Q');
  EXPECT_EQ(c.number, "1         ");
  EXPECT_EQ(c.name, "QDOC  000001        ");
  EXPECT_EQ(c.value, std::string("первая"_ansi) + std::string(54, ' '));
  // The second stored record is marked deleted, so the next one returned is the third.
  ASSERT_TRUE(file.Next(c));
  EXPECT_EQ(c.type, 'C');
  EXPECT_EQ(c.name, std::string("Имя"_ansi) + std::string(17, ' '));
  EXPECT_EQ(c.value.substr(0, 8), "Значение"_ansi);
  EXPECT_FALSE(file.Next(c));
  // Asking again after the end gives false once more and does not start over.
  EXPECT_FALSE(file.Next(c));
}

// One reader object goes through both failures: first no file at all, then a file that has
// CONSTYPE but lacks the other columns. The second shows that a readable file is still refused
// when a needed column is missing.
TEST_F(OldConstantsFileTest, MissingFileOrColumnCannotBeOpened) {
  OldConstantsFile file;
  EXPECT_FALSE(file.Open((dir_ / "zebcons.dbf").string()));
  EXPECT_FALSE(file.ErrorText().empty());

  xbase::DbfFile other;
  ASSERT_EQ(other.Create((dir_ / "zebcons.dbf").string(), {{"CONSTYPE", 'C', 1, 0}}, false),
            xbase::OpenStatus::kOpened);
  other.Close();
  EXPECT_FALSE(file.Open((dir_ / "zebcons.dbf").string()));
  OldConstant c;
  EXPECT_FALSE(file.Next(c));
}

}  // namespace
