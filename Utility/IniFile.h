// IniFile: reads a sectioned key=value configuration file whole into memory
// and answers lookups from the copy. Section and key names compare without
// regard to ASCII case; text is kept as raw bytes. No line is ever an error.
//
//   IniFile gift(fullPath.c_str());
//   if (!gift.LoadFromFile()) { /* report in the caller's words */ }
//   int limit = gift.ReadInteger("freshmangiftlimit", "MAXGETAMOUNT", -1);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IniFile {
 public:
  // Stores the path; no file access.
  explicit IniFile(const char* path);

  // Discards what was held, then reads and parses the file (through
  // ReadResourceFile). False when it cannot be read; the object is then empty.
  bool LoadFromFile();
  // Discards what was held, then parses size bytes of text. Always true.
  bool LoadFromMemory(const char* data, std::size_t size);

  std::size_t GetSectionCount() const;
  // REQUIRES: section < GetSectionCount().
  const char* GetSectionName(std::size_t section) const;
  std::size_t GetItemCount(std::size_t section) const;
  // REQUIRES: item < GetItemCount(section). Always true.
  bool GetItem(std::size_t section, std::size_t item, const char** key, const char** value) const;
  // The file line an item or a section header came from (1-based); for tools.
  int GetItemLine(std::size_t section, std::size_t item) const;
  int GetSectionLine(std::size_t section) const;

  // The value of the first matching key as a decimal integer (StringToInt);
  // def when the section or key is absent.
  int ReadInteger(const char* section, const char* key, int def) const;
  // The value as a decimal floating-point number (StringToFloat); def when absent.
  float ReadFloat(const char* section, const char* key, float def) const;

 private:
  struct Item {
    std::string key;
    std::uint32_t keyHash;
    std::string value;
    int line;
  };
  struct Section {
    std::string name;
    std::uint32_t nameHash;
    std::vector<Item> items;
    int line;
  };

  const Item* FindItem(const char* section, const char* key) const;

  std::vector<Section> sections_;
  std::string path_;
  bool loaded_ = false;
};
