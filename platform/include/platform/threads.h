// Platform layer: threads.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
