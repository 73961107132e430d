// The reader of festival plans: the INI text into PlanActivity records, with
// a finding for every line it cannot take as the designer meant it.
#include "Host/FestivalPlan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "ActivityModule/ModuleNames.h"
#include "Host/EffectLog.h"
#include "Host/FileKinds.h"
#include "Host/VirtualClock.h"
#include "Utility/CodePage.h"
#include "Utility/IniFile.h"
#include "Utility/Text.h"

namespace {

// The [plan] section is told apart by this name without regard to case; every other section is
// read as an activity.
constexpr const char* kPlanSection = "plan";
// Years that ParsePlanTime accepts, both bounds included.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 3000;

// The rule module of each activity type, as the dispatcher maps them.
constexpr std::array<const char*, 9> kModuleOfType = {
    nullptr,
    kFreshmanCardSystemName,
    kOnlinePrizeSystemName,
    kDailyLotterySystemName,
    kAreaBossSystemName,
    kMultiPrizeSystemName,
    kAttriAchievePrizeSystemName,
    kBFActivitySystemName,
    kDatePrizeSystemName};

// Keys of an activity section, and of the [plan] section.
constexpr std::array<const char*, 10> kActivityKeys = {
    "type", "id", "param", "letter", "dates", "on", "off", "weekly", "from", "until"};
// These lists only feed the did-you-mean suggestions; the readers compare keys on their own.
constexpr std::array<const char*, 2> kPlanKeys = {"timezone", "title"};

// The index is the weekday counting Monday as 0, the numbering WeekdayOf answers. Short and long
// names are accepted side by side.
constexpr std::array<const char*, 7> kWeekdayNames = {"Mon", "Tue", "Wed", "Thu",
                                                      "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kLongWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Compares byte by byte through tolower, so it only folds ASCII letters; texts of unequal length
// never match.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips blanks and tabs only; line breaks are split off by the callers before this runs.
std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Edit distance of two short names, without regard to case.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::string x = Lower(a);
  const std::string y = Lower(b);
  // Single-row Levenshtein: row holds the previous row, and diagonal keeps its entry j-1 before it
  // is overwritten. For example, "tpye" against "type" takes two substitutions, so the distance is
  // 2.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// " (did you mean KEY?)" for the nearest known name within two edits.
template <std::size_t N>
std::string DidYouMean(const std::string& name, const std::array<const char*, N>& known) {
  // Starting at 3 admits only distances 0 to 2. The strict < keeps the first candidate on a tie.
  // For example, "titel" is 2 edits from "title", so the text gets " (did you mean title?)".
  std::size_t best = 3;
  const char* bestName = nullptr;
  for (const char* candidate : known) {
    const std::size_t distance = EditDistance(name, candidate);
    if (distance < best) {
      best = distance;
      bestName = candidate;
    }
  }
  return bestName == nullptr ? std::string() : std::string(" (did you mean ") + bestName + "?)";
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; ParsePlanTime checks that before it calls this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `count` digits (at least minDigits, at most maxDigits) at text[pos].
bool ReadNumber(const std::string& text, std::size_t& pos, std::size_t minDigits,
                std::size_t maxDigits, int& value) {
  std::size_t digits = 0;
  value = 0;
  // Reading stops after maxDigits. The final test then fails if another digit follows, so "20245"
  // read with a maximum of 4 is rejected rather than split.
  while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits >= minDigits && (pos >= text.size() || text[pos] < '0' || text[pos] > '9');
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "HH:MM[:SS]" from pos to the end of text, as seconds into the day.
bool ParseClock(const std::string& text, std::size_t pos, int& hour, int& minute, int& second) {
  // Seconds are optional, so they start at zero.
  second = 0;
  if (!ReadNumber(text, pos, 1, 2, hour) || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, 2, 2, minute)) {
    return false;
  }
  // Anything left after the minutes must be ":SS"; a trailing "x" fails here.
  if (pos < text.size() && (!Expect(text, pos, ':') || !ReadNumber(text, pos, 2, 2, second))) {
    return false;
  }
  // The whole text must be used. The hour takes one or two digits but the minutes exactly two, so
  // "9:05" passes and "9:5" fails; 24:00 is out of range.
  return pos == text.size() && hour <= 23 && minute <= 59 && second <= 59;
}

// Answers 0 for Monday up to 6 for Sunday, and -1 for a name it does not know.
int WeekdayByName(const std::string& name) {
  for (std::size_t i = 0; i < kWeekdayNames.size(); ++i) {
    if (EqualsNoCase(name, kWeekdayNames[i]) || EqualsNoCase(name, kLongWeekdayNames[i])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// "DAY HH:MM[:SS]" into weekday and seconds.
bool ParseWeekdayTime(const std::string& text, int& weekday, int& seconds) {
  const std::string trimmed = Trim(text);
  // The first blank or tab splits the day from the clock, so "Sat 00:00" gives weekday 5 and
  // second 0.
  const std::size_t blank = trimmed.find_first_of(" \t");
  if (blank == std::string::npos) return false;
  weekday = WeekdayByName(trimmed.substr(0, blank));
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (weekday < 0 || !ParseClock(Trim(trimmed.substr(blank)), 0, hour, minute, second)) {
    return false;
  }
  // For example, "Fri 18:30" gives weekday 4 and 18*3600 + 30*60 = 66600 seconds.
  seconds = hour * 3600 + minute * 60 + second;
  return true;
}

class PlanReader {
 public:
  // text_ is a copy, so the constructor can blank a byte-order mark without touching the caller's
  // text.
  PlanReader(const std::string& text, const std::string& path) : text_(text) {
    plan_.path = path;
    // Windows editors start UTF-8 files with a byte-order mark.
    if (text_.rfind("\xEF\xBB\xBF", 0) == 0) text_[0] = text_[1] = text_[2] = ' ';
  }

  FestivalPlan Read();

 private:
  // Findings are stored in the order they arise; Read sorts them by line at the end.
  void Add(PlanSeverity severity, int line, const std::string& message) {
    plan_.findings.push_back({severity, line, message});
  }
  void CheckRawLines(const IniFile& ini);
  void ReadPlanSection(const IniFile& ini, std::size_t section);
  void ReadActivity(const IniFile& ini, std::size_t section);
  // A text value; false (slot unchanged) for text that is no UTF-8.
  bool ReadText(const std::string& key, const char* value, int line,
                std::optional<PlanText>& slot);
  bool ReadTime(const std::string& key, const std::string& value, int line, PlanTime& time);
  void ResolveTarget(PlanActivity& activity, const std::string& value, int line);

  std::string text_;
  // Read moves plan_ out, so a reader serves a single Read.
  FestivalPlan plan_;
};

void PlanReader::CheckRawLines(const IniFile& ini) {
  // The INI reader drops, silently, lines it cannot take; a plan names them.
  std::vector<bool> used;
  // Grows the vector on demand; line numbers of 0 or less carry no source line and are skipped.
  const auto mark = [&used](int line) {
    if (line <= 0) return;
    if (used.size() <= static_cast<std::size_t>(line)) used.resize(line + 1, false);
    used[line] = true;
  };
  for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
    mark(ini.GetSectionLine(s));
    for (std::size_t i = 0; i < ini.GetItemCount(s); ++i) mark(ini.GetItemLine(s, i));
  }
  // Repeated headers count as used, so Read reports them as errors rather than this loop reporting
  // them as stray lines.
  for (const IniFile::RepeatedHeader& repeated : ini.GetRepeatedHeaders()) mark(repeated.line);

  int lineNumber = 0;
  std::size_t pos = 0;
  bool sawSection = false;
  // The test uses <= so that an empty text, or a last line after a final break, is still visited;
  // the loop ends at the break below.
  while (pos <= text_.size()) {
    // CR LF, LF and CR each end one line, as the INI reader counts them.
    std::size_t end = text_.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text_.size();
    ++lineNumber;
    const std::string line = Trim(text_.substr(pos, end - pos));
    const bool isUsed = static_cast<std::size_t>(lineNumber) < used.size() && used[lineNumber];
    // Only a used line that opens with '[' counts as a section, so a malformed header does not
    // lift the before-the-first-section warning.
    if (isUsed && !line.empty() && line.front() == '[') sawSection = true;
    // Empty lines and comments starting with // or ; are skipped; any other unused line gets
    // exactly one warning.
    if (!isUsed && !line.empty() && line.rfind("//", 0) != 0 && line[0] != ';') {
      const std::size_t equals = line.find('=');
      // The causes are tried in order: '#', then a key before any section, then an empty value,
      // and otherwise a general message. For example, "level =" warns that level is not set.
      if (line[0] == '#') {
        Add(PlanSeverity::kWarning, lineNumber,
            "the line is ignored: \"#\" starts no comment in an INI file (\";\" or \"//\" do)");
      } else if (!sawSection && equals != std::string::npos) {
        Add(PlanSeverity::kWarning, lineNumber,
            "the line is ignored: it comes before the first [section]");
      } else if (equals != std::string::npos && equals > 0 &&
                 Trim(line.substr(equals + 1)).empty()) {
        Add(PlanSeverity::kWarning, lineNumber,
            "the line is ignored: nothing follows \"=\", so " + Trim(line.substr(0, equals)) +
                " is not set");
      } else {
        Add(PlanSeverity::kWarning, lineNumber,
            "the line is ignored: it is no [section], KEY = VALUE or comment");
      }
    }
    if (end >= text_.size()) break;
    pos = end + ((text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1);
  }
}

bool PlanReader::ReadText(const std::string& key, const char* value, int line,
                          std::optional<PlanText>& slot) {
  std::string codePage;
  // The converted text only proves the value fits the code page; the slot keeps the UTF-8
  // original.
  if (!Utf8ToCodePage(value, codePage)) {
    Add(PlanSeverity::kError, line,
        key + " is no UTF-8 text the system code page can hold; save the plan as UTF-8");
    return false;
  }
  slot = PlanText{value, line};
  return true;
}

bool PlanReader::ReadTime(const std::string& key, const std::string& value, int line,
                          PlanTime& time) {
  // Text and line are kept even when parsing fails, so later messages can quote the time as
  // written.
  time.text = value;
  time.line = line;
  if (!ParsePlanTime(value, time.local)) {
    Add(PlanSeverity::kError, line,
        key + " \"" + value + "\" is no time: write YYYY-MM-DD HH:MM (or YYYY-MM-DD HH:MM:SS)");
    return false;
  }
  return true;
}

void PlanReader::ResolveTarget(PlanActivity& activity, const std::string& value, int line) {
  activity.target = value;
  activity.targetLine = line;
  // One or two digits: a type number.
  bool digits = !value.empty() && value.size() <= 2;
  int type = 0;
  // The loop stops at the first non-digit; type may then hold a meaningless value, but digits is
  // false and it goes unused.
  for (std::size_t i = 0; digits && i < value.size(); ++i) {
    digits = value[i] >= '0' && value[i] <= '9';
    type = type * 10 + (value[i] - '0');
  }
  // "05" resolves to type 5 and target becomes "5". Numbers such as 0 or 9 fall through to the
  // name lookup and fail there.
  if (digits) {
    if (type >= 1 && type <= 8) {
      activity.type = type;
      activity.module = kModuleOfType[static_cast<std::size_t>(type)];
      activity.target = std::to_string(type);
      return;
    }
  }
  // Holds the modules of types 1 to 8 plus kDoubleExpSystemName. That last one is only reached by
  // name, and it sets the module without setting a type.
  std::array<const char*, 9> names{};
  for (std::size_t type = 1; type < kModuleOfType.size(); ++type) names[type - 1] = kModuleOfType[type];
  names[8] = kDoubleExpSystemName;
  for (const char* name : names) {
    if (value == name) {
      activity.module = name;
      return;
    }
  }
  Add(PlanSeverity::kError, line,
      "type \"" + value + "\" is no activity type (1 to 8) or rule module" + DidYouMean(value, names));
}

void PlanReader::ReadPlanSection(const IniFile& ini, std::size_t section) {
  for (std::size_t i = 0; i < ini.GetItemCount(section); ++i) {
    const char* key = nullptr;
    const char* value = nullptr;
    ini.GetItem(section, i, &key, &value);
    const int line = ini.GetItemLine(section, i);
    if (EqualsNoCase(key, "timezone")) {
      // A second timezone is reported against the first one's line and otherwise ignored.
      if (!plan_.timeZone.text.empty()) {
        Add(PlanSeverity::kError, line,
            "timezone is given twice (first on line " + std::to_string(plan_.timeZone.line) + ")");
        continue;
      }
      plan_.timeZone = PlanText{value, line};
      // An unknown zone is still recorded, so later steps see the text as written.
      if (!IsKnownTimeZone(value)) {
        Add(PlanSeverity::kError, line,
            std::string("unknown time zone \"") + value +
                "\": name a zone of the time zone database such as Europe/Berlin, or UTC");
      }
    } else if (EqualsNoCase(key, "title")) {
      // A later title replaces an earlier one without any finding.
      plan_.title = value;
    } else {
      Add(PlanSeverity::kWarning, line,
          std::string("unknown key ") + key + " in [plan] (timezone, title)" +
              DidYouMean(key, kPlanKeys));
    }
  }
}

void PlanReader::ReadActivity(const IniFile& ini, std::size_t section) {
  PlanActivity activity;
  activity.name = ini.GetSectionName(section);
  activity.line = ini.GetSectionLine(section);
  std::map<std::string, int> seen;  // single keys and the line they were first given on
  // The last on not yet closed by an off; unreadable when its time is no
  // time (its off is then taken without a window).
  std::optional<PlanTime> openOn;
  bool openOnReadable = false;
  // Records the line of the first use. A repeat is an error and answers false, so the first value
  // stays in place.
  const auto once = [&](const std::string& key, int line) {
    auto [it, added] = seen.emplace(key, line);
    if (!added) {
      Add(PlanSeverity::kError, line,
          key + " is given twice in [" + activity.name + "] (first on line " +
              std::to_string(it->second) + ")");
    }
    return added;
  };
  for (std::size_t i = 0; i < ini.GetItemCount(section); ++i) {
    const char* keyText = nullptr;
    const char* value = nullptr;
    ini.GetItem(section, i, &keyText, &value);
    const int line = ini.GetItemLine(section, i);
    // Keys are lowercased, so "Type" and "TYPE" read as "type"; messages quote keyText as written.
    const std::string key = Lower(keyText);
    if (key == "type") {
      if (once(key, line)) ResolveTarget(activity, value, line);
    } else if (key == "id") {
      if (once(key, line)) activity.id = PlanText{value, line};
    } else if (key == "param" || key == "letter" || key == "dates") {
      std::optional<PlanText>& slot =
          key == "param" ? activity.param : key == "letter" ? activity.letter : activity.dates;
      if (once(key, line)) ReadText(key, value, line, slot);
    } else if (key == "on") {
      // A second on before an off is reported at the earlier on's line, and the new one replaces
      // it.
      if (openOn) {
        Add(PlanSeverity::kError, openOn->line,
            "on " + openOn->text + " has no off before the next on (line " +
                std::to_string(line) + ")");
      }
      PlanTime on;
      // An unreadable on still opens, so its off closes it without a window and without a second
      // "has no on" error.
      openOnReadable = ReadTime("on", value, line, on);
      openOn = on;
    } else if (key == "off") {
      PlanTime off;
      const bool readable = ReadTime("off", value, line, off);
      if (!openOn) {
        Add(PlanSeverity::kError, line, std::string("off ") + value + " has no on before it");
      } else if (readable && openOnReadable) {
        activity.windows.push_back({*openOn, off});
      }
      // Every off closes the open on, whether or not it made a window.
      openOn.reset();
    } else if (key == "weekly") {
      // weekly may repeat; emplace only records the first line, for the range checks below.
      seen.emplace(key, line);
      PlanWeeklyWindow weekly;
      weekly.text = value;
      weekly.line = line;
      const std::string text = value;
      // The separator is " - " with its blanks, so "Sat 00:00 - Mon 00:00" gives start weekday 5
      // and end weekday 0, both at second 0.
      const std::size_t dash = text.find(" - ");
      if (dash == std::string::npos ||
          !ParseWeekdayTime(text.substr(0, dash), weekly.startWeekday, weekly.startSecond) ||
          !ParseWeekdayTime(text.substr(dash + 3), weekly.endWeekday, weekly.endSecond)) {
        Add(PlanSeverity::kError, line,
            "weekly \"" + text + "\" is no weekly window: write DAY HH:MM - DAY HH:MM, "
            "such as Sat 00:00 - Mon 00:00");
      } else if (weekly.startWeekday == weekly.endWeekday &&
                 weekly.startSecond == weekly.endSecond) {
        Add(PlanSeverity::kError, line, "weekly \"" + text + "\" ends where it starts");
      } else {
        activity.weekly.push_back(weekly);
      }
    } else if (key == "from" || key == "until") {
      // A from or until that fails to parse stays unset, but seen already holds it, so the range
      // checks below count it as given.
      if (!once(key, line)) continue;
      PlanTime time;
      if (ReadTime(key, value, line, time)) (key == "from" ? activity.from : activity.until) = time;
    } else {
      Add(PlanSeverity::kWarning, line,
          "unknown key " + std::string(keyText) + " in [" + activity.name + "]" +
              DidYouMean(keyText, kActivityKeys));
    }
  }
  if (openOn) {
    Add(PlanSeverity::kError, openOn->line, "on " + openOn->text + " has no off");
  }
  if (!seen.count("type")) {
    Add(PlanSeverity::kError, activity.line,
        "[" + activity.name + "] has no type (an activity type 1 to 8 or a module name)");
  }
  if (!seen.count("id")) {
    Add(PlanSeverity::kError, activity.line, "[" + activity.name + "] has no id");
  }
  // Weekly windows need both bounds. Otherwise, bounds without any weekly line only warn, at
  // from's line when from is given and else at until's.
  if (!activity.weekly.empty() && (!seen.count("from") || !seen.count("until"))) {
    Add(PlanSeverity::kError, activity.weekly.front().line,
        "weekly windows need a range: from YYYY-MM-DD and until YYYY-MM-DD in [" +
            activity.name + "]");
  } else if (!seen.count("weekly") && (seen.count("from") || seen.count("until"))) {
    Add(PlanSeverity::kWarning, seen.count("from") ? seen["from"] : seen["until"],
        "from and until bound weekly windows, and [" + activity.name + "] has none");
  }
  plan_.activities.push_back(std::move(activity));
}

FestivalPlan PlanReader::Read() {
  IniFile ini(plan_.path.c_str());
  ini.LoadFromMemory(text_.data(), text_.size());
  CheckRawLines(ini);
  // Repeated headers are errors because every activity is keyed by its section name.
  for (const IniFile::RepeatedHeader& repeated : ini.GetRepeatedHeaders()) {
    Add(PlanSeverity::kError, repeated.line,
        std::string("[") + repeated.name + "] repeats the section of line " +
            std::to_string(ini.GetSectionLine(repeated.section)) +
            ": every activity needs a section of its own name");
  }
  for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
    if (EqualsNoCase(ini.GetSectionName(s), kPlanSection)) {
      ReadPlanSection(ini, s);
    } else {
      ReadActivity(ini, s);
    }
  }
  if (plan_.activities.empty()) {
    Add(PlanSeverity::kError, 0, "the plan has no activity sections");
  }
  std::stable_sort(plan_.findings.begin(), plan_.findings.end(),
                   [](const PlanFinding& a, const PlanFinding& b) { return a.line < b.line; });
  return std::move(plan_);
}

}  // namespace

// The date is required and the clock is optional; month and day take one or two digits, so
// "2024-2-9" is accepted. Without a clock, the hour fields keep what CalendarTime starts with.
bool ParsePlanTime(const std::string& written, CalendarTime& local) {
  const std::string text = Trim(written);
  std::size_t pos = 0;
  CalendarTime time;
  if (!ReadNumber(text, pos, 4, 4, time.year) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 1, 2, time.month) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 1, 2, time.day)) {
    return false;
  }
  if (time.year < kFirstYear || time.year > kLastYear || time.month < 1 || time.month > 12 ||
      time.day < 1 || time.day > DaysInMonth(time.year, time.month)) {
    return false;
  }
  if (pos < text.size()) {
    const std::size_t clock = text.find_first_not_of(" \t", pos);
    // At least one blank must separate date and clock, so "2024-02-09T10:00" fails; so does a date
    // followed only by blanks, because the clock cannot be found.
    if (clock == pos || clock == std::string::npos ||
        !ParseClock(text, clock, time.hour, time.minute, time.second)) {
      return false;
    }
  }
  local = time;
  return true;
}

bool IsKnownTimeZone(const std::string& name) {
  // ".." is refused so that the name cannot leave the zone directory.
  if (name.empty() || name.find("..") != std::string::npos) return false;
  if (name == "UTC" || name == "GMT") return true;
  // Any name containing a digit is accepted without a lookup.
  if (name.find_first_of("0123456789") != std::string::npos) return true;
  const char* tzdir = std::getenv("TZDIR");
  // TZDIR, when set and not empty, replaces the default directory; a name starting with '/' is
  // used as a path as it stands.
  const std::string dir = tzdir != nullptr && *tzdir != 0 ? tzdir : "/usr/share/zoneinfo";
  return IsRegularFile(name[0] == '/' ? name : dir + "/" + name);
}

bool PlanHasErrors(const std::vector<PlanFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const PlanFinding& finding) {
    return finding.severity == PlanSeverity::kError;
  });
}

FestivalPlan ReadFestivalPlanText(const std::string& text, const std::string& path) {
  return PlanReader(text, path).Read();
}

FestivalPlan ReadFestivalPlanFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || !IsRegularFile(path)) {
    FestivalPlan plan;
    plan.path = path;
    plan.findings.push_back({PlanSeverity::kError, 0, "cannot read the plan file"});
    return plan;
  }
  return ReadFestivalPlanText(text.str(), path);
}

std::string FormatPlanTime(const CalendarTime& local) {
  char text[48];
  // Seconds print only when they are not zero, giving the two forms ParsePlanTime reads back, as
  // in "2024-03-01 08:00".
  if (local.second != 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute);
  }
  return text;
}

int WeekdayOf(const CalendarTime& local) {
  // 1970-01-01 was a Thursday (3 counting from Monday as 0).
  const std::int64_t days = DaysFromCivil(local.year, local.month, local.day);
  // Adding 7 keeps the remainder positive for days before 1970: day -1 gives ((-1) + 7 + 3) % 7 =
  // 2, a Wednesday.
  return static_cast<int>(((days % 7) + 7 + 3) % 7);
}
