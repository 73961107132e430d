// The "Mul" setting of an activity parameter string, shared by the three
// multiplier modules (MultiPrizeSystem, DoubleExpSystem, BFActivitySystem).
//
//   std::optional<float> rate =
//       FindRateSetting("ActiveTime,30;Mul,2.5#x", RateSettingSearch::kAnySetting);
//   // rate: 2.5
#pragma once

#include <optional>
#include <string>

// Which settings of the first part of the first piece are looked at.
enum class RateSettingSearch {
  // Only the first setting: it must be the "Mul" one.
  kFirstSettingOnly,
  // Every setting in order; the first "Mul" one wins.
  kAnySetting,
};

// Looks in the first part ("|") of the first piece ("#") of params for a
// setting ("key,value", settings separated by ";") whose key is "Mul" in any
// ASCII case, and answers its value as a decimal floating-point number (0.0
// when the value is not a number or missing). Empty pieces are dropped before
// choosing the first one. Answers nothing when no setting qualifies.
std::optional<float> FindRateSetting(const std::string& params, RateSettingSearch search);

// One state and one rate for a whole module, whatever activity id the caller
// names (DoubleExpSystem, BFActivitySystem). The modules differ only in the
// rate they start with and in what they answer while not running.
class ModuleWideRate {
 public:
  constexpr ModuleWideRate(float initialRate, float rateWhenStopped) noexcept
      : rate_(initialRate), rateWhenStopped_(rateWhenStopped) {}

  // Running while state is 1 or more; the rate is kept either way.
  void SetState(int state) { state_ = state; }
  // Takes the first "Mul" setting of the first part; without one the rate
  // stays as it was. The state is not touched.
  void SetParam(const std::string& params);
  // The rate while running, rateWhenStopped otherwise.
  float Current() const { return state_ >= 1 ? rate_ : rateWhenStopped_; }

 private:
  int state_ = 0;
  float rate_;
  const float rateWhenStopped_;
};
