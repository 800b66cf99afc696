// Loading TRAXQELU and binding its device-access exports.
#include "ui_library_binding.h"

#include "uiplugin_module.h"

namespace {
// Keeps one process-wide table of function pointers into the user-interface library. Loading and
// binding are separate steps: the caller loads the module, binds it here and then calls through
// the table, testing each pointer for null first.
UiLibraryExports g_exports;

template <typename Fn>
void Bind(HMODULE module, const char* name, Fn& slot) {
  FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}
}  // namespace

UiLibraryExports& UiLibrary() { return g_exports; }

HMODULE LoadUiLibrary() { return LoadPluginSibling(WSTR("TRAXQELU.DLL")); }

// The table holds no reference to the module. Its pointers are good only while the caller keeps
// the library loaded, so bind null when it is released.
void BindUiLibraryExports(HMODULE m) {
  Bind(m, "NVXCom_Create", g_exports.NVXCom_Create);
  Bind(m, "NVXCom_Delete", g_exports.NVXCom_Delete);
  Bind(m, "Bidi_PrnterEvent_Initialize", g_exports.Bidi_PrnterEvent_Initialize);
  Bind(m, "Bidi_DocumentPropertySheets_Init", g_exports.Bidi_DocumentPropertySheets_Init);
  Bind(m, "Bidi_DevicePropertySheets_Init", g_exports.Bidi_DevicePropertySheets_Init);
  Bind(m, "Bidi_DocumentEvent_CreateDC", g_exports.Bidi_DocumentEvent_CreateDC);
  Bind(m, "Bidi_PrintStart_GetAuthCapability", g_exports.Bidi_PrintStart_GetAuthCapability);
  Bind(m, "Bidi_PrintStart_VerifyAndEncryptKey", g_exports.Bidi_PrintStart_VerifyAndEncryptKey);
  Bind(m, "Bidi_PrintStart_GetEncryptionKey", g_exports.Bidi_PrintStart_GetEncryptionKey);
  Bind(m, "Bidi_PrintStart_IsCommunicate", g_exports.Bidi_PrintStart_IsCommunicate);
}
