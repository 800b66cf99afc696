// The user-interface library's start-up loader over TRAXQELD.VDF, and the version texts of the command and
// driver files.
#include "description_loading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "auth_server_dialog.h"
#include "color_detail_tables.h"
#include "common_messages.h"
#include "company_name.h"
#include "copy_protect_tables.h"
#include "desc_lists.h"
#include "easyset_records.h"
#include "edit_fields.h"
#include "feature_table.h"
#include "header_footer_choices.h"
#include "layout_lists.h"
#include "oemdev_builder.h"
#include "packed_texts.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "sheet_defaults.h"
#include "sprinst_messages.h"
#include "stamp_layout_tables.h"
#include "static_option_tables.h"
#include "texts_read_later.h"
#include "ui_dialog_tables.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

struct LoadContext {
  VdfFile* file = nullptr;
  DeviceDescription* desc = nullptr;
  char paperKeyword[128] = {};
};

namespace {

const WCHAR kBuiltInDriverVersion[] = WSTR("1.2.6");
const WCHAR kJapaneseFontFace[] = WSTR("ＭＳ Ｐゴシック");
const WCHAR kWesternFontFace[] = WSTR("Arial");
constexpr int32_t kJapanCountry = 17;

UiVersionTexts g_versions{};
OutsideToolSettings g_outside{};
WCHAR g_perPageFontFace[32] = {};
int32_t g_perPageTabSettings[kPerPageTabSettings] = {};
MediaTypeLists* g_mediaLists = nullptr;
// The media-type lists of a load are built at their first reader (the device-option acquisition and the paper
// pages), from the file the load read (held in memory, so that any thread may read it without moving a file
// position) and the description as the load left it.
VdfFile* g_mediaListsFile = nullptr;  // the file the lists wait for, null when none waits
std::mutex g_mediaListsLock;
std::atomic<bool> g_mediaListsWait{false};

void BuildWaitingMediaLists() {
  std::lock_guard<std::mutex> lock(g_mediaListsLock);
  if (!g_mediaListsWait.load(std::memory_order_relaxed)) return;
  g_mediaLists = BuildMediaTypeLists(g_mediaListsFile);
  g_mediaListsFile = nullptr;
  g_mediaListsWait.store(false, std::memory_order_release);
}

// Frees the lists (built or waiting).
void FreeMediaLists() {
  std::lock_guard<std::mutex> lock(g_mediaListsLock);
  if (g_mediaLists) FreeMediaTypeLists(g_mediaLists);
  g_mediaLists = nullptr;
  g_mediaListsFile = nullptr;
  g_mediaListsWait.store(false, std::memory_order_release);
}

// Builds the lists waiting for that file now, before it is closed.
void MediaListsLetGoOf(const VdfFile* file) {
  if (g_mediaListsWait.load(std::memory_order_acquire) && g_mediaListsFile == file) BuildWaitingMediaLists();
}
// The authentication messages of a load are read at their first reader (the authentication dialogs; a print
// shows none), from the file the load read (held in memory), onto the texts as the last load left them: what
// reading them as the load ran gives. The readers live in the common library, which asks through the hook named
// by SetAuthMessagesWaiting.
void ReadAuthMessages(VdfFile* file) { LoadAuthMessageTable(file); }
TextsReadLater<ReadAuthMessages> g_authMessagesLater;

void ReadWaitingAuthMessages() { g_authMessagesLater.BeforeReading(); }

// Forgets the messages waiting (the texts read before stay until freed).
void DropWaitingAuthMessages() {
  g_authMessagesLater.Forget([] { SetAuthMessagesWaiting(nullptr); });
}

bool AuthMessagesWaitFor(const VdfFile* file) { return g_authMessagesLater.WaitsFor(file); }

// Reads the messages waiting for that file now, before it is closed.
void AuthMessagesLetGoOf(const VdfFile* file) { g_authMessagesLater.LetGoOf(file); }

void LoadAuthMessagesLater(VdfFile* file) {
  g_authMessagesLater.Later(file);
  SetAuthMessagesWaiting(&ReadWaitingAuthMessages);
}

bool g_ownsDescription = false;
// The description file of the last load, kept open while tables built at their first reader (dialog texts,
// message pools, settings-transfer texts, tab tooltips, edit-field definitions) still wait to read it: they read
// the bytes the load saw, even after the file is replaced.
VdfFile* g_keptFile = nullptr;

bool MediaListsWaitFor(const VdfFile* file) { return file && g_mediaListsFile == file; }

// Everything that may wait to read the load's file at its first reader: whether it waits for a file, and what
// builds it now, before that file is closed (none for the dialog text tables, which a new load resets). The load
// keeps its file open while any of them waits for it.
struct FileWaiter {
  bool (*waitsFor)(const VdfFile* file);
  void (*letGoOf)(const VdfFile* file);
};
constexpr FileWaiter kFileWaiters[] = {
    {MediaListsWaitFor, MediaListsLetGoOf},
    {AuthMessagesWaitFor, AuthMessagesLetGoOf},
    {DialogTextsNeedFile, nullptr},
    {MessagePoolsWaitFor, MessagePoolsLetGoOf},
    {SprinstMessagesWaitFor, SprinstMessagesLetGoOf},
    {TabTooltipTextsWaitFor, TabTooltipTextsLetGoOf},
    {StampLayoutNamesWaitFor, StampLayoutNamesLetGoOf},
    {HeaderFooterNamesWaitFor, HeaderFooterNamesLetGoOf},
    {EditFieldDefsWaitFor, EditFieldDefsLetGoOf},
};

bool AnythingWaitsFor(const VdfFile* file) {
  for (const FileWaiter& w : kFileWaiters)
    if (w.waitsFor(file)) return true;
  return false;
}

// Closes the kept file once no table waits for it any longer (what still waits reads now what it would have read
// from it later).
void ReleaseKeptFile() {
  if (!g_keptFile) return;
  for (const FileWaiter& w : kFileWaiters)
    if (w.letGoOf) w.letGoOf(g_keptFile);
  CloseVdfFile(g_keptFile);
  g_keptFile = nullptr;
}

RangeLimitPair g_ranges[] = {
    {"BindShift_Front", 0, 0, 0},    {"BindShift_Back", 0, 0, 0},     {"ImgShiftPrn_FrontH", 0, 0, 0},
    {"ImgShiftPrn_FrontV", 0, 0, 0}, {"ImgShiftPrn_BackH", 0, 0, 0},  {"ImgShiftPrn_BackV", 0, 0, 0},
    {"ImgShiftMFP_FrontH", 0, 0, 0}, {"ImgShiftMFP_FrontV", 0, 0, 0}, {"ImgShiftMFP_FrontI", 0, 0, 0},
    {"ImgShiftMFP_FrontO", 0, 0, 0}, {"ImgShiftMFP_BackH", 0, 0, 0},  {"ImgShiftMFP_BackV", 0, 0, 0},
    {"ImgShiftMFP_BackI", 0, 0, 0},  {"ImgShiftMFP_BackO", 0, 0, 0},  {"DivideFinish", 0, 0, 0},
    {"TABImageShift", 0, 0, 0},      {"PBSpinWidth", 0, 0, 0},        {"TABImageShiftValue", 0, 0, 0},
    {"PIFInsertPage", 0, 0, 0},      {"PIBInsertPage", 0, 0, 0},
};

void EnsureValues();

RangeLimitPair* RangeSlot(const char* section) {
  EnsureValues();
  for (RangeLimitPair& r : g_ranges)
    if (VdfNameEquals(r.section, section)) return &r;
  return nullptr;
}

void ResetValues() {
  std::memset(&g_versions, 0, sizeof(g_versions));
  StringCchCopyW(g_versions.driver, kVersionTextUnits, kBuiltInDriverVersion);
  std::memset(&g_outside, 0, sizeof(g_outside));
  g_outside.webShopSwitch = 1;
  StringCchCopyW(g_perPageFontFace, 32, kJapaneseFontFace);
  std::memset(g_perPageTabSettings, 0, sizeof(g_perPageTabSettings));
  for (RangeLimitPair& r : g_ranges) r.minimum = r.maximum = r.bRead = 0;
}

// The built-in values are put in place before the first reader or writer of any of them (every one calls this
// first), not when the image starts: a program that links this code and never reads them (the host tool) writes
// none of their pages.
void EnsureValues() {
  static const bool set = (ResetValues(), true);
  (void)set;
}

// ---- Option tables by name ----

struct OptionTarget {
  void* rows = nullptr;
  int rowSize = 0;
  size_t count = 0;
};

// Rows of a table whose rows carry their own size, up to and including the end row (empty keyword).
size_t CountSizedRows(const void* table, int rowSize) {
  if (!table || rowSize < static_cast<int>(sizeof(OptionItemHead))) return 0;
  const auto* p = static_cast<const uint8_t*>(table);
  size_t n = 0;
  constexpr size_t kMostRows = 4096;
  while (n < kMostRows && reinterpret_cast<const OptionItemHead*>(p + n * rowSize)->szKeyword[0]) ++n;
  return n + 1;
}

OptionTarget DescriptionList(const DeviceDescription* desc, const char* section) {
  OptionTarget t;
  if (!desc) return t;
  if (VdfNameEquals(section, "HolePunch")) t.rows = desc->HolePunchList;
  if (VdfNameEquals(section, "Folding")) t.rows = desc->FoldingList;
  if (VdfNameEquals(section, "Combination")) t.rows = desc->CombinationList;
  if (VdfNameEquals(section, "OutputOrder")) t.rows = desc->OutputOrderList;
  return t;
}

bool IsDescriptionList(const char* section) {
  return VdfNameEquals(section, "HolePunch") || VdfNameEquals(section, "Folding") ||
         VdfNameEquals(section, "Combination") || VdfNameEquals(section, "OutputOrder");
}

// The table an N or O step fills: a list of the device description, else the built-in option table of
// that feature. The row size is the rows' own unless the step names one.
// The mode table a cover section names (FrontCover and its second table, BackCover, SeparatePage); null
// for other sections.
const char* CoverModeTable(const char* table) {
  static const char* const kPairs[][2] = {{"FrontCover", "FrontCover_op"},
                                          {"FrontCover#2", "FrontCover_op"},
                                          {"BackCover", "BackCover_op"},
                                          {"BackCover#2", "BackCover_op"},
                                          {"SeparatePage", "SeparatePage_op"}};
  for (const auto& pair : kPairs)
    if (std::strcmp(pair[0], table) == 0) return pair[1];
  return nullptr;
}

// The tables looked for before the larger Stamp/Composition layouts' lists.
void* FindListBeforeStampLayouts(const char* table) {
  // The Layout page's own lists first: BorderLine names the border kinds, not the feature's off/on rows.
  void* rows = FindLayoutOptionList(table);
  // The colour detail panes' own tables (several have no feature entry of their own).
  if (!rows) rows = FindColorAdjustOptionList(table);
  // The cover sections name the Cover Page's mode rows, not the covers' off/on rows.
  if (!rows) rows = FindStaticOptionTable(CoverModeTable(table));
  if (!rows) rows = FindStaticOptionTable(table);
  return rows;
}

bool FindOptionTarget(const LoadContext& ctx, const LoadStep& step, OptionTarget* out) {
  OptionTarget t;
  if (IsDescriptionList(step.table)) {
    t = DescriptionList(ctx.desc, step.table);
    if (!t.rows) return false;  // the description has no such list: nothing to name
  } else {
    t.rows = FindListBeforeStampLayouts(step.table);
    // The larger Stamp/Composition layouts' tables (built only for one of their names) and the header/footer
    // choices.
    if (!t.rows && IsStampLayoutOptionList(step.table)) t.rows = FindStampLayoutOptionList(step.table);
    if (!t.rows && std::strcmp(step.table, "HFE_SelectDevSetting") == 0) t.rows = HeaderFooterChoicesLoadTable();
    // The authentication dialogs' own rows: the servers and the blank entry of the middle server's lists.
    if (!t.rows) t.rows = FindAuthOptionList(step.table);
    if (!t.rows) return false;
  }
  const int own = static_cast<const OptionItemHead*>(t.rows)->nSize;
  t.rowSize = step.rowSize ? step.rowSize : own;
  if (t.rowSize < static_cast<int>(sizeof(OptionItemHead)) || OptionRowNameUnits(t.rowSize) == 0) return false;
  t.count = CountSizedRows(t.rows, t.rowSize);
  if (step.flags & kFromSecondRow) {
    if (t.count < 2) return false;
    t.rows = static_cast<uint8_t*>(t.rows) + t.rowSize;
    t.count -= 1;
  }
  *out = t;
  return true;
}

// ---- Special readers (S steps) and loader calls (F steps) ----

void ApplyLabels(const char* table) {
  if (const DialogTextTable* t = FindDialogTextTable(table)) ApplyDialogLabels(t->name, t->rows, t->count);
}

// The labels the loader takes back from dialog text tables are taken at their first reader (GetDescLabels), not
// while the loader runs: a print reads none of them, and their tables then wait to be built too. The tables are
// the load's (they are filled by no step after the one taking their labels), and taking the labels looks each
// up first, which builds the waiting tables while the labels are the built-in ones, as the reset built them:
// the reader finds what taking them at once gave. A new load or the detach drops the labels still waiting.
constexpr size_t kMostWaitingLabelTables = 16;
std::mutex g_labelsLock;
const char* g_waitingLabelTables[kMostWaitingLabelTables] = {};  // names of static storage, in the loader's order
size_t g_waitingLabelTableCount = 0;

void TakeWaitingLabels() {
  std::lock_guard<std::mutex> lock(g_labelsLock);
  for (size_t i = 0; i < g_waitingLabelTableCount; ++i) ApplyLabels(g_waitingLabelTables[i]);
  g_waitingLabelTableCount = 0;
  SetDescLabelsWaiting(nullptr);
}

void DropWaitingLabels() {
  std::lock_guard<std::mutex> lock(g_labelsLock);
  g_waitingLabelTableCount = 0;
  SetDescLabelsWaiting(nullptr);
}

void ApplyLabelsLater(const char* table) {
  {
    std::lock_guard<std::mutex> lock(g_labelsLock);
    if (g_waitingLabelTableCount < kMostWaitingLabelTables) {
      g_waitingLabelTables[g_waitingLabelTableCount++] = table;
      SetDescLabelsWaiting(&TakeWaitingLabels);
      return;
    }
  }
  TakeWaitingLabels();
  ApplyLabels(table);
}

void BuildDescription(LoadContext& ctx) {
  ctx.desc = AcquireDeviceDescription(ctx.file);
  if (ctx.desc) {
    SetLibraryDeviceDescription(ctx.desc);
    g_ownsDescription = true;
  }
}
void Versions(LoadContext& ctx) { LoadVersionSection(ctx.file); }
void EditFields(LoadContext& ctx) { LoadEditFieldDefsLater(ctx.file); }
void CountryPaper(LoadContext& ctx) {
  GetDefaultPaperKeyword(ctx.desc, ctx.file, ctx.paperKeyword, sizeof(ctx.paperKeyword));
}
void DefaultRecords(LoadContext& ctx) {
  BuildDefaultOEMDEV(ctx.file, ctx.desc, ctx.paperKeyword);
  // The media defaults and the device-option list are built together.
  BuildDefaultDevOption(ctx.file, ctx.desc, ctx.paperKeyword);
}
void BindingEdge(LoadContext&) { SelectBindingEdgeRow(&DefaultOEMDEV()); }
void StaplePunch(LoadContext& ctx) { ApplyStaplePunchPositions(ctx.desc); }
// The names of the built-in default preset and of an untitled one, from Property_0's rows.
void PresetNames(LoadContext&) {
  const DialogTextTable* t = FindDialogTextTable("Property_0");
  if (!t) return;
  for (size_t i = 0; i < t->count; ++i) {
    const DlgDispStringRow& row = t->rows[i];
    if (row.nCtrlId[0] == 0 && row.szKeyword[0] == '\0') break;
    if (row.szText[0] == 0) continue;
    if (std::strcmp(row.szKeyword, "EasySetDefaults") == 0) SetEasySetDisplayName(EasySetDefaultName(), row.szText);
    if (std::strcmp(row.szKeyword, "EasySetUntitled") == 0) SetEasySetDisplayName(EasySetUntitledName(), row.szText);
  }
}
void NupNames(LoadContext& ctx) { LoadNupNames(ctx.file); }
void NupStyleNames(LoadContext& ctx) { LoadNupStyleNames(ctx.file); }
void BindingEdgeNames(LoadContext& ctx) { LoadBindingEdgeNames(ctx.file); }
void PerPageLabels(LoadContext&) { ApplyLabelsLater("Dlg_PerPageSetting"); }
void PerPageTypes(LoadContext& ctx) { ApplyPerPagePrintTypeLists(ctx.desc); }
void TabPaperLabels(LoadContext&) { ApplyLabelsLater("Dlg_TabPaperSettings"); }
void OverlayFormLabels(LoadContext& ctx) {
  ApplyLabelsLater("Dlg_CreateOvlForm");
  ApplyLabelsLater("Dlg_ImportOvlForm");
  ApplyLabelsLater("Dlg_ManageOvlForm");
  ApplyLabelsLater("Dlg_OverlayInfo");
  LoadOverlayNoneName(ctx.file);
}
void DescListStep(LoadContext& ctx, const char* section) { LoadDescList(ctx.file, section); }
void PreviewPageNum(LoadContext& ctx) { LoadPreviewPageNumText(ctx.file); }
void WatermarkFonts(LoadContext& ctx) { LoadWatermarkFonts(ctx.file); }
// The description's watermarks, and the template a new watermark starts from: grey on a monochrome model, its
// background, first-page and multi-stamp flags those of the default settings' watermark.
void Watermarks(LoadContext& ctx) {
  const WmkInfo deflt = DefaultOEMDEV().WmkInfo;
  LoadBuiltinWatermarks(ctx.file, ctx.desc, deflt);
}
void ProfileLabels(LoadContext&) { ApplyLabelsLater("Dlg_ManageProfile"); }
void FontLabel(LoadContext&) { ApplyLabelsLater("Dlg_FontSetting"); }
void PureBlack(LoadContext& ctx) { LoadPureBlackNames(ctx.file); }
void VersionLabels(LoadContext& ctx) {
  ApplyLabelsLater("Dlg_VersionInfo");
  LoadVersionTabTexts(ctx.file);
}
// The blank-ratio rows of the Other page take the names of the description's options of the same keyword.
void BlankRatioNames(LoadContext& ctx) { LoadOptionRecordNames(ctx.file, "ChkBlankRatio_op"); }
void DeviceOptions(LoadContext&) {}  // built with the media defaults (step 6)
void Pools(LoadContext& ctx) { LoadAllMessageStrPoolsLater(ctx.file); }
void OutsideTools(LoadContext& ctx) { LoadOutsideToolSettings(ctx.file); }
void DestinationProfiles(LoadContext& ctx) {
  LoadDestinationProfileNames(ctx.file, kDestText);
  LoadDestinationProfileNames(ctx.file, kDestImage);
  LoadDestinationProfileNames(ctx.file, kDestGraphics);
}
void LateTables(LoadContext& ctx) {
  LoadTabTooltipTextsLater(ctx.file);       // read at their first reader (the sheet's tabs)
  LoadSprinstErrorMessagesLater(ctx.file);  // read at their first reader (the settings-transfer exports)
  LoadUiEncryptionSettings(ctx.file);
  // A second load replaces the lists of the first (its readers ask for them at each use).
  FreeMediaLists();
  if (ctx.file->pBuffer) {
    std::lock_guard<std::mutex> lock(g_mediaListsLock);
    g_mediaListsFile = ctx.file;
    g_mediaListsWait.store(true, std::memory_order_release);
  } else {
    g_mediaLists = BuildMediaTypeLists(ctx.file);
  }
  LoadAuthMessagesLater(ctx.file);  // read at their first reader (the authentication dialogs)
}
void DefaultPaper(LoadContext& ctx) {
  // The country default paper is applied while the file is still open: it is the same file the loader
  // read, so it is not opened a second time.
  ApplyCountryDefaultPaper(ctx.desc, ctx.file);
}
void PerPageDefaults(LoadContext& ctx) { SetPerPageDefaults(ctx.desc, GetDefaultPaperId()); }
void CopyProtectTexts(LoadContext& ctx) { LoadCopyProtectDialogTexts(ctx.file, ctx.desc); }
void CopyProtectLists(LoadContext& ctx) { LoadCopyProtectTables(ctx.file, ctx.desc); }
void DateTimeFormats(LoadContext& ctx) { LoadDateTimeFormatNames(ctx.file); }

#define STEP_T(n, s) \
  { n, LoadStepKind::kDialog, s, s, 0, 0, nullptr }
#define STEP_T2(n, s, t) \
  { n, LoadStepKind::kDialog, s, t, 0, 0, nullptr }
#define STEP_TF(n, s, t, f) \
  { n, LoadStepKind::kDialog, s, t, 0, f, nullptr }
#define STEP_N(n, s) \
  { n, LoadStepKind::kNames, s, s, 0, 0, nullptr }
#define STEP_N2(n, s, t) \
  { n, LoadStepKind::kNames, s, t, 0, 0, nullptr }
#define STEP_NX(n, s, size, f) \
  { n, LoadStepKind::kNames, s, s, size, f, nullptr }
#define STEP_O(n, s) \
  { n, LoadStepKind::kReorder, s, s, 0, 0, nullptr }
#define STEP_R(n, s) \
  { n, LoadStepKind::kRange, s, s, 0, 0, nullptr }
#define STEP_R10(n, s) \
  { n, LoadStepKind::kRange, s, s, 0, kTimesTen, nullptr }
#define STEP_S(n, s, fn) \
  { n, LoadStepKind::kSpecial, s, "", 0, 0, fn }
#define STEP_SF(n, s, f, fn) \
  { n, LoadStepKind::kSpecial, s, "", 0, f, fn }
#define STEP_F(n, what, fn) \
  { n, LoadStepKind::kCall, what, "", 0, 0, fn }
#define DESC_LIST(name) [](LoadContext& c) { DescListStep(c, name); }

// Steps 1 (open the file) and 25 (close it) are the loader's own frame around this table. The table as written
// here is only read while the program is built: the loader reads kSteps below.
constexpr LoadStep kStepSource[] = {
    STEP_F(2, "device description", BuildDescription),
    STEP_F(3, "Version", Versions),
    STEP_F(4, "edit-field definitions", EditFields),
    STEP_F(5, "country paper keyword", CountryPaper),
    STEP_F(6, "default OEMDEV, media defaults and device options", DefaultRecords),
    STEP_F(7, "binding-edge row", BindingEdge),
    STEP_S(8, "staple and punch positions", StaplePunch),
    // Presets and My Tab.
    STEP_T(9, "Property_0"),
    STEP_S(9, "preset names", PresetNames),
    STEP_T(9, "Dlg_SaveEasySet"),
    STEP_T(9, "Dlg_SaveEasySet2"),
    STEP_T(9, "Dlg_EditEasySet"),
    STEP_T(9, "Dlg_EasySetOpt"),
    STEP_T(9, "Dlg_ImportEasySet"),
    STEP_T(9, "Dlg_ExportEasySet"),
    STEP_T(9, "Property_MT1"),
    STEP_T(9, "Dlg_MyTab_Setting"),
    STEP_T(9, "PgBar_MyTab_Waiting"),
    STEP_T(9, "MyTab_Right_Menu"),
    STEP_T(9, "Dlg_MyTab_Management"),
    // Basics page and authentication.
    STEP_T(10, "Property_1"),
    STEP_T(10, "Dlg_UserPaper"),
    STEP_T(10, "Dlg_MediaTypeAuto"),
    STEP_T(10, "Dlg_MediaType"),
    STEP_T(10, "Dlg_UserSetting"),
    STEP_T(10, "Dlg_AuthenticationSetting"),
    STEP_T(10, "Dlg_AuthenticationSVSetting"),
    STEP_T(10, "Dlg_InterimAuthenticSetting"),
    STEP_T2(10, "Dlg_InterimAuthenticSetting", "Dlg_InterimAuthenticSetting#2"),
    STEP_NX(10, "ServerSetting", 145, kFromSecondRow),
    STEP_N(10, "InterimSSC"),
    // Layout page.
    STEP_T(11, "Property_2"),
    STEP_T(11, "Dlg_SetNupStyle"),
    STEP_T2(11, "Property_2", "Dlg_SetNupStyle"),
    STEP_T(11, "Dlg_SetBookletStyle"),
    STEP_T(11, "Dlg_SetBindShift"),
    STEP_T(11, "Dlg_SetImgShiftPrn"),
    STEP_T(11, "Dlg_PrintPosition"),
    STEP_S(11, "Nup", NupNames),
    STEP_S(11, "NupStyle", NupStyleNames),
    STEP_S(11, "BindingEdge_PRN_Portrait, BindingEdge_PRN_Landscape", BindingEdgeNames),
    STEP_N(11, "BindingEdge_MFP"),
    STEP_N(11, "BorderLine"),
    STEP_N(11, "BookletBinding_Port"),
    STEP_N(11, "BookletBinding_Land"),
    // Shift limits.
    STEP_R(12, "BindShift_Front"),
    STEP_R(12, "BindShift_Back"),
    STEP_R10(12, "ImgShiftPrn_FrontH"),
    STEP_R10(12, "ImgShiftPrn_FrontV"),
    STEP_R10(12, "ImgShiftPrn_BackH"),
    STEP_R10(12, "ImgShiftPrn_BackV"),
    STEP_R10(12, "ImgShiftMFP_FrontH"),
    STEP_R10(12, "ImgShiftMFP_FrontV"),
    STEP_R10(12, "ImgShiftMFP_FrontI"),
    STEP_R10(12, "ImgShiftMFP_FrontO"),
    STEP_R10(12, "ImgShiftMFP_BackH"),
    STEP_R10(12, "ImgShiftMFP_BackV"),
    STEP_R10(12, "ImgShiftMFP_BackI"),
    STEP_R10(12, "ImgShiftMFP_BackO"),
    // Finishing.
    STEP_T(13, "Property_12"),
    STEP_N(13, "HolePunch"),
    STEP_N(13, "Folding"),
    STEP_N(13, "Combination"),
    STEP_N(13, "OutputOrder"),
    STEP_R(13, "DivideFinish"),
    STEP_R(13, "TABImageShift"),
    STEP_T(13, "Dlg_PerfectBinding"),
    STEP_N(13, "PBCoverMode"),
    STEP_N(13, "PBCoverTray"),
    STEP_R(13, "PBSpinWidth"),
    STEP_T(13, "Dlg_TABImageShift"),
    STEP_R(13, "TABImageShiftValue"),
    // Covers.
    STEP_T(14, "Property_3"),
    STEP_N(14, "FrontCover"),
    STEP_N2(14, "FrontCover", "FrontCover#2"),
    STEP_N(14, "BackCover"),
    STEP_N2(14, "BackCover", "BackCover#2"),
    STEP_R(14, "PIFInsertPage"),
    STEP_R(14, "PIBInsertPage"),
    STEP_N(14, "SeparatePage"),
    // Per-page setting.
    STEP_T(15, "Dlg_PerPageSetting"),
    STEP_S(15, "Dlg_PerPageSetting list texts", PerPageLabels),
    STEP_N(15, "PerPageSetting"),
    STEP_S(15, "per-page print types", PerPageTypes),
    STEP_N(15, "PerPageListStapleEnd"),
    STEP_N(15, "PerPageListHolePunch"),
    STEP_N(15, "PerPageListTabPaper"),
    STEP_T(15, "Dlg_PerPageEditListName"),
    STEP_T(15, "Dlg_PerPagePunch"),
    STEP_T(15, "Dlg_PerPageStaple"),
    STEP_T(15, "Dlg_TabPaperSettings"),
    STEP_S(15, "Dlg_TabPaperSettings texts", TabPaperLabels),
    STEP_N(15, "TabPaperNumofTab"),
    STEP_T(15, "Dlg_TabTextDetails"),
    STEP_N(15, "PerPageTabPosition"),
    STEP_N(15, "TabTextOrientation"),
    STEP_N(15, "TabTextPositionV"),
    STEP_N(15, "TabTextPositionH"),
    STEP_N(15, "TabTextFontStyle"),
    // Overlay page.
    STEP_T(16, "Property_4"),
    STEP_T2(16, "Property_4", "Property_4#2"),
    STEP_T(16, "Dlg_HeaderFooter"),
    STEP_T2(16, "Dlg_HeaderFooter", "Dlg_HeaderFooter#2"),
    STEP_T(16, "Dlg_HeaderFooterEdit"),
    STEP_NX(16, "HFE_SelectDevSetting", 145, kFromSecondRow),
    STEP_S(16, "HFE_SelectDevSetting master copy", [](LoadContext&) { TakeHeaderFooterChoicesMaster(); }),
    STEP_N(16, "HFE_PagetoPrint"),
    STEP_N(16, "HFE_TextColor"),
    STEP_N(16, "HFE_HeaderPosition"),
    STEP_N(16, "HFE_FooterPosition"),
    STEP_T(16, "Dlg_NumberingEdit"),
    STEP_S(16, "copy-protect dialog tables", CopyProtectTexts),
    STEP_S(16, "overlay-form texts", OverlayFormLabels),
    STEP_N(16, "Ovl_Pages"),
    STEP_N(16, "Ovl_Placement"),
    STEP_S(16, "Overlay_Switch", DESC_LIST("Overlay_Switch")),
    STEP_T(16, "Dlg_DevOverlayInfo"),
    STEP_N(16, "DevOvlSurfaceSelName"),
    STEP_N2(16, "DevOvlSurfaceSelName", "DevOvlSurfaceSelName#2"),
    STEP_N(16, "DevOvlSurfaceSelColor"),
    STEP_N(16, "DevOvlSurfaceSelPlacement"),
    STEP_N(16, "DevOvlBackSelColor"),
    STEP_N(16, "DevOvlBackSelPlacement"),
    STEP_N(16, "DevOvlPages"),
    STEP_T(16, "Dlg_DevOvlDevFile"),
    STEP_T(16, "Dlg_Watermark"),
    STEP_S(16, "WM_Font", WatermarkFonts),
    STEP_N(16, "WM_Style"),
    STEP_N(16, "WM_Color"),
    STEP_N(16, "WM_Box"),
    STEP_S(16, "Watermark", Watermarks),
    STEP_N(16, "HF_Type"),
    STEP_N(16, "HF_PagetoPrint"),
    STEP_N(16, "HF_Color"),
    STEP_N(16, "HF_DatePagetoPrint"),
    STEP_N(16, "HF_PrintPage"),
    STEP_N(16, "NME_Type"),
    STEP_N(16, "NME_PagetoPrint"),
    STEP_N(16, "NME_Color"),
    STEP_N(16, "CP_FixedStamp"),
    STEP_N(16, "CP_RecordStamp"),
    STEP_N(16, "CP_Date"),
    STEP_N(16, "CP_Time"),
    STEP_N(16, "CP_Color"),
    STEP_N(16, "CP_Pattern"),
    STEP_N(16, "CP_PatternSize"),
    STEP_N(16, "CP_PatternOverWrite"),
    STEP_N(16, "CP_Angle"),
    STEP_T(16, "Dlg_DateTimeFormat"),
    STEP_S(16, "DateFormat, TimeFormat", DateTimeFormats),
    STEP_TF(16, "Dlg_DateTimePageEdit", "Dlg_DateTimePageEdit", kIfDateTimeType1),
    STEP_TF(16, "Dlg_DateTimePageEdit", "Dlg_DateTimePageEdit#2", kIfDateTimeOther),
    STEP_N(16, "DPE_DateTimePagetoPrint"),
    STEP_N(16, "DPE_DateTimeColor"),
    STEP_N(16, "DPE_DateTimePosition"),
    {16, LoadStepKind::kNames, "DPE_PageNumPrintCover", "DPE_PageNumPrintCover", 0, kIfDateTimeType1, nullptr},
    {16, LoadStepKind::kNames, "DPE_PageNumSkipPages", "DPE_PageNumSkipPages", 0, kIfDateTimeOther, nullptr},
    STEP_N(16, "DPE_PageNumColor"),
    STEP_N(16, "DPE_PageNumPosition"),
    STEP_T(16, "Dlg_PageNumStartNum"),
    STEP_N(16, "DPE_PN_PageNumFormat"),
    STEP_S(16, "DPE_PN_Preview", PreviewPageNum),
    STEP_S(16, "copy-protect edit lists", CopyProtectLists),
    STEP_T(16, "Dlg_DistributionNumEdit"),
    STEP_T(16, "Property_6"),
    // Quality page.
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust#2", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust#3", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust#4", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust#5", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust", "Dlg_ColorAdjust#6", kIfColorAdjust),
    STEP_TF(17, "Dlg_ColorAdjust_T1", "Dlg_ColorAdjust_T1", kIfColorAdjust),
    STEP_N(17, "ColAdj_RGBProf"),
    STEP_N(17, "ColAdj_DestinationProf"),
    STEP_NX(17, "ColAdj_SimulationProf", 241, 0),
    STEP_N(17, "ColAdj_Simu_CMYKGray"),
    STEP_T(17, "Dlg_ICM"),
    STEP_T(17, "Dlg_ColorSetting"),
    STEP_S(17, "Dlg_ManageProfile texts", ProfileLabels),
    STEP_S(17, "Dlg_FontSetting text", FontLabel),
    STEP_S(17, "ColorSetting", DESC_LIST("ColorSetting")),
    STEP_N(17, "ColAdj_EachObject"),
    STEP_N(17, "ColAdj_ColorMatchType"),
    STEP_S(17, "ColAdj_PureBlack", PureBlack),
    STEP_N(17, "ColAdj_Screen"),
    STEP_N(17, "ColAdj_Smoothing"),
    STEP_N(17, "ColAdj_MatchBalance"),
    STEP_N(17, "ColAdj_ScreenSmooth"),
    STEP_N(17, "TwoColors"),
    STEP_N(17, "Pattern"),
    STEP_O(17, "EdgeType_op"),
    STEP_S(17, "PrintWithBlack_op", DESC_LIST("PrintWithBlack_op")),
    STEP_S(17, "BlackOverPrint_op", DESC_LIST("BlackOverPrint_op")),
    STEP_N(17, "ImageCompression"),
    STEP_N(17, "FontDownload"),
    STEP_S(17, "RGBProf", DESC_LIST("RGBProf")),
    STEP_S(17, "Text_RGBProf", DESC_LIST("Text_RGBProf")),
    STEP_S(17, "Text_RGBColorMatch", DESC_LIST("Text_RGBColorMatch")),
    STEP_S(17, "Text_RGBGray", DESC_LIST("Text_RGBGray")),
    STEP_S(17, "Text_Halftone", DESC_LIST("Text_Halftone")),
    STEP_S(17, "Img_RGBProf", DESC_LIST("Img_RGBProf")),
    STEP_S(17, "Img_RGBColorMatch", DESC_LIST("Img_RGBColorMatch")),
    STEP_S(17, "Img_RGBGray", DESC_LIST("Img_RGBGray")),
    STEP_S(17, "Img_Halftone", DESC_LIST("Img_Halftone")),
    STEP_S(17, "Graph_RGBProf", DESC_LIST("Graph_RGBProf")),
    STEP_S(17, "Graph_RGBColorMatch", DESC_LIST("Graph_RGBColorMatch")),
    STEP_S(17, "Graph_RGBGray", DESC_LIST("Graph_RGBGray")),
    STEP_S(17, "Graph_Halftone", DESC_LIST("Graph_Halftone")),
    STEP_S(17, "SimulationProf", DESC_LIST("SimulationProf")),
    STEP_S(17, "DestinationProf", DESC_LIST("DestinationProf")),
    STEP_S(17, "Simu_CMYKGray", DESC_LIST("Simu_CMYKGray")),
    // Other page and version.
    STEP_T(18, "Property_Other"),
    STEP_T(18, "Dlg_VersionInfo"),
    STEP_S(18, "Dlg_VersionInfo texts", VersionLabels),
    STEP_T(18, "Prop_Version"),
    STEP_S(18, "ChkBlankRatio_op", BlankRatioNames),
    STEP_T(18, "Property_13"),
    STEP_T(18, "Dlg_UserAuthenticationSetting"),
    STEP_T(18, "Dlg_AccountTrackSetting"),
    STEP_T(18, "Dlg_EmailAddressSetting"),
    STEP_T(18, "Property_10"),
    STEP_T(18, "Dlg_PaperSourceTraySetting"),
    STEP_T(18, "Dlg_AcquisitionSetting"),
    STEP_T(18, "Dlg_Consumables"),
    STEP_F(19, "device-option list (built at step 6)", DeviceOptions),
    STEP_N(20, "Vantora"),
    STEP_T(20, "Property_11"),
    STEP_T(20, "Dlg_CustomPaper"),
    STEP_F(21, "message pools", Pools),
    STEP_F(22, "outside-tool settings", OutsideTools),
    STEP_SF(23, "destination-profile names", kIfColorSetting3, DestinationProfiles),
    STEP_F(24, "tab tooltips, error messages, encryption, media types, authentication messages", LateTables),
    STEP_F(26, "country default paper", DefaultPaper),
    STEP_F(27, "per-page defaults", PerPageDefaults),
};
constexpr size_t kStepCount = std::size(kStepSource);

// The steps as the loader reads them: rows without pointers (their texts are offsets in kStepTexts, their
// functions places in kStepRuns), so the table is read-only data and loading the library writes none of it.
constexpr std::array<const char*, 2 * kStepCount> kStepStrings = [] {
  std::array<const char*, 2 * kStepCount> strings{};
  for (size_t i = 0; i < kStepCount; ++i) {
    strings[2 * i] = kStepSource[i].section;
    strings[2 * i + 1] = kStepSource[i].table;
  }
  return strings;
}();
constexpr auto kStepTexts = packed_texts::Pack<packed_texts::BlockSize(kStepStrings)>(kStepStrings);

using StepRun = void (*)(LoadContext&);

// The distinct functions of the steps, in the order they first appear (the first count of runs).
struct DistinctRuns {
  std::array<StepRun, kStepCount> runs{};
  size_t count = 0;
};
constexpr DistinctRuns FindDistinctRuns() {
  DistinctRuns d;
  for (const LoadStep& s : kStepSource) {
    if (!s.run) continue;
    size_t j = 0;
    while (j < d.count && d.runs[j] != s.run) ++j;
    if (j == d.count) d.runs[d.count++] = s.run;
  }
  return d;
}
constexpr size_t kRunCount = FindDistinctRuns().count;
constexpr std::array<StepRun, kRunCount> kStepRuns = [] {
  const DistinctRuns d = FindDistinctRuns();
  std::array<StepRun, kRunCount> runs{};
  for (size_t i = 0; i < kRunCount; ++i) runs[i] = d.runs[i];
  return runs;
}();

struct StepRow {
  uint16_t section;  // offsets in kStepTexts
  uint16_t table;
  int16_t rowSize;
  uint8_t number;
  LoadStepKind kind;
  uint8_t flags;
  uint8_t run;  // 1 + the place in kStepRuns, 0 for none
};
constexpr std::array<StepRow, kStepCount> kSteps = [] {
  std::array<StepRow, kStepCount> rows{};
  for (size_t i = 0; i < kStepCount; ++i) {
    const LoadStep& s = kStepSource[i];
    if (s.number < 0 || s.number > UINT8_MAX || s.rowSize < 0 || s.rowSize > INT16_MAX || s.flags > UINT8_MAX)
      throw "step out of its row's ranges";
    size_t run = 0;
    if (s.run)
      while (kStepRuns[run++] != s.run) {
      }
    rows[i] = {kStepTexts.at[2 * i],
               kStepTexts.at[2 * i + 1],
               static_cast<int16_t>(s.rowSize),
               static_cast<uint8_t>(s.number),
               s.kind,
               static_cast<uint8_t>(s.flags),
               static_cast<uint8_t>(run)};
  }
  return rows;
}();
static_assert(kRunCount < UINT8_MAX);

LoadStep Step(size_t i) {
  const StepRow& r = kSteps[i];
  return {r.number,
          r.kind,
          kStepTexts.text + r.section,
          kStepTexts.text + r.table,
          r.rowSize,
          r.flags,
          r.run ? kStepRuns[r.run - 1u] : nullptr};
}

LoadStepOutcome g_outcomes[std::size(kSteps)] = {};

bool ConditionHolds(const LoadContext& ctx, uint32_t flags) {
  const DeviceDescription* d = ctx.desc;
  if ((flags & kIfColorAdjust) && !(d && d->Dlg_ColorAdjust != 0)) return false;
  if ((flags & kIfDateTimeType1) && !(d && d->DateTimePage_DlgType == 1)) return false;
  if ((flags & kIfDateTimeOther) && !(d && d->DateTimePage_DlgType != 1)) return false;
  if ((flags & kIfColorSetting3) && !(d && d->Dlg_ColorSetting == 3)) return false;
  return true;
}

LoadStepOutcome RunStep(LoadContext& ctx, const LoadStep& step) {
  if (!ConditionHolds(ctx, step.flags)) return LoadStepOutcome::kNotRun;
  switch (step.kind) {
    case LoadStepKind::kCall:
    case LoadStepKind::kSpecial:
      if (!step.run) return LoadStepOutcome::kNoTable;
      step.run(ctx);
      return LoadStepOutcome::kDone;
    case LoadStepKind::kDialog: {
      const int filled = FillDialogTextTable(ctx.file, step.section, step.table);
      if (filled < 0) return LoadStepOutcome::kNoTable;
      return filled ? LoadStepOutcome::kDone : LoadStepOutcome::kSectionMissing;
    }
    case LoadStepKind::kNames:
    case LoadStepKind::kReorder: {
      OptionTarget t;
      // A list of the description that this description lacks has nothing to name.
      if (IsDescriptionList(step.table) && !DescriptionList(ctx.desc, step.table).rows)
        return LoadStepOutcome::kSectionMissing;
      // The larger Stamp/Composition layouts' lists, which a print never reads, are named at their first reader
      // (with their own row size and all their rows, as FindOptionTarget finds them).
      if (step.kind == LoadStepKind::kNames && step.rowSize == 0 && !(step.flags & kFromSecondRow) &&
          IsStampLayoutOptionList(step.table) && !FindListBeforeStampLayouts(step.table)) {
        const int later = NameStampLayoutListLater(ctx.file, step.section, step.table);
        if (later >= 0) return later ? LoadStepOutcome::kDone : LoadStepOutcome::kSectionMissing;
      }
      // The header/footer choices, which a print never reads, are named at their first reader.
      if (step.kind == LoadStepKind::kNames && step.rowSize == static_cast<int>(sizeof(MarkedOptionItem)) &&
          (step.flags & kFromSecondRow) && std::strcmp(step.table, "HFE_SelectDevSetting") == 0) {
        const int later = NameHeaderFooterChoicesLater(ctx.file, step.section);
        if (later >= 0) return later ? LoadStepOutcome::kDone : LoadStepOutcome::kSectionMissing;
      }
      if (!FindOptionTarget(ctx, step, &t)) return LoadStepOutcome::kNoTable;
      const int found = step.kind == LoadStepKind::kNames
                            ? LoadOptionDispStrings(ctx.file, step.section, t.rows, t.rowSize, t.count)
                            : ReorderOptionDispStrings(ctx.file, step.section, t.rows, t.rowSize, t.count);
      return found ? LoadStepOutcome::kDone : LoadStepOutcome::kSectionMissing;
    }
    case LoadStepKind::kRange: {
      RangeLimitPair* pair = RangeSlot(step.section);
      if (!pair) return LoadStepOutcome::kNoTable;
      int32_t minimum = 0, maximum = 0;
      if (!ReadVdfRangePair(ctx.file, step.section, &minimum, &maximum)) return LoadStepOutcome::kSectionMissing;
      const int32_t factor = (step.flags & kTimesTen) ? 10 : 1;
      // Products in 64 bits, kept within the 32-bit field.
      auto scaled = [&](int32_t v) {
        const int64_t p = static_cast<int64_t>(v) * factor;
        return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
      };
      pair->minimum = scaled(minimum);
      pair->maximum = scaled(maximum);
      pair->bRead = 1;
      return LoadStepOutcome::kDone;
    }
  }
  return LoadStepOutcome::kNotRun;
}

// The built-in description, default OEMDEV and device options when the file gives none.
void InstallBuiltIns(LoadContext& ctx) {
  if (!ctx.desc) {
    ctx.desc = BuildDeviceDescription(nullptr);
    if (ctx.desc) {
      SetLibraryDeviceDescription(ctx.desc);
      g_ownsDescription = true;
    }
  }
  BuildDefaultOEMDEV(nullptr, ctx.desc, nullptr);
  BuildDefaultDevOption(nullptr, ctx.desc, nullptr);
  SetPerPageDefaults(ctx.desc, 0);
}

bool IsBareFileName(const char* s) {
  if (std::strstr(s, "..")) return false;
  for (; *s; ++s)
    if (*s == '\\' || *s == '/' || *s == ':') return false;
  return true;
}

}  // namespace

UiVersionTexts& GetUiVersionTexts() {
  EnsureValues();
  return g_versions;
}
const OutsideToolSettings& GetOutsideToolSettings() {
  EnsureValues();
  return g_outside;
}
const WCHAR* PerPageDefaultFontFace() {
  EnsureValues();
  return g_perPageFontFace;
}
const int32_t* PerPageDefaultTabSettings() {
  EnsureValues();
  return g_perPageTabSettings;
}
const RangeLimitPair* FindRangeLimit(const char* section) { return section ? RangeSlot(section) : nullptr; }
MediaTypeLists* UiMediaTypeLists() {
  if (g_mediaListsWait.load(std::memory_order_acquire)) BuildWaitingMediaLists();
  return g_mediaLists;
}

const LoadStep* DescriptionLoadSteps(size_t* count) {
  // The steps as pointers, made for the first caller (tools and tests; the loader reads the rows).
  static const std::array<LoadStep, kStepCount> steps = [] {
    std::array<LoadStep, kStepCount> all{};
    for (size_t i = 0; i < kStepCount; ++i) all[i] = Step(i);
    return all;
  }();
  if (count) *count = kStepCount;
  return steps.data();
}

LoadStepOutcome GetLoadStepOutcome(size_t step) {
  return step < std::size(g_outcomes) ? g_outcomes[step] : LoadStepOutcome::kNotRun;
}

void LoadDeviceVdf(LPCWSTR libraryFile) {
  EnsureValues();
  std::fill(std::begin(g_outcomes), std::end(g_outcomes), LoadStepOutcome::kNotRun);
  DropWaitingLabels();
  ResetDescLists();
  ResetCopyProtectTables();
  ResetColorAdjustTableNames();
  ResetStampLayoutTables();
  ResetHeaderFooterChoices();
  LoadContext ctx;
  WCHAR path[MAX_PATH];
  if (libraryFile && BuildPathBesideFile(libraryFile, WSTR("TRAXQELD.VDF"), path, MAX_PATH))
    ctx.file = OpenVdfFile(path);
  // The dialog text tables no step reads are built at their first reader, from this file as it is now.
  ResetDialogTextTablesFor(ctx.file);
  ReleaseKeptFile();  // the last load's
  if (ctx.file) {
    for (size_t i = 0; i < std::size(kSteps); ++i) {
      g_outcomes[i] = RunStep(ctx, Step(i));
      // A description that cannot be built ends the loader.
      if (i == 0 && !ctx.desc) break;
    }
    if (AnythingWaitsFor(ctx.file))
      g_keptFile = ctx.file;
    else
      CloseVdfFile(ctx.file);
    ctx.file = nullptr;
  }
  if (!ctx.desc || g_outcomes[0] != LoadStepOutcome::kDone || !DeviceOptionList()) InstallBuiltIns(ctx);
}

void LoadDeviceVdf(HMODULE module) {
  WCHAR self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, self, MAX_PATH);
  LoadDeviceVdf(n > 0 && n < MAX_PATH ? self : nullptr);
}

void FreeVdfTables() {
  if (g_ownsDescription) {
    DeviceDescription* desc = LibraryDeviceDescription();
    SetLibraryDeviceDescription(nullptr);
    FreeDeviceDescription(desc);
    g_ownsDescription = false;
  }
  FreeDefaultDevOption();
  FreeEditFieldDefs();
  FreeMediaLists();
  DropWaitingAuthMessages();
  FreeAuthMessageTable();
  DropWaitingLabels();
  ResetDescLists();
  ResetCopyProtectTables();
  ResetStampLayoutTables();
  ResetHeaderFooterChoices();
  ResetCompanyName();
  ResetValues();
  ResetDialogTextTables();
  ReleaseKeptFile();
  SetEasySetDisplayName(EasySetDefaultName(), WSTR("Default"));
  SetEasySetDisplayName(EasySetUntitledName(), WSTR("Untitled"));
  std::fill(std::begin(g_outcomes), std::end(g_outcomes), LoadStepOutcome::kNotRun);
}

// ---- Version texts ----

void ReadVdfAnsiText(VdfFile* file, DWORD offset, char (&out)[260]) {
  std::memset(out, 0, sizeof(out));
  for (DWORD i = 0; i + 1 < sizeof(out); ++i) {
    char c = 0;
    if (ReadVdfAt(file, &c, 1, offset + i) != 1 || c == 0) break;
    out[i] = c;
  }
}

void ReadVdfWideText(VdfFile* file, DWORD offset, WCHAR (&out)[32]) {
  std::memset(out, 0, sizeof(out));
  for (DWORD i = 0; i + 1 < std::size(out); ++i) {
    WCHAR c = 0;
    if (ReadVdfAt(file, &c, sizeof(c), offset + i * sizeof(WCHAR)) != sizeof(c) || c == 0) break;
    out[i] = c;
  }
}

namespace {

// Reads the value of an item whose key is one of the names into the matching text.
void TakeVersionItem(VdfFile* file, const VdfStringItem& item,
                     std::initializer_list<std::pair<const char*, WCHAR*>> keys) {
  char key[260];
  ReadVdfAnsiText(file, item.dwKey, key);
  for (const auto& [name, text] : keys) {
    if (!VdfNameEquals(key, name)) continue;
    WCHAR value[32];
    ReadVdfWideText(file, item.dwValue, value);
    std::memcpy(text, value, sizeof(value));
  }
}

}  // namespace

void LoadVersionSection(VdfFile* file) {
  EnsureValues();
  if (!file) return;
  ForEachVdfStringItem(file, "Version", [&](DWORD, const VdfStringItem& item) {
    TakeVersionItem(
        file, item,
        {{"Ver_Basic", g_versions.basic}, {"Ver_UISetup", g_versions.uiSetup}, {"Ver_Localize", g_versions.localize}});
    return true;
  });
}

void LoadDriverVersion(LPCWSTR libraryFile) {
  EnsureValues();
  WCHAR path[MAX_PATH];
  if (!libraryFile || !BuildPathBesideFile(libraryFile, WSTR("TRAXQEL_.VDF"), path, MAX_PATH)) return;
  VdfFile* file = OpenVdfFile(path);
  if (!file) return;
  ForEachVdfStringItem(file, "Version", [&](DWORD, const VdfStringItem& item) {
    TakeVersionItem(file, item, {{"Ver_driver", g_versions.driver}});
    return true;
  });
  CloseVdfFile(file);
}

void LoadCommandVersion(LPCWSTR libraryFile) {
  EnsureValues();
  WCHAR path[MAX_PATH];
  if (!libraryFile || !BuildPathBesideFile(libraryFile, WSTR("TRAXQELM.VDF"), path, MAX_PATH)) return;
  VdfFile* file = OpenVdfFile(path);
  if (!file) return;
  VdfFileHeader fileHeader{};
  if (ReadVdfAt(file, &fileHeader, sizeof(fileHeader), 0) == sizeof(fileHeader)) {
    struct CommandSectionHeader {
      char szName[32];
      uint32_t dwFirstItem;
      uint32_t dwNext;
    };
    static_assert(sizeof(CommandSectionHeader) == 40);
    // The chain must move forward and stay below the end offset: a looping or backward link ends the walk.
    for (DWORD at = 8; at < fileHeader.dwEndOffset;) {
      CommandSectionHeader h{};
      const bool whole = ReadVdfAt(file, &h, sizeof(h), at) == sizeof(h);
      if (whole) {
        char name[33] = {};
        std::memcpy(name, h.szName, 32);
        if (VdfNameEquals(name, "Version")) {
          uint32_t count = 0;
          ReadVdfAt(file, &count, sizeof(count), at + sizeof(h));
          DWORD item = h.dwFirstItem;
          for (uint32_t i = 0; i < count && item != 0; ++i) {
            VdfStringItem it{};
            if (ReadVdfAt(file, &it, sizeof(it), item) != sizeof(it)) break;
            TakeVersionItem(file, it, {{"Ver_Command", g_versions.command}});
            if (it.dwNext <= item) break;
            item = it.dwNext;
          }
          break;
        }
      }
      if (h.dwNext <= at) break;
      at = h.dwNext;
    }
  }
  CloseVdfFile(file);
}

void LoadConstraintVersion(const void* constraintHeader) {
  EnsureValues();
  std::memset(g_versions.constraint, 0, sizeof(g_versions.constraint));
  if (!constraintHeader) return;
  const auto* h = static_cast<const uint8_t*>(constraintHeader);
  char name[65] = {};
  std::memcpy(name, h + 48, 64);
  if (!VdfNameEquals(name, "Ver_Cst")) return;
  char text[129] = {};
  std::memcpy(text, h + 112, 128);
  // A text longer than the 31 units the page shows is cut and terminated.
  WCHAR wide[129] = {};
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 129);
  StringCchCopyW(g_versions.constraint, kVersionTextUnits, wide);
}

// ---- Outside-tool settings and per-page defaults ----

void LoadOutsideToolSettings(VdfFile* file) {
  EnsureValues();
  if (!file) return;
  VdfSection mervo;
  if (OpenVdfSection(file, "Mervo", &mervo)) {
    g_outside.webShopSwitch = 0;
    DWORD record = 0;
    ReadVdfUint32(file, mervo.body.dwIndex, &record);
    uint8_t value = 0;
    if (record && ReadVdfAt(file, &value, 1, record + 16) == 1) g_outside.webShopSwitch = value;
  }
  ForEachVdfSettingEntry(
      file, "ConsumSetting",
      [](const char* name, const char* value) {
        if (VdfNameEquals(name, "URL")) StringCchCopyA(g_outside.webShopUrl, kOutsideToolTextBytes, value);
      },
      true);
  ForEachVdfSettingEntry(
      file, "DLManagerSetting",
      [](const char* name, const char* value) {
        if (!VdfNameEquals(name, "DLFileName")) return;
        // The name is later started as a program: only a bare file name is kept; anything else leaves the
        // download manager's own default.
        if (IsBareFileName(value))
          StringCchCopyA(g_outside.downloadManager, kOutsideToolTextBytes, value);
        else
          g_outside.downloadManager[0] = 0;
      },
      true);
  LoadCompanyName(file);
}

void SetPerPageDefaults(const DeviceDescription* desc, int32_t defaultPaperId) {
  EnsureValues();
  StringCchCopyW(g_perPageFontFace, 32, desc && desc->Country == kJapanCountry ? kJapaneseFontFace : kWesternFontFace);
  if (!desc || !desc->TabPaperSizeList) return;
  for (const TabPaperItem* row = desc->TabPaperSizeList; row->szKeyword[0]; ++row) {
    if (row->nValue != defaultPaperId) continue;
    const bool letter = defaultPaperId == 1;
    const int32_t values[kPerPageTabSettings] = {defaultPaperId,
                                                 row->nTabData[0],
                                                 row->nTabData[1],
                                                 row->nTabData[2],
                                                 5,
                                                 letter ? 15 : 34,
                                                 letter ? 15 : 34,
                                                 letter ? 5 : 10,
                                                 0};
    std::memcpy(g_perPageTabSettings, values, sizeof(values));
    return;
  }
}
