/*
 * Gives the console read, check and save access to files inside the resource folder and to one
 * plan file. Resolve turns a client path into a real path and refuses anything that leads
 * elsewhere, is not a regular file, or is too large; Read, Check and Save all start from it. Each
 * read is tagged with ContentVersion, and Save writes only when the version the client loaded
 * still matches the disk and Check finds no errors. Check lints a scratch copy of the resource
 * files, with the edited file replaced by the new text. Stamp fingerprints the linted files and
 * the plan so a client can notice outside changes.
 */
#include "Tools/console/ConsoleFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Above this many cells the diff's table would cost too much memory; the
// diff then shows every old line removed and every new line added.
constexpr std::size_t kMaxDiffCells = std::size_t{1} << 22U;

// Saves are few and quick; one at a time keeps two tabs from racing on the
// version check and the rename.
std::mutex& SaveMutex() {
  // A function-local static is built on first use and shared by every ConsoleFiles object, so
  // saves are serialized across all instances.
  static std::mutex mutex;
  return mutex;
}

// Empty when the path does not exist or cannot be resolved; otherwise symbolic links and "." and
// ".." are resolved.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath allocates with malloc
  return result;
}

// Splits on '\n' and drops one trailing '\r', so CRLF and LF texts compare equal line by line. A
// final newline adds no empty line: "a\n\nb" gives ["a", "", "b"], "a\n" gives ["a"], and "" gives
// no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// False when the file cannot be opened or the read hits a stream error.
bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return !in.bad();
}

// Writes bytes to a new file beside target and renames it over target, with
// mode; false (target untouched) when any step fails.
bool ReplaceFile(const std::string& target, const std::string& bytes, mode_t mode,
                 std::string& error) {
  // The temporary name is a hidden ".<name>.console-XXXXXX" in the target's own folder, so the
  // rename stays within one filesystem.
  const fs::path targetPath(target);
  std::string pattern =
      (targetPath.parent_path() / ("." + targetPath.filename().string() + ".console-XXXXXX"))
          .string();
  // mkstemp fills in the X's in place, which is why it gets the string's writable buffer; pattern
  // then holds the real temporary name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside " + target + ": " + std::strerror(errno);
    return false;
  }
  // The mode is set before any bytes are written, so the finished file never carries mkstemp's own
  // permissions.
  bool ok = fchmod(fd, mode) == 0;
  std::size_t written = 0;
  // Loops over short writes and retries after EINTR; a return of 0 counts as a failure so the loop
  // cannot spin forever.
  while (ok && written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushes the data to disk before the rename, so the target is replaced only by a complete file.
  ok = ok && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(pattern.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + target + ": " + std::strerror(errno);
    // On any failure the temporary file is removed and the target keeps its old bytes.
    std::remove(pattern.c_str());
  }
  return ok;
}

}  // namespace

std::string ContentVersion(const std::string& bytes) {
  // FNV-1a, 64 bits, with the size: a change the designer did not make shows.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // Room for 16 hex digits, a dash, up to 20 size digits and the terminator.
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%016llx-%zu", static_cast<unsigned long long>(hash),
                bytes.size());
  return text.data();
}

std::vector<DiffLine> DiffLines(const std::string& oldText, const std::string& newText,
                                int context) {
  // Compares lines after SplitLines, so a change only in line endings does not show as a
  // difference.
  const std::vector<std::string> a = SplitLines(oldText);
  const std::vector<std::string> b = SplitLines(newText);
  std::vector<DiffLine> all;
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // The table needs (n+1)·(m+1) cells: 2047 against 2047 lines gives 2048² = 2²² cells and still
  // fits, while 2048 against 2048 gives 2049², which is over the limit and falls back to "all
  // removed, all added".
  if ((n + 1) * (m + 1) > kMaxDiffCells) {
    for (std::size_t i = 0; i < n; ++i) all.push_back({'-', static_cast<int>(i + 1), 0, a[i]});
    for (std::size_t j = 0; j < m; ++j) all.push_back({'+', 0, static_cast<int>(j + 1), b[j]});
  } else {
    // lcs[i][j]: the longest common run of lines of a[i..] and b[j..].
    std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    // Fills the table from the end backwards, so each cell reads only cells below and to the right
    // that are already computed.
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        lcs[at(i, j)] = a[i] == b[j] ? lcs[at(i + 1, j + 1)] + 1
                                     : std::max(lcs[at(i + 1, j)], lcs[at(i, j + 1)]);
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
      // Equal lines are taken as kept at once; otherwise the step follows whichever side keeps the
      // longer common run.
      if (i < n && j < m && a[i] == b[j]) {
        all.push_back({' ', static_cast<int>(i + 1), static_cast<int>(j + 1), a[i]});
        ++i;
        ++j;
      } else if (i < n && (j == m || lcs[at(i + 1, j)] >= lcs[at(i, j + 1)])) {
        // Removed lines before the added ones that replace them.
        all.push_back({'-', static_cast<int>(i + 1), 0, a[i]});
        ++i;
      } else {
        all.push_back({'+', 0, static_cast<int>(j + 1), b[j]});
        ++j;
      }
    }
  }
  // Keep the changes and `context` kept lines on either side of each.
  std::vector<bool> keep(all.size(), false);
  // A negative context is treated as 0, which leaves only the changed lines.
  const auto reach = static_cast<std::ptrdiff_t>(std::max(context, 0));
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (all[k].op == ' ') continue;
    const auto from = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(k) - reach);
    const auto to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(all.size()) - 1,
                                             static_cast<std::ptrdiff_t>(k) + reach);
    // Windows of nearby changes overlap and merge, so a kept line between two changes appears only
    // once.
    for (std::ptrdiff_t x = from; x <= to; ++x) keep[static_cast<std::size_t>(x)] = true;
  }
  std::vector<DiffLine> shown;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (keep[k]) shown.push_back(all[k]);
  }
  return shown;
}

// The folder and the plan are resolved once, here: a folder missing at construction leaves
// resourceRoot_ empty, and Resolve then refuses every resource path.
ConsoleFiles::ConsoleFiles(const std::string& resourceDir, const std::string& planFile,
                           std::size_t maxFileBytes)
    : resourceDir_(resourceDir),
      planFile_(planFile),
      resourceRoot_(RealPath(resourceDir)),
      planReal_(planFile.empty() ? std::string() : RealPath(planFile)),
      maxFileBytes_(maxFileBytes) {}

bool ConsoleFiles::Resolve(const std::string& path, std::string& realPath,
                           std::string& error) const {
  std::string candidate;
  // The reserved plan name maps to the resolved plan file and skips the relative-path checks
  // below.
  if (path == kPlanName) {
    if (planReal_.empty()) {
      error = "no plan file was given";
      return false;
    }
    candidate = planReal_;
  } else {
    // Absolute paths, empty paths and embedded NUL characters are refused before anything is
    // joined onto the root.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) {
      error = "not a path inside the resource folder: " + path;
      return false;
    }
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    std::size_t start = 0;
    // Walks every segment, including an empty last one; only a segment that is exactly ".." is
    // refused, so "a..b" passes.
    while (start <= normal.size()) {
      std::size_t end = normal.find('/', start);
      if (end == std::string::npos) end = normal.size();
      if (normal.compare(start, end - start, "..") == 0) {
        error = "\"..\" leads out of the resource folder: " + path;
        return false;
      }
      start = end + 1;
    }
    if (resourceRoot_.empty()) {
      error = "the resource folder does not exist: " + resourceDir_;
      return false;
    }
    candidate = resourceRoot_ + "/" + normal;
  }
  const std::string real = RealPath(candidate);
  if (real.empty()) {
    error = "no such file: " + path;
    return false;
  }
  // A symbolic link may point anywhere: only where it really leads counts.
  const bool inside = real == planReal_ || (!resourceRoot_.empty() &&
                                            real.rfind(resourceRoot_ + "/", 0) == 0);
  if (!inside) {
    error = "leads out of the resource folder: " + path;
    return false;
  }
  struct stat info {};
  if (stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file: " + path;
    return false;
  }
  // Checked against the size on disk, before any bytes are read.
  if (static_cast<std::uintmax_t>(info.st_size) > maxFileBytes_) {
    error = path + " is larger than " + std::to_string(maxFileBytes_) + " bytes";
    return false;
  }
  realPath = real;
  return true;
}

// The version hashes the bytes as read, so a client that saves sends back exactly what Save will
// compare against the disk.
bool ConsoleFiles::Read(const std::string& path, ConsoleFile& file, std::string& error) const {
  std::string real;
  if (!Resolve(path, real, error)) return false;
  if (!ReadBytes(real, file.text)) {
    error = "cannot read " + path;
    return false;
  }
  file.path = path;
  file.version = ContentVersion(file.text);
  return true;
}

bool ConsoleFiles::Check(const std::string& path, const std::string& text,
                         std::vector<LintFinding>& findings, std::vector<DiffLine>& diff,
                         std::string& error) const {
  ConsoleFile current;
  if (!Read(path, current, error)) return false;
  // The diff is always against the file on disk, even when the check itself fails afterwards.
  diff = DiffLines(current.text, text);
  findings.clear();
  if (path == kPlanName) {
    if (!planChecker_) {
      error = "this build cannot check a plan, so the console does not save it";
      return false;
    }
    // Plan texts are checked only by planChecker_; without one, a plan cannot be checked and
    // therefore cannot be saved.
    return planChecker_(text, findings, error);
  }
  std::string normal = path;
  std::replace(normal.begin(), normal.end(), '\\', '/');
  const std::vector<std::string> linted = LintedFiles();
  // A file that lint does not read passes with no findings.
  if (std::find(linted.begin(), linted.end(), normal) == linted.end()) return true;

  // Lint reads a folder: a private copy of the files it reads, this one
  // replaced by the new text.
  std::string scratch = (fs::temp_directory_path() / "activity-console-XXXXXX").string();
  // mkdtemp replaces the X's in place and creates a folder only this check uses, so concurrent
  // checks do not share files.
  if (mkdtemp(scratch.data()) == nullptr) {
    error = std::string("cannot make a folder for the check: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (const std::string& file : linted) {
    std::string bytes;
    if (file == normal) {
      bytes = text;
    } else if (!ReadBytes(resourceRoot_ + "/" + file, bytes)) {
      continue;  // missing on disk: lint reports it missing in the copy too
    }
    const fs::path target = fs::path(scratch) / file;
    std::error_code made;
    // A directory error is not checked here; a folder that was not made shows up as a failed
    // ofstream below.
    fs::create_directories(target.parent_path(), made);
    std::ofstream out(target, std::ios::binary);
    out << bytes;
    if (!out) ok = false;
  }
  if (ok) {
    for (LintFinding& finding : LintResources(scratch)) {
      // Only findings for the edited file are returned, even though lint runs over the whole copy.
      if (finding.file == normal) findings.push_back(std::move(finding));
    }
  } else {
    error = "cannot copy the resource files for the check";
  }
  std::error_code removed;
  // The scratch folder is removed on success and on failure alike.
  fs::remove_all(scratch, removed);
  return ok;
}

SaveResult ConsoleFiles::Save(const std::string& path, const std::string& text,
                              const std::string& baseVersion) const {
  // Held for the whole save, so a version check and its rename cannot interleave with another
  // save.
  const std::lock_guard<std::mutex> lock(SaveMutex());
  SaveResult result;
  if (path == kPlanName && !planChecker_) {
    result.message = "this build cannot check a plan, so the console does not save it";
    return result;
  }
  std::string real;
  if (!Resolve(path, real, result.message)) return result;
  if (text.size() > maxFileBytes_) {
    result.message = "the new text is larger than " + std::to_string(maxFileBytes_) + " bytes";
    return result;
  }
  std::string onDisk;
  if (!ReadBytes(real, onDisk)) {
    result.outcome = SaveOutcome::kWriteFailed;
    result.message = "cannot read " + path;
    return result;
  }
  // The diff is computed before the version test, so a conflicting save still shows how the disk
  // differs from the new text.
  result.diff = DiffLines(onDisk, text);
  if (ContentVersion(onDisk) != baseVersion) {
    result.outcome = SaveOutcome::kChanged;
    result.message = path + " changed on disk since it was loaded: load it again; nothing written";
    return result;
  }
  std::vector<DiffLine> diff;
  // A failed check counts as a write failure; warnings alone do not stop the save, only findings
  // of error severity do.
  if (!Check(path, text, result.findings, diff, result.message)) {
    result.outcome = SaveOutcome::kWriteFailed;
    return result;
  }
  const bool hasErrors =
      std::any_of(result.findings.begin(), result.findings.end(), [](const LintFinding& f) {
        return f.severity == LintSeverity::kError;
      });
  if (hasErrors) {
    result.outcome = SaveOutcome::kHasErrors;
    result.message = "the new text has errors: nothing written";
    return result;
  }
  struct stat info {};
  // Keeps the file's permission bits, and falls back to 0644 if stat fails.
  const mode_t mode = stat(real.c_str(), &info) == 0 ? (info.st_mode & 07777U) : 0644U;
  // The old bytes go to ".bak" first; if that fails, the target is never touched.
  if (!ReplaceFile(real + ".bak", onDisk, mode, result.message) ||
      !ReplaceFile(real, text, mode, result.message)) {
    result.outcome = SaveOutcome::kWriteFailed;
    return result;
  }
  result.outcome = SaveOutcome::kSaved;
  result.message = "saved " + path + "; the previous version is " + path + ".bak";
  // The returned version is what Read would give for the new file, so the client can save again
  // without reloading.
  result.version = ContentVersion(text);
  return result;
}

std::string ConsoleFiles::Stamp() const {
  std::string stamp;
  std::vector<std::string> files;
  for (const std::string& file : LintedFiles()) files.push_back(resourceRoot_ + "/" + file);
  if (!planReal_.empty()) files.push_back(planReal_);
  // Each file adds "size:seconds.nanoseconds;", or "-;" when stat fails, so the stamp changes when
  // any file's size or modification time changes or when a file appears or vanishes.
  for (const std::string& file : files) {
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) {
      stamp += std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec) + ";";
    } else {
      stamp += "-;";
    }
  }
  return ContentVersion(stamp);
}
