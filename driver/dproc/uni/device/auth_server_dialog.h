// The Authentication Server Setting dialog (template 2178), opened from the Authentication / Department Setting
// dialog with that dialog's parameter (a sheet or a pop-up block): which of up to 20 authentication servers
// the job names and, for the middle server, the tree or domain name, expense code and its password. Also the
// process-wide ServerSetting table (Server01-Server20, named by the description) and the marking of the servers
// a device reports.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "option_rows.h"

struct NVXAuthCapability;

inline constexpr int kServerRows = 20;

// The process-wide ServerSetting table: a first row (no server, 0), Server01..Server20 (numbers 1-20) and the
// end row; the description loader names the servers from section ServerSetting.
MarkedOptionItem* ServerSettingTable();
// The option rows of the authentication dialogs the description loader names, by section: "ServerSetting" and
// "InterimSSC" (the blank entry of the middle server's list questions); null for any other name.
void* FindAuthOptionList(const char* name);
// A dialog's working copy of the 20 server rows: the description's rows, marked and named from the device's
// list when the capability is given. The list is walked in order (it is sorted by number): a row whose
// number equals the next unmatched entry's is marked and takes that entry's name (read within its 34 bytes,
// at most 47 characters). Counts outside 0..20 are held within it.
void BuildServerRows(const NVXAuthCapability* capability, MarkedOptionItem out[kServerRows]);
// The text a row shows in the list: "*" and the device's name for a marked row, its description text
// otherwise; false for a marked row without a name (it is not offered).
bool ServerRowText(const MarkedOptionItem& row, WCHAR text[49]);

INT_PTR CALLBACK AuthServerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
