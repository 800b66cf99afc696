// The stand-in document page and the in-process start of the user-interface framework.
#include "feature_page.h"

#include <platform/strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common_messages.h"
#include "constraint_check.h"
#include "constraint_file.h"
#include "constraint_notes.h"
#include "control_table.h"
#include "desc_lists.h"
#include "description_loading.h"
#include "device_description.h"
#include "disp_strings.h"
#include "edit_fields.h"
#include "feature_field_map.h"
#include "feature_table.h"
#include "help.h"
#include "library_startup.h"
#include "lock_marks.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "oemdev_builder.h"
#include "owner_draw.h"
#include "page_skeleton.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_hooks.h"
#include "vdf_file.h"

namespace tn47host {

namespace {

// Whether StartUiFrameworkInProcess ran the attach, for its stop twin.
struct InProcessFramework {
  // Keeps start and stop paired: a second start does not attach again, and a stop without a start
  // does nothing.
  bool started = false;
};
InProcessFramework g_framework;

// Name is widened byte by byte, so it has to be plain ASCII. "C:/drv" gives "C:/drv/TRAXQELU.DLL";
// a folder that already ends in either slash gets no second one.
std::u16string PathIn(const std::u16string& folder, const char* name) {
  std::u16string p = folder;
  if (!p.empty() && p.back() != u'/' && p.back() != u'\\') p += u'/';
  for (const char* c = name; *c; ++c) p += static_cast<char16_t>(*c);
  return p;
}
// The pointer borrows the string's buffer. For a temporary it is good until the end of the full
// expression, which covers a call argument but not a stored pointer.
LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// The window property that leads PageProc back to its object; DWLP_USER is taken by the page
// record.
constexpr WCHAR kPageProperty[] = u"tn47.FeaturePage";

// The display name of an option row: the UTF-16 name that follows the row's head, within the row.
std::u16string OptionDisplayName(const OptionItemHead* row) {
  const size_t head = sizeof(OptionItemHead);
  // nSize counts bytes and includes the head, so a row without room for one UTF-16 unit has no
  // name.
  if (row->nSize < static_cast<int32_t>(head + 2)) return {};
  // A row 10 bytes longer than its head gives 5 units. The limit of 32 leaves the last element of
  // name for the terminator.
  const size_t units = std::min<size_t>(32, (static_cast<size_t>(row->nSize) - head) / 2);
  WCHAR name[33] = {};
  std::memcpy(name, reinterpret_cast<const BYTE*>(row) + head, units * 2);
  name[units] = 0;
  return std::u16string(name);
}

// Compares without regard to case. The keyword field holds 32 bytes and may fill them without a
// terminator, so position 32 is read as its end. The terminators are compared too: "A" does not
// match "A4", because '4' meets 0 at index 1.
bool KeywordIs(const char* keyword, const std::string& text) {
  if (text.size() > 32) return false;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char a = i < 32 ? keyword[i] : 0;
    const char b = text.c_str()[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
    if (!a) return true;
  }
  return true;
}

// Both conditions count: the window must have the control, and the row must list this page among
// its page ids.
bool RowOnPage(const FeatureRow& row, HWND page, int32_t pageId) {
  if (row.nControlId <= 0 || !GetDlgItem(page, row.nControlId)) return false;
  for (int32_t id : row.nPageId)
    if (id == pageId) return true;
  return false;
}

// Stops at max because a full field need not end in a zero. Characters outside ASCII become '?',
// so they cannot be told apart in the result.
std::string Narrow(const WCHAR* text, size_t max) {
  std::string s;
  for (size_t i = 0; i < max && text[i]; ++i) s += static_cast<char>(text[i] < 128 ? text[i] : '?');
  return s;
}

}  // namespace

bool StartUiFrameworkInProcess(const std::u16string& driverFolder, std::string* error) {
  if (g_framework.started) return true;
  // The user-interface library's own attach, under the name the library has in the driver folder: the page
  // sees the same tables a page inside TRAXQELU.DLL sees.
  AttachUiLibrary(nullptr, W(PathIn(driverFolder, "TRAXQELU.DLL")));
  // Set before the checks below, because fail() calls StopUiFrameworkInProcess, which would return
  // without detaching if the flag were still false.
  g_framework.started = true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    StopUiFrameworkInProcess();
    return false;
  };
  // The attach never fails (a library load must not); a page without its description or templates cannot work.
  if (GetLoadStepOutcome(0) != LoadStepOutcome::kDone)
    return fail("the model description TRAXQELD.VDF cannot be read or is damaged");
  if (!GetUiLibraryState().hDialogResources) return fail("the dialog library TRAXQELS.DLL cannot be loaded");
  return true;
}

void StopUiFrameworkInProcess() {
  if (!g_framework.started) return;
  DetachUiLibrary();
  g_framework = InProcessFramework{};
}

FeaturePage::FeaturePage() : sheet_(std::make_unique<DocSheetContext>()) { InitDocSheetContext(sheet_.get()); }

FeaturePage::~FeaturePage() {
  // The windows go first: DestroyWindow delivers WM_DESTROY before it returns, and PageProc still
  // uses record_ and the sheet context there. That handler also sets page_ to null.
  if (page_) DestroyWindow(page_);
  if (host_) DestroyWindow(host_);
  // No feature row may point into this sheet's records once it is gone.
  if (FeatureTable) {
    UnmapFeatureFields(FeatureTable, &dev_, sizeof(dev_));
    UnmapFeatureFields(FeatureTable, &sheet_->devOption, sizeof(sheet_->devOption));
  }
}

OEMDEV& FeaturePage::Settings() { return dev_; }

bool FeaturePage::Open(HANDLE printer, WORD templateId, const OEMDEV& settings, std::string* error) {
  HMODULE templates = GetDialogResourceModule();
  // The template is looked up before any member changes, so an unknown id leaves the object as it
  // was.
  HRSRC res = templates ? FindResourceW(templates, MAKEINTRESOURCEW(templateId), RT_DIALOG) : nullptr;
  if (!res) {
    if (error) *error = "the dialog library has no template " + std::to_string(templateId);
    return false;
  }
  templateId_ = templateId;
  // The page works on its own copy; the caller's settings stay untouched, and the changed ones are
  // read through Settings().
  dev_ = settings;
  params_.cbSize = sizeof(params_);
  params_.hPrinter = printer;
  // The parameter blocks point into this object's own members, so it must stay at one address
  // while the sheet is in use.
  params_.pOEMDM = &dev_;
  sheet_->pOemUIPSParam = &params_;
  if (!printer || !ReadDevOptionData(printer, WSTR("DevOption"), &sheet_->devOption))
    sheet_->devOption = DefaultDevOption();
  if (printer) GetDDFixSetting(printer, &sheet_->uiState.FixSettings);
  AddStandardDocItems(items_);
  cuip_.cbSize = sizeof(cuip_);
  // Borrows the vector's storage, so the items are added first, and the vector must not be resized
  // while cuip_ is in use.
  cuip_.pDrvOptItems = items_.hostItems.data();
  cuip_.cDrvOptItems = static_cast<DWORD>(items_.hostItems.size());
  sheet_->pOemCUIPParam = &cuip_;
  sheet_->pDriverUI = &driverUI_;
  record_.dwSize = sizeof(record_);
  record_.hInstance = templates;
  record_.lParam = reinterpret_cast<LPARAM>(sheet_.get());

  DWORD style = 0;
  // A DLGTEMPLATE begins with its 32-bit style. A resource too short to hold one leaves style 0
  // and is treated as a sub-dialog.
  if (SizeofResource(templates, res) >= 4) std::memcpy(&style, LockResource(LoadResource(templates, res)), 4);
  if (!(style & WS_CHILD)) {
    // A sub-dialog: run modally as the pages open it.
    opening_ = this;
    // The dialog's return value replaces whatever check result PageProc stored while the dialog
    // was running.
    lastResult_ =
        static_cast<int>(MyDialogBox(templates, nullptr, templateId, PageProc, reinterpret_cast<LPARAM>(&record_)));
    opening_ = nullptr;
    return true;
  }
  // A WS_CHILD template needs a parent window; this one serves as the parent and is destroyed with
  // the object.
  host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1000, 800, nullptr, nullptr, nullptr, nullptr);
  // CreateDialogParamW sends WM_INITDIALOG before it returns, so PageProc can find its object only
  // through opening_.
  opening_ = this;
  page_ =
      CreateDialogParamW(templates, MAKEINTRESOURCEW(templateId), host_, PageProc, reinterpret_cast<LPARAM>(&record_));
  opening_ = nullptr;
  if (!page_) {
    if (error) *error = "template " + std::to_string(templateId) + " cannot be created";
    return false;
  }
  ShowWindow(page_, SW_SHOWNA);
  return true;
}

// Kept per thread because a window's procedure runs on the thread that creates it; two threads can
// open pages without seeing each other's pointer.
thread_local FeaturePage* FeaturePage::opening_ = nullptr;

INT_PTR CALLBACK FeaturePage::PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG sets the property. Messages that arrive earlier, such as WM_SETFONT,
  // get the common handling only.
  FeaturePage* self = reinterpret_cast<FeaturePage*>(GetPropW(page, kPageProperty));
  if (message == WM_INITDIALOG) {
    self = opening_;
    SetPropW(page, kPageProperty, reinterpret_cast<HANDLE>(self));
    // lParam is the address of record_; later messages read the page record back from this slot.
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    if (self) {
      SetWindowLongPtrW(page, GWLP_ID, self->templateId_);
      // Child pages need this too: FillControls and the checks run before CreateDialogParamW has
      // returned the handle to Open.
      if (!self->page_) self->page_ = page;  // a modal sub-dialog
    }
  }
  // The device library's hook first, with the page's template as its id.
  if (DDProcDlgProcFn hook = self ? BoundDDProcDlgProc() : nullptr) {
    int32_t handled = 0;
    const INT_PTR result = hook(self->templateId_, page, message, wParam, lParam, &handled);
    // A message the hook reports as handled ends here, without the common handling or the switch
    // below.
    if (handled) return result;
  }
  // Runs before the page's own cases, and its answer is returned for messages that no case below
  // answers itself.
  INT_PTR common = HandleCommonDialogMessages(page, message, wParam, lParam);
  if (!self) return common;
  const auto record = reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      AttachCustomPaperLists(page, message, wParam, record);
      RefreshPageAfterImport(page, 0, record);
      WarnIncompleteUserAuth(page, 0, record);
      CreateTabTooltips(page);
      // One check runs before the fill and one after it. The controls therefore show the row
      // values as the first check left them, and only the second answer is kept in lastResult_.
      DoConstraints(1, page, nullptr, 0, -1);
      self->FillControls();
      self->lastResult_ = DoConstraints(0, page, nullptr, 0, -1);
      DispHintControl(page, record, self->templateId_);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        // EndDialog is meant for modal dialogs, so a child page swallows OK and Cancel and stays
        // open.
        if (!(GetWindowLongPtrW(page, GWL_STYLE) & WS_CHILD)) EndDialog(page, id);
        return TRUE;
      }
      // CBN_SELCHANGE and LBN_SELCHANGE have the same value, so the code does not tell which kind
      // of control sent it; OnControlChanged goes by the row's kind. The filling_ flag keeps the
      // page's own updates from being taken for user choices.
      if (!self->filling_ && (code == CBN_SELCHANGE || code == BN_CLICKED || code == LBN_SELCHANGE))
        self->OnControlChanged(id, reinterpret_cast<HWND>(lParam), code);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item) break;
      if (item->CtlType == ODT_COMBOBOX || item->CtlType == ODT_LISTBOX) {
        const bool combo = item->CtlType == ODT_COMBOBOX;
        WCHAR text[256] = {};
        const auto* option = reinterpret_cast<const OptionItemHead*>(item->itemData);
        // An itemID of -1 means there is no item, as in an empty combo box. Text is fetched only
        // when it fits the buffer with its terminator, at most 255 characters; otherwise it stays
        // empty.
        if (item->itemID != static_cast<UINT>(-1) &&
            SendMessageW(item->hwndItem, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, item->itemID, 0) < 256)
          SendMessageW(item->hwndItem, combo ? CB_GETLBTEXT : LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
        // The item data is the option row that FillControls attached; 0 and -1 mean none, and the
        // item is drawn with icon 0.
        DrawIconTextItem(item, option && item->itemData != static_cast<ULONG_PTR>(-1) ? option->nIconId : 0, text);
        return TRUE;
      }
      if (item->CtlType == ODT_BUTTON) {
        ReqDrawStopInfoIconExp(page, static_cast<int>(item->CtlID), item);
        return TRUE;
      }
      break;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      // Help is shown for the control named in the message, or for the page when there is none.
      ShowDriverHelp(info && info->hItemHandle ? static_cast<HWND>(info->hItemHandle) : page, HELP_WM_HELP, 0);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, 0);
      return TRUE;
    case WM_NOTIFY:
      if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_HELP) {
        ShowDriverHelp(page, HELP_CONTEXT, self->templateId_);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      // Done while the page's controls still exist, since WM_DESTROY reaches a parent before its
      // children are destroyed.
      DetachCustomPaperLists(page, record);
      RemovePropW(page, kPageProperty);
      // Once page_ is null, the fill, choice and query methods return early, and the destructor
      // does not destroy the window again.
      if (self->page_ == page) self->page_ = nullptr;
      break;
  }
  return common;
}

// Every control of a feature row of this page shows the row's current value; combo and list items carry
// their option rows as item data.
void FeaturePage::FillControls() {
  if (!FeatureTable || !page_) return;
  filling_ = true;
  // The table ends at the row with an empty feature name.
  for (const FeatureRow* r = FeatureTable; r->szFeature[0]; ++r) {
    if (!RowOnPage(*r, page_, templateId_)) continue;
    HWND control = GetDlgItem(page_, r->nControlId);
    // A row not mapped to a settings field has no value: its list gets no selection and its box
    // stays unchecked.
    const int32_t value = r->pValue ? ReadFeatureValue(r->pValue, r) : 0;
    switch (r->nControlKind) {
      case kControlCombo:
      case kControlList: {
        const bool combo = r->nControlKind == kControlCombo;
        SendMessageW(control, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        for (int32_t i = 0;; ++i) {
          const OptionItemHead* o = GetOptionRowAt(r->pOptionList, i);
          if (!o) break;
          const std::u16string name = OptionDisplayName(o);
          // A sorting control may place the string elsewhere than at i, so the returned index is
          // the one used for the data and the selection.
          const LRESULT at =
              SendMessageW(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
          if (at < 0) continue;
          // The item keeps a pointer to the option row, not a copy. OnControlChanged, Choose and
          // the drawing code read it back, so the option list must outlive the items.
          SendMessageW(control, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at),
                       reinterpret_cast<LPARAM>(o));
          if (r->pValue && o->nValue == value)
            SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
        break;
      }
      case kControlCheck:
        CheckDlgButton(page_, r->nControlId, value ? BST_CHECKED : BST_UNCHECKED);
        break;
      case kControlRadio: {
        const int32_t code = ResolveOptionKeyword(r->szOption, r);
        // Each radio button has its own row, standing for one option. If three buttons have the
        // values 0, 1 and 2 and the current value is 1, only the second is checked.
        const bool on = r->pValue && !IsOptionCode(code) && GetOptionValue(r, code) == value;
        CheckDlgButton(page_, r->nControlId, on ? BST_CHECKED : BST_UNCHECKED);
        break;
      }
      case kControlEdit:
        // TRUE makes the number signed, so a stored -5 is shown as -5.
        if (r->pValue) SetDlgItemInt(page_, r->nControlId, static_cast<UINT>(value), TRUE);
        break;
      default:
        break;
    }
  }
  filling_ = false;
}

// The pages' contract: write the new value, check, put the old value back on 100 or 101, refresh the hints.
void FeaturePage::OnControlChanged(int controlId, HWND control, int notification) {
  if (!FeatureTable) return;
  const FeatureRow* row = nullptr;
  for (const FeatureRow* r = FeatureTable; r->szFeature[0] && !row; ++r)
    if (r->nControlId == controlId && RowOnPage(*r, page_, templateId_)) row = r;
  if (!row || !row->pValue) return;
  // A sender may leave the control handle out of the message; it is then looked up by id.
  if (!control) control = GetDlgItem(page_, controlId);
  int32_t newValue;
  const bool combo = row->nControlKind == kControlCombo;
  if (combo || row->nControlKind == kControlList) {
    const LRESULT sel = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    // Without a selection data stays 0, and the next line leaves the settings as they are.
    const LRESULT data = sel < 0 ? 0 : SendMessageW(control, combo ? CB_GETITEMDATA : LB_GETITEMDATA, sel, 0);
    if (!data || data == -1) return;
    newValue = reinterpret_cast<const OptionItemHead*>(data)->nValue;
  } else if (row->nControlKind == kControlCheck && notification == BN_CLICKED) {
    // The box has already changed its state when the click is reported, so this reads the new
    // value.
    newValue = IsDlgButtonChecked(page_, controlId) == BST_CHECKED ? 1 : 0;
  } else if (row->nControlKind == kControlRadio && notification == BN_CLICKED) {
    const int32_t code = ResolveOptionKeyword(row->szOption, row);
    if (IsOptionCode(code)) return;
    newValue = GetOptionValue(row, code);
  } else {
    // Edit fields end here as well; Choose passes their values straight to ApplyChoice.
    return;
  }
  ApplyChoice(controlId, row, newValue);
}

// Callers make sure row->pValue is set. If a value goes from 1 to 3 and the check answers 100 or
// 101, the 1 is written back; after any other answer the 3 stays.
void FeaturePage::ApplyChoice(int controlId, const FeatureRow* row, int32_t newValue) {
  // Read before the store, as this is the only copy to restore from.
  const int32_t oldValue = ReadFeatureValue(row->pValue, row);
  StoreFeatureValue(row, row->pValue, newValue);
  lastResult_ = DoConstraints(0, page_, nullptr, static_cast<UINT>(controlId), -1);
  if (lastResult_ == 100 || lastResult_ == 101) {
    // Found again: the check maps the rows anew.
    const int index = FindFeatureRowByControl(FeatureTable, controlId);
    const FeatureRow* again = index >= 0 ? &FeatureTable[index] : row;
    if (again->pValue) StoreFeatureValue(again, again->pValue, oldValue);
    // The control still shows the refused choice, so the page is filled again from the stored
    // values.
    FillControls();
  }
  DispHintControl(page_, &record_, templateId_);
}

PageStep FeaturePage::Choose(const std::string& feature, const std::string& option) {
  PageStep step;
  if (!FeatureTable || !page_) return step;
  for (const FeatureRow* r = FeatureTable; r->szFeature[0]; ++r) {
    // The feature name must match exactly, including case, while list and combo options are
    // compared through KeywordIs, which ignores case.
    if (!RowOnPage(*r, page_, templateId_) || Narrow(r->szFeature, 32) != feature) continue;
    HWND control = GetDlgItem(page_, r->nControlId);
    const WPARAM id = static_cast<WPARAM>(r->nControlId);
    if (r->nControlKind == kControlRadio) {
      // Each option of a radio feature is a row of its own, so the search goes on to the next row.
      if (Narrow(r->szOption, 32) != option) continue;
      // CheckDlgButton changes one button only, so the feature's other buttons are cleared here,
      // as a real click would do within a group.
      for (const FeatureRow* o = FeatureTable; o->szFeature[0]; ++o)
        if (o->nControlKind == kControlRadio && RowOnPage(*o, page_, templateId_) &&
            Narrow(o->szFeature, 32) == feature)
          CheckDlgButton(page_, o->nControlId, o == r ? BST_CHECKED : BST_UNCHECKED);
      step.found = true;
      // SendMessageW returns after the page has handled the click, so lastResult_ already holds
      // the outcome of this choice.
      SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    } else if (r->nControlKind == kControlCombo || r->nControlKind == kControlList) {
      const bool combo = r->nControlKind == kControlCombo;
      const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count && !step.found; ++i) {
        const LRESULT data = SendMessageW(control, combo ? CB_GETITEMDATA : LB_GETITEMDATA, i, 0);
        if (!data || data == -1 || !KeywordIs(reinterpret_cast<const OptionItemHead*>(data)->szKeyword, option))
          continue;
        step.found = true;
        // Setting the selection from code sends no change notification, so the WM_COMMAND is sent
        // by hand afterwards.
        SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control));
      }
    } else if (r->nControlKind == kControlCheck) {
      // -1 means not understood yet. When none of the fixed words fits, the row's own option
      // keywords are tried, and any non-zero option value ticks the box: an option with value 2
      // gives 1.
      int on = -1;
      if (option == "On" || option == "1") on = 1;
      if (option == "Off" || option == "0") on = 0;
      for (int32_t i = 0; on < 0; ++i) {
        const OptionItemHead* o = GetOptionRowAt(r->pOptionList, i);
        if (!o) break;
        if (KeywordIs(o->szKeyword, option)) on = o->nValue ? 1 : 0;
      }
      if (on < 0) continue;
      step.found = true;
      CheckDlgButton(page_, r->nControlId, on ? BST_CHECKED : BST_UNCHECKED);
      SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    } else if (r->nControlKind == kControlEdit && r->pValue) {
      char* end = nullptr;
      const long value = std::strtol(option.c_str(), &end, 10);
      // The whole text has to be a decimal number: "12" passes, while "12a" and an empty text are
      // refused.
      if (option.empty() || !end || *end) continue;
      step.found = true;
      filling_ = true;
      SetDlgItemInt(page_, r->nControlId, static_cast<UINT>(value), TRUE);
      filling_ = false;
      // Called directly because OnControlChanged does not take edit fields.
      ApplyChoice(r->nControlId, r, static_cast<int32_t>(value));
    }
    if (step.found) break;
  }
  // A choice that was not found reports 0 instead of the result of an earlier check.
  step.result = step.found ? lastResult_ : 0;
  return step;
}

std::vector<std::string> FeaturePage::LockedFeatures() const {
  std::vector<std::string> out;
  if (!FeatureTable || !page_) return out;
  for (const FeatureRow* r = FeatureTable; r->szFeature[0]; ++r) {
    if (!r->bLocked || !RowOnPage(*r, page_, templateId_)) continue;
    const std::string name = Narrow(r->szFeature, 32);
    // Only neighbouring repeats are dropped, as with the rows of one radio group. Rows A, A, B, A
    // give A, B, A.
    if (out.empty() || out.back() != name) out.push_back(name);
  }
  return out;
}

std::vector<std::pair<int, std::u16string>> FeaturePage::ShownMarks() const {
  std::vector<std::pair<int, std::u16string>> out;
  if (!page_) return out;
  // The table ends at mark id 0. A mark counts only if its row is flagged as shown and its control
  // is visible on this page.
  for (const NoteMarkTableRow* row = NoteMarkTable; row->nMarkId; ++row)
    if (row->bShown && GetDlgItem(page_, row->nMarkId) && IsWindowVisible(GetDlgItem(page_, row->nMarkId)))
      out.emplace_back(row->nMarkId, std::u16string(row->szText));
  return out;
}

std::u16string FeaturePage::MessageAreaText() const {
  if (!page_) return {};
  // Control 1015 is tried before 1016, and the first visible one with text wins. Longer text is
  // cut to 2047 characters.
  for (int id : {1015, 1016}) {
    HWND area = GetDlgItem(page_, id);
    if (!area || !IsWindowVisible(area)) continue;
    WCHAR text[2048] = {};
    GetWindowTextW(area, text, 2048);
    if (text[0]) return std::u16string(text);
  }
  return {};
}

}  // namespace tn47host
