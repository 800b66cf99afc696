// The user-interface library's road to the device web-API library TRAXQELO: one NVXAccess per conversation
// with a device, an NVXCom cache per sheet or job, every library call made alone under DeviceAccessLock with
// its result code and error text kept in the access.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// ---- Records exchanged with the library ----

#pragma pack(push, 1)
struct NVXConfigInfo {
  uint16_t port;    // for NVXAccessInit
  uint8_t secure;   // secure-connection flag for NVXAccessInit
  uint8_t refused;  // non-zero: the device must not be used
  uint8_t unread1[12];
  uint32_t driverUser;  // non-zero: the device wants the device information password instead of a login
  uint8_t unread2[4];
};
static_assert(sizeof(NVXConfigInfo) == 24);
static_assert(offsetof(NVXConfigInfo, refused) == 3 && offsetof(NVXConfigInfo, driverUser) == 16);

struct NVXAuthServer {
  int16_t number;
  char name[34];  // UTF-8
};
static_assert(sizeof(NVXAuthServer) == 36);

struct NVXAuthCapability {
  uint8_t unread1[16];
  char authType[32];  // "None", "Server", "Device" or "MiddleServer"
  int16_t serverCount;
  NVXAuthServer servers[20];
  char accountTrack[32];  // "None", "AccountPassword", "Password" or "OnWithUserAuthentication"
  uint8_t anonymousLogin;
  uint8_t unread2;
  int32_t revision;  // of the device's middle-server setting
};
static_assert(sizeof(NVXAuthCapability) == 808);
static_assert(offsetof(NVXAuthCapability, authType) == 16 && offsetof(NVXAuthCapability, serverCount) == 48 &&
              offsetof(NVXAuthCapability, servers) == 50 && offsetof(NVXAuthCapability, accountTrack) == 770 &&
              offsetof(NVXAuthCapability, anonymousLogin) == 802 && offsetof(NVXAuthCapability, revision) == 804);

struct NVXFileInfoQuery {
  uint32_t first;    // 0
  uint32_t page;     // 1
  uint32_t perPage;  // 8 stamps, 20 colour profiles, 100 overlays
  uint32_t unset1;   // set by neither side: zero
  uint32_t unset2;
  uint32_t last;  // 0
};
static_assert(sizeof(NVXFileInfoQuery) == 24);

struct NVXEncryptionAnswer {
  char keyKind[32];     // "FactoryDefault", "UserDefined" or "Unidentified"
  char passPhrase[32];  // at most 20 characters used
};
static_assert(sizeof(NVXEncryptionAnswer) == 64);

struct DevStampEntry {
  uint32_t number;
  uint8_t valid;
  char name[43];  // UTF-8
};
struct DevStampList {
  int16_t count;
  uint8_t reserved[2];
  DevStampEntry entries[8];
};
static_assert(sizeof(DevStampEntry) == 48 && sizeof(DevStampList) == 388);

struct DevProfileEntry {
  uint32_t number;
  uint8_t valid;
  char name[263];
};
struct DevProfileList {
  int16_t count;
  uint8_t reserved[2];
  DevProfileEntry entries[20];
};
static_assert(sizeof(DevProfileEntry) == 268 && sizeof(DevProfileList) == 5364);

// One device overlay (file information kind 9). The texts are the device's, each NUL-terminated only when
// shorter than its field; the two date fields are the month and the day.
struct DevOverlayEntry {
  uint32_t number;  // 1-100
  uint8_t valid;
  char name[32];   // UTF-8, at most 31 bytes
  char paper[32];  // keywords of the device overlay tables
  char orientation[32];
  char color[32];
  uint8_t reserved;
  int16_t year;
  char month[8];
  char day[8];
  char resolution[32];
};
struct DevOverlayList {
  int16_t count;
  uint8_t reserved[2];
  DevOverlayEntry entries[100];
};
static_assert(sizeof(DevOverlayEntry) == 184 && sizeof(DevOverlayList) == 18404);
static_assert(offsetof(DevOverlayEntry, name) == 5 && offsetof(DevOverlayEntry, paper) == 37 &&
              offsetof(DevOverlayEntry, orientation) == 69 && offsetof(DevOverlayEntry, color) == 101 &&
              offsetof(DevOverlayEntry, year) == 134 && offsetof(DevOverlayEntry, month) == 136 &&
              offsetof(DevOverlayEntry, day) == 144 && offsetof(DevOverlayEntry, resolution) == 152);

// One header/footer setting registered on the device (permanent information kind 5). Switches read "On"
// when set; texts are UTF-8.
struct DevHeaderFooterEntry {
  char state[34];  // "On" for an entry registered on the device
  char name[326];
  char dateFormat[32];  // "Date1" .. "Date5"
  char timeFormat[32];  // "Time1", "Time2"
  char headerText[160];
  char headerUserName[32], headerDateTime[32], headerSerialNum[32], headerJobNum[32];
  char footerText[160];
  char footerUserName[32], footerDateTime[32], footerSerialNum[32], footerJobNum[32];
};
struct DevHeaderFooterList {
  int16_t count;
  uint8_t reserved[2];
  DevHeaderFooterEntry entries[20];
};
static_assert(sizeof(DevHeaderFooterEntry) == 1000 && sizeof(DevHeaderFooterList) == 20004);
static_assert(
    offsetof(DevHeaderFooterEntry, name) == 34 && offsetof(DevHeaderFooterEntry, dateFormat) == 360 &&
    offsetof(DevHeaderFooterEntry, timeFormat) == 392 && offsetof(DevHeaderFooterEntry, headerText) == 424 &&
    offsetof(DevHeaderFooterEntry, headerUserName) == 584 && offsetof(DevHeaderFooterEntry, headerDateTime) == 616 &&
    offsetof(DevHeaderFooterEntry, headerSerialNum) == 648 && offsetof(DevHeaderFooterEntry, headerJobNum) == 680 &&
    offsetof(DevHeaderFooterEntry, footerText) == 712 && offsetof(DevHeaderFooterEntry, footerUserName) == 872 &&
    offsetof(DevHeaderFooterEntry, footerDateTime) == 904 && offsetof(DevHeaderFooterEntry, footerSerialNum) == 936 &&
    offsetof(DevHeaderFooterEntry, footerJobNum) == 968);
#pragma pack(pop)

// Built for NVXLogin (natural alignment: pointers at 8-byte offsets).
struct NVXLoginInfo {
  uint32_t mode;  // 0 for a recorded user (user type 1), 2 otherwise
  const char* userName;
  const char* userPassword;
  const char* departmentName;
  const char* departmentPassword;
  uint16_t serverNumber;
  const char* text;  // always the empty text
};
static_assert(sizeof(NVXLoginInfo) == 56);
static_assert(offsetof(NVXLoginInfo, userName) == 8 && offsetof(NVXLoginInfo, departmentPassword) == 32 &&
              offsetof(NVXLoginInfo, serverNumber) == 40 && offsetof(NVXLoginInfo, text) == 48);

struct NVXLoginExtraEntry {
  char* name;
  int16_t valueCount;  // 0 or 1
  char* values[20];
};
static_assert(sizeof(NVXLoginExtraEntry) == 176 && offsetof(NVXLoginExtraEntry, values) == 16);

struct NVXLoginExtraList {
  char* text;  // closing text of the answers record, as stored
  int16_t count;
  NVXLoginExtraEntry entries[1];  // count entries follow
};
static_assert(offsetof(NVXLoginExtraList, count) == 8 && offsetof(NVXLoginExtraList, entries) == 16);

// ---- The driver's own records ----

// A sheet's or job's cache of one device's configuration and authentication capability.
struct NVXCom {
  uint32_t size;  // 864
  uint32_t configCached;
  NVXConfigInfo* config;
  uint32_t capabilityCached;
  NVXAuthCapability* capability;
  NVXConfigInfo configCopy;
  NVXAuthCapability capabilityCopy;
};
static_assert(sizeof(NVXCom) == 864);
static_assert(offsetof(NVXCom, config) == 8 && offsetof(NVXCom, capability) == 24 &&
              offsetof(NVXCom, configCopy) == 32 && offsetof(NVXCom, capabilityCopy) == 56);

// One conversation with a device.
struct NVXAccess {
  HMODULE module;
  uint32_t loggedIn;
  void* handle;  // from NVXAccessInit
  NVXConfigInfo config;
  NVXAuthCapability capability;
  uint16_t port;
  uint8_t secure;
  int32_t lastResult;
  const char* errorText;  // never owned: the empty text or a text of the library
  char address[260];
  double version;  // the model's web-API version
};

enum NVXAuthType : uint16_t {
  NVXAuthUnknown = 0,
  NVXAuthNone = 1,
  NVXAuthServer = 2,
  NVXAuthDevice = 3,
  NVXAuthMiddleServer = 4,
};

inline constexpr double kNvxInterfaceVersion = 42.06;
inline constexpr uint16_t kNvxFallbackPort = 50001;
inline constexpr size_t kNvxLoginExtraEntries = 10;

// ---- Exports ----

DRIVER_EXPORT void WINAPI NVX_AccessWarmUp();
DRIVER_EXPORT NVXCom* WINAPI NVXCom_Create();
DRIVER_EXPORT int WINAPI NVXCom_Delete(NVXCom* com);
DRIVER_EXPORT void WINAPI NVX_Cleanup(NVXAccess* access);
DRIVER_EXPORT uint16_t WINAPI NVX_GetAuthType(const NVXAccess* access);
DRIVER_EXPORT int WINAPI NVX_Sizeof_HeaderFooter();
DRIVER_EXPORT int WINAPI NVX_Sizeof_OverlayList();

// ---- Access lifecycle ----

// A configured access to the device at address (8-bit, at most 259 characters kept), or null when TRAXQELO is
// not bound, memory runs out, the configuration check fails or the device refuses to be used.
NVXAccess* CreateNvxAccess(double version, NVXCom* com, const char* address);
// The cached configuration of com when it has one, else a check whose answer com then caches. 1 / 0.
int ConfigureNvxAccess(NVXAccess* access, NVXCom* com, const char* address);
// NVXConfigurationCheck: 1 when it answered and the device does not refuse; a failed check leaves the fallback
// port 50001 and secure flag 0.
int CheckNvxConfiguration(NVXAccess* access, const char* address);
// 1 when the access has (or now gets) a library handle.
int OpenNvxAccess(NVXAccess* access);
// The authentication capability into the access, from com's cache or the device (then cached in com). 1 / 0.
int GetNvxAuthCapability(NVXCom* com, NVXAccess* access);
// NVXLogin with a record built from the fields (UTF-8), or anonymously, or with the answers' text and list.
int LoginNvxAccess(NVXAccess* access, BOOL anonymous, int userType, const char* userName, const char* userPassword,
                   const char* departmentName, const char* departmentPassword, uint16_t serverNumber, const char* text,
                   const NVXLoginExtraList* extraList);

// ---- Reads (1 on success; the result and error text are left in the access) ----

int GetNvxStampInfo(NVXAccess* access, DevStampList* list);
int GetNvxProfileInfo(NVXAccess* access, DevProfileList* list);
int GetNvxOverlayInfo(NVXAccess* access, DevOverlayList* list);
int GetNvxHeaderFooterSetting(NVXAccess* access, DevHeaderFooterList* list);
int GetNvxEncryptionSetting(NVXAccess* access, NVXEncryptionAnswer* answer);
// setting: a MiddleServerSetting record (903,772 bytes).
int GetNvxMiddleServerSetting(NVXAccess* access, void* setting);
// Driver-user variants: the device information password (code page 1252, at most 72 characters) in place of a
// login; they open the access themselves.
int GetNvxStampInfoForDriver(NVXAccess* access, const char* password, DevStampList* list);
int GetNvxOverlayInfoForDriver(NVXAccess* access, const char* password, DevOverlayList* list);
int GetNvxHeaderFooterForDriver(NVXAccess* access, const char* password, DevHeaderFooterList* list);
int GetNvxEncryptionSettingForDriver(NVXAccess* access, const char* password, NVXEncryptionAnswer* answer);
int GetNvxProfileInfoForDriver(NVXAccess* access, const char* password, DevProfileList* list);
// NVXLogout of a logged-in access, which then counts as logged out (its clean-up asks no second logout).
void LogoutNvxAccess(NVXAccess* access);

// ---- Other operations ----

// The language code sent with the middle-server setting request (at most 31 characters).
void GetNvxLanguageCode(char out[32]);
// The same for a given upper-case code (8-bit), for callers that know it already.
void NvxLanguageCodeFor(const char* code, char out[32]);
// The login's extra information from an InterimUI answers record (4472 bytes), or null when memory runs out.
NVXLoginExtraList* BuildNvxLoginExtraList(HANDLE printer, const BYTE* interimUI);
void FreeNvxLoginExtraList(NVXLoginExtraList* list);
// The date and time text of one decrypted kind-4 answer (440 bytes) into out (cch bytes); empty for an
// unknown subtype.
void FormatInterimDateTime(const BYTE* answer, char* out, size_t cch);

// The process-wide state: whether TRAXQELO is bound to this layer.
bool NvxLibraryBound();
