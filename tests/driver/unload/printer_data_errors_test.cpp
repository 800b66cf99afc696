// A failed read of the printer's DevOption value says why through the last error, so a caller can tell
// a printer that has no value yet from a value it must not use or a handle that does not work.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <vector>

#include "printer_fixture.h"
#include "printer_records.h"
#include "test_support.h"

namespace {

using DevOptionReadErrors = tn47test::OfficePrinterTest;

TEST_F(DevOptionReadErrors, EachFailureSetsItsOwnError) {
  std::vector<uint8_t> larger(sizeof(DevOption) + 1, 0x11);
  ASSERT_EQ(SetPrinterDataW(printer_, WSTR("TooLarge"), REG_BINARY, larger.data(), static_cast<DWORD>(larger.size())),
            static_cast<DWORD>(ERROR_SUCCESS));
  DevOption out{};
  struct Case {
    const char* what;
    HANDLE printer;
    LPCWSTR name;
    DevOption* out;
    DWORD error;
  } cases[] = {
      {"value absent", printer_, PRINTER_DATA_DEV_OPTION, &out, ERROR_FILE_NOT_FOUND},
      {"value larger than the record", printer_, WSTR("TooLarge"), &out, ERROR_MORE_DATA},
      {"no printer", nullptr, PRINTER_DATA_DEV_OPTION, &out, ERROR_INVALID_HANDLE},
      {"no value name", printer_, nullptr, &out, ERROR_INVALID_PARAMETER},
      {"no record", printer_, PRINTER_DATA_DEV_OPTION, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReadDevOptionData(c.printer, c.name, c.out));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(DevOptionReadErrors, AbsentAfterDeleteAndClosedHandle) {
  DevOption in = GetDevOptionTemplate();
  ASSERT_TRUE(WriteDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &in));
  DevOption out{};
  ASSERT_TRUE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &out));

  // The value removed again reads as "not found", not as some other failure.
  ASSERT_EQ(DeletePrinterDataW(printer_, PRINTER_DATA_DEV_OPTION), static_cast<DWORD>(ERROR_SUCCESS));
  SetLastError(0);
  EXPECT_FALSE(ReadDevOptionData(printer_, PRINTER_DATA_DEV_OPTION, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A handle that no longer works passes the spooler's own error through.
  HANDLE closed = printer_;
  ASSERT_TRUE(ClosePrinter(printer_));
  printer_ = nullptr;
  SetLastError(0);
  EXPECT_FALSE(ReadDevOptionData(closed, PRINTER_DATA_DEV_OPTION, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
