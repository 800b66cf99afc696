// The host's rendering side: the plug-in's life cycle, the device contexts, the host's own DDI functions
// and its IPrintOemDriverPS.
#include "render_host.h"

#include <platform/store_control.h>

#include <cstring>
#include <utility>
#include <vector>

#include "oemdev_template.h"

namespace tn47host {

namespace {

HostDevice* DeviceOf(SURFOBJ* so) { return so && so->dhpdev ? reinterpret_cast<HostDevice*>(so->dhpdev) : nullptr; }

// The host's services: DrvWriteSpoolBuf sends the bytes through the plug-in's WritePrinter, as all of
// the host's output does.
class HostDriverPS final : public IPrintOemDriverPS {
 public:
  explicit HostDriverPS(IPrintOemPS2* plugin) : plugin_(plugin) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverPS)) {
      *ppv = static_cast<IPrintOemDriverPS*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ devobj, PVOID buffer, DWORD size, DWORD* result) override {
    DWORD written = 0;
    HRESULT hr = plugin_ ? plugin_->WritePrinter(devobj, buffer, size, &written) : E_FAIL;
    if (result) *result = written;
    return hr;
  }

 private:
  ~HostDriverPS() = default;
  IPrintOemPS2* plugin_;
  LONG refs_ = 1;
};

// Detached from its host (the job writer writes the job itself while the plug-in's hooks run), the device takes
// nothing: neither the job nor the record of what was written, which would otherwise grow with every page.
void HostWrite(HostDevice* d, const std::string& text) {
  if (!d || !d->host) return;
  d->hostOutput += text;
  d->host->Write(*d, text);
}

void Count(HostDevice* d, ULONG index) {
  if (d) ++d->hostCalls[index];
}

// ---- The host's own DDI functions ----

BOOL HostStartDoc(SURFOBJ* so, LPWSTR, DWORD) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvStartDoc);
  HostWrite(d, "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n");
  return TRUE;
}
BOOL HostStartPage(SURFOBJ* so) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvStartPage);
  if (d) {
    ++d->pagesStarted;
    if (d->host)
      HostWrite(d, "%%Page: " + std::to_string(d->pagesStarted) + " " + std::to_string(d->pagesStarted) + "\n");
  }
  return TRUE;
}
BOOL HostSendPage(SURFOBJ* so) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvSendPage);
  HostWrite(d, "showpage\n");
  return TRUE;
}
BOOL HostEndDoc(SURFOBJ* so, FLONG) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvEndDoc);
  if (d && d->endDocTrailer) {
    // The job writer's trailer, written here as the host driver writes it: after the plug-in's own end.
    const std::function<void()> trailer = std::move(d->endDocTrailer);
    d->endDocTrailer = nullptr;
    trailer();
    return TRUE;
  }
  if (d) HostWrite(d, "%%Trailer\n%%Pages: " + std::to_string(d->pagesStarted) + "\n%%EOF\n");
  return TRUE;
}
ULONG HostEscape(SURFOBJ* so, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Count(DeviceOf(so), INDEX_DrvEscape);
  return 0xE5C;  // a value no plug-in answer has: shows that the host answered
}
BOOL HostBitBlt(SURFOBJ* so, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                ROP4) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvBitBlt);
  HostWrite(d, "newpath 72 72 moveto 144 0 rlineto 0 144 rlineto closepath fill\n");
  return TRUE;
}
BOOL HostTextOut(SURFOBJ* so, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  HostDevice* d = DeviceOf(so);
  Count(d, INDEX_DrvTextOut);
  HostWrite(d, "/Helvetica findfont 12 scalefont setfont 72 720 moveto (Text) show\n");
  return TRUE;
}

const DRVFN kHostFunctions[] = {
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&HostStartDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&HostStartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&HostSendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&HostEndDoc)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&HostEscape)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&HostBitBlt)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&HostTextOut)},
};
const DRVENABLEDATA kHostTable = {DDI_DRIVER_VERSION_NT5, sizeof(kHostFunctions) / sizeof(kHostFunctions[0]),
                                  const_cast<DRVFN*>(kHostFunctions)};

template <typename Fn>
Fn AsFn(PFN p) {
  return reinterpret_cast<Fn>(p);
}

// A whole DEVMODE as the host driver keeps it for the plug-in's DevMode: the public part, the host's own part
// (its size in the 16-bit word at offset 114 of that part) and the plug-in's private part.
constexpr WORD kHostPartSize = 128;
struct WholeDevmode {
  std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(DEVMODEW) + kHostPartSize + sizeof(OEMDEV), 0);
  WholeDevmode(const DEVMODEW& pub, const OEMDEV& dev) {
    std::memcpy(Public(), &pub, sizeof(DEVMODEW));
    Public()->dmSize = sizeof(DEVMODEW);
    Public()->dmDriverExtra = static_cast<WORD>(kHostPartSize + sizeof(OEMDEV));
    const WORD hostSize = kHostPartSize;
    std::memcpy(bytes.data() + sizeof(DEVMODEW) + 114, &hostSize, sizeof(hostSize));
    std::memcpy(Oemdev(), &dev, sizeof(OEMDEV));
  }
  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  OEMDEV* Oemdev() { return reinterpret_cast<OEMDEV*>(bytes.data() + sizeof(DEVMODEW) + kHostPartSize); }
};

// The host driver's validation of a job's DEVMODE before it enables the device for it: the rendering plug-in's
// DevMode converts the job's private part (the UI plug-in's answer, as the spooler hands it over) and merges the
// converted part, so the device context gets the OEMDEV and public fields the rendering plug-in decides (among
// them an output paper replaced where the job's paper cannot be output as such, and a resolution brought down to
// what keeps the page within 32767 pixels). False when the plug-in refuses; pub and dev are then unchanged.
bool RunRenderDevMode(IPrintOemPS2* plugin, HANDLE printer, DEVMODEW* pub, OEMDEV* dev) {
  WholeDevmode job(*pub, *dev);
  WholeDevmode converted(*pub, *dev);
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.hPrinter = printer;
  p.pPublicDMIn = job.Public();
  p.pPublicDMOut = converted.Public();
  p.pOEMDMIn = job.Oemdev();
  p.pOEMDMOut = converted.Oemdev();
  p.cbBufSize = sizeof(OEMDEV);
  if (FAILED(plugin->DevMode(OEMDM_CONVERT, &p))) return false;
  WholeDevmode merged(*converted.Public(), *converted.Oemdev());
  p.pPublicDMIn = converted.Public();
  p.pPublicDMOut = merged.Public();
  p.pOEMDMIn = converted.Oemdev();
  p.pOEMDMOut = merged.Oemdev();
  if (FAILED(plugin->DevMode(OEMDM_MERGE, &p))) return false;
  const WORD size = pub->dmSize, extra = pub->dmDriverExtra;
  std::memcpy(pub, merged.Public(), sizeof(DEVMODEW));
  pub->dmSize = size;
  pub->dmDriverExtra = extra;
  std::memcpy(dev, merged.Oemdev(), sizeof(OEMDEV));
  return true;
}

}  // namespace

const DRVENABLEDATA& HostDdiTable() { return kHostTable; }

int HostDevice::HostCalls(ULONG ddiIndex) const {
  auto it = hostCalls.find(ddiIndex);
  return it == hostCalls.end() ? 0 : it->second;
}

RenderHost::RenderHost() = default;
RenderHost::~RenderHost() { Unload(); }

bool RenderHost::Load(const std::u16string& libraryPath) {
  Unload();
  module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(libraryPath.c_str()));
  if (!module_) {
    error_ = "cannot load the rendering plug-in";
    return false;
  }
  using GetClassObjectFn = HRESULT(WINAPI*)(const CLSID&, REFIID, void**);
  auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllGetClassObject")));
  if (!getClassObject) {
    error_ = "no DllGetClassObject";
    return false;
  }
  IClassFactory* factory = nullptr;
  if (FAILED(getClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
    error_ = "no class factory";
    return false;
  }
  HRESULT hr = factory->CreateInstance(nullptr, IID_IPrintOemPS2, reinterpret_cast<void**>(&plugin_));
  factory->Release();
  if (FAILED(hr) || !plugin_) {
    error_ = "no IPrintOemPS2 object";
    plugin_ = nullptr;
    return false;
  }
  driverPS_ = new HostDriverPS(plugin_);
  if (FAILED(plugin_->PublishDriverInterface(driverPS_))) {
    error_ = "PublishDriverInterface failed";
    return false;
  }
  if (FAILED(plugin_->EnableDriver(DDI_DRIVER_VERSION_NT5, sizeof(hooks_), &hooks_))) {
    IndexHooks();
    error_ = "EnableDriver failed";
    return false;
  }
  IndexHooks();
  return true;
}

bool RenderHost::LoadFromFolder(const std::u16string& folder) {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return Load(path + u"TRAXQELG.DLL");
}

void RenderHost::Unload() {
  if (plugin_) {
    plugin_->DisableDriver();
    plugin_->Release();
    plugin_ = nullptr;
  }
  if (driverPS_) {
    driverPS_->Release();
    driverPS_ = nullptr;
  }
  hooks_ = DRVENABLEDATA{};
  IndexHooks();
  // Like the spooler, the host keeps a rendering plug-in loaded for the rest of the process once it has
  // used it; a later Load of the same file finds it loaded with its tables built.
  module_ = nullptr;
}

PFN RenderHost::Hook(ULONG ddiIndex) const {
  if (ddiIndex < hookOf_.size()) return hookOf_[ddiIndex];
  for (ULONG i = 0; hooks_.pdrvfn && i < hooks_.c; ++i)
    if (hooks_.pdrvfn[i].iFunc == ddiIndex) return hooks_.pdrvfn[i].pfn;
  return nullptr;
}

void RenderHost::IndexHooks() {
  hookOf_.fill(nullptr);
  // The first entry of an index is the one that counts, as in a search of the table.
  for (ULONG i = hooks_.pdrvfn ? hooks_.c : 0; i-- > 0;)
    if (hooks_.pdrvfn[i].iFunc < hookOf_.size()) hookOf_[hooks_.pdrvfn[i].iFunc] = hooks_.pdrvfn[i].pfn;
}

std::unique_ptr<HostDevice> RenderHost::EnablePDEV(const std::u16string& printerName, const OEMDEV* oemdev,
                                                   short orientation) {
  // The job's public fields are the settings' own (A4 when they name no paper size); the orientation is the
  // device context's and, not marked, leaves the settings' orientation as it is.
  const OEMDEV& dev = oemdev ? *oemdev : GetOEMDEVTemplate();
  DEVMODEW job{};
  job.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE;
  job.dmOrientation = orientation;
  job.dmPaperSize = static_cast<short>(dev.nPaperSize ? dev.nPaperSize : 9);
  const bool sized = dev.sizPaper.cx > 0 && dev.sizPaper.cy > 0 && dev.nPaperSize;
  job.dmPaperWidth = static_cast<short>(sized ? dev.sizPaper.cx : 2100);
  job.dmPaperLength = static_cast<short>(sized ? dev.sizPaper.cy : 2970);
  job.dmDefaultSource = dev.nDefaultSource;
  job.dmDuplex = 1;
  job.dmCopies = static_cast<short>(dev.nCopies > 0 ? dev.nCopies : 1);
  return EnablePDEV(printerName, oemdev, job);
}

int HostPagesPerSheet(const OEMDEV* dev) {
  if (!dev || !dev->bNup) return 1;
  switch (dev->nNup) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 6;
    case 4:
      return 9;
    case 5:
      return 16;
    default:
      return 1;
  }
}

void SetDeviceGeometry(const DEVMODEW& dm, GDIINFO* g, int pagesPerSheet) {
  struct Paper {
    short id;
    long width, length;  // 0.1 mm
  };
  static const Paper kPapers[] = {{1, 2159, 2794},  {5, 2159, 3556},  {8, 2970, 4200},  {9, 2100, 2970},
                                  {11, 1480, 2100}, {12, 2570, 3640}, {13, 1820, 2570}, {7, 1842, 2667}};
  long width = 2100, length = 2970;
  if (dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
    width = dm.dmPaperWidth, length = dm.dmPaperLength;
  } else {
    for (const Paper& p : kPapers)
      if (p.id == dm.dmPaperSize) width = p.width, length = p.length;
  }
  const long dpiX = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 600;
  const long dpiY = dm.dmYResolution > 0 ? dm.dmYResolution : dpiX;
  if (dm.dmOrientation == 2 && pagesPerSheet <= 1) std::swap(width, length);
  const LONG physW = static_cast<LONG>((width * dpiX + 127) / 254);
  const LONG physH = static_cast<LONG>((length * dpiY + 127) / 254);
  const LONG offX = static_cast<LONG>(dpiX / 6), offY = static_cast<LONG>(dpiY / 6);
  g->ulVersion = 0x5000;
  g->ulHorzSize = static_cast<ULONG>((width + 5) / 10);
  g->ulVertSize = static_cast<ULONG>((length + 5) / 10);
  g->ulHorzRes = static_cast<ULONG>(physW - 2 * offX);
  g->ulVertRes = static_cast<ULONG>(physH - 2 * offY);
  g->cBitsPixel = 1;
  g->cPlanes = 1;
  g->ulNumColors = 2;
  g->ulLogPixelsX = static_cast<ULONG>(dpiX);
  g->ulLogPixelsY = static_cast<ULONG>(dpiY);
  g->ulNumPalReg = 2;
  g->szlPhysSize = {physW, physH};
  g->ptlPhysOffset = {offX, offY};
}

std::unique_ptr<HostDevice> RenderHost::EnablePDEV(const std::u16string& printerName, const OEMDEV* oemdev,
                                                   const DEVMODEW& job) {
  if (!plugin_) return nullptr;
  auto d = std::make_unique<HostDevice>();
  d->host = this;
  d->devmode.assign(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
  DEVMODEW* dm = d->Public();
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = sizeof(OEMDEV);
  const OEMDEV& settings = oemdev ? *oemdev : GetOEMDEVTemplate();
  // A job that marks no fields marks what it gives: orientation, paper, copies, collation and, when given, the
  // resolution. Its sides are the settings' (duplex and binding edge are the private part's).
  DWORD fields = job.dmFields;
  if (!fields) {
    fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLLATE;
    if (job.dmPrintQuality > 0) fields |= DM_PRINTQUALITY | DM_YRESOLUTION;
  }
  dm->dmFields = fields;
  dm->dmOrientation = job.dmOrientation == 2 ? 2 : 1;
  dm->dmPaperSize = job.dmPaperSize;
  dm->dmPaperLength = job.dmPaperLength;
  dm->dmPaperWidth = job.dmPaperWidth;
  // A job that names no tray is fed from the settings' tray.
  dm->dmDefaultSource = job.dmDefaultSource ? job.dmDefaultSource : settings.nDefaultSource;
  dm->dmPrintQuality = job.dmPrintQuality;
  dm->dmYResolution = job.dmYResolution;
  dm->dmDuplex = job.dmDuplex ? job.dmDuplex : 1;
  dm->dmCopies = job.dmCopies > 0 ? job.dmCopies : 1;
  dm->dmCollate = job.dmCollate;
  std::memcpy(d->Oemdev(), &settings, sizeof(OEMDEV));
  // The settings arrive as the spooler hands a job's DEVMODE over: whole, their checksum over what they hold.
  d->Oemdev()->dwChecksum = CalcOEMDEVChecksum(d->Oemdev());
  if (!printerName.empty()) OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &d->printer, nullptr);
  // The job is printed with what the rendering plug-in's DevMode makes of it.
  if (!RunRenderDevMode(plugin_, d->printer, dm, d->Oemdev())) {
    if (d->printer) ClosePrinter(d->printer);
    return nullptr;
  }

  SetDeviceGeometry(*dm, &d->gdiInfo, HostPagesPerSheet(d->Oemdev()));
  d->devInfo.flGraphicsCaps = GCAPS_DONTJOURNAL | 0x1;
  d->devInfo.flGraphicsCaps2 = GCAPS2_JPEGSRC | 0x2;
  d->devInfo.iDitherFormat = 1;

  d->devobj.dwSize = sizeof(DEVOBJ);
  d->devobj.hPrinter = d->printer;
  d->devobj.pPublicDM = dm;
  d->devobj.pOEMDM = d->Oemdev();
  d->surface.dhpdev = &d->devobj;
  void* state = nullptr;
  HRESULT hr = plugin_->EnablePDEV(&d->devobj, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(printerName.c_str())), 0,
                                   nullptr, sizeof(GDIINFO), &d->gdiInfo, sizeof(DEVINFO), &d->devInfo,
                                   const_cast<DRVENABLEDATA*>(&HostDdiTable()), &state);
  if (FAILED(hr) || !state) {
    if (d->printer) ClosePrinter(d->printer);
    return nullptr;
  }
  d->devobj.pdevOEM = state;
  return d;
}

void RenderHost::ResetPDEV(HostDevice& oldDevice, HostDevice& newDevice) {
  if (plugin_) plugin_->ResetPDEV(&oldDevice.devobj, &newDevice.devobj);
  // The job moves with the document, and with it the printer handle the job was started on: the device
  // context keeps its spooler handle across a reset, so what the plug-in writes through the new DEVOBJ goes
  // into the same job (the old context closes the handle the new one was made with).
  newDevice.jobId = oldDevice.jobId;
  newDevice.pagesStarted = oldDevice.pagesStarted;
  newDevice.cancelled = oldDevice.cancelled;
  if (oldDevice.jobId) {
    std::swap(newDevice.printer, oldDevice.printer);
    newDevice.devobj.hPrinter = newDevice.printer;
    oldDevice.devobj.hPrinter = oldDevice.printer;
  }
}

void RenderHost::DisablePDEV(HostDevice& device) {
  if (plugin_ && device.devobj.pdevOEM) plugin_->DisablePDEV(&device.devobj);
  device.devobj.pdevOEM = nullptr;
  if (device.printer) {
    ClosePrinter(device.printer);
    device.printer = nullptr;
    device.devobj.hPrinter = nullptr;
  }
}

BOOL RenderHost::StartDoc(HostDevice& device, const WCHAR* docName) {
  if (device.printer && device.jobId == 0) {
    DOC_INFO_1W info{const_cast<LPWSTR>(docName ? docName : WSTR("Document")), nullptr,
                     const_cast<LPWSTR>(WSTR("RAW"))};
    device.jobId = StartDocPrinterW(device.printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (!device.jobId) device.spoolError = GetLastError();
  }
  auto fn = AsFn<PFN_DrvStartDoc>(Hook(INDEX_DrvStartDoc));
  return fn ? fn(&device.surface, const_cast<LPWSTR>(docName), device.jobId) : FALSE;
}

// The page boundaries of a job go to the spooler as the graphics engine sends them: a page starts there
// before the driver's DrvStartPage and ends there after its DrvSendPage. That is where the spooler counts the
// job's pages and where a job deleted by another process is noticed.
namespace {
bool SpoolerPageCall(HostDevice& device, BOOL(WINAPI* call)(HANDLE)) {
  if (!device.printer || !device.jobId || device.cancelled) return !device.cancelled;
  if (call(device.printer)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_PRINT_CANCELLED)
    device.cancelled = true;
  else if (!device.spoolError)
    device.spoolError = error;
  return false;
}
}  // namespace

BOOL RenderHost::StartPage(HostDevice& device) {
  if (!SpoolerPageCall(device, StartPagePrinter)) return FALSE;
  auto fn = AsFn<PFN_DrvStartPage>(Hook(INDEX_DrvStartPage));
  return fn ? fn(&device.surface) : FALSE;
}

BOOL RenderHost::SendPage(HostDevice& device) {
  auto fn = AsFn<PFN_DrvSendPage>(Hook(INDEX_DrvSendPage));
  const BOOL sent = fn ? fn(&device.surface) : FALSE;
  return SpoolerPageCall(device, EndPagePrinter) ? sent : FALSE;
}

BOOL RenderHost::EndDoc(HostDevice& device) {
  // The plug-in's hook calls the host's own DrvEndDoc; without a hook the host's own runs.
  auto fn = AsFn<PFN_DrvEndDoc>(Hook(INDEX_DrvEndDoc));
  BOOL ok = fn ? fn(&device.surface, 0) : HostEndDoc(&device.surface, 0);
  // A job the spooler could not keep whole (its spool file's disk full) is said by spoolError: the bytes that
  // reached the file are not the job.
  if (device.printer && device.jobId && !EndDocPrinter(device.printer)) {
    const DWORD error = GetLastError();
    if (error == ERROR_PRINT_CANCELLED)
      device.cancelled = true;
    else if (!device.spoolError)
      device.spoolError = error;
  }
  return ok;
}

ULONG RenderHost::Escape(HostDevice& device, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  auto fn = AsFn<PFN_DrvEscape>(Hook(INDEX_DrvEscape));
  return fn ? fn(&device.surface, escape, inSize, in, outSize, out) : 0;
}

BOOL RenderHost::BitBlt(HostDevice& device) {
  auto fn = AsFn<PFN_DrvBitBlt>(Hook(INDEX_DrvBitBlt));
  RECTL r{0, 0, 100, 100};
  return fn ? fn(&device.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xCCCC)
            : FALSE;
}

BOOL RenderHost::TextOut(HostDevice& device) {
  auto fn = AsFn<PFN_DrvTextOut>(Hook(INDEX_DrvTextOut));
  return fn ? fn(&device.surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D)
            : FALSE;
}

HRESULT RenderHost::Command(HostDevice& device, DWORD index, DWORD* result) {
  if (!plugin_) return E_FAIL;
  return plugin_->Command(&device.devobj, index, nullptr, 0, result);
}

DWORD RenderHost::Write(HostDevice& device, std::string_view text) {
  DWORD written = 0;
  if (driverPS_)
    driverPS_->DrvWriteSpoolBuf(&device.devobj, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()),
                                &written);
  return written;
}

std::string RenderHost::SpoolFile(const HostDevice& device) const {
  return device.jobId ? PlatformSpoolFilePath(device.jobId) : std::string();
}

}  // namespace tn47host
