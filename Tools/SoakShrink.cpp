#include "Tools/SoakShrink.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace {

std::string ScenarioText(const std::vector<std::string>& commands,
                         const std::vector<std::string>& check) {
  std::string text;
  for (const std::string& line : commands) text += line + "\n";
  for (const std::string& line : check) text += line + "\n";
  return text;
}

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
bool Contains(const std::string& line, const char* text) {
  return line.find(text) != std::string::npos;
}

// The soak's player names in text: "P" and digits, as a whole word (a
// quoted L"P001" counts).
std::vector<std::string> PlayerNames(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '"';
    if (!wordStart || text[i] != 'P') continue;
    std::size_t end = i + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const bool wordEnd = end == text.size() || text[end] == ' ' || text[end] == '"';
    if (end > i + 1 && wordEnd) names.push_back(text.substr(i, end - i));
  }
  return names;
}

// True when line names a player that is not one of wanted (lines that make
// a player are never dropped this way).
bool NamesOtherPlayer(const std::string& line, const std::vector<std::string>& wanted) {
  if (line.rfind("player ", 0) == 0) return false;
  for (const std::string& name : PlayerNames(line)) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) return true;
  }
  return false;
}

}  // namespace

bool FailsAtCheck(const std::vector<std::string>& commands, const std::vector<std::string>& check,
                  const ScenarioOptions& options) {
  if (check.empty()) return false;
  ScenarioOptions quiet = options;
  quiet.keepOutput = false;
  const ScenarioResult result = RunScenarioText(ScenarioText(commands, check), "shrink", quiet);
  if (result.exitCode != 1) return false;
  // The first expectation that failed is the check's last line, and no
  // other failed after it.
  const std::string failed = "expectation failed: " + check.back();
  const std::size_t first = result.errors.find("expectation failed");
  return first != std::string::npos && result.errors.compare(first, failed.size(), failed) == 0 &&
         result.errors.find("expectation failed", first + failed.size()) == std::string::npos;
}

std::vector<std::string> ShrinkFailure(const std::vector<std::string>& commands,
                                       const std::vector<std::string>& check,
                                       const ScenarioOptions& options, int maxRuns) {
  if (commands.size() < 2) return commands;
  int runs = 1;
  if (!FailsAtCheck(commands, check, options)) return commands;
  std::vector<std::string> wanted = PlayerNames(commands.back());
  for (const std::string& line : check) {
    for (const std::string& name : PlayerNames(line)) wanted.push_back(name);
  }
  // First the large steps a person takes: whole kinds of commands at once
  // (the library's random draws tie the players together, so the kinds go
  // before the other players); then delta debugging on what is left.
  const std::vector<std::function<bool(const std::string&)>> kinds = {
      [](const std::string& line) { return StartsWith(line, "remove ") || StartsWith(line, "give "); },
      [](const std::string& line) {
        return StartsWith(line, "select ") || Contains(line, " 150319") ||
               Contains(line, " 150320") || Contains(line, " 150321");
      },
      [](const std::string& line) {
        return StartsWith(line, "bag ") || StartsWith(line, "money ") ||
               StartsWith(line, "gathering ") || StartsWith(line, "refuse-placement ") ||
               StartsWith(line, "fail-create-item");
      },
      [](const std::string& line) { return Contains(line, " 84210") || Contains(line, " 1008"); },
      [](const std::string& line) { return StartsWith(line, "set "); },
      [&wanted](const std::string& line) { return NamesOtherPlayer(line, wanted); },
  };
  // A check that something is there (a letter owed, a prize due) fails as
  // well when the commands that led to it are gone: then the server's own
  // commands and the sessions, events and requests of the players it
  // concerns all stay (items, lottery visits and the like may go, kind by
  // kind), and only the other players' lines are shrunk.
  bool owed = false;
  for (const std::string& line : check) owed = owed || StartsWith(line, "expect ") || StartsWith(line, "expect-after ");
  std::vector<bool> fixed(commands.size(), false);
  fixed.back() = true;
  std::vector<std::size_t> kept;  // the removable commands still kept
  for (std::size_t i = 0; i + 1 < commands.size(); ++i) {
    bool ofKind = false;
    for (std::size_t k = 0; k + 1 < kinds.size(); ++k) ofKind = ofKind || kinds[k](commands[i]);
    fixed[i] = owed && !ofKind && !NamesOtherPlayer(commands[i], wanted);
    if (!fixed[i]) kept.push_back(i);
  }
  // The fixed commands and the kept ones outside [begin, end), in order.
  auto candidate = [&](std::size_t begin, std::size_t end) {
    std::vector<std::string> lines;
    std::size_t next = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const bool isKept = next < kept.size() && kept[next] == i;
      if (isKept) {
        if (next < begin || next >= end) lines.push_back(commands[i]);
        ++next;
      } else if (fixed[i]) {
        lines.push_back(commands[i]);
      }
    }
    return lines;
  };

  for (const auto& kind : kinds) {
    if (runs >= maxRuns) break;
    std::vector<std::size_t> rest;
    for (std::size_t index : kept) {
      if (!kind(commands[index])) rest.push_back(index);
    }
    if (rest.size() == kept.size()) continue;
    const std::vector<std::size_t> before = kept;
    kept = rest;
    ++runs;
    if (!FailsAtCheck(candidate(0, 0), check, options)) kept = before;
  }

  std::size_t parts = 2;
  while (!kept.empty() && runs < maxRuns) {
    parts = std::min(parts, kept.size());
    const std::size_t chunk = (kept.size() + parts - 1) / parts;
    bool removed = false;
    for (std::size_t begin = 0; begin < kept.size() && runs < maxRuns; begin += chunk) {
      const std::size_t end = std::min(begin + chunk, kept.size());
      ++runs;
      if (FailsAtCheck(candidate(begin, end), check, options)) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(begin),
                   kept.begin() + static_cast<std::ptrdiff_t>(end));
        parts = std::max<std::size_t>(parts - 1, 2);
        removed = true;
        break;
      }
    }
    if (removed) continue;
    if (parts >= kept.size()) break;  // every single line is needed
    parts = std::min(parts * 2, kept.size());
  }
  return candidate(0, 0);
}
