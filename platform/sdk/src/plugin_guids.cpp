// The class and interface ids of the host driver's plug-in interfaces (platform/plugin_interfaces.h), defined
// once: the SDK declares them where the header is included and defines them where initguid.h comes first.
// clang-format off
#include <windows.h>
#include <initguid.h>
// clang-format on

#include "platform/plugin_interfaces.h"
