// The rules every conversation with a device's web API shares: the authentication predicates over the
// DevOption, the device information password, the mapping of the device's authentication settings into the
// DevOption, the login with a job's credentials, the encryption key and the sheet's middle-server answers.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "nvx_client.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"

inline constexpr int kDriverUserPasswordBytes = 73;  // 72 characters and the terminator
inline constexpr int kEncryptionPhraseChars = 20;
// The overlay dialog type whose page shows the overlays registered on the device. No description keyword gives
// it (PrinterOverlay is 0, SoftOverlay 1), so the lists of device overlays are read only for a description
// that sets it.
inline constexpr int32_t kDeviceOverlayDlgType = 2;

// An access closed with NVX_Cleanup on every path.
class ScopedNvxAccess {
 public:
  ScopedNvxAccess(double version, NVXCom* com, const char* address) : access_(CreateNvxAccess(version, com, address)) {}
  ~ScopedNvxAccess() { NVX_Cleanup(access_); }
  ScopedNvxAccess(const ScopedNvxAccess&) = delete;
  ScopedNvxAccess& operator=(const ScopedNvxAccess&) = delete;
  NVXAccess* get() const { return access_; }
  explicit operator bool() const { return access_ != nullptr; }

 private:
  NVXAccess* access_;
};

// A device information password held for one call and wiped at its end.
struct ScopedDriverUserPassword {
  char text[kDriverUserPasswordBytes] = {};
  ~ScopedDriverUserPassword() { SecureZeroMemory(text, sizeof(text)); }
};

// 1 when the model supports user authentication and DevUserAuthentication is not off (the middle server
// counting as off on a model without middle-server support).
int IsUserAuthenticationOn(const DevOption* devOption);
// 1 when the model supports account track and DevAccountTrack is not off.
int IsAccountTrackOn(const DevOption* devOption);
// 1 when the model supports the middle server and DevUserAuthentication selects it.
int IsInterimServerAuth(const DevOption* devOption);
// "FactoryDefault" 1, "UserDefined" 2, "Unidentified" 3 (without regard to case), else 0.
int MapEncryptionKeyType(const char* text);
// The device information password of printer data NuvexDrvUserPass (code page 1252, at most 72 characters),
// or the empty text. The caller wipes it.
void ReadDriverUserPassword(HANDLE printer, char out[kDriverUserPasswordBytes]);
// The sheet's device information password in code page 1252. The caller wipes it.
void SheetDriverUserPassword(const SheetUiState* sheet, char out[kDriverUserPasswordBytes]);
// The device's authentication type and account-track mode into the selections of DevUserAuthentication and
// DevAccountTrack. 0 when neither is known, else 1; *changed (when given) tells whether a selection changed.
int MapDeviceAuthToDevOption(const NVXAccess* access, DevOption* devOption, int* changed);
// Logs the access in with the OEMDEV's credentials (verify: a Verify button or print-start check) or, for
// reads, anonymously where the device allows it. 1 logged in, 0 not (nothing asked for a read by a user who
// is not recorded). devOption may be null.
int LoginWithJobCredentials(int verify, NVXAccess* access, HANDLE printer, OEMDEV* oemdev, const DevOption* devOption,
                            int interim);

// The model lets the device want the device information password, and this device does.
bool IsDriverUserMode(const NVXAccess* access);
// Reads the device's encryption setting (with the device information password in driver-user mode, else over
// the logged-in access) and stores its kind and at most 20 characters of its pass phrase, encrypted, in the
// DevOption. 1 when stored.
int FetchEncryptionKey(NVXAccess* access, HANDLE printer, DevOption* devOption, const char* driverPassword);
// The same read into answer only (the Configure page applies it). 1 when read.
int ReadEncryptionAnswer(NVXAccess* access, const char* driverPassword, NVXEncryptionAnswer* answer);
// A job needs the device's key: output method 3, user authentication or account track on, or the model's copy
// protect of type 2 chosen with its second option.
bool JobNeedsEncryptionKey(const OEMDEV* oemdev, const DevOption* devOption);
// The model's web-API version for the DevOption's machine (0: no web API).
double ModelNvxVersion(const DevOption* devOption);

// Once per sheet: the user's stored authentication values into the OEMDEV, and on a model with middle-server
// support the stored answers into the sheet and into InterimUITmp.
void PrepareSheetOnce(HANDLE printer, SheetUiState* sheet, OEMDEV* oemdev);
// ResetFlag now (0 when missing or the model has no middle-server support).
int32_t NoteResetFlag(HANDLE printer);
// After a conversation: a changed UpdateCount, or a ResetFlag gone from 0 to 1, reloads the sheet's answers.
void CheckSheetInterimAnswers(HANDLE printer, SheetUiState* sheet, int32_t resetBefore);
