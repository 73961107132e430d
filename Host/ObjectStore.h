// ObjectStore: the reference host's game objects and their classes. A class
// declares typed properties and records (typed columns, a row limit), each
// saved or not; an object of a class holds values for them, plus runtime
// data values that no class declares, a parent and children. Ids are never
// reused within one store. Every operation checks its arguments and answers
// false, null or a neutral value instead of failing. Save and Restore are
// what a server's database does across a restart: they keep an object's
// saved values and bring the object back under a new id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Host/HostValue.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"

// What an object is; GetObjectType answers these numbers.
enum ObjectKind : int {
  kSceneObject = 1,
  kPlayerObject = 2,
  kNpcObject = 3,
  kItemObject = 4,
  kContainerObject = 5,
};

struct RecordDecl {
  bool saved = false;  // kept across a restart
  int cols = 0;
  int maxRows = 0;
  std::vector<int> columnTypes;  // 0 until SetRecordColumnType
  std::string visibleName;
};

struct ClassDecl {
  std::string name;
  std::map<std::string, int> properties;  // name -> type code
  std::set<std::string> savedProperties;  // kept across a restart
  std::map<std::string, RecordDecl> records;
};

using RecordRow = std::vector<HostValue>;

struct GameObject {
  ObjectId id;
  int classIndex = 0;  // 0: an object of no class (items)
  int kind = 0;
  std::string name;     // how output lines and scenarios name it
  WideString childName;  // what GetChildByName finds it by
  ObjectId parent;
  std::vector<ObjectId> children;
  ObjectId owner;       // items: who created it
  int itemConfig = 0;   // items: the config number
  std::map<std::string, HostValue> properties;  // written values only
  std::map<std::string, std::vector<RecordRow>> records;
  std::map<std::string, HostValue> data;
};

// What a server keeps of one object across a restart: where it sits, and
// the values of its class's saved properties and records (and, when asked,
// its runtime data values). Ids are those of the store it was saved from.
struct SavedObject {
  ObjectId id;
  std::string className;  // "" for an object of no class
  int kind = 0;
  std::string name;
  WideString childName;
  std::vector<ObjectId> children;  // in order
  ObjectId owner;
  int itemConfig = 0;
  std::map<std::string, HostValue> properties;
  std::map<std::string, std::vector<RecordRow>> records;
  std::map<std::string, HostValue> data;
};

// The new id of each restored object, by the ident of its old id.
using RestoredIds = std::map<std::uint32_t, ObjectId>;

// Moves host state kept by an object's ident (the key, or the first of a
// key pair) to the ident the object got back; entries of objects that did
// not come back are dropped.
inline std::uint32_t& IdentOfKey(std::uint32_t& key) { return key; }
template <class Second>
std::uint32_t& IdentOfKey(std::pair<std::uint32_t, Second>& key) {
  return key.first;
}
template <class Key, class Value>
void FollowRestoredIds(std::map<Key, Value>& entries, const RestoredIds& restored) {
  std::map<Key, Value> moved;
  for (const auto& entry : entries) {
    Key key = entry.first;
    auto found = restored.find(IdentOfKey(key));
    if (found == restored.end()) continue;
    IdentOfKey(key) = found->second.ident;
    moved.emplace(key, entry.second);
  }
  entries.swap(moved);
}

class ObjectStore {
 public:
  // The most columns and rows a record may declare: larger declarations are
  // refused rather than allocated.
  static constexpr int kMaxRecordCols = 256;
  static constexpr int kMaxRecordRows = 65536;

  ObjectStore() = default;
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Classes are numbered from 1 in order of creation. AddClass answers 0 for
  // an empty or duplicate name.
  int AddClass(const std::string& name);
  int FindClass(const std::string& name) const;
  const ClassDecl* GetClass(int classIndex) const;

  // Class building; each refuses (false) an unknown class, a name already
  // used by a property or record of the class, and a type outside 1..8.
  // saved: the value is kept across a restart (Save).
  bool DeclareProperty(int classIndex, const std::string& name, int type, bool saved);
  // Also refuses cols outside 1..kMaxRecordCols and maxRows outside
  // 0..kMaxRecordRows.
  bool DeclareRecord(int classIndex, const std::string& name, int cols, int maxRows, bool saved);
  // Refuses an unknown record, a column outside 0..cols-1 and a type outside 1..8.
  bool SetRecordColumnType(int classIndex, const std::string& record, int column, int type);
  bool SetRecordVisible(int classIndex, const std::string& record, const std::string& visibleName);

  // A new object; classIndex 0 or a known class. The parent, when given,
  // must exist; the object becomes its last child.
  ObjectId Create(int classIndex, int kind, const std::string& name, const ObjectId& parent);
  // Removes the object and everything below it; false when it does not exist.
  bool Destroy(const ObjectId& id);
  GameObject* Find(const ObjectId& id);
  const GameObject* Find(const ObjectId& id) const;
  // Moves the object below newParent (the null id: no parent). Refuses to
  // move an object below itself or below one of its descendants.
  bool Reparent(const ObjectId& id, const ObjectId& newParent);
  // The objects in order of creation.
  std::vector<ObjectId> AllObjects() const;

  // The objects of roots and everything below them, parents before their
  // children, each with only what its class declares as saved (object
  // values of other objects kept as they are); runtime data values only
  // with keepData. Roots that do not exist are left out.
  std::vector<SavedObject> Save(const std::vector<ObjectId>& roots, bool keepData) const;
  // Forgets every class and object; ids stay unused (new objects get new ones).
  void Clear();
  // Creates the saved objects anew, each of the class of its saved class
  // name as declared now, with its place among its parent's children and
  // the saved values that its class still declares with the same type
  // (record cells column by column). Object values name the restored
  // objects; ones that name no saved object become the null id. Answers
  // the new ids.
  RestoredIds Restore(const std::vector<SavedObject>& saved);

  // The type code of the object's declared property, 0 when either is missing.
  int PropertyType(const ObjectId& id, const std::string& name) const;
  // The value of a declared property (its default when never written), or
  // null when the object or the property is missing.
  const HostValue* PropertyValue(const ObjectId& id, const std::string& name) const;
  // Stores value (which must have the declared type) into a declared property.
  bool WriteProperty(const ObjectId& id, const std::string& name, const HostValue& value);

  // The declaration of the object's record, or null.
  const RecordDecl* FindRecord(const ObjectId& id, const std::string& record) const;
  // The rows of the object's record (created empty on first use), or null
  // when the object or the record is missing.
  std::vector<RecordRow>* RecordRows(const ObjectId& id, const std::string& record);
  // Inserts a row of default cells at row, or appends for row -1; the new
  // row's index, or -1 when the record is full, missing or row is out of range.
  int AddRecordRow(const ObjectId& id, const std::string& record, int row);
  // Writes a cell whose column has exactly value's type.
  bool WriteCell(const ObjectId& id, const std::string& record, int row, int column,
                 const HostValue& value);
  // The cell, or null when anything is out of range.
  const HostValue* Cell(const ObjectId& id, const std::string& record, int row, int column);

 private:
  ClassDecl* MutableClass(int classIndex);
  RecordDecl* MutableRecord(int classIndex, const std::string& record);

  std::vector<ClassDecl> classes_;
  std::map<std::uint64_t, std::unique_ptr<GameObject>> objects_;  // by creation order
  std::uint32_t lastIdent_ = 0;
};
