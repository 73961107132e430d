#include "Tools/ParamExplain.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "ActivityModule/ActivitySystem.h"
#include "ActivityModule/AttriAchievePrizeSystem.h"
#include "ActivityModule/DatePrizeDays.h"
#include "ActivityModule/DatePrizeSystem.h"
#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/OnlinePrizeTable.h"
#include "ActivityModule/ParamFormat.h"
#include "ActivityModule/PrizeLetterActivity.h"
#include "ActivityModule/RateParameter.h"
#include "Host/EffectLog.h"
#include "Tools/NumberReading.h"
#include "Utility/CodePage.h"
#include "Utility/DateTime.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"

namespace {

// The property every player's change watch of each letter-prize module is
// attached to: changes of no other property reach the module.
constexpr const char* kAchieveWatchedProperty = AttriAchievePrizeSystem::kWatchedPlayerProperty;
constexpr const char* kDatePrizeWatchedProperty = DatePrizeSystem::kWatchedPlayerProperty;
// The highest type the dispatcher knows.
constexpr int kHighestActivityType = 8;
// Days listed for a dates text without a readable end day, and at most.
constexpr int kDaysWithoutEnd = 7;
constexpr int kMostDaysListed = 62;

using namespace ParamFormat;

struct ModuleRef {
  std::string name;
  int type = 0;  // 0: addressed by name only
};

std::string Title(const ModuleRef& module) {
  if (module.type == 0) return module.name;
  return module.name + " (activity type " + IntToString(module.type) + ")";
}

// The module of a type number or a module name; false for neither.
bool ResolveModule(const std::string& text, ModuleRef& module) {
  const NumberReading number = ReadIntText(text);
  if (number.hasNumber && number.rest.empty()) {
    if (number.value < 1 || number.value > kHighestActivityType) return false;
    module.type = number.value;
    module.name = RuleModuleNameForType(number.value);
    return true;
  }
  for (int type = 1; type <= kHighestActivityType; ++type) {
    if (text == RuleModuleNameForType(type)) {
      module.type = type;
      module.name = text;
      return true;
    }
  }
  if (text == kDoubleExpSystemName) {
    module.name = text;
    return true;
  }
  return false;
}

std::vector<std::string> Split(const std::string& text, const char* separator) {
  CVarList pieces;
  SplitString(pieces, text, separator, 0);
  std::vector<std::string> result;
  for (std::size_t i = 0; i < pieces.GetCount(); ++i) result.emplace_back(pieces.GetString(i));
  return result;
}

// "a", "b" and "c" as one phrase.
std::string QuotedList(const std::vector<std::string>& pieces) {
  std::string phrase;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) phrase += i + 1 == pieces.size() ? " and " : ", ";
    phrase += Quoted(pieces[i]);
  }
  return phrase;
}

// Adds "  the WHAT "a", "b" (WHY)" to dropped when there is something.
void AddDropped(std::vector<std::string>& dropped, const std::string& what,
                const std::vector<std::string>& pieces, const std::string& why) {
  if (pieces.empty()) return;
  dropped.push_back("  " + what + (pieces.size() > 1 ? "s " : " ") + QuotedList(pieces) + " (" +
                    why + ")");
}

void AppendDropped(std::vector<std::string>& lines, const std::vector<std::string>& dropped) {
  if (dropped.empty()) {
    lines.push_back("It drops nothing.");
    return;
  }
  lines.push_back("It drops:");
  lines.insert(lines.end(), dropped.begin(), dropped.end());
}

// ---------------------------------------------------------------------------
// Online prizes.

std::string DueText(const OnlinePrizeEntry& prize, const OnlinePrizeEntryReading& reading,
                    std::size_t index) {
  std::string text;
  if (prize.activeSeconds <= 0) {
    text = "due at once";
  } else {
    text = "due after " + IntToString(prize.activeSeconds) + " seconds online";
    if (prize.activeSeconds % 60 == 0) {
      text += " (" + IntToString(prize.activeSeconds / 60) + " minutes)";
    }
  }
  if (!reading.hasActiveTime) {
    text += index == 0 ? "; it has no ActiveTime, and the first prize has no threshold before it"
                       : "; it has no ActiveTime and keeps the threshold of prize " +
                             std::to_string(index - 1);
    return text;
  }
  const std::string number = DescribeIntText(reading.activeTime);
  if (!number.empty()) text += "; ActiveTime " + number;
  const NumberReading minutes = ReadIntText(reading.activeTime);
  if (static_cast<std::int64_t>(minutes.value) * 60 != prize.activeSeconds) {
    text += "; " + IntToString(minutes.value) +
            " minutes times 60 does not fit in 32 bits and wraps to " +
            IntToString(prize.activeSeconds) + " seconds";
  }
  return text;
}

std::string ItemText(const OnlinePrizeEntry& prize, const OnlinePrizeEntryReading& reading) {
  std::string text =
      HasPrizeItem(prize) ? "item " + IntToString(prize.itemConfig) : std::string("no prize item");
  if (reading.prizeItem.empty()) {
    text += " (the entry has no prize part)";
  } else {
    const std::string number = DescribeIntText(reading.prizeItem);
    if (!number.empty()) text += " (" + number + ")";
  }
  return text;
}

void ExplainOnlinePrizes(const ModuleRef& module, const std::string& text,
                         std::vector<std::string>& lines) {
  std::vector<OnlinePrizeEntryReading> readings;
  const std::vector<OnlinePrizeEntry> series = BuildOnlinePrizeTable(text, &readings);
  const bool everyEntryAPrize = std::all_of(series.begin(), series.end(), HasPrizeItem);
  const auto count = static_cast<long long>(series.size());
  lines.push_back(Title(module) + " reads " +
                  (everyEntryAPrize ? Plural(count, "prize", "prizes")
                                    : Plural(count, "entry", "entries")) +
                  ", given one after another by online time:");
  std::vector<std::string> dropped;
  for (std::size_t i = 0; i < series.size(); ++i) {
    lines.push_back("  prize " + std::to_string(i) + ": " + ItemText(series[i], readings[i]) +
                    ", " + DueText(series[i], readings[i], i));
    if (!HasPrizeItem(series[i])) {
      lines.push_back(
          "    (no prize: it is never announced and a claim gets nothing; a player who reaches "
          "it has come to the end of the series)");
    }
    if (i > 0 && series[i].activeSeconds < series[i - 1].activeSeconds) {
      lines.push_back("    (due before prize " + std::to_string(i - 1) +
                      ", but it is given only after that one)");
    }
    const std::string where = "entry " + std::to_string(i) + " " + Quoted(readings[i].entry) + ": ";
    AddDropped(dropped, where + "the condition", readings[i].ignoredConditions,
               "only the first ActiveTime counts");
    AddDropped(dropped, where + "the prize item", readings[i].ignoredPrizeItems,
               "only the first prize item counts");
    AddDropped(dropped, where + "the part", readings[i].ignoredParts,
               "only the condition and the prize part count");
  }
  AppendDropped(lines, dropped);
}

// ---------------------------------------------------------------------------
// Multipliers.

// A parameter string cut as the rate readers cut it: its entries, the parts
// of the first entry and the settings of the first part.
struct RatePieces {
  std::vector<std::string> entries;
  std::vector<std::string> parts;
  std::vector<std::string> settings;
};

RatePieces SplitRatePieces(const std::string& text) {
  RatePieces pieces;
  pieces.entries = Split(text, kEntrySeparator);
  pieces.parts = Split(pieces.entries.empty() ? std::string() : pieces.entries[0], kPartSeparator);
  pieces.settings =
      Split(pieces.parts.empty() ? std::string() : pieces.parts[0], kSettingSeparator);
  return pieces;
}

// The pieces after the first.
std::vector<std::string> AfterFirst(const std::vector<std::string>& pieces) {
  return std::vector<std::string>(pieces.size() > 1 ? pieces.begin() + 1 : pieces.end(),
                                  pieces.end());
}

// Where a "Mul" setting stands that the module's search does not reach.
std::string UnreachedRateSetting(const RatePieces& pieces, RateSettingSearch search) {
  const auto& [entries, parts, settings] = pieces;
  if (search == RateSettingSearch::kFirstSettingOnly) {
    for (std::size_t i = 1; i < settings.size(); ++i) {
      if (FindRateSetting(settings[i], RateSettingSearch::kFirstSettingOnly)) {
        return "\"Mul\" is not the first setting: it is setting " + std::to_string(i + 1) + " " +
               Quoted(settings[i]) +
               " of the first part, and this module reads the first "
               "setting only";
      }
    }
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (FindRateSetting(parts[i], RateSettingSearch::kAnySetting)) {
      return "\"Mul\" stands in part " + std::to_string(i + 1) + " " + Quoted(parts[i]) +
             " of the first entry, and only the first part (before \"|\") is read";
    }
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (FindRateSetting(entries[i], RateSettingSearch::kAnySetting)) {
      return "\"Mul\" stands in entry " + std::to_string(i + 1) + " " + Quoted(entries[i]) +
             ", and only the first entry (before \"#\") is read";
    }
  }
  return "there is no \"Mul\" setting in the first part of the first entry";
}

void ExplainRate(const ModuleRef& module, const std::string& text,
                 std::vector<std::string>& lines) {
  const bool perActivity = module.name == kMultiPrizeSystemName;
  const RateSettingSearch search =
      perActivity ? RateSettingSearch::kFirstSettingOnly : RateSettingSearch::kAnySetting;
  const std::optional<float> rate = FindRateSetting(text, search);
  const RatePieces pieces = SplitRatePieces(text);
  const std::vector<std::string>& settings = pieces.settings;

  std::vector<std::string> dropped;
  AddDropped(dropped, "the entry", AfterFirst(pieces.entries), "only the first entry is read");
  AddDropped(dropped, "the part", AfterFirst(pieces.parts), "only the first part is read");

  if (!rate) {
    lines.push_back(Title(module) + " finds no rate: " + UnreachedRateSetting(pieces, search) +
                    ".");
    lines.push_back(perActivity ? "The string creates or changes no activity entry; the rate query "
                                  "answers as before."
                                : "The rate stays as it was (" +
                                      std::string(module.name == kDoubleExpSystemName ? "1" : "0") +
                                      " until a \"Mul\" setting has been read).");
    if (perActivity) {
      AddDropped(dropped, "the setting", AfterFirst(settings), "only the first setting is read");
    } else {
      AddDropped(dropped, "the setting", settings, "no \"Mul\" setting");
    }
    AppendDropped(lines, dropped);
    return;
  }

  // The setting the rate came from: the first one that the same reader
  // takes for a "Mul" setting on its own.
  std::size_t used = 0;
  while (used < settings.size() &&
         !FindRateSetting(settings[used], RateSettingSearch::kFirstSettingOnly)) {
    ++used;
  }
  std::string line = Title(module) + " reads the rate " + FormatNumber(*rate);
  if (used < settings.size()) {
    line += " from the setting " + Quoted(settings[used]);
    const std::vector<std::string> fields = Split(settings[used], kValueSeparator);
    const std::string value = fields.size() > 1 ? fields[1] : std::string();
    if (value.empty()) {
      line += " (it has no value: the rate is 0)";
    } else {
      const std::string number = DescribeFloatText(value);
      if (!number.empty()) line += " (" + number + ")";
    }
    // The other settings, by why they are dropped: this module reads only
    // the first setting, or its key is not "Mul", or a "Mul" came before.
    std::vector<std::string> notFirst;
    std::vector<std::string> otherKey;
    std::vector<std::string> laterMul;
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (i == used) continue;
      if (perActivity) {
        notFirst.push_back(settings[i]);
      } else if (FindRateSetting(settings[i], RateSettingSearch::kFirstSettingOnly)) {
        laterMul.push_back(settings[i]);
      } else {
        otherKey.push_back(settings[i]);
      }
    }
    AddDropped(dropped, "the setting", notFirst, "only the first setting is read");
    AddDropped(dropped, "the setting", otherKey,
               otherKey.size() > 1 ? "their keys are not \"Mul\"" : "its key is not \"Mul\"");
    AddDropped(dropped, "the setting", laterMul, "only the first \"Mul\" is read");
  }
  lines.push_back(line + ".");
  if (perActivity) {
    lines.push_back("While the activity runs (state 1 or more) its rate query answers " +
                    FormatNumber(*rate) +
                    ", otherwise 0; the string stops the activity until its state is set again.");
  } else {
    lines.push_back("While the activity runs (state 1 or more) the rate query answers " +
                    FormatNumber(*rate) + ", otherwise " +
                    (module.name == kDoubleExpSystemName ? "0" : "1") + ".");
  }
  AppendDropped(lines, dropped);
}

// ---------------------------------------------------------------------------
// Attribute-achievement and date prizes.

void ExplainAchievement(const ModuleRef& module, const std::string& text,
                        std::vector<std::string>& lines) {
  const bool datePrize = module.name == kDatePrizeSystemName;
  AchieveActivity activity;
  ActivityParamReading reading;
  ApplyActivityParam(activity, text, &reading);
  const int target = StringToInt(activity.targetValue);

  if (activity.watchedProperty.empty()) {
    lines.push_back(Title(module) +
                    " watches no property: the condition part is empty, so the "
                    "activity never sends its letter.");
  } else if (datePrize) {
    lines.push_back(Title(module) + " watches the player property " +
                    Quoted(activity.watchedProperty) +
                    " and sends the letter when the run of "
                    "consecutive days (the property plus 1, capped by the day of the activity) "
                    "equals " +
                    IntToString(target) + ".");
  } else {
    lines.push_back(Title(module) + " watches the player property " +
                    Quoted(activity.watchedProperty) +
                    " and sends the letter each time a reported change leaves it at " +
                    IntToString(target) + ".");
  }
  const std::string targetNumber = DescribeIntText(activity.targetValue);
  if (activity.targetValue.empty()) {
    lines.push_back("  The target is missing: it reads as 0.");
  } else if (!targetNumber.empty()) {
    lines.push_back("  The target " + targetNumber + ".");
  }
  if (datePrize && target < 1) {
    // The day number caps the run at 1 or more from the start day on, and
    // before the start nothing is sent.
    lines.push_back(
        target == INT_MIN
            ? std::string("  The target is never met: no property value lies one below it.")
            : "  A target below 1 is met only when the property is " + IntToString(target - 1) +
                  ", from the start day on; before the start no letter goes out.");
  }
  float floatTarget = 0.0f;
  if (!datePrize && ReadsAsFloat(activity.targetValue, &floatTarget, nullptr) &&
      floatTarget != static_cast<float>(target)) {
    lines.push_back("  For a float property the target reads as " + FormatNumber(floatTarget) +
                    ", for an int property as " + IntToString(target) + ".");
  }
  const char* reported = datePrize ? kDatePrizeWatchedProperty : kAchieveWatchedProperty;
  if (!activity.watchedProperty.empty() && activity.watchedProperty != reported) {
    lines.push_back("  Only changes of " + Quoted(reported) +
                    " reach this module (names compare exactly), so this activity never sends "
                    "its letter.");
  }
  if (!datePrize) {
    lines.push_back("  Activity " + IntToString(AttriAchievePrizeSystem::kCountingActivityId) +
                    " counts the reported changes instead, and sends the letter when the count "
                    "reaches the target.");
  }

  if (activity.rewards.empty()) {
    lines.push_back("The letter has no attachments.");
  } else {
    lines.push_back(
        "The letter carries " +
        Plural(static_cast<long long>(activity.rewards.size()), "attachment", "attachments") + ":");
    for (const auto& [config, count] : activity.rewards) {
      std::string line = "  item " + IntToString(config) + " x" + IntToString(count);
      if (count < 1) line += " (a count below 1)";
      lines.push_back(line);
    }
    lines.push_back(
        "  as the attachment text " +
        Quoted(WideToMultiByteString(BuildAttachmentText(activity.rewards), kUtf8CodePage)));
  }

  std::vector<std::string> dropped;
  AddDropped(dropped, "the entry", reading.ignoredEntries, "only the first entry is read");
  AddDropped(dropped, "the part", reading.ignoredParts,
             "only the condition and the prize part are read");
  AddDropped(dropped, "the condition", reading.ignoredConditions,
             "only the first condition is read");
  AddDropped(dropped, "the field", reading.ignoredFields, "a condition is a property and a target");
  AddDropped(dropped, "the prize item", reading.skippedRewards,
             "a reward is exactly a config number and a count");
  AppendDropped(lines, dropped);
}

void ExplainLetter(const ModuleRef& module, const std::string& text,
                   std::vector<std::string>& lines) {
  AchieveActivity activity;
  std::vector<std::string> ignored;
  ApplyActivityLetter(activity, text, &ignored);
  lines.push_back(Title(module) + " mails its prize letter with the subject " +
                  Quoted(activity.mailSubject) + " and the body " + Quoted(activity.mailBody) +
                  ".");
  if (text.empty() || text.front() == '#' || text.find("##") != std::string::npos) {
    lines.push_back(
        "  Empty pieces between \"#\" are dropped: an empty subject moves the body "
        "into its place.");
  }
  if (activity.mailBody.empty()) lines.push_back("  The letter has no body.");
  std::vector<std::string> dropped;
  AddDropped(dropped, "the piece", ignored, "only the subject and the body are read");
  AppendDropped(lines, dropped);
}

// ---------------------------------------------------------------------------
// Dates.

bool LocalDate(std::int64_t moment, int& year, int& month, int& day) {
  const time_t time = static_cast<time_t>(moment);
  struct tm fields {};
  if (localtime_r(&time, &fields) == nullptr) return false;
  year = fields.tm_year + 1900;
  month = fields.tm_mon + 1;
  day = fields.tm_mday;
  return true;
}

// year * 10000 + month * 100 + day: dates in calendar order.
int DateNumber(int year, int month, int day) { return year * 10000 + month * 100 + day; }

std::string DateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The midnight moment of the day that lies offset days after year-month-day,
// through the library's own reading of a time text (which normalises the
// day of the month).
std::int64_t MidnightAfter(int year, int month, int day, int offset) {
  const std::string text =
      IntToString(year) + "-" + IntToString(month) + "-" + IntToString(day + offset) + " 0:0:0";
  return ParseTimeText(text.c_str());
}

void ExplainDates(const ModuleRef& module, const std::string& text,
                  std::vector<std::string>& lines) {
  std::vector<std::string> ignored;
  const ActivityDates dates = ReadActivityDates(text, &ignored);
  const std::int64_t start = ActivityStartMoment(dates.startDate);
  int year = 0;
  int month = 0;
  int day = 0;
  if (start < 0 || !LocalDate(start, year, month, day)) {
    lines.push_back(Title(module) + " reads the start day " + Quoted(dates.startDate) +
                    " as no date: its day number is then far above any target, so the day of "
                    "the activity caps nothing and a run of days counts in full.");
  } else {
    lines.push_back(Title(module) + " starts the activity on " + DateText(year, month, day) +
                    " (the start day " + Quoted(dates.startDate) + "): that day is day 1.");
  }
  const std::int64_t end = dates.endDate.empty() ? -1 : ActivityStartMoment(dates.endDate);
  if (dates.endDate.empty()) {
    lines.push_back("  There is no end day; the end day plays no part anyway.");
  } else {
    lines.push_back("  The end day " + Quoted(dates.endDate) +
                    " is kept, but no check reads it: the activity counts on while it runs.");
  }
  if (start >= 0) {
    // The days run to the end day's date, whatever the time of day either
    // text gives (a start "2011-11-09 18" still lists its end day), or a
    // week when there is no end day on or after the start's date.
    int endDate = 0;
    int endYear = 0;
    int endMonth = 0;
    int endDay = 0;
    if (end >= 0 && LocalDate(end, endYear, endMonth, endDay)) {
      endDate = DateNumber(endYear, endMonth, endDay);
    }
    const bool toEndDay = endDate >= DateNumber(year, month, day);
    lines.push_back("  The days as the module counts them:");
    for (int offset = 0; offset < (toEndDay ? kMostDaysListed : kDaysWithoutEnd); ++offset) {
      const std::int64_t midnight = MidnightAfter(year, month, day, offset);
      int y = 0;
      int m = 0;
      int d = 0;
      if (midnight < 0 || !LocalDate(midnight, y, m, d)) break;
      lines.push_back("    " + DateText(y, m, d) + ": day " +
                      IntToString(ActivityDayNumber(midnight, start)));
      if (toEndDay && DateNumber(y, m, d) >= endDate) break;
    }
    lines.push_back(
        "  A target of N days can first be met on day N; before the start the day "
        "number is 0 or less and no letter goes out.");
  }
  std::vector<std::string> dropped;
  AddDropped(dropped, "the piece", ignored,
             "only the start and end day of the first entry are read");
  AppendDropped(lines, dropped);
}

bool ReadsParam(const ModuleRef& module) {
  return module.name == kOnlinePrizeSystemName || module.name == kMultiPrizeSystemName ||
         module.name == kBFActivitySystemName || module.name == kDoubleExpSystemName ||
         module.name == kAttriAchievePrizeSystemName || module.name == kDatePrizeSystemName;
}

std::string NotRead(const ModuleRef& module, const char* what) {
  if (module.name == kAreaBossSystemName) {
    return Title(module) + " is not part of this library: the dispatcher hands it the " + what +
           " only where the server has such a module.";
  }
  std::string line = Title(module) + " reads no " + what + ": it ignores it.";
  if (module.name == kFreshmanCardSystemName) {
    line += " Its gift list and claim limit come from Gift.ini.";
  } else if (module.name == kDailyLotterySystemName) {
    line += " Its prizes come from Drop\\Lottery.ini and Drop\\LotteryRak.ini.";
  }
  return line;
}

}  // namespace

bool ExplainText(ExplainedText kind, const std::string& moduleText, const std::string& utf8Text,
                 std::vector<std::string>& lines, std::string& error) {
  lines.clear();
  // The modules read the text in the system code page, as the server hands
  // it to them; a text that is no UTF-8 is taken byte for byte.
  std::string text;
  if (!Utf8ToCodePage(utf8Text, text)) text = utf8Text;
  ModuleRef module;
  if (!ResolveModule(moduleText, module)) {
    error = "no activity type or module " + Quoted(moduleText) +
            ": name a type from 1 to 8 or a module such as OnlinePrizeSystem or DoubleExpSystem";
    return false;
  }
  const bool letterModule =
      module.name == kAttriAchievePrizeSystemName || module.name == kDatePrizeSystemName;
  switch (kind) {
    case ExplainedText::kParam:
      if (!ReadsParam(module)) {
        lines.push_back(NotRead(module, "parameter string"));
      } else if (module.name == kOnlinePrizeSystemName) {
        ExplainOnlinePrizes(module, text, lines);
      } else if (letterModule) {
        ExplainAchievement(module, text, lines);
      } else {
        ExplainRate(module, text, lines);
      }
      break;
    case ExplainedText::kLetter:
      if (letterModule) {
        ExplainLetter(module, text, lines);
      } else {
        lines.push_back(NotRead(module, "letter text"));
      }
      break;
    case ExplainedText::kDates:
      if (module.name == kDatePrizeSystemName) {
        ExplainDates(module, text, lines);
      } else {
        lines.push_back(NotRead(module, "dates text"));
      }
      break;
  }
  return true;
}
