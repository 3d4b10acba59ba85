// The settings of the main dialog: the ten WrapParams texts in section
// "ZEBWRAP" of the settings file, one key per text, with their defaults.
#ifndef ZEB_APP_WRAP_SETTINGS_H_
#define ZEB_APP_WRAP_SETTINGS_H_

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "rollup/wrap_params.h"

inline constexpr const char* kSettingsSection = "ZEBWRAP";

// A value read back is cut to this many characters.
inline constexpr std::size_t kMaxSettingLength = 259;

// One key of the section: its name, the member it holds and its default.
struct SettingsKey {
  const char* name;
  std::string WrapParams::*member;
  const char* defaultValue;
};

// The ten keys in the order they are read and written.
const std::array<SettingsKey, 10>& SettingsKeys();

// The parameters with every default.
WrapParams DefaultWrapParams();

// The parameters from the settings file: each key's value cut to
// kMaxSettingLength characters, its default when the key is missing
// (a missing or unreadable file gives all defaults).
WrapParams ReadWrapParams(const std::filesystem::path& settingsFile);

// Writes the ten keys to the settings file, keeping the rest of the file.
// Returns false when the file cannot be written.
bool WriteWrapParams(const std::filesystem::path& settingsFile, const WrapParams& params);

#endif  // ZEB_APP_WRAP_SETTINGS_H_
