/*
 * These tests let a roll-up stop early over a bad divisor text, a directory without a base,
 * missing write access or unusable accounts. Each check shows one message for the first fault it
 * meets and returns false, so the caller has nothing more to report. The divisor and directory
 * checks use only text and the file system, while CheckAccounts searches the chart and so needs
 * the base open.
 */
#include "rollup/job_checks.h"

#include <unistd.h>

#include <cstdint>
#include <limits>

#include "rollup/chart_lookup.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"
#include "xbase/file_names.h"

namespace {

constexpr std::string_view kBadDivisor = "Неверно указан делитель!";
constexpr std::string_view kNoBase = "Не обнаружена информационная база в каталоге ";
constexpr std::string_view kNoOpeningAccount = "Не указан счет для проводок входящих остатков!";
constexpr std::string_view kNoDifferenceAccount = "Не указан счет для списания разницы остатков!";
constexpr std::string_view kNotInChartPrefix = "Счет ";
constexpr std::string_view kNotInChartSuffix = " отсутствует в плане счетов!";

// The files without which a directory holds no base: opening it would
// create them empty, and the roll-up would report success over nothing.
constexpr const char* kBaseFiles[] = {"ZEBOPER.DBF", "ZEBSYS0.DBF", "ZEBACC.DBF"};

// The files of the existing base that every run writes: the system record
// (its run counter) in place, the work tables and their indexes as new
// files in the directory.
constexpr const char* kWrittenFiles[] = {"ZEBSYS0.DBF", "zebwrap.dbf", "zebwrap.cdx", "ZEBENTR.DBF",
                                         "ZEBENTR.CDX"};
constexpr std::string_view kCannotWrite = "Нет возможности записать в ";
constexpr std::string_view kMustWrite =
    "Свертка записывает в каталог существующей информационной базы свои рабочие таблицы "
    "(zebwrap.dbf, ZEBENTR.DBF) и счетчик запусков (ZEBSYS0.DBF)!";

bool IsBlankCharacter(char c) {
  return c == ' ' || c == '\t';
}

// The account as the user typed it, "60.1" (UTF-8).
std::string AccountText(const AccountPair& pair) {
  // Both parts are trimmed before the conversion, and a blank subaccount leaves out the point, so
  // account "60" alone is shown as "60".
  std::string text = TrimText(pair.account);
  const std::string subaccount = TrimText(pair.subaccount);
  if (!subaccount.empty()) {
    text += "." + subaccount;
  }
  return AnsiToUtf8(text);
}

bool CheckInChart(JobUi& ui, ChartLookup& chart, const AccountPair& pair,
                  std::string_view whenBlank) {
  // Blank is tested first, so that an account left out gets its own message instead of one that
  // names an empty account.
  if (pair.IsBlank()) {
    ui.MessageBox(whenBlank);
    return false;
  }
  if (!chart.Find(pair.account.c_str(), pair.subaccount.c_str()).found) {
    ui.MessageBox(std::string(kNotInChartPrefix) + AccountText(pair) +
                  std::string(kNotInChartSuffix));
    return false;
  }
  return true;
}

}  // namespace

bool IsDivisorText(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankCharacter(text[begin])) {
    ++begin;
  }
  while (end > begin && IsBlankCharacter(text[end - 1])) {
    --end;
  }
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  // Only digits may stand between the outer blanks, so "1 000" and "-5" are refused. A blank text
  // never enters the loop and passes.
  for (size_t at = begin; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') {
      return false;
    }
    value = value * 10 + (text[at] - '0');
    // Testing after each digit keeps the value within 2147483647 before the next multiplication,
    // so even a very long text cannot overflow 64 bits. "2147483648" is refused at its last digit.
    if (value > kLimit) {
      return false;
    }
  }
  return true;
}

bool CheckDivisor(JobUi& ui, std::string_view text) {
  if (IsDivisorText(text)) {
    return true;
  }
  ui.MessageBox(kBadDivisor);
  return false;
}

bool CheckHoldsBase(JobUi& ui, const std::string& directory) {
  for (const char* name : kBaseFiles) {
    if (!xbase::FindNameIgnoringCase(directory, name)) {
      ui.MessageBox(std::string(kNoBase) + directory);
      return false;
    }
  }
  return true;
}

bool CheckExistingBaseWritable(JobUi& ui, const std::string& directory) {
  std::string refused;
  if (::access(directory.c_str(), W_OK) != 0) {
    refused = directory;
  }
  for (const char* name : kWrittenFiles) {
    if (!refused.empty()) {
      break;
    }
    const auto found = xbase::FindNameIgnoringCase(directory, name);
    // A file that does not exist yet passes, since creating it depends on the directory tested
    // above. The path uses the name found on disk, whose case may differ from the listed one.
    if (found && ::access((directory + "/" + *found).c_str(), W_OK) != 0) {
      refused = directory + "/" + *found;
    }
  }
  if (refused.empty()) {
    return true;
  }
  ui.MessageBox(std::string(kCannotWrite) + refused + "\n" + std::string(kMustWrite));
  return false;
}

bool CheckAccounts(RollUpJob& job) {
  ChartLookup chart(nullptr);
  if (!CheckInChart(job.ui, chart, job.values.openingAccount, kNoOpeningAccount)) {
    return false;
  }
  // A divisor of 0 ends the check here, so a blank or unknown difference account is then accepted.
  return job.values.divisor == 0 ||
         CheckInChart(job.ui, chart, job.values.differenceAccount, kNoDifferenceAccount);
}
