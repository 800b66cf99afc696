// The common file and colour dialogs, headless: the file dialog is a real dialog with the standard
// controls and the caller's hook child; the colour dialog takes a scripted colour.
#include <algorithm>
#include <cstring>

#include "dialog_internal.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/modal_hooks.h"
#include "resource_internal.h"
#include "window_internal.h"

namespace platform::commdlg {
namespace {

// Kept per thread and reset at the start of each dialog call. A cancelled dialog leaves it 0,
// which lets a caller tell a cancel from a failure when both return FALSE.
thread_local DWORD t_error = 0;

constexpr int kFileNameLabel = 0x0442;
constexpr int kFileNameEdit = 0x0480;
constexpr int kTypeLabel = 0x0441;
constexpr int kTypeCombo = 0x0470;

// A small DLGTEMPLATE writer for the dialog's own frame and standard controls.
class TemplateWriter {
 public:
  TemplateWriter(DWORD style, const std::u16string& title, short cx, short cy) {
    U32(style);
    U32(0);
    // Remembers where the control count sits in the header, so that Control can patch it as
    // controls are added.
    count_at_ = b_.size();
    U16(0);
    U16(0);
    U16(0);
    U16(static_cast<WORD>(cx));
    U16(static_cast<WORD>(cy));
    // Two zero words: no menu, and the default dialog class.
    U16(0);
    U16(0);
    Str(title);
  }
  void Control(WORD cls, DWORD style, WORD id, const std::u16string& text, short x, short y, short cx, short cy) {
    while (b_.size() % 4) b_.push_back(0);
    // The caller gives only the styles particular to the control. The padding before this point is
    // needed because a dialog template's items start on DWORD boundaries.
    U32(style | WS_CHILD | WS_VISIBLE);
    U32(0);
    for (short v : {x, y, cx, cy}) U16(static_cast<WORD>(v));
    U16(id);
    // 0xFFFF marks the next word as a predefined class ordinal instead of the start of a class
    // name string.
    U16(0xFFFF);
    U16(cls);
    Str(text);
    // Zero bytes of creation data end the item.
    U16(0);
    ++count_;
    // The count in the header is rewritten after every control, low byte first, so bytes() is a
    // consistent template at any moment; six controls leave 06 00.
    b_[count_at_] = static_cast<BYTE>(count_ & 0xff);
    b_[count_at_ + 1] = static_cast<BYTE>(count_ >> 8);
  }
  const std::vector<BYTE>& bytes() const { return b_; }

 private:
  void U16(WORD v) {
    b_.push_back(static_cast<BYTE>(v & 0xff));
    b_.push_back(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v & 0xffff));
    U16(static_cast<WORD>(v >> 16));
  }
  void Str(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  std::vector<BYTE> b_;
  size_t count_at_ = 0;
  WORD count_ = 0;
};

// State of one running file dialog. RunFileDialog creates it and the dialog window shares
// ownership through its ownerData. The ofn record stays the caller's and is written in place, so
// it must outlive the modal run.
struct FileDialog {
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  HWND hwnd = nullptr;
  HWND child = nullptr;  // the hook's dialog
  // Starts from the caller's lpstrDefExt, but the hook can replace it with CDM_SETDEFEXT, so path
  // building reads this copy and not the record.
  std::u16string defExt;
  std::u16string title;
};

std::shared_ptr<FileDialog> StateOf(HWND hwnd) {
  auto w = win::FindWindowObject(hwnd);
  if (!w || !w->ownerData) return nullptr;
  auto f = std::static_pointer_cast<FileDialog>(w->ownerData);
  return f->hwnd == hwnd ? f : nullptr;
}

std::u16string Text(HWND hwnd) {
  // One extra element leaves room for the NUL; the resize then trims to the count actually copied,
  // so the NUL is not part of the string.
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(hwnd, s.data(), static_cast<int>(s.size()))));
  return s;
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
// A colon in second place is enough, so "C:a.txt" counts as absolute and is not joined to the
// initial folder.
bool IsAbsolute(const std::u16string& p) { return (!p.empty() && IsSep(p[0])) || (p.size() >= 2 && p[1] == u':'); }
// Index just past the last separator or colon: 5 for "C:\a\b.txt". A path that ends in a separator
// gives its own length, meaning an empty name.
size_t NameStart(const std::u16string& p) {
  size_t i = p.size();
  while (i > 0 && !IsSep(p[i - 1]) && p[i - 1] != u':') --i;
  return i;
}

// The full path the file name field names: relative to the initial folder, default extension added.
std::u16string ResolvedPath(const FileDialog& f, bool* extensionDiffers) {
  std::u16string name = Text(GetDlgItem(f.hwnd, kFileNameEdit));
  std::u16string path = name;
  if (!name.empty() && !IsAbsolute(name) && f.ofn->lpstrInitialDir && f.ofn->lpstrInitialDir[0]) {
    path = f.ofn->lpstrInitialDir;
    if (!IsSep(path.back())) path += u'\\';
    path += name;
  }
  size_t ns = NameStart(path);
  size_t dot = path.find_last_of(u'.');
  // A dot counts only inside the name. In "C:\a.b\c" the dot is at 4 and the name starts at 7, so
  // the path has no extension and receives the default one.
  bool hasExt = dot != std::u16string::npos && dot >= ns;
  if (!hasExt && !f.defExt.empty() && !path.empty()) path += u"." + f.defExt;
  if (extensionDiffers) {
    *extensionDiffers = false;
    // The comparison uses the path after the default extension was added, so an extension added
    // here never counts as different. ASCII case is ignored, and without a default extension the
    // answer stays false.
    if (!f.defExt.empty()) {
      size_t d = path.find_last_of(u'.');
      std::u16string ext = (d != std::u16string::npos && d >= NameStart(path)) ? path.substr(d + 1) : u"";
      auto lower = [](std::u16string s) {
        for (char16_t& c : s)
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return s;
      };
      *extensionDiffers = lower(ext) != lower(f.defExt);
    }
  }
  return path;
}

LRESULT CopyOut(const std::u16string& s, WPARAM cch, LPARAM buf) {
  // CDM_ answers: the size needed (with the NUL); the text only when it fits.
  if (buf && cch > s.size()) {
    auto* out = reinterpret_cast<WCHAR*>(buf);
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
  }
  return static_cast<LRESULT>(s.size() + 1);
}

// Sends the notification synchronously, so the record on the stack is valid only while the hook
// handles it. With no hook child the answer is 0, which PressOk takes as consent.
LRESULT NotifyHook(FileDialog& f, UINT code) {
  if (!f.child) return 0;
  OFNOTIFYW n{};
  n.hdr.hwndFrom = f.hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = f.ofn;
  n.pszFile = nullptr;
  return SendMessageW(f.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Writes the chosen path into the caller's record; false (FNERR_BUFFERTOOSMALL) when it does not fit.
bool StorePath(FileDialog& f, const std::u16string& path, bool extDiffers) {
  OPENFILENAMEW* o = f.ofn;
  if (path.size() + 1 > o->nMaxFile) {
    if (o->nMaxFile >= 1) {
      // The first element of the buffer receives the needed length, NUL included and capped at
      // 65535, so the caller can retry with a larger buffer: a 300 character path reports 301.
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xffff));
      std::memcpy(o->lpstrFile, &need, sizeof need);
    }
    t_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::copy(path.begin(), path.end(), o->lpstrFile);
  o->lpstrFile[path.size()] = 0;
  size_t ns = NameStart(path);
  // Offsets count from the start of the path: "C:\a\b.txt" gives a file offset of 5 and an
  // extension offset of 7, just past the dot.
  o->nFileOffset = static_cast<WORD>(ns);
  size_t dot = path.find_last_of(u'.');
  o->nFileExtension = (dot != std::u16string::npos && dot >= ns) ? static_cast<WORD>(dot + 1) : 0;
  if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
    std::u16string name = path.substr(ns);
    // Unlike the full path, a title that is too long is cut to fit and is not an error.
    size_t n = std::min<size_t>(name.size(), o->nMaxFileTitle - 1);
    std::copy(name.begin(), name.begin() + static_cast<long>(n), o->lpstrFileTitle);
    o->lpstrFileTitle[n] = 0;
  }
  // The flag is cleared as well as set, because the record may still carry it from an earlier
  // call.
  if (extDiffers)
    o->Flags |= OFN_EXTENSIONDIFFERENT;
  else
    o->Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
  LRESULT sel = SendDlgItemMessageW(f.hwnd, kTypeCombo, CB_GETCURSEL, 0, 0);
  // The combo index starts at 0 and nFilterIndex at 1. CB_ERR is negative, so with nothing
  // selected the caller's value stays.
  if (sel >= 0) o->nFilterIndex = static_cast<DWORD>(sel + 1);
  return true;
}

// OK: checks, the hook's CDN_FILEOK, the overwrite question; ends the dialog when all agree.
void PressOk(FileDialog& f) {
  bool extDiffers = false;
  std::u16string path = ResolvedPath(f, &extDiffers);
  // An empty name does nothing. A return without EndDialog, here and below, keeps the dialog open
  // for another try.
  if (path.empty()) return;
  DWORD attrs = GetFileAttributesW(path.c_str());
  // A directory of that name does not count as an existing file.
  bool exists = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  std::u16string name = path.substr(NameStart(path));
  if ((f.ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
    dlg::RunMessageBox(f.hwnd, name + u"\nFile not found.\nCheck the file name and try again.", f.title,
                       MB_OK | MB_ICONWARNING);
    return;
  }
  if (f.ofn->Flags & OFN_PATHMUSTEXIST) {
    std::u16string folder = path.substr(0, NameStart(path));
    while (folder.size() > 1 && IsSep(folder.back())) folder.pop_back();
    // No folder part means the name is relative to the current directory, so there is nothing to
    // look up.
    DWORD fa = folder.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(folder.c_str());
    if (fa == INVALID_FILE_ATTRIBUTES || !(fa & FILE_ATTRIBUTE_DIRECTORY)) {
      dlg::RunMessageBox(f.hwnd, name + u"\nPath does not exist.\nCheck the path and try again.", f.title,
                         MB_OK | MB_ICONWARNING);
      return;
    }
  }
  // The hook sees the chosen path in the record at CDN_FILEOK.
  std::vector<WCHAR> saved(f.ofn->lpstrFile, f.ofn->lpstrFile + f.ofn->nMaxFile);
  if (!StorePath(f, path, extDiffers)) {
    // A buffer that is too small ends the dialog, since the user cannot cure it; the code set by
    // StorePath reaches the caller through CommDlgExtendedError.
    EndDialog(f.hwnd, IDABORT);
    return;
  }
  // A nonzero answer is the hook's veto. It comes before the overwrite question, so the user is
  // not asked about a name the hook rejects.
  if (NotifyHook(f, CDN_FILEOK) != 0) {
    std::copy(saved.begin(), saved.end(), f.ofn->lpstrFile);
    return;
  }
  if (f.save && (f.ofn->Flags & OFN_OVERWRITEPROMPT) && exists) {
    int answer = dlg::RunMessageBox(f.hwnd, name + u" already exists.\nDo you want to replace it?", f.title,
                                    MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES) {
      std::copy(saved.begin(), saved.end(), f.ofn->lpstrFile);
      return;
    }
  }
  EndDialog(f.hwnd, IDOK);
}

// Builds the child from a template in memory, from a resource or, when there is only a hook, from
// an empty template made here. On failure it returns null with t_error set, and the dialog's
// WM_INITDIALOG handling then aborts the dialog.
HWND CreateHookChild(FileDialog& f) {
  OPENFILENAMEW* o = f.ofn;
  DLGPROC proc = (o->Flags & OFN_ENABLEHOOK) ? reinterpret_cast<DLGPROC>(o->lpfnHook) : nullptr;
  // Declared outside the branches because tmpl may point into it until the child has been created.
  std::vector<BYTE> empty;
  const void* tmpl = nullptr;
  // A template handle comes without a length, so this large bound stays in force for that case;
  // the other two branches replace it with the real size.
  size_t size = SIZE_MAX / 2;
  WORD id = 0;
  if (o->Flags & OFN_ENABLETEMPLATEHANDLE) {
    // With this flag hInstance carries the template itself, not a module.
    tmpl = o->hInstance;
  } else if (o->Flags & OFN_ENABLETEMPLATE) {
    auto bytes = FindResourceBytes(o->hInstance, RT_DIALOG, o->lpTemplateName);
    if (!bytes.data()) {
      t_error = CDERR_FINDRESFAILURE;
      return nullptr;
    }
    tmpl = bytes.data();
    size = bytes.size();
    ResourceOrdinal(o->lpTemplateName, &id);
  } else {
    TemplateWriter w(WS_CHILD | DS_CONTROL, u"", 0, 0);
    empty = w.bytes();
    tmpl = empty.data();
    size = empty.size();
  }
  dlg::DialogTemplate t;
  if (!dlg::ParseTemplate(tmpl, size, &t)) {
    t_error = CDERR_LOADRESFAILURE;
    return nullptr;
  }
  // The child sits below the standard controls; the dialog grows to hold it.
  RECT client{};
  GetClientRect(f.hwnd, &client);
  dlg::CreateOptions opts;
  opts.templateId = id;
  // Frame and popup bits are stripped so that a template drawn as a stand-alone dialog can still
  // be embedded as a visible child.
  opts.forceStyle =
      (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD | WS_VISIBLE | DS_CONTROL;
  opts.position = POINT{0, client.bottom};
  // The hook receives the caller's OPENFILENAMEW as the lParam of its own WM_INITDIALOG.
  HWND child = dlg::CreateFromTemplate(o->hInstance, tmpl, size, f.hwnd, proc, reinterpret_cast<LPARAM>(o), opts);
  if (!child) {
    t_error = CDERR_DIALOGFAILURE;
    return nullptr;
  }
  // Lets keyboard navigation of the outer dialog go into the child's controls.
  SetWindowLongPtrW(child, GWL_EXSTYLE, GetWindowLongPtrW(child, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  RECT cr{}, wr{};
  GetWindowRect(child, &cr);
  GetWindowRect(f.hwnd, &wr);
  LONG extra = cr.bottom - cr.top;
  // Height always grows by the child's full height, but width only by what does not fit: a child
  // 300 wide in a client area of 280 adds 20. The sums start from the window rectangle, so the
  // frame is preserved.
  LONG wider = std::max<LONG>(0, (cr.right - cr.left) - (client.right - client.left));
  SetWindowPos(f.hwnd, nullptr, 0, 0, wr.right - wr.left + wider, wr.bottom - wr.top + extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return child;
}

INT_PTR CALLBACK FileDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // lParam points at RunFileDialog's local shared_ptr; copying it gives the window its own
    // reference. The handle must be stored before CreateHookChild and NotifyHook, which both use
    // it.
    auto f = *reinterpret_cast<std::shared_ptr<FileDialog>*>(lParam);
    f->hwnd = hwnd;
    win::FindWindowObject(hwnd)->ownerData = f;
    OPENFILENAMEW* o = f->ofn;
    // The file types: description / pattern pairs, double-NUL terminated.
    if (o->lpstrFilter) {
      const WCHAR* p = o->lpstrFilter;
      // For "Text\0*.txt\0\0" the first step passes "Text" and its NUL, and the second passes the
      // pattern. Only descriptions go into the combo, so its index is the pair's index. The guard
      // stops the walk after 256 pairs.
      for (int guard = 0; *p && guard < 256; ++guard) {
        std::u16string desc(p);
        p += desc.size() + 1;
        SendDlgItemMessageW(hwnd, kTypeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(desc.c_str()));
        if (!*p) break;  // a description without its pattern ends the list
        p += std::u16string(p).size() + 1;
      }
      // nFilterIndex starts at 1; 0 selects the first entry, which also keeps the unsigned
      // subtraction from wrapping.
      DWORD index = o->nFilterIndex ? o->nFilterIndex - 1 : 0;
      SendDlgItemMessageW(hwnd, kTypeCombo, CB_SETCURSEL, index, 0);
    }
    if (o->lpstrFile && o->lpstrFile[0]) SetDlgItemTextW(hwnd, kFileNameEdit, o->lpstrFile);
    if (o->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
      f->child = CreateHookChild(*f);
      if (!f->child) {
        // The modal loop has not started yet, so RunFileDialog looks for this early end after
        // creation and skips the loop.
        EndDialog(hwnd, IDABORT);
        return TRUE;
      }
    }
    // Sent last, so the hook finds the file types, the name, its own child and the final window
    // size in place.
    NotifyHook(*f, CDN_INITDONE);
    return TRUE;
  }
  auto f = StateOf(hwnd);
  // Messages that arrive before WM_INITDIALOG has attached the state are left to default handling.
  if (!f) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        PressOk(*f);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      if (LOWORD(wParam) == kTypeCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        NotifyHook(*f, CDN_TYPECHANGE);
        return TRUE;
      }
      return FALSE;
    case CDM_GETFILEPATH:
      // A dialog procedure's return value only says whether the message was handled, so the real
      // answer to these CDM_ queries goes through DWLP_MSGRESULT.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CopyOut(ResolvedPath(*f, nullptr), wParam, lParam));
      return TRUE;
    case CDM_GETSPEC:
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CopyOut(Text(GetDlgItem(hwnd, kFileNameEdit)), wParam, lParam));
      return TRUE;
    case CDM_GETFOLDERPATH: {
      std::u16string path = ResolvedPath(*f, nullptr);
      // "C:\a\b.txt" answers "C:\a". The result is empty when a bare name is typed and there is no
      // initial folder.
      std::u16string folder = path.substr(0, NameStart(path));
      while (folder.size() > 1 && IsSep(folder.back())) folder.pop_back();
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, CopyOut(folder, wParam, lParam));
      return TRUE;
    }
    case CDM_SETCONTROLTEXT:
      SetDlgItemTextW(hwnd, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case CDM_HIDECONTROL:
      if (HWND c = GetDlgItem(hwnd, static_cast<int>(wParam))) ShowWindow(c, SW_HIDE);
      return TRUE;
    case CDM_SETDEFEXT:
      // A null pointer clears the default extension, which also turns off the extension comparison
      // in ResolvedPath.
      f->defExt = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  t_error = 0;
  // Older, shorter forms of the record are accepted; the trailing fields they lack are not used
  // here.
  if (!ofn || ofn->lStructSize < OPENFILENAME_SIZE_VERSION_400W || ofn->lStructSize > sizeof(OPENFILENAMEW)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // StorePath and PressOk write to this buffer without checking it again, so a missing or empty
  // one has to be refused here.
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    t_error = CDERR_NOHOOK;
    return FALSE;
  }
  auto f = std::make_shared<FileDialog>();
  f->ofn = ofn;
  f->save = save;
  f->defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : u"";
  f->title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? u"Save As" : u"Open");
  TemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK, f->title, 280, 64);
  w.Control(0x82, 0, kFileNameLabel, u"File &name:", 7, 9, 60, 8);
  w.Control(0x81, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kFileNameEdit, u"", 70, 7, 150, 12);
  w.Control(0x82, 0, kTypeLabel, save ? u"Save as &type:" : u"Files of &type:", 7, 27, 60, 8);
  w.Control(0x85, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kTypeCombo, u"", 70, 25, 150, 100);
  w.Control(0x80, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, save ? u"&Save" : u"&Open", 226, 6, 50, 14);
  w.Control(0x80, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, u"Cancel", 226, 24, 50, 14);
  HWND owner = ofn->hwndOwner;
  // An owner that was already disabled is left alone, so the dialog does not enable a window that
  // someone else disabled.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  dlg::CreateOptions opts;
  opts.modal = true;
  // Passing the address of the local f works because WM_INITDIALOG runs, and copies it, during
  // this call.
  HWND hwnd = dlg::CreateFromTemplate(nullptr, w.bytes().data(), w.bytes().size(), owner, FileDialogProc,
                                      reinterpret_cast<LPARAM>(&f), opts);
  INT_PTR result = IDCANCEL;
  if (!hwnd) {
    // A more specific code recorded during creation is kept.
    if (!t_error) t_error = CDERR_DIALOGFAILURE;
    result = IDABORT;
  } else if (auto rec = dlg::RecordOf(hwnd); rec && rec->ended) {
    result = rec->result;  // the hook child could not be made
    // RunModal is skipped on this path, so the window has to be destroyed here.
    DestroyWindow(hwnd);
  } else {
    result = dlg::RunModal(hwnd, save ? u"save dialog" : u"open dialog",
                           static_cast<int>(save ? modal::DialogKind::FileSave : modal::DialogKind::FileOpen));
  }
  // The owner may have been destroyed while the dialog ran, hence the check.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  return result == IDOK ? TRUE : FALSE;
}

}  // namespace
}  // namespace platform::commdlg

using namespace platform;

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return commdlg::RunFileDialog(lpofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return commdlg::RunFileDialog(lpofn, true); }

// Shows no window: the current modal user, if there is one, supplies the colour. No user or no
// answer counts as a cancel, with FALSE, error 0 and rgbResult unchanged.
BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc) {
  commdlg::t_error = 0;
  if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) {
    commdlg::t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // Hooks and templates are refused up front instead of being silently ignored, so a caller that
  // depends on them gets an error.
  if (lpcc->Flags & CC_ENABLEHOOK) {
    commdlg::t_error = CDERR_NOHOOK;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (lpcc->Flags & (CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE)) {
    commdlg::t_error = CDERR_NOTEMPLATE;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  // Only the low 24 bits are a colour: 0x01FF8040 is offered as 0xFF8040. Without CC_RGBINIT the
  // suggestion is black.
  COLORREF initial = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult & 0xFFFFFF : 0;
  if (modal::ModalUser* user = modal::CurrentModalUser()) {
    if (std::optional<COLORREF> c = user->ColorChoice(lpcc->hwndOwner, initial)) {
      lpcc->rgbResult = *c & 0xFFFFFF;
      return TRUE;
    }
  }
  return FALSE;
}

DWORD WINAPI CommDlgExtendedError() { return commdlg::t_error; }

namespace platform::modal {

// Acts as the user picking a file. The name is set before CDN_SELCHANGE, so a hook that answers
// with CDM_GETFILEPATH reads the new path. The dialog stays open until it receives IDOK or
// IDCANCEL.
bool FileDialogChoose(HWND dialog, const std::u16string& path) {
  auto f = commdlg::StateOf(dialog);
  if (!f) return false;
  SetDlgItemTextW(dialog, commdlg::kFileNameEdit, path.c_str());
  commdlg::NotifyHook(*f, CDN_SELCHANGE);
  return true;
}

bool IsFileDialog(HWND dialog) { return commdlg::StateOf(dialog) != nullptr; }

}  // namespace platform::modal
