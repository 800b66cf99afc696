// The Page Number Print Start Number dialog.
#include "page_number_start_dialog.h"

#include <cstring>

#include "constraint_check.h"
#include "control_utils.h"
#include "copy_dialog_support.h"
#include "copy_protect_tables.h"
#include "date_time_page_dialog.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "feature_table.h"
#include "help.h"
#include "message_area.h"
#include "sheet_context.h"
#include "sheet_defaults.h"
#include "stamp_layout_tables.h"

namespace {

constexpr int32_t kTemplate = 2551;
constexpr int kFormat = 2553, kChapter = 2555, kChapterSpin = 2556, kStartNum = 2241, kStartNumSpin = 1378,
              kSample = 2560, kChapterLabel = 2561, kChapterPages = 2562, kDefault = 1032;
constexpr int32_t kChapterMin = 1, kChapterMax = 100;
// Pairs of control id and help context id, ended by a zero pair. Several controls of one row share
// a topic, so a new control needs its own pair here.
const DWORD kHelpMap[] = {2551, 4560, 2552, 4562, 2553, 4562, 2554, 4564, 2555, 4564, 2556, 4564,
                          2557, 4564, 1606, 4566, 2241, 4566, 1378, 4566, 1392, 4566, 2559, 4568,
                          2560, 4568, 2561, 4569, 2562, 4569, 1032, 9510, 0,    0};

// The accepted start numbers, both ends included. Init gives them to the spin, while Ok and
// Command test typed numbers against them.
int32_t g_minimum = 1, g_maximum = 99999;
// The sheet's whole OEMDEV as Init found it. Edits are written straight into the live OEMDEV while
// the dialog is open, so Cancel needs this copy to undo them. There is one copy for the module,
// not one per dialog window.
OEMDEV g_saved{};

LPCPROPSHEETPAGEW Sheet(HWND dialog) { return CopyDialogSheet(dialog); }

// True when the constraint check of a change already written lets it stand (the OEMDEV's fields are packed:
// the caller puts an old value back by name).
bool Stands(HWND dialog, HWND tooltip, int controlId) {
  const int r = RunCopyConstraintCheck(dialog, tooltip, controlId);
  return r != 100 && r != 101;
}
// Points into the sheet's live OEMDEV, so a write through it takes effect at once. Null when the
// sheet has no OEMDEV, which callers must test.
DateTimePageNoInfo* Fields(HWND dialog) {
  OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  return dev ? &dev->DateTimePageNo : nullptr;
}

// The edit's text as a signed number; false when it is empty or holds anything but digits.
bool ReadSigned(HWND dialog, int edit, int32_t* value) {
  WCHAR text[64] = {};
  GetDlgItemTextW(dialog, edit, text, 64);
  const WCHAR* p = text;
  // One leading minus is accepted; a minus alone still fails the empty test below.
  const bool minus = *p == WSTR('-');
  if (minus) ++p;
  if (!*p) return false;
  int64_t n = 0;
  for (; *p; ++p) {
    if (*p < WSTR('0') || *p > WSTR('9')) return false;
    n = n * 10 + (*p - WSTR('0'));
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is:
    // 2147483648 is refused at its tenth digit. On any failure *value keeps what the caller put in
    // it.
    if (n > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(minus ? -n : n);
  return true;
}

// Changing the edit's text can send EN_CHANGE back into Command, so the value must already be
// stored when this is called. The edit is written last and shows the value as given, even where
// the spin clamps its position to its range.
void ShowNumber(HWND dialog, int edit, int spin, int32_t value) {
  SendDlgItemMessageW(dialog, spin, UDM_SETPOS32, 0, value);
  SetDlgItemInt(dialog, edit, static_cast<UINT>(value), TRUE);
}

// The chapter pages of the Layout page, or nothing while the chapter feature is locked.
void ShowChapterPages(HWND dialog) {
  const OEMDEV* dev = GetSheetOEMDEV(Sheet(dialog));
  HWND label = GetDlgItem(dialog, kChapterLabel), edit = GetDlgItem(dialog, kChapterPages);
  if (IsFeatureControlLocked(kTemplate, kChapter, FeatureTable)) {
    if (label) EnableWindow(label, FALSE);
    if (edit) EnableWindow(edit, FALSE);
    SetDlgItemTextW(dialog, kChapterPages, WSTR(""));
    return;
  }
  if (label) EnableIfVisible(label, TRUE);
  if (edit) EnableIfVisible(edit, TRUE);
  WCHAR pages[512] = {};
  if (dev) StringCchCopyNW(pages, 512, dev->szChapterPage, 511);
  SetDlgItemTextW(dialog, kChapterPages, pages);
}

// Call this after a change has been stored or put back: the chapter pages come from the OEMDEV and
// the sample is given the sheet, not the text in the edits.
void ShowSampleAndPages(HWND dialog) {
  ShowPageNumberSample(dialog, Sheet(dialog), kSample);
  ShowChapterPages(dialog);
}

void ShowFields(HWND dialog, const DateTimePageNoInfo& f) {
  SelectOptionCombo(dialog, kFormat, f.bPN_PageNumFormat);
  ShowNumber(dialog, kChapter, kChapterSpin, f.nPN_ChapterNum);
  ShowNumber(dialog, kStartNum, kStartNumSpin, f.nPN_StartNum);
  ShowSampleAndPages(dialog);
}

// The start-number rows take the texts of the Date / Time / Page Edit dialog's full layout.
void CopyStartNumberTexts() {
  for (const char* key : {"DPE_PageNumStartNum", "DPE_PageNumStartNumRange"}) {
    const WCHAR* text = StampLayoutText("Dlg_DateTimePageEdit", key);
    // The rows are taken by reference, so the texts land in the shared table itself. Only rows
    // with the same keyword change, and a text is cut at 47 characters.
    for (DlgDispStringRow& row : GetStampLayoutTexts().pageNumStartNum)
      if (std::strcmp(row.szKeyword, key) == 0) StringCchCopyNW(row.szText, 48, text, 48);
  }
}

INT_PTR Init(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  CopyStartNumberTexts();
  InitCopyDialogTexts(dialog, sheet, "Dlg_PageNumStartNum");
  CreateNoteTooltips(dialog);
  CreateTooltipWindow(dialog);
  StoreNoteMarkRects(dialog);
  DoConstraints(0, dialog, nullptr, 0, -1);
  UpdateMessageArea(dialog, sheet, kTemplate, 0);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  // Saved before ShowFields, because filling the edits can already trigger change handlers that
  // write to the OEMDEV.
  if (dev) g_saved = *dev;
  // Three characters are enough for 100 but also let 999 be typed, so the range is still tested in
  // Command and Ok.
  SendDlgItemMessageW(dialog, kChapter, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageW(dialog, kChapterSpin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, kChapterSpin, UDM_SETRANGE32, kChapterMin, kChapterMax);
  SendDlgItemMessageW(dialog, kStartNum, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(dialog, kStartNumSpin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(dialog, kStartNumSpin, UDM_SETRANGE32, g_minimum, g_maximum);
  // The list must be filled before ShowFields can select the stored format in it.
  FillOptionCombo(dialog, kFormat, GetStampLayoutTables().pnFormat);
  if (dev) ShowFields(dialog, dev->DateTimePageNo);
  // OK and Cancel are not in this list, so a read-only dialog can still be closed.
  if (!CanChangeDocumentSettings(sheet))
    DisableCopyControls(dialog,
                        {2552, 2553, 2554, 2555, 2556, 2557, 1606, 2241, 1378, 1392, 2559, 2560, 2561, 2562, 1032});
  return 0;
}

// Checks all three inputs before storing any; the first bad one gets the focus and the dialog
// stays open. The edits are read again because Command does not store numbers out of range: typing
// 250 as the chapter leaves 25 stored, and OK then reads 250 and reports the range 1 to 100.
INT_PTR Ok(HWND dialog) {
  DateTimePageNoInfo* f = Fields(dialog);
  const OptionItemHead* row = SelectedOptionRow(dialog, kFormat);
  if (!row) return FocusDlgItem(dialog, kFormat), 1;
  int32_t chapter = 0, start = 0;
  if (!ReadSigned(dialog, kChapter, &chapter) || chapter < kChapterMin || chapter > kChapterMax) {
    ShowMessageBox(dialog, 1, 2, 447, MB_OK | MB_ICONWARNING, kChapterMin, kChapterMax);
    return FocusDlgItem(dialog, kChapter), 1;
  }
  if (!ReadSigned(dialog, kStartNum, &start) || start < g_minimum || start > g_maximum) {
    ShowMessageBox(dialog, 1, 2, 98, MB_OK | MB_ICONWARNING, g_minimum, g_maximum);
    return FocusDlgItem(dialog, kStartNum), 1;
  }
  if (f) {
    f->bPN_PageNumFormat = static_cast<uint8_t>(row->nValue);
    f->nPN_ChapterNum = chapter;
    f->nPN_StartNum = start;
  }
  EndDialog(dialog, IDOK);
  return 1;
}

INT_PTR Command(HWND dialog, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  LPCPROPSHEETPAGEW sheet = Sheet(dialog);
  DateTimePageNoInfo* f = Fields(dialog);
  switch (id) {
    case IDOK:
      return Ok(dialog);
    case IDCANCEL:
      // Restores the whole structure, not just the three fields edited here.
      if (OEMDEV* dev = GetSheetOEMDEV(sheet)) *dev = g_saved;
      EndDialog(dialog, IDCANCEL);
      return 1;
    case 9:
      ShowDriverHelp(dialog, HELP_CONTEXT, 4560);
      return 1;
    case kDefault: {
      FocusDlgItem(dialog, kDefault);
      const OEMDEV* def = LoadSheetDefaultOEMDEV(sheet);
      if (!f || !def) return 1;
      // Only these three fields return to their defaults; the rest of the OEMDEV, chapter pages
      // included, is kept.
      f->bPN_PageNumFormat = def->DateTimePageNo.bPN_PageNumFormat;
      f->nPN_ChapterNum = def->DateTimePageNo.nPN_ChapterNum;
      f->nPN_StartNum = def->DateTimePageNo.nPN_StartNum;
      ShowFields(dialog, *f);
      return 1;
    }
    case kFormat: {
      if (code != CBN_SELENDOK || !f) return 0;
      const OptionItemHead* row = SelectedOptionRow(dialog, kFormat);
      if (row) {
        // The new format is stored first because the check judges a change already written. A
        // one-byte field has no alignment needs, so its address can be passed even from a packed
        // structure; the two numbers go through Stands instead.
        const uint8_t old = f->bPN_PageNumFormat;
        f->bPN_PageNumFormat = static_cast<uint8_t>(row->nValue);
        if (!CheckCopyChange(dialog, nullptr, kFormat, &f->bPN_PageNumFormat, old))
          SelectOptionCombo(dialog, kFormat, old);
      }
      ShowSampleAndPages(dialog);
      return 1;
    }
    case kChapter: {
      if (code != EN_CHANGE || !f) return 0;
      int32_t v = 0;
      // A number outside 1..100 (or no number) leaves the stored chapter and the sample alone.
      if (!ReadSigned(dialog, kChapter, &v) || v < kChapterMin || v > kChapterMax) return 1;
      const int32_t old = f->nPN_ChapterNum;
      f->nPN_ChapterNum = v;
      if (!Stands(dialog, nullptr, kChapter)) {
        // The old number goes back before ShowNumber, since the EN_CHANGE that may follow reads
        // and stores the edit again.
        f->nPN_ChapterNum = old;
        ShowNumber(dialog, kChapter, kChapterSpin, old);
      }
      ShowSampleAndPages(dialog);
      return 1;
    }
    case kStartNum: {
      if (code != EN_CHANGE || !f) return 0;
      WCHAR text[64] = {};
      GetDlgItemTextW(dialog, kStartNum, text, 64);
      FilterNumericInput(dialog, kStartNum, text, FALSE, FALSE);
      const int32_t old = f->nPN_StartNum;
      int32_t v = 0;
      // Unlike the chapter, a number out of range does not end the handler: the stored one is
      // kept, and the check and the sample refresh still run.
      if (ReadSigned(dialog, kStartNum, &v) && v >= g_minimum && v <= g_maximum) f->nPN_StartNum = v;
      SheetUiState* state = GetSheetUiState(sheet);
      // Flag 0x80 skips the constraint check for one change and is cleared here, so the next
      // change is checked again.
      if (state && (state->PageFlags & 0x80)) {
        state->PageFlags &= ~0x80;
      } else if (!Stands(dialog, DateTimePageTooltip(), kStartNum)) {
        f->nPN_StartNum = old;
        ShowNumber(dialog, kStartNum, kStartNumSpin, old);
      }
      ShowSampleAndPages(dialog);
      return 1;
    }
    default:
      return 0;
  }
}

INT_PTR DrawMarks(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (item->CtlID != 2558 && item->CtlID != 2563) return 0;
  DrawNoteMarks(dialog, static_cast<int32_t>(item->CtlID), item);
  return 1;
}

}  // namespace

// Call this before the dialog opens. Init sets the spin's range only once, so a later call would
// move the limits tested by Command and Ok but not the spin's. The range stays in force for later
// openings until it is set again.
void SetPageNumStartRange(int32_t minimum, int32_t maximum) {
  g_minimum = minimum;
  g_maximum = maximum;
}

INT_PTR CALLBACK PageNumStartDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static const LayoutDialogProcs procs{Init, Command, DrawMarks, nullptr, nullptr};
  return RunLayoutDialog(kTemplate, kHelpMap, true, procs, dialog, message, wParam, lParam);
}
