// Platform layer: crypto.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
