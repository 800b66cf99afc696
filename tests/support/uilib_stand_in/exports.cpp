// The stand-in TRAXQELU.DLL: one exported function per row of UILIB_STAND_IN_EXPORTS, each recording its
// call and answering from the test's script (or its default answer).
#include "uilib_stand_in.h"

#define UILIB_STAND_IN_UNPAREN(...) __VA_ARGS__
#define UILIB_STAND_IN_DEFINE(ret, name, params, args, dflt)                      \
  DRIVER_EXPORT ret WINAPI name params {                                          \
    uilib_stand_in::RecordCall(#name UILIB_STAND_IN_COMMA_ARGS args);             \
    if (uilib_stand_in::Script().name) return uilib_stand_in::Script().name args; \
    return static_cast<ret>(dflt);                                                \
  }
// ", a, b" for (a, b) and nothing for ().
#define UILIB_STAND_IN_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

UILIB_STAND_IN_EXPORTS(UILIB_STAND_IN_DEFINE)
