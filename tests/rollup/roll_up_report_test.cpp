// The report's two forms: the same figures in a self-contained page and in a
// spreadsheet file, texts escaped and quoted, the trial balance with its
// names, its debit and credit sides and its totals per account and overall,
// the counts and the difference operation.
#include "rollup/roll_up_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/ansi_literal.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// Renders a small trial balance, built in memory, as a page and as a spreadsheet text and looks
// for exact pieces of both. The fixture fills the balance and a report that points to it, so a
// test can change either and render again without further setup. Each row's subconto is padded to
// the 20 characters that also serve as its key among the names. Two helpers take the spreadsheet
// apart to prove that whatever is not quoted is a number, and the last test writes both files to
// disk.
TrialBalanceRow Row(const char* account, const char* subaccount, std::string subconto,
                    BalanceParts before, BalanceParts after, const char* currency = "   ") {
  TrialBalanceRow row;
  row.account = account;
  row.subaccount = subaccount;
  row.currency = currency;
  subconto.resize(20, ' ');
  row.subconto = subconto;
  row.before = before;
  row.after = after;
  row.denominated = true;
  return row;
}

class RollUpReportTest : public testing::Test {
 protected:
  RollUpReportTest() {
    // Four parts of five characters make up the key; the two blank ones in the middle are left out
    // when it is shown, which gives "1/7".
    const std::string customer = std::string("    1") + "          " + "    7";
    balances_.organisation = "ООО \"Ведомир\"";
    // The parts are the amount in hundredths, the currency amount in hundredths and the quantity
    // in thousandths; a positive balance is a debit and a negative one a credit. So 123456700
    // shows as 1 234 567,00 in debit, -10000 as 100,00 of currency in credit, and 2500 as 2,500.
    balances_.rows = {
        Row("60 ", "1  ", customer, {123456700, 0, 0}, {123457, 0, 2500}),
        Row("60 ", "2  ", customer, {-3000000, -10000, 0}, {-3000, -10000, 0}, "840"),
        Row("62 ", "   ", "", {-123456789, 0, 0}, {-123457, 0, 0}),
    };
    // Accounts are keyed by account and subaccount, three characters each. 60.2 and 62 have no
    // name here, so their headings must appear without one, and the name of 60.1 holds characters
    // that both forms have to escape.
    balances_.names = {{"60    ", "Расчеты с поставщиками"},
                       {"60 1  ", "<&\"в рублях\">"},
                       {customer, "Контрагент 7"}};
    balances_.difference = -1;
    balances_.differenceDebit = "91";
    balances_.differenceCredit = "00";
    balances_.openingOperations = 4;
    report_.params.DenSch = "00";
    // The semicolon is the spreadsheet's separator, so this path shows whether texts are quoted.
    report_.pathFrom = "/old;base";
    report_.pathTo = "/new";
    report_.rollUpDate = CDate(1999, 7, 1);
    // A pointer to the member, so a row changed by a test appears in the next rendering.
    report_.balances = &balances_;
    // Operations found and carried, then documents found and carried; the removed ones are the
    // differences, 12 - 5 = 7 and 9 - 2 = 7.
    report_.counts = {12, 5, 9, 2};
    report_.check.ran = true;
    report_.check.passed = true;
    report_.check.tagsChecked = 15;
    report_.check.differenceFound = true;
    report_.check.differenceNumber = 17;
    report_.seconds = 1.26;
    report_.madeAt = "24.12.2026 07:30";
  }

  // Returns the cell beside the heading `name`, still escaped as in the page. A missing heading
  // gives "(none)", which then shows in the failed comparison.
  std::string Fact(const std::string& html, const std::string& name) {
    const std::string head = "<th>" + name + "</th><td>";
    const std::size_t at = html.find(head);
    return at == std::string::npos
               ? std::string("(none)")
               : html.substr(at + head.size(), html.find("</td>", at) - at - head.size());
  }

  TrialBalance balances_;
  RollUpReport report_;
};

constexpr const char* kNbsp = "\u00A0";

// "-123", "1234,50": digits, an optional minus before them and a comma
// between them.
bool IsCommaNumber(const std::string& text) {
  const std::size_t start = text.starts_with("-") ? 1 : 0;
  const std::size_t comma = text.find(',');
  // True for a run of at least one digit that fills the range. When nothing but digits follows,
  // the search returns npos, which is not below `to` either.
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && text.find_first_not_of("0123456789", from) >= to;
  };
  // "1234,50" splits into "1234" and "50". A second comma falls into the right part and is refused
  // there, and so is an empty part, as in "5,".
  return comma == std::string::npos ? digits(start, text.size())
                                    : digits(start, comma) && digits(comma + 1, text.size());
}

// The fields of a CSV text that are not quoted (empty lines have none).
std::vector<std::string> UnquotedFields(const std::string& csv) {
  std::vector<std::string> fields;
  std::string field;
  // `quoted` remembers that the current field had quotes, `inQuotes` that the position is still
  // inside them; `lineEmpty` tells a blank line from a line that ends in an empty field.
  bool quoted = false, inQuotes = false, lineEmpty = true;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (inQuotes) {
      // A doubled quote inside a text stands for one quote and does not end it, so both characters
      // are passed over together.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
        ++i;
      else if (c == '"')
        inQuotes = false;
      // Separators and line ends inside quotes belong to the text, as in "/old;base".
      continue;
    }
    if (c == '"') {
      inQuotes = quoted = true;
    } else if (c == ';' || c == '\n') {
      // A field is taken when a semicolon or a line end closes it. An empty one after a semicolon
      // is taken as well and then fails as a number; a blank line gives none.
      if (!quoted && !(c == '\n' && lineEmpty))
        fields.push_back(field);
      lineEmpty = c == '\n';
      field.clear();
      quoted = false;
    } else if (c != '\r') {
      field += c;
      lineEmpty = false;
    }
  }
  return fields;
}

TEST_F(RollUpReportTest, ThePageIsSelfContainedWithEveryFact) {
  const std::string html = ReportHtml(report_);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  // Nothing in the page may fetch or run anything, so that it can be opened anywhere from the
  // single file.
  for (const char* absent : {"<script", "http:", "https:", "<link", "<img", "@import"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  const std::string nb = kNbsp;
  // The amounts follow from the three rows: the credit before is 30 000,00 + 1 234 567,89 = 1 264
  // 567,89, and after 30,00 + 1 234,57 = 1 264,57.
  const std::pair<const char*, std::string> facts[] = {
      {"Организация", "ООО &quot;Ведомир&quot;"},
      {"Существующая информационная база", "/old;base"},
      {"Дата свертки", "01.07.1999"},
      {"Остатки на", "30.06.1999"},
      {"Дебет до деноминации", "1" + nb + "234" + nb + "567,00"},
      {"Кредит до деноминации", "1" + nb + "264" + nb + "567,89"},
      {"Дебет после деноминации", "1" + nb + "234,57"},
      {"Кредит после деноминации", "1" + nb + "264,57"},
      {"Разница округления", "-0,01"},
      {"Проводка разницы", "№ 17, Д 91 К 00"},
      {"Операций перенесено", "5"},
      {"Операций удалено", "7"},
      {"Документов перенесено", "2"},
      {"Документов удалено", "7"},
      {"Проводок входящих остатков записано", "4"},
      {"Проводки входящих остатков",
       "по одной на каждый из 3 остатков, по две (дебетовая и кредитовая части) на каждый из 0 "
       "остатков, одна проводка разницы округления"},
      {"Время, с", "1,3"},
  };
  for (const auto& [name, value] : facts)
    EXPECT_EQ(Fact(html, name), value) << name;
  EXPECT_NE(html.find("<p class=\"o\">ООО &quot;Ведомир&quot;</p>"), std::string::npos);
}

TEST_F(RollUpReportTest, TheTrialBalanceIsOneTableWithNamesSidesAndTotals) {
  const std::string html = ReportHtml(report_);
  const std::string nb = kNbsp;
  // One table with the column headers in its head, repeated on printed
  // pages; no second table of headers.
  EXPECT_EQ(html.find("<table class=\"b\">"), html.rfind("<table class=\"b\">"));
  EXPECT_NE(html.find("<thead><tr><th rowspan=\"2\">Счет</th>"), std::string::npos);
  EXPECT_EQ(html.find("Деноми- нирован"), std::string::npos);
  const std::string ordered[] = {
      "<tr class=\"a\"><td colspan=\"7\">60 Расчеты с поставщиками</td></tr>",
      "<tr class=\"s\"><td colspan=\"7\">60.1 &lt;&amp;&quot;в рублях&quot;&gt;</td></tr>",
      "<tr><td>60.1</td><td>1/7 Контрагент 7</td><td></td><td class=\"n\">1" + nb + "234" + nb +
          "567,00</td><td class=\"n\"></td><td class=\"n\">1" + nb +
          "234,57<div>кол. 2,500</div></td><td class=\"n\"></td></tr>",
      "<tr class=\"s\"><td colspan=\"7\">60.2</td></tr>",
      "<td>840</td><td class=\"n\"></td><td class=\"n\">30" + nb +
          "000,00<div>вал. 100,00</div></td><td class=\"n\"></td><td class=\"n\">30,00<div>вал. "
          "100,00</div></td></tr>",
      "<tr class=\"t\"><td colspan=\"3\">Итого по счету 60</td><td class=\"n\">1" + nb + "234" +
          nb + "567,00</td><td class=\"n\">30" + nb + "000,00</td>",
      "<tr class=\"a\"><td colspan=\"7\">62</td></tr>",
      "<tr class=\"t\"><td colspan=\"3\">Итого по счету 62</td><td class=\"n\"></td>",
      "<tr class=\"g\"><td colspan=\"3\">Итого</td><td class=\"n\">1" + nb + "234" + nb +
          "567,00</td><td class=\"n\">1" + nb + "264" + nb + "567,89</td>",
  };
  // Each search starts where the last match ended, so the pieces must also come in this order:
  // account, subaccount, its rows, then the account's total, and the grand total last.
  std::size_t at = 0;
  for (const std::string& part : ordered) {
    const std::size_t found = html.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\nafter " << at << "\n" << html;
    at = found + part.size();
  }
}

// Thousands of balances go in tables of 2,000 rows with one set of columns
// and headers, each laid out as it comes into view; an account's rows run
// on across the split, its total after its last row.
TEST_F(RollUpReportTest, ALongTrialBalanceIsSplitIntoTablesLaidOutOnDemand) {
  // Copied first, because assign replaces the vector that holds it.
  const TrialBalanceRow first = balances_.rows[0];
  balances_.rows.assign(4500, first);
  const std::string html = ReportHtml(report_);
  const auto count = [&html](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1))
      ++n;
    return n;
  };
  // 4500 rows make two full tables of 2,000 and one of 500. The reserved heights are 24 pixels a
  // row: 2,000 rows give 48000 and 500 give 12000.
  EXPECT_EQ(count("<div class=\"c\" style=\"contain-intrinsic-size:auto 48000px\"><table "
                  "class=\"b\"><colgroup>"),
            2u);
  EXPECT_EQ(count("<div class=\"c\" style=\"contain-intrinsic-size:auto 12000px\"><table "
                  "class=\"b\"><colgroup>"),
            1u);
  EXPECT_EQ(count("<thead>"), 3u);
  EXPECT_EQ(count("<tr><td>60.1</td>"), 4500u);
  // All the rows belong to account 60, so a single total is due in spite of the two splits.
  EXPECT_EQ(count("<tr class=\"t\">"), 1u);
  EXPECT_GT(html.find("<tr class=\"t\">"), html.rfind("<tr><td>60.1</td>"));
  EXPECT_EQ(ReportHtml(report_).find("content-visibility:auto}"), html.find("content-visibility"));
}

TEST_F(RollUpReportTest, AmountColumnsAreAsWideAsTheLongestAmount) {
  // "1 264 567,89" is the widest text: 12 characters, and one of room.
  EXPECT_NE(ReportHtml(report_).find("<col style=\"width:13ch\"><col style=\"width:13ch\">"),
            std::string::npos);
  // 12 345 678 901,23 has 17 characters and, with one of room, needs 18.
  balances_.rows[0].before.amount = 1234567890123;
  EXPECT_NE(ReportHtml(report_).find("<col style=\"width:18ch\">"), std::string::npos);
}

TEST_F(RollUpReportTest, TheSpreadsheetQuotesEveryTextAndWritesNumbersWithACommaOnly) {
  const std::string csv = ReportCsv(report_);
  // The text begins with the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding.
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF\"Показатель\";\"Значение\"\r\n")) << csv;
  // Unlike in the page, thousands are not grouped and the empty side of a balance is written as
  // 0,00; quotes inside a text are doubled.
  for (const char* present : {
           "\"Существующая информационная база\";\"/old;base\"\r\n",
           "\"Организация\";\"ООО \"\"Ведомир\"\"\"\r\n",
           "\"Разница округления\";-0,01\r\n",
           "\"Кредит после деноминации\";1264,57\r\n",
           "\"Операций удалено\";7\r\n",
           "\"Время, с\";1,3\r\n",
           "\"60\";\"Расчеты с поставщиками\";\"1\";\"<&\"\"в рублях\"\">\";\"\";\"1/7\";"
           "\"Контрагент 7\";1234567,00;0,00;1234,57;0,00;0,00;0,00;0,00;0,00;2,500;0,000;"
           "\"да\"\r\n",
           "\"60\";\"Расчеты с поставщиками\";\"2\";\"\";\"840\";\"1/7\";\"Контрагент 7\";0,00;"
           "30000,00;0,00;30,00;0,00;100,00;0,00;100,00;0,000;0,000;\"да\"\r\n",
           "\"62\";\"\";\"\";\"\";\"\";\"\";\"\";0,00;1234567,89;0,00;1234,57;",
           "\"60\";\"Расчеты с поставщиками\";1234567,00;30000,00;1234,57;30,00\r\n",
           "\"Итого\";\"\";1234567,00;1264567,89;1234,57;1264,57\r\n",
       })
    EXPECT_NE(csv.find(present), std::string::npos) << present << "\n" << csv;
  // Every field is either quoted text or a number with the decimal comma.
  int numbers = 0;
  // The three bytes of the mark belong to no field.
  for (const std::string& field : UnquotedFields(csv.substr(3))) {
    EXPECT_TRUE(IsCommaNumber(field)) << "[" << field << "]";
    ++numbers;
  }
  // Keeps the loop from passing on too few fields: the three balance rows alone give ten numbers
  // each.
  EXPECT_GT(numbers, 40);
}

TEST_F(RollUpReportTest, UnknownCountsShowAsADash) {
  // Counts left at their defaults are unknown, which has to look different from zero.
  report_.counts = CarriedCounts{};
  const std::string html = ReportHtml(report_);
  for (const char* name : {"Операций перенесено", "Операций удалено", "Документов удалено"})
    EXPECT_EQ(Fact(html, name), "—") << name;
  // The dash is a text and is therefore quoted, unlike the number that stands there otherwise.
  EXPECT_NE(ReportCsv(report_).find("\"Операций удалено\";\"—\"\r\n"), std::string::npos);
}

TEST_F(RollUpReportTest, BothFilesAreWrittenButNeverThroughALink) {
  zeb_test::TempDir dir("report_files");
  std::string failed;
  ASSERT_TRUE(WriteReportFiles(dir.path(), report_, &failed)) << failed;
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/zebwrap-report.csv"), ReportCsv(report_));
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/zebwrap-report.html"), ReportHtml(report_));
  zeb_test::WriteWholeFile(dir.path() + "/elsewhere", "kept");
  ::unlink((dir.path() + "/zebwrap-report.csv").c_str());
  ::symlink((dir.path() + "/elsewhere").c_str(), (dir.path() + "/zebwrap-report.csv").c_str());
  // The spreadsheet's name is now a link to another file. The writing must be refused with the
  // path reported, and the file behind the link must keep its contents.
  EXPECT_FALSE(WriteReportFiles(dir.path(), report_, &failed));
  EXPECT_EQ(failed, dir.path() + "/zebwrap-report.csv");
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/elsewhere"), "kept");
}

}  // namespace
