// IniFile: reads a sectioned key=value configuration file whole into memory
// and answers lookups from the copy. Section and key names compare without
// regard to ASCII case; text is kept as raw bytes, except that a UTF-8
// byte-order mark at the very start is skipped. No line is ever an error.
//
//   IniFile gift(fullPath.c_str());
//   if (!gift.LoadFromFile()) { /* report in the caller's words */ }
//   int limit = gift.ReadInteger("freshmangiftlimit", "MAXGETAMOUNT", -1);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Utility/ResourceFile.h"

class IniFile {
 public:
  // Stores the path; no file access.
  explicit IniFile(const char* path);

  // Discards what was held, then reads and parses the file (through
  // ReadResourceText). False when it cannot be read; the object is then empty.
  bool LoadFromFile();
  // Discards what was held, then parses size bytes of text (null data is
  // an empty text). Always true.
  bool LoadFromMemory(const char* data, std::size_t size);

  // Walking by index. Indices must be in range (section < GetSectionCount(),
  // item < GetItemCount(section)); out of range they answer "", 0, false
  // (key and value set to "") and line 0. Texts stay valid until the next
  // load or the destruction of the object.
  std::size_t GetSectionCount() const;
  const char* GetSectionName(std::size_t section) const;
  std::size_t GetItemCount(std::size_t section) const;
  bool GetItem(std::size_t section, std::size_t item, const char** key, const char** value) const;
  // The file line an item or a section header came from (1-based, each of
  // CR LF, LF and CR ending one line); for tools.
  int GetItemLine(std::size_t section, std::size_t item) const;
  int GetSectionLine(std::size_t section) const;
  // Whether the last load succeeded.
  bool IsLoaded() const { return loaded_; }
  // Whether the text began with a UTF-8 byte-order mark, which the parse
  // skipped (line 1 starts after it); for tools.
  bool HadByteOrderMark() const { return byteOrderMark_; }

  // A header that repeated the name of an earlier section, in any case, and
  // so continued that section, which keeps its first spelling; for tools.
  // name is the header's own spelling (valid as the texts above).
  struct RepeatedHeader {
    std::size_t section;
    const char* name;
    int line;
  };
  // The repeated headers of the last load, in file order.
  std::vector<RepeatedHeader> GetRepeatedHeaders() const;

  // The index of the section of that name, and the index in section of the
  // first item of that key, as the lookups below find them; kNotFound when
  // absent (or for a null name).
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  std::size_t FindSectionIndex(const char* name) const;
  std::size_t FindItemIndex(std::size_t section, const char* key) const;

  // The value of the first matching key as a decimal integer (StringToInt);
  // def when the section or key is absent.
  int ReadInteger(const char* section, const char* key, int def) const;
  // The value as a decimal floating-point number (StringToFloat); def when absent.
  float ReadFloat(const char* section, const char* key, float def) const;

 private:
  // Names and values are NUL-terminated texts inside text_, found by offset
  // so that a copy of the object stays valid.
  struct Item {
    std::size_t keyOffset;
    std::size_t valueOffset;
    std::uint32_t keyHash;
    int line;
  };
  // A section's items are items_[firstItem, firstItem + itemCount), in file
  // order.
  struct Section {
    std::size_t nameOffset;
    std::uint32_t nameHash;
    int line;
    std::size_t firstItem;
    std::size_t itemCount;
  };
  // A stretch of items_ that belongs to one section, while parsing a file in
  // which a repeated header adds items to a section after other sections'.
  struct ItemRun {
    std::size_t section;
    std::size_t firstItem;
  };

  void Clear();
  // Parses text_ in place: line ends and the ends of names and values
  // become NUL.
  void Parse();
  // Where a parse stands: the current section, or a header read but not yet
  // looked up. The lookup is put off to the next header (or the end) so that
  // the index slot, fetched ahead, is in the cache by then; the items read in
  // between wait in items_ from pendingFirstItem on.
  struct ParseState {
    std::size_t current = static_cast<std::size_t>(-1);  // no section yet
    bool pending = false;
    std::size_t pendingNameOffset = 0;
    std::uint32_t pendingHash = 0;
    int pendingLine = 0;
    std::size_t pendingFirstItem = 0;
  };
  // Handles the line text_[begin, end) (line ends excluded) with its
  // 1-based number.
  void ParseLine(std::size_t begin, std::size_t end, int line, ParseState& state);
  // Finds or adds the section of the pending header and gives it the items
  // read since.
  void ResolveHeader(ParseState& state);
  // Gives section the count items from items_[first] on, which follow every
  // item given before, noting when they do not follow the section's earlier
  // items.
  void ClaimItems(std::size_t section, std::size_t first, std::size_t count);
  // Starts recording item runs: the section's items no longer lie together.
  void StartItemRuns();
  // Reorders items_ by section, each in file order, after a parse that
  // recorded item runs.
  void GroupItems();
  // The index of the section of that name, or npos.
  std::size_t FindSection(const char* name, std::uint32_t hash) const;
  void IndexSection(std::size_t section);
  const Item* FindItem(const char* section, const char* key) const;
  const char* TextAt(std::size_t offset) const { return text_.data() + offset; }

  std::vector<Section> sections_;
  // The items of all sections, grouped by section.
  std::vector<Item> items_;
  // Filled only while parsing a file whose sections' items interleave.
  std::vector<ItemRun> itemRuns_;
  // Headers that continued an earlier section: the section, the offset of
  // the header's name in text_, its line.
  struct Reopening {
    std::size_t section;
    std::size_t nameOffset;
    int line;
  };
  std::vector<Reopening> reopenings_;
  std::string path_;
  bool loaded_ = false;
  bool byteOrderMark_ = false;
  // The whole file and a NUL byte after it (or nothing); one read, parsed in
  // place.
  ResourceText text_;
  // Open-addressing table of section numbers + 1 (0: free) by name hash,
  // so that a file of many sections parses in linear time.
  std::vector<std::size_t> sectionIndex_;
  unsigned sectionIndexBits_ = 0;
};
