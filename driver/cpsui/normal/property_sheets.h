// The UI plug-in's property sheets: the document sheet (its pages from the user-interface library, the
// device query and the My Tab decision) and the printer sheet (first-time initialisation, the device query,
// the printer context and the Configure and Settings pages), with the page adders, page titles and the
// reading of the device web-API password.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "sheet_context.h"

// What a plug-in object keeps between the reasons of its printer sheet.
struct PrinterSheetRun {
  PrinterSheetContext* printer = nullptr;  // from the host's OEM heap; wiped and freed at DESTROY
  HANDLE oemHeap = nullptr;
};

// The two sheets (slots 7 and 8 of the plug-in object). Both refuse a block whose version is not 0x100
// (E_FAIL, ERROR_INVALID_PARAMETER).
HRESULT DocumentPropertySheets(DocSheetContext* ctx, PPROPSHEETUI_INFO info, LPARAM lParam);
HRESULT DevicePropertySheets(DocSheetContext* ctx, PrinterSheetRun* run, PPROPSHEETUI_INFO info, LPARAM lParam);

// Page adders: at INIT the page is created and handed to the host; at the other reasons the block's
// result is set (GET_INFO_HEADER the header's title). S_OK for a valid block.
HRESULT AddMyTabPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddBasicsPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddLayoutPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddCoverPagePage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddOverlayPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddQualityPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddOtherPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx);
HRESULT AddSettingsPage(PPROPSHEETUI_INFO info, LPARAM lParam, DocSheetContext* ctx, PrinterSheetContext* printer);

// The page title of a description-file section and key through TRAXQELU's SetDispStringSingle: at most
// 47 characters and a terminator into out (48 units, empty when not found). 1 when the library offers
// the export.
inline constexpr int kPageTitleUnits = 48;
int GetPageTitle(const char* section, const char* key, WCHAR out[kPageTitleUnits]);

// Printer data "NuvexDrvUserPass": 76 bytes whose last 16-bit word is the length of the encrypted text.
inline constexpr DWORD kNuvexRecordSize = 76;
inline constexpr int kNuvexMaxText = 73;
// Decrypts the record in place: a length outside 1..maxText (at most 73) gives an empty text and reads
// nothing. The text is always terminated inside the record; returns its length.
int DecryptNuvexDrvUserPass(HANDLE printer, uint8_t* record, int encryptedLength, int maxText);
// Reads, decrypts and converts the printer's password into the sheet's state (all zero when missing).
void LoadNuvexPassword(HANDLE printer, SheetUiState* state);
// Wipes the clear password of a sheet's state.
void WipeNuvexPassword(SheetUiState* state);

// The My Tab decision of a document sheet: access level 0 administrator, 1 user, 2 connection; the
// description's switches and the printer's My Tab bytes. Writes the level and the resulting modes into
// the description (they stay there for the process).
struct MyTabDecision {
  bool show = false;
  bool only = false;
};
MyTabDecision DecideMyTab(DeviceDescription* desc, int accessLevel, const DevOption& devOption);
// 2 for a connection, 0 when the printer opens with PRINTER_ACCESS_ADMINISTER, else 1.
int MyTabAccessLevel(HANDLE printer, LPCWSTR printerName);
