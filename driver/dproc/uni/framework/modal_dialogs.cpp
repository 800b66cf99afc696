// Modal sub-dialogs from templates, the Color Setting template choice and the GUI-font rewrite of templates.
#include "modal_dialogs.h"

#include <algorithm>
#include <cstring>

#include "color_setting_dialog.h"
#include "device_description.h"
#include "shared_utils.h"
#include "sheet_context.h"

namespace {

// The three variables work together: the handle, whether the file has already been looked for, and
// whether this code must release it. Only a handle obtained here with LoadLibraryW counts as
// owned; one passed to SetDialogResourceModule stays the caller's to free.
HMODULE g_dialogResources = nullptr;
bool g_dialogResourcesTried = false;
bool g_dialogResourcesOwned = false;

constexpr DWORD kTemplateHeader = 18;    // DLGTEMPLATE
constexpr DWORD kTemplateExHeader = 26;  // DLGTEMPLATEEX up to its variable fields
constexpr DWORD kGuiFaceUnits = 32;

// Reads byte by byte, low byte first, so the address needs no alignment: the bytes 34 12 give
// 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// An extended template holds the signature 0xFFFF in its second word, where a plain one has the
// upper half of its style.
bool IsExtendedTemplate(const uint8_t* t, DWORD size) { return size >= 4 && Get16(t + 2) == 0xFFFF; }

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
DWORD Align4(DWORD v) { return (v + 3) & ~DWORD{3}; }

// Steps over a menu or class field (0x0000 one word, 0xFFFF and an ordinal, else a string) or, with
// alwaysString, a title; false when it runs past the template.
bool SkipField(const uint8_t* t, DWORD size, DWORD* at, bool alwaysString) {
  if (*at + 2 > size) return false;
  uint16_t first = Get16(t + *at);
  if (!alwaysString && first == 0x0000) {
    *at += 2;
    return true;
  }
  if (!alwaysString && first == 0xFFFF) {
    // The marker and its ordinal take two words, so both must lie inside the template before the
    // offset moves past them.
    if (*at + 4 > size) return false;
    *at += 4;
    return true;
  }
  for (;;) {
    if (*at + 2 > size) return false;
    uint16_t c = Get16(t + *at);
    *at += 2;
    if (c == 0) return true;
  }
}

// The RT_DIALOG resource's bytes and size; null when it does not exist or cannot be loaded.
const uint8_t* TemplateResource(HINSTANCE instance, int templateId, DWORD* size, bool* exists) {
  *size = 0;
  *exists = false;
  // The exists flag is set before loading, so a caller can tell a missing resource from one that
  // fails to load.
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!found) return nullptr;
  *exists = true;
  *size = SizeofResource(instance, found);
  HGLOBAL loaded = LoadResource(instance, found);
  return loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
}

// A zeroed copy of the template with room for the font rewrite, or null.
uint8_t* CopyTemplate(HINSTANCE instance, int templateId) {
  DWORD size = 0;
  bool exists = false;
  const uint8_t* resource = TemplateResource(instance, templateId, &size, &exists);
  if (!resource || size < kTemplateHeader) return nullptr;
  // The caller owns the copy and must release it with LocalFree.
  auto* copy = static_cast<uint8_t*>(LocalAlloc(LPTR, size + kTemplateCopyRoom));
  if (copy) std::memcpy(copy, resource, size);
  return copy;
}

// The page record a dialog belongs to: for 170 the first member of the record param points to, none for
// the templates that take no sheet, else param itself.
PROPSHEETPAGEW* PageRecordOf(int templateId, LPARAM param) {
  // This test has to come before any cast: for these templates param must not be read as a page
  // record.
  if (std::find(std::begin(kNoSheetTemplates), std::end(kNoSheetTemplates), templateId) != std::end(kNoSheetTemplates))
    return nullptr;
  if (templateId == kRecordParamTemplate) return param ? *reinterpret_cast<PROPSHEETPAGEW* const*>(param) : nullptr;
  return reinterpret_cast<PROPSHEETPAGEW*>(param);
}

bool IsWindowsNtFamily() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // When the version cannot be read, the NT family is assumed, so the font rewrite runs only on a
  // system that positively reports another platform.
  return !GetVersionExW(&info) || info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Marks the sheet's My Tab state as running a modal dialog for the life of the object.
class MyTabModalScope {
 public:
  explicit MyTabModalScope(PROPSHEETPAGEW* page) {
    SheetUiState* ui = page ? GetSheetUiState(page) : nullptr;
    state_ = ui ? ui->pMyTabState : nullptr;
    if (!state_) return;
    saved_ = state_->dwSignature;
    // With the signature at 0, IsPageInsideMyTab can no longer answer from it and falls back to
    // comparing the child window. The saved value is put back by the destructor.
    state_->dwSignature = 0;
    state_->bModal = 1;
  }
  ~MyTabModalScope() {
    if (!state_) return;
    state_->dwSignature = saved_;
    state_->bModal = 0;
  }
  MyTabModalScope(const MyTabModalScope&) = delete;
  MyTabModalScope& operator=(const MyTabModalScope&) = delete;

 private:
  MyTabState* state_ = nullptr;
  uint32_t saved_ = 0;
};

struct ColorSettingRow {
  int32_t kind;
  int templateId;
  int standaloneTemplateId;
};
constexpr ColorSettingRow kColorSettingTemplates[] = {
    {1, 122, 123}, {3, 128, 123}, {4, 2505, 2506}, {5, 2507, 2508}, {6, 2529, 2530}, {7, 2589, 2590},
};
// Taken for any kind without a row above, such as 0 or 2; its own kind field is never compared.
constexpr ColorSettingRow kColorSettingOther = {0, 124, 125};

}  // namespace

HMODULE GetDialogResourceModule() {
  if (!g_dialogResources && !g_dialogResourcesTried) {
    // Set before the attempt, so a missing file is looked for once and not again on every call.
    g_dialogResourcesTried = true;
    WCHAR path[MAX_PATH];
    if (BuildPathBesideModule(GetCommonLibraryModule(), WSTR("TRAXQELS.DLL"), path, MAX_PATH))
      g_dialogResources = LoadLibraryW(path);
    g_dialogResourcesOwned = g_dialogResources != nullptr;
  }
  return g_dialogResources;
}

void SetDialogResourceModule(HMODULE module) {
  if (g_dialogResourcesOwned && g_dialogResources) FreeLibrary(g_dialogResources);
  g_dialogResources = module;
  g_dialogResourcesOwned = false;
  // Passing null clears this flag, which lets the next GetDialogResourceModule call look for the
  // file again.
  g_dialogResourcesTried = module != nullptr;
}

BOOL GetGuiFontInfo(GuiFontInfo* info) {
  if (!info) return FALSE;
  *info = GuiFontInfo{};
  LOGFONTW lf{};
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf) != static_cast<int>(sizeof(lf))) return FALSE;
  // The stock name may fill all 32 units without a terminator, so the copy is bounded, and the
  // 33rd unit of faceName leaves room for the zero.
  size_t n = 0;
  while (n < LF_FACESIZE && n < kGuiFaceUnits && lf.lfFaceName[n]) ++n;
  std::memcpy(info->faceName, lf.lfFaceName, n * sizeof(WCHAR));
  info->faceName[n] = 0;
  info->weight = static_cast<WORD>(lf.lfWeight);
  info->italic = lf.lfItalic;
  info->charSet = lf.lfCharSet;
  // The point size: the font's height in twips of the display, over 20.
  HDC dc = CreateDCW(WSTR("DISPLAY"), nullptr, nullptr, nullptr);
  if (!dc) return FALSE;
  SetMapMode(dc, MM_TWIPS);
  POINT pt{0, lf.lfHeight};
  DPtoLP(dc, &pt, 1);
  DeleteDC(dc);
  // The sign depends on how the font height is given and on the upward y axis of MM_TWIPS, so it
  // is dropped. At 96 dpi a height of -11 becomes 165 twips, and 165 / 20 gives 8 points.
  info->pointSize = static_cast<WORD>((pt.y < 0 ? -pt.y : pt.y) / 20);
  return TRUE;
}

// The font sits between the title and the dialog items, so a face name of another length shifts
// all items. Take a plain template with empty menu, class and title: the font starts at 24 and the
// face at 26. "Arial" ends at 38 and its items start at 40; with "MS Shell Dlg" the name ends at
// 52 and the items move there.
BOOL RewriteTemplateFont(uint8_t* t, DWORD size, DWORD capacity, const GuiFontInfo& font) {
  if (!t || size < kTemplateHeader || capacity < size) return FALSE;
  const bool extended = IsExtendedTemplate(t, size);
  if (extended && size < kTemplateExHeader) return FALSE;
  const DWORD style = extended ? Get32(t + 12) : Get32(t);
  if (!(style & (extended ? (DS_SETFONT | DS_FIXEDSYS) : DS_SETFONT))) return TRUE;  // no font to replace
  DWORD at = extended ? kTemplateExHeader : kTemplateHeader;
  if (!SkipField(t, size, &at, false) || !SkipField(t, size, &at, false) || !SkipField(t, size, &at, true))
    return FALSE;
  const DWORD fontAt = at;
  const DWORD fixed = extended ? 6 : 2;  // point size (weight, italic, character set)
  DWORD faceAt = fontAt + fixed;
  DWORD oldEnd = faceAt;
  if (faceAt > size || !SkipField(t, size, &oldEnd, true)) return FALSE;
  // A template that ends right after the face name may lack the padding; the limit keeps the tail
  // length from wrapping below zero.
  const DWORD oldItems = std::min(Align4(oldEnd), size);
  size_t faceUnits = 0;
  while (faceUnits < kGuiFaceUnits && font.faceName[faceUnits]) ++faceUnits;
  const DWORD newEnd = faceAt + static_cast<DWORD>((faceUnits + 1) * sizeof(WCHAR));
  const DWORD newItems = Align4(newEnd);
  const DWORD tail = size - oldItems;
  // The last check before the first write, which is why a FALSE result leaves the buffer
  // unchanged. The 64-bit sum cannot wrap.
  if (uint64_t(newItems) + tail > capacity) return FALSE;
  // The items must move before the new name is written, or a longer name would overwrite them. The
  // ranges can overlap, hence memmove.
  std::memmove(t + newItems, t + oldItems, tail);
  Put16(t + fontAt, font.pointSize);
  if (extended) {
    Put16(t + fontAt + 2, font.weight);
    t[fontAt + 4] = font.italic;
    t[fontAt + 5] = font.charSet;
  }
  for (size_t i = 0; i < faceUnits; ++i) Put16(t + faceAt + 2 * i, font.faceName[i]);
  std::memset(t + newEnd - sizeof(WCHAR), 0, newItems - newEnd + sizeof(WCHAR));  // terminator and padding
  // A shorter name pulls the items forward; the leftover bytes of the old tail are cleared.
  if (newItems + tail < size) std::memset(t + newItems + tail, 0, size - newItems - tail);
  return TRUE;
}

DWORD LoadDialogTemplateWithGuiFont(HINSTANCE instance, int templateId, void* buffer, DWORD bufferSize) {
  DWORD size = 0;
  bool exists = false;
  const uint8_t* resource = TemplateResource(instance, templateId, &size, &exists);
  if (!exists) return 0;
  const DWORD needed = size + kTemplateCopyRoom;
  // Callers ask for the size with a null buffer first, then call again with a buffer of that size,
  // as MyDialogBox does.
  if (!buffer || bufferSize < needed) return needed;
  if (!resource) return 0;
  GuiFontInfo font{};
  if (!GetGuiFontInfo(&font)) return 0;
  auto* t = static_cast<uint8_t*>(buffer);
  std::memset(t, 0, needed);
  std::memcpy(t, resource, size);
  if (!RewriteTemplateFont(t, size, needed, font)) {
    // A failed rewrite leaves a zeroed buffer, not a template with its old font.
    std::memset(t, 0, needed);
    return 0;
  }
  return needed;
}

INT_PTR WINAPI MyDialogBox(HINSTANCE instance, HWND parent, int templateId, DLGPROC dialogProc, LPARAM param) {
  // Lives until the function returns, so the My Tab state is restored only after the dialog has
  // closed.
  MyTabModalScope modal(PageRecordOf(templateId, param));
  uint8_t* copy = nullptr;
  if (!IsWindowsNtFamily()) {
    DWORD needed = LoadDialogTemplateWithGuiFont(instance, templateId, nullptr, 0);
    if (needed) copy = static_cast<uint8_t*>(LocalAlloc(LPTR, needed));
    // If the second call fails, the copy is dropped and the dialog opens from the unmodified
    // resource below.
    if (copy && !LoadDialogTemplateWithGuiFont(instance, templateId, copy, needed)) {
      LocalFree(copy);
      copy = nullptr;
    }
  } else if (IsWindowsVistaOrLater()) {
    // No context-help button: a plain template loses DS_CONTEXTHELP, an extended one keeps its style.
    copy = CopyTemplate(instance, templateId);
    // CopyTemplate refuses anything shorter than the plain header, so passing that size is enough
    // for the signature test.
    if (copy && !IsExtendedTemplate(copy, kTemplateHeader)) {
      uint32_t style = Get32(copy) & ~static_cast<uint32_t>(DS_CONTEXTHELP);
      std::memcpy(copy, &style, sizeof(style));
    }
  }
  INT_PTR result;
  if (copy) {
    result = DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(copy), parent, dialogProc, param);
    // The dialog call is modal and has returned by now, so nothing reads the template any more.
    LocalFree(copy);
  } else {
    result = DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), parent, dialogProc, param);
  }
  return result;
}

// Kind 5 gives 2507, or 2508 when stand-alone; an unlisted kind 9 gives 124 or 125.
int ColorSettingTemplateId(int32_t dlgColorSetting, bool standalone) {
  const ColorSettingRow* row = &kColorSettingOther;
  for (const ColorSettingRow& r : kColorSettingTemplates)
    if (r.kind == dlgColorSetting) row = &r;
  return standalone ? row->standaloneTemplateId : row->templateId;
}

INT_PTR ShowColorSettingDialog(HWND parent, LPARAM param) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  SheetContext* ctx = GetSheetContext(reinterpret_cast<LPCPROPSHEETPAGEW>(param));
  // Without a sheet context the hosted template is chosen, and without a device description the
  // kind is 0, which leads to template 124 or 125.
  const bool standalone = ctx && !ctx->bHosted;
  int templateId = ColorSettingTemplateId(desc ? desc->Dlg_ColorSetting : 0, standalone);
  return MyDialogBox(GetDialogResourceModule(), parent, templateId, ColorSettingDlgProc, param);
}
