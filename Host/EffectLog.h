// EffectLog: the output lines of the reference host, one per effect the
// library has on the outside world, and the formatting of values in them
// (ints in decimal, floats with %g, 8-bit texts as "..." converted from the
// system code page to UTF-8, wide texts as L"...", objects by name).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Host/HostValue.h"
#include "Interface/IVarList.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"

class ObjectStore;

class EffectLog {
 public:
  // Appends a line (without its newline) to the output and to the lines of
  // the current command.
  void Print(const std::string& line);
  // Starts the lines of the next command.
  void BeginCommand() { commandLines_.clear(); }
  const std::vector<std::string>& CommandLines() const { return commandLines_; }
  // Every line so far, each ending in "\n" (empty while not kept).
  const std::string& Output() const { return output_; }
  // Whether Output keeps every line (it does at first). A long run that
  // reads each command's lines as they come turns it off to keep memory flat.
  void SetKeepOutput(bool keep) { keepOutput_ = keep; }
  // Called with every line as it is printed (none when empty): a tool that
  // places each effect at its moment of the virtual clock reads it there.
  void SetObserver(std::function<void(const std::string&)> observer) {
    observer_ = std::move(observer);
  }

 private:
  bool keepOutput_ = true;
  std::function<void(const std::string&)> observer_;
  std::string output_;
  std::vector<std::string> commandLines_;
};

// "text" for an 8-bit text in the system code page; bytes that are no text
// of the code page print as \xNN.
std::string FormatText(const char* codePageText);
// L"text" for a wide text; units that are no UTF-16 print as \uXXXX.
std::string FormatWide(const WideChar* text);
// The object's name in output lines: its scenario name, or "null" for the
// null id, or "#IDENT" for an object that no longer exists.
std::string FormatObject(const ObjectStore& store, const ObjectId& id);
std::string FormatValue(const ObjectStore& store, const HostValue& value);
// Every element of list, each preceded by a blank.
std::string FormatList(const ObjectStore& store, const IVarList& list);
// Floats the way the output prints them: %g.
std::string FormatFloat(float value);

