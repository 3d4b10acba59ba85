/*
 * Two passes over the open base divide stored money by the job's divisor: one over the prices of
 * subconto records, the other over parameter constants whose values are held as text. Each pass
 * walks its table from first to last under its own freezer, counts every record for the progress
 * line and writes back only the records its list selects. Text values are parsed, divided, rounded
 * and formatted again.
 */
#include "rollup/denomination.h"

#include <cstdlib>

#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/subconto_record.h"
#include "model/sys_records.h"
#include "model/table_numbers.h"
#include "rollup/pass_freezer.h"
#include "rollup/progress_text.h"
#include "rollup/round_amount.h"
#include "rollup/subconto_code.h"
#include "rollup/text_lists.h"
#include "rollup/value_text.h"
#include "runtime/text_format.h"

namespace {

constexpr std::string_view kPrices = "Пересчет цен субконто: ";
constexpr std::string_view kParameters = "Пересчет параметров субконто: ";
// The settings flag that keeps amounts in whole units.
constexpr int kWholeAmountsFlag = 1;

// Characters `first` to `last` (from 1) of a text, as far as it has them.
std::string Characters(const std::string& text, size_t first, size_t last) {
  // A text that ends before the range gives an empty result, since substr would throw on a start
  // beyond the end. With 28 characters, a request for 27 to 30 yields the last two.
  if (text.size() < first) {
    return std::string();
  }
  return text.substr(first - 1, last - first + 1);
}

bool WholeAmounts() {
  return g_pSysRec1 != nullptr && g_pSysRec1->m_flags[kWholeAmountsFlag];
}

}  // namespace

// The commas at both ends let a plain substring search match whole entries only: ",10.5," is not
// found inside ",10.55,". The list therefore needs a comma before its first entry and after its
// last.
std::string ParameterEntry(const std::string& name) {
  std::string entry(",");
  entry.append(TrimText(Characters(name, 2, 6)));
  entry.append(".");
  entry.append(TrimText(Characters(name, 27, 30)));
  entry.append(",");
  return entry;
}

long double ValueTextNumber(const std::string& text) {
  // Only the decimal form: no hexadecimal, infinity or NaN texts.
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) {
    return 0;
  }
  const size_t begin = at;
  const auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      ++at;
    }
    return at - from;
  };
  if (text[at] == '+' || text[at] == '-') {
    ++at;
  }
  size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  // A lone sign or point has no digits, so "-." gives 0 just as a blank text does.
  if (mantissa == 0) {
    return 0;
  }
  size_t end = at;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      ++at;
    }
    // An exponent counts only when digits follow it: "12.5e" leaves the end after the 5 and gives
    // 12.5, while "2e3" gives 2000.
    if (digits() > 0) {
      end = at;
    }
  }
  return std::strtold(text.substr(begin, end - begin).c_str(), nullptr);
}

void DenominatePrices(RollUpJob& job) {
  PassFreezer freezer(theDictionary, {kSubcontoTable});
  SubcontoRecord subconto(theDictionary.GetTable(kSubcontoTable), nullptr, freezer.get());
  int32_t counter = 0;
  for (bool positioned = subconto.Goto(NC_FIRST, 1); positioned;
       positioned = subconto.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kPrices, counter);
    const std::string kind = TrimText(std::string(SubcontoKind(subconto.m_identifier)));
    if (subconto.m_price != 0 && ListHolds(job.values.priceKindList, kind)) {
      subconto.m_price = DivideAmount(subconto.m_price, job.values.divisor);
      subconto.Update();
    }
    freezer.RefreezeEvery(counter);
  }
  ShowFinalCounter(job.ui, kPrices, counter);
}

void DenominateParameters(RollUpJob& job) {
  PassFreezer freezer(theDictionary, {kConstantsTable});
  ConstantRecord constant(theDictionary.GetTable(kConstantsTable), nullptr, freezer.get());
  int32_t counter = 0;
  for (bool positioned = constant.Goto(NC_FIRST, 1); positioned;
       positioned = constant.Goto(NC_NEXT, 1)) {
    ++counter;
    ShowCounterEvery(job.ui, kParameters, counter);
    if (constant.m_type != 'M' || constant.m_name.empty() || constant.m_name[0] != 'M') {
      continue;
    }
    if (job.values.parameterList.find(ParameterEntry(constant.m_name)) != std::string::npos) {
      // With divisor 1000 the text "1234.5" becomes 1.2345 and then 1.23. A text that starts with
      // no number counts as 0 and is overwritten with the formatted zero.
      long double value = ValueTextNumber(constant.m_value) / job.values.divisor;
      RoundAmount(value, 2);
      constant.m_value = TrimText(FormatValueText(value, WholeAmounts()));
      constant.Update();
    }
    freezer.RefreezeEvery(counter);
  }
  ShowFinalCounter(job.ui, kParameters, counter);
}
