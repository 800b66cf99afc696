// The document events of one print job, sent as the spooler client sends them to the host driver's user
// interface and through it to the UI plug-in: QUERYFILTER first (afterwards only the events the plug-in
// listed), CREATEDCPRE with the job's DEVMODE before the device context exists, STARTDOCPOST with the
// spooler's job id once the job exists and before the job stream, STARTPAGE before each page. The job's
// device context is a platform job DC whose ExtEscape reaches the rendering plug-in through
// RenderHost::Escape of the job's device.
#pragma once

#include <platform/win32.h>

#include <set>
#include <string>

#include "render_host.h"
#include "ui_host.h"

namespace tn47host {

class JobEvents {
 public:
  // The events go to a new plug-in object of ui for the printer (an open handle, kept by the caller).
  JobEvents(UiHost& ui, HANDLE printer, const std::u16string& printerName);
  ~JobEvents();
  JobEvents(const JobEvents&) = delete;
  JobEvents& operator=(const JobEvents&) = delete;

  // False when no plug-in object could be made.
  bool ok() const { return plugin_ != nullptr; }
  // QUERYFILTER: afterwards only the listed events are sent (every event when the plug-in lists none).
  void QueryFilter();
  bool Wants(int event) const;
  // CREATEDCPRE with the job's whole DEVMODE and no device context; the plug-in's result word.
  int CreateDcPre(DEVMODEW* devmode);
  // The job's device context on the enabled device; ExtEscape on it goes to host.Escape(device, ...).
  HDC MakeJobDc(RenderHost& host, HostDevice& device);
  // STARTDOCPOST with the job id; the plug-in's result word.
  int StartDocPost(DWORD jobId);
  // STARTPAGE; the plug-in's result word.
  int StartPage();
  HDC dc() const { return dc_; }

  // Any event the caller sends itself (a test): the plug-in's HRESULT and result word.
  HRESULT Send(HDC dc, int event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out, int* result);

 private:
  static int Escape(void* context, int escape, int cbIn, const void* in, int cbOut, void* out);
  int SendWanted(int event, ULONG cbIn, PVOID in);

  IPrintOemUI2* plugin_ = nullptr;
  HANDLE printer_;
  std::u16string printerName_;
  std::set<int> wanted_;  // empty: every event
  HDC dc_ = nullptr;
  RenderHost* host_ = nullptr;
  HostDevice* device_ = nullptr;
};

// True while the spooler still has the job (the plug-in cancels a job by deleting it at its start).
bool SpoolerHasJob(HANDLE printer, DWORD jobId);

}  // namespace tn47host
