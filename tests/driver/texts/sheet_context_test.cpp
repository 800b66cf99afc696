// The sheet context in its kinds and every accessor.
#include "sheet_context.h"

#include <gtest/gtest.h>

#include <memory>

#include "texts_fixture.h"

namespace {

// The all-ones handle that GetSheetPrinterHandle gives when it cannot tell the kind of sheet: a
// null record, a record with lParam 0, or an unknown kind. It differs from nullptr, which a known
// sheet without a handle gives.
const HANDLE kNone = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// A document sheet with its host blocks, and a printer sheet linked to it.
struct Sheets {
  // Both contexts live on the heap because each embeds a SheetUiState, which is 113040 bytes by
  // itself.
  std::unique_ptr<DocSheetContext> doc = std::make_unique<DocSheetContext>();
  std::unique_ptr<PrinterSheetContext> prn = std::make_unique<PrinterSheetContext>();
  OEMUIPSPARAM ps{};
  OEMCUIPPARAM cui{};
  DEVMODEW publicDm{};
  std::unique_ptr<OEMDEV> hostOemdev = std::make_unique<OEMDEV>();
  PROPSHEETPAGEW docPage{}, prnPage{}, standalonePage{}, otherPage{};
  // A context of a kind the accessors do not know. They must treat its page as they treat a null
  // record.
  SheetContext other{1, 7};

  // The context and the pages keep addresses of members of this object, so a Sheets must stay
  // where it was built. The host blocks are attached after InitDocSheetContext, so nothing it sets
  // can replace them.
  explicit Sheets(DWORD flags) {
    InitDocSheetContext(doc.get());
    // The two handle values are made up and only compared. They differ so that a test sees whether
    // the document's or the printer sheet's own handle came back.
    ps.hPrinter = reinterpret_cast<HANDLE>(0x1234);
    ps.dwFlags = flags;
    ps.pOEMDM = hostOemdev.get();
    cui.pPublicDM = &publicDm;
    doc->pOemUIPSParam = &ps;
    doc->pOemCUIPParam = &cui;
    // The link to the document context is how the printer page reaches the host flags, the public
    // devmode, the backup and the defaults. Its OEMDEV, handle, UI state and DevOption are its
    // own.
    InitPrinterSheetContext(prn.get(), reinterpret_cast<HANDLE>(0x5678), doc.get());
    docPage.lParam = reinterpret_cast<LPARAM>(doc.get());
    prnPage.lParam = reinterpret_cast<LPARAM>(prn.get());
    standalonePage.lParam = reinterpret_cast<LPARAM>(&GetStandaloneSheetContext());
    otherPage.lParam = reinterpret_cast<LPARAM>(&other);
  }
};

}  // namespace

TEST(SheetContext, EveryAccessorAnswersByKind) {
  Sheets s(0);
  StandaloneSheetContext& sa = GetStandaloneSheetContext();
  struct Case {
    const char* name;
    const PROPSHEETPAGEW* page;
    OEMDEV* oemdev;
    HANDLE printer;
    // Expected answers with host flags 0. Only the stand-alone sheet refuses both changes; pages
    // of no known kind permit them.
    int canDoc, canPrn;
    DEVMODEW* publicDm;
    SheetUiState* ui;
    OEMDEV* backup;
    DevOption* devOption;
    OEMDEV* defaults;
  } cases[] = {
      {"document", &s.docPage, s.hostOemdev.get(), s.ps.hPrinter, 1, 1, &s.publicDm, &s.doc->uiState, &s.doc->Backup,
       &s.doc->devOption, &s.doc->SheetDefaults},
      {"printer", &s.prnPage, &s.prn->ownOemdev, s.prn->hPrinter, 1, 1, &s.publicDm, &s.prn->uiState, &s.doc->Backup,
       &s.prn->devOption, &s.doc->SheetDefaults},
      {"stand-alone", &s.standalonePage, nullptr, nullptr, 0, 0, nullptr, &sa.uiState, &sa.Backup, nullptr,
       &sa.SheetDefaults},
      {"null page record", nullptr, nullptr, kNone, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"other kind", &s.otherPage, nullptr, kNone, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetSheetOEMDEV(c.page), c.oemdev);
    EXPECT_EQ(GetSheetPrinterHandle(c.page), c.printer);
    // The flags are 0 in every case here, so the refusals of the stand-alone sheet come from its
    // kind and not from a flag.
    EXPECT_EQ(GetSheetHostFlags(c.page), 0u);
    EXPECT_EQ(CanChangeDocumentSettings(c.page), c.canDoc);
    EXPECT_EQ(CanChangePrinterSettings(c.page), c.canPrn);
    EXPECT_EQ(GetSheetPublicDevmode(c.page), c.publicDm);
    EXPECT_EQ(GetSheetModeFlag(c.page), 0);
    EXPECT_EQ(GetSheetUiState(c.page), c.ui);
    EXPECT_EQ(GetSheetOEMDEVBackup(c.page), c.backup);
    EXPECT_EQ(GetSheetDevOption(c.page), c.devOption);
    EXPECT_EQ(GetSheetDefaultsBuffer(c.page), c.defaults);
    // The defaults buffer lies directly before the backup.
    if (c.defaults) {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(c.defaults) + sizeof(OEMDEV), reinterpret_cast<uint8_t*>(c.backup));
    }
  }
}

TEST(SheetContext, HostFlagsDecideWhatMayChange) {
  struct Case {
    DWORD flags;
    // DM_NOPERMISSION blocks the document settings and bit 1 blocks the printer settings, each
    // without regard to the other. 0x2000 blocks neither but must still come back from
    // GetSheetHostFlags.
    int canDoc, canPrn;
  } cases[] = {{0, 1, 1}, {DM_NOPERMISSION, 0, 1}, {1, 1, 0}, {DM_NOPERMISSION | 1, 0, 0}, {0x2000, 1, 1}};
  for (const Case& c : cases) {
    Sheets s(c.flags);
    // The flags are stored only in the document's host block, so the printer page passes only if
    // its accessors follow the link.
    for (const PROPSHEETPAGEW* page : {&s.docPage, &s.prnPage}) {
      EXPECT_EQ(GetSheetHostFlags(page), c.flags);
      EXPECT_EQ(CanChangeDocumentSettings(page), c.canDoc) << c.flags;
      EXPECT_EQ(CanChangePrinterSettings(page), c.canPrn) << c.flags;
    }
  }
}

TEST(SheetContext, FreshContextsAndTheUiStateBlock) {
  static_assert(sizeof(SheetUiState) == 113040);
  auto doc = std::make_unique<DocSheetContext>();
  InitDocSheetContext(doc.get());
  EXPECT_EQ(doc->bHosted, 1);
  EXPECT_EQ(doc->nKind, kSheetKindDocument);
  // The window handles start at -1 rather than null, so a check for null does not detect an unset
  // one.
  EXPECT_EQ(doc->hSheet, kNone);
  EXPECT_EQ(doc->hPage, kNone);
  EXPECT_EQ(doc->uiState.pMyTabState, nullptr);
  // A document sheet without its host blocks yet answers nothing rather than reading them.
  PROPSHEETPAGEW page{};
  page.lParam = reinterpret_cast<LPARAM>(doc.get());
  // The kind is known here and only the host blocks are absent, so the handle is nullptr and not
  // kNone.
  EXPECT_EQ(GetSheetOEMDEV(&page), nullptr);
  EXPECT_EQ(GetSheetPrinterHandle(&page), nullptr);
  EXPECT_EQ(GetSheetPublicDevmode(&page), nullptr);
  // A zero page record (lParam 0) is treated like no record.
  PROPSHEETPAGEW empty{};
  EXPECT_EQ(GetSheetPrinterHandle(&empty), kNone);
  EXPECT_EQ(GetSheetUiState(&empty), nullptr);
  // A printer context without its document context answers from itself only.
  auto prn = std::make_unique<PrinterSheetContext>();
  // With no document linked, whatever belongs to the document is null, while the printer's own
  // OEMDEV is still found.
  InitPrinterSheetContext(prn.get(), nullptr, nullptr);
  page.lParam = reinterpret_cast<LPARAM>(prn.get());
  EXPECT_EQ(GetSheetOEMDEVBackup(&page), nullptr);
  EXPECT_EQ(GetSheetOEMDEV(&page), &prn->ownOemdev);
}

TEST(SheetContext, VistaTestFollowsTheVersion) {
  struct Case {
    DWORD major, minor;
    // The boundary is major version 6: 5.2 gives 0 and 6.0 gives 1.
    int vista;
  } cases[] = {{4, 0, 0}, {5, 1, 0}, {5, 2, 0}, {6, 0, 1}, {10, 0, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.minor, 1000));
    EXPECT_EQ(IsWindowsVistaOrLater(), c.vista) << c.major << "." << c.minor;
  }
}

namespace {
// FALSE leaves each message to the default handling. As the answer to WM_INITDIALOG it also keeps
// the dialog manager from setting a focus of its own.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

TEST(SheetContext, FocusDlgItemMovesTheFocusOnce) {
  std::vector<uint8_t> tpl = textstest::DialogTemplate(WS_TABSTOP);
  HWND dlg =
      CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tpl.data()), nullptr, NoDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  // The focus starts on another control, so the move to 1003 can be seen.
  SetFocus(GetDlgItem(dlg, 1001));
  FocusDlgItem(dlg, 1003);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1003));
  // Asking again for the control that already has the focus must leave it there.
  FocusDlgItem(dlg, 1003);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1003));
  DestroyWindow(dlg);
}
