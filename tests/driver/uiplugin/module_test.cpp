// The module's start-up tables: the description with the user's country paper and measurement units, the
// company name, a missing description file, and the binding of the user-interface library.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "company_name.h"
#include "devmode_conversion.h"
#include "threads_at_once.h"
#include "ui_capabilities.h"
#include "ui_library_binding.h"
#include "uiplugin_fixture.h"
#include "user_auth_store.h"

namespace {

using uiptest::InstalledPlugin;

class ModuleTest : public tn47test::FreshStoreTest {
 protected:
  void TearDown() override {
    platform::SetUserLocale(0x0409);
    FreshStoreTest::TearDown();
  }
};

TEST_F(ModuleTest, DefaultPaperAndUnitsFollowTheUsersLocale) {
  struct Case {
    int country;
    int measure;
    int16_t paper;
    uint8_t unit;
  };
  for (const Case& c : {Case{81, 0, 9, 0}, Case{1, 1, 1, 1}}) {
    ASSERT_TRUE(platform::SetLocaleCountry(c.country));
    ASSERT_TRUE(platform::SetLocaleMeasure(c.measure));
    InstalledPlugin plugin;
    ASSERT_TRUE(plugin.loaded);
    EXPECT_EQ(DefaultOEMDEV().nPaperSize, c.paper) << c.country;
    for (uint8_t u : {DefaultOEMDEV().byUnitInUserDefPaper, DefaultOEMDEV().byUnitOutUserDefPaper,
                      DefaultOEMDEV().byBindingUnit, DefaultOEMDEV().byImageShiftUnit})
      EXPECT_EQ(u, c.unit) << c.country;
    EXPECT_EQ(DefaultOEMDEV().dwChecksum, CalcOEMDEVChecksum(&DefaultOEMDEV()));
  }
}

TEST_F(ModuleTest, VendorNameOfTheDescriptionBecomesTheCompanyName) {
  InstalledPlugin plugin(uiptest::Edits{{"VendorName = VERADO PELSTRA", "VendorName = Example Works"}});
  ASSERT_TRUE(plugin.loaded);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CompanyName())), u"Example Works");
  ResetCompanyName();
}

// A description whose authentication caption (message 8) names its source.
vdf::Document MessagesFrom(const std::u16string& tag) {
  vdf::Document d;
  d.Values("FeatureSetting", {{"Staple", "Enable"}});
  d.Strings("MessageStr", {{"Msg8", u"Authentication " + tag}});
  return d;
}

std::u16string Caption() {
  const WCHAR* text = GetAuthMessageById(8);
  return text ? reinterpret_cast<const char16_t*>(text) : u"(none)";
}

// Only the job start's authentication messages read the message table, so the load leaves it to their first
// reader, which reads the file the load opened (though it was replaced since), once for readers on several threads;
// a free before any reader lets the file go unread.
TEST_F(ModuleTest, AuthenticationMessagesAreReadAtTheFirstReaderFromTheFileTheLoadOpened) {
  tn47test::TempDir dir;
  const auto path = dir.path() / "TRAXQELD.VDF";
  const std::u16string wide = path.u16string();
  auto replace = [&](const std::u16string& tag) {
    MessagesFrom(tag).WriteFile((dir.path() / "new.vdf").string());
    std::filesystem::rename(dir.path() / "new.vdf", path);
  };
  MessagesFrom(u"A").WriteFile(path.string());
  ASSERT_EQ(LoadUiPluginVdf(reinterpret_cast<LPCWSTR>(wide.c_str())), 1);
  replace(u"B");
  for (const std::u16string& s : tn47test::OnThreadsAtOnce(8, [&] {
         ReadWaitingAuthMessages();
         return Caption();
       }))
    EXPECT_EQ(s, u"Authentication A");
  FreeUiPluginVdf();

  // Freed before any reader: the file goes unread.
  ASSERT_EQ(LoadUiPluginVdf(reinterpret_cast<LPCWSTR>(wide.c_str())), 1);
  FreeUiPluginVdf();
  ReadWaitingAuthMessages();
  EXPECT_EQ(Caption(), u"(none)");
}

TEST_F(ModuleTest, WithoutADescriptionFileTheTablesStayAbsent) {
  EXPECT_EQ(LoadUiPluginVdf(WSTR("/nonexistent/TRAXQELD.VDF")), 0);
  EXPECT_EQ(UiDesc(), nullptr);
  DWORD r = 0;
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, nullptr, DC_COPIES, nullptr, nullptr, nullptr, 0, &r), E_NOTIMPL);
  // A default is still given: the built-in template.
  uiptest::HostDevmode out;
  OEMDMPARAM p{};
  p.pPublicDMOut = out.dm();
  p.pOEMDMOut = out.oem();
  p.cbBufSize = kOemdevSize;
  EXPECT_EQ(HandleUiDevMode(OEMDM_DEFAULT, &p), S_OK);
  EXPECT_EQ(out.oem()->dwSize, kOemdevSize);
  FreeUiPluginVdf();
}

TEST_F(ModuleTest, BindingTheUserInterfaceLibraryLeavesMissingExportsNull) {
  // The plug-in itself exports none of them.
  std::u16string path = (tn47test::DriverDir() / "TRAXQELC.DLL").u16string();
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(module, nullptr);
  BindUiLibraryExports(module);
  EXPECT_EQ(UiLibrary().NVXCom_Create, nullptr);
  EXPECT_EQ(UiLibrary().Bidi_DocumentPropertySheets_Init, nullptr);
  EXPECT_EQ(UiLibrary().Bidi_PrintStart_IsCommunicate, nullptr);
  BindUiLibraryExports(nullptr);
  EXPECT_EQ(UiLibrary().NVXCom_Delete, nullptr);
  // Held for the rest of the program: its start-up tables live until exit.
}

}  // namespace
