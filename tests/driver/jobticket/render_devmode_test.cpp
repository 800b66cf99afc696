// The rendering plug-in's DEVMODE answers: merge of paper, source, collate and resolution, the overlay count
// of the user the thread works for, and the zoom that never divides by an empty printable area.
#include "render_devmode.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>

#include "jobticket_fixture.h"
#include "oemdev_builder.h"
#include "render_state.h"
#include "shared_utils.h"
#include "user_auth_store.h"

namespace {

using jobtest::JobTicketTest;

class RenderDevModeTest : public JobTicketTest {
 protected:
  void SetUp() override {
    JobTicketTest::SetUp();
    in_ = DefaultOEMDEV();
    in_.dwChecksum = CalcOEMDEVChecksum(&in_);
    std::memset(&out_, 0, sizeof(out_));
    std::memset(&pubIn_, 0, sizeof(pubIn_));
    std::memset(&pubOut_, 0, sizeof(pubOut_));
    for (DEVMODEW* dm : {&pubIn_, &pubOut_}) {
      dm->dmSize = sizeof(DEVMODEW);
      dm->dmDriverExtra = kOemdevSize;
      dm->dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_COLLATE;
      dm->dmPaperSize = 9;
      dm->dmDefaultSource = 7;
      dm->dmCopies = 1;
      dm->dmOrientation = 1;
    }
    param_ = OEMDMPARAM{sizeof(OEMDMPARAM), nullptr, printer_, nullptr, &pubIn_, &pubOut_, &in_, &out_, kOemdevSize};
  }
  HRESULT Merge() { return HandleRenderDevMode(OEMDM_MERGE, &param_); }
  OEMDEV in_{}, out_{};
  DEVMODEW pubIn_{}, pubOut_{};
  OEMDMPARAM param_{};
};

TEST_F(RenderDevModeTest, SizeDefaultAndBadRequests) {
  param_.cbBufSize = 0;
  EXPECT_EQ(HandleRenderDevMode(OEMDM_SIZE, &param_), S_OK);
  EXPECT_EQ(param_.cbBufSize, kOemdevSize);
  SetLastError(0);
  EXPECT_EQ(HandleRenderDevMode(9, &param_), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(HandleRenderDevMode(OEMDM_MERGE, nullptr), E_FAIL);
  ASSERT_EQ(HandleRenderDevMode(OEMDM_DEFAULT, &param_), S_OK);
  EXPECT_EQ(std::memcmp(out_.dwSignature, "SPLX", 4), 0);
  EXPECT_EQ(out_.dwChecksum, CalcOEMDEVChecksum(&out_));
  EXPECT_EQ(pubOut_.dmCollate, 0);  // no device collate stored for the printer
  param_.pOEMDMOut = nullptr;
  EXPECT_EQ(HandleRenderDevMode(OEMDM_DEFAULT, &param_), E_FAIL);
}

TEST_F(RenderDevModeTest, MergeSourcePaperAndCollate) {
  pubIn_.dmDefaultSource = 1001;  // a post-inserter tray is no default source
  pubIn_.dmCollate = 1;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(pubOut_.dmDefaultSource, 7);
  EXPECT_EQ(out_.nDefaultSource, 7);
  EXPECT_EQ(pubOut_.dmCollate, 0);  // LDCol 0: the device does not collate
  EXPECT_EQ(out_.dwChecksum, CalcOEMDEVChecksum(&out_));

  const DWORD ldcol = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(WSTR("LDCol")), REG_DWORD,
                            reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&ldcol)), 4),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(pubOut_.dmCollate, 1);

  // A custom size beyond the largest user paper is held to it.
  Size32 minimum{}, maximum{};
  GetExtendedUserPaperLimits(&minimum, &maximum);
  pubIn_.dmPaperSize = 256;
  pubIn_.dmPaperWidth = 5000;
  pubIn_.dmPaperLength = 5000;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(pubOut_.dmPaperWidth, maximum.cx);
  EXPECT_EQ(pubOut_.dmPaperLength, maximum.cy);
  EXPECT_EQ(out_.nPaperSize, 256);

  // Paper 0 with the size of a device paper (within 3) is that paper; otherwise the custom size.
  pubIn_.dmPaperSize = 0;
  pubIn_.dmPaperWidth = 2102;
  pubIn_.dmPaperLength = 2968;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(out_.nPaperSize, 9);
  pubIn_.dmPaperWidth = 2110;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(out_.nPaperSize, 256);
}

TEST_F(RenderDevModeTest, ResolutionFollowsThePaperSize) {
  out_ = DefaultOEMDEV();
  out_.nPaperSize = 256;
  out_.sizPaper = {2100, 12000};
  out_.nResoH = out_.nResoV = 1200;
  FitResolutionToPaper(&pubOut_, &out_);
  EXPECT_EQ(out_.nResoH, 600);
  EXPECT_EQ(pubOut_.dmYResolution, 600);
  out_.sizPaper = {2100, 2970};  // A4 at 1200 dpi fits as it is
  out_.nResoH = out_.nResoV = 1200;
  FitResolutionToPaper(&pubOut_, &out_);
  EXPECT_EQ(out_.nResoH, 1200);
}

TEST_F(RenderDevModeTest, FitZoomNeverDividesByAnEmptyArea) {
  out_ = DefaultOEMDEV();
  out_.nDuplex = 1;
  out_.bLayout = 0;
  out_.bMusenToji = 0;
  out_.nPaperSize = 8;  // A3 onto A4
  out_.sizPaper = {2970, 4200};
  out_.nOutPaperSize = 9;
  out_.sizOutPaper = {2100, 2970};
  EXPECT_EQ(CalcFitZoom(&out_), 70);
  // A custom paper whose margins take all of it leaves nothing to fit.
  out_.nPaperSize = 256;
  const DeviceDescription& d = *RenderDeviceDescription();
  out_.sizPaper = {static_cast<int16_t>(d.UserPaperRowMargins[0] + d.UserPaperRowMargins[2]), 2970};
  EXPECT_EQ(CalcFitZoom(&out_), 0);
}

// The overlay-form count is the impersonated user's, read below that user's hive.
TEST_F(RenderDevModeTest, OverlayCountOfTheJobsUser) {
  DeviceDescription& d = *RenderDeviceDescription();
  const int32_t keep = d.Overlay_DlgType;
  d.Overlay_DlgType = 0;
  in_.bOverlay = 1;
  in_.szOvlFname_PS[0] = u'F';
  in_.dwChecksum = CalcOEMDEVChecksum(&in_);
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(out_.bOverlay, 0);  // alice has no forms
  EXPECT_EQ(out_.szOvlFname_PS[0], 0);
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  HKEY key = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
  const DWORD count = 2;
  RegSetValueExW(key, WSTR("FormCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
  RegCloseKey(key);
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(out_.bOverlay, 1);
  PlatformStoreSetThreadUser(nullptr);
  ASSERT_EQ(Merge(), S_OK);  // the process's own user has none
  EXPECT_EQ(out_.bOverlay, 0);
  d.Overlay_DlgType = keep;
}

}  // namespace

namespace {

// The spreadsheet job control is the impersonated user's: with it on, a job recorded from EXCEL.EXE keeps the
// duplex settings of its private part whatever the public part asks.
TEST_F(RenderDevModeTest, SpreadsheetJobControlOfTheJobsUser) {
  ASSERT_TRUE(PlatformStoreAddUser(u"alice", nullptr, FALSE));
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"alice"));
  WCHAR path[kPrinterUserKeyChars] = {};
  ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
  HKEY key = nullptr;
  ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, WSTR("ExcelJobCtrl"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
  RegCloseKey(key);
  const std::u16string excel = u"EXCEL.EXE";
  std::memcpy(in_.szCallerFile, excel.data(), excel.size() * 2);
  in_.nDuplex = 2;
  in_.dwChecksum = CalcOEMDEVChecksum(&in_);
  pubIn_.dmFields |= DM_DUPLEX;
  pubIn_.dmDuplex = DMDUP_SIMPLEX;
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(out_.nDuplex, 2);
  PlatformStoreSetThreadUser(nullptr);
  ASSERT_EQ(Merge(), S_OK);  // the process's own user has the control off
  EXPECT_EQ(out_.nDuplex, 1);
}

}  // namespace

namespace {

// Form ids count the printer's forms from 1: 0x1000 + n is the n-th.
TEST_F(RenderDevModeTest, SpoolerFormsCountFromOne) {
  DWORD needed = 0, before = 0;
  EnumFormsW(printer_, 1, nullptr, 0, &needed, &before);
  std::vector<BYTE> buffer(needed + 1);
  ASSERT_TRUE(needed == 0 || EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &before));
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(WSTR("Wide ledger"));
  form.Size = {300000, 400000};  // 300 x 400 mm in 0.001 mm
  form.ImageableArea = {0, 0, 300000, 400000};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  const int32_t id = 0x1000 + static_cast<int32_t>(before) + 1;
  pubIn_.dmPaperSize = static_cast<short>(id);
  ASSERT_EQ(Merge(), S_OK);
  EXPECT_EQ(pubOut_.dmPaperSize, id);
  EXPECT_EQ(pubOut_.dmPaperWidth, 3000);
  EXPECT_EQ(pubOut_.dmPaperLength, 4000);
}

}  // namespace
