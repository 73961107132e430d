// Declaring a class layout from a class file: OnCreateClassFromXml against a
// recording kernel, and the floor of any loader built on TinyXML: the same
// document loaded and every attribute the loader reads looked up.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <iterator>
#include <string>

#include "Utility/ClassDeclaration.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchData.h"
#include "bench/RecordingKernel.h"

namespace {

// Sizes of the generated class file. The sanity check expects at least one declaration per
// property and per record.
constexpr int kProperties = 200;
constexpr int kRecords = 50;
constexpr int kClassIndex = 1;

// The attributes the floor looks up on each Property element; the next list is for each Record
// element.
const char* const kPropertyAttributes[] = {"Id",  "Type",   "Save",    "Col",
                                           "Xml", "Public", "Private", "Description"};
const char* const kRecordAttributes[] = {"Id", "Cols", "MaxRows", "Col", "Save", "Visible"};

// ClassFile's path is relative to BenchDirectory(). An empty path means the file could not be
// written; callers then get null and must return before the timed loop.
const std::string* ClassFilePath(benchmark::State& state) {
  const std::string& relative = ClassFile(kProperties, kRecords);
  if (relative.empty()) {
    state.SkipWithError("cannot write the class file");
    return nullptr;
  }
  return &relative;
}

void BM_ClassFile_OnCreateClassFromXml(benchmark::State& state) {
  const std::string* relative = ClassFilePath(state);
  if (relative == nullptr) return;
  RecordingKernel kernel(BenchDirectory());
  // Checked once before timing: the call must return 1 and declare at least one entry per property
  // and record.
  if (OnCreateClassFromXml(&kernel, kClassIndex, relative->c_str()) != 1 ||
      kernel.Declarations().size() < static_cast<std::size_t>(kProperties + kRecords)) {
    state.SkipWithError("the class file was not declared");
    return;
  }
  CountedLoop loop(state);
  for (auto _ : state) {
    // Clearing before each call keeps declarations from piling up across iterations.
    kernel.Clear();
    benchmark::DoNotOptimize(OnCreateClassFromXml(&kernel, kClassIndex, relative->c_str()));
  }
}

std::size_t ReadAttributes(const TiXmlElement* element, const char* const* names,
                           std::size_t count) {
  std::size_t present = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (element->Attribute(names[i]) != nullptr) ++present;
  }
  return present;
}

void BM_ClassFile_TinyXmlFloor(benchmark::State& state) {
  const std::string* relative = ClassFilePath(state);
  if (relative == nullptr) return;
  const std::string path = BenchDirectory() + *relative;
  CountedLoop loop(state);
  for (auto _ : state) {
    TiXmlDocument document;
    // The document is loaded inside the loop, so the floor includes parsing, as the loader's own
    // time does.
    if (!document.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY)) {
      state.SkipWithError("TinyXML cannot load the class file");
      break;
    }
    std::size_t attributes = 0;
    // The walk goes Object, BaseProperties, Property and Object, RecordProperties, Record, Column.
    // A missing level ends its walk with no attributes counted.
    const TiXmlElement* root = document.FirstChildElement("Object");
    const TiXmlElement* properties = root ? root->FirstChildElement("BaseProperties") : nullptr;
    for (const TiXmlElement* property = properties ? properties->FirstChildElement("Property")
                                                   : nullptr;
         property != nullptr; property = property->NextSiblingElement("Property")) {
      attributes += ReadAttributes(property, kPropertyAttributes, std::size(kPropertyAttributes));
    }
    const TiXmlElement* records = root ? root->FirstChildElement("RecordProperties") : nullptr;
    for (const TiXmlElement* record = records ? records->FirstChildElement("Record") : nullptr;
         record != nullptr; record = record->NextSiblingElement("Record")) {
      attributes += ReadAttributes(record, kRecordAttributes, std::size(kRecordAttributes));
      for (const TiXmlElement* column = record->FirstChildElement("Column"); column != nullptr;
           column = column->NextSiblingElement("Column")) {
        if (column->Attribute("Type") != nullptr) ++attributes;
      }
    }
    // Keeps the lookups from being optimized away.
    benchmark::DoNotOptimize(attributes);
  }
}

}  // namespace

BENCHMARK(BM_ClassFile_OnCreateClassFromXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassFile_TinyXmlFloor)->Unit(benchmark::kMicrosecond);
