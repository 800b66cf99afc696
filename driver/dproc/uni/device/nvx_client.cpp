// The device web-API client layer: binding checks, the NVXCom cache, the access lifecycle, the wrapped calls
// and the login's extra information.
#include "nvx_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_utils.h"
#include "nvx_library.h"
#include "ui_encryption.h"

namespace {

// Entry points by their place in kNvxEntryPointNames.
enum NvxEntry {
  // Entry casts by these numbers without a check, so a new order in kNvxEntryPointNames must be
  // followed here, or a call would reach a function with other parameters.
  kConfigurationCheck = 0,
  kAccessInit = 1,
  kAccessEnd = 2,
  kAccessWarmUp = 3,
  kGetErrorDetail = 4,
  kGetAuthCapability = 5,
  kLogin = 6,
  kLogout = 7,
  kGetPrinterEncryptionSetting = 8,
  kGetDevicePermanentSetting = 9,
  kGetFileInfo = 10,
  kGetMiddleServerSetting = 11,
  kGetPrinterEncryptionSettingForDriver = 12,
  kGetDevicePermanentSettingForDriver = 13,
  kGetFileInfoForDriver = 14,
};

using PfnConfigurationCheck = int(WINAPI*)(double, double, const char*, NVXConfigInfo*);
using PfnAccessInit = void*(WINAPI*)(double, int, int, const char*, uint16_t, uint8_t);
using PfnHandleOnly = int(WINAPI*)(void*);
using PfnWarmUp = int(WINAPI*)();
using PfnGetErrorDetail = const char*(WINAPI*)(void*);
using PfnGetAuthCapability = int(WINAPI*)(void*, NVXAuthCapability*);
using PfnLogin = int(WINAPI*)(void*, const NVXLoginInfo*, const char*, const NVXLoginExtraList*);
using PfnGetEncryption = int(WINAPI*)(void*, NVXEncryptionAnswer*);
using PfnGetPermanent = int(WINAPI*)(void*, int, void*);
using PfnGetFileInfo = int(WINAPI*)(void*, int, const NVXFileInfoQuery*, void*);
using PfnGetMiddleServer = int(WINAPI*)(void*, const char*, void*);
using PfnGetEncryptionForDriver = int(WINAPI*)(void*, const char*, NVXEncryptionAnswer*);
using PfnGetPermanentForDriver = int(WINAPI*)(void*, const char*, int, void*);
using PfnGetFileInfoForDriver = int(WINAPI*)(void*, const char*, int, const NVXFileInfoQuery*, void*);

// Stands in for missing texts, so that errorText and the login fields never have to be null. It is
// static and must not be freed.
const char kEmptyText[] = "";

// Fn must match the entry point's real signature, since nothing verifies it. The callers test for
// null before they call.
template <typename Fn>
Fn Entry(int index) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(NvxEntryPoint(index)));
}

// Holds DeviceAccessLock for one library call.
class LibraryCall {
 public:
  // The destructor releases the lock, so the enclosing block sets how long it is held. Without a
  // lock the call simply goes ahead.
  LibraryCall() : lock_(DeviceAccessLock()) {
    if (lock_) EnterCriticalSection(lock_);
  }
  ~LibraryCall() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// The library's detail for a handle (or for none), asked under the lock.
const char* LibraryDetail(void* handle) {
  auto fn = Entry<PfnGetErrorDetail>(kGetErrorDetail);
  if (!fn) return kEmptyText;
  LibraryCall call;
  // The pointer belongs to the library and is passed on without a copy.
  const char* text = fn(handle);
  return text ? text : kEmptyText;
}

// Keeps a call's result in the access; on failure the error text is the library's detail for code 4.
int Record(NVXAccess* access, int result) {
  // Turns the library's 0 for success into 1, and any other result into 0. On success errorText
  // keeps its earlier value, so it means something only after a failure.
  access->lastResult = result;
  if (result == 0) return 1;
  access->errorText = result == 4 ? LibraryDetail(access->handle) : kEmptyText;
  return 0;
}

void CopyAddress(NVXAccess* access, const char* address) {
  StringCchCopyNA(access->address, sizeof(access->address), address ? address : "", sizeof(access->address) - 1);
}

// Copies at most max bytes. The block is zeroed and one byte longer than the text, which ends the
// copy. Null means that memory ran out; FreeText releases it.
char* CopyText(const char* text, size_t max) {
  size_t n = strnlen(text, max);
  auto* copy = static_cast<char*>(LocalAlloc(LPTR, n + 1));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void FreeText(char* text) {
  if (!text) return;
  // The text may be a decrypted answer, so it is overwritten before the memory goes back.
  SecureZeroMemory(text, std::strlen(text));
  LocalFree(text);
}

// Serves both kinds of file-info read: a password selects the entry point for the driver, null the
// plain one. Only the driver path opens the access itself; the plain path needs a handle that is
// already open.
int FileInfoRead(NVXAccess* access, int kind, uint32_t perPage, void* list, const char* password) {
  if (!access || !list) return 0;
  NVXFileInfoQuery query{};
  // Only the first page is asked for, so perPage is also the most entries a read can bring, and
  // list must have room for them.
  query.page = 1;
  query.perPage = perPage;
  int result;
  if (password) {
    if (!OpenNvxAccess(access)) return 0;
    auto fn = Entry<PfnGetFileInfoForDriver>(kGetFileInfoForDriver);
    if (!fn) return 0;
    // The lock is held only to the end of this block, so it is free again before Record asks the
    // library for the error detail.
    LibraryCall call;
    result = fn(access->handle, password, kind, &query, list);
  } else {
    auto fn = Entry<PfnGetFileInfo>(kGetFileInfo);
    if (!fn) return 0;
    LibraryCall call;
    result = fn(access->handle, kind, &query, list);
  }
  return Record(access, result);
}

// Follows the same two paths as FileInfoRead. The number 5 selects the header and footer setting
// in both calls.
int PermanentRead(NVXAccess* access, DevHeaderFooterList* list, const char* password) {
  if (!access || !list) return 0;
  int result;
  if (password) {
    if (!OpenNvxAccess(access)) return 0;
    auto fn = Entry<PfnGetPermanentForDriver>(kGetDevicePermanentSettingForDriver);
    if (!fn) return 0;
    LibraryCall call;
    result = fn(access->handle, password, 5, list);
  } else {
    auto fn = Entry<PfnGetPermanent>(kGetDevicePermanentSetting);
    if (!fn) return 0;
    LibraryCall call;
    result = fn(access->handle, 5, list);
  }
  return Record(access, result);
}

// Again a password selects the driver's entry point and opens the access first. If the entry point
// is missing, 0 is returned and lastResult keeps its old value.
int EncryptionRead(NVXAccess* access, NVXEncryptionAnswer* answer, const char* password) {
  if (!access || !answer) return 0;
  int result;
  if (password) {
    if (!OpenNvxAccess(access)) return 0;
    auto fn = Entry<PfnGetEncryptionForDriver>(kGetPrinterEncryptionSettingForDriver);
    if (!fn) return 0;
    LibraryCall call;
    result = fn(access->handle, password, answer);
  } else {
    auto fn = Entry<PfnGetEncryption>(kGetPrinterEncryptionSetting);
    if (!fn) return 0;
    LibraryCall call;
    result = fn(access->handle, answer);
  }
  return Record(access, result);
}

// The driver-user password as the library takes it: at most 72 characters, terminated. Wiped by the caller.
void DriverPassword(const char* password, char out[73]) { StringCchCopyNA(out, 73, password ? password : "", 72); }

// ---- Language codes ----

// Held in place, not as pointers: the table needs no relocation when the library loads and stays read-only data.
const char kLanguageNames[][6] = {
    "Ja", "En", "De", "Fr", "It", "Nl", "Es", "Da", "Cs", "Pt", "Sv", "No", "Fi", "Hu", "El",    "Tr", "Zh_Tw", "Zh_Cn",
    "Ko", "Ru", "Hr", "Uk", "Ro", "Sl", "Ar", "Th", "Ms", "Pl", "aa", "ab", "af", "am", "as",    "ay", "az",    "ba",
    "be", "bg", "bh", "bi", "bn", "bo", "br", "ca", "co", "cy", "dz", "eo", "et", "eu", "fa",    "fj", "fo",    "fy",
    "ga", "gd", "gl", "gn", "gu", "ha", "he", "hi", "hy", "ia", "id", "ie", "ik", "is", "iu",    "jw", "ka",    "kk",
    "kl", "km", "kn", "ks", "ku", "ky", "la", "ln", "lo", "lt", "lv", "mg", "mi", "mk", "ml",    "mn", "mo",    "mr",
    "mt", "my", "na", "ne", "oc", "om", "or", "pa", "ps", "qu", "rm", "rn", "rw", "sa", "sd",    "sg", "sh",    "si",
    "sk", "sm", "sn", "so", "sq", "sr", "ss", "st", "su", "sw", "ta", "te", "tg", "ti", "tk",    "tl", "tn",    "to",
    "ts", "tt", "tw", "ug", "ur", "uz", "vi", "vo", "wo", "xh", "yi", "yo", "za", "zu", "Other",
};
// Each name has six bytes, just enough for "Zh_Tw" or "Other" with its terminator.
static_assert(sizeof(kLanguageNames) / sizeof(kLanguageNames[0]) == 141);

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// ---- Answers record (InterimUI) offsets used here ----

constexpr size_t kInterimCount = 36;
// The offsets fit together: ten items of 440 bytes from 40 on end at 4440, where the closing text
// starts, and its 32 bytes end at 4472, the size of the record.
constexpr size_t kInterimItems = 40;
constexpr size_t kInterimItemSize = 440;
constexpr size_t kInterimClosing = 4440;
constexpr size_t kInterimSize = 4472;
// Year, month, day, hour, minute, zone hours and zone minutes, 17 bytes each, with the stored
// length of each in kDateLengths. Byte 36, just before them, holds the date format.
constexpr size_t kDateFields[7] = {37, 56, 76, 96, 116, 136, 156};
constexpr size_t kDateLengths[7] = {54, 74, 94, 114, 134, 154, 174};

int16_t ReadI16(const BYTE* p) {
  int16_t v;
  // memcpy reads the two bytes whatever their alignment.
  std::memcpy(&v, p, 2);
  return v;
}

// Decrypts the text of area bytes at item + offset in place, its stored length at item + lengthAt. A length
// outside the area or a text that does not decrypt leaves the field empty.
void DecryptField(HANDLE printer, BYTE* item, size_t offset, int area, size_t lengthAt) {
  char* field = reinterpret_cast<char*>(item + offset);
  const int16_t stored = ReadI16(item + lengthAt);
  uint32_t clear = 0;
  if (stored > 0 && stored <= area) clear = DecryptUiStringAes(printer, field, static_cast<uint32_t>(stored), area);
  // clear is also 0 when the stored length was refused above. It must stay below area, because the
  // terminator is written at field[clear].
  if (clear == 0 || clear >= static_cast<uint32_t>(area)) {
    SecureZeroMemory(field, area);
    return;
  }
  field[clear] = 0;
}

// Byte 32 is the kind of the answer and decides where its texts lie and how large they are. An
// unknown kind stays as it is, and BuildNvxLoginExtraList sends no value for it.
void DecryptAnswer(HANDLE printer, BYTE* item) {
  switch (item[32]) {
    case 1:
    case 5:
    case 9:
    case 10:
      DecryptField(printer, item, 36, 401, 438);
      break;
    case 2:
    case 3:
      DecryptField(printer, item, 36, 17, 54);
      break;
    case 6:
      DecryptField(printer, item, 36, 33, 70);
      break;
    case 4:
      for (int i = 0; i < 7; ++i) DecryptField(printer, item, kDateFields[i], 17, kDateLengths[i]);
      break;
    default:
      break;
  }
}

const char* AnswerText(const BYTE* item, size_t offset, size_t area) {
  (void)area;
  return reinterpret_cast<const char*>(item + offset);
}

// A number printed zero-filled to the field's width: 4 (year) or 2, or nothing for an empty field (width and
// precision 0 print no digit for 0).
void AppendNumber(char* out, size_t cch, const char* text, int fullWidth, bool minus) {
  // The precision does the zero filling: "7" with width 2 gives "07", "0" gives "00" and the year
  // "24" gives "0024".
  const int width = text[0] ? fullWidth : 0;
  int value = std::atoi(text);
  // The sign is dropped here and returns only through minus, so hours "-3" print as "-03" with it
  // and as "03" without it.
  if (value < 0) value = -value;
  char part[24];
  std::snprintf(part, sizeof(part), minus ? "-%*.*d" : "%*.*d", width, width, value);
  StringCchCatA(out, cch, part);
}

}  // namespace

// ---- Exports ----

DRIVER_EXPORT void WINAPI NVX_AccessWarmUp() {
  auto fn = Entry<PfnWarmUp>(kAccessWarmUp);
  if (!fn) return;
  LibraryCall call;
  fn();
}

DRIVER_EXPORT NVXCom* WINAPI NVXCom_Create() {
  // The block is zeroed, so both cached flags start at 0 and the first configuration and
  // capability are asked of the device.
  auto* com = static_cast<NVXCom*>(LocalAlloc(LPTR, sizeof(NVXCom)));
  if (!com) return nullptr;
  com->size = sizeof(NVXCom);
  // Both pointers lead into the block itself. A byte copy of the structure would still point at
  // the original.
  com->config = &com->configCopy;
  com->capability = &com->capabilityCopy;
  return com;
}

DRIVER_EXPORT int WINAPI NVXCom_Delete(NVXCom* com) {
  if (!com) return 0;
  LocalFree(com);
  return 1;
}

DRIVER_EXPORT void WINAPI NVX_Cleanup(NVXAccess* access) {
  if (!access) return;
  // Logout needs the handle, so it comes before the end of the access, and the memory goes last.
  // An access that was never opened or logged in passes both tests and is only freed.
  if (access->loggedIn) {
    if (auto fn = Entry<PfnHandleOnly>(kLogout)) {
      LibraryCall call;
      fn(access->handle);
    }
  }
  if (access->handle) {
    if (auto fn = Entry<PfnHandleOnly>(kAccessEnd)) {
      LibraryCall call;
      fn(access->handle);
    }
  }
  LocalFree(access);
}

DRIVER_EXPORT uint16_t WINAPI NVX_GetAuthType(const NVXAccess* access) {
  if (!access) return NVXAuthUnknown;
  // Reads what GetNvxAuthCapability has stored. Before that the field is all zeros, and an empty
  // name gives NVXAuthUnknown. The names are compared with case.
  const char* type = access->capability.authType;
  const size_t n = strnlen(type, sizeof(access->capability.authType));
  if (n == sizeof(access->capability.authType)) return NVXAuthUnknown;  // no terminator inside the field
  static const struct {
    const char* name;
    NVXAuthType type;
  } kTypes[] = {{"None", NVXAuthNone},
                {"Server", NVXAuthServer},
                {"Device", NVXAuthDevice},
                {"MiddleServer", NVXAuthMiddleServer}};
  for (const auto& t : kTypes)
    if (std::strcmp(type, t.name) == 0) return t.type;
  return NVXAuthUnknown;
}

DRIVER_EXPORT int WINAPI NVX_Sizeof_HeaderFooter() { return sizeof(DevHeaderFooterList); }
DRIVER_EXPORT int WINAPI NVX_Sizeof_OverlayList() { return sizeof(DevOverlayList); }

bool NvxLibraryBound() { return NvxLibrary() != nullptr; }

// ---- Access lifecycle ----

NVXAccess* CreateNvxAccess(double version, NVXCom* com, const char* address) {
  auto* access = static_cast<NVXAccess*>(LocalAlloc(LPTR, sizeof(NVXAccess)));
  if (!access) return nullptr;
  access->errorText = kEmptyText;
  access->module = NvxLibrary();
  if (!access->module) {
    // Nothing has been opened yet, so freeing the memory is enough here; later failures go through
    // NVX_Cleanup.
    LocalFree(access);
    return nullptr;
  }
  access->version = version;
  if (!ConfigureNvxAccess(access, com, address)) {
    NVX_Cleanup(access);
    return nullptr;
  }
  return access;
}

// A cached configuration saves the library call. The cache holds no address, so one NVXCom must
// serve one device only. The address is still copied, because OpenNvxAccess needs it.
int ConfigureNvxAccess(NVXAccess* access, NVXCom* com, const char* address) {
  if (!access) return 0;
  if (com && com->configCached) {
    CopyAddress(access, address);
    access->config = com->configCopy;
    access->port = access->config.port;
    access->secure = access->config.secure;
    return 1;
  }
  // A failed or refused check is not cached, so the next access asks again.
  if (!CheckNvxConfiguration(access, address)) return 0;
  if (com) {
    com->configCopy = access->config;
    com->configCached = 1;
  }
  return 1;
}

int CheckNvxConfiguration(NVXAccess* access, const char* address) {
  if (!access) return 0;
  CopyAddress(access, address);
  auto fn = Entry<PfnConfigurationCheck>(kConfigurationCheck);
  // Starts as a failure, so a missing entry point is recorded like a failed check.
  int result = 1;
  if (fn) {
    LibraryCall call;
    result = fn(access->version, kNvxInterfaceVersion, access->address, &access->config);
  }
  if (!Record(access, result)) {
    access->port = kNvxFallbackPort;
    access->secure = 0;
    return 0;
  }
  access->port = access->config.port;
  access->secure = access->config.secure;
  // The library call can succeed and still report a refusal: the result is then 0 although
  // lastResult is 0 too.
  return access->config.refused == 0 ? 1 : 0;
}

int OpenNvxAccess(NVXAccess* access) {
  if (!access) return 0;
  // A second call keeps the open handle, so callers may ask for the access without knowing whether
  // it is open. The address, port and secure flag must be set before the first call.
  if (access->handle) return 1;
  auto fn = Entry<PfnAccessInit>(kAccessInit);
  if (fn) {
    LibraryCall call;
    access->handle = fn(access->version, 0, 0, access->address, access->port, access->secure);
  }
  if (access->handle) return 1;
  // The entry point returns a handle and no result code, so the code of the last recorded call
  // decides whether the library is asked. There is no handle yet, hence null.
  access->errorText = access->lastResult == 4 ? LibraryDetail(nullptr) : kEmptyText;
  return 0;
}

int GetNvxAuthCapability(NVXCom* com, NVXAccess* access) {
  if (!access) return 0;
  // A cached capability is copied without opening the access, so the handle may still be null
  // after a success.
  if (com && com->capabilityCached) {
    access->capability = com->capabilityCopy;
    return 1;
  }
  if (!OpenNvxAccess(access)) return 0;
  auto fn = Entry<PfnGetAuthCapability>(kGetAuthCapability);
  if (!fn) return 0;
  int result;
  {
    LibraryCall call;
    result = fn(access->handle, &access->capability);
  }
  if (!Record(access, result)) return 0;
  if (com) {
    com->capabilityCopy = access->capability;
    com->capabilityCached = 1;
  }
  return 1;
}

int LoginNvxAccess(NVXAccess* access, BOOL anonymous, int userType, const char* userName, const char* userPassword,
                   const char* departmentName, const char* departmentPassword, uint16_t serverNumber, const char* text,
                   const NVXLoginExtraList* extraList) {
  if (!access) return 0;
  auto fn = Entry<PfnLogin>(kLogin);
  if (!fn) return 0;
  NVXLoginInfo info{};
  // The user information is left out only when an anonymous login is asked for and the device
  // allows it. An anonymous request that the device does not allow still sends the names and
  // passwords.
  const bool build = !(anonymous && access->capability.anonymousLogin);
  if (build) {
    info.mode = userType == 1 ? 0 : 2;
    info.userName = userName ? userName : kEmptyText;
    info.userPassword = userPassword ? userPassword : kEmptyText;
    info.departmentName = departmentName ? departmentName : kEmptyText;
    info.departmentPassword = departmentPassword ? departmentPassword : kEmptyText;
    info.serverNumber = serverNumber;
    info.text = kEmptyText;
  }
  int result;
  {
    LibraryCall call;
    // With extra information the library gets text and the list, and a null in place of info.
    // Otherwise text is not sent at all.
    if (extraList && !anonymous)
      result = fn(access->handle, nullptr, text, extraList);
    else
      result = fn(access->handle, build ? &info : nullptr, nullptr, nullptr);
  }
  SecureZeroMemory(&info, sizeof(info));
  if (!Record(access, result)) return 0;
  // This flag makes LogoutNvxAccess and NVX_Cleanup call the library's logout.
  access->loggedIn = 1;
  return 1;
}

// ---- Reads ----

int GetNvxStampInfo(NVXAccess* access, DevStampList* list) { return FileInfoRead(access, 6, 8, list, nullptr); }
int GetNvxProfileInfo(NVXAccess* access, DevProfileList* list) { return FileInfoRead(access, 8, 20, list, nullptr); }
int GetNvxOverlayInfo(NVXAccess* access, DevOverlayList* list) { return FileInfoRead(access, 9, 100, list, nullptr); }
int GetNvxHeaderFooterSetting(NVXAccess* access, DevHeaderFooterList* list) {
  return PermanentRead(access, list, nullptr);
}
int GetNvxEncryptionSetting(NVXAccess* access, NVXEncryptionAnswer* answer) {
  return EncryptionRead(access, answer, nullptr);
}

int GetNvxMiddleServerSetting(NVXAccess* access, void* setting) {
  if (!access || !setting) return 0;
  auto fn = Entry<PfnGetMiddleServer>(kGetMiddleServerSetting);
  if (!fn) return 0;
  char language[32];
  GetNvxLanguageCode(language);
  int result;
  {
    LibraryCall call;
    result = fn(access->handle, language, setting);
  }
  return Record(access, result);
}

// The local copy is never null, so even a null password takes the driver path, with an empty text.
// The read comes back here on success and failure alike, and the copy is then wiped.
int GetNvxStampInfoForDriver(NVXAccess* access, const char* password, DevStampList* list) {
  char pw[73];
  DriverPassword(password, pw);
  int ok = FileInfoRead(access, 6, 8, list, pw);
  SecureZeroMemory(pw, sizeof(pw));
  return ok;
}

int GetNvxOverlayInfoForDriver(NVXAccess* access, const char* password, DevOverlayList* list) {
  char pw[73];
  DriverPassword(password, pw);
  int ok = FileInfoRead(access, 9, 100, list, pw);
  SecureZeroMemory(pw, sizeof(pw));
  return ok;
}

int GetNvxHeaderFooterForDriver(NVXAccess* access, const char* password, DevHeaderFooterList* list) {
  char pw[73];
  DriverPassword(password, pw);
  int ok = PermanentRead(access, list, pw);
  SecureZeroMemory(pw, sizeof(pw));
  return ok;
}

int GetNvxEncryptionSettingForDriver(NVXAccess* access, const char* password, NVXEncryptionAnswer* answer) {
  char pw[73];
  DriverPassword(password, pw);
  int ok = EncryptionRead(access, answer, pw);
  SecureZeroMemory(pw, sizeof(pw));
  return ok;
}

int GetNvxProfileInfoForDriver(NVXAccess* access, const char* password, DevProfileList* list) {
  char pw[73];
  DriverPassword(password, pw);
  int ok = FileInfoRead(access, 8, 20, list, pw);
  SecureZeroMemory(pw, sizeof(pw));
  return ok;
}

void LogoutNvxAccess(NVXAccess* access) {
  if (!access || !access->loggedIn) return;
  if (auto fn = Entry<PfnHandleOnly>(kLogout)) {
    LibraryCall call;
    fn(access->handle);
  }
  // Cleared even when the entry point is missing, so that NVX_Cleanup does not log out a second
  // time. The handle stays open.
  access->loggedIn = 0;
}

// ---- Language code ----

void NvxLanguageCodeFor(const char* code, char out[32]) {
  out[0] = 0;
  if (!code) return;
  // The two Chinese codes come with a hyphen and the table has an underscore, so the search below
  // would not find them.
  if (std::strcmp(code, "ZH-TW") == 0) {
    StringCchCopyA(out, 32, "Zh_Tw");
    return;
  }
  if (std::strcmp(code, "ZH-CN") == 0) {
    StringCchCopyA(out, 32, "Zh_Cn");
    return;
  }
  for (const char* name : kLanguageNames) {
    // The table's spelling is returned, not the caller's: "EN" becomes "En". A code that is not in
    // the table is passed on as it is, cut to 31 characters.
    if (SameIgnoringCase(code, name)) {
      StringCchCopyA(out, 32, name);
      return;
    }
  }
  StringCchCopyNA(out, 32, code, 31);
}

void GetNvxLanguageCode(char out[32]) {
  char code[32] = "";
  const WCHAR* ui = GetUiLanguageCode();
  // A null language or a failed conversion leaves an empty code, and the result is then empty too.
  if (ui && WideCharToMultiByte(CP_ACP, 0, ui, -1, code, sizeof(code), nullptr, nullptr) <= 0) code[0] = 0;
  code[sizeof(code) - 1] = 0;
  NvxLanguageCodeFor(code, out);
}

// ---- Login extra information ----

void FormatInterimDateTime(const BYTE* answer, char* out, size_t cch) {
  // Writes seven places divided by six commas in each known format, with the missing parts left
  // empty. The answer's fields must be decrypted already. An unknown format gives an empty text.
  if (!out || cch == 0) return;
  out[0] = 0;
  if (!answer) return;
  const char* f[7];
  for (int i = 0; i < 7; ++i) f[i] = AnswerText(answer, kDateFields[i], 17);
  auto number = [&](int i, bool minus = false) { AppendNumber(out, cch, f[i], i == 0 ? 4 : 2, minus); };
  auto comma = [&] { StringCchCatA(out, cch, ","); };
  switch (answer[36]) {
    case 1:  // date and time
      for (int i = 0; i < 5; ++i) {
        number(i);
        comma();
      }
      // The loop has written five commas and this is the sixth, as in "2024,01,05,09,30,,".
      comma();
      break;
    case 2:  // date
      for (int i = 0; i < 3; ++i) {
        number(i);
        comma();
      }
      StringCchCatA(out, cch, ",,,");
      break;
    case 3:  // time
      StringCchCatA(out, cch, ",,,");
      number(3);
      comma();
      number(4);
      StringCchCatA(out, cch, ",,");
      break;
    case 4: {  // date, time and zone
      const int hours = std::atoi(f[5]);
      const int minutes = std::atoi(f[6]);
      for (int i = 0; i < 5; ++i) {
        number(i);
        comma();
      }
      if (hours < 0) {
        // West of zero both parts carry the minus: hours "-3" and minutes "30" give "-03,-30".
        // Zero minutes stay "00".
        number(5, true);
        comma();
        number(6, minutes != 0);
      } else if (hours == 0 && f[5][0] == '-' && minutes != 0) {
        // Hours "-0" print as "00", so only the minutes can show the sign: "-0" and "30" give
        // "00,-30".
        number(5);
        comma();
        number(6, true);
      } else {
        number(5);
        comma();
        number(6);
      }
      break;
    }
    default:
      break;
  }
}

void FreeNvxLoginExtraList(NVXLoginExtraList* list) {
  if (!list) return;
  FreeText(list->text);
  // The count is held to 0 to 10, the number of entries the structure can have.
  const int count = list->count < 0 ? 0 : (list->count > static_cast<int>(kNvxLoginExtraEntries) ? 10 : list->count);
  for (int i = 0; i < count; ++i) {
    NVXLoginExtraEntry& e = list->entries[i];
    FreeText(e.name);
    // Also handles a list that was only partly built: the memory started zeroed, and FreeText
    // passes over null pointers.
    for (char* v : e.values) FreeText(v);
  }
  LocalFree(list);
}

NVXLoginExtraList* BuildNvxLoginExtraList(HANDLE printer, const BYTE* interimUI) {
  if (!interimUI) return nullptr;
  auto* work = static_cast<BYTE*>(LocalAlloc(LPTR, kInterimSize));
  if (!work) return nullptr;
  // All decryption happens in this copy, so the caller's record stays encrypted. interimUI must
  // have at least kInterimSize bytes.
  std::memcpy(work, interimUI, kInterimSize);
  int count = ReadI16(work + kInterimCount);
  if (count < 0) count = 0;
  if (count > static_cast<int>(kNvxLoginExtraEntries)) count = kNvxLoginExtraEntries;
  // Room for exactly the entries converted: the header and count entries.
  const size_t bytes = offsetof(NVXLoginExtraList, entries) + sizeof(NVXLoginExtraEntry) * static_cast<size_t>(count);
  auto* list = static_cast<NVXLoginExtraList*>(LocalAlloc(LPTR, bytes));
  bool ok = list != nullptr;
  if (ok) {
    list->text = CopyText(reinterpret_cast<const char*>(work + kInterimClosing), 32);
    ok = list->text != nullptr;
  }
  for (int i = 0; ok && i < count; ++i) {
    BYTE* item = work + kInterimItems + kInterimItemSize * static_cast<size_t>(i);
    DecryptAnswer(printer, item);
    NVXLoginExtraEntry& e = list->entries[i];
    // The count is raised before the entry is filled, so FreeNvxLoginExtraList also releases an
    // entry whose name or value could not be copied.
    list->count = static_cast<int16_t>(i + 1);
    e.name = CopyText(reinterpret_cast<const char*>(item), 32);
    if (!e.name) {
      ok = false;
      break;
    }
    char value[64];
    const char* text = nullptr;
    switch (item[32]) {
      case 1:
      case 5:
      case 6:
      case 9:
      case 10:
        text = reinterpret_cast<const char*>(item + 36);
        break;
      case 2:
        // Reading and printing the number again brings it to one form: "007" becomes "7" and an
        // empty field "0".
        std::snprintf(value, sizeof(value), "%ld", std::strtol(reinterpret_cast<const char*>(item + 36), nullptr, 10));
        text = value;
        break;
      case 3:
        text = std::strtol(reinterpret_cast<const char*>(item + 36), nullptr, 10) != 0 ? "true" : "false";
        break;
      case 4:
        FormatInterimDateTime(item, value, sizeof(value));
        text = value;
        break;
      default:
        break;
    }
    // An answer of unknown kind keeps its name but has no value, and valueCount stays 0.
    if (text) {
      e.values[0] = CopyText(text, 401);
      if (!e.values[0])
        ok = false;
      else
        e.valueCount = 1;
    }
    SecureZeroMemory(value, sizeof(value));
  }
  // The copy holds the decrypted answers. A failure in the loop ends here as well, so it is wiped
  // before it is freed either way.
  SecureZeroMemory(work, kInterimSize);
  LocalFree(work);
  if (!ok) {
    FreeNvxLoginExtraList(list);
    return nullptr;
  }
  return list;
}
