// The scenario runner of the reference host: what each command prints, the
// errors that stop a scenario (exit 2 with FILE:LINE) and failed
// expectations (exit 1 with the lines they were compared with). Every case
// runs in a fresh host on a freshly loaded library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/ScenarioRunner.h"
#include "Host/ScenarioScript.h"
#include "tests/support/Scenario.h"

namespace {

// The output lines that do not come from start.
std::string AfterStart(const std::string& output) {
  // Splits the output on '\n' and keeps each line that does not start with "module ", adding the
  // line end back, so an expected output can leave out the init lines that start prints.
  std::string kept;
  std::size_t begin = 0;
  while (begin < output.size()) {
    const std::size_t end = output.find('\n', begin);
    const std::string line = output.substr(begin, end - begin);
    // rfind from position 0 can only match at the very start, so this is a starts-with test; a
    // line such as "value module x" is kept.
    if (line.rfind("module ", 0) != 0) kept += line + "\n";
    begin = end + 1;
  }
  return kept;
}

TEST(ScenarioRunnerTest, CommandsPrintTheirEffects) {
  struct Case {
    const char* what;
    const char* scenario;
    const char* output;  // without the module lines of start
  };
  // Outputs are compared exactly, apart from the trace case. In the clock case the zone is UTC and
  // the clock reads 2011-11-09 08:00:00, so now-1h is 07:00:00 UTC: that day's midnight,
  // 1320796800, plus 25200 gives 1320822000. The byte-order-mark case shows that a leading mark,
  // CR LF ends, an indented # comment, an empty line and a trailing blank are all accepted.
  const std::vector<Case> cases = {
      {"player properties and show",
       "start\nplayer Alice Level=7 TotalOnlineDays=now\nshow Alice Level\nshow Alice Name\n",
       "value Alice Level 7\nvalue Alice Name L\"Alice\"\n"},
      {"wide names with quotes, backslashes and Chinese",
       "start\nplayer Bob\nset Bob Name L\"a\\\"b\\\\c 奖券\"\nshow Bob Name\n",
       "value Bob Name L\"a\\\"b\\\\c 奖券\"\n"},
      {"times are the clock's moments",
       "timezone UTC\nclock 2011-11-09 8:0:0\nstart\nplayer A Level=now-1h\nshow A Level\n",
       "value A Level 1320822000\n"},
      {"a rate", "start\nrate DoubleExpSystem 5\n", "rate DoubleExpSystem 5 0\n"},
      {"the area-boss stand-in through the dispatcher",
       "start with AreaBossSystem\nactivity state 4 2 012\nactivity letter 4 \"a\\\"b\" 3\n"
       "call AreaBossSystem dates \"x\" 4\n",
       "areaboss state 2 \"012\"\nareaboss letter \"a\\\"b\" \"3\"\nareaboss dates \"x\" \"4\"\n"},
      {"type 4 without the stand-in reaches nothing", "start\nactivity state 4 1 1\n", ""},
      {"trace on prints the library's trace lines",
       "trace on\nstart without LetterSystem\n",
       "echo \"Not exist LetterSystem module!\"\n"},
      {"a byte-order mark and Windows line ends",
       "\xEF\xBB\xBFstart\r\n  # comment\r\n\r\nrate BFActivitySystem 1 \r\n",
       "rate BFActivitySystem 1 1\n"},
  };
  for (const Case& test : cases) {
    // Every case shares the same expectations, so this adds the case's description to any failure
    // message.
    SCOPED_TRACE(test.what);
    const ScenarioResult result =
        RunScenarioText(test.scenario, "case.scenario", BuiltLibraryOptions());
    // Exit 0 means no error and no failed expectation; on a mismatch the collected error text is
    // printed.
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The trace case only checks that its line appears somewhere, since with trace on the output
    // also holds module lines and other library lines. Every other case must equal what AfterStart
    // leaves.
    if (std::string(test.what).rfind("trace", 0) == 0) {
      EXPECT_NE(result.output.find(test.output), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(AfterStart(result.output), test.output);
    }
  }
}

// The lines of output that begin with one of prefixes.
std::string Selected(const std::string& output, const std::vector<std::string>& prefixes) {
  // Same line walk as AfterStart, but it keeps lines instead of dropping them; the break stops a
  // line that two prefixes start from being added twice.
  std::string kept;
  std::size_t begin = 0;
  while (begin < output.size()) {
    const std::size_t end = output.find('\n', begin);
    const std::string line = output.substr(begin, end - begin);
    for (const std::string& prefix : prefixes) {
      if (line.rfind(prefix, 0) == 0) {
        kept += line + "\n";
        break;
      }
    }
    begin = end + 1;
  }
  return kept;
}

TEST(ScenarioRunnerTest, TheHostAnswersQueriesAsItIsTold) {
  struct Case {
    const char* what;
    const char* scenario;
    std::vector<std::string> prefixes;
    const char* output;
  };
  // The expected text is matched against the filtered text as a whole, so a '*' can run over line
  // ends; the trailing '*' of the letter line covers the rest of it. Prefixes missing from the
  // expected text act as checks that such lines never appear: in the heartbeat case no "custom
  // Alice 80010" line may show, so nothing fired in the ten minutes Alice was away, and exactly
  // one heartbeat+ line appears per login.
  const std::vector<Case> cases = {
      {"a held card is queried and claimed within the login",
       "start\nactivity state 1 1 1\nplayer Alice\ngift Alice 123 2\nlogin Alice\n",
       {"querygift", "getgift", "letter"},
       "querygift Alice\ngetgift Alice 1 \"123\" 2\nletter L\"System\" L\"Alice\" *"},
      {"the service's failed claim sends no letter",
       "start\nactivity state 1 1 1\nplayer Alice\ngift Alice 123 2 0\nlogin Alice\n",
       {"querygift", "getgift", "letter"},
       "querygift Alice\ngetgift Alice 1 \"123\" 2\n"},
      {"no card, no answer",
       "start\nactivity state 1 1 1\nplayer Alice\nlogin Alice\n",
       {"querygift", "getgift", "letter"}, "querygift Alice\n"},
      {"the menu query answers 1 at first",
       "start\nnpc Lottery\nplayer Bob\nselect Bob Lottery 0\n", {"menu"},
       "menu Bob Lottery 2:50116:\"94012\" 2:60000:\"Task00007\"\n"},
      {"the menu query answers 0 when told",
       "start\nmenu-answer 0\nnpc Lottery\nplayer Bob\nselect Bob Lottery 0\n", {"menu"},
       "menu Bob Lottery 2:60000:\"Task00007\"\n"},
      {"a refused placement gives nothing; the next claim gives the prize",
       "start\nactivity param 2 \"ActiveTime,1|5001\" 2\nactivity state 2 1 2\nplayer Alice\n"
       "login Alice\nadvance 61s\nrefuse-placement Alice\nclient Alice 84210\n"
       "client Alice 84210\n",
       {"bag+"}, "bag+ Alice 5001\n"},
      {"an item that cannot be created gives nothing; the next claim gives the prize",
       "start\nactivity param 2 \"ActiveTime,1|5001\" 2\nactivity state 2 1 2\nplayer Alice\n"
       "login Alice\nadvance 61s\nfail-create-item\nclient Alice 84210\nclient Alice 84210\n",
       {"bag+"}, "bag+ Alice 5001\n"},
      {"a disarmed fault refuses nothing",
       "start\nactivity param 2 \"ActiveTime,1|5001\" 2\nactivity state 2 1 2\nplayer Alice\n"
       "login Alice\nadvance 61s\nrefuse-placement Alice\nrefuse-placement Alice 0\n"
       "fail-create-item 2\nfail-create-item 0\nclient Alice 84210\n",
       {"bag+"}, "bag+ Alice 5001\n"},
      {"a player who logged out has no heartbeat until the next login",
       "start\nactivity param 2 \"ActiveTime,1|5001\" 2\nactivity state 2 1 2\nplayer Alice\n"
       "login Alice\nlogout Alice\nadvance 10m\nlogin Alice\n",
       {"heartbeat+", "custom Alice 80010"},
       "heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n"
       "heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n"},
      {"the library's own date follows the virtual clock in the local zone",
       "timezone Asia/Shanghai\nclock 2011-11-09 23:59:30\nstart\nnpc Lottery\nplayer Bob\n"
       "select Bob Lottery 0\nshow Lottery DailyLotteryDate\n"
       "advance 1m\nselect Bob Lottery 0\nshow Lottery DailyLotteryDate\n",
       {"value"},
       "value Lottery DailyLotteryDate 20111109\nvalue Lottery DailyLotteryDate 20111110\n"},
  };
  // In the Shanghai case the 1m advance takes the clock from 23:59:30 to 00:00:30, so the stored
  // date moves from 20111109 to 20111110. In the fault cases the first claim after an armed
  // refuse-placement or fail-create-item gives nothing, so two claims yield a single bag+ line; an
  // argument of 0 disarms a fault that was armed before.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const ScenarioResult result =
        RunScenarioText(test.scenario, "answers.scenario", BuiltLibraryOptions());
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // Only lines that one of the case's prefixes starts are compared, so other lines printed
    // during login or select do not matter.
    const std::string selected = Selected(result.output, test.prefixes);
    EXPECT_TRUE(MatchesPattern(test.output, selected)) << selected;
  }
}

TEST(ScenarioRunnerTest, SettingTheClockMovesPendingHeartbeatsAlong) {
  // The heartbeat, due 2 s after the login, stays 2 s ahead when the clock
  // jumps a day: no day of heartbeats falls due at the next advance.
  const ScenarioResult result = RunScenarioText(
      "start\nactivity param 2 \"ActiveTime,1|5001\" 1\nplayer Alice\nlogin Alice\n"
      "clock 2011-11-10 0:0:1\n"
      "advance 1s\nexpect-not custom Alice 80010 0\n"
      "advance 1s\nexpect custom Alice 80010 0\n"
      "advance 3s\n",
      "clock.scenario", BuiltLibraryOptions());
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  // The beat, 2 s after the new time 0:0:1, falls at 0:0:3. The first 1s advance, to 0:0:2, must
  // print nothing; the second, to 0:0:3, prints a beat; the 3s advance, to 0:0:6, allows only the
  // beat at 0:0:5. The filter catches every beat line, so a backlog of beats from the skipped day
  // would show up here as extra lines.
  EXPECT_EQ(Selected(result.output, {"custom Alice 80010"}),
            "custom Alice 80010 0\ncustom Alice 80010 0\n")
      << "beats at 0:0:3 and 0:0:5 of the new day only";
}

TEST(ScenarioRunnerTest, StartInitialisesEveryModuleAndReportsFailures) {
  ScenarioResult result = RunScenarioText("start\n", "start.scenario", BuiltLibraryOptions());
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  // This is an exact comparison: with trace off, start prints one init line per module in this
  // fixed order and nothing more.
  EXPECT_EQ(result.output,
            "module DatePrizeSystem init ok\nmodule AttriAchievePrizeSystem init ok\n"
            "module MultiPrizeSystem init ok\nmodule BFActivitySystem init ok\n"
            "module FreshmanCardSystem init ok\nmodule DoubleExpSystem init ok\n"
            "module OnlinePrizeSystem init ok\nmodule DailyLotterySystemNew init ok\n"
            "module ActivitySystem init ok\n");
  // Leaving out GatherSystem and CriticalManagerSystem makes the init of OnlinePrizeSystem and
  // DatePrizeSystem fail, yet the remaining modules still run: ActivitySystem, the last one,
  // reports ok. Only containment is checked, so the other modules' lines are not pinned.
  result = RunScenarioText("start without GatherSystem CriticalManagerSystem\n", "start.scenario",
                           BuiltLibraryOptions());
  EXPECT_NE(result.output.find("module OnlinePrizeSystem init failed\n"), std::string::npos);
  EXPECT_NE(result.output.find("module DatePrizeSystem init failed\n"), std::string::npos);
  EXPECT_NE(result.output.find("module ActivitySystem init ok\n"), std::string::npos);
}

TEST(ScenarioRunnerTest, ErrorsStopTheScenarioWithFileAndLine) {
  struct Case {
    const char* scenario;
    int line;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"start\nfly Alice\n", 2, "unknown command fly"},
      {"start\nplayer Alice Level=abc\n", 2, "bad value abc"},
      {"start\nplayer Alice Level=\"7\"\n", 2, "has type 2"},
      {"start\nplayer Alice Level=99999999999\n", 2, "out of range"},
      {"start\nplayer Alice Level=1.5\n", 2, "bad value 1.5"},
      {"start\nplayer Alice Unknown=1\n", 2, "declares no property Unknown"},
      {"start\nplayer Alice Level\n", 2, "expected PROP=VALUE"},
      {"start\nplayer Alice\nplayer Alice\n", 3, "taken"},
      {"start\nset Bob Level 1\n", 2, "unknown object Bob"},
      {"start\nplayer Alice\nset Alice Level\n", 3, "too few arguments"},
      {"start\nplayer Alice\nset Alice Name L\"open\n", 3, "unterminated quotes"},
      {"start\nplayer Alice\nset Alice Name L\"a\\\"\n", 3, "unterminated quotes"},
      {"start\nadvance 5x\n", 2, "bad duration 5x"},
      {"start\nadvance -5m\n", 2, "bad duration -5m"},
      {"start\nadvance 99999999999d\n", 2, "longer than 100 years"},
      {"clock 2011-02-30 0:0:0\n", 1, "no such local time"},
      {"clock 2011-11-09\n", 1, "too few arguments"},
      {"clock 2011/11/09 0:0:0\n", 1, "bad clock time"},
      {"player Alice\n", 1, "needs a start before it"},
      {"start\nstart\n", 2, "must come before start"},
      {"start\ntimezone UTC\n", 2, "must come before start"},
      {"timezone Mars/Olympus\n", 1, "unknown time zone"},
      {"resources no/such/dir\n", 1, "no resource directory"},
      {"start without Nobody\n", 1, "no server module Nobody"},
      {"start with Somebody\n", 1, "only start ... with AreaBossSystem"},
      {"start\nrate ActivitySystem 1\n", 2, "answers no rate"},
      {"start\nrate MultiPrizeSystem x\n", 2, "bad activity id x"},
      {"start\ncall ActivitySystem state 1 1\n", 2, "the dispatcher"},
      {"start\ncall NoSuchSystem state 1 1\n", 2, "no module NoSuchSystem"},
      {"start\ncall AreaBossSystem state 1 1\n", 2, "needs start with AreaBossSystem"},
      {"start\nactivity fly 2 \"x\" 1\n", 2, "unknown operation fly"},
      {"start\nactivity param 2 unquoted 1\n", 2, "quoted text"},
      {"start\nactivity state 2 \"1\" 1\n", 2, "bad state"},
      {"start\nplayer Alice\ngive Alice 0\n", 3, "start at 1"},
      {"start\nplayer Alice\ngive Alice 5001 0\n", 3, "1 or more"},
      {"start\nplayer Alice\nremove Alice 5001\n", 3, "holds 0 items"},
      {"start\nplayer Alice\nbag Alice -1\n", 3, "0 or more"},
      {"start\nplayer Alice\ngathering Alice maybe\n", 3, "on|off"},
      {"start\nnpc Npc\nlogin Npc\n", 3, "Npc is not a player"},
      {"start\nplayer Alice\nshow Alice Nothing\n", 3, "no property, record or data value"},
      {"start\nexpect\n", 2, "expect needs a text"},
      {"start\nexpect-after\n", 2, "expect-after needs a text"},
      {"restart\n", 1, "restart needs a start before it"},
      {"start\nrestart now\n", 2, "restart [keep-data]"},
      {"start\nrestart keep-data twice\n", 2, "too many arguments"},
      {"trace maybe\n", 1, "trace on|off"},
      {"start\nevent scene OnLoad 1 x\n", 2, "bad value x"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.scenario);
    const ScenarioResult result =
        RunScenarioText(test.scenario, "bad.scenario", BuiltLibraryOptions());
    EXPECT_EQ(result.exitCode, 2);
    const std::string prefix = "bad.scenario:" + std::to_string(test.line) + ": ";
    // rfind at position 0 requires the error text to begin with "bad.scenario:LINE: ", so the
    // located error comes first; the message only has to appear somewhere in the text.
    EXPECT_EQ(result.errors.rfind(prefix, 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(test.message), std::string::npos) << result.errors;
  }
}

TEST(ScenarioRunnerTest, AMissingScenarioFileCannotRun) {
  const ScenarioResult result = RunScenarioFile("/no/such/file.scenario", BuiltLibraryOptions());
  // A file that cannot be read is reported at location 0, before any of its lines.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors, "/no/such/file.scenario:0: cannot read the scenario file\n");
}

TEST(ScenarioRunnerTest, AFailedExpectationShowsTheLinesItWasComparedWith) {
  const ScenarioResult result = RunScenarioText(
      "start\n"
      "rate DoubleExpSystem 1\n"
      "expect rate DoubleExpSystem 1 2\n"
      "expect-not rate DoubleExpSystem *\n"
      "# the scenario goes on after a failed expectation\n"
      "rate BFActivitySystem 1\n"
      "expect rate BFActivitySystem 1 1\n"
      "trace on\n"
      "expect rate *\n",
      "expect.scenario", BuiltLibraryOptions());
  // Exit 1 because all three failures are expectations; the run goes on after each of them, which
  // is why the later ones are reported too.
  EXPECT_EQ(result.exitCode, 1);
  // Each report lists the lines of the command the expectation follows. The last expectation
  // follows trace on, which prints nothing, so it is compared with no lines even though the
  // earlier rate printed a matching one.
  EXPECT_EQ(result.errors,
            "expect.scenario:3: expectation failed: expect rate DoubleExpSystem 1 2\n"
            "  rate DoubleExpSystem 1 0\n"
            "expect.scenario:4: expectation failed: expect-not rate DoubleExpSystem *\n"
            "  rate DoubleExpSystem 1 0\n"
            "expect.scenario:9: expectation failed: expect rate *\n"
            "  (the command printed no lines)\n");
}

// start prints one line per module, in creator-list order: DatePrizeSystem,
// AttriAchievePrizeSystem, MultiPrizeSystem, ... , ActivitySystem.
TEST(ScenarioRunnerTest, ExpectAfterMatchesOnlyPastThePreviousMatchOfTheCommand) {
  struct Case {
    const char* name;
    const char* expectations;
    bool holds;
  };
  // Each case runs after start, so its expectations see the module lines in the order given above.
  // For example, after MultiPrizeSystem (third), "module *" takes BFActivitySystem (fourth), and
  // FreshmanCardSystem (fifth) still follows, so that case holds. After DatePrizeSystem, "module
  // *" takes AttriAchievePrizeSystem, so no later line matches AttriAchievePrizeSystem. "module *
  // init ok" first matches DatePrizeSystem, so AttriAchievePrizeSystem follows it.
  const std::vector<Case> cases = {
      {"in order", "expect module DatePrizeSystem *\nexpect-after module MultiPrizeSystem *\n"
                   "expect-after module ActivitySystem init ok\n", true},
      {"out of order", "expect module MultiPrizeSystem *\n"
                       "expect-after module DatePrizeSystem init ok\n", false},
      {"the same line twice", "expect module MultiPrizeSystem *\n"
                              "expect-after module MultiPrizeSystem *\n", false},
      {"the first match after it, not the first match at all",
       "expect module MultiPrizeSystem *\nexpect-after module *\n"
       "expect-after module FreshmanCardSystem *\n", true},
      {"a wildcard finds the next line, which must still be followed",
       "expect module DatePrizeSystem *\nexpect-after module *\n"
       "expect-after module AttriAchievePrizeSystem *\n", false},
      {"expect takes the first of several matches",
       "expect module * init ok\nexpect-after module AttriAchievePrizeSystem *\n", true},
      {"expect-after first in the command looks at every line",
       "expect-after module ActivitySystem *\n", true},
      {"expect-not leaves the position alone",
       "expect module BFActivitySystem *\nexpect-not module NoSuchSystem *\n"
       "expect-after module FreshmanCardSystem *\n", true},
      {"a plain expect sets the position back",
       "expect module ActivitySystem *\nexpect module DatePrizeSystem *\n"
       "expect-after module MultiPrizeSystem *\n", true},
      {"nothing after the last line", "expect module ActivitySystem *\nexpect-after module *\n",
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ScenarioResult result =
        RunOnBuiltLibrary(std::string("start\n") + test.expectations, "order.scenario");
    // holds tells whether every expectation is met (exit 0) or at least one fails (exit 1).
    EXPECT_EQ(result.exitCode, test.holds ? 0 : 1) << result.errors;
  }
}

// In the last rate command, expect-after is that command's first expectation, so it searches all
// of its lines; the plain expect on the previous rate does not move it.
TEST(ScenarioRunnerTest, ExpectAfterStartsAfreshWithEachCommand) {
  // The second rate prints one line; the match in the first command's lines
  // does not carry over.
  ExpectScenarioHolds(
      "start\nexpect module ActivitySystem init ok\nrate DoubleExpSystem 1\n"
      "expect-after rate DoubleExpSystem 1 0\nrate BFActivitySystem 1\n"
      "expect rate BFActivitySystem 1 *\nrate BFActivitySystem 2\n"
      "expect-after rate BFActivitySystem 2 *\n",
      "fresh.scenario");
}

TEST(ScenarioRunnerTest, AFailedExpectAfterShowsTheLinesPastThePreviousMatch) {
  const ScenarioResult result = RunOnBuiltLibrary(
      "start\n"
      "expect module OnlinePrizeSystem init ok\n"
      "expect-after module MultiPrizeSystem init ok\n"
      "expect module ActivitySystem init ok\n"
      "expect-after module *\n"
      "rate DoubleExpSystem 1\n"
      "expect-after rate DoubleExpSystem 1 1\n",
      "after.scenario");
  EXPECT_EQ(result.exitCode, 1);
  // After OnlinePrizeSystem, seventh of nine, only DailyLotterySystemNew and ActivitySystem
  // remain, so MultiPrizeSystem is not found; the report names the previous match and lists just
  // those lines. The plain expect then sets the position to ActivitySystem, the last line, which
  // leaves nothing for "module *". The final expect-after begins a new command, so it is compared
  // with all of the rate's lines and names no previous match.
  EXPECT_EQ(result.errors,
            "after.scenario:3: expectation failed: expect-after module MultiPrizeSystem init ok\n"
            "  (compared with the lines after: module OnlinePrizeSystem init ok)\n"
            "  module DailyLotterySystemNew init ok\n"
            "  module ActivitySystem init ok\n"
            "after.scenario:5: expectation failed: expect-after module *\n"
            "  (the command printed no lines after: module ActivitySystem init ok)\n"
            "after.scenario:7: expectation failed: expect-after rate DoubleExpSystem 1 1\n"
            "  rate DoubleExpSystem 1 0\n");
}

TEST(ScenarioRunnerTest, AnErrorAfterAFailedExpectationStillExitsWithTwo) {
  const ScenarioResult result = RunScenarioText(
      "start\nrate DoubleExpSystem 1\nexpect nothing\nfly\nrate DoubleExpSystem 1\n",
      "mixed.scenario", BuiltLibraryOptions());
  // An error outranks a failed expectation: the exit is 2, and both reports are kept in order.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.errors.find("mixed.scenario:3: expectation failed"), std::string::npos);
  EXPECT_NE(result.errors.find("mixed.scenario:4: unknown command fly"), std::string::npos);
  // The unknown command stops the run, so the second rate never prints; once the module lines are
  // removed, only the first rate's line remains.
  EXPECT_EQ(AfterStart(result.output), "rate DoubleExpSystem 1 0\n") << "nothing runs after it";
}

TEST(ScenarioScriptTest, ValuesAreTypedAsWritten) {
  struct Case {
    const char* token;
    int type;
    long long integer;
    float real;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"123", VarTypeInt, 123, 0, ""},
      {"-5", VarTypeInt, -5, 0, ""},
      {"-2147483648", VarTypeInt, -2147483648LL, 0, ""},
      {"123L", VarTypeInt64, 123, 0, ""},
      {"-9000000000L", VarTypeInt64, -9000000000LL, 0, ""},
      {"1.5f", VarTypeFloat, 0, 1.5f, ""},
      {"-.25f", VarTypeFloat, 0, -0.25f, ""},
      {"2e3f", VarTypeFloat, 0, 2000.0f, ""},
      {"\"a b\"", VarTypeString, 0, 0, "a b"},
      {"\"a\\\"b\\\\c\\n#|;,\"", VarTypeString, 0, 0, "a\"b\\c\\n#|;,"},
      {"\"\"", VarTypeString, 0, 0, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.token);
    const HostValue value = ParseValue(test.token);
    EXPECT_EQ(value.type, test.type);
    EXPECT_EQ(value.integer, test.integer);
    EXPECT_EQ(value.real, test.real);
    EXPECT_EQ(value.text, test.text);
  }
  EXPECT_EQ(ParseValue("L\"x y\"").wide, u"x y");
  // Rejected: a point without f, trailing junk, a value too large for int or for float, a bare L
  // or f, an unescaped inner quote, now, doubled signs or suffixes, and hex.
  for (const char* bad : {"abc", "1.5", "12x", "2147483648", "L", "f", "1e99f", "\"a\"b\"", "now",
                          "--1", "1LL", "0x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseValue(bad), ScenarioError);
  }
}

TEST(ScenarioScriptTest, TokensDurationsAndPatterns) {
  // Runs of spaces and tabs separate tokens, and surrounding blanks give no empty tokens. A quoted
  // part stays in its token with its quotes, even when it is glued to PROP=, and an escaped quote
  // does not end it.
  EXPECT_EQ(SplitTokens("  set  Alice Name L\"a b\"\t"),
            (std::vector<std::string>{"set", "Alice", "Name", "L\"a b\""}));
  EXPECT_EQ(SplitTokens("player A Title=\"x \\\" y\" Level=1"),
            (std::vector<std::string>{"player", "A", "Title=\"x \\\" y\"", "Level=1"}));
  EXPECT_THROW(SplitTokens("set A B \"open"), ScenarioError);

  struct Duration {
    const char* token;
    long long seconds;
  };
  // A duration is a whole number followed by one of s, m, h or d; for example 3d is 3 * 86400 =
  // 259200 seconds.
  for (const Duration& test : std::vector<Duration>{
           {"0s", 0}, {"45s", 45}, {"10m", 600}, {"2h", 7200}, {"3d", 259200}}) {
    SCOPED_TRACE(test.token);
    EXPECT_EQ(ParseDuration(test.token), test.seconds);
  }
  // Rejected: an empty token, a unit with no number, a number with no unit, the unknown unit w, a
  // sign, a fraction, and the unit written first.
  for (const char* bad : {"", "s", "5", "5w", "-5m", "1.5h", "m5"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseDuration(bad), ScenarioError);
  }

  struct Pattern {
    const char* pattern;
    const char* line;
    bool matches;
  };
  // A pattern must match the whole line, with '*' standing for any run, the empty one included.
  // "80010 0" misses "80010 00" because nothing may follow the last 0. "bag+ Alice *" needs the
  // space before '*', which "bag+ Alice" lacks. a*b*c fails on aXbYbZ because the line must end in
  // c.
  for (const Pattern& test : std::vector<Pattern>{
           {"custom Alice 80010 0", "custom Alice 80010 0", true},
           {"custom Alice 80010 0", "custom Alice 80010 00", false},
           {"custom Alice 8001*", "custom Alice 80011 5001 600", true},
           {"custom * 80012", "custom Alice 80012", true},
           {"*", "", true},
           {"bag+ Alice *", "bag+ Alice", false},
           {"a*b*c", "aXbYbZc", true},
           {"a*b*c", "aXbYbZ", false},
       }) {
    SCOPED_TRACE(std::string(test.pattern) + " / " + test.line);
    EXPECT_EQ(MatchesPattern(test.pattern, test.line), test.matches);
  }
}

}  // namespace
