/*
 * Checks the resource files that the modules read: the newcomer gift file, the lottery's draw
 * settings, the lottery's level table, and three class files. Each linter reads its file through
 * the same readers the modules use (ReadGiftList, ReadLotteryRak, ReadLotteryTable, ReadClassFile
 * with DeclareClassFile) and reports where that reading differs from what was written.
 * LintResources first reads the class files and the draw settings into a LintContext and throws
 * those findings away. The level table is then checked against the prize list capacity and the
 * draw outcomes from that context. Next, each linter runs in ResourceLinters order, and its
 * findings are sorted by line. RunLintCommand handles the command line, forwards explain options,
 * and prints the findings with a summary line.
 */
#include "Tools/Lint.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "ActivityModule/GiftList.h"
#include "ActivityModule/LotteryConfig.h"
#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Host/FileKinds.h"
#include "Tools/LotterySimulation.h"
#include "Tools/NameSuggestion.h"
#include "Tools/NumberReading.h"
#include "Tools/ExplainCommand.h"
#include "Tools/ParamExplain.h"
#include "Tools/PlanTool.h"
#include "Interface/IVarList.h"
#include "Utility/IniFile.h"
#include "Utility/ClassDeclaration.h"
#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

// This is the exit code for a command line that cannot run, the same number the explain command
// uses.
constexpr int kUsageError = 2;

// The class files and what the modules read from the classes they declare.
constexpr const char* kOnlinePrizeClassFile = "Struct/Activity/OnlinePrizeSystem.xml";
constexpr const char* kLotteryNpcClassFile = "Struct/Activity/DailyLottoryNpc.xml";
constexpr const char* kPlayerClass = "player";
constexpr const char* kNpcClass = "DailyLotteryNpc";
// The class loader's elements and limits: documents beyond the limits are
// not parsed here either.
using namespace ClassFileForm;
// The prize list needs its first two columns.
constexpr int kPrizeListColumns = 2;

// Weights whose single-precision sum lies this close to 1 sum to 1.
constexpr float kWeightSumTolerance = 1e-5f;

// A property that a module reads from a class, with the VarType code it must be declared with.
struct RequiredProperty {
  const char* name;
  int type;
};

// One class file, the class it declares, and what the modules need to find declared in it.
struct ClassFileCheck {
  const char* path;
  const char* className;
  const char* user;  // who reads the declarations
  std::vector<RequiredProperty> properties;
  const char* prizeListRecord;  // the lottery's record, or null
};

// A function-local static, so the vector is built once and outlives every caller. ResourceLinters
// captures references to its elements, and those references stay valid.
const std::vector<ClassFileCheck>& ClassFileChecks() {
  static const std::vector<ClassFileCheck> checks = {
      {kOnlinePrizeClassFile,
       kPlayerClass,
       "the online prizes",
       {{"LoginTime", VarTypeInt}, {"ClientOnlineTime", VarTypeInt}, {"GetGiftCount", VarTypeInt}},
       nullptr},
      {kLotteryPlayerClassFile,
       kPlayerClass,
       "the daily lottery",
       {{"DailyLotteryDate", VarTypeInt}},
       kPrizeListRecord},
      {kLotteryNpcClassFile,
       kNpcClass,
       "the lottery NPC's menu",
       {{"DailyLotteryDate", VarTypeInt},
        {"TaskMenuTitle", VarTypeString},
        {"FuncNpcDes", VarTypeString}},
       nullptr},
  };
  return checks;
}

// A type code as a class file names it; "no type" for a code none has.
std::string TypeName(int type) {
  // ClassTypeName answers null for a code that has no name.
  const char* name = ClassTypeName(type);
  return name != nullptr ? name : "no type";
}

// The findings of one file.
class FileFindings {
 public:
  // The file name is kept as ResourceDisplayPath with an empty directory. FormatFinding later
  // turns it into a displayed path with the resource directory.
  FileFindings(std::vector<LintFinding>& out, const char* relativePath)
      : out_(out), file_(ResourceDisplayPath("", relativePath)) {}

  void Error(int line, const std::string& message) { Add(LintSeverity::kError, line, message); }
  void Warning(int line, const std::string& message) { Add(LintSeverity::kWarning, line, message); }

 private:
  // Findings are appended in the order they are found. LintResources later sorts them stably by
  // line, so that order holds among findings on one line.
  void Add(LintSeverity severity, int line, const std::string& message) {
    out_.push_back({severity, file_, line, message});
  }

  // This is a reference to the caller's vector, so a FileFindings must not outlive that vector.
  std::vector<LintFinding>& out_;
  std::string file_;
};

// The key as the messages show it (UTF-8).
std::string ItemKey(const IniFile& file, std::size_t section, std::size_t item) {
  // GetItem fills key and value through the pointers. The key is converted for display because it
  // only ever appears in messages.
  const char* key = nullptr;
  const char* value = nullptr;
  file.GetItem(section, item, &key, &value);
  return DisplayText(key);
}

// Unlike ItemKey, the value is not converted for display, because callers read numbers from the
// raw text.
std::string ItemValue(const IniFile& file, std::size_t section, std::size_t item) {
  const char* key = nullptr;
  const char* value = nullptr;
  file.GetItem(section, item, &key, &value);
  return value;
}

std::string SectionTitle(const IniFile& file, std::size_t section) {
  return "[" + DisplayText(file.GetSectionName(section)) + "]";
}

// 10, 11, 12, 15 as "10-12, 15".
std::string LevelRanges(const std::vector<int>& levels) {
  // Joins runs of consecutive neighbours. For {10, 11, 12, 15}: at i = 0, j advances to 2 because
  // 15 is not 13, which gives "10-12"; then i = 3 adds ", 15". Only adjacent entries are compared,
  // so the order of the input decides the ranges.
  std::string text;
  for (std::size_t i = 0; i < levels.size();) {
    std::size_t j = i;
    while (j + 1 < levels.size() && levels[j + 1] == levels[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += IntToString(levels[i]);
    if (j > i) text += "-" + IntToString(levels[j]);
    i = j + 1;
  }
  return text;
}

// "level 10 has" / "levels 10-12 have", with the verb given in both forms.
std::string LevelsPhrase(const std::vector<int>& levels, const char* verbOne,
                         const char* verbMany) {
  // For {10} with "has" and "have" this gives "level 10 has"; for {10, 11} it gives "levels 10-11
  // have".
  return (levels.size() == 1 ? "level " : "levels ") + LevelRanges(levels) + " " +
         (levels.size() == 1 ? verbOne : verbMany);
}

// The share of kRandomOutcomes that a grade wins. If kRandomOutcomes is 32768, as the DrawSettings
// fields' comments say, then 16384 outcomes give 0.5.
std::string Probability(int outcomes) {
  return FormatNumber(static_cast<float>(outcomes) / static_cast<float>(kRandomOutcomes));
}

// Reports an item value that StringToInt does not read plainly: an error
// when it holds no number (with what that leads to, if given), a warning
// when it reads with an ignored rest or beyond the 32-bit range. True when
// it holds a number.
bool CheckIntValue(FileFindings& findings, int line, const std::string& what,
                   const std::string& value, const std::string& withoutNumber = "") {
  // DescribeIntText answers "" for a text that reads plainly. It is computed before the check so
  // that an unreadable value's error also carries the description.
  const std::string described = DescribeIntText(value);
  if (!ReadIntText(value).hasNumber) {
    findings.Error(line, what + ": " + described + withoutNumber);
    return false;
  }
  // A text that holds a number but is described (an ignored rest, or saturation beyond 32 bits) is
  // only a warning, and it still counts as holding a number.
  if (!described.empty()) findings.Warning(line, what + ": " + described);
  return true;
}

// ---------------------------------------------------------------------------
// What every INI file's reader passes over in silence.

// What an unset key leads to; "" when nothing worth telling.
using KeyConsequence = std::function<std::string(const std::string& section,
                                                 const std::string& key)>;

// A byte-order mark, and "KEY=" lines, which the reader skips whole, so
// that the key is not set at all.
void LintRawLines(const IniFile& file, const std::string& path, FileFindings& findings,
                  const KeyConsequence& consequence) {
  // The IniFile reader silently drops byte-order marks and lines of the form "KEY=". This function
  // scans the raw text again to tell of both.
  if (file.HadByteOrderMark()) {
    const bool headerFirst = file.GetSectionCount() > 0 && file.GetSectionLine(0) == 1;
    findings.Warning(1, "the file starts with a UTF-8 byte-order mark (as Windows editors write "
                        "it): this library skips it, but a library built before it read the "
                        "mark as part of line 1" +
                            (headerFirst ? ", so the header " + SectionTitle(file, 0) +
                                               " and every key of it were lost"
                                         : std::string()));
  }
  std::string text;
  // If the raw text cannot be read, only the warning about a leading mark, taken from the parsed
  // file, is given.
  if (!ReadResourceFile(path, text)) return;
  std::string section;
  int line = 1;
  std::size_t pos = file.HadByteOrderMark() ? 3 : 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    std::size_t begin = pos;
    std::size_t last = end;
    while (begin < last && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (last > begin && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    const std::string trimmed = text.substr(begin, last - begin);
    // compare limits itself to the string's length, so a trimmed line shorter than three bytes
    // simply does not match.
    if (trimmed.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      // A file pasted into another brings its mark along: the reader takes
      // it for text, so a header behind it is no header.
      const std::string rest = trimmed.substr(3);
      // Uses the same header test as below, applied to the text behind the mark. For example, a
      // mark followed by "[A]" means "[A]" is no header.
      const bool header = rest.size() >= 3 && rest.front() == '[' && rest.back() == ']';
      findings.Warning(line, "a UTF-8 byte-order mark stands at the start of this line (a file "
                             "pasted in?): the reader takes it for text" +
                                 (header ? ", so " + DisplayText(rest) +
                                               " is no header and its keys fall into the "
                                               "section before"
                                         : std::string()));
    }
    // A header needs at least one character between its brackets, so "[]" is no header. The
    // section name is tracked for the consequence callback.
    if (trimmed.size() >= 3 && trimmed.front() == '[' && trimmed.back() == ']') {
      section = trimmed.substr(1, trimmed.size() - 2);
    } else if (!section.empty() && trimmed.size() >= 2 && trimmed[0] != ';' &&
               trimmed.compare(0, 2, "//") != 0 && trimmed.back() == '=' &&
               trimmed.find('=') == trimmed.size() - 1) {
      // Only lines inside a section that are not comments and whose single '=' is their last
      // character get here. "Row1=" matches, "Row1==" does not (its first '=' is not the last),
      // and "=" is too short.
      std::string key = trimmed.substr(0, trimmed.size() - 1);
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
      // The consequence may be an empty std::function. In that case, as when it answers "", the
      // warning carries no effect text.
      const std::string effect = consequence ? consequence(section, key) : std::string();
      findings.Warning(line, DisplayText(key) + " has no value: the reader skips the line, so " +
                                 DisplayText(key) + " is not set" +
                                 (effect.empty() ? std::string() : ": " + effect));
    }
    // A last line with no line ending finishes the scan.
    if (end >= text.size()) break;
    // CR LF counts as one line ending, and a lone CR or LF each count as one. For "a\r\nb", pos
    // moves from 0 to 3 and the line number becomes 2.
    pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++line;
  }
}

// The keys of a section as a phrase: "Row1, Row2 and refalshCoin".
std::string KeysOf(const IniFile& file, std::size_t section) {
  // Zero keys give "", one gives "A", two give "A and B", and more are joined with commas before
  // the last " and ".
  std::vector<std::string> keys;
  for (std::size_t item = 0; item < file.GetItemCount(section); ++item) {
    keys.push_back(ItemKey(file, section, item));
  }
  std::string phrase;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) phrase += i + 1 == keys.size() ? " and " : ", ";
    phrase += keys[i];
  }
  return phrase;
}

// A section the module does not read: where it is, a guess at the name
// meant, and the keys lost with it (with what losing them does, when the
// guess is a wanted section that is missing).
void WarnUnreadSection(const IniFile& file, std::size_t section,
                       const std::vector<std::string>& known, FileFindings& findings,
                       const std::map<std::string, std::string>& lossOfMissing) {
  const std::string name = file.GetSectionName(section);
  // When NearestName answers "", no guess is shown, and find("") below finds a loss only if a
  // caller passed "" as a key.
  const std::string meant = NearestName(name, known);
  std::string message = "section " + SectionTitle(file, section) + " is not read";
  if (!meant.empty()) message += " (did you mean [" + meant + "]?)";
  if (file.GetItemCount(section) > 0) {
    message += ": " + std::string(file.GetItemCount(section) == 1 ? "its key " : "its keys ") +
               KeysOf(file, section) + (file.GetItemCount(section) == 1 ? " is" : " are") +
               " lost with it";
  }
  // The loss is told only when the guessed name is one of the sections passed in as missing.
  // Callers pass only the truly missing ones, so a present section is never described as lost.
  const auto loss = lossOfMissing.find(meant);
  if (loss != lossOfMissing.end()) message += "; " + loss->second;
  findings.Warning(file.GetSectionLine(section), message);
}

// Keys of a section that the module does not read, with a guess.
void WarnUnknownKeys(const IniFile& file, std::size_t section, const std::vector<std::string>& known,
                     FileFindings& findings) {
  for (std::size_t item = 0; item < file.GetItemCount(section); ++item) {
    const char* key = nullptr;
    const char* value = nullptr;
    file.GetItem(section, item, &key, &value);
    // Keys are compared without regard to ASCII case, so "maxgetamount" counts as read here.
    // LintGiftFile reports a wrong case separately, because the module compares exactly.
    const bool read = std::any_of(known.begin(), known.end(), [&](const std::string& name) {
      return EqualsIgnoreAsciiCase(key, name.c_str());
    });
    if (read) continue;
    findings.Warning(file.GetItemLine(section, item),
                     "key " + DisplayText(key) + " in " + SectionTitle(file, section) +
                         " is not read" + DidYouMean(key, known));
  }
}

// ---------------------------------------------------------------------------
// "Gift.ini"

void LintGiftFile(IKernel* kernel, std::vector<LintFinding>& out) {
  // Reads the gift file with the module's own reader, then tells of raw-line losses, unread or
  // missing sections, bad numbers, and section or key names whose case keeps the module from
  // reading them.
  FileFindings findings(out, kGiftFile);
  IniFile file(ResourceFilePath(kernel, kGiftFile).c_str());
  if (!file.LoadFromFile()) {
    findings.Error(0,
                   "missing or unreadable: the newcomer gift module runs with no card list "
                   "and no claim limit");
    return;
  }
  std::map<int, int> giftList;
  int maxGetAmount = kNoGiftLimit;
  std::vector<GiftItemReading> readings;
  // readings records every item that ReadGiftList used, with its section and item index, so that
  // each value can be traced back to its line.
  ReadGiftList(file, giftList, maxGetAmount, &readings);

  LintRawLines(file, ResourceFilePath(kernel, kGiftFile), findings,
               [](const std::string& section, const std::string& key) -> std::string {
                 if (section == kGiftLimitSection && key == kGiftLimitKey) {
                   return "a claim has no limit";
                 }
                 if (section == kGiftSection) return "the card is not on the gift list";
                 return "";
               });
  // Sections the module does not read, and the two it reads when missing.
  const std::map<std::string, std::string> lossOfMissing = {
      {kGiftSection, "with no [freshmangift] section the gift list is empty"},
      {kGiftLimitSection,
       "with no [freshmangiftlimit] section MAXGETAMOUNT is not set, so a claim has no limit"}};
  const std::vector<std::string> giftSections = {kGiftSection, kGiftLimitSection};
  std::set<std::string> guessed;
  // Any section whose name is neither of the two wanted ones, in any case, is one the module does
  // not read. Wrongly cased names of the wanted ones are reported further down instead.
  for (std::size_t section = 0; section < file.GetSectionCount(); ++section) {
    const char* name = file.GetSectionName(section);
    if (EqualsIgnoreAsciiCase(name, kGiftSection) || EqualsIgnoreAsciiCase(name, kGiftLimitSection)) {
      continue;
    }
    // Only wanted sections that are truly absent are passed on, so a guess at a present section
    // adds no loss text.
    std::map<std::string, std::string> missing;
    for (const auto& [wanted, loss] : lossOfMissing) {
      if (file.FindSectionIndex(wanted.c_str()) == IniFile::kNotFound) missing[wanted] = loss;
    }
    WarnUnreadSection(file, section, giftSections, findings, missing);
    // Remembers which wanted section each unread one may have been meant as, so that the
    // missing-section warning below does not repeat the loss.
    guessed.insert(NearestName(name, giftSections));
  }
  for (const auto& [wanted, loss] : lossOfMissing) {
    // No separate warning is given for a wanted section that is present, or for one whose loss was
    // already told beside a guess.
    if (file.FindSectionIndex(wanted.c_str()) != IniFile::kNotFound || guessed.count(wanted) != 0) {
      continue;
    }
    findings.Warning(0, "no [" + wanted + "] section: " +
                            (wanted == kGiftSection ? std::string("the gift list is empty")
                                                    : "MAXGETAMOUNT is not set, so a claim has "
                                                      "no limit"));
  }
  const std::size_t limitSection = file.FindSectionIndex(kGiftLimitSection);
  if (limitSection != IniFile::kNotFound) {
    // In the limit section only the MAXGETAMOUNT key is read. The gift section's keys are card
    // names, so any key there is read.
    WarnUnknownKeys(file, limitSection, {kGiftLimitKey}, findings);
  }

  for (const GiftItemReading& reading : readings) {
    const int line = file.GetItemLine(reading.section, reading.item);
    const std::string key = ItemKey(file, reading.section, reading.item);
    const std::string value = ItemValue(file, reading.section, reading.item);
    // A card only needs a number. Its worth is not checked further.
    if (!reading.isLimit) {
      CheckIntValue(findings, line, "card " + key, value);
      continue;
    }
    // An unreadable limit gets its error with the consequence, and no further checks, because its
    // value means nothing.
    if (!CheckIntValue(findings, line, kGiftLimitKey, value, ", so every claim asks for 0 items")) {
      continue;
    }
    // A limit of kNoGiftLimit passes silently. A limit of 0, or any value below kNoGiftLimit,
    // makes every claim ask for 0 items.
    if (reading.value == 0) {
      findings.Warning(line, std::string(kGiftLimitKey) + " is 0: every claim asks for 0 items");
    } else if (reading.value < kNoGiftLimit) {
      findings.Warning(line, std::string(kGiftLimitKey) + " is " + IntToString(reading.value) +
                                 ": a negative limit other than -1 makes every claim ask for "
                                 "0 items");
    }
  }

  // The module compares section names exactly, while the reader joins
  // sections whose names differ only in case under the first spelling: a
  // wrongly cased first header takes every later header of the name with it,
  // and a wrongly cased later header adds its items to the right section.
  const std::vector<IniFile::RepeatedHeader> repeats = file.GetRepeatedHeaders();
  for (const char* wanted : {kGiftSection, kGiftLimitSection}) {
    const std::size_t section = file.FindSectionIndex(wanted);
    if (section == IniFile::kNotFound) continue;
    const std::string title = SectionTitle(file, section);
    // The module reads a section only when the reader's kept spelling matches exactly. The reader,
    // for its part, joins names that differ only in case.
    const bool read = std::strcmp(file.GetSectionName(section), wanted) == 0;
    const std::string joins = " joins " + title + " of line " +
                              IntToString(file.GetSectionLine(section)) +
                              " (the reader joins sections whose names differ only in case and "
                              "keeps the first spelling)";
    if (!read) {
      findings.Warning(file.GetSectionLine(section),
                       "section " + title + " is passed over: the module reads only [" + wanted +
                           "], written exactly so");
    }
    // Goes through the later headers that the reader joined into this section.
    for (const IniFile::RepeatedHeader& repeat : repeats) {
      if (repeat.section != section) continue;
      const bool exact = std::strcmp(repeat.name, wanted) == 0;
      const std::string header = "section [" + DisplayText(repeat.name) + "]";
      // When the kept spelling is exact, a differently cased later header is read as part of it.
      // When the kept spelling is wrong, every later header is passed over, even an exact one. An
      // exact repeat under an exact first header gives no warning.
      if (read && !exact) {
        findings.Warning(repeat.line, header + joins + ": its items are read as part of [" +
                                          wanted + "]");
      } else if (!read) {
        findings.Warning(repeat.line, header + joins + ": the module passes over its items too");
      }
    }
  }
  // Looks only at the exactly named limit section. There, a MAXGETAMOUNT key spelled in another
  // case is passed over by the module, although WarnUnknownKeys took it as read.
  for (std::size_t section = 0; section < file.GetSectionCount(); ++section) {
    const char* name = file.GetSectionName(section);
    if (std::strcmp(name, kGiftLimitSection) != 0) continue;
    for (std::size_t item = 0; item < file.GetItemCount(section); ++item) {
      const char* key = nullptr;
      const char* value = nullptr;
      file.GetItem(section, item, &key, &value);
      if (EqualsIgnoreAsciiCase(key, kGiftLimitKey) && std::strcmp(key, kGiftLimitKey) != 0) {
        findings.Warning(file.GetItemLine(section, item),
                         "key " + DisplayText(key) + " is passed over: the module reads only " +
                             kGiftLimitKey + ", written exactly so");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// "Drop\LotteryRak.ini"

struct DrawSettings {
  // Stays false when the draw file cannot be read. LintLevelTable then skips every check against
  // the draws.
  bool loaded = false;
  LotteryConfig config;
  std::map<int, int> firstOutcomes;   // grade -> outcomes of 32768, free draw
  std::map<int, int> secondOutcomes;  // ticket draw
};

// A grade that has no entry has 0 outcomes.
int OutcomesOf(const std::map<int, int>& outcomes, int grade) {
  const auto found = outcomes.find(grade);
  return found == outcomes.end() ? 0 : found->second;
}

// Checks one draw section: each Row key's number, negative weights, grades shut out by the weights
// before them, and a sum other than 1, told with the probabilities the draw actually gives.
void LintDrawWeights(const IniFile& file, FileFindings& findings, const char* sectionName,
                     const char* drawName, const DrawWeights& weights,
                     const std::map<int, int>& outcomes, bool missingTold) {
  const std::size_t section = file.FindSectionIndex(sectionName);
  if (section == IniFile::kNotFound) {
    // When an unread section was guessed to be this one, the loss was already told beside that
    // guess, so it is not told again here.
    if (!missingTold) {
      findings.Warning(0, std::string("no [") + sectionName + "] section: the " + drawName +
                              " always gives grade 1" +
                              (std::strcmp(sectionName, kSecondDrawSection) == 0
                                   ? std::string(" and paid refreshes are free (no ") +
                                         kRefreshCoinKey + ")"
                                   : std::string()));
    }
    return;
  }
  const int sectionLine = file.GetSectionLine(section);
  int grade = 1;
  // The weight keys name the grades in order: the first key is grade 1, the second grade 2, and so
  // on.
  for (const char* key : kDrawWeightKeys) {
    const std::size_t item = file.FindItemIndex(section, key);
    // The weight is the one the lottery's reader made. An unread or missing key counts as 0.
    const float weight = weights.count(grade) != 0 ? weights.at(grade) : 0.0f;
    if (item != IniFile::kNotFound) {
      const int line = file.GetItemLine(section, item);
      const std::string value = ItemValue(file, section, item);
      const std::string described = DescribeFloatText(value);
      // A value that does not read as a number at all is an error. A value that reads only with a
      // description, such as an ignored rest, is a warning.
      if (!ReadsAsFloat(value, nullptr, nullptr)) {
        findings.Error(line, std::string(key) + ": " + described);
      } else if (!described.empty()) {
        findings.Warning(line, std::string(key) + ": " + described);
      }
      if (weight < 0.0f) {
        findings.Warning(line, std::string(key) + " is negative (" + FormatNumber(weight) +
                                   "): it takes from the grades after it");
      }
      // A positive weight that wins no outcomes means that the weights of the grades before it
      // already cover all of [0, 1).
      if (weight > 0.0f && OutcomesOf(outcomes, grade) == 0) {
        findings.Warning(line, "grade " + IntToString(grade) + " (" + key + " " +
                                   FormatNumber(weight) + ") can never be drawn in the " +
                                   drawName + ": the weights before it reach 1");
      }
    }
    ++grade;
  }

  // The draw's own running sum, in single precision and grade order.
  float sum = 0.0f;
  for (const auto& entry : weights) sum += entry.second;
  // A sum within the tolerance is taken as 1, and no warning is given.
  if (std::fabs(sum - 1.0f) <= kWeightSumTolerance) return;
  std::string effect;
  for (const auto& [weightGrade, weight] : weights) {
    const int drawn = OutcomesOf(outcomes, weightGrade);
    const float share = static_cast<float>(drawn) / static_cast<float>(kRandomOutcomes);
    // Grades whose probability matches their weight to within one outcome are left out. For
    // example, weight 0.5 with 16384 of 32768 outcomes has a difference of 0.
    if (std::fabs(share - weight) * kRandomOutcomes < 1.0f) continue;
    effect += "; grade " + IntToString(weightGrade) + " comes with probability " +
              Probability(drawn) + " (weight " + FormatNumber(weight) + ")";
  }
  findings.Warning(sectionLine, "the weights of " + SectionTitle(file, section) + " sum to " +
                                    FormatNumber(sum) + ", not 1" +
                                    (sum < 1.0f ? ": the rest of [0, 1) falls to grade 1"
                                                : ": a draw never reaches past a sum of 1") +
                                    effect);
}

// Reads the draw file with the lottery's reader and counts each draw's outcomes per grade. It then
// tells of unread sections and keys, weights, the refresh price and the ticket section.
// LintResources calls it once for the context and once more, through ResourceLinters, for the
// findings shown.
DrawSettings LintDrawSettings(IKernel* kernel, std::vector<LintFinding>& out) {
  FileFindings findings(out, kLotteryRakFile);
  DrawSettings settings;
  IniFile file(ResourceFilePath(kernel, kLotteryRakFile).c_str());
  if (!file.LoadFromFile()) {
    findings.Error(0,
                   "missing or unreadable: every draw gives grade 1, paid refreshes are free "
                   "and no item counts as a lottery ticket");
    return settings;
  }
  // Set as soon as the file loads, so the level table is checked against the draws whatever is
  // found below.
  settings.loaded = true;
  ReadLotteryRak(file, settings.config);
  // CountGradeOutcomes turns the weights into counts of outcomes, which LintLevelTable and the
  // probability messages use.
  settings.firstOutcomes = CountGradeOutcomes(settings.config.firstDrawWeights);
  settings.secondOutcomes = CountGradeOutcomes(settings.config.secondDrawWeights);

  LintRawLines(file, ResourceFilePath(kernel, kLotteryRakFile), findings,
               [](const std::string& section, const std::string& key) -> std::string {
                 // A refresh-price key without a value means paid refreshes are free. A "Row" key
                 // with one more character, such as "Row3", means its grade weighs 0.
                 if (EqualsIgnoreAsciiCase(key.c_str(), kRefreshCoinKey)) {
                   return "paid refreshes are free";
                 }
                 if (key.size() == 4 && EqualsIgnoreAsciiCase(key.substr(0, 3).c_str(), "Row")) {
                   return "its grade's weight is 0";
                 }
                 (void)section;
                 return "";
               });
  // Sections the lottery does not read (the third is the ticket section,
  // whatever its name), with the draw sections they may have been meant as.
  const std::vector<std::string> drawSections = {kFirstDrawSection, kSecondDrawSection};
  std::map<std::string, std::string> missing;
  if (file.FindSectionIndex(kFirstDrawSection) == IniFile::kNotFound) {
    missing[kFirstDrawSection] = "with no [Lottery_First] section the free draw always gives grade 1";
  }
  if (file.FindSectionIndex(kSecondDrawSection) == IniFile::kNotFound) {
    missing[kSecondDrawSection] = std::string(
        "with no [Lottery_Second] section the ticket draw always gives grade 1 and paid "
        "refreshes are free (no ") + kRefreshCoinKey + ")";
  }
  std::set<std::string> guessed;
  for (std::size_t section = 0; section < file.GetSectionCount(); ++section) {
    const char* name = file.GetSectionName(section);
    // The section at index kTicketSection is the ticket section whatever its name, so it never
    // counts as unread.
    if (section == kTicketSection || EqualsIgnoreAsciiCase(name, kFirstDrawSection) ||
        EqualsIgnoreAsciiCase(name, kSecondDrawSection)) {
      continue;
    }
    WarnUnreadSection(file, section, drawSections, findings, missing);
    guessed.insert(NearestName(name, drawSections));
  }
  // The first draw reads the drop maximum and the Row keys, and the second draw reads these plus
  // the refresh price.
  std::vector<std::string> drawKeys = {kDropMaxKey};
  drawKeys.insert(drawKeys.end(), std::begin(kDrawWeightKeys), std::end(kDrawWeightKeys));
  // If the ticket section carries a draw section's name, its keys are ticket ids, so they are not
  // checked against the draw keys.
  if (const std::size_t first = file.FindSectionIndex(kFirstDrawSection);
      first != IniFile::kNotFound && first != kTicketSection) {
    WarnUnknownKeys(file, first, drawKeys, findings);
  }
  drawKeys.emplace_back(kRefreshCoinKey);
  if (const std::size_t second = file.FindSectionIndex(kSecondDrawSection);
      second != IniFile::kNotFound && second != kTicketSection) {
    WarnUnknownKeys(file, second, drawKeys, findings);
  }

  LintDrawWeights(file, findings, kFirstDrawSection, "free draw", settings.config.firstDrawWeights,
                  settings.firstOutcomes, guessed.count(kFirstDrawSection) != 0);
  LintDrawWeights(file, findings, kSecondDrawSection, "ticket draw",
                  settings.config.secondDrawWeights, settings.secondOutcomes,
                  guessed.count(kSecondDrawSection) != 0);

  const std::size_t second = file.FindSectionIndex(kSecondDrawSection);
  if (second != IniFile::kNotFound) {
    const std::size_t item = file.FindItemIndex(second, kRefreshCoinKey);
    if (item == IniFile::kNotFound) {
      findings.Warning(file.GetSectionLine(second), std::string("no ") + kRefreshCoinKey + " in [" +
                                                        kSecondDrawSection +
                                                        "]: paid refreshes are free");
    } else {
      const int line = file.GetItemLine(second, item);
      const std::string value = ItemValue(file, second, item);
      CheckIntValue(findings, line, kRefreshCoinKey, value, ", so paid refreshes are free");
      // The lottery's reading has made the price 0 already; the text shows
      // what was written.
      const int written = ReadIntText(value).value;
      if (written < 0) {
        findings.Warning(line, std::string(kRefreshCoinKey) + " is " + IntToString(written) +
                                   ": a negative price reads as 0, so paid refreshes are free");
      }
    }
  }

  // With no section at index kTicketSection there are no tickets. This error ends the checks of
  // this file.
  if (file.GetSectionCount() <= kTicketSection) {
    findings.Error(
        0, "has " + Plural(static_cast<long long>(file.GetSectionCount()), "section", "sections") +
               "; the lottery tickets are the items of the third section, so no item "
               "counts as a ticket");
    return settings;
  }
  const int ticketLine = file.GetSectionLine(kTicketSection);
  const std::string ticketTitle = SectionTitle(file, kTicketSection);
  const char* ticketName = file.GetSectionName(kTicketSection);
  // A ticket section named like a draw section is still read as tickets, whatever the writer
  // meant.
  if (EqualsIgnoreAsciiCase(ticketName, kFirstDrawSection) ||
      EqualsIgnoreAsciiCase(ticketName, kSecondDrawSection)) {
    findings.Warning(ticketLine, "the third section is " + ticketTitle +
                                     ": the lottery takes its items for ticket item ids");
  }
  if (file.GetItemCount(kTicketSection) == 0) {
    findings.Warning(ticketLine, "the ticket section " + ticketTitle +
                                     " lists no items: no item counts as a ticket");
  }
  // Each ticket item's value must hold a number.
  for (std::size_t item = 0; item < file.GetItemCount(kTicketSection); ++item) {
    CheckIntValue(findings, file.GetItemLine(kTicketSection, item),
                  "ticket " + ItemKey(file, kTicketSection, item),
                  ItemValue(file, kTicketSection, item));
  }
  return settings;
}

// ---------------------------------------------------------------------------
// "Drop\Lottery.ini"

// The comma-separated fields of a grade item as the reader cuts them, empty
// ones included.
std::vector<std::string> GradeFields(const std::string& value) {
  // Splits on every comma and keeps the empty fields. "3,2,,7" gives "3", "2", "", "7", and ""
  // gives one empty field. A length of npos takes the rest of the text.
  std::vector<std::string> fields;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = value.find(',', begin);
    fields.push_back(value.substr(begin, comma == std::string::npos ? comma : comma - begin));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return fields;
}

// Whether a grade entry gives a prize list any rows.
bool GivesRows(const GradeEntry& entry) { return entry.rowCount > 0 && entry.candidateCount > 0; }

// Checks the level table: section names as levels, repeated levels and grades, gaps between
// levels, and every grade item's fields. When the draw settings loaded, it also checks the grades
// against the draws and each level's row total against the prize list's capacity (-1 skips that
// check).
void LintLevelTable(IKernel* kernel, const DrawSettings& draws, int prizeListCapacity,
                    std::vector<LintFinding>& out) {
  FileFindings findings(out, kLotteryTableFile);
  IniFile file(ResourceFilePath(kernel, kLotteryTableFile).c_str());
  if (!file.LoadFromFile()) {
    findings.Error(0,
                   "missing or unreadable: every prize list is empty and every draw gives "
                   "nothing");
    return;
  }
  LotteryTable table;
  LotteryTableReading reading;
  // reading records, for each level section and grade item, its position in the file and whether
  // the reader kept it or dropped it as a repeat.
  ReadLotteryTable(file, table, &reading);
  LintRawLines(file, ResourceFilePath(kernel, kLotteryTableFile), findings,
               [](const std::string&, const std::string&) -> std::string {
                 // Every key in this file is a grade, so a bare key always means its level lacks
                 // that grade's rows.
                 return "the level has no rows of that grade";
               });

  std::map<int, std::size_t> sectionOfLevel;  // the section that holds each level
  std::set<std::size_t> keptSections;
  for (const LotteryTableReading::Level& level : reading.levels) {
    const int line = file.GetSectionLine(level.section);
    const std::string title = SectionTitle(file, level.section);
    const std::string name = file.GetSectionName(level.section);
    const NumberReading number = ReadIntText(name);
    // A name that holds no number reads as level 0, which is an error. A saturated name, or one
    // with an ignored rest, is a warning that shows the level it read as.
    if (!number.hasNumber) {
      findings.Error(line, "section " + title + " is not a number: it is read as level 0");
    } else if (number.saturated || !number.rest.empty()) {
      findings.Warning(line, "section " + title + " is read as level " + IntToString(level.level));
    }
    // The kept section holds the level. A later section with the same level is dropped whole.
    if (level.kept) {
      sectionOfLevel[level.level] = level.section;
      keptSections.insert(level.section);
      continue;
    }
    // The section already recorded for this level, whose line the error cites.
    const std::size_t first = sectionOfLevel[level.level];
    findings.Error(line, "section " + title + " repeats level " + IntToString(level.level) +
                             " of section " + SectionTitle(file, first) + " (line " +
                             IntToString(file.GetSectionLine(first)) +
                             "): the whole section is ignored");
  }

  // Levels between the lowest and the highest without a section of their
  // own: the table is looked up by the exact level.
  // A section that is no number (level 0) is reported above, not as a gap.
  std::map<int, std::size_t> numberedLevels;
  // Level 0 that comes from a name holding no number is left out, so the gap search does not
  // report it a second time.
  for (const auto& [level, section] : sectionOfLevel) {
    if (ReadIntText(file.GetSectionName(section)).hasNumber) numberedLevels[level] = section;
  }
  for (auto level = numberedLevels.begin(); level != numberedLevels.end(); ++level) {
    const auto next = std::next(level);
    if (next == numberedLevels.end() ||
        static_cast<long long>(next->first) - level->first <= 1) {
      continue;
    }
    const int from = level->first + 1;
    const int to = next->first - 1;
    findings.Warning(file.GetSectionLine(next->second),
                     std::string(from == to ? "level " : "levels ") + IntToString(from) +
                         (from == to ? std::string() : "-" + IntToString(to)) +
                         (from == to ? " has" : " have") +
                         " no section (the table is looked up by the exact level): a player of " +
                         (from == to ? "that level" : "those levels") +
                         " gets an empty prize list, and every draw gives nothing");
  }

  // (section, grade) -> the line of the item that counts.
  std::map<std::pair<std::size_t, int>, int> gradeLine;
  for (const LotteryTableReading::Grade& grade : reading.grades) {
    // Grades in a dropped section are not checked, because that section's error already covers
    // them.
    if (keptSections.count(grade.section) == 0) continue;
    const int line = file.GetItemLine(grade.section, grade.item);
    const std::string what = "grade " + IntToString(grade.grade) + ": ";
    // A repeated grade in one section is dropped. gradeLine holds the line of the grade item that
    // was kept.
    if (!grade.kept) {
      findings.Error(line, what + "the section has this grade already (line " +
                               IntToString(gradeLine[{grade.section, grade.grade}]) +
                               "): this item is ignored");
      continue;
    }
    gradeLine[{grade.section, grade.grade}] = line;
    const GradeEntry& entry = grade.entry;
    // Every field as the reader's conversion takes it; a candidate past the
    // count is never drawn (told below), so its text does not matter.
    const std::vector<std::string> fields = GradeFields(ItemValue(file, grade.section, grade.item));
    std::set<std::size_t> unreadable;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      // Fields from index 3 on are candidates. Checking stops past the candidate count, so with a
      // count of 2 fields 3 and 4 are checked and field 5 is not.
      if (f >= 3 && static_cast<long long>(f) - 3 >= entry.candidateCount) break;
      const std::string field =
          f == 0 ? "the grade" : f == 1 ? "the row count" : f == 2 ? "the candidate count"
                                                               : "candidate " + std::to_string(f - 2);
      if (!CheckIntValue(findings, line, what + field, fields[f])) unreadable.insert(f);
    }
    // listed counts the fields after grade, row count and candidate count. "1,4,2,101,102,103" has
    // 6 fields, so 3 are listed against a count of 2, and the last 1 is never drawn.
    const long long listed =
        grade.fieldCount > 3 ? static_cast<long long>(grade.fieldCount) - 3 : 0;
    if (entry.candidateCount <= 0) {
      findings.Warning(line, what + "no candidates (the count is " +
                                 IntToString(entry.candidateCount) + "): it gives no rows" +
                                 (listed > 0 ? " and the " + std::to_string(listed) +
                                                   " listed ids are never drawn"
                                             : ""));
    } else if (listed != entry.candidateCount) {
      const std::string counts =
          "the count says " + Plural(entry.candidateCount, "candidate", "candidates") + " but " +
          std::to_string(listed) + (listed == 1 ? " is listed: " : " are listed: ");
      // Too few listed ids is an error, because a row that picks a missing candidate gets prize 0.
      if (listed < entry.candidateCount) {
        findings.Error(line, what + counts + "a row that picks a missing one gets prize 0");
      } else {
        const long long extra = listed - entry.candidateCount;
        findings.Warning(line, what + counts + "the last " + std::to_string(extra) +
                                   (extra == 1 ? " is" : " are") + " never drawn");
      }
    }
    if (entry.rowCount <= 0) {
      findings.Warning(line,
                       what + "no rows (the row count is " + IntToString(entry.rowCount) + ")");
    }
    for (std::size_t k = 0; k < entry.candidates.size(); ++k) {
      // Warns only of zero prizes read from readable fields of entries that give rows. An
      // unreadable field already has its error.
      if (entry.candidates[k] == 0 && GivesRows(entry) && unreadable.count(k + 3) == 0) {
        findings.Warning(line, what + "candidate " + std::to_string(k + 1) + " reads as prize 0");
      }
    }
  }

  // Everything below compares the table with the draws and needs the draw settings to have loaded.
  if (!draws.loaded) return;
  // Grades that the lists hold but no draw gives, and grades that a draw
  // gives but some lists lack.
  std::map<int, std::vector<int>> undrawnGrade;  // grade -> levels that list it
  std::map<int, int> undrawnLine;
  std::set<int> drawable;
  // A grade is drawable when either draw gives it at least one outcome.
  for (const auto& [grade, outcomes] : draws.firstOutcomes) {
    if (outcomes > 0) drawable.insert(grade);
  }
  for (const auto& [grade, outcomes] : draws.secondOutcomes) {
    if (outcomes > 0) drawable.insert(grade);
  }
  std::map<int, std::vector<int>> missingGrade;  // grade -> levels without it
  std::map<int, std::vector<int>> levelsByRowCount;
  for (const auto& [level, grades] : table) {
    const std::size_t section = sectionOfLevel[level];
    long long rows = 0;
    for (const auto& [grade, entry] : grades) {
      if (!GivesRows(entry)) continue;
      // The rows counted are those the level's grade entries make, summed over the entries that
      // give rows.
      rows += entry.rowCount;
      if (drawable.count(grade) == 0) {
        undrawnGrade[grade].push_back(level);
        // The first level that lists the undrawn grade supplies the line of the warning.
        if (undrawnLine.count(grade) == 0) undrawnLine[grade] = gradeLine[{section, grade}];
      }
    }
    for (int grade : drawable) {
      const auto found = grades.find(grade);
      // A drawable grade counts as missing from a level when the level has no entry for it, or
      // when the entry gives no rows.
      if (found == grades.end() || !GivesRows(found->second)) missingGrade[grade].push_back(level);
    }
    // A capacity of -1 skips this check. The total is clamped to the int maximum so that it fits
    // the map key.
    if (prizeListCapacity >= 0 && rows > prizeListCapacity) {
      levelsByRowCount[static_cast<int>(std::min<long long>(rows, 2147483647))].push_back(level);
    }
  }
  for (const auto& [grade, levels] : undrawnGrade) {
    findings.Warning(undrawnLine[grade], "grade " + IntToString(grade) +
                                             " can never be drawn (neither draw gives "
                                             "it), yet " +
                                             LevelsPhrase(levels, "lists", "list") +
                                             " rows of it: those rows are "
                                             "never won");
  }
  for (const auto& [grade, levels] : missingGrade) {
    const int first = OutcomesOf(draws.firstOutcomes, grade);
    const int second = OutcomesOf(draws.secondOutcomes, grade);
    // The warning goes at the header of the first level in the list.
    findings.Warning(file.GetSectionLine(sectionOfLevel[levels.front()]),
                     LevelsPhrase(levels, "has", "have") + " no rows of grade " +
                         IntToString(grade) + ", which the free draw gives with probability " +
                         Probability(first) + " and the ticket draw with " + Probability(second) +
                         ": such draws give nothing");
  }
  for (const auto& [rows, levels] : levelsByRowCount) {
    findings.Warning(file.GetSectionLine(sectionOfLevel[levels.front()]),
                     LevelsPhrase(levels, "makes", "make") + " " + IntToString(rows) +
                         " rows, but " + kPrizeListRecord + " holds " +
                         IntToString(prizeListCapacity) +
                         ": the rows past it, those of the highest grades, are never made");
  }
}

// ---------------------------------------------------------------------------
// Class files

// An attribute's text as the loader hands it to the kernel; "" when absent.
std::string AttributeText(const ClassFile& file, const TiXmlElement& element, const char* name) {
  // The loader's Attribute answers null for an absent attribute. This function turns that into "".
  std::string storage;
  const char* text = file.Attribute(element, name, storage);
  return text != nullptr ? text : "";
}

// Warns of the child elements of parent that the loader does not read.
void WarnUnreadChildren(const TiXmlNode& parent, const char* parentName, const char* read,
                        FileFindings& findings) {
  // Child names are compared exactly, so a child whose name differs only in case is also reported
  // as not read.
  for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (std::strcmp(child->Value(), read) == 0) continue;
    findings.Warning(child->Row(), std::string("<") + child->Value() + "> in <" + parentName +
                                       "> is not read: only <" + read + "> is");
  }
}

// An element's type attribute as the loader reads it; true when it names a type.
bool CheckTypeName(const ClassFile& file, const TiXmlElement& element, const std::string& what,
                   FileFindings& findings) {
  std::string storage;
  const char* type = file.Attribute(element, "Type", storage);
  if (type == nullptr) {
    findings.Error(element.Row(), what + " has no Type: it is declared without a type");
    return false;
  }
  // ClassTypeCode answers 0 for a name that no type has.
  if (ClassTypeCode(type) == 0) {
    findings.Error(element.Row(), what + ": unknown type name " + Quoted(type) +
                                      ": it is declared without a type");
    return false;
  }
  return true;
}

// Flags the loader sets only for "true" (any case) or "1": any other text,
// "yes" or "on" say, leaves the flag unset.
void CheckFlags(const TiXmlElement& element, const std::string& what,
                std::initializer_list<const char*> flags, FileFindings& findings) {
  // An absent flag, "true" or "false" in any case, "1" and "0" all pass. Any other text leaves the
  // flag unset, and the warning says so.
  for (const char* flag : flags) {
    const char* value = element.Attribute(flag);
    if (value == nullptr || EqualsIgnoreAsciiCase(value, "true") ||
        EqualsIgnoreAsciiCase(value, "false") || std::strcmp(value, "1") == 0 ||
        std::strcmp(value, "0") == 0) {
      continue;
    }
    findings.Warning(element.Row(), what + ": " + flag + "=" + Quoted(value) +
                                        " is not true or 1, so the flag is not set" +
                                        (std::strcmp(flag, "Save") == 0 ? " (it is not saved)"
                                                                        : ""));
  }
}

void LintProperties(const ClassFile& file, const TiXmlNode& root, FileFindings& findings) {
  // Only the first <Properties> element is read. A second one is reported by LintClassFile.
  const TiXmlNode* properties = root.FirstChild(kPropertiesElement);
  if (properties == nullptr) return;
  WarnUnreadChildren(*properties, kPropertiesElement, kPropertyElement, findings);
  std::set<std::string> seen;
  for (const TiXmlElement* property = properties->FirstChildElement(kPropertyElement);
       property != nullptr; property = property->NextSiblingElement(kPropertyElement)) {
    std::string storage;
    const char* id = file.Attribute(*property, "Id", storage);
    if (id == nullptr) {
      findings.Error(property->Row(), "a <Property> without Id is declared with an empty name");
    }
    const std::string what = "property " + Quoted(id != nullptr ? id : "");
    CheckTypeName(file, *property, what, findings);
    CheckFlags(*property, what, {"Save", "Col", "Xml", "Public", "Private"}, findings);
    // A repeated Id is found by exact comparison against the Ids seen so far in this file.
    if (id != nullptr && !seen.insert(id).second) {
      findings.Warning(property->Row(), what +
                                            " is declared again: a host refuses the second "
                                            "declaration");
    }
  }
}

void LintRecords(const ClassFile& file, const TiXmlNode& root, FileFindings& findings) {
  const TiXmlNode* records = root.FirstChild(kRecordsElement);
  if (records == nullptr) return;
  WarnUnreadChildren(*records, kRecordsElement, kRecordElement, findings);
  for (const TiXmlElement* record = records->FirstChildElement(kRecordElement); record != nullptr;
       record = record->NextSiblingElement(kRecordElement)) {
    const std::string what = "record " + Quoted(AttributeText(file, *record, "Id"));
    CheckFlags(*record, what, {"Save", "Col"}, findings);
    bool sized = true;
    int cols = 0;
    // A record needs both Cols and MaxRows as numbers. If either is missing or is not a number,
    // the loader skips the record, and no column-count check is made.
    for (const char* size : {"Cols", "MaxRows"}) {
      const char* value = record->Attribute(size);
      int number = 0;
      if (value == nullptr) {
        findings.Error(record->Row(),
                       what + " has no " + size + ": the loader skips the whole record");
        sized = false;
      } else if (ScanDecimalInt(value, &number) == nullptr) {
        findings.Error(record->Row(), what + ": " + size + " " + Quoted(value) +
                                          " is not a number: the loader skips the whole record");
        sized = false;
      } else if (std::strcmp(size, "Cols") == 0) {
        cols = number;
      }
    }
    WarnUnreadChildren(*record, kRecordElement, kColumnElement, findings);
    // The column index grows in the loop's step. Only column == Cols is warned, so Cols 2 with
    // four columns gives one warning, at the third column.
    int column = 0;
    for (const TiXmlElement* columnElement = record->FirstChildElement(kColumnElement);
         columnElement != nullptr;
         columnElement = columnElement->NextSiblingElement(kColumnElement), ++column) {
      CheckTypeName(file, *columnElement, "column " + IntToString(column) + " of " + what, findings);
      if (sized && column == cols) {
        findings.Warning(columnElement->Row(), what + " has more <Column> elements than its Cols " +
                                                   IntToString(cols) +
                                                   ": the extra ones are refused");
      }
    }
  }
}

// What the file declared, as the kernel received it, against what the
// modules read from the class.
void LintDeclarations(const ClassFileCheck& check, const ClassDecl& decl, int rootLine,
                      FileFindings& findings, int& prizeListCapacity) {
  // decl is what the kernel holds after DeclareClassFile, so refused or skipped declarations are
  // absent here.
  for (const RequiredProperty& required : check.properties) {
    const auto found = decl.properties.find(required.name);
    if (found == decl.properties.end()) {
      findings.Error(rootLine, std::string("declares no property ") + Quoted(required.name) + " (" +
                                   TypeName(required.type) + "), needed for " + check.user);
    } else if (found->second != required.type) {
      findings.Error(rootLine, std::string("declares ") + Quoted(required.name) + " as " +
                                   TypeName(found->second) + ", but it is needed as " +
                                   TypeName(required.type) + " for " + check.user);
    }
  }
  if (check.prizeListRecord == nullptr) return;
  const auto record = decl.records.find(check.prizeListRecord);
  if (record == decl.records.end()) {
    findings.Error(rootLine, std::string("declares no record ") + Quoted(check.prizeListRecord) +
                                 ": every prize list stays empty and every draw gives nothing");
    return;
  }
  // The capacity is taken before the column checks, so the level table is still checked against it
  // when the columns are wrong.
  prizeListCapacity = record->second.maxRows;
  if (record->second.cols < kPrizeListColumns) {
    findings.Error(rootLine, std::string("the record ") + Quoted(check.prizeListRecord) + " has " +
                                 IntToString(record->second.cols) +
                                 " columns: the lottery needs the prize id and the grade");
  }
  // Only the columns that the record has, and at most the first two, are checked for the int type.
  for (int column = 0; column < kPrizeListColumns && column < record->second.cols; ++column) {
    const int type = record->second.columnTypes[static_cast<std::size_t>(column)];
    if (type != VarTypeInt) {
      findings.Error(rootLine, "column " + IntToString(column) + " of " +
                                   Quoted(check.prizeListRecord) + " is " + TypeName(type) +
                                   ": the lottery reads its cells as ints");
    }
  }
  if (record->second.maxRows == 0) {
    findings.Error(rootLine, std::string("the record ") + Quoted(check.prizeListRecord) +
                                 " holds no rows: every prize list stays empty");
  }
}

// Each call uses its own HostKernel on the resource directory, so no class declarations carry over
// from one file to another.
void LintClassFile(const std::string& resourceDir, const ClassFileCheck& check,
                   std::vector<LintFinding>& out, int& prizeListCapacity) {
  // prizeListCapacity is set only from a declared prize list: a file that
  // declares none is reported here, not again at every level.
  FileFindings findings(out, check.path);
  EffectLog log;
  HostKernel kernel(log);
  kernel.SetResourcePath(resourceDir);
  std::string contents;
  if (!ReadResourceFile(ResourceFilePath(&kernel, check.path), contents)) {
    findings.Error(0, std::string("missing or unreadable: the class \"") + check.className +
                          "\" gets none of the declarations it needs for " + check.user);
    return;
  }
  // Read as the class loader reads it, refusals and all.
  const ClassFile file = ReadClassFile(contents);
  // A document read byte for byte only warns. A document that is too deep, or has too many
  // attributes, is refused whole, and an unparsable one declares nothing. Both of those end the
  // checks.
  switch (file.Reading()) {
    case ClassFileReading::kRead:
      break;
    case ClassFileReading::kReadByteForByte:
      findings.Warning(file.ErrorRow(), file.Problem());
      break;
    case ClassFileReading::kTooDeep:
    case ClassFileReading::kTooManyAttributes:
      findings.Error(0, file.Problem() + ": the class loader refuses the file");
      return;
    case ClassFileReading::kUnparsable:
      findings.Error(file.ErrorRow(), file.Problem() + "; the class \"" + check.className +
                                          "\" gets none of its declarations");
      return;
  }
  // The class is added and declared as the host would declare it. What the kernel kept is compared
  // with the needs afterwards.
  const int classIndex = kernel.Objects().AddClass(check.className);
  DeclareClassFile(&kernel, classIndex, check.path, file);
  const TiXmlDocument& document = file.Document();
  const TiXmlNode* root = document.FirstChild(kRootElement);
  if (root == nullptr) {
    findings.Error(0, "has no <Object> element: it declares nothing");
    return;
  }
  const int rootLine = root->Row();
  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string name = child->Value();
    if (name != kPropertiesElement && name != kRecordsElement) {
      findings.Warning(child->Row(), "<" + name + "> in <Object> is not read");
    } else if (child != root->FirstChild(name.c_str())) {
      findings.Warning(child->Row(), "a second <" + name + "> is not read: only the first is");
    }
  }
  LintProperties(file, *root, findings);
  LintRecords(file, *root, findings);
  // GetClass may answer null. In that case no declaration checks are made.
  if (const ClassDecl* decl = kernel.Objects().GetClass(classIndex)) {
    LintDeclarations(check, *decl, rootLine, findings, prizeListCapacity);
  }
}

// What one linter may check against besides its own file: the lottery
// table is checked against the prize list's size (from the class files) and
// the draw settings (from the draw file).
struct LintContext {
  // The resource directory, for the class-file linters, which make kernels of their own.
  std::string resourceDir;
  // The kernel shared by the INI linters. It points at LintResources' own HostKernel and lives
  // only as long as that call.
  IKernel* kernel = nullptr;
  int prizeListCapacity = -1;  // -1: no prize list declared
  // The draw settings from the first read, which the level table is checked against.
  DrawSettings draws;
};

// One resource file LintResources checks, and its linter; each counts as one
// file checked. A new file is one more entry.
struct ResourceLinter {
  const char* path;
  std::function<void(const LintContext& context, std::vector<LintFinding>& out)> lint;
};

// The files in the order their findings are listed: "Gift.ini", the two
// lottery files, then the class files.
std::vector<ResourceLinter> ResourceLinters() {
  // Built fresh on each call, so LintedFiles, LintedFileCount and LintResources all see the same
  // six entries in the same order.
  std::vector<ResourceLinter> linters = {
      {kGiftFile,
       [](const LintContext& context, std::vector<LintFinding>& out) {
         LintGiftFile(context.kernel, out);
       }},
      {kLotteryTableFile,
       [](const LintContext& context, std::vector<LintFinding>& out) {
         LintLevelTable(context.kernel, context.draws, context.prizeListCapacity, out);
       }},
      {kLotteryRakFile,
       [](const LintContext& context, std::vector<LintFinding>& out) {
         LintDrawSettings(context.kernel, out);
       }},
  };
  for (const ClassFileCheck& check : ClassFileChecks()) {
    linters.push_back({check.path, [&check](const LintContext& context,
                                            std::vector<LintFinding>& out) {
                         // This run only reports findings. The capacity the table uses was read
                         // earlier by LintResources, so the value found here is thrown away.
                         int capacity = -1;
                         LintClassFile(context.resourceDir, check, out, capacity);
                       }});
  }
  return linters;
}

// Counts the entries of ResourceLinters, which are three INI files and the three class-file
// checks.
std::size_t LintedFileCount() { return ResourceLinters().size(); }

constexpr const char* kLintUsage =
    "usage: activity-host lint [--resources DIR]\n"
    "       activity-host lint --param TYPE STRING\n"
    "       activity-host lint --letter TYPE STRING\n"
    "       activity-host lint --dates TYPE STRING\n"
    "Checks the resource files. --param, --letter and --dates are the same as\n"
    "activity-host explain: how the module of activity TYPE reads one text.\n"
    "Exit 0: no findings (\"reads as written\"); 1: errors or warnings; 2: a\n"
    "command line it cannot run.\n";

// Prints the problem and the usage text, and answers 2.
int Usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "activity-host lint: " << problem << "\n";
  err << kLintUsage;
  return kUsageError;
}

}  // namespace

std::vector<LintFinding> LintResources(const std::string& resourceDir) {
  // This kernel serves the INI linters through the context and stays alive while they run.
  EffectLog log;
  HostKernel kernel(log);
  kernel.SetResourcePath(resourceDir);

  // What the lottery table is checked against, read first; the files that
  // hold it report their own findings in their turn.
  LintContext context;
  context.resourceDir = resourceDir;
  context.kernel = &kernel;
  std::vector<LintFinding> readFirst;
  // The class files and the draw settings are read first, only for the capacity and the outcomes.
  // Their findings in readFirst are dropped, because each file reports again in its own turn
  // below.
  for (const ClassFileCheck& check : ClassFileChecks()) {
    LintClassFile(resourceDir, check, readFirst, context.prizeListCapacity);
  }
  context.draws = LintDrawSettings(&kernel, readFirst);

  std::vector<LintFinding> findings;
  for (const ResourceLinter& linter : ResourceLinters()) {
    std::vector<LintFinding> fileFindings;
    // Each linter fills its own vector, so the sort below orders the findings within one file
    // only.
    linter.lint(context, fileFindings);
    // By line within the file, in the order found on each line.
    std::stable_sort(fileFindings.begin(), fileFindings.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
    // Appending keeps the file order of ResourceLinters in the output.
    findings.insert(findings.end(), fileFindings.begin(), fileFindings.end());
  }
  return findings;
}

std::vector<std::string> LintedFiles() {
  std::vector<std::string> files;
  for (const ResourceLinter& linter : ResourceLinters()) {
    files.push_back(ResourceDisplayPath("", linter.path));
  }
  return files;
}

// A line of 0 marks a finding about the whole file, and no ":line" is added. Otherwise the form is
// path, ":", line, then ": error: " or ": warning: " and the message.
std::string FormatFinding(const std::string& resourceDir, const LintFinding& finding) {
  std::string path = ResourceDisplayPath(resourceDir, finding.file.c_str());
  if (finding.line > 0) path += ":" + IntToString(finding.line);
  return path + (finding.severity == LintSeverity::kError ? ": error: " : ": warning: ") +
         finding.message;
}

// Explain options are forwarded. Otherwise, --resources, --help and -h are accepted, every
// resource file is linted, the plans are added, and each finding is printed with a summary line.
int RunLintCommand(const std::vector<std::string>& args, const std::string& defaultResourceDir,
                   std::ostream& out, std::ostream& err) {
  // --param, --letter and --dates are explain's, kept here as aliases: the
  // command line goes there without the resource directory, which an
  // explanation does not read.
  if (std::any_of(args.begin(), args.end(), IsExplainOption)) {
    std::vector<std::string> explainArgs;
    // Drops --resources and the word after it, so {"--resources", "r", "--param", "2", "x"}
    // becomes {"--param", "2", "x"}.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] != "--resources") {
        explainArgs.push_back(args[i]);
      } else if (++i >= args.size()) {
        return Usage(err, "--resources needs a directory");
      }
    }
    return RunExplainCommand(explainArgs, out, err);
  }

  std::string resourceDir = defaultResourceDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--resources") {
      if (i + 1 >= args.size()) return Usage(err, "--resources needs a directory");
      resourceDir = args[++i];
    } else if (arg == "--help" || arg == "-h") {
      out << kLintUsage;
      return 0;
    } else {
      return Usage(err, "unknown argument " + arg);
    }
  }

  // An empty directory means that none was named and the default given was "".
  if (resourceDir.empty())
    return Usage(err, "no resource directory found; name one with --resources");
  if (!IsDirectory(resourceDir)) return Usage(err, resourceDir + " is not a directory");
  std::vector<LintFinding> findings = LintResources(resourceDir);
  // LintPlans gets the same findings vector. Its answer is added to the file count of the summary
  // line.
  const std::size_t planCount = LintPlans(resourceDir, findings);
  int errors = 0;
  int warnings = 0;
  for (const LintFinding& finding : findings) {
    out << FormatFinding(resourceDir, finding) << "\n";
    // The conditional picks which counter the increment applies to.
    ++(finding.severity == LintSeverity::kError ? errors : warnings);
  }
  // One summary line, so that a clean run says so too.
  const long long checkedCount =
      static_cast<long long>(LintedFileCount()) + static_cast<long long>(planCount);
  // The summary line is printed even when there are no findings, so a clean run also ends with a
  // line.
  out << Plural(checkedCount, "file", "files")
      << " checked: "
      << (errors == 0 ? std::string("no errors") : Plural(errors, "error", "errors")) << ", "
      << (warnings == 0 ? std::string("no warnings") : Plural(warnings, "warning", "warnings"))
      << "\n";
  // A warning is something the library reads otherwise than written: the
  // check fails for it as for an error.
  return errors + warnings > 0 ? 1 : 0;
}
