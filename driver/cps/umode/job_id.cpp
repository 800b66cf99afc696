// Job identifier and print-start notification.
#include "job_id.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "render_state.h"

namespace {

void Widen(const char* text, WCHAR* out, size_t cch) {
  size_t i = 0;
  for (; text[i] && i + 1 < cch; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

// Binds an export to its own signature (FARPROC is only the generic export type).
template <typename T>
T Bind(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool CompareLanaNumbers(UCHAR a, UCHAR b) { return a < b; }

// A pseudo-random number 0..32767 from a generator seeded with the time in seconds.
unsigned PseudoRandom() {
  uint32_t state = static_cast<uint32_t>(std::time(nullptr));
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

}  // namespace

int LoadNetbiosApi(NetbiosApi* api) {
  std::memset(api, 0, sizeof(*api));
  api->hNetapi = LoadLibraryW(WSTR("netapi32.dll"));
  if (api->hNetapi) api->pNetbios = Bind<UCHAR(WINAPI*)(PNCB)>(api->hNetapi, "Netbios");
  api->hKernel = LoadLibraryW(WSTR("Kernel32.dll"));
  if (api->hKernel) {
    api->pGetLocalTime = Bind<void(WINAPI*)(LPSYSTEMTIME)>(api->hKernel, "GetLocalTime");
    api->pGetSystemTime = Bind<void(WINAPI*)(LPSYSTEMTIME)>(api->hKernel, "GetSystemTime");
  }
  return 1;
}

void UnloadNetbiosApi(NetbiosApi* api) {
  if (!api) return;
  if (api->hNetapi) FreeLibrary(api->hNetapi);
  if (api->hKernel) FreeLibrary(api->hKernel);
  std::memset(api, 0, sizeof(*api));
}

namespace {

int AdapterMacAddressWith(const NetbiosApi& api, WCHAR buffer[13]) {
  if (!api.pNetbios || !api.pGetLocalTime) return 0;
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof(lanas);
  if (api.pNetbios(&ncb) != NRC_GOODRET) return 0;
  const size_t count = std::min<size_t>(lanas.length, MAX_LANA + 1);
  std::sort(lanas.lana, lanas.lana + count, CompareLanaNumbers);
  for (size_t i = 0; i < count; ++i) {
    std::memset(&ncb, 0, sizeof(ncb));
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lanas.lana[i];
    if (api.pNetbios(&ncb) != NRC_GOODRET) break;  // the remaining adapters are not tried
    std::vector<UCHAR> status(600, 0);
    std::memset(&ncb, 0, sizeof(ncb));
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lanas.lana[i];
    std::memcpy(ncb.ncb_callname, "*               ", NCBNAMSZ);
    ncb.ncb_callname[NCBNAMSZ - 1] = 0;
    ncb.ncb_buffer = status.data();
    ncb.ncb_length = static_cast<WORD>(status.size());
    if (api.pNetbios(&ncb) == NRC_GOODRET) {
      char text[13];
      std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", status[0], status[1], status[2], status[3],
                    status[4], status[5]);
      Widen(text, buffer, 13);
      return 1;
    }
  }
  return 0;
}

int JobTimeStampWith(const NetbiosApi& api, WCHAR buffer[15]) {
  if (!api.pNetbios || !api.pGetLocalTime || !api.pGetSystemTime) return 0;
  SYSTEMTIME t{};
  api.pGetSystemTime(&t);
  char text[32];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%04X", t.wMonth & 0xFF, t.wDay & 0xFF, t.wHour & 0xFF,
                t.wMinute & 0xFF, t.wSecond & 0xFF, t.wMilliseconds & 0xFFFF);
  Widen(text, buffer, 15);
  return 1;
}

// The bindings for the length of one use: loaded when made, freed when gone.
class BoundNetbiosApi {
 public:
  BoundNetbiosApi() : api_(new (std::nothrow) NetbiosApi) {
    if (api_) LoadNetbiosApi(api_.get());
  }
  ~BoundNetbiosApi() {
    if (api_) UnloadNetbiosApi(api_.get());
  }
  BoundNetbiosApi(const BoundNetbiosApi&) = delete;
  BoundNetbiosApi& operator=(const BoundNetbiosApi&) = delete;
  const NetbiosApi* get() const { return api_.get(); }

 private:
  std::unique_ptr<NetbiosApi> api_;
};

}  // namespace

int GetAdapterMacAddress(WCHAR buffer[13]) {
  const BoundNetbiosApi api;
  return api.get() ? AdapterMacAddressWith(*api.get(), buffer) : 0;
}

int FormatJobTimeStamp(WCHAR buffer[15]) {
  const BoundNetbiosApi api;
  return api.get() ? JobTimeStampWith(*api.get(), buffer) : 0;
}

int MakeDriverJobId(OemPdev* pdev) {
  if (!pdev) return 1;
  WCHAR joined[32] = {}, adapter[13] = {}, time[15] = {};
  // With netapi32.dll already in the process the adapters are not asked for.
  const bool asked = GetModuleHandleW(WSTR("netapi32.dll")) == nullptr;
  {
    // The adapter's address and the time come through the same bindings, bound once for both.
    const BoundNetbiosApi api;
    if (!asked || !api.get() || !AdapterMacAddressWith(*api.get(), adapter)) {
      char text[13];
      std::snprintf(text, sizeof(text), "ACDE48%06X", PseudoRandom());
      Widen(text, adapter, 13);
    }
    if (!api.get() || !JobTimeStampWith(*api.get(), time)) return 1;
  }
  size_t n = 0;
  for (const WCHAR* part : {adapter, time})
    for (size_t i = 0; part[i] && n < 26; ++i) joined[n++] = part[i];
  joined[n] = 0;
  char ansi[28] = {};
  const int converted = WideCharToMultiByte(CP_ACP, 0, joined, -1, ansi, 27, nullptr, nullptr);
  if (converted <= 0) return 1;
  ansi[26] = 0;
  std::memset(pdev->szDriverJobId, 0, sizeof(pdev->szDriverJobId));
  std::memcpy(pdev->szDriverJobId, ansi, std::strlen(ansi));
  return 1;
}

int NotifyPrintStart(DEVOBJ* devobj, IPrintOemDriverPS*) {
  OemPdev* pdev = DevObjPdev(devobj);
  if (!devobj || !pdev || !devobj->hPrinter) return 0;
  // The record asked for in a buffer that holds it in most cases (each question is a look-up in the store), and
  // again at its size only when it did not fit.
  DWORD needed = 0;
  std::vector<BYTE> info(1024, 0);
  if (!GetPrinterA(devobj->hPrinter, 1, info.data(), static_cast<DWORD>(info.size()), &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= info.size()) return 0;
    info.assign(needed, 0);
    if (!GetPrinterA(devobj->hPrinter, 1, info.data(), needed, &needed)) return 0;
  }
  const auto* printer = reinterpret_cast<const PRINTER_INFO_1A*>(info.data());
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(RenderModule(), path, MAX_PATH);
  if (length < 12 || length >= MAX_PATH) return 0;
  // TRAXQELG.DLL and TRAXQELN.DLL have names of the same length: the notifier is the sibling file.
  const WCHAR* sibling = WSTR("TRAXQELN.DLL");
  for (int i = 0; i < 12; ++i) path[length - 12 + i] = sibling[i];
  int result = 0;
  if (HMODULE notifier = LoadLibraryW(path)) {
    using NotifyFn = int (*)(const char*, const char*);
    if (auto fn = Bind<NotifyFn>(notifier, "BdcSetNotifyPrint")) {
      char id[27] = {};
      std::memcpy(id, pdev->szDriverJobId, 26);
      result = fn(id, printer->pName ? printer->pName : "");
    }
    FreeLibrary(notifier);
  }
  return result;
}
