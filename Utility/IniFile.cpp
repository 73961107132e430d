#include "Utility/IniFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kNone = IniFile::kNotFound;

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
// Without SSE2 (and for the tail) eight bytes at a time: a word in which no
// byte is below 14 holds none of the three (tabs and other control bytes
// send the word to the byte test).
std::size_t FindTextEnd(const char* text, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where SSE2 is there: one mask of the bytes that
  // equal any of the three.
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (size - pos >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i lineEnds =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed), _mm_cmpeq_epi8(chunk, carriageReturn));
    const __m128i hits = _mm_or_si128(lineEnds, _mm_cmpeq_epi8(chunk, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    pos += 16;
  }
#endif
  constexpr std::uint64_t kLowBytes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (size - pos >= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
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

// Spreads the name hash over the index table (Fibonacci hashing).
std::size_t IndexSlot(std::uint32_t hash, unsigned bits) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >>
                                  (64 - bits));
}

}  // namespace

IniFile::IniFile(const char* path) : path_(path != nullptr ? path : "") {}

void IniFile::Clear() {
  sections_.clear();
  items_.clear();
  itemRuns_.clear();
  reopenings_.clear();
  sectionIndex_.clear();
  sectionIndexBits_ = 0;
  text_.clear();
  loaded_ = false;
  byteOrderMark_ = false;
}

bool IniFile::LoadFromFile() {
  Clear();
  if (!ReadResourceText(path_, text_)) return false;
  Parse();
  loaded_ = true;
  return true;
}

bool IniFile::LoadFromMemory(const char* data, std::size_t size) {
  Clear();
  if (data != nullptr) {
    text_.reserve(size + 1);
    text_.assign(data, data + size);
    text_.push_back('\0');
  }
  Parse();
  loaded_ = true;
  return true;
}

void IniFile::Parse() {
  const char* const text = text_.data();
  // text_ ends in a NUL byte of its own when it holds anything.
  const std::size_t size = text_.empty() ? 0 : text_.size() - 1;
  // Room for an item per 32 bytes of text, about what level tables hold, so
  // that the array is rarely moved while it grows; pages of the reserve that
  // are never written cost nothing.
  items_.reserve(size / 32);
  ParseState state{kNone};
  int line = 1;
  std::size_t pos = 0;
  // Windows editors start a UTF-8 file with a byte-order mark; read before
  // the first line, it would hide a header there (and the whole section).
  if (size >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') {
    byteOrderMark_ = true;
    pos = 3;
  }
  while (pos < size) {
    const std::size_t begin = pos;
    pos = FindTextEnd(text, pos, size);
    // A NUL byte ends the line's text; the line itself runs on to its line end.
    const std::size_t textEnd = pos;
    while (pos < size && text[pos] != '\r' && text[pos] != '\n') ++pos;
    // Note the line end before parsing: the line's text may be ended in
    // place by a NUL written over its CR or LF.
    const bool crLf = pos + 1 < size && text[pos] == '\r' && text[pos + 1] == '\n';
    ParseLine(begin, textEnd, line, state);
    if (pos < size) {
      pos += crLf ? 2 : 1;
      if (line < INT_MAX) ++line;
    }
  }
  if (state.pending) ResolveHeader(state);
  if (!itemRuns_.empty()) GroupItems();
}

void IniFile::ParseLine(std::size_t begin, std::size_t end, int line, ParseState& state) {
  char* const text = text_.data();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const std::size_t length = end - begin;
  if (length < 2) return;

  if (length >= 3 && text[begin] == '[' && text[end - 1] == ']') {
    text[end - 1] = '\0';
    const std::size_t nameOffset = begin + 1;
    const std::uint32_t hash = NameHash(text + nameOffset);
    if (state.pending) ResolveHeader(state);
    state.pending = true;
    state.pendingNameOffset = nameOffset;
    state.pendingHash = hash;
    state.pendingLine = line;
    state.pendingFirstItem = items_.size();
    if (!sectionIndex_.empty()) {
      __builtin_prefetch(sectionIndex_.data() + IndexSlot(hash, sectionIndexBits_));
    }
    return;
  }
  if (text[begin] == ';' || (text[begin] == '/' && text[begin + 1] == '/')) return;
  if (!state.pending && state.current == kNone) return;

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
  if (!state.pending) ClaimItems(state.current, items_.size(), 1);
  items_.push_back(Item{begin, valueBegin, NameHash(text + begin), line});
}

void IniFile::ResolveHeader(ParseState& state) {
  state.pending = false;
  std::size_t found = FindSection(TextAt(state.pendingNameOffset), state.pendingHash);
  if (found == kNone) {
    // A repeated header (in any case) reopens the first section of that name.
    sections_.push_back(
        Section{state.pendingNameOffset, state.pendingHash, state.pendingLine, 0, 0});
    found = sections_.size() - 1;
    IndexSection(found);
  } else {
    reopenings_.push_back(Reopening{found, state.pendingNameOffset, state.pendingLine});
  }
  state.current = found;
  if (items_.size() > state.pendingFirstItem) {
    ClaimItems(found, state.pendingFirstItem, items_.size() - state.pendingFirstItem);
  }
}

void IniFile::ClaimItems(std::size_t section, std::size_t first, std::size_t count) {
  Section& record = sections_[section];
  if (record.itemCount == 0) {
    record.firstItem = first;
  } else if (itemRuns_.empty() && record.firstItem + record.itemCount != first) {
    // A repeated header, with other sections' items in between.
    StartItemRuns();
  }
  if (!itemRuns_.empty() && itemRuns_.back().section != section) {
    itemRuns_.push_back(ItemRun{section, first});
  }
  record.itemCount += count;
}

void IniFile::StartItemRuns() {
  // Until now every section's items lay together, the sections' stretches
  // covering the items given so far without gaps; listed in item order they
  // are the runs so far.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].itemCount != 0) itemRuns_.push_back(ItemRun{i, sections_[i].firstItem});
  }
  std::sort(itemRuns_.begin(), itemRuns_.end(),
            [](const ItemRun& a, const ItemRun& b) { return a.firstItem < b.firstItem; });
}

void IniFile::GroupItems() {
  // Each section's place in the grouped array, used as a write cursor.
  std::size_t next = 0;
  for (Section& section : sections_) {
    section.firstItem = next;
    next += section.itemCount;
  }
  std::vector<Item> grouped(items_.size());
  for (std::size_t run = 0; run < itemRuns_.size(); ++run) {
    const std::size_t begin = itemRuns_[run].firstItem;
    const std::size_t end =
        run + 1 < itemRuns_.size() ? itemRuns_[run + 1].firstItem : items_.size();
    Section& section = sections_[itemRuns_[run].section];
    std::copy(items_.begin() + static_cast<std::ptrdiff_t>(begin),
              items_.begin() + static_cast<std::ptrdiff_t>(end),
              grouped.begin() + static_cast<std::ptrdiff_t>(section.firstItem));
    section.firstItem += end - begin;
  }
  for (Section& section : sections_) section.firstItem -= section.itemCount;
  items_.swap(grouped);
  itemRuns_.clear();
  itemRuns_.shrink_to_fit();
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
  return sections_[section].itemCount;
}

bool IniFile::GetItem(std::size_t section, std::size_t item, const char** key,
                      const char** value) const {
  const bool found = section < sections_.size() && item < sections_[section].itemCount;
  const char* keyText = "";
  const char* valueText = "";
  if (found) {
    const Item& record = items_[sections_[section].firstItem + item];
    keyText = TextAt(record.keyOffset);
    valueText = TextAt(record.valueOffset);
  }
  if (key != nullptr) *key = keyText;
  if (value != nullptr) *value = valueText;
  return found;
}

int IniFile::GetItemLine(std::size_t section, std::size_t item) const {
  if (section >= sections_.size() || item >= sections_[section].itemCount) return 0;
  return items_[sections_[section].firstItem + item].line;
}

int IniFile::GetSectionLine(std::size_t section) const {
  if (section >= sections_.size()) return 0;
  return sections_[section].line;
}

std::vector<IniFile::RepeatedHeader> IniFile::GetRepeatedHeaders() const {
  std::vector<RepeatedHeader> headers;
  headers.reserve(reopenings_.size());
  for (const Reopening& reopening : reopenings_) {
    headers.push_back({reopening.section, TextAt(reopening.nameOffset), reopening.line});
  }
  return headers;
}

std::size_t IniFile::FindSectionIndex(const char* name) const {
  return name != nullptr ? FindSection(name, NameHash(name)) : kNone;
}

std::size_t IniFile::FindItemIndex(std::size_t section, const char* key) const {
  if (section >= sections_.size() || key == nullptr) return kNone;
  const std::uint32_t keyHash = NameHash(key);
  const Section& record = sections_[section];
  for (std::size_t i = 0; i < record.itemCount; ++i) {
    const Item& item = items_[record.firstItem + i];
    if (item.keyHash == keyHash && EqualsIgnoreAsciiCase(TextAt(item.keyOffset), key)) return i;
  }
  return kNone;
}

const IniFile::Item* IniFile::FindItem(const char* section, const char* key) const {
  const std::size_t found = FindSectionIndex(section);
  const std::size_t item = FindItemIndex(found, key);
  return item != kNone ? &items_[sections_[found].firstItem + item] : nullptr;
}

int IniFile::ReadInteger(const char* section, const char* key, int def) const {
  const Item* item = FindItem(section, key);
  return item != nullptr ? StringToInt(TextAt(item->valueOffset)) : def;
}

float IniFile::ReadFloat(const char* section, const char* key, float def) const {
  const Item* item = FindItem(section, key);
  return item != nullptr ? StringToFloat(TextAt(item->valueOffset)) : def;
}
