// Display texts: the dialog text tables, the display names of the option tables and the six message
// pools, filled from the description file beside the library, and the exports that apply a dialog's
// text table to its controls or look one text up on demand.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vdf_file.h"

#pragma pack(push, 1)

// One row of a dialog's text table. Row 0 holds the dialog's caption. A table ends at a row whose first
// control id is 0 and whose keyword is empty.
struct DlgDispStringRow {
  int32_t nCtrlId[15];  // controls showing the text; 0 ends the list, -1 marks a text-only row
  WCHAR szText[48];     // at most 47 characters
  char szKeyword[32];   // the row's key in the description file
};

#pragma pack(pop)

static_assert(sizeof(DlgDispStringRow) == 188);
static_assert(offsetof(DlgDispStringRow, szText) == 60);
static_assert(offsetof(DlgDispStringRow, szKeyword) == 156);

inline constexpr int kDlgDispTextChars = 47;
inline constexpr int kMaxDispKeyChars = 127;  // keys of the text and option tables
inline constexpr int kMaxPoolKeyChars = 31;   // keys of the message pools

// ---- Message pools ----

inline constexpr int kMessageStrSlots = 999;
inline constexpr int kMessageStrSlotUnits = 320;

enum MessagePoolId {
  kMessageStr,
  kChgMessageStr,
  kCstMessageStr,
  kToolChipStr,
  kViewTipsStr,
  kHintStr,
  kMessagePoolCount
};

// One pool: 999 slots of 320 UTF-16 units; slot n begins at unit n x 320. Named as the section that
// fills it.
struct MessageStrPool {
  const char* name;
  WCHAR* text;  // null until allocated
  CRITICAL_SECTION lock;
};

// Allocates the six zeroed pools and their locks (once); FALSE when memory runs out.
BOOL AllocMessageStrPools();
void FreeMessageStrPools();
MessageStrPool* GetMessageStrPool(MessagePoolId id);
void LockMessageStrPool(MessageStrPool* pool);
void UnlockMessageStrPool(MessageStrPool* pool);
// The text of a slot; an empty text for a slot outside the pool or a pool not allocated.
const WCHAR* GetPoolText(MessagePoolId id, int slot);
// The same by unit offset (slot x 320), as some callers keep it.
const WCHAR* GetPoolTextAtOffset(MessagePoolId id, int unitOffset);

// Formats a pool text that holds printf placeholders with typed arguments. A text whose placeholders do
// not fit the arguments is shown as it stands: no argument is read that was not given. The output is cut
// to cch - 1 units and terminated. Returns the units written.
int FormatPoolText(WCHAR* dst, size_t cch, const WCHAR* text, std::initializer_list<platform::FormatArg> args);
// The same for a slot of a pool.
int FormatPoolSlot(WCHAR* dst, size_t cch, MessagePoolId id, int slot, std::initializer_list<platform::FormatArg> args);

// ---- Readers (1 when the section exists, 0 when it does not; a missing section changes nothing) ----

// Fills the texts of the rows whose keyword matches an item's key; texts longer than 47 characters are cut.
int LoadDlgDispStrings(VdfFile* file, const char* section, DlgDispStringRow* table, size_t rowCount);
template <size_t N>
int LoadDlgDispStrings(VdfFile* file, const char* section, DlgDispStringRow (&table)[N]) {
  return LoadDlgDispStrings(file, section, table, N);
}
// Fills the display names of an option table of rows of rowSize bytes (keyword at byte 4, display name at
// byte 46); names longer than the row's name field are cut.
int LoadOptionDispStrings(VdfFile* file, const char* section, void* table, int rowSize, size_t rowCount);
// As LoadOptionDispStrings, then keeps only the rows the section names, in the section's order, followed
// by an empty row.
int ReorderOptionDispStrings(VdfFile* file, const char* section, void* table, int rowSize, size_t rowCount);
template <typename Row, size_t N>
int LoadOptionDispStrings(VdfFile* file, const char* section, Row (&table)[N]) {
  return LoadOptionDispStrings(file, section, table, static_cast<int>(sizeof(Row)), N);
}
template <typename Row, size_t N>
int ReorderOptionDispStrings(VdfFile* file, const char* section, Row (&table)[N]) {
  return ReorderOptionDispStrings(file, section, table, static_cast<int>(sizeof(Row)), N);
}
// The two bounds of a numeric-range section; both 0 when its record cannot be read.
int ReadVdfRangePair(VdfFile* file, const char* section, int32_t* minimum, int32_t* maximum);
// Fills the slots named by the section's keys (slot = the first run of digits of the key, 0 without
// digits). Keys over 31 characters and slot numbers of 999 or more are skipped.
int LoadMessageStrPool(VdfFile* file, const char* section, MessageStrPool* pool);
// The six pools from their sections, in the order MessageStr, ChgMessageStr, CstMessageStr, ToolChipStr,
// ViewTipsStr, HintStr, each under its lock. Returns how many sections were found. The texts are read now
// and written into a pool's slots when the pool is first asked for (GetMessageStrPool, GetPoolText...), so
// every reader finds them and a process that reads no pool never touches its memory.
int LoadAllMessageStrPools(VdfFile* file);
// The same with the texts read from the file only when the pool is first asked for: the caller keeps the file
// open, unchanged, while MessagePoolsWaitFor answers true, or hands it over to MessagePoolsLetGoOf before
// closing it. A pool reads there what it would have read at this call.
int LoadAllMessageStrPoolsLater(VdfFile* file);
// Reads now what the pools were to read later from the file (they no longer need it).
void MessagePoolsLetGoOf(const VdfFile* file);
bool MessagePoolsWaitFor(const VdfFile* file);
// The slot a pool key names, or -1 when it does not fit the pool.
int MessageSlotFromKey(const char* key);
// Reads DPE_PN_Preview / DPE_PN_Preview_PageNum; 1 only when the key was found.
int LoadPreviewPageNumText(VdfFile* file);
const WCHAR* GetPreviewPageNumText();

// Width of the display name of an option row of that size, in units (0: the row has none).
int OptionRowNameUnits(int rowSize);

// ---- The user-interface library exports these as SetDispStringSingle, ReplaceDlgDispString and
// ReplaceDlgDispStringCmnItem ----

// Looks the key up in a section of TRAXQELD.VDF in the folder of the module and copies its text into out
// (cut to cchOut - 1 units and terminated). 1 when found; 0 when not, when the file cannot be opened or
// the arguments are not usable (out is then unchanged).
int WINAPI LookUpDispStringSingle(HMODULE module, const char* section, const char* key, WCHAR* out, int cchOut);
// Applies a text table to a dialog: row 0 to the caption, the other rows to their controls. Always 1.
int WINAPI ApplyDlgDispStrings(HWND dialog, const DlgDispStringRow* table);
// As ApplyDlgDispStrings, without rows 1 to 5 and with row 0 applied to its controls, not the caption.
int WINAPI ApplyDlgDispStringsCmnItem(HWND dialog, const DlgDispStringRow* table);
