// The layout every activity's parameter string shares: entries at "#", an
// entry's parts at "|" (the condition part, then the prize part), a part's
// settings at ";", a setting's key and value at ",". Each split drops empty
// pieces (SplitString).
//
//   "ActiveTime,10|5001#ActiveTime,30|5002"  two entries of the online prizes
//   "Mul,2.5;ActiveTime,30"                   a rate among other settings
#pragma once

namespace ParamFormat {
inline constexpr const char* kEntrySeparator = "#";
inline constexpr const char* kPartSeparator = "|";
inline constexpr const char* kSettingSeparator = ";";
inline constexpr const char* kValueSeparator = ",";
}  // namespace ParamFormat
