// Platform layer: gdi.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
