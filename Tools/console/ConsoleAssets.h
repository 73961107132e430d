// The console's page (Tools/console/web/), compiled into the binary by the
// build (cmake/EmbedAssets.cmake writes ConsoleAssets.cpp), so that the
// console needs no files beside the executable.
#pragma once

#include <cstddef>
#include <span>

struct ConsoleAsset {
  const char* name;  // the file name, as the page links it under /web/
  const unsigned char* bytes;
  std::size_t size;
};

std::span<const ConsoleAsset> ConsoleAssets();
