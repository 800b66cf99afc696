// Jobs: RAW documents written to spool files beside the store, and their queue entries.
//
// A job's bytes go to spool/<job id>.SPL in the store's folder while it is spooled and stay there after
// EndDocPrinter (nothing prints them); cancelling or deleting a job removes its file.
#include <chrono>
#include <ctime>

#include "platform/registry.h"
#include "spooler_internal.h"

namespace platform::store {
namespace {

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
  DWORD position = 0;
};

std::optional<JobRow> LoadJob(Txn& t, int64_t printerId, int64_t jobId) {
  Stmt s(t,
         "SELECT printer_id, document, datatype, user_sid, user_name, machine, status, priority, total_pages,"
         " pages_printed, size, submitted, devmode,"
         " (SELECT count(*) FROM jobs j2 WHERE j2.printer_id=jobs.printer_id AND j2.id<=jobs.id)"
         " FROM jobs WHERE id=?");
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
  j.position = static_cast<DWORD>(s.Int(13));
  return j;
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

// The open job of a handle, checked to still exist (another handle may have cancelled it).
void NeedOpenJob(Txn& t, PrinterHandle& h) {
  if (!h.job) Fail(ERROR_SPL_NO_STARTDOC);
  Stmt s(t, "SELECT 1 FROM jobs WHERE id=?");
  s.Bind(1, h.job);
  if (!s.Step()) Fail(ERROR_PRINT_CANCELLED);
}

void CloseSpool(PrinterHandle& h) {
  if (h.spool) std::fclose(h.spool);
  h.spool = nullptr;
  h.job = 0;
}

}  // namespace

std::filesystem::path SpoolFilePath(DWORD jobId) { return StoreDir() / "spool" / (std::to_string(jobId) + ".SPL"); }

void DeleteJob(Txn& t, int64_t jobId) {
  Stmt(t, "DELETE FROM jobs WHERE id=?").Bind(1, jobId).Run();
  std::error_code ec;
  std::filesystem::remove(SpoolFilePath(static_cast<DWORD>(jobId)), ec);
}

void EndOpenJob(PrinterHandle& h) {
  const DWORD job = h.job;
  CloseSpool(h);
  try {
    Txn t(Txn::Write);
    Stmt(t, "UPDATE jobs SET status=status & ? WHERE id=?")
        .Bind(1, ~static_cast<int64_t>(JOB_STATUS_SPOOLING))
        .Bind(2, job)
        .Run();
    t.Commit();
  } catch (const StoreFailure&) {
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
    Stmt s(t,
           "INSERT INTO jobs(printer_id, document, datatype, output_file, user_sid, user_name, machine, status,"
           " priority, submitted, devmode) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, p.id).Bind(2, Str(di.pDocName)).Bind(3, datatype).Bind(4, Str(di.pOutputFile)).Bind(5, sid);
    s.Bind(6, UserName(t, sid)).Bind(7, u"\\\\" + ComputerName(t)).Bind(8, JOB_STATUS_SPOOLING);
    s.Bind(9, p.default_priority ? p.default_priority : 1).Bind(10, now);
    if (dm)
      s.BindBlob(11, dm->data(), dm->size());
    else
      s.BindNull(11);
    s.Run();
    const int64_t id = LastInsertId(t);
    const auto path = SpoolFilePath(static_cast<DWORD>(id));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail(ERROR_CANTWRITE);
    try {
      t.Commit();
    } catch (...) {
      std::fclose(f);
      std::filesystem::remove(path, ec);
      throw;
    }
    h->job = static_cast<DWORD>(id);
    h->spool = f;
    jobId = h->job;
    return TRUE;
  });
  return jobId;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    Txn t(Txn::Write);
    NeedOpenJob(t, *h);
    Stmt(t, "UPDATE jobs SET total_pages=total_pages+1 WHERE id=?").Bind(1, h->job).Run();
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcWritten || (cbBuf && !pBuf)) Fail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    std::lock_guard<std::mutex> lock(h->lock);
    Txn t(Txn::Write);
    NeedOpenJob(t, *h);
    if (cbBuf && (std::fwrite(pBuf, 1, cbBuf, h->spool) != cbBuf || std::fflush(h->spool) != 0)) Fail(ERROR_DISK_FULL);
    Stmt(t, "UPDATE jobs SET size=size+? WHERE id=?").Bind(1, cbBuf).Bind(2, h->job).Run();
    t.Commit();
    *pcWritten = cbBuf;
    return TRUE;
  });
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    Txn t(Txn::Read);
    NeedOpenJob(t, *h);
    return TRUE;
  });
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    if (!h->job) Fail(ERROR_SPL_NO_STARTDOC);
    {
      Txn t(Txn::Read);
      Stmt s(t, "SELECT 1 FROM jobs WHERE id=?");
      s.Bind(1, h->job);
      if (!s.Step()) {
        CloseSpool(*h);
        Fail(ERROR_PRINT_CANCELLED);
      }
    }
    EndOpenJob(*h);
    return TRUE;
  });
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    std::lock_guard<std::mutex> lock(h->lock);
    if (!h->job) Fail(ERROR_SPL_NO_STARTDOC);
    const DWORD job = h->job;
    CloseSpool(*h);
    Txn t(Txn::Write);
    DeleteJob(t, job);
    t.Commit();
    return TRUE;
  });
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    auto h = PrinterHandleOf(hPrinter);
    if (!pcbNeeded) Fail(ERROR_INVALID_PARAMETER);
    if (Level != 1 && Level != 2) Fail(ERROR_INVALID_LEVEL);
    Txn t(Txn::Read);
    PrinterRow p = LoadPrinter(t, h->printer_id);
    auto j = LoadJob(t, p.id, JobId);
    if (!j) Fail(ERROR_INVALID_PARAMETER);
    Layout l(Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W));
    PutJob(l, 0, Level, *j, p);
    return l.Answer(pJob, cbBuf, pcbNeeded);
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
    PrinterRow p = LoadPrinter(t, h->printer_id);
    std::vector<JobRow> jobs;
    {
      std::vector<int64_t> ids;
      Stmt s(t, "SELECT id FROM jobs WHERE printer_id=? ORDER BY id LIMIT ? OFFSET ?");
      s.Bind(1, p.id).Bind(2, static_cast<int64_t>(NoJobs)).Bind(3, static_cast<int64_t>(FirstJob));
      while (s.Step()) ids.push_back(s.Int(0));
      for (int64_t id : ids)
        if (auto j = LoadJob(t, p.id, id)) jobs.push_back(*j);
    }
    const size_t rec = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    Layout l(rec * jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) PutJob(l, rec * i, Level, jobs[i], p);
    l.Answer(pJob, cbBuf, pcbNeeded);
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
        Stmt(t, "UPDATE jobs SET status=? WHERE id=?").Bind(1, j->status | JOB_STATUS_PAUSED).Bind(2, JobId).Run();
        break;
      case JOB_CONTROL_RESUME:
        Stmt(t, "UPDATE jobs SET status=? WHERE id=?").Bind(1, j->status & ~JOB_STATUS_PAUSED).Bind(2, JobId).Run();
        break;
      case JOB_CONTROL_RESTART:
        Stmt(t, "UPDATE jobs SET status=?, pages_printed=0 WHERE id=?")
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
