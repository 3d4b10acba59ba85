// Blank tests, replacement and the comma lists of the parameters.
#include "rollup/text_lists.h"

#include <gtest/gtest.h>

#include "rollup/account_pair.h"

namespace {

TEST(IsBlank, OnlySpacesCountAsBlank) {
  struct Case {
    const char* text;
    bool blank;
  };
  const Case cases[] = {
      {"", true}, {" ", true}, {"     ", true}, {" a ", false}, {"\t", false}, {"0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlank(c.text), c.blank) << '"' << c.text << '"';
  }
}

// The text is a by-reference argument that is edited in place, while the return value is the
// number of replacements. An overlapping match is used up once: in "aaa" the first two letters
// become "b", the search goes on behind them, and the single "a" that is left no longer matches.
TEST(ReplaceAll, ReplacesLeftToRightAndCounts) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* result;
    int count;
  };
  // An empty search text counts as not found. It gives 0 and leaves the text alone, although it
  // would match at every position.
  const Case cases[] = {
      {"60, 62.1 , 70", " ", "", "60,62.1,70", 3},
      {"aaaa", "aa", "b", "bb", 2},
      {"aaa", "aa", "b", "ba", 1},
      // The replacement is not searched again.
      {"ab", "a", "aa", "aab", 1},
      {"abc", "x", "y", "abc", 0},
      {"abc", "", "y", "abc", 0},
      {"", " ", "", "", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.find, c.replacement), c.count) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

// The commas at both ends give the first and last entry the same surroundings as the inner ones. A
// blank list becomes empty, not ",,".
TEST(NormalizeList, RemovesSpacesAndAddsCommasAtBothEnds) {
  EXPECT_EQ(NormalizeList("60, 62.1"), ",60,62.1,");
  EXPECT_EQ(NormalizeList(" 3 "), ",3,");
  EXPECT_EQ(NormalizeList("   "), "");
  EXPECT_EQ(NormalizeList(""), "");
}

// The list is ",60,62.1," here, so an entry has to fit between two commas. "2.1" occurs in the
// text, but behind a "6" and not behind a comma.
TEST(ListHolds, EntriesMatchWhole) {
  const std::string list = NormalizeList("60, 62.1");
  struct Case {
    const char* entry;
    bool held;
  };
  const Case cases[] = {
      {"60", true},  {"62.1", true}, {"601", false}, {"6", false},
      {"62", false}, {"0", false},   {"2.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListHolds(list, c.entry), c.held) << c.entry;
  }
  EXPECT_FALSE(ListHolds(NormalizeList("  "), "60"));
}

TEST(ParseAccountPair, SplitsAtThePointAndPadsToThreeCharacters) {
  struct Case {
    const char* text;
    const char* account;
    const char* subaccount;
  };
  const Case cases[] = {
      {"60.01", "60 ", "01 "},    {"60", "60 ", "   "},     {"60.1", "60 ", "1  "},
      {"60.1.2", "60 ", "1  "},   {"6001.1", "600", "1  "},  // the account is cut to 3 characters
      {"60.1234", "60 ", "123"},                             // and so is the subaccount
      {"601234.5", "601", "   "},  // the point is looked for in the first five characters
      {"60123.5", "601", "   "},  {"6012.5", "601", "5  "}, {".5", "   ", "5  "},
      {"60.", "60 ", "   "},      {"", "   ", "   "},
  };
  // In "6012.5" the point is the fifth character and still splits the text. In "60123.5" it is the
  // sixth, so the subaccount stays blank.
  for (const Case& c : cases) {
    const AccountPair pair = ParseAccountPair(c.text);
    EXPECT_EQ(pair.account, c.account) << c.text;
    EXPECT_EQ(pair.subaccount, c.subaccount) << c.text;
  }
  // One filled half is enough to make the pair not blank.
  EXPECT_TRUE(ParseAccountPair("").IsBlank());
  EXPECT_FALSE(ParseAccountPair(".5").IsBlank());
}

}  // namespace
