// The copy-protect option tables, the device stamp-name merge and the shared combo functions.
#include "copy_protect_tables.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "device_readers.h"
#include "disp_strings.h"
#include "oemdev_builder.h"
#include "owner_draw.h"
#include "sheet_context.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"

namespace {

// The fill, select and read functions of one combo look it up by the same id, so a changed id has
// to reach all three.
constexpr int kStringCombo = 2129;
constexpr int kPatternCombo = 2155;
constexpr int kCopyGuardCombo = 3175;
// Also the upper limit for the entry count and slot numbers a device may report in
// MergeDeviceStampNames, and what fixes the pattern tables at nine rows (eight and the end row).
constexpr int kDeviceSlots = 8;
constexpr int16_t kWarningIcon = 32515;

// Through Tables(): built at its first use (at attach); Build writes the whole tables before any reader.
CopyProtectTables& Storage() {
  // Zero-filled until Build copies over it, so a direct caller would see tables that end at their
  // first row. Readers go through Tables() for that reason.
  static CopyProtectTables tables;
  return tables;
}

struct KeyValue {
  const char* keyword;
  int32_t value;
};

// A row with its keyword as the name until the description names it (the keywords are ASCII: the name is the
// keyword widened).
template <typename Row>
constexpr void SetRow(Row& row, const char* keyword, int32_t value, bool deviceSlot = false) {
  row = Row{};
  // FillOptionCombo steps from row to row by nSize, so it has to be the true size of this row
  // type; the two row types differ in size.
  row.nSize = static_cast<int32_t>(sizeof(Row));
  size_t n = 0;
  while (keyword[n]) ++n;
  // These throws are never run: the tables are evaluated for a constexpr variable, so reaching one
  // stops the compile instead.
  if (n > 31) throw "keyword longer than its field";
  for (size_t i = 0; i < n; ++i) {
    // The cast matters where char is signed: a byte such as 0xE4 would be negative and pass the
    // comparison.
    if (static_cast<unsigned char>(keyword[i]) >= 0x80) throw "keyword not ASCII";
    row.szKeyword[i] = keyword[i];
    row.szDisplayName[i] = static_cast<WCHAR>(keyword[i]);
  }
  row.nValue = value;
  row.nIconId = kWarningIcon;
  // Decided at compile time by the row size. For a row of another size the assignment is
  // discarded, so that type needs no bDeviceSlot and the argument has no effect.
  if constexpr (sizeof(Row) == sizeof(StampOptionRow)) row.bDeviceSlot = deviceSlot ? 1 : 0;
}

// The rows in their order; the rest, and always the last row, stay zero (the end row).
template <typename Row, size_t N>
constexpr void SetRows(Row (&rows)[N], std::initializer_list<KeyValue> keys) {
  // The extra one is the end row. textSize has 4 rows and takes 3 keys (3 + 1 = 4); a fourth key
  // would stop the compile.
  if (keys.size() + 1 > N) throw "more rows than the table has room for";
  size_t i = 0;
  for (const KeyValue& k : keys) SetRow(rows[i++], k.keyword, k.value);
}

// The device's eight stamp slots, "<prefix>1".."<prefix>8" with the values 1-8.
template <size_t N>
constexpr void SetPatternRows(StampOptionRow (&rows)[N], const char* prefix) {
  static_assert(N == kDeviceSlots + 1);
  for (int i = 0; i < kDeviceSlots; ++i) {
    char key[32] = {};
    size_t n = 0;
    // Stops at 30 characters so that the digit still fits at index 30 and the zero after it at
    // index 31.
    while (prefix[n] && n < 30) {
      key[n] = prefix[n];
      ++n;
    }
    // A single digit, so this holds for at most nine slots. With i = 7 the prefix "CPE_CP_Pattern"
    // gives "CPE_CP_Pattern8" with the value 8.
    key[n] = static_cast<char>('1' + i);
    SetRow(rows[i], key, i + 1, true);
  }
}

constexpr CopyProtectTables MakeBuiltIn() {
  CopyProtectTables t{};
  // The numbers are the values that selection and lookup compare, not row positions: Large is the
  // third row but has the value 3. Changing one changes which row a stored setting selects.
  SetRows(t.textSize, {{"CPE_TextSize_Small", 0}, {"CPE_TextSize_Normal", 1}, {"CPE_TextSize_Large", 3}});
  SetRows(t.textAngle, {{"CPE_TextAngle_P45", 0}, {"CPE_TextAngle_0", 1}, {"CPE_TextAngle_M45", 2}});
  SetRows(t.effect, {{"CPE_CP_EmbossText", 0}, {"CPE_CP_EmbossBackground", 1}});
  SetRows(t.placement, {{"CPE_CP_Front", 0}, {"CPE_CP_Back", 1}});
  SetRows(t.color, {{"CPE_CP_Black", 1}, {"CPE_CP_Magenta", 6}, {"CPE_CP_Cyan", 7}});
  SetPatternRows(t.pattern, "CPE_CP_Pattern");
  SetRows(t.driverTextSize, {{"CPDE_TextSize_Small", 0}, {"CPDE_TextSize_Normal", 1}, {"CPDE_TextSize_Large", 3}});
  SetRows(t.driverTextAngle, {{"CPDE_TextAngle_P45", 0}, {"CPDE_TextAngle_0", 1}, {"CPDE_TextAngle_M45", 2}});
  SetRows(t.driverEffect, {{"CPDE_EmbossText", 0}, {"CPDE_EmbossBackground", 1}});
  SetRows(t.driverPlacement, {{"CPDE_Front", 0}, {"CPDE_Back", 1}});
  SetRows(t.driverColor, {{"CPDE_Black", 1}, {"CPDE_Magenta", 6}, {"CPDE_Cyan", 7}});
  SetPatternRows(t.driverPattern, "CPDE_Pattern");
  SetRows(t.ssPlacement, {{"CPE_SS_Front", 0}, {"CPE_SS_Back", 1}});
  SetRows(t.ssColor, {{"CPE_SS_Black", 1}, {"CPE_SS_Magenta", 6}, {"CPE_SS_Cyan", 7}});
  // DrawCopyGuardKindItem turns these values 1-4 into a picture cell, so a new kind needs a change
  // there too.
  SetRows(t.copyGuardKind,
          {{"CP_CopyGuard", 1}, {"CP_PasswordCopy", 2}, {"CP_CopyProtect", 3}, {"CP_RepeatableStamp", 4}});
  SetRows(t.cseTextSize, {{"CSE_TextSize_Small", 0}, {"CSE_TextSize_Normal", 1}, {"CSE_TextSize_Large", 3}});
  SetRows(t.cseTextAngle, {{"CSE_TextAngle_P45", 0}, {"CSE_TextAngle_0", 1}, {"CSE_TextAngle_M45", 2}});
  SetRows(t.cseColor, {{"CSE_CP_Black", 1}, {"CSE_CP_Magenta", 6}, {"CSE_CP_Cyan", 7}});
  SetRows(t.csePlacement, {{"CSE_CP_Front", 0}, {"CSE_CP_Back", 1}});
  SetRows(t.cseEffect, {{"CSE_CP_EmbossText", 0}, {"CSE_CP_EmbossBackground", 1}});
  SetPatternRows(t.csePattern, "CSE_CP_Pattern");
  // The rows are not in the order of their values; FindDateFormatRow searches by value, so the
  // order can change without changing what a stored number means.
  SetRows(t.dateFormat, {{"DateFormat_YYMMDD", 0},
                         {"DateFormat_DDMYYYY", 3},
                         {"DateFormat_MDDYYYY", 1},
                         {"DateFormat_DDMMYY", 4},
                         {"DateFormat_MMDDYY", 2}});
  SetRows(t.timeFormat, {{"TimeFormat_HMMI", 1}, {"TimeFormat_HHMM", 2}});
  return t;
}

// The built-in rows, made by the compiler (read-only data without pointers): a build, at the first use and at
// every description load, is one copy instead of ~90 rows written field by field.
constexpr CopyProtectTables kBuiltIn = MakeBuiltIn();

// Overwrites in place: row addresses kept as combo item data or in the static option entries stay
// valid, but loaded names and any marks set in the rows are lost.
void Build(CopyProtectTables& t) { std::memcpy(&t, &kBuiltIn, sizeof(t)); }

// The tables hold their built-in rows from their first use on, not from loading (a program that never reaches
// them does not build them). True for the one call that built them.
bool EnsureBuilt() {
  bool now = false;
  // The initialiser of a local static runs once, and the comma expression sets now during that
  // run. Later calls skip it and return false; a thread arriving during the build waits for it.
  static const bool built = (Build(Storage()), now = true);
  (void)built;
  return now;
}

CopyProtectTables& Tables() {
  EnsureBuilt();
  return Storage();
}

template <typename Row, size_t N>
OptionTableRef Ref(Row (&rows)[N]) {
  // The count N includes the end row: textSize is passed on as 4 rows, not 3.
  return {rows, static_cast<int>(sizeof(Row)), N};
}

DlgTableRef TextTable(const char* name) {
  const DialogTextTable* t = FindDialogTextTable(name);
  // An unknown name gives an empty reference, null rows with count 0, rather than an error.
  return t ? DlgTableRef{t->rows, t->count} : DlgTableRef{nullptr, 0};
}

// The features whose built-in option lists these tables are, for the constraint engine's marks.
void RegisterFeatureLists(const DeviceDescription* desc) {
  CopyProtectTables& t = Tables();
  const struct {
    const char* feature;
    void* rows;
  } lists[] = {{"CopyProtect_op", t.copyGuardKind},  {"CPE_CP_Color", t.color},
               {"CPE_SS_Color", t.ssColor},          {"CSE_CP_Color", t.cseColor},
               {"CSE_CP_Placement", t.csePlacement}, {"CSE_CP_Effect", t.cseEffect},
               {"CSE_TextAngle", t.cseTextAngle},    {"CSE_String_op", CopySecurityStringTable()}};
  (void)desc;
  // A feature without an entry is skipped. The entries keep pointers, not copies, so later changes
  // to names or marks in the rows show through them. CSE_String_op points into the description
  // lists, the others into Tables().
  for (const auto& l : lists)
    if (StaticOptionTableEntry* e = FindStaticOptionTableEntry(l.feature)) e->pOptions = l.rows;
}

void CopyName(WCHAR (&to)[48], const WCHAR* from) {
  // Cleared first because the copy stops at the terminator: a short name over a longer one would
  // leave the old tail behind it.
  std::memset(to, 0, sizeof(to));
  StringCchCopyW(to, 48, from);
}

}  // namespace

CopyProtectTables& GetCopyProtectTables() { return Tables(); }

// The string tables belong to the description lists, not to CopyProtectTables, so a Build leaves
// them and their merged device names alone.
StampOptionRow* CopyProtectStringTable() { return GetDescLists().copyProtectStrings.rows; }
StampOptionRow* CopySecurityStringTable() { return GetDescLists().copySecurityStrings.rows; }
const StampOptionRow* PristineCopyProtectStrings() { return GetDescLists().copyProtectStrings2; }
const StampOptionRow* PristineCopySecurityStrings() { return GetDescLists().copySecurityStrings2; }

void ResetCopyProtectTables() {
  // If this call was the first use, EnsureBuilt has just copied the built-in rows and a second
  // copy is not needed.
  if (!EnsureBuilt()) Build(Storage());
}

namespace {

// The option tables the common library's copy-protect loader fills, without the colour-setting text tables.
CopyProtectEditTables OptionTablesForLoader() {
  CopyProtectTables& t = Tables();
  // The colour-setting references start empty and stay so here. CopyProtectEditTablesForLoader
  // adds them, while LoadCopyProtectTables passes them on empty and names those texts itself.
  CopyProtectEditTables e{};
  e.textSize = Ref(t.textSize);
  e.textAngle = Ref(t.textAngle);
  e.effect = Ref(t.effect);
  e.placement = Ref(t.placement);
  e.pattern = Ref(t.pattern);
  e.color = Ref(t.color);
  e.driverTextSize = Ref(t.driverTextSize);
  e.driverTextAngle = Ref(t.driverTextAngle);
  e.driverEffect = Ref(t.driverEffect);
  e.driverPlacement = Ref(t.driverPlacement);
  e.driverPattern = Ref(t.driverPattern);
  e.driverColor = Ref(t.driverColor);
  e.ssPlacement = Ref(t.ssPlacement);
  e.ssColor = Ref(t.ssColor);
  e.copyProtectOp = Ref(t.copyGuardKind);
  e.cseTextSize = Ref(t.cseTextSize);
  e.cseTextAngle = Ref(t.cseTextAngle);
  e.cseColor = Ref(t.cseColor);
  e.csePlacement = Ref(t.csePlacement);
  e.csePattern = Ref(t.csePattern);
  e.cseEffect = Ref(t.cseEffect);
  return e;
}

}  // namespace

CopyProtectEditTables CopyProtectEditTablesForLoader() {
  CopyProtectEditTables e = OptionTablesForLoader();
  e.cpColorSetting = TextTable("Dlg_CPE_CP_ColorSetting");
  e.ssColorSetting = TextTable("Dlg_CPE_SS_ColorSetting");
  e.cseCpColorSetting = TextTable("Dlg_CSE_CP_ColorSetting");
  return e;
}

void LoadCopyProtectTables(VdfFile* file, const DeviceDescription* desc) {
  // The reset has to come before the loading steps: it puts the keywords back as names, so names
  // from an earlier description cannot remain where this file gives none, and run later it would
  // wipe the loaded ones.
  if (!EnsureBuilt()) Build(Storage());
  // The rebuild also made the date and time format rows anew: their names come back from the file.
  LoadDateTimeFormatNames(file);
  LoadCopyProtectEditLists(file, desc, &DefaultOEMDEV(), OptionTablesForLoader());
  // The colour-setting dialogs' texts the common loader reads into the text tables it is given, named here
  // instead: a dialog text table a print never reads is then built at its first reader, these texts with it.
  if (desc && desc->CopyProtect != kCopyProtectDriver) {
    FillDialogTextTable(file, "Dlg_CPE_CP_ColorSetting", "Dlg_CPE_CP_ColorSetting");
    FillDialogTextTable(file, "Dlg_CPE_SS_ColorSetting", "Dlg_CPE_SS_ColorSetting");
    // So the security kind (2) fills three text tables, another non-driver kind two, and the
    // driver kind (256) or a null description none.
    if (desc->CopyProtect == kCopyProtectSecurity)
      FillDialogTextTable(file, "Dlg_CSE_CP_ColorSetting", "Dlg_CSE_CP_ColorSetting");
  }
  // Reached for a null description as well; desc is not used there, and the lists are registered
  // either way.
  RegisterFeatureLists(desc);
}

void LoadCopyProtectDialogTexts(VdfFile* file, const DeviceDescription* desc) {
  if (!desc) return;
  if (desc->CopyProtect != kCopyProtectDriver) {
    // The texts LoadCopyProtectDialogTables reads, named through FillDialogTextTable: tables waiting to be built
    // (ui_dialog_tables.h) read them at their first reader.
    FillDialogTextTable(file, "Dlg_CopyProtectEdit", "Dlg_CopyProtectEdit");
    // The last argument is the table's own name, the one FindDialogTextTable is given below. The
    // "#2" table thus takes the same texts as the first one.
    FillDialogTextTable(file, "Dlg_CopyProtectEdit", "Dlg_CopyProtectEdit#2");
    FillDialogTextTable(file, "Dlg_CopyProtect2Edit", "Dlg_CopyProtect2Edit");
    return;
  }
  // The driver's copy protection copies the driver table's rows over the edit table first: both built now.
  const DlgTableRef edit = TextTable("Dlg_CopyProtectEdit");
  const DlgTableRef second = TextTable("Dlg_CopyProtectEdit#2");
  const DlgTableRef third = TextTable("Dlg_CopyProtect2Edit");
  const DialogTextTable* driver = FindDialogTextTable("Dlg_CopyProtectDrvEdit");
  // Without a driver table the loader gets null rows and count 0, so the two arguments always
  // agree.
  LoadCopyProtectDialogTables(file, desc, edit, second, third, driver ? driver->rows : nullptr,
                              driver ? driver->count : 0);
}

void LoadDateTimeFormatNames(VdfFile* file) {
  // Tables() builds the rows first if nothing has used them yet, so the names are not written into
  // empty tables.
  LoadOptionDispStrings(file, "DateFormat", Tables().dateFormat);
  LoadOptionDispStrings(file, "TimeFormat", Tables().timeFormat);
}

// ---- Device stamp names ----

void MergeDeviceStampNames(const DevStampList* list, StampOptionRow* table, const StampOptionRow* pristine) {
  // Each merge starts from the pristine rows, not from the last merge, so a slot that is no longer
  // in the list gets its description name back.
  if (!table || !pristine) return;
  // Copies all kCopyProtectListRows rows without looking for the end row, so both arrays must have
  // that many. Keywords, values and slot flags are not touched.
  for (int i = 0; i < kCopyProtectListRows; ++i) {
    std::memcpy(table[i].szDisplayName, pristine[i].szDisplayName, sizeof(table[i].szDisplayName));
    table[i].bRegistered = pristine[i].bRegistered;
  }
  if (!list) return;
  // The count comes from the device and is limited before it indexes entries: -3 becomes 0 and 12
  // becomes 8.
  const int count = list->count < 0 ? 0 : list->count > kDeviceSlots ? kDeviceSlots : list->count;
  for (int e = 0; e < count; ++e) {
    const DevStampEntry& entry = list->entries[e];
    if (!entry.valid || entry.number < 1 || entry.number > kDeviceSlots) continue;
    uint32_t slot = 0;
    // The last row is never examined, since it is the end row even in a full table; a shorter
    // table stops at its first empty keyword.
    for (int r = 0; r + 1 < kCopyProtectListRows && table[r].szKeyword[0]; ++r) {
      // The counter moves on device-slot rows alone, because || skips ++slot for the others. If
      // rows 0-2 are fixed strings and 3-5 device slots, entry number 2 passes slot 1 at row 3 and
      // matches at row 4. When two entries give the same number, the later one wins.
      if (!table[r].bDeviceSlot || ++slot != entry.number) continue;
      // The device's name: at most 42 bytes of the field, terminated here whatever the device sent.
      char name[sizeof(entry.name)] = {};
      std::memcpy(name, entry.name, sizeof(entry.name) - 1);
      WCHAR wide[48] = {};
      // A failed conversion can leave part of the text in the buffer, so the name is emptied. The
      // row still counts as registered, and FillStampComboFrom then leaves it out.
      if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 48) == 0) wide[0] = 0;
      // Index 31 is the 32nd unit, so at most 31 remain. CopyName stops at this zero.
      wide[31] = 0;
      table[r].bRegistered = 1;
      CopyName(table[r].szDisplayName, wide);
      break;
    }
  }
}

void RestorePristineStampNames() {
  MergeDeviceStampNames(nullptr, CopyProtectStringTable(), PristineCopyProtectStrings());
  MergeDeviceStampNames(nullptr, CopySecurityStringTable(), PristineCopySecurityStrings());
}

int RefreshDeviceStampNames(HWND owner, LPCPROPSHEETPAGEW sheet, int verbose) {
  auto list = std::unique_ptr<DevStampList>(new (std::nothrow) DevStampList{});
  if (!list) return 0;
  SheetUiState* state = GetSheetUiState(sheet);
  const auto read = verbose ? ReadDeviceStampNamesVerbose : ReadDeviceStampNames;
  // A sheet without UI state is still read: the reader then gets null for both the connection and
  // the state.
  const int result = read(owner, GetSheetPrinterHandle(sheet), state ? state->pNVXCom : nullptr,
                          GetSheetDevOption(sheet), GetSheetOEMDEV(sheet), state, list.get());
  // Merged whatever the result was: if the reader left the list empty, both tables go back to
  // their pristine names instead of keeping those of an earlier read.
  MergeDeviceStampNames(list.get(), CopyProtectStringTable(), PristineCopyProtectStrings());
  MergeDeviceStampNames(list.get(), CopySecurityStringTable(), PristineCopySecurityStrings());
  return result;
}

// ---- Combos ----

void FillStampComboFrom(HWND dialog, int comboId, const StampOptionRow* table) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo || !table) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const StampOptionRow* row = table; row->szKeyword[0]; ++row) {
    // Room for the star, 47 characters and the terminator, 49 units in all.
    WCHAR text[50] = {};
    if (row->bDeviceSlot && row->bRegistered) {
      if (!row->szDisplayName[0]) continue;
      text[0] = WSTR('*');
      StringCchCopyNW(text + 1, 49, row->szDisplayName, 47);
    } else {
      StringCchCopyNW(text, 48, row->szDisplayName, 47);
    }
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The item data points at the table row itself, so the table must outlive the combo's items.
    // The index comes from CB_ADDSTRING because skipped rows, or a sorting combo, make it differ
    // from the row number. Negative results are errors.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(row));
  }
}

namespace {

template <typename Pred>
void SelectFirst(HWND combo, Pred pred) {
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const auto* row = reinterpret_cast<const StampOptionRow*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    // Item data can be null when none was set and CB_ERR when the query fails; neither may be
    // dereferenced.
    if (row && row != reinterpret_cast<const StampOptionRow*>(CB_ERR) && pred(*row)) {
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      return;
    }
  }
  // No match clears the selection, so a stored value without a row shows as an empty choice and
  // not as the previous one.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

const StampOptionRow* SelectedStampRow(HWND dialog, int comboId) {
  // The cast holds for combos filled from StampOptionRow tables alone; bDeviceSlot would be read
  // wrongly from a plain option row.
  return reinterpret_cast<const StampOptionRow*>(SelectedOptionRow(dialog, comboId));
}

}  // namespace

void FillStampCombo(HWND dialog, LPCPROPSHEETPAGEW) {
  FillStampComboFrom(dialog, kStringCombo, CopyProtectStringTable());
}

void SelectStampCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  HWND combo = GetDlgItem(dialog, kStringCombo);
  const OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!combo || !dev) return;
  // Fixed strings and device slots are numbered separately, so a value alone is ambiguous. The
  // type picks both the field to compare and the kind of row allowed to match.
  if (dev->nStampType == 1)
    SelectFirst(combo, [&](const StampOptionRow& r) { return r.bDeviceSlot && r.nValue == dev->nRecordStamp; });
  else
    SelectFirst(combo, [&](const StampOptionRow& r) { return !r.bDeviceSlot && r.nValue == dev->nFixedStamp; });
}

int ReadStampCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  const StampOptionRow* row = SelectedStampRow(dialog, kStringCombo);
  if (!dev || !row) return 0;
  // Writes just the number that belongs to the chosen kind; the other kind's number keeps its last
  // value. Without a selection nothing is written and the result is 0.
  if (row->bDeviceSlot) {
    dev->nRecordStamp = static_cast<uint8_t>(row->nValue);
    dev->nStampType = 1;
  } else {
    dev->nFixedStamp = static_cast<uint8_t>(row->nValue);
    dev->nStampType = 0;
  }
  return 1;
}

void FillPatternCombo(HWND dialog, LPCPROPSHEETPAGEW) { FillStampComboFrom(dialog, kPatternCombo, Tables().pattern); }

void SelectPatternComboAt(HWND dialog, int comboId, uint8_t value) {
  // The built-in pattern rows are device slots with the values 1-8, so a value such as 0 or 9
  // clears the selection.
  if (HWND combo = GetDlgItem(dialog, comboId))
    SelectFirst(combo, [&](const StampOptionRow& r) { return r.bDeviceSlot && r.nValue == value; });
}

int ReadPatternComboAt(HWND dialog, int comboId, uint8_t* value) {
  const StampOptionRow* row = SelectedStampRow(dialog, comboId);
  if (!row) return 0;
  // A selected row that is not a device slot still returns 1 but leaves the value as it was, so 1
  // means a selection exists, not that something was stored.
  if (row->bDeviceSlot && value) *value = static_cast<uint8_t>(row->nValue);
  return 1;
}

void SelectPatternCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) SelectPatternComboAt(dialog, kPatternCombo, dev->nBackPattern);
}

int ReadPatternCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  return dev ? ReadPatternComboAt(dialog, kPatternCombo, &dev->nBackPattern) : 0;
}

void FillOptionCombo(HWND dialog, int comboId, const void* rows, int itemHeight) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo || !rows) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const auto* p = static_cast<const uint8_t*>(rows);
  for (;;) {
    const auto* head = reinterpret_cast<const OptionItemHead*>(p);
    // The size check also guards the loop: a row with nSize 0 would never advance, and one smaller
    // than OptionItem would have its name read beyond its end.
    if (!head->szKeyword[0] || head->nSize < static_cast<int32_t>(sizeof(OptionItem))) break;
    // The rows come untyped, so the name is taken at OptionItem's offset. A larger row type has to
    // keep szDisplayName at that place.
    const auto* name = reinterpret_cast<const WCHAR*>(p + offsetof(OptionItem, szDisplayName));
    WCHAR text[48] = {};
    StringCchCopyNW(text, 48, name, 47);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(head));
    p += head->nSize;
  }
  // Index 0 sets the height of the list items; the selection field, index -1, keeps its own.
  if (itemHeight > 0) SendMessageW(combo, CB_SETITEMHEIGHT, 0, itemHeight);
}

void SelectOptionCombo(HWND dialog, int comboId, int32_t value) {
  // Plain OptionItem rows are read through StampOptionRow here. That works because nValue alone is
  // used, and it must stay at the same offset in both types.
  if (HWND combo = GetDlgItem(dialog, comboId))
    SelectFirst(combo, [&](const StampOptionRow& r) { return r.nValue == value; });
}

void FillCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW) {
  FillOptionCombo(dialog, kCopyGuardCombo, Tables().copyGuardKind, 32);
}

void SelectCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  if (const OEMDEV* dev = GetSheetOEMDEV(sheet)) SelectOptionCombo(dialog, kCopyGuardCombo, dev->nCSE_CopyProtectOp);
}

int ReadCopyGuardKindCombo(HWND dialog, LPCPROPSHEETPAGEW sheet) {
  // A dialog without this combo has nothing to read and counts as success; a combo without a
  // selection returns 0.
  if (!GetDlgItem(dialog, kCopyGuardCombo)) return 1;
  const OptionItemHead* row = SelectedOptionRow(dialog, kCopyGuardCombo);
  OEMDEV* dev = GetSheetOEMDEV(sheet);
  if (!row || !dev) return 0;
  dev->nCSE_CopyProtectOp = static_cast<uint8_t>(row->nValue);
  return 1;
}

void DrawCopyGuardKindItem(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  // An itemID of -1 means there is no item to draw, as in an empty combo, so itemData is not read
  // and just the focus rectangle is drawn.
  const bool focusOnly = static_cast<int>(item->itemID) == -1;
  if (!focusOnly && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    const auto* row = reinterpret_cast<const OptionItem*>(item->itemData);
    int cell = 0;
    // Cells 0-3 are the normal pictures and 4-7 the marked ones: value 3 gives cell 2, or 6 with
    // nDisabledMark set. A missing row or a value outside 1-4 falls back to cell 0.
    if (row && row->nValue >= 1 && row->nValue <= 4) cell = row->nValue - 1 + (row->nDisabledMark ? 4 : 0);
    DrawBitmapStripItem(item, 11142, 11143, cell, row ? row->szDisplayName : WSTR(""));
  }
  // The second condition is for a full repaint, which starts with a new background: an item that
  // has the focus needs its rectangle drawn again.
  if (focusOnly || (item->itemAction & ODA_FOCUS) || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

void DecryptCopyPasswordText(HANDLE printer, const char* stored, int16_t storedLength, WCHAR* output) {
  if (!output) return;
  constexpr size_t kArea = 73;
  char clear[kArea + 1] = {};
  const int n = stored ? DecryptPasswordFromArea(printer, stored, kArea, storedLength, clear, sizeof(clear)) : -1;
  // All 73 units are written even on failure, so the output must have that room. A null stored
  // pointer or a failed decryption (n not above 0) leaves it empty.
  std::memset(output, 0, kArea * sizeof(WCHAR));
  // With an explicit length the conversion adds no terminator. The limit of 72 units keeps the
  // last one zero, so the text is always terminated.
  if (n > 0) MultiByteToWideChar(1252, 0, clear, n, output, static_cast<int>(kArea - 1));
  // An ordinary memset before the return could be optimised away, leaving the password on the
  // stack. The copy in output remains for the caller to clear.
  SecureZeroMemory(clear, sizeof(clear));
}

const OptionItem* FindDateFormatRow(uint16_t value) {
  for (const OptionItem& r : Tables().dateFormat)
    if (r.szKeyword[0] && r.nValue == value) return &r;
  return nullptr;
}

const OptionItem* FindTimeFormatRow(uint16_t value) {
  // The loop also visits the end row, whose value is 0. Without the keyword check, a value of 0,
  // which no time format has, would find that row.
  for (const OptionItem& r : Tables().timeFormat)
    if (r.szKeyword[0] && r.nValue == value) return &r;
  return nullptr;
}

void FormatDateTimeSample(const OptionItem* date, const OptionItem* time, WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  out[0] = 0;
  auto inner = [](const OptionItem* row, WCHAR* to, size_t room) {
    size_t len = 0;
    while (len < 47 && row->szDisplayName[len]) ++len;
    // Below two characters there is nothing between the ends, and len - 2 would wrap round to a
    // huge count. A name of 4 characters gives the 2 from index 1 on.
    if (len < 2) return;
    StringCchCopyNW(to, room, row->szDisplayName + 1, len - 2);
  };
  // Without a date row the text stays empty, even when a time row is given.
  if (!date) return;
  inner(date, out, cch);
  if (!time) return;
  size_t used = 0;
  while (used < cch && out[used]) ++used;
  // The blank and a terminator must both fit. With cch 10, a date of 9 characters ends here, while
  // one of 8 gets the blank at index 8 and the zero at 9, with room for no time characters.
  if (used + 1 >= cch) return;
  out[used] = WSTR(' ');
  out[used + 1] = 0;
  inner(time, out + used + 1, cch - used - 1);
}
