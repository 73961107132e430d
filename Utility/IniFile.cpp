#include "Utility/IniFile.h"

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

// h = h * 5 + byte, with A-Z folded to a-z, over the NUL-terminated name;
// equal for names that compare equal without case.
std::uint32_t NameHash(const char* name) {
  std::uint32_t hash = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    const unsigned char folded = (*p >= 'A' && *p <= 'Z') ? static_cast<unsigned char>(*p + 32) : *p;
    hash = hash * 5u + folded;
  }
  return hash;
}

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
    while (pos < size && !IsTextEnd(text[pos])) ++pos;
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
      sections_.push_back(Section{nameOffset, hash, line, {}});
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
    const Section& section = sections_[entry - 1];
    if (section.nameHash == hash && EqualsIgnoreAsciiCase(TextAt(section.nameOffset), name)) {
      return entry - 1;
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
      grown[slot] = i + 1;
    }
    sectionIndex_ = std::move(grown);
    sectionIndexBits_ = bits;
    return;
  }
  const std::size_t mask = sectionIndex_.size() - 1;
  std::size_t slot = IndexSlot(sections_[section].nameHash, sectionIndexBits_);
  while (sectionIndex_[slot] != 0) slot = (slot + 1) & mask;
  sectionIndex_[slot] = section + 1;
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
