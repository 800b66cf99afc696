// Platform layer: registry.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
