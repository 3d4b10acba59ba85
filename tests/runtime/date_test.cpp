/*
 * Checks CDate, a date held as a Julian Day Number in which 0 is the empty date and -1 an
 * impossible one. The tests go from construction and the eight-digit text form through arithmetic
 * and period boundaries to the twelve numbered formats and back through Parse. The calendar is
 * compared day by day with std::chrono as an independent reference. Two kinds of shared state
 * shape the tests: Format writes into one common buffer, so a result must be used or copied before
 * the next call, and the two-digit-year settings belong to the process, so tests that change them
 * put them back.
 */
#include "runtime/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ansi_literal.h"

namespace {

using std::string_view;

// Julian Day Number of 1 January 1970, the epoch of std::chrono::sys_days.
constexpr int32_t kUnixEpochDayNumber = 2440588;

// Day number of a date by the C++ library's own calendar, as an independent oracle.
int32_t OracleDayNumber(int year, unsigned month, unsigned day) {
  // sys_days counts from 1 January 1970, so adding that day's number gives the Julian Day Number.
  // For 1 January 2000 this is 10957 + 2440588 = 2451545.
  const std::chrono::sys_days days{std::chrono::year{year} / std::chrono::month{month} /
                                   std::chrono::day{day}};
  return static_cast<int32_t>(days.time_since_epoch().count()) + kUnixEpochDayNumber;
}

// The two-digit-year settings are process-wide: every test that touches them
// restores them.
class DateSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWindow_ = CDate::GetCenturyWindow();
    savedBase_ = CDate::GetBaseYear();
  }
  // Runs after a failed ASSERT as well, so a test that breaks off does not pass its settings on to
  // the next. A saved base year of 0 goes back as 0 and keeps its meaning of the current year.
  void TearDown() override {
    CDate::SetCenturyWindow(savedWindow_);
    CDate::SetBaseYear(savedBase_);
  }

 private:
  int savedWindow_ = 0;
  int savedBase_ = 0;
};

TEST(DateValue, DefaultIsEmptyAndKnownDatesHaveTheirJulianDayNumbers) {
  EXPECT_TRUE(CDate().IsEmpty());
  EXPECT_EQ(CDate().DayNumber(), 0);
  struct Case {
    int year, month, day;
    int32_t dayNumber;
  };
  const Case cases[] = {
      {2000, 1, 1, 2451545},  {1970, 1, 1, 2440588}, {1858, 11, 17, 2400001},
      {1999, 3, 5, 2451243},  {1, 1, 1, 1721426},    {9999, 12, 31, 5373484},
      {2000, 2, 29, 2451604}, {1600, 3, 1, 2305508},
  };
  for (const Case& c : cases) {
    const CDate date(c.year, c.month, c.day);
    EXPECT_EQ(date.DayNumber(), c.dayNumber) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_FALSE(date.IsEmpty());
    EXPECT_EQ(date.GetYear(), c.year);
    EXPECT_EQ(date.GetMonth(), c.month);
    EXPECT_EQ(date.GetDay(), c.day);
  }
}

TEST(DateValue, EveryDayOfYearsOneToNineThousandNineHundredNinetyNineRoundTrips) {
  using namespace std::chrono;
  const sys_days first{year{1} / January / 1};
  const sys_days last{year{9999} / December / 31};
  int32_t expected = OracleDayNumber(1, 1, 1);
  // Eight digits and the terminator. The comparison below takes all 9 bytes, so a missing
  // terminator would fail it.
  char text[9];
  // The expected number grows by one beside the reference date, which also shows that day numbers
  // have no gaps or repeats between years 1 and 9999.
  for (sys_days d = first; d <= last; d += days{1}, ++expected) {
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const CDate date(y, m, dd);
    // ASSERT ends the test at the first wrong day. With EXPECT, one mistake in the calendar could
    // report millions of days.
    ASSERT_EQ(date.DayNumber(), expected) << y << "-" << m << "-" << dd;
    CDate::ToText8(text, expected);
    char want[16];
    std::snprintf(want, sizeof want, "%04d%02d%02d", y, m, dd);
    ASSERT_EQ(string_view(text, 9), string_view(want, 9)) << expected;
    ASSERT_EQ(CDate::FromText8(text), expected) << text;
  }
}

TEST(DateValue, LeapYearRules) {
  struct Case {
    int year;
    bool leap;
  };
  const Case cases[] = {{2000, true},  {1900, false}, {2004, true}, {1999, false},
                        {2100, false}, {2400, true},  {4, true},    {1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CDate::IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(CDate::DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    // 29 February is the date that exists only in leap years, so its day number is -1 in the
    // others.
    EXPECT_EQ(CDate(c.year, 2, 29).DayNumber() != -1, c.leap) << c.year;
    // The difference leaves out one of the two end days, which is why a leap year of 366 days
    // gives 365.
    EXPECT_EQ(CDate(c.year, 12, 31) - CDate(c.year, 1, 1), c.leap ? 365 : 364) << c.year;
  }
  // A month outside 1..12 gives 0 days, so no day number within a month can be valid for it.
  EXPECT_EQ(CDate::DaysInMonth(1999, 0), 0);
  EXPECT_EQ(CDate::DaysInMonth(1999, 13), 0);
}

TEST(DateValue, DaysBeforeYearFollowsTheGregorianCount) {
  struct Case {
    int year;
    int32_t days;
  };
  // The days are 365 per full year before the given one, plus leap days. Before 101 that is 36500
  // + 25 - 1 = 36524, and before 401 it is 146000 + 100 - 4 + 1 = 146097. Adding the day number of
  // 1 January of year 1 gives 1721426 + 730119 = 2451545 for the start of 2000.
  const Case cases[] = {{1, 0}, {2, 365}, {5, 1461}, {101, 36524}, {401, 146097}, {2000, 730119}};
  for (const Case& c : cases) {
    EXPECT_EQ(CDate::DaysBeforeYear(c.year), c.days) << c.year;
  }
}

TEST(DateValue, ImpossiblePartsGiveTheInvalidDayNumber) {
  struct Case {
    int year, month, day;
  };
  const Case cases[] = {
      {1900, 2, 29}, {1999, 2, 29}, {1999, 4, 31}, {1999, 13, 1}, {1999, 0, 1},
      {1999, 1, 0},  {1999, -1, 5}, {1999, 3, 32}, {0, 1, 1},     {-5, 1, 1},
      {10000, 1, 1}, {20001, 1, 1},  // would read as 10 October 2000 if the text ran over 8 digits
  };
  for (const Case& c : cases) {
    // Wrong parts give -1 and not 0, which keeps an impossible date apart from one that was left
    // empty.
    EXPECT_EQ(CDate(c.year, c.month, c.day).DayNumber(), -1)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DateValue, FromText8Cases) {
  struct Case {
    const char* text;
    int32_t dayNumber;
  };
  // Three outcomes are possible: a day number, 0 for exactly eight blanks, and -1 for anything
  // else. Blanks mixed with digits, as in "1999 305", are an error and not a leading zero. Year 0
  // is refused too.
  const Case cases[] = {
      {"20000101", 2451545}, {"20000229", 2451604}, {"19000229", -1}, {"19990229", -1},
      {"19991301", -1},      {"19990001", -1},      {"19990100", -1}, {"19990431", -1},
      {"00000101", -1},      {"        ", 0},       {"1999 305", -1}, {" 9990305", -1},
      {"1999030a", -1},      {"-1990305", -1},      {"1999030", -1},  {"", -1},
      {"99991231", 5373484}, {"00010101", 1721426},
  };
  for (const Case& c : cases) {
    // Exactly-sized copies, so that reading past a short text would be caught.
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    EXPECT_EQ(CDate::FromText8(text.data()), c.dayNumber) << '"' << c.text << '"';
  }
  EXPECT_EQ(CDate::FromText8(nullptr), -1);
  // Only the first 8 characters count.
  EXPECT_EQ(CDate::FromText8("20000101xyz"), 2451545);
}

TEST(DateValue, ToText8WritesBlanksForDayNumbersThatAreNoDate) {
  // 1721425 and 5373485 lie one day outside the range from 1 January of year 1 to 31 December
  // 9999. The extreme integers would expose an overflow in the conversion.
  const int32_t cases[] = {0, -1, -2451545, 1721425, 5373485, INT32_MAX, INT32_MIN};
  for (const int32_t dayNumber : cases) {
    char text[9];
    // The filling makes an unwritten byte visible: all eight blanks and the terminator must
    // replace an 'x'.
    std::memset(text, 'x', sizeof text);
    CDate::ToText8(text, dayNumber);
    EXPECT_EQ(string_view(text, 9), string_view("        \0", 9)) << dayNumber;
  }
}

TEST(DateValue, PartsOfTheEmptyAndInvalidDateAreZero) {
  // 5373485 is stored as given, being positive and yet no date, so the getters have to check the
  // upper limit as well as the sign.
  for (const int32_t dayNumber : {0, -1, 5373485}) {
    const CDate date(dayNumber);
    EXPECT_EQ(date.GetYear(), 0) << dayNumber;
    EXPECT_EQ(date.GetMonth(), 0) << dayNumber;
    EXPECT_EQ(date.GetDay(), 0) << dayNumber;
    EXPECT_EQ(date.GetQuarter(), 0) << dayNumber;
  }
}

TEST(DateValue, ArithmeticAndComparison) {
  CDate date(1999, 12, 31);
  EXPECT_EQ(date + 1, CDate(2000, 1, 1));
  EXPECT_EQ(date - 365, CDate(1998, 12, 31));
  EXPECT_EQ(CDate(2000, 3, 1) - CDate(2000, 2, 28), 2);
  EXPECT_EQ(CDate(2000, 2, 28) - CDate(2000, 3, 1), -2);
  // From 31 December, 31 days lead to 31 January and 29 more to 29 February, which exists in 2000.
  date += 60;
  EXPECT_EQ(date, CDate(2000, 2, 29));
  date -= 29;
  EXPECT_EQ(date, CDate(2000, 1, 31));
  EXPECT_LT(CDate(1999, 3, 5), CDate(1999, 3, 6));
  EXPECT_GT(CDate(2000, 1, 1), CDate(1999, 12, 31));
  EXPECT_LE(CDate(1999, 3, 5), CDate(1999, 3, 5));
  EXPECT_NE(CDate(1999, 3, 5), CDate());
  // The order follows the day numbers: 0 for the empty date against 1721426 for the earliest real
  // one.
  EXPECT_LT(CDate(), CDate(1, 1, 1));  // the empty date sorts first
  date.SetDayNumber(2451545);
  EXPECT_EQ(date.DayNumber(), 2451545);
}

TEST(DateValue, BoundariesOfMonthQuarterAndYear) {
  struct Case {
    CDate date;
    CDate begMonth, endMonth, begQuarter, endQuarter, begYear, endYear;
  };
  // The rows cover a leap and an ordinary February, dates that are already a boundary, and months
  // from all positions in a quarter. The last row shows that an invalid date gives empty
  // boundaries, so -1 is not carried on.
  const Case cases[] = {
      {CDate(1999, 11, 15), CDate(1999, 11, 1), CDate(1999, 11, 30), CDate(1999, 10, 1),
       CDate(1999, 12, 31), CDate(1999, 1, 1), CDate(1999, 12, 31)},
      {CDate(2000, 2, 10), CDate(2000, 2, 1), CDate(2000, 2, 29), CDate(2000, 1, 1),
       CDate(2000, 3, 31), CDate(2000, 1, 1), CDate(2000, 12, 31)},
      {CDate(1999, 2, 28), CDate(1999, 2, 1), CDate(1999, 2, 28), CDate(1999, 1, 1),
       CDate(1999, 3, 31), CDate(1999, 1, 1), CDate(1999, 12, 31)},
      {CDate(2004, 4, 1), CDate(2004, 4, 1), CDate(2004, 4, 30), CDate(2004, 4, 1),
       CDate(2004, 6, 30), CDate(2004, 1, 1), CDate(2004, 12, 31)},
      {CDate(2004, 9, 30), CDate(2004, 9, 1), CDate(2004, 9, 30), CDate(2004, 7, 1),
       CDate(2004, 9, 30), CDate(2004, 1, 1), CDate(2004, 12, 31)},
      {CDate(), CDate(), CDate(), CDate(), CDate(), CDate(), CDate()},
      {CDate(-1), CDate(), CDate(), CDate(), CDate(), CDate(), CDate()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.DayNumber());
    EXPECT_EQ(c.date.BegOfMonth(), c.begMonth);
    EXPECT_EQ(c.date.EndOfMonth(), c.endMonth);
    EXPECT_EQ(c.date.BegOfQuarter(), c.begQuarter);
    EXPECT_EQ(c.date.EndOfQuarter(), c.endQuarter);
    EXPECT_EQ(c.date.BegOfYear(), c.begYear);
    EXPECT_EQ(c.date.EndOfYear(), c.endYear);
  }
}

TEST(DateValue, QuarterEndPlusOneDayStartsTheNextPeriod) {
  const CDate end = CDate(1999, 11, 15).EndOfQuarter();
  EXPECT_EQ(end, CDate(1999, 12, 31));
  EXPECT_STREQ(end.Format(CDate::DF_PERIOD), "19994");
  // Adding a day to the end of a period is enough to reach the next one, even over a year change:
  // 31 December 1999 becomes 1 January 2000 and the text goes from "19994" to "20001".
  EXPECT_STREQ((end + 1).Format(CDate::DF_PERIOD), "20001");
}

TEST(DateValue, TodayIsTheLocalDateOfTheSystemClock) {
  // The clock is read before Today is called. If midnight falls between the two, Today can only be
  // a day later, never earlier.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const CDate today = CDate::Today();
  // A run across midnight would see the next day; allow for it.
  const CDate expected(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_TRUE(today == expected || today == expected + 1) << today.Format(CDate::DF_DD_MM_YYYY);
  EXPECT_EQ(CDate::CurrentYear(), CDate::Today().GetYear());
}

TEST(DateFormat, AllTwelveFormatsOfADate) {
  struct Case {
    int code;
    string_view text;
  };
  const Case cases[] = {
      {1, "05.03.1999"},        {2, "05.03.99"},
      {3, "5 Марта 1999"_ansi}, {4, "5 Марта 1999 г."_ansi},
      {5, "Март"_ansi},         {6, "Март 1999"_ansi},
      {7, "Март 99"_ansi},      {8, "1 квартал 1999"_ansi},
      {9, "1 квартал 99"_ansi}, {10, "1999"},
      {11, "19990305"},         {12, "19991"},
  };
  const CDate date(1999, 3, 5);
  for (const Case& c : cases) {
    // The view points into the buffer of Format and is compared at once, before the next round
    // overwrites it.
    EXPECT_EQ(string_view(date.Format(c.code)), c.text) << "format " << c.code;
  }
}

TEST(DateFormat, TwoDigitYearsQuartersAndEarlyYearsKeepTheirWidths) {
  struct Case {
    CDate date;
    int code;
    string_view text;
  };
  // Short years are the last two digits with a leading zero, so 2005 gives "05". Full years are
  // filled to four digits, so year 87 gives "0087", which keeps formats 1, 11 and 12 at a fixed
  // width. The day in format 3 is not filled.
  const Case cases[] = {
      {CDate(2005, 12, 31), 2, "31.12.05"},
      {CDate(2005, 12, 31), 9, "4 квартал 05"_ansi},
      {CDate(2005, 12, 31), 7, "Декабрь 05"_ansi},
      {CDate(2005, 12, 31), 12, "20054"},
      {CDate(2005, 7, 1), 12, "20053"},
      {CDate(2005, 6, 30), 8, "2 квартал 2005"_ansi},
      {CDate(87, 3, 5), 1, "05.03.0087"},
      {CDate(87, 3, 5), 10, "0087"},
      {CDate(87, 3, 5), 11, "00870305"},
      {CDate(87, 3, 5), 12, "00871"},
      {CDate(2000, 10, 15), 3, "15 Октября 2000"_ansi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_view(c.date.Format(c.code)), c.text)
        << "format " << c.code << " of " << c.date.DayNumber();
  }
}

TEST(DateFormat, MonthNamesOfEveryMonth) {
  const string_view nominative[] = {
      "Январь"_ansi, "Февраль"_ansi, "Март"_ansi,     "Апрель"_ansi,  "Май"_ansi,    "Июнь"_ansi,
      "Июль"_ansi,   "Август"_ansi,  "Сентябрь"_ansi, "Октябрь"_ansi, "Ноябрь"_ansi, "Декабрь"_ansi,
  };
  const string_view genitive[] = {
      "Января"_ansi, "Февраля"_ansi, "Марта"_ansi,    "Апреля"_ansi,  "Мая"_ansi,    "Июня"_ansi,
      "Июля"_ansi,   "Августа"_ansi, "Сентября"_ansi, "Октября"_ansi, "Ноября"_ansi, "Декабря"_ansi,
  };
  // A month standing alone takes the nominative and a month after a day number the genitive, so
  // both halves of the name table are gone through.
  for (int month = 1; month <= 12; ++month) {
    const CDate date(2001, month, 9);
    EXPECT_EQ(string_view(date.Format(CDate::DF_MONTH)), nominative[month - 1]) << month;
    EXPECT_EQ(string_view(date.Format(CDate::DF_D_MONTH_YYYY)),
              "9 " + std::string(genitive[month - 1]) + " 2001")
        << month;
  }
}

TEST(DateFormat, EmptyAndInvalidDatesGiveTheEmptyTexts) {
  // The text for a code is at code - 1. Formats 1 and 2 keep their points between blanks and
  // format 11 gives eight blanks, so these three hold their width without a date. The others
  // become empty.
  const string_view emptyTexts[] = {"  .  .    ", "  .  .  ", "", "", "",         "",
                                    "",           "",         "", "", "        ", ""};
  for (const int32_t dayNumber : {0, -1, 5373485}) {
    const CDate date(dayNumber);
    for (int code = 1; code <= 12; ++code) {
      EXPECT_EQ(string_view(date.Format(code)), emptyTexts[code - 1])
          << "format " << code << " of " << dayNumber;
    }
  }
}

TEST(DateFormat, UnknownCodeLeavesTheSharedBufferAsItWas) {
  const CDate date(1999, 3, 5);
  const char* buffer = date.Format(CDate::DF_DD_MM_YYYY);
  for (const int code : {0, 13, -1, 100}) {
    // An unknown code returns the same pointer and writes nothing, so the caller sees the text of
    // the previous call. The date 1 January 2000 differs from the text in the buffer, so a write
    // would show.
    EXPECT_EQ(CDate(2000, 1, 1).Format(code), buffer) << code;
    EXPECT_STREQ(buffer, "05.03.1999") << code;
  }
  // Every call writes into the same buffer.
  EXPECT_EQ(CDate(2000, 1, 1).Format(CDate::DF_YYYY), buffer);
  EXPECT_STREQ(buffer, "2000");
}

// A caller's name table: 26 slots of 20 characters.
std::vector<char> NameTable(const std::vector<std::string>& names) {
  // The zero filling terminates a name shorter than its slot. A name of 20 or more characters
  // fills the slot without a terminator and does not reach into the next one. The names may number
  // 26 at most, since the table has no further slots.
  std::vector<char> table(CDate::kNameSlotCount * CDate::kNameSlotSize, '\0');
  for (size_t slot = 0; slot < names.size(); ++slot) {
    std::memcpy(&table[slot * CDate::kNameSlotSize], names[slot].data(),
                std::min<size_t>(names[slot].size(), CDate::kNameSlotSize));
  }
  return table;
}

TEST(DateFormat, CallersNameTable) {
  // The order matters because Format finds names by slot: twelve nominatives, twelve genitives,
  // the year abbreviation and the word for quarter. March is slot 2 when alone ("Mar") and slot 14
  // after a day ("mar.").
  std::vector<std::string> names;
  for (const char* month :
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {
    names.push_back(month);
  }
  for (const char* month : {"jan.", "feb.", "mar.", "apr.", "may.", "jun.", "jul.", "aug.", "sep.",
                            "oct.", "nov.", "dec."}) {
    names.push_back(month);
  }
  names.push_back("AD");
  names.push_back("qtr");
  const std::vector<char> table = NameTable(names);
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {3, "5 mar. 1999"}, {4, "5 mar. 1999 AD"}, {5, "Mar"},      {6, "Mar 1999"},
      {7, "Mar 99"},      {8, "1 qtr 1999"},     {9, "1 qtr 99"}, {1, "05.03.1999"},
  };
  const CDate date(1999, 3, 5);
  for (const Case& c : cases) {
    EXPECT_STREQ(date.Format(c.code, table.data()), c.text) << "format " << c.code;
  }
  // December is the last slot of each group, so an index that is one too high would show the first
  // genitive here and "AD" in the next check.
  EXPECT_STREQ(CDate(1999, 12, 1).Format(CDate::DF_MONTH, table.data()), "Dec");
  EXPECT_STREQ(CDate(1999, 12, 1).Format(CDate::DF_D_MONTH_YYYY, table.data()), "1 dec. 1999");
}

TEST(DateFormat, LongNamesAreCutToTheSlotAndTheTextTo39Characters) {
  // Slots filled to the brim without terminators: a name is at most 19 characters.
  const std::vector<char> table(CDate::kNameSlotCount * CDate::kNameSlotSize, 'N');
  const CDate date(1999, 3, 15);
  EXPECT_EQ(std::string(date.Format(CDate::DF_MONTH, table.data())), std::string(19, 'N'));
  // "15 " + 19 + " 1999 " + 19 = 47 characters, cut to 39.
  const std::string expected = ("15 " + std::string(19, 'N') + " 1999 " + std::string(19, 'N'));
  // The cut falls inside the last name: 3 + 19 + 6 characters come before it, so 11 of its 19
  // remain.
  EXPECT_EQ(std::string(date.Format(CDate::DF_D_MONTH_YYYY_G, table.data())),
            expected.substr(0, 39));
}

TEST(DateFormat, DefaultNameTableHasTheSlotLayout) {
  const char* names = CDate::DefaultNames();
  EXPECT_EQ(string_view(names), "Январь"_ansi);
  // The slot constants are slot numbers, so they are multiplied by the slot size to reach a name.
  EXPECT_EQ(string_view(names + CDate::kGenitiveSlot * CDate::kNameSlotSize), "Января"_ansi);
  EXPECT_EQ(string_view(names + CDate::kYearAbbrevSlot * CDate::kNameSlotSize), "г."_ansi);
  EXPECT_EQ(string_view(names + CDate::kQuarterSlot * CDate::kNameSlotSize), "квартал"_ansi);
  // Both calls return the one shared buffer: keep the first text apart.
  const std::string withTable = CDate(1999, 3, 5).Format(CDate::DF_D_MONTH_YYYY_G, names);
  EXPECT_EQ(withTable, "5 Марта 1999 г."_ansi);
  EXPECT_EQ(withTable, std::string(CDate(1999, 3, 5).Format(CDate::DF_D_MONTH_YYYY_G)));
}

// One call of Parse with its expected outcome. A window or base year of -1 stands for the process
// setting. The return value and the resulting date are separate expectations, because a failed
// call may either empty the date or leave it as it was.
struct ParseCase {
  int code;
  const char* text;
  int window;
  int baseYear;
  bool ok;
  CDate result;  // the date after the call; the start date is 5 March 1999
};

void CheckParse(const ParseCase& c) {
  // The date starts out filled, so a failure that empties it can be told from one that does not
  // touch it.
  CDate date(1999, 3, 5);
  std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);  // exactly sized
  const bool ok = date.Parse(c.code, text.data(), c.window, c.baseYear);
  EXPECT_EQ(ok, c.ok) << "code " << c.code << " text \"" << c.text << '"';
  EXPECT_EQ(date.DayNumber(), c.result.DayNumber())
      << "code " << c.code << " text \"" << c.text << '"';
}

const CDate kStart(1999, 3, 5);
const CDate kEmpty;

TEST_F(DateSettingsTest, ParseEveryCode) {
  // For code 2 let b be the last two digits of the base year. With base 1980 and window 40, year
  // 39 is 80 - 39 = 41 behind, more than the window, and moves on to 2039, while 40 is exactly 40
  // behind and stays 1940. A two-digit year above b drops a century if b - yy + 100 is below the
  // window. Leading blanks are skipped before the fixed positions are read, so " 5.03.1999" is one
  // character short and fails. Code 11 still takes eight blanks as the empty date.
  const ParseCase cases[] = {
      // code 1: dd.mm.yyyy, separators and the rest not examined
      {1, "01.01.2000", -1, -1, true, CDate(2000, 1, 1)},
      {1, "  05.03.1999", -1, -1, true, CDate(1999, 3, 5)},
      {1, "29/02-2000 and more", -1, -1, true, CDate(2000, 2, 29)},
      {1, "1.1.2000", -1, -1, false, kEmpty},
      {1, "29.02.1900", -1, -1, false, kEmpty},
      {1, "05.13.1999", -1, -1, false, kEmpty},
      {1, "05.03.19a9", -1, -1, false, kEmpty},
      {1, " 5.03.1999", -1, -1, false, kEmpty},
      {1, "05.03.0000", -1, -1, false, kEmpty},
      {1, "", -1, -1, false, kEmpty},
      {1, "          ", -1, -1, false, kEmpty},
      // code 2: dd.mm.yy with the century rule (program settings: base 1980, window 40)
      {2, "31.12.39", 40, 1980, true, CDate(2039, 12, 31)},
      {2, "01.01.40", 40, 1980, true, CDate(1940, 1, 1)},
      {2, "05.03.99", 40, 1980, true, CDate(1999, 3, 5)},
      {2, "05.03.00", 40, 1980, true, CDate(2000, 3, 5)},
      {2, "05.03.80", 40, 1980, true, CDate(1980, 3, 5)},
      {2, "05.03.39", 0, 1980, true, CDate(1939, 3, 5)},    // no window: the base's century
      {2, "05.03.39", 100, 1980, true, CDate(1939, 3, 5)},  // 100 or more means no window
      {2, "05.03.39", -7, 1980, true, CDate(1939, 3, 5)},
      {2, "05.03.75", 40, 2010, true, CDate(1975, 3, 5)},  // b - yy + 100 = 35 < 40
      {2, "05.03.60", 40, 2010, true, CDate(2060, 3, 5)},  // 50, not below the window
      {2, "05.03.70", 40, 2010, true, CDate(2070, 3, 5)},  // 40: on the window, not below
      {2, "05.03.71", 40, 2010, true, CDate(1971, 3, 5)},  // 39: just below
      {2, "05.03.05", 40, 2010, true, CDate(2005, 3, 5)},
      {2, "05.03.9", 40, 1980, false, kEmpty},
      {2, "05.03.9x", 40, 1980, false, kEmpty},
      {2, "30.02.00", 40, 1980, false, kEmpty},
      {2, "05.03.99", 40, 50, false, kEmpty},      // century 0
      {2, "05.03.99", 40, 989999, false, kEmpty},  // century 9899: year 989999
      {2, "05.03.50", 0, 99, false, kEmpty},       // century 0 again
      // code 10: the year
      {10, "1999", -1, -1, true, CDate(1999, 1, 1)},
      {10, "  2000xx", -1, -1, true, CDate(2000, 1, 1)},
      {10, "199", -1, -1, false, kEmpty},
      {10, "19x9", -1, -1, false, kEmpty},
      {10, "0000", -1, -1, false, kEmpty},
      // code 11: YYYYMMDD or 8 blanks
      {11, "19990305", -1, -1, true, CDate(1999, 3, 5)},
      {11, "  20000229", -1, -1, true, CDate(2000, 2, 29)},
      {11, "        ", -1, -1, true, kEmpty},
      {11, "1999030", -1, -1, false, kEmpty},
      {11, "19990230", -1, -1, false, kEmpty},
      {11, "1999 305", -1, -1, false, kEmpty},
      {11, "", -1, -1, false, kEmpty},
      {11, "   ", -1, -1, false, kEmpty},
      // code 12: year and quarter
      {12, "19993", -1, -1, true, CDate(1999, 7, 1)},
      {12, "19991", -1, -1, true, CDate(1999, 1, 1)},
      {12, "19992", -1, -1, true, CDate(1999, 4, 1)},
      {12, "19994", -1, -1, true, CDate(1999, 10, 1)},
      {12, "19990", -1, -1, false, kEmpty},
      {12, "19995", -1, -1, false, kEmpty},
      {12, "1999x", -1, -1, false, kEmpty},
      {12, "1999", -1, -1, false, kEmpty},
      {12, "19x91", -1, -1, false, kEmpty},
      // unreadable formats empty the date
      {3, "5 March 1999", -1, -1, false, kEmpty},
      {5, "Март", -1, -1, false, kEmpty},
      {6, "x", -1, -1, false, kEmpty},
      {7, "x", -1, -1, false, kEmpty},
      {8, "1 1999", -1, -1, false, kEmpty},
      {9, "x", -1, -1, false, kEmpty},
      // code 4 and unknown codes leave the date unchanged
      {4, "5 March 1999 AD", -1, -1, false, kStart},
      {0, "01.01.2000", -1, -1, false, kStart},
      {13, "01.01.2000", -1, -1, false, kStart},
      {-1, "01.01.2000", -1, -1, false, kStart},
  };
  for (const ParseCase& c : cases) {
    CheckParse(c);
  }
}

TEST_F(DateSettingsTest, ParseDefaultsToTheProcessSettings) {
  CDate::SetBaseYear(1980);
  CDate::SetCenturyWindow(40);
  // Each argument falls back by itself: in the last row the window comes from the settings and the
  // base year from the call. A window of 0 is a value and not a default; it switches the window
  // off, so "31.12.39" stays in 1939.
  const ParseCase cases[] = {
      {2, "31.12.39", -1, -1, true, CDate(2039, 12, 31)},
      {2, "01.01.40", -1, -1, true, CDate(1940, 1, 1)},
      {2, "01.01.40", 0, -1, true, CDate(1940, 1, 1)},
      {2, "31.12.39", 0, -1, true, CDate(1939, 12, 31)},
      {2, "31.12.39", -1, 2100, true, CDate(2139, 12, 31)},
  };
  for (const ParseCase& c : cases) {
    CheckParse(c);
  }
  CDate date;
  // Leaving both arguments out works like passing -1 for each.
  EXPECT_TRUE(date.Parse(CDate::DF_DD_MM_YY, "31.12.39"));
  EXPECT_EQ(date, CDate(2039, 12, 31));
}

TEST_F(DateSettingsTest, BaseYearZeroMeansTheCurrentYear) {
  const int current = CDate::CurrentYear();
  char text[16];
  std::snprintf(text, sizeof text, "05.03.%02d", current % 100);
  // Without a window the two digits stay in the century of the base year, so the result depends on
  // the base year alone.
  CDate::SetCenturyWindow(0);
  // The two settings take different paths to the same result: 0 is stored as it is and resolved
  // when a text is parsed, while -5 is already replaced when it is set.
  for (const int setting : {0, -5}) {  // a negative setting stores the current year
    CDate::SetBaseYear(setting);
    CDate date;
    ASSERT_TRUE(date.Parse(CDate::DF_DD_MM_YY, text)) << setting;
    EXPECT_EQ(date, CDate(current, 3, 5)) << setting;
  }
  CDate date;
  // A base year of 0 in the call means the current year as well, whatever the stored setting is.
  ASSERT_TRUE(date.Parse(CDate::DF_DD_MM_YY, text, 0, 0));
  EXPECT_EQ(date, CDate(current, 3, 5));
}

TEST_F(DateSettingsTest, SettingsStoreOnlyTheirRanges) {
  struct WindowCase {
    int given, stored;
  };
  // Values outside 0..99 are stored as 0, which means no window; they are not cut to the nearest
  // limit, so 100 does not become 99.
  for (const WindowCase c : {WindowCase{40, 40}, WindowCase{0, 0}, WindowCase{99, 99},
                             WindowCase{100, 0}, WindowCase{-1, 0}, WindowCase{-40, 0}}) {
    CDate::SetCenturyWindow(c.given);
    EXPECT_EQ(CDate::GetCenturyWindow(), c.stored) << c.given;
  }
  CDate::SetBaseYear(1980);
  EXPECT_EQ(CDate::GetBaseYear(), 1980);
  CDate::SetBaseYear(0);
  EXPECT_EQ(CDate::GetBaseYear(), 0);
  CDate::SetBaseYear(-1);
  EXPECT_EQ(CDate::GetBaseYear(), CDate::CurrentYear());
}

TEST(DateParse, NullTextFails) {
  CDate date(1999, 3, 5);
  EXPECT_FALSE(date.Parse(CDate::DF_DD_MM_YYYY, nullptr));
  // Null counts as unreadable text of a known format, so the former date is lost and not kept.
  EXPECT_TRUE(date.IsEmpty());
}

TEST(DateParse, FormattedTextsReadBack) {
  // Formats 1, 11 and 12 read back what Format wrote (12 gives the first day of the quarter).
  for (CDate date(1999, 12, 20); date < CDate(2001, 1, 10); date += 1) {
    CDate read;
    // Parse reads straight from the buffer of Format. That works because the text is used up
    // before the next call of Format writes over it.
    ASSERT_TRUE(read.Parse(CDate::DF_DD_MM_YYYY, date.Format(CDate::DF_DD_MM_YYYY)));
    ASSERT_EQ(read, date);
    ASSERT_TRUE(read.Parse(CDate::DF_YYYYMMDD, date.Format(CDate::DF_YYYYMMDD)));
    ASSERT_EQ(read, date);
    ASSERT_TRUE(read.Parse(CDate::DF_PERIOD, date.Format(CDate::DF_PERIOD)));
    ASSERT_EQ(read, date.BegOfQuarter());
    // The window and base year are passed so that the process settings have no influence. With
    // base 1980, 99 stays 1999, while 00 and 01 are 80 and 79 behind, above the window of 40, and
    // become 2000 and 2001.
    ASSERT_TRUE(read.Parse(CDate::DF_DD_MM_YY, date.Format(CDate::DF_DD_MM_YY), 40, 1980));
    ASSERT_EQ(read, date);
  }
  // The empty date's format 11 reads back as the empty date.
  CDate read(1999, 3, 5);
  // The call succeeds although no date results, so a caller who needs a real date has to ask
  // IsEmpty as well.
  EXPECT_TRUE(read.Parse(CDate::DF_YYYYMMDD, CDate().Format(CDate::DF_YYYYMMDD)));
  EXPECT_TRUE(read.IsEmpty());
}

}  // namespace
