// "Did you mean ...?" for the designers' tools: the known name nearest to a
// name the module does not know, by edit distance.
//
//   std::string near = NearestName("ActveTime", {"ActiveTime"});  // "ActiveTime"
#pragma once

#include <string>
#include <vector>

// The edit distance (insertions, deletions, substitutions) between a and b,
// ASCII letters compared without case.
int EditDistance(const std::string& a, const std::string& b);

// The name of names nearest to word, if it lies close enough to be a slip
// (at most 2 edits, and at most a third of the longer name's length, at
// least 1); "" otherwise, and "" for a word that equals a name exactly.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

// " (did you mean NAME?)" for NearestName's answer, "" without one.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& names);
