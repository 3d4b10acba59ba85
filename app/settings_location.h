// Where the settings file ZEBWRAP.INI is read from and written to.
//
// It lies in the program directory. Only when that directory cannot be
// written, or is an installed program directory, does it go to
// $XDG_CONFIG_HOME/zebwrap/ (by default ~/.config/zebwrap/); it is then read
// from there when that file exists, else from the program directory.
//
// An installed program directory (/usr/lib/zebwrap of the package, or
// PREFIX/lib/zebwrap after cmake --install) holds the file
// "zebwrap.installed", put there by the install step: even a user who could
// write there (root) keeps the settings in his own configuration directory,
// never among the installed files.
#ifndef ZEB_APP_SETTINGS_LOCATION_H_
#define ZEB_APP_SETTINGS_LOCATION_H_

#include <filesystem>
#include <string>

inline constexpr const char* kSettingsFileName = "ZEBWRAP.INI";
inline constexpr const char* kInstalledMarkName = "zebwrap.installed";

struct SettingsLocation {
  std::filesystem::path readPath;
  std::filesystem::path writePath;
};

// The location for the program directory `programDir`; the environment gives
// XDG_CONFIG_HOME and HOME.
SettingsLocation LocateSettingsFile(const std::filesystem::path& programDir);

// The same with the facts given: whether the settings may be written in
// `programDir` (it can be written and is not an installed program
// directory), and the values of XDG_CONFIG_HOME and HOME (empty when unset).
SettingsLocation LocateSettingsFile(const std::filesystem::path& programDir,
                                    bool programDirWritable, const std::string& xdgConfigHome,
                                    const std::string& home);

// True when `programDir` holds the mark of an installed program directory.
bool IsInstalledProgramDirectory(const std::filesystem::path& programDir);

// The file named `name` in `dir`, matched without regard to case (a file
// brought over from the original platform may be spelt zebwrap.ini); the
// exact spelling `dir`/`name` when there is none.
std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& dir,
                                           const std::string& name);

#endif  // ZEB_APP_SETTINGS_LOCATION_H_
