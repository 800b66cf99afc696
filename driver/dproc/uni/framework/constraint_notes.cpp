// Constraint notes: rule notes, option notes and built-in notes.
#include "constraint_notes.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "device_description.h"
#include "disp_strings.h"
#include "download_manager.h"
#include "easyset_records.h"
#include "feature_table.h"
#include "in_tray_table.h"
#include "machine_versions.h"
#include "note_sources.h"
#include "page_controls.h"
#include "printer_records.h"
#include "rule_changes.h"
#include "rule_evaluation.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_decisions.h"
#include "watermark_setting_dialog.h"

// Builds the texts behind a page's note marks and the notes tied to single options. BuildRuleNotes
// evaluates the indexed rules, appends the text slots of change rules that hold to marks already
// shown and those of prohibit rules to nodes of OptionNoteList, then passes on to
// BuildBuiltInNotes, which decides by mark id from the sheet's settings, the device description
// and the state of the page's controls. Neither clears earlier text, so a second run over old
// marks or nodes adds its lines to them. The option lookup in between remembers where it found a
// record and confirms that answer against the feature table before reusing it.
OptionNoteNode* OptionNoteList = nullptr;
// Set while mark 1154 is evaluated: 1 when its feature row is unlocked, 0 when it is locked or
// when note 132 applies. On a page without that mark it keeps its last value.
int32_t OhpInterleaveEnable = 0;

namespace {

// Once a mark has this many different slots, further ones are still appended but no longer
// remembered, so a repeat of those would show twice.
constexpr int kRememberedSlots = 20;
constexpr int kFormatUnits = 320;

// The option notes are freed when the image unloads (or the process exits): registered with the first note, so
// that a process that makes none does nothing for them then.
void FreeNotesAtImageExit() {
  struct NoteRelease {
    ~NoteRelease() { FreeOptionNoteList(); }
  };
  // The static is constructed on the first call only, so calling this for each new node still
  // registers a single release.
  static NoteRelease release;
}

// The row is used as an index without another check, so ResetNoteCachedRows has to clear it
// whenever the feature rows move.
struct CachedRow {
  bool found = false;
  int32_t row = 0;
} g_ohpRow;

LPCPROPSHEETPAGEW PageParamOf(HWND page) {
  // Relies on the page having stored its PROPSHEETPAGEW pointer in DWLP_USER; a null page gives
  // null.
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

// Only A to Z change ('A' is 65 and becomes 97, 'a'); bytes above 127 stay as they are, whatever
// the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A 32-byte keyword field against a text, without regard to case, within the field.
bool OptionKeywordIs(const char* field, const char* text) {
  size_t i = 0;
  for (; i < 32 && field[i]; ++i)
    if (AsciiLower(field[i]) != AsciiLower(text[i]) || !text[i]) return false;
  // A field filled to all 32 bytes has no end, so 32 equal characters match whatever follows in
  // the text. A shorter field must end where the text ends: "OHP" against "OHP2" stops at i = 3,
  // where the text still has '2', and fails.
  return i == 32 ? true : text[i] == 0;
}

// With an option in PairA the count is one lower, so a change rule with 3 conditions is evaluated
// with 2. A count of 0 stays 0.
int32_t ChangeRuleConditionCount(const ConstraintRule& rule) {
  int32_t n = rule.nConditionCount;
  if (rule.PairA.szOption[0] && n > 0) --n;
  return n;
}

// A line added to a mark: shown, and the text appended as a line.
void AddLine(NoteMarkTableRow& row, const WCHAR* text) {
  row.bShown = 1;
  AppendMessageLine(row.szText, kNoteTextUnits, text);
}
void Add(NoteMarkTableRow& row, int slot) { AddLine(row, GetPoolText(kToolChipStr, slot)); }

// The heading slot (1 or 2) before the note's first line of that heading.
void AddHeading(NoteMarkTableRow& row, int heading) {
  // Bit 1 is also set by BuildRuleNotes when it writes the first heading, so a mark gets each
  // heading once, whichever of the two comes first. The heading alone does not show the mark: a
  // call of Add or AddLine has to follow.
  const int32_t bit = heading == 1 ? 1 : 2;
  if (row.nTextFlags & bit) return;
  AppendMessageLine(row.szText, kNoteTextUnits, GetPoolText(kToolChipStr, heading));
  const size_t n = wcsnlen(row.szText, kNoteTextUnits);
  // The last two units are cut off again so that the next line appended continues directly behind
  // the heading. A text shorter than that is left alone.
  if (n >= 2) row.szText[n - 2] = 0;
  row.nTextFlags |= bit;
}

// What the note decisions read, gathered once per run by BuildBuiltInNotes; the pointers are
// borrowed. desc and env are set before a note is decided, while dev, ui and devOption can be null
// and need a check before use. dev is not const because OhpInterleaveNote writes to it.
struct NoteContext {
  HWND page;
  LPCPROPSHEETPAGEW pageParam;
  OEMDEV* dev;
  const DeviceDescription* desc;
  const SheetUiState* ui;
  const DevOption* devOption;
  const ConstraintEnvironment* env;
  bool booklet() const { return dev && (dev->nDuplex == 3 || dev->nDuplex == 4); }
  bool grayscale() const { return dev && dev->nColorMode == 1; }
  bool mono() const { return env->bMonoDriver != 0; }
  bool admin() const { return env->bAdministrator != 0; }
};

// The presets of list box 1907 (an entry without a preset counts in nothing).
struct PresetCounts {
  int entries = 0;
  int privates = 0;
  int shared = 0;
};
PresetCounts CountEditEasySetPresets(HWND page) {
  PresetCounts c;
  HWND list = GetDlgItem(page, kEasySetListBox);
  const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count && count != LB_ERR; ++i) {
    // Counted before the preset is looked at: three list entries of which one has no preset give
    // entries 3, while privates and shared add up to 2.
    ++c.entries;
    const EasySetItem* item = GetEasySetListEntry(page, static_cast<int>(i));
    if (!item) continue;
    (item->isPrivate ? c.privates : c.shared)++;
  }
  return c;
}

void EditEasySetSharingNote(const NoteContext& c, NoteMarkTableRow& row) {
  const EasySetItem* item = GetEasySetListEntry(c.page, nEditEasySetSel);
  if (!item) return;  // no valid selected entry
  if (!c.admin()) {
    if (item->isPrivate) Add(row, 20);
    return;
  }
  // The limit checked is that of the other kind: a private preset gets its note at 30 shared ones,
  // a shared preset at 20 private ones. A shared factory preset gets none.
  const PresetCounts counts = CountEditEasySetPresets(c.page);
  if (item->isPrivate) {
    if (counts.shared >= 30) Add(row, 22);
  } else if (!item->header.factory && counts.privates >= 20) {
    Add(row, 21);
  }
}

// Counts in the sheet's own preset list, not in a list box as the edit page does. The shared limit
// is tested first, so 30 shared and 20 private presets give slot 22 alone.
void SaveEasySetSharingNote(const NoteContext& c, NoteMarkTableRow& row) {
  if (!c.admin()) return Add(row, 20);
  int privates = 0, shared = 0;
  if (const EasySetList* list = SheetEasySetList(c.pageParam))
    for (const EasySetItem* i = list->head; i; i = i->next) (i->isPrivate ? privates : shared)++;
  if (shared >= 30)
    Add(row, 22);
  else if (privates >= 20)
    Add(row, 21);
}

const WatermarkListItem* SelectedWatermark(HWND page) {
  return GetWatermarkListItem(page, GetWatermarkListSelection(page));
}

void OhpInterleaveNote(const NoteContext& c, NoteMarkTableRow& row) {
  if (!c.desc || !c.desc->OHP_Interleave || !FeatureTable) return;
  if (!g_ohpRow.found) {
    const int r = FindFeatureRowByControl(FeatureTable, 1214);
    g_ohpRow.row = r < 0 ? 0 : r;
    g_ohpRow.found = true;
  }
  // Set before the settings are looked at, so without a DEVMODE the lock alone decides.
  OhpInterleaveEnable = FeatureTable[g_ohpRow.row].bLocked ? 0 : 1;
  if (!c.dev) return;
  const int media = GetTrayMediaType(c.desc, c.dev->nDefaultSource, c.dev);
  bool transparency = false;
  for (const OptionItemB* m = c.desc->MediaTypeList; m && m->szKeyword[0] && !transparency; ++m)
    transparency =
        m->nValue == media && (OptionKeywordIs(m->szKeyword, "OHP") || OptionKeywordIs(m->szKeyword, "OHP2"));
  // Applies to two or more uncollated copies from a tray holding OHP or OHP2 media. With one copy
  // the value set from the lock above stays.
  if (transparency && c.dev->bCollate == 0 && c.dev->nCopies >= 2) {
    Add(row, 132);
    OhpInterleaveEnable = 0;
    // This changes the sheet's settings and not only the note text, so building the notes is not
    // free of side effects.
    c.dev->bOHP = 0;
  }
}

void OverlayColourNote(const NoteContext& c, NoteMarkTableRow& row) {
  const OverlaySelection* sel = SheetOverlaySelection(c.pageParam);
  // The dialog type decides which of the two selections counts; no selection record is treated
  // like no form chosen.
  const int32_t chosen = !sel ? 0 : c.desc->Overlay_DlgType == 1 ? sel->nSoftOverlaySel : sel->nPrinterOverlaySel;
  const bool noForm = chosen == 0;
  const bool gray = !c.mono() && c.grayscale();
  if (!c.desc->BookletPrint && gray) Add(row, 155);
  // In a booklet without a form, slot 158 below stands alone. Grayscale with a booklet and a form
  // gives 156 and then 157; grayscale without a booklet and without a form gives 156 and then 158.
  if (c.desc->BookletPrint && gray && !(c.booklet() && noForm)) Add(row, 156);
  if (noForm)
    Add(row, 158);
  else if (c.desc->BookletPrint && c.booklet())
    Add(row, 157);
}

void ResolutionColourNote(const NoteContext& c, NoteMarkTableRow& row) {
  // These two fields supply the two numbers for text 164. When both are positive and that text is
  // not empty, its line is the whole note and the colour cases below are not reached.
  const int32_t x = c.desc->FontCheckState1, y = c.desc->FontCheckState2;
  const WCHAR* format = GetPoolText(kToolChipStr, 164);
  if (x > 0 && y > 0 && format[0]) {
    std::unique_ptr<WCHAR[]> line(new (std::nothrow) WCHAR[kFormatUnits]());
    if (!line) return;  // no buffer: no line at all
    FormatPoolText(line.get(), kFormatUnits, format, {x, y});
    AddLine(row, line.get());
    return;
  }
  const bool gray = !c.mono() && c.grayscale();
  if (c.desc->BookletPrint) {
    // A booklet takes precedence over grayscale, so slot 153 appears only outside a booklet.
    if (c.booklet())
      Add(row, 154);
    else if (gray)
      Add(row, 153);
  } else if (gray) {
    Add(row, 152);
  }
}

// The values of an installed device option, or null.
const DeviceOptionItem* FindDeviceOption(const char* keyword) {
  for (const DeviceOptionItem* i = DeviceOptionList(); i && i->szKeyword[0]; ++i) {
    // A keyword may fill all 32 bytes without an end, so it is copied into a zeroed buffer one
    // byte longer before it is compared as a string.
    char name[33] = {};
    std::memcpy(name, i->szKeyword, 32);
    if (CompareKeywordNoCase(name, keyword) == 0) return i;
  }
  return nullptr;
}

const OptionItem* OptionValueAt(const DeviceOptionItem* option, int index) {
  if (!option || !option->pValues || index < 0) return nullptr;
  // The values carry no count and end at an empty keyword, so they are walked rather than indexed;
  // an index past the end gives null.
  for (int i = 0; option->pValues[i].szKeyword[0]; ++i)
    if (i == index) return &option->pValues[i];
  return nullptr;
}

// Writes one line for each machine option value whose version supports the password. Where a
// machine's version list has more than one entry and phases exist, the lines are per phase: two
// versions and three phases give up to three lines, a single version at most one.
void DevicePasswordNote(const NoteContext& c, NoteMarkTableRow& row) {
  if (!c.desc->NVXDriverUserPassword || SheetSupportsDevInfoPassword(c.pageParam)) return;
  const DeviceOptionItem* machines = FindDeviceOption("OpMachine");
  const DeviceOptionItem* phases = FindDeviceOption("OpMachinePhase");
  const DeviceOptionItem* options = DeviceOptionList();
  const WCHAR* perPhase = GetPoolText(kToolChipStr, 331);
  const WCHAR* perMachine = GetPoolText(kToolChipStr, 330);
  std::unique_ptr<WCHAR[]> line(new (std::nothrow) WCHAR[kFormatUnits]());
  if (!line) return;
  const int machineCount = CountMachineOptions();
  for (int j = 0; j < machineCount; ++j) {
    const OptionItem* machine = OptionValueAt(machines, j);
    if (!machine) break;
    char machineKeyword[33] = {};
    std::memcpy(machineKeyword, machine->szKeyword, 32);
    WCHAR machineText[49] = {};
    // At most 48 units are copied into the zeroed 49, so the text always has its end; a longer
    // name is cut.
    if (const WCHAR* t = GetMachineOptionText(j)) std::memcpy(machineText, t, wcsnlen(t, 48) * sizeof(WCHAR));
    NvxVersionNode* versions = ParseNvxVersionList(GetMachineNvxVersionText(c.desc, machineKeyword));
    int entries = 0;
    for (NvxVersionNode* v = versions; v; v = v->pNext) ++entries;
    // The parsed list belongs to this function and serves only for the count, so it is freed
    // before any of the ways out of this turn of the loop.
    FreeNvxVersionList(versions);
    const int phaseCount = CountMachinePhaseOptions();
    if (entries > 1 && phaseCount > 0) {
      // Without the per-phase text the machine is passed over; it does not fall back to the
      // per-machine line.
      if (!perPhase[0]) continue;
      for (int l = 0; l < phaseCount; ++l) {
        const OptionItem* phase = OptionValueAt(phases, l);
        if (!phase) break;
        char phaseKeyword[33] = {};
        std::memcpy(phaseKeyword, phase->szKeyword, 32);
        if (!SupportsDeviceInfoPassword(GetMachineNvxVersion(c.desc, options, machineKeyword, phaseKeyword))) continue;
        WCHAR phaseText[49] = {};
        std::memcpy(phaseText, phase->szDisplayName, wcsnlen(phase->szDisplayName, 48) * sizeof(WCHAR));
        line[0] = 0;
        FormatPoolText(line.get(), kFormatUnits, perPhase,
                       {static_cast<const WCHAR*>(machineText), static_cast<const WCHAR*>(phaseText)});
        // Called for every line, but the flag bit lets the heading through only before the first.
        AddHeading(row, 1);
        AddLine(row, line.get());
      }
    } else if (perMachine[0] &&
               SupportsDeviceInfoPassword(GetMachineNvxVersion(c.desc, options, machineKeyword, nullptr))) {
      line[0] = 0;
      FormatPoolText(line.get(), kFormatUnits, perMachine, {static_cast<const WCHAR*>(machineText)});
      AddHeading(row, 1);
      AddLine(row, line.get());
    }
  }
}

// Picks the note by the mark's id; an id without a case leaves the row untouched. Lines are
// appended, so those the rules have already given the mark stay in front.
void BuiltInNote(const NoteContext& c, NoteMarkTableRow& row) {
  const DeviceDescription* d = c.desc;
  const OEMDEV* dev = c.dev;
  switch (row.nMarkId) {
    case 1108:
      if (d->PaperSourceTraySetting && dev) {
        // Stays 0 when no tray row has the key, and then every default source other than 0 gets
        // the note. If several rows match, the last one counts.
        int16_t autoTray = 0;
        // Only a key of its length (ten bytes, then the end) can be "InTrayAuto": the others are passed over
        // without a comparison.
        constexpr char kAuto[] = "InTrayAuto";
        constexpr size_t kAutoLength = sizeof(kAuto) - 1;
        static_assert(kAutoLength < sizeof(InTrayTable[0].szTray));
        for (const InTrayRow* t = InTrayTable; t->szTray[0]; ++t)
          if (t->szTray[kAutoLength - 1] && !t->szTray[kAutoLength] && OptionKeywordIs(t->szTray, kAuto))
            autoTray = t->nTrayId;
        if (dev->nDefaultSource != autoTray) Add(row, 40);
      }
      break;
    case 1113:
      if (d->BookletPrint && c.booklet()) Add(row, 154);
      break;
    case 1119:
      if (dev && dev->nColorMatch != 7 && dev->nColorMatch != 8) Add(row, 251);
      break;
    case 1153:
      if (d->BCoverPrint && c.booklet() && dev->bFrontCover && dev->bBackCover) Add(row, 131);
      break;
    case 1154:
      OhpInterleaveNote(c, row);
      break;
    case 1192:
      if (d->PrinterOverlay_DLMgr && d->Overlay_DlgType == 0 && !IsInstalledDLManager()) Add(row, 205);
      break;
    case 1219:
      OverlayColourNote(c, row);
      break;
    case 1297:
      // HasSpecialFeatureRow has to come before the table access, because nResolutionRow is used
      // as an index into it.
      if (FeatureTable && HasSpecialFeatureRow(&SpecialFeatureRowIndexes::nResolutionRow) &&
          !FeatureTable[SpecialFeatureRows().nResolutionRow].bLocked && IsExcelHost() && c.ui &&
          c.ui->nExcelJobCtrl == 1)
        Add(row, 253);
      break;
    case 1399:
      // Single-sided is tested first, so slot 90 appears only when nDuplex is not 1.
      if (dev && dev->nDuplex == 1)
        Add(row, 91);
      else if (dev && dev->bBindingSame)
        Add(row, 90);
      break;
    case 1425:
      if (dev && dev->nDuplex == 1) Add(row, 101);
      break;
    case 1530:
      if (d->ColorSetting_DLMgr && !IsInstalledDLManager()) Add(row, 205);
      break;
    case 1548: {
      HWND list = GetDlgItem(c.page, 1547);
      if (list && SendMessageW(list, LB_GETCOUNT, 0, 0) == 10) Add(row, 292);
      break;
    }
    case 1927:
      EditEasySetSharingNote(c, row);
      break;
    case 1929: {
      if (nEditEasySetSel < 0) break;
      const PresetCounts counts = CountEditEasySetPresets(c.page);
      if (counts.entries >= 1 && counts.privates >= 20) Add(row, 4);
      break;
    }
    case 1995:
      SaveEasySetSharingNote(c, row);
      break;
    case 2216:
      ResolutionColourNote(c, row);
      break;
    case 2217:
      if (c.admin()) {
        // An administrator gets the note only when both kinds are full, 30 public and 20 private;
        // any other user as soon as the private ones reach 20.
        if (CountPublicWatermarks(c.page) == 30 && CountPrivateWatermarks(c.page) == 20) Add(row, 182);
      } else if (CountPrivateWatermarks(c.page) == 20) {
        Add(row, 183);
      }
      break;
    case 2218: {
      const WatermarkListItem* item = SelectedWatermark(c.page);
      if (!item) break;
      if (!c.admin() && SheetWatermarkListMode(c.pageParam) == 0x20 && !item->bShared) Add(row, 184);
      // Slots 184 and 185 exclude each other through bShared already; the bShown test also keeps
      // 185 off a mark that was shown before this case ran.
      if (!row.bShown && item->bShared) Add(row, 185);
      break;
    }
    case 2219: {
      if (!c.admin()) {
        Add(row, 20);
        break;
      }
      if (GetWatermarkListSelection(c.page) < 0 || !dev) break;
      if (SheetWatermarkListMode(c.pageParam) == 0x20) {
        const WatermarkListItem* item = GetWatermarkListItem(c.page, dev->wWmkListPos);
        if (!item || item->bShared != 1) break;  // the entry's kind is its shared flag
        if (item->bShared)
          Add(row, 186);
        else if (CountPrivateWatermarks(c.page) == 20)
          Add(row, 21);
      } else if (CountPublicWatermarks(c.page) == 30) {
        Add(row, 22);
      }
      break;
    }
    case 2220:
      if (d->TwoColorAvailable && dev && dev->nColorMode != 2) Add(row, 250);
      break;
    case 2221:
      if (dev && dev->ColorAdjustMFP.nMatchSettings == 1 && dev->ColorAdjustMFP.nMatchType == 0) Add(row, 270);
      break;
    case 2222:
      if (c.devOption && c.devOption->Vantora == 0 && !SheetHasDeviceAddress(c.pageParam)) Add(row, 282);
      break;
    case 2223:
      if (c.booklet() && d->BookletPrint) Add(row, 73);
      break;
    case 2224:
      if (c.booklet() && d->BookletPrint) Add(row, 74);
      break;
    case 2260:
      if (IsExcelHost() && c.ui && c.ui->nExcelJobCtrl == 1) Add(row, 41);
      break;
    case 2262:
      Add(row, 303);
      break;
    case 2264:
      Add(row, 302);
      break;
    case 2501: {
      HWND check = GetDlgItem(c.page, 1218);
      // Depends on whether control 1218 is enabled at this moment, so a change to its state after
      // this call is not reflected in the note.
      if (d->EmailNotify && check && IsWindowEnabled(check)) Add(row, 301);
      break;
    }
    case 2523:
      // Add shows a mark even when its text is empty, so the text is tested first to avoid an
      // empty note.
      if (c.env->bConnection && GetPoolText(kToolChipStr, 311)[0]) Add(row, 311);
      break;
    case 2547: {
      const WatermarkListItem* item = SelectedWatermark(c.page);
      if (!c.admin() && SheetWatermarkListMode(c.pageParam) == 0x20 && item && !item->bShared) Add(row, 151);
      break;
    }
    case 2563:
      // This mark is shown in either case; the lock of the controls only selects the text.
      Add(row, IsFeatureControlLocked(2551, 2555, FeatureTable) ? 170 : 171);
      break;
    case 3159:
      // The comma keeps both calls under the one condition: the heading first, then the line that
      // follows it.
      if (d->AutoTrapping && c.grayscale()) AddHeading(row, 2), Add(row, 254);
      break;
    case 3160:
      if (d->BlackOverPrint && c.grayscale()) AddHeading(row, 2), Add(row, 254);
      break;
    case 3179:
      if (d->CopyProtect == 2 && dev && dev->nCSE_CopyProtectOp != 2) AddHeading(row, 1), Add(row, 230);
      break;
    case 3205:
    case 3208:
    case 3221:
      if (d->CopyProtect == 2 && dev && dev->nCSE_CopyProtectOp == 4) AddHeading(row, 2), Add(row, 231);
      break;
    case 3283:
      DevicePasswordNote(c, row);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Option notes ----

const OptionNoteNode* FindOptionNote(int32_t controlId, int32_t value) {
  // The pair of control id and value identifies a node. BuildRuleNotes searches here before it
  // adds one, so a pair has no second node.
  for (const OptionNoteNode* n = OptionNoteList; n; n = n->pNext)
    if (n->nControlId == controlId && n->nValue == value) return n;
  return nullptr;
}

// Pointers obtained from FindOptionNote are invalid after this. The head ends up null, so the
// further call at image exit finds nothing left to free.
void FreeOptionNoteList() {
  while (OptionNoteList) {
    OptionNoteNode* next = OptionNoteList->pNext;
    delete OptionNoteList;
    OptionNoteList = next;
  }
}

void ResetNoteCachedRows() { g_ohpRow = CachedRow{}; }

// ---- Option lookup ----

namespace {

// The first row of a feature keyword (-1: none), remembered per keyword while the table and its keywords stay
// as they were: a check asks for the same few features each time, and a missing one costs a pass over the
// whole table.
int32_t FirstRowOfFeature(const WCHAR* featureKeyword) {
  struct Remembered {
    const FeatureRow* table = nullptr;
    uint64_t epoch = 0;
    std::vector<std::pair<WString, int32_t>> rows;
  };
  thread_local Remembered cache;
  const uint64_t epoch = FeatureKeywordsEpoch();
  // The table's address alone is not enough, since its keywords can change in place; the epoch
  // covers that case. Either difference drops all remembered rows.
  if (cache.table != FeatureTable || cache.epoch != epoch) {
    cache.rows.clear();
    cache.table = FeatureTable;
    cache.epoch = epoch;
  }
  // A keyword is compared within 33 units (32 equal units without an end never match).
  const size_t n = wcsnlen(featureKeyword, 33);
  for (const auto& [k, row] : cache.rows)
    if (k.size() == n && std::memcmp(k.data(), featureKeyword, n * sizeof(WCHAR)) == 0) return row;
  const WString key(reinterpret_cast<const WCHAR*>(featureKeyword), n);
  int32_t found = -1;
  // Reads FeatureTable without a null check; OptionRecordSlot::Find and FindOptionRecord test it
  // before they get here.
  for (int32_t r = 0; FeatureTable[r].szFeature[0]; ++r)
    if (FeatureKeywordEqualsW(FeatureTable[r].szFeature, featureKeyword)) {
      found = r;
      break;
    }
  // A missing feature is remembered too, as -1. After 64 keywords further ones are simply searched
  // again each time.
  if (cache.rows.size() < 64) cache.rows.emplace_back(key, found);
  return found;
}

}  // namespace

namespace {

using RowBytes = RememberedOptionRecord::RowBytes;

// The size matters as much as the keyword, because it determines where the next row starts.
bool SameRowBytes(const OptionItemHead* option, const RowBytes& bytes) {
  return option->nSize == bytes.size && SameKeywordBytes(option->szKeyword, bytes.keyword);
}

// The first row of the feature and, in its list, the first option of the keyword, with what the search read.
OptionItemHead* SearchOptionRecord(const WCHAR* featureKeyword, const char* optionKeyword,
                                   RememberedOptionRecord* into) {
  const int32_t r = FirstRowOfFeature(featureKeyword);
  if (r < 0 || !FeatureTable[r].pOptionList) return nullptr;
  // One walk over the rows (each steps by its size; an empty keyword or a row shorter than its head ends
  // the list, as GetOptionRowAt ends it).
  const auto* list = static_cast<const OptionItemHead*>(FeatureTable[r].pOptionList);
  const OptionItemHead* found = nullptr;
  size_t rowsRead = 0;
  for (auto option = list; option->szKeyword[0] && option->nSize >= static_cast<int32_t>(sizeof(OptionItemHead));
       option = reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(option) + option->nSize)) {
    ++rowsRead;
    if (OptionKeywordIs(option->szKeyword, optionKeyword)) {
      found = option;
      break;
    }
  }
  // Only an answer found is kept (a search that found nothing read up to the list's end row).
  if (into) into->Keep(r, list, found ? rowsRead : 0);
  return const_cast<OptionItemHead*>(found);
}

}  // namespace

// epoch_ can stay as it is: Confirm fails on the null table_ before it looks at it.
void RememberedOptionRecord::Forget() {
  table_ = nullptr;
  row_ = -1;
  list_ = nullptr;
  read_.clear();
}

// Copies the size and keyword of each row the search read, up to and including the match; a match
// in the third row keeps three. Everything is forgotten first and table_ is set only after the
// copy, so a failed allocation leaves a record that Confirm rejects.
void RememberedOptionRecord::Keep(int32_t row, const void* list, size_t rowsRead) {
  Forget();
  if (!rowsRead) return;
  try {
    read_.resize(rowsRead);
  } catch (const std::bad_alloc&) {
    return;  // nothing kept
  }
  auto option = static_cast<const OptionItemHead*>(list);
  for (RowBytes& bytes : read_) {
    bytes.size = option->nSize;
    std::memcpy(bytes.keyword, option->szKeyword, sizeof(bytes.keyword));
    option = reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(option) + option->nSize);
  }
  table_ = FeatureTable;
  epoch_ = FeatureKeywordsEpoch();
  row_ = row;
  list_ = list;
}

// Repeats the earlier walk against the remembered bytes instead of searching. The rows before the
// match must be unchanged too, since one of them could now be the first match or have moved the
// record. For a match in the third row, two rows are compared and stepped over and the third is
// compared and returned.
bool RememberedOptionRecord::Confirm(OptionItemHead** found) const {
  if (!table_ || table_ != FeatureTable || epoch_ != FeatureKeywordsEpoch() || row_ < 0 ||
      FeatureTable[row_].pOptionList != list_ || read_.empty())
    return false;
  auto option = static_cast<const OptionItemHead*>(list_);
  const size_t last = read_.size() - 1;
  for (size_t i = 0; i < last; ++i) {
    // Compared before its nSize is used for the step, so the walk never follows a size that
    // differs from the one remembered.
    if (!SameRowBytes(option, read_[i])) return false;
    option = reinterpret_cast<const OptionItemHead*>(reinterpret_cast<const BYTE*>(option) + option->nSize);
  }
  if (!SameRowBytes(option, read_[last])) return false;
  *found = const_cast<OptionItemHead*>(option);
  return true;
}

OptionItemHead* OptionRecordSlot::Find() {
  if (!FeatureTable) return nullptr;
  OptionItemHead* found = nullptr;
  if (answer_.Confirm(&found)) return found;
  // Also stores the new answer. A search without a result leaves nothing to confirm, so the next
  // call searches again.
  return SearchOptionRecord(feature_, option_, &answer_);
}

namespace {

// An answer of FindOptionRecord for one (feature, option) pair.
struct RecordAnswer {
  WCHAR feature[32] = {};  // the keywords asked for, up to their ends (kept only when 32 units or less)
  char option[32] = {};
  size_t featureLength = 0;
  size_t optionLength = 0;
  RememberedOptionRecord record;
};

template <typename C>
size_t LengthWithin33(const C* text) {
  // A result of 33 means that no end was found within 32 units; nothing beyond the end or the 33rd
  // unit is read.
  size_t n = 0;
  while (n < 33 && text[n]) ++n;
  return n;
}
template <typename C>
bool SameUnits(const C* a, const C* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

OptionItemHead* FindOptionRecord(const WCHAR* featureKeyword, const char* optionKeyword) {
  if (!FeatureTable || !featureKeyword || !optionKeyword) return nullptr;
  // The answers for the few (feature, option) pairs every check asks for.
  thread_local std::vector<RecordAnswer> answers;
  const size_t featureLength = LengthWithin33(featureKeyword);
  const size_t optionLength = LengthWithin33(optionKeyword);
  // A keyword of exactly 32 units fills its array without an end, which is why the lengths are
  // kept beside it. Longer ones are searched each time.
  const bool keepable = featureLength <= 32 && optionLength <= 32;
  RecordAnswer* known = nullptr;
  if (keepable)
    for (RecordAnswer& a : answers)
      if (a.featureLength == featureLength && a.optionLength == optionLength &&
          SameUnits(a.option, optionKeyword, optionLength) && SameUnits(a.feature, featureKeyword, featureLength)) {
        known = &a;
        break;
      }
  OptionItemHead* found = nullptr;
  if (known && known->record.Confirm(&found)) return found;
  if (!known && keepable) {
    try {
      // Holds at most 16 answers and drops the oldest. Erasing moves the others, so known is taken
      // only after the new entry is in place.
      if (answers.size() >= 16) answers.erase(answers.begin());
      answers.emplace_back();
      known = &answers.back();
      std::memcpy(known->feature, featureKeyword, featureLength * sizeof(WCHAR));
      std::memcpy(known->option, optionKeyword, optionLength);
      known->featureLength = featureLength;
      known->optionLength = optionLength;
    } catch (const std::bad_alloc&) {
      // Running out of memory costs only the remembering; the search below still runs.
      known = nullptr;
    }
  }
  return SearchOptionRecord(featureKeyword, optionKeyword, known ? &known->record : nullptr);
}

// ---- Rule and option notes ----

int BuildRuleNotes(HWND page, UINT controlId, int printerSheet, NoteMarkTableRow* noteMarkTable) {
  NoteMarkTableRow* table = noteMarkTable ? noteMarkTable : NoteMarkTable;
  // The slots each mark was given in this check, for the marks given one (few: most checks give none).
  struct Remembered {
    int32_t row;
    int32_t count;
    int32_t slots[kRememberedSlots];
  };
  std::vector<Remembered> remembered;
  WCHAR entry[kConstraintMessageLineUnits];  // the line being made
  auto seenOf = [&](int32_t row) -> Remembered* {
    for (Remembered& r : remembered)
      if (r.row == row) return &r;
    try {
      remembered.push_back(Remembered{row, 0, {}});
    } catch (const std::bad_alloc&) {
      return nullptr;  // out of memory: the note is left out
    }
    // Valid only until the next push_back, so the caller must finish with one mark before asking
    // for another.
    return &remembered.back();
  };
  // The rows of a mark id: looked up in the library's table, walked in any other.
  std::vector<int32_t> otherRows;
  auto rowsOfMark = [&](int32_t markId, int32_t* count) -> const int32_t* {
    if (table == NoteMarkTable) return NoteMarkRowsOfId(markId, count);
    otherRows.clear();
    // If memory runs out here, the rows collected so far are used.
    try {
      for (int32_t m = 0; table[m].nMarkId; ++m)
        if (table[m].nMarkId == markId) otherRows.push_back(m);
    } catch (const std::bad_alloc&) {
    }
    *count = static_cast<int32_t>(otherRows.size());
    return otherRows.data();
  };
  const ConstraintRule* rules = IndexedRules();
  if (rules && FeatureTable) {
    const PageControlLookup controls(page);
    for (int32_t kind : {kConstraintChange, kConstraintProhibit, kConstraintPassive}) {
      const RuleKindRange range = GetRuleKindRange(kind);
      for (int32_t k = range.nFirst; k < range.nFirst + range.nCount; ++k) {
        const RuleIndexEntry* indexed = GetRuleIndexEntry(k);
        // The action bits in the index rule out rules without a note action before their action
        // list is walked.
        if (!indexed || !(indexed->nActionBits & RuleActionBit(kActionNoteMark))) continue;
        const ConstraintRule& rule = rules[k];
        for (int a = 0; a < rule.nActionCount; ++a) {
          if (rule.pActions[a].nCode != kActionNoteMark) continue;
          const int32_t n = rule.pActions[a].nArgument;
          const int32_t row = GetRuleTargetRow(FeatureTable, printerSheet, k);
          if (row < 0 || !controls.Has(FeatureTable[row].nControlId)) continue;
          if (kind == kConstraintPassive) continue;
          const int32_t count = kind == kConstraintChange ? ChangeRuleConditionCount(rule) : rule.nConditionCount;
          int32_t truth = 0;
          // A rule counts only when its evaluation succeeded and its conditions hold.
          if (EvaluateRuleConditions(page, controlId, k, count, 0, nullptr, &truth) != kRuleEvaluated || !truth)
            continue;
          if (kind == kConstraintChange) {
            // 0 means that the feature has no mark; it is also the value that ends a mark table.
            const int32_t markId = FeatureTable[row].nNoteMarkId;
            int32_t markCount = 0;
            const int32_t* markRows = markId != 0 ? rowsOfMark(markId, &markCount) : nullptr;
            for (int32_t j = 0; j < markCount; ++j) {
              const int32_t m = markRows[j];
              NoteMarkTableRow& mark = table[m];
              // Only a mark already shown gets rule lines, so the marks must have been shown
              // before this runs.
              if (!mark.bShown) continue;
              Remembered* remembers = seenOf(m);
              if (!remembers) continue;
              Remembered& seen = *remembers;
              bool known = false;
              // Two rules that give the same slot to the same mark produce one line. The memory
              // lasts for this call only.
              for (int32_t s = 0; s < seen.count && !known; ++s) known = seen.slots[s] == n;
              if (known) continue;
              entry[0] = 0;
              if (!(mark.nTextFlags & 1)) {
                AppendMessageLine(entry, kConstraintMessageLineUnits, GetPoolText(kToolChipStr, 1));
                // Done before the slot's text is added, so only the escapes of the heading are
                // expanded here.
                ExpandNewlineEscapes(entry);
                mark.nTextFlags |= 1;
              }
              // The slot follows the heading directly.
              size_t used = wcsnlen(entry, kConstraintMessageLineUnits);
              const WCHAR* text = GetPoolText(kToolChipStr, n);
              // Stops one unit short to leave room for the end; a longer text is cut.
              for (size_t i = 0; text[i] && used + 1 < kConstraintMessageLineUnits; ++i) entry[used++] = text[i];
              entry[used] = 0;
              AppendMessageLine(mark.szText, kNoteTextUnits, entry);
              if (seen.count < kRememberedSlots) seen.slots[seen.count++] = n;
            }
          } else {
            FeatureRow& target = FeatureTable[row];
            WCHAR forbidden[33];
            RuleKeywordText(rule.PairB.szOption, forbidden);
            for (const OptionItemHead* option = GetOptionRowAt(target.pOptionList, 0); option;
                 option = FollowingOptionRow(option)) {
              // Relies on the options having been marked as disabled beforehand; an option not
              // marked gets no note even if the rule holds.
              if (!option->nDisabledMark) continue;
              char ansi[33] = {};
              std::memcpy(ansi, option->szKeyword, strnlen(option->szKeyword, 32));
              WCHAR keyword[33] = {};
              MultiByteToWideChar(CP_ACP, 0, ansi, -1, keyword, 32);
              // Compared as wide text and with regard to case, unlike OptionKeywordIs.
              if (wcsncmp(keyword, forbidden, 33) != 0) continue;
              OptionNoteNode* node = const_cast<OptionNoteNode*>(FindOptionNote(target.nControlId, option->nValue));
              if (!node) {
                node = new (std::nothrow) OptionNoteNode();
                if (!node) continue;  // that option gets no note
                node->nControlId = target.nControlId;
                node->nValue = option->nValue;
                // Points into the node itself, so a node must not be copied or moved.
                node->pText = node->szText;
                node->pNext = OptionNoteList;
                OptionNoteList = node;
                FreeNotesAtImageExit();
              }
              // Not checked for repeats: two rules that forbid the same option each add their line
              // to the one node.
              AppendMessageLine(node->szText, kNoteTextUnits, GetPoolText(kToolChipStr, n));
            }
          }
        }
      }
    }
  }
  // Runs after the rules, so built-in lines come below theirs, and it runs even when there are no
  // rules or no feature table.
  return BuildBuiltInNotes(page, noteMarkTable);
}

// ---- Built-in notes ----

int BuildBuiltInNotes(HWND page, NoteMarkTableRow* noteMarkTable) {
  NoteMarkTableRow* table = noteMarkTable ? noteMarkTable : NoteMarkTable;
  const DeviceDescription* desc = LibraryDeviceDescription();
  // Returns 1 here as well, so the result does not tell whether notes were built.
  if (!page || !desc) return 1;
  NoteContext c{};
  c.page = page;
  c.pageParam = PageParamOf(page);
  c.dev = GetSheetOEMDEV(c.pageParam);
  c.desc = desc;
  c.ui = GetSheetUiState(c.pageParam);
  c.devOption = GetSheetDevOption(c.pageParam);
  c.env = &GetConstraintCheckState().env;
  if (table == NoteMarkTable) {
    ForEachMarkOnPage(page, [&](NoteMarkTableRow& row) { BuiltInNote(c, row); });
    return 1;
  }
  // A caller's own table must end with a row whose nMarkId is 0; its marks are tested against the
  // page one by one.
  for (NoteMarkTableRow* row = table; row->nMarkId; ++row)
    if (ControlOnPage(page, row->nMarkId)) BuiltInNote(c, *row);
  return 1;
}
