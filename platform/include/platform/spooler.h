// Platform layer: spooler.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
