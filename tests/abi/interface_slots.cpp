// interface_slots: the vtable layout of every interface that crosses the host
// border, as a server compiled against Interface/ sees it: each operation's
// slot and type, each interface's slot count, the virtual destructors' slots
// and the data members and sizes a host reads. The library and a server built
// from different copies of the headers agree only while this layout holds;
// libabigail checks what the library defines, this covers the operations the
// host defines (IKernel, IVarList, the sibling interfaces) as well.
//
//   interface_slots                    prints the layout (the baseline format)
//   interface_slots --check BASELINE   exit 1 and a report of every difference
//
// Slots are read from pointers to member functions in the Itanium C++ ABI
// (GCC and Clang on Linux): a virtual member's pointer holds 1 plus the byte
// offset of its vtable entry. An interface's slot count is the slot of one
// more virtual function declared in a class derived from it.
#include <cxxabi.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"
#include "Interface/IResultName.h"
#include "Interface/ISiblingModules.h"
#include "Interface/IVarList.h"
#include "Interface/ModuleExports.h"
#include "Interface/ObjectId.h"

namespace {

// A pointer to member function as the Itanium C++ ABI lays it out.
struct ItaniumMemberFunctionPointer {
  std::ptrdiff_t pointer;     // 1 + vtable byte offset for a virtual member
  std::ptrdiff_t adjustment;  // this-adjustment in bytes
};

std::string Demangled(const char* mangled) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

template <typename Member>
std::string TypeName() {
  return Demangled(typeid(Member).name());
}

// The vtable slot of a virtual member function; -1 for a non-virtual one.
template <typename Member>
long SlotOf(Member member) {
  static_assert(std::is_member_function_pointer_v<Member>);
  static_assert(sizeof(Member) == sizeof(ItaniumMemberFunctionPointer),
                "the slot check reads the Itanium C++ ABI's member function pointers");
  const auto representation = std::bit_cast<ItaniumMemberFunctionPointer>(member);
  if ((representation.pointer & 1) == 0) return -1;
  return static_cast<long>((representation.pointer - 1) /
                           static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// One virtual function past the interface's own: its slot is the number of
// slots the interface occupies.
template <typename Interface>
struct SlotEnd : Interface {
  virtual void EndOfSlots() = 0;
};

template <typename Interface>
long SlotCount() {
  return SlotOf(&SlotEnd<Interface>::EndOfSlots);
}

// "Class::field  offset N  type": a data member's byte offset, read from the
// Itanium ABI's pointer to data member, and its type.
template <typename Class, typename Field>
std::string FieldLine(const char* field, Field Class::*member) {
  return Demangled(typeid(Class).name()) + "::" + field + "  offset " +
         std::to_string(std::bit_cast<std::ptrdiff_t>(member)) + "  " + TypeName<Field>();
}

struct Operation {
  std::string name;
  long slot;
  std::string type;
};

struct Layout {
  std::string name;
  std::string base;  // "" for a root interface
  long firstSlot;    // the base's slot count
  long slotCount;
  bool declaresVirtualDestructor;
  std::vector<Operation> operations;
};

template <typename Interface, typename Base = void>
Layout MakeLayout(std::vector<Operation> operations) {
  Layout layout;
  layout.name = Demangled(typeid(Interface).name());
  if constexpr (std::is_void_v<Base>) {
    layout.firstSlot = 0;
    layout.declaresVirtualDestructor = std::has_virtual_destructor_v<Interface>;
  } else {
    static_assert(std::is_base_of_v<Base, Interface>);
    layout.base = Demangled(typeid(Base).name());
    layout.firstSlot = SlotCount<Base>();
    layout.declaresVirtualDestructor =
        std::has_virtual_destructor_v<Interface> && !std::has_virtual_destructor_v<Base>;
  }
  layout.slotCount = SlotCount<Interface>();
  layout.operations = std::move(operations);
  return layout;
}

#define ACTIVITY_SLOT(Interface, Operation) \
  {#Operation, SlotOf(&Interface::Operation), TypeName<decltype(&Interface::Operation)>()}

// Every interface reachable from the two exports, with every operation it
// declares itself (inherited ones are listed under the interface declaring
// them). An operation missing here shows as an unlisted slot.
std::vector<Layout> BorderLayouts() {
  std::vector<Layout> layouts;
  layouts.push_back(MakeLayout<IModuleCreator>({
      ACTIVITY_SLOT(IModuleCreator, GetName),
      ACTIVITY_SLOT(IModuleCreator, Create),
  }));
  layouts.push_back(MakeLayout<IModule>({
      ACTIVITY_SLOT(IModule, Init),
      ACTIVITY_SLOT(IModule, AfterInit),
      ACTIVITY_SLOT(IModule, Shut),
  }));
  layouts.push_back(MakeLayout<IActivityRuleSystem, IModule>({
      ACTIVITY_SLOT(IActivityRuleSystem, SetActivityState),
      ACTIVITY_SLOT(IActivityRuleSystem, SetActivityExtra),
      ACTIVITY_SLOT(IActivityRuleSystem, SetActivityParam),
      ACTIVITY_SLOT(IActivityRuleSystem, SetActivityLetter),
      ACTIVITY_SLOT(IActivityRuleSystem, SetActivityDates),
  }));
  layouts.push_back(MakeLayout<IActivityRateSystem, IActivityRuleSystem>({
      ACTIVITY_SLOT(IActivityRateSystem, GetActivityRate),
  }));
  layouts.push_back(MakeLayout<IActivitySystem, IModule>({
      ACTIVITY_SLOT(IActivitySystem, SetActivityState),
      ACTIVITY_SLOT(IActivitySystem, SetActivityExtra),
      ACTIVITY_SLOT(IActivitySystem, SetActivityParam),
      ACTIVITY_SLOT(IActivitySystem, SetActivityLetter),
      ACTIVITY_SLOT(IActivitySystem, SetActivityDates),
  }));
  layouts.push_back(MakeLayout<IKernel>({
      ACTIVITY_SLOT(IKernel, DeclareHeartBeat),
      ACTIVITY_SLOT(IKernel, FindLogicModule),
      ACTIVITY_SLOT(IKernel, AddClassCallback),
      ACTIVITY_SLOT(IKernel, AddCommandCallback),
      ACTIVITY_SLOT(IKernel, AddCustomCallback),
      ACTIVITY_SLOT(IKernel, Trace),
      ACTIVITY_SLOT(IKernel, Echo),
      ACTIVITY_SLOT(IKernel, DecodeDate),
      ACTIVITY_SLOT(IKernel, DecodeTime),
      ACTIVITY_SLOT(IKernel, GetNow),
      ACTIVITY_SLOT(IKernel, CreateItem),
      ACTIVITY_SLOT(IKernel, GetResourcePath),
      ACTIVITY_SLOT(IKernel, AddProperty),
      ACTIVITY_SLOT(IKernel, AddVisibleProperty),
      ACTIVITY_SLOT(IKernel, GetPropertyType),
      ACTIVITY_SLOT(IKernel, SetInt),
      ACTIVITY_SLOT(IKernel, QueryInt),
      ACTIVITY_SLOT(IKernel, QueryFloat),
      ACTIVITY_SLOT(IKernel, QueryString),
      ACTIVITY_SLOT(IKernel, QueryWideStr),
      ACTIVITY_SLOT(IKernel, QueryObject),
      ACTIVITY_SLOT(IKernel, SetInt64),
      ACTIVITY_SLOT(IKernel, AddRecord),
      ACTIVITY_SLOT(IKernel, SetRecordColType),
      ACTIVITY_SLOT(IKernel, SetRecordVisible),
      ACTIVITY_SLOT(IKernel, GetRecordRows),
      ACTIVITY_SLOT(IKernel, GetRecordColType),
      ACTIVITY_SLOT(IKernel, AddRecordRow),
      ACTIVITY_SLOT(IKernel, ClearRecord),
      ACTIVITY_SLOT(IKernel, SetRecordInt),
      ACTIVITY_SLOT(IKernel, SetRecordFloat),
      ACTIVITY_SLOT(IKernel, SetRecordString),
      ACTIVITY_SLOT(IKernel, SetRecordWideStr),
      ACTIVITY_SLOT(IKernel, QueryRecordInt),
      ACTIVITY_SLOT(IKernel, FindData),
      ACTIVITY_SLOT(IKernel, AddData),
      ACTIVITY_SLOT(IKernel, SetDataInt),
      ACTIVITY_SLOT(IKernel, QueryDataInt),
      ACTIVITY_SLOT(IKernel, RemoveData),
      ACTIVITY_SLOT(IKernel, DestroyObject),
      ACTIVITY_SLOT(IKernel, GetObjectType),
      ACTIVITY_SLOT(IKernel, Exists),
      ACTIVITY_SLOT(IKernel, GetParent),
      ACTIVITY_SLOT(IKernel, GetChildByName),
      ACTIVITY_SLOT(IKernel, AddHeartBeat),
      ACTIVITY_SLOT(IKernel, RemoveHeartBeat),
      ACTIVITY_SLOT(IKernel, FindHeartBeat),
      ACTIVITY_SLOT(IKernel, ClearMenu),
      ACTIVITY_SLOT(IKernel, ShowMenu),
      ACTIVITY_SLOT(IKernel, AddMenu),
      ACTIVITY_SLOT(IKernel, FindPlayer),
      ACTIVITY_SLOT(IKernel, SendCustom),
      ACTIVITY_SLOT(IKernel, Command),
      ACTIVITY_SLOT(IKernel, QueryGift),
      ACTIVITY_SLOT(IKernel, GetGift),
      ACTIVITY_SLOT(IKernel, AddStoredProperty),
      ACTIVITY_SLOT(IKernel, AddStoredVisibleProperty),
      ACTIVITY_SLOT(IKernel, AddStoredRecord),
  }));
  layouts.push_back(MakeLayout<IVarList>({
      ACTIVITY_SLOT(IVarList, AddInt),
      ACTIVITY_SLOT(IVarList, AddInt64),
      ACTIVITY_SLOT(IVarList, AddFloat),
      ACTIVITY_SLOT(IVarList, AddString),
      ACTIVITY_SLOT(IVarList, AddWideStr),
      ACTIVITY_SLOT(IVarList, AddObject),
      ACTIVITY_SLOT(IVarList, AddUserData),
      ACTIVITY_SLOT(IVarList, AddTaggedInt),
      ACTIVITY_SLOT(IVarList, AddTaggedFloat),
      ACTIVITY_SLOT(IVarList, AddTaggedString),
      ACTIVITY_SLOT(IVarList, AddTaggedWideStr),
      ACTIVITY_SLOT(IVarList, AddTaggedObject),
      ACTIVITY_SLOT(IVarList, Append),
      ACTIVITY_SLOT(IVarList, AppendRange),
      ACTIVITY_SLOT(IVarList, Clear),
      ACTIVITY_SLOT(IVarList, IsEmpty),
      ACTIVITY_SLOT(IVarList, GetCount),
      ACTIVITY_SLOT(IVarList, GetTypeWord),
      ACTIVITY_SLOT(IVarList, GetType),
      ACTIVITY_SLOT(IVarList, GetTag),
      ACTIVITY_SLOT(IVarList, GetInt),
      ACTIVITY_SLOT(IVarList, GetInt64),
      ACTIVITY_SLOT(IVarList, GetFloat),
      ACTIVITY_SLOT(IVarList, GetString),
      ACTIVITY_SLOT(IVarList, GetWideStr),
      ACTIVITY_SLOT(IVarList, GetObject),
      ACTIVITY_SLOT(IVarList, GetUserData),
      ACTIVITY_SLOT(IVarList, SetInt),
      ACTIVITY_SLOT(IVarList, SetFloat),
      ACTIVITY_SLOT(IVarList, SetString),
      ACTIVITY_SLOT(IVarList, SetWideStr),
      ACTIVITY_SLOT(IVarList, SetObject),
  }));
  layouts.push_back(MakeLayout<IResultName>({
      ACTIVITY_SLOT(IResultName, SetResultName),
      ACTIVITY_SLOT(IResultName, GetResultName),
  }));
  layouts.push_back(MakeLayout<IContainerBaseSystem, IModule>({
      ACTIVITY_SLOT(IContainerBaseSystem, CountItems),
      ACTIVITY_SLOT(IContainerBaseSystem, RemoveItem),
      ACTIVITY_SLOT(IContainerBaseSystem, CanPlaceItem),
      ACTIVITY_SLOT(IContainerBaseSystem, PlaceItem),
  }));
  layouts.push_back(MakeLayout<ISysInfoSystem, IModule>({
      ACTIVITY_SLOT(ISysInfoSystem, ShowSysInfo),
  }));
  layouts.push_back(MakeLayout<IMsgBoxSystem, IModule>({
      ACTIVITY_SLOT(IMsgBoxSystem, ShowMsgBox),
  }));
  layouts.push_back(MakeLayout<ILogSystem, IModule>({
      ACTIVITY_SLOT(ILogSystem, WriteItemLog),
      ACTIVITY_SLOT(ILogSystem, WritePlayerLog),
  }));
  layouts.push_back(MakeLayout<ILetterSystem, IModule>({
      ACTIVITY_SLOT(ILetterSystem, SendLetter),
  }));
  layouts.push_back(MakeLayout<ICapitalSystem, IModule>({
      ACTIVITY_SLOT(ICapitalSystem, GetCapital),
      ACTIVITY_SLOT(ICapitalSystem, DeductCapital),
  }));
  layouts.push_back(MakeLayout<IGatherSystem, IModule>({
      ACTIVITY_SLOT(IGatherSystem, IsGathering),
  }));
  layouts.push_back(MakeLayout<ICriticalManagerSystem, IModule>({
      ACTIVITY_SLOT(ICriticalManagerSystem, AddCriticalCallback),
      ACTIVITY_SLOT(ICriticalManagerSystem, WatchProperty),
  }));
  return layouts;
}

#undef ACTIVITY_SLOT

// One line per fact: a key, two spaces, the value. Returns false when the
// table does not account for every slot (an operation missing from it, a
// non-virtual operation, two operations on one slot).
bool AppendLayoutLines(const Layout& layout, std::vector<std::string>& lines) {
  bool complete = true;
  const std::string& name = layout.name;
  lines.push_back(name + " (base)  " + (layout.base.empty() ? "none" : layout.base));
  lines.push_back(name + " (slot count)  " + std::to_string(layout.slotCount));
  std::set<long> unlisted;
  for (long slot = layout.firstSlot; slot < layout.slotCount; ++slot) unlisted.insert(slot);
  for (const Operation& operation : layout.operations) {
    if (operation.slot < 0 || unlisted.erase(operation.slot) == 0) {
      std::fprintf(stderr, "%s::%s: not virtual, inherited or sharing a slot\n", name.c_str(),
                   operation.name.c_str());
      complete = false;
    }
  }
  // The complete and the deleting destructor: two adjacent slots the table
  // cannot name, at the place of the declaration.
  if (layout.declaresVirtualDestructor) {
    bool found = false;
    for (const long slot : unlisted) {
      if (unlisted.count(slot + 1) != 0) {
        lines.push_back(name + "::~" + name + "  slots " + std::to_string(slot) + " and " +
                        std::to_string(slot + 1));
        unlisted.erase(slot);
        unlisted.erase(slot + 1);
        found = true;
        break;
      }
    }
    if (!found) {
      std::fprintf(stderr, "%s: no two slots left for the virtual destructor\n", name.c_str());
      complete = false;
    }
  }
  for (const long slot : unlisted) {
    std::fprintf(stderr, "%s: slot %ld holds an operation missing from the table\n", name.c_str(),
                 slot);
    complete = false;
  }
  for (const Operation& operation : layout.operations) {
    lines.push_back(name + "::" + operation.name + "  slot " + std::to_string(operation.slot) +
                    "  " + operation.type);
  }
  return complete;
}

// The data a host reads directly: the creator list's links and the object id.
void AppendDataLines(std::vector<std::string>& lines) {
  lines.push_back("IModuleCreator (size)  " + std::to_string(sizeof(IModuleCreator)));
  lines.push_back(FieldLine("next", &IModuleCreator::next));
  lines.push_back(FieldLine("module", &IModuleCreator::module));
  lines.push_back("ObjectId (size)  " + std::to_string(sizeof(ObjectId)));
  lines.push_back(FieldLine("ident", &ObjectId::ident));
  lines.push_back(FieldLine("serial", &ObjectId::serial));
  char version[16];
  std::snprintf(version, sizeof version, "0x%08X", static_cast<unsigned>(kModuleInterfaceVersion));
  lines.push_back(std::string("kModuleInterfaceVersion  ") + version);
}

std::string KeyOf(const std::string& line) { return line.substr(0, line.find("  ")); }

// Compares by key, so that one moved operation is reported once, with its
// baseline and its built line.
int Check(const std::vector<std::string>& built, const char* baselinePath) {
  std::ifstream file(baselinePath);
  if (!file) {
    std::fprintf(stderr, "cannot read the baseline %s\n", baselinePath);
    return 2;
  }
  std::map<std::string, std::string> baseline;
  std::vector<std::string> baselineOrder;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    baselineOrder.push_back(KeyOf(line));
    baseline[KeyOf(line)] = line;
  }
  std::map<std::string, std::string> current;
  for (const std::string& line : built) current[KeyOf(line)] = line;

  int differences = 0;
  for (const std::string& key : baselineOrder) {
    const auto found = current.find(key);
    if (found == current.end()) {
      std::printf("gone:     %s\n", baseline[key].c_str());
      ++differences;
    } else if (found->second != baseline[key]) {
      std::printf("changed:  %s\n   now:   %s\n", baseline[key].c_str(), found->second.c_str());
      ++differences;
    }
  }
  for (const std::string& line : built) {
    if (baseline.count(KeyOf(line)) == 0) {
      std::printf("new:      %s\n", line.c_str());
      ++differences;
    }
  }
  if (differences == 0) {
    std::printf("interface layout matches %s (%zu entries)\n", baselinePath, built.size());
    return 0;
  }
  std::printf("%d differences from %s: a server built against the other headers would call "
              "the wrong operations. If the change is deliberate, see abi/README.md.\n",
              differences, baselinePath);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 1 && !check) {
    std::fprintf(stderr, "usage: interface_slots [--check BASELINE]\n");
    return 2;
  }
  std::vector<std::string> lines;
  bool complete = true;
  for (const Layout& layout : BorderLayouts()) complete = AppendLayoutLines(layout, lines) && complete;
  AppendDataLines(lines);
  if (!complete) {
    std::fprintf(stderr, "the slot table in interface_slots.cpp does not match Interface/\n");
    return 2;
  }
  if (check) return Check(lines, argv[2]);
  std::printf("# The vtable layout of the host border (tests/abi/interface_slots.cpp);\n"
              "# see abi/README.md before changing it.\n");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
