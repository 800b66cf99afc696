// The system store: one SQLite database holding the registry, the users, and the spooler's state.
//
// Where: $TN47_SYSTEM_DB, else ./.tn47/system.db; the file and its folder are created on demand (the folders
// it makes 0700, the file 0600; its -wal and -shm files take the file's mode). Spool files
// go to spool/ beside it. Each process keeps one cached connection (re-opened after PlatformStoreReset, when
// TN47_SYSTEM_DB names another file, or in a forked child). The database runs in WAL mode with a busy time-out, so two
// processes can read and write it at once; every write is one IMMEDIATE transaction, so a reader sees a value whole or
// not at all; a batch (PlatformStoreBeginBatch) makes many calls of one thread one such transaction. All SQL text is
// fixed; names and values from callers are bound parameters only.
//
// Schema (version 1). Text is UTF-8; "folded" columns hold the upper-case form used for case-insensitive names.
//   meta(key PRIMARY KEY, value)             schema version, machine SID prefix, next RID, default user's SID,
//                                            computer name
//   users(sid PRIMARY KEY, name, folded UNIQUE, admin, is_group)
//   reg_keys(id PRIMARY KEY, parent, name, folded, class, written; UNIQUE(parent, folded))
//                                            ids 1, 2, 3 are HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CLASSES_ROOT
//                                            (parent 0); HKEY_USERS\<SID> is a user's hive (HKEY_CURRENT_USER
//                                            of a process whose user that is)
//   reg_values(id PRIMARY KEY, key_id, name, folded, type, data BLOB; UNIQUE(key_id, folded))
//                                            id gives the enumeration order (order of first write)
//   ports(name, folded UNIQUE, host_address, device_id)
//   drivers(name, folded, environment, version, driver_path, data_file, config_file, help_file,
//           dependent_files BLOB (UTF-16 double-NUL list), monitor_name, default_datatype;
//           UNIQUE(folded, environment))
//   print_processors(name, folded, environment, path; UNIQUE(folded, environment))
//   printers(id PRIMARY KEY, name, folded UNIQUE, share_name, port, driver, comment, location, sep_file,
//            print_processor, datatype, parameters, attributes, priority, default_priority, start_time,
//            until_time, status, devmode BLOB (global default, NULL when none), object_guid, ds_action)
//   printer_rights(printer_id, sid, rights; PRIMARY KEY(printer_id, sid))   PRINTER_ACCESS_USE/ADMINISTER bits
//   user_devmodes(printer_id, sid, devmode BLOB; PRIMARY KEY(printer_id, sid))   per-user default (level 9)
//   printer_data(id PRIMARY KEY, printer_id, key_name, key_folded, name, folded, type, data BLOB;
//                UNIQUE(printer_id, key_folded, folded))
//   forms(id PRIMARY KEY, name, folded UNIQUE, flags, cx, cy, left, top, right, bottom)
//                                            id gives the enumeration order; built-in forms come first
//   jobs(id PRIMARY KEY AUTOINCREMENT, printer_id, document, datatype, output_file, user_sid, user_name,
//        machine, status, priority, total_pages, pages_printed, size, submitted (ms since 1970, UTC),
//        devmode BLOB)                       a job's bytes are in spool/<id>.SPL
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

#include "platform/printtypes.h"
#include "platform/registry.h"
#include "store_internal.h"

namespace platform::store {

void ResetRegistryHandles();
void ResetSpoolerHandles();
void ResetIdentity();

// What a statement's text names of the store (see the statement cache below).
struct TableUse {
  std::string_view sql;                       // the statement's text (its cache entry's copy)
  uint32_t tables = 0;                        // bits of kSchema's tables named; all bits when none is known
  bool whole_rows = true;                     // a write that adds or removes rows (anything but a parsed UPDATE)
  bool all_columns = false;                   // a read that names every column ("*")
  std::vector<std::string_view> set_columns;  // an UPDATE's columns
};
TableUse UseOf(std::string_view sql);

namespace {

std::recursive_mutex g_lock;
sqlite3* g_db = nullptr;
// Counts the forks this process is the child of (a handler of every fork bumps it in the child): a connection
// belongs to the process of the count it was opened at. Asking the process id instead costs a system call per
// transaction.
std::atomic<unsigned> g_fork_count{0};
unsigned g_db_fork_count = 0;
bool OwnConnection() { return g_db_fork_count == g_fork_count.load(std::memory_order_relaxed); }
std::filesystem::path g_path;
// The spool folder beside it (g_path's folder's "spool"), made when g_path is: a job's file is named at its start,
// by the host that copies it and at its deletion, and each naming split and joined the paths again.
std::string g_spool_dir;
std::string g_chosen;   // the path as TN47_SYSTEM_DB gave it when the connection was opened
uint64_t g_opened = 0;  // connections opened by this process
thread_local int t_depth = 0;
thread_local bool t_outer_write = false;  // mode of the outermost open transaction
thread_local Txn* t_batch = nullptr;      // the thread's open batch, the outermost transaction

// Prepared statements of the cached connection, one per SQL text (the texts are fixed literals, so the text's
// address finds its entry; the text itself is compared too). An entry in use by a live Stmt is not shared: a
// second Stmt of the same text at the same time prepares its own.
//
// Each entry also knows what of the store its text names (TableUse): the tables, and for an UPDATE the columns
// it sets; every word of the text, to tell whether a read names a column an update set.
struct CachedStatement {
  std::string sql;
  sqlite3_stmt* st = nullptr;
  bool busy = false;
  bool reads_only = false;  // the statement changes nothing: its answer may be kept by the read cache
  TableUse use;
};
std::unordered_map<const char*, CachedStatement> g_statements;

// Finalizes the cached statements of the connection about to close; a forked child only forgets its
// parent's (they belong to the parent's connection).
void DropStatements(bool finalize) {
  if (finalize)
    for (auto& [sql, c] : g_statements) sqlite3_finalize(c.st);
  g_statements.clear();
}

// ---- the read cache ----
//
// Most of what a process asks the store is asked again unchanged (a printer's row, its driver, a registry key
// and value), and each answer cost a read transaction: a lock and an unlock of the shared log index (two system
// calls) besides the statement. The read cache keeps the rows of read-only statements of read transactions,
// keyed by the statement and its bindings, for one state of the store.
//
// The state is told by the header of SQLite's write-ahead log index (the -shm file, laid out by SQLite's
// documented WAL-index format): every commit of any connection of any process rewrites it (its change counter,
// frame count, salts and checksums), a checkpoint leaves it as it is. This process reads the header through the
// connection's own mapping of the file as SQLite's own readers do, without a lock: the first copy, then the
// second, equal only when no writer was half-way. The mapping is there while this process's connection is open:
// SQLite then holds the index's shared "in use" lock, and a first opener truncates the file only when nobody
// holds it.
//
// A read transaction begins in SQLite only when one of its statements is not answered from the cache. An answer
// read from SQLite is kept only when the header, read again once the statement has run, is still the one read
// when the transaction started: no commit came between, so the snapshot SQLite read is that state. When one did
// come, the rest of the transaction neither uses nor fills the cache (answers given before it came are those of
// the state the transaction started in, as if it had read them a moment earlier).
struct CachedValue {
  int type = SQLITE_NULL;
  uint32_t size = 0;   // of its bytes: TEXT and BLOB, or FLOAT as SQLite writes it
  size_t offset = 0;   // where its bytes are in the answer's bytes
  int64_t number = 0;  // INTEGER, or FLOAT as SQLite converts it to an integer
};

}  // namespace

struct CachedAnswer {
  const TableUse* use = nullptr;  // of the statement that gave it (its entry lives as long as the answers)
  int columns = 0;
  std::vector<CachedValue> cells;  // row by row
  std::string text;                // the cells' bytes, one after the other (one block for the whole answer)
  size_t rows = 0;
  size_t bytes = 0;
};

namespace {

constexpr size_t kHeaderBytes = 48;             // one copy of the WAL-index header
constexpr uint32_t kWalIndexVersion = 3007000;  // its first word in every SQLite since WAL came
constexpr size_t kMaxAnswerRows = 256;
constexpr size_t kMaxAnswerBytes = 32 * 1024;
constexpr size_t kMaxCacheBytes = 1024 * 1024;
constexpr int kCheckpointFrames = 64;
constexpr int kBusyTimeoutMs = 10000;  // how long a statement waits for another process's lock

struct StoreState {
  unsigned char header[kHeaderBytes];
};

// The log index's first region as the connection's own file mapped it (SQLite maps the -shm file in 32 KB
// regions and keeps them mapped while the connection is open); null when there is none.
const unsigned char* g_index = nullptr;
bool g_cache_state_known = false;
StoreState g_cache_state;  // the state the cached answers belong to
std::unordered_map<std::string, std::shared_ptr<const CachedAnswer>, KeyHash> g_answers;
size_t g_answer_bytes = 0;

thread_local bool t_read_pending = false;  // the outermost transaction reads and has not begun in SQLite yet
thread_local bool t_read_cached = false;   // this read transaction uses the cache (state t_read_state)
thread_local StoreState t_read_state;

// Numbers the states the cache has answered for (ReadStateNumber): a new one whenever the answers are dropped
// or carried over a commit of this process. g_drop_number is the number given at the last drop.
uint64_t g_state_number = 1;
uint64_t g_drop_number = 1;

// Statement texts callers derive answers from (ReadStateNumberFor), with the number of the last carried commit
// that took their answers (0: none since they were named).
struct DerivedUse {
  TableUse use;
  uint64_t taken = 0;
};
std::unordered_map<const char*, DerivedUse> g_derived;

void DropAnswers() {
  g_answers.clear();
  g_answer_bytes = 0;
  g_cache_state_known = false;
  g_drop_number = ++g_state_number;
}

// Forgets the index's mapping (SQLite unmaps it when the connection closes; a forked child leaves its
// parent's alone).
void UnmapIndex() {
  g_index = nullptr;
  DropAnswers();
}

// Finds the log index of the connection just opened, through the file's own methods (the documented VFS
// interface: the region SQLite mapped for its readers is handed back as it is, with no system call). Another
// mapping of the -shm file would cost an open, a stat, a map and a page fault per process, and a descriptor of
// its own that must not be closed before the connection (closing any descriptor of a file drops this
// process's locks on it). Without the mapping (any failure) nothing is cached.
void MapIndex(sqlite3* db) {
  constexpr int kWalIndexRegion = 32 * 1024;  // the size SQLite maps the index in
  sqlite3_file* file = nullptr;
  if (g_index || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  void volatile* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &region) == SQLITE_OK && region)
    g_index = static_cast<const unsigned char*>(const_cast<void*>(region));
}

// The log index's regions made present and writable as SQLite maps them. Every page of a region is written by
// this process in a print: the first opener builds the index again from the log and copies each region whole
// into the shared file, and a writer clears a region's hash table before its first frame there. Each first
// touch of a page of the shared mapping is a page fault of its own (a page read first and written later takes
// two); one call makes the region's pages present and writable instead. The connection's file keeps SQLite's
// own methods but for xShmMap, which calls SQLite's and then asks the kernel for the pages (refused harmlessly
// by a kernel without MADV_POPULATE_WRITE, or for a mapping that is not writable).
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
sqlite3_io_methods g_file_methods;                     // SQLite's methods of the store file with xShmMap replaced
const sqlite3_io_methods* g_sqlite_methods = nullptr;  // SQLite's own, whose copy that is
constexpr size_t kMaxPresentRegions = 4;
volatile void* g_present[kMaxPresentRegions] = {};  // regions of the open connection already made present

int MapPresentRegion(sqlite3_file* file, int region, int size, int extend, void volatile** pp) {
  const int rc = g_sqlite_methods->xShmMap(file, region, size, extend, pp);
  if (rc != SQLITE_OK || !*pp || size <= 0) return rc;
  for (volatile void*& seen : g_present) {
    if (seen == *pp) return rc;  // asked again for a region it has mapped (as MapIndex does)
    if (!seen) {
      seen = *pp;
      ::madvise(const_cast<void*>(*pp), static_cast<size_t>(size), MADV_POPULATE_WRITE);
      return rc;
    }
  }
  return rc;
}

// ---- the log read back in a few reads ----
//
// The first process to open the store after the others closed it rebuilds the log's index from the log: SQLite
// reads the log's header, then every frame (a 24-byte header and its page) one after the other from the first,
// one read per frame, until a frame fails its checksum. With a job's four or so frames and a copy into the store
// once the log holds 64, a print reads back 32 frames on average, up to 64: as many system calls.
//
// The store's connection opens its files through the default VFS under a name of its own, whose log files
// serve that sequence from a few larger reads: a read of a whole frame at the log's first frame reads the
// frames after it with it (64 KB of whole frames, up to the end of the file), and each following read of the
// next whole frame is answered from those bytes, reading the next 64 KB when they run out. This holds only while
// the connection holds the log's write lock, as SQLite does while it rebuilds the index: no other connection
// can then write the log, and the connection's own writes, the lock's release and the file's close all drop
// what was read ahead (and the file's size, which SQLite asks for as it begins and which the first read then
// takes instead of asking again). Any other read is SQLite's own. Every byte SQLite is given is the file's, as
// a read of its own at that moment would give.
constexpr int kLogWriteLock = 0;          // the write lock's place among the log index's locks (WAL_WRITE_LOCK)
constexpr sqlite3_int64 kLogHeader = 32;  // the log file's header; the first frame follows it
constexpr size_t kReadAheadBytes = 64 * 1024;

sqlite3_vfs g_vfs;  // the default VFS under the name below, its xOpen replaced
const sqlite3_vfs* g_base_vfs = nullptr;
constexpr const char* kVfsName = "tn47-store";
sqlite3_io_methods g_log_methods;  // SQLite's methods of a log file: reads, size, writes and close replaced
const sqlite3_io_methods* g_base_log_methods = nullptr;

// The log write lock of this process's connection is held (taken in the process of g_log_lock_fork).
bool g_log_locked = false;
unsigned g_log_lock_fork = 0;

struct LogReadAhead {
  const sqlite3_file* log = nullptr;    // the file the bytes are of; null when nothing is held
  const sqlite3_file* sized = nullptr;  // the file whose size SQLite asked for while the lock was held
  sqlite3_int64 size = 0;               // that size, or the file's size when the sequence began
  sqlite3_int64 from = 0;               // the file offset of bytes[0]
  size_t held = 0;                      // bytes read ahead
  sqlite3_int64 next = 0;               // where the next read of the sequence starts
  int frame = 0;                        // the sequence's read size: a whole frame
  std::unique_ptr<char[]> bytes;        // kReadAheadBytes, made at the first use
};
LogReadAhead g_ahead;

void DropReadAhead() {
  g_ahead.log = nullptr;
  g_ahead.held = 0;
}

// What is known of the file's bytes and size goes: it may change from here on.
void ForgetLog() {
  DropReadAhead();
  g_ahead.sized = nullptr;
}

bool HoldsLogWriteLock() { return g_log_locked && g_log_lock_fork == g_fork_count.load(std::memory_order_relaxed); }

int LockLogIndex(sqlite3_file* file, int offset, int n, int flags) {
  const int rc = g_sqlite_methods->xShmLock(file, offset, n, flags);
  if (offset <= kLogWriteLock && kLogWriteLock < offset + n) {
    if (flags & SQLITE_SHM_UNLOCK) {
      g_log_locked = false;
      ForgetLog();
    } else if (rc == SQLITE_OK && (flags & SQLITE_SHM_EXCLUSIVE)) {
      g_log_locked = true;
      g_log_lock_fork = g_fork_count.load(std::memory_order_relaxed);
    }
  }
  return rc;
}

// A whole frame: a page of 512 to 65536 bytes (a power of two) and its 24-byte header.
bool WholeFrame(int amount) {
  const int page = amount - 24;
  return page >= 512 && page <= 65536 && (page & (page - 1)) == 0;
}

// Reads the whole frames from `offset` on that fit in kReadAheadBytes (at least two, none past the size the
// file had when the sequence began) into g_ahead; false when they cannot be read so (the caller then reads
// alone).
bool ReadAhead(sqlite3_file* file, sqlite3_int64 offset, int frame) {
  const sqlite3_int64 size = g_ahead.size;
  DropReadAhead();
  const sqlite3_int64 frames =
      std::min<sqlite3_int64>(static_cast<sqlite3_int64>(kReadAheadBytes) / frame, (size - offset) / frame);
  if (frames < 2) return false;
  if (!g_ahead.bytes) g_ahead.bytes.reset(new (std::nothrow) char[kReadAheadBytes]);
  if (!g_ahead.bytes) return false;
  const int bytes = static_cast<int>(frames * frame);
  if (g_base_log_methods->xRead(file, g_ahead.bytes.get(), bytes, offset) != SQLITE_OK) return false;
  g_ahead.log = file;
  g_ahead.size = size;
  g_ahead.from = offset;
  g_ahead.held = static_cast<size_t>(bytes);
  g_ahead.frame = frame;
  return true;
}

int ReadLog(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (HoldsLogWriteLock() && WholeFrame(amount)) {
    const bool follows = g_ahead.log == file && offset == g_ahead.next && amount == g_ahead.frame;
    bool held = follows && offset + amount <= g_ahead.from + static_cast<sqlite3_int64>(g_ahead.held);
    if (!held && !follows && offset == kLogHeader) {  // a new sequence from the first frame
      // The size SQLite asked for as it began (the lock held since, and nothing written) is the file's.
      const bool sized = g_ahead.sized == file;
      DropReadAhead();
      held =
          (sized || g_base_log_methods->xFileSize(file, &g_ahead.size) == SQLITE_OK) && ReadAhead(file, offset, amount);
    } else if (!held && follows) {
      held = ReadAhead(file, offset, amount);
    }
    if (held) {
      std::memcpy(out, g_ahead.bytes.get() + (offset - g_ahead.from), static_cast<size_t>(amount));
      g_ahead.next = offset + amount;
      return SQLITE_OK;
    }
  }
  DropReadAhead();
  return g_base_log_methods->xRead(file, out, amount, offset);
}

int LogSize(sqlite3_file* file, sqlite3_int64* size) {
  const int rc = g_base_log_methods->xFileSize(file, size);
  if (rc == SQLITE_OK && HoldsLogWriteLock()) {
    g_ahead.sized = file;
    g_ahead.size = *size;
  }
  return rc;
}

int WriteLog(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  ForgetLog();
  if (DiskFull(kPlatformDiskFullStore)) return SQLITE_FULL;
  return g_base_log_methods->xWrite(file, data, amount, offset);
}

int TruncateLog(sqlite3_file* file, sqlite3_int64 size) {
  ForgetLog();
  return g_base_log_methods->xTruncate(file, size);
}

int CloseLog(sqlite3_file* file) {
  ForgetLog();
  return g_base_log_methods->xClose(file);
}

int OpenStoreFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  const int rc = g_base_vfs->xOpen(vfs, name, file, flags, out_flags);
  if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_WAL) || !file->pMethods) return rc;
  if (!g_base_log_methods) {
    g_base_log_methods = file->pMethods;
    g_log_methods = *file->pMethods;
    g_log_methods.xRead = ReadLog;
    g_log_methods.xFileSize = LogSize;
    g_log_methods.xWrite = WriteLog;
    g_log_methods.xTruncate = TruncateLog;
    g_log_methods.xClose = CloseLog;
  }
  if (file->pMethods == g_base_log_methods) file->pMethods = &g_log_methods;
  return rc;
}

// The default VFS under kVfsName with the log files above; null (SQLite's default then) when there is none.
const char* StoreVfs() {
  static const char* const name = []() -> const char* {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base || !base->xOpen) return nullptr;
    g_base_vfs = base;
    g_vfs = *base;
    g_vfs.pNext = nullptr;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = OpenStoreFile;
    return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK ? kVfsName : nullptr;
  }();
  return name;
}

// Gives the connection just opened (before it read anything) the store file's methods above.
void MapRegionsPresent(sqlite3* db) {
  for (volatile void*& seen : g_present) seen = nullptr;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  if (file->pMethods == &g_file_methods) return;
  if (g_sqlite_methods && g_sqlite_methods != file->pMethods) return;  // another VFS's file: left as it is
  if (!g_sqlite_methods) {
    g_sqlite_methods = file->pMethods;
    g_file_methods = *file->pMethods;
    g_file_methods.xShmMap = MapPresentRegion;
    g_file_methods.xShmLock = LockLogIndex;
  }
  file->pMethods = &g_file_methods;
}

// The store's present state; false when it cannot be told (no mapping, a writer half-way, an index not built).
// Read and compared eight bytes at a time (the mapping is page-aligned, both copies 8-byte aligned): the state is
// asked at every transaction and at the end of every statement a cached transaction runs.
constexpr size_t kHeaderWords = kHeaderBytes / 8;
static_assert(kHeaderBytes % 8 == 0);
bool ReadState(StoreState* out) {
  if (!g_index) return false;
  uint64_t first[kHeaderWords];
  const auto* words = reinterpret_cast<const uint64_t*>(g_index);
  for (size_t i = 0; i < kHeaderWords; ++i) first[i] = __atomic_load_n(words + i, __ATOMIC_RELAXED);
  std::atomic_thread_fence(std::memory_order_acquire);
  uint64_t differ = 0;
  for (size_t i = 0; i < kHeaderWords; ++i)
    differ |= first[i] ^ __atomic_load_n(words + kHeaderWords + i, __ATOMIC_RELAXED);
  if (differ) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(first);
  uint32_t version;
  std::memcpy(&version, bytes, sizeof version);
  if (version != kWalIndexVersion || bytes[12] == 0) return false;  // isInit
  std::memcpy(out->header, first, kHeaderBytes);
  return true;
}

bool SameState(const StoreState& a, const StoreState& b) {
  uint64_t x[kHeaderWords], y[kHeaderWords];
  std::memcpy(x, a.header, kHeaderBytes);
  std::memcpy(y, b.header, kHeaderBytes);
  uint64_t differ = 0;
  for (size_t i = 0; i < kHeaderWords; ++i) differ |= x[i] ^ y[i];
  return differ == 0;
}

// Called once a statement of a cached read transaction has run in SQLite: when a commit came since the
// transaction started, the transaction leaves the cache alone from here on.
bool StillAtReadState() {
  StoreState now;
  if (t_read_cached && ReadState(&now) && SameState(now, t_read_state)) return true;
  t_read_cached = false;
  return false;
}

size_t CostOf(const std::string& key, const CachedAnswer& answer) { return answer.bytes + key.size() + 64; }

void KeepAnswer(const std::string& key, std::shared_ptr<const CachedAnswer> answer) {
  if (!g_cache_state_known || !SameState(g_cache_state, t_read_state)) return;
  const size_t cost = CostOf(key, *answer);
  if (g_answer_bytes + cost > kMaxCacheBytes) {
    g_answers.clear();
    g_answer_bytes = 0;
  }
  if (g_answers.emplace(key, std::move(answer)).second) g_answer_bytes += cost;
}

// SQL identifiers of the fixed texts are ASCII: compared without the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
// Which bytes make up identifier words, as a table (every statement's text is read byte by byte).
struct WordChars {
  bool is[256] = {};
  constexpr WordChars() {
    for (int c = 0; c < 256; ++c)
      is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
};
constexpr WordChars kWordChars;
bool WordChar(char c) { return kWordChars.is[static_cast<unsigned char>(c)]; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Calls fn with each identifier word of a piece of SQL text, with its place.
template <typename Fn>
void ForEachWord(std::string_view sql, Fn&& fn) {
  for (size_t i = 0; i < sql.size();) {
    if (!WordChar(sql[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < sql.size() && WordChar(sql[j])) ++j;
    fn(sql.substr(i, j - i), i);
    i = j;
  }
}

// ---- answers carried over this process's own commits ----
//
// A commit of this process changes the state, and every answer would be read again. Those of statements that
// name nothing the commit wrote are still right in the new state when that state is the commit's alone:
//  - the write transaction began from the state the answers are of: the header, read once the transaction
//    holds the log's write lock (nobody else can commit then), is that state;
//  - nothing was committed after it: once the commit is done the log ends at the commit's last frame (SQLite
//    tells it through the commit hook) under the same salts (a log started again has new ones).
// Which answers a commit leaves: a statement that added or removed rows of a table takes every answer naming
// that table; an UPDATE takes those naming the table and one of the columns it set (or every column). The
// texts are fixed, so naming is read off the text, erring on the side of dropping.
thread_local bool t_carry = false;                    // the outermost write began from the cached state
thread_local StoreState t_carry_state;                // that state
thread_local std::vector<const TableUse*> t_written;  // what it ran that writes (null: not known)
uint32_t g_commit_frames = 0;          // the log's frames after the last commit of the connection, from the commit hook
bool g_log_copied = false;             // that commit copied the whole log into the store (LeaveLogStarted)
StoreState g_copied_state;             // the store's state just after that copy
thread_local uint32_t t_log_from = 0;  // the log's frames when the thread's outermost write began
uint64_t g_frames_written = 0;         // frames this process's commits added to the log (LeaveLogStarted)

constexpr uint32_t kAllTables = ~0u;

// A header's 32-bit field at a byte offset (the index is in the machine's byte order).
uint32_t HeaderWord(const StoreState& s, size_t offset) {
  uint32_t w;
  std::memcpy(&w, s.header + offset, sizeof w);
  return w;
}
constexpr size_t kMxFrameOffset = 16;  // the last valid frame of the log
constexpr size_t kSaltOffset = 32;     // two words, new whenever the log starts again

bool Names(const TableUse& read, std::string_view column) {
  bool named = false;
  ForEachWord(read.sql, [&](std::string_view w, size_t) { named = named || SameWord(w, column); });
  return named;
}

bool TakenBy(const TableUse& read, const std::vector<const TableUse*>& written) {
  for (const TableUse* w : written) {
    if (!w) return true;
    if (!(w->tables & read.tables)) continue;
    if (w->whole_rows || read.all_columns) return true;
    for (std::string_view c : w->set_columns)
      if (Names(read, c)) return true;
  }
  return false;
}

// After this thread's outermost write committed: keeps what the commit left when the new state is its alone.
void CarryAnswers(uint32_t frames) {
  if (!t_carry || !frames || !g_cache_state_known || !SameState(g_cache_state, t_carry_state)) return;
  StoreState now;
  if (!ReadState(&now) || HeaderWord(now, kMxFrameOffset) != frames ||
      std::memcmp(now.header + kSaltOffset, t_carry_state.header + kSaltOffset, 8) != 0)
    return;
  // Answers of one statement share its TableUse: each statement's fate is decided once.
  std::vector<std::pair<const TableUse*, bool>> decided;
  auto taken = [&](const TableUse* use) {
    if (!use) return true;
    for (const auto& [u, t] : decided)
      if (u == use) return t;
    const bool t = TakenBy(*use, t_written);
    decided.emplace_back(use, t);
    return t;
  };
  for (auto it = g_answers.begin(); it != g_answers.end();) {
    if (taken(it->second->use)) {
      g_answer_bytes -= CostOf(it->first, *it->second);
      it = g_answers.erase(it);
    } else {
      ++it;
    }
  }
  g_cache_state = now;
  ++g_state_number;                       // what callers derived is asked again (from the answers kept)...
  for (auto& [sql, derived] : g_derived)  // ...but for what they derived from statements the commit left alone
    if (TakenBy(derived.use, t_written)) derived.taken = g_state_number;
}

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS users(sid TEXT PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " admin INTEGER NOT NULL DEFAULT 0, is_group INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS reg_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, class TEXT NOT NULL DEFAULT '', written INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, folded))",
    "CREATE TABLE IF NOT EXISTS reg_values(id INTEGER PRIMARY KEY, key_id INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key_id, folded))",
    "CREATE TABLE IF NOT EXISTS ports(name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE, host_address TEXT,"
    " device_id TEXT)",
    "CREATE TABLE IF NOT EXISTS drivers(name TEXT NOT NULL, folded TEXT NOT NULL, environment TEXT NOT NULL,"
    " version INTEGER NOT NULL, driver_path TEXT NOT NULL, data_file TEXT NOT NULL, config_file TEXT NOT NULL,"
    " help_file TEXT NOT NULL, dependent_files BLOB, monitor_name TEXT NOT NULL, default_datatype TEXT NOT NULL,"
    " UNIQUE(folded, environment))",
    "CREATE TABLE IF NOT EXISTS print_processors(name TEXT NOT NULL, folded TEXT NOT NULL,"
    " environment TEXT NOT NULL, path TEXT NOT NULL, UNIQUE(folded, environment))",
    "CREATE TABLE IF NOT EXISTS printers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " share_name TEXT NOT NULL DEFAULT '', port TEXT NOT NULL, driver TEXT NOT NULL,"
    " comment TEXT NOT NULL DEFAULT '', location TEXT NOT NULL DEFAULT '', sep_file TEXT NOT NULL DEFAULT '',"
    " print_processor TEXT NOT NULL DEFAULT 'winprint', datatype TEXT NOT NULL DEFAULT 'RAW',"
    " parameters TEXT NOT NULL DEFAULT '', attributes INTEGER NOT NULL DEFAULT 0,"
    " priority INTEGER NOT NULL DEFAULT 1, default_priority INTEGER NOT NULL DEFAULT 0,"
    " start_time INTEGER NOT NULL DEFAULT 0, until_time INTEGER NOT NULL DEFAULT 0,"
    " status INTEGER NOT NULL DEFAULT 0, devmode BLOB, object_guid TEXT NOT NULL DEFAULT '',"
    " ds_action INTEGER NOT NULL DEFAULT 4)",
    "CREATE TABLE IF NOT EXISTS printer_rights(printer_id INTEGER NOT NULL, sid TEXT NOT NULL,"
    " rights INTEGER NOT NULL, PRIMARY KEY(printer_id, sid))",
    "CREATE TABLE IF NOT EXISTS user_devmodes(printer_id INTEGER NOT NULL, sid TEXT NOT NULL, devmode BLOB NOT NULL,"
    " PRIMARY KEY(printer_id, sid))",
    "CREATE TABLE IF NOT EXISTS printer_data(id INTEGER PRIMARY KEY, printer_id INTEGER NOT NULL,"
    " key_name TEXT NOT NULL, key_folded TEXT NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(printer_id, key_folded, folded))",
    "CREATE TABLE IF NOT EXISTS forms(id INTEGER PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " flags INTEGER NOT NULL, cx INTEGER NOT NULL, cy INTEGER NOT NULL, left_ INTEGER NOT NULL,"
    " top_ INTEGER NOT NULL, right_ INTEGER NOT NULL, bottom_ INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, printer_id INTEGER NOT NULL,"
    " document TEXT NOT NULL, datatype TEXT NOT NULL, output_file TEXT NOT NULL DEFAULT '',"
    " user_sid TEXT NOT NULL, user_name TEXT NOT NULL, machine TEXT NOT NULL, status INTEGER NOT NULL,"
    " priority INTEGER NOT NULL DEFAULT 1, total_pages INTEGER NOT NULL DEFAULT 0,"
    " pages_printed INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL DEFAULT 0, submitted INTEGER NOT NULL,"
    " devmode BLOB)",
    "CREATE TABLE IF NOT EXISTS devices(id INTEGER PRIMARY KEY, enumerator TEXT NOT NULL, instance TEXT NOT NULL,"
    " folded TEXT NOT NULL UNIQUE)",
};

// A character's place among 32, the same for both cases of a letter (a digit or '_' may share a letter's).
unsigned FirstSlot(char c) { return (static_cast<unsigned>(static_cast<unsigned char>(c)) | 0x20) & 31; }

// The bit of a table of the schema named by a word (its place in kSchema); 0 for any other word. Every word of
// every statement's text is asked: a word's length and first letter pick the few names it may be (most words,
// keywords and columns, none).
uint32_t TableBit(std::string_view word) {
  struct Names {
    std::vector<std::string_view> names;
    uint32_t by_length[32] = {};  // bits of the names of each length
    uint32_t by_first[32] = {};   // bits of the names by their first character's FirstSlot
  };
  static const Names table = [] {
    Names t;
    const std::string_view head = "CREATE TABLE IF NOT EXISTS ";
    for (const char* text : kSchema) {
      std::string_view name(text);
      name.remove_prefix(head.size());
      name = name.substr(0, name.find('('));
      if (name.size() < 32) t.by_length[name.size()] |= 1u << t.names.size();
      t.by_first[FirstSlot(name[0])] |= 1u << t.names.size();
      t.names.push_back(name);
    }
    return t;
  }();
  if (word.empty() || word.size() >= 32) return 0;
  for (uint32_t bits = table.by_length[word.size()] & table.by_first[FirstSlot(word[0])]; bits; bits &= bits - 1) {
    const int i = __builtin_ctz(bits);
    if (SameWord(table.names[static_cast<size_t>(i)], word)) return 1u << i;
  }
  return 0;
}

}  // namespace

TableUse UseOf(std::string_view sql) {
  TableUse use;
  use.sql = sql;
  std::string_view first, third;
  size_t count = 0, set = 0;
  ForEachWord(sql, [&](std::string_view w, size_t place) {
    use.tables |= TableBit(w);
    if (count == 0) first = w;
    if (count == 2) third = w, set = place + w.size();
    ++count;
  });
  if (!use.tables) use.tables = kAllTables;
  use.all_columns = sql.find('*') != std::string_view::npos;
  // "UPDATE t SET a=..., b=... [WHERE ...]": the column before each top-level '=' of the SET list.
  if (SameWord(first, "update") && SameWord(third, "set")) {
    size_t end = sql.size();
    ForEachWord(sql.substr(set), [&](std::string_view w, size_t place) {
      if (end == sql.size() && SameWord(w, "where")) end = set + place;
    });
    bool parsed = true;
    int depth = 0;
    size_t item = set;
    for (size_t i = item; parsed && i <= end; ++i) {
      const char c = i < end ? sql[i] : ',';
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c != ',' || depth != 0) continue;
      const std::string_view part = sql.substr(item, i - item);
      const size_t eq = part.find('=');
      size_t names = 0;
      std::string_view name;
      if (eq != std::string_view::npos)
        ForEachWord(part.substr(0, eq), [&](std::string_view w, size_t) { name = w, ++names; });
      if (names != 1)
        parsed = false;
      else
        use.set_columns.push_back(name);
      item = i + 1;
    }
    use.whole_rows = !parsed || use.set_columns.empty();
  }
  return use;
}

namespace {

// What a text names, read once per text and process: a text kept prepared and also named to ReadStateNumberFor
// (the printer's row, a key's sub-keys) takes the reading the other one made, its views moved onto its own copy
// of the same characters.
TableUse Rebased(const TableUse& use, std::string_view text) {
  TableUse out = use;
  auto onto = [&](std::string_view v) { return text.substr(static_cast<size_t>(v.data() - use.sql.data()), v.size()); };
  out.sql = text;
  for (std::string_view& c : out.set_columns) c = onto(c);
  return out;
}

// What the text at sql names, with its views of own (the same characters).
TableUse UseOfText(const char* sql, std::string_view own) {
  if (auto it = g_statements.find(sql);
      it != g_statements.end() && !it->second.use.sql.empty() && it->second.use.sql == own)
    return Rebased(it->second.use, own);
  if (auto it = g_derived.find(sql); it != g_derived.end() && it->second.use.sql == own)
    return Rebased(it->second.use, own);
  return UseOf(own);
}

// Built-in forms, in the order of their DMPAPER_ numbers (sizes in 0.001 mm).
struct BuiltinForm {
  const char16_t* name;
  int32_t cx, cy;
};
const BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
    {u"9x11", 228600, 279400},
    {u"10x11", 254000, 279400},
    {u"15x11", 381000, 279400},
    {u"Envelope Invite", 220000, 220000},
    {u"A2", 420000, 594000},
    {u"A6", 105000, 148000},
};

DWORD MapSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_IOERR:
      return ERROR_CANTWRITE;
    default:
      return ERROR_REGISTRY_CORRUPT;
  }
}

void Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) Fail(MapSqlite(rc));
}

// The kept statement of a fixed text for the cached connection being opened, prepared now when it is not kept
// yet (null when it cannot be prepared, *rc then telling why, or when its entry is in use). The caller runs it
// and resets it.
sqlite3_stmt* KeptStatement(sqlite3* db, const char* sql, int* rc) {
  *rc = SQLITE_OK;
  auto it = g_statements.find(sql);
  if (it == g_statements.end()) {
    sqlite3_stmt* st = nullptr;
    *rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (*rc != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    it = g_statements.emplace(sql, CachedStatement{sql, st, false, sqlite3_stmt_readonly(st) != 0, TableUse{}}).first;
    it->second.use = UseOfText(sql, it->second.sql);
  } else if (it->second.busy || it->second.sql != sql) {
    *rc = SQLITE_MISUSE;
    return nullptr;
  }
  return it->second.st;
}

// One of the fixed transaction statements (BEGIN, COMMIT, ROLLBACK) of the cached connection, prepared once
// and kept with the other cached statements, so that a transaction parses no SQL. Another connection (the
// one being opened) runs it through sqlite3_exec.
int RunTransactionStatement(sqlite3* db, const char* sql) {
  if (db != g_db) return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  auto it = g_statements.find(sql);
  if (it == g_statements.end()) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    it = g_statements.emplace(sql, CachedStatement{sql, st, false, false, TableUse{}}).first;
  } else if (it->second.busy || it->second.sql != sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = it->second.st;
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// BEGIN with retries: the busy time-out covers most waits; a few more rounds cover a lock that a slow writer
// holds past it.
void Begin(sqlite3* db, bool write) {
  for (int attempt = 0;; ++attempt) {
    int rc = RunTransactionStatement(db, write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    if (rc == SQLITE_OK) return;
    if ((rc & 0xff) != SQLITE_BUSY || attempt >= 5) Fail(MapSqlite(rc));
    ::usleep(20000);
  }
}

// The store's path as TN47_SYSTEM_DB gives it now (asked at every transaction: no allocation). Searching the
// environment (as getenv does) at every transaction is most of a transaction's own cost; the entry found last
// time is looked at first instead. setenv, putenv and unsetenv put another pointer in an entry's slot or move
// the entries along, and adding one moves the table or appends to it: the same pointer in the same slot of the
// same table is the same entry, whose text is read afresh (a buffer given to putenv may change in place).
// Anything else searches the environment again. Called under the store lock.
std::string_view ChosenPath() {
  constexpr std::string_view kEntry = "TN47_SYSTEM_DB=";
  static char** table = nullptr;       // the environment's table when the entry was found
  static size_t slot = 0;              // the entry's place in it
  static const char* entry = nullptr;  // the entry found (null: none)
  char** const now = environ;
  if (!entry || now != table || !now || now[slot] != entry) {
    table = now;
    entry = nullptr;
    for (size_t i = 0; now && now[i]; ++i) {
      if (std::strncmp(now[i], kEntry.data(), kEntry.size()) == 0) {
        slot = i;
        entry = now[i];
        break;
      }
    }
  }
  if (entry && entry[kEntry.size()]) return entry + kEntry.size();
  return ".tn47/system.db";
}

std::u16string DefaultUserName() {
  for (const char* var : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(var);
    if (v && *v) return FromUtf8(v);
  }
  return u"user";
}

void Seed() {
  Txn t(Txn::Write);
  {
    Stmt s(t, "SELECT value FROM meta WHERE key='schema'");
    if (s.Step()) {
      t.Commit();
      return;
    }
  }
  std::random_device rd;
  std::u16string prefix = u"S-1-5-21-" + FromUtf8(std::to_string(rd() % 900000000u + 100000000u)) + u"-" +
                          FromUtf8(std::to_string(rd() % 900000000u + 100000000u)) + u"-" +
                          FromUtf8(std::to_string(rd() % 900000000u + 100000000u));
  auto setMeta = [&](const char16_t* k, std::u16string_view v) {
    Stmt s(t, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    s.Bind(1, std::u16string_view(k)).Bind(2, v).Run();
  };
  setMeta(u"schema", u"1");
  setMeta(u"machine_sid", prefix);
  setMeta(u"next_rid", u"1001");
  setMeta(u"computer", u"TN47");
  const int64_t written = static_cast<int64_t>(FileTimeNow());
  const struct {
    int64_t id;
    const char16_t* name;
  } roots[] = {{kHklmId, u"HKEY_LOCAL_MACHINE"}, {kHkuId, u"HKEY_USERS"}, {kHkcrId, u"HKEY_CLASSES_ROOT"}};
  for (auto& r : roots) {
    Stmt s(t, "INSERT INTO reg_keys(id, parent, name, folded, written) VALUES(?, 0, ?, ?, ?)");
    s.Bind(1, r.id).Bind(2, std::u16string_view(r.name)).Bind(3, Fold(r.name)).Bind(4, written).Run();
  }
  {
    Stmt s(t, "INSERT INTO users(sid, name, folded, admin, is_group) VALUES(?, 'Everyone', 'EVERYONE', 0, 1)");
    s.Bind(1, std::u16string_view(kEveryoneSid)).Run();
  }
  std::u16string name = DefaultUserName();
  if (!FindUserSid(t, name).empty()) name += u"-user";  // $USER may spell a built-in account such as Everyone
  std::u16string me = AddUser(t, name, u"", true);
  setMeta(u"default_user", me);
  for (auto& f : kBuiltinForms) {
    Stmt s(t,
           "INSERT INTO forms(name, folded, flags, cx, cy, left_, top_, right_, bottom_)"
           " VALUES(?, ?, 1, ?, ?, 0, 0, ?, ?)");
    s.Bind(1, std::u16string_view(f.name)).Bind(2, Fold(f.name)).Bind(3, f.cx).Bind(4, f.cy).Bind(5, f.cx);
    s.Bind(6, f.cy).Run();
  }
  for (const char16_t* port : {u"LPT1:", u"FILE:", u"nul:"}) {
    Stmt s(t, "INSERT INTO ports(name, folded) VALUES(?, ?)");
    s.Bind(1, std::u16string_view(port)).Bind(2, Fold(port)).Run();
  }
  {
    Stmt s(t,
           "INSERT INTO print_processors(name, folded, environment, path) VALUES('winprint', 'WINPRINT',"
           " 'Windows x64', 'winprint.dll')");
    s.Run();
  }
  t.Commit();
}

// The store holds every user's settings and encrypted passwords: the folders made for it are the owner's
// alone (0700), whatever the umask. Folders that exist already are left as they are.
void MakePrivateFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) == 0) ::chmod(it->c_str(), 0700);
}

// A new store file is made 0600 before SQLite opens it; SQLite gives its -wal and -shm files the store
// file's mode.
void MakePrivateFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

// Told by SQLite after each commit of the connection that wrote to the log, with the log's frames then.
// The first process to open the store after the others closed reads the whole write-ahead log back to rebuild
// its index, one frame at a time: a log left at SQLite's default of 1000 pages costs every later start a few
// milliseconds. Copying it into the store once it holds 64 pages keeps that short, for the price of a small
// copy every few jobs (what SQLite's own automatic checkpoint does; this hook takes its place). Each copy
// waits for the disk twice (the log, then the store), and the commit that begins the log again once more
// (its header): with ~7 pages a job, 64 pages keep the read-back and the waits about even.
int OnCommit(void*, sqlite3* db, const char* name, int frames) {
  const auto now = static_cast<uint32_t>(frames);
  g_frames_written += now >= t_log_from ? now - t_log_from : now;  // less: the commit began the log again
  t_log_from = now;
  g_commit_frames = now;
  g_log_copied = false;
  if (frames >= kCheckpointFrames) {
    int logged = -1, copied = -1;
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    g_log_copied = logged > 0 && copied == logged && ReadState(&g_copied_state);
  }
  return SQLITE_OK;
}

// Run as a process ends. A process whose last commit copied the whole log into the store (and nobody wrote
// since), or that itself wrote half a copy's worth of pages (setting up a printer writes ~110), copies the log
// into the store and begins it again, so that the next process to open the store has next to nothing to read
// back and neither copies nor begins the log (each a wait for the disk). Left as it is, the next process reads
// all of the log back, and the index it rebuilds no longer knows the log was copied, so that process's first
// commit copied all of it again, syncs included.
//
// The log is emptied (its file cut to nothing), then begun again by a commit that changes nothing the store
// holds: it rewrites the file header's user version with its own value (SQLite writes the page whatever the
// value; the version is not used by the store). The commit writes the log's header, waits for it on the disk
// and adds the one page.
//
// Nothing is waited for: with another process reading or writing the store, the log stays as it was (or is
// copied in part, as SQLite's own checkpoints do). A thread ending the process inside a transaction leaves it
// alone too, and a process cut short leaves the log as it was, which the next process reads back whole.
constexpr uint64_t kLeaveStartedFrames = kCheckpointFrames / 2;

int RunOnce(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row = {});

void LeaveLogStarted() {
  std::unique_lock<std::recursive_mutex> lock(g_lock, std::try_to_lock);
  if (!lock.owns_lock() || !g_db || !OwnConnection() || !sqlite3_get_autocommit(g_db)) return;
  StoreState now;
  const bool copied = g_log_copied && ReadState(&now) && SameState(now, g_copied_state);
  g_log_copied = false;
  if (!copied && g_frames_written < kLeaveStartedFrames) return;
  sqlite3_busy_timeout(g_db, 0);
  int logged = -1, done = -1;
  if (sqlite3_wal_checkpoint_v2(g_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &done) == SQLITE_OK &&
      logged == 0 && RunTransactionStatement(g_db, "BEGIN IMMEDIATE") == SQLITE_OK) {
    bool read = false;
    int version = 0;
    int rc = RunOnce(g_db, "PRAGMA user_version", [&](sqlite3_stmt* st) {
      version = sqlite3_column_int(st, 0);
      read = true;
    });
    if (rc == SQLITE_OK && read) {
      char sql[48];
      std::snprintf(sql, sizeof sql, "PRAGMA user_version=%d", version);
      rc = RunOnce(g_db, sql);
    }
    RunTransactionStatement(g_db, rc == SQLITE_OK && read ? "COMMIT" : "ROLLBACK");
    if (!sqlite3_get_autocommit(g_db)) RunTransactionStatement(g_db, "ROLLBACK");  // a failed COMMIT
  }
  sqlite3_busy_timeout(g_db, kBusyTimeoutMs);
}

// What a process opening the store needs to know of it, asked in one read transaction (one lock of the log
// index instead of one per question): whether the file is in WAL mode already (the mode is kept in the file,
// so only a new store is switched), whether every table of the schema exists and the store has been seeded (a
// store without the meta table is not complete), and whether any job is still marked as spooling (the only
// case in which abandoned jobs are looked for). The tables are looked up in the schema SQLite has just read.
struct OpeningFacts {
  bool wal = false;
  bool complete = false;
  bool spooling = false;
};

// Runs a one-off statement of the connection being opened; row gets its first row, if any.
int RunOnce(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && row) row(st);
    rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  sqlite3_finalize(st);
  return rc;
}

OpeningFacts ReadOpeningFacts(sqlite3* db) {
  OpeningFacts facts;
  int rc = SQLITE_OK;
  // Begun before the first question, so that every answer is of the same state of the store. Its first
  // question needs no schema (the data version is read from the file's header) and begins the read: SQLite then
  // reads the schema, which every later question needs, in this transaction instead of in one of its own (a
  // lock and an unlock of the log index fewer).
  Begin(db, false);
  try {
    rc = RunOnce(db, "PRAGMA data_version");
    if (rc != SQLITE_OK) Fail(MapSqlite(rc));
    facts.complete = true;
    for (const char* table : kSchema) {
      std::string_view text(table);
      const std::string_view head = "CREATE TABLE IF NOT EXISTS ";
      if (text.substr(0, head.size()) != head) {
        facts.complete = false;
        break;
      }
      text.remove_prefix(head.size());
      const std::string name(text.substr(0, text.find('(')));
      if (sqlite3_table_column_metadata(db, "main", name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr) != SQLITE_OK) {
        facts.complete = false;
        break;
      }
    }
    if (facts.complete) {
      // Seeded: the meta row of the schema is there. Asked through the statement every process asks its
      // default user with (kept prepared), rather than one more statement parsed for this question alone.
      sqlite3_stmt* meta = KeptStatement(db, kSqlMetaValue, &rc);
      if (meta) rc = sqlite3_bind_text(meta, 1, "schema", 6, SQLITE_STATIC);
      if (rc == SQLITE_OK) {
        rc = sqlite3_step(meta);
        facts.complete = rc == SQLITE_ROW;
        rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
      }
      if (meta) {
        sqlite3_reset(meta);
        sqlite3_clear_bindings(meta);
      }
      if (rc != SQLITE_OK) Fail(MapSqlite(rc));
    }
    if (facts.complete) {
      // Through the statement a printer's record counts its jobs with (kept prepared), bound to no printer.
      static_assert(JOB_STATUS_SPOOLING == 8 && (JOB_STATUS_SPOOLING | kJobHeld) == 4294967304,
                    "kSqlJobCount names the spooling and held bits by their value");
      sqlite3_stmt* jobs = KeptStatement(db, kSqlJobCount, &rc);
      if (jobs) {
        rc = sqlite3_step(jobs);
        facts.spooling = rc == SQLITE_ROW && sqlite3_column_int64(jobs, 1) != 0;
        rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
        sqlite3_reset(jobs);
      }
      if (rc != SQLITE_OK) Fail(MapSqlite(rc));
    }
    // The file's mode is known once something was read from it (a store not complete is switched anyway).
    if (facts.complete) {
      rc = RunOnce(db, "PRAGMA journal_mode", [&](sqlite3_stmt* st) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        facts.wal = mode && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
      });
      if (rc != SQLITE_OK) Fail(MapSqlite(rc));
    }
  } catch (...) {
    RunTransactionStatement(db, "ROLLBACK");
    throw;
  }
  RunTransactionStatement(db, "ROLLBACK");  // it read only
  // Kept by the connection, not by the file: every connection says it again (a commit then writes the log
  // without waiting for the disk; a checkpoint still does). Said outside a transaction, as SQLite wants, and
  // before anything is written; said once the schema was read, it reads nothing.
  rc = RunOnce(db, "PRAGMA synchronous=NORMAL");
  if (rc != SQLITE_OK) Fail(MapSqlite(rc));
  return facts;
}

sqlite3* Connection() {
  // Once per process (a local static's guard: unlike the C library's once, it makes no system call when done).
  static const bool configured = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_fork_count.fetch_add(1, std::memory_order_relaxed); });
    std::atexit(LeaveLogStarted);  // registered after the store's own objects were made, so run before they go
    // Nobody asks SQLite how much memory it holds: its every allocation then takes no lock to count it. (Said
    // before SQLite starts; refused harmlessly if something else in the process started it first.)
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    InstallStoreMemory();  // SQLite's small blocks from free lists instead of malloc (store_memory.cpp)
    return true;
  }();
  (void)configured;
  if (g_db && !OwnConnection()) {  // a forked child must not use its parent's connection
    DropStatements(false);
    UnmapIndex();  // nor its mapping: this process holds none of the index's locks
    g_db = nullptr;
  }
  const std::string_view chosen = ChosenPath();
  if (g_db && chosen != g_chosen) {
    // TN47_SYSTEM_DB now names another store: follow it.
    DropStatements(true);
    sqlite3_close_v2(g_db);
    UnmapIndex();
    g_db = nullptr;
  }
  if (g_db) return g_db;
  const std::filesystem::path path(chosen);
  std::error_code ec;
  sqlite3* db = nullptr;
  // The connection, its statements and its cache are only used under g_lock (a Txn or the functions here that
  // take it), one thread at a time: SQLite need not lock the connection again at every call. A store that
  // exists is opened as it is; only when there is none are its folders and file made (private) first.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, StoreVfs());
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    db = nullptr;
    if (path.has_parent_path()) MakePrivateFolders(path.parent_path());
    MakePrivateFile(path);
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         StoreVfs());
  }
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    Fail(ERROR_CANTOPEN);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_wal_hook(db, OnCommit, nullptr);
  MapRegionsPresent(db);
  g_db = db;
  g_db_fork_count = g_fork_count.load(std::memory_order_relaxed);
  g_path = std::filesystem::absolute(path, ec);
  g_spool_dir = (g_path.parent_path() / "spool").string();
  g_chosen = chosen;
  ++g_opened;
  g_frames_written = 0;  // what LeaveLogStarted weighs is of this store and connection
  g_log_copied = false;
  try {
    const OpeningFacts facts = ReadOpeningFacts(db);
    if (!facts.wal) {
      // Switching to WAL needs a moment alone with the file; another process may be doing the same.
      for (int attempt = 0;; ++attempt) {
        int r = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (r == SQLITE_OK) break;
        if ((r & 0xff) != SQLITE_BUSY || attempt >= 5) Fail(MapSqlite(r));
        ::usleep(20000);
      }
    }
    // A store that has its tables and seed is only read here: opening then never waits for a writer.
    if (!facts.complete) {
      Begin(db, true);
      try {
        for (const char* sql : kSchema) Exec(db, sql);
        Exec(db, "COMMIT");
      } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      Seed();
    }
    if (facts.spooling) RecoverAbandonedJobs();
    MapIndex(db);  // the index exists once the connection has read
  } catch (...) {
    DropStatements(true);  // statements prepared while opening belong to this connection
    g_db = nullptr;
    sqlite3_close_v2(db);
    UnmapIndex();
    throw;
  }
  return g_db;
}

}  // namespace

// ---- text helpers ----

std::u16string Str(LPCWSTR s) {
  if (!s) return {};
  return std::u16string(s);
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
      c = static_cast<char16_t>(c - 32);
    else if (c == 0xFF)
      c = 0x178;
    else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0x430 && c <= 0x44F)
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0x450 && c <= 0x45F)
      c = static_cast<char16_t>(c - 80);
  }
  return out;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return Fold(a) == Fold(b); }

bool CopyOut(std::u16string_view s, LPWSTR dst, DWORD cch) {
  if (!dst || cch < s.size() + 1) return false;
  std::copy(s.begin(), s.end(), dst);
  dst[s.size()] = 0;
  return true;
}

std::vector<std::u16string> SplitKeyPath(std::u16string_view path) {
  std::vector<std::u16string> parts;
  if (!path.empty() && path[0] == u'\\') Fail(ERROR_BAD_PATHNAME);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      if (end - start > 255) Fail(ERROR_INVALID_PARAMETER);
      parts.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

uint64_t FileTimeNow() {
  using namespace std::chrono;
  // 100-ns ticks since 1601-01-01 (11644473600 s before 1970).
  auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return static_cast<uint64_t>(since1970) + 116444736000000000ULL;
}

// ---- transactions ----

namespace {

// Begins in SQLite the calling thread's read transaction that has not begun yet.
void BeginPendingRead(sqlite3* db) {
  if (!t_read_pending) return;
  Begin(db, false);
  t_read_pending = false;
}

// The end of the outermost transaction, committed or not.
void EndOuter(sqlite3* db, bool commit) {
  const bool begun = !t_read_pending;
  t_read_pending = false;
  t_read_cached = false;
  if (begun && !commit) RunTransactionStatement(db, "ROLLBACK");
}

}  // namespace

Txn::Txn(Mode mode) {
  g_lock.lock();
  try {
    db_ = Connection();
    if (t_depth == 0) {
      StoreState state;
      if (mode == Read && ReadState(&state)) {
        // Begun in SQLite when the cache cannot answer.
        if (!g_cache_state_known || !SameState(g_cache_state, state)) {
          DropAnswers();
          g_cache_state = state;
          g_cache_state_known = true;
        }
        t_read_state = state;
        t_read_cached = true;
        t_read_pending = true;
      } else {
        Begin(db_, mode == Write);
        if (mode == Write) {
          // Under the write lock the header is the state this transaction writes over.
          t_written.clear();
          const bool known = ReadState(&t_carry_state);
          t_carry = known && g_cache_state_known && SameState(t_carry_state, g_cache_state);
          t_log_from = known ? HeaderWord(t_carry_state, kMxFrameOffset) : 0;
        }
      }
      t_outer_write = mode == Write;
    } else if (mode == Write && !t_outer_write) {
      Fail(ERROR_INVALID_FUNCTION);  // a write joined to a read transaction would be rolled back with it
    }
  } catch (...) {
    g_lock.unlock();
    throw;
  }
  ++t_depth;
  open_ = true;
}

Txn::~Txn() {
  if (open_) {
    if (--t_depth == 0) EndOuter(db_, false);
  }
  g_lock.unlock();
}

void Txn::Commit() {
  if (!open_) return;
  if (t_depth == 1 && t_read_pending) {
    EndOuter(db_, true);  // a read that never began in SQLite has nothing to commit
  } else if (t_depth == 1) {
    int rc = SQLITE_BUSY;
    g_commit_frames = 0;
    for (int attempt = 0; attempt < 50 && (rc & 0xff) == SQLITE_BUSY; ++attempt) {
      rc = RunTransactionStatement(db_, "COMMIT");
      if ((rc & 0xff) == SQLITE_BUSY) ::usleep(20000);
    }
    if (rc != SQLITE_OK) Fail(MapSqlite(rc));  // the destructor rolls back
    EndOuter(db_, true);
    if (t_outer_write) {
      CarryAnswers(g_commit_frames);
      t_carry = false;
      t_written.clear();
      NoteCommittedWrite();
    }
  }
  --t_depth;
  open_ = false;
}

// A statement comes from the connection's cache when its text's entry is free (the caller holds the store lock
// through its Txn); it goes back reset, with its bindings cleared.
Stmt::Stmt(Txn& t, const char* sql, Keeping keeping) : db_(t.db()) {
  auto it = g_statements.find(sql);
  if (it != g_statements.end() && !it->second.busy && it->second.sql == sql) {
    it->second.busy = true;
    st_ = it->second.st;
    busy_ = &it->second.busy;
  } else {
    const bool keep = it == g_statements.end();
    int rc = sqlite3_prepare_v3(db_, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &st_, nullptr);
    if (rc != SQLITE_OK) Fail(MapSqlite(rc));
    if (!keep) {
      if (it->second.sql == sql) use_ = &it->second.use;  // the same text, in use by another Stmt
      return;
    }
    it = g_statements.emplace(sql, CachedStatement{sql, st_, true, sqlite3_stmt_readonly(st_) != 0, TableUse{}}).first;
    it->second.use = UseOfText(sql, it->second.sql);  // its views are of the entry's own copy of the text
    busy_ = &it->second.busy;
  }
  use_ = &it->second.use;
  if (keeping == KeptByCache && t_read_cached && it->second.reads_only)
    key_.assign(reinterpret_cast<const char*>(&sql), sizeof sql);
}
Stmt::~Stmt() {
  if (!busy_) {
    sqlite3_finalize(st_);
    return;
  }
  if (touched_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  *busy_ = false;
}
// Adds a binding to the cache key: its index, type, length and bytes.
void Stmt::BindKey(int i, char type, const void* p, size_t n) {
  const uint32_t head[2] = {static_cast<uint32_t>(i), static_cast<uint32_t>(n)};
  key_.append(reinterpret_cast<const char*>(head), sizeof head);
  key_.push_back(type);
  key_.append(static_cast<const char*>(p), n);
  pending_ = true;
}

namespace {
const uint8_t kEmptyBlob = 0;

void BindText(sqlite3_stmt* st, int i, const char* p, size_t n) {
  if (sqlite3_bind_text(st, i, p, static_cast<int>(n), SQLITE_TRANSIENT) != SQLITE_OK) Fail(ERROR_INVALID_PARAMETER);
}
void BindBlobBytes(sqlite3_stmt* st, int i, const void* p, size_t n) {
  if (sqlite3_bind_blob64(st, i, n ? p : &kEmptyBlob, n, SQLITE_TRANSIENT) != SQLITE_OK) Fail(ERROR_INVALID_PARAMETER);
}
}  // namespace

// Gives SQLite the bindings kept in the cache key (laid out by BindKey after the text's address).
void Stmt::BindPending() {
  pending_ = false;
  touched_ = true;
  for (size_t at = sizeof(const char*); at < key_.size();) {
    uint32_t head[2];
    std::memcpy(head, key_.data() + at, sizeof head);
    const char type = key_[at + sizeof head];
    const char* p = key_.data() + at + sizeof head + 1;
    const int i = static_cast<int>(head[0]);
    const size_t n = head[1];
    switch (type) {
      case 'i': {
        int64_t v;
        std::memcpy(&v, p, sizeof v);
        if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) Fail(ERROR_INVALID_PARAMETER);
        break;
      }
      case 't':
        BindText(st_, i, p, n);
        break;
      case 'b':
        BindBlobBytes(st_, i, p, n);
        break;
      default:
        sqlite3_bind_null(st_, i);
        break;
    }
    at += sizeof head + 1 + n;
  }
}

Stmt& Stmt::Bind(int i, int64_t v) {
  if (!key_.empty()) {
    BindKey(i, 'i', &v, sizeof v);
    return *this;
  }
  touched_ = true;
  if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) Fail(ERROR_INVALID_PARAMETER);
  return *this;
}
Stmt& Stmt::Bind(int i, std::u16string_view text) {
  std::string u = ToUtf8(text);
  if (!key_.empty()) {
    BindKey(i, 't', u.data(), u.size());
    return *this;
  }
  touched_ = true;
  BindText(st_, i, u.data(), u.size());
  return *this;
}
Stmt& Stmt::BindBlob(int i, const void* p, size_t n) {
  if (!key_.empty()) {
    BindKey(i, 'b', n ? p : &kEmptyBlob, n);
    return *this;
  }
  touched_ = true;
  BindBlobBytes(st_, i, p, n);
  return *this;
}
Stmt& Stmt::BindNull(int i) {
  if (!key_.empty()) {
    BindKey(i, 'n', nullptr, 0);
    return *this;
  }
  touched_ = true;
  sqlite3_bind_null(st_, i);
  return *this;
}
bool Stmt::StepReal() {
  if (t_outer_write && !sqlite3_stmt_readonly(st_) && (t_written.empty() || t_written.back() != use_))
    t_written.push_back(use_);
  if (pending_) BindPending();
  touched_ = true;
  BeginPendingRead(db_);
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(MapSqlite(rc));
}
bool Stmt::Step() {
  if (answer_) {
    if (stepped_) ++row_;
    stepped_ = true;
    return row_ < answer_->rows;
  }
  if (!stepped_ && !key_.empty() && t_read_cached) {
    stepped_ = true;
    if (auto hit = g_answers.find(key_); hit != g_answers.end()) {
      answer_ = hit->second;
      row_ = 0;
      return row_ < answer_->rows;
    }
    // Read the whole answer, and keep it when it is small and the store is still in the transaction's state.
    auto answer = std::make_shared<CachedAnswer>();
    answer->use = use_;
    answer->columns = sqlite3_column_count(st_);
    bool whole = true;
    while (StepReal()) {
      if (answer->rows == kMaxAnswerRows || answer->bytes > kMaxAnswerBytes) {
        whole = false;
        break;
      }
      if (answer->rows == 0) answer->cells.reserve(static_cast<size_t>(answer->columns));
      for (int c = 0; c < answer->columns; ++c) {
        CachedValue& v = answer->cells.emplace_back();
        v.type = sqlite3_column_type(st_, c);
        if (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT) v.number = sqlite3_column_int64(st_, c);
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB || v.type == SQLITE_FLOAT) {
          const void* p = v.type == SQLITE_BLOB ? sqlite3_column_blob(st_, c) : sqlite3_column_text(st_, c);
          const int n = sqlite3_column_bytes(st_, c);
          if (p && n > 0) {
            v.offset = answer->text.size();
            v.size = static_cast<uint32_t>(n);
            answer->text.append(static_cast<const char*>(p), static_cast<size_t>(n));
          }
        }
        answer->bytes += v.size + sizeof v;
      }
      ++answer->rows;
    }
    if (whole) {
      if (StillAtReadState()) KeepAnswer(key_, answer);
      answer_ = std::move(answer);
      row_ = 0;
      return row_ < answer_->rows;
    }
    // Too large to keep: read it again from its start in the same snapshot.
    sqlite3_reset(st_);
    StillAtReadState();
    return StepReal();
  }
  stepped_ = true;
  const bool row = StepReal();
  if (t_read_cached) StillAtReadState();
  return row;
}
void Stmt::Run() {
  while (Step()) {
  }
}
void Stmt::Reset() {
  if (touched_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  if (!key_.empty()) key_.resize(sizeof(const char*));
  answer_.reset();
  row_ = 0;
  stepped_ = false;
  pending_ = false;
  touched_ = false;
}

namespace {
const CachedValue* CellOf(const std::shared_ptr<const CachedAnswer>& a, size_t row, int col) {
  if (row >= a->rows || col < 0 || col >= a->columns) return nullptr;
  return &a->cells[row * static_cast<size_t>(a->columns) + static_cast<size_t>(col)];
}
// A kept value in the form SQLite gives a column asked as text (or as a blob).
std::string_view CellBytes(const CachedAnswer& a, const CachedValue& v, std::string& scratch) {
  if (v.type == SQLITE_INTEGER) {
    scratch = std::to_string(v.number);
    return scratch;
  }
  return std::string_view(a.text).substr(v.offset, v.size);
}
}  // namespace

int64_t Stmt::Int(int col) {
  if (!answer_) return sqlite3_column_int64(st_, col);
  const CachedValue* v = CellOf(answer_, row_, col);
  if (!v || v->type == SQLITE_NULL) return 0;
  if (v->type == SQLITE_INTEGER || v->type == SQLITE_FLOAT) return v->number;
  const std::string digits(std::string_view(answer_->text).substr(v->offset, v->size));
  return std::strtoll(digits.c_str(), nullptr, 10);
}
std::u16string Stmt::Text(int col) {
  if (answer_) {
    const CachedValue* v = CellOf(answer_, row_, col);
    if (!v || v->type == SQLITE_NULL) return {};
    std::string scratch;
    return FromUtf8(CellBytes(*answer_, *v, scratch));
  }
  const unsigned char* p = sqlite3_column_text(st_, col);
  int n = sqlite3_column_bytes(st_, col);
  if (!p) return {};
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
}
std::vector<uint8_t> Stmt::Blob(int col) {
  if (answer_) {
    const CachedValue* v = CellOf(answer_, row_, col);
    if (!v || v->type == SQLITE_NULL) return {};
    std::string scratch;
    std::string_view b = CellBytes(*answer_, *v, scratch);
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, col));
  int n = sqlite3_column_bytes(st_, col);
  if (!p || n <= 0) return {};
  return std::vector<uint8_t>(p, p + n);
}
bool Stmt::IsNull(int col) {
  if (!answer_) return sqlite3_column_type(st_, col) == SQLITE_NULL;
  const CachedValue* v = CellOf(answer_, row_, col);
  return !v || v->type == SQLITE_NULL;
}

void BeginBatch() {
  if (t_batch || t_depth != 0) Fail(ERROR_INVALID_FUNCTION);
  t_batch = new Txn(Txn::Write);
}

void EndBatch(bool commit) {
  if (!t_batch) Fail(ERROR_INVALID_FUNCTION);
  Txn* batch = t_batch;
  t_batch = nullptr;
  try {
    if (commit) batch->Commit();
  } catch (...) {
    delete batch;  // rolls back
    throw;
  }
  delete batch;
}

uint64_t ConnectionNumber(Txn&) { return g_opened; }

uint64_t ReadStateNumber(Txn&) {
  if (!t_read_cached || !g_cache_state_known || !SameState(g_cache_state, t_read_state)) return 0;
  return g_state_number;
}

namespace {
// The number of the texts' answers in the cache's state (ReadStateNumberFor without the transaction's check).
uint64_t NumberFor(std::initializer_list<const char*> texts) {
  uint64_t n = g_drop_number;
  for (const char* sql : texts) {
    auto it = g_derived.find(sql);
    if (it == g_derived.end()) it = g_derived.emplace(sql, DerivedUse{UseOfText(sql, sql), 0}).first;
    n = std::max(n, it->second.taken);
  }
  return n;
}
}  // namespace

uint64_t ReadStateNumberFor(Txn& t, std::initializer_list<const char*> texts) {
  if (!ReadStateNumber(t)) return 0;
  return NumberFor(texts);
}

uint64_t CommittedStateNumberFor(Txn& t, std::initializer_list<const char*> texts) {
  // The commit was carried over (CarryAnswers made its state the cache's), and the store is still in it: a
  // read transaction beginning now keeps the cache and its numbers.
  StoreState now;
  if (t.db() != g_db || t_depth != 0 || !g_cache_state_known || !ReadState(&now) || !SameState(now, g_cache_state))
    return 0;
  return NumberFor(texts);
}

uint64_t WriteStateNumberFor(Txn& t, std::initializer_list<const char*> texts) {
  // Under the write lock, the state the transaction began from (t_carry_state) is the store's until it writes.
  if (t.db() != g_db || t_depth != 1 || !t_outer_write || !t_carry || !t_written.empty() || !g_cache_state_known ||
      !SameState(t_carry_state, g_cache_state))
    return 0;
  return NumberFor(texts);
}

int64_t LastInsertId(Txn& t) { return sqlite3_last_insert_rowid(t.db()); }
int Changes(Txn& t) { return sqlite3_changes(t.db()); }

std::filesystem::path StorePath() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Connection();
  return g_path;
}

std::filesystem::path StoreDir() { return StorePath().parent_path(); }

std::string SpoolDir() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  Connection();
  return g_spool_dir;
}

// ---- users ----

std::u16string AddUser(Txn& t, std::u16string_view name, std::u16string_view sid, bool admin) {
  std::u16string theSid(sid);
  if (theSid.empty()) {
    std::u16string prefix, rid;
    {
      Stmt s(t, kSqlMetaValue);
      s.Bind(1, std::u16string_view(u"machine_sid"));
      if (s.Step()) prefix = s.Text(0);
    }
    {
      Stmt s(t, kSqlMetaValue);
      s.Bind(1, std::u16string_view(u"next_rid"));
      if (s.Step()) rid = s.Text(0);
    }
    theSid = prefix + u"-" + rid;
    int64_t next = std::stoll(ToUtf8(rid)) + 1;
    Stmt s(t, "UPDATE meta SET value=? WHERE key='next_rid'");
    s.Bind(1, FromUtf8(std::to_string(next))).Run();
  } else {
    std::vector<uint8_t> bin;
    if (!TextToSid(theSid, &bin)) Fail(ERROR_INVALID_SID);
    SidToText(bin.data(), &theSid);  // canonical form
  }
  {
    Stmt s(t, "SELECT 1 FROM users WHERE sid=? OR folded=?");
    s.Bind(1, theSid).Bind(2, Fold(name));
    if (s.Step()) Fail(ERROR_ALREADY_EXISTS);
  }
  Stmt s(t, "INSERT INTO users(sid, name, folded, admin) VALUES(?, ?, ?, ?)");
  s.Bind(1, theSid).Bind(2, name).Bind(3, Fold(name)).Bind(4, admin ? 1 : 0).Run();
  UserHive(t, theSid);
  return theSid;
}

std::u16string FindUserSid(Txn& t, std::u16string_view user) {
  Stmt s(t, "SELECT sid FROM users WHERE folded=? OR sid=?");
  s.Bind(1, Fold(user)).Bind(2, Fold(user));
  if (s.Step()) return s.Text(0);
  return {};
}

bool IsMachineAdmin(Txn& t, std::u16string_view sid) {
  Stmt s(t, kSqlUserRow);
  s.Bind(1, sid);
  return s.Step() && s.Int(1) != 0;
}

int64_t UserHive(Txn& t, std::u16string_view sid) {
  {
    Stmt s(t, "SELECT id FROM reg_keys WHERE parent=? AND folded=?");
    s.Bind(1, kHkuId).Bind(2, Fold(sid));
    if (s.Step()) return s.Int(0);
  }
  Stmt s(t, "INSERT INTO reg_keys(parent, name, folded, written) VALUES(?, ?, ?, ?)");
  s.Bind(1, kHkuId).Bind(2, sid).Bind(3, Fold(sid)).Bind(4, static_cast<int64_t>(FileTimeNow())).Run();
  return LastInsertId(t);
}

void CloseConnection() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  const bool own = g_db && OwnConnection();
  DropStatements(own);
  if (own) sqlite3_close_v2(g_db);
  UnmapIndex();
  g_db = nullptr;
  g_path.clear();
  g_spool_dir.clear();
}

void ResetProcessState() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (t_batch) {  // a reset drops the calling thread's open batch
    delete t_batch;
    t_batch = nullptr;
  }
  ResetRegistryHandles();
  ResetSpoolerHandles();
  ResetIdentity();
  CloseConnection();
}

}  // namespace platform::store
