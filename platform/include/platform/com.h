// Platform layer: com.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
