// The online-time prize series as OnlinePrizeSystem reads it from its
// parameter string, for the module and for the tools that explain a string
// to a designer.
//
//   std::vector<OnlinePrizeEntry> series =
//       BuildOnlinePrizeTable("ActiveTime,10|5001#ActiveTime,30|5002");
//   // series[0]: 600 s, item 5001; series[1]: 1800 s, item 5002
#pragma once

#include <string>
#include <vector>

struct OnlinePrizeEntry {
  int activeSeconds = 0;  // online time needed before the prize is due
  int itemConfig = 0;     // config number of the item given; 0: none
};

// False for an entry that names no item (item 0: no prize part, or a text
// that reads as 0). Such an entry is never announced nor given, and a player
// who reaches it has come to the end of the series.
inline bool HasPrizeItem(const OnlinePrizeEntry& entry) { return entry.itemConfig != 0; }

// How one "#" entry of the string was read.
struct OnlinePrizeEntryReading {
  std::string entry;                           // the entry as split
  bool hasActiveTime = false;                  // false: the threshold of the entry before
  std::string activeTime;                      // the value text of the ActiveTime pair used
  std::vector<std::string> ignoredConditions;  // pairs of the condition part not used
  std::string prizeItem;                       // the text read as the item's config number
  std::vector<std::string> ignoredPrizeItems;  // prize items after the first
  std::vector<std::string> ignoredParts;       // "|" parts after the prize part
};

// Entries "#", condition and prize part "|", list items ";", key and value
// ",": prize n is entry n. The first "ActiveTime" pair (any ASCII case) of an
// entry gives its threshold in minutes (times 60, 32-bit); an entry without
// one keeps the threshold of the entry before, the first such entry 0 (due at
// once). The first prize item is the item's config number (0 when missing:
// see HasPrizeItem).
// When readings is given, it receives one reading per entry.
std::vector<OnlinePrizeEntry> BuildOnlinePrizeTable(
    const std::string& params, std::vector<OnlinePrizeEntryReading>* readings = nullptr);
