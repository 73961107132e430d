/*
 * Keeps classes in a vector numbered from 1 and objects in a map keyed by an ever-growing ident.
 * Create, Destroy and Reparent keep the parent and children links matched in both directions. An
 * object's property and record values are typed and bounded by its class's declaration, which
 * every read and write looks up first; a property never written reads back as a shared default.
 * Save walks object trees depth first and copies only saved values. Restore rebuilds them in two
 * passes: it first creates every object, then links children, owners and object-valued entries to
 * the new ids.
 */
#include "Host/ObjectStore.h"

#include <algorithm>
#include <utility>

namespace {

// Every id of a store carries this serial; the ident alone is never reused.
constexpr std::uint32_t kSerial = 1;

}  // namespace

int ObjectStore::AddClass(const std::string& name) {
  if (name.empty() || FindClass(name) != 0) return 0;
  ClassDecl decl;
  decl.name = name;
  classes_.push_back(std::move(decl));
  // The class's index is the vector size after the push, so the first class gets 1.
  return static_cast<int>(classes_.size());
}

int ObjectStore::FindClass(const std::string& name) const {
  for (std::size_t i = 0; i < classes_.size(); ++i) {
    // A linear search; index 0 is never given to a class, so it stands for not found.
    if (classes_[i].name == name) return static_cast<int>(i + 1);
  }
  return 0;
}

const ClassDecl* ObjectStore::GetClass(int classIndex) const {
  if (classIndex < 1 || static_cast<std::size_t>(classIndex) > classes_.size()) return nullptr;
  return &classes_[classIndex - 1];
}

ClassDecl* ObjectStore::MutableClass(int classIndex) {
  // A writable view of GetClass that shares its range check.
  return const_cast<ClassDecl*>(GetClass(classIndex));
}

RecordDecl* ObjectStore::MutableRecord(int classIndex, const std::string& record) {
  ClassDecl* decl = MutableClass(classIndex);
  if (decl == nullptr) return nullptr;
  auto found = decl->records.find(record);
  return found == decl->records.end() ? nullptr : &found->second;
}

bool ObjectStore::DeclareProperty(int classIndex, const std::string& name, int type,
                                  bool saved) {
  ClassDecl* decl = MutableClass(classIndex);
  if (decl == nullptr || name.empty() || !IsDeclarableType(type)) return false;
  // Properties and records share one name space within a class.
  if (decl->properties.count(name) != 0 || decl->records.count(name) != 0) return false;
  decl->properties.emplace(name, type);
  if (saved) decl->savedProperties.insert(name);
  return true;
}

bool ObjectStore::DeclareRecord(int classIndex, const std::string& name, int cols, int maxRows,
                                bool saved) {
  ClassDecl* decl = MutableClass(classIndex);
  if (decl == nullptr || name.empty()) return false;
  if (cols < 1 || cols > kMaxRecordCols || maxRows < 0 || maxRows > kMaxRecordRows) return false;
  if (decl->properties.count(name) != 0 || decl->records.count(name) != 0) return false;
  RecordDecl record;
  record.saved = saved;
  record.cols = cols;
  record.maxRows = maxRows;
  // Every column starts with type 0 until SetRecordColumnType gives it one; AddRecordRow fills
  // such a cell with DefaultValue(0).
  record.columnTypes.assign(static_cast<std::size_t>(cols), VarTypeNone);
  decl->records.emplace(name, std::move(record));
  return true;
}

bool ObjectStore::SetRecordColumnType(int classIndex, const std::string& record, int column,
                                      int type) {
  RecordDecl* decl = MutableRecord(classIndex, record);
  if (decl == nullptr || column < 0 || column >= decl->cols || !IsDeclarableType(type)) {
    return false;
  }
  decl->columnTypes[static_cast<std::size_t>(column)] = type;
  return true;
}

bool ObjectStore::SetRecordVisible(int classIndex, const std::string& record,
                                   const std::string& visibleName) {
  RecordDecl* decl = MutableRecord(classIndex, record);
  if (decl == nullptr) return false;
  decl->visibleName = visibleName;
  return true;
}

ObjectId ObjectStore::Create(int classIndex, int kind, const std::string& name,
                             const ObjectId& parent) {
  // Class 0 is accepted for objects of no class; any other index must name a declared class.
  if (classIndex != 0 && GetClass(classIndex) == nullptr) return ObjectId();
  GameObject* parentObject = nullptr;
  if (!parent.IsNull()) {
    parentObject = Find(parent);
    if (parentObject == nullptr) return ObjectId();
  }
  auto object = std::make_unique<GameObject>();
  // lastIdent_ only grows and Clear leaves it alone, so one store never hands out an ident twice.
  object->id = ObjectId{++lastIdent_, kSerial};
  object->classIndex = classIndex;
  object->kind = kind;
  object->name = name;
  if (parentObject != nullptr) {
    object->parent = parent;
    parentObject->children.push_back(object->id);
  }
  const ObjectId id = object->id;
  // Keyed by ident alone; Find also compares the serial.
  objects_.emplace(id.ident, std::move(object));
  return id;
}

bool ObjectStore::Destroy(const ObjectId& id) {
  GameObject* object = Find(id);
  if (object == nullptr) return false;
  // Children first; copy the list, each destruction edits it.
  const std::vector<ObjectId> children = object->children;
  // Each child's Destroy removes that child from this object's children, which is why the loop
  // walks a copy. The object pointer stays valid because map nodes do not move.
  for (const ObjectId& child : children) Destroy(child);
  // Detaches the object from its parent when that parent still exists.
  if (GameObject* parent = Find(object->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  }
  objects_.erase(id.ident);
  return true;
}

GameObject* ObjectStore::Find(const ObjectId& id) {
  auto found = objects_.find(id.ident);
  // The ident finds the entry, and the full id comparison rejects an id whose serial differs.
  if (found == objects_.end() || found->second->id != id) return nullptr;
  return found->second.get();
}

const GameObject* ObjectStore::Find(const ObjectId& id) const {
  return const_cast<ObjectStore*>(this)->Find(id);
}

bool ObjectStore::Reparent(const ObjectId& id, const ObjectId& newParent) {
  GameObject* object = Find(id);
  if (object == nullptr) return false;
  GameObject* parent = nullptr;
  if (!newParent.IsNull()) {
    parent = Find(newParent);
    if (parent == nullptr) return false;
    // Walks from the new parent up to its root; meeting id means newParent is id itself or lies
    // below it. Example: with A over B over C, Reparent(A, C) visits C, B, then A, and is refused.
    for (const GameObject* up = parent; up != nullptr; up = Find(up->parent)) {
      if (up->id == id) return false;
    }
  }
  if (GameObject* oldParent = Find(object->parent)) {
    auto& siblings = oldParent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  }
  object->parent = newParent;
  // The object becomes the last child of its new parent.
  if (parent != nullptr) parent->children.push_back(id);
  return true;
}

std::vector<ObjectId> ObjectStore::AllObjects() const {
  std::vector<ObjectId> ids;
  ids.reserve(objects_.size());
  // The map is ordered by ident and idents grow with each Create, so this is creation order.
  for (const auto& entry : objects_) ids.push_back(entry.second->id);
  return ids;
}

std::vector<SavedObject> ObjectStore::Save(const std::vector<ObjectId>& roots,
                                           bool keepData) const {
  std::vector<SavedObject> saved;
  std::set<std::uint32_t> visited;
  // Depth first, a parent before its children; an object reached twice is
  // saved once.
  std::vector<ObjectId> pending(roots.rbegin(), roots.rend());
  // Roots are pushed reversed so the first root pops first, and children are pushed reversed the
  // same way. With root R whose children are X and Y, the output is R, X, X's subtree, then Y.
  while (!pending.empty()) {
    const ObjectId id = pending.back();
    pending.pop_back();
    const GameObject* object = Find(id);
    // The visited set is keyed by ident, so overlapping or repeated roots yield each object once;
    // ids of missing objects are skipped.
    if (object == nullptr || !visited.insert(id.ident).second) continue;
    SavedObject entry;
    entry.id = id;
    const ClassDecl* decl = GetClass(object->classIndex);
    if (decl != nullptr) entry.className = decl->name;
    entry.kind = object->kind;
    entry.name = object->name;
    entry.childName = object->childName;
    entry.children = object->children;
    entry.owner = object->owner;
    entry.itemConfig = object->itemConfig;
    if (decl != nullptr) {
      for (const auto& [name, value] : object->properties) {
        // Only written values exist in object->properties; saved properties never written come
        // back as defaults after Restore anyway.
        if (decl->savedProperties.count(name) != 0) entry.properties.emplace(name, value);
      }
      for (const auto& [name, rows] : object->records) {
        auto record = decl->records.find(name);
        if (record != decl->records.end() && record->second.saved) entry.records.emplace(name, rows);
      }
    }
    if (keepData) entry.data = object->data;
    saved.push_back(std::move(entry));
    pending.insert(pending.end(), object->children.rbegin(), object->children.rend());
  }
  return saved;
}

void ObjectStore::Clear() {
  // lastIdent_ is kept, so objects created after Clear do not reuse old idents.
  classes_.clear();
  objects_.clear();
}

RestoredIds ObjectStore::Restore(const std::vector<SavedObject>& saved) {
  RestoredIds restored;
  // First pass: every saved object is created with no parent, so the second pass can link any pair
  // whatever their order in saved. An unknown class name makes FindClass answer 0, and the object
  // comes back with no class.
  for (const SavedObject& entry : saved) {
    const int classIndex = entry.className.empty() ? 0 : FindClass(entry.className);
    const ObjectId id = Create(classIndex, entry.kind, entry.name, ObjectId());
    GameObject* object = Find(id);
    object->childName = entry.childName;
    object->itemConfig = entry.itemConfig;
    restored.emplace(entry.id.ident, id);
  }
  // An object-valued entry is mapped to the restored id of the object it named, or to the null id
  // when that object was not saved.
  const auto renamed = [&restored](const HostValue& value) {
    if (value.type != VarTypeObject) return value;
    auto found = restored.find(value.object.ident);
    return HostValue::Object(found != restored.end() ? found->second : ObjectId());
  };
  for (const SavedObject& entry : saved) {
    const ObjectId id = restored.at(entry.id.ident);
    for (const ObjectId& child : entry.children) {
      auto found = restored.find(child.ident);
      // Reparent appends, so children regain their saved order.
      if (found != restored.end()) Reparent(found->second, id);
    }
    auto owner = restored.find(entry.owner.ident);
    Find(id)->owner = entry.owner.IsNull() || owner == restored.end() ? ObjectId() : owner->second;
    // WriteProperty drops a value whose property is no longer declared or has changed type.
    for (const auto& [name, value] : entry.properties) WriteProperty(id, name, renamed(value));
    for (const auto& [name, rows] : entry.records) {
      for (const RecordRow& cells : rows) {
        const int row = AddRecordRow(id, name, -1);
        // Stops at a record that is no longer declared or is full under the current maxRows; any
        // further saved rows are not restored.
        if (row < 0) break;
        for (std::size_t column = 0; column < cells.size(); ++column) {
          // A cell whose column changed its type keeps the default.
          WriteCell(id, name, row, static_cast<int>(column), renamed(cells[column]));
        }
      }
    }
    // No class declares runtime data values, so they are copied without a type check.
    for (const auto& [name, value] : entry.data) Find(id)->data[name] = renamed(value);
  }
  return restored;
}

int ObjectStore::PropertyType(const ObjectId& id, const std::string& name) const {
  const GameObject* object = Find(id);
  if (object == nullptr) return VarTypeNone;
  const ClassDecl* decl = GetClass(object->classIndex);
  if (decl == nullptr) return VarTypeNone;
  auto found = decl->properties.find(name);
  return found == decl->properties.end() ? VarTypeNone : found->second;
}

const HostValue* ObjectStore::PropertyValue(const ObjectId& id, const std::string& name) const {
  // A type of 0 covers a missing object, a missing class and an undeclared property.
  const int type = PropertyType(id, name);
  if (type == VarTypeNone) return nullptr;
  const GameObject* object = Find(id);
  auto found = object->properties.find(name);
  if (found != object->properties.end()) return &found->second;
  // Defaults are shared, one per type code.
  static const HostValue kDefaults[] = {DefaultValue(0), DefaultValue(1), DefaultValue(2),
                                        DefaultValue(3), DefaultValue(4), DefaultValue(5),
                                        DefaultValue(6), DefaultValue(7), DefaultValue(8)};
  // The type comes from a declaration, which DeclareProperty limits to 1..8, so the index stays
  // inside the table.
  return &kDefaults[type];
}

bool ObjectStore::WriteProperty(const ObjectId& id, const std::string& name,
                                const HostValue& value) {
  const int type = PropertyType(id, name);
  // The value must carry exactly the declared type code; no conversion between codes is made.
  if (type == VarTypeNone || type != value.type) return false;
  Find(id)->properties[name] = value;
  return true;
}

const RecordDecl* ObjectStore::FindRecord(const ObjectId& id, const std::string& record) const {
  const GameObject* object = Find(id);
  if (object == nullptr) return nullptr;
  const ClassDecl* decl = GetClass(object->classIndex);
  if (decl == nullptr) return nullptr;
  auto found = decl->records.find(record);
  return found == decl->records.end() ? nullptr : &found->second;
}

std::vector<RecordRow>* ObjectStore::RecordRows(const ObjectId& id, const std::string& record) {
  if (FindRecord(id, record) == nullptr) return nullptr;
  // operator[] creates the empty row list on first use; the declaration check above keeps
  // undeclared names from being created.
  return &Find(id)->records[record];
}

int ObjectStore::AddRecordRow(const ObjectId& id, const std::string& record, int row) {
  const RecordDecl* decl = FindRecord(id, record);
  std::vector<RecordRow>* rows = RecordRows(id, record);
  if (decl == nullptr || rows == nullptr) return -1;
  const int count = static_cast<int>(rows->size());
  // Checked before the index, so a full record refuses even a valid row, and maxRows 0 refuses
  // every row.
  if (count >= decl->maxRows) return -1;
  // Example: with 3 rows and maxRows 5, row -1 becomes 3 and appends; row 4 is past the count and
  // answers -1.
  if (row == -1) row = count;
  if (row < 0 || row > count) return -1;
  RecordRow cells;
  cells.reserve(decl->columnTypes.size());
  // Each cell starts as the default of its column's current type.
  for (int type : decl->columnTypes) cells.push_back(DefaultValue(type));
  rows->insert(rows->begin() + row, std::move(cells));
  return row;
}

bool ObjectStore::WriteCell(const ObjectId& id, const std::string& record, int row, int column,
                            const HostValue& value) {
  const RecordDecl* decl = FindRecord(id, record);
  std::vector<RecordRow>* rows = RecordRows(id, record);
  if (decl == nullptr || rows == nullptr) return false;
  if (row < 0 || row >= static_cast<int>(rows->size()) || column < 0 || column >= decl->cols) {
    return false;
  }
  // A cell takes only its column's exact type code.
  if (decl->columnTypes[static_cast<std::size_t>(column)] != value.type) return false;
  (*rows)[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = value;
  return true;
}

const HostValue* ObjectStore::Cell(const ObjectId& id, const std::string& record, int row,
                                   int column) {
  std::vector<RecordRow>* rows = RecordRows(id, record);
  if (rows == nullptr || row < 0 || row >= static_cast<int>(rows->size())) return nullptr;
  const RecordRow& cells = (*rows)[static_cast<std::size_t>(row)];
  // Bounded by the row's own cell count rather than the declared column count.
  if (column < 0 || column >= static_cast<int>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(column)];
}
