// The entry points of the SNMP manager libraries as function-pointer types (platform/shared/platform/
// snmp_entry_types.h), after the SDK's declarations of the manager API they name.
#pragma once

// clang-format off
#include <windows.h>
#include <snmp.h>
#include <mgmtapi.h>
// clang-format on

#include "platform/snmp_entry_types.h"
