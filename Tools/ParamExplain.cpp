/*
 * Explains how an activity module reads a configuration text (a parameter string, a letter text or
 * a dates text) addressed to an activity type number or a module name, as reading lines and
 * warnings. JudgeText converts the UTF-8 input to the system code page, resolves the module with
 * ResolveModule and looks up an explainer for the text kind in kTextReaders. A module without an
 * entry gets one "reads no" line, plus a warning when the text is not empty. Each explainer runs
 * the module's own reader, then splits the text again with the same separators to point at the
 * pieces that reader passed over. FormatVerdict and TextFindings turn a verdict into printed lines
 * or lint findings, and ExplainText chains JudgeText and FormatVerdict.
 */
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
#include "Tools/NameSuggestion.h"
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

// A resolved target for a text. ResolveModule sets a type from 1 to kHighestActivityType with its
// rule module name, and leaves type 0 only for kDoubleExpSystemName, which has no type number.
struct ModuleRef {
  std::string name;
  int type = 0;  // 0: addressed by name only
};

// The heading used in reading lines, in warnings and in verdict.module; for example, type 3 gives
// "NAME (activity type 3)", and a type-0 module shows its bare name.
std::string Title(const ModuleRef& module) {
  if (module.type == 0) return module.name;
  return module.name + " (activity type " + IntToString(module.type) + ")";
}

// The module of a type number or a module name; false for neither.
bool ResolveModule(const std::string& text, ModuleRef& module) {
  // Only a text that is wholly a number picks a type by number: "3x" leaves a rest and falls
  // through to the name match. An out-of-range number such as 0 or 9 fails at once and is never
  // tried as a name.
  const NumberReading number = ReadIntText(text);
  if (number.hasNumber && number.rest.empty()) {
    if (number.value < 1 || number.value > kHighestActivityType) return false;
    module.type = number.value;
    module.name = RuleModuleNameForType(number.value);
    return true;
  }
  // Names compare exactly with std::string ==, so a name in the wrong case matches no module.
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

// Copies the pieces that SplitString leaves in a CVarList into a vector, so that the explainers
// can index and slice them.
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
    // For three pieces, i = 1 adds ", " and i = 2 adds " and ", giving "a", "b" and "c". Two
    // pieces get only " and ", and a single piece gets no separator.
    if (i > 0) phrase += i + 1 == pieces.size() ? " and " : ", ";
    phrase += Quoted(pieces[i]);
  }
  return phrase;
}

// Adds "WHERE the WHAT "a" is ignored (WHY)" to warnings when there is
// something; "the WHATs "a" and "b" are ignored" for several.
void WarnIgnored(std::vector<std::string>& warnings, const std::string& what,
                 const std::vector<std::string>& pieces, const std::string& why) {
  if (pieces.empty()) return;
  // The caller puts its location prefix into what. For example, what "the part" with two pieces
  // gives "the parts "x" and "y" are ignored (why)".
  warnings.push_back(what + (pieces.size() > 1 ? "s " : " ") + QuotedList(pieces) +
                     (pieces.size() > 1 ? " are" : " is") + " ignored (" + why + ")");
}

// The key of a "KEY,VALUE" setting, as split.
std::string SettingKey(const std::string& setting) {
  const std::vector<std::string> fields = Split(setting, kValueSeparator);
  // An empty string when the split yields no field.
  return fields.empty() ? std::string() : fields[0];
}

// ---------------------------------------------------------------------------
// Online prizes.

std::string DueText(const OnlinePrizeEntry& prize, const OnlinePrizeEntryReading& reading,
                    std::size_t index) {
  std::string text;
  // A zero or negative threshold counts as due at once, which is also where a wrapped negative
  // value lands.
  if (prize.activeSeconds <= 0) {
    text = "due at once";
  } else {
    text = "due after " + IntToString(prize.activeSeconds) + " seconds online";
    // Only whole minutes get the minutes note: 120 seconds adds "(2 minutes)", while 90 seconds
    // adds nothing.
    if (prize.activeSeconds % 60 == 0) {
      text += " (" + IntToString(prize.activeSeconds / 60) + " minutes)";
    }
  }
  // Without an ActiveTime the text returns here, so the number and overflow notes below run only
  // on a value that was written.
  if (!reading.hasActiveTime) {
    text += index == 0 ? "; it has no ActiveTime, and the first prize has no threshold before it"
                       : "; it has no ActiveTime and keeps the threshold of prize " +
                             std::to_string(index - 1);
    return text;
  }
  const std::string number = DescribeIntText(reading.activeTime);
  if (!number.empty()) text += "; ActiveTime " + number;
  const NumberReading minutes = ReadIntText(reading.activeTime);
  // The stored seconds come from minutes times 60 in 32 bits; a 64-bit product that differs shows
  // that wrap. For example, 40000000 minutes is 2400000000, above 2147483647, and wraps to
  // -1894967296, which DueText above also reports as due at once.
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
  // An empty prizeItem means the entry had no prize part at all, which differs from a prize part
  // that reads as no item.
  if (reading.prizeItem.empty()) {
    text += " (the entry has no prize part)";
  } else {
    const std::string number = DescribeIntText(reading.prizeItem);
    if (!number.empty()) text += " (" + number + ")";
  }
  return text;
}

// The key the online prizes know in a condition part.
constexpr const char* kActiveTimeKey = "ActiveTime";

// Warnings for the conditions of an entry that the reader passed over: a
// later ActiveTime, or a key the module does not know.
void WarnIgnoredConditions(const std::string& where, const OnlinePrizeEntryReading& reading,
                           std::vector<std::string>& warnings) {
  // Repeated ActiveTime conditions are collected, so that they give one grouped warning instead of
  // one warning each.
  std::vector<std::string> laterActiveTimes;
  for (const std::string& condition : reading.ignoredConditions) {
    const std::string key = SettingKey(condition);
    // The key compares without regard to ASCII case, so "activetime" counts as a repeated
    // ActiveTime and not as an unknown key.
    if (EqualsIgnoreAsciiCase(key.c_str(), kActiveTimeKey)) {
      laterActiveTimes.push_back(condition);
      continue;
    }
    warnings.push_back(where + "unknown key " + Quoted(key) + DidYouMean(key, {kActiveTimeKey}) +
                       ": the condition " + Quoted(condition) +
                       " is ignored (the module knows only ActiveTime)");
  }
  WarnIgnored(warnings, where + "the condition", laterActiveTimes,
              "only the first ActiveTime counts");
}

// The fields of the ActiveTime pair that the reader used, after the value.
std::vector<std::string> ExtraActiveTimeFields(const std::string& entry) {
  // The reading keeps no ActiveTime fields, so the entry is split again. The first part holds the
  // conditions, and within a matching condition fields[0] is the key and fields[1] the value.
  const std::vector<std::string> parts = Split(entry, kPartSeparator);
  if (parts.empty()) return {};
  for (const std::string& condition : Split(parts[0], kSettingSeparator)) {
    const std::vector<std::string> fields = Split(condition, kValueSeparator);
    if (fields.empty() || !EqualsIgnoreAsciiCase(fields[0].c_str(), kActiveTimeKey)) continue;
    // Only the first ActiveTime condition is examined, the one the reader used. For example,
    // "ActiveTime,5,7,8" returns {"7", "8"}.
    return std::vector<std::string>(fields.size() > 2 ? fields.begin() + 2 : fields.end(),
                                    fields.end());
  }
  return {};
}

void ExplainOnlinePrizes(const ModuleRef& module, const std::string& text, TextVerdict& verdict) {
  std::vector<std::string>& lines = verdict.reading;
  std::vector<std::string>& warnings = verdict.warnings;
  std::vector<OnlinePrizeEntryReading> readings;
  // readings[i] is used for every index of series, so the table builder must fill one reading per
  // entry, in the same order.
  const std::vector<OnlinePrizeEntry> series = BuildOnlinePrizeTable(text, &readings);
  // The heading counts "prizes" only when every entry has an item; a single itemless entry turns
  // the count into "entries".
  const bool everyEntryAPrize = std::all_of(series.begin(), series.end(), HasPrizeItem);
  const auto count = static_cast<long long>(series.size());
  lines.push_back(Title(module) + " reads " +
                  (everyEntryAPrize ? Plural(count, "prize", "prizes")
                                    : Plural(count, "entry", "entries")) +
                  ", given one after another by online time:");
  // The series ends at the first entry without a prize item.
  std::size_t seriesEnd = series.size();
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::string where = "entry " + std::to_string(i) + " " + Quoted(readings[i].entry) + ": ";
    lines.push_back("  prize " + std::to_string(i) + ": " + ItemText(series[i], readings[i]) +
                    ", " + DueText(series[i], readings[i], i));
    // The first itemless entry gets the no-prize line and sets seriesEnd, and each later entry
    // gets the never-given line, whether or not it has an item. For example, with items at 0, 1
    // and 3 but not at 2, prize 2 is "no prize" and prize 3 is "never given: the series ends at
    // prize 2".
    if (seriesEnd < i) {
      lines.push_back("    (never given: the series ends at prize " + std::to_string(seriesEnd) +
                      ")");
    } else if (!HasPrizeItem(series[i])) {
      lines.push_back(
          "    (no prize: it is never announced and a claim gets nothing; a player who reaches "
          "it has come to the end of the series)");
      // Only the first itemless entry sets the end, because later ones are already handled by the
      // branch above.
      if (seriesEnd == series.size()) seriesEnd = i;
    }
    // This compares only neighbouring entries, so in a dip such as 600, 300, 900 only prize 1 is
    // flagged.
    if (i > 0 && series[i].activeSeconds < series[i - 1].activeSeconds) {
      lines.push_back("    (due before prize " + std::to_string(i - 1) +
                      ", but it is given only after that one)");
      warnings.push_back(where + "prize " + std::to_string(i) + " is due before prize " +
                         std::to_string(i - 1) + ", but it is given only after that one");
    }
    WarnIgnoredConditions(where, readings[i], warnings);
    // The overflow and number checks repeat the ones in DueText because reading lines and warnings
    // are separate outputs, and each must stand on its own.
    if (readings[i].hasActiveTime) {
      const std::string number = DescribeIntText(readings[i].activeTime);
      if (!number.empty()) warnings.push_back(where + "ActiveTime " + number);
      const NumberReading minutes = ReadIntText(readings[i].activeTime);
      if (static_cast<std::int64_t>(minutes.value) * 60 != series[i].activeSeconds) {
        warnings.push_back(where + "ActiveTime " + IntToString(minutes.value) +
                           " minutes times 60 does not fit in 32 bits: it wraps to " +
                           IntToString(series[i].activeSeconds) + " seconds");
      }
      WarnIgnored(warnings, where + "the field", ExtraActiveTimeFields(readings[i].entry),
                  "ActiveTime takes one value");
    }
    if (!readings[i].prizeItem.empty()) {
      const std::string number = DescribeIntText(readings[i].prizeItem);
      if (!number.empty()) warnings.push_back(where + "the prize item " + number);
    }
    WarnIgnored(warnings, where + "the prize item", readings[i].ignoredPrizeItems,
                "only the first prize item counts");
    WarnIgnored(warnings, where + "the part", readings[i].ignoredParts,
                "only the condition and the prize part count");
  }
  // after counts the entries beyond the end. For example, 5 entries ending at 2 give after = 2 and
  // the plural phrase, and an end at the last entry gives after = 0 and no tail.
  if (seriesEnd < series.size()) {
    const std::size_t after = series.size() - seriesEnd - 1;
    warnings.push_back("entry " + std::to_string(seriesEnd) + " " +
                       Quoted(readings[seriesEnd].entry) + " gives no prize item: the series " +
                       (seriesEnd == 0 ? std::string("gives nothing at all")
                                       : "ends at prize " + std::to_string(seriesEnd)) +
                       (after == 1   ? std::string(", and the entry after it is never given")
                        : after > 1 ? ", and the " + std::to_string(after) +
                                          " entries after it are never given"
                                    : std::string()));
  }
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

// An empty text gives no entries, and then the parts and settings come from splitting an empty
// string.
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
  // Empty when there are fewer than two pieces.
  return std::vector<std::string>(pieces.size() > 1 ? pieces.begin() + 1 : pieces.end(),
                                  pieces.end());
}

// Where a "Mul" setting stands that the module's search does not reach.
std::string UnreachedRateSetting(const RatePieces& pieces, RateSettingSearch search) {
  // The search follows the reader's reach outward: later settings of the first part (tried only
  // for a first-setting-only reader, because an any-setting reader would already have found them),
  // then later parts, then later entries. The first hit is reported.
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
  // Reached when no Mul appears anywhere in the pieces.
  return "there is no \"Mul\" setting in the first part of the first entry";
}

// The key the rate modules look for.
constexpr const char* kRateKey = "Mul";

// Warnings for settings whose key is not "Mul", with a guess at a slip.
void WarnOtherKeys(const std::vector<std::string>& settings, std::vector<std::string>& warnings) {
  for (const std::string& setting : settings) {
    // Unlike WarnIgnored, this gives one warning per setting, because each setting can carry its
    // own DidYouMean suggestion.
    const std::string key = SettingKey(setting);
    warnings.push_back("the setting " + Quoted(setting) + " is ignored (its key " + Quoted(key) +
                       " is not \"Mul\"" + DidYouMean(key, {kRateKey}) + ")");
  }
}

void ExplainRate(const ModuleRef& module, const std::string& text, TextVerdict& verdict) {
  std::vector<std::string>& lines = verdict.reading;
  std::vector<std::string>& warnings = verdict.warnings;
  // Only the multi-prize module limits its search to the first setting; the other rate modules
  // search every setting of the first part.
  const bool perActivity = module.name == kMultiPrizeSystemName;
  const RateSettingSearch search =
      perActivity ? RateSettingSearch::kFirstSettingOnly : RateSettingSearch::kAnySetting;
  // The rate comes from the module's own reader; the pieces serve only to point at the text it
  // skipped.
  const std::optional<float> rate = FindRateSetting(text, search);
  const RatePieces pieces = SplitRatePieces(text);
  const std::vector<std::string>& settings = pieces.settings;

  // These warnings about later entries and parts are given whether or not a rate is found.
  WarnIgnored(warnings, "the entry", AfterFirst(pieces.entries), "only the first entry is read");
  WarnIgnored(warnings, "the part", AfterFirst(pieces.parts), "only the first part is read");

  if (!rate) {
    const std::string why = UnreachedRateSetting(pieces, search);
    lines.push_back(Title(module) + " finds no rate: " + why + ".");
    lines.push_back(perActivity ? "The string creates or changes no activity entry; the rate query "
                                  "answers as before."
                                : "The rate stays as it was (" +
                                      std::string(module.name == kDoubleExpSystemName ? "1" : "0") +
                                      " until a \"Mul\" setting has been read).");
    warnings.push_back("no rate is read: " + why);
    // The per-activity reader sees only settings[0], so the later settings are reported as unread
    // and only the first setting's key is checked. For the other modules no setting held a Mul, so
    // every setting gets a key warning.
    if (perActivity) {
      WarnIgnored(warnings, "the setting", AfterFirst(settings), "only the first setting is read");
      if (!settings.empty() && !FindRateSetting(settings[0], RateSettingSearch::kFirstSettingOnly)) {
        WarnOtherKeys({settings[0]}, warnings);
      }
    } else {
      WarnOtherKeys(settings, warnings);
    }
    return;
  }

  // The setting the rate came from: the first one that the same reader
  // takes for a "Mul" setting on its own.
  std::size_t used = 0;
  // Applied to one setting, the first-setting-only search tells whether that setting alone is a
  // Mul. When none matches on its own, used equals settings.size(), and the line names no source
  // and skips the per-setting warnings.
  while (used < settings.size() &&
         !FindRateSetting(settings[used], RateSettingSearch::kFirstSettingOnly)) {
    ++used;
  }
  std::string line = Title(module) + " reads the rate " + FormatNumber(*rate);
  if (used < settings.size()) {
    line += " from the setting " + Quoted(settings[used]);
    const std::vector<std::string> fields = Split(settings[used], kValueSeparator);
    const std::string value = fields.size() > 1 ? fields[1] : std::string();
    // "Mul" or "Mul," with nothing after it leaves value empty, and the rate is 0.
    if (value.empty()) {
      line += " (it has no value: the rate is 0)";
      warnings.push_back("the setting " + Quoted(settings[used]) + " has no value: the rate is 0");
    } else {
      const std::string number = DescribeFloatText(value);
      if (!number.empty()) {
        line += " (" + number + ")";
        warnings.push_back("the rate " + number);
      }
    }
    WarnIgnored(warnings, "the field",
                std::vector<std::string>(fields.size() > 2 ? fields.begin() + 2 : fields.end(),
                                         fields.end()),
                "\"Mul\" takes one value");
    // The other settings, by why they are dropped: this module reads only
    // the first setting, or its key is not "Mul", or a "Mul" came before.
    std::vector<std::string> notFirst;
    std::vector<std::string> otherKey;
    std::vector<std::string> laterMul;
    // Every setting other than used falls into exactly one group; for the per-activity module all
    // of them count as not first, whatever their key.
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
    WarnIgnored(warnings, "the setting", notFirst, "only the first setting is read");
    WarnOtherKeys(otherKey, warnings);
    WarnIgnored(warnings, "the setting", laterMul, "only the first \"Mul\" is read");
  }
  lines.push_back(line + ".");
  // The two wordings differ in what the query answers outside a run: 0 for the per-activity
  // module, and the module-dependent default otherwise.
  if (perActivity) {
    lines.push_back("While the activity runs (state 1 or more) its rate query answers " +
                    FormatNumber(*rate) +
                    ", otherwise 0; the string stops the activity until its state is set again.");
  } else {
    lines.push_back("While the activity runs (state 1 or more) the rate query answers " +
                    FormatNumber(*rate) + ", otherwise " +
                    (module.name == kDoubleExpSystemName ? "0" : "1") + ".");
  }
}

// ---------------------------------------------------------------------------
// Attribute-achievement and date prizes.

// The prize items of the first entry as the reader splits them.
std::vector<std::string> PrizeItems(const std::string& text) {
  // The prize part is the second part of the first entry, and its items are separated by the
  // setting separator; with fewer than two parts there are no items.
  const std::vector<std::string> entries = Split(text, kEntrySeparator);
  if (entries.empty()) return {};
  const std::vector<std::string> parts = Split(entries[0], kPartSeparator);
  if (parts.size() < 2) return {};
  return Split(parts[1], kSettingSeparator);
}

void ExplainAchievement(const ModuleRef& module, const std::string& text, TextVerdict& verdict) {
  std::vector<std::string>& lines = verdict.reading;
  std::vector<std::string>& warnings = verdict.warnings;
  const bool datePrize = module.name == kDatePrizeSystemName;
  AchieveActivity activity;
  ActivityParamReading reading;
  // ApplyActivityParam fills both the activity and the record of skipped pieces. The target is
  // taken as an int here, and it is reread as a float further down.
  ApplyActivityParam(activity, text, &reading);
  const int target = StringToInt(activity.targetValue);

  if (activity.watchedProperty.empty()) {
    lines.push_back(Title(module) +
                    " watches no property: the condition part is empty, so the "
                    "activity never sends its letter.");
    warnings.push_back("the condition part is empty: the activity never sends its letter");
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
  // When nothing is watched, the empty-condition warning already covers the text, so a missing
  // target adds a reading line but no second warning.
  if (activity.targetValue.empty()) {
    lines.push_back("  The target is missing: it reads as 0.");
    if (!activity.watchedProperty.empty()) warnings.push_back("the target is missing: it reads as 0");
  } else if (!targetNumber.empty()) {
    lines.push_back("  The target " + targetNumber + ".");
    warnings.push_back("the target " + targetNumber);
  }
  // The run is the property plus 1, so a target t below 1 is met only when the property is t - 1.
  // For example, a target of 0 needs the property -1. INT_MIN has no int one below it, so that
  // target is handled as never met.
  if (datePrize && target < 1 && !activity.watchedProperty.empty()) {
    // The day number caps the run at 1 or more from the start day on, and
    // before the start nothing is sent.
    lines.push_back(
        target == INT_MIN
            ? std::string("  The target is never met: no property value lies one below it.")
            : "  A target below 1 is met only when the property is " + IntToString(target - 1) +
                  ", from the start day on; before the start no letter goes out.");
    warnings.push_back(target == INT_MIN
                           ? std::string("the target is never met")
                           : "a target of " + IntToString(target) +
                                 " days is no run of days: it is met only when the property is " +
                                 IntToString(target - 1));
  }
  float floatTarget = 0.0f;
  // Applies only to the attribute module. For example, a fractional target text can give a float
  // reading that differs from the int reading, and then both readings are shown.
  if (!datePrize && ReadsAsFloat(activity.targetValue, &floatTarget, nullptr) &&
      floatTarget != static_cast<float>(target)) {
    lines.push_back("  For a float property the target reads as " + FormatNumber(floatTarget) +
                    ", for an int property as " + IntToString(target) + ".");
  }
  const char* reported = datePrize ? kDatePrizeWatchedProperty : kAchieveWatchedProperty;
  // Changes of any other property never reach the module, and the comparison is exact, so a close
  // spelling or a different case still fails; DidYouMean points at the slip.
  if (!activity.watchedProperty.empty() && activity.watchedProperty != reported) {
    lines.push_back("  Only changes of " + Quoted(reported) +
                    " reach this module (names compare exactly), so this activity never sends "
                    "its letter.");
    warnings.push_back("the watched property " + Quoted(activity.watchedProperty) +
                       DidYouMean(activity.watchedProperty, {reported}) + " never reaches the " +
                       "module: only changes of " + Quoted(reported) +
                       " do (names compare exactly), so the letter is never sent");
  }
  if (!datePrize) {
    lines.push_back("  Activity " + IntToString(AttriAchievePrizeSystem::kCountingActivityId) +
                    " counts the reported changes instead, and sends the letter when the count "
                    "reaches the target.");
  }

  if (activity.rewards.empty()) {
    lines.push_back("The letter has no attachments.");
    warnings.push_back("the letter has no attachments: a reward is a config number and a count, "
                       "such as \"5001,1\"");
  } else {
    lines.push_back(
        "The letter carries " +
        Plural(static_cast<long long>(activity.rewards.size()), "attachment", "attachments") + ":");
    // Each reward is a config number and a count; a count of 0 or below is still listed, but
    // marked.
    for (const auto& [config, count] : activity.rewards) {
      std::string line = "  item " + IntToString(config) + " x" + IntToString(count);
      if (count < 1) line += " (a count below 1)";
      lines.push_back(line);
    }
    // The attachment text is built as wide text and converted to UTF-8 only for display.
    lines.push_back(
        "  as the attachment text " +
        Quoted(WideToMultiByteString(BuildAttachmentText(activity.rewards), kUtf8CodePage)));
  }
  // The numbers of each reward the reader took.
  for (const std::string& item : PrizeItems(text)) {
    const std::vector<std::string> fields = Split(item, kValueSeparator);
    // Only items with exactly two fields became rewards; the others are in skippedRewards and are
    // warned about below.
    if (fields.size() != 2) continue;
    const std::string where = "the prize item " + Quoted(item) + ": ";
    for (std::size_t f = 0; f < 2; ++f) {
      const std::string number = DescribeIntText(fields[f]);
      if (!number.empty()) warnings.push_back(where + (f == 0 ? "the item " : "the count ") + number);
    }
    // A config number that reads as 0 names no item, although the reward is still listed above.
    if (StringToInt(fields[0]) == 0) warnings.push_back(where + "the item reads as 0: no item");
    if (StringToInt(fields[1]) < 1) warnings.push_back(where + "a count below 1");
  }

  WarnIgnored(warnings, "the entry", reading.ignoredEntries, "only the first entry is read");
  WarnIgnored(warnings, "the part", reading.ignoredParts,
              "only the condition and the prize part are read");
  WarnIgnored(warnings, "the condition", reading.ignoredConditions,
              "only the first condition is read");
  WarnIgnored(warnings, "the field", reading.ignoredFields,
              "a condition is a property and a target");
  WarnIgnored(warnings, "the prize item", reading.skippedRewards,
              "a reward is exactly a config number and a count");
}

void ExplainLetter(const ModuleRef& module, const std::string& text, TextVerdict& verdict) {
  std::vector<std::string>& lines = verdict.reading;
  AchieveActivity activity;
  std::vector<std::string> ignored;
  // ApplyActivityLetter fills the subject and the body and collects the pieces after them in
  // ignored.
  ApplyActivityLetter(activity, text, &ignored);
  lines.push_back(Title(module) + " mails its prize letter with the subject " +
                  Quoted(activity.mailSubject) + " and the body " + Quoted(activity.mailBody) +
                  ".");
  if (text.empty()) {
    verdict.warnings.push_back("the letter text is empty: the letter has no subject and no body");
  } else if (text.front() == '#' || text.find("##") != std::string::npos) {
    lines.push_back(
        "  Empty pieces between \"#\" are dropped: an empty subject moves the body "
        "into its place.");
    verdict.warnings.push_back(
        "empty pieces between \"#\" are dropped: the subject is " + Quoted(activity.mailSubject) +
        " and the body " + Quoted(activity.mailBody));
  }
  if (activity.mailBody.empty()) lines.push_back("  The letter has no body.");
  WarnIgnored(verdict.warnings, "the piece", ignored, "only the subject and the body are read");
}

// ---------------------------------------------------------------------------
// Dates.

bool LocalDate(std::int64_t moment, int& year, int& month, int& day) {
  // localtime_r uses the local time zone; tm_year counts from 1900 and tm_mon from 0, hence the
  // offsets below.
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
  // 32 bytes hold any three ints in this format, so snprintf cannot truncate.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The midnight moment of the day that lies offset days after year-month-day,
// through the library's own reading of a time text (which normalises the
// day of the month).
std::int64_t MidnightAfter(int year, int month, int day, int offset) {
  // day + offset can pass the end of the month: 2011-11-30 with offset 2 gives "2011-11-32 0:0:0",
  // which the parse turns into the midnight of 2011-12-02.
  const std::string text =
      IntToString(year) + "-" + IntToString(month) + "-" + IntToString(day + offset) + " 0:0:0";
  return ParseTimeText(text.c_str());
}

// Whether text is a plain calendar date "YYYY-MM-DD" (month and day of one
// or two digits) that names a real day, so that the module reads it as
// written.
bool IsPlainDate(const std::string& text) {
  // The loop takes up to four digits per field and at most two dashes. The checks after it require
  // a first dash at index 4, which means a four-digit year, and a day of one or two digits.
  int fields[3] = {0, 0, 0};
  int field = 0;
  int digits = 0;
  for (char c : text) {
    if (c == '-' && field < 2 && digits > 0) {
      ++field;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 4) {
      fields[field] = fields[field] * 10 + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (field != 2 || digits == 0 || digits > 2 || text.find('-') != 4) return false;
  const int year = fields[0];
  const int month = fields[1];
  const int day = fields[2];
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDaysOfMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap years: 2000 is one and 1900 is not, so "1900-02-29" is rejected.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDaysOfMonth[month - 1] + (month == 2 && leap ? 1 : 0);
}

void ExplainDates(const ModuleRef& module, const std::string& text, TextVerdict& verdict) {
  std::vector<std::string>& lines = verdict.reading;
  std::vector<std::string>& warnings = verdict.warnings;
  std::vector<std::string> ignored;
  const ActivityDates dates = ReadActivityDates(text, &ignored);
  // A negative moment means the start text did not read as a date; the local date must also be
  // readable before the start counts as read.
  const std::int64_t start = ActivityStartMoment(dates.startDate);
  int year = 0;
  int month = 0;
  int day = 0;
  const bool startRead = start >= 0 && LocalDate(start, year, month, day);
  if (!startRead) {
    lines.push_back(Title(module) + " reads the start day " + Quoted(dates.startDate) +
                    " as no date: its day number is then far above any target, so the day of "
                    "the activity caps nothing and a run of days counts in full.");
  } else {
    lines.push_back(Title(module) + " starts the activity on " + DateText(year, month, day) +
                    " (the start day " + Quoted(dates.startDate) + "): that day is day 1.");
  }
  if (!IsPlainDate(dates.startDate)) {
    warnings.push_back(
        "the start day " + Quoted(dates.startDate) + " is not YYYY-MM-DD: the module reads it " +
        (startRead ? "as " + DateText(year, month, day) + ", the start of the activity"
                   : std::string("as no date, so the day of the activity caps nothing")));
  } else if (!startRead) {
    // A calendar date outside the scale: before 1970 or after the year 3000.
    warnings.push_back("the start day " + Quoted(dates.startDate) +
                       " lies outside the dates the module can count (1970 to 3000): it reads "
                       "as no date, so the day of the activity caps nothing");
  }
  // The end text goes through the same conversion as the start, and -1 stands for no end day.
  const std::int64_t end = dates.endDate.empty() ? -1 : ActivityStartMoment(dates.endDate);
  if (dates.endDate.empty()) {
    lines.push_back("  There is no end day; the end day plays no part anyway.");
  } else {
    lines.push_back("  The end day " + Quoted(dates.endDate) +
                    " is kept, but no check reads it: the activity counts on while it runs.");
  }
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
  if (!dates.endDate.empty() && !IsPlainDate(dates.endDate)) {
    warnings.push_back("the end day " + Quoted(dates.endDate) + " is not YYYY-MM-DD: it reads as " +
                       (endDate != 0 ? DateText(endYear, endMonth, endDay)
                                     : std::string("no date")));
  } else if (startRead && endDate != 0 && endDate < DateNumber(year, month, day)) {
    warnings.push_back("the end day " + DateText(endYear, endMonth, endDay) +
                       " lies before the start day " + DateText(year, month, day));
  }
  if (startRead) {
    // With no readable end day, endDate stays 0, which is below any DateNumber, so the list falls
    // back to kDaysWithoutEnd days.
    const bool toEndDay = endDate >= DateNumber(year, month, day);
    lines.push_back("  The days as the module counts them:");
    // Even with an end day the list stops after kMostDaysListed days, so a distant end day does
    // not flood the output.
    for (int offset = 0; offset < (toEndDay ? kMostDaysListed : kDaysWithoutEnd); ++offset) {
      const std::int64_t midnight = MidnightAfter(year, month, day, offset);
      int y = 0;
      int m = 0;
      int d = 0;
      // The listing stops at the first midnight that does not parse or convert back to a local
      // date.
      if (midnight < 0 || !LocalDate(midnight, y, m, d)) break;
      lines.push_back("    " + DateText(y, m, d) + ": day " +
                      IntToString(ActivityDayNumber(midnight, start)));
      // The day whose date reaches the end day's date is listed and then the loop stops, whatever
      // the time of day either text gives.
      if (toEndDay && DateNumber(y, m, d) >= endDate) break;
    }
    lines.push_back(
        "  A target of N days can first be met on day N; before the start the day "
        "number is 0 or less and no letter goes out.");
  }
  WarnIgnored(warnings, "the piece", ignored,
              "only the start and end day of the first entry are read");
}

// Which module reads which text, and the explanation that runs its reader.
// A module absent for a kind reads no such text: it ignores all of it.
struct TextReader {
  // Compared with a module name through std::string ==, so the match is exact.
  const char* module;
  ExplainedText kind;
  void (*explain)(const ModuleRef& module, const std::string& text, TextVerdict& verdict);
};
// One row per module and text kind. kDatePrizeSystemName has a row for each of the three kinds,
// and the two letter-prize modules share the achievement and letter explainers.
constexpr TextReader kTextReaders[] = {
    {kOnlinePrizeSystemName, ExplainedText::kParam, ExplainOnlinePrizes},
    {kMultiPrizeSystemName, ExplainedText::kParam, ExplainRate},
    {kBFActivitySystemName, ExplainedText::kParam, ExplainRate},
    {kDoubleExpSystemName, ExplainedText::kParam, ExplainRate},
    {kAttriAchievePrizeSystemName, ExplainedText::kParam, ExplainAchievement},
    {kDatePrizeSystemName, ExplainedText::kParam, ExplainAchievement},
    {kAttriAchievePrizeSystemName, ExplainedText::kLetter, ExplainLetter},
    {kDatePrizeSystemName, ExplainedText::kLetter, ExplainLetter},
    {kDatePrizeSystemName, ExplainedText::kDates, ExplainDates},
};

// The reader of kind for module; null when the module reads no such text.
const TextReader* FindTextReader(const ModuleRef& module, ExplainedText kind) {
  for (const TextReader& reader : kTextReaders) {
    // The kind and the exact name must both match, and the first matching row wins.
    if (reader.kind == kind && module.name == reader.module) return &reader;
  }
  return nullptr;
}

const char* TextName(ExplainedText kind) {
  switch (kind) {
    case ExplainedText::kParam:
      return "parameter string";
    case ExplainedText::kLetter:
      return "letter text";
    case ExplainedText::kDates:
      return "dates text";
  }
  // Reached only for a value outside the three named kinds.
  return "text";
}

std::string NotRead(const ModuleRef& module, const char* what) {
  // kAreaBossSystemName gets its own wording in place of the "reads no" line.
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


// The module names a text may be addressed to.
std::vector<std::string> ModuleNames() {
  // The candidates that DidYouMean picks from: the names ResolveModule accepts, type names 1 to
  // kHighestActivityType plus kDoubleExpSystemName.
  std::vector<std::string> names;
  for (int type = 1; type <= kHighestActivityType; ++type) {
    names.emplace_back(RuleModuleNameForType(type));
  }
  names.emplace_back(kDoubleExpSystemName);
  return names;
}

}  // namespace

bool JudgeText(ExplainedText kind, const std::string& moduleText, const std::string& utf8Text,
               TextVerdict& verdict, std::string& error) {
  // The verdict is reset first, so nothing from an earlier call carries over, even when resolution
  // fails.
  verdict = TextVerdict{};
  // The modules read the text in the system code page, as the server hands
  // it to them; a text that is no UTF-8 is taken byte for byte.
  std::string text;
  // When the conversion fails, the UTF-8 bytes themselves are explained.
  if (!Utf8ToCodePage(utf8Text, text)) text = utf8Text;
  ModuleRef module;
  if (!ResolveModule(moduleText, module)) {
    error = "no activity type or module " + Quoted(moduleText) +
            DidYouMean(moduleText, ModuleNames()) +
            ": name a type from 1 to 8 or a module such as OnlinePrizeSystem or DoubleExpSystem";
    return false;
  }
  verdict.module = Title(module);
  // A matching reader fills the verdict on its own and may add no warnings.
  if (const TextReader* reader = FindTextReader(module, kind); reader != nullptr) {
    reader->explain(module, text, verdict);
    return true;
  }
  // A module that reads no such text ignores all of it.
  const char* what = TextName(kind);
  verdict.reading.push_back(NotRead(module, what));
  // An empty text gets only the reading line; nothing is warned because there is nothing to
  // ignore.
  if (!text.empty()) {
    verdict.warnings.push_back(Title(module) + " reads no " + what + ": the whole text " +
                               Quoted(text) + " is ignored");
  }
  return true;
}

std::vector<std::string> FormatVerdict(const TextVerdict& verdict) {
  std::vector<std::string> lines = verdict.reading;
  for (const std::string& warning : verdict.warnings) lines.push_back("warning: " + warning);
  // The closing line comes from ReadsAsWritten; otherwise it counts the warnings, for example "(2
  // warnings)".
  lines.push_back(verdict.ReadsAsWritten()
                      ? std::string(kReadsAsWritten)
                      : "Verdict: does not read as written (" +
                            Plural(static_cast<long long>(verdict.warnings.size()), "warning",
                                   "warnings") +
                            ").");
  return lines;
}

std::vector<LintFinding> TextFindings(const TextVerdict& verdict, const std::string& file,
                                      int line) {
  std::vector<LintFinding> findings;
  for (const std::string& warning : verdict.warnings) {
    // Every finding shares the given file and line and is prefixed with the module title from
    // verdict.module.
    findings.push_back({LintSeverity::kWarning, file, line, verdict.module + ": " + warning});
  }
  return findings;
}

bool ExplainText(ExplainedText kind, const std::string& module, const std::string& text,
                 std::vector<std::string>& lines, std::string& error) {
  // lines is cleared first, so a failed resolution leaves it empty and the message is in error.
  lines.clear();
  TextVerdict verdict;
  if (!JudgeText(kind, module, text, verdict, error)) return false;
  lines = FormatVerdict(verdict);
  return true;
}
