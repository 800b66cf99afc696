// The Media Type Setting dialog of the Configure page: which paper (size, direction, type and, where the
// model has them, weight, colour and pre-punched kind) is loaded in each input tray. Three templates by the
// description's media-dialog kind: 155 (all six fields), 165 (no weight), 166 (size, direction, type). The
// dialog edits the tray records of the sheet's DevOption in place; OK keeps the edits and tells the sheet,
// Cancel puts them back. Every change goes through the user-interface library's constraint engine, whose
// services the dialog binds by name each time it opens.
//
// The dialog keeps its working state in process-wide variables: one Media Type Setting dialog is open at a
// time, which the modal user interface ensures.
#pragma once

#include <platform/win32.h>

#include "printer_records.h"

// Control ids of the templates.
namespace media_dialog {
inline constexpr int kGroup = 1845;
inline constexpr int kTrayList = 1844;
inline constexpr int kSizeCombo = 1860;
inline constexpr int kOrientationCombo = 1862;
inline constexpr int kTypeCombo = 1003;
inline constexpr int kWeightCombo = 1086;
inline constexpr int kColourCombo = 1091;
inline constexpr int kPrePunchedCombo = 1094;
inline constexpr int kHelpButton = 9;
inline constexpr DWORD kHelpContext = 7300;
inline constexpr int kIconPortrait = 473;   // orientation id 1
inline constexpr int kIconLandscape = 474;  // any other orientation
}  // namespace media_dialog

// The template of a media-dialog kind (1 -> 155, 2 -> 165, 3 -> 166), 0 for any other kind.
int MediaDialogTemplate(int32_t kind);

// Opens the dialog of the description's kind over the page (the Configure page) with its page parameter;
// after OK the page's sheet gets PSM_CHANGED with the page. Nothing happens without the user-interface
// library or its MyDialogBox, or for another kind.
void OpenMediaTypeSetting(HWND page, LPCPROPSHEETPAGEW pageParam);

// The procedures of the three templates and the list view's subclass procedure.
INT_PTR CALLBACK MediaTypeDlgProc155(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MediaTypeDlgProc165(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK MediaTypeDlgProc166(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MediaTrayListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

// Writes the description's input trays, the automatic tray left out, into the DevOption's tray records
// (keyword and id; at most the ten records) and answers how many were written.
int RebuildTrayRecords(DevOption* devOption);
