// The printer's document sheet as the UI plug-in shows it, with the pages of the user-interface library, played
// as a user plays it. `page`, `options` and `print --option` all open it here, so that a feature is read and
// chosen on one page, the real one, whichever command asks: what that page does with a choice (the position
// it picks when stapling is switched on, the settings its rules change, a refusal) is what every command gets.
//
// The sheet shows the pages the plug-in adds and, after them, the library's Finish page (stapling, punching, the
// finisher's output), which the plug-in leaves out but the library exports and a host may add.
#pragma once

#include <platform/win32.h>

#include <functional>
#include <string>
#include <vector>

#include "control_table.h"
#include "feature_options.h"
#include "oemdev.h"
#include "ui_host.h"

namespace tn47host {

// A choice as the user gives it: a feature keyword and a choice's keyword or shown name, On/Off (1/0) for a
// check box, a number for an edit field.
struct PageChoice {
  std::string feature, option;
};

// What the page did with one choice.
struct PageChoiceResult {
  enum Outcome {
    kApplied,     // the settings hold the choice
    kRefused,     // the page put the old value back
    kDeclined,    // a question of the rules was answered no
    kNoControl,   // the page has no control that chooses it
    kNotOffered,  // the control does not offer it now; offered lists what it offers
  };
  Outcome outcome = kNoControl;
  OEMDEV before{};      // the settings before the choice
  size_t firstBox = 0;  // the first of the message boxes the choice raised (automation::MessageBoxes())
  std::string offered;  // kNotOffered: the control's items, as "A", "B"
  std::string value;    // the value asked of the settings field (the choice's value, or the number)
  const ControlRow* row = nullptr;
  bool applied() const { return outcome == kApplied; }
};

class DocumentSheet {
 public:
  // The sheet of the printer over *settings (the host's whole DEVMODE), which the pages change as the user
  // works; host has the UI plug-in loaded.
  DocumentSheet(UiHost& host, HANDLE printer, const std::u16string& printerName, UiDevmode* settings)
      : host_(host), printer_(printer), name_(printerName), dm_(settings) {}

  // Shows the sheet and calls play while it is shown; the sheet is then applied when play answered true, else
  // cancelled. Message boxes are answered `answer` (IDYES or IDNO for questions).
  SheetRunResult Run(const std::function<bool(DocumentSheet&)>& play, int answer = IDYES);

  // While shown: the page of the template, chosen as a user clicks its tab; null when the sheet has none.
  HWND OpenPage(int templateId);
  // The title of the page of the template (empty when the sheet has none).
  std::string PageTitle(int templateId) const;
  // The sheet's pages as "\"Basics\" (100), ...".
  std::string PageList() const;
  HWND window() const { return sheet_; }
  // The settings as the pages hold them now.
  const OEMDEV& Settings() const { return *dm_->Oemdev(); }
  UiDevmode& Devmode() { return *dm_; }

  // Makes the choice on the page of template templateId (opened) as a user would: a combo or list item by
  // the choice's shown name, a check box clicked to the state, a radio button clicked, a number typed. features
  // (from ReadSheetFeatures) give the names of the choices and the field a feature is kept in.
  PageChoiceResult Choose(HWND page, int templateId, const std::vector<SheetFeature>& features,
                          const PageChoice& choice);

 private:
  UiHost& host_;
  HANDLE printer_;
  std::u16string name_;
  UiDevmode* dm_;
  HWND sheet_ = nullptr;
  std::vector<WORD> templates_;
};

// Message-box text on one line: line breaks as " | ".
std::string OneLineText(const std::u16string& text);

}  // namespace tn47host
