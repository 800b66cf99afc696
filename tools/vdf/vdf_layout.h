// Record layouts of the option sections, shared by the writer, the compiler and the dumper.
//
// A layout names the fields of one fixed-size option record: where they lie and how they are
// written. Strings (astr, wstr) are stored elsewhere in the file and reached through a uint32 offset
// at the field's position; chars are fixed 8-bit fields inside the record; arrays are int32 runs.
// To give a new kind of option record to the tools, add a layout to the table in vdf_layout.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdf {

enum class FieldType {
  Astr,  // uint32 offset of an 8-bit NUL-terminated string
  Wstr,  // uint32 offset of a UTF-16 string
  I32,
  U32,  // written and dumped in hexadecimal
  I16,
  U16,
  U8,
  Chars,  // char[size] inside the record (not necessarily terminated when full)
  I32s,   // int32[size / 4]
};

struct Field {
  const char* name;
  FieldType type;
  uint32_t offset;
  uint32_t size;  // bytes (Chars, I32s); ignored for the scalar types
};

struct Layout {
  const char* name;
  uint32_t id;  // stored in the section header so that a dump knows the layout
  uint32_t recordSize;
  std::vector<Field> fields;  // the first is always the keyword (astr at 0)
};

const std::vector<Layout>& Layouts();
const Layout* FindLayout(const std::string& name);
const Layout* FindLayoutById(uint32_t id);
const Field* FindField(const Layout& layout, const std::string& name);

}  // namespace vdf
