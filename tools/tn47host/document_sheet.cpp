// The document sheet through the UI plug-in, played as a user (document_sheet.h).
#include "document_sheet.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <platform/modal_hooks.h>
#include <platform/strings.h>

#include <cctype>
#include <cstdlib>

#include "setting_rules.h"

namespace tn47host {

namespace {

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }
std::string Narrow(const std::u16string& s) { return platform::WideToUtf8(s); }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string WindowText(HWND window) {
  WCHAR text[2048] = {};
  if (!window) return {};
  GetWindowTextW(window, text, 2048);
  return Narrow(std::u16string(reinterpret_cast<const char16_t*>(text)));
}

bool RowShowsOn(const ControlRow& row, int templateId) {
  for (int32_t id : row.nPageId) {
    if (id == 0) break;
    if (id == templateId) return true;
  }
  return false;
}

// The control of a feature on the page (for a radio row, the button of the option), with its row; null when
// the page has none. A feature whose keyword follows the settings (the binding edge is BindingEdge_PRN_Landscape
// in landscape) is found by the control it was read from.
HWND FeatureControl(HWND page, int templateId, const std::string& feature, const std::string& option, int controlId,
                    const ControlRow** found) {
  for (const ControlRow* row = ControlTable; row->szFeature[0]; ++row) {
    if (!RowShowsOn(*row, templateId)) continue;
    if (!SameText(row->szFeature, feature) && !(controlId && row->nControlId == controlId)) continue;
    if (row->nControlKind == kControlRadio && !SameText(row->szOption, option)) continue;
    HWND control = automation::FindById(page, row->nControlId);
    if (!control || !IsWindowVisible(control)) continue;
    *found = row;
    return control;
  }
  return nullptr;
}

std::u16string ItemText(HWND control, bool combo, LRESULT index) {
  const LRESULT units = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
  if (units < 0 || units > 1024) return {};
  std::u16string text(static_cast<size_t>(units) + 1, u'\0');
  SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(units));
  return text;
}

// The text of the selected item of a combo or list box.
std::string SelectedText(HWND control, bool combo) {
  const LRESULT sel = SendMessageW(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  return sel < 0 ? std::string() : Narrow(ItemText(control, combo, sel));
}

}  // namespace

std::string OneLineText(const std::u16string& text) {
  std::string s = Narrow(text), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += " | ";
      while (i + 1 < s.size() && s[i + 1] == ' ') ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

SheetRunResult DocumentSheet::Run(const std::function<bool(DocumentSheet&)>& play, int answer) {
  // A page that asks the host for a DEVMODE (DocumentPropertiesW) gets it through the same plug-in.
  host_.InstallDocumentPropertiesHook();
  automation::ClearDialogScripts();
  automation::AnswerMessageBoxesContaining(u"", answer);
  automation::ScriptPropertySheet({automation::step::Do([this, &play](HWND sheet) {
    sheet_ = sheet;
    const bool apply = play(*this);
    automation::PressSheetButton(sheet, apply ? PSBTN_OK : PSBTN_CANCEL);
    sheet_ = nullptr;
  })});
  SheetRunOptions options;
  options.pageTemplates = &templates_;
  options.finishPage = true;
  SheetRunResult result = host_.RunSheet(OEMCUIP_DOCPROP, printer_, name_, dm_, options);
  automation::ClearDialogScripts();
  return result;
}

HWND DocumentSheet::OpenPage(int templateId) {
  int index = -1;
  for (size_t i = 0; i < templates_.size() && index < 0; ++i)
    if (templates_[i] == templateId) index = static_cast<int>(i);
  if (index < 0 || !sheet_ || !automation::SelectSheetPage(sheet_, index)) return nullptr;
  HWND page = platform::modal::SheetPageWindow(sheet_, index);
  automation::Pump();
  return page;
}

std::string DocumentSheet::PageTitle(int templateId) const {
  for (size_t i = 0; i < templates_.size(); ++i)
    if (templates_[i] == templateId && sheet_)
      return Narrow(platform::modal::SheetPageTitle(sheet_, static_cast<int>(i)));
  return {};
}

std::string DocumentSheet::PageList() const {
  std::string list;
  for (int i = 0; sheet_ && i < platform::modal::SheetPageCount(sheet_); ++i) {
    list += (i ? ", \"" : "\"") + Narrow(platform::modal::SheetPageTitle(sheet_, i)) + "\"";
    if (static_cast<size_t>(i) < templates_.size()) list += " (" + std::to_string(templates_[i]) + ")";
  }
  return list;
}

PageChoiceResult DocumentSheet::Choose(HWND page, int templateId, const std::vector<SheetFeature>& features,
                                       const PageChoice& c) {
  PageChoiceResult result;
  const SheetFeature* feature = nullptr;
  for (const SheetFeature& f : features)
    if (SameText(f.keyword, c.feature)) feature = &f;
  const FeatureChoice* choice = nullptr;
  if (feature)
    for (const FeatureChoice& ch : feature->choices)
      if (!choice && (SameText(ch.keyword, c.option) || SameText(ch.name, c.option))) choice = &ch;
  const std::string keyword = choice ? choice->keyword : c.option;
  const ControlRow* row = nullptr;
  HWND control = FeatureControl(page, templateId, c.feature, keyword, feature ? feature->controlId : 0, &row);
  result.row = row;
  if (!control) return result;
  const bool combo = row->nControlKind == kControlCombo, list = row->nControlKind == kControlList;
  result.firstBox = automation::MessageBoxes().size();
  result.before = Settings();
  bool done = false;
  std::string shown;  // what the control shows when the choice took
  if (combo || list) {
    if (!choice) return result;
    // The item shows the choice's name; the name as the user gave it, or the keyword, where the model gives none.
    auto offered = [&](const std::string& name) {
      const std::u16string text = Wide(name);
      return !name.empty() && SendMessageW(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                           static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) >= 0;
    };
    for (const std::string& name : {choice->name, c.option, choice->keyword})
      if (shown.empty() && offered(name)) shown = name;
    if (shown.empty()) {
      // The page does not offer it now (the model's rules or the other settings leave it out).
      const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count && i < 64; ++i)
        result.offered += (i ? ", \"" : "\"") + Narrow(ItemText(control, combo, i)) + "\"";
      result.outcome = PageChoiceResult::kNotOffered;
      return result;
    }
    const std::u16string text = Wide(shown);
    done = combo ? automation::ChooseComboText(control, text) : automation::ChooseListText(control, text);
  } else if (row->nControlKind == kControlCheck) {
    int on = -1;
    if (c.option == "On" || c.option == "on" || c.option == "1") on = 1;
    if (c.option == "Off" || c.option == "off" || c.option == "0") on = 0;
    if (on < 0 && choice) on = choice->value ? 1 : 0;
    if (on < 0) return result;
    shown = on ? "1" : "0";
    done =
        IsDlgButtonChecked(GetParent(control), row->nControlId) == static_cast<UINT>(on ? BST_CHECKED : BST_UNCHECKED)
            ? true
            : automation::SetCheck(control, on ? BST_CHECKED : BST_UNCHECKED);
  } else if (row->nControlKind == kControlRadio) {
    shown = "1";
    done = automation::Click(control);
  } else if (row->nControlKind == kControlEdit) {
    char* end = nullptr;
    std::strtol(c.option.c_str(), &end, 10);
    if (c.option.empty() || !end || *end) return result;
    shown = c.option;
    done = automation::TypeText(control, Wide(c.option));
  } else {
    return result;
  }
  automation::Pump();
  // What the page did: the settings hold the choice, or the page kept or put back the old value (after a
  // question the user answered no, or a refusal). A feature kept outside the settings is judged by its control.
  bool kept = done;
  int fieldRow = 0;
  const OemdevField* field = feature && !feature->field.empty() ? FindSettingField(feature->field, &fieldRow) : nullptr;
  result.value = choice && row->nControlKind != kControlEdit ? std::to_string(choice->value) : c.option;
  if (kept && field) {
    const std::string now = SettingText(Settings(), *field, fieldRow);
    kept = row->nControlKind == kControlEdit ? now == c.option
                                             : (choice ? now == std::to_string(choice->value) : now == shown);
  } else if (kept && (combo || list)) {
    kept = SelectedText(control, combo) == shown;
  } else if (kept && row->nControlKind == kControlCheck) {
    kept = (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) == (shown == "1");
  } else if (kept && row->nControlKind == kControlRadio) {
    kept = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  } else if (kept && row->nControlKind == kControlEdit) {
    kept = WindowText(control) == shown;
  }
  bool declined = false;
  const auto all = automation::MessageBoxes();
  for (size_t i = result.firstBox; i < all.size(); ++i)
    declined = declined || ((all[i].style & MB_YESNO) && all[i].answer == IDNO);
  result.outcome = kept       ? PageChoiceResult::kApplied
                   : declined ? PageChoiceResult::kDeclined
                              : PageChoiceResult::kRefused;
  return result;
}

}  // namespace tn47host
