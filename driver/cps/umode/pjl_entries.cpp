// PJL start entries for the print settings, and for dates, page numbers, copy protect and header/footer.
#include <cstring>
#include <iterator>
#include <string>

#include "load_tables.h"
#include "paper_geometry.h"
#include "paper_lookups.h"
#include "pjl_blocks.h"
#include "placeholders.h"
#include "sheet_decisions.h"
#include "sheet_lookups.h"

namespace {

// One of several items by a code: items[code - first] when it is in range, else the fallback.
template <size_t N>
const char* ByCode(int code, int first, const char* const (&items)[N], const char* fallback) {
  // Both bounds are compared as signed ints; without the cast of N the sum would be unsigned and a
  // negative code or first value would compare wrongly. With first 1 and five items, code 3 gives
  // items[2], while 0 and 6 give the fallback.
  if (code >= first && code < first + static_cast<int>(N)) return items[code - first];
  return fallback;
}

// The colour-detail entries: custom settings decide by their field, otherwise the colour preset's pair.
bool EmitColourDetail(const PjlJobView& job, const PjlEntryName& entry, const PjlEmit& emit) {
  // The entries' names, in the order of their rows below (letters in place: no pointers for the loader).
  static constexpr char kEntries[][20] = {
      "Img_RGBProf",         "Img_RGBColorMatch", "Img_RGBGray",    "Img_Halftone", "Text_RGBProf",
      "Text_RGBColorMatch",  "Text_RGBGray",      "Text_Halftone",  "Graphics",     "Graph_RGBProf",
      "Graph_RGBColorMatch", "Graph_RGBGray",     "Graph_Halftone", "HPProfile",
  };
  // The comparison takes in the terminating NUL, so an entry "Img_RGB" does not match the front of
  // "Img_RGBProf". The length test comes first and keeps the read of length + 1 bytes inside the
  // 20-byte row.
  auto named = [&](const char(&name)[20]) {
    return entry.length < sizeof(name) && entry.text[0] == name[0] &&
           std::memcmp(entry.text, name, entry.length + 1) == 0;
  };
  size_t at = 0;
  while (at < std::size(kEntries) && !named(kEntries[at])) ++at;
  // Not a colour-detail name: false sends the caller on to the rest of its chain.
  if (at == std::size(kEntries)) return false;
  const OEMDEV* d = job.dev;
  // One entry's answer under custom settings, with the setting already reduced to a column choice.
  struct Row {
    int value;
    const char* items[3];  // by value 0, 1, other (two-way rows repeat their second item)
  };
  // Row n answers name n of kEntries, so a new entry goes at the same place in both tables.
  // Two-way settings are reduced to 0 or 2 and never reach the middle column; the nMkBlack rows
  // pass their field as it is, because there all three columns differ.
  const Row rows[] = {
      {d->nImageRGBColor == 0 ? 0 : 2, {"Img_DeviceRGB", "Img_sRGB", "Img_sRGB"}},
      {d->ColorImage.nColorChg == 0 ? 0 : 2, {"Img_Vivid", "Img_Photographic", "Img_Photographic"}},
      {d->ColorImage.nMkBlack, {"Img_4Color", "Img_BandG", "Img_BlackOnly"}},
      {d->ColorImage.nScreen == 1 ? 0 : 2, {"Img_Detail", "Img_Smooth", "Img_Smooth"}},
      {d->nCharRGBColor == 0 ? 0 : 2, {"Text_DeviceRGB", "Text_sRGB", "Text_sRGB"}},
      {d->ColorChar.nColorChg == 0 ? 0 : 2, {"Text_Vivid", "Text_Photographic", "Text_Photographic"}},
      {d->ColorChar.nMkBlack, {"Text_4Color", "Text_BandG", "Text_BlackOnly"}},
      {d->ColorChar.nScreen == 1 ? 0 : 2, {"Text_Detail", "Text_Smooth", "Text_Smooth"}},
      {d->nColorGraphics == 0 ? 0 : 2, {"Graph_MatchText", "Graph_MatchImage", "Graph_MatchImage"}},
      {d->nGraphicsRGBColor == 0 ? 0 : 2, {"Graph_DeviceRGB", "Graph_sRGB", "Graph_sRGB"}},
      {d->ColorGraphics.nColorChg == 0 ? 0 : 2, {"Graph_Vivid", "Graph_Photographic", "Graph_Photographic"}},
      {d->ColorGraphics.nMkBlack, {"Graph_4Color", "Graph_BandG", "Graph_BlackOnly"}},
      {d->ColorGraphics.nScreen == 1 ? 0 : 2, {"Graph_Detail", "Graph_Smooth", "Graph_Smooth"}},
      {d->nCommonRGBColor == 0 ? 0 : 2, {"HPProfile_None", "HPProfile_sRGB", "HPProfile_sRGB"}},
  };
  // This catches a row missing from one table, but not two rows in a different order.
  static_assert(std::size(rows) == std::size(kEntries));
  const Row& r = rows[at];
  // Colour match 8 takes the job's own fields. Any other value ignores them and takes the item
  // text from the preset row named like the entry.
  if (d->nColorMatch == 8) {
    // Any value other than 0 and 1, negative ones included, falls to the last column, so the index
    // stays within the three items.
    emit(r.items[r.value == 0 ? 0 : r.value == 1 ? 1 : 2], nullptr);
  } else if (job.preset && job.preset->pRows) {
    // The search returns the index of the closing row when the name is absent, so the row's empty
    // name, not the index, tells that nothing was found.
    const size_t i = FindSettingItem(job.preset->pRows, entry.text);
    if (job.preset->pRows[i].szName[0]) {
      // The buffer is zeroed and one byte longer than the copy, so the item is terminated even
      // when the text fills all 32 bytes.
      char item[33] = {};
      std::memcpy(item, job.preset->pRows[i].szText, 32);
      emit(item, nullptr);
    }
  }
  // The name is known even when nothing was written, as with no preset or no row for it; false
  // here would make the caller treat it as a foreign entry.
  return true;
}

// A booklet (nDuplex 3 or 4) counts here only while device switch 0 is off. Duplex and Layout both
// ask this function, so that their items agree: DuplexOFF goes together with LayoutBooklet4in1
// unless bLayout is set.
bool BookletByDevice(const PjlJobView& job) {
  return (job.dev->nDuplex == 3 || job.dev->nDuplex == 4) && !GetDeviceSwitch(0);
}

}  // namespace

// Tries the names one by one, and the first match decides. True means the name is known, not that
// an item was written: "Nup" with bNup off returns true and stays silent. job.dev must be set;
// job.desc may be null, and the entries that depend on a description flag then write nothing.
bool EmitPrintSettingEntry(const PjlJobView& job, const char* entryName, const PjlEmit& emit) {
  const PjlEntryName entry(entryName);
  const OEMDEV* d = job.dev;
  const DeviceDescription* desc = job.desc;
  auto on = [&](bool condition, const char* yes, const char* no) { emit(condition ? yes : no, nullptr); };
  // ---- Colour ----
  if (Is(entry, "SelectColor")) {
    // Two-colour mode (2) counts as colour here, since this entry has no item of its own for it;
    // SelectColorMFP tells it apart.
    on(d->nColorMode == 0 || d->nColorMode == 2 || d->nColorMode == 3, "FullColor", "GrayScale");
  } else if (Is(entry, "SelectColorMFP")) {
    emit(d->nColorMode == 2                           ? "2Color"
         : (d->nColorMode == 0 || d->nColorMode == 3) ? "FullColor"
                                                      : "GrayScale",
         nullptr);
  } else if (Is(entry, "TwoColors")) {
    static const char* const kTwo[] = {"BlackGreen", "BlackBlue", "BlackCyan", "BlackMagenta", "BlackYellow"};
    // Codes 1 to 5 pick from the table, so 2 gives BlackBlue, and any other code gives BlackRed.
    // Outside two-colour mode the entry stays silent.
    if (d->nColorMode == 2) emit(ByCode(d->nSelectTwoColors, 1, kTwo, "BlackRed"), nullptr);
  } else if (Is(entry, "ColorMatching")) {
    on(d->nColorMatch == 9, "ColorMatchingNO", "ColorMatchingYES");
  } else if (EmitColourDetail(job, entry, emit)) {
  } else if (Is(entry, "Img_Edge")) {
    // Image edges are enhanced only under custom colour settings. Text and graphics differ:
    // without custom settings they follow toner save.
    on(d->nColorMatch == 8 && d->bImageEdgeEnhance, "Img_EdgeON", "Img_EdgeOFF");
  } else if (Is(entry, "Text_Edge")) {
    on(d->nColorMatch == 8 ? d->bCharEdgeEnhance != 0 : d->bTonerSave != 0, "Text_EdgeON", "Text_EdgeOFF");
  } else if (Is(entry, "Graph_Edge")) {
    on(d->nColorMatch == 8 ? d->bGraphEdgeEnhance != 0 : d->bTonerSave != 0, "Graph_EdgeON", "Graph_EdgeOFF");
  } else if (Is(entry, "EdgeType_op")) {
    // bEdgeType 0 gives EdgeA whatever nEdgeType holds; the kind counts only once the flag is set,
    // with EdgeB for kinds other than 1 and 2.
    if (desc && desc->EdgeType_op)
      emit(d->bEdgeType == 0 ? "EdgeA" : d->nEdgeType == 1 ? "EdgeC" : d->nEdgeType == 2 ? "EdgeD" : "EdgeB", nullptr);
    // ---- Image quality ----
  } else if (Is(entry, "Resolution")) {
    // The list ends at an empty keyword. The first row with the job's value gives the item, and a
    // value found in no row writes nothing.
    if (desc && desc->ResolutionList)
      for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r)
        if (r->nValue == d->byResolution) {
          char item[33] = {};
          std::memcpy(item, r->szKeyword, 32);
          emit(item, nullptr);
          break;
        }
  } else if (Is(entry, "ColorSeparation")) {
    on(d->bColorSeparation != 0, "ColorSeparationON", "ColorSeparationOFF");
  } else if (Is(entry, "TonerSave")) {
    // Toner save wins over draft print when both are set, as the entry writes a single item.
    emit(d->bTonerSave ? "TonerSaveON" : d->bDraftPrint ? "DraftPrintON" : "TonerSaveOFF", nullptr);
  } else if (Is(entry, "Point4Character")) {
    on(d->bPoint4Char != 0, "Point4CharacterON", "Point4CharacterOFF");
  } else if (Is(entry, "DiminBarcode")) {
    on(d->bDiminBarcode != 0, "DiminBarcodeON", "DiminBarcodeOFF");
  } else if (Is(entry, "ColAdj_Brightness") || Is(entry, "ColAdj_Contrast")) {
    // The item bears the same name as the entry, so one branch serves both.
    emit(entry.text, nullptr);
  } else if (Is(entry, "LowDensity")) {
    static const char* const kLow[] = {"LowDensityLevel1", "LowDensityLevel2", "LowDensityLevel3", "LowDensityLevel4",
                                       "LowDensityLevel5"};
    // Densities -5 to -1 give levels 1 to 5 (-3 is index 2, LowDensityLevel3) and 1 gives level 7.
    // Everything else, 0 included, gives level 6.
    const int v = d->nMonoDensity;
    emit(v == 1 ? "LowDensityLevel7" : ByCode(v, -5, kLow, "LowDensityLevel6"), nullptr);
  } else if (Is(entry, "Smoothing")) {
    static const char* const kSmooth[] = {"SmoothingType1", "SmoothingType2", "SmoothingType3"};
    // The flag is tested before the type, so a type left over from an earlier choice has no effect
    // while smoothing is off.
    emit(d->bSmoothing == 0 ? "SmoothingOFF" : ByCode(d->nSmoothing, 1, kSmooth, "SmoothingOFF"), nullptr);
  } else if (Is(entry, "GlossyMode")) {
    if (desc && desc->GlossyMode) on(d->bGlossyMode != 0, "GlossyModeON", "GlossyModeOFF");
    // ---- Paper, tray and media ----
  } else if (Is(entry, "Orientation")) {
    // The orientation of the printed sheet is asked for, not the job's nOrientation, which is only
    // one input to it.
    on(GetPrintedSheetOrientation(desc, d->nOrientation, d) == 2, "Landscape", "Portrait");
  } else if (Is(entry, "OutPaperSize")) {
    // Only the paper id is wanted, so the other outputs are null. It starts at 0, which takes the
    // branch for ordinary sizes.
    int32_t id = 0;
    GetEffectivePaperInfo(desc, job.printer, d, PaperInfoOut{nullptr, &id, nullptr, nullptr});
    // Custom sizes are the ids with bit 0x1000, id 256 and ids 512 to 522. They need two items,
    // the size first and then its unit: id 515 with unit 0 writes OutPaperCustomXYI and
    // OutPaperCustomM.
    if ((id & 0x1000) || id == 256 || (id >= 512 && id <= 522)) {
      emit("OutPaperCustomXYI", nullptr);
      emit(d->byUnitInUserDefPaper == 0 ? "OutPaperCustomM" : "OutPaperCustomI", nullptr);
    } else {
      emit("OutPaperSize", nullptr);
    }
  } else if (Is(entry, "PrintPositionSetting")) {
    // The entry is known but the device has no such setting: true with nothing written.
    if (!(desc && desc->PrintPosition)) return true;
    const int32_t id = ResolveOutputPaperId(desc, d->nPaperSize, d->nOutPaperSize);
    // Only a standard size is looked up in the paper table. A row that rules out print positions
    // silences the entry; a custom size, or a standard one without a row, still writes its
    // position.
    if (!(id & 0x1000) && id != 256 && !(id >= 512 && id <= 522)) {
      const PaperSizeItem* row = FindPaperSizeItem(desc, id);
      if (row && row->bPrintPositionPaper == 0) return true;
    }
    emit(d->nPrintPosition == 1   ? "PrnPos_Center"
         : d->nPrintPosition == 2 ? "PrnPos_BackEdge"
                                  : "PrnPos_TopEdge",
         nullptr);
  } else if (Is(entry, "InTray") || Is(entry, "MediaType") || Is(entry, "MediaWeight") || Is(entry, "MediaColor")) {
    emit(entry.text, nullptr);
  } else if (Is(entry, "TrayChain")) {
    // Chaining to another tray is asked for only when the source is the automatic tray; a tray
    // chosen by the user is kept.
    on(d->nDefaultSource == AutomaticTrayId(), "TrayChainYES", "TrayChainNO");
  } else if (Is(entry, "TrayMapping")) {
    // This answer is fixed and reads no job setting.
    emit("TrayMappingOFF", nullptr);
  } else if (Is(entry, "MediaType_cb")) {
    // The index may be used on MediaTypeList only after the lookup has returned true; otherwise
    // the entry writes nothing.
    int16_t index = 0;
    if (FindJobMediaTypeIndex(desc, d, &index)) {
      char item[33] = {};
      std::memcpy(item, desc->MediaTypeList[index].szKeyword, 32);
      emit(item, nullptr);
    }
  } else if (Is(entry, "MediaPrepunched")) {
    if (desc && desc->MediaTypeDetail)
      on(GetTrayMediaPrePunched(desc, d->nDefaultSource, d) != 0, "Punch_ON", "Punch_OFF");
  } else if (Is(entry, "PaperOption1")) {
    if (desc && desc->PaperOption1) on(d->bPaperOption1 != 0, "PaperOption1ON", "PaperOption1OFF");
    // ---- Layout ----
  } else if (Is(entry, "Nup")) {
    static const char* const kNup[] = {"2up", "4up", "6up", "9up", "16up"};
    // Codes 1 to 5 give 2up to 16up. The null fallback makes an unknown code write nothing rather
    // than a wrong page count.
    if (d->bNup)
      if (const char* item = ByCode(d->nNup, 1, kNup, nullptr)) emit(item, nullptr);
  } else if (Is(entry, "BindingEdge")) {
    // The edge codes fall into three groups: 1, 5 and 16 bind right, 2, 6 and 17 bind at the top,
    // and the rest bind left. The edge is worked out from orientation and job together, not read
    // from one field.
    const int edge = GetBindingEdge(desc, d->nOrientation, d);
    emit((edge == 1 || edge == 5 || edge == 16)   ? "RightBinding"
         : (edge == 2 || edge == 6 || edge == 17) ? "TopBinding"
                                                  : "LeftBinding",
         nullptr);
  } else if (Is(entry, "Duplex")) {
    // nDuplex 1 is single-sided. A device booklet also gives DuplexOFF, because the Layout entry
    // asks for the booklet.
    on(d->nDuplex == 1 || BookletByDevice(job), "DuplexOFF", "DuplexON");
  } else if (Is(entry, "Layout")) {
    static const char* const kLayout[] = {"LayoutRpt2in1", "TwoRepeatR_L", "TwoRepeatR_R",
                                          "TwoRepeatR_U",  "TwoRepeatR_D", "LayoutAdhesive"};
    // With bLayout set, modes 1 to 6 pick from the table and others give LayoutNormal2in1. Without
    // it the booklet is tested before bMusenToji, so it wins when both hold. LayoutAdhesive can
    // thus come from mode 6 or from bMusenToji.
    if (d->bLayout)
      emit(ByCode(d->nLayoutMode, 1, kLayout, "LayoutNormal2in1"), nullptr);
    else
      emit(BookletByDevice(job) ? "LayoutBooklet4in1" : d->bMusenToji ? "LayoutAdhesive" : "LayoutNormal", nullptr);
  } else if (Is(entry, "Chapter")) {
    // Chapter mode with an empty page list counts as off.
    on(d->bChapterMode && d->szChapterPage[0], "ChapterON", "ChapterOFF");
  } else if (Is(entry, "ImageShift")) {
    // ---- Finishing and output ----
  } else if (Is(entry, "Finish")) {
    // bCenterStapleFold matters only while bStaple is 0; with stapling on, nStapleMode alone
    // decides, and its value 8 gives the same CenterStaple item.
    if (d->bStaple == 0)
      emit(d->bCenterStapleFold ? "CenterStaple" : "FinishNone", nullptr);
    else
      emit(d->nStapleMode == 3                            ? "FinishLeft1Point"
           : d->nStapleMode == 4                          ? "FinishRight1Point"
           : (d->nStapleMode >= 5 && d->nStapleMode <= 7) ? "FinishAny2Point"
           : d->nStapleMode == 8                          ? "CenterStaple"
                                                          : "FinishNone",
           nullptr);
  } else if (Is(entry, "HolePunch")) {
    // Each hole count has one low code and a run of three: 1 and 4 to 6 for two holes, 2 and 7 to
    // 9 for three, 3 and 10 to 12 for four. So 8 gives ThreeHoles, and any other code turns
    // punching off.
    const int n = d->nPunchNum;
    emit(d->bPunch == 0                     ? "HolePunchOFF"
         : (n == 1 || (n >= 4 && n <= 6))   ? "TwoHoles"
         : (n == 2 || (n >= 7 && n <= 9))   ? "ThreeHoles"
         : (n == 3 || (n >= 10 && n <= 12)) ? "FourHoles"
                                            : "HolePunchOFF",
         nullptr);
  } else if (Is(entry, "Folding")) {
    static const char* const kFold[] = {"Z_Fold2",         "Z_Fold1",          "FoldCntrFoldIn", "HalfFoldOut",
                                        "LetterFoldIn",    "LetterFoldOut",    "ZigzagFoldIn",   "ZigzagFoldOut",
                                        "DParallelFoldIn", "DParallelFoldOut", "GateFoldIn",     "GateFoldOut",
                                        "MLetterFoldIn",   "MLetterFoldOut",   "MHalfFold"};
    // With folding off, a centre staple-and-fold job still writes FoldCntrFoldIn, matching the
    // CenterStaple that Finish writes when stapling is off. With folding on, modes 1 to 15 index
    // the table (5 gives LetterFoldIn) and others give HalfFoldIn.
    if (d->bFolding == 0)
      emit(d->bCenterStapleFold ? "FoldCntrFoldIn" : "FoldingOFF", nullptr);
    else
      emit(ByCode(d->nFoldingMode, 1, kFold, "HalfFoldIn"), nullptr);
  } else if (Is(entry, "Trim")) {
    on(d->bTrim != 0, "TrimON", "TrimOFF");
  } else if (Is(entry, "CenterErase")) {
    // Only the value 1 turns this on, unlike the neighbouring flags, where any non-zero value
    // does.
    on(d->bCenterErase == 1, "CenterEraseON", "CenterEraseOFF");
  } else if (Is(entry, "OutputTray")) {
    emit("OutputTray", nullptr);
  } else if (Is(entry, "OutputOrder")) {
    static const char* const kOrder[] = {"FaceDownNOne", "FaceUpNOne", "FaceUpOneN"};
    // Modes 1 to 3 pick from the table; 0 and unknown modes give FaceDownOneN.
    emit(ByCode(d->nOutputMode, 1, kOrder, "FaceDownOneN"), nullptr);
  } else if (Is(entry, "PaperArrangement")) {
    if (desc && desc->PaperArrangement) emit("PaperArrangement", nullptr);
  } else if (Is(entry, "PileMode")) {
    on(d->bPileMode != 0, "PileModeON", "PileModeOFF");
  } else if (Is(entry, "JobOffset")) {
    on(d->bJobOffset != 0, "JobOffsetON", "JobOffsetOFF");
  } else if (Is(entry, "Tandem")) {
    on(d->bTandem != 0, "TandemON", "TandemOFF");
  } else if (Is(entry, "DivideFinish")) {
    // There is no item for the off state; silence stands for it.
    if (d->bPageLoop) emit("DivideFinish", nullptr);
  } else if (Is(entry, "Collate")) {
    // True when the description has separator pages and does not leave them to the driver.
    // WithHeaderPage uses the same test.
    const bool byDevice = desc && desc->SeparatePagePrint && !desc->SeparatePagePrintDriver;
    // Collation has three outcomes: off, on, and silence when it is on but separator mode 1 is not
    // handled by the device.
    if (d->bCollate == 0)
      emit("CollateOFF", nullptr);
    else if (byDevice || d->CoverPrinter.nSeparatorMode != 1)
      emit("CollateON", nullptr);
  } else if (Is(entry, "WithHeaderPage")) {
    const bool byDevice = desc && desc->SeparatePagePrint && !desc->SeparatePagePrintDriver;
    // When the device does not handle separator pages the entry is left out altogether, rather
    // than written as off.
    if (byDevice) on(d->CoverPrinter.nSeparatorMode == 1, "WithHeaderPageON", "WithHeaderPageOFF");
    // ---- Covers and transparency interleaving ----
  } else if (Is(entry, "FrontCover")) {
    // Device switch 2 forces the cover off whatever the job asks. Modes other than 4 and 5 also
    // give FrontCoverOFF, so such a cover is not requested through this entry. BackCover works
    // alike with switch 3.
    emit((d->bFrontCover == 0 || GetDeviceSwitch(2)) ? "FrontCoverOFF"
         : d->nFrontCoverMode == 4                   ? "Blank_Fcover_PJL"
         : d->nFrontCoverMode == 5                   ? "Print_Fcover_PJL"
                                                     : "FrontCoverOFF",
         nullptr);
  } else if (Is(entry, "BackCover")) {
    emit((d->bBackCover == 0 || GetDeviceSwitch(3)) ? "BackCoverOFF"
         : d->nBackCoverMode == 4                   ? "Blank_Bcover_PJL"
         : d->nBackCoverMode == 5                   ? "Print_Bcover_PJL"
                                                    : "BackCoverOFF",
         nullptr);
  } else if (Is(entry, "PIFrontCover")) {
    emit("PIFrontCoverOFF", nullptr);
  } else if (Is(entry, "PIBackCover")) {
    emit("PIBackCoverOFF", nullptr);
  } else if (Is(entry, "OHP_Interleave")) {
    // Device switch 4 overrides the job here as switches 2 and 3 do for the covers; modes other
    // than 1 and 2 count as off.
    emit((d->bOHP == 0 || GetDeviceSwitch(4)) ? "OHP_InterleaveOFF"
         : d->nOHPMode == 1                   ? "Blank_OHPInt"
         : d->nOHPMode == 2                   ? "Duplicate_OHPInt"
                                              : "OHP_InterleaveOFF",
         nullptr);
  } else {
    // No rule here knows the name; the caller can still offer it to EmitMarkingEntry.
    return false;
  }
  return true;
}

namespace {

// Codes 2 to 9 index this table; code 1 and unknown codes become TopLeft in Position.
const char* const kPositions[] = {"Top", "TopRight", "Left", "Center", "Right", "BottomLeft", "Bottom", "BottomRight"};
// Codes 2 to 7 index this table; code 1 and unknown codes become Black in Colour.
const char* const kColours[] = {"Red", "Green", "Blue", "Yellow", "Magenta", "Cyan"};

// Builds an item name from prefix and place: "DPE_DateTime" with code 5 is index 3 and gives
// "DPE_DateTimeCenter". The joined name must match an item of the entry.
std::string Position(const char* prefix, int code) {
  return std::string(prefix) + ByCode(code, 2, kPositions, "TopLeft");
}
// "DPE_PageNum" with code 4 is index 2 and gives "DPE_PageNumBlue".
std::string Colour(const char* prefix, int code) { return std::string(prefix) + ByCode(code, 2, kColours, "Black"); }

}  // namespace

// Follows the same contract as EmitPrintSettingEntry: true for a known name even if it stays
// silent. Many entries belong either to PJL version 1 or to the other versions, and the v1 test
// keeps each silent in the wrong one.
bool EmitMarkingEntry(const PjlJobView& job, const char* entryName, const PjlEmit& emit) {
  const PjlEntryName entry(entryName);
  const OEMDEV* d = job.dev;
  const DeviceDescription* desc = job.desc;
  // A missing description counts as not version 1.
  const bool v1 = desc && desc->VQPJLVer == 1;
  // The HF flag needs the job's header/footer setting as well, while the Num flag is enough alone.
  // Only the version 1 entries DateStamp and Numbering read this.
  const bool hfOn = desc && ((desc->HeaderFooterNumberHF && d->bHeadFooter) || desc->HeaderFooterNumberNum);
  // Copy protection counts as active only with at least one mark to print; bCopyProtect alone
  // gives CopyProtectOFF.
  const bool cpActive =
      d->bCopyProtect && (d->bStamp || d->bTimeDate || d->bSerialNo || d->bDistributionNumber || d->bJobNumber);
  const DateTimePageNoInfo& dt = d->DateTimePageNo;
  // Without a description both types default to 1, so DPE_PageNumber is answered while
  // DPE_PageNumSkipPages and the number-format entries stay silent.
  const int dlgType = desc ? desc->DateTimePage_DlgType : 1;
  const int pageNumberType = desc ? desc->PageNumberType : 1;
  // The joined string is a temporary of the calling statement, so its pointer is good only until
  // emit returns.
  auto put = [&](const std::string& item) { emit(item.c_str(), nullptr); };
  auto on = [&](bool condition, const char* yes, const char* no) { emit(condition ? yes : no, nullptr); };
  // ---- Date and time ----
  if (Is(entry, "DateStamp")) {
    if (!v1) return true;
    // Page choice 2 means the first page only, as in DPE_DateTimePagetoPrint, the matching entry
    // of the other versions.
    emit((hfOn && dt.bDateTime && dt.nDT_PagetoPrint == 2) ? "DateStampFrntCvr"
         : (hfOn && dt.bDateTime)                          ? "DateStampAllPages"
                                                           : "DateStampNone",
         nullptr);
  } else if (Is(entry, "DPE_DateTime")) {
    if (!v1) on(dt.bDateTime != 0, "DPE_DateTimeON", "DPE_DateTimeOFF");
  } else if (Is(entry, "DPE_DateTimeDate") || Is(entry, "DPE_DateTimeTime")) {
    // The detail entries for date and time write only while bDateTime is set, so nothing describes
    // a stamp that DPE_DateTimeON has not announced.
    if (!v1 && dt.bDateTime) emit(entry.text, nullptr);
  } else if (Is(entry, "DPE_DateTimePagetoPrint")) {
    if (!v1 && dt.bDateTime) on(dt.nDT_PagetoPrint == 2, "DPE_DateTime1stPageOnly", "DPE_DateTimeAllPages");
  } else if (Is(entry, "DPE_DateTimePosition")) {
    if (!v1 && dt.bDateTime) put(Position("DPE_DateTime", dt.nDT_Position));
  } else if (Is(entry, "DPE_DateTimeColor")) {
    if (!v1 && dt.bDateTime) put(Colour("DPE_DateTime", dt.nDT_Color));
    // ---- Page stamp, page numbers and numbering ----
  } else if (Is(entry, "PageStamp")) {
    // The stamp needs both flags. When it is off, version 1 stays silent and the other versions
    // write PageStampNone.
    if (d->bHeadFooter && d->bPageStamp)
      emit(d->nPageStampMode == 1   ? "PageStampNoFrntCvr"
           : d->nPageStampMode == 2 ? "PageStampNoCvr"
                                    : "PageStampAllPages",
           nullptr);
    else if (!v1)
      emit("PageStampNone", nullptr);
  } else if (Is(entry, "DPE_PageNumSkipPages")) {
    // Dialog type 2 uses this entry and type 1 uses DPE_PageNumber, so a job describes its cover
    // handling through only one of them.
    if (dlgType == 2 && dt.bPageNo)
      emit(dt.nPN_PrintCover == 1   ? "DPE_PageNumSkip1st"
           : dt.nPN_PrintCover == 2 ? "DPE_PageNumSkip1stLast"
                                    : "DPE_PageNumSkipNoPages",
           nullptr);
  } else if (Is(entry, "DPE_PageNumber")) {
    if (dlgType != 1) return true;
    // The order matters: a cleared bPN_PrintCoverCK wins over nPN_PrintCover, so a stored cover
    // choice of 2 then has no effect. The off item is not written for version 1.
    if (dt.bPageNo && dt.bPN_PrintCoverCK == 0)
      emit("DPE_PageNumPrintNotCover", nullptr);
    else if (dt.bPageNo && dt.nPN_PrintCover == 2)
      emit("DPE_PageNumPrintBCover", nullptr);
    else if (dt.bPageNo)
      emit("DPE_PageNumPrintFBCover", nullptr);
    else if (!v1)
      emit("DPE_PageNumberOFF", nullptr);
  } else if (Is(entry, "DPE_PageNumPosition")) {
    if (!v1 && dt.bPageNo) put(Position("DPE_PageNum", dt.nPN_PrintNumPos));
  } else if (Is(entry, "DPE_PageNumColor")) {
    if (!v1 && dt.bPageNo) put(Colour("DPE_PageNum", dt.nPN_PrintNumColor));
  } else if (Is(entry, "DPE_PN_PageNumFormat")) {
    static const char* const kFormats[] = {"DPE_PN_PageNum_n_n", "DPE_PN_PageNum_n", "DPE_PN_PageNum_-n-",
                                           "DPE_PN_PageNum_n-n"};
    // Formats 1 to 4 pick from the table; 0 and others give DPE_PN_PageNum_Pn.
    if (pageNumberType == 2 && dt.bPageNo)
      emit(ByCode(dt.bPN_PageNumFormat, 1, kFormats, "DPE_PN_PageNum_Pn"), nullptr);
  } else if (Is(entry, "DPE_PN_ChapterNum")) {
    if (pageNumberType == 2 && dt.bPageNo) emit("DPE_PN_ChapterNum", nullptr);
  } else if (Is(entry, "Numbering")) {
    if (!v1) return true;
    // A non-zero numbering type is tested before the mode, so it gives WatermarkNumber even when
    // the mode is 1.
    if (hfOn && d->bNumbering && d->nNumberingType != 0)
      emit("WatermarkNumber", nullptr);
    else if (hfOn && d->bNumbering && d->nNumberingMode == 1)
      emit("NumberingFrntCvr", nullptr);
    else if (hfOn && d->bNumbering)
      emit("NumberingAllPages", nullptr);
    else
      emit("NumberingNone", nullptr);
    // ---- Copy protect and stamps ----
  } else if (Is(entry, "CopyProtect")) {
    on(cpActive, "CopyProtectON", "CopyProtectOFF");
  } else if (Is(entry, "CPE_CompositeMethod")) {
    if (!v1 && cpActive) on(d->bCompositeMethod != 0, "CPE_CopyProtect", "CPE_Stamp");
  } else if (Is(entry, "CP_Pattern")) {
    // Version 1 gets the pattern item even with copy protection inactive; the other versions get
    // it only when it is active.
    if (cpActive || v1) emit("CP_PatternON", nullptr);
  } else if (Is(entry, "CP_PatternIndex")) {
    if ((d->bCopyProtect && d->bStamp) || v1) emit("CP_PatternIndex", nullptr);
  } else if (Is(entry, "CP_DateTime")) {
    // This follows the date mark itself rather than cpActive, so a job with only a stamp does not
    // turn the date on. Only version 1 is told of the off state.
    if (d->bCopyProtect && d->bTimeDate)
      emit("CP_DateTimeON", nullptr);
    else if (v1)
      emit("CP_DateTimeOFF", nullptr);
  } else if (Is(entry, "CP_StampText")) {
    if (cpActive)
      emit("CP_StampTextON", nullptr);
    else if (v1)
      emit("CP_StampTextOFF", nullptr);
  } else if (Is(entry, "StartNumber")) {
    // bDigit chooses between a number with a required digit count and the fixed eight-digit form.
    if (!v1 && d->bCopyProtect && d->bDistributionNumber)
      on(d->bDigit != 0, "StartNumberRequireDigit", "StartNumber8DigitFix");
  } else if (Is(entry, "CPE_CP_Pattern")) {
    static const char* const kPatterns[] = {"CPE_CP_Pattern2", "CPE_CP_Pattern3", "CPE_CP_Pattern4", "CPE_CP_Pattern5",
                                            "CPE_CP_Pattern6", "CPE_CP_Pattern7", "CPE_CP_Pattern8"};
    // Patterns are wanted only for the composite method that CPE_CompositeMethod writes as
    // CPE_CopyProtect. Codes 2 to 8 give the item of the same number, and others give pattern 1.
    if (!v1 && cpActive && d->bCompositeMethod) emit(ByCode(d->nBackPattern, 2, kPatterns, "CPE_CP_Pattern1"), nullptr);
  } else if (Is(entry, "CopyProtect_op")) {
    static const char* const kOps[] = {"CP_PasswordCopy", "CP_CopyProtect", "CP_RepeatableStamp"};
    // Code 2 gives CP_PasswordCopy, 3 CP_CopyProtect and 4 CP_RepeatableStamp; the rest give
    // CP_CopyGuard.
    if (cpActive) emit(ByCode(d->nCSE_CopyProtectOp, 2, kOps, "CP_CopyGuard"), nullptr);
  } else if (Is(entry, "CSE_Password")) {
    // The password goes only with operation 2, the one CopyProtect_op writes as CP_PasswordCopy.
    // The two tests must stay in step.
    if (cpActive && d->nCSE_CopyProtectOp == 2) emit("CSE_Password", nullptr);
    // ---- Header and footer ----
  } else if (Is(entry, "HeaderFooter")) {
    if (!v1) on(d->bHeadFooter != 0, "HeaderFooterON", "HeaderFooterOFF");
  } else if (Is(entry, "HFE_SelectDevSetting")) {
    if (!v1 && d->bHeadFooter) emit("HFE_SelectDevSetting", nullptr);
  } else if (Is(entry, "HFE_HeadDistNum")) {
    // bHFE_Digit is shared with the footer, so header and footer numbers have the same form when
    // both are printed.
    if (!v1 && d->bHeadFooter)
      emit(!d->bHFE_PrintHeader ? "HFE_HeadDistNumOFF"
           : d->bHFE_Digit      ? "HFE_HeadDistNumNumOnly"
                                : "HFE_HeadDistNumFixed",
           nullptr);
  } else if (Is(entry, "HFE_HeadStartNum")) {
    // A start number is written only when the header is printed, since HFE_HeadDistNum otherwise
    // writes its off item.
    if (!v1 && d->bHeadFooter && d->bHFE_PrintHeader) emit("HFE_HeadStartNum", nullptr);
  } else if (Is(entry, "HFE_FootDistNum")) {
    if (!v1 && d->bHeadFooter)
      emit(!d->bHFE_PrintFooter ? "HFE_FootDistNumOFF"
           : d->bHFE_Digit      ? "HFE_FootDistNumNumOnly"
                                : "HFE_FootDistNumFixed",
           nullptr);
  } else if (Is(entry, "HFE_FootStartNum")) {
    if (!v1 && d->bHeadFooter && d->bHFE_PrintFooter) emit("HFE_FootStartNum", nullptr);
  } else if (Is(entry, "HFE_PagetoPrint")) {
    if (!v1 && d->bHeadFooter) on(d->nHFE_PagetoPrint == 1, "HFE_PagetoPrintFirstPage", "HFE_PagetoPrintAllPages");
  } else if (Is(entry, "HFE_TextColor")) {
    if (!v1 && d->bHeadFooter) put(Colour("HFE_TextColor", d->nHFE_TextColor));
  } else if (Is(entry, "HFE_HeaderPosition")) {
    // The header and footer positions are written for version 1 too, unlike the other HFE entries.
    // Codes other than 2 and 3 mean left.
    if (d->bHeadFooter)
      emit(d->nHFE_HeaderPos == 2   ? "HFE_HeaderCenter"
           : d->nHFE_HeaderPos == 3 ? "HFE_HeaderRight"
                                    : "HFE_HeaderLeft",
           nullptr);
  } else if (Is(entry, "HFE_FooterPosition")) {
    if (d->bHeadFooter)
      emit(d->nHFE_FooterPos == 2   ? "HFE_FooterCenter"
           : d->nHFE_FooterPos == 3 ? "HFE_FooterRight"
                                    : "HFE_FooterLeft",
           nullptr);
  } else {
    // Neither a date, number, copy-protect nor header/footer entry: the caller learns that no rule
    // here applies.
    return false;
  }
  return true;
}
