// CVarList: the library's IVarList, a small-buffer list. The first 8
// elements and the first 64 bytes of string, wide-string, object-id and
// byte-block payload live inside the object, so a message id with a few
// arguments never touches the heap. CResultName: the library's IResultName.
//
//   CVarList message;
//   message.AddInt(80011);
//   message.AddInt(itemConfig);
//   message.AddInt(remainingSeconds);
//   kernel->SendCustom(player, player, message);
//
// The common paths (construction, the adders while the element array and
// the pool have room, the getters, destruction) are defined here, so that a
// caller that holds a CVarList, not just an IVarList, gets them inlined: the
// class is final, its calls need no virtual dispatch. Growth and heap
// payloads stay out of line in VarList.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Interface/IResultName.h"
#include "Interface/IVarList.h"

class CVarList final : public IVarList {
 public:
  static constexpr std::size_t kInlineElements = 8;
  static constexpr std::size_t kPoolBytes = 64;

  CVarList() : elements_(inlineElements_), capacity_(kInlineElements), count_(0), poolUsed_(0) {}
  // Starts empty and appends every element of src (tags are not kept).
  explicit CVarList(const IVarList& src);
  CVarList(const CVarList& src);
  // Clears, then appends every element of src.
  CVarList& operator=(const IVarList& src);
  CVarList& operator=(const CVarList& src);
  ~CVarList() override {
    ReleasePayloads();
    if (capacity_ > kInlineElements) FreeElements();
  }

  bool AddInt(int value) override { return AddTaggedInt(0, value); }
  bool AddInt64(std::int64_t value) override {
    if (count_ >= capacity_) Reserve();
    Element element{};
    element.int64Value = value;
    Push(VarTypeInt64, element);
    return true;
  }
  bool AddFloat(float value) override { return AddTaggedFloat(0, value); }
  bool AddString(const char* text) override { return AddTaggedString(0, text); }
  bool AddWideStr(const WideChar* text) override { return AddTaggedWideStr(0, text); }
  bool AddObject(const ObjectId& id) override { return AddTaggedObject(0, id); }
  bool AddUserData(const void* data, std::size_t size) override;
  bool AddTaggedInt(int tag, int value) override {
    if (count_ >= capacity_) Reserve();
    // The whole element is written, the unused half of the value cell as 0:
    // writing only the two 4-byte fields made the 8-element message take
    // twice as long (partial stores), for 2 instructions fewer.
    Element element{};
    element.intValue = value;
    Push(TaggedTypeWord(tag, VarTypeInt), element);
    return true;
  }
  bool AddTaggedFloat(int tag, float value) override {
    if (count_ >= capacity_) Reserve();
    Element element{};
    element.floatValue = value;
    Push(TaggedTypeWord(tag, VarTypeFloat), element);
    return true;
  }
  bool AddTaggedString(int tag, const char* text) override {
    text = OrEmpty(text);
    const std::size_t bytes = std::strlen(text) + 1;
    const std::size_t count = count_;
    const std::size_t used = poolUsed_;
    // The common case, room in the array and in the pool, in one test.
    if (count < capacity_ && bytes <= kPoolBytes - used) {
      Element& element = elements_[count];
      element.typeWord = TaggedTypeWord(tag, VarTypeString);
      element.payload = pool_ + used;
      count_ = count + 1;
      poolUsed_ = used + bytes;
      std::memcpy(element.payload, text, bytes);
      return true;
    }
    return AddStringElsewhere(tag, text, bytes);
  }
  bool AddTaggedWideStr(int tag, const WideChar* text) override {
    if (count_ >= capacity_) Reserve();
    Element element{};
    element.payload = CopyWideStr(text);
    Push(TaggedTypeWord(tag, VarTypeWideStr), element);
    return true;
  }
  bool AddTaggedObject(int tag, const ObjectId& id) override {
    if (count_ >= capacity_) Reserve();
    Element element{};
    element.payload = PlacePayload(sizeof(ObjectId), false);
    std::memcpy(element.payload, &id, sizeof(ObjectId));
    Push(TaggedTypeWord(tag, VarTypeObject), element);
    return true;
  }
  bool Append(const IVarList& src) override;
  bool AppendRange(const IVarList& src, std::size_t start, std::size_t count) override;
  void Clear() override {
    ReleasePayloads();
    count_ = 0;
    poolUsed_ = 0;
  }
  bool IsEmpty() const override { return count_ == 0; }
  std::size_t GetCount() const override { return count_; }
  int GetTypeWord(std::size_t index) const override {
    if (index >= count_) return VarTypeNone;
    return static_cast<int>(elements_[index].typeWord);
  }
  int GetType(std::size_t index) const override {
    return static_cast<int>(static_cast<std::uint32_t>(GetTypeWord(index)) & kTypeMask);
  }
  int GetTag(std::size_t index) const override {
    return static_cast<int>((static_cast<std::uint32_t>(GetTypeWord(index)) >> 4) & kTypeMask);
  }
  int GetInt(std::size_t index) const override {
    const Element* element = Find(index, VarTypeInt);
    return element != nullptr ? element->intValue : 0;
  }
  std::int64_t GetInt64(std::size_t index) const override {
    const Element* element = Find(index, VarTypeInt64);
    return element != nullptr ? element->int64Value : 0;
  }
  float GetFloat(std::size_t index) const override {
    const Element* element = Find(index, VarTypeFloat);
    return element != nullptr ? element->floatValue : 0.0f;
  }
  const char* GetString(std::size_t index) const override {
    const Element* element = Find(index, VarTypeString);
    return element != nullptr ? reinterpret_cast<const char*>(element->payload) : kEmptyString;
  }
  const WideChar* GetWideStr(std::size_t index) const override {
    const Element* element = Find(index, VarTypeWideStr);
    return element != nullptr ? reinterpret_cast<const WideChar*>(element->payload)
                              : kEmptyWideStr;
  }
  ObjectId GetObject(std::size_t index) const override {
    ObjectId id;
    // Pool copies are packed without alignment: read them bytewise.
    if (const Element* element = Find(index, VarTypeObject)) {
      std::memcpy(&id, element->payload, sizeof(ObjectId));
    }
    return id;
  }
  const void* GetUserData(std::size_t index, std::size_t* size) const override;
  bool SetInt(std::size_t index, int value) override {
    Element* element = Find(index, VarTypeInt);
    if (element == nullptr) return false;
    element->intValue = value;
    return true;
  }
  bool SetFloat(std::size_t index, float value) override {
    Element* element = Find(index, VarTypeFloat);
    if (element == nullptr) return false;
    element->floatValue = value;
    return true;
  }
  bool SetString(std::size_t index, const char* text) override;
  bool SetWideStr(std::size_t index, const WideChar* text) override;
  bool SetObject(std::size_t index, const ObjectId& id) override;

  // Capacity of the element array (8, 16, 32, ...); for tests and benchmarks.
  std::size_t GetCapacity() const { return capacity_; }
  // Pool bytes in use; for tests and benchmarks.
  std::size_t GetPoolUsed() const { return poolUsed_; }

 private:
  static constexpr std::uint32_t kTypeMask = 15;
  static constexpr char kEmptyString[] = "";
  static constexpr WideChar kEmptyWideStr[] = u"";

  struct Element {
    std::uint32_t typeWord;
    union {
      int intValue;
      float floatValue;
      std::int64_t int64Value;
      unsigned char* payload;  // string, wide string, ObjectId or byte block
    };
  };

  static std::uint32_t TaggedTypeWord(int tag, int typeCode) {
    return (static_cast<std::uint32_t>(tag) & kTypeMask) * 16 +
           static_cast<std::uint32_t>(typeCode);
  }
  static bool HasPayload(std::uint32_t typeWord) {
    const std::uint32_t typeCode = typeWord & kTypeMask;
    return typeCode >= VarTypeString && typeCode <= VarTypeUserData;
  }
  // Callers promise valid texts; a null pointer is read as the empty text
  // rather than crashing.
  static const char* OrEmpty(const char* text) { return text != nullptr ? text : kEmptyString; }
  static const WideChar* OrEmpty(const WideChar* text) {
    return text != nullptr ? text : kEmptyWideStr;
  }

  // The element of that index when it exists and holds that type code; else
  // null.
  const Element* Find(std::size_t index, int typeCode) const {
    if (index >= count_) return nullptr;
    const Element& element = elements_[index];
    if ((element.typeWord & kTypeMask) != static_cast<std::uint32_t>(typeCode)) return nullptr;
    return &element;
  }
  Element* Find(std::size_t index, int typeCode) {
    return const_cast<Element*>(static_cast<const CVarList*>(this)->Find(index, typeCode));
  }
  // Makes room for one more element (doubling the array when full); a
  // failure leaves the list as it was. Adders call it before they place a
  // payload, so that a failed growth wastes no payload.
  void Reserve();
  void FreeElements();
  // Appends an element with that type word and the value cell of value.
  // REQUIRES: Reserve() has made room.
  void Push(std::uint32_t typeWord, const Element& value) {
    Element& element = elements_[count_];
    element = value;
    element.typeWord = typeWord;
    ++count_;
  }
  // Storage for a payload of that many bytes: the next pool bytes when they
  // fit, else a heap block of exactly that size. A wide string is kept on
  // the heap when its pool offset would be odd, so that it is always read
  // through a correctly aligned pointer.
  unsigned char* PlacePayload(std::size_t bytes, bool wide) {
    const bool aligned = !wide || poolUsed_ % alignof(WideChar) == 0;
    if (aligned && bytes <= kPoolBytes - poolUsed_) {
      unsigned char* place = pool_ + poolUsed_;
      poolUsed_ += bytes;
      return place;
    }
    return AllocatePayload(bytes);
  }
  static unsigned char* AllocatePayload(std::size_t bytes);
  // AddTaggedString when the array is full or the text does not fit the
  // pool. REQUIRES: text is not null, bytes is its length with the NUL.
  bool AddStringElsewhere(int tag, const char* text, std::size_t bytes);
  unsigned char* CopyString(const char* text) {
    text = OrEmpty(text);
    const std::size_t bytes = std::strlen(text) + 1;
    unsigned char* copy = PlacePayload(bytes, false);
    std::memcpy(copy, text, bytes);
    return copy;
  }
  unsigned char* CopyWideStr(const WideChar* text) {
    text = OrEmpty(text);
    const std::size_t bytes = (std::char_traits<WideChar>::length(text) + 1) * sizeof(WideChar);
    unsigned char* copy = PlacePayload(bytes, true);
    std::memcpy(copy, text, bytes);
    return copy;
  }
  bool InPool(const unsigned char* address) const {
    // One unsigned comparison: an address below the pool wraps to a large
    // distance.
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(pool_) <
           kPoolBytes;
  }
  // Frees the payload copy of element when it lies on the heap.
  void ReleasePayload(const Element& element) {
    if (HasPayload(element.typeWord) && !InPool(element.payload)) FreePayload(element.payload);
  }
  static void FreePayload(unsigned char* payload);
  void ReleasePayloads() {
    // Walked by pointer between fixed ends: freeing a payload cannot move
    // the array, and the compiler need not read the fields again after each
    // possible call.
    const Element* const end = elements_ + count_;
    for (const Element* element = elements_; element != end; ++element) ReleasePayload(*element);
  }

  Element inlineElements_[kInlineElements];
  // Aligned like an element so that an even pool offset is an aligned
  // address for a wide character.
  alignas(8) unsigned char pool_[kPoolBytes];
  Element* elements_;
  std::size_t capacity_;
  std::size_t count_;
  std::size_t poolUsed_;
};

class CResultName final : public IResultName {
 public:
  static constexpr std::size_t kInlineChars = 128;

  CResultName();
  CResultName(const CResultName&) = delete;
  CResultName& operator=(const CResultName&) = delete;
  ~CResultName() override;

  void SetResultName(const WideChar* text) override;
  const WideChar* GetResultName() const override;

 private:
  WideChar inline_[kInlineChars];
  WideChar* text_;        // inline_ or a heap block
  std::size_t capacity_;  // in characters, NUL included
};
