// Platform layer: strings.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
