// Test helpers of the printing side of the rendering plug-in: the sample model as the plug-in's
// description, a command description file built from readable entries, a printer in a fresh store and a
// device context (DEVMODE, OEMDEV, per-device state) whose writes are recorded.
#pragma once

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../recording_driver.h"
#include "cmdfile.h"
#include "command_tables.h"
#include "oem_pdev.h"
#include "oemdev.h"
#include "oemdev_builder.h"
#include "render_state.h"
#include "test_support.h"

namespace printtest {

inline const WCHAR* W(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

using drivertest::RecordingDriver;

inline void LoadSampleModel() {
  static bool loaded = false;
  if (loaded) return;
  const std::u16string folder = tn47test::DriverDir().u16string() + u"/";
  // The plug-in takes its default paper from TRAXQELU for the user's country; the reviewed jobs are those
  // of a country whose default paper is A4 (44), whatever the machine's locale.
  WCHAR country[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 8);
  platform::SetLocaleCountry(44);
  LoadRenderPluginVdfFrom(W(folder));
  platform::SetLocaleCountry(_wtoi(country));
  loaded = true;
}

// Replaces the plug-in's command tables by the file built from f.
inline void LoadCommands(const vdf::CommandFile& f, const tn47test::TempDir& dir) {
  const auto path = dir.path() / "TRAXQELM.VDF";
  const std::vector<uint8_t> bytes = f.Build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  FreeCommandTables();
  LoadCommandVdfFrom(W(path.u16string()));
}

// A fresh store with a printer and a device context of a job on it (A4 at 600 dpi as the host reports it).
class PrintingTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    tn47test::FreshStoreTest::SetUp();
    LoadSampleModel();
    desc_ = *RenderDeviceDescription();
    ASSERT_TRUE(PlatformStoreAddPrinter(W(std::u16string(kPrinter)), u"TN47-2 PS", u"LPT1:"));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(W(std::u16string(kPrinter)), &printer_, &all));
    dev_ = DefaultOEMDEV();
    std::memset(&dm_, 0, sizeof(dm_));
    dm_.dmSize = sizeof(DEVMODEW);
    dm_.dmOrientation = 1;
    dm_.dmCopies = 1;
    dm_.dmCollate = 1;
    std::memset(&pdev_, 0, sizeof(pdev_));
    pdev_.sizPhys[0] = 4960;
    pdev_.sizPhys[1] = 7014;
    pdev_.ptPhysOffset[0] = 100;
    pdev_.ptPhysOffset[1] = 100;
    pdev_.nOrientation = 1;
    pdev_.bFrontSide = 1;
    pdev_.hCaptureFile = kNoCaptureFile;
    std::memset(&devobj_, 0, sizeof(devobj_));
    devobj_.pdevOEM = &pdev_;
    devobj_.hPrinter = printer_;
    devobj_.pPublicDM = &dm_;
    devobj_.pOEMDM = &dev_;
  }
  void TearDown() override {
    *RenderDeviceDescription() = desc_;  // switches a test turned on go back
    FreeCommandTables();
    if (printer_) ClosePrinter(printer_);
    tn47test::FreshStoreTest::TearDown();
  }
  DeviceDescription& Desc() { return *RenderDeviceDescription(); }
  void SetPrinterString(const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<WCHAR*>(W(std::u16string(name))), REG_SZ,
                              reinterpret_cast<BYTE*>(const_cast<char16_t*>(value.c_str())),
                              static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  static constexpr const char16_t* kPrinter = u"Office TN47";
  HANDLE printer_ = nullptr;
  DeviceDescription desc_{};
  OEMDEV dev_{};
  DEVMODEW dm_{};
  OemPdev pdev_{};
  DEVOBJ devobj_{};
  RecordingDriver host_;
  tn47test::TempDir dir_;
};

}  // namespace printtest
