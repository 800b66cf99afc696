// Set-up calls of the system store for tests and tools (platform/store_control.h).
#include "platform/store_control.h"

#include "platform/sysinfo.h"
#include "spooler_internal.h"

namespace platform::store {
// These are defined elsewhere and declared by hand, so the parameter types must match the
// definitions exactly. A mismatch declares a different overload and shows up as a link error, not
// a compile error.
void SetProcessUserSid(std::u16string sid, const std::u16string& name);
void SetTokenOpenFailure(DWORD error);
void SetPrinterDataWriteFailure(DWORD error, unsigned after, unsigned count);
void SetDocumentPropertiesHook(PlatformDocumentPropertiesHook hook);
void PutDriver(Txn& t, LPCWSTR environment, DWORD level, const DRIVER_INFO_3W& d);
int64_t InsertPrinter(Txn& t, const PRINTER_INFO_2W& pi);
void RegisterLocalPrinterKey(LPCWSTR name);
}  // namespace platform::store

using namespace platform::store;

namespace {

// Turns a user name or SID text into the SID inside the caller's transaction. It throws for null,
// empty and unknown users, so the callers below need no check for an empty SID, but they have to
// run under GuardBool.
std::u16string KnownUser(Txn& t, LPCWSTR user) {
  if (!user || !*user) Fail(ERROR_INVALID_PARAMETER);
  std::u16string sid = FindUserSid(t, user);
  if (sid.empty()) Fail(ERROR_NONE_MAPPED);
  return sid;
}

}  // namespace

void PlatformStoreReset() { ResetProcessState(); }

// The result is a string, not a BOOL, so the failure is caught here: the caller gets an empty
// string and the reason from GetLastError.
std::string PlatformStorePath() {
  try {
    return StorePath().string();
  } catch (const StoreFailure& f) {
    SetLastError(f.code);
    return {};
  }
}

BOOL PlatformStoreBeginBatch() {
  return GuardBool([&]() -> BOOL {
    BeginBatch();
    return TRUE;
  });
}

BOOL PlatformStoreEndBatch(BOOL commit) {
  return GuardBool([&]() -> BOOL {
    EndBatch(commit != FALSE);
    return TRUE;
  });
}

BOOL PlatformStoreAddUser(LPCWSTR name, LPCWSTR sid, BOOL isAdmin) {
  return GuardBool([&]() -> BOOL {
    if (!name || !*name) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    // Str turns a NULL sid into an empty one, which asks AddUser to make a new SID of this
    // machine.
    AddUser(t, name, Str(sid), isAdmin != FALSE);
    t.Commit();
    return TRUE;
  });
}

BOOL PlatformStoreSetUserAdmin(LPCWSTR user, BOOL isAdmin) {
  return GuardBool([&]() -> BOOL {
    Txn t(Txn::Write);
    // Resolving first makes an unknown user an error. The UPDATE alone would match no row and
    // still report success.
    std::u16string sid = KnownUser(t, user);
    Stmt s(t, "UPDATE users SET admin=? WHERE sid=?");
    s.Bind(1, isAdmin ? 1 : 0).Bind(2, sid).Run();
    t.Commit();
    return TRUE;
  });
}

BOOL PlatformStoreCheckIntegrity(std::string* report) {
  return GuardBool([&]() -> BOOL {
    Txn t(Txn::Read);
    Stmt s(t, "PRAGMA integrity_check");
    std::string all;
    while (s.Step()) all += ToUtf8(s.Text(0)) + "\n";
    // The report is handed over before the verdict, so a caller that gets FALSE can read what was
    // found.
    if (report) *report = all;
    // SQLite answers a sound database with the single row "ok". Problems come as other rows, so
    // the joined text is compared as a whole.
    return all == "ok\n";
  });
}

BOOL PlatformStoreGetUserSid(LPCWSTR user, LPWSTR sid, DWORD cchSid) {
  return GuardBool([&]() -> BOOL {
    Txn t(Txn::Read);
    std::u16string s = KnownUser(t, user);
    if (!CopyOut(s, sid, cchSid)) Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
  });
}

BOOL PlatformStoreSetProcessUser(LPCWSTR user) {
  return GuardBool([&]() -> BOOL {
    Txn t(Txn::Read);
    const std::u16string sid = KnownUser(t, user);
    Stmt s(t, kSqlUserRow);
    s.Bind(1, sid);
    // Column 0 of kSqlUserRow is the name. With no row for the SID, the SID text stands in as the
    // name.
    SetProcessUserSid(sid, s.Step() ? s.Text(0) : sid);  // GetUserNameW names the process user too
    return TRUE;
  });
}

BOOL PlatformStoreSetThreadUser(LPCWSTR user) {
  return GuardBool([&]() -> BOOL {
    // NULL ends the thread's impersonation, after which EffectiveSid answers with the process
    // user. An empty string is different: KnownUser refuses it.
    if (!user) {
      SetThreadUserSid(std::nullopt);
      return TRUE;
    }
    Txn t(Txn::Read);
    SetThreadUserSid(KnownUser(t, user));
    return TRUE;
  });
}

BOOL PlatformStoreSetPrinterRights(LPCWSTR printer, LPCWSTR user, DWORD rights) {
  return GuardBool([&]() -> BOOL {
    // A bit outside the two access rights is refused before the store is opened for writing.
    if (!printer || (rights & ~(PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER))) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    const std::u16string sid = KnownUser(t, user);
    int64_t id = 0;
    {
      Stmt s(t, "SELECT id FROM printers WHERE folded=?");
      // Printers are found by folded name, so the caller's letter case does not matter.
      s.Bind(1, Fold(printer));
      if (!s.Step()) Fail(ERROR_INVALID_PRINTER_NAME);
      id = s.Int(0);
    }
    // Zero rights are kept as the absence of a row, not as a row holding 0. Deleting a row that is
    // not there still succeeds.
    if (rights) {
      Stmt s(t, "INSERT OR REPLACE INTO printer_rights(printer_id, sid, rights) VALUES(?, ?, ?)");
      s.Bind(1, id).Bind(2, sid).Bind(3, rights).Run();
    } else {
      Stmt(t, "DELETE FROM printer_rights WHERE printer_id=? AND sid=?").Bind(1, id).Bind(2, sid).Run();
    }
    t.Commit();
    return TRUE;
  });
}

BOOL PlatformStoreAddPort(LPCWSTR port, LPCWSTR hostAddress, LPCWSTR deviceId) {
  return GuardBool([&]() -> BOOL {
    if (!port || !*port) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    Stmt s(t, "INSERT OR REPLACE INTO ports(name, folded, host_address, device_id) VALUES(?, ?, ?, ?)");
    s.Bind(1, std::u16string_view(port)).Bind(2, Fold(port));
    // A NULL address or device id is stored as SQL NULL, which keeps "not given" apart from an
    // empty text.
    if (hostAddress)
      s.Bind(3, std::u16string_view(hostAddress));
    else
      s.BindNull(3);
    if (deviceId)
      s.Bind(4, std::u16string_view(deviceId));
    else
      s.BindNull(4);
    s.Run();
    t.Commit();
    return TRUE;
  });
}

BOOL PlatformStoreListPrinters(std::vector<PlatformPrinterEntry>* printers) {
  return GuardBool([&]() -> BOOL {
    if (!printers) Fail(ERROR_INVALID_PARAMETER);
    // The old entries go before the store is read, so they are lost even if the call then fails.
    printers->clear();
    Txn t(Txn::Read);
    {
      Stmt s(t, "SELECT name, driver, port FROM printers ORDER BY folded");
      while (s.Step()) printers->push_back({s.Text(0), s.Text(1), s.Text(2), {}});
    }
    // The addresses are read in the same transaction as the list, so both describe one state of
    // the store. A printer whose port has no row, or a row with a NULL address, ends with an empty
    // hostAddress.
    for (PlatformPrinterEntry& p : *printers) {
      Stmt s(t, "SELECT COALESCE(host_address, '') FROM ports WHERE folded=?");
      s.Bind(1, Fold(p.port));
      if (s.Step()) p.hostAddress = s.Text(0);
    }
    return TRUE;
  });
}

BOOL PlatformStoreAddPrinter(LPCWSTR printer, LPCWSTR driver, LPCWSTR port) {
  // Set only after Commit, so the registry key is made for a printer that is really in the store,
  // and made after the transaction object is gone.
  bool registered = false;
  BOOL ok = GuardBool([&]() -> BOOL {
    if (!printer || !driver || !*driver || !port || !*port) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    {
      Stmt s(t, "SELECT 1 FROM drivers WHERE folded=?");
      s.Bind(1, Fold(driver));
      // An unknown driver gets a minimal entry, so a test can name one without installing it
      // first.
      if (!s.Step()) {
        DRIVER_INFO_3W d{};
        d.cVersion = 3;
        d.pName = const_cast<LPWSTR>(driver);
        // The three path pointers share this string's buffer, so it must stay alive until
        // PutDriver returns.
        std::u16string none;
        d.pDriverPath = d.pDataFile = d.pConfigFile = none.data();
        PutDriver(t, nullptr, 2, d);
      }
    }
    {
      // OR IGNORE leaves a port that is already there as it is, including the address and device
      // id given to PlatformStoreAddPort.
      Stmt s(t, "INSERT OR IGNORE INTO ports(name, folded) VALUES(?, ?)");
      s.Bind(1, std::u16string_view(port)).Bind(2, Fold(port)).Run();
    }
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<LPWSTR>(printer);
    pi.pDriverName = const_cast<LPWSTR>(driver);
    pi.pPortName = const_cast<LPWSTR>(port);
    InsertPrinter(t, pi);
    t.Commit();
    registered = true;
    return TRUE;
  });
  if (registered) RegisterLocalPrinterKey(printer);
  return ok;
}

// NULL drops the override by passing nullopt. The call has no failure result of its own.
BOOL PlatformStoreSetDriverDirectory(LPCWSTR dir) {
  if (dir)
    SetDriverDirectory(std::u16string(dir));
  else
    SetDriverDirectory(std::nullopt);
  return TRUE;
}

std::string PlatformSpoolFilePath(DWORD jobId) {
  try {
    Txn t(Txn::Read);
    // An unknown job gives an empty path without setting an error here, while a store failure also
    // sets the last error.
    if (!JobExists(t, jobId)) return {};
    return SpoolFilePath(jobId);
  } catch (const StoreFailure& f) {
    SetLastError(f.code);
    return {};
  }
}

void PlatformSetDocumentPropertiesHook(PlatformDocumentPropertiesHook hook) { SetDocumentPropertiesHook(hook); }

void PlatformStoreSetTokenOpenFailure(DWORD error) { SetTokenOpenFailure(error); }

void PlatformStoreFailPrinterDataWrites(DWORD error, unsigned after, unsigned count) {
  SetPrinterDataWriteFailure(error, after, count);
}
