// Test helpers of the job ticket: the sample model loaded as the rendering plug-in's description, a printer
// of a fresh store, a device context over a job's OEMDEV, and a host that records what is written.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../recording_driver.h"
#include "key_material.h"
#include "oem_pdev.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "placeholders.h"
#include "render_state.h"
#include "test_support.h"

namespace jobtest {

inline std::u16string U16(const std::filesystem::path& p) { return p.u16string(); }

using drivertest::RecordingDriver;

// Loads the sample model once per process as the rendering plug-in's description, with its key material.
inline void LoadSampleModel() {
  static bool loaded = false;
  if (loaded) return;
  const std::u16string folder = U16(tn47test::DriverDir()) + u"/";
  // The plug-in takes its default paper from TRAXQELU for the user's country; the reviewed jobs are those
  // of a country whose default paper is A4 (44), whatever the machine's locale.
  WCHAR country[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 8);
  platform::SetLocaleCountry(44);
  LoadRenderPluginVdfFrom(reinterpret_cast<LPCWSTR>(folder.c_str()));
  platform::SetLocaleCountry(_wtoi(country));
  ASSERT_TRUE(LoadKeyMaterialFile(
      reinterpret_cast<LPCWSTR>(U16(tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").c_str())));
  loaded = true;
}

// A fresh store with a printer, and a device context of a job on it.
class JobTicketTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    tn47test::FreshStoreTest::SetUp();
    LoadSampleModel();
    ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, u"TN47-2 PS", u"LPT1:"));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer_, &all));
    dev_ = DefaultOEMDEV();
    std::memset(&pdev_, 0, sizeof(pdev_));
    std::memset(&devobj_, 0, sizeof(devobj_));
    devobj_.pdevOEM = &pdev_;
    devobj_.hPrinter = printer_;
    devobj_.pOEMDM = &dev_;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    tn47test::FreshStoreTest::TearDown();
  }
  // Expands one command text; the bytes written (empty when nothing was).
  std::string Expand(const std::string& text, int* result = nullptr) {
    RecordingDriver host;
    const int r = ExpandCommandText(&devobj_, &host, text.c_str(), nullptr);
    if (result) *result = r;
    return host.All();
  }
  // The value of one placeholder text, or "<fail>".
  std::string Value(const std::string& placeholder) {
    std::vector<char> value(kPlaceholderValueBuffer + 1, 0);
    size_t length = 0;
    int cipher = 0;
    if (!ResolvePlaceholder(&devobj_, nullptr, placeholder.c_str(), value.data(), kPlaceholderValueBuffer, &length,
                            &cipher, nullptr))
      return "<fail>";
    return std::string(value.data(), length);
  }
  static void SetWide(WCHAR* field, size_t chars, const std::u16string& text) {
    std::memset(field, 0, chars * sizeof(WCHAR));
    std::memcpy(field, text.data(), std::min(text.size(), chars - 1) * sizeof(WCHAR));
  }

  static constexpr const char16_t* kPrinter = u"Office TN47";
  HANDLE printer_ = nullptr;
  OEMDEV dev_{};
  OemPdev pdev_{};
  DEVOBJ devobj_{};
};

}  // namespace jobtest
