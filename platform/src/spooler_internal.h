// Internals shared by the spooler sources: printer handles, output-buffer layout, rights.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/spooler.h"
#include "store_internal.h"

namespace platform::store {

enum class HandleKind { Server, Printer, Xcv };

// The spool file of a job being written. Bytes are appended through a buffer (a large block goes to the file in
// one write), so WritePrinter costs a copy, not a system call or a store write. The buffer grows with the job up
// to its full size, so a job of a few KB takes a few KB of memory, not the full buffer. While the file is open
// it holds an exclusive lock on it: a job in the spooling state whose file nobody locks was cut short by its
// process's end. The buffer reaches the file at Flush and when the file is closed.
class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  // Creates (or empties) the file and locks it; false when it cannot.
  bool Open(const std::string& spoolDir, const std::string& path);  // path: a file in spoolDir
  // False when the file cannot take the bytes (the failure stays: every later call is false too).
  bool Append(const void* p, size_t n);
  bool Flush();
  // The file was removed (the job was deleted, by this process or another).
  bool Removed() const;
  // Removed() at a page boundary, asked of the file only when a job of the store was deleted since the last
  // look (the store's shared count of deletions moved), so that a page costs no system call.
  bool RemovedSinceLastLook();
  uint64_t size() const { return size_; }

 private:
  bool WriteAll(const char* p, size_t n);
  const uint64_t* deletions_ = nullptr;  // the store's shared count (mapped once per process); null: look every time
  uint64_t deletionsSeen_ = 0;
  bool removed_ = false;  // a look found the file removed
  int fd_ = -1;
  bool failed_ = false;
  uint64_t size_ = 0;
  void Grow(size_t needed);
  std::unique_ptr<char[]> buf_;  // kept uninitialised: only the used part is ever read
  size_t capacity_ = 0;          // buf_'s size
  size_t used_ = 0;
};

// A printer handle of this process. access is what was granted at open time.
struct PrinterHandle {
  HandleKind kind = HandleKind::Printer;
  int64_t printer_id = 0;
  std::u16string port;  // Xcv handles
  DWORD access = 0;
  std::u16string datatype;  // from PRINTER_DEFAULTSW: the default of StartDocPrinterW on this handle
  std::mutex lock;          // guards the open job below
  DWORD job = 0;
  std::unique_ptr<SpoolFile> spool;
  DWORD pages = 0;                                  // pages started in the open job
  uint64_t deletions_seen = 0;                      // JobDeletions() when the job was last checked
  std::chrono::steady_clock::time_point published;  // when size and pages last went to the store
};

// The handle's object, or a failure with ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterHandle> HandleOf(HANDLE h);
std::shared_ptr<PrinterHandle> PrinterHandleOf(HANDLE h);  // printer handles only
void NeedPrinterAccess(const PrinterHandle& h, DWORD bits);

// Rights of a user on a printer: its own row, Everyone's row, and both rights for machine administrators.
DWORD UserRights(Txn& t, int64_t printerId, std::u16string_view sid);

struct PrinterRow {
  int64_t id = 0;
  std::u16string name, share, port, driver, comment, location, sep_file, print_processor, datatype, parameters,
      object_guid;
  DWORD attributes = 0, priority = 0, default_priority = 0, start_time = 0, until_time = 0, status = 0, ds_action = 0;
  std::optional<std::vector<uint8_t>> devmode;
};
PrinterRow LoadPrinter(Txn& t, int64_t id);  // ERROR_INVALID_HANDLE when it was deleted
// A printer's row by id (the one text ReadPrinter runs, so that what is derived from it can name it).
inline constexpr char kSqlPrinterRow[] =
    "SELECT +name, +share_name, +port, +driver, +comment, +location, +sep_file, +print_processor, +datatype,"
    " +parameters, +object_guid, +attributes, +priority, +default_priority, +start_time, +until_time, +status,"
    " +ds_action, +devmode FROM printers WHERE id=?";
// The same row, shared with later readers of the same store state (see ReadStateNumber).
std::shared_ptr<const PrinterRow> SharedPrinter(Txn& t, int64_t id);
// The row as the store has it now, never a kept one.
PrinterRow ReadPrinter(Txn& t, int64_t id);
std::optional<std::vector<uint8_t>> UserDevmode(Txn& t, int64_t printerId, std::u16string_view sid);
std::u16string ComputerName(Txn& t);
std::u16string UserName(Txn& t, std::u16string_view sid);

// A caller's DEVMODE as bytes (public part plus private part); ERROR_INVALID_PARAMETER when its sizes are absurd.
std::vector<uint8_t> DevmodeBytes(const DEVMODEW* dm);

// Builds the answer of a Get/Enum call: fixed records first, then the texts and blobs they point to.
class Layout {
 public:
  explicit Layout(size_t recordBytes) : img_(recordBytes, 0) {}
  template <class T>
  void Put(size_t off, T v) {
    std::memcpy(img_.data() + off, &v, sizeof v);
  }
  void Text(size_t field, std::u16string_view s);
  void TextOrNull(size_t field, std::u16string_view s) {
    if (!s.empty()) Text(field, s);
  }
  void AnsiText(size_t field, std::string_view s);
  void Bytes(size_t field, const std::vector<uint8_t>& b);
  DWORD size() const { return static_cast<DWORD>(img_.size()); }
  // Writes into buf when it is large enough; sets *needed. FALSE with ERROR_INSUFFICIENT_BUFFER otherwise
  // (no exception: asking for the size first is how every caller begins).
  BOOL Reply(LPBYTE buf, DWORD cb, LPDWORD needed) const;

 private:
  void Align(size_t a) {
    while (img_.size() % a) img_.push_back(0);
  }
  std::vector<uint8_t> img_;
  std::vector<std::pair<size_t, size_t>> fix_;  // pointer field offset -> target offset
};

// Runs an export body; a StoreFailure becomes the last error and FALSE.
template <class F>
BOOL GuardBool(F&& f) {
  try {
    return f();
  } catch (const StoreFailure& e) {
    SetLastError(e.code);
    return FALSE;
  }
}
template <class F>
DWORD GuardCode(F&& f) {
  try {
    return f();
  } catch (const StoreFailure& e) {
    return e.code;
  }
}

constexpr const char16_t* kDefaultEnvironment = u"Windows x64";
// Folder name of an environment ("x64", "W32X86", "WIN40"); ERROR_INVALID_ENVIRONMENT for others.
std::u16string EnvironmentFolder(LPCWSTR env);
// A Linux path in the layer's Windows form: every "/" becomes "\".
std::u16string WindowsForm(const std::filesystem::path& p);

// Job rows (spooler_jobs.cpp).
void DeleteJob(Txn& t, int64_t jobId);
// Ends the handle's open job (see spooler_jobs.cpp); present: the caller has just found its spool file still
// there, so it is not looked at again.
void EndOpenJob(PrinterHandle& h, bool present = false, bool hold = false);
// Lets go the jobs the handle ended and this process still holds: they stay queued (the handle is being closed).
void LetHeldJobsOfHandleGo(const PrinterHandle& h);
// Jobs this process has deleted so far (a writer re-checks its job only when this moved).
uint64_t JobDeletions();
// Whether the store holds a row for the job (of any printer).
bool JobExists(Txn& t, int64_t jobId);

}  // namespace platform::store
