// A stand-in user-interface library (TRAXQELU.DLL) for the tests of the code that loads it: the UI
// plug-in's sheets, printer events and document events, and the device library's dialogs.
//
// Every export of the stand-in records its call (name and arguments) and answers from the test's script:
// the std::function of the same name in uilib_stand_in::Script(), or, when the test set none, the default
// answer of the table below. The script and the record live in a small shared library that both the test
// program and the stand-in link, so they outlast the stand-in's loads and unloads. A test makes an export
// missing with PlatformSetExportMissing(WSTR("TRAXQELU.DLL"), "Name") and the whole library missing with
// PlatformSetModuleMissing(WSTR("TRAXQELU.DLL")).
//
// Adding an export: add one row to UILIB_STAND_IN_EXPORTS below:
//     X(return type, Name, (parameters with names), (the same names), default answer)
// The row declares the script member (std::function<return type (parameters)>) and defines the exported
// function (extern "C", WINAPI) that records its call and answers. Types the parameters name must be
// declared through the includes of this header. Arguments are recorded as text: integers in decimal,
// const char* and const WCHAR* as their text ("<null>" for null), every other pointer as "<null>" or "<ptr>".
//
// Use from CMake: tn47_uilib_stand_in_beside(TEST) copies the stand-in beside the test program (the
// folder the UI plug-in's code loads its siblings from in the tests) and links the script library.
#pragma once

#include <platform/win32.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "form_file.h"
#include "print_start.h"
#include "sheet_context.h"

#ifndef UILIB_STAND_IN_API
#define UILIB_STAND_IN_API __attribute__((visibility("default")))
#endif

namespace uilib_stand_in {
// The default answers of NVXCom_Create and NVXCom_Delete: a zeroed 864-byte record from the heap, freed
// again (0 for null, else 1).
UILIB_STAND_IN_API NVXCom* NewNvxCom();
UILIB_STAND_IN_API int DeleteNvxCom(NVXCom* record);
}  // namespace uilib_stand_in

// clang-format off
#define UILIB_STAND_IN_EXPORTS(X) \
  /* device web-API session and device queries */ \
  X(NVXCom*, NVXCom_Create, (), (), uilib_stand_in::NewNvxCom()) \
  X(int, NVXCom_Delete, (NVXCom* record), (record), uilib_stand_in::DeleteNvxCom(record)) \
  X(int, Bidi_PrnterEvent_Initialize, \
    (HANDLE printer, LPCWSTR name, NVXCom* com, OEMDEV* oemdev, DevOption* devOption), \
    (printer, name, com, oemdev, devOption), 1) \
  X(int, Bidi_DocumentPropertySheets_Init, \
    (HANDLE printer, LPCWSTR name, NVXCom* com, DevOption* devOption, SheetUiState* state, OEMDEV* oemdev), \
    (printer, name, com, devOption, state, oemdev), 1) \
  X(int, Bidi_DevicePropertySheets_Init, \
    (HANDLE printer, LPCWSTR name, NVXCom* com, DevOption* devOption, SheetUiState* state, OEMDEV* oemdev, \
     int* changed1, int* changed2, int* changed3), \
    (printer, name, com, devOption, state, oemdev, changed1, changed2, changed3), 1) \
  /* the start of a print job: device dialogue, login pop-ups, form-file dialog */ \
  X(int, Bidi_PrintStart_GetAuthCapability, \
    (HANDLE printer, LPCWSTR name, NVXCom* com, DevOption* devOption, char* host, int hostSize), \
    (printer, name, com, devOption, host, hostSize), 1) \
  X(int, Bidi_PrintStart_IsCommunicate, \
    (HANDLE printer, DevOption* devOption, NVXCom* com, const char* host, int* authKind), \
    (printer, devOption, com, host, authKind), 1) \
  X(int, Bidi_PrintStart_VerifyAndEncryptKey, \
    (HANDLE printer, const char* host, NVXCom* com, OEMDEV* oemdev, DevOption* devOption, WCHAR* errorText, \
     int errorUnits, int viaMiddleServer), \
    (printer, host, com, oemdev, devOption, errorText, errorUnits, viaMiddleServer), 0) \
  X(int, Bidi_PrintStart_GetEncryptionKey, \
    (HANDLE printer, const char* host, NVXCom* com, OEMDEV* oemdev, DevOption* devOption), \
    (printer, host, com, oemdev, devOption), 1) \
  X(int, Popup_UserAuthenticDlg, (AuthPopupArgs* args), (args), 1) \
  X(int, Popup_MiddleServerAuthenticDlg, (AuthPopupArgs* args), (args), 1) \
  X(BOOL, GetFormFileName, (FormFileRequest* request), (request), 0) \
  /* first initialisation of a printer */ \
  X(int, Prc_RegDefWMarkW, (LPCWSTR printer), (printer), 1) \
  X(int, SetEasySetPreset, (LPCWSTR printer), (printer), 1) \
  X(void, SetUIAesKeyInfo, (HANDLE printer), (printer), 0) \
  /* texts and records */ \
  X(int, SetDispStringSingle, (HMODULE module, const char* section, const char* key, WCHAR* out, int cchOut), \
    (module, section, key, out, cchOut), 0) \
  X(OEMDEV*, FindOEMDevPtr, (DEVMODEW* devmode), (devmode), nullptr) \
  /* page procedures: document sheet, then printer sheet */ \
  X(INT_PTR, Prc_DocMyTabProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocPaper1Proc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocPaper2Proc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocCoverPageProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocWOProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocQualityProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_DocOtherProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_PrnDeviceOptionProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  X(INT_PTR, Prc_PrnSettingsProc, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), 0) \
  /* dialog services the device library binds when its dialogs open */ \
  X(INT_PTR, MyDialogBox, (HINSTANCE instance, HWND parent, int templateId, DLGPROC proc, LPARAM param), \
    (instance, parent, templateId, proc, param), -1) \
  X(int, DoConstraints, (int checkOnly, HWND page, HWND tooltip, UINT controlId, int selectedDeviceOption), \
    (checkOnly, page, tooltip, controlId, selectedDeviceOption), 199) \
  X(int, DispHintControl, (HWND page, LPCPROPSHEETPAGEW pageParam, int dialogId), (page, pageParam, dialogId), 1) \
  X(int, IsInstalledDLManager, (), (), 1)
// clang-format on

namespace uilib_stand_in {

// The answers a test scripts: one member per export, empty = the default answer.
struct Answers {
#define UILIB_STAND_IN_MEMBER(ret, name, params, args, dflt) std::function<ret params> name;
  UILIB_STAND_IN_EXPORTS(UILIB_STAND_IN_MEMBER)
#undef UILIB_STAND_IN_MEMBER
};

struct Call {
  std::string name;
  std::vector<std::string> args;
};

// The script of the running test.
UILIB_STAND_IN_API Answers& Script();
// Forgets the recorded calls and every scripted answer.
UILIB_STAND_IN_API void Reset();
// The calls so far, oldest first (a copy).
UILIB_STAND_IN_API std::vector<Call> Calls();
// The names of the calls so far; with a filter, only the calls of those names.
UILIB_STAND_IN_API std::vector<std::string> CallNames(const std::vector<std::string>& only = {});
// How often the export was called.
UILIB_STAND_IN_API int CountOf(const std::string& name);
// Appends a call (used by the stand-in's exports).
UILIB_STAND_IN_API void Record(Call call);

// Argument text as the record keeps it.
inline std::string Describe(const char* s) { return s ? std::string(s) : std::string("<null>"); }
inline std::string Describe(char* s) { return s ? std::string("<ptr>") : std::string("<null>"); }
UILIB_STAND_IN_API std::string Describe(const WCHAR* s);
inline std::string Describe(WCHAR* s) { return s ? std::string("<ptr>") : std::string("<null>"); }
template <typename T>
std::string Describe(T* p) {
  return p ? "<ptr>" : "<null>";
}
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> std::string Describe(T v) {
  return std::to_string(static_cast<long long>(v));
}

template <typename... A>
void RecordCall(const char* name, const A&... args) {
  Record(Call{name, {Describe(args)...}});
}

}  // namespace uilib_stand_in
