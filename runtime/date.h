// CDate: the program's calendar date value.
//
// A CDate holds one signed 32-bit day number, the Julian Day Number of a date
// on the proleptic Gregorian calendar (1 January 2000 = 2451545). Consecutive
// days have consecutive numbers, so dates compare as integers and move by
// adding days. Day number 0 is the empty date; -1 is the invalid result of
// FromText8 and of construction from impossible parts (not a date).
//
// Supported years are 1 to 9999. Day numbers outside that range are treated
// as "no date": they format like the empty date, their parts are 0, and
// parts or texts outside the range are rejected with -1.
//
// Texts (month names, formatted dates) are code page 1251, one byte per
// character.
#ifndef ZEB_RUNTIME_DATE_H_
#define ZEB_RUNTIME_DATE_H_

#include <compare>
#include <cstdint>

class CDate {
 public:
  // The twelve text formats of Format (and, where readable, of Parse).
  // Examples for 5 March 1999.
  enum DateFormat : int {
    DF_DD_MM_YYYY = 1,      // 05.03.1999
    DF_DD_MM_YY = 2,        // 05.03.99
    DF_D_MONTH_YYYY = 3,    // 5 Марта 1999 (genitive month name)
    DF_D_MONTH_YYYY_G = 4,  // 5 Марта 1999 г.
    DF_MONTH = 5,           // Март (nominative month name)
    DF_MONTH_YYYY = 6,      // Март 1999
    DF_MONTH_YY = 7,        // Март 99
    DF_QUARTER_YYYY = 8,    // 1 квартал 1999
    DF_QUARTER_YY = 9,      // 1 квартал 99
    DF_YYYY = 10,           // 1999
    DF_YYYYMMDD = 11,       // 19990305 (the text of ToText8)
    DF_PERIOD = 12,         // 19991 (year and quarter: the period code of a quarter)
  };

  // Layout of a month-name table: 26 slots of 20 characters, each holding a
  // zero-terminated name of at most 19 characters.
  static constexpr int kNameSlotSize = 20;
  static constexpr int kNameSlotCount = 26;
  static constexpr int kNominativeSlot = 0;   // slots 0..11: "Январь".."Декабрь"
  static constexpr int kGenitiveSlot = 12;    // slots 12..23: "Января".."Декабря"
  static constexpr int kYearAbbrevSlot = 24;  // "г."
  static constexpr int kQuarterSlot = 25;     // "квартал"

  // Size of the shared result buffer of Format; texts are cut to one less.
  static constexpr int kFormatBufferSize = 40;

  // Day number of 31 December of year 0: day number = this + days since then.
  static constexpr int32_t kDayNumberOfYearZeroEnd = 1721425;

  // The empty date.
  CDate() = default;
  explicit CDate(int32_t dayNumber) : m_nDayNumber(dayNumber) {}
  // The date with these parts; day number -1 when they do not form a valid
  // date of years 1 to 9999.
  CDate(int year, int month, int day);

  int32_t DayNumber() const { return m_nDayNumber; }
  void SetDayNumber(int32_t dayNumber) { m_nDayNumber = dayNumber; }
  bool IsEmpty() const { return m_nDayNumber == 0; }

  friend bool operator==(const CDate&, const CDate&) = default;
  friend auto operator<=>(const CDate&, const CDate&) = default;

  // Moving by days is plain arithmetic on the day number (also for the
  // empty date: callers move real dates only).
  CDate operator+(int32_t days) const;
  CDate operator-(int32_t days) const;
  int32_t operator-(const CDate& other) const;
  CDate& operator+=(int32_t days);
  CDate& operator-=(int32_t days);

  // Today's date from the local time of the system clock.
  static CDate Today();

  // Parts of the date; all 0 for the empty date (and for any day number
  // outside years 1 to 9999).
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  // 1 to 4 by the month; 0 for the empty date.
  int GetQuarter() const;

  // Boundaries of the date's month, quarter and year; each gives the empty
  // date for the empty date.
  CDate BegOfMonth() const;
  CDate EndOfMonth() const;
  CDate BegOfQuarter() const;
  CDate EndOfQuarter() const;
  CDate BegOfYear() const;
  CDate EndOfYear() const;

  // Text of the date in format `code` (DateFormat), with the built-in
  // Russian month names or the caller's table of the same layout
  // (kNameSlotCount slots of kNameSlotSize characters). Writes into one
  // process-wide buffer of kFormatBufferSize characters and returns it; the
  // text stays valid until the next call. An unknown code leaves the buffer
  // as it was. Not thread-safe (one buffer for the process).
  const char* Format(int code, const char* names = nullptr) const;

  // Reads the date from `text` in format `code`; on success stores it and
  // returns true. Leading blanks are skipped. Readable codes are 1, 2, 10, 11
  // and 12; on their failure, and for the unreadable codes 3, 5-9, the date
  // becomes empty. Code 4 and codes outside 1..12 fail and leave the date
  // unchanged. For two-digit years (code 2): `window` -1 means the century-
  // window setting and 100 or more means 0; `baseYear` -1 means the base-year
  // setting and 0 means the current year.
  bool Parse(int code, const char* text, int window = -1, int baseYear = -1);

  // Two-digit-year settings shared by the whole process (both 0 at start).
  // The window is stored when 0..99, otherwise 0 is stored.
  static void SetCenturyWindow(int window);
  static int GetCenturyWindow();
  // Stores the base year, or the current year when `year` is negative; a
  // stored 0 means "the current year" when a date is parsed.
  static void SetBaseYear(int year);
  static int GetBaseYear();
  static int CurrentYear();

  // Writes the 8 characters YYYYMMDD of the date and a terminating zero
  // (callers pass a buffer of at least 9 bytes); 8 blanks when the day number
  // is not a date of years 1 to 9999 (0, negative, or too large).
  static void ToText8(char* buffer, int32_t dayNumber);
  // Day number of an 8-character YYYYMMDD text: 0 when the 8 characters are
  // blanks, -1 when one of them is not a digit (reading stops at a
  // terminating zero, which counts as a non-digit), or when year, month and
  // day do not form a valid date of years 1 to 9999. A null text gives -1.
  static int32_t FromText8(const char* text);
  // Days from 31 December of year 0 to 31 December of year-1.
  static int32_t DaysBeforeYear(int year);

  // Calendar helpers.
  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

  // The built-in month-name table (code page 1251).
  static const char* DefaultNames();

 private:
  int32_t m_nDayNumber = 0;
};

#endif  // ZEB_RUNTIME_DATE_H_
