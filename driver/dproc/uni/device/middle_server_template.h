// The middle-server login dialog has no resource template: its controls follow the server's questions. This
// builds the in-memory template from the question list (each control with its class, style, id and a
// provisional place in dialog units, the ids written back into the nodes), lays the dialog out in pixels when
// it opens (one or more columns, sized and centred), and holds the field checks and the time-zone rows the
// dialog shares with its tests.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <vector>

#include "interim_answers.h"
#include "middle_server_records.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

struct NVXCom;

// Fixed control ids of the dialog and the first id of each class of question control.
enum MiddleServerControlId : int {
  kMsPublicUser = 999,
  kMsVerify = 2177,
  kMsSeparator = 1069,
  kMsFrame = 2172,
  kMsFirstCaption = 1000,
  kMsFirstText = 1500,
  kMsFirstNumber = 2000,
  kMsFirstYesNo = 2500,
  kMsFirstDate = 3000,
  kMsFirstList = 3500,
  kMsFirstKind9 = 4500,
  kMsFirstKind10 = 5000,
};
inline constexpr int kMsMaxQuestions = 10;

// The dialog's parameter while it runs.
struct InterimDialogContext {
  HANDLE printer;
  OEMDEV* oemdev;        // edited in place
  OEMDEV* oemdevBackup;  // the copy CANCEL puts back (LocalAlloc)
  MiddleServerSetting* setting;
  uint32_t renewal;    // the cache's RenewalFlag
  InterimUI* answers;  // the sheet's copy, or a record read from InterimUITmp
  InterimUI* backup;   // the answers before the dialog (LocalAlloc)
  DevOption* devOption;
  SheetUiState* state;  // the sheet's state block, or the pop-up state
  int32_t noQuestions;  // no cached questions could be loaded
  InterimItemNode* list;
  NVXCom* com;
  int32_t questionCount;  // nodes on the list
};

// ---- Field checks ----

// Digits after an optional leading '-' ('-' only when minimum is negative), minDigits..maxDigits digits (the
// sign not counted), and the value within [minimum, maximum].
bool IsDigitsInRange(const char* text, int minDigits, int maxDigits, int64_t minimum, int64_t maximum);
// The limits of a date part: 0 year, 1 month, 2 day, 3 hour, 4 minute.
struct DigitLimits {
  int minDigits, maxDigits;
  int64_t minimum, maximum;
};
DigitLimits DatePartLimits(int part);
// The check of one input of a question: controlId tells the date part ((id - 3000) mod 6); text is the field's
// text. True when it passes.
bool CheckInterimField(const MiddleServerItem* item, int controlId, const WCHAR* text);

// ---- Date formats and time zones ----

// Which parts a date question shows, by its format byte.
struct DateParts {
  bool date;  // year, month, day
  bool time;  // hour, minute
  bool zone;
};
DateParts DatePartsOfFormat(int format);

inline constexpr int kZoneRows = 52;
struct ZoneRow {
  const WCHAR* text;
  int32_t packed;  // (hours << 16) + (uint16 minutes); -1 for the blank row
};
const ZoneRow* ZoneRows();  // kZoneRows rows; row 0 means no zone
int32_t PackZone(int hours, int minutes);
// The packed value of stored texts: minutes negated when hours are 0 and the hours text starts with '-'.
int32_t PackStoredZone(const char* hours, const char* minutes);
// The stored texts of a packed zone: "%d" each, hours 0 with minutes -30 as "-0" and "30". Buffers of 17.
void ZoneTextsOfPacked(int32_t packed, char hours[17], char minutes[17]);

// ---- Template ----

// The template block (LocalAlloc; the caller frees it) with the node ids assigned; null when memory fails or
// the sizes overflow.
void* BuildMiddleServerTemplate(InterimDialogContext* context);

// ---- Layout ----

struct MsPlacement {
  int id;
  RECT rect;        // left, top, width, height in client pixels (right = width, bottom = height)
  bool show;        // false: the control is hidden (and not moved unless captionText is -1)
  int captionText;  // 1-8: the date-time caption row to set; 0 none; -1 moved, then hidden
};
struct MsLayout {
  std::vector<MsPlacement> placements;
  int width;  // of the dialog window
  int height;
};
// A question as the layout sees it.
struct MsLayoutQuestion {
  int kind;
  int format;  // dates
  int inputId, captionId, groupId;
  int listHeight;  // lists: the list's present height
};
// T: top of the dialog window to the check box's top, less 5. p, z: the measured date-part and zone widths.
MsLayout ComputeMiddleServerLayout(const std::vector<MsLayoutQuestion>& questions, int T, int p, int z);
// A date question at (x, y): its placements appended, its rectangle (left, top, right, bottom) returned.
RECT LayoutDateTimeItem(const MsLayoutQuestion& q, int x, int y, int p, int z, std::vector<MsPlacement>* out);
// The part and zone widths after the long-caption rule (both 109 when z + 5p + 144 > 800).
void ClampDateWidths(int* p, int* z);

// At WM_INITDIALOG: places every control of the dialog (the context is the dialog's user data) and sizes and
// centres it.
void LayoutMiddleServerDialog(HWND dialog);
// The text of row n (1-8) of the date-time captions into the control.
void SetDateTimeCaption(HWND control, int n);
