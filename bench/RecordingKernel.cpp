/*
 * Implements RecordingKernel's class-building overrides. Each one forwards to Record with its
 * Operation tag, the class index, a name and one int (the type code, or the column count for
 * records), drops its other arguments, and reports success. Record appends one fixed-size
 * Declaration to declarations_ and copies the name into its in-place buffer, so no string is
 * allocated per call.
 */
#include "bench/RecordingKernel.h"

#include <cstring>

bool RecordingKernel::Record(Operation operation, int classIndex, const char* name, int value) {
  Declaration& declaration = declarations_.emplace_back();
  declaration.operation = operation;
  declaration.classIndex = classIndex;
  declaration.value = value;
  std::size_t length = 0;
  if (name != nullptr) {
    while (length + 1 < kNameBytes && name[length] != 0) ++length;
    std::memcpy(declaration.name, name, length);
  }
  declaration.name[length] = 0;
  return true;
}

bool RecordingKernel::AddProperty(int classIndex, const char* name, int type, bool /*save*/,
                                  const char* /*description*/) {
  return Record(Operation::kProperty, classIndex, name, type);
}

bool RecordingKernel::AddVisibleProperty(int classIndex, const char* name, int type,
                                         const char* /*visibleName*/, bool /*isPublic*/,
                                         bool /*isPrivate*/, bool /*save*/,
                                         const char* /*description*/) {
  return Record(Operation::kVisibleProperty, classIndex, name, type);
}

bool RecordingKernel::AddStoredProperty(int classIndex, const char* name, int type,
                                        int /*storageMode*/, const char* /*description*/) {
  return Record(Operation::kStoredProperty, classIndex, name, type);
}

bool RecordingKernel::AddStoredVisibleProperty(int classIndex, const char* name, int type,
                                               const char* /*visibleName*/, bool /*isPublic*/,
                                               bool /*isPrivate*/, int /*storageMode*/,
                                               const char* /*description*/) {
  return Record(Operation::kStoredVisibleProperty, classIndex, name, type);
}

bool RecordingKernel::AddRecord(int classIndex, const char* name, int cols, int /*maxRows*/,
                                bool /*save*/) {
  return Record(Operation::kRecord, classIndex, name, cols);
}

bool RecordingKernel::AddStoredRecord(int classIndex, const char* name, int cols, int /*maxRows*/,
                                      int /*storageMode*/) {
  return Record(Operation::kStoredRecord, classIndex, name, cols);
}

// The column index is not kept, so the columns of one record are told apart only by the order of
// their kColumnType entries in the list.
bool RecordingKernel::SetRecordColType(int classIndex, const char* record, int /*column*/,
                                       int type) {
  return Record(Operation::kColumnType, classIndex, record, type);
}

bool RecordingKernel::SetRecordVisible(int classIndex, const char* record,
                                       const char* /*visibleName*/) {
  // Nothing here carries a type or count, so the value is stored as 0.
  return Record(Operation::kRecordVisible, classIndex, record, 0);
}
