// File names of a base matched without regard to case, and the names the
// library derives from a table's name.
#include "xbase/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "xbase_test_util.h"

namespace xbase {
namespace {

using xbase_test::TempDir;
using xbase_test::WriteWholeFile;

// A match returns the name as spelled in the directory, not as asked for. The whole name has to
// agree: a missing extension or an extra dot finds nothing, and neither does "..", though it names
// a directory.
TEST(FileNamesTest, FindsATableWhateverTheCaseOfItsName) {
  TempDir dir;
  WriteWholeFile(dir.Path("ZEBOPER.DBF"), "x");
  WriteWholeFile(dir.Path("zebcons.dbf"), "x");
  struct Case {
    const char* asked;
    const char* found;  // null: none
  };
  const Case cases[] = {
      {"ZEBOPER.DBF", "ZEBOPER.DBF"},
      {"zeboper.dbf", "ZEBOPER.DBF"},
      {"ZebOper.Dbf", "ZEBOPER.DBF"},
      {"ZEBCONS.DBF", "zebcons.dbf"},
      {"zebcons.dbf", "zebcons.dbf"},
      {"ZEBOPER", nullptr},
      {"ZEBOPER.DBF.", nullptr},
      {"", nullptr},
      {"..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto found = FindNameIgnoringCase(dir.path(), c.asked);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      // Stops here on an empty result, since the next line dereferences it.
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, c.found);
    }
  }
  EXPECT_EQ(ResolvePathIgnoringCase(dir.Path("zEbOpEr.dBf")), dir.Path("ZEBOPER.DBF"));
  // With no match the path comes back unchanged, so it can still name a file yet to be created.
  EXPECT_EQ(ResolvePathIgnoringCase(dir.Path("NEW.DBF")), dir.Path("NEW.DBF"));
  EXPECT_FALSE(FindNameIgnoringCase(dir.Path("nowhere"), "ZEBOPER.DBF").has_value());
}

// Needs a file system that tells case apart, as three spellings of one name must exist side by
// side.
TEST(FileNamesTest, ExactSpellingWinsOverOtherCaseSpellings) {
  TempDir dir;
  WriteWholeFile(dir.Path("Zeb.dbf"), "1");
  WriteWholeFile(dir.Path("ZEB.DBF"), "2");
  WriteWholeFile(dir.Path("zeb.dbf"), "3");
  EXPECT_EQ(*FindNameIgnoringCase(dir.path(), "zeb.dbf"), "zeb.dbf");
  // No file has exactly this spelling. Capitals sort before small letters, which puts ZEB.DBF
  // ahead of Zeb.dbf and zeb.dbf.
  EXPECT_EQ(*FindNameIgnoringCase(dir.path(), "zEB.dbf"), "ZEB.DBF");  // first in sorted order
  std::vector<std::string> variants = CaseVariants(dir.Path("zeb.dbf"));
  // The spelling asked about is left out, and the others come as full paths in sorted order.
  EXPECT_EQ(variants, (std::vector<std::string>{dir.Path("ZEB.DBF"), dir.Path("Zeb.dbf")}));
}

// An existing extension is kept by the first function and replaced by the second. The new one is
// in capitals only when it replaces one in capitals: .DBF gives .CDX, but .Dbf gives .cdx. Dots in
// directory names, or at the start of a file name, don't begin an extension.
TEST(FileNamesTest, DerivedNames) {
  struct Case {
    const char* path;
    const char* with_default;  // WithDefaultExtension(path, "dbf")
    const char* sibling;       // SiblingWithExtension(path, "cdx")
  };
  const Case cases[] = {
      {"ZEBOPER", "ZEBOPER.dbf", "ZEBOPER.cdx"},
      {"ZEBOPER.DBF", "ZEBOPER.DBF", "ZEBOPER.CDX"},
      {"zebwrap.dbf", "zebwrap.dbf", "zebwrap.cdx"},
      {"Mixed.Dbf", "Mixed.Dbf", "Mixed.cdx"},
      {"/base/v1.0/ZEBOPER", "/base/v1.0/ZEBOPER.dbf", "/base/v1.0/ZEBOPER.cdx"},
      {"/base/v1.0/ZEBOPER.DBF", "/base/v1.0/ZEBOPER.DBF", "/base/v1.0/ZEBOPER.CDX"},
      {"/base/.hidden", "/base/.hidden.dbf", "/base/.hidden.cdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithDefaultExtension(c.path, "dbf"), c.with_default);
    EXPECT_EQ(SiblingWithExtension(c.path, "cdx"), c.sibling);
  }
  EXPECT_TRUE(SameNameIgnoringCase("ZEBOPER.DBF", "zeboper.dbf"));
  // Only case is ignored; a trailing blank still makes a different name.
  EXPECT_FALSE(SameNameIgnoringCase("ZEBOPER.DBF", "zeboper.dbf "));
  EXPECT_FALSE(SameNameIgnoringCase("ZEBOPER.DBF", "ZEBOPEP.DBF"));
}

}  // namespace
}  // namespace xbase
