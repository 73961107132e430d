// Where activity-host finds the library and the example resources when the
// command line names none: beside the executable (build tree or installed
// tree), else the paths of the build that made it.
#pragma once

#include <string>

// The library to load by default; "" when none is found.
std::string DefaultLibraryPath();
// The bundled example resources; "" when none are found.
std::string DefaultResourceDir();
