// The UI plug-in's conversion and merge of the private DEVMODE part, with a fuzzed input DEVMODE: its public
// part (sizes, dmDriverExtra, fields), the host's part with its size word, and the plug-in's part (header,
// model, checksum, every field). The DEVMODE is as long as it says (the host holds it whole), and the host
// hands the plug-in its part as it lays it out.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devmode_conversion.h"
#include "fuzz_support.h"
#include "oemdev.h"
#include "uiplugin_module.h"

namespace {

constexpr size_t kHostPart = 128;
constexpr size_t kHead = sizeof(DEVMODEW) + kHostPart;
HANDLE g_printer = nullptr;

// A DEVMODE as the host makes it for the printer: defaults in both parts.
std::vector<uint8_t> DefaultDevmode() {
  std::vector<uint8_t> bytes(kHead + kOemdevSize, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmSpecVersion = 0x401;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = static_cast<WORD>(kHostPart + kOemdevSize);
  const WORD hostSize = kHostPart;
  std::memcpy(bytes.data() + sizeof(DEVMODEW) + 114, &hostSize, sizeof hostSize);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = g_printer;
  p.pPublicDMIn = dm;
  p.pPublicDMOut = dm;
  p.pOEMDMOut = bytes.data() + kHead;
  p.cbBufSize = kOemdevSize;
  tn47fuzz::Check(HandleUiDevMode(OEMDM_DEFAULT, &p) == S_OK, "the default is written");
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  const std::string vdf = std::string(TN47_FUZZ_DRIVER_DIR) + "/TRAXQELD.VDF";
  const std::u16string vdfW(vdf.begin(), vdf.end());
  tn47fuzz::Check(LoadUiPluginVdf(tn47fuzz::W(vdfW)) == 1, "the sample model loads");
  tn47fuzz::Check(PlatformStoreAddPrinter(WSTR("Fuzz TN47"), WSTR("TN47-2 PS"), WSTR("LPT1:")), "a printer is added");
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  WCHAR name[] = WSTR("Fuzz TN47");
  tn47fuzz::Check(OpenPrinterW(name, &g_printer, &all), "the printer opens");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(DEVMODEW)) return 0;
  DEVMODEW head;
  std::memcpy(&head, data, sizeof head);
  // As long as the DEVMODE says, and the plug-in's part where the host puts it.
  const size_t length = std::max({size, static_cast<size_t>(head.dmSize) + head.dmDriverExtra, kHead + kOemdevSize});
  std::vector<uint8_t> in(length, 0);
  std::memcpy(in.data(), data, size);
  const bool hasPart = size > kHead;

  for (DWORD mode : {static_cast<DWORD>(OEMDM_CONVERT), static_cast<DWORD>(OEMDM_MERGE)}) {
    std::vector<uint8_t> out = DefaultDevmode();
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = g_printer;
    p.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    p.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out.data());
    p.pOEMDMIn = hasPart ? in.data() + kHead : nullptr;
    p.pOEMDMOut = out.data() + kHead;
    p.cbBufSize = kOemdevSize;
    if (HandleUiDevMode(mode, &p) == S_OK) {
      // What the plug-in wrote is a part of its own again.
      tn47fuzz::Check(IsValidOEMDEV(g_printer, nullptr, reinterpret_cast<const OEMDEV*>(out.data() + kHead)) == 1,
                      "a converted part is valid");
    }
  }
  HasValidOEMDEV(g_printer, reinterpret_cast<const DEVMODEW*>(in.data()));
  return 0;
}
