// The names under which the host finds modules: the library's own nine and
// the sibling modules of the server that they call.
#pragma once

inline constexpr const char* kActivitySystemName = "ActivitySystem";
inline constexpr const char* kDailyLotterySystemName = "DailyLotterySystemNew";
inline constexpr const char* kOnlinePrizeSystemName = "OnlinePrizeSystem";
inline constexpr const char* kDoubleExpSystemName = "DoubleExpSystem";
inline constexpr const char* kFreshmanCardSystemName = "FreshmanCardSystem";
inline constexpr const char* kBFActivitySystemName = "BFActivitySystem";
inline constexpr const char* kMultiPrizeSystemName = "MultiPrizeSystem";
inline constexpr const char* kAttriAchievePrizeSystemName = "AttriAchievePrizeSystem";
inline constexpr const char* kDatePrizeSystemName = "DatePrizeSystem";
// Activity type 4 belongs to a module outside this library.
inline constexpr const char* kAreaBossSystemName = "AreaBossSystem";

inline constexpr const char* kContainerBaseSystemName = "ContainerBaseSystem";
inline constexpr const char* kSysInfoSystemName = "SysInfoSystem";
inline constexpr const char* kMsgBoxSystemName = "MsgBoxSystem";
inline constexpr const char* kLogSystemName = "LogSystem";
inline constexpr const char* kLetterSystemName = "LetterSystem";
inline constexpr const char* kCapitalSystemName = "CapitalSystem";
inline constexpr const char* kGatherSystemName = "GatherSystem";
inline constexpr const char* kCriticalManagerSystemName = "CriticalManagerSystem";
