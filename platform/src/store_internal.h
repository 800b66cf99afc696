// Internals of the system store shared by the registry, identity and spooler sources.
//
// Every store operation runs inside a Txn: it holds the process's store lock, opens the cached connection
// when needed, and wraps its statements in one SQLite transaction (IMMEDIATE for writes, so a write never
// waits half-done for another process). Failures inside are thrown as StoreFailure and turned into a
// Win32 error code at the exported function; nothing is thrown across an export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/store_control.h"
#include "platform/strings.h"
#include "platform/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::store {

// A failure with the Win32 error code the caller should see.
struct StoreFailure {
  DWORD code;
};
[[noreturn]] inline void Fail(DWORD code) { throw StoreFailure{code}; }

// UTF-16 <-> UTF-8 (unpaired surrogates become U+FFFD).
inline std::string ToUtf8(std::u16string_view s) { return WideToUtf8(s); }
inline std::u16string FromUtf8(std::string_view s) { return Utf8ToWide(s); }
// A caller's string (NULL is empty).
std::u16string Str(LPCWSTR s);
// Upper-case form used to compare names without regard to case (ASCII, Latin-1, Greek, Cyrillic).
std::u16string Fold(std::u16string_view s);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
// Copies text with its terminator into a caller's buffer of cch characters; false when it does not fit.
bool CopyOut(std::u16string_view s, LPWSTR dst, DWORD cch);
// Splits a registry key path "a\b\c" into its components. A leading "\" is refused (ERROR_BAD_PATHNAME), a
// component over 255 characters too (ERROR_INVALID_PARAMETER); empty components (a trailing "\") are skipped.
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

// The hash of the caches' text keys. A table with it always finds a key by its hash: with the standard hashes of
// strings, a table of up to 20 keys is searched by comparing every key in turn instead (long keys compared
// character by character).
struct KeyHash {
  using is_transparent = void;  // with std::equal_to<>, a table is searched by a view of its key type too
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};

class Txn {
 public:
  enum Mode { Read, Write };
  explicit Txn(Mode mode);
  ~Txn();
  Txn(const Txn&) = delete;
  Txn& operator=(const Txn&) = delete;
  void Commit();
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  bool open_ = false;
};

// The rows of one answer kept by the read cache (store.cpp).
struct CachedAnswer;

class Stmt {
 public:
  // Who keeps a read's answer for later transactions of the same store state. The read cache, by default: it
  // copies the rows as they are read. Or the caller alone, which keeps what it derives from them for the state
  // they were read in (ReadStateNumberFor) and asks again only in another: a copy of the rows in the cache as
  // well would never be read and would cost about as much as the read (the rows are then read from SQLite).
  enum Keeping { KeptByCache, KeptByCaller };
  Stmt(Txn& t, const char* sql, Keeping keeping = KeptByCache);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, std::u16string_view text);  // stored as UTF-8 TEXT
  Stmt& BindBlob(int i, const void* p, size_t n);
  Stmt& BindNull(int i);
  bool Step();  // true: a row is ready
  void Run();   // steps to the end
  void Reset();
  int64_t Int(int col);
  std::u16string Text(int col);
  std::vector<uint8_t> Blob(int col);
  bool IsNull(int col);

 private:
  void BindKey(int i, char type, const void* p, size_t n);
  void BindPending();
  bool StepReal();
  sqlite3_stmt* st_ = nullptr;
  sqlite3* db_ = nullptr;
  const struct TableUse* use_ = nullptr;  // what its text names (null: not known)
  bool* busy_ = nullptr;  // the in-use mark of its entry in the connection's statement cache (none: not cached)
  // A read whose answer may come from the read cache: key_ is the statement's text address and bindings (empty:
  // it may not); answer_ the rows served, row_ the current one. Its bindings wait in key_ (pending_) until
  // SQLite runs the statement: an answer from the cache never binds, steps or resets it.
  std::string key_;
  std::shared_ptr<const CachedAnswer> answer_;
  size_t row_ = 0;
  bool stepped_ = false;
  bool pending_ = false;  // key_ holds bindings SQLite has not been given
  bool touched_ = false;  // SQLite's statement was bound or stepped: it goes back reset and cleared
};

// The reads every print makes name their result columns as expressions ("+name", the column's value
// unchanged) rather than as bare columns: for a bare column SQLite copies five texts at every prepare (its
// name, declared type, database, table and origin), which nothing here asks for (columns are read by place
// and storage class); an expression costs one copy of its name.
//
// Statements asked from several places share one text (one object, so one prepared statement and one key
// of the read cache): a meta value by key; a user's name, admin mark and group mark by SID; a port's address
// and device id by folded name (a row at all: the port exists); a printer's job count; a job's row.
inline constexpr char kSqlMetaValue[] = "SELECT value FROM meta WHERE key=?";
inline constexpr char kSqlUserRow[] = "SELECT +name, +admin, +is_group FROM users WHERE sid=?";
inline constexpr char kSqlPortRow[] = "SELECT +host_address, +device_id FROM ports WHERE folded=?";
// A printer's jobs counted, and whether any job of the store is still spooling (8: JOB_STATUS_SPOOLING; NULL
// with no jobs): the printer's record asks the first, a process opening the store the second (bound to no
// printer), one statement for both.
// A job's status bit above the DWORD the API shows: the job was ended by a process that still holds it
// (spooler_jobs.cpp).
inline constexpr int64_t kJobHeld = int64_t{1} << 32;
// A printer's job count, and whether any job of the store is spooling or held (8 | kJobHeld).
inline constexpr char kSqlJobCount[] =
    "SELECT count(*) FILTER (WHERE printer_id=?), max(status & 4294967304) FROM jobs";
// A job's row by id (a row at all: the job exists).
inline constexpr char kSqlJobRow[] =
    "SELECT +printer_id, +document, +datatype, +user_sid, +user_name, +machine, +status, +priority, +total_pages,"
    " +pages_printed, +size, +submitted, +devmode FROM jobs WHERE id=?";

// The calling thread's batch (PlatformStoreBeginBatch): an outer write transaction that the thread's
// later transactions join until EndBatch commits or drops it.
void BeginBatch();
void EndBatch(bool commit);

// Gives SQLite the store's allocator (store_memory.cpp); said before SQLite starts, refused harmlessly after.
void InstallStoreMemory();

int64_t LastInsertId(Txn& t);
// Tells this process's connections apart: another number once the store was closed or another store opened.
uint64_t ConnectionNumber(Txn& t);
// The state of the store a read transaction answers from, as a number of this process (0: the transaction
// reads no known state: it writes, or another process committed since it began). What the caller derived from
// the store's answers in a transaction of a number holds in every later transaction of the same number, and
// the number of a state never comes back once another was seen. The caller holds the store lock (its Txn), under
// which it may keep such derived answers.
uint64_t ReadStateNumber(Txn& t);
// The same for what the caller derives from the answers of the given statements only (fixed texts, each named
// by the same object it is run with): the number stays over this process's commits that left those answers as
// they were (see the read cache's carrying in store.cpp), so what was derived from them is kept too.
uint64_t ReadStateNumberFor(Txn& t, std::initializer_list<const char*> texts);
// Called with the outermost write transaction t just committed (its object still held): the number
// ReadStateNumberFor(texts) answers in later read transactions while the store stays as the commit left it,
// apart from this process's commits that leave those texts' answers. What the caller wrote with the commit
// may be taken as those texts' answers in transactions of that number. 0 when it cannot be told (another
// process committed since, or the commit's state is not the read cache's).
uint64_t CommittedStateNumberFor(Txn& t, std::initializer_list<const char*> texts);
// The same number for an outermost write transaction that began from the state the read cache is of and has
// written nothing yet: what is taken as the texts' answers in transactions of that number holds in it too. 0
// otherwise.
uint64_t WriteStateNumberFor(Txn& t, std::initializer_list<const char*> texts);
int Changes(Txn& t);

// Folder holding the store file (spool files and default folders live beside it).
std::filesystem::path StoreDir();
// The folder of the store's spool files (StoreDir()'s "spool"), without a trailing separator.
std::string SpoolDir();
std::filesystem::path StorePath();

// Identity ---------------------------------------------------------------------------------------------------

constexpr const char16_t* kEveryoneSid = u"S-1-1-0";
// SID of the process user (the store's default user unless this process chose another).
std::u16string ProcessUserSid(Txn& t);
// The calling thread's impersonated SID, if any.
std::optional<std::u16string> ThreadUserSid();
void SetThreadUserSid(std::optional<std::u16string> sid);
// The thread's impersonated SID, else the process user's.
std::u16string EffectiveSid(Txn& t);
// A user's SID from a name or SID text; empty when unknown.
std::u16string FindUserSid(Txn& t, std::u16string_view user);
bool IsMachineAdmin(Txn& t, std::u16string_view sid);
// Row id of HKEY_USERS\<sid>, created when missing.
int64_t UserHive(Txn& t, std::u16string_view sid);
// Creates a user in an open write transaction (sid empty: a new SID of this machine). Returns the SID.
std::u16string AddUser(Txn& t, std::u16string_view name, std::u16string_view sid, bool admin);

// Binary SID <-> text.
bool SidToText(const void* sid, std::u16string* out);
bool TextToSid(std::u16string_view text, std::vector<uint8_t>* out);

// Registry: the key id behind a predefined root or an open (not transacted) key handle, with the handle's
// access (throws ERROR_INVALID_HANDLE, ERROR_KEY_DELETED).
int64_t ResolveKeyId(Txn& t, HKEY h, REGSAM* access);
// Keys bound to a registry transaction (registry_transacted.cpp): the registry's value calls hand them over.
bool IsTransactedKey(HKEY h);
bool CloseTransactedKey(HKEY h);
LONG TransactedSetValue(HKEY h, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
LONG TransactedDeleteValue(HKEY h, LPCWSTR name);
LONG TransactedQueryValue(HKEY h, const std::u16string& name, DWORD* type, std::vector<uint8_t>* data);
void ResetTransactedKeys();
// Counts a committed write transaction of this process; ends the process when the switch set by
// PlatformStoreEndProcessAfterWrites (or TN47_STORE_END_AFTER_WRITES) says this was the last.
void NoteCommittedWrite();
// Whether PlatformSetDiskFull (or TN47_DISK_FULL) made this part's writes fail as on a full disk.
bool DiskFull(DWORD part);

// Registry roots' key ids.
constexpr int64_t kHklmId = 1;
constexpr int64_t kHkuId = 2;
constexpr int64_t kHkcrId = 3;
uint64_t FileTimeNow();

// Spooler pieces the store control needs.
std::string SpoolFilePath(DWORD jobId);
// Marks the jobs a process's end left in the spooling state as failed and removes their files (on opening).
void RecoverAbandonedJobs();
std::u16string DriverDirectory();
void SetDriverDirectory(std::optional<std::u16string> dir);
// Resets per-process state of the spooler and identity (called by PlatformStoreReset).
void ResetProcessState();

}  // namespace platform::store
