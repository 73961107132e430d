/*
 * Generates the benchmark inputs, an INI-style level table and an XML class file, and writes each
 * into one scratch directory per process under the system temp directory. BenchDirectory holds
 * that directory in a function-local static whose destructor deletes the tree at exit;
 * WriteBenchFile, LevelTableFile and ClassFile all build their paths from it, and an empty
 * directory path makes every write fail and every answer "". Each generator seeds its own mt19937
 * with kSeed, so a file's bytes depend only on its arguments. Generated paths are cached in
 * function-local std::maps, whose nodes never move, so the returned references stay valid for the
 * whole process.
 */
#include "bench/BenchData.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

namespace {

// Every generator draws from its own engine with this seed, so each file is
// the same in every run and on every machine.
constexpr std::uint32_t kSeed = 20111109;

// Owns the directory made by mkdtemp; copying is deleted so that only one destructor ever removes
// it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string whose data() is passed; on failure path_ stays empty.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "activity_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~ScratchDirectory() {
    // When creation failed there is nothing to remove, and remove_all is never handed "".
    if (path_.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of a destructor at process
    // exit.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Each section gives a header, a comment line and five Row lines; for example, grade 3 drawing n =
// 2 and rows 2 could give "Row3 = 3,2,2,41532,1077". The reserve of 180 bytes per section is close
// to the real average (35 MB over 200,000 sections is about 175).
std::string GenerateLevelTable(std::size_t sectionCount) {
  std::mt19937 engine(kSeed);
  std::uniform_int_distribution<int> candidateCount(1, 4);
  std::uniform_int_distribution<int> prizeId(1000, 99999);
  std::uniform_int_distribution<int> rowCount(0, 3);
  std::bernoulli_distribution crLf(0.5);
  std::bernoulli_distribution spaced(0.25);
  std::bernoulli_distribution slashComment(0.3);

  std::string text;
  text.reserve(sectionCount * 180);
  // endLine draws from the shared engine, so the order of all draws fixes the file; adding or
  // moving one draw changes every byte after it.
  const auto endLine = [&] { text += crLf(engine) ? "\r\n" : "\n"; };
  text += "; level table: grade,rows,n,candidates...";
  endLine();
  for (std::size_t level = 1; level <= sectionCount; ++level) {
    text += '[';
    text += std::to_string(level);
    text += ']';
    endLine();
    text += slashComment(engine) ? "// grades of level " : "; grades of level ";
    text += std::to_string(level);
    endLine();
    for (int grade = 1; grade <= 5; ++grade) {
      text += "Row";
      text += std::to_string(grade);
      text += spaced(engine) ? " = " : "=";
      // n is written as the third value and exactly n prize ids follow it, so the count and the
      // list always agree.
      const int n = candidateCount(engine);
      text += std::to_string(grade);
      text += ',';
      text += std::to_string(rowCount(engine));
      text += ',';
      text += std::to_string(n);
      for (int i = 0; i < n; ++i) {
        text += ',';
        text += std::to_string(prizeId(engine));
      }
      endLine();
    }
  }
  return text;
}

const char* const kTypeNames[] = {"int", "float", "string", "wstring", "object", "dword", "bool"};
const char* const kBooleans[] = {"true", "false", "1", "0"};

std::string GenerateClassFile(int propertyCount, int recordCount) {
  std::mt19937 engine(kSeed);
  std::uniform_int_distribution<int> typeName(0, 6);
  std::uniform_int_distribution<int> boolean(0, 3);
  std::uniform_int_distribution<int> columnCount(2, 6);
  std::uniform_int_distribution<int> maxRows(1, 200);
  std::string text = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Object>\n  <BaseProperties>\n";
  for (int i = 0; i < propertyCount; ++i) {
    text += "    <Property Id=\"BenchProperty" + std::to_string(i) + "\" Type=\"" +
            kTypeNames[typeName(engine)] + "\" Save=\"" + kBooleans[boolean(engine)] + "\" Col=\"" +
            kBooleans[boolean(engine)] + "\" Xml=\"" + kBooleans[boolean(engine)] + "\" Public=\"" +
            kBooleans[boolean(engine)] + "\" Private=\"" + kBooleans[boolean(engine)] +
            "\" Description=\"generated property " + std::to_string(i) + "\"/>\n";
  }
  text += "  </BaseProperties>\n  <RecordProperties>\n";
  for (int i = 0; i < recordCount; ++i) {
    // cols is drawn once and used both for the Cols attribute and for the loop, so each Record has
    // exactly as many Column elements as it declares.
    const int cols = columnCount(engine);
    text += "    <Record Id=\"BenchRecord" + std::to_string(i) + "\" Cols=\"" +
            std::to_string(cols) + "\" MaxRows=\"" + std::to_string(maxRows(engine)) +
            "\" Save=\"" + kBooleans[boolean(engine)] + "\" Col=\"" + kBooleans[boolean(engine)] +
            "\" Visible=\"" + kBooleans[boolean(engine)] + "\">\n";
    for (int column = 0; column < cols; ++column) {
      text += std::string("      <Column Type=\"") + kTypeNames[typeName(engine)] + "\"/>\n";
    }
    text += "    </Record>\n";
  }
  text += "  </RecordProperties>\n</Object>\n";
  return text;
}

}  // namespace

const std::string& BenchDirectory() {
  // Built on the first call and destroyed at exit, which is when the scratch tree is deleted.
  static const ScratchDirectory directory;
  return directory.Path();
}

bool WriteBenchFile(const std::string& path, const std::string& contents) {
  // Refusing when there is no scratch directory keeps paths built on "" from landing in the
  // current directory.
  if (BenchDirectory().empty()) return false;
  std::error_code ignored;
  // Creates parents such as Struct/Activity/ for ClassFile; an error here is ignored because fopen
  // then fails and reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fclose flushes the stream, so a buffered write error may surface only there; both results must
  // succeed.
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  return std::fclose(file) == 0 && written;
}

const std::string& LevelTableFile(std::size_t sectionCount, std::size_t* sizeBytes) {
  struct Written {
    std::string path;
    std::size_t size;
  };
  // A failed write is cached as "" too, so it is not retried; the size is taken from the text even
  // then.
  static std::map<std::size_t, Written> files;
  auto found = files.find(sectionCount);
  if (found == files.end()) {
    const std::string text = GenerateLevelTable(sectionCount);
    // For example, sectionCount 1000 gives <dir>LevelTable1000.ini.
    std::string path = BenchDirectory() + "LevelTable" + std::to_string(sectionCount) + ".ini";
    if (!WriteBenchFile(path, text)) path.clear();
    found = files.emplace(sectionCount, Written{std::move(path), text.size()}).first;
  }
  if (sizeBytes != nullptr) *sizeBytes = found->second.size;
  return found->second.path;
}

const std::string& ClassFile(int propertyCount, int recordCount) {
  static std::map<std::pair<int, int>, std::string> files;
  const std::pair<int, int> shape(propertyCount, recordCount);
  auto found = files.find(shape);
  if (found == files.end()) {
    // For example, (20, 5) gives Struct/Activity/Bench20x5.xml; the full path is written, but only
    // the part below BenchDirectory() is cached and returned.
    std::string relative = "Struct/Activity/Bench" + std::to_string(propertyCount) + "x" +
                           std::to_string(recordCount) + ".xml";
    const std::string path = BenchDirectory() + relative;
    if (!WriteBenchFile(path, GenerateClassFile(propertyCount, recordCount))) relative.clear();
    found = files.emplace(shape, std::move(relative)).first;
  }
  return found->second;
}
