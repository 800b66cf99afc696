// The job values that placeholders of command texts name: the job owner, the document, the date, the
// settings of the job's OEMDEV, the option rows of the device description, the job's authentication answers,
// printer data, and stored passwords handed to the device.
//
// The job's authentication answers belong to its device context: two jobs of two users rendered in one
// process each read their own.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "device_description.h"
#include "oem_pdev.h"
#include "oemdev.h"
#include "placeholders.h"
#include "printer_records.h"
#include "user_auth_store.h"

inline constexpr size_t kUserAuthRecordSize = 604;

// Field offsets of the 604-byte UserAuth record.
namespace user_auth_record {
inline constexpr size_t kUserName = 1;          // UTF-16, 81 characters
inline constexpr size_t kUserPass = 163;        // 81 bytes, encrypted
inline constexpr size_t kUserPassLen = 244;     // int16
inline constexpr size_t kDepartmentName = 246;  // UTF-16, 13 characters
inline constexpr size_t kDepartmentPass = 272;  // 73 bytes
inline constexpr size_t kDepartmentPassLen = 345;
inline constexpr size_t kServerSetting = 347;    // int16
inline constexpr size_t kTreeDomainName = 349;   // UTF-16, 81 characters
inline constexpr size_t kExpenseCode = 511;      // UTF-16, 9 characters
inline constexpr size_t kExpenseCodePass = 529;  // 73 bytes
inline constexpr size_t kExpenseCodePassLen = 602;
}  // namespace user_auth_record

// The authentication answers of the job being rendered on one device context.
struct JobAuthState {
  int bRead = 0;  // set: the values below replace those of the OEMDEV
  BYTE userAuth[kUserAuthRecordSize] = {};
  BYTE middleServer[kInterimUISize] = {};
};

// The device context's answers (created empty on first use when create is set; null otherwise when none).
JobAuthState* DeviceJobAuthState(const DEVOBJ* devobj, bool create);
// Forgets the answers of a device context (its OemPdev is going away).
void ReleaseDeviceJobAuthState(const void* pdevOEM);
// Hands the answers of a device context to the one that replaces it (ResetPDEV), dropping any the new one had.
void MoveDeviceJobAuthState(const void* fromPdevOEM, const void* toPdevOEM);

// Everything a value may read.
struct JobValueContext {
  DEVOBJ* devobj = nullptr;
  IPrintOemDriverPS* driver = nullptr;
  OemPdev* pdev = nullptr;
  OEMDEV* dev = nullptr;
  HANDLE printer = nullptr;  // the device context's printer, never the OEMDEV's handle slot
  const DeviceDescription* desc = nullptr;
  const JobAuthState* auth = nullptr;  // null or not read: the OEMDEV's values
  const BYTE* interim = nullptr;       // interim-screen answers handed by the caller
};
JobValueContext MakeJobValueContext(DEVOBJ* devobj, IPrintOemDriverPS* driver, const BYTE* interim);

// Computes the value of name into value (allowed bytes and a terminator). 1 resolved, 0 failed; an unknown
// name resolves to an empty value (info->known false). info->modelText tells that the value is a text of
// the model's description files.
int ResolveJobValue(const JobValueContext& ctx, const char* name, bool systemForm, bool utf8, int cipher, char* value,
                    size_t allowed, PlaceholderValueInfo* info);

// A UTF-16 field into value: UTF-8 or the ANSI code page, at most allowed bytes of whole characters.
int WideTextToJobValue(const WCHAR* field, size_t fieldChars, bool utf8, char* value, size_t allowed);

// The per-user OptionIdList of the printer (count and up to 64 selections) into the DevOption copy; 1 when
// read. A count above 64, or above what the value holds, is cut.
int ReadOptionIdList(HANDLE printer, DevOption* copy);
// The same from the printer's per-user key opened by the caller (OpenPrinterUserKey); 0 without a key.
int ReadOptionIdListFrom(HKEY key, DevOption* copy);
// The printer's per-user key opened for reading, or null; the caller closes it.
HKEY OpenPrinterUserKey(HANDLE printer);

// The pages of a chapter list ("5,1-3,3") in ascending order, comma-separated, as long as they fit allowed
// bytes with the terminator. The list is kept as ranges, never as a table sized by its largest page.
int FormatChapterPageValue(const WCHAR* chapterPage, char* value, size_t allowed);
