// Services of the device library's dialogs: permission to change settings and the Default button's
// settings.
#include "dialog_services.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <memory>

#include "sheet_context.h"
#include "test_support.h"

namespace {

// Checks two services that take a property sheet page and find their context through the page's
// lParam. Each test builds document and printer sheet contexts by hand and stores one in a
// PROPSHEETPAGEW, so no window is needed. The permission test varies the flags behind the
// contexts. The defaults test adds a printer to the fresh store, then compares the settings before
// and after a DefaultOEMDEV value is stored for it.
class DialogServices : public tn47test::FreshStoreTest {
 protected:
  HANDLE AddPrinter(LPCWSTR name, LPCWSTR driver) {
    EXPECT_TRUE(PlatformStoreAddPort(WSTR("USB002"), nullptr, WSTR("USBPRINT\\TN47-2#2")));
    EXPECT_TRUE(PlatformStoreAddPrinter(name, driver, WSTR("USB002")));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name, &h, &all));
    return h;
  }
};

TEST_F(DialogServices, PermissionFollowsTheSheet) {
  EXPECT_EQ(CanChangeDialogSettings(nullptr), 1);
  auto doc = std::make_unique<DocSheetContext>();
  InitDocSheetContext(doc.get());
  OEMUIPSPARAM param{};
  doc->pOemUIPSParam = &param;
  auto printer = std::make_unique<PrinterSheetContext>();
  InitPrinterSheetContext(printer.get(), nullptr, doc.get());
  auto lonePrinter = std::make_unique<PrinterSheetContext>();
  InitPrinterSheetContext(lonePrinter.get(), nullptr, nullptr);
  PROPSHEETPAGEW page{};
  // All contexts share the one param, which only doc points to. The printer context therefore
  // meets DM_NOPERMISSION through its document context; lonePrinter has none, so the same flag
  // still gives 1.
  struct Case {
    void* ctx;
    DWORD flags;
    int expected;
  } cases[] = {
      {doc.get(), 0, 1},     {doc.get(), DM_NOPERMISSION, 0},         {printer.get(), DM_NOPERMISSION, 0},
      {printer.get(), 0, 1}, {lonePrinter.get(), DM_NOPERMISSION, 1},
  };
  for (const auto& c : cases) {
    param.dwFlags = c.flags;
    page.lParam = reinterpret_cast<LPARAM>(c.ctx);
    EXPECT_EQ(CanChangeDialogSettings(&page), c.expected) << c.flags;
  }
}

TEST_F(DialogServices, DefaultsForAMonoDriverAreGrey) {
  HANDLE h = AddPrinter(WSTR("TN47 Mono"), WSTR("TN47-2 PS Mono"));
  auto doc = std::make_unique<DocSheetContext>();
  InitDocSheetContext(doc.get());
  auto printer = std::make_unique<PrinterSheetContext>();
  InitPrinterSheetContext(printer.get(), h, doc.get());
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(printer.get());
  OEMDEV* d = LoadDefaultOEMDEV(&page);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nColorMode, 1);
  EXPECT_EQ(d->DevOvlInfo.DevOvlBack.nDevOvlColor, 2);

  // A stored DefaultOEMDEV of the exact size wins, as it is.
  auto stored = std::make_unique<OEMDEV>();
  std::memset(stored.get(), 0, sizeof(OEMDEV));
  // 7 differs from the 1 found above, so reading it back proves that the stored bytes came back
  // and not freshly built defaults.
  stored->nColorMode = 7;
  ASSERT_EQ(
      SetPrinterDataW(h, WSTR("DefaultOEMDEV"), REG_BINARY, reinterpret_cast<LPBYTE>(stored.get()), sizeof(OEMDEV)),
      static_cast<DWORD>(ERROR_SUCCESS));
  d = LoadDefaultOEMDEV(&page);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nColorMode, 7);
  ClosePrinter(h);
  // Without a page there is no context to read, and the result is null.
  EXPECT_EQ(LoadDefaultOEMDEV(nullptr), nullptr);
}

}  // namespace
