// ACTIVITY_BORDER_CONSTANT: how the border headers declare their named
// constants, so that a server built as C++11, 14, 17 or 20 can include them.
// From C++17 one inline variable serves every translation unit; before, a
// constexpr variable of namespace scope has one copy per translation unit
// (internal linkage), which holds the same value.
#pragma once

#if __cplusplus >= 201703L
#define ACTIVITY_BORDER_CONSTANT inline constexpr
#else
#define ACTIVITY_BORDER_CONSTANT constexpr
#endif
