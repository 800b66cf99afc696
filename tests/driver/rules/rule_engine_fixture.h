// Test helpers of the constraint engine: the sample model installed as the library's description with its
// message pools, the feature table built over it, a document sheet whose records the rows point at, rules
// written in the rule file's source form, and pages made from small dialog templates.
#pragma once

#include <automation/dialog_scripts.h>
#include <gtest/gtest.h>
#include <platform/win32.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../uilib/uilib_fixture.h"
#include "constraint_file.h"
#include "disp_strings.h"
#include "feature_field_map.h"
#include "rule_changes.h"
#include "rule_evaluation.h"
#include "rule_index.h"
#include "rulefile.h"
#include "sheet_context.h"

namespace enginetest {

// A control of a test page: class name, id, style (WS_CHILD is added), rectangle in dialog units, text.
struct ControlSpec {
  std::u16string className;
  int id;
  DWORD style;
  short x, y, cx, cy;
  std::u16string text;
};

inline INT_PTR CALLBACK PlainPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A modeless dialog made from a DLGTEMPLATE of those controls, destroyed with the object.
class TestPage {
 public:
  explicit TestPage(const std::vector<ControlSpec>& controls) {
    auto put16 = [&](uint16_t v) {
      bytes_.push_back(static_cast<uint8_t>(v));
      bytes_.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(static_cast<uint16_t>(v));
      put16(static_cast<uint16_t>(v >> 16));
    };
    auto text = [&](const std::u16string& s) {
      for (char16_t c : s) put16(c);
      put16(0);
    };
    put32(WS_POPUP | WS_CAPTION);
    put32(0);
    put16(static_cast<uint16_t>(controls.size()));
    put16(0), put16(0), put16(300), put16(200);
    put16(0), put16(0);  // no menu, the dialog class
    text(u"Page");
    for (const ControlSpec& c : controls) {
      while (bytes_.size() % 4) bytes_.push_back(0);
      put32(WS_CHILD | c.style);
      put32(0);
      put16(static_cast<uint16_t>(c.x)), put16(static_cast<uint16_t>(c.y));
      put16(static_cast<uint16_t>(c.cx)), put16(static_cast<uint16_t>(c.cy));
      put16(static_cast<uint16_t>(c.id));
      text(c.className);
      text(c.text);
      put16(0);
    }
    hwnd_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                       PlainPageProc, 0);
  }
  ~TestPage() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  TestPage(const TestPage&) = delete;
  TestPage& operator=(const TestPage&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  std::vector<uint8_t> bytes_;
  HWND hwnd_ = nullptr;
};

inline std::string SampleDescriptionSource() {
  std::ifstream in(tn47test::SourceDir() / "model/tn47-2/TRAXQELD.vdfsrc", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EngineTest : public ::testing::Test {
 protected:
  // The sample model, unless a test gives a description of its own.
  void SetUp() override { Install(SampleDescriptionSource()); }
  // The installed description's file (for tests that load more of its sections).
  VdfFile* ModelFile() { return model_ ? model_->file : nullptr; }
  void Install(const std::string& description) {
    model_.reset();
    model_ = std::make_unique<uilibtest::InstalledDescription>(description);
    ASSERT_NE(model_->BuildTable(), nullptr);
    ASSERT_TRUE(AllocMessageStrPools());
    LoadAllMessageStrPools(model_->file);
    sheet_ = std::make_unique<DocSheetContext>();
    InitDocSheetContext(sheet_.get());
    dev_ = DefaultOEMDEV();
    params_.pOEMDM = &dev_;
    sheet_->pOemUIPSParam = &params_;
    page_.lParam = reinterpret_cast<LPARAM>(sheet_.get());
    devOption_ = DefaultDevOption();
    GetConstraintCheckState() = ConstraintCheckState{};
    automation::ResetDialogAutomation();
    Map(nullptr);
  }
  void TearDown() override {
    FreeRuleIndex();
    FreeVdfConstraintRules();
    FreeMessageStrPools();
    GetConstraintCheckState() = ConstraintCheckState{};
    PaperSettingSaved = {};
    automation::ResetDialogAutomation();
    dialogs_.clear();
    model_.reset();
  }

  // Rules from source text, loaded as the start-up loads them and indexed over the feature table.
  void Rules(const std::string& source) {
    const auto path = dir_.path() / "TRAXQELC.VDF";
    vdf::ParseRuleSource(source).WriteFile(path.string());
    const std::u16string wide = path.u16string();
    LoadVdfConstraintRulesFromPath(reinterpret_cast<LPCWSTR>(wide.c_str()), &header_);
    ASSERT_GT(GetConstraintRuleCount(), 0);
    ASSERT_EQ(BuildRuleIndex(GetConstraintRules(), GetConstraintRuleCount()), 1);
  }

  // Points the rows at the sheet's records, as every check does first.
  void Map(HWND page, UINT changedControl = 0) {
    MapFeaturesToOEMDEV(page, static_cast<int32_t>(changedControl), FeatureTable, &dev_, &devOption_, ui());
  }

  int Row(const char* feature, const char* option = nullptr) {
    int row = uilibtest::Row(FeatureTable, feature, option);
    EXPECT_GE(row, 0) << feature;
    return row;
  }
  FeatureRow& R(const char* feature, const char* option = nullptr) {
    int row = Row(feature, option);
    return FeatureTable[row < 0 ? 0 : row];
  }
  // A setting's value through its row, as the engine reads and writes it.
  void Set(const char* feature, int32_t value) {
    FeatureRow& r = R(feature);
    ASSERT_NE(r.pValue, nullptr) << feature;
    StoreFeatureValue(&r, r.pValue, value);
  }
  int32_t Get(const char* feature) {
    FeatureRow& r = R(feature);
    return ReadFeatureValue(r.pValue, &r);
  }
  // The value of an option of a row's list, by keyword.
  int32_t OptionValue(const char* feature, const char* option) {
    FeatureRow& r = R(feature);
    std::u16string text = uilibtest::Wide(option);
    int32_t index = ResolveOptionKeyword(reinterpret_cast<const WCHAR*>(text.c_str()), &r);
    EXPECT_FALSE(IsOptionCode(index)) << feature << " " << option;
    return GetOptionValue(&r, index);
  }
  int32_t OptionIndex(const char* feature, const char* option) {
    std::u16string text = uilibtest::Wide(option);
    return ResolveOptionKeyword(reinterpret_cast<const WCHAR*>(text.c_str()), &R(feature));
  }

  // A page of the sheet: a modeless dialog with the given controls, the page's id and the sheet's page record.
  HWND Page(const std::vector<ControlSpec>& controls, LONG_PTR pageId) {
    dialogs_.push_back(std::make_unique<TestPage>(controls));
    HWND page = dialogs_.back()->hwnd();
    EXPECT_NE(page, nullptr);
    SetWindowLongPtrW(page, GWLP_ID, pageId);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&page_));
    return page;
  }

  SheetUiState* ui() { return &sheet_->uiState; }
  std::u16string Pool(MessagePoolId pool, int slot) { return uilibtest::Wide(GetPoolText(pool, slot)); }

  OEMDEV dev_{};
  DevOption devOption_{};
  PROPSHEETPAGEW page_{};

 private:
  tn47test::TempDir dir_;
  std::unique_ptr<uilibtest::InstalledDescription> model_;
  std::unique_ptr<DocSheetContext> sheet_;
  OEMUIPSPARAM params_{};
  VdfConstraintHeader header_{};
  std::vector<std::unique_ptr<TestPage>> dialogs_;
};

}  // namespace enginetest
