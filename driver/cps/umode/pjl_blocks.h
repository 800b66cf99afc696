// The PJL blocks of the job: the start block ahead of the host's PostScript and the end block after it.
// Their command texts and order come from sections PJL_StartCommand and PJL_EndCommand of the command file;
// the program fixes, per entry name it knows, which of the entry's items the job's settings select.
#pragma once

#include <platform/win32.h>

#include <functional>

#include "device_description.h"
#include "job_values.h"
#include "load_tables.h"
#include "oem_pdev.h"
#include "oemdev.h"
#include "printer_records.h"

// What the rules of the start block read for one job.
struct PjlJobView {
  DEVOBJ* devobj = nullptr;
  OEMDEV* dev = nullptr;
  OemPdev* pdev = nullptr;
  HANDLE printer = nullptr;
  const DeviceDescription* desc = nullptr;
  DevOption options{};                        // the printer's DevOption overlaid with the user's OptionIdList
  const ColorSettingEntry* preset = nullptr;  // the colour preset of nColorMatch, or none
  JobAuthState* auth = nullptr;               // the device context's authentication answers
};

// Writes one item of the current entry (interim: the middle-server record for the Interim_* items).
using PjlEmit = std::function<void(const char* item, const BYTE* interim)>;

// The rules of the print-setting entries, and of the date, page-number, copy-protect and header/footer
// entries: false for a name they do not know.
bool EmitPrintSettingEntry(const PjlJobView& job, const char* entry, const PjlEmit& emit);
bool EmitMarkingEntry(const PjlJobView& job, const char* entry, const PjlEmit& emit);

// True when the installed-option view has the option set to the value.
bool JobOptionSet(const PjlJobView& job, const char* option, const char* value);

// Reads the job's authentication answers (UserAuthSet, UserAuth, UserAuth_MiddleServer) stored by the UI
// plug-in under the per-user printer key of the user the thread works for, into the device context's state.
void RefreshJobAuthState(HANDLE printer, JobAuthState* auth);

// The start block, at the start of every job stream.
void EmitPjlStartJob(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// The end block: every "Trailer" entry writes its "EndJob" item.
void EmitPjlEndJob(DEVOBJ* devobj, IPrintOemDriverPS* driver);
// The language item of a Windows language identifier ("DrvLanguageUSA"), or null.
const char* PjlLanguageItem(int32_t languageId);
