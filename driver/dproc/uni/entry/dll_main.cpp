// Entry point of TRAXQELU.DLL, the user-interface library.
#include <platform/win32.h>

#include "library_kind.h"
#include "library_startup.h"
#include "library_state.h"

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  SetCommonLibraryKind(LibraryKind::Ui);
  const BOOL result = OnProcessAttachDetach(reinterpret_cast<HMODULE>(instance), reason);
  if (reason == DLL_PROCESS_DETACH) ReleaseCommonLibraryState();  // last: the common library's own tables
  return result;
}
