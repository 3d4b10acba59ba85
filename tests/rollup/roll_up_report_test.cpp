// The report's two forms: the same figures in a self-contained page and in a
// spreadsheet file, texts escaped and quoted, totals of debit and credit
// balances, the counts and the difference operation.
#include "rollup/roll_up_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/ansi_literal.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// Feeds one hand-made report to both output forms and looks for exact fragments, so that the
// expected figures can be worked out from the fixture alone. Row builds a balance from whole
// hundredths, so -123456789 stands for -1234567.89, and gives the after side 2500 thousandths,
// shown as 2.500. The fixture joins a debit row and a credit row with the counts and the
// difference operation. The tests then format that report, change one field of it, or write it to
// a temporary directory.
CheckedBalance Row(const char* account, const char* subaccount, std::string subconto,
                   int64_t before, int64_t after) {
  CheckedBalance row;
  row.account = account;
  row.subaccount = subaccount;
  row.currency = "   ";
  // Pads the text with blanks to 20 characters; the expected fragments show it without them.
  subconto.resize(20, ' ');
  row.subconto = subconto;
  row.before = {before, 0, 0};
  row.after = {after, 0, 2500};
  row.denominated = true;
  return row;
}

class RollUpReportTest : public testing::Test {
 protected:
  RollUpReportTest() {
    // Account 62 is put first on purpose, so that the page has to sort. The quotes, the ampersand
    // and the angle brackets need escaping in the page, and the quotes need doubling in the
    // spreadsheet file.
    balances_.balances = {Row("62 ", "   ", "", -123456789, -123457),
                          Row("60 ", "1  ", std::string("<&\"ПРОДАЖИ\">"_ansi), 123456700, 123457)};
    // Set by hand: the two after amounts, -123457 and 123457, add up to zero, so a printed -0.01
    // cannot come from summing the rows.
    balances_.expectedDifference = -1;
    balances_.difference = {true, 17, "91", "00", -1};
    // The semicolon is the field separator of the spreadsheet file, so this path has to come out
    // in quotes.
    report_.params.PathFrom = "/old;base";
    report_.params.DenSch = "00";
    report_.rollUpDate = CDate(1999, 7, 1);
    // The report keeps a pointer, so the balances must live as long as it does; both are members
    // of the fixture.
    report_.balances = &balances_;
    report_.carried = 5;
    report_.dropped = 7;
    report_.written = 3;
    report_.seconds = 1.26;
    report_.madeAt = "24.12.2026 07:30";
  }
  SelfCheckResult balances_;
  RollUpReport report_;
};

TEST_F(RollUpReportTest, ThePageIsSelfContainedWithEveryFigure) {
  const std::string html = ReportHtml(report_);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  for (const char* absent : {"<script", "http:", "https:", "<link", "<img", "@import"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  for (const char* present :
       {"<th>Дата свертки</th><td>01.07.1999</td>", "<th>Остатки на</th><td>30.06.1999</td>",
        "<th>Дебетовые остатки до деноминации</th><td>1234567.00</td>",
        "<th>Кредитовые остатки до деноминации</th><td>1234567.89</td>",
        "<th>Дебетовые остатки после деноминации</th><td>1234.57</td>",
        "<th>Разница округления</th><td>-0.01</td>",
        "<th>Проводка разницы</th><td>№ 17, Д 91 К 00</td>",
        "<th>Операций перенесено</th><td>5</td>", "<th>Время</th><td>1.3 с</td>",
        "&lt;&amp;&quot;ПРОДАЖИ&quot;&gt;", "<td>60.1</td>", "<td class=\"n\">2.500</td>"})
    EXPECT_NE(html.find(present), std::string::npos) << present;
  // In the order of the chart: 60.1 before 62.
  EXPECT_LT(html.find("<td>60.1</td>"), html.find("<td>62</td>"));
}

TEST_F(RollUpReportTest, TheSpreadsheetFileHasTheSameFiguresWithADecimalComma) {
  const std::string csv = ReportCsv(report_);
  // The three leading bytes are the UTF-8 byte order mark.
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFПоказатель;Значение\r\n"));
  for (const char* present :
       {"Существующая информационная база;\"/old;base\"\r\n", "Разница округления;-0,01\r\n",
        "Кредитовые остатки после деноминации;1234,57\r\n",
        "60;1;\"<&\"\"ПРОДАЖИ\"\">\";;1234567,00;1234,57;0,00;0,00;2,500;да\r\n",
        "62;;;;-1234567,89;-1234,57;0,00;0,00;2,500;да\r\n"})
    EXPECT_NE(csv.find(present), std::string::npos) << present << "\n" << csv;
}

TEST_F(RollUpReportTest, UnknownCountsShowAsADash) {
  // -1 stands for a count that is not known.
  report_.carried = -1;
  EXPECT_NE(ReportHtml(report_).find("<th>Операций перенесено</th><td>—</td>"), std::string::npos);
}

TEST_F(RollUpReportTest, BothFilesAreWrittenButNeverThroughALink) {
  zeb_test::TempDir dir("report_files");
  std::string failed;
  ASSERT_TRUE(WriteReportFiles(dir.path(), report_, &failed)) << failed;
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/zebwrap-report.csv"), ReportCsv(report_));
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/zebwrap-report.html"), ReportHtml(report_));
  // The link will point at this file; if its text changed, the writer would have followed the
  // link.
  zeb_test::WriteWholeFile(dir.path() + "/elsewhere", "kept");
  ::unlink((dir.path() + "/zebwrap-report.csv").c_str());
  ::symlink((dir.path() + "/elsewhere").c_str(), (dir.path() + "/zebwrap-report.csv").c_str());
  EXPECT_FALSE(WriteReportFiles(dir.path(), report_, &failed));
  EXPECT_EQ(failed, dir.path() + "/zebwrap-report.csv");
  EXPECT_EQ(zeb_test::ReadWholeFile(dir.path() + "/elsewhere"), "kept");
}

}  // namespace
