// "Gift.ini" as FreshmanCardSystem reads it: the newcomer gift cards and the
// most items one claim may ask for; for the module and for the tools that
// check the file.
//
//   IniFile file(path.c_str());
//   if (file.LoadFromFile()) ReadGiftList(file, giftList, maxGetAmount);
#pragma once

#include <cstddef>
#include <map>
#include <vector>

class IniFile;

inline constexpr const char* kGiftFile = "Gift.ini";
// Section and key names compare exactly (case-sensitive).
inline constexpr const char* kGiftSection = "freshmangift";
inline constexpr const char* kGiftLimitSection = "freshmangiftlimit";
inline constexpr const char* kGiftLimitKey = "MAXGETAMOUNT";
// maxGetAmount when "Gift.ini" sets no limit.
inline constexpr int kNoGiftLimit = -1;

// One item of the file that the reader took.
struct GiftItemReading {
  std::size_t section = 0;
  std::size_t item = 0;
  bool isLimit = false;  // MAXGETAMOUNT; otherwise a card of "freshmangift"
  int value = 0;         // the value as read
};

// giftList gets every card of "freshmangift" mapped to itself (a number
// listed twice keeps its first entry); maxGetAmount the last MAXGETAMOUNT of
// "freshmangiftlimit" (unchanged when there is none). Other sections and
// keys are passed over. readings, when given, receives the items taken.
void ReadGiftList(const IniFile& file, std::map<int, int>& giftList, int& maxGetAmount,
                  std::vector<GiftItemReading>* readings = nullptr);
