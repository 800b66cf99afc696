// The colour profiles and overlay forms a device holds, read over SNMP by the built device-dependent library
// from a private snmpd on a loopback address (the printer's port names it): the Colour Profile Management
// dialog's Available list by class, asked again at every opening, and the Overlay Form file Management
// dialog's Available list with the forms' locations, an unknown location taking the default one.
#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../constraints/check_fixture.h"
#include "color_profile_manage_dialog.h"
#include "color_profile_pages.h"
#include "company_name.h"
#include "device_library_binding.h"
#include "form_file_manage_dialog.h"
#include "form_lists.h"
#include "modal_dialogs.h"
#include "resident_profiles.h"
#include "sheet_defaults.h"
#include "snmpd_agent.h"

namespace step = automation::step;
namespace fs = std::filesystem;

namespace {

constexpr char kAddress[] = "127.0.0.77";

// A profile row of the device's private table: where (1 internal ROM, 2 internal disk, 3 memory, 4 hard disk,
// 5 memory card), names, class (1 RGB, 3 CMYK, 4 device link) and colour space (6 RGB, 10 CMYK).
struct DeviceProfile {
  int where;
  const char* name;
  const char* file;
  int cls;
  int space;
};
// An overlay row: its kind (2 the forms the driver may list), "DEVICE/FILE" and display name.
struct DeviceForm {
  int kind;
  const char* place;
  const char* name;
};

std::map<std::string, snmpdtest::Value> PrivateTables(const std::vector<DeviceProfile>& profiles,
                                                      const std::vector<DeviceForm>& forms) {
  std::map<std::string, snmpdtest::Value> v;
  const std::string table = snmpdtest::kPrivateTables;
  for (size_t i = 0; i < forms.size(); ++i) {
    const std::string at = ".1." + std::to_string(i + 1);
    v[table + ".12.1.1.2" + at] = {"integer", std::to_string(forms[i].kind)};
    v[table + ".12.1.1.3" + at] = {"string", forms[i].place};
    v[table + ".12.1.1.4" + at] = {"string", forms[i].name};
  }
  for (size_t i = 0; i < profiles.size(); ++i) {
    const DeviceProfile& p = profiles[i];
    const std::string at = ".1." + std::to_string(i + 1);
    v[table + ".13.1.1.2" + at] = {"integer", std::to_string(p.where)};
    v[table + ".13.1.1.3" + at] = {"string", p.name};
    v[table + ".13.1.1.4" + at] = {"string", p.file};
    v[table + ".13.1.1.5" + at] = {"integer", std::to_string(p.cls)};
    v[table + ".13.1.1.6" + at] = {"integer", std::to_string(p.space)};
  }
  return v;
}

class DeviceListsPeer : public checktest::CheckTest {
 protected:
  void SetUp() override {
    if (!snmpdtest::SnmpdInstalled()) GTEST_SKIP() << "snmpd is not installed";
    CheckTest::SetUp();
    RawOnlyPrinter();
    const std::u16string port = u"IP_" + platform::Utf8ToWide(kAddress);
    ASSERT_TRUE(PlatformStoreAddPort(reinterpret_cast<LPCWSTR>(port.c_str()),
                                     reinterpret_cast<LPCWSTR>(platform::Utf8ToWide(kAddress).c_str()), nullptr));
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Device"), WSTR("TN47-2 PS"), reinterpret_cast<LPCWSTR>(port.c_str())));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Device"), &device_, &all));
    UseDevice();
    UnbindDeviceDependentLibrary();
    const std::u16string ui = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELU.DLL").string());
    BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(ui.c_str()));
    ASSERT_NE(DeviceLibrary().hModule, nullptr);
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    SetDialogResourceModule(resources_);
  }
  void TearDown() override {
    if (!device_ && !resources_) return;  // skipped
    automation::ClearDialogScripts();
    agent_.reset();
    if (SheetUiState* ui = Ui()) {
      for (ResidentProfileList* lists : {ui->ResidentProfiles, ui->DeviceProfiles})
        for (int k = 0; k < 3; ++k) {
          if (lists[k].pEntries) LocalFree(lists[k].pEntries);
          lists[k] = {};
        }
      if (ui->OverlayFormList) FreeDeviceFormList(static_cast<DeviceFormList*>(ui->OverlayFormList));
      ui->OverlayFormList = nullptr;
    }
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    UnbindDeviceDependentLibrary();
    if (Doc()) Doc()->pOemUIPSParam->hPrinter = printer_;
    if (device_) ClosePrinter(device_);
    CheckTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }
  // The sheet is the device printer's (again after a model of the test's own).
  void UseDevice() { Doc()->pOemUIPSParam->hPrinter = device_; }
  // The device answers with these tables from now on (a new agent each time).
  void Device(const std::vector<DeviceProfile>& profiles, const std::vector<DeviceForm>& forms) {
    agent_.reset();
    agent_ = std::make_unique<snmpdtest::Agent>(kAddress, snmpdtest::DeviceOverrides(), snmpdtest::kPrivateTables,
                                                PrivateTables(profiles, forms));
    for (int i = 0; i < 50 && agent_->log().find("NET-SNMP version") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(agent_->running());
  }
  static std::vector<std::u16string> Column(HWND window, int list, int column) {
    std::vector<std::u16string> out;
    HWND lv = GetDlgItem(window, list);
    for (int i = 0; lv && i < ListView_GetItemCount(lv); ++i) out.push_back(automation::ListViewText(lv, i, column));
    return out;
  }
  static void Picture(HWND window, const char* name) {
    const fs::path dir = tn47test::DriverDir().parent_path() / "pictures";
    fs::create_directories(dir);
    automation::SaveWindowPicture(window, dir / name);
  }

  HANDLE device_ = nullptr;
  HMODULE resources_ = nullptr;
  std::unique_ptr<snmpdtest::Agent> agent_;
};

using Names = std::vector<std::u16string>;

// Each opening of the profile manager asks the device: the Available list of each tab shows the device's
// profiles of that class at the locations the model knows; a profile at a place the model does not list, or
// of another class, is left out.
TEST_F(DeviceListsPeer, TheProfileManagerAsksTheDeviceAtEveryOpening) {
  Desc()->ColorProfileSource = 0;  // SNMP
  Desc()->ColorProfile_MgrType = 1;
  struct Opening {
    std::vector<DeviceProfile> device;
    Names rgb, rgbPlaces, simulation, destination;
  } openings[] = {
      {{{4, "sRGB Profile", "srgb.icc", 1, 6},
        {3, "Press CMYK", "press.icc", 3, 10},
        {1, "ROM Profile", "rom.icc", 1, 6},
        {5, "Other Class", "other.icc", 7, 6}},
       {u"srgb.icc"},
       {u"Hard Disk"},
       {u"press.icc"},
       {u"press.icc"}},
      {{{4, "sRGB Profile", "srgb.icc", 1, 6}, {5, "Card RGB", "card.icc", 1, 6}},
       {u"srgb.icc", u"card.icc"},
       {u"Hard Disk", u"Memory Card"},
       {},
       {}},
  };
  int n = 0;
  for (const Opening& o : openings) {
    SCOPED_TRACE(++n);
    Device(o.device, {});
    Names rgb, rgbPlaces, simulation, destination;
    automation::ScriptDialog(218, {step::Do([&](HWND frame) {
                                     HWND page = Ui()->hColorProfilePage;
                                     rgb = Column(page, kAvailableProfileList, 0);
                                     rgbPlaces = Column(page, kAvailableProfileList, 2);
                                     if (n == 1) Picture(frame, "color_profile_device_peer.png");
                                     automation::SelectTab(GetDlgItem(frame, kProfileTabControl), 1);
                                     simulation = Column(page, kAvailableProfileList, 0);
                                     automation::SelectTab(GetDlgItem(frame, kProfileTabControl), 2);
                                     destination = Column(page, kAvailableProfileList, 0);
                                   }),
                                   step::Click(IDCANCEL)});
    EXPECT_EQ(ShowColorProfileManageDialog(nullptr, &page_), IDCANCEL);
    EXPECT_EQ(rgb, o.rgb);
    EXPECT_EQ(rgbPlaces, o.rgbPlaces);
    EXPECT_EQ(simulation, o.simulation);
    EXPECT_EQ(destination, o.destination);
  }
}

// On a model whose forms live on the device, the form manager offers the device's forms (those of kind 2) in
// Available with their locations; a form on a memory card, which this model's location list lacks, takes the
// default location.
TEST_F(DeviceListsPeer, TheFormManagerOffersTheDevicesFormsWithTheirLocations) {
  std::string model = enginetest::SampleDescriptionSource();
  const std::string locations =
      "[OvlForm_Location] options r148\noption OvlForm_HDD\n  name = \"Hard Disk\"\n  value = 1\n"
      "option OvlForm_MemoryCard1\n  name = \"Memory Card\"\n  value = 2\n";
  const size_t at = model.find(locations);
  ASSERT_NE(at, std::string::npos);
  model.replace(at, locations.size(),
                "[OvlForm_Location] options r148\noption OvlForm_Flash\n  name = \"Flash ROM\"\n  value = 3\n"
                "option OvlForm_HDD\n  name = \"Hard Disk\"\n  value = 1\n");
  Model(model, false);
  UseDevice();
  ASSERT_EQ(DefaultOEMDEV().dwOvlSrcType, 3u) << "the first location is the default";
  Desc()->Overlay_DlgType = 0;  // forms on the device
  Desc()->PrinterOverlay_MgrType = 1;
  Ui()->OverlayFormList = LoadDeviceFormList(CompanyName(), WSTR("Device"), WSTR("TN47-2 PS"));
  Ui()->nOverlayFormListKind = 0;
  ASSERT_NE(Ui()->OverlayFormList, nullptr);
  Device({}, {{2, "HD/LETTER2.QLV", "Letter form"},
              {2, "CF/INVOICE.QLV", "Invoice form"},
              {1, "HD/DEVOVL", "Device overlay"}});
  Names files, names, places;
  std::map<std::string, int32_t> found;  // the sheet's nodes of forms found on the device, while it is open
  automation::ScriptDialog(static_cast<WORD>(FormFileManageTemplateId()),
                           {step::Do([&](HWND d) {
                              files = Column(d, kAvailableFormList, 0);
                              names = Column(d, kAvailableFormList, 1);
                              places = Column(d, kAvailableFormList, 2);
                              for (DeviceFormNode* node = static_cast<DeviceFormList*>(Ui()->OverlayFormList)->pHead;
                                   node; node = node->pNext)
                                if (node->bFoundOnDevice) found[node->szFname] = node->nLocation;
                              Picture(d, "overlay_form_manage_device_peer.png");
                            }),
                            step::Click(IDCANCEL)});
  EXPECT_EQ(MyDialogBox(resources_, nullptr, FormFileManageTemplateId(), FormFileManageDlgProc,
                        reinterpret_cast<LPARAM>(&page_)),
            IDCANCEL);
  EXPECT_EQ(files, (Names{u"LETTER2.QLV", u"INVOICE.QLV"}));
  EXPECT_EQ(names, (Names{u"Letter form", u"Invoice form"}));
  EXPECT_EQ(places, (Names{u"Hard Disk", u"Flash ROM"}));
  EXPECT_EQ(found, (std::map<std::string, int32_t>{{"LETTER2.QLV", 1}, {"INVOICE.QLV", 3}}));
}

}  // namespace
