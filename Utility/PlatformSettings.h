// The library's platform seams in one place: the clock it reads itself and
// the system code page. A host steers them by exporting the functions of
// Interface/HostSettings.h; otherwise the platform defaults apply.
#pragma once

#include <cstdint>

// Seconds since 1970-01-01 00:00:00 UTC: the host's clock when it exports
// one, else the operating system's.
std::int64_t SystemClockSeconds();
// The code page that code page 0 stands for: the host's setting, else (also
// when the host answers 0) 936.
unsigned SystemCodePage();
