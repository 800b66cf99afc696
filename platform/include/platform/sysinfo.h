// Platform layer: sysinfo.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
