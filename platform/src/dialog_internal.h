// The dialog manager's internals shared by dialogs, property sheets and the common dialogs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform::dlg {

// A name-or-ordinal field of a template.
struct NameOrOrdinal {
  bool present = false;
  bool ordinal = false;
  WORD id = 0;
  std::u16string name;
};

struct TemplateItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal cls;
  NameOrOrdinal text;
  const BYTE* data = nullptr;  // the creation data's size word, nullptr when there is none
  WORD dataSize = 0;
};

struct DialogTemplate {
  bool ex = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal cls;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string face;
  std::vector<TemplateItem> items;
  size_t length = 0;  // bytes the template spans
};

// Parses a DLGTEMPLATE or DLGTEMPLATEEX of at most maxSize bytes. False when it runs past maxSize or is
// malformed.
bool ParseTemplate(const void* tmpl, size_t maxSize, DialogTemplate* out);

// The class name of a predefined class ordinal (0x80..0x85), or nullptr.
const char16_t* PredefinedClassName(WORD ordinal);

// Per-dialog record, kept in the window's dialogData slot.
struct DialogRecord {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  WORD templateId = 0;
  HFONT font = nullptr;          // WM_SETFONT / WM_GETFONT
  HFONT templateFont = nullptr;  // made from the template; deleted with the dialog
  HMENU menu = nullptr;
  UINT defId = 0;  // DM_SETDEFID; 0 = none set
  HWND savedFocus = nullptr;
  HWND reenableOwner = nullptr;
};

// The record of a dialog window, or nullptr.
std::shared_ptr<DialogRecord> RecordOf(HWND hwnd);

struct CreateOptions {
  WORD templateId = 0;
  bool modal = false;
  std::optional<DWORD> forceStyle;  // property pages: the style the page window gets
  std::optional<POINT> position;    // pixels in the parent's client area, overrides the template
};

// Creates a dialog (modeless or for a modal loop) from template bytes.
HWND CreateFromTemplate(HINSTANCE hInstance, const void* tmpl, size_t maxSize, HWND parent, DLGPROC proc, LPARAM param,
                        const CreateOptions& opts);

// Runs the modal loop of a created dialog (see dialogs.h) and returns its result. The dialog is
// destroyed afterwards.
INT_PTR RunModal(HWND hwnd, const std::u16string& what, int kind = 0 /* modal::DialogKind */);

// Presses Cancel as a user would (the Cancel button, else WM_COMMAND IDCANCEL).
void PressCancel(HWND dlg);

// Dialog units to pixels, as MapDialogRect does with the layer's fixed base units.
RECT DialogUnitsToPixels(short x, short y, short cx, short cy);

// Records a message box and returns the answer (scripted or default).
int RunMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);

}  // namespace platform::dlg
