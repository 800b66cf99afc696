// The Setup API's device list over the store's device table (platform/setupapi.h), and the store call that
// adds a device (platform/store_control.h).
#include "platform/setupapi.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/store_control.h"
#include "spooler_internal.h"

using namespace platform::store;

namespace {

// Serves device lists from a snapshot of the store's devices table. SetupDiGetClassDevsW copies
// the rows into a heap object and returns its pointer as the HDEVINFO; SetupDiEnumDeviceInfo then
// writes a position in that list into DevInst, and the property and registry calls use that
// position to find the entry again. The caller ends the sequence with
// SetupDiDestroyDeviceInfoList, which frees the object. PlatformStoreAddDevice is the writing
// side: it stores a table row and then the values under the hardware key that SetupDiOpenDevRegKey
// opens. A device added after a list was taken appears only in a later list.
constexpr uint32_t kDeviceListTag = 0x56454450;  // "PDEV"

struct DeviceEntry {
  std::u16string enumerator;
  std::u16string instance;
};

struct DeviceList {
  uint32_t tag = kDeviceListTag;
  std::vector<DeviceEntry> devices;
};

// Turns the opaque handle back into the list, or gives nullptr without setting an error, because
// the callers report different codes for a bad handle.
DeviceList* ListOf(HDEVINFO set) {
  auto* list = static_cast<DeviceList*>(set);
  // The null and INVALID_HANDLE_VALUE tests must come before the tag test, which reads through the
  // pointer.
  if (!set || set == INVALID_HANDLE_VALUE || list->tag != kDeviceListTag) return nullptr;
  return list;
}

// Shared lookup for the calls that act on one device. The last error is already set when it
// returns nullptr, so callers just return their own failure value. The pointer goes into the
// list's vector and lasts no longer than the list.
const DeviceEntry* EntryOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
  DeviceList* list = ListOf(set);
  if (!list || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // DevInst is a zero-based position written by SetupDiEnumDeviceInfo: with three devices 0 to 2
  // are accepted and 3 is refused.
  if (data->DevInst >= list->devices.size()) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return nullptr;
  }
  return &list->devices[data->DevInst];
}

// Both the writer, PlatformStoreAddDevice, and the reader, SetupDiOpenDevRegKey, build the path
// here, so a value stored by one is found by the other.
std::u16string HardwareKeyPath(std::u16string_view instance) {
  return u"SYSTEM\\CurrentControlSet\\Enum\\" + std::u16string(instance) + u"\\Device Parameters";
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID*, LPCWSTR, HWND, DWORD Flags) {
  // The class GUID and enumerator filters are not applied, so only a request for all classes can
  // be answered correctly.
  if (!(Flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* list = new (std::nothrow) DeviceList;
  if (!list) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  const BOOL ok = GuardBool([&]() -> BOOL {
    Txn t(Txn::Read);
    // The order by id fixes each device's position, which later serves as its MemberIndex and
    // DevInst.
    Stmt s(t, "SELECT enumerator, instance FROM devices ORDER BY id");
    while (s.Step()) list->devices.push_back({s.Text(0), s.Text(1)});
    return TRUE;
  });
  if (!ok) {
    delete list;
    return INVALID_HANDLE_VALUE;
  }
  return list;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
  DeviceList* list = ListOf(DeviceInfoSet);
  if (!list || !DeviceInfoData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Callers count up from 0 until this error, so an empty list ends the loop on the first call.
  if (MemberIndex >= list->devices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // The list holds no class for a device, so the GUID is cleared rather than left with the
  // caller's old bytes.
  std::memset(&DeviceInfoData->ClassGuid, 0, sizeof(DeviceInfoData->ClassGuid));
  DeviceInfoData->DevInst = MemberIndex;
  DeviceInfoData->Reserved = 0;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
  const DeviceEntry* entry = EntryOf(DeviceInfoSet, DeviceInfoData);
  if (!entry) return FALSE;
  if (Property != SPDRP_ENUMERATOR_NAME) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The size is in bytes and includes the terminator: "USB" needs (3 + 1) * 2 = 8.
  const DWORD bytes = static_cast<DWORD>((entry->enumerator.size() + 1) * sizeof(char16_t));
  // Size and type are stored before the buffer check, so a first call with no buffer learns how
  // much to allocate.
  if (RequiredSize) *RequiredSize = bytes;
  if (PropertyRegDataType) *PropertyRegDataType = REG_SZ;
  if (!PropertyBuffer || PropertyBufferSize < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(PropertyBuffer, entry->enumerator.c_str(), bytes);
  return TRUE;
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD,
                                 DWORD KeyType, REGSAM samDesired) {
  const DeviceEntry* entry = EntryOf(DeviceInfoSet, DeviceInfoData);
  // Failure is INVALID_HANDLE_VALUE here, not a null key, so callers must compare against that
  // value.
  if (!entry) return static_cast<HKEY>(INVALID_HANDLE_VALUE);
  if (Scope != DICS_FLAG_GLOBAL || KeyType != DIREG_DEV) {
    SetLastError(ERROR_INVALID_FLAGS);
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  const std::u16string path = HardwareKeyPath(entry->instance);
  HKEY key = nullptr;
  const LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.c_str()), 0, samDesired, &key);
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  // The caller owns the opened key and closes it; destroying the device list does not.
  return key;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  DeviceList* list = ListOf(DeviceInfoSet);
  if (!list) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  list->tag = 0;
  delete list;
  return TRUE;
}

BOOL PlatformStoreAddDevice(LPCWSTR enumerator, LPCWSTR instance, const PlatformDeviceValue* values, DWORD count) {
  // A null values pointer is accepted only with a count of 0, which adds a device whose key holds
  // no values.
  if (!enumerator || !*enumerator || !instance || !*instance || (count && !values)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BOOL added = GuardBool([&]() -> BOOL {
    Txn t(Txn::Write);
    Stmt s(t, "INSERT OR REPLACE INTO devices(enumerator, instance, folded) VALUES(?, ?, ?)");
    // The third column gets the folded form of the instance, while the first two keep the caller's
    // spelling.
    s.Bind(1, std::u16string_view(enumerator)).Bind(2, std::u16string_view(instance)).Bind(3, Fold(instance));
    s.Run();
    t.Commit();
    return TRUE;
  });
  // The registry is touched only after the row is committed, so a failed insert creates no key.
  if (!added) return FALSE;
  const std::u16string path = HardwareKeyPath(instance);
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.c_str()), 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // The loop stops at the first value that fails, and rc keeps that error past the closing of the
  // key.
  for (DWORD i = 0; rc == ERROR_SUCCESS && i < count; ++i)
    rc = RegSetValueExW(key, values[i].name, 0, values[i].type, values[i].data, values[i].size);
  if (key) RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return FALSE;
  }
  return TRUE;
}
