// CVarList and CResultName: where payloads are stored (pool or heap), growth,
// tags, getters and setters at the edges, copying through the interface, and
// that a small message never touches the heap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Utility/VarList.h"

// Global allocation counting: every operator new of this executable goes
// through these while counting is switched on.
namespace {
// Only AllocationCounter switches this on. While it is false, the replacement operators just
// forward to malloc.
bool countAllocations = false;
std::size_t allocationCount = 0;

// Every replacement operator new ends up here. A request for 0 bytes still asks malloc for 1 byte,
// because operator new must return a distinct non-null pointer even for zero bytes. A failed
// allocation throws bad_alloc, like the standard operator.
void* CountedAllocate(std::size_t size) {
  if (countAllocations) ++allocationCount;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators counts the allocations of the whole executable, GoogleTest and
// the standard library included. So a count only means something over code that allocates nothing
// else.
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
// Every delete form, the sized ones included, frees with std::free, because every block handed out
// by the news above came from malloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Counts the heap allocations made while it is alive.
class AllocationCounter {
 public:
  // Resets the shared count, so each counter starts at zero. Only one counter should be alive at a
  // time, because all of them share the same globals.
  AllocationCounter() {
    allocationCount = 0;
    countAllocations = true;
  }
  ~AllocationCounter() { countAllocations = false; }
  std::size_t Count() const { return allocationCount; }
};

// Two distinct ids, so a setter that replaces one with the other is visible.
constexpr ObjectId kPlayer{17, 4};
constexpr ObjectId kNpc{3, 99};
// The largest size_t, where index + 1 wraps to 0, so index checks are tried at the extreme.
constexpr std::size_t kMaxIndex = static_cast<std::size_t>(-1);

// True when address lies inside the bytes of object (the pool or the inline
// buffer), false when it is a heap block.
template <class T>
bool InsideObject(const void* address, const T& object) {
  // Compares the addresses as integers. Anything in [&object, &object + sizeof(T)) is storage
  // embedded in the object, and anything else counts as a heap block.
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  const auto begin = reinterpret_cast<std::uintptr_t>(&object);
  return at >= begin && at < begin + sizeof(T);
}

// One value of any storable type, added to and compared with a list.
struct Value {
  // Only the field that matches type is meaningful; Add and ExpectElement ignore the rest.
  int type = VarTypeNone;
  int intValue = 0;
  std::int64_t int64Value = 0;
  float floatValue = 0.0f;
  std::string text;  // string, or byte block contents
  std::u16string wide;
  ObjectId id;
};

// Built field by field: GCC 12 warns about the fields a designated
// initializer leaves to their defaults.
Value Make(int type) {
  Value value;
  value.type = type;
  return value;
}
Value Int(int v) {
  Value value = Make(VarTypeInt);
  value.intValue = v;
  return value;
}
Value Int64(std::int64_t v) {
  Value value = Make(VarTypeInt64);
  value.int64Value = v;
  return value;
}
Value Float(float v) {
  Value value = Make(VarTypeFloat);
  value.floatValue = v;
  return value;
}
Value Str(std::string v) {
  Value value = Make(VarTypeString);
  value.text = std::move(v);
  return value;
}
Value Wide(std::u16string v) {
  Value value = Make(VarTypeWideStr);
  value.wide = std::move(v);
  return value;
}
Value Obj(ObjectId v) {
  Value value = Make(VarTypeObject);
  value.id = v;
  return value;
}
// Byte blocks reuse text. std::string keeps its size, so embedded NUL bytes survive.
Value Bytes(std::string v) {
  Value value = Make(VarTypeUserData);
  value.text = std::move(v);
  return value;
}

// Any type other than the seven below, VarTypeNone included, adds nothing, so a default Value
// leaves the list unchanged.
void Add(CVarList& list, const Value& value) {
  switch (value.type) {
    case VarTypeInt: list.AddInt(value.intValue); break;
    case VarTypeInt64: list.AddInt64(value.int64Value); break;
    case VarTypeFloat: list.AddFloat(value.floatValue); break;
    case VarTypeString: list.AddString(value.text.c_str()); break;
    case VarTypeWideStr: list.AddWideStr(value.wide.c_str()); break;
    case VarTypeObject: list.AddObject(value.id); break;
    // The size is passed separately, so a block with embedded NUL bytes is copied whole.
    case VarTypeUserData: list.AddUserData(value.text.data(), value.text.size()); break;
  }
}

// Checks every getter at index: the one of the value's type answers the
// value, all others their neutral answer.
void ExpectElement(const IVarList& list, std::size_t index, const Value& value) {
  // For a type other than its own, each getter answers a neutral value: 0, "", an empty wide
  // string, a default id, or null data with size 0. These are not failures.
  EXPECT_EQ(list.GetType(index), value.type);
  EXPECT_EQ(list.GetInt(index), value.type == VarTypeInt ? value.intValue : 0);
  EXPECT_EQ(list.GetInt64(index), value.type == VarTypeInt64 ? value.int64Value : 0);
  EXPECT_EQ(list.GetFloat(index), value.type == VarTypeFloat ? value.floatValue : 0.0f);
  // The assertion stops this helper before a null pointer reaches EXPECT_STREQ or the u16string
  // constructor.
  ASSERT_NE(list.GetString(index), nullptr);
  EXPECT_STREQ(list.GetString(index), value.type == VarTypeString ? value.text.c_str() : "");
  ASSERT_NE(list.GetWideStr(index), nullptr);
  EXPECT_EQ(std::u16string(list.GetWideStr(index)),
            value.type == VarTypeWideStr ? value.wide : std::u16string());
  EXPECT_EQ(list.GetObject(index), value.type == VarTypeObject ? value.id : ObjectId{});
  // The size is preset to a nonzero value, so the test proves that GetUserData writes 0 for a
  // non-block element.
  std::size_t size = 12345;
  const void* data = list.GetUserData(index, &size);
  if (value.type == VarTypeUserData) {
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, value.text.size());
    EXPECT_EQ(std::memcmp(data, value.text.data(), size), 0);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

void ExpectElements(const IVarList& list, const std::vector<Value>& values) {
  // The assertion stops before the loop reads beyond the list's real count.
  ASSERT_EQ(list.GetCount(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    ExpectElement(list, i, values[i]);
  }
}

// The payload address of a string, wide string, object or byte block.
const void* PayloadAddress(const CVarList& list, std::size_t index) {
  // Ints, floats and objects yield null here. They are returned by value, so they have no payload
  // address to locate.
  switch (list.GetType(index)) {
    case VarTypeString: return list.GetString(index);
    case VarTypeWideStr: return list.GetWideStr(index);
    case VarTypeUserData: {
      std::size_t size = 0;
      return list.GetUserData(index, &size);
    }
    default: return nullptr;
  }
}

// One value of each of the seven storable types. The int64 needs more than 32 bits, and the byte
// block has an embedded NUL, so a copy that stops at the first zero byte would lose the "b".
std::vector<Value> OneOfEach() {
  return {Int(-7), Int64(-5000000000LL), Float(2.5f), Str("7047"), Wide(u"\u5f20\u4e09"),
          Obj(kPlayer), Bytes(std::string("a\0b", 3))};
}

// A new list starts with room for 8 elements and an empty pool. Reading at any index past the
// count, including the largest size_t, answers neutral values instead of failing.
TEST(VarListTest, GettersAnswerOnlyForTheirOwnTypeAndNeverFail) {
  CVarList fresh;
  EXPECT_EQ(fresh.GetCount(), 0u);
  EXPECT_TRUE(fresh.IsEmpty());
  EXPECT_EQ(fresh.GetCapacity(), 8u);
  EXPECT_EQ(fresh.GetPoolUsed(), 0u);
  {
    SCOPED_TRACE("new list, index 0");
    ExpectElement(fresh, 0, Value{});
    EXPECT_EQ(fresh.GetTypeWord(0), 0);
    EXPECT_EQ(fresh.GetTag(0), 0);
  }

  CVarList list;
  const std::vector<Value> values = OneOfEach();
  for (const Value& value : values) Add(list, value);
  EXPECT_FALSE(list.IsEmpty());
  ExpectElements(list, values);
  for (std::size_t index : {values.size(), values.size() + 1, kMaxIndex}) {
    SCOPED_TRACE("out of range " + std::to_string(index));
    ExpectElement(list, index, Value{});
    EXPECT_EQ(list.GetTypeWord(index), 0);
    EXPECT_EQ(list.GetTag(index), 0);
  }
  // A caller that does not want the size may pass null for it.
  EXPECT_NE(list.GetUserData(6, nullptr), nullptr);
  // Index 0 holds an int, so even with a null size pointer the call answers null and writes
  // nothing.
  EXPECT_EQ(list.GetUserData(0, nullptr), nullptr);
}

// The pool is 64 bytes inside the object and is filled in order without padding. The cases give
// these costs: a string takes its length plus 1, a wide string 2 bytes per character plus 2, an
// object 8, and a byte block 8 plus its data. For example, an object after 56 bytes ends at 64 and
// fits, while after 60 bytes it does not fit and the usage stays at 60. A payload that does not
// fit takes no pool bytes at all.
TEST(VarListTest, PayloadGoesToThePoolWhileItFitsElseToTheHeap) {
  // With this string in place, only 4 of the 64 pool bytes remain.
  const std::string s59(59, 'x');  // 60 bytes with its NUL
  struct Case {
    const char* name;
    std::vector<Value> before;
    Value payload;
    bool inPool;
    std::size_t poolUsed;  // after the payload was added
  };
  const Case cases[] = {
      {"63-character string fills the pool", {}, Str(std::string(63, 'a')), true, 64},
      {"64-character string", {}, Str(std::string(64, 'a')), false, 0},
      {"empty string", {}, Str(""), true, 1},
      {"object after 60 bytes", {Str(s59)}, Obj(kNpc), false, 60},
      {"object after 56 bytes", {Str(std::string(55, 'y'))}, Obj(kNpc), true, 64},
      {"object at an odd offset", {Str("ab")}, Obj(kNpc), true, 11},
      {"31 wide characters fill the pool", {}, Wide(std::u16string(31, u'w')), true, 64},
      {"32 wide characters", {}, Wide(std::u16string(32, u'w')), false, 0},
      {"wide string at an even offset", {Str("abc")}, Wide(u"name"), true, 14},
      // A wide string is read through a char16_t pointer, so it never starts
      // at an odd address: at an odd pool offset it takes its own block.
      {"wide string at an odd offset", {Str("ab")}, Wide(u"name"), false, 3},
      {"byte block of 56 bytes fills the pool", {}, Bytes(std::string(56, '\1')), true, 64},
      {"byte block of 57 bytes", {}, Bytes(std::string(57, '\1')), false, 0},
      {"byte block of size 0", {}, Bytes(""), true, 8},
      {"byte block at an odd offset", {Str("ab")}, Bytes("xyz"), true, 14},
      {"byte block of size 0, pool full", {Str(s59)}, Bytes(""), false, 60},
      {"ints take no pool bytes", {Int(1), Int64(2), Float(3.0f)}, Str("x"), true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVarList list;
    for (const Value& value : c.before) Add(list, value);
    // A heap payload leaves the usage unchanged, so comparing with the usage before the add shows
    // whether the payload took pool bytes.
    const std::size_t poolBefore = list.GetPoolUsed();
    Add(list, c.payload);
    const std::size_t index = c.before.size();
    std::vector<Value> all = c.before;
    all.push_back(c.payload);
    ExpectElements(list, all);
    EXPECT_EQ(list.GetPoolUsed(), c.poolUsed);
    EXPECT_EQ(list.GetPoolUsed() > poolBefore, c.inPool);
    // An id is returned by value, so only the pool usage tells where it went.
    if (c.payload.type != VarTypeObject) {
      EXPECT_EQ(InsideObject(PayloadAddress(list, index), list), c.inPool);
    }
    if (c.payload.type == VarTypeWideStr) {
      // Every wide payload must be aligned for WideChar, whether it sits in the pool or on the
      // heap.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.GetWideStr(index)) % alignof(WideChar), 0u);
    }
  }
}

// Capacity starts at 8 and doubles whenever an element would not fit: 9 elements give 16, 17 give
// 32, 33 give 64, and 100 give 128.
TEST(VarListTest, GrowthDoublesTheArrayAndKeepsTheValues) {
  struct Case {
    std::size_t elements;
    std::size_t capacity;
  };
  const Case cases[] = {{8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {100, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elements) + " elements");
    CVarList list;
    std::vector<Value> values;
    for (std::size_t i = 0; i < c.elements; ++i) {
      // Strings among the ints: their payloads must survive the moves too,
      // whether they sit in the pool or on the heap.
      values.push_back(i % 3 == 0 ? Str("s" + std::to_string(i)) : Int(static_cast<int>(i) * 10));
      Add(list, values.back());
    }
    EXPECT_EQ(list.GetCapacity(), c.capacity);
    ExpectElements(list, values);
  }
}

// The type code is in the low four bits and the tag in bits four to seven. For example, int tag 5
// gives 5 << 4 = 80 plus the int code 2, which is 82. Only the low four bits of a tag are kept: 21
// & 15 = 5 gives 82 again, and -1 becomes 15, which gives 242.
TEST(VarListTest, TagsLiveInBitsFourToSevenAndAreNotCopied) {
  struct Case {
    const char* name;
    std::function<void(CVarList&)> add;
    int typeWord;
    Value value;
  };
  const Case cases[] = {
      {"int tag 5", [](CVarList& l) { l.AddTaggedInt(5, 7); }, 82, Int(7)},
      {"float tag 15", [](CVarList& l) { l.AddTaggedFloat(15, 1.5f); }, 243, Float(1.5f)},
      {"string tag 1", [](CVarList& l) { l.AddTaggedString(1, "1100"); }, 20, Str("1100")},
      {"wide string tag 3", [](CVarList& l) { l.AddTaggedWideStr(3, u"Bob"); }, 53, Wide(u"Bob")},
      {"object tag 9", [](CVarList& l) { l.AddTaggedObject(9, kPlayer); }, 150, Obj(kPlayer)},
      {"tag 21 keeps its low four bits", [](CVarList& l) { l.AddTaggedInt(21, 1); }, 82, Int(1)},
      {"tag -1 keeps its low four bits", [](CVarList& l) { l.AddTaggedInt(-1, 1); }, 242, Int(1)},
      {"tag 0", [](CVarList& l) { l.AddTaggedInt(0, 3); }, 2, Int(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVarList list;
    c.add(list);
    EXPECT_EQ(list.GetTypeWord(0), c.typeWord);
    EXPECT_EQ(list.GetTag(0), c.typeWord >> 4);
    ExpectElement(list, 0, c.value);  // getters look at the type code only

    // A copy made through Append drops the tag: its type word is the bare type code and its tag is
    // 0.
    CVarList copy;
    EXPECT_TRUE(copy.Append(list));
    EXPECT_EQ(copy.GetTypeWord(0), c.value.type);
    EXPECT_EQ(copy.GetTag(0), 0);
    ExpectElement(copy, 0, c.value);
  }
}

// A setter succeeds only when the element's stored type matches exactly. SetInt fails on an int64,
// and SetString fails on a wide string or a byte block. Index 7 equals the count and is out of
// range. A failed set answers false and changes no element.
TEST(VarListTest, SettersChangeOnlyElementsOfTheirType) {
  struct Case {
    const char* name;
    std::function<bool(CVarList&)> set;
    bool result;
    std::size_t index;  // the element that changes
    Value changed;
  };
  // The list: 0 int 1, 1 float 2.5, 2 string "abc", 3 wide "xyz", 4 object,
  // 5 int64, 6 byte block; tags on 0 and 2 must not matter.
  const Case cases[] = {
      {"SetInt on an int", [](CVarList& l) { return l.SetInt(0, -9); }, true, 0, Int(-9)},
      {"SetFloat on a float", [](CVarList& l) { return l.SetFloat(1, 0.25f); }, true, 1,
       Float(0.25f)},
      {"SetString on a string", [](CVarList& l) { return l.SetString(2, "longer text"); }, true, 2,
       Str("longer text")},
      {"SetWideStr on a wide string", [](CVarList& l) { return l.SetWideStr(3, u""); }, true, 3,
       Wide(u"")},
      {"SetObject on an object", [](CVarList& l) { return l.SetObject(4, kNpc); }, true, 4,
       Obj(kNpc)},
      {"SetInt on a string", [](CVarList& l) { return l.SetInt(2, 5); }, false, 0, {}},
      {"SetInt on a float", [](CVarList& l) { return l.SetInt(1, 5); }, false, 0, {}},
      {"SetInt on an int64", [](CVarList& l) { return l.SetInt(5, 5); }, false, 0, {}},
      {"SetInt at index = count", [](CVarList& l) { return l.SetInt(7, 5); }, false, 0, {}},
      {"SetFloat on an int", [](CVarList& l) { return l.SetFloat(0, 1.0f); }, false, 0, {}},
      {"SetString on a wide string", [](CVarList& l) { return l.SetString(3, "a"); }, false, 0, {}},
      {"SetString on a byte block", [](CVarList& l) { return l.SetString(6, "a"); }, false, 0, {}},
      {"SetWideStr on a string", [](CVarList& l) { return l.SetWideStr(2, u"a"); }, false, 0, {}},
      {"SetObject on an int", [](CVarList& l) { return l.SetObject(0, kNpc); }, false, 0, {}},
      {"SetObject out of range", [](CVarList& l) { return l.SetObject(99, kNpc); }, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVarList list;
    list.AddTaggedInt(4, 1);
    list.AddFloat(2.5f);
    list.AddTaggedString(2, "abc");
    list.AddWideStr(u"xyz");
    list.AddObject(kPlayer);
    list.AddInt64(6);
    list.AddUserData("\x01\x02", 2);
    std::vector<Value> expected = {Int(1),       Float(2.5f), Str("abc"),       Wide(u"xyz"),
                                   Obj(kPlayer), Int64(6),    Bytes("\x01\x02")};
    EXPECT_EQ(c.set(list), c.result);
    // On failure, expected stays as built, and the case's index and changed value are not used.
    if (c.result) expected[c.index] = c.changed;
    ExpectElements(list, expected);
    // A successful set keeps the element's tag.
    EXPECT_EQ(list.GetTag(0), 4);
    EXPECT_EQ(list.GetTag(2), 2);
  }
}

// Replacing a string places the new copy by the same rule as an add: at the pool's current end if
// it fits, otherwise on the heap. The old copy's pool bytes are not given back. For example, "abc"
// (4) plus "de" (3) uses 7, and "fghij" adds 6 to make 13. Even an identical text takes a new
// copy: 7 + 4 = 11.
TEST(VarListTest, SetStringPlacesTheNewCopyByThePoolRule) {
  const std::string s59(59, 'p');
  struct Case {
    const char* name;
    std::string first;   // added first (index 0)
    std::string second;  // then a second string, taking pool bytes after it
    std::string replacement;
    bool inPool;
    std::size_t poolUsed;  // the old pool bytes stay used
  };
  const Case cases[] = {
      {"pool copy replaced in the remaining pool", "abc", "de", "fghij", true, 4 + 3 + 6},
      {"pool copy replaced by a text that no longer fits", "abc", "de", s59, false, 7},
      {"heap copy replaced by a text that fits the pool", std::string(70, 'h'), "de", "xy", true,
       6},
      {"heap copy replaced by another long text", std::string(70, 'h'), "de", std::string(80, 'k'),
       false, 3},
      {"pool copy replaced by the same text", "abc", "de", "abc", true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVarList list;
    list.AddString(c.first.c_str());
    list.AddString(c.second.c_str());
    ASSERT_TRUE(list.SetString(0, c.replacement.c_str()));
    EXPECT_STREQ(list.GetString(0), c.replacement.c_str());
    EXPECT_STREQ(list.GetString(1), c.second.c_str());
    EXPECT_EQ(InsideObject(list.GetString(0), list), c.inPool);
    EXPECT_EQ(list.GetPoolUsed(), c.poolUsed);
  }

  // Wide strings follow the same rule.
  CVarList wide;
  wide.AddWideStr(u"ab");  // 6 bytes
  ASSERT_TRUE(wide.SetWideStr(0, u"cdef"));
  EXPECT_EQ(std::u16string(wide.GetWideStr(0)), u"cdef");
  EXPECT_TRUE(InsideObject(wide.GetWideStr(0), wide));
  // "cdef" needs 10 bytes after the first 6, which makes 16. The 40-character replacement needs 82
  // bytes and goes to the heap, so the usage stays at 16.
  EXPECT_EQ(wide.GetPoolUsed(), 16u);
  ASSERT_TRUE(wide.SetWideStr(0, std::u16string(40, u'z').c_str()));
  EXPECT_FALSE(InsideObject(wide.GetWideStr(0), wide));
  EXPECT_EQ(wide.GetPoolUsed(), 16u);
}

TEST(VarListTest, SettingAnElementFromItsOwnTextKeepsTheText) {
  // The new copy is made before the old one is freed.
  const std::string longText(100, 'L');
  const std::u16string longWide(50, u'W');
  // Covers a heap string, a heap wide string and a pool string, each set from a pointer into its
  // own storage.
  CVarList list;
  list.AddString(longText.c_str());
  list.AddWideStr(longWide.c_str());
  list.AddString("short");
  ASSERT_TRUE(list.SetString(0, list.GetString(0)));
  ASSERT_TRUE(list.SetWideStr(1, list.GetWideStr(1)));
  ASSERT_TRUE(list.SetString(2, list.GetString(2)));
  ExpectElements(list, {Str(longText), Wide(longWide), Str("short")});
}

// A list of another implementation, read only through the interface: the
// copying operations must use nothing else.
class ForeignList final : public IVarList {
 public:
  explicit ForeignList(std::vector<Value> values, std::vector<int> types)
      : values_(std::move(values)), types_(std::move(types)) {}

  bool AddInt(int) override { return false; }
  bool AddInt64(std::int64_t) override { return false; }
  bool AddFloat(float) override { return false; }
  bool AddString(const char*) override { return false; }
  bool AddWideStr(const WideChar*) override { return false; }
  bool AddObject(const ObjectId&) override { return false; }
  bool AddUserData(const void*, std::size_t) override { return false; }
  bool AddTaggedInt(int, int) override { return false; }
  bool AddTaggedFloat(int, float) override { return false; }
  bool AddTaggedString(int, const char*) override { return false; }
  bool AddTaggedWideStr(int, const WideChar*) override { return false; }
  bool AddTaggedObject(int, const ObjectId&) override { return false; }
  bool Append(const IVarList&) override { return false; }
  bool AppendRange(const IVarList&, std::size_t, std::size_t) override { return false; }
  void Clear() override {}
  bool IsEmpty() const override { return values_.empty(); }
  std::size_t GetCount() const override { return values_.size(); }
  // The OR with 0x70 reports tag 7 on every element, yet the copies are expected to carry tag 0.
  int GetTypeWord(std::size_t i) const override { return i < types_.size() ? types_[i] | 0x70 : 0; }
  int GetType(std::size_t i) const override { return i < types_.size() ? types_[i] : 0; }
  int GetTag(std::size_t i) const override { return i < types_.size() ? 7 : 0; }
  int GetInt(std::size_t i) const override { return values_[i].intValue; }
  std::int64_t GetInt64(std::size_t i) const override { return values_[i].int64Value; }
  float GetFloat(std::size_t i) const override { return values_[i].floatValue; }
  const char* GetString(std::size_t i) const override { return values_[i].text.c_str(); }
  const WideChar* GetWideStr(std::size_t i) const override { return values_[i].wide.c_str(); }
  ObjectId GetObject(std::size_t i) const override { return values_[i].id; }
  // The size is written without a null check, so a copier must pass a real pointer.
  const void* GetUserData(std::size_t i, std::size_t* size) const override {
    *size = values_[i].text.size();
    return values_[i].text.data();
  }
  bool SetInt(std::size_t, int) override { return false; }
  bool SetFloat(std::size_t, float) override { return false; }
  bool SetString(std::size_t, const char*) override { return false; }
  bool SetWideStr(std::size_t, const WideChar*) override { return false; }
  bool SetObject(std::size_t, const ObjectId&) override { return false; }

 private:
  std::vector<Value> values_;
  std::vector<int> types_;
};

// The source carries bool, code 9 and none at three places, and the values 111, 222 and 333 stored
// there must not appear in the result. Append still answers true after skipping them, and the
// existing int 5 stays first. Constructing a CVarList from an IVarList copies by the same rule.
TEST(VarListTest, AppendCopiesThroughTheSourceInterface) {
  std::vector<Value> values = OneOfEach();
  std::vector<int> types;
  for (const Value& value : values) types.push_back(value.type);
  // Codes a list never stores are skipped: bool, none and unknown ones.
  values.insert(values.begin() + 2, Int(111));
  // Inserted at index 2, between the int64 and the float, so the skip happens in the middle of the
  // copy.
  types.insert(types.begin() + 2, VarTypeBool);
  values.push_back(Int(222));
  types.push_back(9);
  values.push_back(Int(333));
  types.push_back(VarTypeNone);
  const ForeignList source(values, types);

  CVarList list;
  list.AddInt(5);
  EXPECT_TRUE(list.Append(source));
  std::vector<Value> expected = {Int(5)};
  for (const Value& value : OneOfEach()) expected.push_back(value);
  ExpectElements(list, expected);
  for (std::size_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetTag(i), 0);

  CVarList constructed(source);
  ExpectElements(constructed, OneOfEach());
}

// The cases expect true only when start is below the source count and start + count does not
// exceed it. Count 0 at start 0 of four succeeds, while start 4 with count 0 fails, and so does
// any range of an empty source. A count of kMaxIndex, whose sum with the start overflows, must
// fail rather than wrap. On failure nothing is appended, and "kept" stays alone.
TEST(VarListTest, AppendRangeChecksItsBounds) {
  struct Case {
    std::size_t sourceCount;
    std::size_t start;
    std::size_t count;
    bool result;
  };
  const Case cases[] = {
      {4, 0, 0, true},          {0, 0, 0, false}, {4, 0, 4, true},          {4, 1, 2, true},
      {4, 3, 1, true},          {4, 2, 3, false}, {4, 4, 0, false},         {4, 5, 0, false},
      {4, 1, kMaxIndex, false}, {0, 0, 1, false}, {4, kMaxIndex, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.sourceCount) + ", start " + std::to_string(c.start) +
                 ", count " + std::to_string(c.count));
    CVarList source;
    std::vector<Value> values;
    for (std::size_t i = 0; i < c.sourceCount; ++i) {
      // Ints and strings alternate, so a copied range must carry both kinds of element.
      values.push_back(i % 2 == 0 ? Int(static_cast<int>(i)) : Str(std::to_string(i)));
      Add(source, values.back());
    }
    CVarList list;
    list.AddString("kept");
    EXPECT_EQ(list.AppendRange(source, c.start, c.count), c.result);
    std::vector<Value> expected = {Str("kept")};
    if (c.result) {
      // The casts to ptrdiff_t keep the iterator arithmetic signed.
      expected.insert(expected.end(), values.begin() + static_cast<std::ptrdiff_t>(c.start),
                      values.begin() + static_cast<std::ptrdiff_t>(c.start + c.count));
    }
    ExpectElements(list, expected);
  }
}

TEST(VarListTest, CopyingAppendsToItselfAndAssigns) {
  // Appending a list to itself doubles it, payloads on the heap included.
  const std::string longText(80, 'q');
  CVarList list;
  list.AddTaggedInt(3, 1);
  list.AddString(longText.c_str());
  list.AddObject(kPlayer);
  // Appending the list to itself must copy the three original elements, including the heap string,
  // while the list grows. The original keeps its tag 3, and the appended copy has tag 0.
  EXPECT_TRUE(list.Append(list));
  ExpectElements(list, {Int(1), Str(longText), Obj(kPlayer), Int(1), Str(longText), Obj(kPlayer)});
  EXPECT_EQ(list.GetTag(0), 3);
  EXPECT_EQ(list.GetTag(3), 0);

  const CVarList copy(list);
  ExpectElements(copy, {Int(1), Str(longText), Obj(kPlayer), Int(1), Str(longText), Obj(kPlayer)});
  // The copy constructor drops tags too.
  EXPECT_EQ(copy.GetTag(0), 0);

  CVarList assigned;
  assigned.AddString("old");
  // Assignment replaces the old content instead of appending to it.
  assigned = copy;
  ExpectElements(assigned,
                 {Int(1), Str(longText), Obj(kPlayer), Int(1), Str(longText), Obj(kPlayer)});

  // Assigning a list to itself keeps it as it is.
  CVarList& same = assigned;
  // Self-assignment is tried through both the CVarList and the IVarList overload.
  assigned = same;
  assigned = static_cast<const IVarList&>(same);
  EXPECT_EQ(assigned.GetCount(), 6u);
  EXPECT_STREQ(assigned.GetString(1), longText.c_str());
}

TEST(VarListTest, ClearKeepsTheCapacityAndFreesThePool) {
  CVarList list;
  for (int i = 0; i < 20; ++i) list.AddString(std::to_string(i).c_str());  // 30 pool bytes
  list.AddString(std::string(70, 'h').c_str());                            // on the heap
  // 21 elements push the capacity from 8 through 16 to 32.
  ASSERT_EQ(list.GetCapacity(), 32u);
  ASSERT_GT(list.GetPoolUsed(), 0u);

  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetCapacity(), 32u);
  EXPECT_EQ(list.GetPoolUsed(), 0u);
  ExpectElement(list, 0, Value{});

  // The whole pool is there again.
  const std::string s63(63, 'r');
  // After Clear, a 63-character string fits again and fills the pool to 64, which shows that the
  // old bytes were released.
  list.AddString(s63.c_str());
  EXPECT_TRUE(InsideObject(list.GetString(0), list));
  EXPECT_EQ(list.GetPoolUsed(), 64u);
  // 40 ints make 41 elements, doubling the kept capacity of 32 to 64. The pool string must survive
  // the move, and index 40 holds the last int, 39.
  for (int i = 0; i < 40; ++i) list.AddInt(i);
  EXPECT_EQ(list.GetCapacity(), 64u);
  EXPECT_STREQ(list.GetString(0), s63.c_str());
  EXPECT_EQ(list.GetInt(40), 39);
}

// A list holds 8 elements and 64 payload bytes without using the heap. In the first case 10 + 12 +
// 8 + 24 + 10 = 64 exactly, and the setters allocate nothing. A ninth int needs the 16-element
// array, which is one allocation. A 62-character string takes 63 bytes, so "ab" needs 3 more than
// the one left and gets a block.
TEST(VarListTest, SmallMessageMakesNoHeapAllocation) {
  // Built before counting starts: a long std::string allocates by itself.
  static const std::string text62(62, 'c');
  struct Case {
    const char* name;
    std::function<void(CVarList&)> build;
    std::size_t allocations;
  };
  const Case cases[] = {
      {"8 elements, 64 payload bytes",
       [](CVarList& l) {
         l.AddInt(80011);
         l.AddInt64(1);
         l.AddFloat(1.0f);
         l.AddString("Task00007");               // 10 bytes
         l.AddWideStr(u"Alice");                 // 12 bytes
         l.AddObject(kPlayer);                   // 8 bytes
         l.AddUserData("0123456789abcdef", 16);  // 24 bytes
         l.AddTaggedString(1, "abcdefghi");      // 10 bytes
         l.SetInt(0, 80012);
         l.SetObject(5, kNpc);
       },
       0},
      {"copy of a small message",
       [](CVarList& l) {
         CVarList source;
         source.AddInt(84210);
         source.AddString(text62.c_str());
         l.Append(source);
         l.Clear();
         // Copying the 63-byte string again after Clear shows that the cleared pool is reused
         // without allocating.
         l.Append(source);
       },
       0},
      {"a ninth element moves the array",
       [](CVarList& l) {
         for (int i = 0; i < 9; ++i) l.AddInt(i);
       },
       1},
      {"a 65th payload byte takes a block",
       [](CVarList& l) {
         l.AddString(text62.c_str());
         l.AddString("ab");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t allocations = 0;
    {
      // The counter and the list live in an inner scope, so counting stops when the block ends.
      // Frees are never counted.
      AllocationCounter counter;
      CVarList list;
      c.build(list);
      allocations = counter.Count();
    }
    EXPECT_EQ(allocations, c.allocations);
  }
}

// Null inputs are stored as empty values: null text becomes "", null wide text becomes u"", and
// null data with size 16 becomes an empty block. Setters given null answer true and store "" as
// well.
TEST(VarListTest, OddInputsDoNotCrash) {
  CVarList list;
  list.AddString(nullptr);
  list.AddWideStr(nullptr);
  list.AddUserData(nullptr, 16);
  list.AddTaggedString(2, nullptr);
  ExpectElements(list, {Str(""), Wide(u""), Bytes(""), Str("")});
  EXPECT_TRUE(list.SetString(0, nullptr));
  EXPECT_TRUE(list.SetWideStr(1, nullptr));
  ExpectElements(list, {Str(""), Wide(u""), Bytes(""), Str("")});
}

// Up to 127 characters plus the terminator fit in the inline buffer, and 128 move to the heap.
// Once on the heap, later texts stay in that block while they fit, even short ones such as "Bob",
// and do not return to the inline buffer.
TEST(ResultNameTest, KeepsShortNamesInlineAndLongOnesOnTheHeap) {
  struct Step {
    std::u16string text;
    bool inPlace;  // stored in the buffer that was current before
    bool inline_;  // the buffer is the inline one
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::u16string s127(127, u'a');
  const std::u16string s128(128, u'b');
  const std::u16string s200(200, u'c');
  const std::u16string s300(300, u'd');
  const Case cases[] = {
      {"short names", {{u"Alice", true, true}, {u"", true, true}, {s127, true, true}}},
      {"128 characters go to the heap", {{s128, false, false}}},
      // The block holds 2 * (128 + 1) characters: 200 still fit in place.
      {"later texts reuse the block while they fit",
       {{s128, false, false}, {u"Bob", true, false}, {s200, true, false}, {s300, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CResultName name;
    EXPECT_EQ(std::u16string(name.GetResultName()), u"");
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::to_string(step.text.size()) + " characters");
      // Read before setting, so pointer equality afterwards shows whether the same buffer was
      // reused.
      const WideChar* before = name.GetResultName();
      name.SetResultName(step.text.c_str());
      EXPECT_EQ(std::u16string(name.GetResultName()), step.text);
      EXPECT_EQ(name.GetResultName() == before, step.inPlace);
      EXPECT_EQ(InsideObject(name.GetResultName(), name), step.inline_);
    }
  }

  // Its own text, and null, are safe to set.
  CResultName name;
  name.SetResultName(s200.c_str());
  // The 200-character text sits in a heap block, and setting it from its own pointer must keep it.
  // Null then gives the empty name.
  name.SetResultName(name.GetResultName());
  EXPECT_EQ(std::u16string(name.GetResultName()), s200);
  name.SetResultName(nullptr);
  EXPECT_EQ(std::u16string(name.GetResultName()), u"");
}

}  // namespace
