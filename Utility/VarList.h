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
#pragma once

#include <cstddef>
#include <cstdint>

#include "Interface/IResultName.h"
#include "Interface/IVarList.h"

class CVarList final : public IVarList {
 public:
  static constexpr std::size_t kInlineElements = 8;
  static constexpr std::size_t kPoolBytes = 64;

  CVarList();
  // Starts empty and appends every element of src (tags are not kept).
  explicit CVarList(const IVarList& src);
  CVarList(const CVarList& src);
  // Clears, then appends every element of src.
  CVarList& operator=(const IVarList& src);
  CVarList& operator=(const CVarList& src);
  ~CVarList() override;

  bool AddInt(int value) override;
  bool AddInt64(std::int64_t value) override;
  bool AddFloat(float value) override;
  bool AddString(const char* text) override;
  bool AddWideStr(const WideChar* text) override;
  bool AddObject(const ObjectId& id) override;
  bool AddUserData(const void* data, std::size_t size) override;
  bool AddTaggedInt(int tag, int value) override;
  bool AddTaggedFloat(int tag, float value) override;
  bool AddTaggedString(int tag, const char* text) override;
  bool AddTaggedWideStr(int tag, const WideChar* text) override;
  bool AddTaggedObject(int tag, const ObjectId& id) override;
  bool Append(const IVarList& src) override;
  bool AppendRange(const IVarList& src, std::size_t start, std::size_t count) override;
  void Clear() override;
  bool IsEmpty() const override;
  std::size_t GetCount() const override;
  int GetTypeWord(std::size_t index) const override;
  int GetType(std::size_t index) const override;
  int GetTag(std::size_t index) const override;
  int GetInt(std::size_t index) const override;
  std::int64_t GetInt64(std::size_t index) const override;
  float GetFloat(std::size_t index) const override;
  const char* GetString(std::size_t index) const override;
  const WideChar* GetWideStr(std::size_t index) const override;
  ObjectId GetObject(std::size_t index) const override;
  const void* GetUserData(std::size_t index, std::size_t* size) const override;
  bool SetInt(std::size_t index, int value) override;
  bool SetFloat(std::size_t index, float value) override;
  bool SetString(std::size_t index, const char* text) override;
  bool SetWideStr(std::size_t index, const WideChar* text) override;
  bool SetObject(std::size_t index, const ObjectId& id) override;

  // Capacity of the element array (8, 16, 32, ...); for tests and benchmarks.
  std::size_t GetCapacity() const { return capacity_; }
  // Pool bytes in use; for tests and benchmarks.
  std::size_t GetPoolUsed() const { return poolUsed_; }

 private:
  struct Element {
    std::uint32_t typeWord;
    union {
      int intValue;
      float floatValue;
      std::int64_t int64Value;
      unsigned char* payload;  // string, wide string, ObjectId or byte block
    };
  };

  // The element of that index when it exists and holds that type code; else
  // null.
  const Element* Find(std::size_t index, int typeCode) const;
  Element* Find(std::size_t index, int typeCode);
  // Makes room for one more element (doubling the array when full); a
  // failure leaves the list as it was. Adders call it before they place a
  // payload, so that a failed growth wastes no payload.
  void Reserve();
  // Appends an element with that type word and the value cell of value.
  // REQUIRES: Reserve() has made room.
  void Push(std::uint32_t typeWord, const Element& value);
  // Storage for a payload of that many bytes: the next pool bytes when they
  // fit, else a heap block of exactly that size. A wide string is kept on
  // the heap when its pool offset would be odd, so that it is always read
  // through a correctly aligned pointer.
  unsigned char* PlacePayload(std::size_t bytes, bool wide);
  unsigned char* CopyString(const char* text);
  unsigned char* CopyWideStr(const WideChar* text);
  unsigned char* CopyObject(const ObjectId& id);
  bool InPool(const unsigned char* address) const;
  // Frees the payload copy of element when it lies on the heap.
  void ReleasePayload(const Element& element);
  void ReleasePayloads();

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
