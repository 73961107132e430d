/*
 * Pulls a rate out of an activity parameter string in three splits (entry, part, setting) and
 * compares each setting's key with kRateKey. The first match's value is parsed as a float.
 * ModuleWideRate::SetParam stores the result only when a setting matched, so a string without one
 * leaves the previous rate in place.
 */
#include "ActivityModule/RateParameter.h"

#include <algorithm>
#include <cstddef>

#include "ActivityModule/ParamFormat.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"

namespace {

using namespace ParamFormat;
constexpr const char* kRateKey = "Mul";

// The first piece of text split at separator; "" when there is none.
std::string FirstPiece(const std::string& text, const char* separator) {
  CVarList pieces;
  SplitString(pieces, text, separator, 0);
  return pieces.GetString(0);
}

}  // namespace

std::optional<float> FindRateSetting(const std::string& params, RateSettingSearch search) {
  // The inner call keeps the text before the first entry separator, and the outer call keeps the
  // text before the first part separator of that.
  const std::string firstPart = FirstPiece(FirstPiece(params, kEntrySeparator), kPartSeparator);
  CVarList settings;
  SplitString(settings, firstPart, kSettingSeparator, 0);
  std::size_t looked = settings.GetCount();
  // kFirstSettingOnly caps the scan at one setting, so a rate key in second place is ignored; an
  // empty list stays at zero.
  if (search == RateSettingSearch::kFirstSettingOnly) looked = std::min<std::size_t>(looked, 1);
  for (std::size_t i = 0; i < looked; ++i) {
    CVarList fields;
    SplitString(fields, settings.GetString(i), kValueSeparator, 0);
    // The first match returns at once, so later rate settings are never read.
    if (EqualsIgnoreAsciiCase(fields.GetString(0), kRateKey)) {
      return StringToFloat(fields.GetString(1));
    }
  }
  return std::nullopt;
}

void ModuleWideRate::SetParam(const std::string& params) {
  if (std::optional<float> rate = FindRateSetting(params, RateSettingSearch::kAnySetting)) {
    rate_ = *rate;
  }
}
