#include "Utility/VarList.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// A byte block is stored as its length in 8 bytes, followed by the bytes.
using BlockLength = std::uint64_t;
constexpr std::size_t kBlockLengthBytes = sizeof(BlockLength);

constexpr const char kEmptyString[] = "";
constexpr const WideChar kEmptyWideStr[] = u"";

constexpr std::uint32_t kTypeMask = 15;

std::uint32_t TypeWord(int typeCode) { return static_cast<std::uint32_t>(typeCode); }

std::uint32_t TaggedTypeWord(int tag, int typeCode) {
  return (static_cast<std::uint32_t>(tag) & kTypeMask) * 16 + static_cast<std::uint32_t>(typeCode);
}

bool HasPayload(std::uint32_t typeWord) {
  switch (typeWord & kTypeMask) {
    case VarTypeString:
    case VarTypeWideStr:
    case VarTypeObject:
    case VarTypeUserData: return true;
    default: return false;
  }
}

// Callers promise valid texts; a null pointer is read as the empty text
// rather than crashing.
const char* OrEmpty(const char* text) { return text != nullptr ? text : kEmptyString; }
const WideChar* OrEmpty(const WideChar* text) { return text != nullptr ? text : kEmptyWideStr; }

}  // namespace

CVarList::CVarList()
    : elements_(inlineElements_), capacity_(kInlineElements), count_(0), poolUsed_(0) {}

// Once the delegated constructor has run the object is complete, so a failed
// Append still runs the destructor and frees what was copied so far.
CVarList::CVarList(const IVarList& src) : CVarList() { Append(src); }

CVarList::CVarList(const CVarList& src) : CVarList() { Append(src); }

CVarList& CVarList::operator=(const IVarList& src) {
  // Clearing first would empty the source of a self-assignment.
  if (&src == static_cast<const IVarList*>(this)) return *this;
  Clear();
  Append(src);
  return *this;
}

CVarList& CVarList::operator=(const CVarList& src) {
  if (&src == this) return *this;
  return *this = static_cast<const IVarList&>(src);
}

CVarList::~CVarList() {
  ReleasePayloads();
  if (capacity_ > kInlineElements) delete[] elements_;
}

const CVarList::Element* CVarList::Find(std::size_t index, int typeCode) const {
  if (index >= count_) return nullptr;
  const Element& element = elements_[index];
  if ((element.typeWord & kTypeMask) != static_cast<std::uint32_t>(typeCode)) return nullptr;
  return &element;
}

CVarList::Element* CVarList::Find(std::size_t index, int typeCode) {
  return const_cast<Element*>(static_cast<const CVarList*>(this)->Find(index, typeCode));
}

// Kept out of line: the adders test for room themselves, so their common
// path stays a short leaf function without the registers growth needs.
__attribute__((noinline)) void CVarList::Reserve() {
  if (count_ < capacity_) return;
  // A capacity whose doubled byte size cannot be represented is a request
  // for more memory than exists.
  if (capacity_ > std::numeric_limits<std::size_t>::max() / 2 / sizeof(Element)) {
    throw std::bad_alloc();
  }
  const std::size_t grown = capacity_ * 2;
  Element* elements = new Element[grown];
  std::memcpy(elements, elements_, count_ * sizeof(Element));
  if (capacity_ > kInlineElements) delete[] elements_;
  elements_ = elements;
  capacity_ = grown;
}

void CVarList::Push(std::uint32_t typeWord, const Element& value) {
  Element& element = elements_[count_];
  element = value;
  element.typeWord = typeWord;
  ++count_;
}

unsigned char* CVarList::PlacePayload(std::size_t bytes, bool wide) {
  const bool aligned = !wide || poolUsed_ % alignof(WideChar) == 0;
  if (aligned && bytes <= kPoolBytes - poolUsed_) {
    unsigned char* place = pool_ + poolUsed_;
    poolUsed_ += bytes;
    return place;
  }
  return static_cast<unsigned char*>(::operator new(bytes));
}

unsigned char* CVarList::CopyString(const char* text) {
  const std::size_t bytes = std::strlen(text) + 1;
  unsigned char* copy = PlacePayload(bytes, false);
  std::memcpy(copy, text, bytes);
  return copy;
}

unsigned char* CVarList::CopyWideStr(const WideChar* text) {
  const std::size_t bytes = (std::char_traits<WideChar>::length(text) + 1) * sizeof(WideChar);
  unsigned char* copy = PlacePayload(bytes, true);
  std::memcpy(copy, text, bytes);
  return copy;
}

unsigned char* CVarList::CopyObject(const ObjectId& id) {
  unsigned char* copy = PlacePayload(sizeof(ObjectId), false);
  std::memcpy(copy, &id, sizeof(ObjectId));
  return copy;
}

bool CVarList::InPool(const unsigned char* address) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  const auto begin = reinterpret_cast<std::uintptr_t>(pool_);
  return at >= begin && at < begin + kPoolBytes;
}

void CVarList::ReleasePayload(const Element& element) {
  if (HasPayload(element.typeWord) && !InPool(element.payload)) ::operator delete(element.payload);
}

void CVarList::ReleasePayloads() {
  for (std::size_t i = 0; i < count_; ++i) ReleasePayload(elements_[i]);
}

bool CVarList::AddInt(int value) { return AddTaggedInt(0, value); }

bool CVarList::AddInt64(std::int64_t value) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.int64Value = value;
  Push(TypeWord(VarTypeInt64), element);
  return true;
}

bool CVarList::AddFloat(float value) { return AddTaggedFloat(0, value); }
bool CVarList::AddString(const char* text) { return AddTaggedString(0, text); }
bool CVarList::AddWideStr(const WideChar* text) { return AddTaggedWideStr(0, text); }
bool CVarList::AddObject(const ObjectId& id) { return AddTaggedObject(0, id); }

bool CVarList::AddUserData(const void* data, std::size_t size) {
  // A null block cannot be read; it is stored as an empty one.
  if (data == nullptr) size = 0;
  if (size > std::numeric_limits<std::size_t>::max() - kBlockLengthBytes) throw std::bad_alloc();
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.payload = PlacePayload(kBlockLengthBytes + size, false);
  const BlockLength length = size;
  std::memcpy(element.payload, &length, kBlockLengthBytes);
  if (size > 0) std::memcpy(element.payload + kBlockLengthBytes, data, size);
  Push(TypeWord(VarTypeUserData), element);
  return true;
}

bool CVarList::AddTaggedInt(int tag, int value) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.intValue = value;
  Push(TaggedTypeWord(tag, VarTypeInt), element);
  return true;
}

bool CVarList::AddTaggedFloat(int tag, float value) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.floatValue = value;
  Push(TaggedTypeWord(tag, VarTypeFloat), element);
  return true;
}

bool CVarList::AddTaggedString(int tag, const char* text) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.payload = CopyString(OrEmpty(text));
  Push(TaggedTypeWord(tag, VarTypeString), element);
  return true;
}

bool CVarList::AddTaggedWideStr(int tag, const WideChar* text) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.payload = CopyWideStr(OrEmpty(text));
  Push(TaggedTypeWord(tag, VarTypeWideStr), element);
  return true;
}

bool CVarList::AddTaggedObject(int tag, const ObjectId& id) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.payload = CopyObject(id);
  Push(TaggedTypeWord(tag, VarTypeObject), element);
  return true;
}

bool CVarList::Append(const IVarList& src) {
  const std::size_t count = src.GetCount();
  if (count == 0) return true;
  return AppendRange(src, 0, count);
}

bool CVarList::AppendRange(const IVarList& src, std::size_t start, std::size_t count) {
  // Fixed before the first element is added, so that a list appended to
  // itself copies only what it held at the start.
  const std::size_t srcCount = src.GetCount();
  if (start >= srcCount || count > srcCount - start) return false;
  for (std::size_t i = start; i < start + count; ++i) {
    switch (src.GetType(i)) {
      case VarTypeInt: AddInt(src.GetInt(i)); break;
      case VarTypeFloat: AddFloat(src.GetFloat(i)); break;
      case VarTypeInt64: AddInt64(src.GetInt64(i)); break;
      case VarTypeString: AddString(src.GetString(i)); break;
      case VarTypeWideStr: AddWideStr(src.GetWideStr(i)); break;
      case VarTypeObject: AddObject(src.GetObject(i)); break;
      case VarTypeUserData: {
        std::size_t size = 0;
        const void* data = src.GetUserData(i, &size);
        AddUserData(data, size);
        break;
      }
      default:
        // Codes a list never stores (none, bool, unknown) are skipped.
        break;
    }
  }
  return true;
}

void CVarList::Clear() {
  ReleasePayloads();
  count_ = 0;
  poolUsed_ = 0;
}

bool CVarList::IsEmpty() const { return count_ == 0; }

std::size_t CVarList::GetCount() const { return count_; }

int CVarList::GetTypeWord(std::size_t index) const {
  if (index >= count_) return VarTypeNone;
  return static_cast<int>(elements_[index].typeWord);
}

int CVarList::GetType(std::size_t index) const {
  return static_cast<int>(static_cast<std::uint32_t>(GetTypeWord(index)) & kTypeMask);
}

int CVarList::GetTag(std::size_t index) const {
  return static_cast<int>((static_cast<std::uint32_t>(GetTypeWord(index)) >> 4) & kTypeMask);
}

int CVarList::GetInt(std::size_t index) const {
  const Element* element = Find(index, VarTypeInt);
  return element != nullptr ? element->intValue : 0;
}

std::int64_t CVarList::GetInt64(std::size_t index) const {
  const Element* element = Find(index, VarTypeInt64);
  return element != nullptr ? element->int64Value : 0;
}

float CVarList::GetFloat(std::size_t index) const {
  const Element* element = Find(index, VarTypeFloat);
  return element != nullptr ? element->floatValue : 0.0f;
}

const char* CVarList::GetString(std::size_t index) const {
  const Element* element = Find(index, VarTypeString);
  return element != nullptr ? reinterpret_cast<const char*>(element->payload) : kEmptyString;
}

const WideChar* CVarList::GetWideStr(std::size_t index) const {
  const Element* element = Find(index, VarTypeWideStr);
  return element != nullptr ? reinterpret_cast<const WideChar*>(element->payload) : kEmptyWideStr;
}

ObjectId CVarList::GetObject(std::size_t index) const {
  ObjectId id;
  // Pool copies are packed without alignment: read them bytewise.
  if (const Element* element = Find(index, VarTypeObject)) {
    std::memcpy(&id, element->payload, sizeof(ObjectId));
  }
  return id;
}

const void* CVarList::GetUserData(std::size_t index, std::size_t* size) const {
  const Element* element = Find(index, VarTypeUserData);
  BlockLength length = 0;
  if (element != nullptr) std::memcpy(&length, element->payload, kBlockLengthBytes);
  if (size != nullptr) *size = static_cast<std::size_t>(length);
  return element != nullptr ? element->payload + kBlockLengthBytes : nullptr;
}

bool CVarList::SetInt(std::size_t index, int value) {
  Element* element = Find(index, VarTypeInt);
  if (element == nullptr) return false;
  element->intValue = value;
  return true;
}

bool CVarList::SetFloat(std::size_t index, float value) {
  Element* element = Find(index, VarTypeFloat);
  if (element == nullptr) return false;
  element->floatValue = value;
  return true;
}

// The new copy is made before the old one is freed, so that a text taken
// from this very element (or a failed allocation) leaves nothing dangling.
// Pool bytes of the old copy stay used until Clear.
bool CVarList::SetString(std::size_t index, const char* text) {
  Element* element = Find(index, VarTypeString);
  if (element == nullptr) return false;
  unsigned char* copy = CopyString(OrEmpty(text));
  ReleasePayload(*element);
  element->payload = copy;
  return true;
}

bool CVarList::SetWideStr(std::size_t index, const WideChar* text) {
  Element* element = Find(index, VarTypeWideStr);
  if (element == nullptr) return false;
  unsigned char* copy = CopyWideStr(OrEmpty(text));
  ReleasePayload(*element);
  element->payload = copy;
  return true;
}

bool CVarList::SetObject(std::size_t index, const ObjectId& id) {
  Element* element = Find(index, VarTypeObject);
  if (element == nullptr) return false;
  std::memcpy(element->payload, &id, sizeof(ObjectId));
  return true;
}

CResultName::CResultName() : text_(inline_), capacity_(kInlineChars) { inline_[0] = 0; }

CResultName::~CResultName() {
  if (text_ != inline_) delete[] text_;
}

void CResultName::SetResultName(const WideChar* text) {
  text = OrEmpty(text);
  const std::size_t length = std::char_traits<WideChar>::length(text);
  if (length < capacity_) {
    // memmove: the text may be this holder's own.
    std::memmove(text_, text, (length + 1) * sizeof(WideChar));
    return;
  }
  if (length > std::numeric_limits<std::size_t>::max() / 2 / sizeof(WideChar) - 1) {
    throw std::bad_alloc();
  }
  const std::size_t capacity = 2 * (length + 1);
  auto* block = new WideChar[capacity];
  std::memcpy(block, text, (length + 1) * sizeof(WideChar));
  if (text_ != inline_) delete[] text_;
  text_ = block;
  capacity_ = capacity;
}

const WideChar* CResultName::GetResultName() const { return text_; }
