// Declaring the properties and records of a host class from an XML class
// file through IKernel, while the host creates the class ("OnCreateClass").
//
//   int classIndex = args.GetInt(0);
//   OnCreateClassFromXml(kernel, classIndex, "Struct/Activity/OnlinePrizeSystem.xml");
#pragma once

#include "Utility/ClassFile.h"

class IKernel;

// Reads GetResourcePath() + xmlPath (see ReadClassFile) and declares every
// "Property" and "Record" it lists; each declaration the kernel refuses is
// reported. 1 when the file was read and parsed, 0 otherwise: 0 and a
// report for a file that cannot be read (missing, a directory); 0 and a
// report saying why for a file refused unparsed (nested deeper than 256
// elements or with an element of more than 1,024 attributes, which could
// exhaust the parser's stack or
// time) or that does not parse. A file declared UTF-8 that is read byte for
// byte instead is reported too, and loads.
int OnCreateClassFromXml(IKernel* kernel, int classIndex, const char* xmlPath);

// Declares one property through the kernel operation its flags select and
// answers the kernel's result (false for a null kernel). Col and Xml count
// only with save; a null name or description is passed as "".
bool AddClassProperty(IKernel* kernel, int classIndex, const char* name, int type, bool save,
                      bool col, bool xml, bool isPublic, bool isPrivate, const char* description);

// Declares what a loaded class file lists, as OnCreateClassFromXml does;
// xmlPath names the file in the refusal reports.
void DeclareClassFile(IKernel* kernel, int classIndex, const char* xmlPath, const ClassFile& file);
