// The built TRAXQELD beside the built TRAXQELU: the user-interface library's binding finds every one of its
// 29 names there, each at the library's own export.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include "device_library_binding.h"
#include "test_support.h"

TEST(DeviceLibraryExports, EveryNameTheUserInterfaceLibraryBindsIsExported) {
  const std::u16string ui = (tn47test::DriverDir() / "TRAXQELU.DLL").u16string();
  BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(ui.c_str()));
  HMODULE library = DeviceLibrary().hModule;
  ASSERT_NE(library, nullptr);
  for (int i = 0; i < kDeviceLibraryExports; ++i) {
    const char* name = kDeviceLibraryExportNames[i];
    EXPECT_NE(GetDeviceLibraryExport(i), nullptr) << name;
    EXPECT_EQ(GetDeviceLibraryExport(i), GetProcAddress(library, name)) << name;
  }
  UnbindDeviceDependentLibrary();
}

// The device library binds the user-interface library's services through one type each; each type is the
// export's own.
#include <type_traits>

#include "constraint_check.h"
#include "library_startup.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "ui_exports.h"
#include "ui_library_services.h"

static_assert(std::is_same_v<decltype(&MyDialogBox), MyDialogBoxFn>);
static_assert(std::is_same_v<decltype(&DoConstraints), DoConstraintsFn>);
static_assert(std::is_same_v<decltype(&DispHintControl), DispHintControlFn>);
static_assert(std::is_same_v<decltype(&CreateToolWnd), CreateToolWndFn>);
static_assert(std::is_same_v<decltype(&StoreStopIconRectExp), StoreStopIconRectExpFn>);
static_assert(std::is_same_v<decltype(&ReqDrawStopInfoIconExp), ReqDrawStopInfoIconExpFn>);
static_assert(std::is_same_v<decltype(&ReplaceDlgDispString), ReplaceDlgDispStringFn>);
static_assert(std::is_same_v<decltype(&ReplaceDlgDispStringCmnItem), ReplaceDlgDispStringCmnItemFn>);
static_assert(std::is_same_v<decltype(&GetImgResInst), GetImgResInstFn>);
