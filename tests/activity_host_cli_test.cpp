// The activity-host tool as a shell runs it: exit codes, the output on
// standard output, the FILE:LINE messages on standard error, several files
// in one call, and --version.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScratchDir.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// capture file that was never written reads as empty output.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs activity-host with arguments (already shell-quoted where needed).
ToolRun RunTool(const std::string& arguments) {
  // Both capture files live in this scratch folder and are read back before outputs goes out of
  // scope at the end of the function.
  const ScratchDir outputs("activity_host_output");
  const std::string out = (outputs.Root() / "out.txt").string();
  const std::string err = (outputs.Root() / "err.txt").string();
  // Only the tool path is quoted here; the arguments go in raw, so callers quote any path in them.
  // Standard output and error go to files rather than pipes, so both are read only after the
  // process has ended.
  const std::string command =
      std::string("'") + ACTIVITY_HOST_TOOL + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ToolRun run;
  // std::system answers a wait status. A run that did not exit normally, such as one killed by a
  // signal, becomes -1, which matches no expected exit code.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

TEST(ActivityHostToolTest, ExitCodesAndMessages) {
  const ScratchDir scenarios("activity_host_scenarios");
  const std::string passing = scenarios.Write("passing.scenario",
                                              "start\nrate BFActivitySystem 2\n"
                                              "expect rate BFActivitySystem 2 1\n");
  const std::string failing = scenarios.Write("failing.scenario",
                                              "start\nrate BFActivitySystem 2\n"
                                              "expect rate BFActivitySystem 2 7\n");
  const std::string broken = scenarios.Write("broken.scenario", "start\nadvance soon\n");
  // The trailing space lets the next argument follow directly.
  const std::string library = std::string("--library '") + ACTIVITY_MODULE_LIBRARY + "' ";
  struct Case {
    const char* what;
    std::string arguments;
    int exitCode;
    std::string errorStart;
  };
  const std::vector<Case> cases = {
      {"passing", "run " + library + passing, 0, ""},
      {"default library and resources", "run " + passing, 0, ""},
      {"failing expectation", "run " + library + failing, 1,
       failing + ":3: expectation failed: expect rate BFActivitySystem 2 7\n"
                 "  rate BFActivitySystem 2 1\n"},
      {"cannot run", "run " + library + broken, 2, broken + ":2: bad duration soon"},
      {"missing file", "run " + library + "/no/such.scenario", 2,
       "/no/such.scenario:0: cannot read the scenario file"},
      {"the worst of several files", "run " + library + failing + " " + passing + " " + broken, 2,
       failing + ":3:"},
      {"a library that is none", "run --library /no/such.so " + passing, 2,
       passing + ":1: cannot load the library"},
      {"no file", "run", 2, "activity-host: no scenario file"},
      {"unknown option", "run --fast " + passing, 2, "activity-host: unknown option --fast"},
      {"unknown command", "walk " + passing, 2, "activity-host: unknown command walk"},
      {"soak", "soak " + library + "--seed 1 --players 4 --days 0.2", 0, ""},
      {"soak over a library that gives a prize on every claim",
       std::string("soak --library '") + SOAK_EAGER_PRIZE_LIBRARY +
           "' --activities online --seed 5 --players 10 --failure-dir '" + scenarios.Root().string() + "'",
       1, "soak: violation: "},
      {"soak seeds backwards", "soak --seeds 5..2", 2,
       "activity-host soak: --seeds takes A..B with A <= B, not 5..2"},
      {"soak with an unknown fault", "soak --faults fire", 2,
       "activity-host soak: unknown fault kind fire"},
  };
  // errorStart is matched as a prefix, because rfind(x, 0) is 0 only when err begins with x. An
  // empty errorStart matches any err, so the passing cases check the exit code alone.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const ToolRun run = RunTool(test.arguments);
    EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(test.errorStart, 0), 0u) << run.err;
  }
  // Two seeds, 1..2, give "(2 run)". The summary lines are found as exact substrings, so the
  // column padding in these literals must match the tool's report.
  const ToolRun soak = RunTool("soak " + library + "--seeds 1..2 --players 4 --days 0.2");
  EXPECT_NE(soak.out.find("  seeds              1..2 (2 run)\n"), std::string::npos) << soak.out;
  EXPECT_NE(soak.out.find("  result             no violation\n"), std::string::npos) << soak.out;
  EXPECT_NE(soak.out.find("x (server seconds per wall second)\n"), std::string::npos)
      << "the compression ends in x";
  // Only the labels are checked, not the figures after them.
  for (const char* figure : {"  player-seconds     ", "  first day alone    seed 1 ",
                             "  peak memory        ", "  coverage           ",
                             "    freshman limit absent "}) {
    EXPECT_NE(soak.out.find(figure), std::string::npos) << figure << "\n" << soak.out;
  }
  // The same file twice must print exactly the one-file output twice, each copy after the header
  // line.
  const ToolRun twice = RunTool("run " + library + passing + " " + passing);
  EXPECT_EQ(twice.exitCode, 0);
  const ToolRun once = RunTool("run " + library + passing);
  const std::string header = "==> " + passing + " <==\n";
  EXPECT_EQ(twice.out, header + once.out + header + once.out)
      << "each file prints its own lines in order, after a header line";
  // Each file closes with what held, or with the failure above.
  EXPECT_EQ(once.err, passing + ": 1 expectation held\n");
  // A failing file still closes with its summary line, which counts the expectations that held
  // before the failure: 0 here.
  const ToolRun failed = RunTool("run " + library + failing);
  EXPECT_NE(failed.err.find(failing + ": an expectation failed (the first failure is above); 0 "
                                      "held\n"),
            std::string::npos)
      << failed.err;
}

// --resources named a folder that does not exist and was taken all the
// same; a scenario's resources line overrode it in silence.
TEST(ActivityHostToolTest, ResourcesOnTheCommandLine) {
  const ScratchDir scenarios("activity_host_resources");
  const std::string library = std::string("--library '") + ACTIVITY_MODULE_LIBRARY + "' ";
  // A scenario without a resources line, so --resources alone decides the folder.
  const std::string plain = scenarios.Write("plain.scenario", "start\n");
  scenarios.Copy(ACTIVITY_SOURCE_DIR "/examples/resources", "own");
  const std::string own = scenarios.Write("own.scenario", "resources own\nstart\n");
  // A --resources folder that does not exist stops the run with exit code 2 before any scenario
  // runs.
  const ToolRun missing = RunTool("run " + library + "--resources /no/such/folder " + plain);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err.rfind("activity-host: no resource directory /no/such/folder\n", 0), 0u)
      << missing.err;
  const ToolRun overridden = RunTool("run " + library + "--resources '" ACTIVITY_SOURCE_DIR
                                     "/examples/resources' " + own);
  EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_NE(overridden.err.find(own + ":1: note: this resources line overrides --resources"),
            std::string::npos)
      << overridden.err;
  const ToolRun alone = RunTool("run " + library + own);
  // Without --resources the scenario's own resources line raises no note.
  EXPECT_EQ(alone.err.find("note:"), std::string::npos) << alone.err;
  // The same folder, named another way, is no conflict.
  const ToolRun same = RunTool("run " + library + "--resources '" + scenarios.Root().string() +
                               "/own/../own' " + own);
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.err.find("note:"), std::string::npos) << same.err;
}

// Each tool's own --help printed "unknown argument" and exited 2.
TEST(ActivityHostToolTest, EachToolHasItsHelp) {
  // Each subcommand's --help prints its own usage on standard output, exits 0 and leaves standard
  // error empty.
  for (const char* tool : {"run", "lint", "simulate-lottery", "soak"}) {
    SCOPED_TRACE(tool);
    const ToolRun run = RunTool(std::string(tool) + " --help");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("usage: activity-host ") + tool), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Asking for help printed "unknown command" and exited 2: each way of asking
// prints the usage on the standard output and exits 0. No arguments at all
// is still a command line that cannot run.
TEST(ActivityHostToolTest, HelpPrintsTheUsage) {
  struct Case {
    const char* arguments;
    int exitCode;
    bool usageOnOut;  // otherwise on the error output
  };
  // Only the exact spellings --help, -h and help count as asking for help. No arguments, a longer
  // option, or a different case print the usage on standard error and exit 2.
  const std::vector<Case> cases = {
      {"--help", 0, true}, {"-h", 0, true}, {"help", 0, true},
      {"", 2, false},      {"--helpme", 2, false}, {"HELP", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string& usage = c.usageOnOut ? run.out : run.err;
    EXPECT_NE(usage.find("usage: activity-host run [--library PATH]"), std::string::npos) << usage;
    EXPECT_NE(usage.find("activity-host help\n"), std::string::npos) << usage;
    EXPECT_EQ(c.usageOnOut ? run.err : run.out, "");
  }
}

TEST(ActivityHostToolTest, VersionNamesTheHostAndTheLibraryInterface) {
  // --version reports the host's interface number and that of the library it was given.
  const ToolRun run = RunTool(std::string("--version --library '") + ACTIVITY_MODULE_LIBRARY + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("activity-host " ACTIVITY_PROJECT_VERSION " (module interface 0x20010011)\n", 0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find(std::string("library ") + ACTIVITY_MODULE_LIBRARY +
                         " (module interface 0x20010011)\n"),
            std::string::npos)
      << run.out;
  const ToolRun wrong =
      RunTool(std::string("--version --library '") + HOST_FAKE_WRONG_VERSION_LIBRARY + "'");
  // A library built for another interface is still named, with the number it reports, rather than
  // refused.
  EXPECT_NE(wrong.out.find("(module interface 0x12345678)"), std::string::npos) << wrong.out;
}

}  // namespace
