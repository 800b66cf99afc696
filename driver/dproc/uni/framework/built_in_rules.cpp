// Built-in constraint rules.
#include "built_in_rules.h"

#include <cstring>

#include "constraint_notes.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "feature_table.h"
#include "lock_marks.h"
#include "oemdev_builder.h"
#include "option_rows.h"
#include "printer_helpers.h"
#include "rule_evaluation.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_decisions.h"

namespace {

// Option values the rules compare with.
constexpr int32_t kOutPaperSameSize = 357;
constexpr int32_t kOutPaperDoubleSize = 358;
constexpr int kGrayscale = 1;
constexpr int kCopyProtectBlack = 1;
constexpr int kOverlayAllPages = 2;
constexpr int32_t kCopyProtectDriver = 256;
constexpr int kAutomaticBindingEdge = 14;

LPCPROPSHEETPAGEW PageParamOf(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

bool IsPosterKind(int nup) { return nup >= 7 && nup <= 9; }
bool IsColourControl(UINT control) { return control == 1060 || control == 1061 || control == 1833; }

// A refusal: the heading (CstMessageStr 1) first while the message is empty, then the rule's slot.
bool AddRefusal(WCHAR* message, int capacity, int slot) {
  if (!message || capacity <= 0) return false;
  if (message[0] == 0) AppendMessageLine(message, capacity, GetPoolText(kCstMessageStr, 1));
  AppendMessageLine(message, capacity, GetPoolText(kCstMessageStr, slot));
  return true;
}
// A text added as it stands (no heading test).
bool AddPoolLine(MessagePoolId pool, WCHAR* message, int capacity, int slot) {
  if (!message || capacity <= 0) return false;
  AppendMessageLine(message, capacity, GetPoolText(pool, slot));
  return true;
}

// A change text under the whole heading (ChgMessageStr 1) or the short one (the heading without its last two
// characters; the slot is then added only when it has text).
void AddChangeText(WCHAR* message, int slot, bool shortHeading) {
  if (!message) return;
  if (message[0] == 0) {
    const WCHAR* heading = GetPoolText(kChgMessageStr, 1);
    if (!shortHeading) {
      AppendMessageLine(message, kConstraintMessageUnits, heading);
    } else {
      WCHAR cut[kConstraintMessageLineUnits] = {};
      size_t n = 0;
      while (heading[n] && n + 1 < kConstraintMessageLineUnits) cut[n] = heading[n], ++n;
      if (n >= 2) cut[n - 2] = 0;
      AppendMessageLine(message, kConstraintMessageUnits, cut);
    }
  }
  const WCHAR* text = GetPoolText(kChgMessageStr, slot);
  if (shortHeading && text[0] == 0) return;
  AppendMessageLine(message, kConstraintMessageUnits, text);
}

// The first row of a staple or punch list whose value is value (the list ends at an empty keyword).
const OptionItemE* FindPositionRow(const OptionItemE* list, int32_t value) {
  for (int32_t i = 0;; ++i) {
    const OptionItemHead* r = GetOptionRowAt(list, i);
    if (!r) return nullptr;
    if (r->nValue == value && r->nSize >= static_cast<int32_t>(sizeof(OptionItemE)))
      return reinterpret_cast<const OptionItemE*>(r);
  }
}
// The row's group of four numbers for an edge (15, 16, 17), null for any other edge.
const int32_t* PositionGroup(const OptionItemE* row, int32_t edge) {
  if (!row || edge < 15 || edge > 17) return nullptr;
  return row->nPosition + 4 * (edge - 15);
}

int32_t RecordedPaper(LPCPROPSHEETPAGEW pageParam, bool output) {
  const SheetUiState* ui = pageParam ? GetSheetUiState(pageParam) : nullptr;
  return ui ? (output ? ui->nOutPaperSize : ui->nPaperSize) : 0;
}

// The answer of an optional device-library check; a library without it answers 1, as the package's does.
template <typename F, typename... A>
int AskDeviceLibrary(F fn, A... args) {
  return fn ? fn(args...) : 1;
}

void MarkOption(int which) {
  if (OptionItemHead* row = BuiltInMarkedOption(which)) row->nDisabledMark = 1;
}
void MarkPosterKinds() {
  for (int i = 1; i <= 3; ++i) MarkOption(i);
}

bool HostEmfFeaturesOn(LPCPROPSHEETPAGEW pageParam) {
  DocSheetContext* doc = pageParam ? GetSheetDocContext(pageParam) : nullptr;
  return doc && IsHostEmfFeaturesOn(reinterpret_cast<SheetContext*>(doc)) != 0;
}

// Builds a list of entries (process heap, zeroed, one end entry more).
class ChangeListBuilder {
 public:
  explicit ChangeListBuilder(int room)
      : list_(static_cast<BuiltInChange*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(BuiltInChange) * (room + 1)))),
        room_(room) {}
  bool ok() const { return list_ != nullptr; }
  // An entry for a feature row; rows the table lacks or without a field add nothing.
  void Add(int32_t controlId, int32_t row, int32_t value) {
    if (!list_ || count_ >= room_ || !FeatureTable || row < 0 || !FeatureTable[row].pValue) return;
    list_[count_++] = BuiltInChange{controlId, FeatureTable[row].pValue, FeatureTable[row].nWidthCode, value, row};
  }
  void AddByControl(int32_t controlId, int32_t value) {
    Add(controlId, FeatureTable ? FindFeatureRowByControl(FeatureTable, controlId) : -1, value);
  }
  int count() const { return count_; }
  BuiltInChange* Release() {
    BuiltInChange* l = list_;
    list_ = nullptr;
    return l;
  }
  ~ChangeListBuilder() { FreeBuiltInChangeList(list_); }

 private:
  BuiltInChange* list_;
  int room_;
  int count_ = 0;
};

// The staple or punch row, when the table has it (a missing feature reads as row 0, JobRetention's).
int32_t PositionFeatureRow(int32_t SpecialFeatureRowIndexes::*which) {
  return FeatureTable && HasSpecialFeatureRow(which) ? SpecialFeatureRows().*which : -1;
}

}  // namespace

void FreeBuiltInChangeList(BuiltInChange* list) {
  if (list) HeapFree(GetProcessHeap(), 0, list);
}

int CheckStaplePunchPosition(const OEMDEV* oemdev, UINT controlId, WCHAR* message, int capacity) {
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!oemdev || !desc) return 0;
  const int32_t edge = GetBindingEdge(desc, oemdev->nOrientation, oemdev);
  const UINT control = controlId & 0xFFFF;
  const OptionItemE* list;
  int32_t position;
  if (control == 1047) {
    list = desc->StapleList, position = oemdev->nStapleMode;
  } else if (control == 1050) {
    list = desc->HolePunchList, position = oemdev->nPunchNum;
  } else {
    return 0;
  }
  const int32_t* group = PositionGroup(FindPositionRow(list, position), edge);
  if (!group || group[1] == 0) return 0;
  return AddRefusal(message, capacity, group[1]) ? 1 : 0;
}

int CheckBuiltInProhibitions(HWND page, UINT controlId, WCHAR* message, int capacity, int report) {
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  const OEMDEV* dev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!dev || !desc) return 0;
  const UINT control = controlId & 0xFFFF;
  if (!message) capacity = 0;

  // Staple and punch positions the binding edge does not allow (models with one binding edge).
  int result = 0;
  if (report && (control == 1047 || control == 1050) && desc->BindingEdge == 0)
    result = CheckStaplePunchPosition(dev, control, message, capacity);

  // Poster N-up and booklet need the host's EMF features and, for poster, manual zoom.
  const bool poster = control == 1025 && dev->bNup && IsPosterKind(dev->nNup);
  const bool booklet = control == 1286 && (dev->nDuplex == 3 || dev->nDuplex == 4) && desc->BookletPrint;
  bool markAll = true;
  if (GetConstraintCheckState().env.bRawOnly) {
    if (report && (poster || booklet) && AddRefusal(message, capacity, 71)) result = 1;
  } else if (!HostEmfFeaturesOn(pageParam)) {
    if (report && (poster || booklet) && AddRefusal(message, capacity, 70)) result = 1;
  } else {
    markAll = false;
    if (dev->bScaleAuto == 0) {
      if (report && booklet && AddRefusal(message, capacity, 72)) result = 1;
      if (desc->BookletPrint) MarkOption(0);
    }
  }
  if (markAll) {
    if (desc->BookletPrint) MarkOption(0);
    MarkPosterKinds();
  }
  if (dev->bScaleAuto == 0) {
    if (report && poster && desc->Poster && AddRefusal(message, capacity, 72)) result = 1;
    MarkPosterKinds();
  }

  // Overlay on the other pages.
  if (desc->SoftOverlay_DlgType == 2 && dev->bEnable2p && control == 1272 && dev->nOverlay != kOverlayAllPages &&
      AddRefusal(message, capacity, 145))
    result = 1;

  // A large custom paper cannot be printed at the same or double size.
  if (desc->UseLargeCustomPaper) {
    const int m = IsLargeUserPaper(pageParam, dev);
    thread_local OptionRecordSlot sameSize(WSTR("OutPaperSize"), "UsePaperSize");
    thread_local OptionRecordSlot doubleSize(WSTR("OutPaperSize"), "PaperSizeTwice");
    SetOptionDisabledMark(sameSize, m);
    SetOptionDisabledMark(doubleSize, m);
    if (m && control == 1040 &&
        (dev->nOutPaperSize == kOutPaperSameSize || dev->nOutPaperSize == kOutPaperDoubleSize) &&
        AddPoolLine(kCstMessageStr, message, capacity, 2)) {
      AddPoolLine(kCstMessageStr, message, capacity, 146);
      result = 1;
    }
  }

  // A copy-protect colour other than black in grayscale.
  if (desc->CopyProtect == kCopyProtectDriver && control == 2157 && dev->nColorMode == kGrayscale &&
      dev->nCPE_CP_Color != kCopyProtectBlack && AddPoolLine(kCstMessageStr, message, capacity, 1)) {
    AddPoolLine(kCstMessageStr, message, capacity, 147);
    result = 1;
  }
  return result;
}

int CheckStapleChangeMessage(const DeviceDescription* desc, int32_t stapleMode, int32_t edge, int32_t* newValue,
                             LPCPROPSHEETPAGEW pageParam, UINT controlId) {
  if (newValue) *newValue = 0;
  if (!desc) return 0;
  if (!AskDeviceLibrary(DeviceLibrary().DDProc_Chk_AvailableStaple, pageParam, static_cast<uint16_t>(controlId),
                        RecordedPaper(pageParam, false), RecordedPaper(pageParam, true)))
    return 0;
  const int32_t* group = PositionGroup(FindPositionRow(desc->StapleList, stapleMode), edge);
  if (!group || group[0] == 0) return 0;
  if (newValue) *newValue = group[2];
  return group[3];
}

int CheckPunchChangeMessage(const DeviceDescription* desc, int32_t punchNum, int32_t edge, int32_t* newValue,
                            LPCPROPSHEETPAGEW pageParam, UINT controlId) {
  if (newValue) *newValue = 0;
  if (!desc) return 0;
  if (!AskDeviceLibrary(DeviceLibrary().DDProc_Chk_AvailablePunch, pageParam, edge, RecordedPaper(pageParam, false),
                        RecordedPaper(pageParam, true), static_cast<int32_t>(controlId), DeviceOptionList()))
    return 0;
  const int32_t* group = PositionGroup(FindPositionRow(desc->HolePunchList, punchNum), edge);
  if (!group || group[0] == 0) return 0;
  if (newValue) *newValue = group[2];
  return group[3];
}

int CollectBuiltInChanges(HWND page, UINT controlId, BuiltInChange** list, WCHAR* changeMessage, int displayConstMsg,
                          int32_t* changesFlag) {
  if (list) *list = nullptr;
  if (changesFlag) *changesFlag = 0;
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  const OEMDEV* dev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (!dev || !desc || !FeatureTable) return 0;
  const UINT control = controlId & 0xFFFF;
  int changes = 0;
  bool added = false;

  // Staple and punch positions follow the binding edge.
  int32_t newStaple = 0, newPunch = 0;
  if (control == 1046 || dev->nBinding == kAutomaticBindingEdge) {
    const int32_t edge = GetBindingEdge(desc, dev->nOrientation, dev);
    // A realignment text is silenced when the library says so for the double-size paper's special layouts.
    const bool specialLayout =
        control == 1296 || control == 1230 || control == 1286 || dev->bLayout || dev->bMusenToji || dev->nDuplex == 4;
    auto realign = [&](int32_t SpecialFeatureRowIndexes::*which, int32_t position, bool on,
                       PFN_DDProc_Chk_ChangeMessage_Staple silence, bool staple, int32_t* out) {
      const int32_t row = PositionFeatureRow(which);
      if (row < 0 || FeatureTable[row].nForcedValue != -1) return;
      int32_t v = 0;
      const int m = staple ? CheckStapleChangeMessage(desc, position, edge, &v, pageParam, control)
                           : CheckPunchChangeMessage(desc, position, edge, &v, pageParam, control);
      if (!m) return;
      *out = v;
      ++changes;
      if (!on) return;
      if (PaperSizeTwiceOffered() == 1 && specialLayout &&
          !AskDeviceLibrary(silence, pageParam, static_cast<uint16_t>(control), RecordedPaper(pageParam, false),
                            RecordedPaper(pageParam, true)))
        return;
      AddChangeText(changeMessage, m, false);
      added = true;
    };
    realign(&SpecialFeatureRowIndexes::nStapleOpRow, dev->nStapleMode, dev->bStaple != 0,
            DeviceLibrary().DDProc_Chk_ChangeMessage_Staple, true, &newStaple);
    realign(&SpecialFeatureRowIndexes::nHolePunchOpRow, dev->nPunchNum, dev->bPunch != 0,
            DeviceLibrary().DDProc_Chk_ChangeMessage_Punch, false, &newPunch);
  }

  // Poster N-up needs manual zoom off the table: zoom switches N-up off, N-up switches poster to "2up".
  const bool posterManual = dev->bNup && IsPosterKind(dev->nNup) && desc->Poster && dev->bScaleAuto == 0;
  const bool nupOff = (control == 1227 || control == 1228) && posterManual;
  const bool nupTwoUp = control == 1779 && posterManual;
  if (nupOff) AddChangeText(changeMessage, 73, true);
  if (nupTwoUp) AddChangeText(changeMessage, 74, true);
  // Overlay on the other pages switches the overlay to every page.
  const bool overlayAll =
      control == 3168 && desc->SoftOverlay_DlgType == 2 && dev->bEnable2p && dev->nOverlay != kOverlayAllPages;
  if (overlayAll) AddChangeText(changeMessage, 165, true);
  // A large custom paper: the same or double output size becomes the default paper.
  bool outDefault = false;
  if (control == 1000 && desc->UseLargeCustomPaper && IsLargeUserPaper(pageParam, dev) &&
      (dev->nOutPaperSize == kOutPaperSameSize || dev->nOutPaperSize == kOutPaperDoubleSize)) {
    outDefault = true;
    if (changeMessage) {
      AppendMessageLine(changeMessage, kConstraintMessageUnits,
                        GetPoolText(kChgMessageStr, dev->nOutPaperSize == kOutPaperSameSize ? 170 : 171));
      AppendMessageLine(changeMessage, kConstraintMessageUnits, GetPoolText(kChgMessageStr, 172));
    }
  }
  // Grayscale makes the copy-protect colour black.
  const bool cpBlack = IsColourControl(control) && desc->CopyProtect == kCopyProtectDriver &&
                       dev->nColorMode == kGrayscale && dev->nCPE_CP_Color != kCopyProtectBlack;
  if (cpBlack && changeMessage) {
    AppendMessageLine(changeMessage, kConstraintMessageUnits, GetPoolText(kChgMessageStr, 1));
    AppendMessageLine(changeMessage, kConstraintMessageUnits, GetPoolText(kChgMessageStr, 173));
  }
  const int more = nupOff + nupTwoUp + overlayAll + outDefault + cpBlack;
  changes += more;
  added = added || (more && changeMessage);
  const int result = added && displayConstMsg ? 1 : 0;
  if (changes == 0) return result;

  ChangeListBuilder builder(changes);
  if (!builder.ok()) return result;
  if (newStaple) builder.Add(1047, PositionFeatureRow(&SpecialFeatureRowIndexes::nStapleOpRow), newStaple);
  if (newPunch) builder.Add(1050, PositionFeatureRow(&SpecialFeatureRowIndexes::nHolePunchOpRow), newPunch);
  if (nupOff) builder.AddByControl(1779, 0);
  if (nupTwoUp) builder.AddByControl(1025, 1);
  if (overlayAll) builder.AddByControl(1272, kOverlayAllPages);
  if (outDefault) builder.AddByControl(1040, DefaultOEMDEV().nPaperSize);
  if (cpBlack) builder.AddByControl(2157, kCopyProtectBlack);
  if (changesFlag) *changesFlag = builder.count() > 0 ? 1 : 0;
  if (list) *list = builder.Release();
  return result;
}

int CollectBuiltInChanges2(HWND page, UINT controlId, BuiltInChange** list, int32_t* changesFlag) {
  if (changesFlag) *changesFlag = 0;
  if (list) *list = nullptr;
  const LPCPROPSHEETPAGEW pageParam = PageParamOf(page);
  const OEMDEV* dev = pageParam ? GetSheetOEMDEV(pageParam) : nullptr;
  const DeviceDescription* desc = LibraryDeviceDescription();
  const UINT control = controlId & 0xFFFF;
  bool outDefault = false, cpBlack = false;
  if (dev && desc && FeatureTable) {
    outDefault = desc->UseLargeCustomPaper && IsLargeUserPaper(pageParam, dev) &&
                 (dev->nOutPaperSize == kOutPaperSameSize || dev->nOutPaperSize == kOutPaperDoubleSize);
    cpBlack = desc->CopyProtect == kCopyProtectDriver && IsColourControl(control) && dev->nColorMode == kGrayscale &&
              dev->nCPE_CP_Color != kCopyProtectBlack;
  }
  // Nearly every check has neither change: the list is made only for one (an empty list is no list).
  if (!outDefault && !cpBlack) return 0;
  ChangeListBuilder builder(2);
  if (!builder.ok()) return 0;
  if (outDefault) builder.AddByControl(1040, DefaultOEMDEV().nPaperSize);
  if (cpBlack) builder.AddByControl(2157, kCopyProtectBlack);
  if (changesFlag) *changesFlag = builder.count() > 0 ? 1 : 0;
  if (list) *list = builder.Release();
  return 0;
}
