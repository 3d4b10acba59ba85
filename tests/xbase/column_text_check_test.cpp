// The forms of column text a record may hold. A number's verdict depends
// on its text alone: not on the column's width, the place of the text in
// it, the place of the column in the record, the record's length or the
// bytes around the column.
#include "xbase/column_text_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Verdict {
  std::string text;
  bool fits;
};

// Texts without blanks at their ends: as they are, and with blanks before,
// after or both in wider columns.
const std::vector<Verdict> kNumberCores = {
    {"0", true},
    {"7", true},
    {"-12.50", true},
    {"+12.5", true},
    {"12.", true},
    {".125", true},
    {"-.5", true},
    {"1234567890123456.78", true},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234", true},
    {"-", false},
    {"+", false},
    {".", false},
    {"-.", false},
    {"12x45.0", false},
    {"1.2.3", false},
    {"..1", false},
    {"12  34", false},
    {"- 12.50", false},
    {"1 5", false},
    {"1e5", false},
    {"--1", false},
    {"1-", false},
    {"+-1", false},
    {"1,5", false},
    {std::string("7\0", 2), false},
    {std::string("\0007", 2), false},
    {"\t7", false},
    {"1234567890123456789012345678901234 567890123456789012345678901234567890", false},
};

// The record: `column` at `offset`, the other bytes noise that a reader
// looking beyond the column would take for part of the number.
std::string RecordAround(const std::string& column, size_t offset, size_t after,
                         std::mt19937& random) {
  static const char kNoise[] = "0123456789.-+ x\0";
  std::string record(offset + column.size() + after, ' ');
  for (char& c : record)
    c = kNoise[random() % (sizeof kNoise - 1)];
  record.replace(offset, column.size(), column);
  return record;
}

TEST(ColumnTextCheck, NumberVerdictDependsOnTheTextAlone) {
  std::mt19937 random(15);
  for (const Verdict& core : kNumberCores) {
    for (size_t width = core.text.size(); width <= core.text.size() + 40; ++width) {
      const size_t room = width - core.text.size();
      for (const size_t before : {size_t{0}, room / 2, room}) {
        const std::string column =
            std::string(before, ' ') + core.text + std::string(room - before, ' ');
        for (const size_t offset : {0, 1, 7, 16, 33}) {
          for (const size_t after : {0, 1, 15, 40}) {
            const std::string record = RecordAround(column, offset, after, random);
            SCOPED_TRACE("\"" + column + "\" at " + std::to_string(offset) + " of " +
                         std::to_string(record.size()));
            EXPECT_EQ(xbase::IsNumberOrBlankText(record, offset, width), core.fits);
          }
        }
      }
    }
  }
}

TEST(ColumnTextCheck, BlankNumbersOfEveryWidth) {
  std::mt19937 random(16);
  for (size_t width = 0; width <= 90; ++width) {
    for (const size_t offset : {0, 5, 31}) {
      const std::string record = RecordAround(std::string(width, ' '), offset, 3, random);
      EXPECT_TRUE(xbase::IsNumberOrBlankText(record, offset, width)) << width;
    }
  }
}

TEST(ColumnTextCheck, DatesOfEveryLength) {
  const std::vector<Verdict> cases = {
      {"", true},
      {"   ", true},
      {"        ", true},
      {"          ", true},
      {"20000229", true},
      {"19960229", true},
      {"00010101", true},
      {"99991231", true},
      {"19990131", true},
      {"19990430", true},
      {"20000229  ", true},
      {"20000229xy", true},  // only the first 8 characters make the date
      {"19990229", false},
      {"19000229", false},
      {"19990431", false},
      {"19991340", false},
      {"19990001", false},
      {"19990100", false},
      {"00000101", false},
      {"1999O615", false},
      {"1999061 ", false},
      {" 9990615", false},
      {"1999:615", false},
      {"1999/615", false},
      {std::string("1999061\0", 8), false},
      {"        x", false},
      {"2000", false},
      {"   x", false},
  };
  for (const Verdict& c : cases) {
    EXPECT_EQ(xbase::IsDateOrBlankText(c.text.data(), c.text.size()), c.fits)
        << "\"" << c.text << "\"";
  }
}

TEST(ColumnTextCheck, CharacterTexts) {
  const std::vector<Verdict> cases = {
      {"", true},
      {"name\x80\xff  ..", true},
      {std::string("name\0\0\0", 7), true},
      {std::string("\0\0", 2), true},
      {std::string("na\0me", 5), false},
      {std::string("\0        x", 10), false},
      {std::string("\0B", 2), false},
  };
  for (const Verdict& c : cases) {
    EXPECT_EQ(xbase::IsCharacterText(c.text.data(), c.text.size()), c.fits) << c.text.size();
  }
}

}  // namespace
