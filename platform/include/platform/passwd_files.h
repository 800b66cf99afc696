// Platform layer: the user name of a uid read from the system's own files, without the C library's look-up.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

// The user name the C library's look-up of uid answers, read from the texts of its switch file (nsswitch)
// and of its passwd file: known only when the switch's one passwd line names the passwd file first (with the
// usual "found: return"), every entry line up to the uid's is well formed, and the uid's line names someone;
// false otherwise, and then only the C library can tell. The same answer without its name-service machinery
// (a name-cache daemon looked for, the switch file parsed again, the sources found).
PLATFORM_API bool UserNameFromFiles(const char* nsswitch, size_t nsswitchSize, const char* passwd, size_t passwdSize,
                                    unsigned uid, char* name, size_t nameSize);

}  // namespace platform
