// The rendering plug-in's escapes as an application sends them through the host: the settings-transfer
// escapes (10000-10004, two 4096-byte name halves; served by the user-interface library, here the tests'
// stand-in beside the plug-in), the UI plug-in's private escapes and QUERYESCSUPPORT questions, with fuzzed
// escape numbers, input bytes and sizes. Every input and output buffer is exactly as large as its size says.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hooks.h"
#include "render_host.h"

namespace {

tn47host::RenderHost* g_host = nullptr;

const ULONG kEscapes[] = {QUERYESCSUPPORT,
                          OEMESC_SETTING_EXPORT,
                          OEMESC_SETTING_IMPORT,
                          OEMESC_PERSONAL_INFO_IMPORT,
                          OEMESC_DEFAULT_SETTING,
                          OEMESC_GET_ERROR_MSG,
                          OEMESC_GET_OEMDEV,
                          OEMESC_GET_PDEV,
                          OEMESC_SUPPRESS_OUTPUT,
                          OEMESC_QUERY_SUPPRESS,
                          OEMESC_CANCEL_FORM_CAPTURE,
                          OEMESC_QUERY_FORM_CAPTURE_CANCELLED,
                          PASSTHROUGH,
                          POSTSCRIPT_PASSTHROUGH};

uint32_t Take32(const uint8_t*& data, size_t& size) {
  uint32_t v = 0;
  const size_t n = std::min<size_t>(size, 4);
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  // The plug-in, its description files and the settings-transfer stand-in in one folder.
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(tn47fuzz::ScratchDir()) / "driver";
  fs::create_directories(folder);
  for (const char* f : {"TRAXQELG.DLL", "TRAXQELD.VDF", "TRAXQELM.VDF", "TRAXQELK.KEY"})
    fs::copy_file(fs::path(TN47_FUZZ_DRIVER_DIR) / f, folder / f, fs::copy_options::overwrite_existing);
  fs::copy_file(TN47_FUZZ_SETTINGS_STUB, folder / "TRAXQELU.DLL", fs::copy_options::overwrite_existing);
  // Every instrumented library stays mapped for the process: the plug-in loads and frees the stand-in around
  // each call, which would unmap counters the fuzzer keeps.
  const std::u16string stub = (folder / "TRAXQELU.DLL").u16string();
  tn47fuzz::Check(LoadLibraryW(tn47fuzz::W(stub)) != nullptr, "the settings-transfer stand-in loads");
  tn47fuzz::Check(PlatformStoreAddPrinter(WSTR("Fuzz TN47"), WSTR("TN47-2 PS"), WSTR("LPT1:")), "a printer is added");
  g_host = new tn47host::RenderHost();
  if (!g_host->LoadFromFolder(folder.u16string())) {
    std::fprintf(stderr, "escapes: %s\n", g_host->error().c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t pick = Take32(data, size);
  const uint32_t outSize = Take32(data, size) % 16384;
  const ULONG escape = pick < 0x80000000u ? kEscapes[pick % std::size(kEscapes)] : pick & 0x7FFFFFFFu;
  std::unique_ptr<tn47host::HostDevice> device = g_host->EnablePDEV(u"Fuzz TN47");
  tn47fuzz::Check(device != nullptr, "a device context is enabled");
  std::unique_ptr<uint8_t[]> in(size ? new uint8_t[size] : nullptr);
  if (size) std::memcpy(in.get(), data, size);
  std::unique_ptr<uint8_t[]> out(outSize ? new uint8_t[outSize] : nullptr);
  g_host->Escape(*device, escape, static_cast<ULONG>(size), in.get(), outSize, out.get());
  g_host->DisablePDEV(*device);
  return 0;
}
