// Platform layer: dialogs.
#pragma once

#include "platform/types.h"
#include "platform/errors.h"
