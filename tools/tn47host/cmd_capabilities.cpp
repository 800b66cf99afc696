// tn47host capabilities [--printer NAME]: the user-interface library's DeviceCapabilities answers for a
// printer's current settings, each beside the UI plug-in's answer to the same question.
#include <platform/store_control.h>
#include <platform/strings.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "error_words.h"
#include "printer_records.h"
#include "settings_devmode.h"
#include "ui_host.h"

namespace {

using tn47host::UiDevmode;
using tn47host::UiHost;

using CapabilitiesFn = DWORD(WINAPI*)(const DEVMODEW*, const OEMDEV*, const DevDMode*, const void*, WORD, void*,
                                      HANDLE);
using ResetDevDModeFn = int(WINAPI*)(void*);

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }

// A name slot of at most max units as UTF-8.
std::string Narrow(const WCHAR* s, size_t max) {
  // The length is bounded because a name that fills its slot has no terminating zero.
  return platform::WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), wcsnlen(s, max)));
}

// 0xFFFFFFFF is the -1 by which DeviceCapabilities reports failure or an unsupported question, so
// it prints as "-" instead of a number. Other values print as signed.
std::string Number(DWORD v) { return v == 0xFFFFFFFFu ? "-" : std::to_string(static_cast<int32_t>(v)); }

// Puts one question to either side with the same printer and settings, so that a difference in the
// output comes from the answers and not from the input. The pointers and the handle are borrowed:
// what they refer to must outlive this object, which frees nothing.
struct Askers {
  CapabilitiesFn library;
  UiHost* host;
  HANDLE printer;
  std::u16string name;
  UiDevmode* dm;
  DevDMode* dd;

  DWORD Library(WORD capability, void* output = nullptr) const {
    return library(dm->Public(), dm->Oemdev(), dd, nullptr, capability, output, printer);
  }
  // The plug-in's answer; "-" when it leaves the question to the host.
  DWORD Plugin(WORD capability, void* output = nullptr) const {
    DWORD result = 0;
    // Any result but S_OK becomes 0xFFFFFFFF, the library's own failure value, so callers need one
    // test for both sides.
    return host->DeviceCapabilities(printer, name, capability, output, dm, 0, &result) == S_OK ? result : 0xFFFFFFFFu;
  }
};

// The lines of a paper list: id, name and size per paper.
std::vector<std::string> PaperLines(const Askers& a, bool library) {
  auto ask = [&](WORD c, void* out) { return library ? a.Library(c, out) : a.Plugin(c, out); };
  // The first call passes no buffer and returns only the count, by which the three buffers are
  // then sized.
  const DWORD count = ask(DC_PAPERS, nullptr);
  std::vector<std::string> lines;
  // A failed question gives an empty list, not an error. The upper limit stops an absurd count
  // from causing a huge allocation.
  if (count == 0xFFFFFFFFu || count > 4096) return lines;
  std::vector<WORD> ids(count);
  std::vector<POINT> sizes(count);
  // Names come in fixed slots of 64 units, so the name of paper 2 starts at unit 128.
  std::vector<WCHAR> names(64 * static_cast<size_t>(count));
  // The three answers are parallel arrays joined by index. The buffers start zeroed, so an entry
  // that is left unwritten prints as 0 or as an empty name.
  ask(DC_PAPERS, ids.data());
  ask(DC_PAPERSIZE, sizes.data());
  ask(DC_PAPERNAMES, names.data());
  // Sizes are in tenths of a millimetre: an A4 sheet reads 2100 x 2970.
  for (DWORD i = 0; i < count; ++i)
    lines.push_back(std::to_string(ids[i]) + " " + Narrow(&names[64 * i], 64) + " " + std::to_string(sizes[i].x) +
                    " x " + std::to_string(sizes[i].y));
  return lines;
}

std::vector<std::string> ResolutionLines(const Askers& a, bool library) {
  const DWORD count = library ? a.Library(DC_ENUMRESOLUTIONS) : a.Plugin(DC_ENUMRESOLUTIONS);
  std::vector<std::string> lines;
  if (count == 0xFFFFFFFFu || count > 256) return lines;
  // Each resolution takes two LONGs, horizontal then vertical, so a count of 3 needs six and the
  // last pair sits at indexes 4 and 5.
  std::vector<LONG> pairs(2 * static_cast<size_t>(count));
  if (library)
    a.Library(DC_ENUMRESOLUTIONS, pairs.data());
  else
    a.Plugin(DC_ENUMRESOLUTIONS, pairs.data());
  for (DWORD i = 0; i < count; ++i)
    lines.push_back(std::to_string(pairs[2 * i]) + " x " + std::to_string(pairs[2 * i + 1]));
  return lines;
}

std::vector<std::string> MediaLines(const Askers& a, bool library) {
  auto ask = [&](WORD c, void* out) { return library ? a.Library(c, out) : a.Plugin(c, out); };
  const DWORD count = ask(DC_MEDIATYPES, nullptr);
  std::vector<std::string> lines;
  if (count == 0xFFFFFFFFu || count > 1024) return lines;
  // Media type ids are DWORDs, unlike the WORD ids of papers and bins. A narrower buffer would be
  // overrun by the answer.
  std::vector<DWORD> ids(count);
  std::vector<WCHAR> names(64 * static_cast<size_t>(count));
  ask(DC_MEDIATYPES, ids.data());
  ask(DC_MEDIATYPENAMES, names.data());
  for (DWORD i = 0; i < count; ++i) lines.push_back(std::to_string(ids[i]) + " " + Narrow(&names[64 * i], 64));
  return lines;
}

// The input bins the device-dependent library counts: id and name (24-unit name slots).
std::vector<std::string> BinLines(const Askers& a, bool library) {
  auto ask = [&](WORD c, void* out) { return library ? a.Library(c, out) : a.Plugin(c, out); };
  const DWORD count = ask(DC_BINS, nullptr);
  std::vector<std::string> lines;
  if (count == 0xFFFFFFFFu || count > 256) return lines;
  std::vector<WORD> ids(count);
  std::vector<WCHAR> names(24 * static_cast<size_t>(count));
  ask(DC_BINS, ids.data());
  // Ids and names are joined by index, so differing counts would pair a bin with another's name.
  // One message then replaces the whole list, and the heading counts it as one line.
  if (ask(DC_BINNAMES, names.data()) != count) return {"bins and bin names disagree"};
  for (DWORD i = 0; i < count; ++i) lines.push_back(std::to_string(ids[i]) + " " + Narrow(&names[24 * i], 24));
  return lines;
}

// Two columns: the library's lines beside the plug-in's.
void PrintColumns(const char* title, const std::vector<std::string>& left, const std::vector<std::string>& right) {
  tn47host::Out() << title << " (" << left.size() << " | " << right.size() << ")\n";
  // Lines are paired by position, not by id: one extra entry on a side shifts all that follow it
  // against the other column. The shorter list is filled up with blanks.
  for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
    std::string l = i < left.size() ? left[i] : "";
    // Short lines are padded to 40 so that the bars line up; a longer one is kept whole and pushes
    // its bar to the right.
    if (l.size() < 40) l.resize(40, ' ');
    tn47host::Out() << "  " << l << " | " << (i < right.size() ? right[i] : "") << "\n";
  }
}

int Capabilities(const std::vector<std::string>& input) {
  std::vector<std::string> args = input;
  // TakeDriverDir takes its option out of the list, which is why the arguments are copied first
  // and the loop below knows only --printer.
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::u16string printerName = u"TN47-2";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--printer" && i + 1 < args.size()) {
      printerName = Wide(args[++i]);
    } else {
      tn47host::Err() << "usage: tn47host capabilities [--printer NAME]\n";
      return 2;
    }
  }
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(Wide(driverDir).c_str()));
  HANDLE printer = nullptr;
  // Use access is enough for asking and reading, so the command works without the right to
  // administer the printer.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer, &access)) {
    tn47host::Err() << "tn47host capabilities: "
                    << tn47host::CannotOpenPrinter(platform::WideToUtf8(printerName), GetLastError()) << "\n";
    return 1;
  }
  // Closes the printer on every return from here on. It is declared before host and dm, which are
  // therefore destroyed while the handle is still open.
  struct Closer {
    HANDLE h;
    ~Closer() { ClosePrinter(h); }
  } closer{printer};
  UiHost host;
  if (!host.Load(Wide(driverDir))) {
    tn47host::Err() << "tn47host capabilities: " << host.error() << "\n";
    return 1;
  }
  HMODULE library = host.UiLibrary();
  // Without a library both pointers stay null, so the test below covers a missing library and a
  // missing export alike.
  auto capabilities =
      library
          ? reinterpret_cast<CapabilitiesFn>(reinterpret_cast<void*>(GetProcAddress(library, "Prc_DeviceCapabilities")))
          : nullptr;
  auto resetDevDMode =
      library ? reinterpret_cast<ResetDevDModeFn>(reinterpret_cast<void*>(GetProcAddress(library, "Prc_ResetDevDMode")))
              : nullptr;
  if (!capabilities || !resetDevDMode) {
    tn47host::Err() << "tn47host capabilities: cannot use TRAXQELU.DLL's Prc_DeviceCapabilities\n";
    return 1;
  }
  UiDevmode dm;
  // The private part is handed to the library as an OEMDEV, so a smaller block would be read past
  // its end.
  if (!tn47host::CurrentSettings(host, printer, printerName, false, &dm) || dm.OemSize() < sizeof(OEMDEV)) {
    tn47host::Err() << "tn47host capabilities: the plug-in gave no settings\n";
    return 1;
  }
  // The printer's device block: the library's default with the printer's installed options when stored.
  DevDMode dd{};
  // The reset comes first because it fills the whole block; run after the read, it would put the
  // defaults back over the stored options.
  resetDevDMode(&dd);
  ReadDevOptionData(printer, PRINTER_DATA_DEV_OPTION, &dd.Options);

  const Askers a{capabilities, &host, printer, printerName, &dm, &dd};
  tn47host::Out() << "TRAXQELU | UI plug-in\n";
  PrintColumns("papers", PaperLines(a, true), PaperLines(a, false));
  PrintColumns("resolutions", ResolutionLines(a, true), ResolutionLines(a, false));
  PrintColumns("media types", MediaLines(a, true), MediaLines(a, false));
  PrintColumns("bins", BinLines(a, true), BinLines(a, false));
  // The extents are taken from the output buffer, not from the return value, and only the library
  // is asked. Both points start at zero, so an answer that writes nothing prints as 0 x 0.
  POINT least{}, most{};
  capabilities(dm.Public(), dm.Oemdev(), &dd, nullptr, DC_MINEXTENT, &least, printer);
  capabilities(dm.Public(), dm.Oemdev(), &dd, nullptr, DC_MAXEXTENT, &most, printer);
  tn47host::Out() << "extents " << least.x << " x " << least.y << " to " << most.x << " x " << most.y << "\n";
  // For these questions the return value is itself the answer, so no buffer is passed and one loop
  // serves them all.
  const struct {
    const char* name;
    WORD capability;
  } values[] = {{"copies", DC_COPIES},
                {"orientation", DC_ORIENTATION},
                {"collate", DC_COLLATE},
                {"duplex", DC_DUPLEX},
                {"print rate", DC_PRINTRATE},
                {"print rate unit", DC_PRINTRATEUNIT},
                {"pages per minute", DC_PRINTRATEPPM},
                {"staple", DC_STAPLE},
                {"colour device", DC_COLORDEVICE},
                {"TrueType", DC_TRUETYPE}};
  for (const auto& v : values)
    tn47host::Out() << v.name << " " << Number(a.Library(v.capability)) << " | " << Number(a.Plugin(v.capability))
                    << "\n";
  return 0;
}

}  // namespace

TN47HOST_COMMAND(capabilities, "capabilities", "[--printer NAME]",
                 "prints the user-interface library's DeviceCapabilities answers for the printer's settings beside "
                 "the UI plug-in's",
                 Capabilities);
