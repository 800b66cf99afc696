// Platform layer: files.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
