/*
 * Builds the report page as one UTF-8 string, piece by piece: style, organisation and title, the
 * table of run facts, then the trial balance. ReportHtml drives it; TrialBalanceTable walks the
 * rows once and writes headings, balances and totals as the account or subaccount changes, which
 * needs the rows of one account to stand together. Column widths are measured over all rows before
 * the first table starts, so that tables split off from a long balance line up. Names and codes
 * pass through Escape on their way into the markup.
 */
#include "rollup/report_html.h"

#include <algorithm>

#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

// One table, laid out by its column widths (fast for 100,000 rows); the
// header rows repeat on every printed page; a row is never split between
// two pages; amounts never wrap and their columns are as wide as the
// longest of them (set below in "ch", the width of a digit).
constexpr const char* kStyle =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:10pt;margin:1em;color:#000}"
    "p.o{font-size:12pt;font-weight:bold;margin:0}"
    "h1{font-size:14pt;margin:.3em 0}h2{font-size:12pt;margin:1.2em 0 .4em}"
    "table{border-collapse:separate;border-spacing:0;border-top:1px solid #888;"
    "border-left:1px solid #888}"
    "td,th{border-right:1px solid #888;border-bottom:1px solid #888;padding:2px 4px;"
    "vertical-align:top;overflow-wrap:anywhere}"
    "th{background:#e8e8e8;font-weight:bold;overflow-wrap:normal}"
    "table.f th{text-align:left;font-weight:normal;width:40%}"
    "table.f{width:100%;max-width:60em}"
    "table.b{table-layout:fixed;width:100%;font-variant-numeric:tabular-nums}"
    "table.b th{text-align:center}"
    "td.n{text-align:right;white-space:nowrap;overflow-wrap:normal}"
    "td.n div{color:#444;font-size:90%}"
    "tr.a td{font-weight:bold;background:#f4f4f4}"
    "tr.s td{font-style:italic}"
    "tr.t td{font-weight:bold}"
    "tr.g td{font-weight:bold;background:#e8e8e8;border-top:2px solid #000}"
    "span.d{display:block;font-size:85%;color:#444}"
    "div.c{content-visibility:auto}"
    "@page{size:A4 portrait;margin:12mm 10mm}"
    "@media print{body{margin:0;font-size:8.5pt}thead{display:table-header-group}"
    "tr{break-inside:avoid}th{background:#e8e8e8;-webkit-print-color-adjust:exact;"
    "print-color-adjust:exact}}";

// Debit and credit, before and after. The header, BalanceRow and TotalsRow each write these four
// columns out by hand, so a change here has to be made there too.
constexpr int kAmountColumns = 4;

// Goes over the input once, so the "&" of an entity just written is not escaped again. Working
// byte by byte is sound for UTF-8, where the bytes of a multi-byte character are all 0x80 or above
// and match none of the cases.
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

// For raw fields of the base, padded and in code page 1251. Text that is UTF-8 already must not
// come through here, or it would be converted twice.
std::string Utf8(const std::string& ansi) {
  return AnsiToUtf8(TrimText(ansi));
}

std::string Money(int64_t kopecks) {
  return NumberText(kopecks, 2, kPageNumbers);
}

// Characters of an UTF-8 text; a no-break space counts as one.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "1 234,50" with a
    // no-break space is 9 bytes but 8 characters.
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return width;
}

// The lines of an amount cell: the money, then the currency amount and the
// quantity when the side holds them.
std::vector<std::string> AmountLines(const BalanceParts& side) {
  std::vector<std::string> lines;
  if (side.IsZero()) {
    return lines;
  }
  lines.push_back(side.amount != 0 ? Money(side.amount) : std::string());
  if (side.currencyAmount != 0) {
    lines.push_back("вал. " + Money(side.currencyAmount));
  }
  if (side.quantity != 0) {
    lines.push_back("кол. " + NumberText(side.quantity, 3, kPageNumbers));
  }
  return lines;
}

std::string AmountCell(const BalanceParts& side) {
  const std::vector<std::string> lines = AmountLines(side);
  std::string cell = "<td class=\"n\">";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    cell += i == 0 ? lines[i] : "<div>" + lines[i] + "</div>";
  }
  return cell + "</td>";
}

// Zero gives a blank cell, not "0,00", as AmountCell does for a side without a balance.
std::string MoneyCell(int64_t kopecks) {
  return "<td class=\"n\">" + (kopecks != 0 ? Money(kopecks) : std::string()) + "</td>";
}

// The widest text any amount column shows, in characters.
std::size_t WidestAmount(const TrialBalance& balance) {
  // The column is at least as wide as its longer heading: 12 bytes of two-byte Cyrillic letters
  // make 6 characters.
  std::size_t widest = std::string_view("Кредит").size() / 2;
  const auto consider = [&widest](const std::string& text) {
    widest = std::max(widest, Width(text));
  };
  for (const TrialBalanceRow& row : balance.rows) {
    for (const BalanceParts& side :
         {row.before.Debit(), row.before.Credit(), row.after.Debit(), row.after.Credit()}) {
      for (const std::string& line : AmountLines(side)) {
        consider(line);
      }
    }
  }
  // A sum can be longer than every amount in it: two balances of 600 000,00 (10 characters) add up
  // to 1 200 000,00 (12).
  const ColumnTotals totals = OverallTotals(balance);
  for (int64_t total :
       {totals.debitBefore, totals.creditBefore, totals.debitAfter, totals.creditAfter}) {
    consider(Money(total));
  }
  return widest;
}

std::string Columns(const TrialBalance& balance) {
  std::size_t account = 5;
  for (const TrialBalanceRow& row : balance.rows) {
    account = std::max(account, Width(AccountPairText(row.account, row.subaccount)));
  }
  // One character of room beside the cell's padding.
  const std::string amount = std::to_string(WidestAmount(balance) + 1) + "ch";
  // With the fixed table layout the browser takes the widths from these columns alone. The
  // subconto column has none and gets the room the others leave, so long names wrap there.
  std::string columns = "<colgroup><col style=\"width:" + std::to_string(account + 2) +
                        "ch\"><col><col style=\"width:8ch\">";
  for (int i = 0; i < kAmountColumns; ++i) {
    columns += "<col style=\"width:" + amount + "\">";
  }
  return columns + "</colgroup>";
}

// Seven columns in all: three that span both header rows and two pairs. HeadingRow spans all 7,
// TotalsRow spans the first 3 and then fills the 4 amounts.
constexpr const char* kHeader =
    "<thead><tr><th rowspan=\"2\">Счет</th><th rowspan=\"2\">Субконто</th>"
    "<th rowspan=\"2\">Валюта</th><th colspan=\"2\">До деноминации</th>"
    "<th colspan=\"2\">После деноминации</th></tr>"
    "<tr><th>Дебет</th><th>Кредит</th><th>Дебет</th><th>Кредит</th></tr></thead>\n";

// `kind` is a class of kStyle and goes in unescaped, so it has to be a constant of the code, never
// text from the base.
std::string HeadingRow(const char* kind, const std::string& code, const std::string& name) {
  return std::string("<tr class=\"") + kind + "\"><td colspan=\"7\">" + Escape(code) +
         (name.empty() ? "" : " " + Escape(name)) + "</td></tr>\n";
}

std::string TotalsRow(const char* kind, const std::string& label, const ColumnTotals& totals) {
  return std::string("<tr class=\"") + kind + "\"><td colspan=\"3\">" + Escape(label) + "</td>" +
         MoneyCell(totals.debitBefore) + MoneyCell(totals.creditBefore) +
         MoneyCell(totals.debitAfter) + MoneyCell(totals.creditAfter) + "</tr>\n";
}

std::string SubcontoCell(const TrialBalance& balance, const TrialBalanceRow& row) {
  const std::string code = SubcontoText(row.subconto);
  if (code.empty()) {
    return "<td></td>";
  }
  const std::string name = balance.NameOf(row.subconto);
  return "<td>" + Escape(code) + (name.empty() ? "" : " " + Escape(name)) + "</td>";
}

std::string BalanceRow(const TrialBalance& balance, const TrialBalanceRow& row, bool divisor) {
  std::string html = "<tr><td>" + Escape(AccountPairText(row.account, row.subaccount));
  // The mark appears only when some other row was denominated; in a run without denomination it
  // would stand on every row and tell nothing.
  if (divisor && !row.denominated) {
    html += "<span class=\"d\">не деном.</span>";
  }
  html += "</td>" + SubcontoCell(balance, row) + "<td>" + Escape(Utf8(row.currency)) + "</td>";
  html += AmountCell(row.before.Debit()) + AmountCell(row.before.Credit()) +
          AmountCell(row.after.Debit()) + AmountCell(row.after.Credit());
  return html + "</tr>\n";
}

// A trial balance of more rows than this goes in tables of this many rows,
// each with the same columns and headers, each laid out and painted only
// when it comes into view (content-visibility), so that a page of 100,000
// balances opens in seconds; a browser lays a table out whole, however
// little of it shows. A smaller one is a single table.
constexpr std::size_t kRowsPerTable = 2000;
// About the height of a balance row, for the room a table not yet laid out
// takes.
constexpr std::size_t kRowPixels = 24;

std::string TableStart(const std::string& columns, std::size_t rows, bool chunked) {
  std::string html;
  if (chunked) {
    // The height the browser reserves until it lays the table out, which keeps the scroll bar
    // roughly right: 2000 rows give 48000px. Heading and total rows are not counted.
    html += "<div class=\"c\" style=\"contain-intrinsic-size:auto " +
            std::to_string(rows * kRowPixels) + "px\">";
  }
  return html + "<table class=\"b\">" + columns + kHeader + "<tbody>\n";
}

std::string TableEnd(bool chunked) {
  return std::string("</tbody></table>") + (chunked ? "</div>" : "") + "\n";
}

std::string TrialBalanceTable(const TrialBalance& balance, bool divisor) {
  const std::string columns = Columns(balance);
  // Exactly 2000 rows still make a single table; 4500 make three, of 2000, 2000 and 500 rows.
  const bool chunked = balance.rows.size() > kRowsPerTable;
  std::string html = TableStart(columns, std::min(balance.rows.size(), kRowsPerTable), chunked);
  const std::vector<AccountTotals> totals = TotalsByAccount(balance);
  // Moves on by one at the last row of each account, so it stays in step only while
  // TotalsByAccount gives one entry per run of rows with the same account, in the same order.
  auto account = totals.begin();
  std::string subaccount;
  for (std::size_t i = 0; i < balance.rows.size(); ++i) {
    const TrialBalanceRow& row = balance.rows[i];
    // The break comes before the headings, so a new account's heading opens the new table together
    // with its first row. A break inside an account does not repeat the heading.
    if (i > 0 && i % kRowsPerTable == 0) {
      html += TableEnd(chunked) +
              TableStart(columns, std::min(balance.rows.size() - i, kRowsPerTable), chunked);
    }
    if (i == 0 || balance.rows[i - 1].account != row.account) {
      // An account's own name is looked up under its code with three blanks where the subaccount
      // would stand.
      html += HeadingRow("a", Utf8(row.account), balance.NameOf(row.account + "   "));
      // Forgotten with the account, or a subaccount with the same code as the last one of the
      // account before would get no heading.
      subaccount.clear();
    }
    if (!TrimText(row.subaccount).empty() && row.subaccount != subaccount) {
      html += HeadingRow("s", AccountPairText(row.account, row.subaccount),
                         balance.NameOf(row.account + row.subaccount));
    }
    subaccount = row.subaccount;
    html += BalanceRow(balance, row, divisor);
    // Looks ahead to the next row, so the total is written before a table break can come between
    // it and the account's last balance.
    if (i + 1 == balance.rows.size() || balance.rows[i + 1].account != row.account) {
      html += TotalsRow("t", "Итого по счету " + Utf8(row.account), account->totals);
      ++account;
    }
  }
  // Goes into the last table; for a balance without rows it is the only line of the body.
  html += TotalsRow("g", "Итого", OverallTotals(balance));
  return html + TableEnd(chunked);
}

std::string FactsTable(const RollUpReport& report) {
  std::string html = "<table class=\"f\">\n";
  for (const ReportFact& fact : ReportFacts(report, kPageNumbers)) {
    html += "<tr><th>" + Escape(fact.name) + "</th><td>" + Escape(fact.value) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

// Needs `report.balances` to be set, as it is dereferenced at once.
std::string ReportHtml(const RollUpReport& report) {
  const TrialBalance& balance = *report.balances;
  // Opening balances stand as of the day before the roll-up: for a roll-up on 01.01.2026 the title
  // says 31.12.2025.
  const std::string balanceDate = (report.rollUpDate - 1).Format(CDate::DF_DD_MM_YYYY);
  const std::string title = "Входящие остатки на " + balanceDate;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
      Escape(title + (balance.organisation.empty() ? "" : ", " + balance.organisation)) +
      "</title><style>" + kStyle + "</style></head><body>\n";
  if (!balance.organisation.empty()) {
    html += "<p class=\"o\">" + Escape(balance.organisation) + "</p>\n";
  }
  html += "<h1>" + Escape(title) + "</h1>\n<p>" +
          Escape(std::string(report.preview ? "Просмотр свертки" : "Свертка остатков") + " на " +
                 report.rollUpDate.Format(CDate::DF_DD_MM_YYYY) +
                 ", программа «Ведомир. Свертка остатков и деноминация»") +
          "</p>\n";
  html += FactsTable(report);
  html += "<h2>Остатки</h2>\n";
  // False for an empty balance as well.
  const bool denominating = std::any_of(balance.rows.begin(), balance.rows.end(),
                                        [](const TrialBalanceRow& row) { return row.denominated; });
  html += TrialBalanceTable(balance, denominating);
  html += "</body></html>\n";
  return html;
}
