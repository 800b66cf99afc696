// The Colour Profile Management dialog and its pages, opened as the Color Setting shell opens them, the user
// played through automation: moving device profiles to the driver list and back, New, the entry checks and
// their hints, tab changes, OK writing the lists and Cancel leaving them.
#include "color_profile_pages.h"

#include <automation/pictures.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

#include "../constraints/check_fixture.h"
#include "color_profile_manage_dialog.h"
#include "device_library_binding.h"
#include "device_profiles.h"
#include "modal_dialogs.h"
#include "pages_dd_fixture.h"
#include "resident_profiles.h"

namespace step = automation::step;

namespace {

// Ids of the page's own controls; the tab control and OK belong to the frame and are reached
// through Frame().
constexpr int kFileEdit = 1543, kNameEdit = 1545, kLocationCombo = 1624, kAddSel = 1534, kAddAll = 1535, kRemove = 1536,
              kNew = 1540, kMessage = 1016;
// Location ids of the sample model's Prof_Location rows.
constexpr int32_t kHdd = 1, kMemory = 2;

struct Entry {
  const char16_t* file;
  const char16_t* name;
  int32_t location;
  // Goes into dwReserved. OnDevice replaces 0 by a default for the class, so a test names it only
  // to make a profile that doesn't suit its list.
  uint32_t space = 0;
};

class ProfilePagesTest : public checktest::CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    // Drops a device library that an earlier test may have left bound, so the page takes its
    // device lists from OnDevice.
    UnbindDeviceDependentLibrary();
    RawOnlyPrinter();
    const std::u16string dlg = platform::Utf8ToWide((tn47test::DriverDir() / "TRAXQELS.DLL").string());
    resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(dlg.c_str()));
    ASSERT_NE(resources_, nullptr);
    // The dialog templates come from this module, so it has to be set before Run opens the dialog.
    SetDialogResourceModule(resources_);
    Desc()->ColorProfile_MgrType = 1;
    Desc()->ColorProfileSource = 0;  // SNMP, and no device library: the device lists stay as the test sets them
    for (ResidentProfileList& l : Ui()->ResidentProfiles) {
      // Each class gets a zeroed block of the full size, because Stored writes into it without
      // allocating.
      l.pEntries = static_cast<ColorProfileEntry*>(LocalAlloc(LPTR, kResidentProfileBlockSize));
      l.nCount = 0;
    }
  }
  void TearDown() override {
    automation::ClearDialogScripts();
    for (ResidentProfileList* lists : {Ui()->ResidentProfiles, Ui()->DeviceProfiles})
      for (int k = 0; k < 3; ++k) {
        // Both kinds of list come from LocalAlloc and are released the same way; clearing the
        // record afterwards leaves no stale pointer in the sheet's state.
        if (lists[k].pEntries) LocalFree(lists[k].pEntries);
        lists[k] = {};
      }
    // The module is withdrawn before it is unloaded, so the dialog code never holds a handle to a
    // freed library.
    SetDialogResourceModule(nullptr);
    if (resources_) FreeLibrary(resources_);
    CheckTest::TearDown();
  }
  SheetUiState* Ui() { return GetSheetUiState(&page_); }

  static ColorProfileEntry Make(const Entry& e) {
    // The zeroed entry supplies the terminators, as only the characters are copied. Lengths count
    // 16-bit units, hence the factor of 2.
    ColorProfileEntry c{};
    std::memcpy(c.szDownloadName, e.file, std::char_traits<char16_t>::length(e.file) * 2);
    std::memcpy(c.szProfileName, e.name, std::char_traits<char16_t>::length(e.name) * 2);
    c.dwSrcType = e.location;
    c.dwReserved = e.space;
    return c;
  }
  void Stored(int cls, const std::vector<Entry>& entries) {
    ResidentProfileList& l = Ui()->ResidentProfiles[cls];
    l.nCount = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) l.pEntries[i] = Make(entries[i]);
  }
  // The device's list of a class, as the device query leaves it (the page reads no device here).
  void OnDevice(int cls, const std::vector<Entry>& entries) {
    ResidentProfileList& l = Ui()->DeviceProfiles[cls];
    // Room for one entry more than asked keeps the block real even for an empty list.
    l.pEntries = static_cast<ColorProfileEntry*>(LocalAlloc(LPTR, (entries.size() + 1) * sizeof(ColorProfileEntry)));
    l.nCount = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Entry e = entries[i];
      // Class 0, the RGB sources, defaults to 6 and the other two to 10. An entry with its own
      // value keeps it, as the press profile with 10 in class 0 does.
      if (!e.space) e.space = cls == 0 ? 6 : 10;
      l.pEntries[i] = Make(e);
    }
  }
  // Runs the dialog; the steps act on the page.
  INT_PTR Run(std::vector<std::function<void(HWND page)>> steps, int end = IDOK) {
    std::vector<automation::DialogStep> script;
    // The page doesn't exist while the script is built, so its handle is read from the sheet's
    // state when the step runs. Each step is captured by value because the script outlives the
    // loop.
    for (auto& s : steps) script.push_back(step::Do([s, this](HWND) { s(Ui()->hColorProfilePage); }));
    script.push_back(step::Click(end));
    // Must be queued before the dialog is shown, as that call returns only once the script's last
    // click has closed it. Manager kind 4 uses template 219, the other kinds 218.
    automation::ScriptDialog(Desc()->ColorProfile_MgrType == 4 ? 219 : 218, script);
    return ShowColorProfileManageDialog(nullptr, &page_);
  }
  static HWND Frame(HWND page) { return GetParent(page); }
  static HWND C(HWND page, int id) { return GetDlgItem(page, id); }
  static bool On(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  static std::vector<std::u16string> Column(HWND page, int list, int column) {
    std::vector<std::u16string> out;
    HWND lv = GetDlgItem(page, list);
    for (int i = 0; i < ListView_GetItemCount(lv); ++i) out.push_back(automation::ListViewText(lv, i, column));
    return out;
  }
  static void Type(HWND page, int id, const std::u16string& text) { automation::TypeText(C(page, id), text); }
  static void Select(HWND page, int list, int row) { automation::ClickListViewItem(C(page, list), row); }
  // The tab control sits on the frame, so the page's parent is asked for it. The result of the
  // change is dropped here; a test of a refused change calls automation::SelectTab itself.
  static void SelectTab(HWND page, int tab) { automation::SelectTab(GetDlgItem(Frame(page), kProfileTabControl), tab); }
  // The stored list of a class as the registry holds it.
  std::vector<std::u16string> Written(ProfileClass cls) {
    ColorProfileEntry* block = nullptr;
    uint32_t count = 0;
    // Reads back through the driver's own reader, which hands over a block the caller frees. With
    // no block the result is an empty list.
    ReadResidentProfiles(printer_, cls, &block, &count, nullptr);
    std::vector<std::u16string> names;
    for (uint32_t i = 0; block && i < count; ++i)
      names.push_back(reinterpret_cast<const char16_t*>(block[i].szDownloadName));
    if (block) LocalFree(block);
    return names;
  }
  std::u16string Hint(int slot) { return Pool(kHintStr, slot); }
  // The message area's text while it shows (a hidden area has no size).
  static std::u16string Area(HWND page) {
    HWND area = GetDlgItem(page, kMessage);
    RECT r{};
    return area && GetWindowRect(area, &r) && r.right > r.left ? automation::Text(area) : u"";
  }
  void Picture(HWND page, const char* name) {
    std::filesystem::create_directories(tn47test::DriverDir().parent_path() / "pictures");
    automation::SaveWindowPicture(Frame(page), tn47test::DriverDir().parent_path() / "pictures" / name);
  }

  HMODULE resources_ = nullptr;
};

TEST_F(ProfilePagesTest, AvailableListOffersTheDeviceProfilesNotInTheDriverList) {
  Stored(0, {{u"srgb.icm", u"sRGB", kHdd}});
  // Three device profiles for one stored entry: the first matches it by name, whatever the case,
  // and by location; the second differs in location; the third has a colour space of 10 where the
  // list takes 6. Only the second is left to offer.
  OnDevice(0, {{u"SRGB.ICM", u"sRGB", kHdd}, {u"srgb.icm", u"sRGB", kMemory}, {u"cmyk.icm", u"Press", kHdd, 10}});
  OnDevice(1, {{u"press.icm", u"Press", kHdd}});
  OnDevice(2, {{u"press.icm", u"Press", kHdd}});
  Run({[&](HWND p) {
        // Same name at the same location is the driver's entry already; the CMYK profile is no RGB source.
        EXPECT_EQ(Column(p, kAvailableProfileList, 0), std::vector<std::u16string>{u"srgb.icm"});
        EXPECT_EQ(Column(p, kAvailableProfileList, 2), std::vector<std::u16string>{u"Memory"});
        EXPECT_EQ(Column(p, kDriverProfileList, 2), std::vector<std::u16string>{u"Hard Disk"});
        EXPECT_NE(Area(p).find(Hint(262)), std::u16string::npos);
        EXPECT_EQ(automation::TabSelection(GetDlgItem(Frame(p), kProfileTabControl)), 0);
        Picture(p, "color_profile_page.png");
        SelectTab(p, 2);
        // Tab 2 shows class 2, whose default colour space of 10 suits the press profile that the
        // RGB list left out.
        EXPECT_EQ(Column(p, kAvailableProfileList, 0), std::vector<std::u16string>{u"press.icm"});
      }},
      IDCANCEL);
}

TEST_F(ProfilePagesTest, ButtonsFollowTheTenRowLimit) {
  std::vector<Entry> ten, seven;
  static const char16_t* names[] = {u"a.icm", u"b.icm", u"c.icm", u"d.icm", u"e.icm",
                                    u"f.icm", u"g.icm", u"h.icm", u"i.icm", u"j.icm"};
  for (int i = 0; i < 10; ++i) ten.push_back({names[i], u"", kHdd});
  seven.assign(ten.begin(), ten.begin() + 7);
  OnDevice(
      0, {{u"w.icm", u"W", kMemory}, {u"x.icm", u"X", kMemory}, {u"y.icm", u"Y", kMemory}, {u"z.icm", u"Z", kMemory}});
  Stored(0, ten);
  Run({[&](HWND p) {
        Select(p, kAvailableProfileList, 0);
        // Ten rows are stored, so even with a row selected nothing more can be added, neither by
        // New nor from the device list.
        EXPECT_FALSE(On(p, kNew));
        EXPECT_FALSE(On(p, kAddSel));
        EXPECT_FALSE(On(p, kAddAll));
      }},
      IDCANCEL);
  OnDevice(
      0, {{u"w.icm", u"W", kMemory}, {u"x.icm", u"X", kMemory}, {u"y.icm", u"Y", kMemory}, {u"z.icm", u"Z", kMemory}});
  Stored(0, seven);
  Run({[&](HWND p) {
        // Add All needs room for the whole device list at once, while a single row still fits: 7 +
        // 1 = 8.
        EXPECT_FALSE(On(p, kAddAll)) << "4 + 7 rows would pass 10";
        Select(p, kAvailableProfileList, 1);
        // Stops here if the button is disabled, since the checks below rely on the click having
        // moved a row.
        ASSERT_TRUE(On(p, kAddSel));
        automation::Click(C(p, kAddSel));
        EXPECT_EQ(Column(p, kDriverProfileList, 0).back(), u"x.icm");
        EXPECT_EQ(Column(p, kDriverProfileList, 2).back(), u"Memory") << "the row keeps its location";
        // The selection stays at index 1, where y.icm has moved up into the place of x.icm.
        EXPECT_EQ(automation::ListViewSelection(C(p, kAvailableProfileList)), std::vector<int>{1});
        EXPECT_FALSE(On(p, kAddAll)) << "3 + 8 rows would pass 10 as well";
      }},
      IDCANCEL);
}

TEST_F(ProfilePagesTest, AnEntryThatRepeatsAnotherAtItsLocationBlocksEverythingButCancel) {
  Stored(0, {{u"one.icm", u"One", kHdd}, {u"two.icm", u"Two", kMemory}});
  Run({[&](HWND p) {
        automation::Click(C(p, kNew));
        // Two entries are stored, so the new row is the third, index 2. It is selected with the
        // focus in its file name, ready for typing.
        EXPECT_EQ(automation::ListViewSelection(C(p, kDriverProfileList)), std::vector<int>{2});
        EXPECT_EQ(GetFocus(), C(p, kFileEdit));
        EXPECT_EQ(Column(p, kDriverProfileList, 2)[2], u"Hard Disk") << "the default location";
        EXPECT_FALSE(On(Frame(p), IDOK)) << "an empty name";
        EXPECT_NE(Area(p).find(Hint(202)), std::u16string::npos);
        // Differs from the stored one.icm only in case and has the same default location, so it
        // counts as a repeat.
        Type(p, kFileEdit, u"ONE.ICM");
        EXPECT_NE(Area(p).find(Hint(204)), std::u16string::npos);
        EXPECT_FALSE(On(Frame(p), IDOK));
        // While the entry is wrong the user can't leave it: tabs, list and New are all disabled,
        // which keeps a bad row from being left behind on another tab.
        EXPECT_FALSE(On(Frame(p), kProfileTabControl));
        EXPECT_FALSE(On(p, kDriverProfileList));
        EXPECT_FALSE(On(p, kNew));
        // A refused tab change keeps the tab and its list.
        EXPECT_FALSE(automation::SelectTab(GetDlgItem(Frame(p), kProfileTabControl), 1));
        EXPECT_EQ(automation::TabSelection(GetDlgItem(Frame(p), kProfileTabControl)), 0);
        EXPECT_EQ(Column(p, kDriverProfileList, 0).size(), 3u);
        // The same name at another location is another entry.
        automation::ChooseComboItem(C(p, kLocationCombo), 1);
        EXPECT_EQ(Column(p, kDriverProfileList, 2)[2], u"Memory");
        // One changed field clears the error: name and location are compared together, and ONE.ICM
        // in memory no longer meets one.icm on the hard disk.
        EXPECT_TRUE(On(Frame(p), IDOK));
        EXPECT_EQ(Area(p).find(Hint(204)), std::u16string::npos);
        Picture(p, "color_profile_page_new.png");
      }},
      IDOK);
  // The new entry is written last and in the spelling that was typed; case is ignored for
  // comparing only.
  EXPECT_EQ(Written(kRgbSourceProfiles), (std::vector<std::u16string>{u"one.icm", u"two.icm", u"ONE.ICM"}));
  // OK also brings the edited list back into the sheet's state, with the location's id and not its
  // row in the combo box, which was 1.
  EXPECT_EQ(Ui()->ResidentProfiles[0].pEntries[2].dwSrcType, kMemory);
}

TEST_F(ProfilePagesTest, ShortNamesOnlyWhenTheModelAsksForThem) {
  // With this setting a file name of three letters before the dot passes and one of nine is
  // refused with its own hint.
  Desc()->ColorProfile_FileName = 2;
  Run({[&](HWND p) {
        automation::Click(C(p, kNew));
        Type(p, kFileEdit, u"ABC.ICM");
        EXPECT_TRUE(On(Frame(p), IDOK));
        Type(p, kFileEdit, u"ABCDEFGHI.ICM");
        EXPECT_FALSE(On(Frame(p), IDOK));
        EXPECT_NE(Area(p).find(Hint(203)), std::u16string::npos);
      }},
      IDCANCEL);
}

TEST_F(ProfilePagesTest, RemovedDeviceEntriesGoBackAndDeviceEntriesKeepNameAndLocation) {
  Stored(0, {{u"dev.icm", u"Device", kMemory}, {u"mine.icm", u"Mine", kHdd}});
  OnDevice(0, {{u"dev.icm", u"Device", kMemory}});
  // The answers are queued before the dialog opens, one for each of the two removals below,
  // because each confirmation box appears in the middle of a click.
  automation::QueueMessageBoxAnswer(IDYES);
  automation::QueueMessageBoxAnswer(IDYES);
  Run({[&](HWND p) {
        // The only device profile is already in the driver's list, so nothing is on offer until it
        // is removed.
        EXPECT_TRUE(Column(p, kAvailableProfileList, 0).empty());
        Select(p, kDriverProfileList, 0);
        EXPECT_FALSE(On(p, kFileEdit)) << "a device entry keeps its file name";
        EXPECT_FALSE(On(p, kLocationCombo));
        EXPECT_TRUE(On(p, kNameEdit));
        Type(p, kNameEdit, u"Renamed");
        // Typing reaches the row at once, with no button to confirm it.
        EXPECT_EQ(Column(p, kDriverProfileList, 1)[0], u"Renamed");
        automation::Click(C(p, kRemove));
        EXPECT_EQ(Column(p, kAvailableProfileList, 0), std::vector<std::u16string>{u"dev.icm"});
        EXPECT_EQ(Column(p, kAvailableProfileList, 2), std::vector<std::u16string>{u"Memory"});
        // The remaining entry has moved up to row 0 and takes the selection, so a further removal
        // needs no new choice of row.
        EXPECT_EQ(automation::ListViewSelection(C(p, kDriverProfileList)), std::vector<int>{0});
        Select(p, kDriverProfileList, 0);
        EXPECT_TRUE(On(p, kFileEdit)) << "a user entry";
        automation::Click(C(p, kRemove));
        EXPECT_TRUE(Column(p, kDriverProfileList, 0).empty());
        EXPECT_TRUE(Column(p, kAvailableProfileList, 0) == std::vector<std::u16string>{u"dev.icm"})
            << "a user entry is dropped";
        // With no row left to edit, the focus passes to OK.
        EXPECT_EQ(GetFocus(), GetDlgItem(Frame(p), IDOK));
      }},
      IDOK);
  EXPECT_TRUE(Written(kRgbSourceProfiles).empty());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, Pool(kMessageStr, 5));
  EXPECT_NE(boxes[0].text.find(u"dev.icm"), std::u16string::npos);
  // The box shows the name as edited, not the stored one, so it is built from the row as it now
  // stands.
  EXPECT_NE(boxes[0].text.find(u"Renamed"), std::u16string::npos);
}

TEST_F(ProfilePagesTest, ANoKeepsTheEntry) {
  Stored(0, {{u"mine.icm", u"Mine", kHdd}});
  automation::QueueMessageBoxAnswer(IDNO);
  // The answer No must leave the row in place; the dialog is then cancelled, so only the list on
  // screen is examined.
  Run({[&](HWND p) {
        Select(p, kDriverProfileList, 0);
        automation::Click(C(p, kRemove));
        EXPECT_EQ(Column(p, kDriverProfileList, 0), std::vector<std::u16string>{u"mine.icm"});
      }},
      IDCANCEL);
}

TEST_F(ProfilePagesTest, EditsSurviveTabChangesAndOkWritesEveryList) {
  Stored(0, {{u"rgb.icm", u"RGB", kHdd}});
  Stored(2, {{u"dest.icm", u"Dest", kHdd}});
  Run({[&](HWND p) {
        SelectTab(p, 1);
        automation::Click(C(p, kNew));
        Type(p, kFileEdit, u"sim.icm");
        Type(p, kNameEdit, u"Simulated");
        // Leaving the tab has to put the typed values into the working list of its class, since
        // both tabs share the same controls and the list is filled anew for each.
        SelectTab(p, 0);
        EXPECT_EQ(Column(p, kDriverProfileList, 0), std::vector<std::u16string>{u"rgb.icm"});
        SelectTab(p, 1);
        EXPECT_EQ(Column(p, kDriverProfileList, 0), std::vector<std::u16string>{u"sim.icm"});
        EXPECT_EQ(Column(p, kDriverProfileList, 1), std::vector<std::u16string>{u"Simulated"});
      }},
      IDOK);
  EXPECT_EQ(Written(kRgbSourceProfiles), std::vector<std::u16string>{u"rgb.icm"});
  EXPECT_EQ(Written(kSimulationProfiles), std::vector<std::u16string>{u"sim.icm"});
  // The destination tab was never opened, yet OK writes its list too.
  EXPECT_EQ(Written(kDestinationProfiles), std::vector<std::u16string>{u"dest.icm"});
  EXPECT_EQ(Ui()->WorkingProfiles[1].pEntries, nullptr) << "the working lists go with the page";
}

TEST_F(ProfilePagesTest, CancelLeavesTheStoredListsAndTheRegistry) {
  Stored(1, {{u"sim.icm", u"Sim", kHdd}});
  // Puts an entry in the registry first, so that the check after Cancel can tell an untouched list
  // from one that was overwritten.
  WriteResidentProfiles(printer_, kSimulationProfiles, Ui()->ResidentProfiles[1].pEntries, 1);
  Run({[&](HWND p) {
        SelectTab(p, 1);
        automation::Click(C(p, kNew));
        Type(p, kFileEdit, u"other.icm");
      }},
      IDCANCEL);
  EXPECT_EQ(Written(kSimulationProfiles), std::vector<std::u16string>{u"sim.icm"});
  // The new row existed only in the working list, so the sheet's own count is still 1.
  EXPECT_EQ(Ui()->ResidentProfiles[1].nCount, 1u);
  EXPECT_TRUE(Written(kRgbSourceProfiles).empty()) << "nothing written";
}

TEST_F(ProfilePagesTest, TabsOfTheManagerKinds) {
  struct Case {
    int32_t kind;
    std::vector<std::u16string> tabs;
  } cases[] = {{1, {u"RGB Color", u"Simulation", u"Destination"}},
               {2, {u"RGB Color", u"Simulation"}},
               {3, {u"RGB Color", u"Destination"}},
               {4, {u"RGB Color", u"Simulation"}},
               {5, {u"RGB Color", u"Simulation", u"Destination"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Desc()->ColorProfile_MgrType = c.kind;
    Run({[&](HWND p) {
          HWND tab = GetDlgItem(Frame(p), kProfileTabControl);
          std::vector<std::u16string> tabs;
          // The captions are read from the live control, which shows both the order and the number
          // of tabs for each kind.
          for (int i = 0; i < TabCtrl_GetItemCount(tab); ++i) {
            WCHAR text[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            TabCtrl_GetItem(tab, i, &item);
            tabs.push_back(reinterpret_cast<const char16_t*>(text));
          }
          EXPECT_EQ(tabs, c.tabs);
          EXPECT_EQ(C(p, kAvailableProfileList) != nullptr, c.kind != 4)
              << "the driver profile page has no device list";
          if (c.kind == 4) Picture(p, "driver_profile_page.png");
        }},
        IDCANCEL);
  }
  // A tab's position is not its class: kind 3 has no simulation tab, so its tab 1 is class 2, the
  // destination. Kind 2 has only two tabs, and asking for a third gives -1.
  EXPECT_EQ(ProfileClassOfTab(3, 1), 2);
  EXPECT_EQ(ProfileClassOfTab(2, 2), -1);
  EXPECT_EQ(ProfileClassOfTab(1, 2), 2);
}

// The hook's calls as the fixture device library reports them: hook id, window, message.
std::vector<std::tuple<int32_t, HWND, UINT>> g_hookCalls;
// The library takes a plain function pointer with no context of its own, so the calls are gathered
// in a global vector.
void RecordHookCall(int32_t hookId, HWND window, UINT message) { g_hookCalls.emplace_back(hookId, window, message); }

// The frame offers its messages to the device library's hook as dialog 218 whatever its template (219 for
// manager kind 4); each page offers its own with its page id.
TEST_F(ProfilePagesTest, TheDeviceLibrarysHookSeesTheFrameAs218) {
  const std::u16string ui = platform::Utf8ToWide(std::string(PAGES_FIXTURE_DRIVER_DIR) + "/TRAXQELU.DLL");
  // SetUp has unbound the device library; this test binds the fixture's own, which exports its
  // state for the test to reach.
  BindDeviceDependentLibraryFile(reinterpret_cast<LPCWSTR>(ui.c_str()));
  ASSERT_NE(DeviceLibrary().hModule, nullptr);
  auto stateOf = reinterpret_cast<PagesDdFixtureStateFn>(
      reinterpret_cast<void*>(GetProcAddress(DeviceLibrary().hModule, "PagesDdFixtureStateOf")));
  ASSERT_NE(stateOf, nullptr);
  PagesDdFixtureState* dd = stateOf();
  *dd = PagesDdFixtureState{};
  // Set only after the state has been reset, as the reset would clear it again.
  dd->onHook = RecordHookCall;
  struct Case {
    int32_t kind;
    int frameTemplate;
    int32_t pageHook;
  } cases[] = {{1, 218, 126}, {4, 219, 2524}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Desc()->ColorProfile_MgrType = c.kind;
    // Starts afresh for each kind, so that the ids of one dialog don't mix with those of the next.
    g_hookCalls.clear();
    HWND frame = nullptr, page = nullptr;
    // The handles are kept only to sort the recorded calls once the dialog has closed; by then the
    // windows are gone.
    Run({[&](HWND p) { page = p, frame = Frame(p); }}, IDCANCEL);
    ASSERT_NE(frame, nullptr);
    std::set<int32_t> frameIds, pageIds;
    bool frameStarted = false;
    for (const auto& [id, window, message] : g_hookCalls) {
      // Calls are told apart by window, since frame and page both report to the same hook.
      // WM_INITDIALOG among the frame's calls shows that the hook is served from the start.
      if (window == frame) frameIds.insert(id), frameStarted |= message == WM_INITDIALOG;
      if (window == page) pageIds.insert(id);
    }
    EXPECT_EQ(frameIds, std::set<int32_t>{218});
    EXPECT_TRUE(frameStarted);
    EXPECT_EQ(pageIds, std::set<int32_t>{c.pageHook});
  }
  // The callback is taken out before the library goes, and unbinding leaves the next test without
  // a device library.
  dd->onHook = nullptr;
  UnbindDeviceDependentLibrary();
}

// A sheet that may not change settings keeps every control of the page's read-only list disabled, after a row
// is selected and after a tab change too; Cancel still closes the dialog.
TEST_F(ProfilePagesTest, AReadOnlySheetKeepsTheReadOnlyListDisabled) {
  // The flag is set before the dialog opens, as the page is already expected to be read-only in
  // the first step.
  Doc()->pOemUIPSParam->dwFlags |= DM_NOPERMISSION;
  Stored(0, {{u"a.icm", u"A", kHdd}});
  Stored(1, {{u"b.icm", u"B", kHdd}});
  OnDevice(0, {{u"c.icm", u"C", kMemory}});
  struct Case {
    int32_t kind;
    // Kind 4 has no device list, so its ids leave out 1532 to 1535, which include the two Add
    // buttons.
    std::vector<int> readOnly;
  } cases[] = {{1, {1532, 1533, 1534, 1535, 1536, 1537, 1538, 1540, 1541, 1542, 1543, 1544, 1545, 1621, 1624}},
               {4, {1536, 1537, 1538, 1540, 1541, 1542, 1543, 1544, 1545, 1621, 1624}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Desc()->ColorProfile_MgrType = c.kind;
    auto expectDisabled = [&](HWND p, const char* when) {
      for (int id : c.readOnly)
        if (C(p, id)) {
          EXPECT_FALSE(On(p, id)) << id << " " << when;
        }
    };
    EXPECT_EQ(Run({[&](HWND p) { expectDisabled(p, "at the start"); },
                   [&](HWND p) {
                     // Selecting a row normally enables controls to suit the entry, and a tab
                     // change fills the page again, so either could undo the lock; both are
                     // therefore followed by the same check.
                     Select(p, kDriverProfileList, 0);
                     expectDisabled(p, "after a selection");
                   },
                   [&](HWND p) {
                     SelectTab(p, 1);
                     expectDisabled(p, "after a tab change");
                     // Changing tabs is still allowed on a read-only sheet: the user may look at
                     // each list without altering it.
                     EXPECT_EQ(automation::TabSelection(GetDlgItem(Frame(p), kProfileTabControl)), 1);
                   }},
                  IDCANCEL),
              IDCANCEL);
  }
}

}  // namespace
