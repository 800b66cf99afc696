// Updates of the host's option items: order of effects on the items and the host notifications.
#include "host_updaters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "texts_fixture.h"

namespace {

// A hosted document sheet whose host holds the given items.
struct HostedSheet {
  std::unique_ptr<DocSheetContext> doc = std::make_unique<DocSheetContext>();
  std::unique_ptr<PrinterSheetContext> prn = std::make_unique<PrinterSheetContext>();
  OEMUIOBJ uiObject{};
  OEMUIPSPARAM ps{};
  OEMCUIPPARAM cui{};
  textstest::RecordingDriverUI driverUI;
  // cui points into this vector, so its size must not change after construction.
  std::vector<OPTITEM> items;
  PROPSHEETPAGEW docPage{}, prnPage{};

  // The contexts and pages keep addresses of this object's own members, so a HostedSheet has to
  // stay where it was built and must not be copied or moved.
  explicit HostedSheet(std::vector<OPTITEM> hostItems) : items(std::move(hostItems)) {
    InitDocSheetContext(doc.get());
    ps.poemuiobj = &uiObject;
    doc->pOemUIPSParam = &ps;
    doc->pOemCUIPParam = &cui;
    doc->pDriverUI = &driverUI;
    cui.pDrvOptItems = items.data();
    cui.cDrvOptItems = static_cast<DWORD>(items.size());
    // The printer context is linked to the same document context, so docPage and prnPage both lead
    // to one item list and one recorder.
    InitPrinterSheetContext(prn.get(), nullptr, doc.get());
    docPage.lParam = reinterpret_cast<LPARAM>(doc.get());
    prnPage.lParam = reinterpret_cast<LPARAM>(prn.get());
  }
};

// Builds a host item that can be found by public id, by name or by neither. Sel starts at -5, so
// an item nobody touched differs from one set to 0.
OPTITEM Item(BYTE dmPubId, DWORD flags = 0, LPWSTR name = nullptr, OPTTYPE* type = nullptr) {
  OPTITEM item{};
  item.cbSize = sizeof(OPTITEM);
  item.DMPubID = dmPubId;
  item.Flags = flags;
  item.pName = name;
  item.pOptType = type;
  item.Sel = -5;
  return item;
}

}  // namespace

TEST(HostUpdaters, ChangeOnlyTheFirstMatchInTheHostsOrder) {
  // Items 1 and 2 share an id and differ only in the hidden flag. The first one has to win by
  // position, whether or not it is visible.
  HostedSheet s({Item(DMPUB_ORIENTATION), Item(DMPUB_COPIES_COLLATE, 0), Item(DMPUB_COPIES_COLLATE, OPTIF_HIDE)});
  SetHostOptItemSel(&s.docPage, DMPUB_COPIES_COLLATE, 7);
  ASSERT_EQ(s.driverUI.calls.size(), 1u);
  const auto& call = s.driverUI.calls[0];
  EXPECT_EQ(call.item, &s.items[1]);
  // At the call: visible, changed, new selection; previous selection 0, document mode, host UI object.
  EXPECT_EQ(call.flags & OPTIF_HIDE, 0u);
  EXPECT_EQ(call.flags & OPTIF_CHANGED, static_cast<DWORD>(OPTIF_CHANGED));
  EXPECT_EQ(call.sel, 7);
  EXPECT_EQ(call.previous, 0u);
  EXPECT_EQ(call.mode, static_cast<DWORD>(OEMCUIP_DOCPROP));
  EXPECT_EQ(call.uiObject, &s.uiObject);
  // After it: hidden again, although it was visible before.
  EXPECT_EQ(s.items[1].Flags, static_cast<DWORD>(OPTIF_HIDE | OPTIF_CHANGED));
  // The second match keeps its selection: the search stops at the first.
  EXPECT_EQ(s.items[2].Sel, -5);
  EXPECT_EQ(s.items[0].Sel, -5);
}

TEST(HostUpdaters, SelectByNameMatchesStringsAndResourceIds) {
  // a4Copy has the same text as a4 at another address, so the match below can only come from
  // comparing characters.
  std::u16string letter = u"Letter", a4 = u"A4", a4Copy = u"A4", lower = u"letter";
  OPTPARAM params[4] = {};
  // The list mixes both kinds of name: parameters 0 and 3 are resource ids, 1 and 2 point to text.
  // A search has to tell them apart before it reads any characters, because an id is not a
  // readable address.
  params[0].pData = HostResourceName(300);
  params[1].pData = letter.data();
  params[2].pData = a4.data();
  params[3].pData = HostResourceName(301);
  OPTTYPE type{};
  type.Count = 4;
  type.pOptParam = params;
  HostedSheet s({Item(DMPUB_FORMNAME, OPTIF_HIDE, nullptr, &type)});
  struct Case {
    const char* name;
    LPCWSTR nameOrId;
    LONG sel;
  } cases[] = {
      {"string of identical text", a4Copy.c_str(), 2},
      {"resource id", HostResourceName(301), 3},
      {"case differs", lower.c_str(), 0},
      {"no parameter holds it", WSTR("Tabloid"), 0},
  };
  for (const Case& c : cases) {
    // Reset so that a result of 0 is known to have been written by this call.
    s.items[0].Sel = -5;
    SetHostOptItemSelByName(&s.docPage, DMPUB_FORMNAME, c.nameOrId);
    EXPECT_EQ(s.items[0].Sel, c.sel) << c.name;
    EXPECT_EQ(s.items[0].Flags & OPTIF_HIDE, static_cast<DWORD>(OPTIF_HIDE));
  }
  // One notification for each of the four cases. A name that is not in the list still selects
  // parameter 0 and tells the host.
  EXPECT_EQ(s.driverUI.calls.size(), 4u);
  // A name whose address has bits above 15 is never taken for a resource id.
  EXPECT_FALSE(IsHostResourceId(a4Copy.c_str()));
  // 0xFFFF is the largest id: all 16 low bits set and none above.
  EXPECT_TRUE(IsHostResourceId(HostResourceName(0xFFFF)));
  // The low 32 bits alone equal 300, so a test that cut the pointer to 32 bits would wrongly take
  // this address for an id.
  EXPECT_FALSE(IsHostResourceId(reinterpret_cast<void*>(ULONG_PTR(0x100000000) | 300)));
}

TEST(HostUpdaters, PagesPerSheetFormAndCollate) {
  OPTTYPE forms{};
  // Only the count is given and pOptParam stays null, so selecting the last form has to work from
  // Count alone: 12 forms give index 11.
  forms.Count = 12;
  // Item 0 is named by the text "464" and item 1 by the resource id 464. Only the id may match.
  std::u16string named = u"464";
  HostedSheet s({Item(0, 0, named.data()), Item(0, 0, HostResourceName(464)), Item(DMPUB_FORMNAME, 0, nullptr, &forms),
                 Item(DMPUB_COPIES_COLLATE, OPTIF_HIDE)});
  SetHostPagesPerSheetItem(&s.docPage, 3);
  EXPECT_EQ(s.items[0].Sel, -5);
  EXPECT_EQ(s.items[1].Sel, 3);
  SelectLastHostFormItem(&s.docPage);
  EXPECT_EQ(s.items[2].Sel, 11);
  SetHostCollateCheck(&s.docPage, TRUE);
  // Collate is kept in the check-box flag and not in the selection, so Sel stays at -5 in the next
  // check.
  EXPECT_EQ(s.items[3].Flags, static_cast<DWORD>(OPTIF_HIDE | OPTIF_CHANGED | OPTIF_ECB_CHECKED));
  EXPECT_EQ(s.items[3].Sel, -5);
  EXPECT_EQ(s.driverUI.calls.back().flags & OPTIF_ECB_CHECKED, static_cast<DWORD>(OPTIF_ECB_CHECKED));
  SetHostCollateCheck(&s.docPage, FALSE);
  EXPECT_EQ(s.items[3].Flags & OPTIF_ECB_CHECKED, 0u);
  // One notification each for pages per sheet, form, collate on and collate off.
  EXPECT_EQ(s.driverUI.calls.size(), 4u);
}

TEST(HostUpdaters, PrinterSheetsUseTheLinkedDocumentContextAndStandAloneDoesNothing) {
  HostedSheet s({Item(DMPUB_COPIES_COLLATE)});
  SetHostOptItemSel(&s.prnPage, DMPUB_COPIES_COLLATE, 2);
  EXPECT_EQ(s.items[0].Sel, 2);

  PROPSHEETPAGEW standalone{};
  standalone.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
  // Neither page has a host behind it, so each call in the loop must return without touching items
  // or recorder. The selection stays 2 from the printer page and the call count stays 1.
  const PROPSHEETPAGEW* pages[] = {&standalone, nullptr};
  for (const PROPSHEETPAGEW* page : pages) {
    SetHostOptItemSel(page, DMPUB_COPIES_COLLATE, 9);
    SetHostCollateCheck(page, TRUE);
    NotifyHostApplyNow(page);
  }
  EXPECT_EQ(s.items[0].Sel, 2);
  EXPECT_EQ(s.driverUI.calls.size(), 1u);
}

namespace {

// Holds copies of the parameter and the block, so the checks do not depend on how long the caller
// keeps its own.
struct ApplyRecord {
  int calls = 0;
  CPSUICBPARAM param{};
  ApplyNowBlock block{};
  OEMCUIPPARAM* cui = nullptr;
};
// Global because the callback is a plain function with no pointer back to the test. It has to be
// cleared before each notification, or counts and blocks of the previous one remain.
ApplyRecord g_apply;

// UserData carries the address of an ApplyNowBlock, which is read while the call is still running.
LONG APIENTRY RecordApply(PCPSUICBPARAM param, OEMCUIPPARAM* cui) {
  ++g_apply.calls;
  g_apply.param = *param;
  g_apply.block = *reinterpret_cast<ApplyNowBlock*>(param->UserData);
  g_apply.cui = cui;
  return CPSUICB_ACTION_NONE;
}

// Only its address matters: the test compares it with the one passed on in the block.
LONG_PTR CALLBACK SomeComPropSheet(HANDLE, UINT, LPARAM, LPARAM) { return 0; }

}  // namespace

TEST(HostUpdaters, ApplyNowGoesToTheDocumentContextsCallback) {
  HostedSheet s({});
  s.doc->hSheet = reinterpret_cast<HANDLE>(0x77);
  s.doc->pfnComPropSheet = SomeComPropSheet;
  s.cui.OEMCUIPCallback = RecordApply;

  g_apply = {};
  NotifyHostApplyNow(&s.docPage);
  ASSERT_EQ(g_apply.calls, 1);
  // The size field is expected to stay 0, so a callback cannot use it to check the structure.
  EXPECT_EQ(g_apply.param.cbSize, 0);
  EXPECT_EQ(g_apply.param.Reason, CPSUICB_REASON_APPLYNOW);
  EXPECT_EQ(g_apply.param.pOptItem, nullptr);
  EXPECT_EQ(g_apply.cui, &s.cui);
  EXPECT_EQ(g_apply.block.hSheet, 0x77u);
  EXPECT_EQ(g_apply.block.reserved, 0u);
  EXPECT_EQ(g_apply.block.pOemUIPSParam, reinterpret_cast<ULONG_PTR>(&s.ps));
  EXPECT_EQ(g_apply.block.pfnComPropSheet, reinterpret_cast<ULONG_PTR>(&SomeComPropSheet));
  // A document page has no device options to offer; the printer page below passes the address of
  // its own.
  EXPECT_EQ(g_apply.block.pDevOption, 0u);
  EXPECT_EQ(s.doc->bChanged, 1);

  g_apply = {};
  NotifyHostApplyNow(&s.prnPage);
  ASSERT_EQ(g_apply.calls, 1);
  EXPECT_EQ(g_apply.block.pDevOption, reinterpret_cast<ULONG_PTR>(&s.prn->devOption));
  // The expected address is the one directly behind the 4-byte bChanged, so this check also ties
  // the layout of PrinterSheetContext to the block.
  EXPECT_EQ(g_apply.block.pAfterChanged, reinterpret_cast<ULONG_PTR>(&s.prn->bChanged) + sizeof(int32_t));
  EXPECT_EQ(s.prn->bChanged, 1);

  // Without a callback only the changed flag is set.
  s.cui.OEMCUIPCallback = nullptr;
  g_apply = {};
  NotifyHostApplyNow(&s.docPage);
  EXPECT_EQ(g_apply.calls, 0);
}
