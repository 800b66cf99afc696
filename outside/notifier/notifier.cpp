// Stand-in for the print notifier TRAXQELN.DLL. The rendering plug-in tells it that a print starts, with the
// job identifier and the printer's name; the stand-in appends one line "<job id>\t<printer>\n" per call to the
// file named by TN47_NOTIFY_LOG (nothing when it is unset) and answers 1.
#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>

extern "C" DRIVER_EXPORT int BdcSetNotifyPrint(const char* jobId, const char* printerName) {
  const char* log = std::getenv("TN47_NOTIFY_LOG");
  if (!log || !*log) return 1;
  if (FILE* f = std::fopen(log, "ab")) {
    std::fprintf(f, "%s\t%s\n", jobId ? jobId : "(null)", printerName ? printerName : "(null)");
    std::fclose(f);
  }
  return 1;
}
