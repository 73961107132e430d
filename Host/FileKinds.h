// What a path names, for the host's command-line checks.
#pragma once

#include <string>

// Whether path names a directory / a regular file (symbolic links followed).
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
