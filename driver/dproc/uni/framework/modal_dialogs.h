// Modal sub-dialogs from the templates of the dialog library: MyDialogBox marks a page hosted inside My Tab as
// running a modal dialog, drops the context-help button on Windows Vista and later, and gives the template
// the system's GUI font on systems outside the Windows NT family; the template choice of the Color Setting
// dialog; the font rewrite of a dialog template.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// Templates whose creation parameter is no page record (they take no sheet).
inline constexpr int kNoSheetTemplates[] = {199, 2171, 2178, 3229};
// The template whose creation parameter is a record whose first member is the page record.
inline constexpr int kRecordParamTemplate = 170;

// Runs the dialog templateId of instance (the dialog library) modally with param as its creation
// parameter; returns the EndDialog value, -1 when the dialog cannot be created (the last error says why).
// While it runs, the My Tab state of the page's sheet reads signature 0 and modal flag 1.
DRIVER_EXPORT INT_PTR WINAPI MyDialogBox(HINSTANCE instance, HWND parent, int templateId, DLGPROC dialogProc,
                                         LPARAM param);

// The Color Setting dialog of the device description's Dlg_ColorSetting kind, through MyDialogBox with the
// dialog library of this process; the stand-alone context (param's sheet is not hosted) takes the second
// template of the kind. Returns the dialog's result.
INT_PTR ShowColorSettingDialog(HWND parent, LPARAM param);
// The template of a Dlg_ColorSetting kind: its own, or its stand-alone one.
int ColorSettingTemplateId(int32_t dlgColorSetting, bool standalone);

// The dialog library (TRAXQELS) the framework's dialogs are opened from: set by the library's start-up,
// else the file beside this module, loaded once. Null when it is missing.
HMODULE GetDialogResourceModule();
void SetDialogResourceModule(HMODULE module);

// The system's GUI font as a template wants it.
struct GuiFontInfo {
  WCHAR faceName[33];  // at most 32 characters
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charSet;
};
// The stock DEFAULT_GUI_FONT: face, weight, italic and character set, and its point size measured on a
// "DISPLAY" device context in MM_TWIPS. FALSE when the font cannot be read.
BOOL GetGuiFontInfo(GuiFontInfo* info);

// Room a copy of a template needs beyond the resource's own size: a face name of 32 units and the 4-byte
// realignment of the dialog items.
inline constexpr DWORD kTemplateCopyRoom = 32 * sizeof(WCHAR) + 4;

// Copies the RT_DIALOG resource templateId of instance into buffer with the GUI font in place of its own.
// Returns the size a copy needs (the resource's size plus kTemplateCopyRoom), 0 when the resource does not
// exist; with no buffer or a smaller one nothing is copied and the size is returned; 0 when the resource
// cannot be loaded or its header is damaged.
DWORD LoadDialogTemplateWithGuiFont(HINSTANCE instance, int templateId, void* buffer, DWORD bufferSize);
// The font rewrite itself on a template of size bytes in a buffer of capacity bytes. FALSE (the buffer
// unchanged) when the template is damaged or the rewrite does not fit.
BOOL RewriteTemplateFont(uint8_t* buffer, DWORD size, DWORD capacity, const GuiFontInfo& font);
