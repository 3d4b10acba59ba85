/*
 * Moves the ten dialog texts between WrapParams and the settings file, with one table of member
 * pointers driving the defaults, the reading and the writing alike.
 */
#include "app/wrap_settings.h"

#include "app/private_profile.h"
#include "app/utf8_text.h"

const std::array<SettingsKey, 10>& SettingsKeys() {
  // The array size must match the rows: with a row too few this still compiles, and the loops
  // below would meet null pointers.
  static const std::array<SettingsKey, 10> keys = {{
      {"PathFrom", &WrapParams::PathFrom, "C:\\ZEBW6\\DB"},
      {"PathTo", &WrapParams::PathTo, "C:\\ZEBW6\\DBNEW"},
      {"WrapDate", &WrapParams::WrapDate, "01.01.2000"},
      {"DenMainVal", &WrapParams::DenMainVal, "0"},
      {"DenRate", &WrapParams::DenRate, "1000"},
      {"DenSch", &WrapParams::DenSch, "ДО"},
      {"DenSchDelta", &WrapParams::DenSchDelta, "80"},
      {"DenNotUseSchs", &WrapParams::DenNotUseSchs, ""},
      {"DenPrice", &WrapParams::DenPrice, ""},
      {"DenParams", &WrapParams::DenParams, ""},
  }};
  return keys;
}

WrapParams DefaultWrapParams() {
  WrapParams params;
  for (const SettingsKey& key : SettingsKeys())
    params.*key.member = key.defaultValue;
  return params;
}

WrapParams ReadWrapParams(const std::filesystem::path& settingsFile) {
  const ProfileFile profile = ProfileFile::Load(settingsFile);
  WrapParams params;
  for (const SettingsKey& key : SettingsKeys()) {
    const auto value = profile.GetString(kSettingsSection, key.name);
    // The cut applies on reading only: a text of 300 characters is handed to WriteString whole and
    // comes back as 259.
    params.*key.member = CutToCharacters(value.value_or(key.defaultValue), kMaxSettingLength);
  }
  return params;
}

bool WriteWrapParams(const std::filesystem::path& settingsFile, const WrapParams& params) {
  // Loaded before the keys are set, so that Save still has the file's other content to write back.
  ProfileFile profile = ProfileFile::Load(settingsFile);
  for (const SettingsKey& key : SettingsKeys()) {
    profile.WriteString(kSettingsSection, key.name, params.*key.member);
  }
  return profile.Save(settingsFile);
}
