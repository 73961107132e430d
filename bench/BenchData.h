// Input data of the benchmarks, generated at a fixed seed into a temporary
// directory that is removed when the process ends; nothing large is kept in
// the source tree.
#pragma once

#include <cstddef>
#include <string>

// The process's scratch directory, created on first use, ending in "/"; ""
// when it cannot be created.
const std::string& BenchDirectory();

// A level table in the shape of the lottery's: sections 1 .. sectionCount,
// each with a comment line and five grade items whose values list 1 to 4
// candidate prize ids; blanks around some "=", and line ends chosen at
// random between CR LF and LF. Written once per process into
// BenchDirectory() and answered by path ("" when it cannot be written);
// sizeBytes receives its size.
// 200,000 sections give about 35 MB.
const std::string& LevelTableFile(std::size_t sectionCount, std::size_t* sizeBytes);

// The relative path (below BenchDirectory()) of a class file with
// propertyCount properties of mixed types and storage flags and recordCount
// records of 2 to 6 columns, written once per process; "" when it cannot be
// written.
const std::string& ClassFile(int propertyCount, int recordCount);

// Writes contents to path; false when it cannot.
bool WriteBenchFile(const std::string& path, const std::string& contents);
