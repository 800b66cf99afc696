// tn47host printer add and tn47host ui document|printer: a printer initialised through the UI plug-in as the
// spooler does it, and its property sheets opened headlessly through host and plug-in, pictured, scripted and
// stored, each run in a process of its own over the case's store.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
};

class UiSheetsE2ETest : public tn47test::FreshStoreTest {
 protected:
  // The tool in the case's folder over its store (the fixture points TN47_SYSTEM_DB at it).
  ToolRun Tool(const std::string& args) {
    ToolRun r{-1, {}};
    r.status = tn47hosttest::RunTn47host(args, &r.out, tmp());
    return r;
  }
  void Script(const std::string& name, const std::string& text) { std::ofstream(tmp() / name) << text; }

  // The printer's stored DEVMODE of a level (8 printer default, 9 this user's): its size, 0 when none.
  DWORD StoredSize(DWORD level) {
    PlatformStoreReset();
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(WSTR("TN47-2"), &h, nullptr));
    DWORD needed = 0, size = 0;
    GetPrinterW(h, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed && GetPrinterW(h, level, buffer.data(), needed, &needed)) {
      const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
      if (dm) size = dm->dmSize + dm->dmDriverExtra;
    }
    ClosePrinter(h);
    return size;
  }
};

TEST_F(UiSheetsE2ETest, PrinterAddInitialisesThePrinterAndTheDocumentSheetPicturesEveryPage) {
  ToolRun add = Tool("printer add");
  ASSERT_EQ(add.status, 0) << add.out;

  PlatformStoreReset();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &h, nullptr));
  DWORD type = 0, value = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, WSTR("InitializeData"), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 1u);
  std::vector<BYTE> devOption(2000);
  EXPECT_EQ(GetPrinterDataW(h, WSTR("DevOption"), &type, devOption.data(), 2000, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 976u);
  needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor), u"TRAXQELP");
  ClosePrinter(h);
  // The processor is installed with its file, once.
  BYTE folder[1040] = {};
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, folder, sizeof(folder), &needed));
  const std::u16string file = std::u16string(reinterpret_cast<const char16_t*>(folder)) + u"\\TRAXQELP.DLL";
  EXPECT_NE(GetFileAttributesW(reinterpret_cast<LPCWSTR>(file.c_str())), INVALID_FILE_ATTRIBUTES);
  ToolRun second = Tool("printer add --name 'TN47-2 Second'");
  EXPECT_EQ(second.status, 0) << second.out;

  ToolRun ui = Tool("ui document --png pages");
  ASSERT_EQ(ui.status, 0) << ui.out;
  EXPECT_NE(ui.out.find("cancelled: nothing stored"), std::string::npos) << ui.out;
  // The sample printer's My Tab mode shows My Tab to its administrator, first.
  for (const char* name : {"1-My_Tab.png", "2-Basics.png", "3-Layout.png", "4-Cover_Page.png",
                           "5-Stamp_Composition.png", "6-Quality.png", "7-Other.png"}) {
    const std::string png = tn47test::ReadText(tmp() / "pages" / name);
    ASSERT_GT(png.size(), 8u) << name << "\n" << ui.out;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
  EXPECT_FALSE(std::filesystem::exists(tmp() / "pages" / "8-Other.png"));
  EXPECT_EQ(StoredSize(9), 0u);

  ToolRun printer = Tool("ui printer");
  ASSERT_EQ(printer.status, 0) << printer.out;
  EXPECT_NE(printer.out.find("page 1: Configure\npage 2: Settings\n"), std::string::npos) << printer.out;
  // The printer sheet gave the printer its default DEVMODE.
  EXPECT_GT(StoredSize(8), 0u);
}

TEST_F(UiSheetsE2ETest, AScriptPicturesTheLayoutPageAndOkStoresTheSettings) {
  ASSERT_EQ(Tool("printer add").status, 0);
  Script("layout.txt",
         "# the Layout page, pictured, then OK\n"
         "page \"Layout\"\n"
         "png layout   # beside the script\n"
         "page 1\n"
         "ok\n");
  ToolRun ui = Tool("ui document --script layout.txt");
  ASSERT_EQ(ui.status, 0) << ui.out;
  const std::string png = tn47test::ReadText(tmp() / "layout.png");
  ASSERT_GT(png.size(), 8u) << ui.out;
  EXPECT_GT(StoredSize(9), 0u);
  ToolRun show = Tool("settings show");
  ASSERT_EQ(show.status, 0) << show.out;
  EXPECT_NE(show.out.find("nCopies = 1"), std::string::npos) << show.out;
}

TEST_F(UiSheetsE2ETest, ABadScriptStopsAtItsLineAndStoresNothing) {
  ASSERT_EQ(Tool("printer add").status, 0);
  struct Case {
    const char* text;
    const char* line;
  };
  for (const Case& c : {Case{"page 2\nfrobnicate 3\nok\n", "line 2"}, Case{"click 4242\nok\n", "line 1"},
                        Case{"page \"Nowhere\"\nok\n", "line 1"}, Case{"type 10 \"open\nok\n", "line 1"},
                        Case{"choose 10 #0\n", "line 1"}}) {
    SCOPED_TRACE(c.text);
    Script("bad.txt", c.text);
    ToolRun ui = Tool("ui document --script bad.txt");
    EXPECT_EQ(ui.status, 2) << ui.out;
    EXPECT_NE(ui.out.find(c.line), std::string::npos) << ui.out;
    EXPECT_EQ(StoredSize(9), 0u);
  }
  EXPECT_EQ(Tool("ui document --printer 'No Such Printer'").status, 1);
  EXPECT_EQ(Tool("ui drawing").status, 2);
}

}  // namespace
