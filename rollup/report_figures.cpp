/*
 * Turns the roll-up's results into the texts and totals that a report shows. ReportFacts is the
 * centre: it sums the balance rows, formats the figures through NumberText in the caller's style,
 * and adds the lines on the difference and the self-check when they apply. Amounts stay integers
 * until NumberText places the decimal comma, so no rounding enters the sums. A negative count
 * means "not known" throughout and is shown as a dash.
 */
#include "rollup/report_figures.h"

#include <cstdio>

#include "rollup/subconto_code.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

std::string CountText(int64_t count, NumberStyle style) {
  return count < 0 ? std::string("—") : NumberText(count, 0, style);
}

ReportFact Number(std::string name, std::string value) {
  return {std::move(name), std::move(value), true};
}

// The dash of an unknown count is not marked as a number, so a writer that treats numbers
// specially handles it as text.
ReportFact Count(std::string name, int64_t count, NumberStyle style) {
  return {std::move(name), CountText(count, style), count >= 0};
}

ReportFact Text(std::string name, std::string value) {
  return {std::move(name), std::move(value), false};
}

// What the count of opening-balance operations is made of.
std::string OperationsExplained(const TrialBalance& balance, NumberStyle style) {
  // The sentence breaks the count down by how many operations a balance gives. With one = 10, two
  // = 3 and a nonzero difference it accounts for 10 + 3 * 2 + 1 = 17 operations.
  const OperationsPerRow perRow = CountOperationsPerRow(balance);
  std::string text = "по одной на каждый из " + CountText(perRow.one, style) +
                     " остатков, по две (дебетовая и кредитовая части) на каждый из " +
                     CountText(perRow.two, style) + " остатков";
  text += balance.difference != 0 ? ", одна проводка разницы округления" : "";
  if (perRow.none > 0) {
    text += "; " + CountText(perRow.none, style) +
            " остатков, нулевых после деноминации, проводок не дают";
  }
  return text;
}

// Expects a check that ran: with the default values it would report a failure. The tag count and
// the comparison of carried operations are mentioned just for a check that passed.
std::string CheckText(const ReportCheck& check, NumberStyle style) {
  if (!check.passed) {
    return "не пройдена";
  }
  std::string text = "пройдена: остатки по проводкам новой базы";
  if (check.laterCompared) {
    text += ", перенесенные операции";
  }
  return text + ", теги индексов (" + CountText(check.tagsChecked, style) + ")";
}

void AddCounts(std::vector<ReportFact>& facts, const CarriedCounts& counts, NumberStyle style) {
  // Keeps "not known" from turning into a figure: 100 and 40 give 60, but 100 and -1 give -1 and
  // so a dash, not 101.
  const auto dropped = [](int64_t all, int64_t carried) {
    return all < 0 || carried < 0 ? int64_t{-1} : all - carried;
  };
  facts.push_back(Count("Операций в журнале существующей базы", counts.operations, style));
  facts.push_back(Count("Операций перенесено", counts.operationsCarried, style));
  facts.push_back(
      Count("Операций удалено", dropped(counts.operations, counts.operationsCarried), style));
  facts.push_back(Count("Документов в существующей базе", counts.documents, style));
  facts.push_back(Count("Документов перенесено", counts.documentsCarried, style));
  facts.push_back(
      Count("Документов удалено", dropped(counts.documents, counts.documentsCarried), style));
}

}  // namespace

std::string NumberText(int64_t units, int decimals, NumberStyle style) {
  const bool negative = units < 0;
  // Negating as unsigned also works for INT64_MIN, whose positive value does not fit in int64_t.
  // The sign is kept apart, so that -5 with 2 decimals gives "-0,05" although its whole part is 0.
  uint64_t value = negative ? -static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) {
    scale *= 10;
  }
  std::string whole = std::to_string(value / scale);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever a multiple of three digits is left: in "12345" that is before
    // the "3", with 5 - 2 = 3 digits to come.
    if (i > 0 && (whole.size() - i) % 3 == 0) {
      grouped += style.groupSeparator;
    }
    grouped += whole[i];
  }
  std::string text = (negative ? "-" : "") + grouped;
  if (decimals > 0) {
    std::string fraction = std::to_string(value % scale);
    // Restores the leading zeros the division lost: 1205 with 2 decimals leaves a remainder of 5,
    // padded to "05" for "12,05".
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    text += "," + fraction;
  }
  return text;
}

// Debit and credit are summed in separate columns and never netted. Currency amounts and
// quantities are left out of the totals.
void ColumnTotals::Add(const TrialBalanceRow& row) {
  debitBefore += row.before.Debit().amount;
  creditBefore += row.before.Credit().amount;
  debitAfter += row.after.Debit().amount;
  creditAfter += row.after.Credit().amount;
}

std::vector<AccountTotals> TotalsByAccount(const TrialBalance& balance) {
  std::vector<AccountTotals> totals;
  for (const TrialBalanceRow& row : balance.rows) {
    // Compares with the last group alone, so the rows of an account must stand together; an
    // account that came back later in the list would get a second entry.
    if (totals.empty() || totals.back().account != row.account) {
      totals.push_back({row.account, {}});
    }
    totals.back().totals.Add(row);
  }
  return totals;
}

ColumnTotals OverallTotals(const TrialBalance& balance) {
  ColumnTotals totals;
  for (const TrialBalanceRow& row : balance.rows) {
    totals.Add(row);
  }
  return totals;
}

std::string SubcontoText(const std::string& subconto) {
  std::string text;
  // Cuts the code into parts of fixed length and joins those that are not blank: "12", blank and
  // "7" give "12/7", so the text does not tell which position was empty. A remainder shorter than
  // a part is ignored.
  for (std::size_t at = 0; at + kSubcontoKindLength <= subconto.size(); at += kSubcontoKindLength) {
    const std::string part = TrimText(subconto.substr(at, kSubcontoKindLength));
    if (!part.empty()) {
      text += (text.empty() ? "" : "/") + part;
    }
  }
  // Converted once at the end, since the fixed lengths above count bytes of the ANSI text.
  return AnsiToUtf8(text);
}

std::vector<ReportFact> ReportFacts(const RollUpReport& report, NumberStyle style) {
  const TrialBalance& b = *report.balances;
  const ColumnTotals totals = OverallTotals(b);
  const WrapParams& p = report.params;
  // The order of this list is the order in the report. The balances are dated the day before the
  // roll-up date: for 01.01 the line shows 31.12.
  std::vector<ReportFact> facts = {
      Text("Организация", b.organisation.empty() ? std::string("—") : b.organisation),
      Text("Вид", report.preview ? "Просмотр (новая база не записывалась)" : "Свертка остатков"),
      Text("Составлен", report.madeAt),
      Text("Существующая информационная база", report.pathFrom),
      Text("Новая информационная база", report.pathTo),
      Text("Дата свертки", report.rollUpDate.Format(CDate::DF_DD_MM_YYYY)),
      Text("Остатки на", (report.rollUpDate - 1).Format(CDate::DF_DD_MM_YYYY)),
      Text("Свертка", report.byTotals ? "по итогам" : "по операциям"),
      Text("Счет для проводок входящих остатков", p.DenSch),
      Text("Счет для списания разницы остатков", p.DenSchDelta),
      Text("Делитель деноминации", p.DenRate),
      Text("Код базовой валюты", p.DenMainVal),
      Text("Не деноминировать счета", p.DenNotUseSchs),
      Text("Деноминировать цены субконто", p.DenPrice),
      Text("Деноминировать параметры субконто", p.DenParams),
      Count("Остатков", static_cast<int64_t>(b.rows.size()), style),
      Number("Дебет до деноминации", NumberText(totals.debitBefore, 2, style)),
      Number("Кредит до деноминации", NumberText(totals.creditBefore, 2, style)),
      Number("Дебет после деноминации", NumberText(totals.debitAfter, 2, style)),
      Number("Кредит после деноминации", NumberText(totals.creditAfter, 2, style)),
      Number("Разница округления", NumberText(b.difference, 2, style)),
  };
  // The accounts come from the balance, but the operation's number is known just when the
  // self-check found the operation in the new base; otherwise the line goes without it.
  if (b.difference != 0) {
    std::string operation = "Д " + b.differenceDebit + " К " + b.differenceCredit;
    if (report.check.differenceFound) {
      operation = "№ " + std::to_string(report.check.differenceNumber) + ", " + operation;
    }
    facts.push_back(Text("Проводка разницы", operation));
  }
  AddCounts(facts, report.counts, style);
  facts.push_back(Count("Проводок входящих остатков записано", b.openingOperations, style));
  facts.push_back(Text("Проводки входящих остатков", OperationsExplained(b, style)));
  // Without a run there is no line at all, as CheckText would call it failed.
  if (report.check.ran) {
    facts.push_back(Text("Проверка новой базы", CheckText(report.check, style)));
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", report.seconds);
  std::string secondsText = seconds;
  // Gives the seconds the decimal comma of the other figures: 12.34 is shown as "12,3". If the C
  // locale already wrote a comma, no point is found and the text stays as it is.
  if (const std::size_t point = secondsText.find('.'); point != std::string::npos) {
    secondsText[point] = ',';
  }
  facts.push_back(Number("Время, с", secondsText));
  return facts;
}
