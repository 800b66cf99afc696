// Small operations shared by the pages, the DEVMODE services and the device-access code: paths beside the
// library, decimal text, the pop-up parameter block, user-paper limits, the N-up table and rotation class,
// the page record of a dialog window, a code-page conversion, a palette from a DIB, opening a file or URL,
// and two updates of the host driver's printer-property items from the installed device options.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"
#include "option_rows.h"
#include "printer_records.h"
#include "sheet_context.h"

// ---- This library's module, its folder and its process-wide description ----

// The module this copy of the common library is part of.
HMODULE GetCommonLibraryModule();
// drive + folder of the module + fileName into out (cch units); FALSE when it does not fit.
BOOL BuildPathBesideModule(HMODULE module, LPCWSTR fileName, WCHAR* out, size_t cch);
// drive + folder of the file named file + fileName into out (cch units); FALSE when it does not fit.
BOOL BuildPathBesideFile(LPCWSTR file, LPCWSTR fileName, WCHAR* out, size_t cch);
// path with its last as many characters as fileName has replaced by fileName (a sibling of a library whose
// name has that length), into out of MAX_PATH units; FALSE for a path shorter than the name or too long.
BOOL ReplacePathTail(LPCWSTR path, LPCWSTR fileName, WCHAR (&out)[MAX_PATH]);
// The library's own device description (set by its loader; null before).
DeviceDescription* LibraryDeviceDescription();
void SetLibraryDeviceDescription(DeviceDescription* desc);
// The image and string resource library TRAXQELR: the handle the library's start-up set, else the file
// beside this module, loaded once as a data file. Null when it is missing.
HMODULE GetImageResourceModule();
// Uses module from now on (the caller keeps owning it); a library loaded here before is freed.
void SetImageResourceModule(HMODULE module);
// Frees the library if it was loaded here and forgets the handle; the next use looks for the file again.
void ReleaseImageResourceModule();

// ---- Text ----

// Leading spaces, one optional sign, decimal digits up to the first other character; 0 without digits.
// Overflow wraps (in unsigned arithmetic).
int32_t ParseDecimalText(const char* text);
// Code page 1252 text of inLen bytes into UTF-8 with a terminator, in at most outSize bytes. 1 when done
// (also for an empty input, which leaves out as it was); 0 without an out buffer or size, when memory runs
// out, or when the UTF-8 form does not fit.
int ConvertCp1252ToUtf8(int inLen, char* out, int outSize, const char* in);

// ---- Pop-up parameter block ----

inline constexpr uint32_t kPopupParamTag = 0x504F5050;  // "PPOP" in memory order

// The head of the pop-up dialogs' parameter block.
struct PopupParamBlockHead {
  uint32_t tag;
  uint32_t version;   // 1
  uint32_t hasState;  // the state pointer is valid
  uint32_t reserved;
  void* pState;
  uint32_t count;  // the mode word: number of valid pointers that follow
  uint32_t reserved2;
};
static_assert(sizeof(PopupParamBlockHead) == 32);

// The whole block the authentication pop-ups hand their dialogs: the head, then count valid pointers.
struct PopupParamBlock : PopupParamBlockHead {
  OEMDEV* pOemdev;
  DevOption* pDevOption;  // valid when count is not 1
  HANDLE* pPrinter;       // valid when count is at least 3
  NVXCom* pNVXCom;        // valid when count is at least 4
};
static_assert(sizeof(PopupParamBlock) == 64);

// The block when it carries the tag, version 1 and a non-zero mode word; else null.
PopupParamBlockHead* GetPpopBlock(void* block);

// ---- User paper ----

// Minimum and maximum user paper (width, length in 0.1 mm) over the normal range, widened by the
// long-length range when the device uses it, and held inside the UserPaper row's bounds. Null outs are
// skipped.
void GetUserPaperLimits(const DeviceDescription* desc, Size32* minimum, Size32* maximum);
// The same over the library's own description, also widened by the large-paper range when used.
void GetExtendedUserPaperLimits(Size32* minimum, Size32* maximum);
// 0 outside the UserPaper row or every range, 1 normal, 2 long-length, 3 large paper.
int ClassifyUserPaperSize(const DeviceDescription* desc, int32_t width, int32_t length);

// ---- N-up ----

#pragma pack(push, 1)
// A row of the N-up option table: an option row and the string id of the host's pages-per-sheet choice.
struct NupOptionItem {
  int32_t nSize;
  char szKeyword[32];
  int32_t nValue;  // nNup
  int32_t nReserved;
  int16_t nIconId;
  WCHAR szDisplayName[48];
  uint8_t pad[2];
  uint16_t nHostStringId;
};
#pragma pack(pop)
static_assert(sizeof(NupOptionItem) == 146);
static_assert(offsetof(NupOptionItem, szDisplayName) == 46);

inline constexpr int kNupOptionRows = 9;  // eight choices and the end row
// The first copy takes the description file's names; the second keeps the built-in ones.
NupOptionItem* NupOptionTable();
NupOptionItem* NupOptionTableBuiltIn();
// The table for a sheet: the built-in copy on Windows NT 4.0 inside a hosted sheet, else the first copy;
// null for no page record.
NupOptionItem* GetNupOptionTable(LPCPROPSHEETPAGEW page);
// -1, 0, 1 or 2: how pages of the sheet's N-up setting are turned.
int GetNupRotationKind(const OEMDEV* oemdev);

// ---- Page record of a dialog ----

// The page record kept as the window's DWLP_USER value, or the library's shared record for windows
// without one, zeroed again at every such call, whose lParam leads to the stand-alone context.
PROPSHEETPAGEW* GetDialogUserData(HWND window);

// ---- GDI and shell ----

// A logical palette of 2, 16 or 256 entries for a DIB of 1, 4 or 8 bits per pixel; other depths ask for a
// palette of no entries. The caller deletes it.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header);
// Opens an http or https address, or a file of the driver's own folder, with the shell. Any other target
// is refused (FALSE, ERROR_ACCESS_DENIED) without asking the shell.
BOOL ShellOpen(HWND owner, LPCWSTR target);

// ---- Host printer-property items ----

// Host item name ids.
inline constexpr WORD kHostAvailableMemoryNameId = 400;
// Sets the host's installable-option items from the installed device options.
void SyncPpdInstallableOptions(LPCPROPSHEETPAGEW page, const DevOption* devOption);
// Stores the host's available-memory item's Sel as printer data "FreeMem".
void SaveFreeMemPrinterData(LPCPROPSHEETPAGEW page);
