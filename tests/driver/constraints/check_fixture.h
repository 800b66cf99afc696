// Test helpers of the check entry: the engine fixture with the marks state, the sheet's own records as the
// check reads them, a staple list with the position data, and a printer that spools RAW only.
#pragma once

#include <automation/automation.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../marks/marks_fixture.h"
#include "built_in_rules.h"
#include "constraint_check.h"
#include "desc_lists.h"
#include "device_description.h"
#include "shared_utils.h"

namespace checktest {

using enginetest::ControlSpec;

// The sample model whose Staple list names the positions the binding-edge data know.
inline std::string StaplePositionModel() {
  std::string s = enginetest::SampleDescriptionSource();
  const std::string head = "[Staple] options r148\n";
  const size_t at = s.find(head);
  if (at != std::string::npos)
    s.insert(at + head.size(),
             "option OneStapleLeftTop\n  name = \"Top Left\"\n  value = 1\n"
             "option OneStapleRightTop\n  name = \"Top Right\"\n  value = 4\n");
  return s;
}

// A document page in a modeless sheet of its own, as the pages' tests open it: `psp` must outlive the sheet.
// Returns the page window (the sheet in `sheet`).
inline HWND OpenPageInSheet(HINSTANCE resources, int templateId, DLGPROC proc, LPARAM lParam, PROPSHEETPAGEW* psp,
                            HWND* sheet) {
  *psp = PROPSHEETPAGEW{};
  psp->dwSize = sizeof(*psp);
  psp->hInstance = resources;
  psp->pszTemplate = MAKEINTRESOURCEW(templateId);
  psp->pfnDlgProc = proc;
  psp->lParam = lParam;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
  h.nPages = 1;
  h.ppsp = psp;
  h.pszCaption = u"Document";
  *sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  EXPECT_NE(*sheet, nullptr);
  automation::Pump();
  HWND page = reinterpret_cast<HWND>(SendMessageW(*sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  EXPECT_NE(page, nullptr);
  return page;
}

class CheckTest : public markstest::MarksTest {
 protected:
  void SetUp() override {
    MarksTest::SetUp();
    DevOpt()->DisplayConstMsg = 1;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    if (GetSheetDocContext(&page_)) GetSheetDocContext(&page_)->pOemCUIPParam = nullptr;
    if (store_) {
      PlatformStoreReset();
      if (hadDb_)
        ::setenv("TN47_SYSTEM_DB", oldDb_.c_str(), 1);
      else
        ::unsetenv("TN47_SYSTEM_DB");
      PlatformStoreReset();
    }
    MarksTest::TearDown();
  }

  // Set-up steps of table cases (public for the cases' functions).
 public:
  // A model of our own (the cached rows of the old table are forgotten); oneEdge: a model with one binding
  // edge whose staple and punch lists carry the position data.
  void Model(std::string source, bool oneEdge = true) {
    if (oneEdge) source.replace(source.find("BindingEdge = 4Bind"), 19, "BindingEdge = Disable");
    Install(source);
    ApplyStaplePunchPositions(Desc());  // as the library's start-up does
    ForgetBuiltInDisabledOptions();
    ResetNoteCachedRows();
    DevOpt()->DisplayConstMsg = 1;
  }

  DeviceDescription* Desc() { return LibraryDeviceDescription(); }
  OEMDEV* Dev() { return GetSheetOEMDEV(&page_); }
  DevOption* DevOpt() { return GetSheetDevOption(&page_); }
  DocSheetContext* Doc() { return GetSheetDocContext(&page_); }

  int Do(HWND page, UINT control) { return DoConstraints(0, page, nullptr, control, -1); }

  // The sheet's printer spools RAW only.
  void RawOnlyPrinter() {
    store_ = std::make_unique<tn47test::TempDir>();
    if (const char* old = std::getenv("TN47_SYSTEM_DB")) hadDb_ = true, oldDb_ = old;
    ::setenv("TN47_SYSTEM_DB", (store_->path() / "system.db").c_str(), 1);
    PlatformStoreReset();
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("Raw Printer"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("Raw Printer"), &printer_, &all));
    DWORD needed = 0;
    GetPrinterW(printer_, 5, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 5, buf.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_5W*>(buf.data())->Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
    ASSERT_TRUE(SetPrinterW(printer_, 5, buf.data(), 0));
    Doc()->pOemUIPSParam->hPrinter = printer_;
  }
  // The host's EMF features switched off (its item of name 419 on its second choice).
  void HostEmfOff() {
    emfItem_ = OPTITEM{};
    emfItem_.cbSize = sizeof(OPTITEM);
    emfItem_.pName = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(419));
    emfItem_.Sel = 1;
    cuip_ = OEMCUIPPARAM{};
    cuip_.pDrvOptItems = &emfItem_;
    cuip_.cDrvOptItems = 1;
    Doc()->pOemCUIPParam = &cuip_;
  }
  // Sizes of the user papers: normal up to 3000 x 4320, large beyond up to 20000.
  void LargePaperModel() {
    DeviceDescription* d = Desc();
    d->UseLargeCustomPaper = 1;
    d->UseLongLengthPaper = 0;
    d->UserPaperRowMinWidth = d->UserPaperRowMinLength = 100;
    d->UserPaperRowMaxWidth = d->UserPaperRowMaxLength = 20000;
    d->UserPaperWidthMin = d->UserPaperLengthMin = 100;
    d->UserPaperWidthMax = 3000, d->UserPaperLengthMax = 4320;
    d->LargePaperWidthMin = d->LargePaperLengthMin = 100;
    d->LargePaperWidthMax = d->LargePaperLengthMax = 20000;
  }
  void LargeCustomPaper() {
    Dev()->nPaperSize = 256;
    Dev()->sizInUserDefPaperMM.cx = 3300;
    Dev()->sizInUserDefPaperMM.cy = 4800;
  }

  bool Marked(const char* feature, const char* option) {
    std::u16string f = uilibtest::Wide(feature);
    const OptionItemHead* row = FindOptionRecord(reinterpret_cast<const WCHAR*>(f.c_str()), option);
    EXPECT_NE(row, nullptr) << feature << " " << option;
    return row && row->nDisabledMark;
  }
  std::vector<platform::modal::MessageBoxRecord> Boxes() { return automation::MessageBoxes(); }
  // Whether a text holds each slot's text of the pool.
  ::testing::AssertionResult Holds(const std::u16string& text, MessagePoolId pool, std::vector<int> slots) {
    for (int slot : slots) {
      const std::u16string part = Pool(pool, slot);
      if (part.empty() || text.find(part) == std::u16string::npos)
        return ::testing::AssertionFailure() << "slot " << slot << " missing";
    }
    return ::testing::AssertionSuccess();
  }

  HANDLE printer_ = nullptr;
  using MarksTest::Pool;

 private:
  std::unique_ptr<tn47test::TempDir> store_;
  std::string oldDb_;
  bool hadDb_ = false;
  OPTITEM emfItem_{};
  OEMCUIPPARAM cuip_{};
};

}  // namespace checktest
