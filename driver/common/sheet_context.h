// The sheet context: the one record through which every page and sub-dialog reaches the settings of its
// property sheet, and the accessors that read it.
//
// The UI plug-in builds a document-kind context inside each plug-in object and a printer-kind context for
// each printer sheet; windows without a sheet get the process-wide stand-alone context. A page receives
// the context through the lParam of its page record (PROPSHEETPAGEW, or the record the modal-dialog helper
// hands a sub-dialog with the same lParam field). Every context begins with the hosted flag and the kind.
// The records are shared by the libraries of the package that are built with this one header.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_overlay_row.h"
#include "oemdev.h"
#include "printer_records.h"

inline constexpr uint8_t kSheetKindDocument = 1;
inline constexpr uint8_t kSheetKindPrinter = 2;
inline constexpr size_t kSheetUiStateSize = 113040;

struct NVXCom;                // the sheet's device web-API session
struct PaperOptionRow;        // a row of the sheet's paper lists (paper_lookups.h)
struct EasySetList;           // the sheet's presets (easyset_records.h)
struct TooltipSubclassEntry;  // a control shown with the over-wide-entry tooltip (common_messages.h)
struct WmkInfo;               // a watermark (wmk_info.h)
struct WatermarkOrderRow;     // a row of the watermark display order (wmk_info.h)
struct StampPreview;          // the watermark preview of the stamp pages (stamp_preview.h)
class FontList;               // the faces offered for watermarks (font_list.h)
struct InterSheetList;        // a per-page setting list (inter_sheet_lists.h)
struct ColorProfileEntry;     // a colour profile reference (oemdev.h)

// One of the sheet's printer-resident profile lists: a block of 12 entries (2064 bytes) and its count.
struct ResidentProfileList {
  ColorProfileEntry* pEntries;
  uint32_t nCount;
};

// The sheet's My Tab record, created by the My Tab page's child and freed with it (the framework reads the
// signature, the modal flag and the child window).
inline constexpr uint32_t kMyTabSignature = 0x544D5156;  // "VQMT" in memory order
inline constexpr uint32_t kMyTabRebuildPending = 1;
inline constexpr uint32_t kMyTabRefreshRunning = 2;
inline constexpr uint32_t kMyTabKeepSignature = 4;
inline constexpr uint32_t kMyTabChildMenuHandled = 8;
struct DocumentPageRow;
struct MyTabTemplateCopies;
struct MyTabState {
  uint32_t dwSignature;  // kMyTabSignature while My Tab is the active page (it hosts the pages' controls), else 0
  uint32_t dwFlags;      // kMyTab* flags
  HWND hChildWindow;     // the My Tab child dialog (template 802)
  int32_t nCloneCount;
  int32_t nSourcePageCount;  // at most 7
  int32_t nScrollPos;
  int32_t nScrollMax;
  int32_t nPageStep;
  int32_t nScrollPage;
  int32_t nContentHeight;
  int32_t bDefaultsChanged;  // a source page's Default changed a setting while forwarded
  int32_t bModal;            // 1 while a modal sub-dialog runs
  MyTabTemplateCopies* pTemplateCopies;
  const DocumentPageRow** pSourcePageRows;
  int32_t* pAvailableList;       // the MyTabAvailableList (kMyTabAvailableListSize int32)
  int32_t* pArrangement;         // the MyTabArrangement buffer
  int32_t nArrangementCapacity;  // int32 entries of pArrangement
  void* pClonedItems;
  HWND* pClonedWindows;
  void* pSavedProcedures;
  uint8_t* pEditSwitches;  // open switch, edit switch, user class; null until first asked
};

// A page's preview control as the preview pane subclassed it.
struct PreviewControlEntry {
  HWND hPage;
  HWND hControl;
  WNDPROC pfnPrevious;
};
inline constexpr int kPreviewControlSlots = 31;

// A control of a source page whose right click offers the My Tab menu (lists end with id 0).
struct MyTabSourceRect {
  int32_t nControlId;
  RECT rc;  // in the page's client coordinates
};
inline constexpr int kDocumentPageRows = 7;

// Pending values: while the constraint engine checks a change, the preview keeps showing the old value. A
// slot is an active byte followed by the value in its field's width, from the value area's first byte.
#pragma pack(push, 1)
struct PreviewPendingSlot {
  uint8_t bActive;
  uint8_t value[8];
};
struct PrinterViewPendingSlot {
  uint8_t bActive;
  uint8_t value[4];
};
#pragma pack(pop)
static_assert(sizeof(PreviewPendingSlot) == 9 && sizeof(PrinterViewPendingSlot) == 5);
// Slots of PreviewPendingValues.
enum PreviewPendingIndex : int {
  kPendOrientation,
  kPendPaperSize,
  kPendOutPaperSize,
  kPendNupOn,
  kPendNup,
  kPendLayoutOn,
  kPendLayoutMode,
  kPendDuplex,
  kPendBinding,
  kPendStaple,
  kPendStapleMode,
  kPendPunch,
  kPendPunchNum,
  kPendInUserMM,
  kPendInUserIN,
  kPendOutUserMM,
  kPendOutUserIN,
  kPendPageLayout,
  kPreviewPendingSlots
};
// Slots of the printer view's pending values (3 to 6 are unused).
enum PrinterViewPendingIndex : int {
  kPvPendInTray = 0,
  kPvPendOutBin = 1,
  kPvPendCenterStapleFold = 2,
  kPvPendFolding = 7,
  kPvPendFoldingMode = 8,
  kPrinterViewPendingSlots = 9
};

// Sizes of the device's records the sheet keeps (the middle-server answers and two device lists).
inline constexpr size_t kSheetInterimUIBytes = 4472;
inline constexpr size_t kSheetHeaderFooterListBytes = 20004;
inline constexpr size_t kSheetOverlayListBytes = 18404;

// Which overlay forms the sheet's overlay page has chosen.
struct OverlaySelection {
  int32_t nSoftOverlaySel;     // non-zero when a soft overlay form is chosen
  int32_t nPrinterOverlaySel;  // non-zero when a printer overlay is chosen
};

// The fields of the per-sheet state block that are in use. Pages and the framework add their fields
// here; the block keeps its size (SheetUiState pads it).
struct SheetUiStateFields {
  // The overlay page's selection record, or null (always the block's first field).
  OverlaySelection* pOverlaySelection;
  // Set when the document sheet starts.
  int32_t nExcelJobCtrl;
  int32_t bShowMyTab;
  int32_t bMyTabOnly;
  NVXCom* pNVXCom;  // created when the sheet starts, deleted when it ends
  // Device web-API password: the stored printer data (its last 16-bit word is the length of the
  // encrypted data), decrypted in place, and the same text in UTF-16.
  uint8_t NuvexDrvUserPass[76];
  char szNuvexPassword[74];
  WCHAR szNuvexPasswordW[74];
  // The My Tab state of the sheet, null when the sheet has no My Tab.
  MyTabState* pMyTabState;
  // Paper ids that the Basics page records when they change.
  int32_t nPaperSize;
  int32_t nOutPaperSize;
  // The sheet's own PaperSize and OutPaperSize lists (custom papers and forms included), built by the page
  // hooks while a page of the sheet is open; rows of 188 bytes ending with a zeroed row (PaperOptionRow).
  int32_t bCustomPaperLists;  // the two lists exist
  PaperOptionRow* pCustomPaperList;
  int32_t nCustomPaperCount;
  PaperOptionRow* pCustomOutPaperList;
  int32_t nCustomOutPaperCount;
  // The printer's fixed settings (printer data DD-FixSetting) as the sheet read them.
  DDFixSettingList FixSettings;
  // Page flags: bit 0 an edit change caused by an up-down control, bits 1-2 the User Defined Paper dialog
  // editing the output size, bits 3 and 4 the User Setting mode, bit 7 a numeric field forced by a rule.
  int32_t PageFlags;
  // Bits 0x60: the mode of the watermark lists.
  uint8_t WmkListMode;
  // The device's address as the device query found it (ANSI, terminated within the field).
  char szDeviceAddress[64];
  // The sheet's presets, or null.
  EasySetList* pEasySetList;
  // The selected machine supports the device-information password.
  int32_t bDevInfoPasswordSupported;
  // The combo box whose over-wide entries show in a tooltip: how many controls are subclassed, the list of
  // them (one control and an end entry), and the tooltip (null none).
  int32_t nTooltipSubclassCount;
  TooltipSubclassEntry* pTooltipSubclassList;
  HWND hSubclassTooltip;
  // The printer's custom papers as the stand-alone sheet read them for its paper lists.
  CustomPaperData CustomPaper;
  // 1 once the sheet had its chance to warn about an incomplete user authentication.
  int32_t bAuthWarned;

  // ---- Document pages: preview pane and My Tab services ----
  PrinterViewPendingSlot PrinterViewPending[kPrinterViewPendingSlots];  // ahead of the 18 slots
  PreviewPendingSlot PreviewPendingValues[kPreviewPendingSlots];
  int32_t bPrinterView;  // the view toggle of every page: 0 paper or quality view, 1 printer view
  int32_t nPreviewControlCount;
  PreviewControlEntry PreviewControls[kPreviewControlSlots];
  int32_t bDeviceAddressLooked;                           // the device address was looked up for this sheet
  MyTabSourceRect* pMyTabSourceRects[kDocumentPageRows];  // one list per DocumentPageTable row, or null

  // ---- The sheet's stored lists: loaded at the first document page, written back at apply ----
  // The shared and private watermarks (449-byte rows, LocalAlloc) and the display order (100-byte rows).
  uint32_t nSharedWmkCount;
  WmkInfo* pSharedWmkList;
  uint32_t nPrivateWmkCount;
  WmkInfo* pPrivateWmkList;
  uint32_t nWmkOrderCount;
  WatermarkOrderRow* pWmkOrder;
  // The overlay form list of the model's overlay kind: a FormFileList (kinds 1 and 2) or a DeviceFormList
  // (kind 0), see form_lists.h; nOverlayFormListKind says which (-1 none).
  void* OverlayFormList;
  int32_t nOverlayFormListKind;
  // The three printer-resident profile lists: RGB source, simulation, destination.
  ResidentProfileList ResidentProfiles[3];
  // Which of the lists above are loaded (bits 0-5: form list, shared, private, order, resident lists), and
  // 1 once the sheet has shown its warning about damaged stored values.
  uint32_t dwSheetListsLoaded;
  int32_t bSheetListsWarned;
  // The document pages of the sheet that use the lists (the lists are freed with the last of them).
  HWND hSheetListPages[8];

  // ---- Basics page ----
  // 1 while the page validates (PSN_KILLACTIVE): the copies and zoom edits check their ranges.
  int32_t bBasicsValidating;
  // ---- Quality page: the watermark's point size at each row of the model's resolution list ----
  uint16_t WatermarkSizeTable[32];

  // ---- Device conversations of the sheet (bidirectional entry points and device readers) ----
  int32_t bDeviceAnswered;      // the device answered the sheet's last acquisition
  int32_t bUsbDevice;           // the printer is asked through the USB status job
  void* pUsbStatus;             // the last USB status record, freed through DDProc_DeletePrinterStatus_USB
  int32_t bAuthValuesLoaded;    // the user's stored authentication values were loaded into the OEMDEV
  int32_t bInterimCopied;       // the stored middle-server answers were copied into the sheet and InterimUITmp
  int32_t nInterimUpdateCount;  // the UpdateCount the sheet's answers copy was loaded for
  uint8_t InterimUICopy[kSheetInterimUIBytes];
  int32_t bHeaderFooterRead;                              // HeaderFooterList holds the device's list
  int32_t bOverlayRead;                                   // OverlayList holds the device's list
  uint8_t HeaderFooterList[kSheetHeaderFooterListBytes];  // a DevHeaderFooterList
  uint8_t OverlayList[kSheetOverlayListBytes];            // a DevOverlayList

  // ---- Copy-protect dialogs ----
  uint8_t DateTimeFormatTarget;    // the Date/Time format dialog edits CP_DateTime at 1, else DPE_DateTime
  uint8_t ShareNumberTarget;       // the Share Number dialog edits the copy-protect number at 1, else HFE's
  int32_t LastClearedPrintItem;    // the print-item check box most recently cleared, -1 none
  int32_t CopyPasswordPromptFlag;  // the Copy Security dialog was opened to ask for the password

  // ---- Printer pages: the Configure page's acquisitions and the Acquisition Setting and Custom Paper dialogs ----
  int32_t bSkipNextAcquisition;  // set by the Configure page's apply: its next activation asks the device nothing
  int32_t bDeviceKeyAnswer;      // the device answered its encryption key (type and phrase below)
  int32_t nDeviceKeyType;        // 1 FactoryDefault, 2 UserDefined, 3 Unidentified, 0 another answer
  char szDeviceKeyPhrase[21];
  char szShownKeyPhrase[21];          // the key phrase as the page last showed or stored it
  WCHAR szNuvexPasswordBackup[74];    // the device information password when the Acquisition Setting dialog opened
  DevOption DefaultDevOptionCopy;     // the printer's DefaultDevOption as the dialog's Default read it
  CustomPaperData CustomPaperBackup;  // the custom papers when the Custom Paper Setting dialog opened

  // ---- Presets: the sheet's per-page setting lists and what its lists' save compares ----
  InterSheetList* pPerPageLists[10];  // lists 1..10 (GlobalAlloc, inter_sheet_lists.h), null when not read
  int32_t bListUpdateCountRead;       // the update count below was read when the lists were loaded
  int32_t nListUpdateCount;           // the middle-server UpdateCount at that load

  // ---- Preset selector: what every page's set-up captures, the page that writes the order at apply ----
  int32_t bEasySetAppDocSheet;        // an application's document sheet
  int32_t bEasySetPrinterConnection;  // its printer is a printer connection
  HWND hEasySetApplyPage;             // the first page that received PSN_APPLY, null before

  // ---- Overlay Information, overlay form management and colour profile management ----
  // The overlay form nodes the Overlay Information dialog shows as chosen (for the pages, and for the other
  // pages of a 2-page form), set by the page that opens it; null none.
  void* CurrentOverlayForm;
  void* OtherPagesOverlayForm;
  int32_t OverlayFormListChanged;  // Import or Delete changed the form list while the dialog ran
  // The profile management page's working copies of the three resident lists (blocks of 12 entries) and the
  // device's lists of the three classes, made when the page starts and freed with it.
  ResidentProfileList WorkingProfiles[3];
  ResidentProfileList DeviceProfiles[3];
  HWND hColorProfilePage;  // the management dialog's child page, null while none is open

  // ---- Colour detail panes and their Color Adjust host ----
  HWND hColorMatchPane;     // pane 147, recorded by the pane (null when not created)
  HWND hColorBalancePane;   // pane 148, recorded by the host
  HWND hColorOthersPane;    // pane 149
  HWND hEachObjectPane;     // pane 162
  int32_t nColorAdjustTab;  // the host's current tab index
  HWND hColorAdjustHost;    // the host dialog (template 146)
  HWND hColorProfilePane;   // pane 189
  // Static rows listed at the top of the profile pane's combos 2268, 2270 and 2273; items from that count on
  // are resident profiles.
  int32_t nProfileStaticCount[3];

  // ---- My Tab page: the guide, the child's help map and the waiting dialog of a rebuild ----
  RECT rcMyTabGuide;           // the guide's frame in the child's client coordinates; empty without the guide
  const DWORD* pMyTabHelpMap;  // pairs of control id and help context of the child and its clones, or null
  HWND hMyTabWaiting;          // the waiting dialog while a rebuild from the My Tab menu runs

  // ---- Header/footer and device overlays ----
  // The device's header/footer list (HeaderFooterList above) had no entries at the last merge.
  int32_t bHeaderFooterEmpty;
  // The device overlay rows, row n - 1 for overlay number n (built from OverlayList above).
  DevOverlayRow DevOverlayRows[kDevOverlayCount];
  // The overlay number handed to the Device Overlay Files dialog, replaced by the one picked there.
  int32_t nDevOvlFileNumber;
  // That dialog's table of each number's position at its opening (100 entries), null while it is closed.
  int32_t* pDevOvlFilePositions;

  // ---- Authentication dialogs ----
  // The Windows account name the User Setting dialog showed, in the ANSI code page.
  char szOwnerName[81];

  // ---- Stamp/Composition page ----
  // The watermark preview shared by the page, its My Tab copy and the Watermark Setting dialog, and the number
  // of pages holding it (freed with the last); the faces offered for watermarks, built once per sheet.
  StampPreview* pStampPreview;
  int32_t nStampPreviewPages;
  FontList* pStampFontList;
  // The colour chooser's 16 custom colours (white at every page start). The current-entry flags of the
  // Watermark Setting dialog are WmkListMode above (0x20 shared, 0x40 private).
  COLORREF StampCustomColors[16];
  // The last drawing action the watermark list reported (the dialog learns of a new selection from it).
  int32_t nWmkLastItemAction;
};

// The per-sheet state block of the pages: 113,040 bytes, zero at creation.
struct SheetUiState : SheetUiStateFields {
  uint8_t reserved[kSheetUiStateSize - sizeof(SheetUiStateFields)];
};
static_assert(sizeof(SheetUiState) == kSheetUiStateSize);

// The state a print-time prompt allocates outside any sheet (zeroed): a state block of its own, the room of the
// prompt's parameter block (PopupParamBlock, shared_utils.h), and the copy of the OEMDEV a dialog takes when it
// opens (the pop-up form of GetSheetOEMDEVBackup's slot).
struct PopupSheetState {
  SheetUiState ui;  // first: the prompt's dialogs see it as their state block
  uint8_t ParamArea[112];
  OEMDEV OEMDEVBackup;
};

// What the device answered to the sheet's device query.
struct DeviceAnswerBlock {
  int32_t bValid;
  int32_t nOptionCount;
  int32_t nOptionIndex[64];
  uint8_t DevOptionHead[480];  // the first bytes of the DevOption the device answered
};
static_assert(sizeof(DeviceAnswerBlock) == 744);

// The printer data Host and the charge number kept for a printer sheet.
#pragma pack(push, 1)
struct ChargeHostBlock {
  uint8_t reserved[81];
  uint8_t Host[34];        // printer data "Host" as stored
  char szChargeNumber[5];  // ANSI characters, not terminated
};
#pragma pack(pop)
static_assert(sizeof(ChargeHostBlock) == 120);

// The two bytes every context begins with.
struct SheetContext {
  uint8_t bHosted;  // 1 in every context the UI plug-in builds, 0 in the stand-alone context
  uint8_t nKind;    // kSheetKindDocument or kSheetKindPrinter
};

// Document kind, embedded in the UI plug-in object.
struct DocSheetContext {
  uint8_t bHosted;
  uint8_t nKind;
  HANDLE hSheet;  // the host's sheet (or, while pages are added, the inserted page group); -1 at first
  HANDLE hPage;   // the value the host returned for the last page added; -1 at first
  PFNCOMPROPSHEET pfnComPropSheet;
  OEMCUIPPARAM* pOemCUIPParam;   // set by the common-UI call
  IPrintOemDriverUI* pDriverUI;  // the host's driver-services interface
  OEMUIPSPARAM* pOemUIPSParam;   // lParamInit of the property-sheet call
  OEMDEV SheetDefaults;          // written only by the sheet-defaults loader
  OEMDEV Backup;                 // what a sub-dialog copies back on Cancel; right after the defaults
  HMODULE hDlgResource;          // TRAXQELS loaded for this sheet
  HMODULE hUiLibrary;            // TRAXQELU loaded for this sheet
  int32_t nModeFlag;             // zero, never set
  int32_t bChanged;              // set when the sheet is applied
  DevOption devOption;           // the printer's, or the device's answer
  SheetUiState uiState;
  DeviceAnswerBlock deviceAnswer;
  OEMDEV Snapshot;
  int32_t bSubDialogOpen;
};

// Printer kind, allocated from the host's OEM heap for each printer sheet.
struct PrinterSheetContext {
  uint8_t bHosted;
  uint8_t nKind;
  HANDLE hPrinter;
  DevOption devOption;        // the record the printer pages change and the plug-in stores
  DevOption devOptionAtOpen;  // as read when the sheet opened
  int32_t nModeFlag;          // zero, never set
  int32_t bChanged;           // set when the sheet is applied
  ChargeHostBlock chargeHost;
  SheetUiState uiState;  // copy of the document context's block taken when the sheet starts
  DocSheetContext* pDocContext;
  OEMDEV ownOemdev;  // from the printer's default DEVMODE, or the default OEMDEV
  OEMDEV Snapshot;
  int32_t bSubDialogOpen;
};

// The process-wide context of windows that have no sheet: hosted flag 0, no host blocks.
struct StandaloneSheetContext {
  uint8_t bHosted;
  uint8_t nKind;
  SheetUiState uiState;
  OEMDEV SheetDefaults;
  OEMDEV Backup;  // right after the defaults
  DeviceAnswerBlock deviceAnswer;
  OEMDEV Snapshot;
  int32_t bSubDialogOpen;
};

// Sets up a document context: every field zero, hosted 1, kind document, sheet and page handles -1.
void InitDocSheetContext(DocSheetContext* ctx);
// A block of its own for a document context, not yet set up: InitDocSheetContext before its first use. Null when
// memory is short; freed with FreeDocSheetContext.
DocSheetContext* ReserveDocSheetContext();
void FreeDocSheetContext(DocSheetContext* ctx);
// Sets up a printer context linked to its document context: every field zero, hosted 1, kind printer.
void InitPrinterSheetContext(PrinterSheetContext* ctx, HANDLE hPrinter, DocSheetContext* doc);
// The stand-alone context of this library.
StandaloneSheetContext& GetStandaloneSheetContext();

// The context behind a page record (its lParam); null for a null record or lParam.
SheetContext* GetSheetContext(LPCPROPSHEETPAGEW page);
// The document context whose host blocks a sheet uses: its own for a document sheet, the linked one for a
// printer sheet; null for the stand-alone context, other kinds and a null record.
DocSheetContext* GetSheetDocContext(LPCPROPSHEETPAGEW page);
// The same from a context pointer.
DocSheetContext* SheetDocContextOf(SheetContext* ctx);
// The printer context of a printer sheet, else null.
PrinterSheetContext* GetSheetPrinterContext(LPCPROPSHEETPAGEW page);

// ---- Accessors: answers by kind; a null page record or another kind gives the "none" answer ----
OEMDEV* GetSheetOEMDEV(LPCPROPSHEETPAGEW page);
// 0 for the stand-alone context, -1 for a null page record or another kind.
HANDLE GetSheetPrinterHandle(LPCPROPSHEETPAGEW page);
DWORD GetSheetHostFlags(LPCPROPSHEETPAGEW page);
int CanChangeDocumentSettings(LPCPROPSHEETPAGEW page);
int CanChangePrinterSettings(LPCPROPSHEETPAGEW page);
DEVMODEW* GetSheetPublicDevmode(LPCPROPSHEETPAGEW page);
int32_t GetSheetModeFlag(LPCPROPSHEETPAGEW page);
SheetUiState* GetSheetUiState(LPCPROPSHEETPAGEW page);
OEMDEV* GetSheetOEMDEVBackup(LPCPROPSHEETPAGEW page);
DevOption* GetSheetDevOption(LPCPROPSHEETPAGEW page);
// The sheet's defaults buffer: the one right before its OEMDEV backup.
OEMDEV* GetSheetDefaultsBuffer(LPCPROPSHEETPAGEW page);

// Moves the keyboard focus to a dialog control, unless it has it already.
void FocusDlgItem(HWND dialog, int controlId);
// 1 on Windows NT version 6 and later.
int IsWindowsVistaOrLater();
