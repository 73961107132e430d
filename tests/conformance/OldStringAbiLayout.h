// The string layout as a server built with libstdc++'s old string ABI
// (-D_GLIBCXX_USE_CXX11_ABI=0) hands it to the conformance kit.
#pragma once

#include "Embedding/ConformanceKit.h"

HostStringLayout OldStringAbiLayout();
