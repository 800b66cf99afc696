// The common procedure of the Color Setting templates.
#include "colour_dialogs.h"

#include <cstring>

#include "colour_tables.h"
#include "ddproc_startup.h"
#include "dialog_services.h"
#include "help.h"
#include "sheet_context.h"

namespace {

using namespace colour_ids;

// Row height in pixels, given in answer to WM_MEASUREITEM for the owner-drawn combo boxes.
constexpr int kItemHeight = 16;

// Shared by all handlers below: filled in OnInitDialog, emptied at WM_DESTROY. A null uiLibrary
// means that nothing is bound, which is why the later handlers test it before they call through
// the pointers.
ColorDialogBinding g_binding{};

// Reads back what OnInitDialog stored in DWLP_USER. It is null for messages that arrive before
// WM_INITDIALOG, so callers have to allow for a null page.
LPCPROPSHEETPAGEW PageOf(HWND dialog) {
  return reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Built afresh for each message. Without a page, dev is null too, and handlers that write to the
// OEMDEV themselves test it first.
ColourDialogScope ScopeOf(const ColourTemplate& row, HWND dialog) {
  LPCPROPSHEETPAGEW page = PageOf(dialog);
  return {dialog, page, page ? GetSheetOEMDEV(page) : nullptr, row.hosted};
}

// The constraint pass of the whole dialog (control 0) and the hints, where the library is bound.
void ConstraintPass(HWND dialog, LPCPROPSHEETPAGEW page) {
  if (!g_binding.uiLibrary) return;
  if (g_binding.doConstraints) g_binding.doConstraints(0, dialog, g_binding.tooltip, 0, -1);
  if (g_binding.dispHint) g_binding.dispHint(dialog, page, g_binding.hintKey);
}

// True for every known control except check boxes and the same-as control; an id without a table
// entry gives false.
bool IsCombo(int id) {
  const ColourControl* c = FindColourControl(id);
  return c && c->kind != ColourControlKind::CheckBox && c->kind != ColourControlKind::SameAs;
}

void FillCombos(const ColourTemplate& row, const ColourDialogScope& scope) {
  for (int id : row.order)
    if (const ColourControl* c = FindColourControl(id); c && IsCombo(id)) FillColourCombo(scope, *c);
}

// Leaves check boxes and the same-as control as they are on screen; SelectControls sets those too.
void SelectCombos(const ColourTemplate& row, const ColourDialogScope& scope) {
  for (int id : row.order)
    if (const ColourControl* c = FindColourControl(id); c && IsCombo(id)) SelectColourControl(scope, *c);
}

void SelectControls(const ColourTemplate& row, const ColourDialogScope& scope) {
  for (int id : row.order)
    if (const ColourControl* c = FindColourControl(id)) SelectColourControl(scope, *c);
}

void StoreControls(const ColourTemplate& row, const ColourDialogScope& scope) {
  // The row's order counts: the same-as step is stored where its marker stands in the list, after
  // the controls before it and ahead of those behind it.
  for (int id : row.order) {
    if (id == kSameAsStep) {
      StoreGraphicsSameAs(scope, row.sameAs);
    } else if (const ColourControl* c = FindColourControl(id)) {
      StoreColourControl(scope, *c);
    }
  }
}

// Hiding alone would leave the control enabled, and its keyboard mnemonic could still trigger it.
// A template without the control is passed over.
void HideAndDisable(HWND dialog, int id) {
  if (HWND control = GetDlgItem(dialog, id)) {
    ShowWindow(control, SW_HIDE);
    EnableWindow(control, FALSE);
  }
}

void DisableReadOnly(const ColourTemplate& row, HWND dialog, LPCPROPSHEETPAGEW page) {
  if (CanChangeDialogSettings(page)) return;
  // The id list ends with a zero, so zero can't be a control id in it.
  for (const int* id = ColourVocabularyIds(); *id; ++id)
    if (IsColourReadOnlyControl(row, *id))
      if (HWND control = GetDlgItem(dialog, *id)) EnableWindow(control, FALSE);
}

// Two conditions must hold: the control has a place in the row's order, and it is either a combo
// box or listed in row.routed. The same-as control counts as present when the order holds
// kSameAsStep, since the marker stands there in place of its id.
bool IsRouted(const ColourTemplate& row, int id) {
  bool inOrder = false;
  for (int k : row.order) inOrder |= k == id || (k == kSameAsStep && id == kSameAsText);
  if (!inOrder) return false;
  if (IsCombo(id)) return true;
  for (int k : row.routed)
    if (k == id) return true;
  return false;
}

bool IsOwnerDrawn(const ColourTemplate& row, int id) {
  for (int k : row.ownerDrawn)
    if (k == id) return true;
  return false;
}

INT_PTR OnInitDialog(const ColourTemplate& row, HWND dialog, LPARAM param, int32_t* handled) {
  // Stored before the calls below, so that PageOf already works for any message they send to this
  // dialog.
  SetWindowLongPtrW(dialog, DWLP_USER, param);
  const auto page = reinterpret_cast<LPCPROPSHEETPAGEW>(param);
  if (g_binding.uiLibrary) FreeLibrary(g_binding.uiLibrary);  // a dialog that never saw WM_DESTROY
  // Drops the pointers of the earlier binding, so none outlives the library just freed.
  g_binding = ColorDialogBinding{};
  g_binding.hintKey = static_cast<uint16_t>(row.hintKey);

  g_binding.uiLibrary = LoadUiLibraryForDialog();
  HMODULE ui = g_binding.uiLibrary;
  const DialogServices services = OpenDialogServices(ui, dialog, ColorSettingStringTable());
  g_binding.tooltip = services.tooltip;
  g_binding.doConstraints = services.doConstraints;
  g_binding.dispHint = services.dispHint;
  // The page-initialisation pass, then the hints.
  if (g_binding.doConstraints) g_binding.doConstraints(0, dialog, g_binding.tooltip, 0, -1);
  if (g_binding.dispHint) g_binding.dispHint(dialog, page, g_binding.hintKey);

  // Cancel returns to the state the page-initialisation pass left.
  OEMDEV* dev = page ? GetSheetOEMDEV(page) : nullptr;
  OEMDEV* backup = page ? GetSheetOEMDEVBackup(page) : nullptr;
  // Runs once per dialog, so the backup stays at the opening state through later changes, Default
  // included. The pointer comparison is there because memcpy must not be given overlapping blocks.
  if (dev && backup && dev != backup) std::memcpy(backup, dev, sizeof(OEMDEV));

  const ColourDialogScope scope{dialog, page, dev, row.hosted};
  // The lists must be filled before a selection can find its entry.
  FillCombos(row, scope);
  SelectControls(row, scope);

  // The button is disabled only when the service exists and answers 0; if the service can't be
  // bound, the button stays enabled.
  if (row.downloadManager)
    if (auto installed = BindUiService<IsInstalledDLManagerFn>(ui, "IsInstalledDLManager");
        installed && installed() == 0)
      if (HWND button = GetDlgItem(dialog, kDownloadManager)) EnableWindow(button, FALSE);
  DisableReadOnly(row, dialog, page);
  *handled = 1;
  const DeviceDescription* desc = DeviceLibraryDescription();
  // A missing device description counts the same as a cleared flag: the control is hidden.
  if (row.downloadManager && !(desc && desc->ColorSetting_DLMgr)) HideAndDisable(dialog, kDownloadManager);
  if (row.manageProfilesSwitch && !(desc && desc->ColorSetting_MngProf)) {
    HideAndDisable(dialog, kManageProfiles);
    HideAndDisable(dialog, kManageProfilesMark);
  }
  return 0;
}

void OnDefault(const ColourTemplate& row, HWND dialog, int32_t* handled) {
  const ColourDialogScope scope = ScopeOf(row, dialog);
  // The defaults are loaded and the focus is moved even when there is nothing to copy into; in
  // that case the message stays unhandled.
  const OEMDEV* defaults = ResetColorSettingDefaults(scope.page);
  FocusDefaultButton(dialog);
  if (!scope.dev || !defaults) return;
  CopyColourDefaults(scope.dev, *defaults, row.defaults);
  // The pass comes before the selection, so that the controls show the values as the pass left
  // them.
  ConstraintPass(dialog, scope.page);
  SelectControls(row, scope);
  *handled = 1;
}

void OnActivate(const ColourTemplate& row, HWND dialog, WPARAM wParam) {
  const ColourDialogScope scope = ScopeOf(row, dialog);
  if (LOWORD(wParam) == WA_INACTIVE || !scope.page) return;
  ConstraintPass(dialog, scope.page);
  // Refill rebuilds the lists, which loses their selections, so the combo boxes are selected
  // again. Otherwise the lists are kept and every control in the order is selected from the
  // OEMDEV.
  if (row.activation == ColourActivation::Refill) {
    FillCombos(row, scope);
    SelectCombos(row, scope);
  } else {
    SelectControls(row, scope);
  }
}

void OnProfilesChanged(const ColourTemplate& row, HWND dialog) {
  const ColourDialogScope scope = ScopeOf(row, dialog);
  FillCombos(row, scope);
  SelectCombos(row, scope);
  if (row.refresh == ColourRefresh::RefillThenSameAs) StoreGraphicsSameAs(scope, row.sameAs);
}

INT_PTR OnCommand(const ColourTemplate& row, HWND dialog, WPARAM wParam, int32_t* handled) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  // CBN_SELENDOK comes when the user confirms a choice, so merely browsing the open list stores
  // nothing. The combo test matters because notification codes have a meaning only per control
  // class.
  if (code == CBN_SELENDOK && IsCombo(id) && IsRouted(row, id)) {
    ApplyColorChange(row, dialog, id, handled);
    return 1;
  }
  // BN_CLICKED is 0, so Enter and Escape, which arrive as IDOK and IDCANCEL with code 0, pass this
  // test as well.
  if (code != BN_CLICKED) return 0;
  switch (id) {
    case IDOK: {
      const ColourDialogScope scope = ScopeOf(row, dialog);
      StoreControls(row, scope);
      *handled = 1;
      EndDialog(dialog, 1);
      return 1;
    }
    case IDCANCEL: {
      LPCPROPSHEETPAGEW page = PageOf(dialog);
      OEMDEV* dev = page ? GetSheetOEMDEV(page) : nullptr;
      const OEMDEV* backup = page ? GetSheetOEMDEVBackup(page) : nullptr;
      // Changes are written to the OEMDEV as they are made, so Cancel has to copy the whole
      // structure back. This also undoes Default.
      if (dev && backup && dev != backup) std::memcpy(dev, backup, sizeof(OEMDEV));
      *handled = 1;
      EndDialog(dialog, 2);
      return 1;
    }
    case kHelp:
      ShowDriverHelp(dialog, HELP_CONTEXT, row.helpContext);
      *handled = 1;
      return 1;
    case kDefault:
      OnDefault(row, dialog, handled);
      return 0;
    default:
      // Combo boxes are excluded here because their changes arrive as CBN_SELENDOK above.
      if (!IsCombo(id) && IsRouted(row, id)) {
        ApplyColorChange(row, dialog, id, handled);
        return 1;
      }
      return 0;
  }
}

bool DrawItem(const ColourTemplate& row, HWND dialog, const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  if (item->CtlType == ODT_COMBOBOX && IsOwnerDrawn(row, id)) return DrawColourComboItem(item, PageOf(dialog));
  // Note marks are drawn by the user-interface library; without it the item is reported as not
  // drawn and the message stays unhandled.
  if (!IsColourNoteMark(id) || !g_binding.uiLibrary) return false;
  // Looked up at each drawing: the library may have been freed in between.
  auto draw = BindUiService<ReqDrawStopInfoIconExpFn>(g_binding.uiLibrary, "ReqDrawStopInfoIconExp");
  if (!draw) return false;
  draw(dialog, id, item);
  return true;
}

}  // namespace

ColorDialogBinding& GetColorDialogBinding() { return g_binding; }

OEMDEV* ResetColorSettingDefaults(LPCPROPSHEETPAGEW page) { return page ? LoadDefaultOEMDEV(page) : nullptr; }

void ApplyColorChange(const ColourTemplate& row, HWND dialog, int control, int32_t* handled) {
  const ColourControl* c = FindColourControl(control);
  const ColourDialogScope scope = ScopeOf(row, dialog);
  *handled = 1;
  if (!c || !scope.dev) return;
  // Remember what the control writes, so that a refusal puts it back exactly.
  size_t offsets[6] = {}, sizes[6] = {};
  // The arrays have room for six fields, each no larger than a ColorProfileEntry; a control that
  // writes more needs them enlarged. With n = 2, only saved[0] and saved[1] are used.
  const int n = ColourControlFields(*c, offsets, sizes);
  uint8_t saved[6][sizeof(ColorProfileEntry)] = {};
  auto* bytes = reinterpret_cast<uint8_t*>(scope.dev);
  for (int i = 0; i < n; ++i) std::memcpy(saved[i], bytes + offsets[i], sizes[i]);

  if (c->kind == ColourControlKind::SameAs)
    StoreGraphicsSameAs(scope, row.sameAs);
  else
    StoreColourControl(scope, *c);

  if (g_binding.uiLibrary && g_binding.doConstraints) {
    const int result = g_binding.doConstraints(0, dialog, g_binding.tooltip, static_cast<UINT>(control), -1);
    // Results 100 and 101 are the refusals. Only the fields this control writes are put back, then
    // the control is selected again so that the screen matches the OEMDEV.
    if (result == 100 || result == 101) {
      for (int i = 0; i < n; ++i) std::memcpy(bytes + offsets[i], saved[i], sizes[i]);
      SelectColourControl(scope, *c);
    }
  }
  // Comes after the verdict, so the hints are refreshed on the final values, whether the change
  // was kept or refused.
  if (g_binding.uiLibrary && g_binding.dispHint) g_binding.dispHint(dialog, scope.page, g_binding.hintKey);
}

INT_PTR RunColourTemplate(const ColourTemplate& row, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                          int32_t* handled) {
  int32_t ignored = 0;
  // Lets the handlers write the flag without testing for null. They only ever set it to 1, so the
  // caller has to start it at 0 to recognise an unhandled message.
  if (!handled) handled = &ignored;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(row, dialog, lParam, handled);
    case WM_ACTIVATE:
      if (row.activation == ColourActivation::None) return 0;
      OnActivate(row, dialog, wParam);
      *handled = 1;
      return 0;
    case WM_COMMAND:
      return OnCommand(row, dialog, wParam, handled);
    // Windows can send this before WM_INITDIALOG, so the answer rests on the row alone and uses
    // neither the page nor the binding.
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!measure || measure->CtlType != ODT_COMBOBOX || !IsOwnerDrawn(row, static_cast<int>(measure->CtlID)))
        return 0;
      measure->itemHeight = kItemHeight;
      *handled = 1;
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || !DrawItem(row, dialog, item)) return 0;
      *handled = 1;
      return 1;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info)
        ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP,
                       reinterpret_cast<ULONG_PTR>(ColourHelpTable()));
      *handled = 1;
      return 0;
    }
    case WM_CONTEXTMENU:
      ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(ColourHelpTable()));
      *handled = 1;
      return 0;
    case kColourProfilesChanged:
      if (row.refresh == ColourRefresh::None) return 0;
      OnProfilesChanged(row, dialog);
      *handled = 1;
      return 1;
    case WM_DESTROY:
      // From here on no handler reaches a bound operation.
      if (g_binding.uiLibrary) FreeLibrary(g_binding.uiLibrary);
      // With uiLibrary null again, the next WM_INITDIALOG doesn't free the same library a second
      // time.
      g_binding = ColorDialogBinding{};
      *handled = 1;
      return 0;
    default:
      return 0;
  }
}
