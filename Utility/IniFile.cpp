#include "Utility/IniFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// NUL, LF or CR. Most bytes are above CR, so one comparison usually decides.
bool IsTextEnd(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte <= '\r' && (byte == '\0' || byte == '\n' || byte == '\r');
}

// FNV-1a over the bytes of the NUL-terminated name, with A-Z folded to
// a-z: equal for names that compare equal without case, and well spread for
// the numeric names of level tables, which a simple h * 5 + byte piles up.
std::uint32_t NameHash(const char* name) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    const unsigned char folded = (*p >= 'A' && *p <= 'Z') ? static_cast<unsigned char>(*p + 32) : *p;
    hash = (hash ^ folded) * 16777619u;
  }
  return hash;
}

// The position of the first NUL, LF or CR in text[pos, size), or size.
// Eight bytes at a time: a word in which no byte is below 14 holds none of
// the three (tabs and other control bytes send the word to the byte test).
std::size_t FindTextEnd(const char* text, std::size_t pos, std::size_t size) {
  constexpr std::uint64_t kLowBytes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (size - pos >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text + pos, sizeof(word));
    if (((word - kLowBytes * 14) & ~word & kHighBits) == 0) {
      pos += sizeof(word);
      continue;
    }
    const std::size_t wordEnd = pos + sizeof(word);
    for (; pos < wordEnd; ++pos) {
      if (IsTextEnd(text[pos])) return pos;
    }
  }
  while (pos < size && !IsTextEnd(text[pos])) ++pos;
  return pos;
}

// An entry of the section index: the section number + 1 (0 marks a free
// slot) and, where size_t has 64 bits, the top 24 bits of the name hash
// above the low 40, so that most probes are decided without a visit to the
// section record (a cache miss in a large file).
constexpr bool kIndexHoldsHash = sizeof(std::size_t) >= 8;
constexpr unsigned kIndexSectionBits = 40;

std::size_t IndexEntry(std::size_t section, std::uint32_t hash) {
  if constexpr (kIndexHoldsHash) {
    return (static_cast<std::size_t>(hash >> 8) << kIndexSectionBits) | (section + 1);
  }
  return section + 1;
}

std::size_t EntrySection(std::size_t entry) {
  if constexpr (kIndexHoldsHash) {
    return (entry & ((std::size_t{1} << kIndexSectionBits) - 1)) - 1;
  }
  return entry - 1;
}

// False when the entry's section cannot have that name hash.
bool EntryMayHold(std::size_t entry, std::uint32_t hash) {
  if constexpr (kIndexHoldsHash) return (entry >> kIndexSectionBits) == (hash >> 8);
  return true;
}

// Room reserved for the items of a new section: as many as the section
// before it got (files repeat one layout), up to this many, so that a
// section usually takes one allocation.
constexpr std::size_t kMaxReservedItems = 64;

// Spreads the name hash over the index table (Fibonacci hashing).
std::size_t IndexSlot(std::uint32_t hash, unsigned bits) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >>
                                  (64 - bits));
}

}  // namespace

IniFile::IniFile(const char* path) : path_(path != nullptr ? path : "") {}

void IniFile::Clear() {
  sections_.clear();
  sectionIndex_.clear();
  sectionIndexBits_ = 0;
  text_.clear();
  loaded_ = false;
}

bool IniFile::LoadFromFile() {
  Clear();
  std::string contents;
  if (!ReadResourceFile(path_, contents)) return false;
  text_ = std::move(contents);
  Parse();
  loaded_ = true;
  return true;
}

bool IniFile::LoadFromMemory(const char* data, std::size_t size) {
  Clear();
  if (data != nullptr) text_.assign(data, size);
  Parse();
  loaded_ = true;
  return true;
}

void IniFile::Parse() {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t current = kNone;
  int line = 1;
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t begin = pos;
    pos = FindTextEnd(text, pos, size);
    // A NUL byte ends the line's text; the line itself runs on to its line end.
    const std::size_t textEnd = pos;
    while (pos < size && text[pos] != '\r' && text[pos] != '\n') ++pos;
    // Note the line end before parsing: the line's text may be ended in
    // place by a NUL written over its CR or LF.
    const bool crLf = pos + 1 < size && text[pos] == '\r' && text[pos + 1] == '\n';
    ParseLine(begin, textEnd, line, current);
    if (pos < size) {
      pos += crLf ? 2 : 1;
      if (line < INT_MAX) ++line;
    }
  }
}

void IniFile::ParseLine(std::size_t begin, std::size_t end, int line, std::size_t& current) {
  char* const text = text_.data();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const std::size_t length = end - begin;
  if (length < 2) return;

  if (length >= 3 && text[begin] == '[' && text[end - 1] == ']') {
    text[end - 1] = '\0';
    const std::size_t nameOffset = begin + 1;
    const std::uint32_t hash = NameHash(text + nameOffset);
    current = FindSection(text + nameOffset, hash);
    if (current == kNone) {
      // A repeated header (in any case) reopens the first section of that name.
      const std::size_t reserved =
          sections_.empty() ? 0 : std::min(sections_.back().items.size(), kMaxReservedItems);
      sections_.push_back(Section{nameOffset, hash, line, {}});
      sections_.back().items.reserve(reserved);
      current = sections_.size() - 1;
      IndexSection(current);
    }
    return;
  }
  if (text[begin] == ';' || (text[begin] == '/' && text[begin + 1] == '/')) return;
  if (current == kNone) return;

  const char* equals = static_cast<const char*>(std::memchr(text + begin, '=', length));
  if (equals == nullptr) return;
  const std::size_t equalsOffset = static_cast<std::size_t>(equals - text);
  // "=" first gives no key; "=" last gives no value.
  if (equalsOffset == begin || equalsOffset == end - 1) return;

  std::size_t keyEnd = equalsOffset;
  while (keyEnd > begin && IsBlank(text[keyEnd - 1])) --keyEnd;
  std::size_t valueBegin = equalsOffset + 1;
  while (IsBlank(text[valueBegin])) ++valueBegin;  // stops at the line's last byte at worst
  text[keyEnd] = '\0';
  text[end] = '\0';
  sections_[current].items.push_back(Item{begin, valueBegin, NameHash(text + begin), line});
}

std::size_t IniFile::FindSection(const char* name, std::uint32_t hash) const {
  if (sectionIndex_.empty()) return kNone;
  const std::size_t mask = sectionIndex_.size() - 1;
  for (std::size_t slot = IndexSlot(hash, sectionIndexBits_);; slot = (slot + 1) & mask) {
    const std::size_t entry = sectionIndex_[slot];
    if (entry == 0) return kNone;
    if (!EntryMayHold(entry, hash)) continue;
    const std::size_t found = EntrySection(entry);
    const Section& section = sections_[found];
    if (section.nameHash == hash && EqualsIgnoreAsciiCase(TextAt(section.nameOffset), name)) {
      return found;
    }
  }
}

void IniFile::IndexSection(std::size_t section) {
  // Keep the table at most half full.
  if ((sections_.size()) * 2 > sectionIndex_.size()) {
    const unsigned bits = sectionIndexBits_ == 0 ? 4 : sectionIndexBits_ + 1;
    std::vector<std::size_t> grown(std::size_t{1} << bits, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      std::size_t slot = IndexSlot(sections_[i].nameHash, bits);
      while (grown[slot] != 0) slot = (slot + 1) & mask;
      grown[slot] = IndexEntry(i, sections_[i].nameHash);
    }
    sectionIndex_ = std::move(grown);
    sectionIndexBits_ = bits;
    return;
  }
  const std::size_t mask = sectionIndex_.size() - 1;
  std::size_t slot = IndexSlot(sections_[section].nameHash, sectionIndexBits_);
  while (sectionIndex_[slot] != 0) slot = (slot + 1) & mask;
  sectionIndex_[slot] = IndexEntry(section, sections_[section].nameHash);
}

std::size_t IniFile::GetSectionCount() const { return sections_.size(); }

const char* IniFile::GetSectionName(std::size_t section) const {
  if (section >= sections_.size()) return "";
  return TextAt(sections_[section].nameOffset);
}

std::size_t IniFile::GetItemCount(std::size_t section) const {
  if (section >= sections_.size()) return 0;
  return sections_[section].items.size();
}

bool IniFile::GetItem(std::size_t section, std::size_t item, const char** key,
                      const char** value) const {
  const bool found = section < sections_.size() && item < sections_[section].items.size();
  const char* keyText = "";
  const char* valueText = "";
  if (found) {
    const Item& record = sections_[section].items[item];
    keyText = TextAt(record.keyOffset);
    valueText = TextAt(record.valueOffset);
  }
  if (key != nullptr) *key = keyText;
  if (value != nullptr) *value = valueText;
  return found;
}

int IniFile::GetItemLine(std::size_t section, std::size_t item) const {
  if (section >= sections_.size() || item >= sections_[section].items.size()) return 0;
  return sections_[section].items[item].line;
}

int IniFile::GetSectionLine(std::size_t section) const {
  if (section >= sections_.size()) return 0;
  return sections_[section].line;
}

const IniFile::Item* IniFile::FindItem(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return nullptr;
  const std::size_t found = FindSection(section, NameHash(section));
  if (found == kNone) return nullptr;
  const std::uint32_t keyHash = NameHash(key);
  for (const Item& item : sections_[found].items) {
    if (item.keyHash == keyHash && EqualsIgnoreAsciiCase(TextAt(item.keyOffset), key)) {
      return &item;
    }
  }
  return nullptr;
}

int IniFile::ReadInteger(const char* section, const char* key, int def) const {
  const Item* item = FindItem(section, key);
  return item != nullptr ? StringToInt(TextAt(item->valueOffset)) : def;
}

float IniFile::ReadFloat(const char* section, const char* key, float def) const {
  const Item* item = FindItem(section, key);
  return item != nullptr ? StringToFloat(TextAt(item->valueOffset)) : def;
}
