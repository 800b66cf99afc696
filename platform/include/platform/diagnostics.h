// Platform layer: diagnostics.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
