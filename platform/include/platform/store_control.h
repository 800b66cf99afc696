// Set-up calls of the system store for tests and tools (not part of the platform API the driver uses).
//
// The store is the SQLite database named by TN47_SYSTEM_DB (default ./.tn47/system.db); its folder also holds
// the spool files (spool/) and the default driver and print-processor folders. Names may be given as user
// names or as SID texts wherever a user is asked for.
#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/printtypes.h"
#include "platform/types.h"

// Closes this process's connection to the store and forgets the process user and driver folder chosen in
// this process, so that the next call opens the store TN47_SYSTEM_DB names now.
PLATFORM_API void PlatformStoreReset();

// Path of the store file this process uses (opening it when needed).
PLATFORM_API std::string PlatformStorePath();

// A batch: every store call the calling thread makes until PlatformStoreEndBatch joins one write
// transaction. Other processes see all of the batch's writes or none of them, and the batch holds the
// store's write lock from its start (waiting for it like any write), so a value read inside it cannot be
// changed by another writer before the batch writes it back. Other threads of this process wait while a
// batch is open. Batches do not nest (ERROR_INVALID_FUNCTION).
PLATFORM_API BOOL PlatformStoreBeginBatch();
// Ends the calling thread's batch: commit TRUE keeps its writes (FALSE with the store's error, and
// nothing kept, when the commit fails); commit FALSE drops them. ERROR_INVALID_FUNCTION without a batch.
PLATFORM_API BOOL PlatformStoreEndBatch(BOOL commit);

// Ends this process (exit status kPlatformStoreEndedExitCode, no clean-up) right after its n-th committed
// store write from now, counting each write transaction once (a registry transaction's commit, a batch, one
// RegSetValueExW or SetPrinterDataW ...); 0 switches it off. A process started with the environment variable
// TN47_STORE_END_AFTER_WRITES=n starts with the switch set to n. Tests use it to stop a writer part way.
inline constexpr int kPlatformStoreEndedExitCode = 86;
PLATFORM_API void PlatformStoreEndProcessAfterWrites(unsigned n);

// Makes writes fail as on a full disk, for tests of how callers report it: kPlatformDiskFullStore, the
// store's writes (a write transaction then fails with ERROR_DISK_FULL and keeps nothing); kPlatformDiskFullSpool,
// the spool files' writes (WritePrinter, EndPagePrinter and EndDocPrinter then fail with ERROR_DISK_FULL). 0
// switches it off. A process started with TN47_DISK_FULL naming "store" and/or "spool" (such as
// "store,spool") starts with those parts full.
inline constexpr DWORD kPlatformDiskFullStore = 1;
inline constexpr DWORD kPlatformDiskFullSpool = 2;
PLATFORM_API void PlatformSetDiskFull(DWORD parts);

// Adds a user. sid NULL: a new SID of this machine (S-1-5-21-a-b-c-RID). isAdmin: the user is a machine
// administrator (administers every printer, may add printers). ERROR_ALREADY_EXISTS when the name or SID is
// taken. The user's hive HKEY_USERS\<SID> is created.
PLATFORM_API BOOL PlatformStoreAddUser(LPCWSTR name, LPCWSTR sid, BOOL isAdmin);
// Makes a user a machine administrator or takes that away (ERROR_NONE_MAPPED for an unknown user).
PLATFORM_API BOOL PlatformStoreSetUserAdmin(LPCWSTR user, BOOL isAdmin);
// SQLite's integrity check of the store file: TRUE when it reports no fault; report gets its answer.
PLATFORM_API BOOL PlatformStoreCheckIntegrity(std::string* report);
// The SID text of a user (by name or SID), into a buffer of cchSid characters.
PLATFORM_API BOOL PlatformStoreGetUserSid(LPCWSTR user, LPWSTR sid, DWORD cchSid);
// Makes a user this process's user (the process token and HKEY_CURRENT_USER) until the next reset.
PLATFORM_API BOOL PlatformStoreSetProcessUser(LPCWSTR user);
// Makes the calling thread impersonate a user (NULL: stop impersonating).
PLATFORM_API BOOL PlatformStoreSetThreadUser(LPCWSTR user);

// Makes OpenThreadToken and OpenProcessToken fail with this error on the calling thread (0: work again), for
// tests of callers' fallbacks. Cleared by a reset.
PLATFORM_API void PlatformStoreSetTokenOpenFailure(DWORD error);

// Makes printer-data writes of this process (SetPrinterData(Ex)W, DeletePrinterData(Ex)W) fail with this error,
// writing nothing: the next `after` such writes work, then `count` of them fail, then they work again. error 0
// or count 0 switches it off; a reset clears it. Tests use it to fail a shared store part way.
PLATFORM_API void PlatformStoreFailPrinterDataWrites(DWORD error, unsigned after, unsigned count);

// Sets a user's rights on a printer: PRINTER_ACCESS_USE and/or PRINTER_ACCESS_ADMINISTER, 0 removes them.
// The user "Everyone" (S-1-1-0) stands for all users; a new printer gives Everyone PRINTER_ACCESS_USE.
PLATFORM_API BOOL PlatformStoreSetPrinterRights(LPCWSTR printer, LPCWSTR user, DWORD rights);

// Creates a printer in one call for tests and tools: adds the driver and the port when they are missing,
// then the printer (as AddPrinterW level 2 would, but without the caller's rights).
PLATFORM_API BOOL PlatformStoreAddPrinter(LPCWSTR printer, LPCWSTR driver, LPCWSTR port);

// One printer of the store as tools list it: its name, driver, port and the port's host address (empty when the
// port has none).
struct PlatformPrinterEntry {
  std::u16string name;
  std::u16string driver;
  std::u16string port;
  std::u16string hostAddress;
};
// Every printer of the store, in the order of their names (the store has no EnumPrinters).
PLATFORM_API BOOL PlatformStoreListPrinters(std::vector<PlatformPrinterEntry>* printers);

// Adds or replaces a port with its host address and device id (either may be NULL).
PLATFORM_API BOOL PlatformStoreAddPort(LPCWSTR port, LPCWSTR hostAddress, LPCWSTR deviceId);

// One value of a device's hardware key.
struct PlatformDeviceValue {
  LPCWSTR name;
  DWORD type;
  const BYTE* data;
  DWORD size;
};
// Adds (or replaces) a device that the Setup API lists: its enumerator (such as "USBPRINT"), its instance id
// (unique, such as "USBPRINT\\TN47-2\\1") and the values of its hardware key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<instance>\Device Parameters (such as PortName).
PLATFORM_API BOOL PlatformStoreAddDevice(LPCWSTR enumerator, LPCWSTR instance, const PlatformDeviceValue* values,
                                         DWORD count);

// The folder GetPrinterDriverDirectoryW answers and in which the driver's files are reported; NULL goes back
// to the default ($TN47_DRIVER_DIR, else drivers/ beside the store). Kept for this process until the next reset.
PLATFORM_API BOOL PlatformStoreSetDriverDirectory(LPCWSTR dir);

// Path of a job's spool file (the file may not exist yet or any more). Empty when the job is unknown.
PLATFORM_API std::string PlatformSpoolFilePath(DWORD jobId);

// A UI host can take over DocumentPropertiesW (to let the driver's UI fill the private part). The hook gets
// the stored DEVMODE the call would answer (base) and returns what DocumentPropertiesW returns. NULL: none.
using PlatformDocumentPropertiesHook = LONG (*)(HWND hWnd, HANDLE hPrinter, LPCWSTR pDeviceName,
                                                PDEVMODEW pDevModeOutput, PDEVMODEW pDevModeInput, DWORD fMode,
                                                const DEVMODEW* base);
PLATFORM_API void PlatformSetDocumentPropertiesHook(PlatformDocumentPropertiesHook hook);
