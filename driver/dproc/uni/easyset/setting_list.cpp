// The setting list of the Edit Easy Set dialog: show-setting names, tabs, columns, the paper texts and the
// Basic, Layout and Cover Page groups; the list view is filled from the rows.
#include "setting_list.h"

#include <cstring>
#include <memory>

#include "desc_lists.h"
#include "device_description.h"
#include "devmode_services.h"
#include "dialog_utils.h"
#include "edit_values.h"
#include "in_tray_table.h"
#include "page_hooks.h"
#include "paper_lookups.h"
#include "paper_view.h"
#include "printer_helpers.h"
#include "setting_list_groups.h"
#include "shared_utils.h"
#include "sheet_context.h"
#include "sheet_decisions.h"
#include "static_option_tables.h"
#include "ui_dialog_tables.h"
#include "vdf_file.h"

namespace {

// Turns a saved preset into read-only rows of name, indent, check-box picture and two values, and
// puts the rows of the selected tab into the dialog's list view. The row builders read the
// preset's OEMDEV and the device description, take labels from the table behind g_names, and take
// value texts from option lists by number or keyword. LoadShowSettingNames has to run before rows
// are built, or the labels looked up by key come out empty. FillSettingListForTab drives the rest:
// the tab's lParam gives the group id, SettingRowsForGroup picks the builder, FillSeparatorRows
// completes the result, and messages carry it to the control.
struct ShowSettingRow {
  char key[260];
  WCHAR name[260];
};

// Owned here: LoadShowSettingNamesFrom allocates the table and FreeShowSettingNames deletes it.
// Null means nothing is loaded or loading failed, and lookups then return empty text. There is no
// lock around the pointer, so loading and freeing must not overlap a lookup.
std::vector<ShowSettingRow>* g_names = nullptr;

// Falls back to a value-initialised description when the library has none, so the builders can
// read its fields without a null check of their own.
const DeviceDescription& Desc() {
  static const DeviceDescription empty{};
  const DeviceDescription* d = LibraryDeviceDescription();
  return d ? *d : empty;
}

// Copies up to the terminator or at most max characters. A null pointer gives an empty string, so
// optional texts need no test at the call.
WString Text(const WCHAR* s, size_t max = kSettingTextChars) {
  WString t;
  for (size_t i = 0; s && s[i] && i < max; ++i) t += static_cast<WCHAR>(s[i]);
  return t;
}

// Sixteen characters are enough for the longest 32-bit value, "-2147483648", which takes eleven
// plus the terminator.
WString Number(int32_t v) {
  WCHAR buf[16] = {};
  FormatPoolText(buf, 16, WSTR("%d"), {platform::FormatArg(v)});
  return Text(buf);
}

WString Tenths(int32_t v) {
  WCHAR buf[32] = {};
  FormatTenths(v, buf, 32);
  return Text(buf);
}

WString Hundredths(int32_t v) {
  WCHAR buf[32] = {};
  FormatHundredths(v, buf, 32);
  return Text(buf);
}

// Appends rows: plain, with a check box, and with values.
struct Rows {
  std::vector<SettingRow> rows;
  // A null key leaves the name empty for the caller to fill in, as the zoom row does. The returned
  // reference points into the vector, so it is good only until the next Add, which may move the
  // rows.
  SettingRow& Add(const char* key, int indent, const WString& v1 = {}, const WString& v2 = {}) {
    SettingRow r;
    r.name = key ? ShowSettingName(key) : WString();
    r.indent = indent;
    r.value1 = v1.substr(0, kSettingTextChars);
    r.value2 = v2.substr(0, kSettingTextChars);
    rows.push_back(r);
    return rows.back();
  }
  SettingRow& Check(const char* key, int indent, int32_t state, const WString& v1 = {}) {
    SettingRow& r = Add(key, indent, v1);
    // Any non-zero state counts as ticked. Rows made by plain Add keep picture 0 and show no box.
    r.picture = state ? 2 : 1;
    return r;
  }
};

WString TrayOptionName(int32_t value) { return OptionNameInRows(Desc().InTrayList, value); }

// The tray row whose paper settings apply, or null.
const PaperTrayInfo* AppliedTrayRow(const OEMDEV& dev) {
  const DeviceDescription& d = Desc();
  // The first entry of InTrayTable has its own paper record, PTInfoAuto, which counts only when
  // the description offers MediaTypeDetail. The other sources depend on PaperSourceTraySetting
  // instead, so the two cases are tested separately.
  if (dev.nDefaultSource == InTrayTable[0].nTrayId) return d.MediaTypeDetail ? &dev.PTInfoAuto : nullptr;
  if (!d.PaperSourceTraySetting) return nullptr;
  const int index = GetTrayTableIndex(nullptr, dev.nDefaultSource, &dev);
  // An index outside 0 to 9 gives null rather than a read outside the accepted slots.
  // BasicSettingRows then takes the media type from dev.nMediaType and leaves out the weight,
  // colour and punch rows.
  return index >= 0 && index <= 9 ? &dev.PTInfoEach[index] : nullptr;
}

// Layout values 7, 8 and 9 are the poster ones. LayoutSettingRows uses this test both for the
// value text and to choose which sub-rows follow.
bool IsPoster(int32_t nup) { return nup >= 7 && nup <= 9; }

}  // namespace

// ---- option names ----

WString OptionNameInRows(const void* rows, int32_t value) {
  // Option rows are variable-length records lying back to back, so they are walked as bytes: copy
  // the head, compare, then step on by nSize. The head is copied out with memcpy because a row
  // need not start at an aligned address. A null list skips the loop and gives an empty name.
  const auto* p = static_cast<const uint8_t*>(rows);
  for (int guard = 0; p && guard < 4096; ++guard) {
    OptionItemHead head;
    std::memcpy(&head, p, sizeof head);
    // An empty keyword ends the list. A size smaller than the head ends it too, since a size of 0
    // would leave p on the same row and a negative one would move it backwards. The guard count
    // bounds the walk if no end mark turns up.
    if (!head.szKeyword[0] || head.nSize < static_cast<int32_t>(sizeof head)) break;
    if (head.nValue == value) {
      const int units = OptionRowNameUnits(head.nSize);
      // The first row with the value decides the result. If it has no room for a name, the answer
      // is empty and later rows with the same value are not tried.
      if (units <= 0) return {};
      WString name;
      for (int i = 0; i < units; ++i) {
        WCHAR c;
        // The name starts at byte 46 of the row. With two-byte characters, character 3 is read
        // from byte 52. The loop ends at a terminator or after the units the row has room for, so
        // a name that fills its row needs no terminator.
        std::memcpy(&c, p + 46 + i * sizeof(WCHAR), sizeof c);
        if (!c) break;
        name += static_cast<WCHAR>(c);
      }
      return name;
    }
    p += head.nSize;
  }
  return {};
}

namespace {

// The name of the row of `rows` bearing the keyword; empty when none.
WString NameOfKeywordIn(const void* rows, const char* keyword) {
  const auto* p = static_cast<const uint8_t*>(rows);
  for (int guard = 0; p && guard < 1024; ++guard) {
    OptionItemHead head;
    std::memcpy(&head, p, sizeof head);
    if (!head.szKeyword[0] || head.nSize < static_cast<int32_t>(sizeof head)) break;
    // The buffer is one byte longer than the 32 copied and starts zeroed, so a keyword that fills
    // its whole field is still terminated for lstrcmpiA.
    char key[33] = {};
    std::memcpy(key, head.szKeyword, 32);
    if (lstrcmpiA(key, keyword) == 0) {
      const int units = OptionRowNameUnits(head.nSize);
      // With no units the loop does not run and the name stays empty. OptionKeywordName treats
      // that as not found and goes on to the next list.
      WString name;
      for (int i = 0; i < units; ++i) {
        WCHAR c;
        std::memcpy(&c, p + 46 + i * sizeof(WCHAR), sizeof c);
        if (!c) break;
        name += static_cast<WCHAR>(c);
      }
      return name;
    }
    p += head.nSize;
  }
  return {};
}

}  // namespace

WString OptionKeywordName(const char* keyword) {
  // The lists the description loader names: the colour lists of the three object kinds and the fixed lists.
  const DescLists& l = GetDescLists();
  // Order matters: only the keyword is given, not its feature, so the first list with a named row
  // for it wins. Description lists come before the built-in tables, which lets a device's own
  // wording replace the built-in one. Lists the device lacks may be null, as NameOfKeywordIn
  // returns empty for them.
  const void* lists[] = {l.bindingEdgePortrait,
                         l.bindingEdgeLandscape,
                         l.blackOverPrint,
                         l.simulationProf,
                         l.rgbProf,
                         l.destinationProf,
                         l.simuCmykGray,
                         l.colorSetting,
                         l.nupStyle,
                         l.text.profile,
                         l.text.colorMatch,
                         l.text.gray,
                         l.text.screen,
                         l.text.destination,
                         l.image.profile,
                         l.image.colorMatch,
                         l.image.gray,
                         l.image.screen,
                         l.image.destination,
                         l.graphics.profile,
                         l.graphics.colorMatch,
                         l.graphics.gray,
                         l.graphics.screen,
                         l.graphics.destination};
  for (const void* rows : lists)
    if (WString name = NameOfKeywordIn(rows, keyword); !name.empty()) return name;
  // Then the first built-in option row bearing it.
  for (const StaticOptionTableEntry* e = StaticOptionTableList(); e->szFeature && e->szFeature[0]; ++e) {
    // The outer loop ends at a null or empty feature name. An entry without options is passed over
    // because the inner loop tests p first.
    const auto* p = static_cast<const uint8_t*>(e->pOptions);
    for (int guard = 0; p && guard < 1024; ++guard) {
      OptionItemHead head;
      std::memcpy(&head, p, sizeof head);
      if (!head.szKeyword[0] || head.nSize < static_cast<int32_t>(sizeof head)) break;
      char key[33] = {};
      std::memcpy(key, head.szKeyword, 32);
      if (lstrcmpiA(key, keyword) == 0) {
        const int units = OptionRowNameUnits(head.nSize);
        WString name;
        for (int i = 0; i < units; ++i) {
          WCHAR c;
          std::memcpy(&c, p + 46 + i * sizeof(WCHAR), sizeof c);
          if (!c) break;
          name += static_cast<WCHAR>(c);
        }
        // A matching row without a name does not end the search. The walk goes on through the
        // remaining rows and tables, so an unnamed duplicate cannot hide a named one.
        if (!name.empty()) return name;
      }
      p += head.nSize;
    }
  }
  return {};
}

// Works in two steps: the stored number selects a keyword from the caller's table, and
// OptionKeywordName turns that keyword into display text. With {"LongEdgeLeft", 0} and value 0 it
// looks up "LongEdgeLeft". A number missing from the table gives empty text, so the caller's row
// still appears but without a value.
WString FixedOptionName(std::initializer_list<KeywordValue> table, int32_t value) {
  for (const KeywordValue& kv : table)
    if (kv.value == value) return OptionKeywordName(kv.keyword);
  return {};
}

// ---- show-setting names ----

void LoadShowSettingNamesFrom(LPCWSTR vdfPath) {
  // The old table goes first, so a null path or a file that won't open leaves no names instead of
  // those of an earlier file.
  FreeShowSettingNames();
  VdfFile* file = vdfPath ? OpenVdfFile(vdfPath) : nullptr;
  if (!file) return;
  // If the vector cannot be allocated, g_names stays null and control still reaches CloseVdfFile.
  auto* names = new (std::nothrow) std::vector<ShowSettingRow>();
  if (names) {
    ForEachVdfStringItem(file, "Easy_ShowSetting", [&](DWORD, const VdfStringItem& item) {
      ShowSettingRow row{};
      // Keys and names longer than the row are cut at 259 characters.
      if (!ReadVdfStringTruncated(file, item.dwKey, row.key, sizeof row.key)) return true;
      // A key whose name cannot be read is kept with an empty name, while an item whose key cannot
      // be read adds no row. Both texts are copied into the row, so nothing refers to the file
      // once it is closed.
      if (!ReadVdfWideStringTruncated(file, item.dwValue, row.name, 260)) row.name[0] = 0;
      names->push_back(row);
      return true;
    });
    g_names = names;
  }
  CloseVdfFile(file);
}

void LoadShowSettingNames() {
  WCHAR path[MAX_PATH] = {};
  // If the path cannot be built, the loaded names are dropped as well, so this failure ends in the
  // same state as a file that does not open.
  if (!BuildPathBesideModule(GetCommonLibraryModule(), WSTR("TRAXQELD.VDF"), path, MAX_PATH)) {
    FreeShowSettingNames();
    return;
  }
  LoadShowSettingNamesFrom(path);
}

void FreeShowSettingNames() {
  delete g_names;
  // Resetting the pointer makes a second call harmless and lets lookups see that nothing is
  // loaded.
  g_names = nullptr;
}

// The caller's buffer must hold 260 characters. It is emptied first, so an unknown key or an
// unloaded table gives an empty string. The search is linear, and with duplicate keys the first
// one loaded wins.
void GetShowSettingName(const char* key, WCHAR* out) {
  out[0] = 0;
  if (!g_names || !key) return;
  for (const ShowSettingRow& row : *g_names)
    if (lstrcmpiA(row.key, key) == 0) {
      lstrcpynW(out, row.name, 260);
      return;
    }
}

WString ShowSettingName(const char* key) {
  WCHAR name[260] = {};
  GetShowSettingName(key, name);
  return Text(name);
}

void GetDlgDispCaption(const char* table, const char* keyword, WCHAR* out) {
  // The output buffer must have room for 260 characters. It is emptied up front, so a missing
  // table or keyword gives an empty caption.
  out[0] = 0;
  const DialogTextTable* t = FindDialogTextTable(table);
  if (!t) return;
  for (size_t r = 0; r < t->count && t->rows[r].szKeyword[0]; ++r) {
    char key[33] = {};
    std::memcpy(key, t->rows[r].szKeyword, 32);
    if (lstrcmpiA(key, keyword) != 0) continue;
    // '&' marks go; "&&" gives "&".
    const WCHAR* s = t->rows[r].szText;
    int o = 0;
    // Reads at most 48 characters, so a text that fills its field needs no terminator, and stops
    // at 259 written to leave room for the closing zero.
    for (int i = 0; i < 48 && s[i] && o < 259; ++i) {
      // Skips a '&' when another character follows and copies that character. "&Layout" gives
      // "Layout"; in "A&&B" the first mark is skipped and the second copied, giving "A&B". A
      // single '&' at the very end is kept, as nothing follows it.
      if (s[i] == WSTR('&') && i + 1 < 48 && s[i + 1]) ++i;
      out[o++] = s[i];
    }
    out[o] = 0;
    return;
  }
}

// ---- paper texts ----

WString PaperSizeSuffix(int32_t width, int32_t length, bool inches, bool mfpFigures) {
  WCHAR w[64] = {}, l[64] = {};
  if (inches) {
    // An inch is 254 units of 0.1 mm, and adding 127 rounds to the nearest step. A width of 2100
    // at s = 100 gives (210000 + 127) / 254 = 827, or 8.27 inches; at s = 1000 it gives 8268. The
    // product is taken in 64 bits because at s = 1000 a width above 2147483 would overflow 32
    // bits.
    const int32_t s = mfpFigures ? 1000 : 100;
    FormatScaledNumber(static_cast<int32_t>((static_cast<int64_t>(width) * s + 127) / 254), s, w);
    FormatScaledNumber(static_cast<int32_t>((static_cast<int64_t>(length) * s + 127) / 254), s, l);
    return WSTR(" (") + Text(w) + WSTR("x") + Text(l) + WSTR("\")");
  }
  // Tenths of a millimetre need no conversion, just a scale of 10: 2970 stands for 297 mm.
  FormatScaledNumber(width, 10, w);
  FormatScaledNumber(length, 10, l);
  return WSTR(" (") + Text(w) + WSTR("x") + Text(l) + WSTR("mm)");
}

namespace {

// Decides which paper ids get a size after their name: 256, ids with bit 0x1000 set, and 512 to
// 522. Id 0x1003 qualifies, while id 9 shows its name alone.
bool Sized(int32_t id) { return id == 256 || (id & 0x1000) || (id >= 512 && id <= 522); }

WString PaperText(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, int32_t id, const int32_t size[2], int kind,
                  const SIZE& userInches) {
  WCHAR name[260] = {};
  uint8_t unit = 0;
  // The call returns both the name and the unit flag. The unit must be known before the size text
  // is built, since it chooses between inches and millimetres below.
  GetPaperDisplayName(id, sheet, name, kind, &unit);
  WString text = Text(name);
  if (!Sized(id)) return text;
  const bool mfp = Desc().FigureType == 1;
  if (unit && id == 256) {
    // The custom size in inches is kept as the user typed it, in the same unit as shown.
    const int32_t s = mfp ? 1000 : 100;
    WCHAR w[64] = {}, l[64] = {};
    FormatScaledNumber(userInches.cx, s, w);
    FormatScaledNumber(userInches.cy, s, l);
    return text + WSTR(" (") + Text(w) + WSTR("x") + Text(l) + WSTR("\")");
  }
  (void)dev;
  // Sizes reaching this point come in 0.1 mm, including a custom size shown in millimetres. They
  // are converted only if the unit flag asks for inches.
  return text + PaperSizeSuffix(size[0], size[1], unit != 0, mfp);
}

}  // namespace

// Both buffers must hold 260 characters. They are emptied before dev is tested, so the caller can
// use them even when there is no preset.
void FormatPaperTexts(LPCPROPSHEETPAGEW sheet, const OEMDEV* dev, WCHAR* input, WCHAR* output) {
  input[0] = output[0] = 0;
  if (!dev) return;
  int32_t inSize[2] = {}, outSize[2] = {}, margins[4] = {};
  WCHAR printerName[MAX_PATH] = {};
  const HANDLE printer = GetSheetPrinterHandle(sheet);
  if (printer && printer != INVALID_HANDLE_VALUE) GetPrinterName(printer, printerName, MAX_PATH);
  const DEVMODEW* publicDm = GetSheetPublicDevmode(sheet);
  DEVMODEW dm{};
  // Works on a local copy, so the sheet's own DEVMODE stays as it is. dmSize is set after the copy
  // because the copy would overwrite it, and because there may be no public DEVMODE to copy.
  if (publicDm) std::memcpy(&dm, publicDm, sizeof dm);
  dm.dmSize = sizeof dm;
  // Must come before the size lookups, which are handed the same dm. An empty printer name is
  // passed as null.
  Prc_UpdateCmnDModeArea(&dm, dev, nullptr, nullptr, printerName[0] ? printerName : nullptr);
  GetPaperSizeAndMargins(&dm, dev, nullptr, dev->nPaperSize, 0, inSize, margins);
  if (dev->nOutPaperSize == 356 || dev->nOutPaperSize == 357) {
    outSize[0] = inSize[0], outSize[1] = inSize[1];
  } else if (dev->nOutPaperSize == 358) {
    GetOutputPaperDimensions(&Desc(), dev, outSize);
  } else {
    GetPaperSizeAndMargins(&dm, dev, nullptr, dev->nOutPaperSize, 1, outSize, margins);
  }
  const SIZE inUser{dev->sizInUserDefPaperIN.cx, dev->sizInUserDefPaperIN.cy};
  const SIZE outUser{dev->sizOutUserDefPaperIN.cx, dev->sizOutUserDefPaperIN.cy};
  const WString in = PaperText(sheet, dev, dev->nPaperSize, inSize, 0, inUser);
  WString out;
  if (dev->nOutPaperSize == 356 || dev->nOutPaperSize == 357) {
    // Output ids 356 and 357 are shown by their option name without a size. If the list has no
    // name for them, the input paper's text is repeated.
    out = OptionNameInRows(Desc().OutPaperSizeList, dev->nOutPaperSize);
    if (out.empty()) out = in;
  } else {
    out = PaperText(sheet, dev, dev->nOutPaperSize, outSize, 2, outUser);
  }
  // Cutting at 259 characters leaves room for the terminator in the 260 the callee is told about.
  lstrcpynW(input, reinterpret_cast<const WCHAR*>(in.substr(0, kSettingTextChars).c_str()), 260);
  lstrcpynW(output, reinterpret_cast<const WCHAR*>(out.substr(0, kSettingTextChars).c_str()), 260);
}

// ---- groups of this file ----

std::vector<SettingRow> BasicSettingRows(const SettingRowInputs& in) {
  Rows r;
  // Without a preset there are no rows at all, not rows with empty values.
  if (!in.dev) return r.rows;
  const OEMDEV& dev = *in.dev;
  const DeviceDescription& d = Desc();
  r.Add("ES_Orientation", 0, ShowSettingName(dev.nOrientation == 1 ? "ES_Portrait" : "ES_Landscape"));
  WCHAR input[260] = {}, output[260] = {};
  FormatPaperTexts(in.sheet, &dev, input, output);
  r.Add("ES_PaperSize", 0, Text(input));
  r.Add("ES_OutPaperSize", 0, Text(output));
  {
    // The zoom row's name is a format of the description's zoom range.
    WCHAR format[260] = {}, name[260] = {};
    GetShowSettingName("ES_Zoom", format);
    // Limits that are not positive are replaced, so a description without a zoom range shows 25
    // and 400 in the label.
    const int32_t lo = d.ZoomMin > 0 ? d.ZoomMin : 25, hi = d.ZoomMax > 0 ? d.ZoomMax : 400;
    FormatPoolText(name, 260, format, {platform::FormatArg(lo), platform::FormatArg(hi)});
    // Added with a null key because its label is the formatted text rather than a plain lookup;
    // the name is set at once, while the reference still holds. Automatic zoom shows no figure,
    // and a manual nScale of 80 shows "80%".
    SettingRow& row = r.Add(nullptr, 0, ShowSettingName(dev.bScaleAuto ? "ES_ZoomAuto" : "ES_ZoomManual"),
                            dev.bScaleAuto ? WString() : Number(dev.nScale) + WSTR("%"));
    row.name = Text(name);
  }
  r.Add("ES_InTray", 0, TrayOptionName(dev.nDefaultSource));
  const PaperTrayInfo* tray = AppliedTrayRow(dev);
  // A tray record, when one applies, overrides the preset's general media type. Weight, colour and
  // punching exist only in that record, so their rows need both the record and the matching device
  // feature.
  const int32_t type = tray ? tray->nPaperType2 : dev.nMediaType;
  r.Add("ES_MediaType", 0, OptionNameInRows(d.MediaTypeList, type));
  if (tray && d.MediaWeight) r.Add("ES_MediaWeight", 0, OptionNameInRows(d.MediaWeightList, tray->nPaperWeight));
  if (tray && d.MediaColor) r.Add("ES_MediaColor", 0, OptionNameInRows(d.MediaColorList, tray->nPaperColor));
  if (tray && d.MediaPrePunched)
    r.Add("ES_MediaPrePunched", 0, OptionNameInRows(d.MediaPrePunchedList, tray->nPaperPrePunched));
  r.Add("ES_Copies", 0, Number(dev.nCopies));
  if (d.Collate) r.Check("ES_Collate", 0, dev.bCollate);
  if (d.JobOffset) r.Check("ES_JobOffset", 0, dev.bJobOffset);
  if (d.PaperOption1) r.Check("ES_PaperOption1", 0, dev.bPaperOption1);
  if (d.PaperOption2) r.Check("ES_PaperOption2", 0, dev.bPaperOption2);
  return r.rows;
}

std::vector<SettingRow> LayoutSettingRows(const SettingRowInputs& in) {
  Rows r;
  if (!in.dev) return r.rows;
  const OEMDEV& dev = *in.dev;
  const DeviceDescription& d = Desc();
  WString nup;
  // A poster value is named only on a device with the Poster feature. Without it the value column
  // stays empty, though the sub-rows below still follow nNup.
  if (!IsPoster(dev.nNup) || d.Poster) nup = OptionNameInRows(GetNupOptionTable(in.sheet), dev.nNup);
  r.Check("ES_Nup", 0, dev.bNup, nup);
  if (!IsPoster(dev.nNup)) {
    r.Add("ES_NupStyle", 1,
          FixedOptionName({{"LeftToRight", 0},
                           {"RightToLeft", 1},
                           {"TopToBottom", 2},
                           {"BottomToTop", 3},
                           {"UpperLeft_Rows", 4},
                           {"UpperLeft_Colum", 5},
                           {"UpperRight_Rows", 6},
                           {"UpperRight_Colum", 7}},
                          dev.nPageLayout));
    // Two fields feed this row: bNupBorder_ui sets the tick and bPageBorder gives the kind of
    // border, 1 for a frame or 2 for a line.
    r.Check("ES_BorderLine", 1, dev.bNupBorder_ui,
            FixedOptionName({{"BorderLine_Frame", 1}, {"BorderLine_Line", 2}}, dev.bPageBorder));
  } else {
    r.Check("ES_PosterMarginLine", 1, dev.nPosterMarginLine);
  }
  if (d.Engine2in1) r.Check("ES_Combination", 0, dev.bLayout, OptionNameInRows(d.CombinationList, dev.nLayoutMode));
  r.Check("ES_Rotate180", 0, dev.bRotate180);
  if (d.Chapter) {
    r.Check("ES_Chapter", 0, dev.bChapterMode);
    // The full field length is passed because the default limit would cut at 259 and the second
    // row could not appear. A text of 300 characters gives one row of 259 and an unnamed one of
    // 41.
    const WString chapter = Text(dev.szChapterPage, sizeof dev.szChapterPage / sizeof(WCHAR));
    r.Add("ES_ChapterText", 1, chapter.substr(0, kSettingTextChars));
    if (chapter.size() > kSettingTextChars) r.Add(nullptr, 1, chapter.substr(kSettingTextChars));
  }
  r.Add("ES_DoubleSides", 0,
        OptionNameInRows(
            d.DoubleSidesList ? static_cast<const void*>(d.DoubleSidesList) : FindStaticOptionTable("DoubleSides"),
            dev.nDuplex));
  if (d.AdhesiveBind) r.Check("ES_AdhesiveBind", 0, dev.bMusenToji);
  // The booklet rows appear for duplex values 3 and 4. Portrait names orders 1 and 2, other
  // orientations 3 and 4, so an order saved for the other orientation shows an empty value.
  if (d.BookletPrint && (dev.nDuplex == 3 || dev.nDuplex == 4)) {
    r.Add("ES_BookletBinding", 1,
          dev.nOrientation == 1 ? FixedOptionName({{"BookletLeft", 1}, {"BookletRight", 2}}, dev.nBookletOrder)
                                : FixedOptionName({{"BookletTop", 3}, {"BookletBottom", 4}}, dev.nBookletOrder));
    r.Check("ES_BookletBorder", 1, dev.bBookletBorder);
  }
  if (!d.BindingEdge) {
    r.Add("ES_BindingEdge", 0, OptionNameInRows(d.BindingEdgeList, dev.nBinding));
  } else {
    // The orientation of the printed sheet limits which edges can be named: 0, 1, 6 and 7 when it
    // is 0, and 2 to 5 when it is 1. An edge from the other set gives an empty value, and any
    // other result adds no row.
    const int landscape = IsPrintedSheetLandscape(&dev);
    if (landscape == 0)
      r.Add("ES_BindingEdge", 0,
            FixedOptionName({{"LongEdgeLeft", 0}, {"LongEdgeRight", 1}, {"ShortEdgeTop", 6}, {"ShortEdgeBottom", 7}},
                            dev.nBinding));
    else if (landscape == 1)
      r.Add("ES_BindingEdge", 0,
            FixedOptionName({{"LongEdgeTop", 2}, {"LongEdgeBottom", 3}, {"ShortEdgeLeft", 4}, {"ShortEdgeRight", 5}},
                            dev.nBinding));
  }
  if (d.BindingShift) {
    // The unit chooses the field as well as the format, since inch and millimetre amounts are
    // stored apart. Inches go through Hundredths; millimetres are whole numbers here, unlike the
    // image shift below, which passes its millimetre fields to Tenths.
    const bool inch = dev.byBindingUnit != 0;
    r.Check("ES_BindingShift", 0, dev.bBinding);
    r.Add("ES_BindShift_Mode", 1, ShowSettingName(dev.nBindingMode ? "ES_BindShift_Auto" : "ES_BindShift_Parallel"));
    r.Add("ES_BindShift_Unit", 1, ShowSettingName(inch ? "ES_BindShift_Inch" : "ES_BindShift_MM"));
    r.Add("ES_BindShift_Front", 1, inch ? Hundredths(dev.nBindingUp_Inch) : Number(dev.nBindingUp));
    r.Add("ES_BindShift_Back", 1, inch ? Hundredths(dev.nBindingDown_Inch) : Number(dev.nBindingDown));
    r.Check("ES_BindShift_Same", 1, dev.bBindingSame);
  }
  if (d.ImageShift) {
    const bool inch = dev.byImageShiftUnit != 0;
    r.Check("ES_ImageShift", 0, dev.bImgShift);
    r.Add("ES_ImgShiftPrn_Unit", 1, ShowSettingName(inch ? "ES_ImgShiftPrn_Inch" : "ES_ImgShiftPrn_MM"));
    // A heading without a value; the horizontal and vertical amounts follow one indent deeper.
    r.Add("ES_ImgShiftPrn_Front", 1);
    r.Add("ES_ImgShiftPrn_FrontH", 2, inch ? Hundredths(dev.nFrontImgShiftX_Inch) : Tenths(dev.nFrontImgShiftX));
    r.Add("ES_ImgShiftPrn_FrontV", 2, inch ? Hundredths(dev.nFrontImgShiftY_Inch) : Tenths(dev.nFrontImgShiftY));
    r.Add("ES_ImgShiftPrn_Back", 1);
    r.Add("ES_ImgShiftPrn_BackH", 2, inch ? Hundredths(dev.nBackImgShiftX_Inch) : Tenths(dev.nBackImgShiftX));
    r.Add("ES_ImgShiftPrn_BackV", 2, inch ? Hundredths(dev.nBackImgShiftY_Inch) : Tenths(dev.nBackImgShiftY));
  }
  if (d.TABImageShift) {
    r.Check("ES_TABImageShift", 0, dev.bTABImageShift);
    r.Add("ES_TABImageShiftValue", 1, Tenths(dev.nTABWidth_mm));
  }
  if (d.PrintPosition) {
    const char* keys[] = {"ES_PrnPos_TopEdge", "ES_PrnPos_Center", "ES_PrnPos_BackEdge"};
    // The bound keeps the index within the three keys; a larger value shows no text.
    r.Add("ES_PrintPositionSetting", 0,
          dev.nPrintPosition <= 2 ? ShowSettingName(keys[dev.nPrintPosition]) : WString());
  }
  return r.rows;
}

std::vector<SettingRow> CoverPageSettingRows(const SettingRowInputs& in) {
  Rows r;
  if (!in.dev) return r.rows;
  const OEMDEV& dev = *in.dev;
  const DeviceDescription& d = Desc();
  // Values 2 and 3 of the cover modes are never named.
  auto cover = [](bool driver, int32_t mode, const char* blank, const char* printS, const char* printD,
                  const char* blankPjl, const char* printPjl) {
    // The driver flag selects the keyword set: with it, mode 1 is named as blank; without it,
    // modes 4 and 5 get the PJL names. A mode belonging to the other set gives empty text.
    if (mode == 2 || mode == 3) return WString();
    return driver ? FixedOptionName({{blank, 1}, {printS, 2}, {printD, 3}}, mode)
                  : FixedOptionName({{blankPjl, 4}, {printPjl, 5}}, mode);
  };
  r.Check("ES_FrontCover", 0, dev.bFrontCover,
          cover(d.FCoverPrint != 0, dev.nFrontCoverMode, "Blank_FCover", "Print_S_FCover", "Print_D_FCover",
                "Blank_FCover_PJL", "Print_FCover_PJL"));
  r.Add("ES_FCoverTray", 1, OptionNameInRows(d.FCoverTrayList, dev.nFrontCoverTray));
  r.Check("ES_BackCover", 0, dev.bBackCover,
          cover(d.BCoverPrint != 0, dev.nBackCoverMode, "Blank_BCover", "Print_S_BCover", "Print_D_BCover",
                "Blank_BCover_PJL", "Print_BCover_PJL"));
  r.Add("ES_BCoverTray", 1, OptionNameInRows(d.BCoverTrayList, dev.nBackCoverTray));
  // Mode 1 leaves the value empty, so the row then shows just its tick. Modes 2 and 3 name the
  // header or trailer printed with the copies.
  const int32_t mode = dev.CoverPrinter.nSeparatorMode;
  r.Check("ES_SeparatePage", 0, dev.CoverPrinter.bSeparator,
          mode == 1 ? WString()
                    : FixedOptionName({{"HeaderEachJob", 1}, {"HeaderEachCopy", 2}, {"TrailerEachCopy", 3}}, mode));
  r.Add("ES_SeparatePageTray", 1, OptionNameInRows(d.SeparatePageTrayList, dev.CoverPrinter.nSeparatorTray));
  if (d.OHP_Interleave) {
    r.Check("ES_OHP_Interleave", 0, dev.bOHP, OptionNameInRows(d.OHPInterleaveList, dev.nOHPMode));
    r.Add("ES_OHPIntTray", 1, OptionNameInRows(d.OHPIntTrayList, dev.nOHPTray));
  }
  return r.rows;
}

// Group ids arrive from a tab's lParam. An unknown id gives an empty list, which the caller shows
// as an empty view.
std::vector<SettingRow> SettingRowsForGroup(int32_t group, const SettingRowInputs& in) {
  switch (group) {
    case kGroupBasic:
      return BasicSettingRows(in);
    case kGroupLayout:
      return LayoutSettingRows(in);
    case kGroupCoverPage:
      return CoverPageSettingRows(in);
    case kGroupWatermarks:
      return WatermarkSettingRows(in);
    case kGroupQuality:
      return QualitySettingRows(in);
    default:
      return {};
  }
}

void FillSeparatorRows(std::vector<SettingRow>& rows) {
  bool any = false;
  // Needs the finished rows, because the dashes depend on which columns hold text anywhere in the
  // group. Separators are left out of that count. If no row has a second value, for example, the
  // separator's third column stays blank too.
  for (const SettingRow& r : rows) any |= r.separator;
  if (!any) return;
  const WString dashes(60, WSTR('-'));
  bool text[3] = {false, false, false};
  for (const SettingRow& r : rows) {
    if (r.separator) continue;
    text[0] |= !r.name.empty();
    text[1] |= !r.value1.empty();
    text[2] |= !r.value2.empty();
  }
  for (SettingRow& r : rows) {
    if (!r.separator) continue;
    if (text[0]) r.name = dashes;
    if (text[1]) r.value1 = dashes;
    if (text[2]) r.value2 = dashes;
  }
}

// ---- the list view ----

void InitSettingListTabs(HWND tab) {
  if (!tab) return;
  struct TabRow {
    const char* table;
    const char* keyword;
    int32_t group;
  };
  const TabRow tabs[] = {{"Property_1", "Prop_Basic", kGroupBasic},
                         {"Property_2", "Prop_Layout", kGroupLayout},
                         {"Property_3", "Prop_CoverPage", kGroupCoverPage},
                         {"Property_4", "Prop_WatermarksForms", kGroupWatermarks},
                         {"Property_6", "Prop_Quality", kGroupQuality}};
  // Tab positions and group ids differ, because id 3 is not used: position 2 carries group 4. That
  // is why the id is stored in lParam and read back from there.
  int index = 0;
  for (const TabRow& t : tabs) {
    WCHAR text[260] = {};
    GetDlgDispCaption(t.table, t.keyword, text);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.lParam = t.group;
    SendMessageW(tab, TCM_INSERTITEMW, index++, reinterpret_cast<LPARAM>(&item));
  }
}

void InitSettingListColumns(HWND listView) {
  if (!listView) return;
  const char* keys[3] = {"EditEasy_Control", "EditEasy_Value1", "EditEasy_Value2"};
  RECT client{};
  GetClientRect(listView, &client);
  // 250 is the sum of the first two widths, 150 and 100. A client width of 600 leaves 350 for the
  // last column; at 200 the result is negative and 0 is used. These are starting widths, as
  // filling the list sizes the columns again.
  const int last = client.right - client.left - 250;
  const int widths[3] = {150, 100, last > 0 ? last : 0};
  for (int i = 0; i < 3; ++i) {
    WCHAR title[260] = {};
    GetDlgDispCaption("Dlg_EditEasySet", keys[i], title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title;
    column.cx = widths[i];
    column.iSubItem = i;
    SendMessageW(listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  if (HIMAGELIST images = CreateSmallIconImageList())
    SendMessageW(listView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  // Mask and value name the same bit, so other extended styles of the control are left unchanged.
  SendMessageW(listView, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

void FillSettingListForTab(HWND dialog, LPCPROPSHEETPAGEW sheet, const SettingsRecord* record, const OEMDEV* dev) {
  HWND tab = GetDlgItem(dialog, kSettingTabControl);
  HWND list = GetDlgItem(dialog, kSettingListView);
  if (!tab || !list || !record || !dev) return;
  // With no tab selected the result is -1, and the function returns with the list as it was.
  const LRESULT selected = SendMessageW(tab, TCM_GETCURSEL, 0, 0);
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (selected < 0 || !SendMessageW(tab, TCM_GETITEMW, selected, reinterpret_cast<LPARAM>(&item))) return;
  SettingRowInputs in;
  in.dev = dev;
  in.record = record;
  in.sheet = sheet;
  const SheetContext* ctx = GetSheetContext(sheet);
  // A sheet without a context counts as stand-alone. The Quality group uses the flag to decide
  // whether to show the contrast row.
  in.standalone = !ctx || !ctx->bHosted;
  std::vector<SettingRow> rows = SettingRowsForGroup(static_cast<int32_t>(item.lParam), in);
  FillSeparatorRows(rows);
  // Painting is held back while the rows are replaced, to avoid flicker. Line by line there is no
  // return before it is switched on again; any early exit added in between would leave the list
  // frozen.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int at = 0;
  for (const SettingRow& r : rows) {
    // The item structures want writable text pointers while the rows are const, so local copies
    // are used. They must live until the messages for this row are sent.
    WString name = r.name, v1 = r.value1, v2 = r.value2;
    LVITEMW row{};
    row.mask = LVIF_TEXT | LVIF_INDENT | LVIF_PARAM | LVIF_IMAGE;
    row.iItem = at;
    row.pszText = reinterpret_cast<LPWSTR>(name.data());
    row.iIndent = r.indent;
    row.iImage = r.picture;
    // Separators carry 1 and ordinary rows 0, so a row's kind can be read from the item itself.
    row.lParam = r.separator ? 1 : 0;
    const LRESULT index = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    // A row that could not be inserted is skipped without advancing at, so the next one takes its
    // position and no gap is left.
    if (index < 0) continue;
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = reinterpret_cast<LPWSTR>(v1.data());
    SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&sub));
    sub.iSubItem = 2;
    sub.pszText = reinterpret_cast<LPWSTR>(v2.data());
    SendMessageW(list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&sub));
    ++at;
  }
  // Runs after the rows are in, since the widths are fitted to the contents and headers present at
  // that moment; the last column is stretched over the remaining width.
  for (int c = 0; c < 3; ++c) SendMessageW(list, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE_USEHEADER);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}
