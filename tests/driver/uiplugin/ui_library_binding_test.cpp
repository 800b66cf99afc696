// The user-interface library as the plug-in loads it from its own folder and binds its device-access
// exports, shown with the stand-in library beside the test program.
#include "ui_library_binding.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "uilib_stand_in.h"

namespace {

class UiLibraryBindingTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    uilib_stand_in::Reset();
  }
  void TearDown() override {
    BindUiLibraryExports(nullptr);
    PlatformClearModuleSwitches();
    uilib_stand_in::Reset();
    FreshStoreTest::TearDown();
  }
};

TEST_F(UiLibraryBindingTest, BoundExportsAnswerFromTheLibraryAndAMissingOneStaysNull) {
  // Set before loading and binding, so the lookup of this one name fails while the other exports
  // still resolve.
  PlatformSetExportMissing(WSTR("TRAXQELU.DLL"), "Bidi_DevicePropertySheets_Init");
  HMODULE lib = LoadUiLibrary();
  ASSERT_NE(lib, nullptr);
  BindUiLibraryExports(lib);
  ASSERT_NE(UiLibrary().NVXCom_Create, nullptr);
  ASSERT_NE(UiLibrary().Bidi_DocumentPropertySheets_Init, nullptr);
  EXPECT_EQ(UiLibrary().Bidi_DevicePropertySheets_Init, nullptr);

  // The scripted answer is 0 only if the DevOption pointer arrives, otherwise 7, so the 0 expected
  // below also proves that argument got through.
  uilib_stand_in::Script().Bidi_DocumentPropertySheets_Init = [](HANDLE, LPCWSTR, NVXCom*, DevOption* d, SheetUiState*,
                                                                 OEMDEV*) { return d ? 0 : 7; };
  NVXCom* com = UiLibrary().NVXCom_Create();
  ASSERT_NE(com, nullptr);
  DevOption dev{};
  EXPECT_EQ(UiLibrary().Bidi_DocumentPropertySheets_Init(nullptr, WSTR("Office"), com, &dev, nullptr, nullptr), 0);
  EXPECT_EQ(UiLibrary().NVXCom_Delete(com), 1);
  EXPECT_EQ(uilib_stand_in::CallNames(),
            (std::vector<std::string>{"NVXCom_Create", "Bidi_DocumentPropertySheets_Init", "NVXCom_Delete"}));
  const auto calls = uilib_stand_in::Calls();
  // Index 1 is the sheet call, between create and delete; pointers are recorded only as null or
  // non-null, strings by their text.
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"<null>", "Office", "<ptr>", "<ptr>", "<null>", "<null>"}));
  // The pointers bound above must not be called after this.
  FreeLibrary(lib);

  // A library made missing is not loaded.
  PlatformSetModuleMissing(WSTR("TRAXQELU.DLL"));
  EXPECT_EQ(LoadUiLibrary(), nullptr);
}

}  // namespace
