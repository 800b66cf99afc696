// Features and choices by name over the document pages (feature_options.h).
#include "feature_options.h"

#include <automation/automation.h>
#include <automation/dialog_scripts.h>
#include <platform/strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "control_table.h"
#include "document_sheet.h"
#include "feature_page.h"
#include "feature_table.h"
#include "my_tab_model.h"
#include "oemdev_layout.h"
#include "option_combo.h"
#include "rule_index.h"
#include "setting_list.h"
#include "setting_rules.h"
#include "vdf_file.h"

namespace tn47host {

namespace {

std::string Utf8(const std::u16string& s) { return platform::WideToUtf8(s); }

std::string Field32(const WCHAR* text) {
  size_t n = 0;
  while (n < 32 && text[n]) ++n;
  return Utf8(std::u16string(text, n));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// A control's text as a name: '&' marks gone ("&&" gives "&"), a trailing ':' or "..." cut, spaces trimmed.
std::string ControlName(HWND control) {
  WCHAR text[256] = {};
  if (!control || GetWindowTextW(control, text, 256) <= 0) return {};
  std::string s;
  const std::string raw = Utf8(std::u16string(text));
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] != '&') continue;
    if (raw[i] == '&') ++i;
    s += raw[i];
  }
  while (!s.empty() && (s.back() == ':' || s.back() == '.' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

bool IsLabel(HWND control) {
  WCHAR cls[32] = {};
  if (!control || GetClassNameW(control, cls, 32) <= 0) return false;
  const std::string c = Lower(Utf8(std::u16string(cls)));
  if (c == "static") return true;
  return c == "button" && (GetWindowLongPtrW(control, GWL_STYLE) & 0x0F) == BS_GROUPBOX;
}

bool RowOnPage(const FeatureRow& row, HWND page, int pageId) {
  if (row.nControlId <= 0 || !GetDlgItem(page, row.nControlId)) return false;
  for (int32_t id : row.nPageId) {
    if (id == 0) break;
    if (id == pageId) return true;
  }
  return false;
}

// The OEMDEV field a row's value lives in, by where it points in the page's record.
std::string FieldOf(const FeatureRow& row, const OEMDEV& dev) {
  const auto* at = static_cast<const BYTE*>(row.pValue);
  const auto* base = reinterpret_cast<const BYTE*>(&dev);
  if (!at || at < base || at >= base + sizeof(dev)) return {};
  const size_t offset = static_cast<size_t>(at - base);
  for (const OemdevField& f : OemdevFields()) {
    if (f.kind == OemdevFieldKind::kReserved || f.kind == OemdevFieldKind::kSlot) continue;
    for (int r = 0; r < f.count; ++r) {
      const size_t start = f.offset + static_cast<size_t>(r) * f.stride;
      if (offset >= start && offset < start + f.size) return OemdevFieldName(f, r);
    }
  }
  return {};
}

// The display name of a feature: the description's show-setting name of its keyword, else the label the page
// shows beside its control (its own text for a check box), else the keyword.
// A name as a line shows it: a format's conversions ("Zoom (%d-%d%%)") cut off with what they stand in.
std::string PlainName(std::string name) {
  const size_t format = name.find('%');
  if (format == std::string::npos) return name;
  const size_t open = name.rfind('(', format);
  name = name.substr(0, open == std::string::npos ? format : open);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool HasLetter(const std::string& s) {
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return false;
}

std::string FeatureName(const FeatureRow& row, HWND page, const std::string& keyword) {
  const std::string shown = PlainName(Utf8(std::u16string(ShowSettingName(("ES_" + keyword).c_str()).c_str())));
  if (HasLetter(shown)) return shown;
  for (int32_t id : row.nRelatedId) {
    if (id == 0) break;
    HWND control = GetDlgItem(page, id);
    if (IsLabel(control)) {
      const std::string name = PlainName(ControlName(control));
      if (HasLetter(name) && name.front() != '[') return name;
    }
  }
  if (row.nControlKind == kControlCheck) {
    const std::string name = ControlName(GetDlgItem(page, row.nControlId));
    if (!name.empty()) return name;
  }
  return keyword;
}

std::vector<FeatureChoice> ListChoices(const FeatureRow& row) {
  std::vector<FeatureChoice> choices;
  for (int32_t i = 0;; ++i) {
    const OptionItemHead* o = GetOptionRowAt(row.pOptionList, i);
    if (!o) break;
    WCHAR name[kOptionNameUnits];
    OptionRowName(o, name);
    FeatureChoice c;
    c.keyword = std::string(o->szKeyword, strnlen(o->szKeyword, sizeof o->szKeyword));
    c.name = Utf8(std::u16string(name));
    c.value = o->nValue;
    c.forbidden = o->nDisabledMark != 0;
    choices.push_back(c);
  }
  return choices;
}

bool NumericWidth(int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      return true;
    default:
      return false;
  }
}

// The message boxes shown from the index on, each on one line with its runs of blanks squeezed.
std::vector<std::string> BoxTexts(size_t from) {
  std::vector<std::string> texts;
  const auto boxes = automation::MessageBoxes();
  for (size_t i = from; i < boxes.size(); ++i) {
    std::string t = Utf8(boxes[i].text);
    for (char& c : t)
      if (c == '\r' || c == '\n') c = ' ';
    std::string squeezed;
    for (char c : t)
      if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    texts.push_back(squeezed);
  }
  return texts;
}

// The features of one open page, added to *features unless an earlier page showed them.
void ReadPage(FeaturePage& page, int pageId, const std::string& pageName, std::vector<SheetFeature>* features,
              std::set<std::string>* seen) {
  std::map<std::string, size_t> here;  // radio groups: keyword -> index in *features
  for (const FeatureRow* r = FeatureTable; r && r->szFeature[0]; ++r) {
    if (!RowOnPage(*r, page.hwnd(), pageId) || r->bDeviceOption || !r->pValue) continue;
    const std::string keyword = Field32(r->szFeature);
    const std::string folded = Lower(keyword);
    const int32_t value = ReadFeatureValue(r->pValue, r);
    if (r->nControlKind == kControlRadio) {
      const int32_t code = ResolveOptionKeyword(r->szOption, r);
      if (IsOptionCode(code)) continue;
      auto at = here.find(folded);
      if (at == here.end()) {
        if (seen->count(folded)) continue;
        SheetFeature f;
        f.keyword = keyword;
        f.name = FeatureName(*r, page.hwnd(), keyword);
        f.kind = FeatureKind::kChoice;
        f.pageId = pageId;
        f.pageName = pageName;
        f.value = value;
        f.field = FieldOf(*r, page.Settings());
        features->push_back(f);
        seen->insert(folded);
        at = here.emplace(folded, features->size() - 1).first;
      }
      SheetFeature& f = (*features)[at->second];
      FeatureChoice c;
      c.keyword = Field32(r->szOption);
      c.name = ControlName(GetDlgItem(page.hwnd(), r->nControlId));
      c.value = GetOptionValue(r, code);
      c.controlId = r->nControlId;
      f.locked = f.locked || r->bLocked;
      if (c.value == value) f.current = c.keyword;
      f.choices.push_back(c);
      continue;
    }
    if (r->nControlKind != kControlCombo && r->nControlKind != kControlList && r->nControlKind != kControlCheck &&
        !(r->nControlKind == kControlEdit && NumericWidth(r->nWidthCode)))
      continue;
    if (seen->count(folded)) continue;
    SheetFeature f;
    f.keyword = keyword;
    f.name = FeatureName(*r, page.hwnd(), keyword);
    f.pageId = pageId;
    f.pageName = pageName;
    f.value = value;
    f.locked = r->bLocked != 0;
    f.field = FieldOf(*r, page.Settings());
    f.controlId = r->nControlId;
    if (r->nControlKind == kControlEdit) {
      f.kind = FeatureKind::kNumber;
      f.current = std::to_string(value);
    } else {
      f.kind = r->nControlKind == kControlCheck ? FeatureKind::kSwitch : FeatureKind::kChoice;
      f.choices = ListChoices(*r);
      if (f.kind == FeatureKind::kSwitch && f.choices.empty()) f.choices = {{"Off", "Off", 0}, {"On", "On", 1}};
      for (const FeatureChoice& c : f.choices)
        if (f.kind == FeatureKind::kSwitch ? (c.value != 0) == (value != 0) : c.value == value) {
          f.current = c.keyword;
          break;
        }
      if (f.kind == FeatureKind::kChoice && f.choices.empty()) continue;
    }
    features->push_back(f);
    seen->insert(folded);
  }
}

// Whether a feature's control is greyed on its page, open in the shown sheet: disabled, and for a radio group
// every button of it. Only a control the page shows counts: one the page hides for this model is not there to
// be greyed (the page has no control that chooses it, and says so).
bool GreyedOnPage(HWND page, const SheetFeature& f) {
  std::vector<int> ids;
  if (f.controlId) ids.push_back(f.controlId);
  for (const FeatureChoice& c : f.choices)
    if (c.controlId) ids.push_back(c.controlId);
  bool shown = false;
  for (int id : ids) {
    HWND control = automation::FindById(page, id);
    if (!control || !IsWindowVisible(control)) continue;
    if (IsWindowEnabled(control)) return false;
    shown = true;
  }
  return shown;
}

// Whether a page shows none of a feature's controls (for a radio group, none of its buttons).
bool HiddenOnPage(HWND page, const SheetFeature& f) {
  std::vector<int> ids;
  if (f.controlId) ids.push_back(f.controlId);
  for (const FeatureChoice& c : f.choices)
    if (c.controlId) ids.push_back(c.controlId);
  for (int id : ids) {
    HWND control = automation::FindById(page, id);
    if (control && IsWindowVisible(control)) return false;
  }
  return !ids.empty();
}

// The document pages in their table's order (the Finish page among them: stapling, punching and the output tray
// are chosen there).
std::vector<int> DocumentPages() {
  std::vector<int> pages;
  for (const DocumentPageRow* row = DocumentPageTable(); row && row->nTemplateId; ++row)
    pages.push_back(static_cast<int>(row->nTemplateId));
  return pages;
}

// The description's names: the show-setting names of the features, and the options of each feature's own
// section, for the choices whose rows in the feature table carry no name (the lists the table builds itself).
struct ShowNames {
  explicit ShowNames(const std::u16string& folder) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/') path += u'/';
    path += u"TRAXQELD.VDF";
    LoadShowSettingNamesFrom(reinterpret_cast<LPCWSTR>(path.c_str()));
    file_ = OpenVdfFile(reinterpret_cast<LPCWSTR>(path.c_str()));
  }
  ~ShowNames() {
    FreeShowSettingNames();
    if (file_) CloseVdfFile(file_);
  }
  ShowNames(const ShowNames&) = delete;
  ShowNames& operator=(const ShowNames&) = delete;
  // Gives the choices of a feature without a name the name of the option of that keyword in the feature's
  // section of the description (nothing when it has none).
  void Complete(SheetFeature* f) const {
    VdfSection section;
    std::vector<DWORD> index;
    if (!file_ || f->kind == FeatureKind::kNumber || !OpenVdfSection(file_, f->keyword.c_str(), &section) ||
        !ReadVdfSectionIndex(file_, section, &index))
      return;
    for (FeatureChoice& c : f->choices) {
      if (!c.name.empty()) continue;
      for (DWORD at : index) {
        VdfOptionHead head{};
        char keyword[33] = {};
        WCHAR name[49] = {};
        if (!ReadVdfRecord(file_, at, sizeof(head), &head) || !ReadVdfString(file_, head.dwKeyword, keyword, 33) ||
            !SameName(keyword, c.keyword))
          continue;
        if (ReadVdfWideStringTruncated(file_, head.dwDisplayName, name, 49)) c.name = Utf8(std::u16string(name));
        break;
      }
    }
  }

 private:
  VdfFile* file_ = nullptr;
};

const FeatureChoice* FindChoice(const SheetFeature& f, const std::string& choice) {
  for (const FeatureChoice& c : f.choices)
    if (SameName(c.keyword, choice)) return &c;
  for (const FeatureChoice& c : f.choices)
    if (!c.name.empty() && SameName(c.name, choice)) return &c;
  if (f.kind == FeatureKind::kSwitch) {
    const std::string v = Lower(choice);
    const bool on = v == "on" || v == "1" || v == "true" || v == "yes";
    const bool off = v == "off" || v == "0" || v == "false" || v == "no";
    for (const FeatureChoice& c : f.choices)
      if ((on && c.value != 0) || (off && c.value == 0)) return &c;
  }
  return nullptr;
}

std::vector<std::string> Keywords(const SheetFeature& f) {
  std::vector<std::string> k;
  for (const FeatureChoice& c : f.choices) k.push_back(c.keyword);
  return k;
}

std::string Join(const std::vector<std::string>& words, const char* between) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : between) + w;
  return s;
}

std::string Suggest(const std::string& name, const std::vector<std::string>& known) {
  const std::vector<std::string> near = NearestNames(name, known);
  return near.empty() ? std::string() : "; did you mean " + Join(near, ", ") + "?";
}

// One resolved step: a feature of the sheet and the choice's keyword (or number).
struct Step {
  std::string feature;
  std::string option;
  std::string asked;  // as given, for the report
};

// A Linux printing name turned into steps over the features; false with *error.
bool LinuxSteps(const std::vector<SheetFeature>& features, const OEMDEV& dev, const NamedChoice& c,
                std::vector<Step>* steps, std::string* error) {
  const std::string name = Lower(c.name), v = Lower(c.choice);
  const std::string asked = c.name + "=" + c.choice;
  auto need = [&](const char* keyword) -> const SheetFeature* {
    const SheetFeature* f = FindSheetFeature(features, keyword);
    if (!f) *error = asked + ": this printer offers no " + keyword;
    return f;
  };
  auto bad = [&](const std::string& allowed) {
    *error = asked + ": " + c.name + " takes " + allowed;
    return false;
  };
  if (name == "sides") {
    const SheetFeature* sides = need("DoubleSides");
    if (!sides) return false;
    if (v == "one-sided") {
      steps->push_back({sides->keyword, "Simplex", asked});
      return true;
    }
    if (v != "two-sided-long-edge" && v != "two-sided-short-edge")
      return bad("one-sided, two-sided-long-edge or two-sided-short-edge");
    steps->push_back({sides->keyword, "Duplex", asked});
    // The binding edge the pages offer: long or short edge by name, else the side of the sheet that edge is on
    // for the orientation (portrait: long edge left, short edge top; landscape the other way round).
    const bool longEdge = v == "two-sided-long-edge";
    for (const SheetFeature& f : features) {
      if (Lower(f.keyword).rfind("bindingedge", 0) != 0) continue;
      const bool landscape = dev.nOrientation == 2;
      const std::string side = (longEdge != landscape) ? "left" : "top";
      const FeatureChoice* pick = nullptr;
      for (const FeatureChoice& ch : f.choices) {
        const std::string k = Lower(ch.keyword);
        if (!pick && k == std::string(longEdge ? "longedge" : "shortedge") + side) pick = &ch;
      }
      for (const FeatureChoice& ch : f.choices) {
        const std::string k = Lower(ch.keyword);
        if (!pick && (k == side + "binding" || k == side)) pick = &ch;
      }
      if (pick) steps->push_back({f.keyword, pick->keyword, asked});
      break;
    }
    return true;
  }
  if (name == "orientation-requested") {
    const SheetFeature* o = need("Orientation");
    if (!o) return false;
    if (v == "3" || v == "portrait") {
      steps->push_back({o->keyword, "Portrait", asked});
      return true;
    }
    if (v == "4" || v == "landscape") {
      steps->push_back({o->keyword, "Landscape", asked});
      return true;
    }
    return bad("3 (portrait) or 4 (landscape); the pages offer no reversed orientations");
  }
  if (name == "number-up") {
    const SheetFeature* on = need("Nup");
    if (!on) return false;
    if (v == "1") {
      steps->push_back({on->keyword, "Off", asked});
      return true;
    }
    const SheetFeature* count = need("Nup_op");
    if (!count) return false;
    std::vector<std::string> allowed = {"1"};
    const FeatureChoice* pick = nullptr;
    for (const FeatureChoice& ch : count->choices) {
      // The N-up choices name their page count ("4up", "4 pages per sheet"); the poster choices ("2x2") print one
      // page over several sheets and are no page count.
      std::string digits;
      const std::string k = Lower(ch.keyword);
      size_t n = 0;
      while (n < k.size() && std::isdigit(static_cast<unsigned char>(k[n]))) ++n;
      if (n > 0 && k.substr(n) == "up") digits = k.substr(0, n);
      if (digits.empty()) continue;
      allowed.push_back(digits);
      if (!pick && digits == v) pick = &ch;
    }
    if (!pick) return bad(Join(allowed, ", "));
    steps->push_back({on->keyword, "On", asked});
    steps->push_back({count->keyword, pick->keyword, asked});
    return true;
  }
  if (name == "media") {
    const SheetFeature* paper = need("PaperSize");
    if (!paper) return false;
    const FeatureChoice* pick = FindChoice(*paper, c.choice);
    if (!pick) {
      *error = asked + ": no paper of that name" + Suggest(c.choice, Keywords(*paper));
      return false;
    }
    steps->push_back({paper->keyword, pick->keyword, asked});
    return true;
  }
  if (name == "copies") {
    const SheetFeature* copies = need("Copies");
    if (!copies) return false;
    if (c.choice.empty() || c.choice.find_first_not_of("0123456789") != std::string::npos) return bad("a whole number");
    steps->push_back({copies->keyword, c.choice, asked});
    return true;
  }
  if (name == "page-ranges") {
    *error = asked + ": the driver prints every page of the document; it offers no page ranges";
    return false;
  }
  return false;
}

bool IsLinuxName(const std::string& name) {
  for (const std::string& n : LinuxOptionNames())
    if (SameName(n, name)) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& LinuxOptionNames() {
  static const std::vector<std::string> names = {"sides", "number-up", "orientation-requested",
                                                 "media", "copies",    "page-ranges"};
  return names;
}

const SheetFeature* FindSheetFeature(const std::vector<SheetFeature>& features, const std::string& keyword) {
  for (const SheetFeature& f : features)
    if (SameName(f.keyword, keyword)) return &f;
  return nullptr;
}

std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& known) {
  const std::string a = Lower(name);
  std::vector<std::pair<size_t, std::string>> scored;
  for (const std::string& k : known) {
    const std::string b = Lower(k);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diag = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t up = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diag = up;
      }
    }
    size_t d = row[b.size()];
    // A name that holds the other ("Sides" in "DoubleSides") is near whatever the length.
    if (a.size() >= 3 && (b.find(a) != std::string::npos || a.find(b) != std::string::npos) && b.size() >= 3)
      d = std::min<size_t>(d, 1);
    if (d <= std::max<size_t>(2, a.size() / 3)) scored.emplace_back(d, k);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (const auto& [d, k] : scored) {
    if (out.size() == 3) break;
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  }
  return out;
}

bool ReadSheetFeatures(HANDLE printer, const std::u16string& driverFolder, const OEMDEV& settings,
                       std::vector<SheetFeature>* features, std::string* error) {
  ShowNames names(driverFolder);
  std::set<std::string> seen;
  for (int pageId : DocumentPages()) {
    FeaturePage page;
    if (!page.Open(printer, static_cast<WORD>(pageId), settings, error)) return false;
    if (!page.hwnd()) continue;
    std::string pageName = ControlName(page.hwnd());
    ReadPage(page, pageId, pageName, features, &seen);
  }
  for (SheetFeature& f : *features) names.Complete(&f);
  return true;
}

bool ReadShownSheetFeatures(UiHost& host, HANDLE printer, const std::u16string& printerName,
                            const std::u16string& driverFolder, const UiDevmode& settings,
                            std::vector<SheetFeature>* features, std::string* error) {
  if (!ReadSheetFeatures(printer, driverFolder, *settings.Oemdev(), features, error)) return false;
  // The page logic that greys a control (the zoom factor while the zoom is automatic) runs in the pages of the
  // UI library as the sheet shows them, when a page is opened and whenever a choice on it changes.
  bool shown = false;
  UiDevmode dm = settings;
  DocumentSheet sheet(host, printer, printerName, &dm);
  const SheetRunResult run = sheet.Run([&](DocumentSheet& s) {
    shown = true;
    std::vector<int> pages;
    for (const SheetFeature& f : *features)
      if (std::find(pages.begin(), pages.end(), f.pageId) == pages.end()) pages.push_back(f.pageId);
    for (int pageId : pages) {
      HWND page = s.OpenPage(pageId);
      for (SheetFeature& f : *features)
        if (f.pageId == pageId) {
          f.greyed = page && GreyedOnPage(page, f);
          f.hidden = page && HiddenOnPage(page, f);
        }
    }
    return false;  // cancelled: the pages were only looked at
  });
  if (!shown) {
    *error = run.error.empty() ? "the document sheet could not be shown" : run.error;
    return false;
  }
  return true;
}

std::string WhereToChoose(HANDLE printer, const std::u16string& driverFolder, const OEMDEV& settings,
                          const std::string& name, const std::string& choice) {
  std::vector<SheetFeature> features;
  std::string error;
  if (!ReadSheetFeatures(printer, driverFolder, settings, &features, &error)) return {};
  if (const SheetFeature* f = FindSheetFeature(features, name))
    return "; " + f->keyword + " is on the " + f->pageName + " page (--id " + std::to_string(f->pageId) + ")";
  std::vector<std::string> owners, known;
  for (const SheetFeature& g : features) {
    known.push_back(g.keyword);
    for (const FeatureChoice& ch : g.choices)
      if (g.kind == FeatureKind::kChoice && SameName(ch.keyword, name) && owners.size() < 3)
        owners.push_back(g.keyword + "=" + ch.keyword + " (--id " + std::to_string(g.pageId) + ")");
  }
  if (!owners.empty()) return "; did you mean " + Join(owners, ", ") + "?";
  (void)choice;
  return Suggest(name, known);
}

bool ChooseSheetFeatures(UiHost& host, HANDLE printer, const std::u16string& printerName,
                         const std::u16string& driverFolder, const std::vector<NamedChoice>& choices,
                         const UiDevmode& settings, OEMDEV* chosen, std::vector<std::string>* fields,
                         std::vector<std::string>* report, std::string* error) {
  // The orientation first: which edge of the sheet is the long one, and so the binding edge of two-sided
  // printing, follows from it. The others in their order.
  std::vector<NamedChoice> ordered = choices;
  std::stable_partition(ordered.begin(), ordered.end(), [](const NamedChoice& c) {
    return SameName(c.name, "orientation-requested") || SameName(c.name, "Orientation");
  });
  std::vector<std::string> said, chosenFields;
  bool done = false;
  // Every choice on the one sheet, in turn: the pages see what the earlier choices did.
  auto play = [&](DocumentSheet& sheet) -> bool {
    for (const NamedChoice& c : ordered) {
      // The features as the choices so far left them (a choice can rename one, as the orientation renames the
      // binding edge, or lock another).
      std::vector<SheetFeature> features;
      if (!ReadSheetFeatures(printer, driverFolder, sheet.Settings(), &features, error)) return false;
      std::vector<std::string> known;
      for (const SheetFeature& f : features) known.push_back(f.keyword);
      for (const std::string& n : LinuxOptionNames()) known.push_back(n);
      std::vector<Step> steps;
      if (IsLinuxName(c.name)) {
        if (!LinuxSteps(features, sheet.Settings(), c, &steps, error)) return false;
      } else {
        const SheetFeature* f = FindSheetFeature(features, c.name);
        if (!f) {
          // A choice's keyword given as the name ("Duplex") points at its feature ("DoubleSides=Duplex").
          std::vector<std::string> owners;
          for (const SheetFeature& g : features)
            for (const FeatureChoice& ch : g.choices)
              if (SameName(ch.keyword, c.name) && g.kind == FeatureKind::kChoice)
                owners.push_back(g.keyword + "=" + ch.keyword);
          if (owners.size() > 3) owners.resize(3);
          const std::string hint =
              owners.empty() ? Suggest(c.name, known) : "; did you mean " + Join(owners, ", ") + "?";
          *error = "no feature \"" + c.name + "\" on this printer" + hint + " (`tn47host options` lists them)";
          return false;
        }
        std::string option = c.choice;
        if (f->kind != FeatureKind::kNumber) {
          const FeatureChoice* pick = FindChoice(*f, c.choice);
          if (!pick) {
            const std::string near = Suggest(c.choice, Keywords(*f));
            *error = c.name + "=" + c.choice + ": " + f->keyword + " has no choice \"" + c.choice + "\"" +
                     (near.empty() ? "; its choices: " + Join(Keywords(*f), " ") : near);
            return false;
          }
          option = pick->keyword;
        } else {
          char* end = nullptr;
          (void)std::strtol(option.c_str(), &end, 10);
          if (option.empty() || !end || *end) {
            *error = c.name + "=" + c.choice + ": " + f->keyword + " takes a whole number";
            return false;
          }
        }
        steps.push_back({f->keyword, option, c.name + "=" + c.choice});
      }
      for (const Step& s : steps) {
        const SheetFeature* f = FindSheetFeature(features, s.feature);
        if (!f) continue;
        const std::string head =
            s.asked +
            (SameName(s.asked, f->keyword + "=" + s.option) ? std::string() : " (" + f->keyword + "=" + s.option + ")");
        if (f->locked) {
          *error = head + ": " + f->keyword + " is locked on the " + f->pageName +
                   " page (the model's rules or a fixed setting of the printer keep it as it is)";
          return false;
        }
        HWND page = sheet.OpenPage(f->pageId);
        if (!page) {
          *error = head + ": the document sheet has no " + f->pageName + " page; its pages: " + sheet.PageList();
          return false;
        }
        // A greyed or hidden control takes no click: said as such, not as a refusal of the rules.
        const bool greyed = GreyedOnPage(page, *f);
        const bool hidden = HiddenOnPage(page, *f);
        const PageChoiceResult step = sheet.Choose(page, f->pageId, features, {f->keyword, s.option});
        const std::vector<std::string> boxes = BoxTexts(step.firstBox);
        if (hidden && !step.applied()) {
          *error = head + ": the " + f->pageName + " page cannot choose it now; it does not show " + f->keyword +
                   " in the current settings";
          return false;
        }
        if (greyed && !step.applied()) {
          *error = head + ": the " + f->pageName + " page cannot choose it now; " + f->keyword + " is greyed on the " +
                   f->pageName + " page in the current settings (it depends on another choice)";
          return false;
        }
        if (step.outcome == PageChoiceResult::kNoControl || step.outcome == PageChoiceResult::kNotOffered) {
          *error = head + ": the " + f->pageName + " page cannot choose it now" +
                   (step.offered.empty() ? std::string() : "; it offers " + step.offered);
          return false;
        }
        if (!step.applied()) {
          *error =
              head + ": " + (step.outcome == PageChoiceResult::kRefused ? "refused by the model's rules" : "declined");
          for (const std::string& t : boxes) *error += ": " + t;
          return false;
        }
        std::string kept;
        int fieldRow = 0;
        if (const OemdevField* field = f->field.empty() ? nullptr : FindSettingField(f->field, &fieldRow))
          kept = " (" + f->field + "=" + SettingText(sheet.Settings(), *field, fieldRow) + ")";
        said.push_back(head + ": applied" + kept);
        for (const std::string& t : boxes) said.push_back("  the rules said: " + t);
        auto note = [&](const std::string& key) {
          if (std::find(chosenFields.begin(), chosenFields.end(), key) == chosenFields.end())
            chosenFields.push_back(key);
        };
        if (!f->field.empty()) note(f->field);
        // What the choice changed besides its own field, the page's rules or its own logic (the position the
        // Finish page picks when stapling is switched on). The watermark record is left out: the job takes it
        // from the watermark lists, whatever the settings hold.
        for (const std::string& key : DifferingSettingKeys(step.before, sheet.Settings())) {
          if (key == f->field || key == "dwChecksum" || key.rfind("WmkInfo.", 0) == 0) continue;
          int row = 0;
          const OemdevField* field = FindSettingField(key, &row);
          if (!field) continue;
          note(key);
          // The preset selector turns to "Untitled" on every change a page makes: no rule of the model.
          if (key == "nEasySetState") continue;
          said.push_back("  the rules also changed " + key + ": " + SettingText(step.before, *field, row) + " -> " +
                         SettingText(sheet.Settings(), *field, row));
        }
      }
    }
    *chosen = sheet.Settings();
    done = true;
    return false;  // cancelled: the choices are for this job, nothing is stored
  };
  UiDevmode dm = settings;
  const OEMDEV start = *chosen;
  DocumentSheet sheet(host, printer, printerName, &dm);
  // A question the rules ask ("to use this feature, these settings will be changed") is answered yes: the user
  // asked for the choice, and what the answer changes is reported.
  const SheetRunResult run = sheet.Run(play, IDYES);
  if (!done) {
    *chosen = start;
    if (error->empty()) *error = run.error.empty() ? "the document sheet could not be shown" : run.error;
    return false;
  }
  report->insert(report->end(), said.begin(), said.end());
  for (const std::string& f : chosenFields)
    if (std::find(fields->begin(), fields->end(), f) == fields->end()) fields->push_back(f);
  return true;
}

}  // namespace tn47host
