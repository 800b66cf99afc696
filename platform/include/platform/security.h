// Platform layer: security.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
