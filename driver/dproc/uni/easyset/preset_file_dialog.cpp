// The preset file dialogs: Open (import) and Save (export) with the name-and-comment child (template 169),
// the preview of the file under the cursor and the checks an import file must pass before Open closes.
#include <cstring>
#include <memory>
#include <new>

#include "dialog_utils.h"
#include "easyset_dialogs.h"
#include "easyset_store.h"
#include "edit_fields.h"
#include "help.h"
#include "modal_dialogs.h"
#include "note_sources.h"
#include "oemdev.h"
#include "preset_selector_support.h"
#include "ui_dialog_tables.h"

namespace {

constexpr int kNameLabel = 1900, kName = 1901, kCommentLabel = 1905, kComment = 1906;
// Both belong to the common dialog itself, the parent of the hook window, so they are looked up
// through GetParent(hook).
constexpr int kTypeLabel = 1089, kTypeList = 1136;
// Edit limits in characters. They stay below the 32 and 256 characters that CheckEasySetImportFile
// reads into the request, so a full field and its terminator fit.
constexpr int kNameChars = 30, kCommentChars = 255;
constexpr WCHAR kSystem[] = WSTR("Windows NT x64");
constexpr WCHAR kVersion[] = WSTR("1.2.6");
constexpr int kMessageChars = 320;

// Pairs of control ID and help context, ended by a pair of zeros. A label shares the topic of its
// edit.
const DWORD kImportHelp[] = {1900, 9930, 1901, 9930, 1905, 9935, 1906, 9935, 0, 0};
const DWORD kExportHelp[] = {1900, 9940, 1901, 9940, 1905, 9945, 1906, 9945, 0, 0};

// Null until WM_INITDIALOG has stored the pointer, and messages can reach the hook before that, so
// callers check the result.
OPENFILENAMEW* OfnOf(HWND hook) { return reinterpret_cast<OPENFILENAMEW*>(GetWindowLongPtrW(hook, DWLP_USER)); }

// SelectEasySetFile puts the request into lCustData. A null ofn gives a null request, so callers
// can test the request alone.
EasySetFileRequest* RequestOf(const OPENFILENAMEW* ofn) {
  return ofn ? reinterpret_cast<EasySetFileRequest*>(ofn->lCustData) : nullptr;
}

// A fixed header field as a terminated text.
template <size_t N>
void FieldText(const WCHAR (&field)[N], WCHAR* out) {
  // A field filled to its last unit has no terminator, so the loop also stops at N. out must hold
  // N + 1 characters: with N = 4 and "ABCD", i ends at 4 and the zero goes to out[4].
  size_t i = 0;
  for (; i < N && field[i]; ++i) out[i] = field[i];
  out[i] = 0;
}

// Moves a control by dx, keeping its size and vertical place.
void ShiftControl(HWND hook, int id, int dx) {
  HWND c = GetDlgItem(hook, id);
  if (!c) return;
  RECT r{};
  GetWindowRect(c, &r);
  // GetWindowRect gives screen coordinates, while SetWindowPos places a child relative to its
  // parent's client area.
  POINT p{r.left, r.top};
  ScreenToClient(hook, &p);
  SetWindowPos(c, nullptr, p.x + dx, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lines the child's labels up with the file-type label and its edits' right edge with the file-type list.
void AlignWithFileTypeRow(HWND hook) {
  HWND dialog = GetParent(hook);
  HWND typeLabel = GetDlgItem(dialog, kTypeLabel), typeList = GetDlgItem(dialog, kTypeList);
  HWND nameLabel = GetDlgItem(hook, kNameLabel), nameEdit = GetDlgItem(hook, kName);
  // With any of the four missing there is nothing to measure against, and the template's own
  // layout stays.
  if (!typeLabel || !typeList || !nameLabel || !nameEdit) return;
  RECT tl{}, tc{}, nl{}, ne{};
  GetWindowRect(typeLabel, &tl);
  GetWindowRect(typeList, &tc);
  GetWindowRect(nameLabel, &nl);
  GetWindowRect(nameEdit, &ne);
  // Both rectangles are in screen coordinates, so controls of two different windows can be
  // compared. With the type label at 110 and the name label at 100 the labels move by +10; the
  // comment row takes the shift measured on the name row.
  const int labelShift = tl.left - nl.left;
  const int editShift = tc.right - ne.right;
  ShiftControl(hook, kNameLabel, labelShift);
  ShiftControl(hook, kCommentLabel, labelShift);
  ShiftControl(hook, kName, editShift);
  ShiftControl(hook, kComment, editShift);
}

// Shows the name and comment stored in the selected file. With no selection, a folder or an
// unreadable header both fields are emptied, so the texts of the file selected before do not stay.
void ShowHeaderOf(HWND hook, const OPENFILENAMEW* ofn) {
  WCHAR path[260] = {};
  EasySetHeader header{};
  if (GetSelectedFilePath(hook, ofn, path) && ReadEasySetFileHeader(path, &header)) {
    WCHAR name[33] = {}, comment[257] = {};
    FieldText(header.name, name);
    FieldText(header.comment, comment);
    SetDlgItemTextW(hook, kName, name);
    SetDlgItemTextW(hook, kComment, comment);
  } else {
    SetDlgItemTextW(hook, kName, WSTR(""));
    SetDlgItemTextW(hook, kComment, WSTR(""));
  }
}

// Looks through the Edit dialog's list for a private preset of exactly this name, with case
// counting. Shared presets are passed over and do not block the name. Without an Edit dialog or
// its list nothing can clash.
bool PrivateNameInUse(HWND editDialog, const WCHAR* name) {
  if (!editDialog) return false;
  HWND list = GetDlgItem(editDialog, 1907);
  const int n = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < n; ++i) {
    const EasySetItem* item = GetEasySetListEntry(editDialog, i);
    if (!item || !item->isPrivate) continue;
    WCHAR own[kEasySetNameChars];
    lstrcpynW(own, item->header.name, kEasySetNameChars);
    if (lstrcmpW(own, name) == 0) return true;
  }
  return false;
}

// The refusal (or the question of slot 88) of an import check, under the common dialog's caption.
int ShowCheckMessage(HWND hook, int slot, const WCHAR* first, const WCHAR* second, WCHAR* format, WCHAR* text) {
  WCHAR caption[260] = {};
  GetWindowTextW(GetParent(hook), caption, 260);
  GetMessageText(slot, format, kMessageChars);
  FormatPoolText(text, kMessageChars, format,
                 {platform::FormatArg(first ? first : WSTR("")), platform::FormatArg(second ? second : WSTR(""))});
  // The second button, No, is the default of the question, so pressing Enter does not accept a
  // file of another version.
  const UINT style = slot == kImportAskVersion ? MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 : MB_OK | MB_ICONWARNING;
  return MessageBoxW(hook, text, caption, style);
}

bool SameText(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b) == 0; }

}  // namespace

// Returns 0 for a file that may be imported, otherwise the message slot of the first test that
// fails. The order matters: the later tests read the header that the first one has proved present,
// and the version comes last because it is the one result the user may override, which must not
// hide a harder refusal.
int EasySetImportCheck(const EasySetImportFacts& f) {
  if (!f.headerRead || !f.header) return 89;
  if (!f.name || !f.name[0]) return 30;
  if (f.privateNameInUse) return 31;
  WCHAR language[9] = {}, model[33] = {}, system[33] = {}, version[17] = {};
  FieldText(f.header->language, language);
  FieldText(f.header->model, model);
  FieldText(f.header->system, system);
  FieldText(f.header->version, version);
  // Another format number or user-interface language gives the same message as an unreadable file.
  // The language is compared without regard to case; model, system and version are compared with
  // it.
  if (f.header->versionnum != kEasySetVersionNum || lstrcmpiW(language, f.uiLanguage ? f.uiLanguage : WSTR("")) != 0)
    return 89;
  const WCHAR* driver = f.driverName ? f.driverName : WSTR("");
  const int driverChars = lstrlenW(driver);
  bool modelMatches = false;
  if (f.monoDriver) {
    // A monochrome driver takes its own files and those of the colour driver (its name less " Mono").
    const int stem = driverChars - 5;
    // Only the first stem characters are compared. A driver name "ABC Mono" has 8 characters and a
    // stem of 3, so the models "ABC" and "ABC Mono" both pass. The length tests come first: a
    // negative stem would turn into a huge size_t, and a shorter model would be read past its
    // text.
    modelMatches = driverChars >= 5 && lstrlenW(model) >= stem &&
                   std::memcmp(model, driver, static_cast<size_t>(stem) * sizeof(WCHAR)) == 0;
  } else {
    modelMatches = SameText(model, driver);
  }
  if (!modelMatches) return 256;
  if (!SameText(system, kSystem)) return 87;
  if (!SameText(version, kVersion)) return kImportAskVersion;
  return 0;
}

// Returns 1 with the path of an existing file, or 0 with path left empty. path must hold 260
// characters; ofn may be null, and then no default extension is tried.
int GetSelectedFilePath(HWND hook, const OPENFILENAMEW* ofn, WCHAR* path) {
  if (!path) return 0;
  path[0] = 0;
  HWND dialog = GetParent(hook);
  if (!dialog) return 0;
  WCHAR found[260] = {};
  const LRESULT need = SendMessageW(dialog, CDM_GETFILEPATH, 260, reinterpret_cast<LPARAM>(found));
  // The answer is the size needed with the terminator, so a value above 260 means a cut path,
  // which is not used.
  if (need <= 0 || need > 260) return 0;
  auto exists = [](const WCHAR* p) {
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(p, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    // FindFirstFileW finds folders too, and a selected folder must not count as a file.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  if (exists(found)) {
    lstrcpynW(path, found, 260);
    return 1;
  }
  // The name may come without its extension, so it is tried once more with the default one.
  if (ofn && ofn->lpstrDefExt && ofn->lpstrDefExt[0]) {
    const int length = lstrlenW(found), ext = lstrlenW(ofn->lpstrDefExt);
    // Dot, extension and terminator must fit into 260 characters: with a three-letter extension a
    // length of 255 gives 259 and fits, 256 does not.
    if (length + 1 + ext <= 259) {
      found[length] = WSTR('.');
      lstrcpynW(found + length + 1, ofn->lpstrDefExt, 260 - length - 1);
      if (exists(found)) {
        lstrcpynW(path, found, 260);
        return 1;
      }
    }
  }
  return 0;
}

// Returns 0 to let the dialog close and 1 to keep it open; the hook passes this on at CDN_FILEOK.
// An export always gets 0, its overwrite question being left to the common dialog.
int CheckEasySetImportFile(HWND hook, OPENFILENAMEW* ofn) {
  EasySetFileRequest* request = RequestOf(ofn);
  if (!request || request->kind != kEasySetFileImport) return 0;
  // The texts are taken from the fields, not from the file, because the user may have changed the
  // previewed name. The request receives them even when the file is then refused.
  GetDlgItemTextW(hook, kName, request->name, 32);
  GetDlgItemTextW(hook, kComment, request->comment, 256);
  // The message buffers come first: a file that cannot be checked is refused, never taken unchecked.
  std::unique_ptr<WCHAR[]> format(new (std::nothrow) WCHAR[kMessageChars]);
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[kMessageChars]);
  if (!format || !text) return 1;
  WCHAR path[260] = {};
  if (ofn->lpstrFile && ofn->lpstrFile[0])
    lstrcpynW(path, ofn->lpstrFile, 260);
  else
    GetSelectedFilePath(hook, ofn, path);
  EasySetHeader header{};
  EasySetImportFacts facts{};
  // An empty path counts as an unread header and ends in slot 89. The header is zero-filled, so
  // the field texts taken from it below are empty in that case.
  facts.headerRead = path[0] && ReadEasySetFileHeader(path, &header);
  facts.header = &header;
  facts.name = request->name;
  facts.privateNameInUse = PrivateNameInUse(request->editDialog, request->name);
  facts.uiLanguage = GetUiLanguageCode();
  WCHAR driver[260] = {};
  if (request->printer) lstrcpynW(driver, GetPrinterDriverNameBuffer(request->printer), 260);
  facts.driverName = driver;
  facts.monoDriver = request->printer && IsMonoDriver(request->printer, nullptr);
  const int slot = EasySetImportCheck(facts);
  if (slot == 0) return 0;
  WCHAR model[33] = {}, system[33] = {}, version[17] = {};
  FieldText(header.model, model);
  FieldText(header.system, system);
  FieldText(header.version, version);
  // These three slots show two values, the file's first and the expected one second. The other
  // messages get empty texts.
  const WCHAR* first = slot == 256 ? model : slot == 87 ? system : slot == kImportAskVersion ? version : nullptr;
  const WCHAR* second = slot == 256 ? driver : slot == 87 ? kSystem : slot == kImportAskVersion ? kVersion : nullptr;
  const int answer = ShowCheckMessage(hook, slot, first, second, format.get(), text.get());
  if (slot == kImportAskVersion && answer == IDYES) return 0;
  return 1;
}

// Serves both dialogs; the request's kind tells import from export. FALSE leaves a message to the
// common dialog's own handling.
UINT_PTR CALLBACK EasySetFileHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
      // Everything else in the hook finds the request through this pointer.
      SetWindowLongPtrW(hook, DWLP_USER, lParam);
      const EasySetFileRequest* request = RequestOf(ofn);
      const bool import = request && request->kind == kEasySetFileImport;
      SetPresetDialogTexts(hook, import ? "Dlg_ImportEasySet" : "Dlg_ExportEasySet");
      AlignWithFileTypeRow(hook);
      // An export shows the name and comment of the preset being saved, which cannot be edited
      // here. The read-only style also picks the help map below.
      if (request && !import) {
        SendDlgItemMessageW(hook, kName, EM_SETREADONLY, TRUE, 0);
        SendDlgItemMessageW(hook, kComment, EM_SETREADONLY, TRUE, 0);
        SetDlgItemTextW(hook, kName, request->name);
        SetDlgItemTextW(hook, kComment, request->comment);
      }
      SetEditFieldLimit(hook, 0, kName, kNameChars);
      SetEditFieldLimit(hook, 0, kComment, kCommentChars);
      return TRUE;
    }
    case WM_SHOWWINDOW: {
      const OPENFILENAMEW* ofn = OfnOf(hook);
      // Without an owner window the dialog could open behind others, so it is brought to the front
      // when shown.
      if (wParam && ofn && !ofn->hwndOwner) {
        HWND dialog = GetParent(hook);
        SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(dialog);
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
      OPENFILENAMEW* ofn = OfnOf(hook);
      const EasySetFileRequest* request = RequestOf(ofn);
      if (!n || !ofn) return FALSE;
      // Only an import previews the selected file; in an export this would overwrite the texts of
      // the preset being saved.
      if (n->hdr.code == static_cast<UINT>(CDN_SELCHANGE) && request && request->kind == kEasySetFileImport) {
        ShowHeaderOf(hook, ofn);
        return TRUE;
      }
      if (n->hdr.code == static_cast<UINT>(CDN_FILEOK)) {
        const int refused = CheckEasySetImportFile(hook, ofn);
        // A dialog procedure gives the answer to a notification through DWLP_MSGRESULT, and TRUE
        // makes it count. A nonzero value keeps the dialog open.
        SetWindowLongPtrW(hook, DWLP_MSGRESULT, refused);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_UPDATE && LOWORD(wParam) == kName)
        FilterEditFieldText(hook, 0, kName, 0, 0, 0, kNameChars);
      else if (HIWORD(wParam) == EN_UPDATE && LOWORD(wParam) == kComment)
        FilterEditFieldText(hook, 0, kComment, 0, 0, 0, kCommentChars);
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU: {
      const bool readOnly = (GetWindowLongW(GetDlgItem(hook, kName), GWL_STYLE) & ES_READONLY) != 0;
      ShowPresetDialogHelp(message, wParam, lParam, readOnly ? kExportHelp : kImportHelp);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Runs the dialog modally and returns 1 with the chosen file in request->path, which must hold 260
// characters and supplies the proposed name. Cancel, an error and a null request all give 0.
int SelectEasySetFile(EasySetFileRequest* request) {
  if (!request) return 0;
  const bool import = request->kind == kEasySetFileImport;
  const char* table = import ? "Dlg_ImportEasySet" : "Dlg_ExportEasySet";
  // The filter row's '|' marks become the NULs between descriptions and patterns.
  WCHAR filter[262] = {};
  GetDialogTableText(table, import ? "ImportEasyFile_Filter" : "ExportEasyFile_Filter", filter, 261);
  // The loop tests the character after the one just replaced, so it runs on past the new NULs:
  // "A|*.x|" becomes two texts. The zero-filled rest of the buffer supplies the second NUL that
  // ends the list.
  for (WCHAR* p = filter; *p; ++p)
    if (*p == WSTR('|')) *p = 0;
  WCHAR title[48] = {};
  const DialogTextTable* t = FindDialogTextTable(table);
  if (t && t->rows[0].szKeyword[0]) lstrcpynW(title, t->rows[0].szText, 48);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request->owner;
  ofn.hInstance = GetDialogResourceModule();
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = request->path;
  ofn.nMaxFile = 260;
  // A null title makes the system use its own standard one.
  ofn.lpstrTitle = title[0] ? title : nullptr;
  ofn.lpstrDefExt = WSTR("ZEP");
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = EasySetFileHookProc;
  ofn.lpTemplateName = MAKEINTRESOURCEW(kEasySetFileTemplate);
  const DWORD common = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_EXTENSIONDIFFERENT;
  // An import demands an existing folder only; a missing file is caught when its header cannot be
  // read.
  ofn.Flags = common | (import ? OFN_PATHMUSTEXIST : OFN_OVERWRITEPROMPT);
  return (import ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn)) ? 1 : 0;
}
