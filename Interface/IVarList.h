// IVarList: the ordered list of typed values that crosses the border between
// the host and the library in both directions (callback arguments, message
// and query arguments, query results). The slot order of the operations, the
// type codes and the getter answers at the edges are part of the contract.
//
//   CVarList args;                 // Utility/VarList.h
//   args.AddInt(80011);
//   args.AddInt(5001);
//   kernel->SendCustom(player, player, args);
#pragma once

#include <cstddef>
#include <cstdint>

#include "ObjectId.h"
#include "WideText.h"

// Type codes: the low four bits of an element's type word. The host's
// property and record types use the same numbers.
enum VarType : int {
  VarTypeNone = 0,      // answer of type queries for an index out of range
  VarTypeBool = 1,      // reserved; never produced by a list
  VarTypeInt = 2,
  VarTypeFloat = 3,
  VarTypeString = 4,    // NUL-terminated 8-bit text in the system code page
  VarTypeWideStr = 5,   // NUL-terminated UTF-16 text
  VarTypeObject = 6,
  VarTypeUserData = 7,  // opaque byte block
  VarTypeInt64 = 8,
};

// Getters never fail: an index out of range or an element of another type
// answers 0, 0.0, "", u"", the null ObjectId, or null with size 0. Setters
// answer false and change nothing in those cases. Adders take valid
// NUL-terminated texts (never null) and fail only by running out of memory.
class IVarList {
 public:
  virtual ~IVarList() = default;

  virtual bool AddInt(int value) = 0;
  virtual bool AddInt64(std::int64_t value) = 0;
  virtual bool AddFloat(float value) = 0;
  virtual bool AddString(const char* text) = 0;
  virtual bool AddWideStr(const WideChar* text) = 0;
  virtual bool AddObject(const ObjectId& id) = 0;
  virtual bool AddUserData(const void* data, std::size_t size) = 0;
  // Tagged adders: the type word is (tag & 15) * 16 + type code.
  virtual bool AddTaggedInt(int tag, int value) = 0;
  virtual bool AddTaggedFloat(int tag, float value) = 0;
  virtual bool AddTaggedString(int tag, const char* text) = 0;
  virtual bool AddTaggedWideStr(int tag, const WideChar* text) = 0;
  virtual bool AddTaggedObject(int tag, const ObjectId& id) = 0;

  // Appends every element of src through src's interface; tags are not
  // carried over. Appending a list to itself doubles it.
  virtual bool Append(const IVarList& src) = 0;
  // Appends src elements start .. start + count - 1; false and nothing
  // appended when start >= src count or start + count > src count.
  virtual bool AppendRange(const IVarList& src, std::size_t start, std::size_t count) = 0;

  virtual void Clear() = 0;
  virtual bool IsEmpty() const = 0;
  virtual std::size_t GetCount() const = 0;
  virtual int GetTypeWord(std::size_t index) const = 0;
  virtual int GetType(std::size_t index) const = 0;
  virtual int GetTag(std::size_t index) const = 0;

  virtual int GetInt(std::size_t index) const = 0;
  virtual std::int64_t GetInt64(std::size_t index) const = 0;
  virtual float GetFloat(std::size_t index) const = 0;
  virtual const char* GetString(std::size_t index) const = 0;
  virtual const WideChar* GetWideStr(std::size_t index) const = 0;
  virtual ObjectId GetObject(std::size_t index) const = 0;
  virtual const void* GetUserData(std::size_t index, std::size_t* size) const = 0;

  virtual bool SetInt(std::size_t index, int value) = 0;
  virtual bool SetFloat(std::size_t index, float value) = 0;
  virtual bool SetString(std::size_t index, const char* text) = 0;
  virtual bool SetWideStr(std::size_t index, const WideChar* text) = 0;
  virtual bool SetObject(std::size_t index, const ObjectId& id) = 0;
};
