// The host's property sheets over the UI plug-in: the document and printer sheets as the host runs them
// (CommonUIProp, the plug-in's INIT and GET_INFO_HEADER, PropertySheetW over the pages the plug-in handed
// over, SET_RESULT with the sheet's answer, DESTROY), and the events the spooler passes on.
#pragma once

#include <platform/win32.h>

#include <string>
#include <vector>

#include "com_prop_sheet.h"

namespace tn47host {

struct SheetRunOptions {
  // DOCUMENTPROPERTYHEADER.fMode of a document sheet and OEMUIPSPARAM.dwFlags of either sheet.
  DWORD documentMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT;
  DWORD sheetFlags = 0;
  HWND parent = nullptr;
  // A printer sheet's Configure page shown with this template of the dialog library in place of the one the
  // plug-in gives (102): one of the page's other layouts. 0 keeps the plug-in's.
  WORD configureTemplate = 0;
  // A document sheet's Stamp/Composition page shown with this template of the dialog library in place of the
  // one the plug-in gives (190): one of the page's larger layouts (104, 204). 0 keeps the plug-in's.
  WORD stampTemplate = 0;
  // A document sheet with the Initialize page (template 161, the user-interface library's
  // Prc_DocInitializeProc), which the plug-in never adds: appended after the plug-in's pages with their page
  // parameter, as the plug-in adds its own.
  bool initializePage = false;
  // A document sheet with the Finish page (template 109, the user-interface library's exported
  // Prc_DocFinishingProc_T1), which the plug-in never adds either: appended the same way, so that stapling,
  // punching and the finisher's output are chosen on the library's own page.
  bool finishPage = false;
  // When set, filled with the dialog-library template of each page, in the sheet's order, before the sheet is
  // shown (so that a script can find a page by its template).
  std::vector<WORD>* pageTemplates = nullptr;
};

// What one sheet run did.
struct SheetRunResult {
  HRESULT commonUI = E_FAIL;  // CommonUIProp
  HRESULT init = E_FAIL;      // the plug-in's INIT
  HRESULT header = E_FAIL;    // GET_INFO_HEADER
  std::u16string title;       // the header's title
  INT_PTR answer = -1;        // PropertySheetW: 1 when applied (OK or Apply), 0 cancelled, -1 not shown
  HRESULT setResult = E_FAIL;
  HRESULT destroy = E_FAIL;
  std::vector<ComPropSheetCall> calls;  // every call of the host's common property-sheet function
  std::vector<std::u16string> pageTitles;
  std::string error;
  bool ok() const { return answer > 0; }
};

}  // namespace tn47host
