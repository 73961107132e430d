// BorderVarList: a ready IVarList for a server's side of the border, so
// that a team need not write its own. Header only, C++11 and later; every
// operation behaves as Interface/IVarList.h describes (getters never fail,
// setters refuse another type, tags are not copied by Append).
//
//   BorderVarList args;
//   args.AddInt(classIndex);
//   FireClassEvent("player", "OnCreateClass", ObjectId(), ObjectId(), args);
//
// Plain storage (a vector of elements, each owning its text), not tuned for
// speed: the library's own list keeps short messages off the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Interface/IVarList.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"

// Each element carries a type word that packs a tag above a four-bit type, and each getter checks
// that type before answering. Copying a list goes through the untagged adders, so a copy keeps
// values and types but every tag becomes 0.
class BorderVarList final : public IVarList {
 public:
  BorderVarList() {}
  // Starts empty and appends every element of src (tags are not kept).
  explicit BorderVarList(const IVarList& src) { Append(src); }
  // Copies by appending element by element instead of copying the vector, so the copy's tags are
  // all 0, just as with the IVarList constructor.
  BorderVarList(const BorderVarList& src) : IVarList() { Append(src); }
  // Clears, then appends every element of src; a list assigned to itself
  // stays as it is.
  BorderVarList& operator=(const IVarList& src) {
    // The self-check comes before Clear, because clearing first would empty the source too.
    if (&src != this) {
      Clear();
      Append(src);
    }
    return *this;
  }
  BorderVarList& operator=(const BorderVarList& src) {
    // Routes to the IVarList overload so that the self-assignment check lives in one place.
    return *this = static_cast<const IVarList&>(src);
  }
  ~BorderVarList() override {}

  // Every untagged adder except AddInt64 and AddUserData goes through its tagged form with tag 0.
  // Those two have no tagged form and store the bare type.
  bool AddInt(int value) override { return AddTaggedInt(0, value); }
  bool AddInt64(std::int64_t value) override {
    Element element(VarTypeInt64);
    element.integer = value;
    return Push(element);
  }
  bool AddFloat(float value) override { return AddTaggedFloat(0, value); }
  bool AddString(const char* text) override { return AddTaggedString(0, text); }
  bool AddWideStr(const WideChar* text) override { return AddTaggedWideStr(0, text); }
  bool AddObject(const ObjectId& id) override { return AddTaggedObject(0, id); }
  bool AddUserData(const void* data, std::size_t size) override {
    Element element(VarTypeUserData);
    const char* bytes = static_cast<const char*>(data);
    // A null pointer stores an empty block whatever size says, so a later GetUserData reports size
    // 0.
    if (bytes != nullptr) element.text.assign(bytes, bytes + size);
    return Push(element);
  }
  bool AddTaggedInt(int tag, int value) override {
    Element element(Word(tag, VarTypeInt));
    element.integer = value;
    return Push(element);
  }
  bool AddTaggedFloat(int tag, float value) override {
    Element element(Word(tag, VarTypeFloat));
    element.real = value;
    return Push(element);
  }
  bool AddTaggedString(int tag, const char* text) override {
    Element element(Word(tag, VarTypeString));
    element.text = text != nullptr ? text : "";
    return Push(element);
  }
  bool AddTaggedWideStr(int tag, const WideChar* text) override {
    Element element(Word(tag, VarTypeWideStr));
    // A null text is stored as empty wide text, in the same way that AddTaggedString stores empty
    // text for a null.
    element.wide = text != nullptr ? text : u"";
    return Push(element);
  }
  bool AddTaggedObject(int tag, const ObjectId& id) override {
    Element element(Word(tag, VarTypeObject));
    element.object = id;
    return Push(element);
  }

  bool Append(const IVarList& src) override {
    // Fixed first: appending a list to itself doubles it.
    const std::size_t count = src.GetCount();
    // Each element goes through AppendOne, so any element whose type AppendOne does not know is
    // skipped, and the count added can be lower than count.
    for (std::size_t i = 0; i < count; ++i) AppendOne(src, i);
    return true;
  }
  bool AppendRange(const IVarList& src, std::size_t start, std::size_t count) override {
    const std::size_t total = src.GetCount();
    // The subtraction form avoids overflow in start + count. For example, with total 5 and start
    // 3, a count of 2 passes and a count of 3 fails. A start at or past the end fails even with
    // count 0, so an empty source always fails.
    if (start >= total || count > total - start) return false;
    for (std::size_t i = start; i < start + count; ++i) AppendOne(src, i);
    return true;
  }

  void Clear() override { elements_.clear(); }
  bool IsEmpty() const override { return elements_.empty(); }
  std::size_t GetCount() const override { return elements_.size(); }
  int GetTypeWord(std::size_t index) const override {
    // Out of range answers 0, and GetType and GetTag then both read as 0.
    return index < elements_.size() ? elements_[index].typeWord : 0;
  }
  // Only the low four bits hold the type, so a type value of 16 or more would not survive the
  // packing done by Word.
  int GetType(std::size_t index) const override { return GetTypeWord(index) & 15; }
  int GetTag(std::size_t index) const override { return (GetTypeWord(index) >> 4) & 15; }

  int GetInt(std::size_t index) const override {
    // The value is stored as a 64-bit integer and narrowed back to int. SetInt only accepts int
    // values, so the narrowing loses nothing.
    return Is(index, VarTypeInt) ? static_cast<int>(elements_[index].integer) : 0;
  }
  std::int64_t GetInt64(std::size_t index) const override {
    return Is(index, VarTypeInt64) ? elements_[index].integer : 0;
  }
  float GetFloat(std::size_t index) const override {
    return Is(index, VarTypeFloat) ? elements_[index].real : 0.0f;
  }
  const char* GetString(std::size_t index) const override {
    return Is(index, VarTypeString) ? elements_[index].text.c_str() : "";
  }
  const WideChar* GetWideStr(std::size_t index) const override {
    return Is(index, VarTypeWideStr) ? elements_[index].wide.c_str() : u"";
  }
  ObjectId GetObject(std::size_t index) const override {
    return Is(index, VarTypeObject) ? elements_[index].object : ObjectId();
  }
  // The size is written even on a miss (as 0). The pointer points into the element's own string,
  // so any later add, set or Clear may invalidate it.
  const void* GetUserData(std::size_t index, std::size_t* size) const override {
    const bool block = Is(index, VarTypeUserData);
    if (size != nullptr) *size = block ? elements_[index].text.size() : 0;
    return block ? elements_[index].text.data() : nullptr;
  }

  bool SetInt(std::size_t index, int value) override {
    // A setter changes only an element that already has that type. A wrong type or an out-of-range
    // index answers false and changes nothing, and there is no setter for Int64 or user data.
    if (!Is(index, VarTypeInt)) return false;
    elements_[index].integer = value;
    return true;
  }
  bool SetFloat(std::size_t index, float value) override {
    if (!Is(index, VarTypeFloat)) return false;
    elements_[index].real = value;
    return true;
  }
  bool SetString(std::size_t index, const char* text) override {
    if (!Is(index, VarTypeString)) return false;
    elements_[index].text = text != nullptr ? text : "";
    return true;
  }
  bool SetWideStr(std::size_t index, const WideChar* text) override {
    if (!Is(index, VarTypeWideStr)) return false;
    elements_[index].wide = text != nullptr ? text : u"";
    return true;
  }
  bool SetObject(std::size_t index, const ObjectId& id) override {
    if (!Is(index, VarTypeObject)) return false;
    elements_[index].object = id;
    return true;
  }

 private:
  struct Element {
    // integer and real start at 0 so the fields an element's type does not use still hold defined
    // values.
    explicit Element(int word) : typeWord(word), integer(0), real(0.0f) {}
    int typeWord;
    std::int64_t integer;
    float real;
    ObjectId object;
    // Holds the 8-bit text of a string element or the raw bytes of a user-data block. Which of the
    // two depends on typeWord.
    std::string text;  // 8-bit text, or the bytes of a block
    WideString wide;
  };

  // The tag is masked to four bits and placed above the type. For example, tag 3 with type t gives
  // 48 + t; tag 19 is masked to 3 and gives the same word.
  static int Word(int tag, int type) { return (tag & 15) * 16 + type; }
  bool Is(std::size_t index, int type) const {
    return index < elements_.size() && (elements_[index].typeWord & 15) == type;
  }
  // Every adder answers Push's result, so an add always answers true.
  bool Push(const Element& element) {
    elements_.push_back(element);
    return true;
  }
  // Reads each element through the source's public getters and re-adds it with the untagged
  // adders, which is why tags are dropped. Any other type is skipped silently.
  void AppendOne(const IVarList& src, std::size_t index) {
    switch (src.GetType(index)) {
      case VarTypeInt:
        AddInt(src.GetInt(index));
        break;
      case VarTypeInt64:
        AddInt64(src.GetInt64(index));
        break;
      case VarTypeFloat:
        AddFloat(src.GetFloat(index));
        break;
      case VarTypeString:
        AddString(src.GetString(index));
        break;
      case VarTypeWideStr:
        AddWideStr(src.GetWideStr(index));
        break;
      case VarTypeObject:
        AddObject(src.GetObject(index));
        break;
      case VarTypeUserData: {
        std::size_t size = 0;
        const void* data = src.GetUserData(index, &size);
        AddUserData(data, size);
        break;
      }
      default:
        break;
    }
  }

  std::vector<Element> elements_;
};
