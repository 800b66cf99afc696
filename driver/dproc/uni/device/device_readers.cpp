// The device readers, the authentication refresh, the login check and the Configure page's acquisitions.
#include "device_readers.h"

#include <cstring>

#include "device_conversation.h"
#include "device_library_binding.h"
#include "device_shims.h"
#include "dialog_utils.h"
#include "machine_versions.h"
#include "middle_server_cache.h"
#include "printer_helpers.h"
#include "shared_utils.h"
#include "user_auth_store.h"
#include "wait_window.h"

// Talks to a device for the property sheets and brings back its lists, authentication settings,
// login verdict and installed options. A network conversation resolves the address, opens an
// access for the web-API version, then reads either with the device information password or after
// a middle-server sync and a login. RunReader carries the list readers and Acquire both
// acquisitions, so most public functions only choose their variant. Wait window and access live in
// inner scopes, so failure messages appear after both are gone. The authentication refresh and the
// login check change the printer's UpdateFlag and must put it back to 1.
struct UsbPrinterStatus;

namespace {

constexpr int kCaptionWarning = 7;
constexpr int kCaptionDevice = 8;
// Also used when a middle-server sync or a list read fails, not just when the address cannot be
// resolved.
constexpr int kTextNotReached = 154;
constexpr int kTextLoginFailed = 441;
constexpr int kTextPasswordMismatch = 447;
constexpr char kPasswordMismatch[] = "GeneralPasswordMismatch";

using PfnGetPrinterStatusUsb = UsbPrinterStatus*(WINAPI*)(HANDLE);
using PfnDeletePrinterStatusUsb = void(WINAPI*)(UsbPrinterStatus*);
using PfnIsSupportModelUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*);
using PfnOptionRequestUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*, int32_t, OptionRequestRow*);
using PfnInputTrayStatusUsb = BOOL(WINAPI*)(HANDLE, UsbPrinterStatus*, int32_t, InputTrayStatusRow*);
using PfnIsEnableBdcLib = int32_t(WINAPI*)();
using PfnGetPrinterInfoMib2 = BOOL(WINAPI*)(int32_t, int32_t, LPCSTR, BOOL*, int32_t, OptionRequestRow*, int32_t,
                                            InputTrayStatusRow*);

// A missing export stays null through the cast, so callers test the result before calling. Nothing
// checks the signature: the alias has to match the export, including WINAPI.
template <typename Fn>
Fn Bound(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

const DeviceDescription* Desc() { return LibraryDeviceDescription(); }

using Access = ScopedNvxAccess;
using Password = ScopedDriverUserPassword;

// The wait window of one operation: shown only for a model with a web API, hidden and destroyed at the end.
class Waiting {
 public:
  // The window is set up even when it is not shown, because Show, Hide and the destructor work on
  // it later.
  Waiting(HANDLE printer, HWND owner, bool show) {
    InitWaitWindow(&window_, printer);
    if (show) ShowWaitWindow(&window_, owner);
  }
  void Hide() { HideWaitWindow(&window_); }
  void Show(HWND owner) { ShowWaitWindow(&window_, owner); }
  // Runs on early returns too. It may follow an explicit Hide, as when the user declines the
  // machine question in Acquire.
  ~Waiting() { HideWaitWindow(&window_); }

 private:
  WaitWindow window_;
};

// The device's address (USB not allowed) into the sheet, cleared first; the address into address.
bool ResolveIntoSheet(HANDLE printer, const DevOption* devOption, SheetUiState* sheet, char* address) {
  // Clearing first means a failed resolution leaves an empty address in the sheet, not that of an
  // earlier device.
  if (sheet) std::memset(sheet->szDeviceAddress, 0, sizeof(sheet->szDeviceAddress));
  WCHAR name[MAX_PATH] = {};
  if (!GetPrinterName(printer, name, MAX_PATH)) return false;
  if (ResolvePrinterAddress(0, DeviceLibrary().hModule, name, devOption, nullptr, address) != kResolveDone)
    return false;
  // Copies the full fixed size, so address must point to kDeviceAddressBytes bytes.
  if (sheet) std::memcpy(sheet->szDeviceAddress, address, kDeviceAddressBytes);
  return true;
}

// Call it before the access closes and before another request on it can replace the error text.
bool IsPasswordMismatch(const NVXAccess* access) {
  return access->errorText && lstrcmpiA(access->errorText, kPasswordMismatch) == 0;
}

// The kinds differ in where the result goes: stamps and profiles into the caller's list,
// header/footers and overlays into the sheet.
enum class ReaderKind { kStamps, kHeaderFooter, kOverlays, kProfiles };

// One read of the reader's kind, with the device information password in driver-user mode.
int ReadList(ReaderKind kind, NVXAccess* access, const char* password, SheetUiState* sheet, void* list) {
  // A non-null password, even an empty one, selects the driver variant. The destination of the
  // kind must exist; callers ensure that.
  switch (kind) {
    case ReaderKind::kStamps: {
      auto* l = static_cast<DevStampList*>(list);
      return password ? GetNvxStampInfoForDriver(access, password, l) : GetNvxStampInfo(access, l);
    }
    case ReaderKind::kHeaderFooter: {
      // The sheet holds this list as a plain storage area, viewed here as the list type; the area
      // must be large enough for it.
      auto* l = reinterpret_cast<DevHeaderFooterList*>(sheet->HeaderFooterList);
      return password ? GetNvxHeaderFooterForDriver(access, password, l) : GetNvxHeaderFooterSetting(access, l);
    }
    case ReaderKind::kOverlays: {
      auto* l = reinterpret_cast<DevOverlayList*>(sheet->OverlayList);
      return password ? GetNvxOverlayInfoForDriver(access, password, l) : GetNvxOverlayInfo(access, l);
    }
    case ReaderKind::kProfiles: {
      auto* l = static_cast<DevProfileList*>(list);
      return password ? GetNvxProfileInfoForDriver(access, password, l) : GetNvxProfileInfo(access, l);
    }
  }
  return 0;
}

void ClearDestination(ReaderKind kind, bool verbose, SheetUiState* sheet, void* list) {
  switch (kind) {
    case ReaderKind::kStamps:
      // The quiet stamp reader leaves the caller's list as it is before the read. The other kinds
      // are cleared in both variants.
      if (verbose) std::memset(list, 0, sizeof(DevStampList));
      break;
    case ReaderKind::kHeaderFooter:
      std::memset(sheet->HeaderFooterList, 0, sizeof(sheet->HeaderFooterList));
      break;
    case ReaderKind::kOverlays:
      std::memset(sheet->OverlayList, 0, sizeof(sheet->OverlayList));
      break;
    case ReaderKind::kProfiles:
      std::memset(list, 0, sizeof(DevProfileList));
      break;
  }
}

int RunReader(ReaderKind kind, bool verbose, HWND window, HANDLE printer, NVXCom* com, DevOption* devOption,
              OEMDEV* oemdev, SheetUiState* sheet, void* list) {
  // Each kind needs its own destination. A null OEMDEV passes this test, but outside driver-user
  // mode the login then fails and the login message appears.
  if (!devOption || ((kind == ReaderKind::kStamps || kind == ReaderKind::kProfiles) && !list) ||
      ((kind == ReaderKind::kHeaderFooter || kind == ReaderKind::kOverlays) && !sheet))
    return 0;
  const int interim = IsInterimServerAuth(devOption);
  int result = 0;
  int text = 0;  // the message chosen, 0 none
  char address[kDeviceAddressBytes] = {};
  {
    // Created hidden: whether to show it depends on the version, which is known only after the
    // address is resolved.
    Waiting wait(printer, window, false);
    if (!ResolveIntoSheet(printer, devOption, sheet, address)) {
      text = kTextNotReached;
    } else {
      const double version = ModelNvxVersion(devOption);
      if (version != 0) wait.Show(window);
      // Has to be read before the sync, since CheckSheetInterimAnswers compares the flag from
      // before and after.
      const int32_t resetBefore = sheet ? NoteResetFlag(printer) : 0;
      Access access(version, com, address);
      if (!access) {
        text = kTextNotReached;
      } else {
        // Cleared only once an access exists, so a device that cannot be reached leaves the
        // earlier contents in place.
        ClearDestination(kind, verbose, sheet, list);
        int read = 0;
        if (IsDriverUserMode(access.get())) {
          // The sheet's password is used, not the stored one, so an edit not yet saved takes
          // effect. It is wiped when this block ends.
          Password password;
          SheetDriverUserPassword(sheet, password.text);
          read = ReadList(kind, access.get(), password.text, sheet, list);
          // The error text tells a wrong password from other failures; both leave read at 0.
          if (!read) text = IsPasswordMismatch(access.get()) ? kTextPasswordMismatch : kTextNotReached;
        } else if (!SyncMiddleServerCache(access.get(), com, printer)) {
          text = kTextNotReached;
        } else if (!LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption, interim)) {
          // Also reached without a refusal by the device: user type 0 where no anonymous login is
          // allowed ends here.
          text = kTextLoginFailed;
        } else {
          read = ReadList(kind, access.get(), nullptr, sheet, list);
          if (!read) text = kTextNotReached;
        }
        if (read) {
          CheckSheetInterimAnswers(printer, sheet, resetBefore);
          // The flag vouches for the list in the sheet, so it is raised only after a complete
          // read.
          if (kind == ReaderKind::kHeaderFooter) sheet->bHeaderFooterRead = 1;
          if (kind == ReaderKind::kOverlays) sheet->bOverlayRead = 1;
          result = 1;
          text = 0;
        }
      }
    }
  }
  if (!text) return result;
  // Login and password problems are shown by the quiet readers as well, since the user can correct
  // them. Only the not-reached text depends on verbose: an unresolved address gives 0 silently in
  // one variant and message 154 in the other.
  if (text == kTextLoginFailed)
    ShowMessageBox(window, kCaptionDevice, kTextLoginFailed, 0, MB_ICONINFORMATION, 0, 0);
  else if (text == kTextPasswordMismatch)
    ShowMessageBox(window, kCaptionDevice, kTextPasswordMismatch, 0, verbose ? MB_ICONWARNING : MB_ICONINFORMATION, 0,
                   0);
  else if (verbose)
    ShowMessageBox(window, kCaptionWarning, kTextNotReached, 0, MB_ICONWARNING, 0, 0);
  return result;
}

// ResolvePrinterAddress failures of the Configure page's Refresh as message texts.
int ResolveFailureText(int code) {
  // Only the USB states have texts of their own; other codes, kResolveBadArgument included, give
  // the general one.
  switch (code) {
    case kResolveUsbBidiOff:
      return 290;
    case kResolveUsbOffline:
      return 291;
    case kResolveUsbPaused:
      return 292;
    case kResolveUsbJobsQueued:
      return 293;
    default:
      return kTextNotReached;
  }
}

// Both acquisitions of the Configure page; verbose adds the Refresh's messages and the machine question.
int Acquire(bool refresh, HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
            SheetUiState* sheet, AcquisitionRequest* request, int* declined, int* resetToDefaults, int* authChanged) {
  if (!devOption || !sheet || !request) return 0;
  const DeviceLibraryBinding& dd = DeviceLibrary();
  // Both results are reset before anything can fail, so an early exit does not leave those of the
  // previous acquisition.
  sheet->bDeviceAnswered = 0;
  request->encryptionRead = 0;
  // The two are kept apart because they are shown under different rules: warning only for a
  // Refresh, info for both acquisitions.
  int warning = 0;  // a failure before the web API (caption 7)
  int info = 0;     // a message of the web-API part (caption 8)
  int result = 0;
  {
    Waiting wait(printer, page, false);
    WCHAR name[MAX_PATH] = {};
    int usb = 0;
    // Unlike the list readers, this allows USB, and usb reports which way was found. A printer
    // without a readable name is treated as a bad argument.
    const int resolved = GetPrinterName(printer, name, MAX_PATH)
                             ? ResolvePrinterAddress(1, dd.hModule, name, devOption, &usb, sheet->szDeviceAddress)
                             : kResolveBadArgument;
    auto enabled = Bound<PfnIsEnableBdcLib>(dd.DDProc_IsEnableBdcLib);
    if (resolved != kResolveDone) {
      warning = ResolveFailureText(resolved);
    } else if (sheet->bUsbDevice = usb, !usb && (!enabled || !enabled())) {
      // Applies to network devices only; a USB device does not need the library's enabled check.
      // The condition also records the connection kind in the sheet before testing it.
      warning = 152;
    } else if (FreeAcquisitionRequest(request), !BuildAcquisitionRequest(request, devOption)) {
      // The condition frees the old request before building a new one, so repeated acquisitions do
      // not pile up rows.
      warning = kTextNotReached;
    } else {
      // Shown only after the preliminary checks, so a rejected acquisition does not bring up the
      // window.
      wait.Show(page);
      bool answered = false;
      if (usb) {
        FreeSheetUsbStatus(sheet);
        // The status and model entry points are required; the option and tray ones may be missing,
        // and their rows then stay as built.
        auto getStatus = Bound<PfnGetPrinterStatusUsb>(dd.DDProc_GetPrinterStatus_USB);
        auto supported = Bound<PfnIsSupportModelUsb>(dd.DDProc_IsSupportModel_USB);
        auto options = Bound<PfnOptionRequestUsb>(dd.DDProc_OptionRequest_USB);
        auto trays = Bound<PfnInputTrayStatusUsb>(dd.DDProc_InputTrayStatus_USB);
        UsbPrinterStatus* status = getStatus ? getStatus(printer) : nullptr;
        if (!status) {
          warning = kTextNotReached;
        } else if (!supported || !supported(printer, status)) {
          warning = 153;
        } else {
          if (options && request->optionCount)
            options(printer, status, static_cast<int32_t>(request->optionCount), request->options);
          if (trays && request->trayCount)
            trays(printer, status, static_cast<int32_t>(request->trayCount), request->trays);
          // A recognised model is what makes the device count as answered.
          answered = true;
        }
        // The rows hold what the record answered; the record itself is not kept.
        if (status) {
          // Handing the record to the sheet lets FreeSheetUsbStatus delete it and clear the
          // pointer. This also covers a record whose model was not supported.
          sheet->pUsbStatus = status;
          FreeSheetUsbStatus(sheet);
        }
      } else {
        NVX_AccessWarmUp();
        auto info2 = Bound<PfnGetPrinterInfoMib2>(dd.DDProc_GetPrinterInfo_MIB2);
        BOOL modelOk = FALSE;
        // A failed call means the device was not reached; a successful one with modelOk FALSE
        // means it answered but is not a supported model, hence text 153.
        if (!info2 || !info2(39, 1, sheet->szDeviceAddress, &modelOk, static_cast<int32_t>(request->optionCount),
                             request->options, static_cast<int32_t>(request->trayCount), request->trays))
          warning = kTextNotReached;
        else if (!modelOk)
          warning = 153;
        else
          answered = true;
      }
      if (answered) {
        sheet->bDeviceAnswered = 1;
        // Success is settled here. A declined question or a failed web-API part does not take it
        // back.
        result = 1;
        bool goOn = !usb;
        // The question comes only on a Refresh over the network, without automatic acquisition,
        // when the device's machine differs from the selected one.
        if (goOn && refresh && !devOption->AutoAcquisition && !IsAcquiredMachineCurrent(devOption, request)) {
          // Hidden so that the wait window does not stand in front of the question.
          wait.Hide();
          if (ShowMessageBox(page, kCaptionDevice, 438, 0, MB_YESNO | MB_ICONQUESTION, 0, 0) != IDYES) {
            if (declined) *declined = 1;
            // Skips the web-API part; the acquired rows stay in the request.
            goOn = false;
          } else {
            // The values tied to the old machine go back to defaults: tray rows, option selections
            // and the encryption key. Key kind, phrase and length are replaced together because
            // they describe one key. The other fields stay.
            const DevOption& def = DefaultDevOption();
            std::memcpy(devOption->TrayRows, def.TrayRows, sizeof(def.TrayRows));
            devOption->nEncryptionKey = def.nEncryptionKey;
            std::memcpy(devOption->szEncPassPhrase, def.szEncPassPhrase, sizeof(def.szEncPassPhrase));
            devOption->nEncPassPhraseLen = def.nEncPassPhraseLen;
            devOption->OptionCount = def.OptionCount;
            std::memcpy(devOption->Option, def.Option, sizeof(def.Option));
            if (resetToDefaults) *resetToDefaults = 1;
            wait.Show(page);
          }
        }
        if (goOn && com) {
          // Dropping the cached answers makes the following access ask the device again.
          com->configCached = 0;
          com->capabilityCached = 0;
        }
        // Taken from the rows just acquired, since the DevOption may still name another machine.
        // USB and a declined question give 0, which skips the web API.
        const double version = goOn ? GetAcquiredNvxVersion(request->optionCount, request->options) : 0;
        if (version != 0) {
          Access access(version, com, sheet->szDeviceAddress);
          if (access) {
            // A failed sync skips only the mapping; the encryption setting is still tried below.
            if (SyncMiddleServerCache(access.get(), com, printer)) {
              int changed = 0;
              // Two different results: the request notes that the device gave known settings,
              // *authChanged that a selection moved. The mapping has to come before the login
              // below, which reads these selections.
              request->authChanged = MapDeviceAuthToDevOption(access.get(), devOption, &changed);
              if (authChanged) *authChanged = changed;
            }
            const DeviceDescription* desc = Desc();
            if (desc && desc->EncryptionKey && request->answer) {
              // Must precede the login: it loads the user's credentials into the OEMDEV and fills
              // InterimUITmp.
              PrepareSheetOnce(printer, sheet, oemdev);
              if (IsDriverUserMode(access.get())) {
                Password password;
                SheetDriverUserPassword(sheet, password.text);
                if (ReadEncryptionAnswer(access.get(), password.text, request->answer))
                  request->encryptionRead = 1;
                else if (IsPasswordMismatch(access.get()))
                  info = kTextPasswordMismatch;
              } else if (!LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption,
                                                  IsInterimServerAuth(devOption))) {
                info = kTextLoginFailed;
              } else {
                // The answer stays in the request; the DevOption's key is not touched here.
                request->encryptionRead = ReadEncryptionAnswer(access.get(), nullptr, request->answer);
              }
            }
          }
        }
      }
    }
  }
  // Shown after the block so that the wait window is gone. Without refresh a warning is dropped,
  // and the caller sees only the result 0.
  if (warning && refresh) ShowMessageBox(page, kCaptionWarning, warning, 0, MB_ICONWARNING, 0, 0);
  if (info) ShowMessageBox(page, kCaptionDevice, info, 0, MB_ICONINFORMATION, 0, 0);
  return result;
}

}  // namespace

// The pointer is cleared even when the delete entry point is missing, so calling again does
// nothing.
void FreeSheetUsbStatus(SheetUiState* sheet) {
  if (!sheet || !sheet->pUsbStatus) return;
  if (auto del = Bound<PfnDeletePrinterStatusUsb>(DeviceLibrary().DDProc_DeletePrinterStatus_USB))
    del(static_cast<UsbPrinterStatus*>(sheet->pUsbStatus));
  sheet->pUsbStatus = nullptr;
}

// Quiet: a device that cannot be reached gives 0 without a message, while login and password
// problems are still shown.
int ReadDeviceStampNames(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                         SheetUiState* sheet, DevStampList* list) {
  return RunReader(ReaderKind::kStamps, false, window, printer, com, devOption, oemdev, sheet, list);
}
// Differs from the quiet reader in clearing the list before the read and in reporting a device
// that cannot be reached.
int ReadDeviceStampNamesVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                                SheetUiState* sheet, DevStampList* list) {
  return RunReader(ReaderKind::kStamps, true, window, printer, com, devOption, oemdev, sheet, list);
}
// No list is passed because the result goes into the sheet, which therefore must not be null.
int ReadDeviceHeaderFooters(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                            SheetUiState* sheet) {
  return RunReader(ReaderKind::kHeaderFooter, false, window, printer, com, devOption, oemdev, sheet, nullptr);
}
int ReadDeviceHeaderFootersVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                                   SheetUiState* sheet) {
  return RunReader(ReaderKind::kHeaderFooter, true, window, printer, com, devOption, oemdev, sheet, nullptr);
}
// Fills the sheet's overlay list for any model; the dialog-type test is made in
// RefreshDeviceListsForSettings, not here.
int ReadDeviceOverlays(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                       SheetUiState* sheet) {
  return RunReader(ReaderKind::kOverlays, false, window, printer, com, devOption, oemdev, sheet, nullptr);
}
int ReadDeviceOverlaysVerbose(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                              SheetUiState* sheet) {
  return RunReader(ReaderKind::kOverlays, true, window, printer, com, devOption, oemdev, sheet, nullptr);
}
// The profile list is emptied before the read although this is a quiet reader.
int ReadDeviceColorProfiles(HWND window, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                            SheetUiState* sheet, DevProfileList* list) {
  return RunReader(ReaderKind::kProfiles, false, window, printer, com, devOption, oemdev, sheet, list);
}

// Reads only the lists the current job settings use, over one access and without messages. 0 means
// that the device or a read failed; 1 also covers nothing to read and a refused login, so the
// sheet's read flags tell what is really there.
int RefreshDeviceListsForSettings(HWND window, HANDLE printer, LPCWSTR, NVXCom* com, DevOption* devOption,
                                  OEMDEV* oemdev, SheetUiState* sheet) {
  if (!devOption || !sheet) return 0;
  char address[kDeviceAddressBytes] = {};
  if (!ResolveIntoSheet(printer, devOption, sheet, address)) return 0;
  // Lowered before any conversation, so that afterwards a raised flag means this call read the
  // list.
  sheet->bHeaderFooterRead = 0;
  sheet->bOverlayRead = 0;
  const DeviceDescription* desc = Desc();
  const bool headerFooter = oemdev && oemdev->bHeadFooter != 0;
  const bool overlays =
      oemdev && desc && desc->Overlay_DlgType == kDeviceOverlayDlgType && oemdev->nOverlay_Switch_op == 3;
  // Returns before an access is opened or the wait window appears when neither list is in use.
  if (!headerFooter && !overlays) return 1;
  const double version = ModelNvxVersion(devOption);
  Waiting wait(printer, window, version != 0);
  const int32_t resetBefore = NoteResetFlag(printer);
  Access access(version, com, address);
  if (!access) return 0;
  // Declared at function level because pw points into it and both reads below use it.
  Password password;
  const char* pw = nullptr;
  if (IsDriverUserMode(access.get())) {
    SheetDriverUserPassword(sheet, password.text);
    pw = password.text;
  } else {
    if (!SyncMiddleServerCache(access.get(), com, printer)) return 0;
    // A failed sync gives 0, but a refused login gives 1 with both read flags still 0.
    if (!LoginWithJobCredentials(0, access.get(), printer, oemdev, devOption, IsInterimServerAuth(devOption))) return 1;
  }
  if (headerFooter) {
    std::memset(sheet->HeaderFooterList, 0, sizeof(sheet->HeaderFooterList));
    if (!ReadList(ReaderKind::kHeaderFooter, access.get(), pw, sheet, nullptr)) return 0;
    sheet->bHeaderFooterRead = 1;
  }
  if (overlays) {
    std::memset(sheet->OverlayList, 0, sizeof(sheet->OverlayList));
    // A failure here returns 0 but keeps a header/footer list that was already read, with its flag
    // raised.
    if (!ReadList(ReaderKind::kOverlays, access.get(), pw, sheet, nullptr)) return 0;
    sheet->bOverlayRead = 1;
  }
  CheckSheetInterimAnswers(printer, sheet, resetBefore);
  return 1;
}

void RefreshDeviceAuthSettings(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, SheetUiState* sheet,
                               OEMDEV* oemdev) {
  if (!devOption) return;
  char address[kDeviceAddressBytes] = {};
  // Leaves before UpdateFlag is touched, so there is nothing to put back.
  if (!ResolveIntoSheet(printer, devOption, sheet, address)) return;
  const double version = ModelNvxVersion(devOption);
  Waiting wait(printer, page, version != 0);
  const int32_t resetBefore = NoteResetFlag(printer);
  // The refresh may drop a cache the device no longer confirms; every exit puts the ordinary rule back.
  WriteUpdateFlag(printer, 2);
  if (com) {
    // The sync below must see the device's present settings, so cached answers are discarded
    // first.
    com->configCached = 0;
    com->capabilityCached = 0;
  }
  {
    Access access(version, com, address);
    if (!access) {
      WriteUpdateFlag(printer, 1);
      return;
    }
    // The selections follow the device only under automatic acquisition; otherwise just the
    // middle-server cache is brought up to date.
    if (SyncMiddleServerCache(access.get(), com, printer) && devOption->AutoAcquisition)
      MapDeviceAuthToDevOption(access.get(), devOption, nullptr);
    WriteUpdateFlag(printer, 1);
  }
  if (!sheet) return;
  uint8_t authType = 0;
  int32_t count = 0, reset = 0, last = 0;
  ReadAuthType(printer, &authType);
  ReadUpdateCount(printer, &count);
  ReadResetFlag(printer, &reset);
  const bool newAnswers = resetBefore == 0 && reset == 1;
  // Evaluated after the mapping, so it reflects a selection that may have changed just now.
  const bool interim = IsInterimServerAuth(devOption) != 0;
  // New answers are taken into the sheet under the same rule as in CheckSheetInterimAnswers. The
  // user type is left to the LastUpdateCount step below.
  if (count != sheet->nInterimUpdateCount || newAnswers) {
    sheet->nInterimUpdateCount = count;
    SecureZeroMemory(sheet->InterimUICopy, sizeof(sheet->InterimUICopy));
    ReadInterimUI(printer, sheet->InterimUICopy);
  } else if ((authType == 4) != interim) {
    // The stored type and the selection disagree about the middle server, so the recorded user no
    // longer fits and the user type goes to 0. Stored 4 with another selection resets only the
    // user; another stored type with the middle server selected also stores 4.
    if (oemdev) oemdev->nUserType = 0;
    if (interim) WriteAuthType(printer, 4);
    WriteUserType(printer, 0);
  }
  ReadLastUpdateCount(printer, &last);
  // This count is kept with the printer, the other one in the sheet, so a change is noticed even
  // if it came before this sheet opened. With count 6 and last 5, 6 is stored and, under the
  // middle server, the user type returns to 0.
  if (count != last || newAnswers) {
    WriteLastUpdateCount(printer, count);
    if (interim) {
      if (oemdev) oemdev->nUserType = 0;
      WriteUserType(printer, 0);
    }
  }
}

// Gathers the arguments from the property page; without sheet state it passes null for the
// connection object and the sheet.
void RefreshDeviceAuthSettings(HWND page, LPCPROPSHEETPAGEW sheet) {
  SheetUiState* state = GetSheetUiState(sheet);
  RefreshDeviceAuthSettings(page, GetSheetPrinterHandle(sheet), state ? state->pNVXCom : nullptr,
                            GetSheetDevOption(sheet), state, GetSheetOEMDEV(sheet));
}

int VerifyDeviceLogin(HWND dialog, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev, char* detail, int,
                      int interim) {
  // detail must hold kVerifyDetailBytes; the unnamed size argument is not consulted.
  if (detail) std::memset(detail, 0, kVerifyDetailBytes);
  if (!devOption || !oemdev) return 0;
  char address[kDeviceAddressBytes] = {};
  if (!ResolveIntoSheet(printer, devOption, nullptr, address)) return 0;
  // No middle-server refresh during the check; every exit puts the ordinary rule back.
  WriteUpdateFlag(printer, 0);
  const double version = ModelNvxVersion(devOption);
  // Starts as a failure, so an access that cannot be created reports 1.
  int result = 1;
  {
    Waiting wait(printer, dialog, version != 0);
    Access access(version, com, address);
    if (access) {
      // Driver-user mode skips the sync but not the login, which is what is being checked.
      if (!IsDriverUserMode(access.get()) && !SyncMiddleServerCache(access.get(), com, printer)) {
        // The device's own result is preferred; 1 stands in when it gave none, so a failed sync
        // cannot look like success.
        result = access.get()->lastResult ? access.get()->lastResult : 1;
      } else {
        const int loggedIn = LoginWithJobCredentials(1, access.get(), printer, oemdev, devOption, interim);
        // Copied while the access is still open, and for a successful login too if the device sent
        // a text. Longer text is cut to fit.
        if (detail && access.get()->errorText)
          StringCchCopyNA(detail, kVerifyDetailBytes, access.get()->errorText, kVerifyDetailBytes - 1);
        result = access.get()->lastResult;
        // A failed login with lastResult 12 returns 12; one with lastResult 0 returns 1.
        if (!loggedIn && result == 0) result = 1;  // refused without a device answer
      }
    }
  }
  WriteUpdateFlag(printer, 1);
  return result;
}

int AcquireDeviceAuthSettings(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                              SheetUiState* sheet, AcquisitionRequest* request) {
  // Without refresh there is no machine question and no warning, so the three results that belong
  // to it are not needed.
  return Acquire(false, page, printer, com, devOption, oemdev, sheet, request, nullptr, nullptr, nullptr);
}

int AcquireDeviceConfiguration(HWND page, HANDLE printer, NVXCom* com, DevOption* devOption, OEMDEV* oemdev,
                               SheetUiState* sheet, AcquisitionRequest* request, int* declined, int* resetToDefaults,
                               int* authChanged) {
  // Local results let Acquire run the same way whichever of the caller's pointers are null.
  int outs[3] = {};
  // A full copy, because undoing single fields would miss whatever else the acquisition had
  // changed.
  DevOption before{};
  if (devOption) before = *devOption;
  int result = Acquire(true, page, printer, com, devOption, oemdev, sheet, request, &outs[0], &outs[1], &outs[2]);
  if (outs[0] && devOption) *devOption = before;  // declined: the DevOption stays as it was
  if (declined) *declined = outs[0];
  if (resetToDefaults) *resetToDefaults = outs[1];
  if (authChanged) *authChanged = outs[2];
  return result;
}

double GetAcquiredNvxVersion(uint32_t count, const OptionRequestRow* rows) {
  if (!rows) return 0;
  const OptionRequestRow* machine = nullptr;
  const OptionRequestRow* phase = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    char option[33] = {};
    // The row texts may fill all 32 bytes without a terminator; the 33rd byte provides it.
    std::memcpy(option, rows[i].szOption, 32);
    // The first row of each name wins; later duplicates are ignored.
    if (!machine && lstrcmpiA(option, "OpMachine") == 0) machine = &rows[i];
    if (!phase && lstrcmpiA(option, "OpMachinePhase") == 0) phase = &rows[i];
  }
  // Without a machine row the version is 0, which makes Acquire skip the web API.
  if (!machine) return 0;
  char value[33] = {}, phaseValue[33] = {};
  std::memcpy(value, machine->szValue, 32);
  if (phase) std::memcpy(phaseValue, phase->szValue, 32);
  // A missing phase is passed as null, which keeps it apart from a phase row with an empty value.
  return GetMachineNvxVersion(Desc(), DeviceOptionList(), value, phase ? phaseValue : nullptr);
}

int IsAcquiredMachineCurrent(const DevOption* devOption, const AcquisitionRequest* request) {
  // Anything that cannot be compared counts as current, so the user is not asked about a change
  // that was not established.
  if (!devOption || !request || !request->options) return 1;
  const char* chosen = GetSelectedMachineKeyword(devOption, DeviceOptionList());
  if (!chosen) return 1;
  for (uint32_t i = 0; i < request->optionCount; ++i) {
    char option[33] = {}, value[32] = {};
    std::memcpy(option, request->options[i].szOption, 32);
    if (lstrcmpiA(option, "OpMachine") != 0) continue;
    // Both sides are cut to 31 characters, so a longer keyword does not count as different merely
    // because the row's value is shortened.
    std::memcpy(value, request->options[i].szValue, 31);
    char mine[32] = {};
    StringCchCopyNA(mine, sizeof(mine), chosen, 31);
    // One differing machine row is enough; a match goes on to the remaining rows.
    if (lstrcmpiA(value, mine) != 0) return 0;
  }
  return 1;
}
