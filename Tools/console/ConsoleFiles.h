// ConsoleFiles: the only way the designers' console reads and writes files.
// It reaches the files below the resource folder and the plan file and
// nothing else (real paths are checked, so neither ".." nor a symbolic link
// leads out), refuses files over a size cap, and saves a file only after a
// check: the file on disk must still be the version the designer loaded
// (another editor's work is never overwritten), the new text must lint
// without errors, and it is written to a temporary file that is renamed
// over the old one, the old one kept as FILE.bak.
//
//   ConsoleFiles files("examples/resources", "");
//   ConsoleFile file;
//   std::string error;
//   if (files.Read("Gift.ini", file, error)) { ... file.text, file.version ... }
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lint.h"

struct ConsoleFile {
  std::string path;     // as the console names it: relative to the resource folder
  std::string text;     // the bytes of the file
  std::string version;  // a digest of the bytes: what a save must find on disk
};

// One line of a diff: ' ' kept, '-' removed, '+' added; line numbers are
// 1-based in the old and the new text (0 where the line is not in it).
struct DiffLine {
  char op = ' ';
  int oldLine = 0;
  int newLine = 0;
  std::string text;
};

// The changed lines of newText against oldText with `context` kept lines
// around each change; empty when the texts are equal.
std::vector<DiffLine> DiffLines(const std::string& oldText, const std::string& newText,
                                int context = 2);

// The digest ConsoleFile::version holds for these bytes.
std::string ContentVersion(const std::string& bytes);

enum class SaveOutcome {
  kSaved,
  kChanged,      // the file on disk is no longer the version loaded
  kHasErrors,    // the new text lints with errors: nothing written
  kNotAllowed,   // outside the folders, not a regular file, too large
  kWriteFailed,  // the temporary file or the rename failed: the old file stays
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kNotAllowed;
  std::string message;
  std::vector<LintFinding> findings;  // the new text's findings in this file
  std::vector<DiffLine> diff;
  std::string version;  // the saved file's version
};

class ConsoleFiles {
 public:
  // The plan may be "" (none). The folder and the plan are taken as they
  // are at construction: their real paths bound every later access.
  ConsoleFiles(const std::string& resourceDir, const std::string& planFile,
               std::size_t maxFileBytes = kDefaultMaxFileBytes);

  static constexpr std::size_t kDefaultMaxFileBytes = 4U << 20U;
  // How the console names the plan file.
  static constexpr const char* kPlanName = "@plan";

  const std::string& ResourceDir() const { return resourceDir_; }
  const std::string& PlanFile() const { return planFile_; }

  // The real path of a file the console may touch, or false with error for a
  // path that is empty, absolute, holds ".." or a NUL, does not exist, is no
  // regular file, lies (after links) outside the folder, or is too large.
  bool Resolve(const std::string& path, std::string& realPath, std::string& error) const;
  bool Read(const std::string& path, ConsoleFile& file, std::string& error) const;

  // The findings text would have in path (the resource folder as it is on
  // disk, with this one file replaced) and its diff against the file on
  // disk. False with error when path cannot be read.
  bool Check(const std::string& path, const std::string& text,
             std::vector<LintFinding>& findings, std::vector<DiffLine>& diff,
             std::string& error) const;

  // How a plan text is checked: its findings (file kPlanName), or false with
  // error when it cannot be checked now. Without one the plan is shown but
  // never saved.
  using PlanChecker = std::function<bool(const std::string& text,
                                         std::vector<LintFinding>& findings, std::string& error)>;
  void SetPlanChecker(PlanChecker checker) { planChecker_ = std::move(checker); }

  // Saves text as path when the file on disk is still baseVersion and text
  // has no lint errors.
  SaveResult Save(const std::string& path, const std::string& text,
                  const std::string& baseVersion) const;

  // A digest of the sizes and modification times of the linted files and
  // the plan: it changes when any of them changes on disk.
  std::string Stamp() const;

 private:
  std::string resourceDir_;
  std::string planFile_;
  std::string resourceRoot_;  // real path, "" when the folder does not exist
  std::string planReal_;      // real path, "" when none
  std::size_t maxFileBytes_;
  PlanChecker planChecker_;
};
