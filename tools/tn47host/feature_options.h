// Features and choices by name, as the document pages offer them: what `options` lists and what
// `print --option` chooses.
//
// Nothing here is a list of its own: the features are the rows of the UI library's feature table that show on
// a document page of this model (the device description's option lists, the installed options and the
// printer's fixed settings applied as the pages apply them), read over the user's settings on the page that
// shows each of them. A choice is made on that page as a user makes it, so the constraint engine checks it as
// it checks a click, and what its rules change or refuse comes back in words.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oemdev.h"
#include "ui_host.h"

namespace tn47host {

struct FeatureChoice {
  std::string keyword;     // "Duplex"
  std::string name;        // "2-Sided"
  int32_t value = 0;       // what the settings hold for it
  bool forbidden = false;  // a rule forbids it in the current settings
  int controlId = 0;       // the radio button that chooses it on the page (0 for the other kinds of control)
};

enum class FeatureKind { kChoice, kSwitch, kNumber };

struct SheetFeature {
  std::string keyword;  // "DoubleSides"
  std::string name;     // "Print Type"
  FeatureKind kind = FeatureKind::kChoice;
  int pageId = 0;                      // the document page that shows it
  std::string pageName;                // "Layout"
  std::vector<FeatureChoice> choices;  // empty for numbers
  std::string current;                 // the keyword chosen now (the number for numbers; empty: none of them)
  int32_t value = 0;                   // the value the settings hold
  bool locked = false;                 // a rule or a fixed setting of the printer keeps it as it is
  // Its control is greyed on its page in the current settings: it depends on another choice (the zoom factor
  // while the zoom is automatic, the staple position while stapling is off), or it is locked. A control the page
  // hides is not greyed. Read from the pages of the document sheet (ReadShownSheetFeatures); false where only
  // ReadSheetFeatures read them.
  bool greyed = false;
  // Its page does not show its control in the current settings (the model lacks it, or the page shows it only
  // with another choice): the pages and print -O cannot choose it. Read as greyed is.
  bool hidden = false;
  std::string field;  // the OEMDEV field it is kept in ("nDuplex"), empty when elsewhere
  int controlId = 0;  // its control on the page (0 for radio buttons: one per choice)
};

// The document features of the printer (may be null: the model's default installed options) over settings, in
// page order. Needs the user-interface framework started in this process (StartUiFrameworkInProcess); the
// display names come from the description in driverFolder. false with *error.
bool ReadSheetFeatures(HANDLE printer, const std::u16string& driverFolder, const OEMDEV& settings,
                       std::vector<SheetFeature>* features, std::string* error);

// ReadSheetFeatures, and then whether each feature's control is greyed or hidden as the user sees its page: the
// printer's document sheet (document_sheet.h) is shown over settings, each page opened in turn as a user clicks its
// tab, and cancelled, so nothing is stored. host has the UI plug-in loaded; printer is not null. false with *error.
bool ReadShownSheetFeatures(UiHost& host, HANDLE printer, const std::u16string& printerName,
                            const std::u16string& driverFolder, const UiDevmode& settings,
                            std::vector<SheetFeature>* features, std::string* error);

// The feature of that keyword (without regard to case), or null.
const SheetFeature* FindSheetFeature(const std::vector<SheetFeature>& features, const std::string& keyword);

// One choice by name, as given ("sides=two-sided-long-edge", "duplex" -> "DoubleSides").
struct NamedChoice {
  std::string name;
  std::string choice;
};

// Chooses each named choice in order on the page of its feature in the printer's document sheet
// (document_sheet.h), opened once over *settings and cancelled at the end, so nothing is stored: feature
// keywords and choice keywords (or display names) without regard to case, and the Linux printing names that
// map one to one (sides, number-up, orientation-requested, media, copies). *chosen becomes the settings the
// pages then hold; each step's report ("DoubleSides=Duplex: applied", what the rules also changed, their
// messages) is appended to *report. false with *error (nothing of *chosen changed) for an unknown name or
// choice (with the nearest known ones) or a choice the page refused, or a question of its rules that was
// declined. *fields gets the OEMDEV fields the choices changed (those of the chosen features, and what the pages
// changed with them); what the pages set on their own as they opened is not among them. Needs the user-interface
// framework started in this process (the names are read with ReadSheetFeatures).
bool ChooseSheetFeatures(UiHost& host, HANDLE printer, const std::u16string& printerName,
                         const std::u16string& driverFolder, const std::vector<NamedChoice>& choices,
                         const UiDevmode& settings, OEMDEV* chosen, std::vector<std::string>* fields,
                         std::vector<std::string>* report, std::string* error);

// Where a feature is chosen when a page lacks it: "; DoubleSides is on the Layout page (--id 101)", or the nearest
// known names ("; did you mean DoubleSides=Duplex?"); empty when nothing is near. Opens the document pages.
std::string WhereToChoose(HANDLE printer, const std::u16string& driverFolder, const OEMDEV& settings,
                          const std::string& name, const std::string& choice);

// The known names nearest to a name (edit distance without regard to case, a name holding the other first),
// at most three; empty when none is near.
std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& known);

// The Linux printing names print --option takes besides the feature keywords.
const std::vector<std::string>& LinuxOptionNames();

}  // namespace tn47host
