// RecordingKernel: a kernel without an object engine for benchmarks of code
// that only declares class layouts. It answers the resource path it was given,
// records every class-building call (operation, class index, name, type or
// column count) and accepts it; every other operation gives NeutralKernel's
// neutral answer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/NeutralKernel.h"

class RecordingKernel final : public NeutralKernel {
 public:
  enum class Operation {
    kProperty,
    kVisibleProperty,
    kStoredProperty,
    kStoredVisibleProperty,
    kRecord,
    kStoredRecord,
    kColumnType,
    kRecordVisible,
  };
  // Names are kept in place (cut at kNameBytes - 1 characters) so that
  // recording allocates nothing once the list has grown.
  static constexpr std::size_t kNameBytes = 48;
  struct Declaration {
    Operation operation;
    int classIndex;
    int value;  // type code, or column count for records
    char name[kNameBytes];
  };

  explicit RecordingKernel(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

  const std::vector<Declaration>& Declarations() const { return declarations_; }
  // Forgets the declarations and keeps their storage.
  void Clear() { declarations_.clear(); }

  // Class building: recorded and accepted.
  const char* GetResourcePath() override { return resourcePath_.c_str(); }
  bool AddProperty(int classIndex, const char* name, int type, bool save,
                   const char* description) override;
  bool AddVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                          bool isPublic, bool isPrivate, bool save,
                          const char* description) override;
  bool AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                         const char* description) override;
  bool AddStoredVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                                bool isPublic, bool isPrivate, int storageMode,
                                const char* description) override;
  bool AddRecord(int classIndex, const char* name, int cols, int maxRows, bool save) override;
  bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                       int storageMode) override;
  bool SetRecordColType(int classIndex, const char* record, int column, int type) override;
  bool SetRecordVisible(int classIndex, const char* record, const char* visibleName) override;

 private:
  bool Record(Operation operation, int classIndex, const char* name, int value);

  std::string resourcePath_;
  std::vector<Declaration> declarations_;
};
