// Per-feature PostScript commands of the job's setup.
#include "feature_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hooks.h"
#include "job_text.h"
#include "load_tables.h"
#include "oem_pdev.h"
#include "paper_geometry.h"
#include "placeholders.h"
#include "ps_emit.h"
#include "render_state.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_lookups.h"

namespace {

// The number ChooseBindingEdge passes to GetDeviceSwitch to ask whether booklet printing applies.
constexpr int kSwitchBookletPrint = 0;
constexpr size_t kPlaceholderNameLimit = 32;   // names shorter than this
// Three characters at most, so the largest length a placeholder can ask for is 999.
constexpr size_t kPlaceholderLengthLimit = 4;  // length texts shorter than this

// A value and its keyword, the text held in the row (the tables need no relocation at loading).
struct KeywordOf {
  int value;
  char keyword[32];
};

// Rows are matched by value, not by position, since the tables have gaps (kRgbProfiles jumps from
// 1 to 128). A value without a row gives null, which Choice::Of turns into no choice. The result
// points into a static table and stays valid.
template <size_t N>
const char* Lookup(const KeywordOf (&table)[N], int value) {
  for (const auto& row : table)
    if (row.value == value) return row.keyword;
  return nullptr;
}

const KeywordOf kColorPreset[] = {{0, "Color_Auto"},   {1, "Color_Doc"},    {2, "Color_Photo"}, {3, "Color_Presen"},
                                  {4, "Color_DTP"},    {5, "Color_Web"},    {6, "Color_CAD"},   {7, "Color_ICM"},
                                  {8, "Color_Custom"}, {9, "Color_Disable"}};
// This table and kLandscapeEdges share out the binding values 0 to 7 without overlap. A binding of
// 2 on a portrait sheet therefore finds no row, and BP_BindingEdge sends nothing.
const KeywordOf kPortraitEdges[] = {
    {0, "LongEdgeLeft"}, {1, "LongEdgeRight"}, {6, "ShortEdgeTop"}, {7, "ShortEdgeBottom"}};
const KeywordOf kLandscapeEdges[] = {
    {2, "LongEdgeTop"}, {3, "LongEdgeBottom"}, {4, "ShortEdgeLeft"}, {5, "ShortEdgeRight"}};
const KeywordOf kRgbProfiles[] = {
    {0, "DeviceRGB"},       {1, "sRGB"},         {128, "AdobeRGB1998"}, {129, "AppleRGB"},      {130, "CIERGB"},
    {131, "ColorMatchRGB"}, {132, "NTSC1953"},   {133, "PAL"},          {134, "SMPTE_C"},       {135, "sRGB_MS"},
    {136, "WideGamutRGB"},  {137, "SMPTE_240M"}, {138, "EFIRGB"},       {139, "sRGB_Standard"}, {140, "ProPhotoRGB"},
    {141, "BlueAdjust"}};
const KeywordOf kColorMatching[] = {{0, "Vivid"}, {1, "Photographic"}, {2, "Proof"}, {3, "Match"}};
const KeywordOf kHalftone[] = {{0, "UltraDetail"}, {1, "Detail"}, {2, "Smooth"}};
// Unlike kHalftone, these rows hold the whole keyword with its Graph_ prefix, so they go through
// Choice::Of and not Choice::Prefixed.
const KeywordOf kGraphHalftone[] = {{3, "Graph_HalftoneText"},
                                    {4, "Graph_HalftoneImage"},
                                    {0, "Graph_UltraDetail"},
                                    {1, "Graph_Detail"},
                                    {2, "Graph_Smooth"}};
const KeywordOf kGrey[] = {{0, "4Color"}, {1, "BandG"}, {2, "BlackOnly"}};
const KeywordOf kSimulation[] = {{0, "Simu_None"}, {1, "Simu_SWOP"}, {2, "Simu_Euroscale"}, {3, "Simu_CommercialPress"},
                                 {4, "Simu_TOYO"}, {5, "Simu_DIC"},  {6, "Simu_JapanColor"}};
const KeywordOf kSimulationGrey[] = {{0, "Simu_4Color"}, {1, "Simu_BandG"}, {2, "Simu_BlackOnly"}};
const KeywordOf kEdgeEnhance[] = {{0, "EdgeOFF"}, {1, "EdgeON"}};
const KeywordOf kEdgeType[] = {{0, "EdgeB"}, {1, "EdgeC"}, {2, "EdgeD"}};
const KeywordOf kGraphicsMatching[] = {{0, "Graph_MatchText"}, {1, "Graph_MatchImage"}};
// Looked up with the result of a comparison, so the value is 0 or 1 and one of the two rows is
// found.
const KeywordOf kBlackOverPrint[] = {{0, "BlackOverPrintText"}, {1, "BlackOverPrintTextAndGraphics"}};

// The keyword of the first row of an option list whose value is v; null when none. stopAtZero: the list
// also ends at a row whose value is 0 (the output-tray list).
template <typename Row>
const char* ListKeyword(const Row* list, int v, bool stopAtZero = false) {
  if (!list) return nullptr;
  // A list ends at the row with an empty keyword, so each list needs that end row.
  for (int i = 0; list[i].szKeyword[0]; ++i) {
    // This test comes before the comparison: with stopAtZero a v of 0 never finds a keyword, and
    // rows behind the zero row are out of reach.
    if (stopAtZero && list[i].nValue == 0) break;
    if (list[i].nValue == v) return list[i].szKeyword;
  }
  return nullptr;
}

const CommandItem* Items(const CommandEntry* entry) { return entry ? entry->pItems : nullptr; }

// The choice for one entry: a keyword, a prefixed keyword, or nothing.
struct Choice {
  // The keyword is an owned copy, because Preset builds its text in a local buffer. The flag is
  // separate from the text, so an empty preset text still counts as a choice.
  std::string keyword;
  bool any = false;
  static Choice Of(const char* k) { return k ? Choice{k, true} : Choice{}; }
  // "Img" with "sRGB" gives "Img_sRGB". A null keyword stays no choice, so a value missing from
  // its table never yields a bare prefix.
  static Choice Prefixed(const char* prefix, const char* k) {
    return k ? Choice{std::string(prefix) + "_" + k, true} : Choice{};
  }
};

// Filled once by EmitFeatureCommands and read for each entry of the table. The pointers are
// borrowed; presetRows and paperKeyword may be null. custom is set when nColorMatch is 8, and the
// colour entries then read the OEMDEV fields instead of the preset rows.
struct FeatureContext {
  DEVOBJ* devobj;
  const OEMDEV* dev;
  const DeviceDescription* desc;
  const ColorSettingRow64* presetRows;
  const char* paperKeyword;
  bool custom;
};

// The item that the preset rows name for this entry.
Choice Preset(const FeatureContext& c, const char* entry) {
  if (!c.presetRows) return {};
  const size_t i = FindSettingItem(c.presetRows, entry);
  // The returned index is used without a separate "not found" value: a row with an empty name
  // there means the preset says nothing about this entry.
  if (!c.presetRows[i].szName[0]) return {};
  // One byte longer than the field and zeroed, so a text that fills the field to its end is still
  // terminated.
  char text[sizeof(c.presetRows[i].szText) + 1] = {};
  std::memcpy(text, c.presetRows[i].szText, sizeof(c.presetRows[i].szText));
  return Choice::Of(text);
}

// Text_, Img_, Graph_ from an entry name such as BP_Img_Edge.
const char* ObjectPrefix(const char* entry) {
  // The trailing underscore is part of each test. Without it "BP_Graphics" would count as a Graph
  // entry, though ChooseKeyword has a test of its own for it further down.
  if (!std::strncmp(entry, "BP_Text_", 8)) return "Text";
  if (!std::strncmp(entry, "BP_Img_", 7)) return "Img";
  if (!std::strncmp(entry, "BP_Graph_", 9)) return "Graph";
  return nullptr;
}

// The prefix must be one that ObjectPrefix returned, and not null. Whatever is neither Text nor
// Img gets the graphics settings.
const ObjectColorInfo& ObjectColor(const OEMDEV* dev, const char* prefix) {
  if (!std::strcmp(prefix, "Text")) return dev->ColorChar;
  if (!std::strcmp(prefix, "Img")) return dev->ColorImage;
  return dev->ColorGraphics;
}

// Equal names. The first characters are compared in line: a walk of a long chain of names calls strcmp only for
// the few names that begin as the entry does.
inline bool Is(const char* a, const char* b) {
  // The test for an empty string also protects the strcmp: for two empty names a + 1 would already
  // lie behind the terminator.
  return a[0] == b[0] && (a[0] == '\0' || std::strcmp(a + 1, b + 1) == 0);
}

Choice ChooseBindingEdge(const FeatureContext& c) {
  const OEMDEV* dev = c.dev;
  // For a booklet the edge follows from the sheet's direction alone and nBinding is ignored. The
  // value matters only on four-edge devices; the switch below does not look at it.
  const bool booklet = (dev->nDuplex == 3 || dev->nDuplex == 4) && GetDeviceSwitch(kSwitchBookletPrint);
  // Each case of the switch returns, so the lines after this block run for four-edge devices only.
  // The other devices know three keywords, and an edge number not listed here means left binding.
  if (!IsFourEdgeBindingDevice(c.desc)) {
    switch (GetBindingEdge(c.desc, dev->nOrientation, dev)) {
      case 1:
      case 5:
      case 16:
        return Choice::Of("RightBinding");
      case 2:
      case 6:
      case 17:
        return Choice::Of("TopBinding");
      default:
        return Choice::Of("LeftBinding");
    }
  }
  if (IsPrintedSheetLandscape(dev) == 1)
    return booklet ? Choice::Of("ShortEdgeLeft") : Choice::Of(Lookup(kLandscapeEdges, dev->nBinding));
  return booklet ? Choice::Of("ShortEdgeTop") : Choice::Of(Lookup(kPortraitEdges, dev->nBinding));
}

// The keyword an entry asks for (step 5 and 6 of the walk); BP_Staple is handled by the caller.
Choice ChooseKeyword(const FeatureContext& c, const char* entry) {
  // A chain of name tests in which the first match decides. An empty Choice means the entry sends
  // no command, which is how missing device features, values without a table row and unknown entry
  // names all end.
  const OEMDEV* dev = c.dev;
  const DeviceDescription* desc = c.desc;
  const DEVMODEW* dm = c.devobj->pPublicDM;
  // The device capability is part of the condition here. Without it the entry falls through the
  // rest of the chain, matches nothing there and ends at the empty choice, so neither ON nor OFF
  // is sent.
  if (Is(entry, "BP_AutoTrapping") && desc->AutoTrapping)
    return Choice::Of(dev->bAutoTrapping && dev->nColorMode != 1 ? "AutoTrappingON" : "AutoTrappingOFF");
  // With overprint on, nBlackOverPrint 1 selects text and graphics, and any other value selects
  // text only. Colour mode 1 forces OFF whatever the setting says.
  if (Is(entry, "BP_BlackOverPrint") && desc->BlackOverPrint && desc->BlackOverPrint_op)
    return Choice::Of(dev->bBlackOverPrint && dev->nColorMode != 1 ? Lookup(kBlackOverPrint, dev->nBlackOverPrint == 1)
                                                                   : "BlackOverPrintOFF");
  if (Is(entry, "BP_SelectColor")) return Choice::Of(ListKeyword(desc->SelectColorList, dev->nColorMode));
  if (Is(entry, "BP_Resolution")) return Choice::Of(ListKeyword(desc->ResolutionList, dev->byResolution));
  if (Is(entry, "BP_OutPaperSize")) return Choice::Of(c.paperKeyword);
  if (Is(entry, "BP_MediaType")) {
    int16_t index = 0;
    // The index is a subscript into MediaTypeList, so it is used only after the search has
    // reported success and the list is known to exist.
    if (!FindJobMediaTypeIndex(desc, dev, &index) || !desc->MediaTypeList) return {};
    return Choice::Of(desc->MediaTypeList[index].szKeyword);
  }
  if (Is(entry, "BP_InTray")) return Choice::Of(ListKeyword(desc->InTrayList, dev->nDefaultSource));
  if (Is(entry, "BP_DoubleSides")) return Choice::Of(ListKeyword(desc->DoubleSidesList, dev->nDuplex));
  if (Is(entry, "BP_BindingEdge")) return ChooseBindingEdge(c);
  if (Is(entry, "BP_Collate")) {
    const int dmCollate = dm ? dm->dmCollate : 0;
    // A dmCollate of 1 collates, 0 leaves the decision to bCollate, and other values do not
    // collate. Without a public DEVMODE the value counts as 0.
    int collate = (dmCollate == 1 || (dmCollate == 0 && dev->bCollate == 1)) ? 1 : 0;
    // A single copy is never collated: dmCollate 0 with bCollate 1 gives 1 for three copies, but 0
    // for one copy.
    if (dm && dm->dmCopies == 1) collate = 0;
    return Choice::Of(ListKeyword(desc->CollateList, collate));
  }
  if (Is(entry, "BP_PclOrientation"))
    return Choice::Of(GetPrintedSheetOrientation(desc, dev->nOrientation, dev) == 1 ? "PclOrientationPort"
                                                                                    : "PclOrientationLand");
  // Only the values 0 to 7 send a keyword here: 8 is the custom case and 9 is shut out by the
  // range test, although kColorPreset has rows for both.
  if (Is(entry, "BP_ColorSetting"))
    return c.custom ? Choice{} : Choice::Of(dev->nColorMatch <= 8 ? Lookup(kColorPreset, dev->nColorMatch) : nullptr);
  // In the custom case 128 for an image gives "Img_AdobeRGB1998", 300 gives "Img_RGBProfDL", and
  // 200 has no row and gives nothing. Outside it the preset row decides.
  if (Is(entry, "BP_Text_RGBProf") || Is(entry, "BP_Img_RGBProf") || Is(entry, "BP_Graph_RGBProf")) {
    if (desc->ColorAdjustIccProf) return {};
    if (!c.custom) return Preset(c, entry);
    const char* prefix = ObjectPrefix(entry);
    const int v = Is(prefix, "Text")  ? dev->nCharRGBColor
                  : Is(prefix, "Img") ? dev->nImageRGBColor
                                      : dev->nGraphicsRGBColor;
    if (v >= 256) return Choice::Prefixed(prefix, "RGBProfDL");
    return Choice::Prefixed(prefix, Lookup(kRgbProfiles, v));
  }
  if (Is(entry, "BP_SimulationProf")) {
    if (desc->ColorAdjustIccProf) return {};
    if (!c.custom) return Preset(c, entry);
    // Modes above 7 mean a downloaded profile and 0 to 6 have rows. Mode 7 is neither and sends
    // nothing.
    return dev->nSimProfileMode > 7 ? Choice::Of("Simu_SimProfDL")
                                    : Choice::Of(Lookup(kSimulation, dev->nSimProfileMode));
  }
  if (Is(entry, "BP_DestinationProf")) {
    if (!c.custom) return Preset(c, entry);
    // Above 1 is a downloaded profile and 0 is automatic; a value of 1 sends no command.
    if (dev->nDestProfileMode > 1) return Choice::Of("DestProfDL");
    return dev->nDestProfileMode == 0 ? Choice::Of("Dest_Auto") : Choice{};
  }
  if (const char* prefix = ObjectPrefix(entry)) {
    // The 4 counts "BP_" and the underscore after the prefix: for "BP_Img_Edge" 3 + 4 = 7
    // characters are dropped and "Edge" is left. A rest that matches none of the tests below goes
    // on through the chain.
    const std::string rest = std::string(entry).substr(std::strlen(prefix) + 4);  // after "BP_<prefix>_"
    const ObjectColorInfo& oc = ObjectColor(dev, prefix);
    if (rest == "RGBColorMatch")
      return c.custom ? Choice::Prefixed(prefix, Lookup(kColorMatching, oc.nColorChg)) : Preset(c, entry);
    if (rest == "RGBGray") return c.custom ? Choice::Prefixed(prefix, Lookup(kGrey, oc.nMkBlack)) : Preset(c, entry);
    if (rest == "Halftone") {
      if (!c.custom) return Preset(c, entry);
      if (Is(prefix, "Graph")) return Choice::Of(Lookup(kGraphHalftone, oc.nScreen));
      return Choice::Prefixed(prefix, Lookup(kHalftone, oc.nScreen));
    }
    if (rest == "DestinationProf") {
      if (!c.custom) return Preset(c, entry);
      const int v = Is(prefix, "Text")  ? dev->nCharDestColor
                    : Is(prefix, "Img") ? dev->nImageDestColor
                                        : dev->nGraphDestColor;
      // The download range starts at 128 here, not at 2 as for BP_DestinationProf. The values 1 to
      // 127 send nothing.
      if (v > 127) return Choice::Prefixed(prefix, "DestProfDL");
      return v == 0 ? Choice::Prefixed(prefix, "DestAuto") : Choice{};
    }
    if (rest == "Edge") {
      if (!c.custom) return Preset(c, entry);
      const int v = Is(prefix, "Text")  ? dev->bCharEdgeEnhance
                    : Is(prefix, "Img") ? dev->bImageEdgeEnhance
                                        : dev->bGraphEdgeEnhance;
      return Choice::Prefixed(prefix, Lookup(kEdgeEnhance, v));
    }
  }
  if (Is(entry, "BP_JobOffset")) return Choice::Of(dev->bJobOffset ? "JobOffsetON" : "JobOffsetOFF");
  // The true stops the search at the zero row, so an nOutBin of 0 sends no output tray command.
  if (Is(entry, "BP_OutBin")) return Choice::Of(ListKeyword(desc->OutputTrayList, dev->nOutBin, true));
  if (Is(entry, "BP_PaperOption1"))
    return desc->PaperOption1 ? Choice::Of(dev->bPaperOption1 ? "PaperOption1ON" : "PaperOption1OFF") : Choice{};
  if (Is(entry, "BP_TonerSave")) return Choice::Of(dev->bTonerSave ? "TonerSaveON" : "TonerSaveOFF");
  if (Is(entry, "BP_EdgeType_op")) {
    if (!desc->EdgeType_op) return {};
    // EdgeA stands for the setting being off, so kEdgeType starts one letter later: nEdgeType 0 is
    // EdgeB.
    return dev->bEdgeType == 0 ? Choice::Of("EdgeA") : Choice::Of(Lookup(kEdgeType, dev->nEdgeType));
  }
  if (Is(entry, "BP_SimulationMatchPaperColor"))
    return c.custom ? Choice::Of(dev->bMatchPaperColor ? "MatchPaperColorON" : "MatchPaperColorOFF") : Choice{};
  if (Is(entry, "BP_SimulationCMYKGray"))
    return c.custom ? Choice::Of(Lookup(kSimulationGrey, dev->nSimCMYKGray)) : Choice{};
  if (Is(entry, "BP_Graphics"))
    return c.custom ? Choice::Of(Lookup(kGraphicsMatching, dev->nColorGraphics)) : Preset(c, entry);
  if (Is(entry, "BP_ColorSeparation"))
    return Choice::Of(dev->bColorSeparation ? "ColorSeparationON" : "ColorSeparationOFF");
  if (Is(entry, "BP_Brightness")) {
    // Only these six steps have keywords of their own. A value between them is not rounded to the
    // nearest one: 7 gives Brightness_PM0, just as 0 does.
    switch (dev->nMonoBrightness) {
      case -15:
        return Choice::Of("Brightness_M15");
      case -10:
        return Choice::Of("Brightness_M10");
      case -5:
        return Choice::Of("Brightness_M5");
      case 5:
        return Choice::Of("Brightness_P5");
      case 10:
        return Choice::Of("Brightness_P10");
      case 15:
        return Choice::Of("Brightness_P15");
      default:
        return Choice::Of("Brightness_PM0");
    }
  }
  if (Is(entry, "BP_GlossyMode")) return Choice::Of(dev->bGlossyMode ? "GlossyModeON" : "GlossyModeOFF");
  if (Is(entry, "BP_DeferredMediaSelection"))
    return Choice::Of(dev->nOutPaperSize == 356 ? "DeferredMediaSelectionOFF" : "DeferredMediaSelectionON");
  return {};
}

// The text of the item a staple setting chooses: the Staple row's item, else the last StapleOFF item.
const char* ChooseStapleText(const FeatureContext& c, const CommandItem* items) {
  if (c.dev->bStaple) {
    // Once the staple mode has a keyword, the StapleOFF fallback is out: if the entry lacks that
    // item the result is null and EmitCommandItem sends nothing. A mode without a row in
    // StapleList does fall back.
    if (const char* keyword = ListKeyword(c.desc->StapleList, c.dev->nStapleMode)) {
      const int i = FindBeginPageItem(items, keyword);
      return i >= 0 ? items[i].szText : nullptr;
    }
  }
  const char* last = nullptr;
  // The walk goes on to the end item so that the last StapleOFF wins, whereas FindBeginPageItem
  // would return the first.
  for (int i = 0; items && (items[i].szName[0] || items[i].szText[0]); ++i)
    if (Is(items[i].szName, "StapleOFF")) last = items[i].szText;
  return last;
}

// Bounded length of a fixed-size text field.
size_t FieldLength(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n]) ++n;
  return n;
}

// The limit can only narrow what the capacity allows, and the result is always terminated. Ten
// characters with capacity 64 and limit 4 leave four; a limit of 0 or a null text leaves an empty
// string.
void CopyValue(const char* text, char* value, size_t capacity, size_t limit) {
  if (!value || capacity == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (limit < capacity) n = std::min(n, limit);
  n = std::min(n, capacity - 1);
  if (n) std::memcpy(value, text, n);
  value[n] = '\0';
}

// A user's download name as the inside of a PostScript string, at most 40 bytes of the ANSI code page.
void DownloadName(const WCHAR* field, char* out, size_t size) {
  // Escaping comes after the conversion, so the 40 bytes count the bytes of the name and not the
  // characters that escaping adds.
  char ansi[64] = {};
  WideToAnsi40(field, -1, ansi);
  EscapePsString(ansi, out, size);
}

// An upper limit below the lower one is treated as no upper limit, because std::clamp is undefined
// for such a pair. With lo 100 and hi 0, 50 becomes 100 and 3000 stays 3000.
int32_t HeldIn(int32_t v, int32_t lo, int32_t hi) { return hi >= lo ? std::clamp(v, lo, hi) : std::max(v, lo); }

// The output paper's width or length in 0.1 mm, held within the user-paper limits.
int32_t CustomPaperTenthMm(DEVOBJ* devobj, bool width) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  // Without an OEMDEV the size is 0, and the callers then print "0" rather than fail.
  if (!dev) return 0;
  const DeviceDescription* desc = RenderDeviceDescription();
  int32_t w = 0, l = 0;
  GetOutputPaperSizeAndMargins(desc, devobj->hPrinter, dev, &w, &l, nullptr);
  Size32 lo{}, hi{};
  GetUserPaperLimits(desc, &lo, &hi);
  return width ? HeldIn(w, lo.cx, hi.cx) : HeldIn(l, lo.cy, hi.cy);
}

// An inch is 254 tenths of a millimetre and 72 points; adding 127, half the divisor, rounds to the
// nearest point for sizes that are not negative. 2100 gives 151327 / 254 = 595, and 2970 gives
// 842.
int32_t ToPoints(int32_t tenthMm) { return (tenthMm * 72 + 127) / 254; }

}  // namespace

// Returns the first match, or -1 for none or a null argument. The array ends only where name and
// text are both empty, so an item with just one of them empty does not stop the search.
int FindBeginPageItem(const CommandItem* items, const char* name) {
  if (!items || !name) return -1;
  for (int i = 0; items[i].szName[0] || items[i].szText[0]; ++i)
    if (std::strcmp(items[i].szName, name) == 0) return i;
  return -1;
}

// Reads from the last character backwards and takes the low four bits of each as its digit.
// Characters whose bits give 0 or more than 9 add nothing but still take up a decimal place, so "1
// 2" gives 102. Results too large for 32 bits become UINT32_MAX.
uint32_t ParseDecimalCount(const char* text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  uint64_t sum = 0, power = 1;
  bool powerOverflow = false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[n - 1 - i]) & 0x0F;
    if (digit <= 9 && digit != 0) {
      if (powerOverflow) return UINT32_MAX;
      sum += digit * power;
      if (sum > UINT32_MAX) return UINT32_MAX;
    }
    if (!powerOverflow) {
      // The power stops growing at the first value above 32 bits, 10 to the 10th, so the 64-bit
      // sum cannot overflow. Any non-zero digit from there on returns UINT32_MAX, while leading
      // zeros of any number do no harm.
      if (power > UINT32_MAX)
        powerOverflow = true;
      else
        power *= 10;
    }
  }
  return static_cast<uint32_t>(sum);
}

// The buffer must have room for kLocationBuffer bytes, as no size is passed. It is emptied before
// the type is checked, so an unknown type returns 0 and leaves an empty string.
int GetOverlayLocation(DEVOBJ*, IPrintOemDriverPS*, int32_t type, char* buffer) {
  static const char* const kFolders[] = {"%disk1%Overlay/", "%disk2%Overlay/", "/tffs0/user/ps/", "%disk0%Overlay/"};
  if (!buffer) return 0;
  buffer[0] = '\0';
  if (type < 0 || type > 3) return 0;
  CopyValue(kFolders[type], buffer, kLocationBuffer, kLocationBuffer);
  return 1;
}

// Same contract as GetOverlayLocation, but only the types 0 and 3 have a folder; 1 and 2 fail like
// any other number.
int GetColorProfileLocation(DEVOBJ*, IPrintOemDriverPS*, int32_t type, char* buffer) {
  if (!buffer) return 0;
  buffer[0] = '\0';
  if (type == 0) return CopyValue("/ata1a/data/USfiles/Profiles/", buffer, kLocationBuffer, kLocationBuffer), 1;
  if (type == 3) return CopyValue("/ataCf1a/data/USfiles/Profiles/", buffer, kLocationBuffer, kLocationBuffer), 1;
  return 0;
}

// Returns 1 even when there is no buffer to write to. A number longer than the buffer is cut by
// snprintf, which still terminates it.
int GetCustomPaperWidthPoints(DEVOBJ* devobj, IPrintOemDriverPS*, char* buffer, size_t capacity) {
  if (buffer && capacity)
    std::snprintf(buffer, capacity, "%lu", static_cast<unsigned long>(ToPoints(CustomPaperTenthMm(devobj, true))));
  return 1;
}

int GetCustomPaperHeightPoints(DEVOBJ* devobj, IPrintOemDriverPS*, char* buffer, size_t capacity) {
  if (buffer && capacity)
    std::snprintf(buffer, capacity, "%lu", static_cast<unsigned long>(ToPoints(CustomPaperTenthMm(devobj, false))));
  return 1;
}

// Expands one placeholder of the form %s{...(name),length} at the start of text. Returns 0 when it
// is malformed or its profile has no folder, and 1 otherwise. Text that does not begin with "%s{"
// also returns 1, with an empty value.
int EmitCustomPaperText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, char* value, size_t capacity) {
  if (!text || !value || capacity == 0) return 0;
  value[0] = '\0';
  if (std::strncmp(text, "%s{", 3) != 0) return 1;
  const char* open = std::strchr(text + 3, '(');
  if (!open) return 0;
  const char* close = std::strchr(open + 1, ')');
  if (!close) return 0;
  const char* comma = std::strchr(close + 1, ',');
  if (!comma) return 0;
  const char* end = std::strchr(comma + 1, '}');
  if (!end) return 0;
  // Each delimiter was searched for behind the previous one, so neither difference can go below
  // zero. "%s{(SimuProfLocation),64}" gives a name of 16 characters and a length text of 2.
  const size_t nameLength = static_cast<size_t>(close - open - 1);
  const size_t lengthText = static_cast<size_t>(end - comma - 1);
  if (nameLength >= kPlaceholderNameLimit || lengthText >= kPlaceholderLengthLimit) return 0;
  const std::string name(open + 1, nameLength);
  const std::string lengthStr(comma + 1, lengthText);
  // The lower bound of 0 comes before the cast, since a negative number would turn into a huge
  // limit and switch the cut off.
  const size_t limit = static_cast<size_t>(std::max(0, VdfDecimal(lengthStr.c_str())));

  const OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return 0;
  // Zeroed because a name that matches none of the tests below is no error: the buffer stays empty
  // and the placeholder vanishes from the command.
  char buffer[kLocationBuffer] = {};
  auto profile = [&](const ColorProfileEntry& e) {
    return GetColorProfileLocation(devobj, driver, e.dwSrcType, buffer);
  };
  if (name == "CustomPaperWidthM" || name == "CustomPaperHeightM") {
    std::snprintf(buffer, sizeof(buffer), "%lu",
                  static_cast<unsigned long>(CustomPaperTenthMm(devobj, name == "CustomPaperWidthM")));
  } else if (name == "CustomPaperWidthI") {
    GetCustomPaperWidthPoints(devobj, driver, buffer, sizeof(buffer));
  } else if (name == "CustomPaperHeightI") {
    GetCustomPaperHeightPoints(devobj, driver, buffer, sizeof(buffer));
  } else if (name == "Text_RGBProfLocation") {
    // A source type without a folder fails the whole command, because a profile path without its
    // folder would be useless to the printer.
    if (!profile(dev->CharRGBSc)) return 0;
  } else if (name == "Img_RGBProfLocation") {
    if (!profile(dev->ImageRGBSc)) return 0;
  } else if (name == "Graph_RGBProfLocation") {
    if (!profile(dev->GraphRGBSc)) return 0;
  } else if (name == "SimuProfLocation") {
    if (!profile(dev->SimProfile)) return 0;
  } else if (name == "DestProfLocation") {
    if (!profile(dev->DestProfile)) return 0;
  } else if (name == "Text_DestProfLocation") {
    if (!profile(dev->CharDestSc)) return 0;
  } else if (name == "Img_DestProfLocation") {
    if (!profile(dev->ImageDestSc)) return 0;
  } else if (name == "Graph_DestProfLocation") {
    if (!profile(dev->GraphDestSc)) return 0;
  } else if (name == "Text_RGBProfDLName") {
    DownloadName(dev->CharRGBSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "Img_RGBProfDLName") {
    DownloadName(dev->ImageRGBSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "Graph_RGBProfDLName") {
    DownloadName(dev->GraphRGBSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "SimuProfDLName") {
    DownloadName(dev->SimProfile.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "DestProfDLName") {
    DownloadName(dev->DestProfile.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "Text_DestProfDLName") {
    DownloadName(dev->CharDestSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "Img_DestProfDLName") {
    DownloadName(dev->ImageDestSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "Graph_DestProfDLName") {
    DownloadName(dev->GraphDestSc.szDownloadName, buffer, sizeof(buffer));
  } else if (name == "OverlayLocation") {
    // The result is ignored, unlike that of the profile folders: an unknown overlay type gives an
    // empty value and the command is still sent.
    GetOverlayLocation(devobj, driver, dev->dwOvlSrcType, buffer);
  } else if (name == "OverlayDLName") {
    if (dev->szOvlFname_PS[0]) DownloadName(dev->szOvlFname_PS, buffer, sizeof(buffer));
  }
  CopyValue(buffer, value, capacity, limit);
  return 1;
}

int EmitBeginPageItem(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text) {
  if (!text) return 0;
  // The unquoted text up to its first NUL (an escaped one ends it too), in this frame: a job's start writes a
  // dozen of these commands.
  char unquotedText[kBeginPageTextBuffer + 1];
  // The extra byte of the buffer is for this terminator. It is needed because the text is measured
  // with strlen next and handed on as a C string from the middle.
  unquotedText[UnquoteCommandText(text, unquotedText, kBeginPageTextBuffer)] = '\0';
  const std::string_view unquoted(unquotedText, std::strlen(unquotedText));
  // The command is gathered here and written by a single PsWrite at the end, so a placeholder that
  // fails halfway leaves nothing of the command in the job.
  std::string output;
  const size_t outputLimit = kBeginPageOutputBuffer - 1;
  char value[kBeginPageTextBuffer + 1];
  size_t at = 0;
  for (;;) {
    const size_t percent = unquoted.find('%', at);
    // A percent sign that does not begin "%s{" ends the search for placeholders: everything from
    // the current position on is sent as it stands.
    if (percent == std::string::npos || unquoted.compare(percent, 3, "%s{") != 0) {
      output.append(unquoted, at, outputLimit - std::min(outputLimit, output.size()));
      PsWrite(devobj, driver, output.data(), output.size());
      return 1;
    }
    output.append(unquoted, at, std::min(percent - at, outputLimit - std::min(outputLimit, output.size())));
    std::memset(value, 0, sizeof(value));
    if (!EmitCustomPaperText(devobj, driver, unquoted.data() + percent, value, kBeginPageTextBuffer)) return 0;
    const size_t length = std::strlen(value);
    // An expanded value that does not fit drops the command, whereas literal text is cut at the
    // limit.
    if (output.size() + length > outputLimit) return 0;
    output.append(value, length);
    const size_t close = unquoted.find('}', percent);
    if (close == std::string::npos) return 0;
    // Scanning resumes behind the closing brace, so an expanded value is never searched for
    // placeholders and each round moves forward.
    at = close + 1;
  }
}

void EmitMacroItems(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* name) {
  if (!name || !GetCommandTable(CommandSection::Macro)) return;
  const CommandEntry* entry = FindCommandEntry(CommandSection::Macro, name);
  if (!entry) return;
  // The text of item 0 is the number of lines and the lines start at item 1. With four items and a
  // count of "5" the three lines present are sent.
  const size_t items = CommandItemCount(CommandSection::Macro, entry);
  if (items == 0) return;
  // Lines past the end of the entry are not there to write: the count is cut to the items that follow.
  const uint64_t count =
      std::min<uint64_t>(ParseDecimalCount(CommandItemText(CommandSection::Macro, entry, 0)), items - 1);
  // The lines go straight to EmitBeginPageItem and not through EmitCommandItem, so a line that
  // begins with "Macro" is not expanded and macros cannot call each other in a loop.
  for (size_t i = 1; i <= count; ++i)
    EmitBeginPageItem(devobj, driver, CommandItemText(CommandSection::Macro, entry, i));
}

void EmitCommandItem(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text) {
  if (!text) return;
  // The whole text, not just what follows "Macro", is the entry name looked up in the Macro table.
  // If there is no such entry nothing is written.
  if (std::strncmp(text, "Macro", 5) == 0)
    EmitMacroItems(devobj, driver, text);
  else
    EmitBeginPageItem(devobj, driver, text);
}

void EmitInTrayMacro(int32_t tray, DEVOBJ* devobj, const OEMDEV*, IPrintOemDriverPS* driver) {
  const CommandEntry* table = GetCommandTable(CommandSection::BeginPage);
  if (!table) return;
  const char* keyword = ListKeyword(RenderDeviceDescription()->InTrayList, tray);
  if (!keyword) return;
  // The loop does not stop at the first BP_InTray entry: each entry of that name which has an item
  // for the tray's keyword sends its command.
  for (const CommandEntry* e = table; e->szName[0]; ++e) {
    if (std::strncmp(e->szName, "BP_InTray", sizeof(e->szName)) != 0) continue;
    const CommandItem* items = Items(e);
    const int i = FindBeginPageItem(items, keyword);
    if (i >= 0) EmitCommandItem(devobj, driver, items[i].szText);
  }
}

namespace {

// The job goes on without a paper command (the printer takes its default paper): the debug output says why.
void NoteNoPaperRow(const OEMDEV* dev) {
  char narrow[160];
  std::snprintf(narrow, sizeof(narrow),
                "TRAXQELG: no paper command in the job: paper %d (output %d) has no row in the device description\n",
                static_cast<int>(dev->nPaperSize), static_cast<int>(dev->nOutPaperSize));
  OutputDebugStringA(narrow);
}

}  // namespace

// Walks the BeginPage table in file order, which is therefore the order of the commands in the
// job. For each entry a keyword is chosen from the settings, the item of that name is looked up,
// and its text is sent directly or as a macro.
void EmitFeatureCommands(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return;
  const DeviceDescription* desc = RenderDeviceDescription();
  FeatureContext c{devobj, dev, desc, nullptr, nullptr, dev->nColorMatch == 8};
  // A value outside the table uses the rows of Color_Auto. If no entry is found either, presetRows
  // stays null and Preset chooses nothing.
  const char* preset = dev->nColorMatch <= 9 ? Lookup(kColorPreset, dev->nColorMatch) : nullptr;
  if (const ColorSettingEntry* e = FindColorSettingEntry(preset ? preset : "Color_Auto")) c.presetRows = e->pRows;
  // The printer comes from the device context; the OEMDEV's handle bytes are never read nor written.
  GetEffectivePaperInfo(desc, devobj->hPrinter, dev, PaperInfoOut{&c.paperKeyword, nullptr, nullptr, nullptr});
  const CommandEntry* table = GetCommandTable(CommandSection::BeginPage);
  if (!table) return;
  for (const CommandEntry* e = table; e->szName[0]; ++e) {
    // One byte longer than the field, so a name that fills all 32 bytes is still terminated for
    // the comparisons.
    char name[sizeof(e->szName) + 1] = {};
    std::memcpy(name, e->szName, FieldLength(e->szName, sizeof(e->szName)));
    const CommandItem* items = Items(e);
    if (!items) continue;
    // Handled apart from the keyword path because its OFF case needs the last matching item, which
    // a keyword lookup cannot express.
    if (Is(name, "BP_Staple")) {
      EmitCommandItem(devobj, driver, ChooseStapleText(c, items));
      continue;
    }
    if (Is(name, "BP_OutPaperSize") && !c.paperKeyword) NoteNoPaperRow(dev);
    const Choice choice = ChooseKeyword(c, name);
    if (!choice.any) continue;
    const int i = FindBeginPageItem(items, choice.keyword.c_str());
    // The command file has the last word: a chosen keyword without an item in this entry sends
    // nothing, and the walk goes on.
    if (i >= 0) EmitCommandItem(devobj, driver, items[i].szText);
  }
}
