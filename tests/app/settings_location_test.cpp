/*
 * Checks which path the settings are read from and which they are written to, for a program
 * directory that is writable, read-only or marked as installed. The longer form of
 * LocateSettingsFile takes the writability, the XDG directory and the home directory as arguments,
 * so those tests need neither real permissions nor environment variables; the one-argument form is
 * tested with a real directory and a real variable. Both paths are compared because they differ
 * until the user has a configuration file of their own.
 */
#include "app/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app_test_dir.h"

namespace {

TEST(SettingsLocationTest, WritableProgramDirectoryHoldsTheFile) {
  TestDir dir("loc_writable");
  const SettingsLocation location = LocateSettingsFile(dir.path(), true, "/xdg", "/home/u");
  EXPECT_EQ(location.readPath, dir / "ZEBWRAP.INI");
  EXPECT_EQ(location.writePath, dir / "ZEBWRAP.INI");
}

// The write path follows the spelling found on disk. Otherwise a case-sensitive file system would
// end up with two settings files side by side.
TEST(SettingsLocationTest, FileSpeltInAnotherCaseIsFound) {
  TestDir dir("loc_case");
  TestDir::Write(dir / "zebwrap.ini", "[ZEBWRAP]\n");
  const SettingsLocation location = LocateSettingsFile(dir.path(), true, "", "");
  EXPECT_EQ(location.readPath, dir / "zebwrap.ini");
  EXPECT_EQ(location.writePath, dir / "zebwrap.ini");
}

// The one-argument form decides from the directory itself: a writable
// directory takes the settings, an installed one (marked by the install
// step) does not, even when its user could write there.
TEST(SettingsLocationTest, InstalledProgramDirectoryKeepsNoSettings) {
  TestDir dir("loc_installed");
  const auto program = dir / "program";
  std::filesystem::create_directories(program);
  const auto config = dir / "xdg";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_FALSE(IsInstalledProgramDirectory(program));
  EXPECT_EQ(LocateSettingsFile(program).writePath, program / "ZEBWRAP.INI");

  // The mark is the one thing that changes between the two lookups, so it alone moves the write
  // path to the configuration directory. Reading stays beside the program as long as no file
  // exists there.
  TestDir::Write(program / kInstalledMarkName, "installed\n");
  EXPECT_TRUE(IsInstalledProgramDirectory(program));
  const SettingsLocation location = LocateSettingsFile(program);
  EXPECT_EQ(location.writePath, config / "zebwrap" / "ZEBWRAP.INI");
  EXPECT_EQ(location.readPath, program / "ZEBWRAP.INI");
  ::unsetenv("XDG_CONFIG_HOME");
}

struct ReadOnlyCase {
  const char* name;
  bool configFileExists;
  const char* xdgConfigHome;  // relative to the test directory when not empty and not "rel"
  const char* expectedConfigDir;
};

class ReadOnlyProgramDirTest : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyProgramDirTest, WritesToTheUsersConfigDirectory) {
  const ReadOnlyCase& c = GetParam();
  TestDir dir(std::string("loc_ro_") + c.name);
  const auto program = dir / "program";
  std::filesystem::create_directories(program);
  TestDir::Write(program / "ZEBWRAP.INI", "[ZEBWRAP]\n");
  const std::string home = (dir / "home").string();
  std::string xdg = c.xdgConfigHome;
  // "xdg" becomes an absolute path inside the test directory. The empty and the relative value go
  // through untouched, since they are the inputs that must fall back to home/.config.
  if (!xdg.empty() && xdg != "relative/dir")
    xdg = (dir / xdg).string();
  const auto configFile = dir / c.expectedConfigDir / "zebwrap" / "ZEBWRAP.INI";
  if (c.configFileExists) {
    std::filesystem::create_directories(configFile.parent_path());
    TestDir::Write(configFile, "[ZEBWRAP]\n");
  }

  // The directory can really be written; false is what makes it read-only for this call.
  const SettingsLocation location = LocateSettingsFile(program, false, xdg, home);
  EXPECT_EQ(location.writePath, configFile);
  EXPECT_EQ(location.readPath, c.configFileExists ? configFile : program / "ZEBWRAP.INI");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyProgramDirTest,
    testing::Values(ReadOnlyCase{"XdgSetNoFileYet", false, "xdg", "xdg"},
                    ReadOnlyCase{"XdgSetFileThere", true, "xdg", "xdg"},
                    ReadOnlyCase{"XdgUnsetUsesHomeConfig", true, "", "home/.config"},
                    ReadOnlyCase{"RelativeXdgIgnored", false, "relative/dir", "home/.config"}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });

}  // namespace
