// IResultName: a holder for one wide-text result of a host operation that
// returns a name.
#pragma once

#include "WideText.h"

class IResultName {
 public:
  virtual ~IResultName() = default;
  // Stores a copy of text (a valid NUL-terminated text).
  virtual void SetResultName(const WideChar* text) = 0;
  virtual const WideChar* GetResultName() const = 0;
};
