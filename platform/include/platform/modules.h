// Platform layer: modules.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
