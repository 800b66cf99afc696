// Document events of the UI plug-in: while an application prints, the spooler client passes them to the
// host driver and the host driver to the plug-in (IPrintOemUI2::DocumentEvent). At the start of a document
// the plug-in authenticates the job's user against the device, stores the job's per-user values that the
// rendering plug-in reads, and sets up the capture of an overlay form; at each page start it hands the form
// file over. It learns the job's settings through the rendering plug-in's private escapes on the job's DC.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "form_file.h"
#include "oemdev.h"
#include "print_start.h"
#include "printer_records.h"
#include "sheet_context.h"

#pragma pack(push, 1)
// The per-user value "UserAuth": the job's authentication answers as the rendering plug-in reads them back.
// A stored format: the offsets stay.
struct UserAuthValue {
  uint8_t nUserType;
  WCHAR szUserName[81];
  char szUserPass[81];  // encrypted
  int16_t nUserPassLen;
  WCHAR szDepartmentName[13];
  char szDepartmentPass[73];  // encrypted
  int16_t nDepartmentPassLen;
  int16_t nServerSetting;
  WCHAR szTreeDomainName[81];
  WCHAR szExpenseCode[9];
  char szExpenseCodePass[73];  // encrypted
  int16_t nExpenseCodePassLen;
};
#pragma pack(pop)
static_assert(sizeof(UserAuthValue) == 604);
static_assert(offsetof(UserAuthValue, szUserName) == 1);
static_assert(offsetof(UserAuthValue, szUserPass) == 163);
static_assert(offsetof(UserAuthValue, nUserPassLen) == 244);
static_assert(offsetof(UserAuthValue, szDepartmentName) == 246);
static_assert(offsetof(UserAuthValue, szDepartmentPass) == 272);
static_assert(offsetof(UserAuthValue, nDepartmentPassLen) == 345);
static_assert(offsetof(UserAuthValue, nServerSetting) == 347);
static_assert(offsetof(UserAuthValue, szTreeDomainName) == 349);
static_assert(offsetof(UserAuthValue, szExpenseCode) == 511);
static_assert(offsetof(UserAuthValue, szExpenseCodePass) == 529);
static_assert(offsetof(UserAuthValue, nExpenseCodePassLen) == 602);

inline constexpr size_t kDeviceHostBytes = 260;
inline constexpr int kDeviceErrorTextUnits = 260;
inline constexpr DWORD kOptionIdListBytes = 260;
inline constexpr DWORD kEncryptionKeyDataBytes = 73;

// IPrintOemUI2::DocumentEvent. *result: 1 success, 0 not handled, -1 failure.
HRESULT HandleDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                            PINT result);

// The job's authentication at the start of the document: the pop-ups, the device's verification and the
// encryption key. 1 authenticated (or nothing to do), 2 cancelled or failed. deviceHost is not used.
int RunAuthenticationPopup(char* deviceHost, NVXCom* com, const DeviceDescription* desc, DevOption* devOption,
                           const DeviceOptionItem* options, HMODULE uiLibrary, HANDLE printer, LPCWSTR companyName,
                           OEMDEV* dev);
// 1 when the job needs the device's encryption key.
int NeedsJobAuthentication(const OEMDEV* dev, const DevOption* devOption);
int IsUserAuthEnabled(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* options);
int IsAccountTrackEnabled(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* options);
// The device's address (ANSI) into buffer (kDeviceHostBytes): the port's address with CustomAcquisition 0,
// the DevOption's IPAddress with 2, else empty.
void GetAuthDeviceHost(HANDLE printer, const DevOption* devOption, char* buffer);
// EncryptionKeyChk, EncryptionKeyData and EncryptionKeyLen into the printer's per-user key; 1 when written.
int StoreEncryptionKey(HANDLE printer, const DevOption* devOption);
// OptionIdList (count, then the selections) into the printer's per-user key; 1 when written.
int StoreOptionIdList(HANDLE printer, const DevOption* devOption);
// Cancels the job (SetJobW with JOB_CONTROL_CANCEL) on the printer opened by its name; 1 when accepted.
int CancelPrintJob(HANDLE printer, DWORD jobId);

// The UserAuth value of a job's settings.
void BuildUserAuthValue(const OEMDEV* dev, UserAuthValue* out);
// The header a capture job's form file starts with.
void BuildFormFileHeader(const OEMDEV* dev, const WCHAR* formName, FormFileHeader* out);
// The most forms a user's list of a printer holds (the user-interface library reads no more).
inline constexpr DWORD kMaxFormEntries = 1000;
// Registers the path in the printer's per-user form list ("Form%d", FormCount, FormLastAccessed); *entry is
// its number. 0 when the key cannot be opened, a value cannot be written, or the list is full (a FormCount
// above kMaxFormEntries counts as a full list).
int RegisterFormFile(HANDLE printer, const WCHAR* path, DWORD* entry);
