// The preset dialogs the selector opens (Save, Edit) and those the Edit dialog opens (restore options, the
// preset file dialogs), with their templates in the dialog library.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"

inline constexpr int kSaveEasySetTemplate = 167;
inline constexpr int kSaveEasySetTemplate2 = 220;  // with the restore items
inline constexpr int kEditEasySetTemplate = 168;
inline constexpr int kEasySetFileTemplate = 169;
inline constexpr int kEasySetOptionTemplate = 170;

// MessageStr slot of the warning that a preset store could not be written.
inline constexpr int kEasySetStoreFailedMessage = 340;

// Save Easy Set (templates 167 and 220); WM_INITDIALOG's lParam is the page record of the sheet.
INT_PTR CALLBACK SaveEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Edit Easy Set (template 168); the same parameter.
INT_PTR CALLBACK EditEasySetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What the Edit dialog hands the option dialog (template 170).
struct EasySetOptionParam {
  LPCPROPSHEETPAGEW sheet;
  uint8_t* restore;  // the eight restore flags of the preset copy being edited
};
INT_PTR CALLBACK EasySetOptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What the Edit dialog asks of the preset file dialogs.
struct EasySetFileRequest {
  int32_t kind;  // 1 import, 0 export
  const WCHAR* company;
  const WCHAR* printerName;
  HWND owner;
  WCHAR path[260];
  WCHAR name[32];
  WCHAR comment[256];
  HANDLE printer;
  HWND editDialog;  // its preset list is checked for duplicate names; null: no check
};
inline constexpr int32_t kEasySetFileImport = 1;
inline constexpr int32_t kEasySetFileExport = 0;

// Runs the Open (import) or Save (export) dialog; 1 when a file was chosen (and, for import, accepted).
int SelectEasySetFile(EasySetFileRequest* request);
// The hook of both file dialogs (procedure of the template-169 child).
UINT_PTR CALLBACK EasySetFileHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the common dialog's current selection names an existing file (the default extension tried too).
int GetSelectedFilePath(HWND hook, const OPENFILENAMEW* ofn, WCHAR* path);
// The checks of an import file at CDN_FILEOK; 0 accepted, 1 refused (a message was shown).
int CheckEasySetImportFile(HWND hook, OPENFILENAMEW* ofn);

// The checks in order, on a file's header and the facts around it; the message slot to show (0: accepted).
struct EasySetImportFacts {
  bool headerRead;  // the file was found and its [DriverInfo]/[EasySetName] read
  const EasySetHeader* header;
  const WCHAR* name;        // the name typed
  bool privateNameInUse;    // a private preset of the Edit dialog has that name
  const WCHAR* uiLanguage;  // GetUiLanguageCode
  const WCHAR* driverName;
  bool monoDriver;
};
inline constexpr int kImportAskVersion = 88;  // the one question: Yes accepts
int EasySetImportCheck(const EasySetImportFacts& facts);
