// Optional settings a host process can give the library's platform seams by
// exporting these functions with C linkage in its dynamic symbol table (link
// the host with -rdynamic). The library looks each up once per load; when a
// host does not export one, the platform default applies.
#pragma once

#include <cstdint>

#include "BorderConstant.h"

extern "C" {
// Seconds since 1970-01-01 00:00:00 UTC, in place of the operating system's
// clock (the only clock the library reads itself: today's date number).
using QvHost_CurrentTimeFunction = std::int64_t (*)();
// The system code page, the one conversions with code page 0 use; the
// default is 936 (GBK), the code page of the stored texts.
using QvHost_SystemCodePageFunction = unsigned (*)();
}

ACTIVITY_BORDER_CONSTANT const char* kHostCurrentTimeSymbol = "QvHost_CurrentTime";
ACTIVITY_BORDER_CONSTANT const char* kHostSystemCodePageSymbol = "QvHost_SystemCodePage";
