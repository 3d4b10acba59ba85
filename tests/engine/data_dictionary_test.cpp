// The dictionary object: construction, the three paths, the error handler
// and the message box, opening and closing.
#include "engine/data_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine_test_util.h"

namespace {

using engine_test::Lines;
using engine_test::Recorder;
using engine_test::SmallDictionary;
using engine_test::TempDir;

// Follows a CDataDictionary from outside: built closed, opened on a file found by putting the
// system path before its name, closed and opened again. Tests write their file into a TempDir and
// pass its prefix as that path, except the last, which reads the source tree's own data. Recorder
// keeps box and handler calls in lists shared by its static accessors, so Install must come before
// the call whose reports are counted. m_nLastError is preset in several tests to tell a code that
// was just set from one left over. A failed Open closes the dictionary unless the name itself was
// missing.
TEST(DataDictionaryTest, ConstructedWithNullTextsIsClosedWithoutFileName) {
  CDataDictionary dictionary;
  EXPECT_FALSE(dictionary.IsOpen());
  EXPECT_EQ(dictionary.m_nLastError, TE_NO_FILE_NAME);
  EXPECT_EQ(dictionary.GetObjType(), OT_DATADICTIONARY);
  EXPECT_EQ(dictionary.GetTableCount(), 0);
  EXPECT_EQ(dictionary.GetTable(0), nullptr);
  EXPECT_EQ(dictionary.GetLibraryContext(), nullptr);
  EXPECT_EQ(dictionary.m_nFreezeTimeout, 5);
  EXPECT_EQ(dictionary.m_pfnErrorHandler, nullptr);
  EXPECT_EQ(dictionary.m_pfnWaitNotify, nullptr);
  EXPECT_EQ(dictionary.m_pfnMessageBox, &WriteMessageBoxToStderr);
  for (TableType type : {TT_SYS, TT_ADM, TT_USER})
    EXPECT_EQ(dictionary.GetFilePath(type), "");
}

// The fourth argument makes the constructor open the file at once, so the system path must already
// be stored by then. The other two paths name directories this test does not create: they are kept
// as given and play no part in finding the dictionary file.
TEST(DataDictionaryTest, ConstructorSetsThePathsAndOpensTheFile) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str(), "/base/adm/", "/base/user/", "test.dd");
  EXPECT_TRUE(dictionary.IsOpen());
  EXPECT_EQ(dictionary.m_nLastError, TE_OK);
  EXPECT_EQ(dictionary.GetTableCount(), 2);
  EXPECT_EQ(dictionary.GetFilePath(TT_SYS), sys);
  EXPECT_EQ(dictionary.GetFilePath(TT_ADM), "/base/adm/");
  EXPECT_EQ(dictionary.GetFilePath(TT_USER), "/base/user/");
  EXPECT_NE(dictionary.GetLibraryContext(), nullptr);
}

// Runs the same check through member function pointers, with a fresh dictionary for each setter so
// that one pass cannot hide a change made by another.
TEST(DataDictionaryTest, EachSetterReplacesOnlyItsPathAndNullClearsIt) {
  struct Case {
    bool (CDataDictionary::*set)(const char*);
    TableType type;
  };
  for (const Case& c : {Case{&CDataDictionary::SetSysFilePath, TT_SYS},
                        Case{&CDataDictionary::SetAdmFilePath, TT_ADM},
                        Case{&CDataDictionary::SetUserFilePath, TT_USER}}) {
    SCOPED_TRACE(c.type);
    CDataDictionary dictionary("sys/", "adm/", "user/");
    // Indexed by TableType, with a filler in slot 0. This works because TT_SYS, TT_ADM and TT_USER
    // have the values 1, 2 and 3; renumbering them would compare the wrong paths or read past the
    // array.
    std::string before[4] = {"", dictionary.GetFilePath(TT_SYS), dictionary.GetFilePath(TT_ADM),
                             dictionary.GetFilePath(TT_USER)};
    EXPECT_TRUE((dictionary.*c.set)("/new/"));
    for (TableType other : {TT_SYS, TT_ADM, TT_USER}) {
      EXPECT_EQ(dictionary.GetFilePath(other), other == c.type ? "/new/" : before[other]);
    }
    // Null is a valid argument: it succeeds and leaves an empty path instead of keeping the old
    // one.
    EXPECT_TRUE((dictionary.*c.set)(nullptr));
    EXPECT_EQ(dictionary.GetFilePath(c.type), "");
  }
}

// Covers the values just outside 1 to 3 and two far ones. With all three paths set, an empty
// result shows that an unknown kind does not fall back to one of them.
TEST(DataDictionaryTest, GetFilePathOfOtherValuesIsEmpty) {
  CDataDictionary dictionary("sys/", "adm/", "user/");
  for (int value : {0, 4, -1, 100}) {
    EXPECT_EQ(dictionary.GetFilePath(static_cast<TableType>(value)), "") << value;
  }
}

// The full name is the system path and the file name joined with nothing between. With a path of
// "/tmp/d" the file looked for is "/tmp/dtest.dd", so callers must supply the final separator
// themselves.
TEST(DataDictionaryTest, SystemPathIsAPlainPrefixOfTheFileName) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  // The directory without its final "/" runs on into the file name.
  std::string withoutSeparator = dir.Prefix().substr(0, dir.Prefix().size() - 1);
  CDataDictionary dictionary;
  ASSERT_TRUE(dictionary.SetSysFilePath(withoutSeparator.c_str()));
  EXPECT_FALSE(dictionary.Open("test.dd"));
  EXPECT_EQ(dictionary.m_nLastError, TE_DICTIONARY_NOT_OPENED);
  // The prefix and the file name may split anywhere.
  std::string withPartOfTheName = dir.Prefix() + "te";
  // Here the path ends in "te" and the name is "st.dd", which join to the existing "test.dd". The
  // earlier failure does not stop the same object from opening now.
  ASSERT_TRUE(dictionary.SetSysFilePath(withPartOfTheName.c_str()));
  EXPECT_TRUE(dictionary.Open("st.dd"));
}

// A table's data file is named by the path of the table's own kind plus the file name from its
// line, again without a separator. The table asks its dictionary when called, so a path changed
// after opening takes effect at once.
TEST(DataDictionaryTest, TablePathIsTheDirectoryOfItsKindFollowedByItsFileName) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str(), "/base/", nullptr, "test.dd");
  ASSERT_TRUE(dictionary.IsOpen());
  CTable* accounts = dictionary.GetTable(0);
  CTable* constants = dictionary.GetTable(1);
  EXPECT_EQ(accounts->m_tableType, TT_ADM);
  EXPECT_EQ(accounts->GetDataFilePath(), "/base/ZEBACC");
  // The user path is unset: a user table is looked for under its bare name.
  EXPECT_EQ(constants->m_tableType, TT_USER);
  EXPECT_EQ(constants->GetDataFilePath(), "ZEBCONS");
  // Paths are read at each call.
  ASSERT_TRUE(dictionary.SetUserFilePath("/other/"));
  EXPECT_EQ(constants->GetDataFilePath(), "/other/ZEBCONS");
  // Without the final separator the two parts run together: "/base" and "ZEBACC" give
  // "/baseZEBACC".
  ASSERT_TRUE(dictionary.SetAdmFilePath("/base"));
  EXPECT_EQ(accounts->GetDataFilePath(), "/baseZEBACC");
}

// A null name and an empty one are treated alike, with and without a handler. Each pass expects
// exactly one handler call or none, so records must not carry over from the pass before. This
// failure shows no message box; the handler is the only report.
TEST(DataDictionaryTest, OpenWithoutFileNameFailsWithMinus2) {
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    for (bool withHandler : {false, true}) {
      SCOPED_TRACE(std::string(name == nullptr ? "null" : "empty") +
                   (withHandler ? " with handler" : " without handler"));
      Recorder recorder;
      CDataDictionary dictionary;
      recorder.Install(dictionary);
      // Taken away after Install, so the recording message box stays in place and the check for no
      // boxes still means something.
      if (!withHandler)
        dictionary.m_pfnErrorHandler = nullptr;
      // A dictionary built without a file name already holds TE_NO_FILE_NAME. Without this reset
      // the check below would pass even if Open set no code.
      dictionary.m_nLastError = TE_OK;
      EXPECT_FALSE(dictionary.Open(name));
      EXPECT_EQ(dictionary.m_nLastError, TE_NO_FILE_NAME);
      EXPECT_TRUE(Recorder::Boxes().empty());
      if (withHandler) {
        ASSERT_EQ(Recorder::Handled().size(), 1u);
        EXPECT_EQ(Recorder::Handled()[0].object, &dictionary);
        EXPECT_EQ(Recorder::Handled()[0].code, TE_NO_FILE_NAME);
      } else {
        EXPECT_TRUE(Recorder::Handled().empty());
      }
    }
  }
}

// The name is checked before anything is closed, so a missing name costs the caller nothing but
// the error code. A name that is given but cannot be read does close the open dictionary.
TEST(DataDictionaryTest, OpenWithoutFileNameLeavesAnOpenDictionaryOpen) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, "test.dd");
  ASSERT_TRUE(dictionary.IsOpen());
  EXPECT_FALSE(dictionary.Open(nullptr));
  EXPECT_EQ(dictionary.m_nLastError, TE_NO_FILE_NAME);
  EXPECT_TRUE(dictionary.IsOpen());
  EXPECT_EQ(dictionary.GetTableCount(), 2);
}

// Each name fails for its own reason: no such file, a directory in place of a file, and a name
// that differs only in case. The last one needs a file system that tells upper from lower case.
// The dictionary starts open, so the test also shows that its old contents are gone after the
// failure.
TEST(DataDictionaryTest, FileThatCannotBeOpenedOrReadFailsWithMinus10) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::filesystem::create_directory(dir.Prefix() + "folder.dd");
  std::string sys = dir.Prefix();
  for (const char* name : {"absent.dd", "folder.dd", "TEST.DD"}) {
    SCOPED_TRACE(name);
    Recorder recorder;
    CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, "test.dd");
    // Installed after the constructor has opened test.dd, so the single recorded call can come
    // only from the failing Open.
    recorder.Install(dictionary);
    ASSERT_TRUE(dictionary.IsOpen());
    EXPECT_FALSE(dictionary.Open(name));
    EXPECT_EQ(dictionary.m_nLastError, TE_DICTIONARY_NOT_OPENED);
    EXPECT_FALSE(dictionary.IsOpen());
    EXPECT_EQ(dictionary.GetTableCount(), 0);
    EXPECT_TRUE(Recorder::Boxes().empty());
    ASSERT_EQ(Recorder::Handled().size(), 1u);
    EXPECT_EQ(Recorder::Handled()[0].object, &dictionary);
    EXPECT_EQ(Recorder::Handled()[0].code, TE_DICTIONARY_NOT_OPENED);
  }
}

// The second file is smaller in every count, so anything left from the first would show: a second
// table, the name ACC, or an index count other than 0.
TEST(DataDictionaryTest, OpenOnAnOpenDictionaryClosesItFirst) {
  TempDir dir;
  dir.Write("two.dd", Lines(SmallDictionary()));
  dir.Write("one.dd",
            Lines({"$$ONE|One table|1", "T|ONLY|Only table|S|ONLY|0", "F|X|x|0|1|0|X|C|1|0"}));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, "two.dd");
  ASSERT_EQ(dictionary.GetTableCount(), 2);
  ASSERT_TRUE(dictionary.Open("one.dd"));
  EXPECT_EQ(dictionary.GetTableCount(), 1);
  EXPECT_EQ(dictionary.GetFieldCount(), 1);
  EXPECT_EQ(dictionary.GetIndexCount(), 0);
  EXPECT_STREQ(dictionary.GetName(), "ONE");
  EXPECT_STREQ(dictionary.GetTable(0)->GetName(), "ONLY");
  EXPECT_EQ(dictionary.GetTable("ACC"), nullptr);
  EXPECT_EQ(dictionary.GetTable(1), nullptr);
}

TEST(DataDictionaryTest, CloseEmptiesTheDictionaryAndKeepsPathsAndHandler) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  Recorder recorder;
  CDataDictionary dictionary(sys.c_str(), "adm/", "user/", "test.dd");
  recorder.Install(dictionary);
  // A value that a successful Close has to overwrite with TE_OK. Set again before the second
  // Close, it has to survive, which shows that closing a closed dictionary returns before touching
  // any state.
  dictionary.m_nLastError = TE_NO_RECORD;
  dictionary.Close();
  EXPECT_FALSE(dictionary.IsOpen());
  EXPECT_EQ(dictionary.m_nLastError, TE_OK);
  EXPECT_EQ(dictionary.GetTableCount(), 0);
  EXPECT_EQ(dictionary.GetFieldCount(), 0);
  EXPECT_EQ(dictionary.GetIndexCount(), 0);
  EXPECT_EQ(dictionary.GetTable(0), nullptr);
  EXPECT_EQ(dictionary.GetLibraryContext(), nullptr);
  // Paths and handler belong to the object and not to the open file, which is why the later Open
  // needs nothing set again.
  EXPECT_EQ(dictionary.GetFilePath(TT_ADM), "adm/");
  EXPECT_NE(dictionary.m_pfnErrorHandler, nullptr);
  // Closing a closed dictionary does nothing.
  dictionary.m_nLastError = TE_NO_RECORD;
  dictionary.Close();
  EXPECT_EQ(dictionary.m_nLastError, TE_NO_RECORD);
  EXPECT_TRUE(Recorder::Handled().empty());
  // It opens again.
  EXPECT_TRUE(dictionary.Open("test.dd"));
  EXPECT_EQ(dictionary.GetTableCount(), 2);
}

// The context exists only while the dictionary is open; it is null before opening and after Close.
// These values are the ones in force without the program setting any of them, so a change here
// alters how tables behave for every caller.
TEST(DataDictionaryTest, LibraryContextHoldsTheDictionarySettings) {
  TempDir dir;
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, "test.dd");
  CLibraryContext* context = dictionary.GetLibraryContext();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->refuseDuplicateKeys);
  EXPECT_FALSE(context->openProductionIndex);
  EXPECT_EQ(context->lockAttempts, 1);
  EXPECT_TRUE(context->replaceOnCreate);
  EXPECT_TRUE(context->bufferWritesOnlyExclusive);
  EXPECT_TRUE(context->missingRecordIsNoRecord);
}

// The program's handler throws and never returns: the dictionary must
// already be closed and whole when it runs.
TEST(DataDictionaryTest, HandlerThatThrowsFindsTheDictionaryClosed) {
  TempDir dir;
  // The index line names the field NONE, which its table lacks. The error comes only after a table
  // and a field were read, so there is partly built content to discard before the handler runs.
  dir.Write("bad.dd", Lines({"$$BAD|Bad|1", "T|ACC|Accounts|A|ZEBACC|1",
                             "F|ACC|Account|0|3|0|ACC|C|3|0", "I|K|Key|0|NONE{NONE}|K"}));
  dir.Write("test.dd", Lines(SmallDictionary()));
  std::string sys = dir.Prefix();
  // Static because the handler is a plain function pointer: a lambda converts to one only if it
  // captures nothing, and it can still reach static locals.
  static CDataDictionary* seen = nullptr;
  static bool closedWhenCalled = false;
  // Built without a file name, so the constructor's own error arises before the throwing handler
  // is set and cannot throw out of the constructor.
  CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, nullptr);
  // A null message box is allowed: the syntax error then goes to the handler alone.
  dictionary.m_pfnMessageBox = nullptr;
  dictionary.m_pfnErrorHandler = [](CDatabaseStaticObj* object, int16_t code) {
    // The handler gets the base type. The cast down is valid here because the object that reports
    // is the dictionary itself.
    seen = static_cast<CDataDictionary*>(object);
    closedWhenCalled = !seen->IsOpen() && seen->GetTableCount() == 0;
    throw std::runtime_error("engine error " + std::to_string(code));
  };
  // Starts from an open dictionary, so the throwing Open has both old and half-read contents to
  // clear.
  ASSERT_TRUE(dictionary.Open("test.dd"));
  EXPECT_THROW(dictionary.Open("bad.dd"), std::runtime_error);
  EXPECT_EQ(seen, &dictionary);
  EXPECT_TRUE(closedWhenCalled);
  // The code was stored before the handler was called, since nothing after the throw could have
  // set it.
  EXPECT_EQ(dictionary.m_nLastError, TE_DICTIONARY_SYNTAX);
  EXPECT_EQ(dictionary.GetTable(0), nullptr);
  EXPECT_TRUE(dictionary.Open("test.dd"));
  EXPECT_EQ(dictionary.GetTableCount(), 2);
}

// The line is the caption, a colon and a blank, then the text. That text holds the name as passed
// to Open, without the system path, and the line number: the field line stands second with no
// table before it. No handler is set, so Open just returns false.
TEST(DataDictionaryTest, DefaultMessageBoxWritesCaptionAndTextToStandardError) {
  TempDir dir;
  dir.Write("bad.dd", Lines({"$$BAD|Bad|1", "F|ACC|Account|0|3|0|ACC|C|3|0"}));
  std::string sys = dir.Prefix();
  CDataDictionary dictionary(sys.c_str());
  // Capturing must begin before Open, and reading the result also ends it. GoogleTest allows one
  // capture of a stream at a time.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dictionary.Open("bad.dd"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DD Error: bad.dd - line # 2\n");
}

// Ties the reader to the file the program really uses. ZEB_SOURCE_DIR has to be defined by the
// build as a string literal, and the counts and positions below must be updated whenever tables
// are added to or moved in that file.
TEST(DataDictionaryTest, ReadsTheDictionaryOfTheInformationBase) {
  std::string sys = std::string(ZEB_SOURCE_DIR) + "/data/";
  CDataDictionary dictionary(sys.c_str(), nullptr, nullptr, "zebwrap.dd");
  ASSERT_TRUE(dictionary.IsOpen());
  EXPECT_EQ(dictionary.GetTableCount(), 14);
  EXPECT_STREQ(dictionary.GetName(), "ZEBWRAP");
  EXPECT_EQ(dictionary.GetDictionaryNumber(), 1);
  CTable* system = dictionary.GetTable(0);
  EXPECT_STREQ(system->GetName(), "SYS0");
  // "Системная запись базы" in code page 1251.
  EXPECT_STREQ(system->GetDescription(),
               "\xD1\xE8\xF1\xF2\xE5\xEC\xED\xE0\xFF \xE7\xE0\xEF\xE8\xF1\xFC \xE1\xE0\xE7\xFB");
  EXPECT_EQ(system->m_tableType, TT_ADM);
  EXPECT_EQ(system->GetFileName(), "ZEBSYS0");
  EXPECT_EQ(system->m_nFields, 12);
  EXPECT_EQ(system->m_nIndexes, 0);
  EXPECT_STREQ(system->GetField(4)->GetName(), "SYSRUNS");
  CTable* accounts = dictionary.GetTable("ACCOUNTS");
  ASSERT_EQ(accounts, dictionary.GetTable(2));
  ASSERT_EQ(accounts->m_nIndexes, 1);
  EXPECT_EQ(accounts->GetIndex(0)->m_tag.expression, "ACC+SUBACC");
  // Adds up the tables' own counts to check them against the dictionary's totals, which catches a
  // field or index counted in one place but not in the other.
  int fields = 0, indexes = 0;
  for (int n = 0; n < dictionary.GetTableCount(); ++n) {
    fields += dictionary.GetTable(n)->m_nFields;
    indexes += dictionary.GetTable(n)->m_nIndexes;
  }
  EXPECT_EQ(fields, dictionary.GetFieldCount());
  EXPECT_EQ(indexes, dictionary.GetIndexCount());
}

}  // namespace
