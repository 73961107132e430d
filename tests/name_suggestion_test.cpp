// "Did you mean" of the designer tools (Tools/NameSuggestion): the edit
// distance, and which slips get a guess and which do not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/NameSuggestion.h"

namespace {

// The cases show that letter case does not count ("Mul" and "mul" are 0 apart) and that each
// insertion, deletion or substitution costs one; "kitten" to "sitting" is three, two substitutions
// and one insertion.
TEST(NameSuggestionTest, EditDistanceCountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  const std::vector<Case> cases = {
      {"", "", 0},           {"Mul", "", 3},          {"", "Mul", 3},
      {"Mul", "mul", 0},     {"Mull", "Mul", 1},      {"ActveTime", "ActiveTime", 1},
      {"Lotery_Second", "Lottery_Second", 1},         {"refreshCoin", "refalshCoin", 2},
      {"kitten", "sitting", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    // Each pair is also checked in reverse, so the distance must not depend on argument order.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

TEST(NameSuggestionTest, GuessesOnlySlipsOfAKnownName) {
  const std::vector<std::string> drawSections = {"Lottery_First", "Lottery_Second"};
  struct Case {
    const char* word;
    std::vector<std::string> names;
    const char* nearest;  // "" for no guess
  };
  // A guess comes only for a near miss: the exact name, an unrelated word such as "Level", a lone
  // letter and the empty word get none; "freshmangiftlimt" is one edit from "freshmangiftlimit"
  // but four from "freshmangift", so the nearer name wins.
  const std::vector<Case> cases = {
      {"ActveTime", {"ActiveTime"}, "ActiveTime"},
      {"activetime", {"ActiveTime"}, "ActiveTime"},  // another case is a slip too
      {"ActiveTime", {"ActiveTime"}, ""},            // the name itself
      {"Level", {"ActiveTime"}, ""},
      {"Mull", {"Mul"}, "Mul"},
      {"x", {"Mul"}, ""},
      {"Lotery_Second", drawSections, "Lottery_Second"},
      {"Lottery_Frist", drawSections, "Lottery_First"},
      {"LotteryTicket", drawSections, ""},
      {"freshmangiftlimt", {"freshmangift", "freshmangiftlimit"}, "freshmangiftlimit"},
      {"", {"Mul"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NearestName(c.word, c.names), c.nearest);
    // DidYouMean wraps the nearest name in " (did you mean …?)" and returns an empty string when
    // there is no guess.
    EXPECT_EQ(DidYouMean(c.word, c.names),
              std::string(c.nearest).empty() ? "" : std::string(" (did you mean ") + c.nearest + "?)");
  }
}

}  // namespace
