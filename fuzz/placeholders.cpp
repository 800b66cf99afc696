// Expansion of the job ticket's command texts: a fuzzed command text (as the model's command file holds it)
// with its %s{...} placeholders, over job values typed by users (job, user, department and e-mail names,
// texts, the document name, a secure-print password). The written command must stay framed: a value never
// brings a CR, LF or ESC of its own, so the output holds no more of them than the command text itself.
#include "placeholders.h"

#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "key_material.h"
#include "oem_pdev.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "recording_driver.h"
#include "render_state.h"

namespace {

HANDLE g_printer = nullptr;

// The next field of the input: the bytes up to a NUL (or the end).
std::string Next(const uint8_t*& data, size_t& size) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t n = end ? static_cast<size_t>(end - data) : size;
  std::string s(reinterpret_cast<const char*>(data), n);
  const size_t used = std::min(size, n + 1);
  data += used;
  size -= used;
  return s;
}

// Each byte one unit (Latin-1), cut to the field, terminated.
template <size_t N>
void SetWide(WCHAR (&field)[N], const std::string& text) {
  std::memset(field, 0, sizeof field);
  for (size_t i = 0; i < std::min(text.size(), N - 1); ++i) field[i] = static_cast<unsigned char>(text[i]);
}
template <size_t N>
void SetNarrow(char (&field)[N], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

size_t Breaks(const std::string& s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == 0x1b; }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  const std::string folder = std::string(TN47_FUZZ_DRIVER_DIR) + "/";
  const std::u16string folderW(folder.begin(), folder.end());
  LoadRenderPluginVdfFrom(tn47fuzz::W(folderW));
  const std::string key = folder + "TRAXQELK.KEY";
  const std::u16string keyW(key.begin(), key.end());
  tn47fuzz::Check(LoadKeyMaterialFile(tn47fuzz::W(keyW)) != FALSE, "the key material loads");
  tn47fuzz::Check(PlatformStoreAddPrinter(WSTR("Fuzz TN47"), WSTR("TN47-2 PS"), WSTR("LPT1:")), "a printer is added");
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  WCHAR name[] = WSTR("Fuzz TN47");
  tn47fuzz::Check(OpenPrinterW(name, &g_printer, &all), "the printer opens");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The command text as an item of the command file holds it (at most 1023 bytes).
  std::string text = Next(data, size);
  if (text.size() >= kCommandTextBuffer) text.resize(kCommandTextBuffer - 1);

  OEMDEV dev = DefaultOEMDEV();
  OemPdev pdev;
  std::memset(&pdev, 0, sizeof pdev);
  SetWide(dev.szJobName, Next(data, size));
  SetWide(dev.szUserName, Next(data, size));
  SetWide(dev.szDepartmentName, Next(data, size));
  SetWide(dev.szEmailAddress, Next(data, size));
  SetWide(dev.szTreeDomainName, Next(data, size));
  SetWide(dev.szExpenseCode, Next(data, size));
  SetWide(dev.szCPText, Next(data, size));
  SetWide(dev.szChapterPage, Next(data, size));
  SetNarrow(dev.szVQUserName, Next(data, size));
  SetNarrow(dev.szVQSectionName, Next(data, size));
  const std::string pass = Next(data, size);
  SetNarrow(dev.szSecurePass, pass);
  dev.nSecurePassLen = static_cast<int16_t>(std::min<size_t>(pass.size(), 72));
  SetWide(pdev.szDocName, Next(data, size));

  DEVOBJ devobj;
  std::memset(&devobj, 0, sizeof devobj);
  devobj.pdevOEM = &pdev;
  devobj.hPrinter = g_printer;
  devobj.pOEMDM = &dev;

  drivertest::RecordingDriver host;
  ExpandCommandText(&devobj, &host, text.c_str(), nullptr);
  tn47fuzz::Check(host.writes.size() <= 1, "a command is one write");
  const std::string written = host.All();
  tn47fuzz::Check(written.size() < kCommandOutputBuffer, "a command stays inside its buffer");

  std::string unquoted(kCommandTextBuffer + 1, '\0');
  const size_t n = UnquoteCommandText(text.c_str(), unquoted.data(), kCommandTextBuffer);
  unquoted.resize(n);
  tn47fuzz::Check(Breaks(written) <= Breaks(unquoted), "values bring no line break or escape into a command");
  return 0;
}
