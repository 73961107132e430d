// CVarList driven by a sequence of operations decoded from the input, checked
// after every operation against a plain model of the same list: every getter
// of every index (and of the indexes just past the end) must answer what the
// model says. Two lists take part, so that Append, AppendRange, copying and
// assignment run between lists and from a list into itself. CResultName is
// checked the same way against a plain wide string.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/VarList.h"
#include "fuzz/FuzzCheck.h"

namespace {

// Lists stay small enough that checking every index keeps the fuzzer fast.
constexpr std::size_t kMaxModelElements = 512;
constexpr int kMaxOperations = 256;
// After an operation that adds or sets elements in place, the elements it
// touched are checked, and every index once in this many operations; an
// operation that may move storage (growth, appends, clearing, assignment,
// texts replaced) is followed by a check of every index. Checking every
// index after every operation made long inputs of full lists spend nearly
// all their time re-reading elements nothing had touched.
constexpr int kFullCheckEvery = 16;

struct ModelElement {
  std::uint32_t typeWord = 0;
  std::int32_t intValue = 0;
  std::int64_t int64Value = 0;
  float floatValue = 0.0f;
  std::string text;  // string, or the bytes of a byte block
  std::u16string wide;
  ObjectId id;

  int Type() const { return static_cast<int>(typeWord & 15u); }
};

using Model = std::vector<ModelElement>;

std::uint32_t TypeWord(int tag, int type) {
  return (static_cast<std::uint32_t>(tag) & 15u) * 16u + static_cast<std::uint32_t>(type);
}

bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  std::uint32_t aBits = 0;
  std::uint32_t bBits = 0;
  std::memcpy(&aBits, &a, sizeof a);
  std::memcpy(&bBits, &b, sizeof b);
  return aBits == bBits;
}

// A NUL-free text: the input's bytes up to the first NUL.
std::string ConsumeText(FuzzedDataProvider& input) {
  std::string text = input.ConsumeRandomLengthString(96);
  return text.substr(0, text.find('\0'));
}

std::u16string ConsumeWideText(FuzzedDataProvider& input) {
  const std::string bytes = input.ConsumeRandomLengthString(192);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

ObjectId ConsumeObject(FuzzedDataProvider& input) {
  ObjectId id;
  id.ident = input.ConsumeIntegral<std::uint32_t>();
  id.serial = input.ConsumeIntegral<std::uint32_t>();
  return id;
}

// An index near the elements (or just past them), now and then a huge one.
std::size_t ConsumeIndex(FuzzedDataProvider& input, std::size_t count) {
  if (input.ConsumeIntegralInRange(0, 15) == 0) return input.ConsumeIntegral<std::size_t>();
  return input.ConsumeIntegralInRange<std::size_t>(0, count + 2);
}

// What a copy through the interface makes of an element: the same value
// with tag 0.
ModelElement Copied(const ModelElement& element) {
  ModelElement copy = element;
  copy.typeWord = static_cast<std::uint32_t>(element.Type());
  return copy;
}

void CheckElement(const CVarList& list, const Model& model, std::size_t index) {
  const bool present = index < model.size();
  const ModelElement none;
  const ModelElement& expected = present ? model[index] : none;
  const int type = expected.Type();
  FUZZ_CHECK(static_cast<std::uint32_t>(list.GetTypeWord(index)) == expected.typeWord, "type word");
  FUZZ_CHECK(list.GetType(index) == type, "type");
  FUZZ_CHECK(static_cast<std::uint32_t>(list.GetTag(index)) == expected.typeWord >> 4, "tag");
  FUZZ_CHECK(list.GetInt(index) == (type == VarTypeInt ? expected.intValue : 0), "GetInt");
  FUZZ_CHECK(list.GetInt64(index) == (type == VarTypeInt64 ? expected.int64Value : 0),
             "GetInt64");
  FUZZ_CHECK(SameFloat(list.GetFloat(index), type == VarTypeFloat ? expected.floatValue : 0.0f),
             "GetFloat");
  // The expected texts by reference: a conditional of an element's text and
  // a temporary would copy the text on every check.
  const std::string& expectedText = type == VarTypeString ? expected.text : none.text;
  const std::u16string& expectedWide = type == VarTypeWideStr ? expected.wide : none.wide;
  const char* text = list.GetString(index);
  FUZZ_CHECK(text != nullptr, "GetString never answers null");
  FUZZ_CHECK(text == expectedText, "GetString");
  const WideChar* wide = list.GetWideStr(index);
  FUZZ_CHECK(wide != nullptr, "GetWideStr never answers null");
  FUZZ_CHECK(wide == expectedWide, "GetWideStr");
  FUZZ_CHECK(list.GetObject(index) == (type == VarTypeObject ? expected.id : ObjectId()),
             "GetObject");
  std::size_t size = 12345;
  const void* data = list.GetUserData(index, &size);
  if (type == VarTypeUserData) {
    FUZZ_CHECK(data != nullptr, "a byte block has an address, also when empty");
    FUZZ_CHECK(size == expected.text.size(), "byte block size");
    FUZZ_CHECK(size == 0 || std::memcmp(data, expected.text.data(), size) == 0, "byte block");
  } else {
    FUZZ_CHECK(data == nullptr && size == 0, "GetUserData of another type");
  }
}

// Checks the list's counts and its elements from index first on (0: all of
// them), the two indexes past the end and a huge one.
void CheckList(const CVarList& list, const Model& model, std::size_t first = 0) {
  FUZZ_CHECK(list.GetCount() == model.size(), "count");
  FUZZ_CHECK(list.IsEmpty() == model.empty(), "IsEmpty");
  const std::size_t capacity = list.GetCapacity();
  FUZZ_CHECK(capacity >= CVarList::kInlineElements && capacity >= model.size(), "capacity");
  FUZZ_CHECK((capacity & (capacity - 1)) == 0, "capacity doubles from 8");
  FUZZ_CHECK(list.GetPoolUsed() <= CVarList::kPoolBytes, "pool bytes used");
  for (std::size_t i = first; i < model.size() + 2; ++i) CheckElement(list, model, i);
  CheckElement(list, model, static_cast<std::size_t>(-1));
}

// Copies of elements source[0, count) at the end of model, where source may
// be model itself.
void AppendCopies(Model& model, const Model& source, std::size_t start, std::size_t count) {
  for (std::size_t i = start; i < start + count; ++i) model.push_back(Copied(source[i]));
}

// Applies one operation to list (whose model is model); other is the second
// list of the run. Returns the first index the operation may have changed:
// model.size() when it changed none, 0 when it may have moved storage.
std::size_t Apply(FuzzedDataProvider& input, CVarList& list, Model& model, CVarList& other,
                  Model& otherModel) {
  ModelElement element;
  const int tag = input.ConsumeIntegral<int>();
  switch (input.ConsumeIntegralInRange(0, 22)) {
    case 0:
      element.intValue = input.ConsumeIntegral<int>();
      element.typeWord = VarTypeInt;
      FUZZ_CHECK(list.AddInt(element.intValue), "AddInt");
      break;
    case 1:
      element.int64Value = input.ConsumeIntegral<std::int64_t>();
      element.typeWord = VarTypeInt64;
      FUZZ_CHECK(list.AddInt64(element.int64Value), "AddInt64");
      break;
    case 2: {
      const auto bits = input.ConsumeIntegral<std::uint32_t>();
      std::memcpy(&element.floatValue, &bits, sizeof bits);
      element.typeWord = VarTypeFloat;
      FUZZ_CHECK(list.AddFloat(element.floatValue), "AddFloat");
      break;
    }
    case 3:
      element.text = ConsumeText(input);
      element.typeWord = VarTypeString;
      FUZZ_CHECK(list.AddString(element.text.c_str()), "AddString");
      break;
    case 4:
      element.wide = ConsumeWideText(input);
      element.typeWord = VarTypeWideStr;
      FUZZ_CHECK(list.AddWideStr(element.wide.c_str()), "AddWideStr");
      break;
    case 5:
      element.id = ConsumeObject(input);
      element.typeWord = VarTypeObject;
      FUZZ_CHECK(list.AddObject(element.id), "AddObject");
      break;
    case 6: {
      element.text = input.ConsumeRandomLengthString(96);
      element.typeWord = VarTypeUserData;
      // A null block is stored as an empty one.
      const bool null = element.text.empty() && input.ConsumeBool();
      FUZZ_CHECK(list.AddUserData(null ? nullptr : element.text.data(), element.text.size()),
                 "AddUserData");
      break;
    }
    case 7:
      element.intValue = input.ConsumeIntegral<int>();
      element.typeWord = TypeWord(tag, VarTypeInt);
      FUZZ_CHECK(list.AddTaggedInt(tag, element.intValue), "AddTaggedInt");
      break;
    case 8: {
      const auto bits = input.ConsumeIntegral<std::uint32_t>();
      std::memcpy(&element.floatValue, &bits, sizeof bits);
      element.typeWord = TypeWord(tag, VarTypeFloat);
      FUZZ_CHECK(list.AddTaggedFloat(tag, element.floatValue), "AddTaggedFloat");
      break;
    }
    case 9:
      element.text = ConsumeText(input);
      element.typeWord = TypeWord(tag, VarTypeString);
      FUZZ_CHECK(list.AddTaggedString(tag, element.text.c_str()), "AddTaggedString");
      break;
    case 10:
      element.wide = ConsumeWideText(input);
      element.typeWord = TypeWord(tag, VarTypeWideStr);
      FUZZ_CHECK(list.AddTaggedWideStr(tag, element.wide.c_str()), "AddTaggedWideStr");
      break;
    case 11:
      element.id = ConsumeObject(input);
      element.typeWord = TypeWord(tag, VarTypeObject);
      FUZZ_CHECK(list.AddTaggedObject(tag, element.id), "AddTaggedObject");
      break;
    case 12: {
      // From the other list or from itself: a list appended to itself doubles.
      const bool self = input.ConsumeBool();
      const Model& source = self ? model : otherModel;
      if (model.size() + source.size() > kMaxModelElements) return model.size();
      FUZZ_CHECK(list.Append(self ? list : other), "Append");
      AppendCopies(model, source, 0, source.size());
      return 0;
    }
    case 13: {
      const bool self = input.ConsumeBool();
      const Model& source = self ? model : otherModel;
      const std::size_t start = ConsumeIndex(input, source.size());
      const std::size_t count = ConsumeIndex(input, source.size());
      const bool valid = start < source.size() && count <= source.size() - start;
      if (valid && model.size() + count > kMaxModelElements) return model.size();
      FUZZ_CHECK(list.AppendRange(self ? list : other, start, count) == valid, "AppendRange");
      if (valid) AppendCopies(model, source, start, count);
      return 0;
    }
    case 14:
      list.Clear();
      model.clear();
      FUZZ_CHECK(list.GetPoolUsed() == 0, "Clear frees the pool");
      return 0;
    case 15: {
      const std::size_t index = ConsumeIndex(input, model.size());
      const int value = input.ConsumeIntegral<int>();
      const bool applies = index < model.size() && model[index].Type() == VarTypeInt;
      FUZZ_CHECK(list.SetInt(index, value) == applies, "SetInt");
      if (applies) model[index].intValue = value;
      return applies ? index : model.size();
    }
    case 16: {
      const std::size_t index = ConsumeIndex(input, model.size());
      float value = 0.0f;
      const auto bits = input.ConsumeIntegral<std::uint32_t>();
      std::memcpy(&value, &bits, sizeof bits);
      const bool applies = index < model.size() && model[index].Type() == VarTypeFloat;
      FUZZ_CHECK(list.SetFloat(index, value) == applies, "SetFloat");
      if (applies) model[index].floatValue = value;
      return applies ? index : model.size();
    }
    case 17: {
      // The new text is a fresh one or one the list holds itself (even the
      // element's own), which must survive the release of the old copy.
      const std::size_t index = ConsumeIndex(input, model.size());
      const bool own = input.ConsumeBool();
      const std::size_t from = ConsumeIndex(input, model.size());
      const std::string text =
          own ? std::string(list.GetString(from)) : ConsumeText(input);
      const bool applies = index < model.size() && model[index].Type() == VarTypeString;
      FUZZ_CHECK(list.SetString(index, own ? list.GetString(from) : text.c_str()) == applies,
                 "SetString");
      if (applies) model[index].text = text;
      return 0;
    }
    case 18: {
      const std::size_t index = ConsumeIndex(input, model.size());
      const bool own = input.ConsumeBool();
      const std::size_t from = ConsumeIndex(input, model.size());
      const std::u16string text = own ? std::u16string(list.GetWideStr(from)) : ConsumeWideText(input);
      const bool applies = index < model.size() && model[index].Type() == VarTypeWideStr;
      FUZZ_CHECK(list.SetWideStr(index, own ? list.GetWideStr(from) : text.c_str()) == applies,
                 "SetWideStr");
      if (applies) model[index].wide = text;
      return 0;
    }
    case 19: {
      const std::size_t index = ConsumeIndex(input, model.size());
      const ObjectId id = ConsumeObject(input);
      const bool applies = index < model.size() && model[index].Type() == VarTypeObject;
      FUZZ_CHECK(list.SetObject(index, id) == applies, "SetObject");
      if (applies) model[index].id = id;
      return applies ? index : model.size();
    }
    case 20: {
      // Copying constructors start empty and drop the tags.
      // The copy is what is under test here.
      const CVarList copy(list);  // NOLINT(performance-unnecessary-copy-initialization)
      Model copyModel;
      for (const ModelElement& copied : model) copyModel.push_back(Copied(copied));
      CheckList(copy, copyModel);
      const CVarList interfaceCopy(static_cast<const IVarList&>(list));
      CheckList(interfaceCopy, copyModel);
      return model.size();
    }
    case 21: {
      // Assignment clears first; assigning a list to itself changes nothing.
      if (input.ConsumeBool()) {
        list = other;
        model.clear();
        for (const ModelElement& copied : otherModel) model.push_back(Copied(copied));
      } else {
        list = static_cast<const IVarList&>(list);
      }
      return 0;
    }
    default: {
      // Adds a text the list holds itself, after growth may have moved the
      // element array.
      const std::size_t from = ConsumeIndex(input, model.size());
      element.text = list.GetString(from);
      element.typeWord = VarTypeString;
      FUZZ_CHECK(list.AddString(list.GetString(from)), "AddString of an own text");
      break;
    }
  }
  if (model.size() < kMaxModelElements) {
    model.push_back(element);
    return model.size() - 1;
  }
  // The list took the element; the model follows by clearing both.
  list.Clear();
  model.clear();
  return 0;
}

void CheckResultName(FuzzedDataProvider& input) {
  CResultName name;
  std::u16string model;
  FUZZ_CHECK(name.GetResultName() == model, "a new CResultName holds the empty text");
  for (int i = 0; i < 8 && input.remaining_bytes() > 0; ++i) {
    if (input.ConsumeBool()) {
      // Its own text, or the tail of it, stored back into it.
      const std::size_t skip =
          input.ConsumeIntegralInRange<std::size_t>(0, model.size());
      name.SetResultName(name.GetResultName() + skip);
      model = model.substr(skip);
    } else {
      model = ConsumeWideText(input);
      if (input.ConsumeBool()) {
        // Long texts go to the heap.
        const std::u16string piece = model;
        for (int copies = input.ConsumeIntegralInRange(0, 8); copies > 0; --copies) model += piece;
      }
      name.SetResultName(model.c_str());
    }
    FUZZ_CHECK(name.GetResultName() == model, "GetResultName");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeIntegralInRange(0, 7) == 0) {
    CheckResultName(input);
    return 0;
  }
  CVarList lists[2];
  Model models[2];
  for (int i = 0; i < kMaxOperations && input.remaining_bytes() > 0; ++i) {
    const int target = input.ConsumeBool() ? 1 : 0;
    const std::size_t capacity = lists[target].GetCapacity();
    std::size_t first =
        Apply(input, lists[target], models[target], lists[1 - target], models[1 - target]);
    if (lists[target].GetCapacity() != capacity || i % kFullCheckEvery == 0) first = 0;
    CheckList(lists[target], models[target], first);
  }
  CheckList(lists[0], models[0]);
  CheckList(lists[1], models[1]);
  return 0;
}
