// The Watermarks/Forms and Quality groups of the preset setting list.
#include "setting_list_groups.h"

#include <cstring>

#include "copy_protect_tables.h"
#include "device_description.h"
#include "form_lists.h"
#include "shared_utils.h"
#include "static_option_tables.h"
#include "watermark_names.h"

namespace {

// Builds the rows for watermarks, copy protection and overlay forms, and those for colour, fonts
// and print quality. Both builders append to a local Rows and return its vector, which is empty
// when there is no OEMDEV; the SettingsRecord is optional, and without it the lists taken from it
// shrink to their headings. Labels come through ShowSettingName, so its table must be loaded
// first. Separator rows leave here as bare flags and get their dashes later from
// FillSeparatorRows. With software overlay, building the rows also reads form files from disk.
const DeviceDescription& Desc() {
  static const DeviceDescription empty{};
  const DeviceDescription* d = LibraryDeviceDescription();
  return d ? *d : empty;
}

// The limit is tested before the character is read, so a fixed field that is full and has no
// terminator can be passed with its length. Null gives an empty string.
WString Text(const WCHAR* s, size_t max = kSettingTextChars) {
  WString t;
  for (size_t i = 0; s && i < max && s[i]; ++i) t += static_cast<WCHAR>(s[i]);
  return t;
}

// Copies at most 127 bytes into a zeroed buffer first, so a field without a terminator gets one
// before MultiByteToWideChar, called with length -1, looks for the end. A failed conversion gives
// an empty string. The pointer itself must not be null.
WString Ansi(const char* s, size_t max) {
  WString t;
  WCHAR wide[128] = {};
  char copy[128] = {};
  const size_t n = max < 127 ? max : 127;
  for (size_t i = 0; i < n && s[i]; ++i) copy[i] = s[i];
  if (MultiByteToWideChar(CP_ACP, 0, copy, -1, wide, 128) > 0) t = Text(wide, n);
  return t;
}

WString Number(int32_t v) {
  WString s;
  const bool negative = v < 0;
  // Widened to 64 bits because -2147483648 has no positive 32-bit counterpart.
  int64_t n = negative ? -static_cast<int64_t>(v) : v;
  // Digits come out last to first and are put in front: 45 gives "5", then "45", and -45 gets its
  // sign at the end. The test follows the body so that 0 still produces one digit.
  do {
    s.insert(s.begin(), static_cast<WCHAR>(WSTR('0') + n % 10));
    n /= 10;
  } while (n);
  return negative ? WSTR("-") + s : s;
}

struct Rows {
  std::vector<SettingRow> rows;
  // The returned reference is good only until another row is appended, as the vector may move its
  // contents.
  SettingRow& Add(const char* key, int indent, const WString& v1 = {}, const WString& v2 = {}) {
    SettingRow r;
    if (key) r.name = ShowSettingName(key);
    r.indent = indent;
    r.value1 = v1.substr(0, kSettingTextChars);
    r.value2 = v2.substr(0, kSettingTextChars);
    rows.push_back(r);
    return rows.back();
  }
  SettingRow& Check(const char* key, int indent, int32_t state, const WString& v1 = {}) {
    SettingRow& r = Add(key, indent, v1);
    r.picture = state ? 2 : 1;
    return r;
  }
  // For rows named by data, such as a watermark or a file, rather than by a label key. The name
  // goes in after Add, so it is cut here to the same length as the values.
  SettingRow& List(const WString& name, int indent, const WString& v1 = {}, const WString& v2 = {}) {
    SettingRow& r = Add(nullptr, indent, v1, v2);
    r.name = name.substr(0, kSettingTextChars);
    return r;
  }
  // Sets just the flag. The dashes depend on the columns used by the finished group, so they
  // cannot be chosen yet.
  void Separator() {
    SettingRow r;
    r.separator = true;
    rows.push_back(r);
  }
};

WString FileNameOf(const WCHAR* path, size_t max) {
  const WString p = Text(path, max);
  // Accepts both kinds of slash: "Forms\a.frm" and "Forms/a.frm" both give "a.frm". A path without
  // a slash is returned whole, and one ending in a slash gives an empty name.
  const size_t slash = p.find_last_of(WSTR("\\/"));
  return slash == WString::npos ? p : p.substr(slash + 1);
}

// The form name of a form file: the file's header name (ANSI first), cut at 63 characters; empty when unread.
WString FormNameOfFile(const WCHAR* path) {
  FormFileHeader header{};
  // A header that cannot be read gives an empty name, which the callers use to leave out the
  // bracketed part or the value.
  if (!ReadFormFileHeader(path, &header)) return {};
  WCHAR name[260] = {};
  FormFileDisplayName(header, name, 260);
  return Text(name, 63);
}

// Chooses how an OverlayFormEntry is read: with software overlay its szPath names a file,
// otherwise its device fields describe a form by file name, form name and location.
bool SoftOverlay(const DeviceDescription& d) { return d.Overlay_DlgType != 0; }

}  // namespace

WString StampRowText(const OptionItem146* table, int32_t value, bool machine) {
  // Stops at an empty keyword or after 64 rows, and a null table gives empty text.
  for (int i = 0; table && i < 64 && table[i].szKeyword[0]; ++i) {
    const OptionItem146& row = table[i];
    // Fixed rows and device slots share one table, so the kind must match as well as the value.
    // Otherwise a slot with the same number could be taken for a fixed stamp.
    if (row.nValue != value || (row.bDeviceSlot != 0) != machine) continue;
    if (!row.bDeviceSlot || !row.bRegistered) return Text(row.szDisplayName, 48);
    const WString reported = Text(row.szDisplayName, 48);
    // A registered device slot is marked with a star, so "ABC" becomes "*ABC". A slot without a
    // name gives empty text, not a lone star.
    return reported.empty() ? WString() : WSTR("*") + reported;
  }
  return {};
}

// Puts together download name, profile name and location: "A", "B" and "C" give "A (B) C". Without
// a profile name the brackets go too, leaving "A C".
WString FormatProfileEntryText(const ColorProfileEntry& e) {
  const WString download = Text(e.szDownloadName, 41);
  const WString profile = Text(e.szProfileName, 41);
  const WString location = OptionNameInRows(Desc().ProfLocationList, e.dwSrcType);
  WString text =
      profile.empty() ? download + WSTR(" ") + location : download + WSTR(" (") + profile + WSTR(") ") + location;
  return text.substr(0, kSettingTextChars);
}

std::vector<SettingRow> WatermarkSettingRows(const SettingRowInputs& in) {
  Rows r;
  if (!in.dev) return r.rows;
  const OEMDEV& dev = *in.dev;
  const DeviceDescription& d = Desc();
  const SettingsRecord* rec = in.record;
  const WmkInfo& w = dev.WmkInfo;
  WString title;
  // With the watermark on, the title comes from the preset's own copy. With it off, the row shows
  // the name at the remembered list position beside an empty box, provided the position is still
  // inside the record's list.
  if (dev.bWmk) {
    title = Text(w.szWmkTitle, 32);
  } else if (rec && dev.wWmkListPos < rec->watermarkOrderCount) {
    title = Text(rec->watermarkOrder[dev.wWmkListPos].szName, 32);
  }
  r.Check("ES_Watermark", 0, dev.bWmk, title);
  // The details describe an active watermark, so they are left out when it is off.
  if (dev.bWmk) {
    r.Add("ES_WM_String", 1, Text(w.szWmkStr, 129));
    r.Add("ES_WM_Font", 1, Text(w.szFontName, 32));
    r.Add("ES_WM_Style", 1,
          FixedOptionName({{"WM_Style_R", 1}, {"WM_Style_I", 2}, {"WM_Style_B", 3}, {"WM_Style_BI", 4}}, w.nStyle));
    // The values are COLORREFs, with red in the lowest byte: 0x0000FF is red and 0xFF0000 blue.
    // The cast to a signed number lets 0xFFFFFFFF match the -1 of WM_ColorSetting. A colour
    // outside the table shows no text.
    r.Add("ES_WM_Color", 1,
          FixedOptionName({{"WM_Red", 0x0000FF},
                           {"WM_Yellow", 0x00FFFF},
                           {"WM_Blue", 0xFF0000},
                           {"WM_Green", 0x00FF00},
                           {"WM_Magenta", 0xFF00FF},
                           {"WM_Cyan", 0xFFFF00},
                           {"WM_Black", 0},
                           {"WM_ColorSetting", -1}},
                          static_cast<int32_t>(w.crColor)));
    r.Add("ES_WM_Size", 1, Number(w.wSize));
    r.Add("ES_WM_Box", 1, FixedOptionName({{"WM_NoBox", 1}, {"WM_Circle", 2}, {"WM_Square", 3}}, w.wFrame));
    r.Add("ES_WM_Position", 1);
    r.Add("ES_WM_Pos_X", 2, Number(w.ptWmkPos.x));
    r.Add("ES_WM_Pos_Y", 2, Number(w.ptWmkPos.y));
    r.Add("ES_WM_Angle", 1, Number(w.nAngle));
    r.Check("ES_WM_Transparent", 1, w.bBkGrnd);
    r.Check("ES_WM_FirstPage", 1, w.bFstPg);
    r.Check("ES_WM_Repeat", 1, w.bMultiStamp);
  }
  if (d.CopyProtect == kCopyProtectDriver) {
    r.Check("ES_CopyProtect", 0, dev.bCopyProtect);
    if (dev.bCopyProtect) {
      r.Add("ES_CPDE_Effect", 1,
            FixedOptionName({{"CPE_CP_EmbossText", 0}, {"CPE_CP_EmbossBackground", 1}}, dev.nPattern));
      r.Add("ES_CPDE_Placement", 1, FixedOptionName({{"CPE_CP_Front", 0}, {"CPE_CP_Back", 1}}, dev.nCPE_CP_Placement));
      // Passing true restricts the lookup to device slots, so a fixed row with the same number is
      // passed over.
      r.Add("ES_CPDE_Pattern", 1, StampRowText(GetCopyProtectTables().pattern, dev.nBackPattern, true));
      r.Add("ES_CPDE_Color", 1,
            FixedOptionName({{"CPE_CP_Black", 1}, {"CPE_CP_Magenta", 6}, {"CPE_CP_Cyan", 7}}, dev.nCPE_CP_Color));
      WString text;
      // The order of the tests matters. A fixed stamp of 100 means the preset's own text and is
      // checked first, whatever nStampType says. After that a non-zero nStampType looks up
      // nRecordStamp among the device slots, and zero looks up nFixedStamp among the fixed rows.
      if (dev.nFixedStamp == 100)
        text = Text(dev.szCPText, 32);
      else if (dev.nStampType)
        text = StampRowText(CopyProtectStringTable(), dev.nRecordStamp, true);
      else
        text = StampRowText(CopyProtectStringTable(), dev.nFixedStamp, false);
      r.Add("ES_CPDE_String", 1, text);
      r.Add("ES_CPDE_Font", 1, Text(dev.szCPFontName, 32));
      // The named sizes are 0, 1 and 3. A value of 2 gives an empty text.
      r.Add("ES_CPDE_TextSize", 1,
            FixedOptionName({{"CPE_TextSize_Small", 0}, {"CPE_TextSize_Normal", 1}, {"CPE_TextSize_Large", 3}},
                            dev.nPatternSize));
    }
  }
  const bool soft = SoftOverlay(d);
  if (d.Overlay) {
    if (soft) r.Check("ES_Ovl_Create", 0, dev.bCreateForm);
    WString form;
    // The position is tested for a negative value before the unsigned comparison, where -1 would
    // turn into a very large number. A position past the end, or a missing record, leaves the form
    // text empty.
    if (dev.bOverlay && rec && dev.nFormListPos >= 0 && static_cast<uint32_t>(dev.nFormListPos) < rec->formCount) {
      const OverlayFormEntry& f = rec->forms[dev.nFormListPos];
      if (soft) {
        form = FileNameOf(f.szPath, kOverlayPathChars);
        // Opens the form file to get its name, so the text depends on the file being readable at
        // that moment. If it is not, the file name stands alone.
        const WString name = FormNameOfFile(f.szPath);
        if (!name.empty()) form += WSTR(" (") + name + WSTR(")");
      } else {
        const WString file = Ansi(f.device.szFname, 41), name = Ansi(f.device.szFormName, 64);
        const WString location = OptionNameInRows(d.OvlFormLocationList, f.device.dwSrcType);
        form = name.empty() ? file + WSTR(" ") + location : file + WSTR(" (") + name + WSTR(") ") + location;
      }
    }
    r.Check("ES_Overlay", 0, dev.bOverlay, form);
    if (soft) {
      WString pages = FixedOptionName(
          {{"Ovl_AllPage", 2}, {"Ovl_FirstPage", 3}, {"Ovl_EvenPage", 4}, {"Ovl_OddPage", 5}, {"Ovl_FirstPageOnly", 0}},
          dev.nOverlay);
      // The stored value 3 has two readings: with dialog type 2 it is shown as first page only,
      // otherwise as first page. The table above cannot express that, so its result is replaced
      // here.
      if (dev.nOverlay == 3 && d.SoftOverlay_DlgType == 2) pages = OptionKeywordName("Ovl_FirstPageOnly");
      r.Add("ES_Ovl_Pages", 1, pages);
      r.Add("ES_Ovl_Placement", 1, FixedOptionName({{"Ovl_Back", 0}, {"Ovl_Front", 1}}, dev.nFormLaying));
      if (d.SoftOverlay_DlgType == 2) r.Check("ES_Ovl_OtherPages", 1, dev.bEnable2p);
    }
  }
  r.Separator();
  r.Add("ES_WMList", 0);
  // Lists the record's watermarks in their stored order, whether or not the preset uses one.
  // Without a record just the heading remains.
  for (uint32_t i = 0; rec && i < rec->watermarkOrderCount; ++i) {
    const WMOrder& o = rec->watermarkOrder[i];
    // An order entry holds a name and a flag, not the watermark itself. The flag selects the
    // shared or the private list, so a shared and a private watermark of the same name are kept
    // apart.
    const WmkInfo* list = o.bPublic ? rec->sharedWatermarks : rec->privateWatermarks;
    const uint32_t count = o.bPublic ? rec->sharedWatermarkCount : rec->privateWatermarkCount;
    WString text;
    for (uint32_t k = 0; list && k < count; ++k)
      if (IsSameWatermarkName(&o, &list[k])) {
        // The first entry with the name supplies the text. If none matches, the row is still
        // listed, with an empty value.
        text = Text(list[k].szWmkStr, 129);
        break;
      }
    r.List(Text(o.szName, 32), 1, text, o.bPublic ? ShowSettingName("ES_WM_Sharing") : WString());
  }
  r.Separator();
  r.Add("ES_OvlList", 0);
  for (uint32_t i = 0; rec && i < rec->formCount; ++i) {
    const OverlayFormEntry& f = rec->forms[i];
    if (soft) {
      // Reads one form file per row, so a long list or a slow drive makes the group slower to
      // build. An unreadable file keeps its row without a form name.
      r.List(FileNameOf(f.szPath, kOverlayPathChars), 1, FormNameOfFile(f.szPath));
    } else {
      r.List(Ansi(f.device.szFname, 41), 1, Ansi(f.device.szFormName, 64),
             OptionNameInRows(d.OvlFormLocationList, f.device.dwSrcType));
    }
  }
  return r.rows;
}

namespace {

// The per-object rows of one object kind.
struct ObjectRows {
  const char* prefix;  // "Img_", "Text_", "Graph_"
  const char* rgbProf;
  const char* colorMatch;
  const char* gray;
  const char* halftone;
  const char* destination;
  const char* edge;
};

// Joins prefix and keyword into the full keyword used for the lookup: "Img_" and "sRGB" give
// "Img_sRGB". The prefix is limited to 31 characters, and StringCchCatA keeps the whole within the
// 64-byte buffer.
WString Prefixed(const char* prefix, const char* keyword) {
  char key[64] = {};
  lstrcpynA(key, prefix, 32);
  StringCchCatA(key, sizeof key, keyword);
  return OptionKeywordName(key);
}

// Lets one value table serve several kinds of object: value 0 of the gray table becomes
// "Text_4Color" or "Img_4Color" depending on the prefix. A value not in the table gives empty
// text.
WString PrefixedName(const char* prefix, std::initializer_list<KeywordValue> table, int32_t value) {
  for (const KeywordValue& kv : table)
    if (kv.value == value) return Prefixed(prefix, kv.keyword);
  return {};
}

// Modes from the threshold upwards mean a profile entry stored in the preset, shown by its own
// names. Lower modes are built-in choices looked up in the table. A mode below the threshold but
// absent from the table gives empty text.
WString ProfileOrName(int32_t mode, int32_t threshold, const ColorProfileEntry& own, const char* prefix,
                      std::initializer_list<KeywordValue> table) {
  if (mode >= threshold) return FormatProfileEntryText(own);
  return PrefixedName(prefix, table, mode);
}

// The values are 0, 1 and 128 to 141. Since they pass 128, the RGB rows need the threshold of 256
// in ProfileOrName; with 128, Adobe RGB would be shown as a stored profile.
const std::initializer_list<KeywordValue> kRgbSources = {
    {"DeviceRGB", 0},       {"sRGB", 1},         {"AdobeRGB1998", 128}, {"AppleRGB", 129},      {"CIERGB", 130},
    {"ColorMatchRGB", 131}, {"NTSC1953", 132},   {"PAL", 133},          {"SMPTE_C", 134},       {"sRGB_MS", 135},
    {"WideGamutRGB", 136},  {"SMPTE_240M", 137}, {"EFIRGB", 138},       {"sRGB_Standard", 139}, {"ProPhotoRGB", 140},
    {"BlueAdjust", 141}};

}  // namespace

std::vector<SettingRow> QualitySettingRows(const SettingRowInputs& in) {
  Rows r;
  if (!in.dev) return r.rows;
  const OEMDEV& dev = *in.dev;
  const DeviceDescription& d = Desc();
  const SettingsRecord* rec = in.record;
  // The description's list is preferred and the built-in one used when it has none. Both are read
  // as arrays of OptionItem further down.
  const OptionItem* selectColor =
      d.SelectColorList ? d.SelectColorList : static_cast<const OptionItem*>(FindStaticOptionTable("SelectColor"));
  if (d.SelectColorUI) {
    r.Add("ES_SelectColor", 0, OptionNameInRows(selectColor, dev.nColorMode));
  } else {
    // Without the selection list, modes 0, 1 and 3 have fixed labels. Any other mode keeps the row
    // but leaves its value empty.
    const char* key = dev.nColorMode == 0   ? "ES_FullColor"
                      : dev.nColorMode == 1 ? "ES_Grayscale"
                      : dev.nColorMode == 3 ? "ES_ForcedFullColor"
                                            : nullptr;
    r.Add("ES_SelectColor", 0, key ? ShowSettingName(key) : WString());
  }
  // The two-colour row depends on the list offering "2Color", not on that mode being chosen. The
  // scan runs only with SelectColorUI, so other devices do not get the row.
  bool twoColors = false;
  for (const OptionItem* o = selectColor; d.SelectColorUI && o && o->szKeyword[0]; ++o)
    twoColors |= lstrcmpiA(o->szKeyword, "2Color") == 0;
  if (twoColors)
    r.Add("ES_TwoColors", 1,
          FixedOptionName({{"BlackRed", 0},
                           {"BlackGreen", 1},
                           {"BlackBlue", 2},
                           {"BlackCyan", 3},
                           {"BlackMagenta", 4},
                           {"BlackYellow", 5}},
                          dev.nSelectTwoColors));
  if (d.Dlg_ColorAdjust) {
    r.Add("ES_ColorAdjustment", 0);
    // The density row is dropped for dialog type 1, and contrast appears only in the stand-alone
    // context. Brightness is shown in both cases.
    if (d.Dlg_ColorAdjustType != 1) r.Add("ES_Dnst_Density", 1, Number(dev.nMonoDensity));
    r.Add("ES_ColAdj_Brightness", 1, Number(dev.nMonoBrightness));
    if (in.standalone) r.Add("ES_ColAdj_Contrast", 1, Number(dev.nMonoContrast));
  }
  r.Add("ES_ColorSetting", 0,
        FixedOptionName({{"Color_Auto", 0},
                         {"Color_Doc", 1},
                         {"Color_Photo", 2},
                         {"Color_Presen", 3},
                         {"Color_DTP", 4},
                         {"Color_Web", 5},
                         {"Color_CAD", 6},
                         {"Color_ICM", 7},
                         {"Color_Custom", 8}},
                        dev.nColorMatch));
  if (dev.nColorMatch == 7) {
    // Methods 1 and 2 share one label, so the list does not tell them apart.
    const int32_t m = dev.ColorICM.nMethod;
    const char* method = (m == 1 || m == 2) ? "ES_ICM_Host"
                         : m == 3           ? "ES_ICM_Printer"
                         : m == 4           ? "ES_ICM_PrinterCalib"
                                            : nullptr;
    r.Add("ES_ICM_Method", 1, method ? ShowSettingName(method) : WString());
    // The null in front lets intents 1 to 4 serve directly as indexes. The range test below keeps
    // 0 and larger values from reaching the array.
    const char* intents[] = {nullptr, "ES_ICM_Graphics", "ES_ICM_Pictures", "ES_ICM_Proof", "ES_ICM_Match"};
    const int32_t i = dev.ColorICM.nIntent;
    r.Add("ES_ICM_Intent", 1, i >= 1 && i <= 4 ? ShowSettingName(intents[i]) : WString());
  }
  // A missing or negative type is treated as type 1. Types 1 to 6 show the per-object rows only
  // when the preset's colour setting is 8, the custom one, while type 7 shows them whatever the
  // setting.
  const int type = d.Dlg_ColorSetting > 0 ? d.Dlg_ColorSetting : 1;
  if ((type >= 1 && type <= 6 && dev.nColorMatch == 8) || type == 7) {
    // From here to the edge keys the arrays run in parallel: index 0 is image, 1 text, 2 graphics.
    // The order must stay the same in all of them, because the loop below uses one index
    // throughout.
    const ObjectColorInfo* objects[3] = {&dev.ColorImage, &dev.ColorChar, &dev.ColorGraphics};
    const char* prefixes[3] = {"Img_", "Text_", "Graph_"};
    const char* heads[3] = {"ES_Image", "ES_Text", "ES_Graphics"};
    const int32_t rgb[3] = {dev.nImageRGBColor, dev.nCharRGBColor, dev.nGraphicsRGBColor};
    const ColorProfileEntry* rgbOwn[3] = {&dev.ImageRGBSc, &dev.CharRGBSc, &dev.GraphRGBSc};
    const int32_t dest[3] = {dev.nImageDestColor, dev.nCharDestColor, dev.nGraphDestColor};
    const ColorProfileEntry* destOwn[3] = {&dev.ImageDestSc, &dev.CharDestSc, &dev.GraphDestSc};
    const char* rgbKeys[3] = {"ES_Img_RGBProf", "ES_Text_RGBProf", "ES_Graph_RGBProf"};
    const char* matchKeys[3] = {"ES_Img_RGBColorMatch", "ES_Text_RGBColorMatch", "ES_Graph_RGBColorMatch"};
    const char* grayKeys[3] = {"ES_Img_RGBGray", "ES_Text_RGBGray", "ES_Graph_RGBGray"};
    const char* destKeys[3] = {"ES_Img_Destination", "ES_Text_Destination", "ES_Graph_Destination"};
    const char* toneKeys[3] = {"ES_Img_Halftone", "ES_Text_Halftone", "ES_Graph_Halftone"};
    const int32_t edges[3] = {dev.bImageEdgeEnhance, dev.bCharEdgeEnhance, dev.bGraphEdgeEnhance};
    const char* edgeKeys[3] = {"ES_Img_Edge", "ES_Text_Edge", "ES_Text_Edge"};
    // Which rows each object shows, by colour-setting type.
    struct Shape {
      bool rgb, match, gray, destination, halftone, edge;
    };
    // Type 2, for example, gives images the RGB, matching and halftone rows, text the gray row as
    // well, and graphics none. The default case covers types 1 and 5, since the condition above
    // lets nothing beyond 7 through.
    auto shape = [&](int object) -> Shape {
      switch (type) {
        case 2:
          return {object < 2, object < 2, object == 1, false, object < 2, false};
        case 3:
          return {true, true, true, true, true, false};
        case 4:
          return {true, true, true, true, true, true};
        case 6:
          return {false, false, false, false, true, false};
        case 7:
          return {true, true, true, false, true, false};
        default:
          return {object < 2, object < 2, object < 2, false, object < 2, false};  // 1 and 5
      }
    };
    // In these types graphics have no sub-rows. The heading itself carries a value instead, saying
    // whether graphics follow the text (0) or the image settings (1).
    const bool graphicsWithValue = type == 1 || type == 2 || type == 5;
    for (int o = 0; o < 3; ++o) {
      const Shape s = shape(o);
      if (o == 2 && graphicsWithValue) {
        const int32_t g = dev.nColorGraphics;
        r.Add("ES_Graphics", 1,
              g == 0   ? ShowSettingName("ES_Graph_MatchText")
              : g == 1 ? ShowSettingName("ES_Graph_MatchImage")
                       : WString());
      } else {
        r.Add(heads[o], 1);
      }
      if (s.rgb) r.Add(rgbKeys[o], 2, ProfileOrName(rgb[o], 256, *rgbOwn[o], prefixes[o], kRgbSources));
      if (s.match)
        r.Add(matchKeys[o], 2,
              PrefixedName(prefixes[o], {{"Vivid", 0}, {"Photographic", 1}, {"Proof", 2}, {"Match", 3}},
                           objects[o]->nColorChg));
      if (s.gray)
        r.Add(grayKeys[o], 2,
              PrefixedName(prefixes[o], {{"4Color", 0}, {"BandG", 1}, {"BlackOnly", 2}}, objects[o]->nMkBlack));
      if (s.destination)
        r.Add(destKeys[o], 2, ProfileOrName(dest[o], 128, *destOwn[o], prefixes[o], {{"DestAuto", 0}}));
      if (s.halftone) {
        // Graphics have two more choices, 3 to follow the text and 4 to follow the image, so their
        // table spells out whole keywords. Image and text share a three-value table through their
        // prefix.
        if (o == 2)
          r.Add(toneKeys[o], 2,
                FixedOptionName({{"Graph_HalftoneText", 3},
                                 {"Graph_HalftoneImage", 4},
                                 {"Graph_UltraDetail", 0},
                                 {"Graph_Detail", 1},
                                 {"Graph_Smooth", 2}},
                                objects[o]->nScreen));
        else
          r.Add(toneKeys[o], 2,
                PrefixedName(prefixes[o], {{"UltraDetail", 0}, {"Detail", 1}, {"Smooth", 2}}, objects[o]->nScreen));
      }
      if (s.edge) r.Check(edgeKeys[o], 2, edges[o]);
    }
    // Type 6 shows just the halftone rows, so the simulation block is left out for it.
    if (type != 6) {
      r.Add("ES_PSProfile", 1);
      r.Add("ES_SimulationProf", 2,
            ProfileOrName(dev.nSimProfileMode, 128, dev.SimProfile, "",
                          {{"Simu_None", 0},
                           {"Simu_SWOP", 1},
                           {"Simu_Euroscale", 2},
                           {"Simu_CommercialPress", 3},
                           {"Simu_TOYO", 4},
                           {"Simu_DIC", 5},
                           {"Simu_JapanColor", 6}}));
      r.Check("ES_MatchPaperColor", 2, dev.bMatchPaperColor);
      r.Add("ES_Simu_CMYKGray", 2,
            FixedOptionName({{"Simu_4Color", 0}, {"Simu_BandG", 1}, {"Simu_BlackOnly", 2}}, dev.nSimCMYKGray));
    }
    // Type 1 has no destination row per object and shows a single destination for the whole preset
    // instead.
    if (type == 1) {
      r.Add("ES_PSProfile2", 1);
      r.Add("ES_DestinationProf", 2, ProfileOrName(dev.nDestProfileMode, 128, dev.DestProfile, "", {{"Dest_Auto", 0}}));
    }
  }
  const void* resolutions = d.ResolutionList;
  // Counts the choices by stepping over rows of varying size, stopping at an empty keyword, a size
  // that is not positive, or 64 rows. The row is added only for two or more choices, as a single
  // resolution leaves nothing to choose.
  int resolutionRows = 0;
  for (const auto* p = static_cast<const uint8_t*>(resolutions); p && resolutionRows < 64; ++resolutionRows) {
    OptionItemHead head;
    std::memcpy(&head, p, sizeof head);
    if (!head.szKeyword[0] || head.nSize <= 0) break;
    p += head.nSize;
  }
  if (resolutionRows > 1) r.Add("ES_Resolution", 0, OptionNameInRows(resolutions, dev.byResolution));
  if (d.AutoTrapping) r.Check("ES_AutoTrapping", 0, dev.bAutoTrapping);
  // Two flags work together: BlackOverPrint decides whether the row exists, and BlackOverPrint_op
  // whether it names a choice. The edge type below is built the same way.
  if (d.BlackOverPrint)
    r.Check("ES_BlackOverPrint", 0, dev.bBlackOverPrint,
            d.BlackOverPrint_op ? FixedOptionName({{"BlackOverPrintText", 0}, {"BlackOverPrintTextAndGraphics", 1}},
                                                  dev.nBlackOverPrint)
                                : WString());
  if (d.GlossyMode) r.Check("ES_GlossyMode", 0, dev.bGlossyMode);
  if (d.ColorSeparation) r.Check("ES_ColorSeparation", 0, dev.bColorSeparation);
  if (d.TonerSave) r.Check("ES_TonerSave", 0, dev.bTonerSave);
  if (d.Point4Character) r.Check("ES_Point4Character", 0, dev.bPoint4Char);
  if (d.DiminBarcode) r.Check("ES_DiminBarcode", 0, dev.bDiminBarcode);
  if (d.EdgeType)
    r.Check("ES_EdgeType", 0, dev.bEdgeType,
            d.EdgeType_op ? FixedOptionName({{"EdgeB", 0}, {"EdgeC", 1}, {"EdgeD", 2}}, dev.nEdgeType) : WString());
  r.Add("ES_FontSetting", 0);
  r.Add(
      "ES_FontDownload", 1,
      FixedOptionName({{"FontDownloadAuto", 0}, {"OutlineDownload", 1}, {"BitmapDownload", 2}, {"NativeTTDownload", 3}},
                      dev.nFontDownLoad));
  // The tick is inverted with respect to the field: nTTFont 0 shows the box ticked, any other
  // value unticked.
  r.Check("ES_FontSubstitute", 1, dev.nTTFont == 0);
  // The resident profiles, when the colour matching offers the custom setting and profiles are managed.
  bool custom = false;
  // Looks for value 8, the custom setting, in the built-in list. What counts is that the choice is
  // offered, so the profile lists appear even when the preset uses another colour setting.
  for (const auto* o = static_cast<const OptionItem*>(FindStaticOptionTable("ColorSetting")); o && o->szKeyword[0]; ++o)
    custom |= o->nValue == 8;
  if (custom && d.ColorSetting_MngProf) {
    r.Separator();
    r.Add("ES_ProfList", 0);
    struct Lists {
      const char* key;
      const ColorProfileEntry* rows;
      uint32_t count;
    };
    // Each pointer is paired with its count, and both fall back to nothing without a record. The
    // three headings are still added, so the group keeps its shape when there are no profiles.
    const Lists lists[3] = {
        {"ES_Prof_RGBColor", rec ? rec->rgbSourceProfiles : nullptr, rec ? rec->rgbSourceProfileCount : 0},
        {"ES_Prof_Simulation", rec ? rec->simulationProfiles : nullptr, rec ? rec->simulationProfileCount : 0},
        {"ES_Prof_Destination", rec ? rec->destinationProfiles : nullptr, rec ? rec->destinationProfileCount : 0}};
    for (const Lists& l : lists) {
      r.Add(l.key, 1);
      for (uint32_t i = 0; l.rows && i < l.count; ++i)
        r.List(Text(l.rows[i].szDownloadName, 41), 2, Text(l.rows[i].szProfileName, 41),
               OptionNameInRows(d.ProfLocationList, l.rows[i].dwSrcType));
    }
  }
  return r.rows;
}
