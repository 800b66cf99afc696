// The Basics page end to end on the sample model: the document sheet that `tn47host ui document` opens through
// host and UI plug-in, played by a script; the stored settings, the job they print, the host's own items the
// page keeps in step, and the sheet's stored lists written back at OK.
#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/win32.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "../../tools/tn47host/tn47host_runner.h"
#include "test_support.h"
#include "ui_host.h"

namespace {

class BasicsPageE2ETest : public tn47hosttest::ToolSessionTest {
 protected:
  void Script(const std::string& name, const std::string& text) { std::ofstream(tmp() / name) << text; }
  // The value of one "name = value" line of `settings show`.
  static std::string Field(const std::string& shown, const std::string& name) {
    const std::string key = "\n" + name + " = ";
    const size_t at = ("\n" + shown).find(key);
    if (at == std::string::npos) return "(missing)";
    const size_t start = at + key.size() - 1;
    return shown.substr(start, shown.find('\n', start) - start);
  }
};

constexpr char kBasicsScript[] =
    "page \"Basics\"\n"
    "click 1023\n"
    "choose 1000 \"A3\"\n"
    "choose 1006 \"Tray 2\"\n"
    "type 1011 \"3\"\n"
    "check 1014 off\n"
    "png basics\n"
    "ok\n";

TEST_F(BasicsPageE2ETest, LandscapeA3FromTrayTwoThreeUncollatedCopiesReachTheJob) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  // A damaged shared watermark: the sheet reads the intact ones and writes the list back whole at OK.
  {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer, &all));
    std::vector<BYTE> shortRecord(448, 0);
    EXPECT_EQ(SetPrinterDataW(printer, WSTR("WaterMark2"), REG_BINARY, shortRecord.data(), 448), ERROR_SUCCESS);
    ClosePrinter(printer);
  }
  out.clear();
  EXPECT_EQ(Run("watermark list", &out), 1) << out;

  Script("basics.txt", kBasicsScript);
  const auto pictures = Pictures();
  out.clear();
  ASSERT_EQ(Run("ui document --script basics.txt --png '" + pictures.string() + "'", &out), 0) << out;
  EXPECT_NE(out.find("stored the settings"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(pictures / "basics.png"));

  out.clear();
  ASSERT_EQ(Run("settings show", &out), 0) << out;
  const std::pair<const char*, const char*> expected[] = {
      {"nOrientation", "2"},  {"nPaperSize", "8"}, {"nDefaultSource", "258"}, {"nCopies", "3"},       {"bCollate", "0"},
      {"dmOrientation", "2"}, {"dmCopies", "3"},   {"sizPaper.cx", "2970"},   {"sizPaper.cy", "4200"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(Field(out, name), value) << name;

  std::ifstream demo(tn47test::SourceDir() / "scripts" / "demo-document.ps", std::ios::binary);
  std::ofstream(tmp() / "demo.ps", std::ios::binary) << demo.rdbuf();
  out.clear();
  ASSERT_EQ(Run("print demo.ps -o job.prn", &out), 0) << out;
  const std::string job = tn47test::ReadText(tmp() / "job.prn");
  for (const char* line : {"@PJL SET ORIENTATION=LANDSCAPE\r\n", "@PJL SET PAPER=A3\r\n", "@PJL SET TRAY=TRAY2\r\n",
                           "@PJL SET COLLATE=OFF\r\n", "@PJL SET COPIES=3\r\n"})
    EXPECT_NE(job.find(line), std::string::npos) << line;

  // The sheet's lists were saved at OK: the shared list holds the intact watermarks and nothing damaged.
  out.clear();
  EXPECT_EQ(Run("watermark list", &out), 0) << out;
}

TEST_F(BasicsPageE2ETest, LeavingWithNoCopiesWarnsWithTheRangeAndKeepsThePage) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  // OK validates the page: 0 copies is refused with the model's range and the sheet stays open.
  Script("copies.txt", "page \"Basics\"\ntype 1011 \"0\"\nok\ncancel\n");
  out.clear();
  EXPECT_EQ(Run("ui document --script copies.txt", &out), 0) << out;
  EXPECT_NE(out.find("1 to 9999"), std::string::npos) << out;
  EXPECT_NE(out.find("cancelled: nothing stored"), std::string::npos) << out;
}

// Secure print without a stored password asks for one (dialog 131): the steps after the choice act on that
// dialog. Cancel there puts the former method back; OK keeps Secure Print, and the sheet's OK stores it.
TEST_F(BasicsPageE2ETest, SecurePrintAsksForThePasswordAndCancelKeepsTheFormerMethod) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  const struct {
    const char* answer;
    const char* stored;
  } cases[] = {{"cancel", "0"}, {"type 2027 \"1234\"\nok", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Script("secure.txt", std::string("page \"Basics\"\nchoose 1138 \"Secure Print\"\n") + c.answer + "\nok\n");
    out.clear();
    ASSERT_EQ(Run("ui document --script secure.txt", &out), 0) << out;
    out.clear();
    ASSERT_EQ(Run("settings show", &out), 0) << out;
    EXPECT_EQ(Field(out, "nOutputMethod"), c.stored) << out;
  }
}

// The same choices in this process through the host stand-in's sheet: the page keeps the host's own items in
// step (orientation, copies and collate, tray, form).
TEST_F(BasicsPageE2ETest, TheHostsItemsFollowThePage) {
  std::string out;
  ASSERT_EQ(Run("printer add", &out), 0) << out;
  tn47host::UiHost host;
  ASSERT_TRUE(host.Load(platform::Utf8ToWide(tn47test::DriverDir().string()))) << host.error();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer, nullptr));
  tn47host::UiDevmode dm;
  ASSERT_EQ(host.Default(printer, u"TN47-2", &dm), S_OK);
  automation::ClearDialogScripts();
  automation::ScriptPropertySheet({automation::step::Do([](HWND sheet) {
    const int count = platform::modal::SheetPageCount(sheet);
    for (int i = 0; i < count; ++i)
      if (platform::modal::SheetPageTitle(sheet, i) == u"Basics") automation::SelectSheetPage(sheet, i);
    automation::Pump();
    HWND page = platform::modal::SheetPageWindow(sheet, platform::modal::SheetCurrentIndex(sheet));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(automation::Click(automation::FindById(page, 1023)));
    EXPECT_TRUE(automation::ChooseComboText(automation::FindById(page, 1000), u"A3"));
    EXPECT_TRUE(automation::ChooseComboText(automation::FindById(page, 1006), u"Tray 2"));
    EXPECT_TRUE(automation::TypeText(automation::FindById(page, 1011), u"3"));
    EXPECT_TRUE(automation::SetCheck(automation::FindById(page, 1014), BST_UNCHECKED));
    automation::Pump();
    EXPECT_TRUE(automation::PressSheetButton(sheet, PSBTN_OK));
  })});
  host.driverUI().updates.clear();
  const tn47host::SheetRunResult result = host.RunSheet(OEMCUIP_DOCPROP, printer, u"TN47-2", &dm);
  automation::ClearDialogScripts();
  ClosePrinter(printer);
  EXPECT_TRUE(result.ok()) << result.error;
  std::set<int> items;
  for (const auto& u : host.driverUI().updates) items.insert(u.dmPubId);
  for (int id : {DMPUB_ORIENTATION, DMPUB_COPIES_COLLATE, DMPUB_DEFSOURCE, DMPUB_FORMNAME})
    EXPECT_TRUE(items.count(id)) << "item " << id;
  const OEMDEV* dev = dm.Oemdev();
  EXPECT_EQ(dev->nOrientation, 2);
  EXPECT_EQ(dev->nPaperSize, 8);
  EXPECT_EQ(dev->nDefaultSource, 258);
  EXPECT_EQ(dev->nCopies, 3);
  EXPECT_EQ(dev->bCollate, 0);
  EXPECT_EQ(dm.Public()->dmOrientation, 2);
  EXPECT_EQ(dm.Public()->dmCopies, 3);
}

}  // namespace
