// The host's common property-sheet function (PFNCOMPROPSHEET) as the UI plug-in calls it while it builds its
// sheets: every call is recorded; CPSFUNC_INSERT_PSUIPAGEW gives a page group, CPSFUNC_ADD_HPROPSHEETPAGE files a
// page under the group (or sheet) it names, CPSFUNC_SET_HSTARTPAGE and CPSFUNC_SET_RESULT are kept; every other
// function answers 0. The host's own pages are not drawn: the sheet shows the pages the plug-in handed over.
#pragma once

#include <platform/win32.h>

#include <memory>
#include <vector>

namespace tn47host {

// One call of the function.
struct ComPropSheetCall {
  HANDLE target;  // the sheet or group handle the caller passed
  UINT function;
  LPARAM lParam1;
  LPARAM lParam2;
  LONG_PTR answer;
  // CPSFUNC_INSERT_PSUIPAGEW: the insertion block's size, type and mode as passed (else zero).
  WORD insertSize = 0;
  BYTE insertType = 0;
  BYTE insertMode = 0;
};

class ComPropSheet {
 public:
  ComPropSheet();
  ~ComPropSheet();  // destroys the pages that were never handed to a sheet
  ComPropSheet(const ComPropSheet&) = delete;
  ComPropSheet& operator=(const ComPropSheet&) = delete;

  // The host's sheet handle and function, as PROPSHEETUI_INFO carries them.
  HANDLE handle() const;
  static LONG_PTR CALLBACK Function(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

  const std::vector<ComPropSheetCall>& calls() const { return calls_; }
  // The pages in sheet order (groups inserted as first child come first) and the index of the first page of
  // the start group (0 when none was set).
  std::vector<HPROPSHEETPAGE> Pages() const;
  int StartIndex() const;
  // The handle given with CPSFUNC_SET_HSTARTPAGE, and the last CPSFUNC_SET_RESULT value (-1 none).
  HANDLE startHandle() const { return start_; }
  LONG_PTR lastResult() const { return result_; }
  // The pages now belong to a sheet that destroys them (PropertySheetW).
  void PagesHandedOver() { handedOver_ = true; }

 private:
  struct Group {
    std::vector<HPROPSHEETPAGE> pages;
  };
  LONG_PTR Call(HANDLE target, UINT function, LPARAM lParam1, LPARAM lParam2, ComPropSheetCall* record);
  Group* GroupOf(HANDLE h);

  std::vector<std::unique_ptr<Group>> groups_;  // [0] is the sheet itself; inserted groups in sheet order
  std::vector<ComPropSheetCall> calls_;
  HANDLE start_ = nullptr;
  LONG_PTR result_ = -1;
  bool handedOver_ = false;
};

}  // namespace tn47host
