// Platform layer: printtypes.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
