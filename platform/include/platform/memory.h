// Platform layer: memory.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
