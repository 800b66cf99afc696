// Platform layer: ini.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
