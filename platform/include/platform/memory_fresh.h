// Fresh zeroed memory for the platform's zeroed blocks (a program's start-up heap has some).
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

// Gives the platform a block of memory that nothing has written in yet (all zero), for zeroed blocks of 16 KB
// and more below the size SetZeroedBlocksMappedFrom sets: those it holds need no clearing the first time they
// are handed out (a program's start-up heap has one, see platform_startup). The block stays the program's: never
// freed. Once per process; false when refused (given before, null, or too small to hold a block).
PLATFORM_API bool SetFreshZeroedMemory(void* p, size_t bytes);

}  // namespace platform
