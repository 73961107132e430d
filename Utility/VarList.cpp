#include "Utility/VarList.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// A byte block is stored as its length in 8 bytes, followed by the bytes.
using BlockLength = std::uint64_t;
constexpr std::size_t kBlockLengthBytes = sizeof(BlockLength);

}  // namespace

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

// Kept out of line: the inline adders test for room themselves and call it
// only to grow, so that what a caller inlines stays short.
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
  if (capacity_ > kInlineElements) FreeElements();
  elements_ = elements;
  capacity_ = grown;
}

void CVarList::FreeElements() { delete[] elements_; }

unsigned char* CVarList::AllocatePayload(std::size_t bytes) {
  return static_cast<unsigned char*>(::operator new(bytes));
}

void CVarList::FreePayload(unsigned char* payload) { ::operator delete(payload); }

bool CVarList::AddStringElsewhere(int tag, const char* text, std::size_t bytes) {
  if (count_ >= capacity_) Reserve();
  Element element{};
  element.payload = PlacePayload(bytes, false);
  std::memcpy(element.payload, text, bytes);
  Push(TaggedTypeWord(tag, VarTypeString), element);
  return true;
}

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
  Push(VarTypeUserData, element);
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

const void* CVarList::GetUserData(std::size_t index, std::size_t* size) const {
  const Element* element = Find(index, VarTypeUserData);
  BlockLength length = 0;
  if (element != nullptr) std::memcpy(&length, element->payload, kBlockLengthBytes);
  if (size != nullptr) *size = static_cast<std::size_t>(length);
  return element != nullptr ? element->payload + kBlockLengthBytes : nullptr;
}

// The new copy is made before the old one is freed, so that a text taken
// from this very element (or a failed allocation) leaves nothing dangling.
// Pool bytes of the old copy stay used until Clear.
bool CVarList::SetString(std::size_t index, const char* text) {
  Element* element = Find(index, VarTypeString);
  if (element == nullptr) return false;
  unsigned char* copy = CopyString(text);
  ReleasePayload(*element);
  element->payload = copy;
  return true;
}

bool CVarList::SetWideStr(std::size_t index, const WideChar* text) {
  Element* element = Find(index, VarTypeWideStr);
  if (element == nullptr) return false;
  unsigned char* copy = CopyWideStr(text);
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

namespace {

// Callers promise a valid text; a null pointer is read as the empty text.
const WideChar* OrEmptyName(const WideChar* text) { return text != nullptr ? text : u""; }

}  // namespace

CResultName::CResultName() : text_(inline_), capacity_(kInlineChars) { inline_[0] = 0; }

CResultName::~CResultName() {
  if (text_ != inline_) delete[] text_;
}

void CResultName::SetResultName(const WideChar* text) {
  text = OrEmptyName(text);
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
