// The INI reader on arbitrary bytes, through LoadFromMemory, the parser that
// LoadFromFile runs on a file's contents. The sections and items it keeps
// are compared with a plain line-by-line reading of the same syntax, and
// every lookup by name must find what a walk by index finds first.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Utility/IniFile.h"
#include "Utility/Text.h"
#include "fuzz/FuzzCheck.h"

namespace {

struct ModelItem {
  std::string key;
  std::string value;
  // The index in its section of the first item whose key equals this one's
  // without case: the item a lookup by this key finds.
  std::size_t first;
};

struct ModelSection {
  std::string name;
  std::vector<ModelItem> items;
  // Folded key -> index of its first item.
  std::unordered_map<std::string, std::size_t> firstByKey;
};

std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Fold(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The syntax read the plain way: every CR or LF ends a line, a NUL ends the
// text of its line, blanks are spaces and tabs. Sections and first keys are
// found through maps of the folded names, so that the model takes linear time
// on a file of many sections or many items.
std::vector<ModelSection> ReadModel(const std::string& file) {
  std::vector<ModelSection> sections;
  std::unordered_map<std::string, std::size_t> sectionByName;
  ModelSection* current = nullptr;
  std::size_t pos = 0;
  while (pos <= file.size()) {
    std::size_t lineEnd = file.find_first_of("\r\n", pos);
    if (lineEnd == std::string::npos) lineEnd = file.size();
    std::string line = file.substr(pos, lineEnd - pos);
    pos = lineEnd + 1;
    line = Trim(line.substr(0, line.find('\0')));
    if (line.size() < 2) continue;
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      const auto [found, added] = sectionByName.emplace(Fold(name), sections.size());
      if (added) sections.push_back({name, {}, {}});
      current = &sections[found->second];
      continue;
    }
    if (line[0] == ';' || line.compare(0, 2, "//") == 0 || current == nullptr) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0 || equals == line.size() - 1) continue;
    std::string key = Trim(line.substr(0, equals));
    const std::size_t index = current->items.size();
    const std::size_t first = current->firstByKey.emplace(Fold(key), index).first->second;
    current->items.push_back({std::move(key), Trim(line.substr(equals + 1)), first});
  }
  return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  IniFile ini("fuzz.ini");
  FUZZ_CHECK(ini.LoadFromMemory(file.data(), file.size()), "LoadFromMemory");
  FUZZ_CHECK(ini.IsLoaded(), "loaded");

  // The reader skips a UTF-8 byte-order mark at the start of the file.
  const bool startsWithMark = file.size() >= 3 && file.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::vector<ModelSection> model = ReadModel(startsWithMark ? file.substr(3) : file);
  FUZZ_CHECK(ini.GetSectionCount() == model.size(), "section count");
  for (std::size_t s = 0; s < model.size(); ++s) {
    const ModelSection& section = model[s];
    const std::string foldedName = Fold(section.name);
    FUZZ_CHECK(section.name == ini.GetSectionName(s), "section name");
    FUZZ_CHECK(ini.FindSectionIndex(foldedName.c_str()) == s, "FindSectionIndex");
    FUZZ_CHECK(ini.GetItemCount(s) == section.items.size(), "item count");
    FUZZ_CHECK(ini.GetSectionLine(s) >= 1, "section line");
    for (std::size_t i = 0; i < section.items.size(); ++i) {
      const char* key = nullptr;
      const char* value = nullptr;
      FUZZ_CHECK(ini.GetItem(s, i, &key, &value), "GetItem");
      FUZZ_CHECK(section.items[i].key == key, "key");
      FUZZ_CHECK(section.items[i].value == value, "value");
      FUZZ_CHECK(ini.GetItemLine(s, i) > ini.GetSectionLine(s), "an item follows its header");
      // The lookup by name finds the first item of that key in the section.
      const std::string& firstValue = section.items[section.items[i].first].value;
      FUZZ_CHECK(ini.FindItemIndex(s, key) == section.items[i].first, "FindItemIndex");
      FUZZ_CHECK(ini.ReadInteger(section.name.c_str(), key, INT32_MIN + 7) ==
                     StringToInt(firstValue),
                 "ReadInteger");
      const float expected = StringToFloat(firstValue);
      const float read = ini.ReadFloat(foldedName.c_str(), Fold(key).c_str(), -1.25f);
      FUZZ_CHECK(FloatBits(read) == FloatBits(expected), "ReadFloat");
    }
  }
  // Out-of-range indexes answer neutral values.
  const char* key = "x";
  const char* value = "y";
  FUZZ_CHECK(!ini.GetItem(model.size(), 0, &key, &value) && *key == 0 && *value == 0,
             "GetItem out of range");
  FUZZ_CHECK(*ini.GetSectionName(model.size()) == 0, "GetSectionName out of range");
  // No section has an empty name.
  FUZZ_CHECK(ini.ReadInteger("", "k", 77) == 77, "default for a missing section");
  return 0;
}
