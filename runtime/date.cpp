/*
 * Represents a calendar date as one day number and converts it to and from parts and texts.
 * ToParts and FromParts are the core pair: the getters and the period bounds split the number,
 * adjust the parts and rebuild it. Format goes from parts to text, while Parse first rearranges
 * its input into YYYYMMDD form and leaves the digit and calendar checks to FromText8. In these
 * conversions 0 stands for a blank date and -1 for an invalid one. Two-digit years also depend on
 * a century window and base year shared by the whole process.
 */
#include "runtime/date.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "runtime/ansi_literal.h"

namespace {

// The order is fixed: NameAt finds a name by slot number, and months count from the first slot of
// their group.
constexpr std::string_view kBuiltInNames[CDate::kNameSlotCount] = {
    "Январь"_ansi, "Февраль"_ansi, "Март"_ansi,     "Апрель"_ansi,  "Май"_ansi,    "Июнь"_ansi,
    "Июль"_ansi,   "Август"_ansi,  "Сентябрь"_ansi, "Октябрь"_ansi, "Ноябрь"_ansi, "Декабрь"_ansi,
    "Января"_ansi, "Февраля"_ansi, "Марта"_ansi,    "Апреля"_ansi,  "Мая"_ansi,    "Июня"_ansi,
    "Июля"_ansi,   "Августа"_ansi, "Сентября"_ansi, "Октября"_ansi, "Ноября"_ansi, "Декабря"_ansi,
    "г."_ansi,     "квартал"_ansi,
};

constexpr size_t kNameTableSize = CDate::kNameSlotCount * CDate::kNameSlotSize;

// The built-in names laid out in slots, as a caller's table would be.
constexpr std::array<char, kNameTableSize> kBuiltInNameTable = [] {
  std::array<char, kNameTableSize> table{};
  for (int slot = 0; slot < CDate::kNameSlotCount; ++slot) {
    const std::string_view name = kBuiltInNames[slot];
    // The bound keeps the last byte of each slot zero, so a longer name would be cut but still
    // terminated.
    for (size_t i = 0; i < name.size() && i + 1 < CDate::kNameSlotSize; ++i) {
      table[slot * CDate::kNameSlotSize + i] = name[i];
    }
  }
  return table;
}();

// Days before each month in a non-leap year, and the year's length.
constexpr int kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Two-digit-year settings (see SetCenturyWindow, SetBaseYear).
std::atomic<int> g_centuryWindow{0};
// Zero means the current year, looked up each time a two-digit year is read.
std::atomic<int> g_baseYear{0};

// The shared result buffer of Format.
char g_formatBuffer[CDate::kFormatBufferSize] = {};

// Days in all years before `year` by the Gregorian leap rule: year 1 gives 0, year 5 gives 4 * 365
// + 1 = 1461.
constexpr int32_t DaysBefore(int year) {
  const int64_t y = static_cast<int64_t>(year) - 1;
  return static_cast<int32_t>(y * 365 + y / 4 - y / 100 + y / 400);
}

constexpr bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int YearLength(int year) {
  return IsLeap(year) ? 366 : 365;
}

// Days before `month` (1..12) of `year`.
constexpr int DaysBeforeMonthOf(int year, int month) {
  return kDaysBeforeMonth[month - 1] + (month > 2 && IsLeap(year) ? 1 : 0);
}

// The 1 is there because days count from 1: 1 January of year 1 is day 1 after the offset.
constexpr int32_t kFirstDayNumber = DaysBefore(kFirstYear) + 1 + CDate::kDayNumberOfYearZeroEnd;
constexpr int32_t kLastDayNumber =
    DaysBefore(kLastYear) + YearLength(kLastYear) + CDate::kDayNumberOfYearZeroEnd;

struct DateParts {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Parts of a day number; nothing when it is not a date of years 1 to 9999.
std::optional<DateParts> ToParts(int32_t dayNumber) {
  if (dayNumber < kFirstDayNumber || dayNumber > kLastDayNumber) {
    return std::nullopt;
  }
  const int32_t n = dayNumber - CDate::kDayNumberOfYearZeroEnd;
  // Estimate the year from the 146,097 days of 400 years, then correct it
  // by at most one either way.
  int year = static_cast<int>(int64_t{n} * 400 / 146097) + 1;
  int32_t dayOfYear = n - DaysBefore(year);
  // With n = 146097 the estimate is year 401, whose day of year comes out as 0; stepping back
  // gives day 366 of year 400, its 31 December.
  if (dayOfYear <= 0) {
    --year;
    dayOfYear = n - DaysBefore(year);
  }
  if (dayOfYear > YearLength(year)) {
    dayOfYear -= YearLength(year);
    ++year;
  }
  // No month is longer than 31 days: the estimate is never past the month.
  int month = static_cast<int>((dayOfYear - 1) / 31) + 1;
  // Day 60 starts at month 2. In a common year 59 days precede March, so it moves on to 1 March;
  // in a leap year 60 do, and it stays 29 February.
  while (month < 12 && DaysBeforeMonthOf(year, month + 1) < dayOfYear) {
    ++month;
  }
  return DateParts{year, month, static_cast<int>(dayOfYear - DaysBeforeMonthOf(year, month))};
}

// The inverse of ToParts. The month is checked before DaysInMonth is asked, and a date not in the
// calendar gives -1, distinct from the blank date's 0.
int32_t FromParts(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > CDate::DaysInMonth(year, month)) {
    return -1;
  }
  return DaysBefore(year) + DaysBeforeMonthOf(year, month) + day + CDate::kDayNumberOfYearZeroEnd;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Does no checking: the characters must already be known to be digits.
int DigitsValue(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Fills from the last place backwards, so short values get leading zeros: 5 in two places is "05".
// No terminating zero is written; callers add or already have one.
void WriteDigits(char* out, int value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// True when the zero-terminated text has at least `count` characters.
bool HasLength(const char* text, size_t count) {
  // strnlen stops at the terminator or at `count`, so a short text is not read beyond its end.
  return strnlen(text, count) >= count;
}

// A name of the table: slot `slot`, at most kNameSlotSize - 1 characters.
std::string_view NameAt(const char* names, int slot) {
  const char* start = names + slot * CDate::kNameSlotSize;
  // The limit also bounds a name that fills its slot with no terminator, which would otherwise run
  // into the next slot.
  return {start, strnlen(start, CDate::kNameSlotSize - 1)};
}

int QuarterOf(int month) {
  return (month - 1) / 3 + 1;
}

// Text of the empty date in format `code` (1..12).
const char* EmptyText(int code) {
  switch (code) {
    case CDate::DF_DD_MM_YYYY:
      return "  .  .    ";
    case CDate::DF_DD_MM_YY:
      return "  .  .  ";
    case CDate::DF_YYYYMMDD:
      return "        ";
    default:
      return "";
  }
}

void FormatParts(int code, const DateParts& p, const char* names, char* out, size_t size) {
  const std::string_view nominative = NameAt(names, CDate::kNominativeSlot + p.month - 1);
  const std::string_view genitive = NameAt(names, CDate::kGenitiveSlot + p.month - 1);
  const std::string_view yearAbbrev = NameAt(names, CDate::kYearAbbrevSlot);
  const std::string_view quarterWord = NameAt(names, CDate::kQuarterSlot);
  const int quarter = QuarterOf(p.month);
  // The "%.*s" precision must be an int, and it is needed because a view carries its length rather
  // than relying on a terminator.
  const auto len = [](std::string_view s) { return static_cast<int>(s.size()); };
  switch (code) {
    case CDate::DF_DD_MM_YYYY:
      std::snprintf(out, size, "%02d.%02d.%04d", p.day, p.month, p.year);
      break;
    case CDate::DF_DD_MM_YY:
      std::snprintf(out, size, "%02d.%02d.%02d", p.day, p.month, p.year % 100);
      break;
    case CDate::DF_D_MONTH_YYYY:
      std::snprintf(out, size, "%d %.*s %04d", p.day, len(genitive), genitive.data(), p.year);
      break;
    case CDate::DF_D_MONTH_YYYY_G:
      std::snprintf(out, size, "%d %.*s %04d %.*s", p.day, len(genitive), genitive.data(), p.year,
                    len(yearAbbrev), yearAbbrev.data());
      break;
    case CDate::DF_MONTH:
      std::snprintf(out, size, "%.*s", len(nominative), nominative.data());
      break;
    case CDate::DF_MONTH_YYYY:
      std::snprintf(out, size, "%.*s %04d", len(nominative), nominative.data(), p.year);
      break;
    case CDate::DF_MONTH_YY:
      std::snprintf(out, size, "%.*s %02d", len(nominative), nominative.data(), p.year % 100);
      break;
    case CDate::DF_QUARTER_YYYY:
      std::snprintf(out, size, "%d %.*s %04d", quarter, len(quarterWord), quarterWord.data(),
                    p.year);
      break;
    case CDate::DF_QUARTER_YY:
      std::snprintf(out, size, "%d %.*s %02d", quarter, len(quarterWord), quarterWord.data(),
                    p.year % 100);
      break;
    case CDate::DF_YYYY:
      std::snprintf(out, size, "%04d", p.year);
      break;
    case CDate::DF_YYYYMMDD:
      // These fields are written directly, without regard to `size`, so `out` needs at least nine
      // bytes.
      WriteDigits(out, p.year, 4);
      WriteDigits(out + 4, p.month, 2);
      WriteDigits(out + 6, p.day, 2);
      out[8] = '\0';
      break;
    case CDate::DF_PERIOD:
      // The quarter follows the year as a single digit: May 2024 gives "20242", the form
      // AssembleText8 reads back.
      std::snprintf(out, size, "%04d%d", p.year, quarter);
      break;
  }
}

// The century of a two-digit year `yy` by the base year and the window;
// nothing when the base year's century is outside 1..9899.
std::optional<int> CenturyOf(int yy, int window, int baseYear) {
  // Here and for the base year, -1 means the process-wide setting. A window outside 1..99 ends up
  // as 0, which keeps the base year's own century.
  int w = window == -1 ? CDate::GetCenturyWindow() : window;
  if (w < 0 || w >= 100) {
    w = 0;
  }
  int base = baseYear == -1 ? CDate::GetBaseYear() : baseYear;
  if (base <= 0) {
    base = CDate::CurrentYear();
  }
  const int century = base / 100;
  const int b = base % 100;
  if (century < 1 || century > 9899) {
    return std::nullopt;
  }
  if (w > 0) {
    // The year lies too far behind the base, so it moves a century ahead: base 1998, window 50,
    // year 05 gives 93 > 50 and so 2005.
    if (yy < b && b - yy > w) {
      return century + 1;
    }
    // The opposite case: base 2024, window 50, year 98 gives 24 - 98 + 100 = 26, under 50, and so
    // 1998.
    if (yy > b && b - yy + 100 < w) {
      return century - 1;
    }
  }
  return century;
}

// The 8-character YYYYMMDD text of a date read in a readable format; nothing
// when the text does not meet the format's requirements. `text` has its
// leading blanks skipped.
std::optional<std::array<char, 9>> AssembleText8(int code, const char* text, int window,
                                                 int baseYear) {
  std::array<char, 9> t8{};
  switch (code) {
    case CDate::DF_DD_MM_YYYY:
      if (!HasLength(text, 10)) {
        return std::nullopt;
      }
      // The parts are taken by position and reordered. The separators are not examined, and digits
      // are checked later by FromText8.
      std::memcpy(&t8[0], text + 6, 4);
      std::memcpy(&t8[4], text + 3, 2);
      std::memcpy(&t8[6], text, 2);
      return t8;
    case CDate::DF_DD_MM_YY: {
      // The year digits are checked here already because DigitsValue computes with them before
      // FromText8 sees the text.
      if (!HasLength(text, 8) || !IsDigit(text[6]) || !IsDigit(text[7])) {
        return std::nullopt;
      }
      const int yy = DigitsValue(text + 6, 2);
      const std::optional<int> century = CenturyOf(yy, window, baseYear);
      if (!century) {
        return std::nullopt;
      }
      const int year = *century * 100 + yy;
      if (year < kFirstYear || year > kLastYear) {
        return std::nullopt;
      }
      WriteDigits(&t8[0], year, 4);
      std::memcpy(&t8[4], text + 3, 2);
      std::memcpy(&t8[6], text, 2);
      return t8;
    }
    case CDate::DF_YYYY:
      if (!HasLength(text, 4)) {
        return std::nullopt;
      }
      std::memcpy(&t8[0], text, 4);
      // A year alone stands for its 1 January.
      std::memcpy(&t8[4], "0101", 4);
      return t8;
    case CDate::DF_YYYYMMDD:
      if (!HasLength(text, 8)) {
        return std::nullopt;
      }
      std::memcpy(&t8[0], text, 8);
      return t8;
    case CDate::DF_PERIOD: {
      if (!HasLength(text, 5) || text[4] < '1' || text[4] > '4') {
        return std::nullopt;
      }
      std::memcpy(&t8[0], text, 4);
      // The quarter becomes its first month: '3' gives 2 * 3 + 1 = 7, so "20243" reads as
      // "20240701".
      WriteDigits(&t8[4], (text[4] - '1') * 3 + 1, 2);
      std::memcpy(&t8[6], "01", 2);
      return t8;
    }
    default:
      return std::nullopt;
  }
}

bool StartsWithBlanks(const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (text[i] != ' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

// Parts that form no date leave the day number at -1, for which the getters return 0.
CDate::CDate(int year, int month, int day) : m_nDayNumber(FromParts(year, month, day)) {}

CDate CDate::operator+(int32_t days) const {
  // The sum is made in 64 bits because signed overflow in 32 bits is undefined.
  return CDate(static_cast<int32_t>(static_cast<int64_t>(m_nDayNumber) + days));
}

CDate CDate::operator-(int32_t days) const {
  return CDate(static_cast<int32_t>(static_cast<int64_t>(m_nDayNumber) - days));
}

int32_t CDate::operator-(const CDate& other) const {
  return static_cast<int32_t>(static_cast<int64_t>(m_nDayNumber) - other.m_nDayNumber);
}

CDate& CDate::operator+=(int32_t days) {
  return *this = *this + days;
}

CDate& CDate::operator-=(int32_t days) {
  return *this = *this - days;
}

CDate CDate::Today() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local structure, so threads do not share a static result. Its years
  // count from 1900 and its months from 0.
  std::tm local{};
  localtime_r(&now, &local);
  return CDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int CDate::GetYear() const {
  const auto parts = ToParts(m_nDayNumber);
  return parts ? parts->year : 0;
}

int CDate::GetMonth() const {
  const auto parts = ToParts(m_nDayNumber);
  return parts ? parts->month : 0;
}

int CDate::GetDay() const {
  const auto parts = ToParts(m_nDayNumber);
  return parts ? parts->day : 0;
}

int CDate::GetQuarter() const {
  const auto parts = ToParts(m_nDayNumber);
  return parts ? QuarterOf(parts->month) : 0;
}

CDate CDate::BegOfMonth() const {
  const auto p = ToParts(m_nDayNumber);
  return p ? CDate(p->year, p->month, 1) : CDate();
}

CDate CDate::EndOfMonth() const {
  const auto p = ToParts(m_nDayNumber);
  // The length depends on the year, so February ends on the 29th in leap years.
  return p ? CDate(p->year, p->month, DaysInMonth(p->year, p->month)) : CDate();
}

CDate CDate::BegOfQuarter() const {
  const auto p = ToParts(m_nDayNumber);
  // August is in quarter 3, which begins in month (3 - 1) * 3 + 1 = 7.
  return p ? CDate(p->year, (QuarterOf(p->month) - 1) * 3 + 1, 1) : CDate();
}

CDate CDate::EndOfQuarter() const {
  const auto p = ToParts(m_nDayNumber);
  if (!p) {
    return CDate();
  }
  const int lastMonth = QuarterOf(p->month) * 3;
  return CDate(p->year, lastMonth, DaysInMonth(p->year, lastMonth));
}

CDate CDate::BegOfYear() const {
  const auto p = ToParts(m_nDayNumber);
  return p ? CDate(p->year, 1, 1) : CDate();
}

CDate CDate::EndOfYear() const {
  const auto p = ToParts(m_nDayNumber);
  return p ? CDate(p->year, 12, 31) : CDate();
}

// The result points into the one shared buffer and holds only until the next call; copy it before
// formatting a second date.
const char* CDate::Format(int code, const char* names) const {
  if (code < DF_DD_MM_YYYY || code > DF_PERIOD) {
    return g_formatBuffer;
  }
  const auto parts = ToParts(m_nDayNumber);
  if (!parts) {
    std::snprintf(g_formatBuffer, sizeof g_formatBuffer, "%s", EmptyText(code));
    return g_formatBuffer;
  }
  FormatParts(code, *parts, names ? names : DefaultNames(), g_formatBuffer, sizeof g_formatBuffer);
  return g_formatBuffer;
}

bool CDate::Parse(int code, const char* text, int window, int baseYear) {
  // A code that cannot be parsed leaves the date unchanged, whereas the failures further down
  // reset it to 0.
  if (code < DF_DD_MM_YYYY || code > DF_PERIOD || code == DF_D_MONTH_YYYY_G) {
    return false;
  }
  if (text == nullptr) {
    m_nDayNumber = 0;
    return false;
  }
  // Must come before the blanks are skipped, which would leave nothing to recognize. Only this
  // format accepts a blank text as a successful empty date.
  if (code == DF_YYYYMMDD && StartsWithBlanks(text, 8)) {
    m_nDayNumber = 0;
    return true;
  }
  while (*text == ' ') {
    ++text;
  }
  const auto text8 = AssembleText8(code, text, window, baseYear);
  const int32_t dayNumber = text8 ? FromText8(text8->data()) : -1;
  if (dayNumber <= 0) {
    m_nDayNumber = 0;
    return false;
  }
  m_nDayNumber = dayNumber;
  return true;
}

void CDate::SetCenturyWindow(int window) {
  // Values out of range turn the window off rather than being clamped.
  g_centuryWindow = (window >= 0 && window <= 99) ? window : 0;
}

int CDate::GetCenturyWindow() {
  return g_centuryWindow;
}

void CDate::SetBaseYear(int year) {
  // A negative argument fixes today's year for good, while 0 is stored as it is and keeps
  // following the calendar.
  g_baseYear = year < 0 ? CurrentYear() : year;
}

int CDate::GetBaseYear() {
  return g_baseYear;
}

int CDate::CurrentYear() {
  return Today().GetYear();
}

// `buffer` must hold nine bytes. A number that is no date becomes eight blanks, which FromText8
// reads as 0.
void CDate::ToText8(char* buffer, int32_t dayNumber) {
  const auto parts = ToParts(dayNumber);
  if (!parts) {
    std::memcpy(buffer, "        ", 8);
  } else {
    WriteDigits(buffer, parts->year, 4);
    WriteDigits(buffer + 4, parts->month, 2);
    WriteDigits(buffer + 6, parts->day, 2);
  }
  buffer[8] = '\0';
}

int32_t CDate::FromText8(const char* text) {
  if (text == nullptr) {
    return -1;
  }
  int blanks = 0;
  for (int i = 0; i < 8; ++i) {
    if (text[i] == ' ') {
      ++blanks;
    } else if (!IsDigit(text[i])) {
      return -1;  // also stops at a terminating zero
    }
  }
  if (blanks == 8) {
    return 0;
  }
  // Blanks mixed with digits, as in "2024  01", are invalid; only a text of eight blanks counts as
  // empty.
  if (blanks > 0) {
    return -1;
  }
  return FromParts(DigitsValue(text, 4), DigitsValue(text + 4, 2), DigitsValue(text + 6, 2));
}

int32_t CDate::DaysBeforeYear(int year) {
  return DaysBefore(year);
}

bool CDate::IsLeapYear(int year) {
  return IsLeap(year);
}

int CDate::DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) {
    return 0;
  }
  // The 13th table entry serves December: 365 - 334 = 31. The comparison adds 1 for a leap
  // February.
  return kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1] + (month == 2 && IsLeap(year));
}

const char* CDate::DefaultNames() {
  return kBuiltInNameTable.data();
}
