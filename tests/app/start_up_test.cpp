#include "app/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(StartUpTest, ProgramDirectoryIsTheExecutablesAndHoldsTheSettingsFile) {
  const ProgramPlace place = LocateProgram();
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(place.directory, executable.parent_path().string() + "/");
  // The test directory can be written, so the file lies beside the program.
  EXPECT_EQ(place.settings.writePath, executable.parent_path() / "ZEBWRAP.INI");
  EXPECT_EQ(place.settings.readPath, place.settings.writePath);
}

}  // namespace
