#include "app/settings_location.h"

#include <gtest/gtest.h>

#include "app_test_dir.h"

namespace {

TEST(SettingsLocationTest, WritableProgramDirectoryHoldsTheFile) {
  TestDir dir("loc_writable");
  const SettingsLocation location = LocateSettingsFile(dir.path(), true, "/xdg", "/home/u");
  EXPECT_EQ(location.readPath, dir / "ZEBWRAP.INI");
  EXPECT_EQ(location.writePath, dir / "ZEBWRAP.INI");
}

TEST(SettingsLocationTest, FileSpeltInAnotherCaseIsFound) {
  TestDir dir("loc_case");
  TestDir::Write(dir / "zebwrap.ini", "[ZEBWRAP]\n");
  const SettingsLocation location = LocateSettingsFile(dir.path(), true, "", "");
  EXPECT_EQ(location.readPath, dir / "zebwrap.ini");
  EXPECT_EQ(location.writePath, dir / "zebwrap.ini");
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
  if (!xdg.empty() && xdg != "relative/dir")
    xdg = (dir / xdg).string();
  const auto configFile = dir / c.expectedConfigDir / "zebwrap" / "ZEBWRAP.INI";
  if (c.configFileExists) {
    std::filesystem::create_directories(configFile.parent_path());
    TestDir::Write(configFile, "[ZEBWRAP]\n");
  }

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
