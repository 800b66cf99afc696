// One session with the two plug-ins, as the host driver has it, built twice from this source: for Linux over the
// stand-in layer (the reference) and for Windows with the same toolchain as the DLLs (run under Wine). Both
// install a printer of the package through the spooler, load the plug-ins from the printer driver's folder and
// record what the plug-ins answer:
//   - the UI plug-in's default DEVMODE and its merge of an application's DEVMODE (public, host and private part);
//   - the user-interface library's (TRAXQELU's) default records, its default private part and merge of the same
//     application DEVMODEs, the capabilities it answers, and where it finds the private part in a host's DEVMODE;
//   - the rendering plug-in's conversion and merge of that DEVMODE for a job;
//   - a one-page job driven through the rendering plug-in's hooks and injection points by a host of ours that
//     records every byte the plug-in writes, step by step (the PJL start and end blocks, the injections).
// The job's identifier and date are masked: they change with the machine and the clock.
//   plugin_session --package DIR --write DIR                       Windows and Linux: writes the records
//   plugin_session --package DIR --expect DIR [--write DIR]        compares them with those of another run
//   Linux only: --from DIR (the Linux build's driver folder), --store DIR (a fresh system store and driver folder)
// The package folder names the files installed (the Windows build's driver folder); on Linux they are copied
// from the Linux build's driver folder, so that both sides install the same set of files.
// Prints one line per difference; exits 0 only when every record was made (and equals the expected one).
#include <platform/win32.h>
#ifndef _WIN32
#include <platform/store_control.h>
#include <stdlib.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "oemdev.h"
#include "printer_records.h"

namespace {

namespace fs = std::filesystem;

constexpr WCHAR kPrinter[] = WSTR("TN47-2");
constexpr WCHAR kDriver[] = WSTR("TN47-2 PS");
constexpr WCHAR kPort[] = WSTR("FILE:");
constexpr WCHAR kDocName[] = WSTR("Plug-in session page");
// The host's own private DEVMODE part ahead of the plug-in's: its size word lies at offset 114 of the part.
constexpr WORD kHostPartSize = 128;
constexpr WORD kHostSizeOffset = 114;

int g_failures = 0;

void Fail(const std::string& what) {
  std::printf("FAIL %s\n", what.c_str());
  ++g_failures;
}

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

WString Wide(const std::string& text) {
  WString out;
  for (unsigned char c : text) out.push_back(static_cast<WCHAR>(c));
  return out;
}

// ---- Records ----

struct Record {
  std::string name;
  std::string bytes;
};
std::vector<Record> g_records;

void Keep(const std::string& name, const void* data, size_t size) {
  g_records.push_back({name, std::string(static_cast<const char*>(data), size)});
}

// The text with the value between the quotes after each `key="` replaced by `*`: the job's identifier and date
// differ from run to run and machine to machine, the rest of the line does not.
std::string MaskQuoted(const std::string& text, const std::string& key) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
    const size_t open = at + key.size();
    const size_t close = text.find('"', open);
    if (close == std::string::npos) break;
    out.append(text, from, open - from);
    out += '*';
    from = close;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// ---- A whole DEVMODE as the host driver keeps it: public part, the host's part, the plug-in's part ----

struct Devmode {
  std::vector<BYTE> bytes;
  DWORD oemSize = 0;
  explicit Devmode(DWORD privateSize) : bytes(sizeof(DEVMODEW) + kHostPartSize + privateSize, 0), oemSize(privateSize) {
    DEVMODEW* d = Public();
    std::memcpy(d->dmDeviceName, kPrinter, sizeof kPrinter);
    d->dmSpecVersion = 0x401;
    d->dmSize = sizeof(DEVMODEW);
    d->dmDriverExtra = static_cast<WORD>(kHostPartSize + privateSize);
    const WORD hostSize = kHostPartSize;
    std::memcpy(bytes.data() + sizeof(DEVMODEW) + kHostSizeOffset, &hostSize, sizeof hostSize);
  }
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  BYTE* Private() { return bytes.data() + sizeof(DEVMODEW) + kHostPartSize; }
};

template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <typename Plugin>
Plugin* CreatePlugin(HMODULE module, const CLSID& clsid, const IID& iid) {
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
  auto get = Export<GetClassObject>(module, "DllGetClassObject");
  IClassFactory* factory = nullptr;
  if (!get || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) return nullptr;
  Plugin* plugin = nullptr;
  if (FAILED(factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&plugin)))) plugin = nullptr;
  factory->Release();
  return plugin;
}

// The host's services to the UI plug-in: none of its settings are asked for by the DEVMODE calls.
class HostDriverUI final : public IPrintOemDriverUI {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPrintOemDriverUI)) return E_NOINTERFACE;
    *ppv = static_cast<IPrintOemDriverUI*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }
};

// The settings of a job as an application hands them over: its public fields and, as a DEVMODE stored with the
// driver's settings carries them, the private part's.
struct Variant {
  const char* name;
  void (*apply)(DEVMODEW* dm, OEMDEV* dev);
};

const Variant kVariants[] = {
    // The public fields: paper, orientation, copies, sides and collation.
    {"a3-duplex",
     [](DEVMODEW* dm, OEMDEV*) {
       dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLLATE | DM_DEFAULTSOURCE;
       dm->dmOrientation = DMORIENT_LANDSCAPE;
       dm->dmPaperSize = DMPAPER_A3;
       dm->dmCopies = 3;
       dm->dmDuplex = DMDUP_VERTICAL;
       dm->dmCollate = DMCOLLATE_TRUE;
     }},
    // A custom paper size, and from the private part four pages per sheet with borders and an image shift.
    {"custom-4up-shift",
     [](DEVMODEW* dm, OEMDEV* dev) {
       dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_DUPLEX;
       dm->dmOrientation = DMORIENT_PORTRAIT;
       dm->dmPaperSize = DMPAPER_USER;
       dm->dmPaperWidth = 2000;
       dm->dmPaperLength = 2500;
       dm->dmCopies = 2;
       dm->dmDuplex = DMDUP_SIMPLEX;
       dev->bNup = 1;
       dev->nNup = 2;
       dev->bNupBorder = 1;
       dev->bImgShift = 1;
       dev->nFrontImgShiftX = 50;
       dev->nFrontImgShiftY = -30;
       dev->nBackImgShiftX = 50;
       dev->nBackImgShiftY = -30;
     }},
};

struct Job {
  std::string name;
  std::vector<BYTE> devmode;
};

// The UI plug-in's size and default, and its merge of each variant's DEVMODE: the merged DEVMODEs are the jobs'.
std::vector<Job> RunUiPlugin(const WString& folder, HANDLE printer) {
  std::vector<Job> jobs;
  HMODULE module = LoadLibraryW((folder + WSTR("TRAXQELC.DLL")).c_str());
  if (!module) return Fail("LoadLibraryW TRAXQELC.DLL: error " + std::to_string(GetLastError())), jobs;
  auto* plugin = CreatePlugin<IPrintOemUI2>(module, CLSID_OEMUI, IID_IPrintOemUI2);
  if (!plugin) return Fail("the UI plug-in's object"), jobs;
  HostDriverUI services;
  plugin->PublishDriverInterface(static_cast<IPrintOemDriverUI*>(&services));

  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  if (plugin->DevMode(OEMDM_SIZE, &p) != S_OK || p.cbBufSize != sizeof(OEMDEV))
    return Fail("UI DevMode size " + std::to_string(p.cbBufSize)), jobs;
  const DWORD size = p.cbBufSize;

  // The default: the host's public defaults, the plug-in's answer over them.
  Devmode def(size);
  DEVMODEW* d = def.Public();
  d->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                DM_YRESOLUTION | DM_COLLATE | DM_SCALE;
  d->dmOrientation = DMORIENT_PORTRAIT;
  d->dmCopies = 1;
  d->dmScale = 100;
  d->dmDuplex = DMDUP_SIMPLEX;
  p = OEMDMPARAM{};
  p.cbSize = sizeof p;
  p.hPrinter = printer;
  p.pPublicDMIn = d;
  p.pPublicDMOut = d;
  p.pOEMDMOut = def.Private();
  p.cbBufSize = size;
  if (plugin->DevMode(OEMDM_DEFAULT, &p) != S_OK) Fail("UI DevMode default");
  Keep("ui-default.devmode", def.bytes.data(), def.bytes.size());

  for (const Variant& variant : kVariants) {
    // The application's DEVMODE: the default with the variant's settings, its private part whole again.
    Devmode app = def;
    DEVMODEW* a = app.Public();
    auto* dev = reinterpret_cast<OEMDEV*>(app.Private());
    variant.apply(a, dev);
    dev->dwChecksum = CalcOEMDEVChecksum(dev);
    Devmode merged = def;
    DEVMODEW* m = merged.Public();
    // The host's own merge of the public fields the input marks, then the plug-in's.
    m->dmOrientation = a->dmOrientation;
    m->dmCopies = a->dmCopies;
    p = OEMDMPARAM{};
    p.cbSize = sizeof p;
    p.hPrinter = printer;
    p.pPublicDMIn = a;
    p.pPublicDMOut = m;
    p.pOEMDMIn = app.Private();
    p.pOEMDMOut = merged.Private();
    p.cbBufSize = size;
    if (plugin->DevMode(OEMDM_MERGE, &p) != S_OK) Fail(std::string("UI DevMode merge of ") + variant.name);
    Keep(std::string(variant.name) + "-ui-merge.devmode", merged.bytes.data(), merged.bytes.size());
    jobs.push_back({variant.name, merged.bytes});
  }

  if (plugin->Release() != 0) Fail("the UI plug-in's last Release left references");
  FreeLibrary(module);
  return jobs;
}

// ---- The user-interface library: its DEVMODE services and the capabilities it answers ----

using ResetDevOptionFn = void(WINAPI*)(void*);
using ResetDevDModeFn = int(WINAPI*)(void*);
using ResetDocDModeFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, LPCWSTR);
using MergeDModeFn = int(WINAPI*)(DEVMODEW*, OEMDEV*, const void*, const DEVMODEW*, LPCWSTR, const DevOption*);
using FindOEMDevPtrFn = OEMDEV*(WINAPI*)(DEVMODEW*);
using DeviceCapabilitiesFn = DWORD(WINAPI*)(const DEVMODEW*, const OEMDEV*, const DevDMode*, const void*, WORD, void*,
                                            HANDLE);
using DefaultInPaperKeyFn = unsigned int(WINAPI*)(char*, unsigned int, void*);

// A DEVMODEW with the library's private part right behind it, as its DEVMODE exports take them.
struct LibraryDevmode {
  std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  OEMDEV* Private() { return reinterpret_cast<OEMDEV*>(bytes.data() + sizeof(DEVMODEW)); }
};

// The capabilities the library answers from the description and the device library, each as its count and the
// bytes it wrote into a zeroed buffer sized from that count.
std::string Capabilities(DeviceCapabilitiesFn caps, LibraryDevmode& dm, const DevDMode& dd, HANDLE printer) {
  static const WORD kAsked[] = {DC_PAPERS,         DC_PAPERSIZE, DC_PAPERNAMES, DC_ENUMRESOLUTIONS, DC_MEDIATYPES,
                                DC_MEDIATYPENAMES, DC_MINEXTENT, DC_MAXEXTENT,  DC_COPIES,          DC_DUPLEX};
  constexpr size_t kLargestItem = 64 * sizeof(WCHAR);  // a paper or media-type name
  std::string out;
  for (WORD capability : kAsked) {
    const DWORD count = caps(dm.Public(), dm.Private(), &dd, nullptr, capability, nullptr, printer);
    const size_t items = count == static_cast<DWORD>(-1) || count > 4096 ? 1 : count + 1;
    std::vector<BYTE> buffer(items * kLargestItem, 0);
    const DWORD again = caps(dm.Public(), dm.Private(), &dd, nullptr, capability, buffer.data(), printer);
    if (again != count) Fail("Prc_DeviceCapabilities " + std::to_string(capability) + " answered twice differently");
    out += "capability " + std::to_string(capability) + " = " + Hex(count) + "\n";
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    out += '\n';
  }
  return out;
}

// TRAXQELU from the driver's folder, as the plug-ins load it: its default records, the default private part over
// a DEVMODE, its merge of each variant's public fields, the capabilities and default paper it answers, and where
// it finds the private part in each job's DEVMODE (behind the host's part).
void RunUiLibrary(const WString& folder, HANDLE printer, const std::vector<Job>& jobs) {
  HMODULE module = LoadLibraryW((folder + WSTR("TRAXQELU.DLL")).c_str());
  if (!module) return Fail("LoadLibraryW TRAXQELU.DLL: error " + std::to_string(GetLastError()));
  const auto resetDevOption = Export<ResetDevOptionFn>(module, "Prc_ResetDevOption");
  const auto resetDevDMode = Export<ResetDevDModeFn>(module, "Prc_ResetDevDMode");
  const auto resetDocDMode = Export<ResetDocDModeFn>(module, "Prc_ResetDocDMode");
  const auto mergeDMode = Export<MergeDModeFn>(module, "Prc_MergeDMode");
  const auto findOEMDev = Export<FindOEMDevPtrFn>(module, "FindOEMDevPtr");
  const auto caps = Export<DeviceCapabilitiesFn>(module, "Prc_DeviceCapabilities");
  const auto defaultPaper = Export<DefaultInPaperKeyFn>(module, "Prc_GetDefaultInPaperKey");
  if (!resetDevOption || !resetDevDMode || !resetDocDMode || !mergeDMode || !findOEMDev || !caps || !defaultPaper) {
    FreeLibrary(module);
    return Fail("TRAXQELU lacks one of its DEVMODE exports");
  }

  DevOption options{};
  resetDevOption(&options);
  Keep("uilib-devoption.bin", &options, sizeof options);
  DevDMode devDMode{};
  if (resetDevDMode(&devDMode) != 1) Fail("Prc_ResetDevDMode");
  Keep("uilib-devdmode.bin", &devDMode, sizeof devDMode);

  LibraryDevmode def;
  DEVMODEW* d = def.Public();
  d->dmSpecVersion = 0x401;
  d->dmSize = sizeof(DEVMODEW);
  d->dmDriverExtra = sizeof(OEMDEV);
  d->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                DM_YRESOLUTION | DM_COLLATE | DM_SCALE;
  d->dmScale = 100;
  if (resetDocDMode(d, def.Private(), nullptr, kPrinter) != 1) Fail("Prc_ResetDocDMode");
  Keep("uilib-default.devmode", def.bytes.data(), def.bytes.size());

  for (const Variant& variant : kVariants) {
    LibraryDevmode app = def, merged = def;
    variant.apply(app.Public(), app.Private());
    if (mergeDMode(merged.Public(), merged.Private(), nullptr, app.Public(), kPrinter, &options) != 1)
      Fail(std::string("Prc_MergeDMode of ") + variant.name);
    Keep(std::string(variant.name) + "-uilib-merge.devmode", merged.bytes.data(), merged.bytes.size());
  }

  char paper[128] = {};
  const unsigned int paperLength = defaultPaper(paper, sizeof paper, nullptr);
  std::string answers = "default paper " + std::to_string(paperLength) + " " + paper + "\n";
  answers += Capabilities(caps, def, devDMode, printer);
  Keep("uilib-capabilities.bin", answers.data(), answers.size());

  // The private part lies behind the host's own part in the host's DEVMODE: found there, and nowhere in a DEVMODE
  // without one.
  for (const Job& job : jobs) {
    std::vector<BYTE> bytes = job.devmode;
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    const BYTE* found = reinterpret_cast<const BYTE*>(findOEMDev(dm));
    if (found != bytes.data() + sizeof(DEVMODEW) + kHostPartSize)
      Fail("FindOEMDevPtr did not find the private part of " + job.name);
    dm->dmDriverExtra = kHostPartSize;
    if (findOEMDev(dm)) Fail("FindOEMDevPtr found a private part outside the DEVMODE of " + job.name);
  }
  FreeLibrary(module);
}

// ---- The rendering side: a host that records what the plug-in writes ----

struct Device {
  DEVOBJ devobj{};  // first: the host's DDI functions find their device from the surface's dhpdev
  SURFOBJ surface{};
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  std::vector<BYTE> devmode;  // DEVMODEW followed by the private part
  IPrintOemPS2* plugin = nullptr;
  std::string transcript;  // every byte written, with a line naming each step of the host before its bytes
  std::string spooled;     // the same bytes without the step lines: what reaches the spooler

  void Step(const std::string& step) { transcript += "\n<<< " + step + " >>>\n"; }
  void Command(DWORD index, const char* name);
};

Device* DeviceOf(SURFOBJ* so) { return so && so->dhpdev ? reinterpret_cast<Device*>(so->dhpdev) : nullptr; }

class HostDriverPS final : public IPrintOemDriverPS {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPrintOemDriverPS)) return E_NOINTERFACE;
    *ppv = static_cast<IPrintOemDriverPS*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return E_NOTIMPL;
  }
  // Records the bytes and passes them on as the host does: through the plug-in's WritePrinter to the spooler.
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ devobj, PVOID buffer, DWORD size, DWORD* result) override {
    auto* device = reinterpret_cast<Device*>(devobj);
    if (result) *result = 0;
    if (!device || !buffer) return E_FAIL;
    device->transcript.append(static_cast<const char*>(buffer), size);
    device->spooled.append(static_cast<const char*>(buffer), size);
    DWORD written = 0;
    const HRESULT hr = device->plugin->WritePrinter(devobj, buffer, size, &written);
    if (written != size) Fail("WritePrinter wrote " + std::to_string(written) + " of " + std::to_string(size));
    if (result) *result = written;
    return hr;
  }
  int refs() const { return refs_; }

 private:
  int refs_ = 1;
};

HostDriverPS g_driverPS;

void HostWrite(Device* d, const std::string& text) {
  DWORD written = 0;
  if (d)
    g_driverPS.DrvWriteSpoolBuf(&d->devobj, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &written);
}

// An injection point: its bytes follow its step line, its answer ends them.
void Device::Command(DWORD index, const char* name) {
  Step(std::string("Command ") + name);
  DWORD result = 0;
  const HRESULT hr = plugin->Command(&devobj, index, nullptr, 0, &result);
  Step(std::string("answer hr=") + Hex(static_cast<unsigned long>(hr)) + " result=" + std::to_string(result));
}

// The host's own DDI functions, which the plug-in's hooks call on: the job's DSC skeleton.
BOOL HostStartDoc(SURFOBJ* so, LPWSTR, DWORD) {
  if (Device* d = DeviceOf(so)) d->Step("host DrvStartDoc");
  return TRUE;
}
BOOL HostStartPage(SURFOBJ* so) {
  if (Device* d = DeviceOf(so)) d->Step("host DrvStartPage");
  return TRUE;
}
BOOL HostSendPage(SURFOBJ* so) {
  if (Device* d = DeviceOf(so)) d->Step("host DrvSendPage");
  return TRUE;
}
// The host writes its trailer in its DrvEndDoc, with the last injection points.
BOOL HostEndDoc(SURFOBJ* so, FLONG) {
  Device* d = DeviceOf(so);
  if (!d) return FALSE;
  d->Step("host DrvEndDoc");
  HostWrite(d, "%%Trailer\n");
  d->Command(PSINJECT_TRAILER, "PSINJECT_TRAILER");
  HostWrite(d, "%%Pages: 1\n");
  d->Command(PSINJECT_EOF, "PSINJECT_EOF");
  HostWrite(d, "%%EOF\n");
  d->Command(PSINJECT_ENDSTREAM, "PSINJECT_ENDSTREAM");
  return TRUE;
}

const DRVFN kHostFunctions[] = {
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&HostStartDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&HostStartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&HostSendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&HostEndDoc)},
};
const DRVENABLEDATA kHostTable = {DDI_DRIVER_VERSION_NT5, sizeof kHostFunctions / sizeof kHostFunctions[0],
                                  const_cast<DRVFN*>(kHostFunctions)};

PFN Hook(const DRVENABLEDATA& hooks, ULONG index) {
  for (ULONG i = 0; hooks.pdrvfn && i < hooks.c; ++i)
    if (hooks.pdrvfn[i].iFunc == index) return hooks.pdrvfn[i].pfn;
  for (const DRVFN& f : kHostFunctions)
    if (f.iFunc == index) return f.pfn;
  return nullptr;
}

// The device context's page: the DEVMODE's paper at its resolution, turned for landscape, 1/6 inch margins.
void SetGeometry(const DEVMODEW& dm, GDIINFO* g) {
  long width = dm.dmPaperWidth > 0 ? dm.dmPaperWidth : 2100, length = dm.dmPaperLength > 0 ? dm.dmPaperLength : 2970;
  const long dpiX = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 600;
  const long dpiY = dm.dmYResolution > 0 ? dm.dmYResolution : dpiX;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, length);
  const LONG physW = static_cast<LONG>((width * dpiX + 127) / 254),
             physH = static_cast<LONG>((length * dpiY + 127) / 254);
  g->ulVersion = 0x5000;
  g->ulHorzSize = static_cast<ULONG>((width + 5) / 10);
  g->ulVertSize = static_cast<ULONG>((length + 5) / 10);
  g->ulHorzRes = static_cast<ULONG>(physW - 2 * (dpiX / 6));
  g->ulVertRes = static_cast<ULONG>(physH - 2 * (dpiY / 6));
  g->cBitsPixel = 1;
  g->cPlanes = 1;
  g->ulNumColors = 2;
  g->ulLogPixelsX = static_cast<ULONG>(dpiX);
  g->ulLogPixelsY = static_cast<ULONG>(dpiY);
  g->ulNumPalReg = 2;
  g->szlPhysSize = {physW, physH};
  g->ptlPhysOffset = {static_cast<LONG>(dpiX / 6), static_cast<LONG>(dpiY / 6)};
}

// The rendering plug-in's conversion and merge of the job's DEVMODE, then one page through its hooks.
void RunRenderPlugin(const WString& folder, HANDLE printer, const Job& theJob, const WString& output) {
  const std::vector<BYTE>& job = theJob.devmode;
  HMODULE module = LoadLibraryW((folder + WSTR("TRAXQELG.DLL")).c_str());
  if (!module) return Fail("LoadLibraryW TRAXQELG.DLL: error " + std::to_string(GetLastError()));
  auto* plugin = CreatePlugin<IPrintOemPS2>(module, CLSID_OEMRENDER, IID_IPrintOemPS2);
  if (!plugin) return Fail("the rendering plug-in's object");
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  if (plugin->DevMode(OEMDM_SIZE, &p) != S_OK) return Fail("rendering DevMode size");
  const DWORD size = p.cbBufSize;
  if (job.size() != sizeof(DEVMODEW) + kHostPartSize + size) return Fail("the plug-ins' private parts differ in size");
  if (FAILED(plugin->PublishDriverInterface(static_cast<IPrintOemDriverPS*>(&g_driverPS))))
    return Fail("PublishDriverInterface");
  DRVENABLEDATA hooks{};
  if (FAILED(plugin->EnableDriver(DDI_DRIVER_VERSION_NT5, sizeof hooks, &hooks))) return Fail("EnableDriver");

  // As the host validates a job's DEVMODE: the plug-in converts its private part, then merges the result.
  Devmode in(size), converted(size), merged(size);
  in.bytes = job;
  converted.bytes = job;
  p = OEMDMPARAM{};
  p.cbSize = sizeof p;
  p.hPrinter = printer;
  p.pPublicDMIn = in.Public();
  p.pPublicDMOut = converted.Public();
  p.pOEMDMIn = in.Private();
  p.pOEMDMOut = converted.Private();
  p.cbBufSize = size;
  if (plugin->DevMode(OEMDM_CONVERT, &p) != S_OK) Fail("rendering DevMode convert");
  merged.bytes = converted.bytes;
  p.pPublicDMIn = converted.Public();
  p.pPublicDMOut = merged.Public();
  p.pOEMDMIn = converted.Private();
  p.pOEMDMOut = merged.Private();
  if (plugin->DevMode(OEMDM_MERGE, &p) != S_OK) Fail("rendering DevMode merge");
  Keep(theJob.name + "-render-merge.devmode", merged.bytes.data(), merged.bytes.size());

  Device d;
  d.plugin = plugin;
  d.devmode.assign(sizeof(DEVMODEW) + size, 0);
  std::memcpy(d.devmode.data(), merged.Public(), sizeof(DEVMODEW));
  std::memcpy(d.devmode.data() + sizeof(DEVMODEW), merged.Private(), size);
  auto* dm = reinterpret_cast<DEVMODEW*>(d.devmode.data());
  dm->dmDriverExtra = static_cast<WORD>(size);
  SetGeometry(*dm, &d.gdiInfo);
  d.devInfo.flGraphicsCaps = GCAPS_DONTJOURNAL | 0x1;
  d.devInfo.flGraphicsCaps2 = GCAPS2_JPEGSRC | 0x2;
  d.devInfo.iDitherFormat = 1;
  d.devobj.dwSize = sizeof(DEVOBJ);
  d.devobj.hPrinter = printer;
  d.devobj.pPublicDM = dm;
  d.devobj.pOEMDM = d.devmode.data() + sizeof(DEVMODEW);
  d.surface.dhpdev = reinterpret_cast<DHPDEV>(&d.devobj);
  void* state = nullptr;
  WString printerName = kPrinter;
  if (FAILED(plugin->EnablePDEV(&d.devobj, printerName.data(), 0, nullptr, sizeof(GDIINFO), &d.gdiInfo, sizeof(DEVINFO),
                                &d.devInfo, const_cast<DRVENABLEDATA*>(&kHostTable), &state)) ||
      !state)
    return Fail("EnablePDEV");
  d.devobj.pdevOEM = state;

  // The job: the spooler's job first, then the host's document and page calls through the plug-in's hooks, the
  // host's DSC skeleton around the injection points in the host's order.
  WString docName = kDocName;
  DOC_INFO_1W doc{docName.data(), output.empty() ? nullptr : const_cast<LPWSTR>(output.c_str()),
                  const_cast<LPWSTR>(WSTR("RAW"))};
  std::error_code ec;
  if (!output.empty()) fs::remove(fs::path(output), ec);
  const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  if (!jobId) Fail("StartDocPrinterW: error " + std::to_string(GetLastError()));
  d.Step("DrvStartDoc");
  if (!reinterpret_cast<PFN_DrvStartDoc>(Hook(hooks, INDEX_DrvStartDoc))(&d.surface, docName.data(), jobId))
    Fail("DrvStartDoc");
  d.Command(PSINJECT_BEGINSTREAM, "PSINJECT_BEGINSTREAM");
  HostWrite(&d, "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n%%BeginProlog\n");
  d.Command(PSINJECT_BEGINPROLOG, "PSINJECT_BEGINPROLOG");
  d.Command(PSINJECT_ENDPROLOG, "PSINJECT_ENDPROLOG");
  HostWrite(&d, "%%EndProlog\n%%BeginSetup\n");
  d.Command(PSINJECT_BEGINSETUP, "PSINJECT_BEGINSETUP");
  d.Command(PSINJECT_ENDSETUP, "PSINJECT_ENDSETUP");
  HostWrite(&d, "%%EndSetup\n");
  if (jobId && !StartPagePrinter(printer)) Fail("StartPagePrinter");
  d.Step("DrvStartPage");
  if (!reinterpret_cast<PFN_DrvStartPage>(Hook(hooks, INDEX_DrvStartPage))(&d.surface)) Fail("DrvStartPage");
  HostWrite(&d, "%%Page: 1 1\n%%BeginPageSetup\n");
  d.Command(PSINJECT_BEGINPAGESETUP, "PSINJECT_BEGINPAGESETUP");
  d.Command(PSINJECT_ENDPAGESETUP, "PSINJECT_ENDPAGESETUP");
  HostWrite(&d, "%%EndPageSetup\nnewpath 72 72 moveto 144 0 rlineto 0 144 rlineto closepath fill\n");
  d.Command(PSINJECT_SHOWPAGE, "PSINJECT_SHOWPAGE");
  HostWrite(&d, "showpage\n");
  d.Step("DrvSendPage");
  if (!reinterpret_cast<PFN_DrvSendPage>(Hook(hooks, INDEX_DrvSendPage))(&d.surface)) Fail("DrvSendPage");
  if (jobId && !EndPagePrinter(printer)) Fail("EndPagePrinter");
  d.Step("DrvEndDoc");
  if (!reinterpret_cast<PFN_DrvEndDoc>(Hook(hooks, INDEX_DrvEndDoc))(&d.surface, 0)) Fail("DrvEndDoc");
  if (jobId && !EndDocPrinter(printer)) Fail("EndDocPrinter: error " + std::to_string(GetLastError()));
  d.Step("end");

  plugin->DisablePDEV(&d.devobj);
  plugin->DisableDriver();
  if (plugin->Release() != 0) Fail("the rendering plug-in's last Release left references");
  if (g_driverPS.refs() != 1) Fail("the plug-in kept the host's interface");

  const std::string masked = MaskQuoted(MaskQuoted(d.transcript, "DRIVERJOBID=\""), "DATE=\"");
  Keep(theJob.name + "-job.txt", masked.data(), masked.size());

  // What the spooler's job holds: every byte the plug-in wrote, in order.
  if (!output.empty()) {
    std::ifstream in(fs::path(output), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (got != d.spooled)
      Fail("the spooler's job (" + std::to_string(got.size()) + " bytes) is not what the plug-in wrote (" +
           std::to_string(d.spooled.size()) + " bytes)");
  }
}

// ---- The printer ----

// The package's files in the package folder.
std::vector<std::string> PackageFiles(const fs::path& package) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(package, ec))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
// Installs the driver with the package's files (copied by the spooler into its driver folder) and the printer,
// Wine's PostScript driver in the host driver's place.
bool InstallPrinter(const fs::path& packageFolder) {
  const fs::path package = fs::absolute(packageFolder).make_preferred();
  std::wstring dependent;
  for (const std::string& name : PackageFiles(package)) {
    dependent += (package / name).wstring();
    dependent.push_back(L'\0');
  }
  dependent.push_back(L'\0');
  WCHAR system[MAX_PATH];
  if (!GetSystemDirectoryW(system, MAX_PATH)) return Fail("GetSystemDirectoryW"), false;
  std::wstring host = std::wstring(system) + L"\\wineps.drv";
  std::wstring data = (package / "TRAXQELD.VDF").wstring();
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = const_cast<LPWSTR>(kDriver);
  info.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
  info.pDriverPath = host.data();
  info.pConfigFile = host.data();
  info.pDataFile = data.data();
  info.pDependentFiles = dependent.data();
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY))
    return Fail("AddPrinterDriverExW: error " + std::to_string(GetLastError())), false;
  PRINTER_INFO_2W printer{};
  printer.pPrinterName = const_cast<LPWSTR>(kPrinter);
  printer.pPortName = const_cast<LPWSTR>(kPort);
  printer.pDriverName = const_cast<LPWSTR>(kDriver);
  printer.pPrintProcessor = const_cast<LPWSTR>(L"winprint");
  printer.pDatatype = const_cast<LPWSTR>(L"RAW");
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
  if (!added && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
    return Fail("AddPrinterW: error " + std::to_string(GetLastError())), false;
  if (added) ClosePrinter(added);
  return true;
}
#else
// A fresh store whose driver folder holds the Linux build of the package's files, the driver with those files
// (the host driver is the stand-in's, in the process) and the printer.
bool InstallPrinter(const fs::path& package, const fs::path& from, const fs::path& store) {
  std::error_code ec;
  fs::remove_all(store, ec);
  const fs::path drivers = store / "driver";
  fs::create_directories(drivers, ec);
  WString dependent;
  for (const std::string& name : PackageFiles(package)) {
    if (!fs::copy_file(from / name, drivers / name, ec)) return Fail("copying " + (from / name).string()), false;
    dependent += Wide(name);
    dependent.push_back(0);
  }
  dependent.push_back(0);
  setenv("TN47_SYSTEM_DB", (store / "system.db").c_str(), 1);
  PlatformStoreReset();
  if (!PlatformStoreSetDriverDirectory(Wide(drivers.string()).c_str())) return Fail("the driver folder"), false;
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = const_cast<LPWSTR>(kDriver);
  info.pEnvironment = const_cast<LPWSTR>(WSTR("Windows x64"));
  info.pDriverPath = const_cast<LPWSTR>(WSTR("TRAXQELG.DLL"));
  info.pConfigFile = const_cast<LPWSTR>(WSTR("TRAXQELC.DLL"));
  info.pDataFile = const_cast<LPWSTR>(WSTR("TRAXQELD.VDF"));
  info.pDependentFiles = dependent.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)))
    return Fail("AddPrinterDriverW: error " + std::to_string(GetLastError())), false;
  if (!PlatformStoreAddPrinter(kPrinter, kDriver, kPort)) return Fail("the printer"), false;
  return true;
}
#endif

// The folder of the printer driver's files (that of its data file, the description), with its separator.
WString DriverFolder(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
  WString path = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data())->pDataFile;
  const size_t cut = path.find_last_of(WSTR("\\/"));
  return cut == WString::npos ? WString() : path.substr(0, cut + 1);
}

// Printer data the rendering plug-in reads into the job ticket: the host name.
void SetSessionPrinterData(HANDLE printer) {
  const WCHAR host[] = WSTR("PC-SESSION");
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(WSTR("Host")), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(host)), sizeof host) != ERROR_SUCCESS)
    Fail("SetPrinterDataW Host");
}

bool ReadWhole(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The first difference of a record from the expected one, in words: the offset (and the part of a DEVMODE it
// lies in) or, for the job, the first line that differs.
std::string Difference(const Record& r, const std::string& expected) {
  size_t at = 0;
  while (at < r.bytes.size() && at < expected.size() && r.bytes[at] == expected[at]) ++at;
  std::string where = "at byte " + std::to_string(at) + " (" + std::to_string(r.bytes.size()) + " bytes, expected " +
                      std::to_string(expected.size()) + ")";
  if (r.name.find(".devmode") != std::string::npos) {
    // The user-interface library's DEVMODEs have no host part.
    const bool hostPart = r.name.find("-uilib") == std::string::npos && r.name.rfind("uilib", 0) != 0;
    const size_t privateStart = sizeof(DEVMODEW) + (hostPart ? kHostPartSize : 0);
    where += at < sizeof(DEVMODEW) ? ", public part"
             : at < privateStart   ? ", host part"
                                   : ", private part offset " + std::to_string(at - privateStart);
    return where;
  }
  auto line = [at](const std::string& text) {
    const size_t begin = text.rfind('\n', at ? at - 1 : 0);
    const size_t start = begin == std::string::npos ? 0 : begin + 1;
    std::string l = text.substr(start, std::min<size_t>(text.find('\n', at) - start, 200));
    for (char& c : l)
      if (static_cast<unsigned char>(c) < 0x20) c = '.';
    return l;
  };
  return where + "\n  got:      " + line(r.bytes) + "\n  expected: " + line(expected);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path package, write, expect, from, store;
  bool known = argc % 2 == 1;
  for (int i = 1; known && i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    fs::path* target = option == "--package"  ? &package
                       : option == "--write"  ? &write
                       : option == "--expect" ? &expect
                       : option == "--from"   ? &from
                       : option == "--store"  ? &store
                                              : nullptr;
    known = target != nullptr;
    if (known) *target = argv[i + 1];
  }
  if (!known || package.empty() || (write.empty() && expect.empty())) {
    std::printf("usage: plugin_session --package DIR (--write DIR | --expect DIR [--write DIR])%s\n",
#ifdef _WIN32
                ""
#else
                " --from DIR --store DIR"
#endif
    );
    return 2;
  }
#ifdef _WIN32
  if (!InstallPrinter(package)) return 1;
  const WString output =
      (fs::absolute(write.empty() ? fs::current_path() : write).make_preferred() / "spooled-").wstring();
  std::error_code ec;
  fs::create_directories(fs::path(output).parent_path(), ec);
#else
  if (from.empty() || store.empty() || !InstallPrinter(package, from, store)) return 1;
  const WString output;
#endif
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &all)) {
    std::printf("FAIL OpenPrinterW: error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  SetSessionPrinterData(printer);
  const WString folder = DriverFolder(printer);
  if (folder.empty()) {
    std::printf("FAIL the printer driver's folder\n");
    return 1;
  }
  std::printf("plug-ins from the driver folder %s\n", fs::path(folder).string().c_str());
  const std::vector<Job> jobs = RunUiPlugin(folder, printer);
  RunUiLibrary(folder, printer, jobs);
  for (const Job& job : jobs)
    RunRenderPlugin(folder, printer, job, output.empty() ? output : output + Wide(job.name) + WSTR(".prn"));
  ClosePrinter(printer);

  // The records of this run only: those of an earlier run are removed first.
  auto isRecord = [](const fs::path& file) {
    return file.extension() == ".devmode" || file.extension() == ".txt" || file.extension() == ".bin";
  };
  if (!write.empty()) {
    std::error_code ec;
    fs::create_directories(write, ec);
    for (const auto& entry : fs::directory_iterator(write, ec))
      if (isRecord(entry.path())) fs::remove(entry.path(), ec);
    for (const Record& r : g_records) {
      std::ofstream out(write / r.name, std::ios::binary);
      out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
      if (!out) Fail("writing " + (write / r.name).string());
    }
  }
  if (!expect.empty()) {
    for (const Record& r : g_records) {
      std::string expected;
      if (!ReadWhole(expect / r.name, &expected))
        Fail("no expected " + (expect / r.name).string());
      else if (expected != r.bytes)
        Fail(r.name + " differs " + Difference(r, expected));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(expect, ec)) {
      const std::string name = entry.path().filename().string();
      if (isRecord(entry.path()) &&
          std::none_of(g_records.begin(), g_records.end(), [&](const Record& r) { return r.name == name; }))
        Fail("no record made for the expected " + name);
    }
  }
  std::printf("%zu records, %d failure(s)\n", g_records.size(), g_failures);
  return g_failures == 0 ? 0 : 1;
}
