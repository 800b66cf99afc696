// Symbolic style and flag names the resource compiler accepts in style expressions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tn47rc {

// The value of a style, extended-style or flag name (WS_, DS_, BS_, ES_, SS_, CBS_, LBS_, SBS_, UDS_,
// TBS_, LVS_, TCS_, PBS_, ACS_, WS_EX_...), or nothing when the name is unknown.
std::optional<uint32_t> StyleValue(std::string_view name);

}  // namespace tn47rc
