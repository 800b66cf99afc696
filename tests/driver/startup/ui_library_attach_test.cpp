// The user-interface library's attach, run in this process under a file name in a chosen folder (as a
// host that links the library's code runs it), and its detach.
#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "company_name.h"
#include "constraint_file.h"
#include "description_loading.h"
#include "device_library_binding.h"
#include "disp_strings.h"
#include "feature_table.h"
#include "library_startup.h"
#include "message_area.h"
#include "modal_dialogs.h"
#include "nvx_library.h"
#include "rule_index.h"
#include "shared_utils.h"
#include "test_support.h"
#include "vdf_text.h"

namespace {

namespace fs = std::filesystem;

// Checks what the user-interface library sets up from the folder it is attached in, and that the
// detach undoes it. An Attached object brackets each attach: tests read the library's process-wide
// state through its getters while the object lives, and after its scope they check that the state
// is cleared and that the counts of windows, GDI objects and allocations are back at their
// baseline. The version text test calls its loader directly, with headers it fills itself.
std::u16string U(const fs::path& p) { return p.u16string(); }
// Points into the string it is given, so that string must outlive the use of the result.
LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
// A null pointer reads as an empty string here, so a check that must tell the two apart has to
// compare the raw pointer.
std::u16string S(const WCHAR* s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : u""; }

// Runs the attach under <folder>/TRAXQELU.DLL and the detach at the end of the scope.
class Attached {
 public:
  explicit Attached(const fs::path& folder, const char* name = "TRAXQELU.DLL") : file_(U(folder / name)) {
    AttachUiLibrary(nullptr, W(file_));
  }
  ~Attached() { DetachUiLibrary(); }
  // A copy would run the detach a second time for a single attach.
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  // A member, not a temporary, so the path passed to the attach lives until the detach in the
  // destructor has run.
  std::u16string file_;
};

TEST(UiLibraryAttach, EmptyFolderGivesTheBuiltInsAndNoSiblings) {
  tn47test::TempDir dir;
  Attached attach(dir.path());
  EXPECT_EQ(GetUiLibraryState().hImageResources, nullptr);
  EXPECT_EQ(GetUiLibraryState().hDialogResources, nullptr);
  EXPECT_EQ(GetImageResourceModule(), nullptr);
  EXPECT_EQ(GetDialogResourceModule(), nullptr);
  EXPECT_EQ(NvxLibrary(), nullptr);
  EXPECT_EQ(DeviceLibrary().hModule, nullptr);
  ASSERT_NE(LibraryDeviceDescription(), nullptr) << "the built-in description";
  EXPECT_EQ(GetConstraintRuleCount(), 0);
  // The driver folder test expects the same name, so this value does not tell which source it came
  // from.
  EXPECT_EQ(S(CompanyName()), u"VERADO PELSTRA");
  EXPECT_EQ(S(GetUiVersionTexts().driver), u"1.2.6");
  EXPECT_EQ(S(GetUiVersionTexts().command), u"");
  EXPECT_EQ(S(GetUiVersionTexts().constraint), u"");
  EXPECT_NE(FeatureTable, nullptr);
  EXPECT_NE(GetMessageStrPool(kMessageStr)->text, nullptr);
  EXPECT_EQ(GetOutsideToolSettings().webShopSwitch, 1);
}

TEST(UiLibraryAttach, DriverFolderFillsEverythingFromTheModel) {
  Attached attach(tn47test::DriverDir());
  // Asked before the check further down compares FeatureTable with null, because reading it may be
  // what builds it.
  EXPECT_TRUE(FeatureTable.Waiting()) << "the feature table is built at its first reader";
  EXPECT_NE(GetUiLibraryState().hImageResources, nullptr);
  EXPECT_NE(GetUiLibraryState().hDialogResources, nullptr);
  EXPECT_EQ(GetImageResourceModule(), GetUiLibraryState().hImageResources);
  EXPECT_EQ(GetDialogResourceModule(), GetUiLibraryState().hDialogResources);
  EXPECT_NE(DeviceLibrary().hModule, nullptr) << "TRAXQELD bound";
  int bound = 0;
  // Counts the exports that resolved; one is enough for the check below, so unresolved entries do
  // not fail the test.
  for (int i = 0; i < kDeviceLibraryExports; ++i) bound += GetDeviceLibraryExport(i) != nullptr;
  EXPECT_GT(bound, 0) << "TRAXQELD's exports bound";
  ASSERT_NE(LibraryDeviceDescription(), nullptr);
  EXPECT_GT(GetConstraintRuleCount(), 0);
  // Equal counts tie the index to the rules that were loaded.
  EXPECT_EQ(IndexedRuleCount(), GetConstraintRuleCount());
  EXPECT_NE(FeatureTable, nullptr);
  EXPECT_EQ(S(CompanyName()), u"VERADO PELSTRA");
  const UiVersionTexts& v = GetUiVersionTexts();
  EXPECT_EQ(S(v.basic), u"1.2.6.0");
  EXPECT_EQ(S(v.uiSetup), u"1.2.6");
  EXPECT_EQ(S(v.localize), u"1.2.6 EN");
  EXPECT_EQ(S(v.driver), u"1.2.6");
  EXPECT_EQ(S(v.constraint), u"1.00.0002");
  // The pools are filled from the description.
  EXPECT_NE(S(GetPoolText(kMessageStr, 301)), u"");
}

TEST(UiLibraryAttach, DetachGivesBackWindowsGdiObjectsAndBlocks) {
  const size_t windows = automation::LiveWindows();
  const size_t gdi = PlatformGdiLiveObjectCount();
  const size_t blocks = platform::LiveAllocationCount();
  // The second round attaches again on what the first detach left, so leftovers or a count that
  // grows with each round show up.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    { Attached attach(tn47test::DriverDir()); }
    EXPECT_EQ(automation::LiveWindows(), windows);
    EXPECT_EQ(PlatformGdiLiveObjectCount(), gdi);
    EXPECT_EQ(platform::LiveAllocationCount(), blocks);
    EXPECT_EQ(GetMessageStrPool(kMessageStr)->text, nullptr);
    EXPECT_EQ(NvxLibrary(), nullptr);
    EXPECT_EQ(DeviceAccessLock(), nullptr);
    EXPECT_EQ(DeviceLibrary().hModule, nullptr);
    EXPECT_EQ(FeatureTable, nullptr);
    EXPECT_EQ(LibraryDeviceDescription(), nullptr);
  }
}

// A page that made its marks' tooltips: the detach destroys them, so only the page's own windows remain.
TEST(UiLibraryAttach, DetachDestroysTheTooltipsAPageMade) {
  HWND page = CreateWindowExW(0, WSTR("STATIC"), WSTR("page"), WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < 3; ++i)
    CreateWindowExW(0, WSTR("BUTTON"), WSTR(""), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10 + 20 * i, 10, 16, 16, page,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(NoteMarkTable[i].nMarkId)), nullptr, nullptr);
  // The baseline is taken once the page and its three buttons exist, so what is counted above it
  // belongs to the attach and the tooltips.
  const size_t windows = automation::LiveWindows();
  const size_t gdi = PlatformGdiLiveObjectCount();
  const size_t blocks = platform::LiveAllocationCount();
  {
    Attached attach(tn47test::DriverDir());
    CreateNoteTooltips(page);
    EXPECT_NE(NoteMarkTable[0].hTooltip, nullptr);
    // One tooltip for each of the three marks; at least, since the attach may hold windows of its
    // own.
    EXPECT_GE(automation::LiveWindows(), windows + 3);
  }
  EXPECT_EQ(NoteMarkTable[0].hTooltip, nullptr);
  EXPECT_EQ(automation::LiveWindows(), windows);
  EXPECT_EQ(PlatformGdiLiveObjectCount(), gdi);
  EXPECT_EQ(platform::LiveAllocationCount(), blocks);
  // Destroying the page also destroys its child buttons.
  DestroyWindow(page);
}

// The constraint file's version text: its header's version name in any case, cut to 31 units.
TEST(UiLibraryAttach, ConstraintVersionTextFollowsTheHeaderName) {
  struct Case {
    const char* name;
    const char* text;
    const char16_t* expected;
  } cases[] = {
      {"vEr_cSt", "2.01", u"2.01"},
      {"Ver_Cst", "", u""},
      {"Ver_Cs", "2.01", u""},
      {"Ver_Cstx", "2.01", u""},
      {"VER_CST", "0123456789012345678901234567890123456789", u"0123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VdfConstraintHeader h{};
    std::strncpy(h.szVersionName, c.name, sizeof(h.szVersionName));
    std::strncpy(h.szVersionText, c.text, sizeof(h.szVersionText));
    // Preset so that a header with another name is seen to clear the text: Ver_Cstx with 2.01 must
    // end empty, not at old.
    StringCchCopyW(GetUiVersionTexts().constraint, kVersionTextUnits, WSTR("old"));
    LoadConstraintVersion(&h);
    EXPECT_EQ(S(GetUiVersionTexts().constraint), std::u16string(c.expected));
  }
}

}  // namespace
