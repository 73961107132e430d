// The XML class loader on arbitrary file content: the bytes are written to a
// class file in a scratch resource directory and loaded for a class of the
// reference host's kernel, which declares what the kernel accepts and
// reports what it refuses. A file that is refused or does not parse answers
// 0 and reports why.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Utility/KernelWrapper.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr const char* kClassFile = "Class.xml";

// A scratch directory of this process, made on first use.
const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/activity-xml-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    FUZZ_CHECK(made != nullptr, "mkdtemp");
    return std::string(made);
  }();
  return directory;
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
