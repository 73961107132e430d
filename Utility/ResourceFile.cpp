#include "Utility/ResourceFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Interface/IKernel.h"

std::string ResourceFilePath(IKernel* kernel, const char* relativePath) {
  const char* directory = kernel->GetResourcePath();
  return std::string(directory != nullptr ? directory : "") + relativePath;
}

bool ReadResourceFile(const std::string& path, std::string& contents) {
  contents.clear();
  // Resource paths are written with "\" separators; this platform uses "/".
  std::string platformPath = path;
  std::replace(platformPath.begin(), platformPath.end(), '\\', '/');

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(platformPath.c_str(), "rb"),
                                                       std::fclose);
  if (file == nullptr) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;

  contents.resize(static_cast<std::size_t>(size));
  const std::size_t read = std::fread(contents.data(), 1, contents.size(), file.get());
  if (read != contents.size()) {
    contents.clear();
    return false;
  }
  return true;
}
