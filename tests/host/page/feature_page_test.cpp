// The stand-in document page over the sample model: the callers' contract of the check as a page keeps it,
// fixed settings, questions answered either way, and the host's items of the hosted sheet.
#include "feature_page.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstdlib>
#include <cstring>

#include "feature_table.h"
#include "oemdev_builder.h"
#include "printer_records.h"
#include "rule_index.h"
#include "test_support.h"

namespace {

// Drives a document page inside the test process, over a fresh store that holds one printer. The
// fixture starts the UI framework and opens the printer; a test then opens the page, makes choices
// by keyword and compares the step's result with the settings, the window's controls and the
// message boxes recorded. Order matters: printer data is written before the page opens, and an
// answer is queued before the choice that asks for it.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class FeaturePageTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    // The queued answers and recorded boxes live outside the fixture, so they are reset before and
    // after each test; the exact box count checked below depends on it.
    automation::ResetDialogAutomation();
    const char* dir = std::getenv("TN47_DRIVER_DIR");
    // Stops the set-up before a null pointer reaches the std::string that Wide takes.
    ASSERT_NE(dir, nullptr);
    std::string error;
    ASSERT_TRUE(tn47host::StartUiFrameworkInProcess(Wide(dir), &error)) << error;
    ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47-2"), WSTR("TN47-2 PS"), WSTR("LPT1:")));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47-2"), &printer_, &all));
  }
  void TearDown() override {
    // The page goes first, because it was opened on printer_ and runs under the framework stopped
    // below. printer_ is still null when SetUp failed early.
    page_.reset();
    if (printer_) ClosePrinter(printer_);
    tn47host::StopUiFrameworkInProcess();
    automation::ResetDialogAutomation();
    FreshStoreTest::TearDown();
  }
  tn47host::FeaturePage& Open(WORD id = 100) {
    page_ = std::make_unique<tn47host::FeaturePage>();
    std::string error;
    EXPECT_TRUE(page_->Open(printer_, id, DefaultOEMDEV(), &error)) << error;
    return *page_;
  }
  int32_t OptionValue(const char* feature, const char* option) {
    const std::u16string f = Wide(feature), o = Wide(option);
    const int row = FindFeatureRowByKeyword(FeatureTable, reinterpret_cast<LPCWSTR>(f.c_str()), nullptr);
    EXPECT_GE(row, 0);
    const int32_t index = ResolveOptionKeyword(reinterpret_cast<LPCWSTR>(o.c_str()), &FeatureTable[row]);
    return GetOptionValue(&FeatureTable[row], index);
  }

  HANDLE printer_ = nullptr;
  std::unique_ptr<tn47host::FeaturePage> page_;
};

TEST_F(FeaturePageTest, InitialisationWritesAndShowsTheFixedSettings) {
  DDFixSettingList fixed{};
  fixed.nCount = 1;
  std::strcpy(fixed.Entries[0].szKeyword, "Collate");
  std::strcpy(fixed.Entries[0].szValue, "Collate_On");
  ASSERT_TRUE(SetDDFixSetting(printer_, &fixed));
  tn47host::FeaturePage& page = Open();
  ASSERT_NE(page.hwnd(), nullptr);
  EXPECT_EQ(page.LastResult(), 199);
  EXPECT_TRUE(automation::MessageBoxes().empty());
  EXPECT_EQ(page.Settings().bCollate, 1);
  EXPECT_EQ(IsDlgButtonChecked(page.hwnd(), 1014), BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page.hwnd(), 1014)));
  // The hosted sheet pushed its settings into the host's items.
  EXPECT_FALSE(page.DriverUI().updates.empty());
}

TEST_F(FeaturePageTest, AForcingChoiceIsAskedAndNoPutsTheOldValueBack) {
  tn47host::FeaturePage& page = Open();
  ASSERT_EQ(page.Choose("Orientation", "Landscape").result, 199);
  // Copied after Landscape was applied, so the comparison below covers the declined choice alone.
  const OEMDEV before = page.Settings();
  HWND media = GetDlgItem(page.hwnd(), 1003);
  const LRESULT oldSel = SendMessageW(media, CB_GETCURSEL, 0, 0);
  automation::QueueMessageBoxAnswer(IDNO);
  const tn47host::PageStep no = page.Choose("MediaType", "Envelope");
  EXPECT_TRUE(no.found);
  EXPECT_EQ(no.result, 100);
  EXPECT_EQ(std::memcmp(&before, &page.Settings(), sizeof(OEMDEV)), 0);
  EXPECT_EQ(SendMessageW(media, CB_GETCURSEL, 0, 0), oldSel);

  automation::QueueMessageBoxAnswer(IDYES);
  // Emptied so that the check at the end can only see updates pushed by the accepted choice.
  page.DriverUI().updates.clear();
  EXPECT_EQ(page.Choose("MediaType", "Envelope").result, 199);
  // Envelope forces the orientation back: Landscape had made it 2, and Yes lets it become 1, with
  // the buttons following.
  EXPECT_EQ(page.Settings().nOrientation, 1);
  EXPECT_EQ(IsDlgButtonChecked(page.hwnd(), 1020), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page.hwnd(), 1023), BST_UNCHECKED);
  const auto boxes = automation::MessageBoxes();
  // One box for the No and one for the Yes; choosing Landscape asked nothing.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) EXPECT_EQ(box.style, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
  EXPECT_FALSE(page.DriverUI().updates.empty());
  // A control the page does not have is not found.
  EXPECT_FALSE(page.Choose("Staple_op", "Staple_1").found);
}

TEST_F(FeaturePageTest, WithoutDisplayConstMsgNothingIsAsked) {
  DevOption devOption = DefaultDevOption();
  devOption.DisplayConstMsg = 0;
  ASSERT_TRUE(WriteDevOptionData(printer_, WSTR("DevOption"), &devOption));
  tn47host::FeaturePage& page = Open();
  ASSERT_EQ(page.Choose("Orientation", "Landscape").result, 199);
  EXPECT_EQ(page.Choose("MediaType", "Envelope").result, 199);
  // The forced change still happens, only without the question: no answer is queued here, yet the
  // orientation goes back to 1.
  EXPECT_EQ(page.Settings().nOrientation, 1);
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

}  // namespace
