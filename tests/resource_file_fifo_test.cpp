// A regression found while hardening: a resource path that names a FIFO (a
// named pipe left where a configuration file belongs) made the read wait in
// open() for a writer that never came, and the server's start with it. Such
// a path is now refused at once, like every path that is no regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Utility/ResourceFile.h"
#include "tests/support/ScratchDir.h"

namespace {

struct NotAFileCase {
  const char* name;
  const char* path;  // relative to the scratch directory, or absolute
  bool makeFifo;
};

TEST(ResourceFileFifoTest, PathsThatNameNoRegularFileAreRefusedWithoutWaiting) {
  const ScratchDir resources("resource_fifo");
  const std::string giftFile = resources.Write("Gift.ini", "[freshmangift]\na=1\n");
  const NotAFileCase cases[] = {
      {"a FIFO, with no writer", "Drop/Lottery.ini", true},
      {"a directory", "Drop", false},
      {"a character device", "/dev/null", false},
  };
  std::filesystem::create_directories(resources.Root() / "Drop");
  for (const NotAFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        c.path[0] == '/' ? std::string(c.path) : (resources.Root() / c.path).string();
    if (c.makeFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }

    std::promise<bool> answer;
    std::future<bool> read = answer.get_future();
    std::thread reader([&] {
      std::string contents = "left over";
      const bool ok = ReadResourceFile(path, contents);
      answer.set_value(ok && !contents.empty());
    });
    // A watchdog, not a measurement: should the read wait for a writer
    // again, the test opens the writing end itself so that it ends.
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waited for a writer";
      const int writer = open(path.c_str(), O_WRONLY);
      if (writer >= 0) close(writer);
    }
    reader.join();
    EXPECT_FALSE(read.get());
  }
  // A regular file beside them still reads.
  std::string contents;
  EXPECT_TRUE(ReadResourceFile(giftFile, contents));
  EXPECT_EQ(contents, "[freshmangift]\na=1\n");
}

}  // namespace
