/*
 * Checks the table of settings keys and the reading and writing of the settings file, from a
 * missing or partly filled file to overlong values and another encoding. SettingsKeys() ties each
 * key name to its default and, by a pointer to member, to its field in WrapParams, so the tests
 * can walk over the keys without naming the fields. ProfileFile serves as the second view: it
 * shows what the file holds before ReadWrapParams() applies defaults and the length limit.
 */
#include "app/wrap_settings.h"

#include <gtest/gtest.h>

#include "app/private_profile.h"
#include "app_test_dir.h"

namespace {

TEST(WrapSettingsTest, KeysAndDefaultsInTheirOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {{"PathFrom", "C:\\ZEBW6\\DB"},
                                                                     {"PathTo", "C:\\ZEBW6\\DBNEW"},
                                                                     {"WrapDate", "01.01.2000"},
                                                                     {"DenMainVal", "0"},
                                                                     {"DenRate", "1000"},
                                                                     {"DenSch", "ДО"},
                                                                     {"DenSchDelta", "80"},
                                                                     {"DenNotUseSchs", ""},
                                                                     {"DenPrice", ""},
                                                                     {"DenParams", ""}};
  const WrapParams defaults = DefaultWrapParams();
  // Has to stop the test on a mismatch, because the loop indexes SettingsKeys() by the expected
  // size.
  ASSERT_EQ(SettingsKeys().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(SettingsKeys()[i].name, expected[i].first);
    EXPECT_EQ(defaults.*SettingsKeys()[i].member, expected[i].second) << expected[i].first;
  }
}

TEST(WrapSettingsTest, MissingFileGivesTheDefaults) {
  TestDir dir("settings_missing");
  EXPECT_EQ(ReadWrapParams(dir / "ZEBWRAP.INI"), DefaultWrapParams());
}

TEST(WrapSettingsTest, MissingKeysTakeTheirDefaults) {
  TestDir dir("settings_partial");
  TestDir::Write(dir / "ZEBWRAP.INI", "[ZEBWRAP]\nPathTo=/new\nDenRate=\n");
  WrapParams expected = DefaultWrapParams();
  expected.PathTo = "/new";
  // A key that is present but empty counts as set: DenRate stays empty and does not become 1000.
  // Only absent keys take their defaults.
  expected.DenRate = "";
  EXPECT_EQ(ReadWrapParams(dir / "ZEBWRAP.INI"), expected);
}

TEST(WrapSettingsTest, WritesAllTenKeysAndReadsThemBack) {
  TestDir dir("settings_roundtrip");
  WrapParams params;
  int n = 0;
  // Every field gets a different number, so two keys tied to each other's fields would show up in
  // the comparison with the file.
  for (const SettingsKey& key : SettingsKeys())
    params.*key.member = "значение " + std::to_string(++n);
  ASSERT_TRUE(WriteWrapParams(dir / "ZEBWRAP.INI", params));

  std::string expectedFile = "[ZEBWRAP]\n";
  n = 0;
  for (const SettingsKey& key : SettingsKeys()) {
    expectedFile += std::string(key.name) + "=значение " + std::to_string(++n) + "\n";
  }
  // Compares the whole file, which also fixes the order of the keys, the line ends and the absence
  // of anything extra.
  EXPECT_EQ(TestDir::Read(dir / "ZEBWRAP.INI"), expectedFile);
  EXPECT_EQ(ReadWrapParams(dir / "ZEBWRAP.INI"), params);
}

TEST(WrapSettingsTest, LongValueIsSavedWholeAndReadBackCutTo259Characters) {
  TestDir dir("settings_long");
  WrapParams params = DefaultWrapParams();
  // Two-byte characters: the cut counts characters, not bytes.
  std::string longValue;
  // Two-byte and one-byte letters alternate, so 300 characters take 450 bytes. The first 259 are
  // 130 Ж and 129 z, 389 bytes, and a cut made by bytes would end elsewhere.
  for (int i = 0; i < 300; ++i)
    longValue += (i % 2 == 0) ? "Ж" : "z";
  params.DenParams = longValue;
  ASSERT_TRUE(WriteWrapParams(dir / "ZEBWRAP.INI", params));

  EXPECT_EQ(ProfileFile::Load(dir / "ZEBWRAP.INI").GetString("ZEBWRAP", "DenParams"), longValue);
  const std::string readBack = ReadWrapParams(dir / "ZEBWRAP.INI").DenParams;
  std::string expected;
  for (int i = 0; i < 259; ++i)
    expected += (i % 2 == 0) ? "Ж" : "z";
  EXPECT_EQ(readBack, expected);
}

TEST(WrapSettingsTest, FileOfTheOriginalProgramReadsRight) {
  TestDir dir("settings_original");
  // Code page 1251 with CRLF line ends, another section before ours.
  TestDir::Write(dir / "ZEBWRAP.INI",
                 "[Other]\r\nX=1\r\n\r\n[ZEBWRAP]\r\nPathFrom=C:\\ZEBW6\\\xC1\xC0\xC7\xC0\r\n"
                 "DenSch=\xC4\xCE\r\nDenSchDelta=80.1\r\n");
  const WrapParams params = ReadWrapParams(dir / "ZEBWRAP.INI");
  EXPECT_EQ(params.PathFrom, "C:\\ZEBW6\\БАЗА");
  EXPECT_EQ(params.DenSch, "ДО");
  EXPECT_EQ(params.DenSchDelta, "80.1");

  // Writing keeps the other section and the line ends.
  ASSERT_TRUE(WriteWrapParams(dir / "ZEBWRAP.INI", params));
  const std::string after = TestDir::Read(dir / "ZEBWRAP.INI");
  // The value that came in as code page 1251 goes out in the encoding of this source. Only the
  // beginning is compared, as the keys missing from the input are added as well.
  EXPECT_TRUE(after.starts_with("[Other]\r\nX=1\r\n\r\n[ZEBWRAP]\r\nPathFrom=C:\\ZEBW6\\БАЗА\r\n"))
      << after;
  // The rewritten file has to be recognised in its new encoding, or the Cyrillic values would come
  // back garbled.
  EXPECT_EQ(ReadWrapParams(dir / "ZEBWRAP.INI"), params);
}

}  // namespace
