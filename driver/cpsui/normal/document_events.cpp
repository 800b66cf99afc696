// Document events: the job start's authentication, per-user job values and overlay-form capture set-up.
#include "document_events.h"

#include <cstring>
#include <memory>
#include <new>

#include "company_name.h"
#include "devmode_conversion.h"
#include "printer_address.h"
#include "printer_helpers.h"
#include "private_escapes.h"
#include "ui_library_binding.h"
#include "uiplugin_module.h"
#include "user_auth_store.h"

namespace {

constexpr int kQueryFilterEvents[] = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE,
                                      DOCUMENTEVENT_RESETDCPRE};
constexpr DWORD kFormPathUnits = 260;

// The printer's per-user key ("Software\<company>\<driver>\<printer>" below the per-user root); closed with
// the object. Readers do not create it.
class PerUserKey {
 public:
  PerUserKey(HANDLE printer, BOOL create) {
    WCHAR path[kPrinterUserKeyChars] = {};
    if (!printer || !BuildPrinterUserKeyPath(printer, path) ||
        OpenUserRegistryKey(path, create, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~PerUserKey() {
    Commit();
    if (key_) RegCloseKey(key_);
  }
  PerUserKey(const PerUserKey&) = delete;
  PerUserKey& operator=(const PerUserKey&) = delete;
  explicit operator bool() const { return key_ != nullptr; }

  // From here on the writes wait in one registry transaction and reach the store together at Commit (or when the
  // object goes): every commit takes the store's write locks and logs its pages, and a job start may write
  // several values. Values are still compared with the stored ones first, outside the transaction.
  void Batch() { batch_ = true; }
  // The waiting writes applied in one store transaction: all of them or, when the store refuses, none.
  bool Commit() {
    if (!txn_) return true;
    const bool ok = CommitTransaction(txn_) != FALSE;
    if (!ok) RollbackTransaction(txn_);
    if (txnKey_) RegCloseKey(txnKey_);
    CloseHandle(txn_);
    txn_ = nullptr;
    txnKey_ = nullptr;
    return ok;
  }

  // Writes the value unless the key already holds it with the same type and bytes: every write commits a store
  // transaction (it stamps the key's last-write time), and a job start mostly writes what the last one did.
  bool Set(LPCWSTR name, DWORD type, const void* data, DWORD size) {
    if (!key_) return false;
    if (RegValueHolds(key_, name, type, data, size)) return true;
    return RegSetValueExW(WriteKey(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }
  bool SetDword(LPCWSTR name, DWORD value) { return Set(name, REG_DWORD, &value, sizeof(value)); }
  // A REG_DWORD of exactly 4 bytes.
  bool GetDword(LPCWSTR name, DWORD* value) const {
    DWORD type = 0, v = 0, size = sizeof(v);
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(v))
      return false;
    *value = v;
    return true;
  }
  // A REG_SZ of at most cch - 1 units, terminated; a longer value or another type is not read.
  bool GetText(LPCWSTR name, WCHAR* out, DWORD cch) const {
    std::memset(out, 0, cch * sizeof(WCHAR));
    DWORD type = 0, size = (cch - 1) * sizeof(WCHAR);
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size % sizeof(WCHAR) != 0) {
      std::memset(out, 0, cch * sizeof(WCHAR));
      return false;
    }
    out[size / sizeof(WCHAR)] = 0;
    return out[0] != 0;
  }
  void Delete(LPCWSTR name) const {
    if (key_) RegDeleteValueW(key_, name);
  }

 private:
  // The handle a write goes through: the key itself, or while batching the key in the open transaction (begun at
  // the first write; the key itself when no transaction can be had).
  HKEY WriteKey() {
    if (!batch_ || txnKey_) return txnKey_ ? txnKey_ : key_;
    txn_ = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    if (txn_ == INVALID_HANDLE_VALUE) txn_ = nullptr;
    if (txn_ && RegOpenKeyTransactedW(key_, WSTR(""), 0, KEY_ALL_ACCESS, &txnKey_, txn_, nullptr) != ERROR_SUCCESS) {
      txnKey_ = nullptr;
      CloseHandle(txn_);
      txn_ = nullptr;
    }
    if (!txn_) batch_ = false;
    return txnKey_ ? txnKey_ : key_;
  }

  HKEY key_ = nullptr;
  bool batch_ = false;
  HANDLE txn_ = nullptr;
  HKEY txnKey_ = nullptr;
};

// The OptionIdList value: the count of the DevOption's selections (held to the record) and that many selections.
void BuildOptionIdList(const DevOption* devOption, BYTE (&list)[kOptionIdListBytes]) {
  std::memset(list, 0, sizeof(list));
  const int32_t count = devOption->OptionCount < 0                 ? 0
                        : devOption->OptionCount > kDevOptionSlots ? kDevOptionSlots
                                                                   : devOption->OptionCount;
  std::memcpy(list, &count, sizeof(count));
  std::memcpy(list + sizeof(count), devOption->Option, static_cast<size_t>(count) * sizeof(int32_t));
}

// An escape to the rendering plug-in on the job's DC; true when it answered non-zero.
bool JobEscape(HDC hdc, int escape, int cbIn, const void* in, int cbOut, void* out) {
  return ExtEscape(hdc, escape, cbIn, static_cast<LPCSTR>(in), cbOut, static_cast<LPSTR>(out)) > 0;
}

// The job's OEMDEV and OemPdev, asked of the rendering plug-in.
struct JobRecords {
  std::unique_ptr<OEMDEV> dev;
  std::unique_ptr<uint8_t[]> pdev;
  uint64_t CaptureFile() const {
    uint64_t handle = 0;
    std::memcpy(&handle, pdev.get() + kOemPdevCaptureFileOffset, sizeof(handle));
    return handle;
  }
};

bool AskJobRecords(HDC hdc, JobRecords* r) {
  r->dev.reset(new (std::nothrow) OEMDEV);
  r->pdev.reset(new (std::nothrow) uint8_t[kOemPdevSize]);
  if (!r->dev || !r->pdev) return false;
  std::memset(r->dev.get(), 0, sizeof(OEMDEV));
  std::memset(r->pdev.get(), 0, kOemPdevSize);
  return JobEscape(hdc, OEMESC_GET_OEMDEV, 0, nullptr, sizeof(OEMDEV), r->dev.get()) &&
         JobEscape(hdc, OEMESC_GET_PDEV, 0, nullptr, static_cast<int>(kOemPdevSize), r->pdev.get());
}

bool CaptureRequested(const OEMDEV* dev) {
  const DeviceDescription* desc = UiDesc();
  return desc && desc->Overlay_DlgType == 1 && dev->bCreateForm != 0;
}

// The printer's DevOption, read afresh for this call: the description's default where the printer has none.
void ReadJobDevOption(HANDLE printer, DevOption* out) {
  std::memcpy(out, &DefaultDevOption(), sizeof(DevOption));
  ReadDevOption(out, printer);
}

bool ViaMiddleServer(const DevOption* devOption) {
  return IsDeviceOptionSet(devOption, DeviceOptionList(), "DevUserAuthentication", "DevUserAuthentic_InterSV") != FALSE;
}

// Needs a device contact at print time: authentication is on and the device verifies or the user is asked.
bool NeedsDeviceContact(const DevOption* devOption) {
  const DeviceDescription* desc = UiDesc();
  return (IsUserAuthEnabled(desc, devOption, DeviceOptionList()) ||
          IsAccountTrackEnabled(desc, devOption, DeviceOptionList())) &&
         (devOption->bVerifyBeforePrint != 0 || devOption->bPopupAuthDialog != 0);
}

void ResetUserType(HANDLE printer, OEMDEV* dev) {
  dev->nUserType = 0;
  WriteUserType(printer, 0);
}

template <typename Fn>
Fn BindExport(HMODULE module, const char* name) {
  FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// The library loaded for one call and freed with the object.
class LoadedLibrary {
 public:
  LoadedLibrary() : module_(LoadUiLibrary()) {}
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

HRESULT QueryFilter(ULONG cbOut, PVOID pvOut, PINT result) {
  constexpr UINT kCount = sizeof(kQueryFilterEvents) / sizeof(kQueryFilterEvents[0]);
  auto* filter = static_cast<DOCEVENT_FILTER*>(pvOut);
  // The event array follows the four counts; the caller's block holds cElementsAllocated of its slots.
  constexpr size_t kEventsOffset = offsetof(DOCEVENT_FILTER, aDocEventCall);
  if (filter && cbOut >= kEventsOffset + kCount * sizeof(DWORD) && filter->cElementsAllocated >= kCount) {
    DWORD* events = filter->aDocEventCall;
    for (UINT i = 0; i < kCount; ++i) events[i] = static_cast<DWORD>(kQueryFilterEvents[i]);
    filter->cElementsNeeded = kCount;
    filter->cElementsReturned = kCount;
  }
  *result = DOCUMENTEVENT_SUCCESS;
  return S_OK;
}

// CREATEDCPRE: on Windows 2000 a DC is made only for a job that needs the UI plug-in at its start.
HRESULT CreateDcPre(HANDLE printer, ULONG cbIn, PVOID pvIn, PINT result) {
  *result = DOCUMENTEVENT_SUCCESS;
  const auto* in = static_cast<const DOCEVENT_CREATEDCPRE*>(pvIn);
  if (!in || cbIn < sizeof(DOCEVENT_CREATEDCPRE) || !in->pdm) return S_OK;
  const DEVMODEW* dm = in->pdm;
  if (!HasValidOEMDEV(printer, dm)) return S_OK;
  // The part: its signature and version 1 at a position where a whole part lies inside the private area.
  const auto* base = reinterpret_cast<const uint8_t*>(dm) + dm->dmSize;
  const OEMDEV* found = nullptr;
  if (dm->dmDriverExtra >= kOemdevSize) {
    const size_t last = dm->dmDriverExtra - kOemdevSize;
    for (size_t pos = 0; pos <= last && !found; ++pos) {
      uint32_t version = 0;
      std::memcpy(&version, base + pos + 8, sizeof(version));
      if (std::memcmp(base + pos + 4, kOemdevSignature, 4) == 0 && version == 1)
        found = reinterpret_cast<const OEMDEV*>(base + pos);
    }
  }
  if (!found) return S_OK;
  OEMDEV dev;
  std::memcpy(&dev, found, sizeof(dev));
  if (dev.dwSize < kOemdevSize) return S_OK;
  if (GetOsVersionKind() != 1) return S_OK;
  DevOption devOption;
  ReadJobDevOption(printer, &devOption);
  StoreOptionIdList(printer, &devOption);
  if (CaptureRequested(&dev) || NeedsDeviceContact(&devOption) || NeedsJobAuthentication(&dev, &devOption)) return S_OK;
  *result = DOCUMENTEVENT_UNSUPPORTED;
  return E_NOTIMPL;
}

// The form-file step of a capture job's start. *cancelled when the user cancelled the dialog; false when the
// job's authentication values are to be skipped (no dialog export, or the form could not be registered).
bool CreateFormFile(HANDLE printer, HDC hdc, HMODULE dialogs, const OEMDEV* dev, const WCHAR* printerName,
                    const WCHAR* driverName, bool* cancelled) {
  if (printerName[0] && driverName[0]) PerUserKey(printer, TRUE).Delete(WSTR("FormLastAccessed"));
  auto getFormFileName = BindExport<GetFormFileNameFn>(dialogs, "GetFormFileName");
  if (!getFormFileName) return false;
  RegisterCommonControls();  // the form-file dialog is the job's first window
  auto request = std::make_unique<FormFileRequest>();
  std::memset(request.get(), 0, sizeof(FormFileRequest));
  request->nMode = kFormFileRequestCreate;
  request->pszCompanyName = CompanyName();
  request->pszPrinterName = printerName;
  request->pszDriverName = driverName;
  request->hwndOwner = GetActiveWindow();
  if (!getFormFileName(request.get())) {
    *cancelled = true;
    JobEscape(hdc, OEMESC_CANCEL_FORM_CAPTURE, 0, nullptr, 0, nullptr);
    return true;
  }
  // The dialog's answers, terminated within their fields.
  request->szFilePath[kFormPathUnits - 1] = 0;
  request->szFormName[63] = 0;
  // The form holds a page of the user's job: a new file is the owner's alone (the system keeps its access),
  // as the job itself is.
  PSECURITY_DESCRIPTOR ownerOnly = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(WSTR("D:P(A;;GA;;;OW)(A;;GA;;;SY)"), SDDL_REVISION_1,
                                                            &ownerOnly, nullptr))
    return true;
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), ownerOnly, FALSE};
  HANDLE file = CreateFileW(request->szFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(ownerOnly);
  if (file == INVALID_HANDLE_VALUE) return true;
  DWORD entry = 0;
  if (!RegisterFormFile(printer, request->szFilePath, &entry)) {
    CloseHandle(file);
    return false;
  }
  FormFileHeader header;
  BuildFormFileHeader(dev, request->szFormName, &header);
  DWORD written = 0;
  WriteFile(file, &header, sizeof(header), &written, nullptr);
  CloseHandle(file);
  return true;
}

HRESULT StartDocPost(HANDLE printer, HDC hdc, ULONG cbIn, PVOID pvIn, PINT result) {
  // The job start builds the per-user key paths a dozen times from the printer's and driver's names: they are
  // read once for the event.
  const PrinterNamesScope names(printer);
  // The printer's address is looked up here and by the device library, through the user-interface library.
  const PrinterAddressScope addresses;
  WCHAR printerName[260] = {};
  WCHAR driverName[260] = {};
  GetPrinterName(printer, printerName, 260);
  GetPrinterDriverName(printer, driverName);
  LoadedLibrary library;
  auto nvxCreate = BindExport<NVXComCreateFn>(library.get(), "NVXCom_Create");
  auto nvxDelete = BindExport<NVXComDeleteFn>(library.get(), "NVXCom_Delete");
  NVXCom* com = nvxCreate ? nvxCreate() : nullptr;
  struct ComDeleter {
    NVXCom* com;
    NVXComDeleteFn del;
    ~ComDeleter() {
      if (com && del) del(com);
    }
  } comDeleter{com, nvxDelete};

  DWORD jobId = 0;
  if (pvIn && cbIn >= sizeof(DWORD)) std::memcpy(&jobId, pvIn, sizeof(jobId));
  if (jobId == 0) {
    *result = DOCUMENTEVENT_FAILURE;
    return E_FAIL;
  }
  JobRecords job;
  if (!AskJobRecords(hdc, &job)) {
    *result = DOCUMENTEVENT_FAILURE;
    return E_FAIL;
  }
  OEMDEV* dev = job.dev.get();
  const bool capture = CaptureRequested(dev);
  const DeviceDescription* desc = UiDesc();

  // This job's own copy of the printer's installed options (never shared with another job of the process).
  DevOption devOption;
  ReadJobDevOption(printer, &devOption);
  LoadedLibrary dialogs;
  int t = 0;
  if (dialogs.get()) {
    int32_t lastUpdateCount = 0, updateCount = 0;
    uint8_t authType = 0;
    LoadUserAuthSettingsAndType(printer, dev, &authType);
    // The middle-server key's counts decide only whether a stored middle-server login stands: each is read only
    // where the decision below needs it (every read opens the key by its full path below the per-user root).
    const bool serverLogin = authType == 4;
    if (serverLogin) ReadLastUpdateCount(printer, &lastUpdateCount);
    if (auto capability =
            BindExport<PrintStartGetAuthCapabilityFn>(library.get(), "Bidi_PrintStart_GetAuthCapability")) {
      char host[64] = {};
      capability(printer, printerName, com, &devOption, host, sizeof(host));
    }
    if (desc && desc->InterimAuthenticSetting) {
      auto interim = std::make_unique<BYTE[]>(kInterimUISize);
      if (ReadInterimUI(printer, interim.get())) WriteInterimUITmp(printer, interim.get());
      SecureZeroMemory(interim.get(), kInterimUISize);
    }
    // A middle-server login stands only while the device still authenticates through the middle server and
    // its settings did not change since.
    const bool viaServer = ViaMiddleServer(&devOption);
    if (serverLogin || viaServer) ReadUpdateCount(printer, &updateCount);
    if ((serverLogin && viaServer && updateCount != lastUpdateCount) || serverLogin != viaServer) {
      ResetUserType(printer, dev);
      WriteLastUpdateCount(printer, updateCount);
    }
    if (!capture) {
      t = RunAuthenticationPopup(nullptr, com, desc, &devOption, DeviceOptionList(), dialogs.get(), printer,
                                 CompanyName(), dev);
      if (t == 1 && NeedsJobAuthentication(dev, &devOption)) StoreEncryptionKey(printer, &devOption);
    }
  }
  // The per-user key serves the option selections and the job's authentication values: their writes wait in one
  // registry transaction and reach the store together, before any other store change of the job start (the form
  // file's registration, the job's cancel) and otherwise as the event ends.
  PerUserKey key(printer, TRUE);
  key.Batch();
  {
    BYTE list[kOptionIdListBytes];
    BuildOptionIdList(&devOption, list);
    key.Set(WSTR("OptionIdList"), REG_BINARY, list, sizeof(list));
  }

  bool formCancelled = false;
  bool authValues = true;
  if (capture) {
    key.Commit();
    authValues = CreateFormFile(printer, hdc, dialogs.get(), dev, printerName, driverName, &formCancelled);
  }
  if (authValues) {
    if (t == 2) JobEscape(hdc, OEMESC_SUPPRESS_OUTPUT, 0, nullptr, 0, nullptr);
    if (t == 2 || formCancelled) {
      key.Commit();
      CancelPrintJob(printer, jobId);
    }
    bool written = false;
    if (t == 1) {
      UserAuthValue value;
      BuildUserAuthValue(dev, &value);
      written = key.Set(WSTR("UserAuth"), REG_BINARY, &value, sizeof(value));
      SecureZeroMemory(&value, sizeof(value));
      auto interim = std::make_unique<BYTE[]>(kInterimUISize);
      if (ReadInterimUITmp(printer, interim.get()))
        written = key.Set(WSTR("UserAuth_MiddleServer"), REG_BINARY, interim.get(), kInterimUISize) || written;
      SecureZeroMemory(interim.get(), kInterimUISize);
    }
    key.SetDword(WSTR("UserAuthSet"), written ? 1 : 0);
  }
  key.Commit();
  SecureZeroMemory(dev, sizeof(OEMDEV));
  *result = DOCUMENTEVENT_SUCCESS;
  return S_OK;
}

// STARTPAGE: the registered form file goes to the rendering plug-in at the first page without a capture file.
HRESULT StartPage(HANDLE printer, HDC hdc, PINT result) {
  JobRecords job;
  if (!AskJobRecords(hdc, &job)) {
    *result = DOCUMENTEVENT_FAILURE;
    return E_FAIL;
  }
  const bool capture = CaptureRequested(job.dev.get());
  const bool cancelled = capture && JobEscape(hdc, OEMESC_QUERY_FORM_CAPTURE_CANCELLED, 0, nullptr, 0, nullptr);
  SecureZeroMemory(job.dev.get(), sizeof(OEMDEV));
  *result = DOCUMENTEVENT_SUCCESS;
  if (!capture || cancelled || job.CaptureFile() != kNoCaptureFileHandle) return S_OK;
  PerUserKey key(printer, FALSE);
  DWORD entry = 0;
  if (!key || !key.GetDword(WSTR("FormLastAccessed"), &entry)) return S_OK;
  WCHAR name[32];
  platform::FormatW(name, WSTR("Form%u"), entry);
  WCHAR path[kFormPathUnits];
  if (!key.GetText(name, path, kFormPathUnits)) return S_OK;
  // Only the file the job start created: one deleted since would come back without its header.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return S_OK;
  if (SetFilePointer(file, sizeof(FormFileHeader), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    CloseHandle(file);
    return S_OK;
  }
  const uint64_t handle = reinterpret_cast<uintptr_t>(file);
  if (!JobEscape(hdc, OEMESC_SET_CAPTURE_FILE, sizeof(handle), &handle, 0, nullptr)) {
    CloseHandle(file);
    *result = DOCUMENTEVENT_UNSUPPORTED;
    return E_FAIL;
  }
  return S_OK;
}

// "%s\n%s" of the two texts in a message box under the caption.
int ShowAuthMessage(const WCHAR* caption, const WCHAR* first, const WCHAR* second, UINT style) {
  WCHAR text[kDeviceErrorTextUnits];
  platform::FormatW(text, WSTR("%s\n%s"), first, second);
  return MessageBoxW(GetActiveWindow(), text, caption, style);
}

const WCHAR* MessageOrEmpty(int32_t id) {
  ReadWaitingAuthMessages();
  const WCHAR* text = GetAuthMessageById(id);
  return text ? text : WSTR("");
}

// The text shown for a refused verification: the message the table selects for the result and the device's
// detail, as the user-interface library's own dialogs show it (the device's raw detail, such as
// "AuthServerBusy", is a keyword of its web API, not a text for the user). The detail arrives as UTF-16 and the
// table's keywords are ASCII: a detail with anything else names no keyword. Null when the table holds no
// message, not even the general one.
const WCHAR* RefusalText(int e, const WCHAR* detail) {
  char keyword[kDeviceErrorTextUnits] = {};
  bool ascii = true;
  for (size_t i = 0; detail[i] && i + 1 < sizeof(keyword); ++i) {
    if (detail[i] < 0x20 || detail[i] > 0x7E) {
      ascii = false;
      break;
    }
    keyword[i] = static_cast<char>(detail[i]);
  }
  ReadWaitingAuthMessages();
  return GetAuthMessageText(e, ascii && keyword[0] ? keyword : nullptr);
}

// The result of a verification the user-interface library cannot make (its export is missing): a refusal, never
// a login (an unchecked login would print under a name nobody verified). Its message is the table's general one.
constexpr int kVerificationUnavailable = -1;

}  // namespace

HRESULT HandleDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                            PINT result) {
  if (!result) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  switch (event) {
    case DOCUMENTEVENT_QUERYFILTER:
      return QueryFilter(cbOut, pvOut, result);
    case DOCUMENTEVENT_CREATEDCPRE:
      return CreateDcPre(printer, cbIn, pvIn, result);
    case DOCUMENTEVENT_STARTDOCPOST:
      return StartDocPost(printer, hdc, cbIn, pvIn, result);
    case DOCUMENTEVENT_STARTPAGE:
      return StartPage(printer, hdc, result);
    default:
      *result = DOCUMENTEVENT_SUCCESS;
      return S_OK;
  }
}

int RunAuthenticationPopup(char*, NVXCom* com, const DeviceDescription* desc, DevOption* devOption,
                           const DeviceOptionItem* options, HMODULE uiLibrary, HANDLE printer, LPCWSTR, OEMDEV* dev) {
  if (!devOption || !dev) return 2;
  std::unique_ptr<WCHAR[]> errorText(new (std::nothrow) WCHAR[kDeviceErrorTextUnits]);
  if (!errorText) return 2;
  // The message texts (caption 8, retry question 350, failure note 442) are looked up when a message is shown.
  char host[kDeviceHostBytes] = {};
  GetAuthDeviceHost(printer, devOption, host);
  const bool contact = host[0] != 0 && devOption->bVerifyBeforePrint != 0;
  const bool prompt = devOption->bPopupAuthDialog != 0;
  const bool viaServer =
      IsDeviceOptionSet(devOption, options, "DevUserAuthentication", "DevUserAuthentic_InterSV") != FALSE;
  auto getKey = BindExport<PrintStartGetEncryptionKeyFn>(uiLibrary, "Bidi_PrintStart_GetEncryptionKey");
  auto fetchKey = [&] {
    if (getKey) getKey(printer, host, com, dev, devOption);
    return 1;
  };
  if (!IsUserAuthEnabled(desc, devOption, options) && !IsAccountTrackEnabled(desc, devOption, options))
    return fetchKey();

  uint8_t authType = 0;
  int32_t lastUpdateCount = 0;
  ReadAuthType(printer, &authType);
  ReadLastUpdateCount(printer, &lastUpdateCount);
  int comm = 0, kind = 0;
  if (com && (contact || viaServer || (devOption->AutoAcquisition == 0 && prompt))) {
    if (auto isCommunicate = BindExport<PrintStartIsCommunicateFn>(uiLibrary, "Bidi_PrintStart_IsCommunicate"))
      comm = isCommunicate(printer, devOption, com, host, &kind);
  }
  if (desc && desc->InterimAuthenticSetting) {
    int32_t updateCount = 0;
    ReadUpdateCount(printer, &updateCount);
    if (authType == 4) {
      if (viaServer && updateCount != lastUpdateCount) {
        ResetUserType(printer, dev);
        WriteLastUpdateCount(printer, updateCount);
      } else if (!viaServer && kind != 0) {
        ResetUserType(printer, dev);
      }
    } else if (viaServer) {
      ResetUserType(printer, dev);
      WriteLastUpdateCount(printer, updateCount);
    }
    if (devOption->AutoAcquisition && kind != 0)
      WriteAuthType(printer, static_cast<uint8_t>(kind >= 2 && kind <= 4 ? kind : 1));
  }

  auto verify = BindExport<PrintStartVerifyAndEncryptKeyFn>(uiLibrary, "Bidi_PrintStart_VerifyAndEncryptKey");
  auto verifyOnce = [&] {
    std::memset(errorText.get(), 0, kDeviceErrorTextUnits * sizeof(WCHAR));
    const int e =
        verify ? verify(printer, host, com, dev, devOption, errorText.get(), kDeviceErrorTextUnits, viaServer ? 1 : 0)
               : kVerificationUnavailable;
    errorText[kDeviceErrorTextUnits - 1] = 0;
    return e;
  };
  if (prompt) {
    RegisterCommonControls();  // before the authentication dialog
    auto popup = BindExport<PopupAuthenticDlgFn>(
        uiLibrary, viaServer ? "Popup_MiddleServerAuthenticDlg" : "Popup_UserAuthenticDlg");
    HANDLE printerSlot = printer;
    for (;;) {
      AuthPopupArgs args{dev, devOption, &printerSlot, com, nullptr};
      if (!popup || popup(&args) != 1) return 2;
      if (!contact || !comm) return fetchKey();
      const int e = verifyOnce();
      if (e == 0) return 1;
      const WCHAR* message = RefusalText(e, errorText.get());
      if (!message) continue;
      if (ShowAuthMessage(MessageOrEmpty(8), message, MessageOrEmpty(350), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return 2;
    }
  }
  if (!contact || !comm) return fetchKey();
  const int e = verifyOnce();
  if (e == 0) return 1;
  if (const WCHAR* message = RefusalText(e, errorText.get()))
    ShowAuthMessage(MessageOrEmpty(8), message, MessageOrEmpty(442), MB_OK | MB_ICONINFORMATION);
  return 2;
}

int NeedsJobAuthentication(const OEMDEV* dev, const DevOption* devOption) {
  const DeviceDescription* desc = UiDesc();
  if (!desc || !dev || !devOption || !desc->EncryptionKey) return 0;
  return IsUserAuthEnabled(desc, devOption, DeviceOptionList()) ||
                 IsAccountTrackEnabled(desc, devOption, DeviceOptionList()) || dev->nOutputMethod == 3
             ? 1
             : 0;
}

int IsUserAuthEnabled(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* options) {
  if (!desc || !devOption || !desc->UserAuthentication_M) return 0;
  if (IsDeviceOptionSet(devOption, options, "DevUserAuthentication", "DevUserAuthentic_Dis")) return 0;
  if (IsDeviceOptionSet(devOption, options, "DevUserAuthentication", "DevUserAuthentic_InterSV"))
    return desc->InterimAuthenticSetting ? 1 : 0;
  return 1;
}

int IsAccountTrackEnabled(const DeviceDescription* desc, const DevOption* devOption, const DeviceOptionItem* options) {
  if (!desc || !devOption || !desc->AccountTrackSetting) return 0;
  return IsDeviceOptionSet(devOption, options, "DevAccountTrack", "DevAccountTrack_Dis") ? 0 : 1;
}

void GetAuthDeviceHost(HANDLE printer, const DevOption* devOption, char* buffer) {
  std::memset(buffer, 0, kDeviceHostBytes);
  if (!devOption) return;
  if (devOption->CustomAcquisition == 0) {
    WCHAR name[260] = {};
    int32_t length = 0;
    if (!GetPrinterName(printer, name, 260) ||
        !GetPrinterNetworkAddressBounded(name, buffer, kDeviceHostBytes, &length))
      std::memset(buffer, 0, kDeviceHostBytes);
  } else if (devOption->CustomAcquisition == 2) {
    WCHAR address[64];
    std::memcpy(address, devOption->IPAddress, sizeof(address));
    address[63] = 0;
    if (WideCharToMultiByte(CP_ACP, 0, address, -1, buffer, static_cast<int>(kDeviceHostBytes), nullptr, nullptr) <= 0)
      std::memset(buffer, 0, kDeviceHostBytes);
  }
  buffer[kDeviceHostBytes - 1] = 0;
}

int StoreEncryptionKey(HANDLE printer, const DevOption* devOption) {
  if (!devOption) return 0;
  PerUserKey key(printer, TRUE);
  if (!key) return 0;
  char data[kEncryptionKeyDataBytes];
  std::memcpy(data, devOption->szEncPassPhrase, sizeof(data));
  const bool ok =
      key.SetDword(WSTR("EncryptionKeyChk"), static_cast<DWORD>(static_cast<uint16_t>(devOption->nEncryptionKey))) &&
      key.Set(WSTR("EncryptionKeyData"), REG_BINARY, data, sizeof(data)) &&
      key.SetDword(WSTR("EncryptionKeyLen"), static_cast<DWORD>(static_cast<uint16_t>(devOption->nEncPassPhraseLen)));
  SecureZeroMemory(data, sizeof(data));
  return ok ? 1 : 0;
}

int StoreOptionIdList(HANDLE printer, const DevOption* devOption) {
  if (!devOption) return 0;
  PerUserKey key(printer, TRUE);
  if (!key) return 0;
  BYTE list[kOptionIdListBytes];
  BuildOptionIdList(devOption, list);
  return key.Set(WSTR("OptionIdList"), REG_BINARY, list, sizeof(list)) ? 1 : 0;
}

int CancelPrintJob(HANDLE printer, DWORD jobId) {
  WCHAR name[260] = {};
  if (!GetPrinterName(printer, name, 260)) return 0;
  HANDLE own = nullptr;
  if (!OpenPrinterW(name, &own, nullptr)) return 0;
  const BOOL cancelled = SetJobW(own, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
  ClosePrinter(own);
  return cancelled ? 1 : 0;
}

void BuildUserAuthValue(const OEMDEV* dev, UserAuthValue* out) {
  std::memset(out, 0, sizeof(*out));
  out->nUserType = dev->nUserType;
  std::memcpy(out->szUserName, dev->szUserName, sizeof(out->szUserName));
  std::memcpy(out->szUserPass, dev->szUserPass, sizeof(out->szUserPass));
  out->nUserPassLen = dev->nUserPassLen;
  std::memcpy(out->szDepartmentName, dev->szDepartmentName, sizeof(out->szDepartmentName));
  std::memcpy(out->szDepartmentPass, dev->szDepartmentPass, sizeof(out->szDepartmentPass));
  out->nDepartmentPassLen = dev->nDepartmentPassLen;
  out->nServerSetting = dev->nServerSetting;
  std::memcpy(out->szTreeDomainName, dev->szTreeDomainName, sizeof(out->szTreeDomainName));
  std::memcpy(out->szExpenseCode, dev->szExpenseCode, sizeof(out->szExpenseCode));
  std::memcpy(out->szExpenseCodePass, dev->szExpenseCodePass, sizeof(out->szExpenseCodePass));
  out->nExpenseCodePassLen = dev->nExpenseCodePassLen;
}

void BuildFormFileHeader(const OEMDEV* dev, const WCHAR* formName, FormFileHeader* out) {
  std::memset(out, 0, sizeof(*out));
  std::memcpy(out->szMagic, kFormFileMagic, sizeof(out->szMagic));
  out->wVersion = kFormFileVersion2;
  out->wHeaderSize = kFormFileHeaderSizeV2;
  // The name, at most 63 characters: in the ANSI code page when it converts without loss, else in UTF-16.
  WCHAR name[kFormNameMaxChars + 1] = {};
  int length = 0;
  while (formName && length < kFormNameMaxChars && formName[length]) {
    name[length] = formName[length];
    ++length;
  }
  if (length > 0) {
    BOOL lost = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name, length, out->szFormName, kFormNameMaxChars, nullptr, &lost);
    if (bytes <= 0 || lost) {
      std::memset(out->szFormName, 0, sizeof(out->szFormName));
      std::memcpy(out->szFormNameW, name, static_cast<size_t>(length) * sizeof(WCHAR));
    }
  }
  out->lPaperWidth = dev->sizOutPaper.cx;
  out->lPaperLength = dev->sizOutPaper.cy;
  out->nColor = dev->nColorMode == 1 ? kFormColorGrey : kFormColorColour;
  out->nOrientation = dev->nOrientation == 2 ? kFormOrientationLandscape : kFormOrientationPortrait;
  out->wResolution = static_cast<uint16_t>(dev->nResoH);
}

int RegisterFormFile(HANDLE printer, const WCHAR* path, DWORD* entry) {
  PerUserKey key(printer, TRUE);
  if (!key || !path) return 0;
  DWORD count = 0;
  key.GetDword(WSTR("FormCount"), &count);
  // The list holds at most kMaxFormEntries forms, as the user-interface library reads it: a larger count is
  // damaged and is read as a full list (a count of 0xFFFFFFFF would otherwise never end the search below, and
  // the next number would wrap to "Form0").
  if (count > kMaxFormEntries) count = kMaxFormEntries;
  DWORD n = count + 1;
  if (count == 0) {
    n = 1;
  } else {
    for (DWORD i = 1; i <= count; ++i) {
      WCHAR name[32];
      platform::FormatW(name, WSTR("Form%u"), i);
      WCHAR stored[kFormPathUnits];
      if (key.GetText(name, stored, kFormPathUnits) && lstrcmpiW(stored, path) == 0) {
        n = i;
        break;
      }
    }
  }
  // A full list takes no new form: one past it would be listed nowhere.
  if (n > kMaxFormEntries) return 0;
  WCHAR name[32];
  platform::FormatW(name, WSTR("Form%u"), n);
  const DWORD bytes = static_cast<DWORD>(lstrlenW(path)) * sizeof(WCHAR);
  if (!key.Set(name, REG_SZ, path, bytes) || !key.SetDword(WSTR("FormCount"), n > count ? n : count) ||
      !key.SetDword(WSTR("FormLastAccessed"), n))
    return 0;
  *entry = n;
  return 1;
}
