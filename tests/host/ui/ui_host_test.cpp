// The host's user-interface side over the built TRAXQELC.DLL: the object chain, DEVMODE requests over
// whole DEVMODE buffers, capabilities and the host's option items.
#include "ui_host.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>

#include "test_support.h"

namespace {

using tn47host::HostItemSet;
using tn47host::UiDevmode;
using tn47host::UiHost;

class UiHostTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    // The plug-in loads the device-dependent library for each capability question and frees it again;
    // holding one reference for the whole program keeps that library's start-up tables alive until exit.
    static HMODULE deviceLibrary =
        LoadLibraryW(reinterpret_cast<LPCWSTR>((tn47test::DriverDir() / "TRAXQELD.DLL").u16string().c_str()));
    (void)deviceLibrary;
    ASSERT_TRUE(host.Load(tn47test::DriverDir().u16string())) << host.error();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Host UI"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    ASSERT_TRUE(OpenPrinterW(WSTR("Host UI"), &printer, nullptr));
  }
  void TearDown() override {
    host.EndSheet();
    if (printer) ClosePrinter(printer);
    FreshStoreTest::TearDown();
  }
  UiHost host;
  HANDLE printer = nullptr;
};

TEST_F(UiHostTest, ObjectsHoldTheHostsDriverInterfaceWhileTheyLive) {
  IPrintOemUI2* plugin = host.CreatePlugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(host.driverUI().refs, 2);
  plugin->Release();
  EXPECT_EQ(host.driverUI().refs, 1);
  EXPECT_EQ(host.OemSize(), 7520u);
}

TEST_F(UiHostTest, DefaultAndMergeOverWholeDevmodes) {
  UiDevmode def;
  ASSERT_EQ(host.Default(printer, u"Host UI", &def), S_OK);
  EXPECT_EQ(def.Public()->dmDriverExtra, tn47host::kUiHostPrivateSize + 7520);
  const OEMDEV* part = def.Oemdev();
  EXPECT_EQ(memcmp(part->dwSignature, "SPLX", 4), 0);
  EXPECT_EQ(part->dwChecksum, CalcOEMDEVChecksum(part));
  EXPECT_EQ(def.Public()->dmPaperSize, part->nPaperSize);

  UiDevmode app = def;  // an application's changes over the default
  DEVMODEW* d = app.Public();
  d->dmFields = DM_COPIES | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  d->dmCopies = 0;
  d->dmPaperSize = 0;
  d->dmPaperWidth = 2102;
  d->dmPaperLength = 2968;
  UiDevmode merged;
  ASSERT_EQ(host.Default(printer, u"Host UI", &merged), S_OK);
  ASSERT_EQ(host.Convert(OEMDM_MERGE, printer, app, &merged), S_OK);
  EXPECT_EQ(+merged.Oemdev()->nCopies, 1);
  EXPECT_EQ(+merged.Oemdev()->nPaperSize, 9);  // A4
  EXPECT_EQ(merged.Oemdev()->dwChecksum, CalcOEMDEVChecksum(merged.Oemdev()));

  // A damaged part is replaced by the default.
  UiDevmode damaged = def;
  damaged.Oemdev()->nCopies = 7;  // checksum not renewed
  ASSERT_EQ(host.Convert(OEMDM_CONVERT, printer, damaged, &merged), S_OK);
  EXPECT_EQ(+merged.Oemdev()->nCopies, +def.Oemdev()->nCopies);
}

TEST_F(UiHostTest, CapabilitiesThroughTheHost) {
  DWORD r = 0;
  EXPECT_EQ(host.DeviceCapabilities(printer, u"Host UI", DC_FIELDS, nullptr, nullptr, 0x100, &r), S_OK);
  EXPECT_EQ(r, 0x100u | 0x21Cu);
  EXPECT_EQ(host.DeviceCapabilities(printer, u"Host UI", DC_COPIES, nullptr, nullptr, 0, &r), S_OK);
  EXPECT_EQ(r, 9999u);
  DWORD papers = 0;
  EXPECT_EQ(host.DeviceCapabilities(printer, u"Host UI", DC_PAPERS, nullptr, nullptr, 0, &papers), S_OK);
  EXPECT_GT(papers, 5u);
}

TEST_F(UiHostTest, DocumentItemsAndTheHostsOwnApply) {
  UiDevmode dm;
  ASSERT_EQ(host.Default(printer, u"Host UI", &dm), S_OK);
  HostItemSet set;
  tn47host::AddStandardDocItems(set);
  ASSERT_EQ(host.CommonUIProp(OEMCUIP_DOCPROP, printer, &dm, set), S_OK);
  for (const OPTITEM& item : set.hostItems) {
    const BYTE id = item.DMPubID;
    const bool hidden = id == DMPUB_NONE || !(id == DMPUB_DITHERTYPE || id == DMPUB_OUTPUTBIN);
    EXPECT_EQ((item.Flags & OPTIF_HIDE) != 0, hidden) << int(id);
  }
  ASSERT_EQ(set.param.cOEMOptItems, 1u);
  const OPTITEM& own = set.oemItems[0];
  EXPECT_EQ(own.Flags, static_cast<DWORD>(OPTIF_CALLBACK));
  ASSERT_NE(own.pOptType, nullptr);
  EXPECT_EQ(own.pOptType->Count, 2);
  EXPECT_EQ(own.Sel, 1);

  // The host's own apply passes no apply-now record: the choice is stored with a fresh checksum.
  set.oemItems[0].Sel = 0;
  EXPECT_EQ(host.ApplyNow(set, 0), 0);
  EXPECT_EQ(dm.Oemdev()->bPassthruOff, 1);
  EXPECT_EQ(dm.Oemdev()->dwChecksum, CalcOEMDEVChecksum(dm.Oemdev()));
}

TEST_F(UiHostTest, PrinterItems) {
  HostItemSet set;
  tn47host::AddStandardPrinterItems(set, {u"Finisher"});
  ASSERT_EQ(host.CommonUIProp(OEMCUIP_PRNPROP, printer, nullptr, set), S_OK);
  EXPECT_EQ(set.param.cOEMOptItems, 0u);
  EXPECT_NE(set.ItemByResource(407)->Flags & OPTIF_HIDE, 0u);
  EXPECT_EQ(set.ItemByName(u"Finisher")->Flags & OPTIF_HIDE, 0u);
  EXPECT_NE(set.param.OEMCUIPCallback, nullptr);
}

}  // namespace
