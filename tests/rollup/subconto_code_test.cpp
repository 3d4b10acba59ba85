// Subconto codes: levels and parents.
#include "rollup/subconto_code.h"

#include <gtest/gtest.h>

#include "runtime/text_format.h"

namespace {

// A subconto text from its kind, ancestors and own code, each right-aligned
// in 5 characters.
std::string Subconto(const char* kind, const char* first, const char* second, const char* own) {
  // An empty argument still takes its five characters, as blanks, so the later parts keep their
  // offsets: "12", "7", "", "55" puts 7 at the end of the first ancestor slot and 55 at the end of
  // the last five of the 20 characters.
  return FitText(kind, 5, TA_RIGHT) + FitText(first, 5, TA_RIGHT) + FitText(second, 5, TA_RIGHT) +
         FitText(own, 5, TA_RIGHT);
}

// The level is one more than the number of filled ancestor slots and ignores the own code, so a
// text without an object still has level 1. A code that leaves the right end of its slot blank
// does not count as filling it.
TEST(SubcontoLevel, CountsFilledAncestorSlots) {
  struct Case {
    std::string subconto;
    int level;
    bool hasObject;
  };
  const Case cases[] = {
      {Subconto("12", "", "", "101"), 1, true},
      {Subconto("12", "7", "", "55"), 2, true},
      {Subconto("12", "7", "55", "300"), 3, true},
      // A left-aligned ancestor code in positions 11 to 13.
      {"   12    7"
       "55   "
       "  300",
       2, true},
      // A left-aligned level-1 code in positions 6 to 8.
      {"   127    "
       "     "
       "   55",
       1, true},
      {BlankSubconto(), 1, false},
      {Subconto("12", "", "", ""), 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubcontoLevel(c.subconto), c.level) << '"' << c.subconto << '"';
    EXPECT_EQ(SubcontoHasObject(c.subconto), c.hasObject) << '"' << c.subconto << '"';
  }
}

TEST(SubcontoParent, ClimbsOneLevelKeepingKindAndHigherAncestors) {
  struct Case {
    std::string subconto;
    std::string parent;
    int parentLevel;
  };
  // The blank end of "55   " makes the third text level 2, so its parent is 7 and the 55 is
  // dropped. "55  9" reaches the end of its slot, so the fourth text is level 3 and that slot
  // moves whole into the own code.
  const Case cases[] = {
      {Subconto("12", "7", "", "55"), Subconto("12", "", "", "7"), 1},
      {Subconto("12", "7", "55", "300"), Subconto("12", "7", "", "55"), 2},
      // A left-aligned level-2 ancestor becomes a right-aligned own code.
      {"   12    7"
       "55   "
       "  300",
       Subconto("12", "", "", "7"), 1},
      {"   12    7"
       "55  9"
       "  300",
       Subconto("12", "7", "", "55  9"), 2},
  };
  for (const Case& c : cases) {
    const std::string parent = SubcontoParent(c.subconto);
    EXPECT_EQ(parent, c.parent) << '"' << c.subconto << '"';
    EXPECT_EQ(parent.size(), kSubcontoLength);
    EXPECT_EQ(SubcontoLevel(parent), c.parentLevel);
  }
}

// Here the kind starts as "12   " and has to come back as "   12", so the parent's kind is not a
// plain copy of the first five characters.
TEST(SubcontoParent, KindIsRefittedRightAligned) {
  const std::string left =
      std::string("12   ") + FitText("7", 5, TA_RIGHT) + "     " + FitText("55", 5, TA_RIGHT);
  EXPECT_EQ(SubcontoParent(left), Subconto("12", "", "", "7"));
}

TEST(SubcontoParent, LevelOneHasNoneAndGivesTheBlankSubconto) {
  EXPECT_EQ(SubcontoParent(Subconto("12", "", "", "101")), BlankSubconto());
}

TEST(SubcontoKind, IsTheFirstFiveCharacters) {
  EXPECT_EQ(SubcontoKind(Subconto("12", "7", "", "55")), "   12");
}

}  // namespace
