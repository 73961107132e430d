// The one place that reads resource files: paths are built the host's way
// (resource directory + relative path, which may use "\") and opened here
// with "\" turned into "/".
#pragma once

#include <string>

class IKernel;

// kernel->GetResourcePath() immediately followed by relativePath, as written
// (a null text counts as empty).
std::string ResourceFilePath(IKernel* kernel, const char* relativePath);
// Reads the whole file in binary mode into contents, "\" in path taken as
// "/"; false when it cannot be opened, is no regular file (a directory, a
// device) or fewer bytes can be read than its size (contents is then empty).
bool ReadResourceFile(const std::string& path, std::string& contents);
