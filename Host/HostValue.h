// HostValue: one typed value of the reference host: a property, a record
// cell, a runtime data value, or a value written in a scenario. Type codes are
// those of VarType (Interface/IVarList.h).
#pragma once

#include <cstdint>
#include <string>

#include "Interface/IVarList.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"

struct HostValue {
  int type = VarTypeNone;
  std::int64_t integer = 0;  // VarTypeBool, VarTypeInt and VarTypeInt64
  float real = 0.0f;         // VarTypeFloat
  std::string text;          // VarTypeString, in the system code page
  WideString wide;           // VarTypeWideStr
  ObjectId object;           // VarTypeObject

  static HostValue Int(int value);
  static HostValue Int64(std::int64_t value);
  static HostValue Float(float value);
  static HostValue String(std::string value);
  static HostValue Wide(WideString value);
  static HostValue Object(const ObjectId& value);
};

// The type codes a class member or a data value may have: 1 to 8. 0 (what a
// class file gives for an unknown type name) is refused.
bool IsDeclarableType(int type);
// The value a member of that type has before anything is written: 0, 0.0,
// "", u"" or the null id.
HostValue DefaultValue(int type);
// Appends value to list with the adder of its type; values of other types
// (bool, byte block) are appended as ints or not at all.
void AppendToList(IVarList& list, const HostValue& value);
// The element index of list as a value (type 0 when index is out of range).
HostValue ValueFromList(const IVarList& list, std::size_t index);
