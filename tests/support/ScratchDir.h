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
  // prefix starts the directory's name. When the directory cannot be made
  // the test fails, and Root() is an absolute path where nothing exists.
  explicit ScratchDir(const std::string& prefix) {
    const std::string pattern = ::testing::TempDir() + prefix + "_XXXXXX";
    std::string name = pattern;
    made_ = mkdtemp(name.data()) != nullptr;
    root_ = made_ ? name : pattern;
    if (!made_) ADD_FAILURE() << "cannot make a scratch directory from " << pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    if (!made_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& Root() const { return root_; }
  // The directory as a kernel gives its resource path: ending in a separator.
  std::string Path() const { return root_.string() + "/"; }

  // Writes text, byte for byte, to the file at relative (its folders are
  // made as needed) and answers the file's path. A failure fails the test.
  std::string Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = root_ / relative;
    if (!made_) return path.string();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) ADD_FAILURE() << "cannot write " << path;
    return path.string();
  }

  // Copies the file or the folder tree at source to relative, or into the
  // directory itself when relative is empty; folders are made as needed. A
  // failure fails the test.
  void Copy(const std::filesystem::path& source, const std::string& relative = "") const {
    if (!made_) return;
    const std::filesystem::path target = relative.empty() ? root_ : root_ / relative;
    std::error_code error;
    if (!relative.empty()) std::filesystem::create_directories(target.parent_path(), error);
    std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
    if (error) {
      ADD_FAILURE() << "cannot copy " << source << " to " << target << ": " << error.message();
    }
  }

 private:
  bool made_ = false;
  std::filesystem::path root_;
};
