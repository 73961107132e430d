#include "Utility/ResourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

bool ReadResourceFile(const std::string& path, std::string& contents) {
  contents.clear();
  // Resource paths are written with "\" separators; this platform uses "/".
  std::string platformPath = path;
  std::replace(platformPath.begin(), platformPath.end(), '\\', '/');

  const FileDescriptor file(open(platformPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  // Only a regular file has a size to read: a directory or a device is no
  // resource file.
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > contents.max_size()) return false;

  contents.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t got = read(file.get(), contents.data() + done, contents.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done != contents.size()) {
    contents.clear();
    return false;
  }
  return true;
}
