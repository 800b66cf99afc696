// Fixture for tests that read and write a printer's data: a fresh system store holding one printer,
// "TN47 Office" (driver "TN47-2 PS" on LPT1:), open for administration in printer_ for the whole case.
#pragma once

#include <platform/win32.h>

#include "test_support.h"

namespace tn47test {

class OfficePrinterTest : public FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 Office"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Office"), &printer_, &defaults)) << GetLastError();
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    FreshStoreTest::TearDown();
  }
  HANDLE printer_ = nullptr;
};

}  // namespace tn47test
