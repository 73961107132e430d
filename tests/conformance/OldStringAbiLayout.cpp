// Built with -D_GLIBCXX_USE_CXX11_ABI=0 (tests/CMakeLists.txt): the kit's
// header computes the layout this unit sees.
#include "tests/conformance/OldStringAbiLayout.h"

HostStringLayout OldStringAbiLayout() { return conformance_detail::ThisBuildStringLayout(); }
