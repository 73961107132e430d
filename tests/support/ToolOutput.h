// Checks on what a command of the designers' tools printed, for tests that
// run one command line a case:
//
//   SCOPED_TRACE(ArgumentText(c.args));  // " --level 1 --draws 5"
//   EXPECT_EQ(RunSimulateLotteryCommand(c.args, resources, out, err), c.exitCode);
//   ExpectEmptyOrContains(out.str(), c.out);
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The arguments as one text, each after a space.
inline std::string ArgumentText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// Expects printed to be empty when part is empty, and to contain part
// otherwise.
inline void ExpectEmptyOrContains(const std::string& printed, const std::string& part) {
  if (part.empty()) {
    EXPECT_EQ(printed, "");
  } else {
    EXPECT_NE(printed.find(part), std::string::npos) << printed;
  }
}
