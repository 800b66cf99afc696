// The input trays' media a device answers, as an acquisition of the Configure page brings them into the
// printer's DevOption, on the media lists the library's start-up builds from the description: a description
// whose size list has an "unknown" row, attached in the test process as the UI plug-in attaches the library.
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <memory>
#include <string>

#include "../rules/rule_engine_fixture.h"
#include "configure_acquisition.h"
#include "description_loading.h"
#include "device_description.h"
#include "library_startup.h"
#include "paper_lookups.h"
#include "sheet_context.h"
#include "test_support.h"
#include "vdf_text.h"

namespace {

// The sample model with the media dialog's "unknown" rows of the size, paper type and colour lists.
std::string ModelWithUnknownRows() {
  return enginetest::SampleDescriptionSource() +
         "\n[MediaTypeList_Size] strings\nMediaTypeList_Size_Unknown = \"Unknown Size\"\n"
         "\n[MediaTypeList_Type] strings\nMediaTypeList_Type_Unknown = \"Unknown Type\"\n"
         "\n[MediaTypeList_Color] strings\nMediaTypeList_Color_Unknown = \"Unknown Color\"\n";
}

class TrayAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vdf::ParseSource(ModelWithUnknownRows()).WriteFile((dir_.path() / "TRAXQELD.VDF").string());
    const std::u16string library = (dir_.path() / "TRAXQELU.DLL").u16string();
    AttachUiLibrary(nullptr, reinterpret_cast<LPCWSTR>(library.c_str()));
    lists_ = UiMediaTypeLists();
    ASSERT_NE(lists_, nullptr) << "the start-up builds the media lists";
    ctx_ = std::make_unique<PrinterSheetContext>();
    InitPrinterSheetContext(ctx_.get(), nullptr, nullptr);
    ctx_->devOption = DefaultDevOption();
    record_.lParam = reinterpret_cast<LPARAM>(ctx_.get());
    dialogType_ = LibraryDeviceDescription()->Dlg_MediaType;
  }
  void TearDown() override {
    if (LibraryDeviceDescription()) LibraryDeviceDescription()->Dlg_MediaType = dialogType_;
    DetachUiLibrary();
  }
  // The value of the row with that keyword in a list, -1000 when absent.
  static int32_t ValueOf(const OptionItem* list, const char* keyword) {
    for (const OptionItem* r = list; r && r->szKeyword[0]; ++r)
      if (std::strcmp(r->szKeyword, keyword) == 0) return r->nValue;
    return -1000;
  }
  // The first row of a list that is no "unknown" row.
  static const OptionItem& DeviceRow(const OptionItem* list) {
    EXPECT_TRUE(list && list[0].szKeyword[0]);
    return list[0];
  }
  DevOptionTrayRow& Tray(int k) { return ctx_->devOption.TrayRows[k]; }

  tn47test::TempDir dir_;
  const MediaTypeLists* lists_ = nullptr;
  std::unique_ptr<PrinterSheetContext> ctx_;
  PROPSHEETPAGEW record_{};
  int32_t dialogType_ = 0;
};

// An empty size answer takes the list's unknown row; a keyword no row carries leaves the tray's size; the
// weight is taken only by media dialog 1, colour and punching by every dialog but 3.
TEST_F(TrayAnswersTest, EachAnswerByTheMediaDialogsKind) {
  ASSERT_EQ(ValueOf(lists_->sizes, "MediaTypeList_Size_Unknown"), -1);
  const OptionItem& type = DeviceRow(lists_->types);
  const OptionItem& weight = DeviceRow(lists_->weights);
  const OptionItem& colour = DeviceRow(lists_->colors);
  const OptionItem& punched = DeviceRow(lists_->prePunched);
  struct Case {
    int32_t dialog;
    bool weightTaken, colourTaken;
  } cases[] = {{1, true, true}, {2, false, true}, {3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    LibraryDeviceDescription()->Dlg_MediaType = c.dialog;
    constexpr int16_t kBefore = 77;  // no list carries it
    for (int k = 0; k < 2; ++k) {
      DevOptionTrayRow& t = Tray(k);
      t.nPaperSize = t.nPaperType = t.nPaperWeight = t.nPaperColor = kBefore;
      t.nPaperPrePunched = kBefore;
    }
    InputTrayStatusRow answers[2] = {};
    std::strcpy(answers[0].szTray, "InTray1");
    std::strcpy(answers[0].szMediaType, type.szKeyword);
    std::strcpy(answers[0].szWeight, weight.szKeyword);
    std::strcpy(answers[0].szColor, colour.szKeyword);
    std::strcpy(answers[0].szPrePunched, punched.szKeyword);
    std::strcpy(answers[1].szTray, "InTray2");
    std::strcpy(answers[1].szPaperSize, "NoSuchPaper");
    AcquisitionRequest request{};
    request.trayCount = 2;
    request.trays = answers;
    ApplyTrayAnswers(nullptr, &record_, &request);
    // Packed rows: read into locals, never bound.
    const int16_t size0 = Tray(0).nPaperSize, type0 = Tray(0).nPaperType, weight0 = Tray(0).nPaperWeight,
                  colour0 = Tray(0).nPaperColor, size1 = Tray(1).nPaperSize;
    const int punched0 = Tray(0).nPaperPrePunched;
    EXPECT_EQ(size0, -1) << "the empty size answer is the unknown size";
    EXPECT_EQ(size1, kBefore) << "a size no row carries changes nothing";
    EXPECT_EQ(type0, type.nValue);
    EXPECT_EQ(weight0, c.weightTaken ? weight.nValue : kBefore);
    EXPECT_EQ(colour0, c.colourTaken ? colour.nValue : kBefore);
    EXPECT_EQ(punched0, c.colourTaken ? punched.nValue : kBefore);
  }
}

}  // namespace
