// The values the job derives from the dialog's parameters.
#include "rollup/job_values.h"

#include <gtest/gtest.h>

#include "runtime/ansi_literal.h"

namespace {

class JobValuesTest : public ::testing::Test {
 protected:
  // The program's two-digit-year rule (fixed at program start).
  void SetUp() override {
    // Both settings are static, shared by the whole process, so they are set before each test,
    // whatever an earlier one left.
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
  }
};

TEST_F(JobValuesTest, RollUpDateReadsFourDigitThenTwoDigitYears) {
  EXPECT_EQ(ParseRollUpDate("31.12.1998"), CDate(1998, 12, 31));
  EXPECT_EQ(ParseRollUpDate("31.12.98"), CDate(1998, 12, 31));
  EXPECT_EQ(ParseRollUpDate(" 15.02.1999"), CDate(1999, 2, 15));
  // An impossible day such as 31.02.1999 must give the empty date, not roll over into March.
  for (const char* unreadable : {"", "   ", "abc", "31.02.1999", "99.99.99"}) {
    EXPECT_TRUE(ParseRollUpDate(unreadable).IsEmpty()) << unreadable;
  }
}

TEST_F(JobValuesTest, DivisorIsTheLeadingIntegerOfItsText) {
  struct Case {
    const char* text;
    long value;
  };
  // Leading blanks and tabs are skipped and reading stops at the first character that does not
  // fit: "1 000" gives 1, and "- 5" gives 0 because a sign must touch its digits. Values out of
  // range stop at 2147483647 with either sign.
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"abc", 0},
      {" 1000x", 1000},
      {"\t 1000", 1000},
      {"-5", -5},
      {"+7", 7},
      {"1 000", 1},
      {"- 5", 0},
      {"12.5", 12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDivisor(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST_F(JobValuesTest, DerivedValuesAreCodePage1251Texts) {
  WrapParams params;
  params.DenRate = " 1000x";
  params.DenMainVal = " RU ";
  params.DenSch = "00";
  params.DenSchDelta = "91.2";
  params.DenNotUseSchs = "60, 62.1";
  params.DenPrice = "   ";
  params.DenParams = "3.2";
  const JobValues values = DeriveJobValues(params, CDate(1999, 2, 15));

  EXPECT_EQ(values.rollUpDate, CDate(1999, 2, 15));
  EXPECT_EQ(values.balanceDate, CDate(1999, 2, 14));
  EXPECT_EQ(values.divisor, 1000.0L);
  // Only the trailing blank goes; the leading one is kept.
  EXPECT_EQ(values.baseCurrency, " RU");
  EXPECT_EQ(values.openingAccount, (AccountPair{"00 ", "   "}));
  // The text splits at the dot, and each part is padded to three characters.
  EXPECT_EQ(values.differenceAccount, (AccountPair{"91 ", "2  "}));
  // Blanks after commas go, and a comma closes both ends, so a code can be matched whole as
  // ",60,". A blank list gives an empty text, not bare commas.
  EXPECT_EQ(values.notDenominatedList, ",60,62.1,");
  EXPECT_EQ(values.priceKindList, "");
  EXPECT_EQ(values.parameterList, ",3.2,");
  EXPECT_EQ(values.openingText, "Авт. Входящий остаток на 14.02.99"_ansi);
}

TEST_F(JobValuesTest, TypedCyrillicBecomesOneBytePerCharacter) {
  WrapParams params;
  params.DenMainVal = "руб";
  params.DenSch = "Д1.ж";
  const JobValues values = DeriveJobValues(params, CDate(1999, 1, 1));
  EXPECT_EQ(values.baseCurrency, "руб"_ansi);
  // Padding counts bytes after the conversion: "Д1" takes two in code page 1251, so one blank
  // fills it to three.
  EXPECT_EQ(values.openingAccount, (AccountPair{std::string("Д1 "_ansi), std::string("ж  "_ansi)}));
  EXPECT_EQ(values.divisor, 0.0L);
  // The day before 1 January falls in the previous year.
  EXPECT_EQ(values.openingText, "Авт. Входящий остаток на 31.12.98"_ansi);
}

}  // namespace
