// Platform layer: sockets.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
