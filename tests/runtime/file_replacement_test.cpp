#include "runtime/file_replacement.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

using zeb_test::ReadWholeFile;
using zeb_test::TempDir;

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  if (dir != nullptr)
    ::closedir(dir);
  return names;
}

// Every way the program writes one of its own files, on a name that is
// another name (a hard link) of a file outside: the outside file keeps its
// bytes, the name gets a file of its own, and nothing else is left beside.
TEST(FileReplacementTest, AHardLinkKeepsItsBytesWhateverIsWrittenUnderTheOtherName) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> write;
    const char* expected;  // the file's new bytes
  };
  const Case cases[] = {
      {"whole contents", [](const std::string& path) { return ReplaceFileContents(path, "new"); },
       "new"},
      {"whole contents, put on disk",
       [](const std::string& path) { return ReplaceFileContents(path, "new", true); }, "new"},
      // The bytes of a file with another name are not the program's: the
      // appended file starts afresh.
      {"appended", [](const std::string& path) { return AppendByReplacing(path, "more\n"); },
       "more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string outside = dir.Write("outside", "outside bytes\n");
    const std::string own = dir.Path("own");
    ASSERT_EQ(::link(outside.c_str(), own.c_str()), 0);
    ASSERT_EQ(FileLinkCount(own), 2u);

    ASSERT_TRUE(c.write(own));

    EXPECT_EQ(ReadWholeFile(outside), "outside bytes\n");
    EXPECT_EQ(ReadWholeFile(own), c.expected);
    EXPECT_EQ(FileLinkCount(own), 1u);
    EXPECT_EQ(FileLinkCount(outside), 1u);
    EXPECT_EQ(Names(dir.path()).size(), 2u) << "a temporary file was left";
  }
}

TEST(FileReplacementTest, AppendingToAFileOfItsOwnKeepsWhatItHeld) {
  TempDir dir;
  const std::string log = dir.Write("log", "first\n");
  ASSERT_TRUE(AppendByReplacing(log, "second\n"));
  ASSERT_TRUE(AppendByReplacing(dir.Path("absent"), "only\n"));
  EXPECT_EQ(ReadWholeFile(log), "first\nsecond\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("absent")), "only\n");
}

// Until Commit the old file stays as it was; a replacement given up, or one
// that cannot take the name, leaves no file behind.
TEST(FileReplacementTest, TheOldFileStaysUntilTheNewOneTakesItsName) {
  TempDir dir;
  const std::string path = dir.Write("table", "old");
  {
    FileReplacement fresh;
    ASSERT_TRUE(fresh.Begin(path));
    ASSERT_TRUE(fresh.Append("new"));
    EXPECT_EQ(ReadWholeFile(path), "old");
  }
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Names(dir.path()).size(), 1u) << "the given-up file was left";

  // A directory of that name cannot be replaced by a file.
  ASSERT_EQ(::mkdir(dir.Path("directory").c_str(), 0777), 0);
  EXPECT_FALSE(ReplaceFileContents(dir.Path("directory"), "new"));
  EXPECT_EQ(Names(dir.path()).size(), 2u) << "the refused file was left";

  // No directory to make the new file in.
  EXPECT_FALSE(ReplaceFileContents(dir.Path("missing/file"), "new"));
}

TEST(FileReplacementTest, ASymbolicLinkIsRefusedNeitherFollowedNorReplaced) {
  TempDir dir;
  const std::string target = dir.Write("target", "kept");
  const std::string link = dir.Path("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(ReplaceFileContents(link, "new"));
  EXPECT_FALSE(AppendByReplacing(link, "new"));
  EXPECT_EQ(ReadWholeFile(target), "kept");
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Names(dir.path()).size(), 2u) << "a temporary file was left";
}

}  // namespace
