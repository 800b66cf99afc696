// The bidirectional entry points of the UI plug-in.
#include "bidi_exports.h"

#include <cstring>
#include <memory>
#include <new>

#include "device_conversation.h"
#include "device_library_binding.h"
#include "device_shims.h"
#include "middle_server_cache.h"
#include "shared_utils.h"
#include "user_auth_store.h"
#include "wait_window.h"

namespace {

// Pass-through integers of DDProc_GetPrinterInfo_MIB2 for the entry points.
constexpr int32_t kMibPass1 = 887;
constexpr int32_t kMibPass2 = 0;

HMODULE DeviceModule() { return BoundDeviceLibraryModule(); }

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

using Access = ScopedNvxAccess;
using Password = ScopedDriverUserPassword;

// Lets the print-time entry points contact the device even with automatic acquisition off. The
// flag alone is not enough: user authentication or account track must be on as well.
bool VerifyBeforePrintWanted(const DevOption* devOption) {
  return devOption->bVerifyBeforePrint != 0 && (IsUserAuthenticationOn(devOption) || IsAccountTrackOn(devOption));
}

// The lists a document sheet wants: header/footer when the document uses it, the device's overlays when the
// model's overlay dialog shows them and the document chose them.
bool WantsHeaderFooter(const OEMDEV* oemdev) { return oemdev && oemdev->bHeadFooter != 0; }
// A missing document or description counts as no overlays wanted.
bool WantsOverlays(const OEMDEV* oemdev) {
  const DeviceDescription* desc = Desc();
  return oemdev && desc && desc->Overlay_DlgType == kDeviceOverlayDlgType && oemdev->nOverlay_Switch_op == 3;
}

// The web-API part of the document sheet (the access is open).
void DocumentSheetPart(NVXAccess* access, HANDLE printer, NVXCom* com, DevOption* devOption, SheetUiState* sheet,
                       OEMDEV* oemdev, const char* password) {
  // In driver user mode the list calls carry the password themselves, so synchronising, mapping
  // and login are all skipped. Otherwise the cache must be in step with the device before its
  // authentication is mapped into the DevOption, and the login below relies on that mapping.
  const bool driverUser = IsDriverUserMode(access);
  if (!driverUser) {
    if (!SyncMiddleServerCache(access, com, printer)) return;
    MapDeviceAuthToDevOption(access, devOption, nullptr);
  }
  if (!sheet) return;
  // Both flags drop before anything is asked, so an early return leaves the lists marked as not
  // read instead of passing off those of an earlier call as current.
  sheet->bHeaderFooterRead = 0;
  sheet->bOverlayRead = 0;
  const bool headerFooter = WantsHeaderFooter(oemdev);
  const bool overlays = WantsOverlays(oemdev);
  if (!headerFooter && !overlays) return;
  PrepareSheetOnce(printer, sheet, oemdev);
  // Reached only when at least one list is wanted, so opening a sheet that needs neither causes no
  // login.
  if (!driverUser && !LoginWithJobCredentials(0, access, printer, oemdev, devOption, IsInterimServerAuth(devOption)))
    return;
  // The sheet state holds both lists as raw storage; these views write straight into it.
  auto* hf = reinterpret_cast<DevHeaderFooterList*>(sheet->HeaderFooterList);
  auto* ovl = reinterpret_cast<DevOverlayList*>(sheet->OverlayList);
  if (headerFooter) {
    std::memset(hf, 0, sizeof(*hf));
    const int read =
        driverUser ? GetNvxHeaderFooterForDriver(access, password, hf) : GetNvxHeaderFooterSetting(access, hf);
    // A failed header/footer read also gives up the overlays, whose flag then stays 0. Each flag
    // is raised only after its own read succeeded.
    if (!read) return;
    sheet->bHeaderFooterRead = 1;
  }
  if (overlays) {
    std::memset(ovl, 0, sizeof(*ovl));
    const int read = driverUser ? GetNvxOverlayInfoForDriver(access, password, ovl) : GetNvxOverlayInfo(access, ovl);
    if (!read) return;
    sheet->bOverlayRead = 1;
  }
}

// Steps 1-4 of both sheet initialisations; returns the address result, and the address and USB flag.
int StartSheetAcquisition(HANDLE printer, LPCWSTR printerName, DevOption* devOption, SheetUiState* sheet,
                          WaitWindow* wait, char* address, int* usb, int* optionsChanged, int* traysChanged) {
  // The wait window is prepared first but shown only once an address is known, so a failed resolve
  // returns without showing it.
  InitWaitWindow(wait, printer);
  // Cleared before resolving: after a failure or for a USB printer the sheet holds an empty
  // address, not one from an earlier call.
  if (sheet) std::memset(sheet->szDeviceAddress, 0, sizeof(sheet->szDeviceAddress));
  const int resolved = ResolvePrinterAddress(1, DeviceModule(), printerName, devOption, usb, address);
  if (resolved != kResolveDone) return resolved;
  if (!*usb && sheet) std::memcpy(sheet->szDeviceAddress, address, kDeviceAddressBytes);
  ShowWaitWindow(wait, nullptr);
  if (!*usb) NVX_AccessWarmUp();
  // Runs for USB as well, with the flag passed along; only the warm-up above is limited to network
  // printers.
  AcquireDeviceOptions(kMibPass1, kMibPass2, *usb, address, DeviceModule(), printerName, devOption, optionsChanged,
                       traysChanged);
  return kResolveDone;
}

}  // namespace

// Returns 0 when acquisition is off, when the model has no web-API version, or on success. A
// failed resolve returns its own code, and a failed access, open or synchronisation returns
// kBidiWebApiFailed. No wait window is used here.
DRIVER_EXPORT int WINAPI Bidi_PrnterEvent_Initialize(HANDLE printer, LPCWSTR printerName, NVXCom* com, OEMDEV* oemdev,
                                                     DevOption* devOption) {
  if (!devOption || !devOption->AutoAcquisition) return 0;
  char address[kDeviceAddressBytes] = {};
  const int resolved = ResolvePrinterAddress(0, DeviceModule(), printerName, devOption, nullptr, address);
  if (resolved != kResolveDone) return resolved;
  NVX_AccessWarmUp();
  AcquireDeviceOptions(kMibPass1, kMibPass2, 0, address, DeviceModule(), printerName, devOption, nullptr, nullptr);
  const double version = ModelNvxVersion(devOption);
  if (version == 0) return 0;

  Access access(version, com, address);
  // The order of the tests matters: the access is checked for null before it is opened, and it
  // must be open before the cache is synchronised.
  if (!access || !OpenNvxAccess(access.get()) || !SyncMiddleServerCache(access.get(), com, printer))
    return kBidiWebApiFailed;
  MapDeviceAuthToDevOption(access.get(), devOption, nullptr);
  const DeviceDescription* desc = Desc();
  // The key is an extra: neither a refused login nor a failed fetch changes the result, which
  // stays 0. Driver user mode passes an empty password since there is no sheet to take one from;
  // the other path logs in with the job's credentials and passes none.
  if (desc && desc->EncryptionKey) {
    if (IsDriverUserMode(access.get()))
      FetchEncryptionKey(access.get(), printer, devOption, "");
    else if (LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption, IsInterimServerAuth(devOption)))
      FetchEncryptionKey(access.get(), printer, devOption, nullptr);
  }
  return 0;
}

// The result tells only whether the address was resolved. A web-API failure still returns
// kResolveDone, and the caller sees it in the sheet's read flags.
DRIVER_EXPORT int WINAPI Bidi_DocumentPropertySheets_Init(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                          DevOption* devOption, SheetUiState* sheet, OEMDEV* oemdev) {
  if (!devOption) return kResolveBadArgument;
  WaitWindow wait;
  char address[kDeviceAddressBytes] = {};
  int usb = 0;
  const int resolved =
      StartSheetAcquisition(printer, printerName, devOption, sheet, &wait, address, &usb, nullptr, nullptr);
  if (resolved != kResolveDone) return resolved;
  const double version = ModelNvxVersion(devOption);
  if (!usb && version != 0) {
    Password password;
    SheetDriverUserPassword(sheet, password.text);
    // The flag is noted before the conversation so that CheckSheetInterimAnswers can compare
    // against the state from before it.
    const int32_t resetBefore = NoteResetFlag(printer);
    {
      // The inner block ends the access before the interim answers are checked and the wait window
      // is hidden.
      Access access(version, com, address);
      if (access && OpenNvxAccess(access.get()))
        DocumentSheetPart(access.get(), printer, com, devOption, sheet, oemdev, password.text);
    }
    CheckSheetInterimAnswers(printer, sheet, resetBefore);
  }
  HideWaitWindow(&wait);
  return kResolveDone;
}

// Takes the same path as the document sheet, then fetches the encryption key in place of the
// lists. Apart from a null devOption, which returns before the outputs are touched, each given
// output is written, also when the address could not be resolved.
DRIVER_EXPORT int WINAPI Bidi_DevicePropertySheets_Init(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                        DevOption* devOption, SheetUiState* sheet, OEMDEV* oemdev,
                                                        int* optionsChanged, int* traysChanged, int* keyStored) {
  // In order: options changed, trays changed, key stored. Local storage lets the code below set
  // them without testing the caller's pointers, which may be null.
  int changed[3] = {};
  if (!devOption) return kResolveBadArgument;
  WaitWindow wait;
  char address[kDeviceAddressBytes] = {};
  int usb = 0;
  const int resolved =
      StartSheetAcquisition(printer, printerName, devOption, sheet, &wait, address, &usb, &changed[0], &changed[1]);
  if (resolved == kResolveDone && !usb) {
    const double version = ModelNvxVersion(devOption);
    if (version != 0) {
      const int32_t resetBefore = NoteResetFlag(printer);
      {
        Access access(version, com, address);
        if (access && OpenNvxAccess(access.get()) && SyncMiddleServerCache(access.get(), com, printer)) {
          MapDeviceAuthToDevOption(access.get(), devOption, nullptr);
          // Mapping rewrites authentication settings in the DevOption, so the options count as
          // changed even if the acquisition itself reported nothing.
          changed[0] = 1;
          const DeviceDescription* desc = Desc();
          if (desc && desc->EncryptionKey) {
            // The sheet is prepared before its password is read or the job's credentials are used.
            PrepareSheetOnce(printer, sheet, oemdev);
            if (IsDriverUserMode(access.get())) {
              Password password;
              SheetDriverUserPassword(sheet, password.text);
              changed[2] = FetchEncryptionKey(access.get(), printer, devOption, password.text);
            } else if (LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption,
                                               IsInterimServerAuth(devOption))) {
              changed[2] = FetchEncryptionKey(access.get(), printer, devOption, nullptr);
            }
          }
        }
      }
      // Runs once the access is closed, and also when the access could not be opened.
      CheckSheetInterimAnswers(printer, sheet, resetBefore);
    }
  }
  HideWaitWindow(&wait);
  if (optionsChanged) *optionsChanged = changed[0];
  if (traysChanged) *traysChanged = changed[1];
  if (keyStored) *keyStored = changed[2];
  return resolved;
}

// Returns 1 when there is nothing to ask, when no NVXCom can be made, or when the device's
// authentication was mapped. An unresolved address, a missing access or a failed synchronisation
// gives 0.
DRIVER_EXPORT int WINAPI Bidi_DocumentEvent_CreateDC(HANDLE printer, LPCWSTR printerName, DevOption* devOption) {
  if (!devOption) return 0;
  if (!devOption->AutoAcquisition && !VerifyBeforePrintWanted(devOption)) return 1;
  char address[kDeviceAddressBytes] = {};
  if (ResolvePrinterAddress(0, DeviceModule(), printerName, devOption, nullptr, address) != kResolveDone) return 0;
  NVX_AccessWarmUp();
  AcquireDeviceOptions(kMibPass1, kMibPass2, 0, address, DeviceModule(), printerName, devOption, nullptr, nullptr);
  // A private NVXCom for this call only: this entry point gets none from its caller and deletes it
  // before returning.
  NVXCom* com = NVXCom_Create();
  if (!com) return 1;
  int result = 0;
  {
    // The access is built on com, so its block must end before NVXCom_Delete releases that object.
    Access access(ModelNvxVersion(devOption), com, address);
    if (access) {
      // The flag is 0 only for the length of the synchronisation. It goes back to 1 before the
      // outcome is looked at, so a failure cannot leave it at 0.
      WriteUpdateFlag(printer, 0);
      const int known = SyncMiddleServerCache(access.get(), com, printer);
      WriteUpdateFlag(printer, 1);
      if (known) {
        MapDeviceAuthToDevOption(access.get(), devOption, nullptr);
        result = 1;
      }
    }
  }
  NVXCom_Delete(com);
  return result;
}

// With acquisition off, the device's authentication is mapped into a copy, so the caller's
// DevOption stays as the user set it. The result is then 1, as it is when no verification is
// wanted; in that case the address stays empty, because the device is never looked up.
DRIVER_EXPORT int WINAPI Bidi_PrintStart_GetAuthCapability(HANDLE printer, LPCWSTR printerName, NVXCom* com,
                                                           DevOption* devOption, char* address, int size) {
  if (address && size > 0) std::memset(address, 0, static_cast<size_t>(size));
  if (!devOption) return 0;
  std::unique_ptr<DevOption> copy;
  DevOption* work = devOption;
  if (!devOption->AutoAcquisition) {
    copy.reset(new (std::nothrow) DevOption(*devOption));
    // Running out of memory for the copy is not reported as a failure: the result is 1 with an
    // empty address.
    if (!copy) return 1;
    work = copy.get();
    if (!VerifyBeforePrintWanted(devOption)) return 1;
  }
  char found[kDeviceAddressBytes] = {};
  if (ResolvePrinterAddress(0, DeviceModule(), printerName, devOption, nullptr, found) != kResolveDone) return 0;
  // The buffer was zeroed above, so copying at most size - 1 bytes keeps it terminated. With size
  // 16, a 20-character address is cut to 15.
  if (address && size > 1) {
    const size_t n =
        std::strlen(found) < static_cast<size_t>(size - 1) ? std::strlen(found) : static_cast<size_t>(size - 1);
    std::memcpy(address, found, n);
  }
  NVX_AccessWarmUp();
  if (devOption->AutoAcquisition)
    AcquireDeviceOptions(kMibPass1, kMibPass2, 0, found, DeviceModule(), printerName, devOption, nullptr, nullptr);
  // Declared after the copy, so it is destroyed first, and the DevOption in use outlives the
  // access.
  Access access(ModelNvxVersion(devOption), com, found);
  if (!access) return 0;
  // The flag holds 2 during the synchronisation and 1 afterwards, whether or not it succeeded.
  WriteUpdateFlag(printer, 2);
  const int known = SyncMiddleServerCache(access.get(), com, printer);
  WriteUpdateFlag(printer, 1);
  if (!known) return 0;
  MapDeviceAuthToDevOption(access.get(), work, nullptr);
  return 1;
}

// Asks the device again at the address the caller already has, without resolving it or acquiring
// options. authType is written only when 1 is returned, so the caller must not read it after a 0.
DRIVER_EXPORT int WINAPI Bidi_PrintStart_IsCommunicate(HANDLE printer, DevOption* devOption, NVXCom* com,
                                                       const char* address, int* authType) {
  if (!devOption) return 0;
  Access access(ModelNvxVersion(devOption), com, address);
  if (!access) return 0;
  WriteUpdateFlag(printer, 2);
  const int known = SyncMiddleServerCache(access.get(), com, printer);
  WriteUpdateFlag(printer, 1);
  if (!known) return 0;
  if (authType) *authType = NVX_GetAuthType(access.get());
  return 1;
}

// Returns 0 when the login was accepted, otherwise the device's result code, or 1 when there is
// none. The steps depend on each other: synchronise, log in, copy the error text, settle the
// result, then fetch the key.
DRIVER_EXPORT int WINAPI Bidi_PrintStart_VerifyAndEncryptKey(HANDLE printer, const char* address, NVXCom* com,
                                                             OEMDEV* oemdev, DevOption* devOption, WCHAR* detail,
                                                             int units, int interim) {
  if (detail && units > 0) std::memset(detail, 0, sizeof(WCHAR) * static_cast<size_t>(units));
  if (!devOption || !oemdev) return 1;
  Password password;
  // No sheet is at hand when printing starts, so the driver user's password is read from the
  // printer.
  ReadDriverUserPassword(printer, password.text);
  Access access(ModelNvxVersion(devOption), com, address);
  if (!access) return 1;
  // A failed synchronisation must not look like success, so a lastResult of 0 is turned into 1.
  if (!SyncMiddleServerCache(access.get(), com, printer))
    return access.get()->lastResult ? access.get()->lastResult : 1;
  // The middle server choice comes from the caller here, while the other entry points work it out
  // from the DevOption.
  const int loggedIn = LoginWithJobCredentials(1, access.get(), printer, oemdev, devOption, interim);
  if (detail && units > 1) {
    const char* text = access.get()->errorText ? access.get()->errorText : "";
    // A text too long for the buffer makes the conversion fail and is dropped, not cut: 30
    // characters with units at 20 leave detail empty.
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, detail, units) <= 0) detail[0] = 0;
    detail[units - 1] = 0;
  }
  // A login refused without a device answer (the answers could not be read) is a failure too.
  int result = access.get()->lastResult;
  if (!loggedIn && result == 0) result = 1;
  const bool driverUser = IsDriverUserMode(access.get());
  // The verifying login ends before the key is fetched, since the fetch uses the driver user's own
  // password. The result was taken earlier, so neither the logout nor the fetch can change it.
  if (driverUser && loggedIn) LogoutNvxAccess(access.get());
  const DeviceDescription* desc = Desc();
  // A driver user gets the key even if the job's login was refused, because the fetch does not
  // rest on that login. Otherwise the login must have succeeded.
  if (desc && desc->EncryptionKey && devOption->AutoAcquisition && JobNeedsEncryptionKey(oemdev, devOption) &&
      (driverUser || result == 0))
    FetchEncryptionKey(access.get(), printer, devOption, driverUser ? password.text : nullptr);
  return result;
}

// Returns 0 without contacting the device unless the model has an encryption key, acquisition is
// on and the job needs the key. After that, the result is that of the fetch, or 0 if access,
// synchronisation or login fails.
DRIVER_EXPORT int WINAPI Bidi_PrintStart_GetEncryptionKey(HANDLE printer, const char* address, NVXCom* com,
                                                          OEMDEV* oemdev, DevOption* devOption) {
  const DeviceDescription* desc = Desc();
  if (!devOption || !oemdev || !desc || !desc->EncryptionKey || !devOption->AutoAcquisition ||
      !JobNeedsEncryptionKey(oemdev, devOption))
    return 0;
  Password password;
  ReadDriverUserPassword(printer, password.text);
  Access access(ModelNvxVersion(devOption), com, address);
  if (!access || !SyncMiddleServerCache(access.get(), com, printer)) return 0;
  // Driver user mode needs no job login, so it is settled first; the path below passes no password
  // because the login has already identified the user.
  if (IsDriverUserMode(access.get())) return FetchEncryptionKey(access.get(), printer, devOption, password.text);
  if (!LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption, IsInterimServerAuth(devOption))) return 0;
  return FetchEncryptionKey(access.get(), printer, devOption, nullptr);
}
