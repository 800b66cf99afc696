// GetFormFileName: the file dialog for a new overlay form file (create) or an existing one (import), with
// the Form Name field of template 108 below the standard controls.
#include "form_file_dialog.h"

#include <cstring>

#include "desc_lists.h"
#include "form_lists.h"
#include "help.h"
#include "library_startup.h"
#include "ui_dialog_tables.h"

namespace {

// Runs the Windows save or open dialog for one form file and adds a name field to it through a
// hook and a child template. GetFormFileName prepares the filter, start folder and title, and
// hands the caller's request to the hook in lCustData. The hook's WM_INITDIALOG stores the
// OPENFILENAMEW in the window's user data, where the later messages find the request again. In
// create mode the typed name goes back into the request when the user confirms; in import mode the
// disabled field shows the name read from the selected file. After a choice the folder is
// remembered for the next call.
constexpr int kFormNameField = 1281;
constexpr int kFormNameLabel = 1282;
constexpr int kFileTypeLabel = 0x0441;
constexpr int kFileTypeCombo = 0x0470;
constexpr WORD kFormFileTemplate = 108;
constexpr DWORD kHelpCreate = 4180;
constexpr DWORD kHelpImport = 4170;
constexpr int kFormNameFieldLimit = 31;

FormFileRequest* RequestOf(HWND hook) {
  // Null until OnInit has stored the pointer, so messages that arrive earlier must cope with a
  // null request.
  auto* ofn = reinterpret_cast<OPENFILENAMEW*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
  return ofn ? reinterpret_cast<FormFileRequest*>(ofn->lCustData) : nullptr;
}

bool IsCreate(const FormFileRequest* request) { return request->nMode == kFormFileRequestCreate; }

// Moves a window of the standard dialog so that it lies centred in the rectangle.
void CentreIn(HWND window, const RECT& area, HWND after, UINT flags) {
  RECT r{};
  GetWindowRect(window, &r);
  // Half of the space left over goes on each side: a window 600 wide in an area from 0 to 1920
  // gets x = (1920 - 600) / 2 = 660.
  const int x = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
  const int y = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
  SetWindowPos(window, after, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | flags);
}

// Create mode centres the standard dialog on the screen; without an owner it comes up topmost, centred in
// the work area. Run at the hook's start and again when the standard dialog has its final size.
void PlaceStandardDialog(HWND standard, const FormFileRequest* request) {
  if (IsCreate(request)) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    CentreIn(standard, screen, nullptr, SWP_NOZORDER);
  }
  // Comes after the create mode placement, so a create dialog without an owner ends up in the work
  // area and not in the middle of the full screen.
  if (!request->hwndOwner) {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
      work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    CentreIn(standard, work, HWND_TOPMOST, 0);
  }
}

// The field and its label go under the file-type label and box of the standard dialog.
void PlaceFormNameControls(HWND hook, HWND standard) {
  HWND typeLabel = GetDlgItem(standard, kFileTypeLabel);
  HWND typeCombo = GetDlgItem(standard, kFileTypeCombo);
  HWND label = GetDlgItem(hook, kFormNameLabel);
  HWND field = GetDlgItem(hook, kFormNameField);
  // Without the child template the label and the field do not exist, and nothing is moved.
  if (!typeLabel || !typeCombo || !label || !field) return;
  RECT labelRect{}, comboRect{}, ownLabel{}, ownField{};
  GetWindowRect(typeLabel, &labelRect);
  GetWindowRect(typeCombo, &comboRect);
  GetWindowRect(label, &ownLabel);
  GetWindowRect(field, &ownField);
  // Only the horizontal position comes from the standard controls; the vertical one stays as the
  // template has it. The rectangles are in screen coordinates, so the points are converted to the
  // hook window's own before the move.
  POINT labelAt{labelRect.left, ownLabel.top};
  POINT fieldAt{comboRect.left, ownField.top};
  ScreenToClient(hook, &labelAt);
  ScreenToClient(hook, &fieldAt);
  SetWindowPos(label, nullptr, labelAt.x, labelAt.y, ownLabel.right - ownLabel.left, ownLabel.bottom - ownLabel.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The field takes over the width of the file-type box, so both edges line up.
  SetWindowPos(field, nullptr, fieldAt.x, fieldAt.y, comboRect.right - comboRect.left, ownField.bottom - ownField.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnInit(HWND hook, OPENFILENAMEW* ofn) {
  // Has to come first: RequestOf reads this pointer for the messages that follow.
  SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ofn));
  FormFileRequest* request = reinterpret_cast<FormFileRequest*>(ofn->lCustData);
  HWND standard = GetParent(hook);
  if (const DialogTextTable* common = FindDialogTextTable("Property_0")) ApplyDlgDispStringsCmnItem(hook, common->rows);
  // The label's text: key OvlCreate_FormName of the create table, in both modes; the template's otherwise.
  WCHAR label[64] = {};
  if (LookUpDispStringSingle(GetUiLibraryState().hModule, "Dlg_CreateOvlForm", "OvlCreate_FormName", label, 64) &&
      label[0])
    SetDlgItemTextW(hook, kFormNameLabel, label);
  PlaceFormNameControls(hook, standard);
  SendDlgItemMessageW(hook, kFormNameField, EM_LIMITTEXT, kFormNameFieldLimit, 0);
  if (!request) return;
  if (!IsCreate(request)) {
    // Import mode only displays the name. ShowFieldHelp also relies on this disabled state to pick
    // the import topic.
    EnableWindow(GetDlgItem(hook, kFormNameLabel), FALSE);
    EnableWindow(GetDlgItem(hook, kFormNameField), FALSE);
  }
  PlaceStandardDialog(standard, request);
}

void ShowFieldHelp(HWND hook, HWND control, UINT command) {
  const DWORD topic = IsWindowEnabled(GetDlgItem(hook, kFormNameField)) ? kHelpCreate : kHelpImport;
  // Pairs of control id and help topic, closed by a pair of zeros.
  const DWORD ids[] = {kFormNameField, topic, kFormNameLabel, topic, 0, 0};
  const int id = GetDlgCtrlID(control);
  if (id != kFormNameField && id != kFormNameLabel) return;
  ShowDriverHelp(control, command, reinterpret_cast<ULONG_PTR>(ids));
}

}  // namespace

INT_PTR CALLBACK SelectFormFileHookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInit(hook, reinterpret_cast<OPENFILENAMEW*>(lParam));
      return TRUE;
    case WM_SHOWWINDOW: {
      FormFileRequest* request = RequestOf(hook);
      // PlaceStandardDialog made a dialog without an owner topmost. Once it is shown it gives that
      // up and comes to the foreground, so it opens in front without staying above other windows.
      if (wParam && request && !request->hwndOwner) {
        HWND standard = GetParent(hook);
        SetWindowPos(standard, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetForegroundWindow(standard);
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* notify = reinterpret_cast<OFNOTIFYW*>(lParam);
      FormFileRequest* request = RequestOf(hook);
      if (!notify || !request) return FALSE;
      // The standard controls have been arranged by now, so the size used for centring is the
      // final one; the placement in OnInit ran before that.
      if (notify->hdr.code == CDN_INITDONE) {
        PlaceStandardDialog(GetParent(hook), request);
      } else if (notify->hdr.code == CDN_SELCHANGE && !IsCreate(request)) {
        WCHAR path[MAX_PATH + 1] = {};
        // The result is the length needed, terminator included, or negative on failure. A value
        // above MAX_PATH means the path was cut, and the file is then not read.
        const LRESULT n = SendMessageW(GetParent(hook), CDM_GETFILEPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
        FormFileHeader header{};
        if (n > 0 && n <= MAX_PATH && ReadFormFileHeader(path, &header)) {
          WCHAR name[65] = {};
          FormFileDisplayName(header, name, 65);
          SetDlgItemTextW(hook, kFormNameField, name);
        }
      } else if (notify->hdr.code == CDN_FILEOK && IsCreate(request)) {
        WCHAR name[64] = {};
        GetDlgItemTextW(hook, kFormNameField, name, 64);
        // Copies the whole zero-filled buffer of 64 units, so nothing of an earlier, longer name
        // is left behind the new one.
        std::memcpy(request->szFormName, name, sizeof(name));
        // A zero message result lets the dialog close with the chosen file; a non-zero one would
        // keep it open.
        SetWindowLongPtrW(hook, DWLP_MSGRESULT, 0);
      }
      return FALSE;
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      if (info && info->iContextType == HELPINFO_WINDOW)
        ShowFieldHelp(hook, static_cast<HWND>(info->hItemHandle), HELP_WM_HELP);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowFieldHelp(hook, reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU);
      return TRUE;
    default:
      return FALSE;
  }
}

DRIVER_EXPORT BOOL WINAPI GetFormFileName(FormFileRequest* request) {
  if (!request) return FALSE;
  // The filter: the built-in text with every "|" turned into NUL.
  WCHAR filter[261] = {};
  StringCchCopyW(filter, 260, WSTR("Form file(*.QLV)|*.QLV||"));
  // The test comes after the step forward, so a bar just turned into NUL does not end the loop.
  // The two bars at the end become the double NUL that closes a filter list.
  for (WCHAR* p = filter; *p; ++p)
    if (*p == WSTR('|')) *p = 0;
  // The initial folder: the request path's drive and folder, else the remembered one. A path whose parts do
  // not fit is refused rather than cut into another folder.
  WCHAR folder[MAX_PATH] = {};
  // Forces a terminator into the last of the 260 units, as the path is parsed here and then serves
  // as the dialog's file buffer.
  request->szFilePath[259] = 0;
  if (request->szFilePath[0]) {
    WCHAR drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {};
    // For "C:\Forms\a.QLV" the drive "C:" and the folder "\Forms\" are joined to "C:\Forms\"; name
    // and extension are left out.
    if (_wsplitpath_s(request->szFilePath, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0) != 0 ||
        _wmakepath_s(folder, MAX_PATH, drive, dir, nullptr, nullptr) != 0)
      return FALSE;
  } else {
    GetFormInitialDir(request->pszCompanyName, request->pszPrinterName, request->pszDriverName, folder, MAX_PATH);
  }
  const bool create = IsCreate(request);
  const DescLabels& labels = GetDescLabels();
  WCHAR title[48] = {};
  StringCchCopyW(title, 48, create ? labels.createOvlFormTitle : labels.importOvlFormTitle);
  if (!title[0])
    StringCchCopyW(title, 48, create ? WSTR("Create New Overlay Form File") : WSTR("Import Overlay Form File"));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = request->hwndOwner;
  ofn.hInstance = GetUiLibraryState().hDialogResources;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  // Input and output share this buffer: its text is the proposed file, and the chosen path
  // replaces it.
  ofn.lpstrFile = request->szFilePath;
  ofn.nMaxFile = 260;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = WSTR("QLV");
  // OnInit receives this structure as its lParam and finds the request here, so both must live
  // until the dialog returns.
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(SelectFormFileHookProc);
  ofn.lpTemplateName = MAKEINTRESOURCEW(kFormFileTemplate);
  ofn.Flags = OFN_EXPLORER | OFN_EXTENSIONDIFFERENT | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY |
              (create ? OFN_OVERWRITEPROMPT : OFN_PATHMUSTEXIST);
  // Without a resource module there is no template to load. The dialog then comes up without the
  // name field, and in create mode the form name comes back empty.
  if (!ofn.hInstance) ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLETEMPLATE);
  const BOOL chosen = create ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return FALSE;
  WCHAR drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, chosenFolder[MAX_PATH] = {};
  // Remembering the folder is a side result: if the path cannot be split or joined, the choice
  // still counts.
  if (_wsplitpath_s(request->szFilePath, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0) == 0 &&
      _wmakepath_s(chosenFolder, MAX_PATH, drive, dir, nullptr, nullptr) == 0)
    SetFormInitialDir(request->pszCompanyName, request->pszPrinterName, request->pszDriverName, chosenFolder);
  return chosen;
}
