// A stand-in document page of the host: a page template of the dialog library in a one-page sheet of its
// own, over a hosted document sheet context built as the UI plug-in builds it, with a procedure that follows
// the pages' contract with the constraint engine. It lets the whole engine run on a model from the command
// line and from tests: each choice is written into the settings and checked, a refused or declined one is
// put back.
#pragma once

#include <platform/win32.h>

#include <memory>
#include <string>
#include <vector>

#include "feature_table.h"
#include "oemdev.h"
#include "printer_records.h"
#include "sheet_context.h"
#include "ui_host.h"

namespace tn47host {

// Starts the user-interface framework in this process, as the UI library's start-up does when it attaches:
// the model's description, defaults, message pools, installed options, feature table, rules, hint blocks,
// edit-field definitions, tab tooltips and the dialog library, all read from driverFolder. false with a
// message in *error. The UI library's own start-up routine replaces this sequence.
bool StartUiFrameworkInProcess(const std::u16string& driverFolder, std::string* error);
// Undoes StartUiFrameworkInProcess (nothing when it did not run).
void StopUiFrameworkInProcess();

// The outcome of one choice made on the page.
struct PageStep {
  int result = 0;      // what the check answered (0 when no check ran)
  bool found = false;  // the feature's control and the option were found on the page
};

class FeaturePage {
 public:
  FeaturePage();
  ~FeaturePage();
  FeaturePage(const FeaturePage&) = delete;
  FeaturePage& operator=(const FeaturePage&) = delete;

  // Opens template templateId over a hosted document sheet of the printer (may be null: no fixed settings,
  // the model's default DevOption) whose OEMDEV starts as *settings. Page templates (WS_CHILD) are shown in a
  // one-page sheet; other templates run modally through MyDialogBox and return at once. false with *error.
  bool Open(HANDLE printer, WORD templateId, const OEMDEV& settings, std::string* error);
  // Chooses option (keyword, or On/Off and 1/0 for check boxes, a number for edit fields) in the control of
  // feature as a user would; the page's procedure writes and checks it.
  PageStep Choose(const std::string& feature, const std::string& option);

  HWND hwnd() const { return page_; }
  OEMDEV& Settings();
  DocSheetContext& Sheet() { return *sheet_; }
  HostDriverUI& DriverUI() { return driverUI_; }
  HostItemSet& HostItems() { return items_; }
  LPCPROPSHEETPAGEW PageRecord() const { return &record_; }
  // The result of the last check the page ran.
  int LastResult() const { return lastResult_; }

  // Feature rows whose control is on the page and locked, by keyword.
  std::vector<std::string> LockedFeatures() const;
  // Note marks on the page that are shown, each with its text.
  std::vector<std::pair<int, std::u16string>> ShownMarks() const;
  // The text of the page's message area (empty without one).
  std::u16string MessageAreaText() const;

  static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void FillControls();
  void OnControlChanged(int controlId, HWND control, int notification);
  void ApplyChoice(int controlId, const FeatureRow* row, int32_t newValue);

  static thread_local FeaturePage* opening_;  // the page whose window is being created
  std::unique_ptr<DocSheetContext> sheet_;
  OEMDEV dev_{};
  OEMUIPSPARAM params_{};
  OEMCUIPPARAM cuip_{};
  HostItemSet items_;
  HostDriverUI driverUI_;
  PROPSHEETPAGEW record_{};
  HWND host_ = nullptr;  // the one-page sheet window
  HWND page_ = nullptr;
  WORD templateId_ = 0;
  int lastResult_ = 0;
  bool filling_ = false;
};

}  // namespace tn47host
