// The one place that reads resource files: paths are built the host's way
// (resource directory + relative path, which may use "\") and opened here
// with "\" turned into "/".
#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

class IKernel;

// An allocator whose value-less construct leaves the element uninitialised,
// so that resizing a buffer that is about to be overwritten by a read costs
// no pass over the memory.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() noexcept = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>& other) noexcept
      : std::allocator<T>(other) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// File bytes read by ReadResourceText.
using ResourceText = std::vector<char, UninitializedAllocator<char>>;

// kernel->GetResourcePath() immediately followed by relativePath, as written
// (a null text counts as empty).
std::string ResourceFilePath(IKernel* kernel, const char* relativePath);
// Reads the whole file in binary mode into contents, "\" in path taken as
// "/"; false when it cannot be opened, is no regular file (a directory, a
// device) or fewer bytes can be read than its size (contents is then empty).
bool ReadResourceFile(const std::string& path, std::string& contents);
// The same read into text, followed by one NUL byte, without first zero-filling
// the buffer (for large files read whole). False in the same cases, text
// then empty; on success text.size() is the file size + 1.
bool ReadResourceText(const std::string& path, ResourceText& text);
