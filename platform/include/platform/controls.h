// Platform layer: controls.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
