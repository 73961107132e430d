// A scratch directory for one test: made fresh under GoogleTest's temporary
// directory with a name no other test or process has (mkdtemp), so that
// tests running side by side never share one, and removed with everything
// in it when the object goes.
//
//   const ScratchDir resources("freshman_card");
//   resources.Write("Gift.ini", "[freshmangiftlimit]\n...");
//   RunOnBuiltLibrary(text, "gift", resources.Path());
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

class ScratchDir {
 public:
  // prefix starts the directory's name.
  explicit ScratchDir(const std::string& prefix) {
    std::string pattern = ::testing::TempDir() + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a scratch directory from " << pattern;
      return;
    }
    root_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (root_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The directory; empty when it could not be made.
  const std::filesystem::path& Root() const { return root_; }
  // The directory as a kernel gives its resource path: ending in a separator.
  std::string Path() const { return root_.string() + "/"; }

  // Writes text, byte for byte, to the file at relative (its folders are
  // made as needed) and answers the file's path. Writes nothing when the
  // directory could not be made.
  std::string Write(const std::string& relative, const std::string& text) const {
    if (root_.empty()) return "";
    const std::filesystem::path path = root_ / relative;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) ADD_FAILURE() << "cannot write " << path;
    return path.string();
  }

 private:
  std::filesystem::path root_;
};
