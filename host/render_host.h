// The rendering side of the host PostScript driver: loads TRAXQELG, creates its IPrintOemPS2 object,
// publishes the host's IPrintOemDriverPS, enables the driver and device contexts, and plays a document
// through the plug-in's drawing hooks, every byte going through the plug-in's WritePrinter into a spool
// file per job.
#pragma once

#include <platform/win32.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "oemdev.h"

namespace tn47host {

// A device context of the host: the DEVOBJ handed to the plug-in (first member, so that the host's own
// DDI functions find their device from a SURFOBJ), the DEVMODE with its private part, the host's GDIINFO
// and DEVINFO for the DEVMODE's paper, orientation and resolution, a surface whose dhpdev is the DEVOBJ,
// and the printer and job.
struct HostDevice {
  DEVOBJ devobj{};
  std::vector<BYTE> devmode;  // DEVMODEW followed by the OEMDEV
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  SURFOBJ surface{};
  HANDLE printer = nullptr;
  DWORD jobId = 0;
  class RenderHost* host = nullptr;
  int pagesStarted = 0;            // pages the host's own DrvStartPage began
  bool cancelled = false;          // the spooler said at a page boundary that the job was deleted
  DWORD spoolError = 0;            // the spooler's error when it could not start, keep or end the job (disk full)
  std::map<ULONG, int> hostCalls;  // DDI index -> calls that reached the host's own function
  std::string hostOutput;          // what the host's own functions wrote (through the plug-in)
  // The job's trailer, written by the host's own DrvEndDoc (after the plug-in's end of the document) in
  // place of the host's minimal one; set by the job writer for its EndDoc call.
  std::function<void()> endDocTrailer;

  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(devmode.data()); }
  OEMDEV* Oemdev() { return reinterpret_cast<OEMDEV*>(devmode.data() + sizeof(DEVMODEW)); }
  int HostCalls(ULONG ddiIndex) const;
};

// The physical page of a DEVMODE as the host's device context reports it: the paper of dmPaperWidth and
// dmPaperLength (0.1 mm), else of dmPaperSize (A4 for a paper it does not know), at dmPrintQuality and
// dmYResolution dots per inch (600 when not positive), turned for landscape unless several pages share a
// sheet (the sheet keeps its portrait size), with an unprintable edge of 1/6 inch.
void SetDeviceGeometry(const DEVMODEW& dm, GDIINFO* gdiInfo, int pagesPerSheet = 1);

// The host's pages per sheet from the job's N-up code (bNup with nNup 1 to 5: 2, 4, 6, 9, 16), standing in
// for its own pages-per-sheet item, which the UI plug-in keeps equal to it; posters and no N-up give 1.
int HostPagesPerSheet(const OEMDEV* dev);

class RenderHost {
 public:
  RenderHost();
  ~RenderHost();
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // Loads the library (full path of TRAXQELG.DLL), creates the object and publishes the driver interface;
  // false with a message in error() when a step fails.
  bool Load(const std::u16string& libraryPath);
  // The driver folder's TRAXQELG.DLL.
  bool LoadFromFolder(const std::u16string& folder);
  // DisableDriver and the final Release; the library stays loaded for the process, as with the spooler.
  void Unload();
  const std::string& error() const { return error_; }

  HMODULE module() const { return module_; }
  IPrintOemPS2* plugin() const { return plugin_; }
  // The hook table of EnableDriver (valid after Load).
  const DRVENABLEDATA& hooks() const { return hooks_; }
  // The plug-in's function for a DDI index, or null.
  PFN Hook(ULONG ddiIndex) const;

  // A new device context on the printer (opened by name; none for an empty name) with the given settings
  // (the template OEMDEV when none is given; their checksum is computed here, as the settings of a whole DEVMODE
  // carry it). Before the device is enabled, the host driver asks the rendering plug-in's DevMode to convert the
  // job's private part and merge it (OEMDM_CONVERT, then OEMDM_MERGE): the device context holds the OEMDEV and
  // public fields the plug-in answers, and its page is measured from them. Null when DevMode or EnablePDEV fails.
  // This form's public fields are the settings' paper, source and copies (orientation as given, unmarked).
  std::unique_ptr<HostDevice> EnablePDEV(const std::u16string& printerName, const OEMDEV* oemdev = nullptr,
                                         short orientation = 1);
  // The same with the public DEVMODE fields of a job: paper, orientation, source (none: the settings' tray),
  // resolution, copies, collation, sides, as its dmFields marks them (when it marks none: orientation, paper,
  // copies, collation, and the resolution when it gives one).
  std::unique_ptr<HostDevice> EnablePDEV(const std::u16string& printerName, const OEMDEV* oemdev, const DEVMODEW& job);
  void ResetPDEV(HostDevice& oldDevice, HostDevice& newDevice);
  void DisablePDEV(HostDevice& device);

  // Document calls, each through the plug-in's hook (or the host's own function where the plug-in has none).
  // StartDoc starts a spooler job on the device's printer (when it has one) before DrvStartDoc.
  BOOL StartDoc(HostDevice& device, const WCHAR* docName);
  BOOL StartPage(HostDevice& device);
  BOOL SendPage(HostDevice& device);
  BOOL EndDoc(HostDevice& device);
  ULONG Escape(HostDevice& device, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
  BOOL BitBlt(HostDevice& device);
  BOOL TextOut(HostDevice& device);
  // Command at an injection point: *result and the HRESULT.
  HRESULT Command(HostDevice& device, DWORD index, DWORD* result);
  // Writes job text as the host does: DrvWriteSpoolBuf -> the plug-in's WritePrinter -> the spooler.
  // The bytes are passed on as they are, not copied.
  DWORD Write(HostDevice& device, std::string_view text);

  // The spool file of the device's job (empty when no job was started).
  std::string SpoolFile(const HostDevice& device) const;

 private:
  HMODULE module_ = nullptr;
  IPrintOemPS2* plugin_ = nullptr;
  IPrintOemDriverPS* driverPS_ = nullptr;
  void IndexHooks();

  DRVENABLEDATA hooks_{};
  std::array<PFN, 128> hookOf_{};  // the hooks by DDI index, from hooks_
  std::string error_;
};

// The host's own DDI table (handed to EnablePDEV).
const DRVENABLEDATA& HostDdiTable();

}  // namespace tn47host
