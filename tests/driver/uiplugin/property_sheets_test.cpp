// The document and printer property sheets of the UI plug-in over the host's common property-sheet function,
// with the stand-in user-interface library and the real dialog templates beside the test program: the pages
// handed over and their order, the My Tab decision, the start page, the other reasons, the device query and
// the device web-API password.
#include "property_sheets.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/modal_hooks.h>
#include <platform/store_control.h>

#include <cstring>
#include <memory>

#include "com_prop_sheet.h"
#include "key_material.h"
#include "oem_ui_plugin.h"
#include "oemdev_builder.h"
#include "printer_events.h"
#include "printer_fixture.h"
#include "ui_encryption.h"
#include "ui_library_binding.h"
#include "uilib_stand_in.h"
#include "uiplugin_fixture.h"
#include "uiplugin_module.h"

namespace {

using uiptest::Edits;
using uiptest::InstalledPlugin;
using Pages = std::vector<WORD>;

// Dialog template numbers in the order of the sheet. My Tab, 800, goes before all others or stands
// alone. The order is part of what the tests compare, so a new page has to be added at its exact
// place.
const Pages kDocumentPages{100, 101, 112, 190, 105, 187};
const Pages kWithMyTab{800, 100, 101, 112, 190, 105, 187};
const Pages kMyTabOnly{800};

// The key under which every title is answered: the stand-in gives back the key itself.
int AnswerKeyAsTitle(HMODULE, const char*, const char* key, WCHAR* out, int cch) {
  int i = 0;
  // Stops one short of the buffer to leave room for the terminator: with 48 units at most 47
  // characters are copied.
  for (; key[i] && i < cch - 1; ++i) out[i] = static_cast<WCHAR>(key[i]);
  out[i] = 0;
  return 1;
}

// What the sheet showed: each page's template, title and the page record its procedure got at
// WM_INITDIALOG (flags, icon, lParam), in sheet order, and the page shown first.
struct Shown {
  Pages templates;
  std::vector<std::u16string> titles;
  // Stays -1 when the script never ran, which no valid page index can equal.
  int start = -1;
};

class SheetTest : public tn47test::OfficePrinterTest {
 protected:
  void SetUp() override {
    OfficePrinterTest::SetUp();
    uilib_stand_in::Reset();
    uilib_stand_in::Script().SetDispStringSingle = AnswerKeyAsTitle;
    automation::ResetDialogAutomation();
    UiModule().hDlgResource = LoadPluginSibling(WSTR("TRAXQELS.DLL"));
    ASSERT_NE(UiModule().hDlgResource, nullptr);
  }
  // Releases the module loaded in SetUp and clears what tests switch for the whole process: bound
  // library exports, modules or exports marked missing, the thread's user and the queued dialog
  // script. Without this, one test's missing library would be missing for the next.
  void TearDown() override {
    FreeLibrary(UiModule().hDlgResource);
    UiModule().hDlgResource = nullptr;
    BindUiLibraryExports(nullptr);
    PlatformClearModuleSwitches();
    PlatformStoreSetThreadUser(nullptr);
    automation::ResetDialogAutomation();
    uilib_stand_in::Reset();
    OfficePrinterTest::TearDown();
  }

  // Starts from the defaults and changes just these four fields, so a difference between two cases
  // comes from the values passed in.
  void StoreDevOption(uint8_t mode, uint8_t share, uint8_t edit, int16_t autoAcquisition = 0) {
    DevOption dev = DefaultDevOption();
    dev.MT_MngOpen = mode;
    dev.MT_MngShare = share;
    dev.MT_MngEdit = edit;
    dev.AutoAcquisition = autoAcquisition;
    ASSERT_TRUE(WriteDevOptionData(printer_, WSTR("DevOption"), &dev));
  }

  // Shows the pages in a sheet, visits each one, and cancels.
  static Shown Show(const tn47host::ComPropSheet& host) {
    Shown shown;
    std::vector<HPROPSHEETPAGE> pages = host.Pages();
    // PropertySheetW is modal and returns only when the sheet closes, so the visit has to be
    // queued before it. The step runs inside that call, while the locals it captures by reference
    // are still alive.
    automation::ScriptPropertySheet({automation::step::Do([&](HWND sheet) {
      // Read before the loop, because selecting pages changes the current index.
      shown.start = platform::modal::SheetCurrentIndex(sheet);
      for (int i = 0; i < platform::modal::SheetPageCount(sheet); ++i) {
        // A property sheet creates a page's window when the page is first shown. Each page is
        // therefore selected before its window is asked for its template; this also sends
        // WM_INITDIALOG to the page procedures that record it.
        automation::SelectSheetPage(sheet, i);
        shown.templates.push_back(platform::modal::DialogTemplateId(platform::modal::SheetPageWindow(sheet, i)));
        shown.titles.push_back(platform::modal::SheetPageTitle(sheet, i));
      }
    })});
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof(psh);
    psh.nPages = static_cast<UINT>(pages.size());
    psh.nStartPage = static_cast<UINT>(host.StartIndex());
    psh.phpage = pages.data();
    // PropertySheetW takes over the page handles and destroys them when the sheet closes, so the
    // hand-over is announced before the call.
    const_cast<tn47host::ComPropSheet&>(host).PagesHandedOver();
    PropertySheetW(&psh);
    return shown;
  }
};

// A document sheet as the host drives it, over a DEVMODE of the host's layout.
struct DocSheet {
  // Links the blocks the way a host does: info points to param, and param to the name and to both
  // parts of the DEVMODE. These pointers lead into the object itself, so a DocSheet has to stay
  // where it was built.
  explicit DocSheet(HANDLE printer, DWORD flags = 0) : ctx(std::make_unique<DocSheetContext>()) {
    InitDocSheetContext(ctx.get());
    // The private part gets valid contents first, so the sheet starts from a usable document and
    // not from an unset block.
    OEMDEV valid = uiptest::ValidPart();
    std::memcpy(dm.oem(), &valid, sizeof(valid));
    param.cbSize = sizeof(param);
    param.hPrinter = printer;
    param.pPrinterName = name;
    param.hOEMHeap = GetProcessHeap();
    param.pPublicDM = dm.dm();
    param.pOEMDM = dm.oem();
    param.dwFlags = flags;
    info.cbSize = sizeof(info);
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.hComPropSheet = host.handle();
    info.pfnComPropSheet = &tn47host::ComPropSheet::Function;
    info.lParamInit = reinterpret_cast<LPARAM>(&param);
    header.cbSize = sizeof(header);
    // DM_NOPERMISSION is set here on purpose, in the request header. It is separate from the flag
    // of the same name passed in dwFlags: the first is to be cleared by INIT, the second decides
    // whether the start page is moved.
    header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_NOPERMISSION;
  }
  // Sends DESTROY when the test has not, so a failed ASSERT does not leave the sheet's libraries
  // and objects held. Tests that send DESTROY without going through Run have to set the flag
  // themselves, or it would be sent twice.
  ~DocSheet() {
    if (!destroyed) Run(PROPSHEETUI_REASON_DESTROY);
  }
  HRESULT Run(WORD reason, LPARAM lParam = 0) {
    info.Reason = reason;
    // INIT always gets a request header, by default the one in this object. The other reasons pass
    // their argument on as it is.
    if (reason == PROPSHEETUI_REASON_INIT && !lParam) lParam = reinterpret_cast<LPARAM>(&header);
    if (reason == PROPSHEETUI_REASON_DESTROY) destroyed = true;
    // The same request reaches either the free function with this object's context or a plug-in
    // object, which uses its own context. In the second case ctx stays at its initial state.
    return object ? object->DocumentPropertySheets(&info, lParam) : DocumentPropertySheets(ctx.get(), &info, lParam);
  }
  // The functions the plug-in called, in order.
  std::vector<UINT> Functions() const {
    std::vector<UINT> out;
    for (const auto& c : host.calls()) out.push_back(c.function);
    return out;
  }
  WCHAR name[12] = u"TN47 Office";
  tn47host::ComPropSheet host;
  std::unique_ptr<DocSheetContext> ctx;
  uiptest::HostDevmode dm;
  OEMUIPSPARAM param{};
  PROPSHEETUI_INFO info{};
  DOCUMENTPROPERTYHEADER header{};
  bool destroyed = false;
  // Not owned. The plug-in object must outlive this one, since the destructor may still send
  // DESTROY through it; declaring it first in the same scope is enough.
  IPrintOemUI2* object = nullptr;  // when set, the requests go through this plug-in object and its own context
};

// A plug-in object made by the class factory, released at the end of the scope.
struct PluginObject {
  // The factory can go at once because the new object holds its own reference. When a step fails,
  // object stays null, so the tests check it before use.
  PluginObject() {
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(UiPluginGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&object));
      factory->Release();
    }
  }
  ~PluginObject() {
    if (object) object->Release();
  }
  // A copy would release the same single reference a second time.
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;
  // The cast down relies on the object coming from this module's factory, whose class is
  // OemUiPlugin.
  DocSheetContext& Context() const { return static_cast<OemUiPlugin*>(object)->DocContext(); }
  IPrintOemUI2* object = nullptr;
};

// Whether every byte of [from, to) is zero.
bool AllZero(const void* from, const void* to) {
  // The end is exclusive, so passing the address one past a member includes that whole member. An
  // empty range counts as zero.
  for (auto* p = static_cast<const uint8_t*>(from); p != static_cast<const uint8_t*>(to); ++p)
    if (*p) return false;
  return true;
}

TEST_F(SheetTest, DocumentSheetPagesFollowTheMyTabDecision) {
  // The order matters: the values 0, 1 and 2 are compared directly with the access level the
  // plug-in stores.
  enum Access { kAdministrator, kUser, kConnection };
  struct Case {
    const char* what;
    Edits edits;
    Access access;
    uint8_t mode, share, edit;
    Pages pages;
  };
  // Each edit pairs a text of the model's settings with its replacement, so a case changes one
  // switch and leaves the rest of the sample model as it is.
  const Edits management_off{{"MyTab_Management = Enable", "MyTab_Management = Disable"}};
  const Edits user_only{{"MyTab_Open_User = on", "MyTab_Open_User = only"}};
  const Edits client_on{{"MyTab_Open_Client = only", "MyTab_Open_Client = on"}};
  // Where the printer's stored mode decides, 0 hides My Tab, 1 puts it first and 2 leaves it alone
  // on the sheet. With management off and nothing shared, the file's own switch decides: the third
  // case stores mode 0 and still shows the tab. Sharing lets the printer mode win again, as in the
  // sixth case. An "only" in the file stands even when the stored mode is 0.
  const Case cases[] = {
      {"administrator, managed, printer mode 0: hidden", {}, kAdministrator, 0, 0, 0, kDocumentPages},
      {"administrator, managed, printer mode 1: first", {}, kAdministrator, 1, 0, 0, kWithMyTab},
      {"administrator, not managed: the file's on", management_off, kAdministrator, 0, 0, 0, kWithMyTab},
      {"user, MyTab_Open_User only", user_only, kUser, 0, 0, 0, kMyTabOnly},
      {"user, managed: the user switch's on takes the printer mode 2", {}, kUser, 2, 0, 0, kMyTabOnly},
      {"user, shared printer mode 0 hides the file's on", management_off, kUser, 0, 1, 1, kDocumentPages},
      {"connection, MyTab_Open_Client only is not replaced", {}, kConnection, 0, 0, 0, kMyTabOnly},
      {"connection, managed: the client switch's on takes the printer mode 0", client_on, kConnection, 0, 0, 0,
       kDocumentPages},
      {"connection, shared: the printer mode 1 for users and connections", {}, kConnection, 1, 1, 0, kWithMyTab},
  };
  ASSERT_TRUE(PlatformStoreAddUser(WSTR("bob"), nullptr, FALSE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstalledPlugin plugin(c.edits);
    ASSERT_TRUE(plugin.loaded);
    StoreDevOption(c.mode, c.share, c.edit);
    if (c.access == kConnection) {
      // A printer without its key among the local printers is a connection (the cases come last).
      const LSTATUS deleted =
          RegDeleteTreeW(HKEY_LOCAL_MACHINE, WSTR("System\\CurrentControlSet\\Control\\Print\\Printers\\TN47 Office"));
      // The key stays deleted for the later connection cases, so from the second one on it is
      // expected not to be found.
      ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND);
    }
    // The access level is worked out during INIT, so the user is switched just for that request.
    // The sheet is then shown under the normal identity.
    PlatformStoreSetThreadUser(c.access == kUser ? WSTR("bob") : nullptr);
    DocSheet sheet(printer_);
    ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
    PlatformStoreSetThreadUser(nullptr);
    EXPECT_EQ(UiDesc()->MyTabAccessLevel, static_cast<uint8_t>(c.access));

    // One group inserted as the first child, every page filed under it, then the group made the start page.
    const auto& calls = sheet.host.calls();
    // Two calls besides the pages: one that inserts the group and one that sets the start page.
    // Six pages thus make 8 calls, seven make 9, and My Tab alone makes 3.
    ASSERT_EQ(calls.size(), c.pages.size() + 2);
    EXPECT_EQ(calls.front().function, static_cast<UINT>(CPSFUNC_INSERT_PSUIPAGEW));
    EXPECT_EQ(calls.front().insertSize, 32);
    EXPECT_EQ(calls.front().insertType, PSUIPAGEINSERT_GROUP_PARENT);
    EXPECT_EQ(calls.front().insertMode, INSPSUIPAGE_MODE_FIRST_CHILD);
    // The host's answer to the insertion is the group's handle. Each page has to name it as its
    // target, otherwise it would be filed beside the group and not in it.
    const auto group = reinterpret_cast<HANDLE>(calls.front().answer);
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
      EXPECT_EQ(calls[i].function, static_cast<UINT>(CPSFUNC_ADD_HPROPSHEETPAGE));
      EXPECT_EQ(calls[i].target, group);
    }
    EXPECT_EQ(calls.back().function, static_cast<UINT>(CPSFUNC_SET_HSTARTPAGE));
    EXPECT_EQ(calls.back().target, sheet.host.handle());
    EXPECT_EQ(reinterpret_cast<HANDLE>(calls.back().lParam1), group);
    // The pages were filed under the group, but the host's block must still hold the host's own
    // handle when INIT returns.
    EXPECT_EQ(sheet.info.hComPropSheet, sheet.host.handle());

    const Shown shown = Show(sheet.host);
    EXPECT_EQ(shown.templates, c.pages);
    EXPECT_EQ(shown.start, 0);
    sheet.Run(PROPSHEETUI_REASON_DESTROY);
  }
}

TEST_F(SheetTest, DocumentPagesCarryTheirTitlesProceduresAndTheMyTabIcon) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(1, 0, 1);
  // Each procedure reports the page record it got at WM_INITDIALOG.
  std::vector<PROPSHEETPAGEW> records;
  // The record is copied, because the pointer that comes with WM_INITDIALOG is only good while the
  // message is handled.
  auto note = [&](HWND, UINT m, WPARAM, LPARAM lp) -> INT_PTR {
    if (m == WM_INITDIALOG) records.push_back(*reinterpret_cast<PROPSHEETPAGEW*>(lp));
    return 0;
  };
  auto& s = uilib_stand_in::Script();
  s.Prc_DocMyTabProc = s.Prc_DocPaper2Proc = s.Prc_DocCoverPageProc = s.Prc_DocWOProc = s.Prc_DocQualityProc =
      s.Prc_DocOtherProc = note;
  // The Basics procedure is missing: its page is still handed over, without a procedure.
  PlatformSetExportMissing(WSTR("TRAXQELU.DLL"), "Prc_DocPaper1Proc");
  DocSheet sheet(printer_);
  ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
  EXPECT_NE(sheet.info.Result, 0u);  // the host's answer for the last page
  const Shown shown = Show(sheet.host);
  EXPECT_EQ(shown.templates, kWithMyTab);
  EXPECT_EQ(shown.titles, (std::vector<std::u16string>{u"Prop_MyTab1", u"Prop_Basic", u"Prop_Layout", u"Prop_CoverPage",
                                                       u"Prop_WatermarksForms", u"Prop_Quality", u"Prop_Other"}));
  // Seven pages are shown but six records arrive, because Basics has no procedure to report one.
  // The records are therefore one place behind the pages after My Tab: records[1] belongs to
  // Layout.
  ASSERT_EQ(records.size(), 6u);  // every page but Basics
  EXPECT_EQ(uilib_stand_in::CountOf("Prc_DocPaper1Proc"), 0);
  // LoadIconW returns a shared handle for the same resource of the same module, so the handles can
  // be compared directly. It is also not to be destroyed here.
  HICON icon = LoadIconW(UiModule().hDlgResource, MAKEINTRESOURCEW(920));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(records[0].dwFlags, static_cast<DWORD>(PSP_HASHELP | PSP_USETITLE | PSP_USEHICON));
  EXPECT_EQ(records[0].hIcon, icon);
  for (const PROPSHEETPAGEW& r : records) {
    EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(sheet.ctx.get()));
    EXPECT_TRUE(r.dwFlags & PSP_HASHELP);
  }
  // Layout has a title and help but no icon flag, so the icon stays special to My Tab.
  EXPECT_EQ(records[1].dwFlags, static_cast<DWORD>(PSP_HASHELP | PSP_USETITLE));
  // Titles are asked with the whole buffer's size.
  for (const auto& c : uilib_stand_in::Calls()) {
    if (c.name == "SetDispStringSingle") {
      // The call log keeps arguments as text, hence the string. The size counts characters, and
      // the title function relies on it to stay inside the buffer.
      EXPECT_EQ(c.args[4], "48");
    }
  }
  // The context the pages see is a hosted document context over the host's blocks.
  EXPECT_EQ(sheet.ctx->bHosted, 1);
  EXPECT_EQ(sheet.ctx->nKind, kSheetKindDocument);
  EXPECT_EQ(sheet.ctx->pOemUIPSParam, &sheet.param);
  EXPECT_EQ(sheet.ctx->hSheet, sheet.host.handle());
}

// A plug-in object's document context is set up by its first reader, whichever that is: the sheet's pages get a
// hosted document context over the host's blocks whose other fields start at zero, and a context read before any
// request holds only the defaults.
TEST_F(SheetTest, APluginObjectsContextIsSetUpForItsFirstReader) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(1, 0, 1);
  std::vector<LPARAM> pageContexts;
  auto note = [&](HWND, UINT m, WPARAM, LPARAM lp) -> INT_PTR {
    if (m == WM_INITDIALOG) pageContexts.push_back(reinterpret_cast<PROPSHEETPAGEW*>(lp)->lParam);
    return 0;
  };
  auto& s = uilib_stand_in::Script();
  s.Prc_DocMyTabProc = s.Prc_DocPaper1Proc = s.Prc_DocPaper2Proc = s.Prc_DocCoverPageProc = s.Prc_DocWOProc =
      s.Prc_DocQualityProc = s.Prc_DocOtherProc = note;
  {
    // Declared before the sheet, so it is destroyed after it and the sheet can still send its
    // DESTROY through a live object.
    PluginObject object;
    ASSERT_NE(object.object, nullptr);
    DocSheet sheet(printer_);
    sheet.object = object.object;
    ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
    EXPECT_EQ(Show(sheet.host).templates, kWithMyTab);
    ASSERT_EQ(pageContexts.size(), kWithMyTab.size());
    const DocSheetContext& ctx = object.Context();
    // The pages have to get the object's own context and not the one the DocSheet carries, or they
    // would work on a block the plug-in never filled.
    for (LPARAM p : pageContexts) EXPECT_EQ(p, reinterpret_cast<LPARAM>(&ctx));
    EXPECT_EQ(ctx.bHosted, 1);
    EXPECT_EQ(ctx.nKind, kSheetKindDocument);
    EXPECT_EQ(ctx.pOemUIPSParam, &sheet.param);
    EXPECT_EQ(ctx.hSheet, sheet.host.handle());
    EXPECT_EQ(ctx.nModeFlag, 0);
    EXPECT_EQ(ctx.bChanged, 0);
    EXPECT_EQ(ctx.bSubDialogOpen, 0);
    // Covers everything laid out from SheetDefaults to the end of Backup in one sweep. The check
    // depends on the order of the members, so a field moved into that stretch must also start at
    // zero.
    EXPECT_TRUE(AllZero(&ctx.SheetDefaults, &ctx.Backup + 1));
    EXPECT_TRUE(AllZero(&ctx.Snapshot, &ctx.Snapshot + 1));
    EXPECT_EQ(sheet.Run(PROPSHEETUI_REASON_DESTROY), S_OK);
  }
  PluginObject fresh;
  ASSERT_NE(fresh.object, nullptr);
  // No request has been sent to this object, so this read alone has to set up the context.
  const DocSheetContext& ctx = fresh.Context();
  DocSheetContext expected;
  InitDocSheetContext(&expected);
  // A comparison of all bytes: a field that is set in one of the two contexts and not in the other
  // shows up without being listed here.
  EXPECT_EQ(std::memcmp(&ctx, &expected, sizeof expected), 0);
}

TEST_F(SheetTest, DocumentSheetWithoutPermissionKeepsTheStartPageAndTheHostsHandle) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(0, 0, 0);
  DocSheet sheet(printer_, DM_NOPERMISSION);
  // INIT still succeeds without permission: the user may look at the pages even if the changes
  // cannot be kept.
  ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
  // The request's own permission flag is cleared; the pages come without moving the start page.
  EXPECT_EQ(sheet.header.fMode & DM_NOPERMISSION, 0u);
  EXPECT_EQ(sheet.header.fMode & (DM_IN_BUFFER | DM_OUT_BUFFER), static_cast<DWORD>(DM_IN_BUFFER | DM_OUT_BUFFER));
  // One insertion and six pages, seven calls in all. The call that sets the start page, last in
  // the permitted case, must be absent.
  std::vector<UINT> expected{CPSFUNC_INSERT_PSUIPAGEW};
  expected.insert(expected.end(), kDocumentPages.size(), CPSFUNC_ADD_HPROPSHEETPAGE);
  EXPECT_EQ(sheet.Functions(), expected);
  EXPECT_EQ(sheet.info.hComPropSheet, sheet.host.handle());
}

TEST_F(SheetTest, OtherReasonsAnswerAndDestroyReleasesTheSheet) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(0, 0, 0);
  DocSheet sheet(printer_);
  // A block of another version is refused before anything happens.
  sheet.info.Version = 0x0FF;
  SetLastError(0);
  EXPECT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // The single page function checks the version itself, so calling it without going through INIT
  // is refused as well.
  EXPECT_EQ(AddBasicsPage(&sheet.info, 0, sheet.ctx.get()), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(sheet.host.calls().empty());
  // Put back before the real INIT, which would otherwise fail like the two calls above.
  sheet.info.Version = PROPSHEETUI_INFO_VERSION;

  ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
  ASSERT_NE(sheet.ctx->uiState.pNVXCom, nullptr);
  EXPECT_EQ(uilib_stand_in::CountOf("NVXCom_Create"), 1);

  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof(header);
  EXPECT_EQ(sheet.Run(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)), S_OK);
  ASSERT_NE(header.pTitle, nullptr);
  EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
  EXPECT_EQ(sheet.info.Result, 1u);

  // SET_RESULT hands the sheet's answer back and leaves the private part with a valid checksum.
  sheet.dm.oem()->nCopies = 3;
  SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
  EXPECT_EQ(sheet.Run(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), S_OK);
  EXPECT_EQ(sheet.info.Result, static_cast<ULONG_PTR>(CPSUI_OK));
  EXPECT_EQ(sheet.dm.oem()->dwChecksum, uiptest::ReferenceChecksum(sheet.dm.oem()));
  // An unknown reason is no error: it answers S_OK and a result of 0.
  EXPECT_EQ(sheet.Run(7), S_OK);
  EXPECT_EQ(sheet.info.Result, 0u);
  // No reason but INIT calls the host again.
  EXPECT_EQ(sheet.host.calls().size(), kDocumentPages.size() + 2);

  // The test holds a reference of its own to the dialog module, so only the difference counts:
  // DESTROY must give back exactly the one the sheet took. One too many would unload the templates
  // under other users.
  const int dialogsRefs = PlatformModuleRefCount(UiModule().hDlgResource);
  EXPECT_EQ(sheet.Run(PROPSHEETUI_REASON_DESTROY), S_OK);
  EXPECT_EQ(sheet.info.Result, 1u);
  EXPECT_EQ(uilib_stand_in::CountOf("NVXCom_Delete"), 1);
  EXPECT_EQ(sheet.ctx->uiState.pNVXCom, nullptr);
  EXPECT_EQ(sheet.ctx->hUiLibrary, nullptr);
  EXPECT_EQ(sheet.ctx->hDlgResource, nullptr);
  EXPECT_EQ(PlatformModuleRefCount(UiModule().hDlgResource), dialogsRefs - 1);
}

TEST_F(SheetTest, DeviceQueryOfTheDocumentSheet) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(0, 0, 0, /*autoAcquisition=*/1);
  // Read back from the printer, so the comparison below uses the bytes the sheet itself would have
  // read.
  DevOption stored{};
  ASSERT_TRUE(ReadDevOptionData(printer_, WSTR("DevOption"), &stored));
  // The return value 0 means the device answered. The script writes the same options for both
  // values, so only the return value makes the difference.
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    uilib_stand_in::Script().Bidi_DocumentPropertySheets_Init = [&](HANDLE printer, LPCWSTR name, NVXCom* com,
                                                                    DevOption* dev, SheetUiState* state, OEMDEV* oem) {
      EXPECT_EQ(printer, printer_);
      EXPECT_EQ(std::u16string(name), u"TN47 Office");
      EXPECT_NE(com, nullptr);
      EXPECT_NE(state, nullptr);
      EXPECT_NE(oem, nullptr);
      // The device writes its options whether or not it answers in the end.
      dev->OptionCount = 3;
      dev->Option[0] = 1;
      dev->Option[1] = 2;
      dev->Option[2] = 1;
      std::strcpy(dev->TrayRows[0].szTrayKey, "Tray9");
      return answer;
    };
    DocSheet sheet(printer_);
    ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
    const DeviceAnswerBlock& a = sheet.ctx->deviceAnswer;
    DWORD ldcol = 0xFFFF;
    ASSERT_TRUE(ReadLDCol(printer_, &ldcol));
    if (answer != 0) {
      // A device that does not answer leaves the record as read and the answer block invalid.
      EXPECT_EQ(a.bValid, 0);
      // The script has written its options even though it failed, so an unchanged record shows
      // that a failed query does not touch what the sheet works with.
      EXPECT_EQ(std::memcmp(&sheet.ctx->devOption, &stored, sizeof(stored)), 0);
      EXPECT_EQ(ldcol, ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, &stored));
      continue;
    }
    EXPECT_EQ(a.bValid, 1);
    EXPECT_EQ(a.nOptionCount, 3);
    EXPECT_EQ(a.nOptionIndex[0], 1);
    EXPECT_EQ(a.nOptionIndex[1], 2);
    EXPECT_EQ(a.nOptionIndex[2], 1);
    // The head of the updated record is kept with the answer, so both must agree after a
    // successful query.
    EXPECT_EQ(std::memcmp(a.DevOptionHead, &sheet.ctx->devOption, sizeof(a.DevOptionHead)), 0);
    EXPECT_STREQ(sheet.ctx->devOption.TrayRows[0].szTrayKey, "Tray9");
    // LDCol has to follow the options in use: here those of the device, in the silent case those
    // read from the printer.
    EXPECT_EQ(ldcol, ComputeLDCol(UiDesc(), DeviceOptionList(), nullptr, &sheet.ctx->devOption));
  }
}

TEST_F(SheetTest, WithoutTheUserInterfaceLibraryPagesComeWithoutProcedures) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(0, 0, 0, 1);
  // Automatic acquisition is on, yet no query can be made without the library. INIT must still
  // succeed, with no communication object and an invalid answer block.
  PlatformSetModuleMissing(WSTR("TRAXQELU.DLL"));
  DocSheet sheet(printer_);
  ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
  EXPECT_EQ(sheet.ctx->uiState.pNVXCom, nullptr);
  EXPECT_EQ(sheet.ctx->deviceAnswer.bValid, 0);
  EXPECT_EQ(Show(sheet.host).templates, kDocumentPages);
  EXPECT_TRUE(uilib_stand_in::Calls().empty());
}

// ---- The printer sheet ----

TEST_F(SheetTest, PrinterSheetInitialisesOnceAndHandsThePrinterContextToItsPages) {
  InstalledPlugin plugin;
  ASSERT_TRUE(plugin.loaded);
  StoreDevOption(0, 0, 0, /*autoAcquisition=*/1);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE full = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Office"), &full, &all));
  // Tells whether the printer has a default DEVMODE of its own. Level 8 can be read without one;
  // the pointer is then null.
  auto defaultDevmode = [&] {
    DWORD needed = 0;
    GetPrinterW(full, 8, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    return GetPrinterW(full, 8, b.data(), needed, &needed) && reinterpret_cast<PRINTER_INFO_8W*>(b.data())->pDevMode;
  };
  ASSERT_FALSE(defaultDevmode());
  DWORD type = 0, flag = 0, needed = 0;
  // The flag is missing at the start, which the sheet has to take as not yet initialised.
  ASSERT_EQ(GetPrinterDataW(full, WSTR("InitializeData"), &type, reinterpret_cast<LPBYTE>(&flag), 4, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  std::vector<PROPSHEETPAGEW> records;
  auto note = [&](HWND, UINT m, WPARAM, LPARAM lp) -> INT_PTR {
    if (m == WM_INITDIALOG) records.push_back(*reinterpret_cast<PROPSHEETPAGEW*>(lp));
    return 0;
  };
  uilib_stand_in::Script().Prc_PrnDeviceOptionProc = note;
  uilib_stand_in::Script().Prc_PrnSettingsProc = note;
  // The device answers and reports a change of its installed options.
  uilib_stand_in::Script().Bidi_DevicePropertySheets_Init = [](HANDLE, LPCWSTR, NVXCom*, DevOption* dev, SheetUiState*,
                                                               OEMDEV* oem, int* c1, int*, int*) {
    EXPECT_NE(oem, nullptr);
    // The value 4 is traced from here to the printer's stored record and to the printer context
    // the pages receive.
    dev->Option[0] = 4;
    *c1 = 1;
    return 0;
  };

  // The second sheet finds the flag set and skips the first-time work, so the watermark count
  // stays at 1 in both rounds. The device is asked again each time, and its answer has to arrive
  // in the second round too.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    records.clear();
    DocSheet sheet(full);
    PrinterSheetRun run;
    // This sheet is driven without Run, which serves only the document sheet, so the test fills in
    // the reason before each call.
    sheet.info.Reason = PROPSHEETUI_REASON_INIT;
    ASSERT_EQ(DevicePropertySheets(sheet.ctx.get(), &run, &sheet.info, 0), S_OK);
    // First-time initialisation ran once, and the flag is set.
    flag = 0;
    ASSERT_EQ(GetPrinterDataW(full, WSTR("InitializeData"), &type, reinterpret_cast<LPBYTE>(&flag), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(uilib_stand_in::CountOf("Prc_RegDefWMarkW"), 1);
    EXPECT_TRUE(defaultDevmode());
    DevOption stored{};
    ASSERT_TRUE(ReadDevOptionData(full, WSTR("DevOption"), &stored));
    EXPECT_EQ(stored.Option[0], 4);
    EXPECT_EQ(sheet.ctx->deviceAnswer.bValid, 1);

    ASSERT_NE(run.printer, nullptr);
    EXPECT_EQ(run.printer->nKind, kSheetKindPrinter);
    EXPECT_EQ(run.printer->pDocContext, sheet.ctx.get());
    EXPECT_EQ(run.printer->hPrinter, full);
    EXPECT_EQ(run.printer->devOption.Option[0], 4);
    // The printer sheet adds its two pages straight to the host: no group and no start page,
    // unlike the document sheet.
    EXPECT_EQ(std::vector<UINT>(sheet.Functions()),
              (std::vector<UINT>{CPSFUNC_ADD_HPROPSHEETPAGE, CPSFUNC_ADD_HPROPSHEETPAGE}));
    const Shown shown = Show(sheet.host);
    EXPECT_EQ(shown.templates, (Pages{156, 107}));  // the sample model has a Media Type Setting dialog
    EXPECT_EQ(shown.titles, (std::vector<std::u16string>{u"Prop_Configure", u"Prop_Settings"}));
    ASSERT_EQ(records.size(), 2u);
    // The pages get the printer context, not the document context. They reach the latter through
    // pDocContext.
    for (const PROPSHEETPAGEW& r : records) EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(run.printer));

    PROPSHEETUI_INFO_HEADER header{};
    sheet.info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    EXPECT_EQ(DevicePropertySheets(sheet.ctx.get(), &run, &sheet.info, reinterpret_cast<LPARAM>(&header)), S_OK);
    EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
    sheet.info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DevicePropertySheets(sheet.ctx.get(), &run, &sheet.info, 0), S_OK);
    EXPECT_EQ(run.printer, nullptr);
    EXPECT_EQ(sheet.ctx->hUiLibrary, nullptr);
    // Tells the destructor that DESTROY has been sent already; it would otherwise send the
    // document sheet's DESTROY for the same context.
    sheet.destroyed = true;
  }
  // Compared with each other and not with a fixed number: first-time initialisation may use a
  // communication object of its own, but each one made must also be deleted.
  EXPECT_EQ(uilib_stand_in::CountOf("NVXCom_Create"), uilib_stand_in::CountOf("NVXCom_Delete"));
  ClosePrinter(full);
}

// The Configure page's layout: the one with the trays and the Media Type Setting button for a model whose
// media-dialog kind names one of the device library's dialogs (1-3), the plain one otherwise.
TEST_F(SheetTest, TheConfigureLayoutFollowsTheModelsMediaDialogKind) {
  struct Case {
    const char* what;
    // The leading line break ties an edit to the start of a line, so the same words inside a
    // longer setting are left alone.
    Edits edits;
    WORD configure;
  } cases[] = {
      {"sample model, kind 2", {}, 156},
      {"kind 1", {{"\nDlg_MediaType = TYPE2", "\nDlg_MediaType = TYPE1"}}, 156},
      {"kind 3", {{"\nDlg_MediaType = TYPE2", "\nDlg_MediaType = TYPE3"}}, 156},
      {"kind 4, no dialog", {{"\nDlg_MediaType = TYPE2", "\nDlg_MediaType = TYPE4"}}, 102},
      {"no kind", {{"\nDlg_MediaType = TYPE2", "\n"}}, 102},
  };
  StoreDevOption(0, 0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstalledPlugin plugin(c.edits);
    ASSERT_TRUE(plugin.loaded);
    DocSheet sheet(printer_);
    PrinterSheetRun run;
    sheet.info.Reason = PROPSHEETUI_REASON_INIT;
    ASSERT_EQ(DevicePropertySheets(sheet.ctx.get(), &run, &sheet.info, 0), S_OK);
    // Just the first page depends on the model. Settings, 107, follows in each case.
    EXPECT_EQ(Show(sheet.host).templates, (Pages{c.configure, 107}));
    sheet.info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DevicePropertySheets(sheet.ctx.get(), &run, &sheet.info, 0), S_OK);
    sheet.destroyed = true;
  }
}

// ---- The device web-API password ----

class NuvexPasswordTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ASSERT_TRUE(LoadKeyMaterialFile(
        reinterpret_cast<LPCWSTR>((tn47test::SourceDir() / "model" / "tn47-2" / "TRAXQELK.KEY").u16string().c_str())));
  }
  void TearDown() override {
    ResetUiEncryptionSettings();
    ResetKeyMaterial();
    SheetTest::TearDown();
  }
  // The record holds 74 bytes of encrypted text and then the 2-byte length at offset 74. The
  // caller has to pass 74 readable bytes even for a short password.
  void StoreRecord(const uint8_t* bytes, uint16_t length) {
    uint8_t record[kNuvexRecordSize] = {};
    std::memcpy(record, bytes, 74);
    std::memcpy(record + 74, &length, 2);
    ASSERT_EQ(SetPrinterDataW(printer_, WSTR("NuvexDrvUserPass"), REG_BINARY, record, kNuvexRecordSize),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
};

TEST_F(NuvexPasswordTest, DecryptedTextIsTerminatedInsideTheRecordAndWipedAtDestroy) {
  const Edits des{{"\nEncryption = AES", "\nEncryption = DES"}};
  struct Case {
    const char* what;
    bool des;
    std::string stored;   // the clear bytes before encryption
    int encryptedLength;  // 0: the length the cipher gives
    std::string expected;
  };
  const std::string full(72, 'a');
  // The limits are chosen around the 74-byte text area. A length of 72 is accepted and fills nine
  // DES blocks of 8 bytes with no room for padding to mark the end. Lengths of 74 and 200 are
  // refused and give an empty password, not a part of one.
  const Case cases[] = {
      {"AES text", false, "Secret-1", 0, "Secret-1"},
      {"DES text ends at the padding", true, "Secret-2", 0, "Secret-2"},
      // 72 bytes without padding and a 73rd byte after them: 73 characters, terminated at byte 73.
      {"DES text of 73 characters", true, full, 72, full + "b"},
      {"a length word beyond the record", false, "Secret-3", 200, ""},
      {"a length word of 74", true, full, 74, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed before the encryption below, because the model's settings choose the cipher and
    // the sheet has to decrypt with the same one.
    InstalledPlugin plugin(c.des ? des : Edits{});
    ASSERT_TRUE(plugin.loaded);
    StoreDevOption(0, 0, 0);
    uint8_t bytes[74] = {};
    std::memcpy(bytes, c.stored.data(), c.stored.size());
    int length = 0;
    if (c.des && c.stored.size() == 72) {
      const UiEncryptionSettings s = GetUiEncryptionSettings();
      uint32_t out = 0;
      ASSERT_TRUE(DesEncryptByKeyId(bytes, 72, 72, FALSE, &out, s.encKeyId, s.modelId));
      // These two bytes follow the encrypted 72 and are never decrypted. The "b" survives as the
      // 73rd character, while the "c" at index 73 must be overwritten by the terminator; otherwise
      // the text would run past the record.
      bytes[72] = 'b';
      bytes[73] = 'c';
      length = 72;
    } else {
      // Encrypts in place, so the clear text in the buffer is replaced and the returned length is
      // the one that belongs in the record.
      length = static_cast<int>(EncryptUiString(printer_, reinterpret_cast<char*>(bytes), 73));
      ASSERT_GT(length, 0);
    }
    StoreRecord(bytes, static_cast<uint16_t>(c.encryptedLength ? c.encryptedLength : length));
    DocSheet sheet(printer_);
    ASSERT_EQ(sheet.Run(PROPSHEETUI_REASON_INIT), S_OK);
    const SheetUiState& st = sheet.ctx->uiState;
    // The password is held in three places: the decrypted record, a narrow copy and a wide copy.
    // All three have to agree, and a refused record must leave all three empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.NuvexDrvUserPass)), c.expected);
    EXPECT_EQ(std::string(st.szNuvexPassword), c.expected);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(st.szNuvexPasswordW)),
              std::u16string(c.expected.begin(), c.expected.end()));
    sheet.Run(PROPSHEETUI_REASON_DESTROY);
    // The context belongs to the sheet object and outlives DESTROY, so its memory can still be
    // read. Each whole buffer is checked, since clearing only the first character would leave the
    // rest of the password in memory.
    for (uint8_t b : st.NuvexDrvUserPass) ASSERT_EQ(b, 0);
    for (char b : st.szNuvexPassword) ASSERT_EQ(b, 0);
    for (WCHAR b : st.szNuvexPasswordW) ASSERT_EQ(b, 0);
  }
}

}  // namespace
