/*
 * Builds HostValue, the host's tagged value, and converts it to and from the library's IVarList.
 * Each factory sets the type tag and the one field that holds the value. AppendToList and
 * ValueFromList map those tags onto the list's typed Add and Get calls.
 */
#include "Host/HostValue.h"

#include <utility>

// Int and Int64 share the integer field; only the type tag tells them apart, and AppendToList uses
// it to choose AddInt or AddInt64.
HostValue HostValue::Int(int value) {
  HostValue result;
  result.type = VarTypeInt;
  result.integer = value;
  return result;
}

HostValue HostValue::Int64(std::int64_t value) {
  HostValue result;
  result.type = VarTypeInt64;
  result.integer = value;
  return result;
}

HostValue HostValue::Float(float value) {
  HostValue result;
  result.type = VarTypeFloat;
  result.real = value;
  return result;
}

HostValue HostValue::String(std::string value) {
  HostValue result;
  result.type = VarTypeString;
  result.text = std::move(value);
  return result;
}

HostValue HostValue::Wide(WideString value) {
  HostValue result;
  result.type = VarTypeWideStr;
  result.wide = std::move(value);
  return result;
}

HostValue HostValue::Object(const ObjectId& value) {
  HostValue result;
  result.type = VarTypeObject;
  result.object = value;
  return result;
}

bool IsDeclarableType(int type) { return type >= VarTypeBool && type <= VarTypeInt64; }

// Only the type is set; every other field keeps what a default-constructed HostValue holds.
HostValue DefaultValue(int type) {
  HostValue result;
  result.type = type;
  return result;
}

// Bool and Int both go through AddInt, narrowing the stored integer with static_cast. A type
// without a case, such as user data, appends nothing, so the list then holds fewer entries than
// the values passed.
void AppendToList(IVarList& list, const HostValue& value) {
  switch (value.type) {
    case VarTypeBool:
    case VarTypeInt:
      list.AddInt(static_cast<int>(value.integer));
      break;
    case VarTypeInt64:
      list.AddInt64(value.integer);
      break;
    case VarTypeFloat:
      list.AddFloat(value.real);
      break;
    case VarTypeString:
      list.AddString(value.text.c_str());
      break;
    case VarTypeWideStr:
      list.AddWideStr(value.wide.c_str());
      break;
    case VarTypeObject:
      list.AddObject(value.object);
      break;
    default:
      break;
  }
}

// A null string from the list becomes an empty one. User data keeps only its type, because no
// payload is copied. Any other unlisted type yields a default HostValue.
HostValue ValueFromList(const IVarList& list, std::size_t index) {
  switch (list.GetType(index)) {
    case VarTypeInt:
      return HostValue::Int(list.GetInt(index));
    case VarTypeInt64:
      return HostValue::Int64(list.GetInt64(index));
    case VarTypeFloat:
      return HostValue::Float(list.GetFloat(index));
    case VarTypeString: {
      const char* text = list.GetString(index);
      return HostValue::String(text != nullptr ? text : "");
    }
    case VarTypeWideStr: {
      const WideChar* text = list.GetWideStr(index);
      return HostValue::Wide(text != nullptr ? text : u"");
    }
    case VarTypeObject:
      return HostValue::Object(list.GetObject(index));
    case VarTypeUserData: {
      HostValue result;
      result.type = VarTypeUserData;
      return result;
    }
    default:
      return HostValue();
  }
}
