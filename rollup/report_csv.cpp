/*
 * Builds the whole report as one string: the facts, the balance rows and the account totals are
 * appended in turn to the same buffer. Cells are formatted first, by Quoted for texts and by Money
 * or Quantity for numbers, and Line then joins them without looking inside. The facts and the
 * totals come from the shared figures code, so this code does no arithmetic of its own.
 */
#include "rollup/report_csv.h"

#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

// A quote inside the text is doubled, so that it does not end the field: a"b becomes "a""b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return out + "\"";
}

// Expects finished cells. A text passed unquoted would break the columns if it held a ";".
std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    line += (i > 0 ? ";" : "") + fields[i];
  }
  return line + "\r\n";
}

// The amount stays an integer up to the text: 1250 kopecks end in "12,50".
std::string Money(int64_t kopecks) {
  return NumberText(kopecks, 2, kFileNumbers);
}

// Three decimals, as quantities are counted in thousandths: 1500 is written as "1,500".
std::string Quantity(int64_t thousandths) {
  return NumberText(thousandths, 3, kFileNumbers);
}

// For codes kept in the ANSI code page. Names from NameOf go into the cells as returned, without
// this conversion.
std::string Utf8(const std::string& ansi) {
  return AnsiToUtf8(TrimText(ansi));
}

std::vector<std::string> Headers(const std::vector<const char*>& names) {
  std::vector<std::string> quoted;
  for (const char* name : names) {
    quoted.push_back(Quoted(name));
  }
  return quoted;
}

void AddFacts(std::string& csv, const RollUpReport& report) {
  csv += Line(Headers({"Показатель", "Значение"}));
  for (const ReportFact& fact : ReportFacts(report, kFileNumbers)) {
    // A count that is not known arrives as a dash with `number` false, and so is quoted like a
    // text.
    csv += Line({Quoted(fact.name), fact.number ? fact.value : Quoted(fact.value)});
  }
}

void AddRows(std::string& csv, const TrialBalance& balance) {
  // The order of these headers must match the cells built for each row below; nothing checks that
  // the two lists agree.
  csv += Line(Headers(
      {"Счет", "Наименование счета", "Субсчет", "Наименование субсчета", "Валюта", "Субконто",
       "Наименование субконто", "Дебет до деноминации", "Кредит до деноминации",
       "Дебет после деноминации", "Кредит после деноминации", "Валютная сумма дебет до",
       "Валютная сумма кредит до", "Валютная сумма дебет после", "Валютная сумма кредит после",
       "Количество дебет", "Количество кредит", "Деноминирован"}));
  for (const TrialBalanceRow& row : balance.rows) {
    // Without a subaccount its name cell stays empty; the lookup would otherwise be made with the
    // blank code.
    const bool subaccount = !TrimText(row.subaccount).empty();
    const BalanceParts debitBefore = row.before.Debit(), creditBefore = row.before.Credit();
    const BalanceParts debitAfter = row.after.Debit(), creditAfter = row.after.Credit();
    // NameOf is keyed by account and subaccount together, so three spaces stand in for the
    // subaccount when the account's own name is wanted.
    csv += Line({Quoted(Utf8(row.account)), Quoted(balance.NameOf(row.account + "   ")),
                 Quoted(Utf8(row.subaccount)),
                 Quoted(subaccount ? balance.NameOf(row.account + row.subaccount) : ""),
                 Quoted(Utf8(row.currency)), Quoted(SubcontoText(row.subconto)),
                 Quoted(balance.NameOf(row.subconto)), Money(debitBefore.amount),
                 Money(creditBefore.amount), Money(debitAfter.amount), Money(creditAfter.amount),
                 Money(debitBefore.currencyAmount), Money(creditBefore.currencyAmount),
                 Money(debitAfter.currencyAmount), Money(creditAfter.currencyAmount),
                 Quantity(debitAfter.quantity), Quantity(creditAfter.quantity),
                 Quoted(row.denominated ? "да" : "нет")});
  }
}

// Takes texts already in UTF-8, as the overall line passes a literal where the account lines pass
// a converted code.
std::vector<std::string> TotalsLine(std::string account, std::string name,
                                    const ColumnTotals& totals) {
  return {Quoted(account),           Quoted(name),
          Money(totals.debitBefore), Money(totals.creditBefore),
          Money(totals.debitAfter),  Money(totals.creditAfter)};
}

void AddTotals(std::string& csv, const TrialBalance& balance) {
  csv += Line(
      Headers({"Итоги по счету", "Наименование счета", "Дебет до деноминации",
               "Кредит до деноминации", "Дебет после деноминации", "Кредит после деноминации"}));
  for (const AccountTotals& account : TotalsByAccount(balance)) {
    csv += Line(
        TotalsLine(Utf8(account.account), balance.NameOf(account.account + "   "), account.totals));
  }
  csv += Line(TotalsLine("Итого", "", OverallTotals(balance)));
}

}  // namespace

std::string ReportCsv(const RollUpReport& report) {
  // The byte-order mark has to be the first bytes of the output, so the buffer starts with it.
  std::string csv = "\xEF\xBB\xBF";
  AddFacts(csv, report);
  csv += "\r\n";
  // The balances are dereferenced unchecked, here and in ReportFacts: the caller must have set
  // them.
  AddRows(csv, *report.balances);
  csv += "\r\n";
  AddTotals(csv, *report.balances);
  return csv;
}
