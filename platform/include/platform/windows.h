// Platform layer: windows.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
