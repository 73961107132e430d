#include "Utility/PlatformSettings.h"

#include <dlfcn.h>

#include <cstring>
#include <ctime>

#include "Interface/HostSettings.h"

namespace {

constexpr unsigned kDefaultSystemCodePage = 936;

// The host's setting function of that name, or null when the process does
// not export one.
template <typename Function>
Function FindHostFunction(const char* name) {
  void* symbol = dlsym(RTLD_DEFAULT, name);
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(symbol));
  std::memcpy(&function, &symbol, sizeof(function));
  return function;
}

}  // namespace

std::int64_t SystemClockSeconds() {
  static const QvHost_CurrentTimeFunction hostClock =
      FindHostFunction<QvHost_CurrentTimeFunction>(kHostCurrentTimeSymbol);
  if (hostClock != nullptr) return hostClock();
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return static_cast<std::int64_t>(std::time(nullptr));
  return static_cast<std::int64_t>(now.tv_sec);
}

unsigned SystemCodePage() {
  static const QvHost_SystemCodePageFunction hostCodePage =
      FindHostFunction<QvHost_SystemCodePageFunction>(kHostSystemCodePageSymbol);
  if (hostCodePage == nullptr) return kDefaultSystemCodePage;
  // 0 names the system code page itself, so it cannot be its own answer.
  const unsigned codePage = hostCodePage();
  return codePage != 0 ? codePage : kDefaultSystemCodePage;
}
