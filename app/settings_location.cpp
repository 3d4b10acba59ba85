/*
 * Chooses the paths the settings are read from and written to. The one-argument LocateSettingsFile
 * gathers the facts from the file system and the environment, and the overload with four arguments
 * decides from them. Both candidate directories are searched through FindFileIgnoringCase, so an
 * existing file keeps its own spelling when it is written again.
 */
#include "app/settings_location.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes "", since a std::string cannot be built from a null pointer.
  return value != nullptr ? value : "";
}

std::filesystem::path ConfigDirectory(const std::string& xdgConfigHome, const std::string& home) {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
    return xdgConfigHome;
  return std::filesystem::path(home) / ".config";
}

}  // namespace

SettingsLocation LocateSettingsFile(const std::filesystem::path& programDir) {
  const bool writable =
      ::access(programDir.c_str(), W_OK) == 0 && !IsInstalledProgramDirectory(programDir);
  return LocateSettingsFile(programDir, writable, Environment("XDG_CONFIG_HOME"),
                            Environment("HOME"));
}

SettingsLocation LocateSettingsFile(const std::filesystem::path& programDir,
                                    bool programDirWritable, const std::string& xdgConfigHome,
                                    const std::string& home) {
  const std::filesystem::path besideProgram = FindFileIgnoringCase(programDir, kSettingsFileName);
  if (programDirWritable)
    return {besideProgram, besideProgram};

  const std::filesystem::path configDir = ConfigDirectory(xdgConfigHome, home) / "zebwrap";
  const std::filesystem::path configFile = FindFileIgnoringCase(configDir, kSettingsFileName);
  std::error_code error;
  // The two paths differ only until a file exists in the configuration directory: a first run
  // reads beside the program but saves here, and later runs read the saved copy.
  const bool configExists = std::filesystem::exists(configFile, error);
  return {configExists ? configFile : besideProgram, configFile};
}

bool IsInstalledProgramDirectory(const std::filesystem::path& programDir) {
  std::error_code error;
  return std::filesystem::exists(programDir / kInstalledMarkName, error);
}

std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& dir,
                                           const std::string& name) {
  const std::filesystem::path exact = dir / name;
  std::error_code error;
  if (std::filesystem::exists(exact, error))
    return exact;
  // The error_code forms keep a missing or unreadable directory from throwing: the loop ends and
  // the exact path is returned. Among several other spellings the first one listed wins, in no
  // specified order.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0)
      return it->path();
  }
  return exact;
}
