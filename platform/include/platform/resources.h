// Platform layer: resources.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
