// The spooler over the system store: printer handles, printers, printer data, DEVMODEs and port data.
#include <map>
#include <random>
#include <unordered_map>

#include "platform/registry.h"
#include "platform/store_control.h"
#include "platform/strings.h"
#include "spooler_internal.h"

namespace platform::store {
namespace {

// Guards g_handles, g_next_handle and g_dp_hook. Records are held by shared_ptr, so a call that
// has looked its record up keeps it alive even when another thread closes the handle meanwhile.
std::mutex g_handles_lock;
std::map<uintptr_t, std::shared_ptr<PrinterHandle>> g_handles;
// Handle values are counted up, not made from addresses: the first handed out is 0x50008, the next
// 0x50010. ResetSpoolerHandles empties the table but leaves this counter alone, so a value from
// before a reset is not given to a new record.
uintptr_t g_next_handle = 0x50000;
PlatformDocumentPropertiesHook g_dp_hook = nullptr;

// Takes g_handles_lock itself, and std::mutex is not recursive, so the caller must not hold it.
// OpenPrinterW calls this with its read transaction still open; code that holds the table lock
// should therefore not start waiting for the store.
HANDLE NewHandle(std::shared_ptr<PrinterHandle> h) {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  g_next_handle += 8;
  g_handles[g_next_handle] = std::move(h);
  return reinterpret_cast<HANDLE>(g_next_handle);
}

// Compares folded names, so spellings that Fold makes equal are the same printer. InsertPrinter
// and level 2 of SetPrinterW write the folded column beside name; the two must change together or
// the printer can't be found.
std::optional<int64_t> FindPrinter(Txn& t, std::u16string_view name) {
  Stmt s(t, "SELECT id FROM printers WHERE folded=?");
  s.Bind(1, Fold(name));
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

bool PortExists(Txn& t, std::u16string_view port) {
  Stmt s(t, kSqlPortRow);
  s.Bind(1, Fold(port));
  return s.Step();
}

bool DriverExists(Txn& t, std::u16string_view driver) {
  Stmt s(t, "SELECT 1 FROM drivers WHERE folded=?");
  s.Bind(1, Fold(driver));
  return s.Step();
}

// Printer access asked for, with the generic and standard rights mapped onto administer/use.
DWORD WantedPrinterAccess(DWORD a) {
  // PRINTER_ALL_ACCESS holds both the administer and the use bit, so GENERIC_ALL alone ends as
  // administer plus use once the mask below has dropped the rest.
  if (a & 0x10000000u) a |= PRINTER_ALL_ACCESS;                                // GENERIC_ALL
  if (a & (0x80000000u | 0x40000000u | 0x20000000u)) a |= PRINTER_ACCESS_USE;  // GENERIC_READ/WRITE/EXECUTE
  // Bits other than administer and use are dropped here. A request for just READ_CONTROL thus
  // gives 0, which OpenPrinterW then treats as a request for use.
  DWORD want = a & (PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE);
  if (a & PRINTER_ACCESS_MANAGE_LIMITED) want |= PRINTER_ACCESS_USE;
  return want;
}

// The refused characters have a meaning in names passed to OpenPrinterW: a leading "\\" marks a
// server part and a leading ",Xcv" a port channel. The comma also separates the parts of the level
// 1 description. The limit of 220 counts UTF-16 units.
bool ValidPrinterName(std::u16string_view n) {
  if (n.empty() || n.size() > 220) return false;
  return n.find_first_of(u",\\!") == std::u16string_view::npos;
}

// Covers numbers as well as strings: a REG_DWORD must have 4 bytes, a REG_QWORD 8, and UTF-16 text
// an even count. An empty string value passes, an empty REG_DWORD doesn't, and types such as
// REG_BINARY may have any length.
void CheckStringType(DWORD type, DWORD cb) {
  if ((type == REG_DWORD && cb != 4) || (type == REG_QWORD && cb != 8)) Fail(ERROR_INVALID_PARAMETER);
  if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && cb % 2) Fail(ERROR_INVALID_PARAMETER);
}

std::u16string NewGuidText() {
  std::random_device rd;
  char buf[40];
  uint32_t a = rd(), b = rd(), c = rd(), d = rd();
  // The masks set the marks of a random (version 4) GUID: the third group starts with 4, the
  // fourth with 8, 9, A or B. With b = 0x12345678 the second and third groups are 1234 and 4678.
  // The text has 38 characters, so buf has room for it and its NUL.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%04X%08X}", a, b >> 16, (b & 0x0FFF) | 0x4000,
                (c >> 16 & 0x3FFF) | 0x8000, c & 0xFFFF, d);
  return FromUtf8(buf);
}

// The stored DEVMODE a printer answers for the calling user, or a plain default one.
std::vector<uint8_t> EffectiveDevmode(Txn& t, const PrinterRow& p) {
  // The user's own DEVMODE (level 9 of SetPrinterW) comes before the printer's (levels 2 and 8),
  // and that before the one built below. A stored one comes back with its driver's private bytes,
  // so callers must go by the vector's size, not by sizeof(DEVMODEW).
  if (auto u = UserDevmode(t, p.id, EffectiveSid(t))) return *u;
  if (p.devmode) return *p.devmode;
  DEVMODEW dm{};
  // Cut to one less than the array, so the last element keeps the zero from the initializer as
  // terminator.
  std::u16string name = p.name.substr(0, CCHDEVICENAME - 1);
  std::copy(name.begin(), name.end(), dm.dmDeviceName);
  dm.dmSpecVersion = DM_SPECVERSION;
  // dmDriverExtra stays 0, so MergeDevmode copies no private part into a default built here.
  dm.dmSize = sizeof(DEVMODEW);
  // Names just the members that are set below. A member added there needs its bit here, or readers
  // that go by dmFields will pass over it.
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_LETTER;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_FORMSOURCE;
  dm.dmPrintQuality = 600;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmYResolution = 600;
  dm.dmTTOption = DMTT_DOWNLOAD_OUTLINE;
  dm.dmCollate = DMCOLLATE_FALSE;
  const std::u16string form = u"Letter";
  std::copy(form.begin(), form.end(), dm.dmFormName);
  const auto* b = reinterpret_cast<const uint8_t*>(&dm);
  return std::vector<uint8_t>(b, b + sizeof dm);
}

// Merges the fields the input marks in dmFields into base (public part), and its private part when the sizes
// and driver version agree.
void MergeDevmode(std::vector<uint8_t>& base, const DEVMODEW* in) {
  // DevmodeBytes also checks the input for null and for a size too short to hold dmFields, so it
  // has to come before the reads of in->dmSize below.
  std::vector<uint8_t> inBytes = DevmodeBytes(in);
  // Both sides are copied into zeroed full-size structures. A DEVMODE of an older, shorter layout
  // can then be read at each offset of the table without running past its end.
  DEVMODEW b{}, i{};
  std::memcpy(&b, base.data(), std::min(base.size(), sizeof b));
  // Stops at the input's dmSize, so that its private driver bytes, which follow directly, are not
  // read as public members.
  std::memcpy(&i, inBytes.data(), std::min<size_t>(in->dmSize, sizeof i));
  struct Field {
    DWORD bit;
    size_t off, len;
  };
  // One row for each public member that can be merged: its dmFields bit, its offset and its length
  // in bytes (2 for a short, 4 for a DWORD, 64 for the 32 characters of the form name). A bit
  // without a row, such as DM_POSITION, is ignored.
  const Field fields[] = {
      {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), 2},
      {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), 2},
      {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), 2},
      {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), 2},
      {DM_SCALE, offsetof(DEVMODEW, dmScale), 2},
      {DM_COPIES, offsetof(DEVMODEW, dmCopies), 2},
      {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), 2},
      {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), 2},
      {DM_COLOR, offsetof(DEVMODEW, dmColor), 2},
      {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), 2},
      {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), 2},
      {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), 2},
      {DM_COLLATE, offsetof(DEVMODEW, dmCollate), 2},
      {DM_FORMNAME, offsetof(DEVMODEW, dmFormName), 64},
      {DM_NUP, offsetof(DEVMODEW, dmNup), 4},
      {DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod), 4},
      {DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent), 4},
      {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType), 4},
      {DM_DITHERTYPE, offsetof(DEVMODEW, dmDitherType), 4},
  };
  auto* bp = reinterpret_cast<uint8_t*>(&b);
  const auto* ip = reinterpret_cast<const uint8_t*>(&i);
  for (const auto& f : fields) {
    // The bit alone is not enough: the member must also lie within the size the input declares.
    // dmFormName ends at byte 102 + 64 = 166, so an input with dmSize 160 and DM_FORMNAME set
    // leaves the base's form name as it was.
    if ((i.dmFields & f.bit) && f.off + f.len <= in->dmSize) {
      std::memcpy(bp + f.off, ip + f.off, f.len);
      // The base claims the member only when its own public part reaches that far; a base of a
      // short layout must not flag a member it doesn't have.
      if (b.dmSize >= f.off + f.len) b.dmFields |= f.bit;
    }
  }
  // The input's form name may fill all 32 characters without a terminator, so one is forced before
  // the result goes back to base.
  b.dmFormName[CCHFORMNAME - 1] = 0;
  std::memcpy(base.data(), &b, std::min(base.size(), sizeof b));
  // The private part has a layout only the driver knows. It is taken over whole, and just when its
  // length, the public size and the driver version agree; otherwise base keeps its own. The b
  // values compared are still the base's, as no table row covers them.
  if (in->dmDriverExtra && in->dmDriverExtra == b.dmDriverExtra && in->dmSize == b.dmSize &&
      in->dmDriverVersion == b.dmDriverVersion)
    std::memcpy(base.data() + b.dmSize, inBytes.data() + in->dmSize, in->dmDriverExtra);
}

}  // namespace

// ---- shared helpers ----

std::shared_ptr<PrinterHandle> HandleOf(HANDLE h) {
  // Null and closed handles fail alike with ERROR_INVALID_HANDLE, since neither is in the table.
  // The result shares ownership of the record, so it stays valid after the lock is released, even
  // if ClosePrinter runs at once.
  std::lock_guard<std::mutex> lock(g_handles_lock);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) Fail(ERROR_INVALID_HANDLE);
  return it->second;
}

// Turns away server and port handles, for which OpenPrinterW sets no printer_id. The printer calls
// below come through here before they use that member.
std::shared_ptr<PrinterHandle> PrinterHandleOf(HANDLE h) {
  auto p = HandleOf(h);
  if (p->kind != HandleKind::Printer) Fail(ERROR_INVALID_HANDLE);
  return p;
}

// Tests the rights granted when the handle was opened, not those in the store now; a later change
// to printer_rights doesn't touch open handles. All of the bits asked for must be there, not just
// one.
void NeedPrinterAccess(const PrinterHandle& h, DWORD bits) {
  if ((h.access & bits) != bits) Fail(ERROR_ACCESS_DENIED);
}

// A machine administrator gets both rights without a look at the table. For others the user's own
// row and the one for everyone are joined: use from one and administer from the other give both.
// No row gives 0, and OpenPrinterW then refuses.
DWORD UserRights(Txn& t, int64_t printerId, std::u16string_view sid) {
  if (IsMachineAdmin(t, sid)) return PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;
  Stmt s(t, "SELECT rights FROM printer_rights WHERE printer_id=? AND (sid=? OR sid=?)");
  s.Bind(1, printerId).Bind(2, sid).Bind(3, std::u16string_view(kEveryoneSid));
  DWORD r = 0;
  while (s.Step()) r |= static_cast<DWORD>(s.Int(0));
  return r;
}

namespace {
// Rows of printers read in the store state numbered g_rows_state (spoolers ask for the same printer dozens of
// times a job); kept under the store lock.
uint64_t g_rows_state = 0;
// Holds rows of a single store state, so it is cleared whole when the state moves on. The rows are
// const and shared: a caller that still has one is not affected by the clearing.
std::unordered_map<int64_t, std::shared_ptr<const PrinterRow>> g_rows;
}  // namespace

namespace {
// Lists the statement the cached rows are read with. If a cached row ever comes to depend on
// another statement, that one belongs in the list too.
uint64_t PrinterRowsState(Txn& t) { return ReadStateNumberFor(t, {kSqlPrinterRow}); }
}  // namespace

// Answers from g_rows when the state number is the one the map was filled in, else reads the row
// and keeps it. State 0 means there is nothing to tie a row to, so the row is read and returned
// without being kept. A printer that is gone fails in ReadPrinter, so callers also use this as a
// check that it exists.
std::shared_ptr<const PrinterRow> SharedPrinter(Txn& t, int64_t id) {
  const uint64_t state = PrinterRowsState(t);
  if (state && state == g_rows_state) {
    if (auto it = g_rows.find(id); it != g_rows.end()) return it->second;
  }
  auto row = std::make_shared<const PrinterRow>(ReadPrinter(t, id));
  if (state && PrinterRowsState(t) == state) {  // still the state the transaction began in
    // The first row of a new state drops all those of the old one before it goes in, so rows of
    // two states are never mixed.
    if (g_rows_state != state) {
      g_rows.clear();
      g_rows_state = state;
    }
    g_rows[id] = row;
  }
  return row;
}

// Gives the caller a copy of its own, where SharedPrinter gives a shared const row. The write
// calls use it, some of them just to make sure the printer is still there.
PrinterRow LoadPrinter(Txn& t, int64_t id) { return ReadStateNumber(t) ? *SharedPrinter(t, id) : ReadPrinter(t, id); }

// The column numbers follow the select list of kSqlPrinterRow; a column put in the middle there
// moves all the later ones here. A missing row is reported as an invalid handle, because a handle
// can outlive its printer: DeletePrinter leaves it in the table.
PrinterRow ReadPrinter(Txn& t, int64_t id) {
  Stmt s(t, kSqlPrinterRow, Stmt::KeptByCaller);
  s.Bind(1, id);
  if (!s.Step()) Fail(ERROR_INVALID_HANDLE);
  PrinterRow p;
  p.id = id;
  p.name = s.Text(0);
  p.share = s.Text(1);
  p.port = s.Text(2);
  p.driver = s.Text(3);
  p.comment = s.Text(4);
  p.location = s.Text(5);
  p.sep_file = s.Text(6);
  p.print_processor = s.Text(7);
  p.datatype = s.Text(8);
  p.parameters = s.Text(9);
  p.object_guid = s.Text(10);
  p.attributes = static_cast<DWORD>(s.Int(11));
  p.priority = static_cast<DWORD>(s.Int(12));
  p.default_priority = static_cast<DWORD>(s.Int(13));
  p.start_time = static_cast<DWORD>(s.Int(14));
  p.until_time = static_cast<DWORD>(s.Int(15));
  p.status = static_cast<DWORD>(s.Int(16));
  p.ds_action = static_cast<DWORD>(s.Int(17));
  // SQL NULL leaves devmode unset, which EffectiveDevmode and the level 2 and 8 records take as
  // "no DEVMODE stored".
  if (!s.IsNull(18)) p.devmode = s.Blob(18);
  return p;
}

// No row means the user has set nothing. There is no fall back to the printer's DEVMODE here:
// EffectiveDevmode adds that, while level 9 of GetPrinterW reports just the user's own.
std::optional<std::vector<uint8_t>> UserDevmode(Txn& t, int64_t printerId, std::u16string_view sid) {
  Stmt s(t, "SELECT devmode FROM user_devmodes WHERE printer_id=? AND sid=?");
  s.Bind(1, printerId).Bind(2, sid);
  if (s.Step()) return s.Blob(0);
  return std::nullopt;
}

std::u16string ComputerName(Txn& t) {
  Stmt s(t, kSqlMetaValue);
  s.Bind(1, std::u16string_view(u"computer"));
  return s.Step() ? s.Text(0) : std::u16string(u"TN47");
}

// A user the store doesn't know is shown by the SID text itself.
std::u16string UserName(Txn& t, std::u16string_view sid) {
  Stmt s(t, kSqlUserRow);
  s.Bind(1, sid);
  return s.Step() ? s.Text(0) : std::u16string(sid);
}

// Copies dmSize + dmDriverExtra bytes, say 220 + 100 = 320, as the caller's header declares them,
// so the caller's buffer must really be that long. The least dmSize accepted is the one that
// reaches the end of dmFields, the last member needed to read the rest.
std::vector<uint8_t> DevmodeBytes(const DEVMODEW* dm) {
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) Fail(ERROR_INVALID_PARAMETER);
  const auto* b = reinterpret_cast<const uint8_t*>(dm);
  return std::vector<uint8_t>(b, b + dm->dmSize + dm->dmDriverExtra);
}

// Appends the text to the image and notes which field of the fixed part is to point at it. Both
// are kept as offsets, since img_ may move as it grows and the final buffer is not known until
// Reply. An empty string still gets a pointer, to a lone NUL. The alignment matters because byte
// data may have left the image at an odd length.
void Layout::Text(size_t field, std::u16string_view s) {
  Align(2);
  fix_.emplace_back(field, img_.size());
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  img_.insert(img_.end(), b, b + s.size() * 2);
  img_.push_back(0);
  img_.push_back(0);
}

// Needs no alignment, as the characters are single bytes.
void Layout::AnsiText(size_t field, std::string_view s) {
  fix_.emplace_back(field, img_.size());
  img_.insert(img_.end(), s.begin(), s.end());
  img_.push_back(0);
}

// Aligned to 8 because callers read the block as a structure, a DEVMODE for instance. No
// terminator is added.
void Layout::Bytes(size_t field, const std::vector<uint8_t>& b) {
  Align(8);
  fix_.emplace_back(field, img_.size());
  img_.insert(img_.end(), b.begin(), b.end());
}

// Reports the size before it looks at the buffer, so a first call with cb = 0 fails with
// ERROR_INSUFFICIENT_BUFFER but tells the caller what to allocate. It changes nothing in the
// object, so one cached record can answer many calls.
BOOL Layout::Reply(LPBYTE buf, DWORD cb, LPDWORD needed) const {
  if (!needed) Fail(ERROR_INVALID_PARAMETER);
  *needed = size();
  // An empty answer (an enumeration of nothing) needs no buffer, as the spooler answers it.
  if (cb < size() || (!buf && size() > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // With an empty image buf may be null, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (img_.empty()) return TRUE;
  std::memcpy(buf, img_.data(), img_.size());
  // Offsets become addresses in the caller's own buffer. With buf at 0x1000, a field at 8 and its
  // text at 40, the value 0x1028 is stored at 0x1008. memcpy is used because the buffer need not
  // be aligned for a pointer.
  for (auto& [field, target] : fix_) {
    LPBYTE p = buf + target;
    std::memcpy(buf + field, &p, sizeof p);
  }
  return TRUE;
}

std::u16string WindowsForm(const std::filesystem::path& p) {
  std::u16string s = FromUtf8(p.string());
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

// Null and empty both mean the default environment. The names are written in upper case here
// because they are compared with folded text.
std::u16string EnvironmentFolder(LPCWSTR env) {
  std::u16string e = env && *env ? Fold(env) : Fold(kDefaultEnvironment);
  if (e == u"WINDOWS X64") return u"x64";
  if (e == u"WINDOWS NT X86") return u"W32X86";
  if (e == u"WINDOWS 4.0") return u"WIN40";
  Fail(ERROR_INVALID_ENVIRONMENT);
}

// The printer-data write failure switch (PlatformStoreFailPrinterDataWrites): writes left to work, then
// writes to fail with the error.
struct DataWriteFailure {
  // 0 means the switch is off, whatever the other two hold.
  DWORD error = 0;
  unsigned after = 0;
  unsigned count = 0;
};
std::mutex g_data_failure_lock;
DataWriteFailure g_data_failure;

// An error of 0 or a count of 0 switches it off. With (5, 2, 1) the next two writes go ahead, the
// third fails with 5 and the fourth works again.
void SetPrinterDataWriteFailure(DWORD error, unsigned after, unsigned count) {
  std::lock_guard<std::mutex> lock(g_data_failure_lock);
  g_data_failure = error && count ? DataWriteFailure{error, after, count} : DataWriteFailure{};
}

// ERROR_SUCCESS when this printer-data write may go ahead; else the error it fails with.
DWORD TakePrinterDataWrite() {
  std::lock_guard<std::mutex> lock(g_data_failure_lock);
  DataWriteFailure& f = g_data_failure;
  if (!f.error) return ERROR_SUCCESS;
  // Writes that are to work are counted down first; count is not touched until none of them is
  // left.
  if (f.after) {
    --f.after;
    return ERROR_SUCCESS;
  }
  const DWORD error = f.error;
  // The last failure resets the whole switch, so later writes succeed without another call to
  // SetPrinterDataWriteFailure.
  if (--f.count == 0) f = DataWriteFailure{};
  return error;
}

// Puts the spooler's process-wide state back: write failures off, hook gone, handle table empty.
// Unlike ClosePrinter it ends no open job, it just lets each record's spool go.
void ResetSpoolerHandles() {
  std::map<uintptr_t, std::shared_ptr<PrinterHandle>> old;
  SetPrinterDataWriteFailure(0, 0, 0);
  {
    std::lock_guard<std::mutex> lock(g_handles_lock);
    old.swap(g_handles);
    g_dp_hook = nullptr;
  }
  // Works on the swapped-out table, so no record lock is taken while g_handles_lock is held. The
  // record lock is still needed, as a running call may share the record.
  for (auto& [k, h] : old) {
    std::lock_guard<std::mutex> lock(h->lock);
    h->spool.reset();
  }
}

// Null removes the hook. DocumentPropertiesW copies the pointer under the same lock, so a call
// already under way may still use the earlier one.
void SetDocumentPropertiesHook(PlatformDocumentPropertiesHook hook) {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  g_dp_hook = hook;
}

// A local printer has its key under HKLM\...\Print\Printers (with "\" written as ","), as on the
// platform; code tells local printers from connections by it. Created after the printer's own transaction.
void RegisterLocalPrinterKey(LPCWSTR name) {
  std::u16string key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
  for (const WCHAR* c = name; c && *c; ++c) key.push_back(*c == u'\\' ? u',' : *c);
  HKEY h = nullptr;
  // Opens the key if it is already there, so doing this twice for a name changes nothing. A
  // failure is not reported: the printer then exists in the store without its key.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) ==
      ERROR_SUCCESS)
    RegCloseKey(h);
}

// Creates a printer in an open write transaction (rights are the caller's business).
int64_t InsertPrinter(Txn& t, const PRINTER_INFO_2W& pi) {
  // All checks come before the insert, and each failure leaves through Fail with nothing
  // committed. Names are matched folded, so one that differs from an existing printer's just in
  // case counts as a duplicate.
  std::u16string name = Str(pi.pPrinterName);
  if (!ValidPrinterName(name)) Fail(ERROR_INVALID_PRINTER_NAME);
  if (FindPrinter(t, name)) Fail(ERROR_PRINTER_ALREADY_EXISTS);
  if (!pi.pDriverName || !DriverExists(t, pi.pDriverName)) Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (!pi.pPortName || !PortExists(t, pi.pPortName)) Fail(ERROR_UNKNOWN_PORT);
  // Null and empty both choose winprint, and the default has to be in print_processors like a
  // named one.
  std::u16string proc = pi.pPrintProcessor && *pi.pPrintProcessor ? Str(pi.pPrintProcessor) : u"winprint";
  {
    Stmt s(t, "SELECT 1 FROM print_processors WHERE folded=?");
    s.Bind(1, Fold(proc));
    if (!s.Step()) Fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  }
  std::u16string datatype = pi.pDatatype && *pi.pDatatype ? Str(pi.pDatatype) : u"RAW";
  DWORD attributes = pi.Attributes;
  // A printer not marked as a network one is marked as local, whatever the caller passed.
  if (!(attributes & PRINTER_ATTRIBUTE_NETWORK)) attributes |= PRINTER_ATTRIBUTE_LOCAL;
  Stmt s(t,
         "INSERT INTO printers(name, folded, share_name, port, driver, comment, location, sep_file,"
         " print_processor, datatype, parameters, attributes, priority, default_priority, start_time, until_time,"
         " devmode) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, name).Bind(2, Fold(name)).Bind(3, Str(pi.pShareName)).Bind(4, Str(pi.pPortName));
  s.Bind(5, Str(pi.pDriverName)).Bind(6, Str(pi.pComment)).Bind(7, Str(pi.pLocation)).Bind(8, Str(pi.pSepFile));
  s.Bind(9, proc).Bind(10, datatype).Bind(11, Str(pi.pParameters)).Bind(12, attributes);
  // Priority 0 is stored as 1, as level 2 of SetPrinterW does too.
  s.Bind(13, pi.Priority ? pi.Priority : 1).Bind(14, pi.DefaultPriority).Bind(15, pi.StartTime);
  s.Bind(16, pi.UntilTime);
  if (pi.pDevMode) {
    auto dm = DevmodeBytes(pi.pDevMode);
    s.BindBlob(17, dm.data(), dm.size());
  } else {
    // NULL, not an empty blob, so that ReadPrinter leaves devmode unset and EffectiveDevmode
    // builds a default.
    s.BindNull(17);
  }
  s.Run();
  // Read before the rights row goes in, since that insert could move the last id on.
  int64_t id = LastInsertId(t);
  // Everyone gets use, so any user can open the new printer to print. Administering it takes a
  // machine administrator or a further row.
  Stmt r(t, "INSERT INTO printer_rights(printer_id, sid, rights) VALUES(?, ?, ?)");
  r.Bind(1, id).Bind(2, std::u16string_view(kEveryoneSid)).Bind(3, PRINTER_ACCESS_USE).Run();
  return id;
}

}  // namespace platform::store

using namespace platform::store;

// ---- printers ----

BOOL WINAPI OpenPrinterW(LPCWSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  // A null phPrinter is refused before anything is written through it. After that the out handle
  // is cleared first, so a failed open leaves null there and not the caller's old value.
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  return GuardBool([&]() -> BOOL {
    std::u16string name = Str(pPrinterName);
    const DWORD asked = pDefault ? pDefault->DesiredAccess : 0;
    Txn t(Txn::Read);
    const std::u16string sid = EffectiveSid(t);
    auto h = std::make_shared<PrinterHandle>();
    // "\\server\rest": this store is the only server, so the server part is dropped.
    std::u16string rest = name;
    // "\\server\Laser" has its next backslash at index 8, so rest is "Laser". "\\server" has none,
    // so rest is empty and the call opens the server itself, as a null or empty name does.
    if (name.size() > 2 && name[0] == u'\\' && name[1] == u'\\') {
      size_t cut = name.find(u'\\', 2);
      rest = cut == std::u16string::npos ? std::u16string() : name.substr(cut + 1);
    }
    if (rest.empty() || rest.rfind(u",Xcv", 0) == 0) {
      // The server itself, or a port's data channel.
      if (!rest.empty()) {
        // ",XcvPort LPT1" opens the channel of port LPT1, with or without a server part in front.
        // Other names that start with ",Xcv" are refused as unknown printers, and so is a port not
        // in the store.
        const std::u16string prefix = u",XcvPort ";
        if (rest.rfind(prefix, 0) != 0) Fail(ERROR_INVALID_PRINTER_NAME);
        h->kind = HandleKind::Xcv;
        h->port = rest.substr(prefix.size());
        if (!PortExists(t, h->port)) Fail(ERROR_INVALID_PRINTER_NAME);
      } else {
        h->kind = HandleKind::Server;
      }
      const bool admin = IsMachineAdmin(t, sid);
      // Asking to administer the server, or for generic all or generic write, needs a machine
      // administrator. Others are refused rather than given less.
      if ((asked & (SERVER_ACCESS_ADMINISTER | 0x10000000u | 0x40000000u)) && !admin) Fail(ERROR_ACCESS_DENIED);
      h->access = SERVER_ACCESS_ENUMERATE | (admin ? SERVER_ACCESS_ADMINISTER : 0);
      // An administrator who didn't ask for it gets a handle that can just enumerate.
      if (!(asked & (SERVER_ACCESS_ADMINISTER | 0x10000000u | 0x40000000u))) h->access = SERVER_ACCESS_ENUMERATE;
      *phPrinter = NewHandle(std::move(h));
      return TRUE;
    }
    // The name is tried as given before the server part is dropped.
    auto id = FindPrinter(t, name);
    if (!id && rest != name) id = FindPrinter(t, rest);
    if (!id) Fail(ERROR_INVALID_PRINTER_NAME);
    const DWORD rights = UserRights(t, *id, sid);
    // MAXIMUM_ALLOWED takes whatever rights the user has, with no test of the other bits.
    // Otherwise all that is asked must be held: a user with just use who asks for
    // PRINTER_ALL_ACCESS wants both bits, has one, and is refused.
    DWORD want = asked & MAXIMUM_ALLOWED ? rights : WantedPrinterAccess(asked);
    // No stated access means use. The test below still applies, so a user without any right is
    // refused here as well.
    if (want == 0) want = PRINTER_ACCESS_USE;
    if ((want & rights) != want) Fail(ERROR_ACCESS_DENIED);
    if (pDefault && pDefault->pDatatype && *pDefault->pDatatype) {
      // Only RAW data reaches these queues.
      if (Fold(pDefault->pDatatype).rfind(u"RAW", 0) != 0) Fail(ERROR_INVALID_DATATYPE);
      h->datatype = pDefault->pDatatype;
    }
    h->kind = HandleKind::Printer;
    h->printer_id = *id;
    // Administer brings use along, so that later NeedPrinterAccess tests for use pass on a handle
    // opened just to administer.
    h->access = want | ((want & PRINTER_ACCESS_ADMINISTER) ? PRINTER_ACCESS_USE : 0);
    *phPrinter = NewHandle(std::move(h));
    return TRUE;
  });
}

// Widens the strings and passes them to OpenPrinterW, which does all the checking. name and
// datatype have to live in this function, as the pointers handed on refer to their storage.
BOOL WINAPI OpenPrinterA(LPCSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  std::u16string name, datatype;
  auto widen = [](LPCSTR s) {
    std::u16string w;
    if (!s) return w;
    // With a length of -1 the count includes the NUL: "abc" gives 4. The string is sized for that,
    // filled, then cut to 3.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n > 0) {
      w.resize(static_cast<size_t>(n));
      MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
      w.resize(static_cast<size_t>(n - 1));
    }
    return w;
  };
  name = widen(pPrinterName);
  PRINTER_DEFAULTSW d{};
  if (pDefault) {
    datatype = widen(pDefault->pDatatype);
    d.pDatatype = pDefault->pDatatype ? datatype.data() : nullptr;
    d.DesiredAccess = pDefault->DesiredAccess;
  }
  // A null name stays null and isn't turned into an empty string; the same is done for a null
  // datatype above.
  return OpenPrinterW(pPrinterName ? name.c_str() : nullptr, phPrinter, pDefault ? &d : nullptr);
}

// Closes handles of each kind. The entry leaves the table first, so no new call can find it and a
// second close of the same value fails with ERROR_INVALID_HANDLE.
BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    std::shared_ptr<PrinterHandle> h;
    {
      std::lock_guard<std::mutex> lock(g_handles_lock);
      auto it = g_handles.find(reinterpret_cast<uintptr_t>(hPrinter));
      if (it == g_handles.end()) Fail(ERROR_INVALID_HANDLE);
      h = it->second;
      g_handles.erase(it);
    }
    // Waits for a call that still holds the record's lock before the job is ended. The table lock
    // is already released, so other handles stay usable during the wait.
    std::lock_guard<std::mutex> lock(h->lock);
    if (h->job) EndOpenJob(*h);
    LetHeldJobsOfHandleGo(*h);
    return TRUE;
  });
}

// Accepts just the local server (null or empty pName) and level 2. The result stays null unless
// every step succeeds, the handle being stored last.
HANDLE WINAPI AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter) {
  HANDLE result = nullptr;
  GuardBool([&]() -> BOOL {
    if (pName && *pName) Fail(ERROR_INVALID_NAME);
    if (Level != 2) Fail(ERROR_INVALID_LEVEL);
    if (!pPrinter) Fail(ERROR_INVALID_PARAMETER);
    int64_t id = 0;
    {
      // The block ends the write transaction before the registry key is made, so the printer is
      // already committed by then.
      Txn t(Txn::Write);
      if (!IsMachineAdmin(t, EffectiveSid(t))) Fail(ERROR_ACCESS_DENIED);
      id = InsertPrinter(t, *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter));
      t.Commit();
    }
    RegisterLocalPrinterKey(reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter)->pPrinterName);
    auto h = std::make_shared<PrinterHandle>();
    h->printer_id = id;
    // No look at UserRights is needed: the administrator check above has already shown the caller
    // holds both rights.
    h->access = PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;
    result = NewHandle(std::move(h));
    return TRUE;
  });
  return result;
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    NeedPrinterAccess(*h, PRINTER_ACCESS_ADMINISTER);
    std::u16string name;
    {
      Txn t(Txn::Write);
      // Called for its check alone: a handle whose printer was already deleted through another one
      // fails here.
      LoadPrinter(t, h->printer_id);
      {
        Stmt n(t, "SELECT name FROM printers WHERE id=?");
        n.Bind(1, h->printer_id);
        if (n.Step()) name = n.Text(0);
      }
      // The ids are collected first and the jobs deleted after, so the SELECT is no longer
      // stepping through the table while DeleteJob changes it. The purge command of SetPrinterW
      // does the same.
      std::vector<int64_t> jobs;
      {
        Stmt s(t, "SELECT id FROM jobs WHERE printer_id=?");
        s.Bind(1, h->printer_id);
        while (s.Step()) jobs.push_back(s.Int(0));
      }
      for (int64_t j : jobs) DeleteJob(t, j);
      // The rows that refer to the printer go before the printer's own row. All of it shares one
      // transaction with the jobs, so a failure part way removes nothing.
      for (const char* sql :
           {"DELETE FROM printer_rights WHERE printer_id=?", "DELETE FROM user_devmodes WHERE printer_id=?",
            "DELETE FROM printer_data WHERE printer_id=?", "DELETE FROM printers WHERE id=?"}) {
        Stmt(t, sql).Bind(1, h->printer_id).Run();
      }
      t.Commit();
    }
    // Must spell the key just as RegisterLocalPrinterKey does, and runs after the commit. The
    // handle itself stays open; the caller still has to close it.
    std::u16string key = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
    for (char16_t c : name) key.push_back(c == u'\\' ? u',' : c);
    // Without a name the path would be the Printers key itself, and the delete would take the keys
    // of all printers.
    if (!name.empty()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    return TRUE;
  });
}

namespace {
// Printer records answered, by printer and level, for the store state numbered g_printer_replies_state (see
// ReadStateNumberFor): a job asks for its printer's record some fifty times. The per-user level 9 is built at
// every call. Kept under the store lock.
uint64_t PrinterRepliesState(Txn& t) { return ReadStateNumberFor(t, {kSqlPrinterRow, kSqlJobCount}); }
uint64_t g_printer_replies_state = 0;
// Keyed by printer id and level. The records hold offsets and no addresses, so one of them serves
// callers with different buffers.
std::map<std::pair<int64_t, DWORD>, std::shared_ptr<const Layout>> g_printer_replies;

// A printer's record at a level other than 9.
std::shared_ptr<const Layout> PrinterRecord(Txn& t, const PrinterRow& p, DWORD Level) {
  // Each case starts with the level's fixed part and appends the strings and blobs behind it. The
  // result must depend on the printer row and the job count alone, as those are what
  // PrinterRepliesState watches; anything else would go stale in the cache.
  switch (Level) {
    case 1: {
      Layout l(sizeof(PRINTER_INFO_1W));
      l.Put(offsetof(PRINTER_INFO_1W, Flags), static_cast<DWORD>(PRINTER_ENUM_ICON8));
      l.Text(offsetof(PRINTER_INFO_1W, pDescription), p.name + u"," + p.driver + u"," + p.location);
      l.Text(offsetof(PRINTER_INFO_1W, pName), p.name);
      l.Text(offsetof(PRINTER_INFO_1W, pComment), p.comment);
      return std::make_shared<const Layout>(std::move(l));
    }
    case 2: {
      DWORD jobs = 0;
      {
        Stmt s(t, kSqlJobCount);
        s.Bind(1, p.id);
        if (s.Step()) jobs = static_cast<DWORD>(s.Int(0));
      }
      Layout l(sizeof(PRINTER_INFO_2W));
      if (p.devmode) l.Bytes(offsetof(PRINTER_INFO_2W, pDevMode), *p.devmode);
      l.Text(offsetof(PRINTER_INFO_2W, pPrinterName), p.name);
      l.Text(offsetof(PRINTER_INFO_2W, pShareName), p.share);
      l.Text(offsetof(PRINTER_INFO_2W, pPortName), p.port);
      l.Text(offsetof(PRINTER_INFO_2W, pDriverName), p.driver);
      l.Text(offsetof(PRINTER_INFO_2W, pComment), p.comment);
      l.Text(offsetof(PRINTER_INFO_2W, pLocation), p.location);
      l.Text(offsetof(PRINTER_INFO_2W, pSepFile), p.sep_file);
      l.Text(offsetof(PRINTER_INFO_2W, pPrintProcessor), p.print_processor);
      l.Text(offsetof(PRINTER_INFO_2W, pDatatype), p.datatype);
      l.Text(offsetof(PRINTER_INFO_2W, pParameters), p.parameters);
      l.Put(offsetof(PRINTER_INFO_2W, Attributes), p.attributes);
      l.Put(offsetof(PRINTER_INFO_2W, Priority), p.priority);
      l.Put(offsetof(PRINTER_INFO_2W, DefaultPriority), p.default_priority);
      l.Put(offsetof(PRINTER_INFO_2W, StartTime), p.start_time);
      l.Put(offsetof(PRINTER_INFO_2W, UntilTime), p.until_time);
      l.Put(offsetof(PRINTER_INFO_2W, Status), p.status);
      l.Put(offsetof(PRINTER_INFO_2W, cJobs), jobs);
      return std::make_shared<const Layout>(std::move(l));
    }
    case 4: {
      Layout l(sizeof(PRINTER_INFO_4W));
      l.Text(offsetof(PRINTER_INFO_4W, pPrinterName), p.name);
      l.Put(offsetof(PRINTER_INFO_4W, Attributes), p.attributes);
      return std::make_shared<const Layout>(std::move(l));
    }
    case 5: {
      Layout l(sizeof(PRINTER_INFO_5W));
      l.Text(offsetof(PRINTER_INFO_5W, pPrinterName), p.name);
      l.Text(offsetof(PRINTER_INFO_5W, pPortName), p.port);
      l.Put(offsetof(PRINTER_INFO_5W, Attributes), p.attributes);
      l.Put(offsetof(PRINTER_INFO_5W, DeviceNotSelectedTimeout), static_cast<DWORD>(15000));
      l.Put(offsetof(PRINTER_INFO_5W, TransmissionRetryTimeout), static_cast<DWORD>(45000));
      return std::make_shared<const Layout>(std::move(l));
    }
    case 7: {
      Layout l(sizeof(PRINTER_INFO_7W));
      l.TextOrNull(offsetof(PRINTER_INFO_7W, pszObjectGUID), p.object_guid);
      l.Put(offsetof(PRINTER_INFO_7W, dwAction), p.ds_action);
      return std::make_shared<const Layout>(std::move(l));
    }
    case 8: {
      Layout l(sizeof(PRINTER_INFO_8W));
      if (p.devmode) l.Bytes(offsetof(PRINTER_INFO_8W, pDevMode), *p.devmode);
      return std::make_shared<const Layout>(std::move(l));
    }
    // Fails before GetPrinterW can keep anything, so a bad level never enters the cache.
    default:
      Fail(ERROR_INVALID_LEVEL);
  }
}
}  // namespace

// The usual pair of calls, one for the size and one for the data, is answered from the same cached
// record if the store hasn't changed in between. The record is kept even when the buffer turns out
// too small.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Read);
    const auto row = SharedPrinter(t, h->printer_id);
    const PrinterRow& p = *row;
    // Answered outside the cache because it depends on the calling user, who is not part of the
    // cache key. A user without a DEVMODE still gets a successful answer.
    if (Level == 9) {
      Layout l(sizeof(PRINTER_INFO_9W));
      if (auto dm = UserDevmode(t, p.id, EffectiveSid(t))) l.Bytes(offsetof(PRINTER_INFO_9W, pDevMode), *dm);
      return l.Reply(pPrinter, cbBuf, pcbNeeded);
    }
    const uint64_t state = PrinterRepliesState(t);
    const std::pair<int64_t, DWORD> key{p.id, Level};
    if (state && state == g_printer_replies_state)
      if (auto it = g_printer_replies.find(key); it != g_printer_replies.end())
        return it->second->Reply(pPrinter, cbBuf, pcbNeeded);
    const auto record = PrinterRecord(t, p, Level);
    // The number is asked for again after the record was built; if it moved, the record is still
    // returned but not kept.
    if (state && PrinterRepliesState(t) == state) {  // still the state the transaction began in
      if (g_printer_replies_state != state) {
        g_printer_replies.clear();
        g_printer_replies_state = state;
      }
      g_printer_replies[key] = record;
    }
    return record->Reply(pPrinter, cbBuf, pcbNeeded);
  });
}

// Level 1 alone, built anew at each call; just the printer row comes from the cache. narrow
// mirrors widen in OpenPrinterA: ask for the length with the NUL, fill, then cut the NUL off.
BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    Txn t(Txn::Read);
    const auto row = SharedPrinter(t, h->printer_id);
    const PrinterRow& p = *row;
    auto narrow = [](const std::u16string& w) {
      std::string a;
      int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
      if (n > 0) {
        a.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, a.data(), n, nullptr, nullptr);
        a.resize(static_cast<size_t>(n - 1));
      }
      return a;
    };
    Layout l(sizeof(PRINTER_INFO_1A));
    l.Put(offsetof(PRINTER_INFO_1A, Flags), static_cast<DWORD>(PRINTER_ENUM_ICON8));
    l.AnsiText(offsetof(PRINTER_INFO_1A, pDescription), narrow(p.name + u"," + p.driver + u"," + p.location));
    l.AnsiText(offsetof(PRINTER_INFO_1A, pName), narrow(p.name));
    l.AnsiText(offsetof(PRINTER_INFO_1A, pComment), narrow(p.comment));
    return l.Reply(pPrinter, cbBuf, pcbNeeded);
  });
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    // Level 9 changes nothing but the caller's own DEVMODE, so the right to use the printer is
    // enough. The other levels change it for everyone.
    NeedPrinterAccess(*h, Level == 9 ? PRINTER_ACCESS_USE : PRINTER_ACCESS_ADMINISTER);
    // Level 0 may come without data, since most of its commands need none; the one that does tests
    // the pointer itself.
    if (Level != 0 && !pPrinter) Fail(ERROR_INVALID_PARAMETER);
    // All levels share this transaction and the commit at the end. A Fail in any branch skips the
    // commit, so a level that makes two updates is applied whole or not at all.
    Txn t(Txn::Write);
    PrinterRow p = LoadPrinter(t, h->printer_id);
    // The SQL passed in must have the new value as its first parameter and the printer id as its
    // second.
    auto setInt = [&](const char* sql, int64_t v) { Stmt(t, sql).Bind(1, v).Bind(2, p.id).Run(); };
    switch (Level) {
      case 0:
        switch (Command) {
          case PRINTER_CONTROL_PAUSE:
            // Pause and resume touch just their own bit and keep the rest of the status, unlike
            // SET_STATUS, which replaces it all, the paused bit included.
            setInt("UPDATE printers SET status=? WHERE id=?", p.status | PRINTER_STATUS_PAUSED);
            break;
          case PRINTER_CONTROL_RESUME:
            setInt("UPDATE printers SET status=? WHERE id=?", p.status & ~PRINTER_STATUS_PAUSED);
            break;
          case PRINTER_CONTROL_PURGE: {
            std::vector<int64_t> jobs;
            {
              Stmt s(t, "SELECT id FROM jobs WHERE printer_id=?");
              s.Bind(1, p.id);
              while (s.Step()) jobs.push_back(s.Int(0));
            }
            for (int64_t j : jobs) DeleteJob(t, j);
            break;
          }
          case PRINTER_CONTROL_SET_STATUS: {
            if (!pPrinter) Fail(ERROR_INVALID_PARAMETER);
            DWORD status;
            // The new status is read from the four bytes pPrinter points at.
            std::memcpy(&status, pPrinter, sizeof status);
            setInt("UPDATE printers SET status=? WHERE id=?", status);
            break;
          }
          default:
            Fail(ERROR_INVALID_PRINTER_COMMAND);
        }
        break;
      case 2: {
        const auto& pi = *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
        // At this level a null string keeps the stored value. An empty one replaces it, though an
        // empty name, or a port or driver that isn't in the store, is refused.
        std::u16string name = pi.pPrinterName ? Str(pi.pPrinterName) : p.name;
        if (!ValidPrinterName(name)) Fail(ERROR_INVALID_PRINTER_NAME);
        // A find of the printer itself is fine, so changing "Laser" to "LASER" works; a match with
        // another printer is a duplicate.
        if (auto other = FindPrinter(t, name); other && *other != p.id) Fail(ERROR_PRINTER_ALREADY_EXISTS);
        std::u16string port = pi.pPortName ? Str(pi.pPortName) : p.port;
        std::u16string driver = pi.pDriverName ? Str(pi.pDriverName) : p.driver;
        if (!PortExists(t, port)) Fail(ERROR_UNKNOWN_PORT);
        if (!DriverExists(t, driver)) Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        auto keep = [](LPWSTR s, const std::u16string& old) { return s ? Str(s) : old; };
        Stmt s(t,
               "UPDATE printers SET name=?, folded=?, share_name=?, port=?, driver=?, comment=?, location=?,"
               " sep_file=?, print_processor=?, datatype=?, parameters=?, attributes=?, priority=?,"
               " default_priority=?, start_time=?, until_time=? WHERE id=?");
        s.Bind(1, name).Bind(2, Fold(name)).Bind(3, keep(pi.pShareName, p.share)).Bind(4, port).Bind(5, driver);
        s.Bind(6, keep(pi.pComment, p.comment)).Bind(7, keep(pi.pLocation, p.location));
        s.Bind(8, keep(pi.pSepFile, p.sep_file)).Bind(9, keep(pi.pPrintProcessor, p.print_processor));
        s.Bind(10, keep(pi.pDatatype, p.datatype)).Bind(11, keep(pi.pParameters, p.parameters));
        // The numbers have no "not given" value, so they replace the stored ones as they are,
        // except that priority 0 becomes 1. Callers should start from a record read with
        // GetPrinterW.
        s.Bind(12, pi.Attributes).Bind(13, pi.Priority ? pi.Priority : 1).Bind(14, pi.DefaultPriority);
        s.Bind(15, pi.StartTime).Bind(16, pi.UntilTime).Bind(17, p.id).Run();
        // Null leaves the stored DEVMODE alone here. Level 8 is the one that clears it with null.
        if (pi.pDevMode) {
          auto dm = DevmodeBytes(pi.pDevMode);
          Stmt(t, "UPDATE printers SET devmode=? WHERE id=?").BindBlob(1, dm.data(), dm.size()).Bind(2, p.id).Run();
        }
        break;
      }
      case 4:
        setInt("UPDATE printers SET attributes=? WHERE id=?",
               reinterpret_cast<const PRINTER_INFO_4W*>(pPrinter)->Attributes);
        break;
      case 5: {
        const auto& pi = *reinterpret_cast<const PRINTER_INFO_5W*>(pPrinter);
        // A null port keeps the present one, while the attributes are replaced in each case. The
        // two time-outs are not stored; GetPrinterW answers fixed values for them.
        if (pi.pPortName) {
          if (!PortExists(t, pi.pPortName)) Fail(ERROR_UNKNOWN_PORT);
          Stmt(t, "UPDATE printers SET port=? WHERE id=?").Bind(1, Str(pi.pPortName)).Bind(2, p.id).Run();
        }
        setInt("UPDATE printers SET attributes=? WHERE id=?", pi.Attributes);
        break;
      }
      case 7: {
        const auto& pi = *reinterpret_cast<const PRINTER_INFO_7W*>(pPrinter);
        std::u16string guid = p.object_guid;
        DWORD attributes = p.attributes;
        if (pi.dwAction & (DSPRINT_PUBLISH | DSPRINT_UPDATE | DSPRINT_REPUBLISH)) {
          // A printer keeps its GUID through publish and update; a new one is made when it has
          // none or when a republish asks for it. If publish and unpublish are both set, publish
          // wins.
          if (guid.empty() || (pi.dwAction & DSPRINT_REPUBLISH)) guid = NewGuidText();
          attributes |= PRINTER_ATTRIBUTE_PUBLISHED;
        } else if (pi.dwAction & DSPRINT_UNPUBLISH) {
          guid.clear();
          attributes &= ~PRINTER_ATTRIBUTE_PUBLISHED;
        } else {
          Fail(ERROR_INVALID_PARAMETER);
        }
        // Stores the state reached, not the command given: an update or republish is read back at
        // level 7 as DSPRINT_PUBLISH.
        const DWORD action = guid.empty() ? DSPRINT_UNPUBLISH : DSPRINT_PUBLISH;
        Stmt s(t, "UPDATE printers SET object_guid=?, ds_action=?, attributes=? WHERE id=?");
        s.Bind(1, guid).Bind(2, action).Bind(3, attributes).Bind(4, p.id).Run();
        break;
      }
      case 8: {
        const auto* dmp = reinterpret_cast<const PRINTER_INFO_8W*>(pPrinter)->pDevMode;
        if (dmp) {
          auto dm = DevmodeBytes(dmp);
          Stmt(t, "UPDATE printers SET devmode=? WHERE id=?").BindBlob(1, dm.data(), dm.size()).Bind(2, p.id).Run();
        } else {
          Stmt(t, "UPDATE printers SET devmode=NULL WHERE id=?").Bind(1, p.id).Run();
        }
        break;
      }
      // Null removes the user's row, after which EffectiveDevmode falls back to the printer's
      // DEVMODE. Otherwise the row for this printer and user is replaced.
      case 9: {
        const auto* dmp = reinterpret_cast<const PRINTER_INFO_9W*>(pPrinter)->pDevMode;
        const std::u16string sid = EffectiveSid(t);
        if (dmp) {
          auto dm = DevmodeBytes(dmp);
          Stmt s(t, "INSERT OR REPLACE INTO user_devmodes(printer_id, sid, devmode) VALUES(?, ?, ?)");
          s.Bind(1, p.id).Bind(2, sid).BindBlob(3, dm.data(), dm.size()).Run();
        } else {
          Stmt(t, "DELETE FROM user_devmodes WHERE printer_id=? AND sid=?").Bind(1, p.id).Bind(2, sid).Run();
        }
        break;
      }
      default:
        Fail(ERROR_INVALID_LEVEL);
    }
    t.Commit();
    return TRUE;
  });
}

// ---- printer data ----

namespace {

// The names of one printer's data, each with its type and, when small, its bytes, read in the store state
// numbered g_data_state (see ReadStateNumber): a job asks for a dozen values of its printer, some of them not
// there, and each question used to be a read transaction of its own; one question now answers them all. A large
// value's bytes are asked for when wanted. Kept under the store lock.
struct PrinterDataSet {
  struct Value {
    DWORD type = 0;
    bool whole = false;  // data holds the value's bytes (else it is asked for by itself)
    std::vector<uint8_t> data;
  };
  // By the UTF-8 bytes of the folded key name and folded value name, as the store compares them.
  std::unordered_map<std::string, Value, KeyHash> values;
};
// Tied to the LIMIT in kSqlDataSet, which must stay one higher (257). With a LIMIT of 256 a
// printer with 300 values would look complete, and the values left out would be reported as not
// found.
constexpr size_t kMaxDataSetRows = 256;  // a printer with more is asked value by value
uint64_t g_data_state = 0;
std::unordered_map<int64_t, std::shared_ptr<const PrinterDataSet>> g_data_sets;

constexpr char kSqlDataValue[] = "SELECT type, data FROM printer_data WHERE printer_id=? AND key_folded=? AND folded=?";
// Data of up to 2048 bytes is read with the names. LIMIT: one row more than kMaxDataSetRows, to tell a printer
// with more.
constexpr char kSqlDataSet[] =
    "SELECT +key_folded, +folded, +type, CASE WHEN length(data) <= 2048 THEN data END FROM printer_data"
    " WHERE printer_id=? LIMIT 257";

// Names both statements, since a large value found in the set is then read with kSqlDataValue.
uint64_t DataSetState(Txn& t) { return ReadStateNumberFor(t, {kSqlDataValue, kSqlDataSet}); }

// The NUL keeps the two parts apart: key "ab" with name "c" and key "a" with name "bc" would
// otherwise both give "abc".
std::string DataSetKey(std::string_view key, std::string_view name) {
  std::string k;
  k.reserve(key.size() + 1 + name.size());
  k.append(key).push_back('\0');  // names from callers end at their first NUL
  k.append(name);
  return k;
}

// The printer's data set of the transaction's state; null when the transaction reads no known state or the
// printer has too many values.
std::shared_ptr<const PrinterDataSet> DataSetOf(Txn& t, int64_t printer) {
  const uint64_t state = DataSetState(t);
  if (!state) return nullptr;
  // The entry found may be null. That is a kept answer as well: this printer has too many values,
  // and the rows need not be read again to learn it.
  if (state == g_data_state)
    if (auto it = g_data_sets.find(printer); it != g_data_sets.end()) return it->second;
  auto set = std::make_shared<PrinterDataSet>();
  {
    Stmt s(t, kSqlDataSet, Stmt::KeptByCaller);
    s.Bind(1, printer);
    while (set && s.Step()) {
      // Reached when a 257th row arrives with 256 already in the set. The partial set is dropped,
      // because a name missing from it would prove nothing.
      if (set->values.size() == kMaxDataSetRows) {
        set.reset();
        break;
      }
      // Read as blobs to get the stored UTF-8 bytes directly, the same form in which
      // GetPrinterDataExW builds its key.
      const std::vector<uint8_t> key = s.Blob(0), name = s.Blob(1);
      PrinterDataSet::Value v;
      v.type = static_cast<DWORD>(s.Int(2));
      // The query gives NULL in place of data longer than 2048 bytes; the entry then records that
      // the value exists and its type, but not its bytes.
      v.whole = !s.IsNull(3);
      if (v.whole) v.data = s.Blob(3);
      set->values.emplace(DataSetKey(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()),
                                     std::string_view(reinterpret_cast<const char*>(name.data()), name.size())),
                          std::move(v));
    }
  }
  if (DataSetState(t) == state) {  // still the state the transaction began in
    if (g_data_state != state) {
      g_data_sets.clear();
      g_data_state = state;
    }
    // A null set is kept too, so the printer isn't counted again in this state.
    g_data_sets[printer] = set;
  }
  return set;
}

}  // namespace

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
  return GuardCode([&]() -> DWORD {
    auto h = PrinterHandleOf(hPrinter);
    if (!pKeyName || !*pKeyName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
    Txn t(Txn::Read);
    // The row isn't used; the call makes a deleted printer fail as an invalid handle rather than
    // as a missing value.
    SharedPrinter(t, h->printer_id);
    const std::u16string key = Fold(pKeyName), name = Fold(Str(pValueName));
    DWORD type = 0;
    std::vector<uint8_t> data;
    const PrinterDataSet::Value* known = nullptr;
    const auto set = DataSetOf(t, h->printer_id);
    if (set) {
      auto it = set->values.find(DataSetKey(ToUtf8(key), ToUtf8(name)));
      // A set holds all of the printer's values, so a name not in it doesn't exist and no query is
      // needed.
      if (it == set->values.end()) return ERROR_FILE_NOT_FOUND;
      known = &it->second;
    }
    if (known && known->whole) {
      type = known->type;
      data = known->data;
    } else {
      // Reached when there is no set, or when the set knows the value but left its bytes out for
      // their size.
      Stmt s(t, kSqlDataValue);
      s.Bind(1, h->printer_id).Bind(2, key).Bind(3, name);
      if (!s.Step()) return ERROR_FILE_NOT_FOUND;
      type = static_cast<DWORD>(s.Int(0));
      data = s.Blob(1);
    }
    *pcbNeeded = static_cast<DWORD>(data.size());
    if (pType) *pType = type;
    // Size and type are already filled in at this point. A 10-byte value asked for with nSize 4
    // gives *pcbNeeded = 10 and ERROR_MORE_DATA, with no bytes copied. An empty value succeeds
    // even without a buffer.
    if (nSize < data.size() || (!pData && !data.empty())) return ERROR_MORE_DATA;
    if (!data.empty()) std::memcpy(pData, data.data(), data.size());
    return ERROR_SUCCESS;
  });
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  return GetPrinterDataExW(hPrinter, SPLREG_DEFAULT_KEY, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                               DWORD cbData) {
  return GuardCode([&]() -> DWORD {
    auto h = PrinterHandleOf(hPrinter);
    if (!pKeyName || !*pKeyName || (cbData && !pData)) return ERROR_INVALID_PARAMETER;
    NeedPrinterAccess(*h, PRINTER_ACCESS_ADMINISTER);
    // Comes before the failure switch, so calls refused for their arguments or rights don't use up
    // one of its counted writes.
    CheckStringType(Type, cbData);
    if (const DWORD failure = TakePrinterDataWrite()) return failure;
    Txn t(Txn::Write);
    // Checks that the printer still exists, so no value is stored for a deleted one.
    LoadPrinter(t, h->printer_id);
    std::u16string key = pKeyName, name = Str(pValueName);
    // A value whose folded key and name are already there gets a new type and new data in place.
    // Its row stays, and with it the first spelling of the name and its position in
    // EnumPrinterDataW.
    Stmt s(t,
           "INSERT INTO printer_data(printer_id, key_name, key_folded, name, folded, type, data)"
           " VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(printer_id, key_folded, folded)"
           " DO UPDATE SET type=excluded.type, data=excluded.data");
    s.Bind(1, h->printer_id).Bind(2, key).Bind(3, Fold(key)).Bind(4, name).Bind(5, Fold(name)).Bind(6, Type);
    s.BindBlob(7, pData, cbData).Run();
    t.Commit();
    return ERROR_SUCCESS;
  });
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetPrinterDataExW(hPrinter, SPLREG_DEFAULT_KEY, pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  return GuardCode([&]() -> DWORD {
    auto h = PrinterHandleOf(hPrinter);
    if (!pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
    NeedPrinterAccess(*h, PRINTER_ACCESS_ADMINISTER);
    // A delete counts as a write for the switch, and does so even when the value turns out not to
    // exist.
    if (const DWORD failure = TakePrinterDataWrite()) return failure;
    Txn t(Txn::Write);
    LoadPrinter(t, h->printer_id);
    Stmt s(t, "DELETE FROM printer_data WHERE printer_id=? AND key_folded=? AND folded=?");
    s.Bind(1, h->printer_id).Bind(2, Fold(pKeyName)).Bind(3, Fold(Str(pValueName))).Run();
    // Nothing matched, so the transaction is left without a commit. The count has to be read
    // directly after the delete, before another statement changes it.
    if (Changes(t) == 0) return ERROR_FILE_NOT_FOUND;
    t.Commit();
    return ERROR_SUCCESS;
  });
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName) {
  return DeletePrinterDataExW(hPrinter, SPLREG_DEFAULT_KEY, pValueName);
}

DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  return GuardCode([&]() -> DWORD {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
    Txn t(Txn::Read);
    SharedPrinter(t, h->printer_id);
    const std::u16string key = Fold(SPLREG_DEFAULT_KEY);
    // With both sizes 0 the call answers the largest name and the largest data of the key, so that
    // one pair of buffers will do for the whole enumeration. An empty key, or an index past its
    // end, gives ERROR_NO_MORE_ITEMS.
    if (cbValueName == 0 && cbData == 0) {
      // The sizes a caller needs to enumerate the whole key.
      Stmt s(t,
             "SELECT max(length(CAST(name AS BLOB))), max(length(data)), count(*) FROM printer_data"
             " WHERE printer_id=? AND key_folded=?");
      s.Bind(1, h->printer_id).Bind(2, key);
      if (!s.Step() || s.Int(2) == 0 || dwIndex >= s.Int(2)) return ERROR_NO_MORE_ITEMS;
      DWORD maxName = 0;
      // The names are measured as UTF-16 in bytes with the NUL, which the store's own length
      // doesn't give: "Tray" needs (4 + 1) * 2 = 10.
      Stmt n(t, "SELECT name FROM printer_data WHERE printer_id=? AND key_folded=?");
      n.Bind(1, h->printer_id).Bind(2, key);
      while (n.Step()) maxName = std::max<DWORD>(maxName, static_cast<DWORD>((n.Text(0).size() + 1) * 2));
      *pcbValueName = maxName;
      *pcbData = static_cast<DWORD>(s.Int(1));
      return ERROR_SUCCESS;
    }
    // The index is a position in id order, counted from 0 until ERROR_NO_MORE_ITEMS. Each call is
    // a transaction of its own, so deleting a value while enumerating moves the later ones down,
    // and a caller that goes on counting up skips one.
    Stmt s(t,
           "SELECT name, type, data FROM printer_data WHERE printer_id=? AND key_folded=? ORDER BY id"
           " LIMIT 1 OFFSET ?");
    s.Bind(1, h->printer_id).Bind(2, key).Bind(3, static_cast<int64_t>(dwIndex));
    if (!s.Step()) return ERROR_NO_MORE_ITEMS;
    const std::u16string name = s.Text(0);
    const DWORD type = static_cast<DWORD>(s.Int(1));
    const std::vector<uint8_t> data = s.Blob(2);
    const DWORD nameBytes = static_cast<DWORD>((name.size() + 1) * 2);
    *pcbValueName = nameBytes;
    *pcbData = static_cast<DWORD>(data.size());
    // Both sizes are reported first, and nothing is copied unless name and data both fit.
    if (cbValueName < nameBytes || cbData < data.size() || !pValueName || (!pData && !data.empty()))
      return ERROR_MORE_DATA;
    // CopyOut is given the room in characters, hence half the byte count.
    CopyOut(name, pValueName, cbValueName / 2);
    if (pType) *pType = type;
    if (!data.empty()) std::memcpy(pData, data.data(), data.size());
    return ERROR_SUCCESS;
  });
}

// ---- port data ----

BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE, DWORD, PBYTE pOutputData, DWORD cbOutputData,
                     PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  // The input buffer and its size are not used. Bad arguments and handles make the call itself
  // fail; the outcome of the data request goes to *pdwStatus while the call returns TRUE, so
  // callers must look at both.
  return GuardBool([&]() -> BOOL {
    auto h = HandleOf(hXcv);
    if (h->kind != HandleKind::Xcv) Fail(ERROR_INVALID_HANDLE);
    if (!pszDataName || !pcbOutputNeeded || !pdwStatus) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Read);
    Stmt s(t, kSqlPortRow);
    s.Bind(1, Fold(h->port));
    // The port was there when the handle was opened but may have been removed since.
    if (!s.Step()) Fail(ERROR_INVALID_HANDLE);
    const std::u16string what = Fold(pszDataName);
    std::u16string text;
    if (what == u"IPADDRESS")
      text = s.Text(0);
    else if (what == u"DEVICEID")
      text = s.Text(1);
    // An unknown data name and a port with no text for a known one are answered alike, as not
    // supported.
    if (text.empty()) {
      *pcbOutputNeeded = 0;
      *pdwStatus = ERROR_NOT_SUPPORTED;
      return TRUE;
    }
    // Counts bytes with the NUL: a text of 8 characters needs 18. The copy below relies on c_str()
    // to supply that NUL.
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * 2);
    *pcbOutputNeeded = needed;
    if (!pOutputData || cbOutputData < needed) {
      *pdwStatus = ERROR_INSUFFICIENT_BUFFER;
      return TRUE;
    }
    std::memcpy(pOutputData, text.c_str(), needed);
    *pdwStatus = ERROR_SUCCESS;
    return TRUE;
  });
}

// ---- DEVMODE ----

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPCWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  // Without a printer handle the device name is opened for the length of this call. own remembers
  // that, so a handle of the caller's is never closed here.
  HANDLE own = nullptr;
  if (!hPrinter) {
    if (!OpenPrinterW(pDeviceName, &own, nullptr)) return -1;
    hPrinter = own;
  }
  // Stays -1, the error answer, if the body below fails before it sets a result.
  LONG result = -1;
  GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::vector<uint8_t> dm;
    {
      // The block ends the read transaction before the hook runs, so the store isn't kept in use
      // for as long as the hook takes.
      Txn t(Txn::Read);
      dm = EffectiveDevmode(t, *SharedPrinter(t, h->printer_id));
    }
    PlatformDocumentPropertiesHook hook;
    {
      // Only the copy is made under the lock. A hook that opens or closes a printer takes
      // g_handles_lock itself and would deadlock if it were still held.
      std::lock_guard<std::mutex> lock(g_handles_lock);
      hook = g_dp_hook;
    }
    if (hook) {
      // With a hook set, the whole request is its business, size queries and merging included. The
      // DEVMODE passed last lives in this function, so the hook must copy what it wants to keep.
      result = hook(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode,
                    reinterpret_cast<const DEVMODEW*>(dm.data()));
      return TRUE;
    }
    // The answer is the full length with the driver's private bytes, and it is what the caller has
    // to allocate: the copy below writes that many bytes and has no length to test against.
    if (fMode == 0 || !pDevModeOutput) {
      result = static_cast<LONG>(dm.size());
      return TRUE;
    }
    // Changes just the local copy; nothing is written to the store. To keep the result a caller
    // passes it to SetPrinterW at level 8 or 9.
    if ((fMode & DM_IN_BUFFER) && pDevModeInput) MergeDevmode(dm, pDevModeInput);
    // Without a UI host there is no dialog: DM_IN_PROMPT answers as if the user pressed OK.
    if (fMode & DM_OUT_BUFFER) std::memcpy(pDevModeOutput, dm.data(), dm.size());
    result = 1;  // IDOK
    return TRUE;
  });
  // Runs whether the body succeeded or not, so the handle opened above isn't left in the table.
  if (own) ClosePrinter(own);
  return result;
}
