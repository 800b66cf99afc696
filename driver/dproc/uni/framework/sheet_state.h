// Values that the pages' dialogs keep process-wide for the constraint engine, and what the engine reads
// of them.
#pragma once

#include <platform/win32.h>

#include <cstdint>

// The entry of the Custom Paper Setting dialog's paper list (list box 1547) that the dialog remembers
// while it runs; -1 when none.
extern int32_t nCustomPaperSel;
// Which of the Basics page's paper dialogs is open: 1 the automatic-tray Paper Settings dialog, 2 the
// Paper Setting dialog, 0 neither.
extern int32_t PaperSettingDialogMode;

// Control id of the custom paper list.
inline constexpr int kCustomPaperListId = 1547;

// The item data of the remembered entry of the dialog's custom paper list (the entry's CustomPaperEntry
// record), or 0 when the dialog has no such list, nothing is remembered or the entry does not exist.
LRESULT GetRememberedListItemData(HWND dialog);
