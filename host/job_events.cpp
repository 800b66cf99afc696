// The document events of a print job, as the spooler client sends them.
#include "job_events.h"

#include <vector>

namespace tn47host {

// Carries one print job's document events to the UI plug-in object that the constructor obtains
// and the destructor releases. The named events pass through SendWanted, which checks the filter
// set before calling Send; QUERYFILTER and events a caller sends itself go straight to Send,
// unfiltered. StartDocPost and StartPage carry dc_, which is null until MakeJobDc has run.
JobEvents::JobEvents(UiHost& ui, HANDLE printer, const std::u16string& printerName)
    : plugin_(ui.CreatePlugin()), printer_(printer), printerName_(printerName) {}

JobEvents::~JobEvents() {
  if (dc_) DeleteDC(dc_);
  if (plugin_) plugin_->Release();
}

HRESULT JobEvents::Send(HDC dc, int event, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out, int* result) {
  *result = DOCUMENTEVENT_UNSUPPORTED;
  if (!plugin_) return E_FAIL;
  return plugin_->DocumentEvent(printer_, dc, event, cbIn, in, cbOut, out, result);
}

void JobEvents::QueryFilter() {
  // Room for every event there is.
  constexpr UINT kSlots = DOCUMENTEVENT_LAST;
  // Counting from the array's offset keeps the slot declared inside the struct from being added
  // twice; the vector zero-fills the block, so the returned count starts at 0.
  std::vector<BYTE> block(offsetof(DOCEVENT_FILTER, aDocEventCall) + kSlots * sizeof(DWORD));
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(block.data());
  filter->cbSize = static_cast<UINT>(block.size());
  filter->cElementsAllocated = kSlots;
  int result = 0;
  // Emptied before the call, so a failed query leaves Wants accepting every event.
  wanted_.clear();
  if (FAILED(Send(nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, static_cast<ULONG>(block.size()), filter, &result)) ||
      result != DOCUMENTEVENT_SUCCESS)
    return;
  // A reply claiming more than kSlots entries is cut to what the block holds.
  const UINT listed = filter->cElementsReturned < kSlots ? filter->cElementsReturned : kSlots;
  for (UINT i = 0; i < listed; ++i) wanted_.insert(static_cast<int>(filter->aDocEventCall[i]));
}

bool JobEvents::Wants(int event) const { return wanted_.empty() || wanted_.count(event) != 0; }

int JobEvents::SendWanted(int event, ULONG cbIn, PVOID in) {
  if (!Wants(event)) return DOCUMENTEVENT_UNSUPPORTED;
  int result = DOCUMENTEVENT_UNSUPPORTED;
  // The HRESULT is dropped; without a plug-in the result stays DOCUMENTEVENT_UNSUPPORTED.
  Send(event == DOCUMENTEVENT_CREATEDCPRE ? nullptr : dc_, event, cbIn, in, 0, nullptr, &result);
  return result;
}

int JobEvents::CreateDcPre(DEVMODEW* devmode) {
  DOCEVENT_CREATEDCPRE in{const_cast<PWSTR>(WSTR("WINSPOOL")), const_cast<PWSTR>(printerName_.c_str()), devmode, FALSE};
  return SendWanted(DOCUMENTEVENT_CREATEDCPRE, sizeof(in), &in);
}

int JobEvents::Escape(void* context, int escape, int cbIn, const void* in, int cbOut, void* out) {
  auto* self = static_cast<JobEvents*>(context);
  if (!self->host_ || !self->device_) return 0;
  return static_cast<int>(self->host_->Escape(*self->device_, static_cast<ULONG>(escape), static_cast<ULONG>(cbIn),
                                              const_cast<void*>(in), static_cast<ULONG>(cbOut), out));
}

HDC JobEvents::MakeJobDc(RenderHost& host, HostDevice& device) {
  if (dc_) DeleteDC(dc_);
  // Both pointers are borrowed and must stay valid while escapes can arrive on the DC.
  host_ = &host;
  device_ = &device;
  dc_ = PlatformCreateJobDC(&JobEvents::Escape, this);
  return dc_;
}

int JobEvents::StartDocPost(DWORD jobId) {
  DWORD id = jobId;
  return SendWanted(DOCUMENTEVENT_STARTDOCPOST, sizeof(id), &id);
}

int JobEvents::StartPage() { return SendWanted(DOCUMENTEVENT_STARTPAGE, 0, nullptr); }

bool SpoolerHasJob(HANDLE printer, DWORD jobId) {
  DWORD needed = 0;
  if (GetJobW(printer, jobId, 1, nullptr, 0, &needed)) return true;
  // An existing job cannot fit a zero-byte buffer, so this error proves it is there; any other
  // error counts as gone.
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace tn47host
