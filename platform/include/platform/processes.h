// Platform layer: starting programs.
//
// CreateProcessW starts a program file of the mapped file system (platform/files.h) as a child process with
// posix_spawn, never through a shell. The program is the application name when one is given; without one it
// is taken from the command line the way the platform does: a quoted first token as it stands, else the
// shortest space-separated prefix that names an existing file (with ".exe" added first when it has no extension).
// The child's arguments are the command line split by the platform's rules (CommandLineToArgvW: blanks
// separate, quotes group, 2n backslashes before a quote give n and the quote, 2n+1 give n and a literal
// quote). The process and thread handles are waitable kernel objects, signalled when the child has ended;
// closing them neither waits for nor ends the child. Security attributes, handle inheritance and the start-up
// record are accepted and not used; the child gets the given current folder (mapped) or the caller's, and
// the caller's environment unless one is given (a UTF-16 block with CREATE_UNICODE_ENVIRONMENT).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/types.h"

#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000
#define DETACHED_PROCESS 0x00000008
#define NORMAL_PRIORITY_CLASS 0x00000020

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
static_assert(sizeof(STARTUPINFOW) == 104);

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// FALSE with the last error: ERROR_INVALID_PARAMETER (no program named, or no record for the handles),
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND (no such program), ERROR_ACCESS_DENIED (a folder, or not
// executable), ERROR_CALL_NOT_IMPLEMENTED (CREATE_SUSPENDED).
PLATFORM_API BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                        LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                                        BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                                        LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                        LPPROCESS_INFORMATION processInformation);
// The child's exit code, STILL_ACTIVE while it runs (a child ended by a signal gives 128 + the signal).
PLATFORM_API BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
PLATFORM_API DWORD WINAPI GetProcessId(HANDLE process);

namespace platform {
// Test side: waits until every child CreateProcessW started has ended, also those whose handles are closed;
// false when some still run after the time-out.
PLATFORM_API bool WaitForStartedProcesses(DWORD milliseconds);
// How many children CreateProcessW started since the process began (tests check that nothing started).
PLATFORM_API size_t StartedProcessCount();
// Splits a command line by the platform's rules (exposed for tests).
PLATFORM_API std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
}  // namespace platform
