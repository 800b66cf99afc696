// The spooler's catalogues: forms, printer drivers and print processors, with their folders.
//
// Folders are reported in the layer's Windows form of a Linux path (every "/" becomes "\"), which the file
// functions map back. The driver folder is the one chosen with PlatformStoreSetDriverDirectory, else
// $TN47_DRIVER_DIR, else drivers/<environment folder> beside the store; driver files are kept by name and
// reported inside it.
#include <cstdlib>
#include <map>
#include <tuple>

#include "spooler_internal.h"
#include "strings_internal.h"

namespace platform::store {
namespace {

// Answers the Win32 print-spooler calls for forms, drivers and print processors from SQL tables in
// the store. An exported call runs inside GuardBool, checks its arguments through Fail, opens a
// read or write Txn, and either commits a change or builds a Layout that Reply copies into the
// caller's buffer. Driver files are stored as bare names and joined to the driver folder when a
// record is read back, so a changed folder moves the reported paths without touching the table.
// Built driver records are kept in a process-wide map that is valid for one store state number;
// the folder override is also process-wide, under this mutex.
std::mutex g_dir_lock;
std::optional<std::u16string> g_driver_dir;

// Cuts after the last separator of either kind, so "C:\drv\x.dll" and "/drv/x.dll" both give
// "x.dll". A path without a separator comes back whole, and one that ends in a separator gives an
// empty string.
std::u16string BaseName(LPCWSTR path) {
  std::u16string s = Str(path);
  size_t cut = s.find_last_of(u"\\/");
  return cut == std::u16string::npos ? s : s.substr(cut + 1);
}

// Forms may be changed through a printer handle with the administer right or a server handle opened for it.
void NeedFormAdmin(const PrinterHandle& h) {
  // Printer handles are checked by NeedPrinterAccess; for other kinds the access bits held in the
  // handle decide. The form calls turn Xcv handles away before they get here.
  if (h.kind == HandleKind::Printer)
    NeedPrinterAccess(h, PRINTER_ACCESS_ADMINISTER);
  else if (!(h.access & SERVER_ACCESS_ADMINISTER))
    Fail(ERROR_ACCESS_DENIED);
}

void CheckForm(const FORM_INFO_1W& f) {
  // The name may have 1 to 63 characters; the test for a null pointer has to come before the two
  // that read through it.
  if (!f.pName || !*f.pName || std::u16string_view(f.pName).size() >= 64) Fail(ERROR_INVALID_FORM_NAME);
  // Callers can't create a built-in form, nor pass flags above FORM_PRINTER. SetFormW and
  // DeleteFormW rely on that bit to recognise the forms they must leave alone.
  if (f.Flags & FORM_BUILTIN || f.Flags > FORM_PRINTER) Fail(ERROR_INVALID_PARAMETER);
  const auto& a = f.ImageableArea;
  // The printable area must be non-empty and lie inside the sheet; touching the edge is allowed.
  // For a 210000 by 297000 sheet, the area 0,0,210000,297000 passes, while a right edge of 210001
  // fails.
  if (f.Size.cx <= 0 || f.Size.cy <= 0 || a.left < 0 || a.top < 0 || a.right <= a.left || a.bottom <= a.top ||
      a.right > f.Size.cx || a.bottom > f.Size.cy)
    Fail(ERROR_INVALID_FORM_SIZE);
}

// Writes one form record whose fixed part starts at byte offset base. Columns are read by
// position, so both SELECTs that feed it must keep the order name, flags, cx, cy, left, top,
// right, bottom.
void PutForm(Layout& l, size_t base, Stmt& s) {
  l.Put(base + offsetof(FORM_INFO_1W, Flags), static_cast<DWORD>(s.Int(1)));
  l.Text(base + offsetof(FORM_INFO_1W, pName), s.Text(0));
  SIZEL size{static_cast<LONG>(s.Int(2)), static_cast<LONG>(s.Int(3))};
  RECTL area{static_cast<LONG>(s.Int(4)), static_cast<LONG>(s.Int(5)), static_cast<LONG>(s.Int(6)),
             static_cast<LONG>(s.Int(7))};
  l.Put(base + offsetof(FORM_INFO_1W, Size), size);
  l.Put(base + offsetof(FORM_INFO_1W, ImageableArea), area);
}

// The read transaction ends when this returns, so callers run it before they open their own write
// transaction.
void NeedMachineAdmin() {
  Txn t(Txn::Read);
  if (!IsMachineAdmin(t, EffectiveSid(t))) Fail(ERROR_ACCESS_DENIED);
}

BOOL AnswerPath(const std::u16string& path, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  if (Level != 1) Fail(ERROR_INVALID_LEVEL);
  if (!needed) Fail(ERROR_INVALID_PARAMETER);
  // The size is in bytes and includes the terminator: a path of 10 characters needs (10 + 1) * 2 =
  // 22. It is stored before the buffer is tested, so a caller can ask with a null buffer and then
  // allocate.
  const DWORD n = static_cast<DWORD>((path.size() + 1) * 2);
  *needed = n;
  if (!buf || cb < n) Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buf, path.c_str(), n);
  return TRUE;
}

// Null and the empty string both mean this machine; any other server name is refused.
void CheckLocalName(LPCWSTR pName) {
  if (pName && *pName) Fail(ERROR_INVALID_NAME);
}

}  // namespace

std::u16string DriverDirectoryFor(LPCWSTR env) {
  // Looked up first, even though an override makes the result unnecessary, so the environment goes
  // through the same lookup whichever folder is answered.
  std::u16string folder = EnvironmentFolder(env);
  {
    // The lock covers just the copy of the override and is released before the environment
    // variable and the file system are consulted.
    std::lock_guard<std::mutex> lock(g_dir_lock);
    if (g_driver_dir) return *g_driver_dir;
  }
  // An empty variable counts as unset. Like the override, this folder is used as given, with no
  // subfolder per environment.
  if (const char* d = std::getenv("TN47_DRIVER_DIR"); d && *d) return WindowsForm(std::filesystem::path(d));
  auto dir = StoreDir() / "drivers" / ToUtf8(folder);
  // With an error_code the call doesn't throw, and the path is answered whether or not the folder
  // could be created.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return WindowsForm(dir);
}

std::u16string DriverDirectory() { return DriverDirectoryFor(nullptr); }

void SetDriverDirectory(std::optional<std::u16string> dir) {
  std::lock_guard<std::mutex> lock(g_dir_lock);
  // Brings the folder to the form that GetPrinterDriverW joins with "\" and a file name, so
  // "C:/drv/" is kept as "C:\drv". A lone "\" is not trimmed away. Passing nullopt removes the
  // override and brings back the later choices in DriverDirectoryFor.
  if (dir) {
    for (auto& c : *dir)
      if (c == u'/') c = u'\\';
    while (dir->size() > 1 && dir->back() == u'\\') dir->pop_back();
  }
  g_driver_dir = std::move(dir);
}

// Adds or replaces a driver (level 2 or 3 record) in an open write transaction.
void PutDriver(Txn& t, LPCWSTR environment, DWORD level, const DRIVER_INFO_3W& d) {
  std::u16string name = Str(d.pName);
  if (name.empty()) Fail(ERROR_INVALID_PARAMETER);
  // The argument wins over the record's own environment, and the default applies when both are
  // null or empty.
  std::u16string env = environment && *environment         ? Str(environment)
                       : d.pEnvironment && *d.pEnvironment ? Str(d.pEnvironment)
                                                           : std::u16string(kDefaultEnvironment);
  // The result is dropped; the call is made for the check it does on the environment before
  // anything is written.
  EnvironmentFolder(env.c_str());
  std::vector<uint8_t> deps;
  if (level == 3 && d.pDependentFiles) {
    // The input is a run of terminated names closed by an empty one. Each step skips a name and
    // its terminator, and the loop stops on the empty name.
    for (LPCWSTR p = d.pDependentFiles; *p; p += std::u16string_view(p).size() + 1) {
      std::u16string b = BaseName(p);
      // Names are stored as raw UTF-16 bytes, terminator included. "C:\d\b.dll" followed by
      // "c.dll" gives 12 + 12 bytes, and the closing terminator below makes 26.
      const auto* bytes = reinterpret_cast<const uint8_t*>(b.c_str());
      deps.insert(deps.end(), bytes, bytes + (b.size() + 1) * 2);
    }
  }
  // These two zero bytes are one UTF-16 terminator that closes the list. Without dependent files
  // the blob is just this terminator, which GetPrinterDriverW reads as an empty list.
  deps.push_back(0);
  deps.push_back(0);
  Stmt s(t,
         "INSERT OR REPLACE INTO drivers(name, folded, environment, version, driver_path, data_file, config_file,"
         " help_file, dependent_files, monitor_name, default_datatype) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // A version of 0 is stored as 3.
  s.Bind(1, name).Bind(2, Fold(name)).Bind(3, env).Bind(4, d.cVersion ? d.cVersion : 3);
  s.Bind(5, BaseName(d.pDriverPath)).Bind(6, BaseName(d.pDataFile)).Bind(7, BaseName(d.pConfigFile));
  // The help file, monitor name and default datatype belong to the level 3 record, so for level 2
  // they are stored as empty strings without looking at the fields.
  s.Bind(8, level == 3 ? BaseName(d.pHelpFile) : std::u16string());
  s.BindBlob(9, deps.data(), deps.size());
  s.Bind(10, level == 3 ? Str(d.pMonitorName) : std::u16string());
  s.Bind(11, level == 3 ? Str(d.pDefaultDataType) : std::u16string());
  // The row is not committed here; the caller's Commit makes it permanent.
  s.Run();
}

}  // namespace platform::store

using namespace platform::store;

// ---- drivers ----

namespace {
// Driver records answered, by printer, level, environment and driver folder, for the store state numbered
// g_driver_replies_state (see ReadStateNumber): a job asks for its printer's driver two dozen times. Kept under the
// store lock.
struct DriverReplyKey {
  int64_t printer;
  DWORD level;
  std::u16string environment, folder;
  // Gives std::map its order, so a new field must go into both tie lists or records that differ in
  // it would share an entry. Environments are compared exactly here: two spellings that differ in
  // case get separate entries with equal content.
  bool operator<(const DriverReplyKey& o) const {
    return std::tie(printer, level, environment, folder) < std::tie(o.printer, o.level, o.environment, o.folder);
  }
};
// GetPrinterDriverW reads these columns by position, 0 for the name to 9 for the default datatype,
// so the order must not change on its own.
constexpr char kSqlDriverRow[] =
    "SELECT +name, +environment, +version, +driver_path, +data_file, +config_file, +help_file, +dependent_files,"
    " +monitor_name, +default_datatype FROM drivers WHERE folded=?";
// Whether a driver row's environment is the one asked for, as SQLite's NOCASE compares them (ASCII letters
// without case): compared here rather than by the statement, which then parses no collation and takes the
// rows of every environment of the driver (a handful) in the order the same index gives them.
bool SameEnvironment(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::AsciiLower(a[i]) != platform::AsciiLower(b[i])) return false;
  return true;
}
// Takes the texts of the statements that a reply is built from. If GetPrinterDriverW comes to
// depend on another query, that query belongs in this list too, or a kept reply could outlive the
// data behind it. A result of 0 is treated as "don't keep or reuse".
uint64_t DriverRepliesState(Txn& t) { return ReadStateNumberFor(t, {kSqlPrinterRow, kSqlDriverRow}); }
uint64_t g_driver_replies_state = 0;
std::map<DriverReplyKey, std::shared_ptr<const Layout>> g_driver_replies;
}  // namespace

BOOL WINAPI AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    if (Level != 2 && Level != 3) Fail(ERROR_INVALID_LEVEL);
    if (!pDriverInfo) Fail(ERROR_INVALID_PARAMETER);
    DRIVER_INFO_3W d{};
    // The level 2 record is the leading part of the level 3 one. Copying just the size for the
    // level avoids reading past a level 2 caller's record, and d{} leaves the remaining fields
    // null.
    std::memcpy(&d, pDriverInfo, Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
    if (!d.pDriverPath || !d.pDataFile || !d.pConfigFile) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    // Checked inside the write transaction, so the right and the insert are judged against the
    // same store state.
    if (!IsMachineAdmin(t, EffectiveSid(t))) Fail(ERROR_ACCESS_DENIED);
    // The null environment leaves the choice to the record's pEnvironment, then to the default.
    PutDriver(t, nullptr, Level, d);
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded) Fail(ERROR_INVALID_PARAMETER);
    if (Level < 1 || Level > 3) Fail(ERROR_INVALID_LEVEL);
    const std::u16string env = pEnvironment && *pEnvironment ? Str(pEnvironment) : std::u16string(kDefaultEnvironment);
    // The folder is part of the key because SetDriverDirectory changes process memory, not the
    // store; after such a change the lookup misses and the paths are built anew.
    const std::u16string dir = DriverDirectoryFor(env.c_str());
    Txn t(Txn::Read);
    const auto row = SharedPrinter(t, h->printer_id);
    const PrinterRow& p = *row;
    const uint64_t state = DriverRepliesState(t);
    DriverReplyKey key{h->printer_id, Level, env, dir};
    // State 0 never matches, so the initial g_driver_replies_state of 0 can't pass for a valid
    // map. A hit skips the driver query but still copies through Reply, which checks this caller's
    // buffer.
    if (state && state == g_driver_replies_state)
      if (auto it = g_driver_replies.find(key); it != g_driver_replies.end())
        return it->second->Reply(pDriverInfo, cbBuf, pcbNeeded);
    Stmt s(t, kSqlDriverRow);
    s.Bind(1, Fold(p.driver));
    bool found = false;
    while (!found && s.Step()) found = SameEnvironment(s.Text(1), env);
    // The loop above stops on the first row whose environment matches and leaves the statement on
    // it, so the reads below see that row.
    if (!found) Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    // An empty name stays empty instead of turning into the bare folder with a trailing "\".
    auto inDir = [&](const std::u16string& file) { return file.empty() ? file : dir + u"\\" + file; };
    auto l = std::make_shared<Layout>(Level == 1   ? sizeof(DRIVER_INFO_1W)
                                      : Level == 2 ? sizeof(DRIVER_INFO_2W)
                                                   : sizeof(DRIVER_INFO_3W));
    // Keeps the finished record, then answers from it. It is stored before the buffer size
    // matters, so a first call that only asks for the size already saves the work for the second.
    // It moves the key away, so it may run once per call.
    auto keep = [&] {
      if (state && DriverRepliesState(t) == state) {  // still the state the transaction began in
        // The map holds replies of a single state; the first reply of a new state throws out those
        // of the old one.
        if (g_driver_replies_state != state) {
          g_driver_replies.clear();
          g_driver_replies_state = state;
        }
        g_driver_replies[std::move(key)] = l;
      }
      return l->Reply(pDriverInfo, cbBuf, pcbNeeded);
    };
    // Level 1 returns early because its record holds just the name, at offset 0, where the other
    // levels have cVersion.
    if (Level == 1) {
      l->Text(offsetof(DRIVER_INFO_1W, pName), s.Text(0));
      return keep();
    }
    // The level 3 offsets also serve level 2, since the shorter record has the same leading
    // fields.
    l->Put(offsetof(DRIVER_INFO_3W, cVersion), static_cast<DWORD>(s.Int(2)));
    l->Text(offsetof(DRIVER_INFO_3W, pName), s.Text(0));
    l->Text(offsetof(DRIVER_INFO_3W, pEnvironment), s.Text(1));
    l->Text(offsetof(DRIVER_INFO_3W, pDriverPath), inDir(s.Text(3)));
    l->Text(offsetof(DRIVER_INFO_3W, pDataFile), inDir(s.Text(4)));
    l->Text(offsetof(DRIVER_INFO_3W, pConfigFile), inDir(s.Text(5)));
    if (Level == 3) {
      l->TextOrNull(offsetof(DRIVER_INFO_3W, pHelpFile), inDir(s.Text(6)));
      // The dependent files as a double-NUL list of full paths.
      std::vector<uint8_t> raw = s.Blob(7);
      std::u16string list;
      // Splits the blob written by PutDriver back into names, two bytes per character. The i + 1
      // bound keeps the reads inside the blob even if its length is odd. An empty name ends the
      // list: the bytes 61 00 00 00 00 00 yield "a", then stop.
      for (size_t i = 0; i + 1 < raw.size();) {
        std::u16string name;
        while (i + 1 < raw.size() && (raw[i] | raw[i + 1])) {
          // The low byte comes first, so 41 00 gives 0x0041, "A".
          name += static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
          i += 2;
        }
        i += 2;
        if (name.empty()) break;
        list += inDir(name);
        list.push_back(u'\0');
      }
      l->TextOrNull(offsetof(DRIVER_INFO_3W, pDependentFiles), list);  // adds the list's final terminator
      l->TextOrNull(offsetof(DRIVER_INFO_3W, pMonitorName), s.Text(8));
      l->TextOrNull(offsetof(DRIVER_INFO_3W, pDefaultDataType), s.Text(9));
    }
    return keep();
  });
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    return AnswerPath(DriverDirectoryFor(pEnvironment), Level, pDriverDirectory, cbBuf, pcbNeeded);
  });
}

// ---- forms ----

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hPrinter);
    if (h->kind == HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (!pcbNeeded || !pcReturned) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    *pcReturned = 0;
    Txn t(Txn::Read);
    // The count is needed first because the Layout's fixed part is sized before any record is
    // written. Both queries run in one read transaction, and the i < count test keeps PutForm
    // inside the array.
    size_t count = 0;
    {
      Stmt c(t, "SELECT count(*) FROM forms");
      if (c.Step()) count = static_cast<size_t>(c.Int(0));
    }
    Layout l(sizeof(FORM_INFO_1W) * count);
    Stmt s(t, "SELECT name, flags, cx, cy, left_, top_, right_, bottom_ FROM forms ORDER BY id");
    size_t i = 0;
    while (i < count && s.Step()) PutForm(l, sizeof(FORM_INFO_1W) * i++, s);
    // The count is reported only once the records have been copied; when the buffer is too small
    // it stays 0.
    if (!l.Reply(pForm, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
  });
}

BOOL WINAPI GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hPrinter);
    if (h->kind == HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (!pcbNeeded || !pFormName) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    Txn t(Txn::Read);
    Stmt s(t, "SELECT name, flags, cx, cy, left_, top_, right_, bottom_ FROM forms WHERE folded=?");
    s.Bind(1, Fold(pFormName));
    if (!s.Step()) Fail(ERROR_INVALID_FORM_NAME);
    Layout l(sizeof(FORM_INFO_1W));
    PutForm(l, 0, s);
    return l.Reply(pForm, cbBuf, pcbNeeded);
  });
}

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hPrinter);
    if (h->kind == HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    if (!pForm) Fail(ERROR_INVALID_PARAMETER);
    // The right is checked before the caller's record is read, so a caller without it gets the
    // access error even for a malformed form.
    NeedFormAdmin(*h);
    const auto& f = *reinterpret_cast<const FORM_INFO_1W*>(pForm);
    CheckForm(f);
    Txn t(Txn::Write);
    {
      // Names clash by their folded form. The look-up shares the write transaction with the
      // insert, and its block ends the SELECT before the INSERT is prepared.
      Stmt s(t, "SELECT 1 FROM forms WHERE folded=?");
      s.Bind(1, Fold(f.pName));
      if (s.Step()) Fail(ERROR_FILE_EXISTS);
    }
    Stmt s(t,
           "INSERT INTO forms(name, folded, flags, cx, cy, left_, top_, right_, bottom_)"
           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, Str(f.pName)).Bind(2, Fold(f.pName)).Bind(3, f.Flags).Bind(4, f.Size.cx).Bind(5, f.Size.cy);
    s.Bind(6, f.ImageableArea.left).Bind(7, f.ImageableArea.top).Bind(8, f.ImageableArea.right);
    s.Bind(9, f.ImageableArea.bottom).Run();
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm) {
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hPrinter);
    if (h->kind == HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    if (!pForm || !pFormName) Fail(ERROR_INVALID_PARAMETER);
    NeedFormAdmin(*h);
    const auto& f = *reinterpret_cast<const FORM_INFO_1W*>(pForm);
    // The record replaces the whole form, so it has to pass the same checks as a new one,
    // including a valid name even when the name is not changing.
    CheckForm(f);
    Txn t(Txn::Write);
    {
      // pFormName picks the row, while the record's pName is the name it will have afterwards. A
      // missing form and a built-in one give different errors.
      Stmt s(t, "SELECT flags FROM forms WHERE folded=?");
      s.Bind(1, Fold(pFormName));
      if (!s.Step()) Fail(ERROR_INVALID_FORM_NAME);
      if (s.Int(0) & FORM_BUILTIN) Fail(ERROR_INVALID_PARAMETER);
    }
    // A real rename must not land on another form. When the names differ at most in case the test
    // is skipped, as it would find the very row being updated.
    if (!EqualNoCase(pFormName, f.pName)) {
      Stmt s(t, "SELECT 1 FROM forms WHERE folded=?");
      s.Bind(1, Fold(f.pName));
      if (s.Step()) Fail(ERROR_FILE_EXISTS);
    }
    Stmt s(t,
           "UPDATE forms SET name=?, folded=?, flags=?, cx=?, cy=?, left_=?, top_=?, right_=?, bottom_=?"
           " WHERE folded=?");
    s.Bind(1, Str(f.pName)).Bind(2, Fold(f.pName)).Bind(3, f.Flags).Bind(4, f.Size.cx).Bind(5, f.Size.cy);
    s.Bind(6, f.ImageableArea.left).Bind(7, f.ImageableArea.top).Bind(8, f.ImageableArea.right);
    // Parameter 10 is the old name in the WHERE clause; parameter 2 is the new folded name.
    s.Bind(9, f.ImageableArea.bottom).Bind(10, Fold(pFormName)).Run();
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName) {
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hPrinter);
    if (h->kind == HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (!pFormName) Fail(ERROR_INVALID_PARAMETER);
    NeedFormAdmin(*h);
    Txn t(Txn::Write);
    {
      // Read before deleting, so that a missing form and a built-in one are told apart and neither
      // reaches the DELETE.
      Stmt s(t, "SELECT flags FROM forms WHERE folded=?");
      s.Bind(1, Fold(pFormName));
      if (!s.Step()) Fail(ERROR_INVALID_FORM_NAME);
      if (s.Int(0) & FORM_BUILTIN) Fail(ERROR_INVALID_PARAMETER);
    }
    Stmt(t, "DELETE FROM forms WHERE folded=?").Bind(1, Fold(pFormName)).Run();
    t.Commit();
    return TRUE;
  });
}

// ---- print processors ----

BOOL WINAPI AddPrintProcessorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pPathName, LPCWSTR pPrintProcessorName) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    if (!pPathName || !*pPathName || !pPrintProcessorName || !*pPrintProcessorName) Fail(ERROR_INVALID_PARAMETER);
    const std::u16string env = pEnvironment && *pEnvironment ? Str(pEnvironment) : std::u16string(kDefaultEnvironment);
    // Called for its check of the environment; the folder itself is not needed here.
    EnvironmentFolder(env.c_str());
    NeedMachineAdmin();
    Txn t(Txn::Write);
    {
      // The same processor name may be installed once per environment, so both columns take part
      // in the duplicate test.
      Stmt s(t, "SELECT 1 FROM print_processors WHERE folded=? AND environment=? COLLATE NOCASE");
      s.Bind(1, Fold(pPrintProcessorName)).Bind(2, env);
      if (s.Step()) Fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
    }
    Stmt s(t, "INSERT INTO print_processors(name, folded, environment, path) VALUES(?, ?, ?, ?)");
    s.Bind(1, Str(pPrintProcessorName)).Bind(2, Fold(pPrintProcessorName)).Bind(3, env);
    // Only the file name is kept; folders in pPathName are dropped.
    s.Bind(4, BaseName(pPathName)).Run();
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI DeletePrintProcessorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pPrintProcessorName) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    if (!pPrintProcessorName) Fail(ERROR_INVALID_PARAMETER);
    const std::u16string env = pEnvironment && *pEnvironment ? Str(pEnvironment) : std::u16string(kDefaultEnvironment);
    EnvironmentFolder(env.c_str());
    NeedMachineAdmin();
    Txn t(Txn::Write);
    {
      // A processor that a printer still names stays installed.
      Stmt used(t, "SELECT 1 FROM printers WHERE print_processor=? COLLATE NOCASE LIMIT 1");
      // The test has no environment in it: a printer that names the processor blocks its removal
      // from every environment.
      used.Bind(1, Str(pPrintProcessorName));
      if (used.Step()) Fail(ERROR_CAN_NOT_COMPLETE);
    }
    Stmt s(t, "DELETE FROM print_processors WHERE folded=? AND environment=? COLLATE NOCASE");
    s.Bind(1, Fold(pPrintProcessorName)).Bind(2, env).Run();
    // A DELETE that matches nothing is not an SQL error, so the row count tells whether the
    // processor existed. It must be read before another statement changes rows.
    if (Changes(t) == 0) Fail(ERROR_UNKNOWN_PRINTPROCESSOR);
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI GetPrintProcessorDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                        DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    // Unlike the driver folder, this one has no override and is placed under the store.
    auto dir = StoreDir() / "prtprocs" / ToUtf8(EnvironmentFolder(pEnvironment));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return AnswerPath(WindowsForm(dir), Level, pPrintProcessorInfo, cbBuf, pcbNeeded);
  });
}

BOOL WINAPI EnumPrintProcessorsW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                 DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return GuardBool([&]() -> BOOL {
    CheckLocalName(pName);
    if (!pcbNeeded || !pcReturned) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    *pcReturned = 0;
    const std::u16string env = pEnvironment && *pEnvironment ? Str(pEnvironment) : std::u16string(kDefaultEnvironment);
    EnvironmentFolder(env.c_str());
    Txn t(Txn::Read);
    // The names are gathered first because their number fixes the size of the Layout's record
    // array.
    std::vector<std::u16string> names;
    Stmt s(t, "SELECT name FROM print_processors WHERE environment=? COLLATE NOCASE ORDER BY folded");
    s.Bind(1, env);
    while (s.Step()) names.push_back(s.Text(0));
    Layout l(sizeof(PRINTPROCESSOR_INFO_1W) * names.size());
    // The record is a single name pointer, so the start of record i is also the offset of its
    // name.
    for (size_t i = 0; i < names.size(); ++i) l.Text(sizeof(PRINTPROCESSOR_INFO_1W) * i, names[i]);
    // As in EnumFormsW, the count stays 0 unless the records were copied.
    if (!l.Reply(pPrintProcessorInfo, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(names.size());
    return TRUE;
  });
}
