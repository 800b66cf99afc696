// The host's option items as the plug-in sets them up, and the two callbacks on the host's apply. The
// TRAXQELR strings come from the real library, copied beside this test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_updaters.h"
#include "printer_records.h"
#include "ui_option_items.h"
#include "uiplugin_fixture.h"

namespace {

using uiptest::InstalledPlugin;

// A null pointer becomes the text "(null)", so a string that failed to load shows up as a failed
// comparison instead of a crash while building the string.
std::u16string Text(LPCWSTR p) { return p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : u"(null)"; }

// The item starts zeroed, so flags found on it after Setup were put there by the plug-in. The name
// may be a resource id in pointer form instead of the address of a text.
OPTITEM Item(BYTE level, BYTE pubId, LPWSTR name) {
  OPTITEM item{};
  item.cbSize = sizeof(OPTITEM);
  item.Level = level;
  item.DMPubID = pubId;
  item.pName = name;
  return item;
}

// What the host's property-sheet function was asked, in order, with the printer data seen at each call.
struct SheetCalls {
  struct Call {
    HANDLE sheet;
    UINT function;
    LPARAM result;
    bool ldcolStored;
    bool devOptionStored;
  };
  std::vector<Call> calls;
  HANDLE printer = nullptr;
};
// RecordSheetCall has no parameter for the fixture, so it finds the record here. The pointer is
// valid only between SetUp and TearDown.
SheetCalls* g_calls = nullptr;

// A value that does not fit the 1024-byte buffer makes GetPrinterDataW fail and counts as absent,
// as does a null printer.
bool HasData(HANDLE printer, LPCWSTR name) {
  DWORD type = 0, needed = 0;
  BYTE buffer[1024];
  return printer && GetPrinterDataW(printer, name, &type, buffer, sizeof(buffer), &needed) == ERROR_SUCCESS;
}

// Reads the printer's store at the moment of the call. That is how a test can tell which values
// were written before the result was reported and which came later.
LONG_PTR CALLBACK RecordSheetCall(HANDLE sheet, UINT function, LPARAM, LPARAM result) {
  g_calls->calls.push_back({sheet, function, result, HasData(g_calls->printer, WSTR("LDCol")),
                            HasData(g_calls->printer, WSTR("DevOption"))});
  return 1;
}

// The plug-in member is constructed with the fixture, before SetUp runs, so its default tables can
// be copied there. The blocks linked through param are members too and outlive the callbacks a
// test makes.
class OptionItemsTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    InitDocSheetContext(&ctx);
    calls.calls.clear();
    g_calls = &calls;
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Items"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Items"), &printer, &all));
    calls.printer = printer;
    // The tests change this private copy, so the shared default keeps its values for the next
    // test.
    memcpy(&dev, &DefaultOEMDEV(), sizeof(dev));
    param.cbSize = sizeof(param);
    param.hPrinter = printer;
    // The plug-in's user data for the printer sheet comes from this heap, so the tests that set up
    // that sheet release it with HeapFree on the process heap.
    param.hOEMHeap = GetProcessHeap();
    param.pOEMDM = &dev;
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp early, and then the printer may never
    // have been opened.
    if (printer) ClosePrinter(printer);
    g_calls = nullptr;
    FreshStoreTest::TearDown();
  }
  // The host's two calls: the count, then the items.
  HRESULT Setup(DWORD mode, std::vector<OPTITEM>& hostItems) {
    // The first call relies on pOEMOptItems still being null from the zeroed block. A second Setup
    // in one test would start with the pointers left by the first.
    HRESULT hr = PluginCommonUIProp(&ctx, nullptr, mode, &param);
    if (FAILED(hr)) return hr;
    // param keeps a raw pointer into this vector, so it must not be resized between here and the
    // last callback.
    own.assign(param.cOEMOptItems, OPTITEM{});
    param.pDrvOptItems = hostItems.data();
    param.cDrvOptItems = static_cast<DWORD>(hostItems.size());
    param.pOEMOptItems = own.empty() ? nullptr : own.data();
    return PluginCommonUIProp(&ctx, nullptr, mode, &param);
  }

  InstalledPlugin plugin;
  DocSheetContext ctx;
  OEMDEV dev;
  OEMCUIPPARAM param{};
  std::vector<OPTITEM> own;
  SheetCalls calls;
  HANDLE printer = nullptr;
};

TEST_F(OptionItemsTest, DocumentSheetAddsThePassThroughItemAndHidesTheReplacedItems) {
  std::vector<OPTITEM> host;
  for (BYTE id = 1; id <= 17; ++id) host.push_back(Item(1, id, HostResourceName(static_cast<WORD>(1000 + id))));
  for (WORD res : {459, 464, 471, 460}) host.push_back(Item(1, 0, HostResourceName(res)));
  ASSERT_EQ(Setup(OEMCUIP_DOCPROP, host), S_OK);
  ASSERT_EQ(param.cOEMOptItems, 1u);
  EXPECT_EQ(param.OEMCUIPCallback, &UiDocItemCallback);
  EXPECT_EQ(param.pOEMUserData, &ctx);

  for (const OPTITEM& item : host) {
    // These names are resource ids carried in the pointer itself, so they are compared as numbers
    // and must never be read as text.
    const ULONG_PTR res = reinterpret_cast<ULONG_PTR>(item.pName);
    // Items with a public id are judged by that id: of 1 to 17 only 13 and 14 stay visible. Those
    // without one are judged by their name: 459, 464 and 471 are hidden, 460 stays.
    const bool hidden = item.DMPubID ? !(item.DMPubID == 13 || item.DMPubID == 14) : res != 460;
    EXPECT_EQ((item.Flags & OPTIF_HIDE) != 0, hidden) << "id " << int(item.DMPubID) << " name " << res;
  }
  const OPTITEM& mine = own[0];
  EXPECT_EQ(mine.cbSize, sizeof(OPTITEM));
  EXPECT_EQ(mine.Level, 1);
  EXPECT_EQ(mine.Flags, static_cast<DWORD>(OPTIF_CALLBACK));
  EXPECT_EQ(Text(mine.pName), u"PostScript Pass through");
  EXPECT_EQ(mine.Sel, 1);  // bPassthruOff 0
  ASSERT_NE(mine.pOptType, nullptr);
  EXPECT_EQ(mine.pOptType->Type, TVOT_COMBOBOX);
  ASSERT_EQ(mine.pOptType->Count, 2);
  // The position in this list is the value of Sel, the reverse of bPassthruOff: 0 is "Disable" and
  // stores 1, 1 is "Enable" and stores 0.
  EXPECT_EQ(Text(mine.pOptType->pOptParam[0].pData), u"Disable");
  EXPECT_EQ(Text(mine.pOptType->pOptParam[1].pData), u"Enable");
}

TEST_F(OptionItemsTest, RefusedModesAndBlocks) {
  // A marker value, so the check below proves that the refused call itself set the error.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(PluginCommonUIProp(&ctx, nullptr, 3, &param), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(PluginCommonUIProp(&ctx, nullptr, OEMCUIP_DOCPROP, nullptr), E_FAIL);
  EXPECT_EQ(PluginCommonUIProp(&ctx, nullptr, OEMCUIP_PRNPROP, &param), S_OK);
  EXPECT_EQ(param.cOEMOptItems, 0u);  // no items of its own on the printer sheet
  EXPECT_EQ(LoadResString(GetProcessHeap(), nullptr, kStrPassThrough), nullptr);
}

TEST_F(OptionItemsTest, DocumentApplyThroughTheUpdaterStoresPassThroughAndReportsOnce) {
  std::vector<OPTITEM> host{Item(1, DMPUB_COPIES_COLLATE, HostResourceName(1003))};
  ASSERT_EQ(Setup(OEMCUIP_DOCPROP, host), S_OK);
  own[0].Sel = 0;  // the user chose "Disable"
  ctx.hSheet = reinterpret_cast<HANDLE>(0x5150);
  ctx.pfnComPropSheet = RecordSheetCall;
  // The updater is given nothing but the page, so lParam is its way to the context, and from there
  // to the sheet handle and function set above.
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof(page);
  page.lParam = reinterpret_cast<LPARAM>(&ctx);
  NotifyHostApplyNow(&page);
  EXPECT_EQ(dev.bPassthruOff, 1);
  // The stored choice changes the block's contents, so the checksum must be computed again; the
  // old one would no longer match.
  EXPECT_EQ(dev.dwChecksum, CalcOEMDEVChecksum(&dev));
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
  EXPECT_EQ(calls.calls[0].result, CPSUI_OK);
  EXPECT_EQ(calls.calls[0].sheet, ctx.hSheet);

  // The host's own apply carries no apply-now record: the choice is stored, nothing is reported.
  own[0].Sel = 1;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  EXPECT_EQ(param.OEMCUIPCallback(&cb, &param), 0);
  EXPECT_EQ(dev.bPassthruOff, 0);
  EXPECT_EQ(calls.calls.size(), 1u);

  cb.Reason = CPSUICB_REASON_SETACTIVE;
  EXPECT_EQ(param.OEMCUIPCallback(&cb, &param), 1);
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  EXPECT_EQ(param.OEMCUIPCallback(&cb, &param), 0);
}

TEST_F(OptionItemsTest, PrinterSheetMarksTheDuplexUnitAndHidesInstalledOptions) {
  // Covers names with text after a colon, a bare name, an unrelated one, a mere beginning of
  // "HardDisk" and an empty one. The items point into these strings, which must therefore outlive
  // them.
  std::vector<std::u16string> names = {
      u"HardDisk: Installed", u"両面プリントユニット: Installed", u"PaperCassette3", u"Finisher", u"Hard", u""};
  std::vector<OPTITEM> host;
  for (auto& n : names) host.push_back(Item(2, 0, reinterpret_cast<LPWSTR>(n.data())));
  // The same resource name at two levels: only the level 1 item is hidden, so the name alone does
  // not decide.
  host.push_back(Item(1, 0, HostResourceName(407)));
  host.push_back(Item(2, 0, HostResourceName(407)));
  ASSERT_EQ(Setup(OEMCUIP_PRNPROP, host), S_OK);
  const bool expectHidden[] = {true, false, true, false, false, false, true, false};
  for (size_t i = 0; i < host.size(); ++i) EXPECT_EQ((host[i].Flags & OPTIF_HIDE) != 0, expectHidden[i]) << i;
  // The item came in with public id 0. The plug-in recognises it by its text and gives it an id
  // and the callback flag.
  EXPECT_EQ(host[1].DMPubID, kDuplexUnitPubId);
  EXPECT_NE(host[1].Flags & OPTIF_CALLBACK, 0u);
  EXPECT_EQ(host[0].Flags & OPTIF_CALLBACK, 0u);
  EXPECT_EQ(param.OEMCUIPCallback, &UiPrinterItemCallback);
  ASSERT_NE(param.pOEMUserData, nullptr);
  HeapFree(GetProcessHeap(), 0, param.pOEMUserData);
}

TEST_F(OptionItemsTest, PrinterApplyStoresInOrder) {
  std::vector<OPTITEM> host{Item(2, 0, HostResourceName(1))};
  ASSERT_EQ(Setup(OEMCUIP_PRNPROP, host), S_OK);
  HeapFree(GetProcessHeap(), 0, param.pOEMUserData);
  // The block was just freed, so the pointer is cleared to keep the callbacks below from reaching
  // it.
  param.pOEMUserData = nullptr;

  PrinterSheetContext* prn = new PrinterSheetContext;
  InitPrinterSheetContext(prn, printer, &ctx);
  memcpy(&prn->devOption, &DefaultDevOption(), sizeof(DevOption));
  // Five characters without a terminator, so the check below compares exactly five. The host's 15
  // bytes are 14 characters and the terminator, so it can be read back as a string.
  memcpy(prn->chargeHost.szChargeNumber, "12345", 5);
  memcpy(prn->chargeHost.Host, "device.example", 15);
  ApplyNowBlock record{};
  record.hSheet = 0x77;
  record.pfnComPropSheet = reinterpret_cast<ULONG_PTR>(&RecordSheetCall);
  // The record carries addresses inside prn as integers, so prn must stay alive until the callback
  // has returned.
  record.pDevOption = reinterpret_cast<ULONG_PTR>(&prn->devOption);
  record.pAfterChanged = reinterpret_cast<ULONG_PTR>(&prn->chargeHost);
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  cb.UserData = reinterpret_cast<ULONG_PTR>(&record);
  EXPECT_EQ(param.OEMCUIPCallback(&cb, &param), 0);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_TRUE(calls.calls[0].ldcolStored);       // LDCol before the result
  EXPECT_FALSE(calls.calls[0].devOptionStored);  // DevOption after it
  // Reading the value back after the callback completes the order: LDCol, then the reported
  // result, then DevOption.
  DevOption stored{};
  EXPECT_TRUE(ReadDevOptionData(printer, WSTR("DevOption"), &stored));
  ChargeHostBlock back{};
  EXPECT_EQ(ReadChargeNumberAndHost(&back, printer), 1);
  EXPECT_EQ(std::string(back.szChargeNumber, 5), "12345");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Host)), "device.example");
  delete prn;

  struct Case {
    WORD reason;
    BYTE pubId;
    LONG want;
  };
  // Id 102 asks the host to set up its items again on a changed selection or a pushed button,
  // while 101 gets 0 for the same change. SETACTIVE answers 1 with no id at all.
  for (const Case& c :
       {Case{CPSUICB_REASON_SEL_CHANGED, 102, CPSUICB_ACTION_REINIT_ITEMS},
        Case{CPSUICB_REASON_PUSHBUTTON, 102, CPSUICB_ACTION_REINIT_ITEMS}, Case{CPSUICB_REASON_SEL_CHANGED, 101, 0},
        Case{CPSUICB_REASON_SETACTIVE, 0, 1}, Case{CPSUICB_REASON_OPTITEM_SETFOCUS, 0, 0}}) {
    OPTITEM current = Item(2, c.pubId, nullptr);
    CPSUICBPARAM other{};
    other.Reason = c.reason;
    other.pCurItem = &current;
    EXPECT_EQ(param.OEMCUIPCallback(&other, &param), c.want) << c.reason << "/" << int(c.pubId);
  }
}

}  // namespace
