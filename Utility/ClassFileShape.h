// What TinyXML's parser would build from a class file, measured without
// building it: the loader refuses a document whose shape could exhaust the
// parser's stack or time, and asks here which encoding the document declares.
//
//   XmlShape shape = MeasureXmlShape(text.c_str(), ClassFileForm::kMaxElementDepth);
//   if (shape.depth > ClassFileForm::kMaxElementDepth) ...  // refused unparsed
#pragma once

// What the XML parser would build from text, measured without building it:
// the deepest element nesting it reaches (the root element is level 1) and
// the most attributes it reads on one element. Scanning stops once depth
// passes depthLimit. utf8: as TinyXML reads valid UTF-8 (which also skips
// U+FEFF, U+FFFE and U+FFFF where it skips white space), else byte for byte.
// For the loader's limits, tests and tools.
struct XmlShape {
  int depth = 0;
  int mostAttributes = 0;
};
XmlShape MeasureXmlShape(const char* text, int depthLimit, bool utf8 = false);

// Whether the first "<?xml" declaration of text, when it comes before the
// root element (comments and other markup may precede it), names the
// encoding TinyXML reads as UTF-8: empty, "UTF-8" or "UTF8" in any case.
// False when there is none.
bool XmlDeclaresUtf8(const char* text);
