// The three rate modules (MultiPrizeSystem, DoubleExpSystem,
// BFActivitySystem), run as a host runs them: each case is a small scenario
// for the reference host on a freshly loaded library, and the test compares
// the rate answers it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Scenario.h"

namespace {

// Runs text in a fresh host and returns its "rate ..." lines in order.
std::vector<std::string> RateLines(const std::string& text, const std::string& name) {
  return RunAndSelect(text, name, {"rate "});
}

// One parameter string given to each module (MultiPrizeSystem through type 5,
// DoubleExpSystem by name, BFActivitySystem through type 7), each started
// afterwards; the rates are printed as the host prints floats (%g).
// MultiPrizeSystem reads "Mul" only as the first setting of the first part,
// the other two any setting of it; without a setting MultiPrizeSystem has no
// entry (0), DoubleExpSystem keeps 1 and BFActivitySystem 0.
TEST(RateModulesTest, ParameterStrings) {
  struct Case {
    const char* params;
    const char* multiPrize;
    const char* doubleExp;
    const char* bfActivity;
  };
  const std::vector<Case> cases = {
      {"Mul,2.5;ActiveTime,30#x", "2.5", "2.5", "2.5"},
      {"ActiveTime,30;Mul,2.5", "0", "2.5", "2.5"},
      {"mul,3", "3", "3", "3"},
      {"MUL,3|5001", "3", "3", "3"},
      {"Mul,2#Mul,9", "2", "2", "2"},
      {"|Mul,2", "2", "2", "2"},
      {"#;;Mul,4", "4", "4", "4"},
      {"x,1;Mul,2", "0", "2", "2"},
      {"Mul,2;MUL,3", "2", "2", "2"},
      {"Mul,2|Mul,3", "2", "2", "2"},
      {"x,1#Mul,9", "0", "1", "0"},
      {"x,1|Mul,9", "0", "1", "0"},
      {"Mulx,2; Mul,2", "0", "1", "0"},
      {"", "0", "1", "0"},
      {"#|;,", "0", "1", "0"},
      {"Mul,abc", "0", "0", "0"},
      {"Mul", "0", "0", "0"},
      {"Mul,", "0", "0", "0"},
      {"Mul, 1.5e2", "150", "150", "150"},
      {"Mul,2x", "2", "2", "2"},
      {"Mul,-0.25", "-0.25", "-0.25", "-0.25"},
      {"Mul,0.1", "0.1", "0.1", "0.1"},
      // Beyond the float range the rounding gives infinity.
      {"Mul,1e39", "inf", "inf", "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string param = " \"" + std::string(c.params) + "\" 12\n";
    std::string text = "start\n";
    text += "activity param 5" + param + "activity state 5 1 12\nrate MultiPrizeSystem 12\n";
    text += "call DoubleExpSystem param" + param;
    text += "call DoubleExpSystem state 1 12\nrate DoubleExpSystem 12\n";
    text += "activity param 7" + param + "activity state 7 1 12\nrate BFActivitySystem 12\n";
    const std::vector<std::string> expected = {
        std::string("rate MultiPrizeSystem 12 ") + c.multiPrize,
        std::string("rate DoubleExpSystem 12 ") + c.doubleExp,
        std::string("rate BFActivitySystem 12 ") + c.bfActivity,
    };
    EXPECT_EQ(RateLines(text, "parameter strings"), expected);
  }
}

// Orders of parameter strings, states and rate queries on a fresh library;
// every "rate" command of a case is answered in order.
TEST(RateModulesTest, StatesAndOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> commands;
    std::vector<const char*> rates;
  };
  const std::vector<Case> cases = {
      {"fresh modules",
       {"rate MultiPrizeSystem 12", "rate DoubleExpSystem 12", "rate BFActivitySystem 12"},
       {"rate MultiPrizeSystem 12 0", "rate DoubleExpSystem 12 0", "rate BFActivitySystem 12 1"}},
      {"started without a parameter string",
       {"activity state 5 1 12", "call DoubleExpSystem state 1 12", "activity state 7 1 12",
        "rate MultiPrizeSystem 12", "rate DoubleExpSystem 12", "rate BFActivitySystem 12"},
       {"rate MultiPrizeSystem 12 0", "rate DoubleExpSystem 12 1", "rate BFActivitySystem 12 0"}},
      {"multiple prizes: run, stop, run again",
       {"activity param 5 \"mul,3\" 12", "rate MultiPrizeSystem 12", "activity state 5 1 12",
        "rate MultiPrizeSystem 12", "activity state 5 0 12", "rate MultiPrizeSystem 12",
        "activity state 5 1 12", "rate MultiPrizeSystem 12"},
       {"rate MultiPrizeSystem 12 0", "rate MultiPrizeSystem 12 3", "rate MultiPrizeSystem 12 0",
        "rate MultiPrizeSystem 12 3"}},
      {"multiple prizes: a state before the parameter string is lost",
       {"activity state 5 1 12", "activity param 5 \"Mul,3\" 12", "rate MultiPrizeSystem 12",
        "activity state 5 1 12", "rate MultiPrizeSystem 12"},
       {"rate MultiPrizeSystem 12 0", "rate MultiPrizeSystem 12 3"}},
      {"multiple prizes: a new rate stops the activity",
       {"activity param 5 \"Mul,3\" 12", "activity state 5 1 12", "activity param 5 \"Mul,4\" 12",
        "rate MultiPrizeSystem 12", "activity state 5 1 12", "rate MultiPrizeSystem 12"},
       {"rate MultiPrizeSystem 12 0", "rate MultiPrizeSystem 12 4"}},
      {"multiple prizes: a string without a leading Mul leaves the activity running",
       {"activity param 5 \"Mul,3\" 12", "activity state 5 1 12",
        "activity param 5 \"x,1;Mul,4\" 12", "rate MultiPrizeSystem 12"},
       {"rate MultiPrizeSystem 12 3"}},
      {"multiple prizes: ids as text",
       {"activity param 5 \"Mul,3\" 012", "activity state 5 1 12", "rate MultiPrizeSystem 12",
        "activity param 5 \"Mul,6\" \" +7x\"", "activity state 5 2 7", "rate MultiPrizeSystem 7",
        "activity param 5 \"Mul,5\" 99999999999", "activity state 5 1 2147483647",
        "rate MultiPrizeSystem 2147483647", "activity param 5 \"Mul,8\" abc",
        "activity state 5 1 0", "rate MultiPrizeSystem 0"},
       {"rate MultiPrizeSystem 12 3", "rate MultiPrizeSystem 7 6",
        "rate MultiPrizeSystem 2147483647 5", "rate MultiPrizeSystem 0 8"}},
      {"multiple prizes: activities keep their own rates and states",
       {"activity param 5 \"Mul,3\" 12", "activity param 5 \"Mul,2\" 13", "activity state 5 1 12",
        "rate MultiPrizeSystem 12", "rate MultiPrizeSystem 13", "activity state 5 1 13",
        "activity state 5 0 12", "rate MultiPrizeSystem 12", "rate MultiPrizeSystem 13"},
       {"rate MultiPrizeSystem 12 3", "rate MultiPrizeSystem 13 0", "rate MultiPrizeSystem 12 0",
        "rate MultiPrizeSystem 13 2"}},
      {"double experience: states that run and stop",
       {"call DoubleExpSystem param \"Mul,2\" 1", "call DoubleExpSystem state 5 1",
        "rate DoubleExpSystem 1", "call DoubleExpSystem state -1 1", "rate DoubleExpSystem 1",
        "call DoubleExpSystem state 1 1", "rate DoubleExpSystem 1"},
       {"rate DoubleExpSystem 1 2", "rate DoubleExpSystem 1 0", "rate DoubleExpSystem 1 2"}},
      {"double experience: one rate for every activity id",
       {"call DoubleExpSystem param \"Mul,2\" 1", "call DoubleExpSystem state 1 2",
        "call DoubleExpSystem param \"Mul,3\" 2", "rate DoubleExpSystem 1",
        "rate DoubleExpSystem 77"},
       {"rate DoubleExpSystem 1 3", "rate DoubleExpSystem 77 3"}},
      {"double experience: a string without Mul keeps the rate",
       {"call DoubleExpSystem state 1 1", "call DoubleExpSystem param \"Mul,2\" 1",
        "call DoubleExpSystem param \"ActiveTime,30|5001\" 1", "rate DoubleExpSystem 1"},
       {"rate DoubleExpSystem 1 2"}},
      {"double experience: no activity type reaches it",
       {"call DoubleExpSystem state 1 1", "activity param 5 \"Mul,2\" 1",
        "activity param 7 \"Mul,3\" 1", "activity param 0 \"Mul,4\" 1",
        "activity param 9 \"Mul,5\" 1", "activity param -1 \"Mul,6\" 1", "rate DoubleExpSystem 1"},
       {"rate DoubleExpSystem 1 1"}},
      {"BF activity: run and stop",
       {"activity param 7 \"Mul,1.5\" 1", "rate BFActivitySystem 1", "activity state 7 1 1",
        "rate BFActivitySystem 1", "activity state 7 0 1", "rate BFActivitySystem 1",
        "activity state 7 3 2", "rate BFActivitySystem 5"},
       {"rate BFActivitySystem 1 1", "rate BFActivitySystem 1 1.5", "rate BFActivitySystem 1 1",
        "rate BFActivitySystem 5 1.5"}},
      {"BF activity: running without Mul",
       {"activity param 7 \"ActiveTime,30\" 1", "activity state 7 1 1", "rate BFActivitySystem 1"},
       {"rate BFActivitySystem 1 0"}},
      {"types keep apart",
       {"activity param 5 \"Mul,2\" 1", "activity state 5 1 1", "rate BFActivitySystem 1",
        "rate DoubleExpSystem 1", "activity param 7 \"Mul,3\" 2", "activity state 7 1 2",
        "rate MultiPrizeSystem 2", "rate MultiPrizeSystem 1"},
       {"rate BFActivitySystem 1 1", "rate DoubleExpSystem 1 0", "rate MultiPrizeSystem 2 0",
        "rate MultiPrizeSystem 1 2"}},
      {"operations the rate modules do not have change nothing",
       {"activity param 5 \"Mul,2\" 1", "activity state 5 1 1", "activity extra 5 \"Mul,9\" 1",
        "activity letter 5 \"Mul,9\" 1", "activity dates 5 \"Mul,9\" 1",
        "activity extra 7 \"Mul,9\" 1", "activity letter 7 \"Mul,9\" 1",
        "activity dates 7 \"Mul,9\" 1", "call DoubleExpSystem extra \"Mul,9\" 1",
        "call DoubleExpSystem letter \"Mul,9\" 1", "call DoubleExpSystem dates \"Mul,9\" 1",
        "rate MultiPrizeSystem 1", "rate BFActivitySystem 1", "rate DoubleExpSystem 1"},
       {"rate MultiPrizeSystem 1 2", "rate BFActivitySystem 1 1", "rate DoubleExpSystem 1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "start\n";
    for (const char* command : c.commands) text += std::string(command) + "\n";
    const std::vector<std::string> expected(c.rates.begin(), c.rates.end());
    EXPECT_EQ(RateLines(text, c.name), expected);
  }
}

}  // namespace
