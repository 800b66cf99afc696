// The PJL blocks of the job: the start block ahead of the host's PostScript and the end block after it.
// Their command texts and order come from sections PJL_StartCommand and PJL_EndCommand of the command file;
// the program fixes, per entry name it knows, which of the entry's items the job's settings select.
#pragma once

#include <platform/win32.h>

#include <cstring>
#include <type_traits>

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

// Writes one item of the current entry (interim: the middle-server record for the Interim_* items). It refers to
// the caller's callable, which must outlive it: the walk makes one for each entry of the block, where a
// std::function would allocate a copy of it each time.
class PjlEmit {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cv_t<F>, PjlEmit>>>
  explicit PjlEmit(F& target)
      : target_(const_cast<void*>(static_cast<const void*>(&target))),
        call_([](void* t, const char* item, const BYTE* interim) { (*static_cast<F*>(t))(item, interim); }) {}
  void operator()(const char* item, const BYTE* interim) const { call_(target_, item, interim); }

 private:
  void* target_;
  void (*call_)(void*, const char*, const BYTE*);
};

// An entry's name as the rules compare it: a block's walk tries each entry against a long chain of names, so
// its length is taken once and a name of another length or first letter is passed over without reading further.
struct PjlEntryName {
  explicit PjlEntryName(const char* name) : text(name), length(std::strlen(name)) {}
  const char* text;
  size_t length;
};

// Whether the entry is the name written here (a string literal: its length is known as the program is built).
template <size_t N>
inline bool Is(const PjlEntryName& entry, const char (&name)[N]) {
  return entry.length == N - 1 && entry.text[0] == name[0] && std::memcmp(entry.text, name, N - 1) == 0;
}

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
