// Jobs: RAW documents written to spool files beside the store, and their queue entries.
//
// A job's bytes go to spool/<job id>.SPL in the store's folder while it is spooled and stay there after
// EndDocPrinter (nothing prints them); cancelling or deleting a job removes its file.
//
// Writing a job touches the store only at its edges: WritePrinter appends to the spool file's buffer; the size
// and page count reach the job's row at a page end (at most every kProgressInterval) and at EndDocPrinter, which
// also ends the spooling state. A writer learns that its job was deleted at the next page boundary (from another
// process) or at its next write (from this one): a deleted job's file is gone. A job whose process ended while it
// was spooled keeps its row, marked as failed, and loses its file when the store is next opened.
//
// A job ended by EndDocPrinter stays its writer's until the writing process deletes it or closes the printer
// handle that ended it: its row carries kJobHeld (a bit above the DWORD the API shows) and its spool file stays
// open and locked. Closing the handle lets the job go: it stays queued, as the spooler keeps a job handed to it.
// When the store is next opened, a held job whose file nobody locks lost its writer before the writer took it (a
// print killed between EndDocPrinter and the job's removal): its row and file are removed.
//
// Every deletion of a job also counts up an 8-byte count in spool/deletions, mapped by each writer: a page
// boundary looks at the job's file only when that count moved, so a page costs no system call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "platform/registry.h"
#include "spooler_internal.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform::store {
namespace {

constexpr size_t kSpoolBuffer = 256 * 1024;      // what the buffer holds at most before it goes to the file
constexpr size_t kSpoolBufferFirst = 16 * 1024;  // its first size: a one-page job fits
constexpr size_t kSpoolDirect = 64 * 1024;       // a write at least this large is not copied into the buffer
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

std::atomic<uint64_t> g_job_deletions{0};

// The jobs this process ended and holds (see the top of the file), oldest first: each one's spool file, open and
// locked. A process holds at most kMaxHeldJobs; the oldest beyond them is let go (its row loses kJobHeld in the
// same write that holds the new one), so that a process ending many jobs keeps few descriptors.
struct HeldJob {
  std::string path;  // the spool file
  int64_t id = 0;
  std::unique_ptr<SpoolFile> file;
  const PrinterHandle* handle = nullptr;  // the handle that ended it: closing it lets the job go
};
constexpr size_t kMaxHeldJobs = 32;
std::mutex g_held_lock;
std::vector<HeldJob> g_held;

// The store's shared count of deleted jobs (see the top of the file), made when missing and mapped once per
// process: every writer and every deletion of this process uses the same mapping, which stays as long as the
// process (unmapping a page once touched costs a TLB flush, and mapping it again an open, a stat, a map and a
// page fault). A look at the path tells whether the mapping is still of the file there; when another file
// took its place (a store made again where one was) it is mapped afresh. Mappings once handed out are never
// unmapped: a writer may hold one while the count is mapped again. Null when the count cannot be made or
// mapped.
struct DeletionCountMapping {
  std::string file;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t* count = nullptr;
};
std::mutex g_deletion_count_lock;
DeletionCountMapping g_deletion_count;  // the last one mapped

uint64_t* DeletionCount(const std::string& spoolDir) {
  const std::string file = spoolDir + "/deletions";
  std::lock_guard<std::mutex> lock(g_deletion_count_lock);
  struct stat st {};
  if (g_deletion_count.count && g_deletion_count.file == file && ::lstat(file.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_dev == g_deletion_count.dev && st.st_ino == g_deletion_count.ino)
    return g_deletion_count.count;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // Growing the file to its 8 bytes is the same whoever does it first: nothing written is lost.
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) || ::ftruncate(fd, sizeof(uint64_t)) == 0);
  void* p = sized ? ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  // The writer mapping it reads the count at once, and a print deletes its job when done: the page is made
  // present and writable in this one call rather than by a read fault and then a write fault (a kernel without
  // MADV_POPULATE_WRITE refuses it harmlessly).
  ::madvise(p, sizeof(uint64_t), MADV_POPULATE_WRITE);
  g_deletion_count = DeletionCountMapping{file, st.st_dev, st.st_ino, static_cast<uint64_t*>(p)};
  return g_deletion_count.count;
}

uint64_t LoadCount(const uint64_t* count) { return __atomic_load_n(count, __ATOMIC_ACQUIRE); }

// Counts a deletion for every writer of the store (after the job's file is gone).
void CountDeletion(const std::string& spoolDir) {
  if (uint64_t* count = DeletionCount(spoolDir))
    std::atomic_ref<uint64_t>(*count).fetch_add(1, std::memory_order_release);
}

SYSTEMTIME ToSystemTime(int64_t msSince1970) {
  std::time_t secs = static_cast<std::time_t>(msSince1970 / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>(msSince1970 % 1000);
  return st;
}

struct JobRow {
  int64_t id = 0, printer_id = 0;
  std::u16string document, datatype, user_sid, user_name, machine;
  DWORD status = 0, priority = 0, total_pages = 0, pages_printed = 0, size = 0;
  int64_t submitted = 0;
  std::optional<std::vector<uint8_t>> devmode;
  DWORD position = 0;  // its place in its printer's queue (1: the first); 0 until asked (JobPosition)
};

// The row of the job this process started last, as its own commits wrote it (StartDocPrinterW, then the
// progress EndDocPrinter publishes), and the number of the store state in which it is the row's answer
// (CommittedStateNumberFor): until anything else changes the jobs table, it is what the store would answer. A
// print asks for the job it has just started (whether it still exists) and deletes it once written, and the
// row's statement would be prepared for those alone. Kept under the store lock.
struct StartedJob {
  uint64_t number = 0;  // 0: none
  JobRow row;
};
StartedJob g_started;

// Whether the kept row is the job's row in the state transaction t reads (or, writing nothing yet, writes over).
bool StartedJobIsCurrent(Txn& t, int64_t jobId) {
  if (!g_started.number || g_started.row.id != jobId) return false;
  uint64_t n = ReadStateNumberFor(t, {kSqlJobRow});
  if (!n) n = WriteStateNumberFor(t, {kSqlJobRow});
  return n == g_started.number;
}

// The job's row. Its position is a count of the printer's jobs, asked apart (JobPosition) and only by the
// callers that hand it over: preparing it inside this statement as a subquery costs as much as the rest.
std::optional<JobRow> LoadJob(Txn& t, int64_t printerId, int64_t jobId) {
  if (StartedJobIsCurrent(t, jobId)) {
    if (g_started.row.printer_id != printerId) return std::nullopt;
    return g_started.row;
  }
  Stmt s(t, kSqlJobRow);
  s.Bind(1, jobId);
  if (!s.Step() || s.Int(0) != printerId) return std::nullopt;
  JobRow j;
  j.id = jobId;
  j.printer_id = printerId;
  j.document = s.Text(1);
  j.datatype = s.Text(2);
  j.user_sid = s.Text(3);
  j.user_name = s.Text(4);
  j.machine = s.Text(5);
  j.status = static_cast<DWORD>(s.Int(6));
  j.priority = static_cast<DWORD>(s.Int(7));
  j.total_pages = static_cast<DWORD>(s.Int(8));
  j.pages_printed = static_cast<DWORD>(s.Int(9));
  j.size = static_cast<DWORD>(s.Int(10));
  j.submitted = s.Int(11);
  if (!s.IsNull(12)) j.devmode = s.Blob(12);
  return j;
}

DWORD JobPosition(Txn& t, int64_t printerId, int64_t jobId) {
  Stmt s(t, "SELECT count(*) FROM jobs WHERE printer_id=? AND id<=?");
  s.Bind(1, printerId).Bind(2, jobId);
  return s.Step() ? static_cast<DWORD>(s.Int(0)) : 0;
}

// Writes one JOB_INFO_1W/2W record at base into the layout.
void PutJob(Layout& l, size_t base, DWORD level, const JobRow& j, const PrinterRow& p) {
  const SYSTEMTIME st = ToSystemTime(j.submitted);
  if (level == 1) {
    l.Put(base + offsetof(JOB_INFO_1W, JobId), static_cast<DWORD>(j.id));
    l.Text(base + offsetof(JOB_INFO_1W, pPrinterName), p.name);
    l.Text(base + offsetof(JOB_INFO_1W, pMachineName), j.machine);
    l.Text(base + offsetof(JOB_INFO_1W, pUserName), j.user_name);
    l.Text(base + offsetof(JOB_INFO_1W, pDocument), j.document);
    l.Text(base + offsetof(JOB_INFO_1W, pDatatype), j.datatype);
    l.Put(base + offsetof(JOB_INFO_1W, Status), j.status);
    l.Put(base + offsetof(JOB_INFO_1W, Priority), j.priority);
    l.Put(base + offsetof(JOB_INFO_1W, Position), j.position);
    l.Put(base + offsetof(JOB_INFO_1W, TotalPages), j.total_pages);
    l.Put(base + offsetof(JOB_INFO_1W, PagesPrinted), j.pages_printed);
    l.Put(base + offsetof(JOB_INFO_1W, Submitted), st);
    return;
  }
  l.Put(base + offsetof(JOB_INFO_2W, JobId), static_cast<DWORD>(j.id));
  l.Text(base + offsetof(JOB_INFO_2W, pPrinterName), p.name);
  l.Text(base + offsetof(JOB_INFO_2W, pMachineName), j.machine);
  l.Text(base + offsetof(JOB_INFO_2W, pUserName), j.user_name);
  l.Text(base + offsetof(JOB_INFO_2W, pDocument), j.document);
  l.Text(base + offsetof(JOB_INFO_2W, pNotifyName), j.user_name);
  l.Text(base + offsetof(JOB_INFO_2W, pDatatype), j.datatype);
  l.Text(base + offsetof(JOB_INFO_2W, pPrintProcessor), p.print_processor);
  l.Text(base + offsetof(JOB_INFO_2W, pParameters), p.parameters);
  l.Text(base + offsetof(JOB_INFO_2W, pDriverName), p.driver);
  if (j.devmode) l.Bytes(base + offsetof(JOB_INFO_2W, pDevMode), *j.devmode);
  l.Put(base + offsetof(JOB_INFO_2W, Status), j.status);
  l.Put(base + offsetof(JOB_INFO_2W, Priority), j.priority);
  l.Put(base + offsetof(JOB_INFO_2W, Position), j.position);
  l.Put(base + offsetof(JOB_INFO_2W, StartTime), p.start_time);
  l.Put(base + offsetof(JOB_INFO_2W, UntilTime), p.until_time);
  l.Put(base + offsetof(JOB_INFO_2W, TotalPages), j.total_pages);
  l.Put(base + offsetof(JOB_INFO_2W, Size), j.size);
  l.Put(base + offsetof(JOB_INFO_2W, Submitted), st);
  l.Put(base + offsetof(JOB_INFO_2W, PagesPrinted), j.pages_printed);
}

// The open job of a handle, checked at a page boundary: a deleted job's spool file is gone.
void NeedLiveJob(PrinterHandle& h) {
  if (!h.job) Fail(ERROR_SPL_NO_STARTDOC);
  h.deletions_seen = JobDeletions();
  if (h.spool->RemovedSinceLastLook()) Fail(ERROR_PRINT_CANCELLED);
}

// Lets the oldest held job go when the process holds kMaxHeldJobs (its row loses kJobHeld in t); the caller
// closes its file once t is committed. A job of another store (one made again since) only loses its file.
std::unique_ptr<SpoolFile> LetOldestHeldJobGo(Txn& t, const std::string& spoolDir) {
  std::lock_guard<std::mutex> lock(g_held_lock);
  if (g_held.size() < kMaxHeldJobs) return nullptr;
  HeldJob oldest = std::move(g_held.front());
  g_held.erase(g_held.begin());
  if (oldest.path.rfind(spoolDir + "/", 0) == 0)
    Stmt(t, "UPDATE jobs SET status=status & ? WHERE id=?").Bind(1, ~kJobHeld).Bind(2, oldest.id).Run();
  return std::move(oldest.file);
}

// Brings the job's row up to the bytes and pages written so far (the bytes first reach the file, so the row
// never counts more than the file holds). done ends the spooling state; hold makes the job held.
void PublishProgress(PrinterHandle& h, bool done, bool hold = false) {
  if (!h.spool->Flush()) Fail(ERROR_DISK_FULL);
  Txn t(Txn::Write);
  const bool kept = StartedJobIsCurrent(t, h.job);
  if (g_started.row.id == h.job) g_started.number = 0;
  const int64_t size = static_cast<int64_t>(h.spool->size());
  const int64_t mask = done ? ~static_cast<int64_t>(JOB_STATUS_SPOOLING) : ~static_cast<int64_t>(0);
  Stmt(t, "UPDATE jobs SET size=?, total_pages=?, status=(status & ?) | ? WHERE id=?")
      .Bind(1, size)
      .Bind(2, h.pages)
      .Bind(3, mask)
      .Bind(4, hold ? kJobHeld : 0)
      .Bind(5, h.job)
      .Run();
  const std::unique_ptr<SpoolFile> letGo = hold ? LetOldestHeldJobGo(t, SpoolDir()) : nullptr;
  t.Commit();
  if (kept) {  // the row the update began from was the kept one: it is kept as the update left it
    g_started.row.size = static_cast<DWORD>(size);
    g_started.row.total_pages = h.pages;
    g_started.row.status = static_cast<DWORD>(static_cast<int64_t>(g_started.row.status) & mask);
    g_started.number = CommittedStateNumberFor(t, {kSqlJobRow});
  }
  h.published = std::chrono::steady_clock::now();
}

// Ends the handle's part of its job: the file is closed (and so unlocked) only after the row says how the
// job ended, so an opening store never takes a finished job for an abandoned one. A held job's file stays open
// and locked among the process's held jobs.
void CloseSpool(PrinterHandle& h, bool held = false) {
  if (held && h.spool && !h.spool->Removed()) {
    std::lock_guard<std::mutex> lock(g_held_lock);
    g_held.push_back(HeldJob{SpoolFilePath(h.job), h.job, std::move(h.spool), &h});
  }
  h.spool.reset();
  h.job = 0;
  h.pages = 0;
}

}  // namespace

SpoolFile::~SpoolFile() {
  if (fd_ < 0) return;
  Flush();
  ::close(fd_);
}

bool SpoolFile::Open(const std::string& spoolDir, const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  deletions_ = DeletionCount(spoolDir);
  if (deletions_) deletionsSeen_ = LoadCount(deletions_);
  return true;
}

bool SpoolFile::WriteAll(const char* p, size_t n) {
  if (n && DiskFull(kPlatformDiskFullSpool)) {
    errno = ENOSPC;
    return false;
  }
  while (n) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Makes room for needed bytes in all, up to kSpoolBuffer, keeping the used part (as it was when memory is short).
void SpoolFile::Grow(size_t needed) {
  if (capacity_ >= kSpoolBuffer) return;
  size_t size = std::max(capacity_ * 2, kSpoolBufferFirst);
  while (size < needed && size < kSpoolBuffer) size *= 2;
  size = std::min(size, kSpoolBuffer);
  std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
  if (!grown) return;
  if (used_) std::memcpy(grown.get(), buf_.get(), used_);
  buf_ = std::move(grown);
  capacity_ = size;
}

bool SpoolFile::Append(const void* p, size_t n) {
  if (failed_ || fd_ < 0) return false;
  if (n == 0) return true;
  // The buffer grows before anything goes to the file, so the file is written where a buffer of the full size
  // would have been written.
  if (n < kSpoolDirect && used_ + n > capacity_) Grow(used_ + n);
  if (used_ + n > capacity_ || n >= kSpoolDirect) {
    if (!Flush()) return false;
    if (n > capacity_ || n >= kSpoolDirect) {  // a large block goes straight to the file, copied once
      if (!WriteAll(static_cast<const char*>(p), n)) return failed_ = true, false;
      size_ += n;
      return true;
    }
  }
  std::memcpy(buf_.get() + used_, p, n);
  used_ += n;
  size_ += n;
  return true;
}

bool SpoolFile::Flush() {
  if (failed_ || fd_ < 0) return false;
  if (used_ && !WriteAll(buf_.get(), used_)) return failed_ = true, false;
  used_ = 0;
  return true;
}

bool SpoolFile::Removed() const {
  struct stat st {};
  return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
}

bool SpoolFile::RemovedSinceLastLook() {
  if (removed_) return true;  // a removed file never comes back
  if (deletions_) {
    // The count is read before the file is looked at: a deletion after the look moves it again.
    const uint64_t count = LoadCount(deletions_);
    if (count == deletionsSeen_ && fd_ >= 0) return false;
    deletionsSeen_ = count;
  }
  return removed_ = Removed();
}

uint64_t JobDeletions() { return g_job_deletions.load(std::memory_order_acquire); }

bool JobExists(Txn& t, int64_t jobId) {
  if (StartedJobIsCurrent(t, jobId)) return true;
  Stmt s(t, kSqlJobRow);  // the statement that reads jobs for the spooler: one fewer to prepare
  s.Bind(1, jobId);
  return s.Step();
}

namespace {
std::string SpoolFileIn(const std::string& spoolDir, DWORD jobId) {
  return spoolDir + "/" + std::to_string(jobId) + ".SPL";
}
}  // namespace

std::string SpoolFilePath(DWORD jobId) { return SpoolFileIn(SpoolDir(), jobId); }

void DeleteJob(Txn& t, int64_t jobId) {
  Stmt(t, "DELETE FROM jobs WHERE id=?").Bind(1, jobId).Run();
  std::error_code ec;
  const std::string dir = SpoolDir();
  const std::string path = SpoolFileIn(dir, static_cast<DWORD>(jobId));
  std::filesystem::remove(path, ec);
  CountDeletion(dir);
  g_job_deletions.fetch_add(1, std::memory_order_release);
  std::unique_ptr<SpoolFile> held;  // closed after the lock below
  {
    std::lock_guard<std::mutex> lock(g_held_lock);
    for (auto it = g_held.begin(); it != g_held.end(); ++it)
      if (it->path == path) {
        held = std::move(it->file);
        g_held.erase(it);
        break;
      }
  }
}

void LetHeldJobsOfHandleGo(const PrinterHandle& h) {
  std::vector<HeldJob> mine;
  {
    std::lock_guard<std::mutex> lock(g_held_lock);
    for (auto it = g_held.begin(); it != g_held.end();)
      if (it->handle == &h) {
        mine.push_back(std::move(*it));
        it = g_held.erase(it);
      } else {
        ++it;
      }
  }
  if (mine.empty()) return;
  // The rows lose the mark before the files are unlocked (when mine goes), so that no opening store takes a
  // finished job for one whose writer was lost.
  try {
    const std::string dir = SpoolDir();
    Txn t(Txn::Write);
    for (const HeldJob& j : mine)
      if (j.path.rfind(dir + "/", 0) == 0)
        Stmt(t, "UPDATE jobs SET status=status & ? WHERE id=?").Bind(1, ~kJobHeld).Bind(2, j.id).Run();
    t.Commit();
  } catch (const StoreFailure&) {
    // The rows keep the mark: the next opening store removes those jobs, as after a lost writer.
  }
}

// A handle closed with its job open ends the job as EndDocPrinter does; when its bytes cannot be kept the
// job is marked as failed. hold (EndDocPrinter): the ended job stays held by this process.
void EndOpenJob(PrinterHandle& h, bool present, bool hold) {
  bool held = false;
  try {
    if (present || !h.spool->Removed()) {
      PublishProgress(h, true, hold);
      held = hold;
    }
  } catch (const StoreFailure&) {
    try {
      Txn t(Txn::Write);
      Stmt(t, "UPDATE jobs SET status=(status & ?) | ? WHERE id=?")
          .Bind(1, ~static_cast<int64_t>(JOB_STATUS_SPOOLING))
          .Bind(2, JOB_STATUS_ERROR | (hold ? kJobHeld : 0))
          .Bind(3, h.job)
          .Run();
      const std::unique_ptr<SpoolFile> letGo = hold ? LetOldestHeldJobGo(t, SpoolDir()) : nullptr;
      t.Commit();
      held = hold;
    } catch (const StoreFailure&) {
    }
  }
  CloseSpool(h, held);
}

// A job is abandoned when its row still says spooling but no process holds its spool file's lock (a writer
// locks the file before its row is committed and unlocks it only after the row says the job ended); it is
// marked as failed and loses its file. A held job whose file nobody locks lost its writer before the writer took
// it: it is removed. The marks and removals are made in one write transaction that checks again, so no writer
// ends its job between the check and the mark.
void RecoverAbandonedJobs() {
  const int64_t unfinished = JOB_STATUS_SPOOLING | kJobHeld;
  // The unfinished jobs whose spool file nobody locks, split into abandoned (spooling) and orphaned (held).
  auto writerless = [unfinished](Txn& t, std::vector<int64_t>* abandoned, std::vector<int64_t>* orphaned) {
    Stmt s(t, "SELECT id, status FROM jobs WHERE status & ?");
    s.Bind(1, unfinished);
    while (s.Step()) {
      const int64_t id = s.Int(0);
      const int fd = ::open(SpoolFilePath(static_cast<DWORD>(id)).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;  // its writer is alive
      }
      if (fd >= 0) ::close(fd);
      (s.Int(1) & JOB_STATUS_SPOOLING ? abandoned : orphaned)->push_back(id);
    }
  };
  try {
    std::vector<int64_t> abandoned, orphaned;
    {
      // Looked for first in a read: while every such job's writer is alive (a print in progress), opening the
      // store waits for no writer.
      Txn t(Txn::Read);
      writerless(t, &abandoned, &orphaned);
      if (abandoned.empty() && orphaned.empty()) return;
    }
    abandoned.clear();
    orphaned.clear();
    Txn t(Txn::Write);
    writerless(t, &abandoned, &orphaned);
    for (int64_t id : abandoned) {
      Stmt(t, "UPDATE jobs SET status=(status & ?) | ? WHERE id=?")
          .Bind(1, ~static_cast<int64_t>(JOB_STATUS_SPOOLING))
          .Bind(2, JOB_STATUS_ERROR)
          .Bind(3, id)
          .Run();
      std::error_code ec;
      std::filesystem::remove(SpoolFilePath(static_cast<DWORD>(id)), ec);
    }
    for (int64_t id : orphaned) DeleteJob(t, id);
    t.Commit();
  } catch (const StoreFailure&) {
    // The next opening tries again.
  }
}

}  // namespace platform::store

using namespace platform::store;

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  DWORD jobId = 0;
  GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    NeedPrinterAccess(*h, PRINTER_ACCESS_USE);
    if (Level != 1) Fail(ERROR_INVALID_LEVEL);
    if (!pDocInfo) Fail(ERROR_INVALID_PARAMETER);
    const auto& di = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    std::lock_guard<std::mutex> lock(h->lock);
    if (h->job) Fail(ERROR_INVALID_PRINTER_STATE);
    Txn t(Txn::Write);
    PrinterRow p = LoadPrinter(t, h->printer_id);
    std::u16string datatype = di.pDatatype && *di.pDatatype ? Str(di.pDatatype)
                              : !h->datatype.empty()        ? h->datatype
                                                            : p.datatype;
    if (Fold(datatype).rfind(u"RAW", 0) != 0) Fail(ERROR_INVALID_DATATYPE);
    const std::u16string sid = EffectiveSid(t);
    std::optional<std::vector<uint8_t>> dm = UserDevmode(t, p.id, sid);
    if (!dm) dm = p.devmode;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Every column by its place in the table (id: a new one; total_pages, pages_printed, size: 0): SQLite then
    // looks up no column names, a third of the statement's preparing.
    // id, printer_id, document, datatype, output_file, user_sid, user_name, machine, status, priority,
    // total_pages, pages_printed, size, submitted, devmode
    Stmt s(t, "INSERT INTO jobs VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?)");
    s.Bind(1, p.id).Bind(2, Str(di.pDocName)).Bind(3, datatype).Bind(4, Str(di.pOutputFile)).Bind(5, sid);
    const std::u16string userName = UserName(t, sid), machine = u"\\\\" + ComputerName(t);
    const DWORD priority = p.default_priority ? p.default_priority : 1;
    s.Bind(6, userName).Bind(7, machine).Bind(8, JOB_STATUS_SPOOLING);
    s.Bind(9, priority).Bind(10, now);
    if (dm)
      s.BindBlob(11, dm->data(), dm->size());
    else
      s.BindNull(11);
    s.Run();
    const int64_t id = LastInsertId(t);
    // The row as the store will answer it: text as its UTF-8 form reads back.
    JobRow row;
    row.id = id;
    row.printer_id = p.id;
    row.document = FromUtf8(ToUtf8(Str(di.pDocName)));
    row.datatype = FromUtf8(ToUtf8(datatype));
    row.user_sid = FromUtf8(ToUtf8(sid));
    row.user_name = FromUtf8(ToUtf8(userName));
    row.machine = FromUtf8(ToUtf8(machine));
    row.status = JOB_STATUS_SPOOLING;
    row.priority = priority;
    row.submitted = now;
    row.devmode = dm;
    g_started.number = 0;
    const std::string dir = SpoolDir();
    const std::string path = SpoolFileIn(dir, static_cast<DWORD>(id));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto f = std::make_unique<SpoolFile>();
    if (!f->Open(dir, path)) Fail(ERROR_CANTWRITE);
    try {
      t.Commit();
    } catch (...) {
      f.reset();
      std::filesystem::remove(path, ec);
      throw;
    }
    g_started.number = CommittedStateNumberFor(t, {kSqlJobRow});
    g_started.row = std::move(row);
    h->job = static_cast<DWORD>(id);
    h->spool = std::move(f);
    h->pages = 0;
    h->deletions_seen = JobDeletions();
    h->published = std::chrono::steady_clock::now();
    jobId = h->job;
    return TRUE;
  });
  return jobId;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    NeedLiveJob(*h);
    ++h->pages;
    return TRUE;
  });
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcWritten || (cbBuf && !pBuf)) Fail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    std::lock_guard<std::mutex> lock(h->lock);
    if (!h->job) Fail(ERROR_SPL_NO_STARTDOC);
    if (h->deletions_seen != JobDeletions()) NeedLiveJob(*h);  // this process deleted a job: maybe this one
    if (!h->spool->Append(pBuf, cbBuf)) Fail(ERROR_DISK_FULL);
    *pcWritten = cbBuf;
    return TRUE;
  });
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    NeedLiveJob(*h);
    if (std::chrono::steady_clock::now() - h->published >= kProgressInterval) {
      if (!h->spool->Flush()) Fail(ERROR_DISK_FULL);
      try {
        PublishProgress(*h, false);
      } catch (const StoreFailure&) {
        // A busy store only delays the progress: the next page end or EndDocPrinter brings it.
      }
    }
    return TRUE;
  });
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    if (!h->job) Fail(ERROR_SPL_NO_STARTDOC);
    if (h->spool->Removed()) {
      CloseSpool(*h);
      Fail(ERROR_PRINT_CANCELLED);
    }
    const bool kept = h->spool->Flush();
    EndOpenJob(*h, true, true);  // a job deleted since the look above updates no row
    if (!kept) Fail(ERROR_DISK_FULL);
    return TRUE;
  });
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    if (!h->job) Fail(ERROR_SPL_NO_STARTDOC);
    const DWORD job = h->job;
    Txn t(Txn::Write);
    DeleteJob(t, job);
    t.Commit();
    CloseSpool(*h);
    return TRUE;
  });
}

// The status bits the API shows (its DWORD), leaving kJobHeld as it is.
constexpr char kSetApiStatus[] = "UPDATE jobs SET status=(status & -4294967296) | ? WHERE id=?";

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1 && Level != 2) Fail(ERROR_INVALID_LEVEL);
    Txn t(Txn::Read);
    const auto row = SharedPrinter(t, h->printer_id);
    const PrinterRow& p = *row;
    auto j = LoadJob(t, p.id, JobId);
    if (!j) Fail(ERROR_INVALID_PARAMETER);
    Layout l(Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W));
    PutJob(l, 0, Level, *j, p);
    // The record's size does not depend on the position: a size question does not count the queue.
    if (pJob && cbBuf >= l.size())
      l.Put(Level == 1 ? offsetof(JOB_INFO_1W, Position) : offsetof(JOB_INFO_2W, Position),
            JobPosition(t, p.id, JobId));
    return l.Reply(pJob, cbBuf, pcbNeeded);
  });
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded || !pcReturned) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1 && Level != 2) Fail(ERROR_INVALID_LEVEL);
    *pcReturned = 0;
    Txn t(Txn::Read);
    const auto row = SharedPrinter(t, h->printer_id);
    const PrinterRow& p = *row;
    std::vector<JobRow> jobs;
    {
      std::vector<int64_t> ids;
      Stmt s(t, "SELECT id FROM jobs WHERE printer_id=? ORDER BY id LIMIT ? OFFSET ?");
      s.Bind(1, p.id).Bind(2, static_cast<int64_t>(NoJobs)).Bind(3, static_cast<int64_t>(FirstJob));
      while (s.Step()) ids.push_back(s.Int(0));
      // The printer's jobs in id order from FirstJob on, read in one state of the store: the k-th is at
      // position FirstJob + k + 1.
      for (size_t k = 0; k < ids.size(); ++k)
        if (auto j = LoadJob(t, p.id, ids[k])) {
          j->position = static_cast<DWORD>(FirstJob + k + 1);
          jobs.push_back(*j);
        }
    }
    const size_t rec = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    Layout l(rec * jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) PutJob(l, rec * i, Level, jobs[i], p);
    if (!l.Reply(pJob, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(jobs.size());
    return TRUE;
  });
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (Level > 2 || (Level != 0 && !pJob) || (Level == 0 && Command == 0)) Fail(ERROR_INVALID_PARAMETER);
    Txn t(Txn::Write);
    auto j = LoadJob(t, h->printer_id, JobId);
    if (!j) Fail(ERROR_INVALID_PARAMETER);
    if (j->user_sid != EffectiveSid(t) && !(h->access & PRINTER_ACCESS_ADMINISTER)) Fail(ERROR_ACCESS_DENIED);
    if (Level == 1 || Level == 2) {
      LPWSTR doc = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->pDocument
                              : reinterpret_cast<JOB_INFO_2W*>(pJob)->pDocument;
      DWORD priority =
          Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->Priority : reinterpret_cast<JOB_INFO_2W*>(pJob)->Priority;
      if (priority != NO_PRIORITY && (priority < MIN_PRIORITY || priority > MAX_PRIORITY))
        Fail(ERROR_INVALID_PARAMETER);
      if (doc) Stmt(t, "UPDATE jobs SET document=? WHERE id=?").Bind(1, Str(doc)).Bind(2, JobId).Run();
      if (priority) Stmt(t, "UPDATE jobs SET priority=? WHERE id=?").Bind(1, priority).Bind(2, JobId).Run();
    }
    switch (Command) {
      case 0:
        break;
      case JOB_CONTROL_PAUSE:
        Stmt(t, kSetApiStatus).Bind(1, j->status | JOB_STATUS_PAUSED).Bind(2, JobId).Run();
        break;
      case JOB_CONTROL_RESUME:
        Stmt(t, kSetApiStatus).Bind(1, j->status & ~JOB_STATUS_PAUSED).Bind(2, JobId).Run();
        break;
      case JOB_CONTROL_RESTART:
        Stmt(t, "UPDATE jobs SET status=(status & -4294967296) | ?, pages_printed=0 WHERE id=?")
            .Bind(1, (j->status & ~(JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) | JOB_STATUS_RESTART)
            .Bind(2, JobId)
            .Run();
        break;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE:
        DeleteJob(t, JobId);
        break;
      default:
        Fail(ERROR_INVALID_PARAMETER);
    }
    t.Commit();
    return TRUE;
  });
}
