/*
 * Finds the default library and resource directory for activity-host. It reads the running
 * executable's directory from /proc/self/exe and builds candidate paths from the parent of that
 * directory. It tries the candidates in order and takes the first that exists as a file (for the
 * library) or as a directory (for the resources). The build-time paths in the ACTIVITY_HOST_*
 * macros are the last candidates, and "" is the answer when none exists.
 */
#include "Tools/HostPaths.h"

#include <unistd.h>

#include <climits>
#include <initializer_list>

#include "Host/FileKinds.h"

namespace {

// The directory of the running executable, "" when it cannot be read.
std::string ExecutableDir() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so its answer length bounds the string. A failure (-1) or
  // an empty link both give "".
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string exe(path, static_cast<std::size_t>(length));
  const std::size_t slash = exe.find_last_of('/');
  // Cuts the file name from the path, so "/opt/game/bin/activity-host" gives "/opt/game/bin".
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string FirstExisting(std::initializer_list<std::string> candidates, bool directory) {
  for (const std::string& candidate : candidates) {
    // An empty candidate stands for a path that could not be built because the executable's
    // directory was unknown. It is skipped, so "" is never tested.
    if (candidate.empty()) continue;
    if (directory ? IsDirectory(candidate) : IsRegularFile(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace

std::string DefaultLibraryPath() {
  const std::string dir = ExecutableDir();
  // For "/opt/game/bin" this is "/opt/game/bin/../". It stays empty when the directory is unknown,
  // which leaves every candidate built from it empty.
  const std::string up = dir.empty() ? std::string() : dir + "/../";
  // The versioned installed library comes first, then the unversioned one, then the build tree's
  // ActivityModule directory, and last the path of the build.
  return FirstExisting({up.empty() ? "" : up + ACTIVITY_HOST_INSTALL_LIBDIR "/libActivityModule.so.1",
                        up.empty() ? "" : up + ACTIVITY_HOST_INSTALL_LIBDIR "/libActivityModule.so",
                        up.empty() ? "" : up + "ActivityModule/libActivityModule.so",
                        ACTIVITY_HOST_BUILD_LIBRARY},
                       false);
}

std::string DefaultResourceDir() {
  const std::string dir = ExecutableDir();
  const std::string up = dir.empty() ? std::string() : dir + "/../";
  // The installed data directory is tried before the source tree's resources.
  return FirstExisting(
      {up.empty() ? "" : up + ACTIVITY_HOST_INSTALL_DATADIR "/ActivityModule/examples/resources",
       ACTIVITY_HOST_SOURCE_RESOURCES},
      true);
}
