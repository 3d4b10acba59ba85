/*
 * Turns the checked balances of a job into an HTML page and a CSV file and writes them to disk.
 * MakeReport gathers the figures first, and the two renderers then take their parameters from
 * Facts and their rows from SortedRows, so both forms agree in content and order and differ in
 * escaping, decimal sign and account columns. The report only borrows the balances from the job,
 * so the job must outlive it, and the renderers dereference that pointer without testing it. Table
 * texts are stored in the ANSI code page and become UTF-8 only while a row is rendered.
 */
#include "rollup/roll_up_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <tuple>

#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

struct Totals {
  int64_t debitBefore = 0, creditBefore = 0, debitAfter = 0, creditAfter = 0;
};

// A positive amount is a debit balance, and a negative one is a credit balance added with its sign
// dropped, so no total is negative. Before and after are judged separately: a row of 3 that
// becomes 0 adds to debitBefore and leaves both totals after unchanged.
Totals TotalsOf(const SelfCheckResult& balances) {
  Totals totals;
  for (const CheckedBalance& row : balances.balances) {
    (row.before.amount > 0 ? totals.debitBefore : totals.creditBefore) +=
        row.before.amount > 0 ? row.before.amount : -row.before.amount;
    (row.after.amount > 0 ? totals.debitAfter : totals.creditAfter) +=
        row.after.amount > 0 ? row.after.amount : -row.after.amount;
  }
  return totals;
}

// A fixed-point text: "-1234.57" (decimal point) or "-1234,57" (comma).
std::string Fixed(int64_t units, int decimals, char point) {
  const bool negative = units < 0;
  // The negation is done on the unsigned value, because negating the lowest int64_t as a signed
  // number would overflow.
  const uint64_t value = negative ? -static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // Any count of decimals other than 2 is scaled by 1000, so callers may pass only 2 or 3.
  const uint64_t scale = decimals == 2 ? 100 : 1000;
  std::string fraction = std::to_string(value % scale);
  // Restores the zeros that the remainder loses: -123405 with two decimals leaves 5, padded to
  // "05", and gives "-1234.05". The sign is kept apart because -7 has a whole part of 0 and must
  // still read "-0.07".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(value / scale) + point + fraction;
}

std::string Utf8(const std::string& ansi) {
  return AnsiToUtf8(TrimText(ansi));
}

// Account "51" with subaccount "1" reads "51.1"; a blank subaccount adds no dot.
std::string AccountOf(const CheckedBalance& row) {
  std::string text = Utf8(row.account);
  const std::string sub = Utf8(row.subaccount);
  return sub.empty() ? text : text + "." + sub;
}

// The balances in the order of the chart: account, subaccount, subconto,
// currency.
std::vector<const CheckedBalance*> SortedRows(const SelfCheckResult& balances) {
  // Pointers spare copying the rows, but they hold only while the vector in `balances` stays
  // unchanged.
  std::vector<const CheckedBalance*> rows;
  rows.reserve(balances.balances.size());
  for (const CheckedBalance& row : balances.balances) {
    rows.push_back(&row);
  }
  std::sort(rows.begin(), rows.end(), [](const CheckedBalance* a, const CheckedBalance* b) {
    // Compares the stored ANSI texts, before any trimming or conversion. Rows equal in all four
    // keys may come out in any order.
    return std::tie(a->account, a->subaccount, a->subconto, a->currency) <
           std::tie(b->account, b->subaccount, b->subconto, b->currency);
  });
  return rows;
}

// A negative count means not known and shows as a dash, while a real zero prints as 0.
std::string CountText(int64_t count) {
  return count < 0 ? std::string("—") : std::to_string(count);
}

// The parameters and the run's figures as name and value pairs.
std::vector<std::pair<std::string, std::string>> Facts(const RollUpReport& report, char point) {
  const SelfCheckResult& b = *report.balances;
  const Totals totals = TotalsOf(b);
  const WrapParams& p = report.params;
  // The balances take in entries dated before the roll-up date, so they are labelled with the day
  // before it: a roll-up on 01.01.2026 shows balances on 31.12.2025.
  std::vector<std::pair<std::string, std::string>> facts = {
      {"Вид", report.preview ? "Просмотр (новая база не записывалась)" : "Свертка остатков"},
      {"Составлен", report.madeAt},
      {"Существующая информационная база", p.PathFrom},
      {"Новая информационная база", p.PathTo},
      {"Дата свертки", report.rollUpDate.Format(CDate::DF_DD_MM_YYYY)},
      {"Остатки на", (report.rollUpDate - 1).Format(CDate::DF_DD_MM_YYYY)},
      {"Свертка", report.byTotals ? "по итогам" : "по операциям"},
      {"Счет для проводок входящих остатков", p.DenSch},
      {"Счет для списания разницы остатков", p.DenSchDelta},
      {"Делитель деноминации", p.DenRate},
      {"Код базовой валюты", p.DenMainVal},
      {"Не деноминировать счета", p.DenNotUseSchs},
      {"Деноминировать цены субконто", p.DenPrice},
      {"Деноминировать параметры субконто", p.DenParams},
      {"Остатков", std::to_string(b.balances.size())},
      {"Дебетовые остатки до деноминации", Fixed(totals.debitBefore, 2, point)},
      {"Кредитовые остатки до деноминации", Fixed(totals.creditBefore, 2, point)},
      {"Дебетовые остатки после деноминации", Fixed(totals.debitAfter, 2, point)},
      {"Кредитовые остатки после деноминации", Fixed(totals.creditAfter, 2, point)},
      {"Разница округления", Fixed(b.expectedDifference, 2, point)},
  };
  // The expected difference is listed above in any case; this row appears only when an operation
  // booking it was found.
  if (b.difference.found) {
    facts.push_back({"Проводка разницы", "№ " + std::to_string(b.difference.number) + ", Д " +
                                             b.difference.debit + " К " + b.difference.credit});
  }
  facts.push_back({"Операций перенесено", CountText(report.carried)});
  facts.push_back({"Операций удалено", CountText(report.dropped)});
  facts.push_back({"Проводок входящих остатков записано", CountText(report.written)});
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f с", report.seconds);
  facts.push_back({"Время", seconds});
  return facts;
}

// Going byte by byte keeps UTF-8 text whole, since the four replaced signs are ASCII and never
// occur inside a multibyte character.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Quotes a field only when it holds a semicolon, a quote or a line feed, and doubles the quotes
// inside: a"b;c becomes "a""b;c". A decimal comma needs no quoting because the separator is a
// semicolon.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(";\"\n") == std::string::npos) {
    return text;
  }
  std::string out = "\"";
  for (char c : text) {
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return out + "\"";
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  // O_NOFOLLOW refuses a symbolic link only as the last part of the path. An existing file is
  // emptied here, so a failure further on leaves it short.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One call may take fewer bytes than asked, so the loop goes on from `done` until all are
    // written.
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only at the close, so its result counts too.
  return ::close(fd) == 0;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

// The balances go in tables of kRowsPerTable rows of fixed layout, each
// laid out and painted only when it comes into view (content-visibility),
// so that the page of 100,000 balances opens as fast as one of a thousand;
// borders are drawn by each cell's right and bottom edge, without the
// collapsing of borders that browsers lay out slowly.
constexpr std::size_t kRowsPerTable = 500;
// The 10500px is the height assumed for a block not yet laid out, 21px for each of 500 rows, so it
// must change along with kRowsPerTable or the scroll bar will jump. Table "b" has no top border
// because the table above it already ends in a line.
constexpr const char* kStyle =
    "body{font-family:sans-serif;font-size:10pt;margin:1.5em}"
    "h1{font-size:14pt}h2{font-size:12pt;margin-top:1.5em}"
    "table{border-spacing:0;border-top:1px solid #888;border-left:1px solid #888}"
    "td,th{border-right:1px solid #888;border-bottom:1px solid #888;padding:2px 6px;"
    "vertical-align:top}"
    "th{background:#e8e8e8;text-align:left}"
    "table.b{table-layout:fixed;width:100%;border-top:none}"
    "table.b td.n{text-align:right;white-space:nowrap}"
    "table.h{table-layout:fixed;width:100%}"
    "div.c{content-visibility:auto;contain-intrinsic-size:auto 10500px}"
    "@media print{body{margin:0}tr{break-inside:avoid}}";
// The heading and each block of rows are separate tables, and they line up only because all share
// these fixed widths, which add up to 100%: 7 + 19 + 6 + 5 × 12 + 8.
constexpr const char* kBalanceColumns =
    "<colgroup><col style=\"width:7%\"><col style=\"width:19%\"><col style=\"width:6%\">"
    "<col span=\"5\" style=\"width:12%\"><col style=\"width:8%\"></colgroup>";

// Not the opposite of AnyNegative: an amount of 500 with a quantity of -2 satisfies both, and an
// all-zero row neither.
bool AnyPositive(const BalanceFigures& f) {
  return f.amount > 0 || f.currencyAmount > 0 || f.quantity > 0;
}
bool AnyNegative(const BalanceFigures& f) {
  return f.amount < 0 || f.currencyAmount < 0 || f.quantity < 0;
}

// As the writing goes: a debit operation for the positive parts of a
// balance, a credit one for the negative parts, and the difference.
int64_t OperationsToWrite(const SelfCheckResult& balances) {
  int64_t count = balances.expectedDifference != 0 ? 1 : 0;
  for (const CheckedBalance& row : balances.balances) {
    // A row of mixed signs counts as two operations, and one whose figures are all zero after
    // denomination counts as none.
    count += (AnyPositive(row.after) ? 1 : 0) + (AnyNegative(row.after) ? 1 : 0);
  }
  return count;
}

}  // namespace

RollUpReport MakeReport(const WrapJob& job, double seconds) {
  RollUpReport report;
  report.preview = job.Mode == RunMode::RM_PREVIEW;
  report.params = job.params;
  report.rollUpDate = job.RollUpDate;
  report.byTotals = job.ByTotals;
  // Set for a preview as well, whose count of operations to write is worked out from these rows.
  report.balances = job.Facts.check.get();
  report.seconds = seconds;
  report.madeAt = NowText();
  // Preview figures take precedence over those of the self-check. On a repeat roll-up carried and
  // dropped stay at -1 and show as dashes.
  if (const PreviewFacts* preview = job.Facts.preview.get()) {
    if (!preview->repeatRollUp) {
      report.carried = preview->operationsCarried;
      report.dropped = preview->operations - preview->operationsCarried;
    }
    report.written = OperationsToWrite(*report.balances);
  } else if (const SelfCheckResult* check = job.Facts.check.get()) {
    // Without a comparison of the later operations these two counts are not known and stay at -1.
    if (check->laterCompared) {
      report.carried = check->laterOperations;
      report.dropped = check->olderOperations;
    }
    report.written = check->openingOperations;
  }
  return report;
}

std::string ReportHtml(const RollUpReport& report) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<title>Ведомир. Свертка остатков</title><style>";
  html += kStyle;
  html += "</style></head><body>\n<h1>Ведомир. Свертка остатков и деноминация</h1>\n";
  html += "<table>\n";
  for (const auto& [name, value] : Facts(report, '.')) {
    html += "<tr><th>" + Escape(name) + "</th><td>" + Escape(value) + "</td></tr>\n";
  }
  html += "</table>\n<h2>Остатки</h2>\n<table class=\"h\">";
  html += kBalanceColumns;
  html +=
      "<tr><th>Счет</th><th>Субконто</th><th>Валюта</th>"
      "<th>Сумма до</th><th>Сумма после</th><th>Вал. сумма до</th>"
      "<th>Вал. сумма после</th><th>Количество</th><th>Деноми- нирован</th></tr></table>\n";
  // Rows in the open block; 0 means that no block is open.
  std::size_t inTable = 0;
  for (const CheckedBalance* balance : SortedRows(*report.balances)) {
    const CheckedBalance& row = *balance;
    // A full block is closed only when another row follows, so exactly 500 rows make one block
    // with no empty one after it.
    if (inTable == kRowsPerTable) {
      html += "</table></div>\n";
      inTable = 0;
    }
    if (inTable++ == 0) {
      html += "<div class=\"c\"><table class=\"b\">";
      html += kBalanceColumns;
      html += "\n";
    }
    html += "<tr><td>" + Escape(AccountOf(row)) + "</td><td>" + Escape(Utf8(row.subconto)) +
            "</td><td>" + Escape(Utf8(row.currency)) + "</td><td class=\"n\">" +
            Fixed(row.before.amount, 2, '.') + "</td><td class=\"n\">" +
            Fixed(row.after.amount, 2, '.') + "</td><td class=\"n\">" +
            Fixed(row.before.currencyAmount, 2, '.') + "</td><td class=\"n\">" +
            Fixed(row.after.currencyAmount, 2, '.') + "</td><td class=\"n\">" +
            Fixed(row.after.quantity, 3, '.') + "</td><td>" + (row.denominated ? "да" : "нет") +
            "</td></tr>\n";
  }
  // Closes the last block; with no balances none was opened.
  if (inTable > 0) {
    html += "</table></div>\n";
  }
  html += "</body></html>\n";
  return html;
}

std::string ReportCsv(const RollUpReport& report) {
  std::string csv = "\xEF\xBB\xBF";
  csv += "Показатель;Значение\r\n";
  for (const auto& [name, value] : Facts(report, ',')) {
    csv += CsvField(name) + ";" + CsvField(value) + "\r\n";
  }
  csv +=
      "\r\nСчет;Субсчет;Субконто;Валюта;Сумма до;Сумма после;Валютная сумма до;"
      "Валютная сумма после;Количество;Деноминирован\r\n";
  // Unlike the page, account and subaccount get a column each. The numbers skip CsvField, as they
  // hold only digits, a minus and a comma.
  for (const CheckedBalance* balance : SortedRows(*report.balances)) {
    const CheckedBalance& row = *balance;
    csv += CsvField(Utf8(row.account)) + ";" + CsvField(Utf8(row.subaccount)) + ";" +
           CsvField(Utf8(row.subconto)) + ";" + CsvField(Utf8(row.currency)) + ";" +
           Fixed(row.before.amount, 2, ',') + ";" + Fixed(row.after.amount, 2, ',') + ";" +
           Fixed(row.before.currencyAmount, 2, ',') + ";" +
           Fixed(row.after.currencyAmount, 2, ',') + ";" + Fixed(row.after.quantity, 3, ',') + ";" +
           (row.denominated ? "да" : "нет") + "\r\n";
  }
  return csv;
}

bool WriteReportFiles(const std::string& directory, const RollUpReport& report,
                      std::string* failedPath) {
  // An empty directory stays empty, which puts the files in the current directory.
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') {
    dir += '/';
  }
  // Each text is built only when its turn comes, so the two are not in memory together and no CSV
  // is made after the page has failed.
  const std::pair<const char*, std::function<std::string()>> files[] = {
      {kReportHtmlName, [&] { return ReportHtml(report); }},
      {kReportCsvName, [&] { return ReportCsv(report); }},
  };
  for (const auto& [name, make] : files) {
    // When the CSV fails, the page already written stays in place.
    if (!WriteFile(dir + name, make())) {
      *failedPath = dir + name;
      return false;
    }
  }
  return true;
}

bool WritePreviewPage(const std::string& directory, std::string_view html, std::string* path) {
  *path = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  *path += kPreviewPageName;
  return WriteFile(*path, html);
}
