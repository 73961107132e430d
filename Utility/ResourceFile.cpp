#include "Utility/ResourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "Interface/IKernel.h"

namespace {

// Closes a file descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ResourceFilePath(IKernel* kernel, const char* relativePath) {
  const char* directory = kernel != nullptr ? kernel->GetResourcePath() : nullptr;
  std::string path = directory != nullptr ? directory : "";
  if (relativePath != nullptr) path += relativePath;
  return path;
}

namespace {

// Opens the file at path ("\" taken as "/") and reads it whole into a buffer
// of its size plus extra bytes, got from resize(n), which returns the start
// of n writable bytes. False when it cannot be opened, is no regular file or
// fewer bytes can be read than its size.
template <typename Resize>
bool ReadWholeFile(const std::string& path, std::size_t extra, Resize resize) {
  // Resource paths are written with "\" separators; this platform uses "/".
  std::string platformPath = path;
  std::replace(platformPath.begin(), platformPath.end(), '\\', '/');

  // Non-blocking, so that a FIFO at the path is refused below instead of
  // holding the caller until some writer opens it; a regular file reads the
  // same either way.
  const FileDescriptor file(open(platformPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return false;
  // Only a regular file has a size to read: a directory or a device is no
  // resource file.
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > std::numeric_limits<std::size_t>::max() - extra) return false;

  const auto length = static_cast<std::size_t>(size);
  char* const data = resize(length + extra);
  if (data == nullptr) return false;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = read(file.get(), data + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done == length;
}

}  // namespace

bool ReadResourceFile(const std::string& path, std::string& contents) {
  contents.clear();
  const bool read = ReadWholeFile(path, 0, [&contents](std::size_t n) -> char* {
    if (n > contents.max_size()) return nullptr;
    contents.resize(n);
    return contents.data();
  });
  if (!read) contents.clear();
  return read;
}

bool ReadResourceText(const std::string& path, ResourceText& text) {
  text.clear();
  const bool read = ReadWholeFile(path, 1, [&text](std::size_t n) -> char* {
    if (n > text.max_size()) return nullptr;
    text.resize(n);
    return text.data();
  });
  if (!read) {
    text.clear();
    return false;
  }
  text.back() = '\0';
  return true;
}
