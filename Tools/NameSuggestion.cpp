/*
 * Finds the known name closest to a mistyped one. EditDistance fills a Levenshtein table two rows
 * at a time, comparing ASCII letters without case. NearestName keeps the closest name that falls
 * within an allowance scaled to the names' length. DidYouMean wraps that name in a hint.
 */
#include "Tools/NameSuggestion.h"

#include <algorithm>
#include <cstddef>

namespace {

// Only ASCII capitals are lowered; every other byte, including non-ASCII ones, compares as it
// stands.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names longer than this are no slips of a known name: none is this long.
constexpr std::size_t kLongestCompared = 256;
constexpr int kMostEdits = 2;

}  // namespace

int EditDistance(const std::string& a, const std::string& b) {
  std::vector<int> previous(b.size() + 1);
  std::vector<int> current(b.size() + 1);
  // This row holds the distance from the empty prefix of a to each prefix of b, which is j
  // insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // After the swap, previous holds the finished row, so when a is empty the answer is simply
    // b.size().
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
  if (word.size() > kLongestCompared) return "";
  std::string nearest;
  int best = kMostEdits + 1;
  for (const std::string& name : names) {
    // An exact match answers "" even if an earlier name was already found to be near.
    if (name == word) return "";
    const int distance = EditDistance(word, name);
    // Worked example: "ActveTime" (9) against "ActiveTime" (10) gives 10/3 = 3, capped to 2, so
    // one edit passes. Names of two letters or fewer give 0, which the outer max raises to 1.
    const int allowed = std::max<int>(
        1, std::min<int>(kMostEdits, static_cast<int>(std::max(word.size(), name.size()) / 3)));
    // The strict comparison keeps the first of equally near names.
    if (distance <= allowed && distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
  const std::string nearest = NearestName(word, names);
  return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}
