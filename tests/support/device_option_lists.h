// Installed options for a test description: the DeviceOption list and, for each option, its value list.
#pragma once

#include <initializer_list>
#include <string>

#include "vdf_writer.h"

namespace tn47test {

struct InstalledOption {
  const char* keyword;                        // the option's row in DeviceOption
  const char16_t* name;                       // its display name
  std::initializer_list<const char*> values;  // the rows of its own value list (each named "v")
  const char* value;                          // the value list's default row
};

// Adds DeviceOption (layout r28) with one row per option, in order, and each option's value list (layout r148).
inline void AddInstalledOptions(vdf::Document& d, std::initializer_list<InstalledOption> options) {
  auto& list = d.Options("DeviceOption", "r28");
  for (const InstalledOption& o : options) list.Add(o.keyword, o.name);
  for (const InstalledOption& o : options) {
    auto& values = d.Options(o.keyword, "r148");
    for (const char* v : o.values) values.Add(v, u"v");
    values.Default(o.value);
  }
}

}  // namespace tn47test
