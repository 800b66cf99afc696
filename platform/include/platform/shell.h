// Platform layer: shell.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
