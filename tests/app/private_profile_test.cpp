/*
 * Feeds ProfileFile byte strings and checks what comes back, first in memory and then through real
 * files. The read table parses a text and asks for one key. The write table parses, changes one
 * key and compares the complete output, so comments, neighbouring keys and line ends are checked
 * along with the change. The disk fixture covers what the tables cannot: creating directories, a
 * failed save and a missing file.
 */
#include "app/private_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  // Empty optional when the section or key is not found; an empty string when the key is there
  // with nothing after its equals sign.
  std::optional<std::string> expected;
};

class ProfileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, ReadsAsTheOriginalDid) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ProfileFile::FromBytes(c.file).GetString(c.section, c.key), c.expected);
}

// The value starts after the first equals sign, so "Key=a=b" gives "a=b". Blanks outside quotes
// go, those inside stay, and a quote without its partner is kept as text. Bytes that are not valid
// UTF-8, such as C4 CE, are read as code page 1251 and returned as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    testing::Values(
        ReadCase{"CrLfLines", "[ZEBWRAP]\r\nPathFrom=C:\\DB\r\n", "ZEBWRAP", "PathFrom", "C:\\DB"},
        ReadCase{"NamesIgnoreCase", "[zebwrap]\npathfrom=x\n", "ZEBWRAP", "PathFrom", "x"},
        ReadCase{"BlanksAroundDropped", "  [ ZEBWRAP ]  \n  Key  =  a b  \t\n", "ZEBWRAP", "Key",
                 "a b"},
        ReadCase{"QuotesDropped", "[S]\nKey=\"  a b \"\n", "S", "Key", "  a b "},
        ReadCase{"SingleQuotesDropped", "[S]\nKey='x'\n", "S", "Key", "x"},
        ReadCase{"UnpairedQuoteKept", "[S]\nKey=\"x\n", "S", "Key", "\"x"},
        ReadCase{"EmptyValue", "[S]\nKey=\n", "S", "Key", ""},
        ReadCase{"ValueWithEquals", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        ReadCase{"CommentSkipped", "[S]\n;Key=1\nKey=2\n", "S", "Key", "2"},
        ReadCase{"FirstKeyWins", "[S]\nKey=1\nKey=2\n", "S", "Key", "1"},
        ReadCase{"OtherSectionOnly", "[OTHER]\nKey=1\n", "S", "Key", std::nullopt},
        ReadCase{"KeyOfLaterSection", "[A]\nK=1\n[B]\nK=2\n", "B", "K", "2"},
        ReadCase{"KeyBeforeAnySection", "K=1\n[S]\n", "S", "K", std::nullopt},
        ReadCase{"MissingKey", "[S]\nOther=1\n", "S", "Key", std::nullopt},
        ReadCase{"NoLineEndAtEnd", "[S]\nKey=last", "S", "Key", "last"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[S]\nKey=ДО\n", "S", "Key", "ДО"},
        ReadCase{"Utf8Cyrillic", "[ZEBWRAP]\nDenSch=ДО\n", "ZEBWRAP", "DenSch", "ДО"},
        // A file of the original program, in code page 1251: "ДО" is C4 CE.
        ReadCase{"Cp1251File", "[ZEBWRAP]\r\nDenSch=\xC4\xCE\r\n", "ZEBWRAP", "DenSch", "ДО"},
        ReadCase{"Cp1251Path", "[ZEBWRAP]\r\nPathFrom=C:\\\xC1\xC0\xC7\xC0\r\n", "ZEBWRAP",
                 "PathFrom", "C:\\БАЗА"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class ProfileWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheKey) {
  const WriteCase& c = GetParam();
  ProfileFile profile = ProfileFile::FromBytes(c.before);
  profile.WriteString(c.section, c.key, c.value);
  EXPECT_EQ(profile.ToBytes(), c.after);
}

// A replaced line takes the caller's spelling of the key, while the section header keeps its own.
// A new key goes before the blank line that ends its section, and a new section is set off by a
// blank line unless the file was empty. A line break inside a value would split the entry in two,
// hence the blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    testing::Values(
        WriteCase{"EmptyFile", "", "ZEBWRAP", "PathTo", "/b", "[ZEBWRAP]\nPathTo=/b\n"},
        WriteCase{"ReplacesKeyKeepsRest", "; mine\n[ZEBWRAP]\nA=1\nPathTo=old\nB=2\n[X]\nC=3\n",
                  "zebwrap", "pathto", "new",
                  "; mine\n[ZEBWRAP]\nA=1\npathto=new\nB=2\n[X]\nC=3\n"},
        WriteCase{"AddsAtEndOfSection", "[ZEBWRAP]\nA=1\n\n[X]\nC=3\n", "ZEBWRAP", "B", "2",
                  "[ZEBWRAP]\nA=1\nB=2\n\n[X]\nC=3\n"},
        WriteCase{"AddsSectionAtEnd", "[X]\nC=3\n", "ZEBWRAP", "B", "2",
                  "[X]\nC=3\n\n[ZEBWRAP]\nB=2\n"},
        WriteCase{"KeepsCrLf", "[ZEBWRAP]\r\nA=1\r\n", "ZEBWRAP", "A", "2", "[ZEBWRAP]\r\nA=2\r\n"},
        WriteCase{"LineBreaksInValueBecomeBlanks", "", "S", "K", "a\nb\rc", "[S]\nK=a b c\n"},
        WriteCase{"Cp1251FileRewrittenAsUtf8", "[ZEBWRAP]\r\nDenSch=\xC4\xCE\r\nA=1\r\n", "ZEBWRAP",
                  "A", "2", "[ZEBWRAP]\r\nDenSch=ДО\r\nA=2\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

class ProfileFileOnDiskTest : public testing::Test {
 protected:
  // A directory that does not exist yet, inside a fresh temporary one.
  zeb_test::TempDir temp_{"zeb_profile"};
  // Initialised from temp_, so it must stay declared after it.
  std::filesystem::path dir_ = temp_.Path("profile");
};

TEST_F(ProfileFileOnDiskTest, SaveCreatesTheDirectoryAndLoadReadsItBack) {
  const auto path = dir_ / "config" / "zebwrap" / "ZEBWRAP.INI";
  ProfileFile profile;
  profile.WriteString("ZEBWRAP", "DenSch", "ДО");
  ASSERT_TRUE(profile.Save(path));
  EXPECT_EQ(ProfileFile::Load(path).GetString("ZEBWRAP", "DenSch"), "ДО");
  // Nothing of the temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ProfileFileOnDiskTest, SaveReportsAPlaceThatCannotBeWritten) {
  std::filesystem::create_directories(dir_);
  // The unnamed stream closes at the end of the statement, so a plain file stands where Save needs
  // a directory. That fails whatever rights the user running the test has.
  std::ofstream(dir_ / "plain_file") << "x";
  ProfileFile profile;
  profile.WriteString("S", "K", "v");
  EXPECT_FALSE(profile.Save(dir_ / "plain_file" / "ZEBWRAP.INI"));
}

TEST_F(ProfileFileOnDiskTest, MissingFileLoadsEmpty) {
  // The directory is missing too; a profile that cannot be found is the same as an empty one.
  EXPECT_EQ(ProfileFile::Load(dir_ / "none.ini").ToBytes(), "");
}

}  // namespace
