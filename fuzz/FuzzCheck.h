// Checks inside fuzz targets: a failed check prints what was expected and
// aborts, which libFuzzer records as a finding together with the input.
//
//   FUZZ_CHECK(list.GetCount() == model.size(), "count after Append");
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* what, const char* file,
                                         int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, condition, what);
  std::abort();
}

#define FUZZ_CHECK(condition, what) \
  ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, what, __FILE__, __LINE__))
