// The XML class loader on arbitrary file content: the bytes are written to a
// class file in a scratch resource directory and loaded for a class of the
// reference host's kernel, which declares what the kernel accepts and
// reports what it refuses. A file that is refused or does not parse answers
// 0 and reports why.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Utility/ClassDeclaration.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr const char* kClassFile = "Class.xml";

void RemoveScratchDirectory();

// A scratch directory of this process, made on first use: in memory
// (/dev/shm) where there is such a file system. On ext4 a file truncated and
// written again is sent to the disk as it is closed, and waiting for the
// disk was most of the time an input took.
const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    struct stat shm {};
    const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
    std::string pattern =
        std::string(inMemory ? "/dev/shm" : "/tmp") + "/activity-xml-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    FUZZ_CHECK(made != nullptr, "mkdtemp");
    return std::string(made);
  }();
  // Registered once the name is made, so that it runs before the name is
  // destroyed.
  static const bool removedAtExit = std::atexit(RemoveScratchDirectory) == 0;
  static_cast<void>(removedAtExit);
  return directory;
}

void RemoveScratchDirectory() {
  const std::string& directory = ScratchDirectory();
  std::remove((directory + "/" + kClassFile).c_str());
  rmdir(directory.c_str());
}

void WriteClassFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDirectory() + "/" + kClassFile;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr, "the class file can be written");
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size, "the class file is written");
  FUZZ_CHECK(std::fclose(file) == 0, "the class file is closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteClassFile(data, size);

  EffectLog log;
  HostKernel kernel(log);
  kernel.SetTraceEnabled(true);
  kernel.SetResourcePath(ScratchDirectory());
  const int classIndex = kernel.Objects().AddClass("player");
  const int result = OnCreateClassFromXml(&kernel, classIndex, kClassFile);
  FUZZ_CHECK(result == 0 || result == 1, "the loader answers 0 or 1");
  if (result == 0) {
    FUZZ_CHECK(log.Output().find("echo \"OnCreateClassFromXml") != std::string::npos,
               "a file that is not loaded says why");
  }
  const std::string fault = kernel.TakeFault();
  FUZZ_CHECK(fault.empty(), fault.c_str());
  return 0;
}
