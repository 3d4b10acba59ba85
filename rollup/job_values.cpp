/*
 * Turns the texts typed in the dialog into the values a roll-up works with. DeriveJobValues
 * combines the other functions; it converts the texts that go into records or lists to code page
 * 1251 first, so that one byte is one character when they are fitted or normalized. The roll-up
 * date must already be parsed, because the balance date and the opening text follow from it.
 */
#include "rollup/job_values.h"

#include <cstdint>
#include <limits>

#include "rollup/text_lists.h"
#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

constexpr int kCurrencyWidth = 3;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

CDate ParseRollUpDate(std::string_view text) {
  const std::string ansi = Utf8ToAnsi(text);
  CDate date;
  date.Parse(CDate::DF_DD_MM_YYYY, ansi.c_str());
  // The two-digit year is tried only when the four-digit form leaves the date empty.
  if (date.IsEmpty()) {
    date.Parse(CDate::DF_DD_MM_YY, ansi.c_str());
  }
  return date;
}

long ParseDivisor(std::string_view text) {
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) {
    return 0;
  }
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  // Clamping after each digit keeps the 64-bit product from overflowing, however long the text:
  // 99999999999 ends at 2147483647, or at -2147483647 after a minus sign. "12abc" gives 12.
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kLimit) {
      value = kLimit;
    }
  }
  return static_cast<long>(negative ? -value : value);
}

std::string OpeningBalanceText(CDate balanceDate) {
  // Named first: clang 14 crashes on the literal used directly as the
  // constructor's argument.
  constexpr std::string_view kOpening = "Авт. Входящий остаток на "_ansi;
  std::string text(kOpening);
  text += balanceDate.Format(CDate::DF_DD_MM_YY);
  return text;
}

JobValues DeriveJobValues(const WrapParams& params, CDate rollUpDate) {
  JobValues values;
  values.rollUpDate = rollUpDate;
  // For 01.01.2000 this is 31.12.1999.
  values.balanceDate = rollUpDate - 1;
  values.divisor = static_cast<long double>(ParseDivisor(params.DenRate));
  values.baseCurrency = FitText(Utf8ToAnsi(params.DenMainVal), kCurrencyWidth, TA_RIGHT);
  values.openingAccount = ParseAccountPair(Utf8ToAnsi(params.DenSch));
  values.differenceAccount = ParseAccountPair(Utf8ToAnsi(params.DenSchDelta));
  values.notDenominatedList = NormalizeList(Utf8ToAnsi(params.DenNotUseSchs));
  values.priceKindList = NormalizeList(Utf8ToAnsi(params.DenPrice));
  values.parameterList = NormalizeList(Utf8ToAnsi(params.DenParams));
  values.openingText = OpeningBalanceText(values.balanceDate);
  return values;
}
