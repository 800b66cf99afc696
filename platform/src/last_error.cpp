/*
 * Keeps the last error code per thread, starting at ERROR_SUCCESS.
 */
#include "platform/errors.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

void WINAPI SetLastError(DWORD err) { t_last_error = err; }
DWORD WINAPI GetLastError() { return t_last_error; }
