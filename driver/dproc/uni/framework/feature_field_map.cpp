// The feature field map: the OEMDEV and DevOption fields of the features, and their choice per check.
#include "feature_field_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "device_description.h"
#include "device_library_binding.h"
#include "in_tray_table.h"
#include "shared_utils.h"
#include "sheet_decisions.h"
#include "sheet_state.h"
#include "vdf_file.h"

namespace {

// When an entry applies; evaluated once per check.
enum Condition : uint8_t {
  kAlways,
  kMediaPlain,             // MediaTypeDetail off
  kMediaDetail,            // MediaTypeDetail on
  kMediaDetailWeight,      // ... and MediaWeight on
  kMediaDetailColor,       // ... and MediaColor on
  kMediaDetailPrePunched,  // ... and MediaPrePunched on
  kTreeDomainName,
  kExpenseCode,
  kBindingLandscape,  // four-edge device, printed sheet landscape
  kBindingPortrait,   // four-edge device, printed sheet portrait
  kBindingMfp,        // any other case
  kBindShiftMM,
  kBindShiftInch,
  kImgShiftMM,
  kImgShiftInch,
  kCopyProtectType2,
  kCopyProtectOther,
  kSelectColorCombo,
  kSelectColorRadio,
  kTwoColors,
  kColAdjAll,    // nMatchSettings not 1
  kColAdjPhoto,  // nMatchSettings 1, nMatchType 1
  kColAdjType2,  // nMatchSettings 1, nMatchType 2, the type-2 colour adjustment dialog
  kColAdjText,   // nMatchSettings 1, any other nMatchType
  kIcc,          // ColorAdjustIccProf on
  kIccPhoto,     // ... nMatchSettings 1, nMatchType 1
  kIccGraphics,  // ... nMatchSettings 1, nMatchType 2
  kIccOther,     // ... any other setting
  kNoIcc,
  kConditionCount
};

// What an entry's offset is counted from.
enum Base : uint8_t {
  kOemdev,
  kMediaTray,  // PTInfoAuto or the PTInfoEach row of the tray in use
  kTrayKey0,   // PTInfoEach row whose key is InTray1, then InTray2, InTray3, InTray4, InTrayLCT, InTrayManual
  kBaseCount = kTrayKey0 + 6
};

// Keywords are held in the rows of the tables below rather than pointed to: the tables are read-only data of the
// library, with no page written by relocations when it loads.
constexpr size_t kKeywordChars = 28;

struct FieldMapEntry {
  char keyword[kKeywordChars];
  Condition condition;
  Base base;
  uint16_t offset;
  uint8_t code;
};

constexpr int Width(int code) { return code == 4 || code == 9 ? 1 : code == 5 || code == 6 ? 2 : 4; }

// An OEMDEV field of at least the code's width (a narrower code reads the field's low-order bytes).
consteval FieldMapEntry Field(const char* keyword, Condition condition, Base base, size_t offset, size_t size,
                              int code) {
  if (size < static_cast<size_t>(Width(code))) throw "field narrower than its width code";
  FieldMapEntry e{{}, condition, base, static_cast<uint16_t>(offset), static_cast<uint8_t>(code)};
  for (size_t i = 0; keyword[i]; ++i) {
    if (i + 1 >= kKeywordChars) throw "keyword longer than its row's place";
    e.keyword[i] = keyword[i];
  }
  return e;
}

#define OEM(keyword, field, code) \
  Field(keyword, kAlways, kOemdev, offsetof(OEMDEV, field), sizeof(std::declval<OEMDEV&>().field), code)
#define OEM_IF(condition, keyword, field, code) \
  Field(keyword, condition, kOemdev, offsetof(OEMDEV, field), sizeof(std::declval<OEMDEV&>().field), code)
#define TRAY(condition, base, keyword, field, code) \
  Field(keyword, condition, base, offsetof(PaperTrayInfo, field), sizeof(std::declval<PaperTrayInfo&>().field), code)

// In order of comparison: the unconditional entries, then the conditional ones. A later entry that
// applies overrides an earlier one.
constexpr FieldMapEntry kEntries[] = {
    OEM("Orientation", nOrientation, 4),
    OEM("PaperSize", nPaperSize, 5),
    OEM("OutPaperSize", nOutPaperSize, 5),
    OEM("Zoom", bScaleAuto, 4),
    OEM("ZoomValue", nScale, 5),
    OEM("InTray", nDefaultSource, 5),
    OEM("Copies", nCopies, 6),
    OEM("Collate", bCollate, 4),
    OEM("JobOffset", bJobOffset, 4),
    OEM("JobRetention", nOutputMethod, 4),
    OEM("PaperOption1", bPaperOption1, 4),
    OEM("PaperOption2", bPaperOption2, 4),
    OEM("UserPaper_Width", sizInUserDefPaperMM.cx, 5),
    OEM("UserPaper_Length", sizInUserDefPaperMM.cy, 5),
    OEM("OutUserPaper_Width", sizOutUserDefPaperMM.cx, 5),
    OEM("OutUserPaper_Length", sizOutUserDefPaperMM.cy, 5),
    OEM("JobName", nJobNameMode, 4),
    OEM("HidePassword", bHidePassword, 4),
    OEM("ServerSetting", nServerSetting, 5),
    OEM("Nup", bNup, 4),
    OEM("Nup_op", nNup, 4),
    OEM("Combination", bLayout, 4),
    OEM("Combination_op", nLayoutMode, 4),
    OEM("Rotate180", bRotate180, 4),
    OEM("SaveBlankPaper", bStopBlankPaper, 4),
    OEM("Chapter", bChapterMode, 4),
    OEM("DoubleSides", nDuplex, 4),
    OEM("AdhesiveBind", bMusenToji, 4),
    OEM("BindingShift", bBinding, 4),
    OEM("ImageShift", bImgShift, 4),
    OEM("NupStyle", nPageLayout, 4),
    OEM("BorderLine", bNupBorder_ui, 4),
    OEM("BorderLine_op", bPageBorder, 4),
    OEM("PosterMarginLine", nPosterMarginLine, 4),
    OEM("BookletBinding", nBookletOrder, 4),
    OEM("BookletBorder", bBookletBorder, 4),
    OEM("BindShift_Mode", nBindingMode, 4),
    OEM("BindShift_Unit", byBindingUnit, 4),
    OEM("BindShift_Same", bBindingSame, 4),
    OEM("ImgShiftPrn_Unit", byImageShiftUnit, 4),
    OEM("PrintPosition", nPrintPosition, 4),
    OEM("Staple", bStaple, 4),
    OEM("Staple_op", nStapleMode, 4),
    OEM("HolePunch", bPunch, 4),
    OEM("HolePunch_op", nPunchNum, 4),
    OEM("CenterStaple", bCenterStapleFold, 4),
    OEM("CenterErase", bCenterErase, 4),
    OEM("OutputTray", nOutBin, 5),
    OEM("OutputOrder", nOutputMode, 4),
    OEM("FrontCover", bFrontCover, 4),
    OEM("FrontCover_op", nFrontCoverMode, 4),
    OEM("FCoverTray", nFrontCoverTray, 5),
    OEM("BackCover", bBackCover, 4),
    OEM("BackCover_op", nBackCoverMode, 4),
    OEM("BCoverTray", nBackCoverTray, 5),
    OEM("OHP_Interleave", bOHP, 4),
    OEM("OHP_Interleave_op", nOHPMode, 4),
    OEM("OHPIntTray", nOHPTray, 5),
    OEM("SeparatePage", CoverPrinter.bSeparator, 4),
    OEM("SeparatePage_op", CoverPrinter.nSeparatorMode, 4),
    OEM("SeparatePageTray", CoverPrinter.nSeparatorTray, 5),
    OEM("Watermark", bWmk, 4),
    OEM("Watermark_op", wWmkListPos, 6),
    OEM("HeaderFooter", bHeadFooter, 4),
    OEM("CopyProtect", bCopyProtect, 4),
    OEM("CopyProtect_op", nCSE_CopyProtectOp, 4),
    OEM("Overlay", bOverlay, 4),
    OEM("Overlay_op", nFormListPos, 5),
    OEM("Ovl_Create", bCreateForm, 4),
    OEM("Ovl_Pages", nOverlay, 4),
    OEM("Ovl_Placement", nFormLaying, 4),
    OEM("Ovl_OtherPages", bEnable2p, 4),
    OEM("Overlay_Switch", nOverlay_Switch_op, 4),
    OEM("DevOvlSurfacePrint", DevOvlInfo.bDevOvlSurfacePrint, 4),
    OEM("DevOvlSurfaceSelName", DevOvlInfo.DevOvlSurface.nDevOvlNo, 4),
    OEM("DevOvlSurfaceSelColor", DevOvlInfo.DevOvlSurface.nDevOvlColor, 4),
    OEM("DevOvlSurfaceSelDensity", DevOvlInfo.DevOvlSurface.nDevOvlDensity, 4),
    OEM("DevOvlSurfaceSelPlacement", DevOvlInfo.DevOvlSurface.nDevOvlPlacement, 4),
    OEM("DevOvlBackPrint", DevOvlInfo.bDevOvlBackPrint, 4),
    OEM("DevOvlBackSelName", DevOvlInfo.DevOvlBack.nDevOvlNo, 4),
    OEM("DevOvlBackSelColor", DevOvlInfo.DevOvlBack.nDevOvlColor, 4),
    OEM("DevOvlBackSelDensity", DevOvlInfo.DevOvlBack.nDevOvlDensity, 4),
    OEM("DevOvlBackSelPlacement", DevOvlInfo.DevOvlBack.nDevOvlPlacement, 4),
    OEM("DevOvlSameSurface", DevOvlInfo.bDevOvlSameSurface, 4),
    OEM("DevOvlPages", DevOvlInfo.nDevOvlPages, 4),
    OEM("DateTime", DateTimePageNo.bDateTime, 4),
    OEM("PageNumber", DateTimePageNo.bPageNo, 4),
    OEM("DPE_DateTimeColor", DateTimePageNo.nDT_Color, 4),
    OEM("DPE_PageNumStartPage", DateTimePageNo.nPN_StartPage, 8),
    OEM("DPE_PageNumStartNum", DateTimePageNo.nPN_StartNum, 8),
    OEM("DPE_PN_ChapterNum", DateTimePageNo.nPN_ChapterNum, 8),
    OEM("DPE_PN_PageNumFormat", DateTimePageNo.bPN_PageNumFormat, 4),
    OEM("DPE_PageNumColor", DateTimePageNo.nPN_PrintNumColor, 4),
    OEM("Numbering", bNumbering, 4),
    OEM("WM_Style", WmkInfo.nStyle, 5),
    OEM("WM_Color", WmkInfo.crColor, 10),
    OEM("WM_Size", WmkInfo.wSize, 6),
    OEM("WM_Box", WmkInfo.wFrame, 6),
    OEM("WM_Pos_X", WmkInfo.ptWmkPos.x, 8),
    OEM("WM_Pos_Y", WmkInfo.ptWmkPos.y, 8),
    OEM("WM_Angle", WmkInfo.nAngle, 5),
    OEM("WM_Transparent", WmkInfo.bBkGrnd, 4),
    OEM("WM_FirstPage", WmkInfo.bFstPg, 4),
    OEM("WM_Repeat", WmkInfo.bMultiStamp, 4),
    OEM("NME_Type", nNumberingType, 4),
    OEM("NME_PagetoPrint", nNumberingMode, 4),
    OEM("NME_StartNumber", nNumberingStartNum, 5),
    OEM("HF_Numbering", bNumbering, 4),
    OEM("HF_Type", nNumberingType, 4),
    OEM("HF_PagetoPrint", nNumberingMode, 4),
    OEM("HF_StartNumber", nNumberingStartNum, 5),
    OEM("HF_Color", nNumberingColor, 4),
    OEM("HFE_PrintHeader", bHFE_PrintHeader, 4),
    OEM("HFE_PrintFooter", bHFE_PrintFooter, 4),
    OEM("HFE_TextColor", nHFE_TextColor, 5),
    OEM("HFE_HeaderPosition", nHFE_HeaderPos, 4),
    OEM("HFE_FooterPosition", nHFE_FooterPos, 4),
    OEM("CP_StampText", bStamp, 4),
    OEM("CP_StampType", nStampType, 4),
    OEM("CP_FixedStamp_op", nFixedStamp, 4),
    OEM("CP_RegistStamp_op", nRecordStamp, 4),
    OEM("CP_DateTime", bTimeDate, 4),
    OEM("CP_SerialNumber", bSerialNo, 4),
    OEM("CPE_CompositeMethod", bCompositeMethod, 4),
    OEM("CPE_SS_Color", nCPE_SS_Color, 4),
    OEM("CSE_String", bStamp, 4),
    OEM("CSE_String_op", nFixedStamp, 4),
    OEM("DPE_DateTime", DateTimePageNo.bDateTime, 4),
    OEM("DPE_DateTimePagetoPrint", DateTimePageNo.nDT_PagetoPrint, 5),
    OEM("DPE_PageNumber", DateTimePageNo.bPageNo, 4),
    OEM("ColorSetting", nColorMatch, 4),
    OEM("Resolution", byResolution, 4),
    OEM("Pattern", nColorPattern, 4),
    OEM("ImageCompression", nCompressMode, 4),
    OEM("GlossyMode", bGlossyMode, 4),
    OEM("Point4Character", bPoint4Char, 4),
    OEM("DiminBarcode", bDiminBarcode, 4),
    OEM("ColorSeparation", bColorSeparation, 4),
    OEM("EdgeType", bEdgeType, 4),
    OEM("EdgeType_op", nEdgeType, 4),
    OEM("AutoTrapping", bAutoTrapping, 4),
    OEM("BlackOverPrint", bBlackOverPrint, 4),
    OEM("BlackOverPrint_op", nBlackOverPrint, 4),
    OEM("TonerSave", bTonerSave, 4),
    OEM("PrintWithBlack", bPrintBlack, 4),
    OEM("PrintWithBlack_op", nPrintBlack, 4),
    OEM("ColAdj_Object", ColorAdjustMFP.nMatchSettings, 4),
    OEM("ColAdj_EachObject_op", ColorAdjustMFP.nMatchType, 4),
    OEM("ColAdj_MatchBalance", ColorAdjustMFP.EachEtc.nMatchBalance, 4),
    OEM("ColAdj_ScreenSmooth", ColorAdjustMFP.EachEtc.nScreenSmooth, 4),
    OEM("RGBProf", nCommonRGBColor, 5),
    OEM("Img_RGBColorMatch", ColorImage.nColorChg, 4),
    OEM("Img_RGBGray", ColorImage.nMkBlack, 4),
    OEM("Img_Halftone", ColorImage.nScreen, 4),
    OEM("Text_RGBColorMatch", ColorChar.nColorChg, 4),
    OEM("Text_RGBGray", ColorChar.nMkBlack, 4),
    OEM("Text_Halftone", ColorChar.nScreen, 4),
    OEM("Graphics", nColorGraphics, 4),
    OEM("Graph_RGBColorMatch", ColorGraphics.nColorChg, 4),
    OEM("Graph_RGBGray", ColorGraphics.nMkBlack, 4),
    OEM("Graph_Halftone", ColorGraphics.nScreen, 4),
    OEM("DestinationProf", nDestProfileMode, 5),
    OEM("ICM_Method", ColorICM.nMethod, 4),
    OEM("ICM_Intent", ColorICM.nIntent, 4),
    OEM("FontDownload", nFontDownLoad, 4),
    OEM("FontSubstitute", nTTFont, 4),
    OEM("UserAuthentication", bUserAuthentication, 4),
    OEM("AccountTrack", bAccountTracking, 4),
    OEM("EmailNotify", bEmailNotify, 4),
    OEM("UserAuthentication_RB", nUserType, 4),

    // Media type and media details: per tray without the detail switch, else by the tray in use.
    OEM_IF(kMediaPlain, "MediaType", nMediaType, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 0), "MediaType_Tray1", nPaperType2, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 1), "MediaType_Tray2", nPaperType2, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 2), "MediaType_Tray3", nPaperType2, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 3), "MediaType_Tray4", nPaperType2, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 4), "MediaType_LCT", nPaperType2, 5),
    TRAY(kMediaPlain, Base(kTrayKey0 + 5), "MediaType_Manual", nPaperType2, 5),
    TRAY(kMediaDetail, kMediaTray, "MediaType", nPaperType2, 5),
    TRAY(kMediaDetailWeight, kMediaTray, "MediaWeight", nPaperWeight, 5),
    TRAY(kMediaDetailColor, kMediaTray, "MediaColor", nPaperColor, 5),
    TRAY(kMediaDetailPrePunched, kMediaTray, "MediaPrePunched", nPaperPrePunched, 4),

    // Texts read by their first byte.
    OEM_IF(kTreeDomainName, "TreeDomainName", szTreeDomainName, 9),
    OEM_IF(kExpenseCode, "ExpenseCode", szExpenseCode, 9),

    // The binding edge under the keyword of the current sheet (compared on every check, since the
    // binding-edge row changes its keyword).
    OEM_IF(kBindingLandscape, "BindingEdge_PRN_Landscape", nBinding, 4),
    OEM_IF(kBindingPortrait, "BindingEdge_PRN_Portrait", nBinding, 4),
    OEM_IF(kBindingMfp, "BindingEdge_MFP", nBinding, 4),

    // Binding shift and image shift by unit.
    OEM_IF(kBindShiftMM, "BindShift_Front", nBindingUp, 5),
    OEM_IF(kBindShiftMM, "BindShift_Back", nBindingDown, 5),
    OEM_IF(kBindShiftInch, "BindShift_Front", nBindingUp_Inch, 5),
    OEM_IF(kBindShiftInch, "BindShift_Back", nBindingDown_Inch, 5),
    OEM_IF(kImgShiftMM, "ImgShiftPrn_FrontH", nFrontImgShiftX, 5),
    OEM_IF(kImgShiftMM, "ImgShiftPrn_FrontV", nFrontImgShiftY, 5),
    OEM_IF(kImgShiftMM, "ImgShiftPrn_BackH", nBackImgShiftX, 5),
    OEM_IF(kImgShiftMM, "ImgShiftPrn_BackV", nBackImgShiftY, 5),
    OEM_IF(kImgShiftInch, "ImgShiftPrn_FrontH", nFrontImgShiftX_Inch, 5),
    OEM_IF(kImgShiftInch, "ImgShiftPrn_FrontV", nFrontImgShiftY_Inch, 5),
    OEM_IF(kImgShiftInch, "ImgShiftPrn_BackH", nBackImgShiftX_Inch, 5),
    OEM_IF(kImgShiftInch, "ImgShiftPrn_BackV", nBackImgShiftY_Inch, 5),

    // Copy protect and composite stamp.
    OEM_IF(kCopyProtectType2, "CSE_DistributionNumber", bDistributionNumber, 4),
    OEM_IF(kCopyProtectType2, "CSE_TextAngle", nAngle, 4),
    OEM_IF(kCopyProtectType2, "CSE_CP_Color", nCPE_CP_Color, 4),
    OEM_IF(kCopyProtectType2, "CSE_CP_Placement", nCPE_CP_Placement, 4),
    OEM_IF(kCopyProtectType2, "CSE_CP_Effect", nPattern, 4),
    OEM_IF(kCopyProtectType2, "CSE_CP_Density", nCPE_CP_Density, 5),
    OEM_IF(kCopyProtectOther, "CPE_DistributionNumber", bDistributionNumber, 4),
    OEM_IF(kCopyProtectOther, "CP_Angle", nAngle, 4),
    OEM_IF(kCopyProtectOther, "CP_PatternSize", nPatternSize, 4),
    OEM_IF(kCopyProtectOther, "CPE_CP_Color", nCPE_CP_Color, 4),
    OEM_IF(kCopyProtectOther, "CP_Pattern", nPattern, 4),

    // Colour selection.
    OEM_IF(kSelectColorCombo, "SelectColor", nColorMode, 4),
    OEM_IF(kSelectColorRadio, "SelectColor_RB", nColorMode, 4),
    OEM_IF(kTwoColors, "TwoColors", nSelectTwoColors, 4),

// Colour adjustment for the whole page or per object.
#define COLADJ(keyword, code, all, each)                                     \
  OEM_IF(kColAdjAll, keyword, ColorAdjustMFP.all, code),                     \
      OEM_IF(kColAdjPhoto, keyword, ColorAdjustMFP.EachPhoto.each, code),    \
      OEM_IF(kColAdjType2, keyword, ColorAdjustMFP.EachEtcType2.each, code), \
      OEM_IF(kColAdjText, keyword, ColorAdjustMFP.EachText.each, code)
    COLADJ("ColAdj_ColorMatchType", 4, MatchAll.nType, Match.nType),
    COLADJ("ColAdj_Saturation", 9, MatchAll.nSaturation, Match.nSaturation),
    COLADJ("ColAdj_Cyan", 9, BalanceAll.nCyan, Balance.nCyan),
    COLADJ("ColAdj_Magenta", 9, BalanceAll.nMagenta, Balance.nMagenta),
    COLADJ("ColAdj_Yellow", 9, BalanceAll.nYellow, Balance.nYellow),
    COLADJ("ColAdj_Black", 9, BalanceAll.nBlack, Balance.nBlack),
    COLADJ("ColAdj_PureBlack", 4, OthersAll.nPureBlack, Others.nPureBlack),
    COLADJ("ColAdj_Screen", 4, OthersAll.nScreen, Others.nScreen),
    COLADJ("ColAdj_Smoothing", 4, OthersAll.nSmoothing, Others.nSmoothing),
#undef COLADJ
    OEM("ColAdj_MatchBalance", ColorAdjustMFP.EachEtc.nMatchBalance, 4),
    OEM("ColAdj_ScreenSmooth", ColorAdjustMFP.EachEtc.nScreenSmooth, 4),
    OEM("ColAdj_Brightness", nMonoBrightness, 9),
    OEM("ColAdj_Contrast", nMonoContrast, 9),

    // Colour profiles: on the colour adjustment panes with ICC profiles, else on the colour dialogs.
    OEM_IF(kIccPhoto, "ColAdj_RGBProf", nImageRGBColor, 5),
    OEM_IF(kIccPhoto, "ColAdj_DestinationProf", nImageDestColor, 5),
    OEM_IF(kIccGraphics, "ColAdj_RGBProf", nGraphicsRGBColor, 5),
    OEM_IF(kIccGraphics, "ColAdj_DestinationProf", nGraphDestColor, 5),
    OEM_IF(kIccOther, "ColAdj_RGBProf", nCharRGBColor, 5),
    OEM_IF(kIccOther, "ColAdj_DestinationProf", nCharDestColor, 5),
    OEM_IF(kIcc, "ColAdj_SimulationProf", nSimProfileMode, 5),
    OEM_IF(kIcc, "ColAdj_MatchPaperColor", bMatchPaperColor, 4),
    OEM_IF(kIcc, "ColAdj_Simu_CMYKGray", nSimCMYKGray, 5),
    OEM_IF(kNoIcc, "Img_RGBProf", nImageRGBColor, 5),
    OEM_IF(kNoIcc, "Img_Destination", nImageDestColor, 5),
    OEM_IF(kNoIcc, "Text_RGBProf", nCharRGBColor, 5),
    OEM_IF(kNoIcc, "Text_Destination", nCharDestColor, 5),
    OEM_IF(kNoIcc, "Graph_RGBProf", nGraphicsRGBColor, 5),
    OEM_IF(kNoIcc, "Graph_Destination", nGraphDestColor, 5),
    OEM_IF(kNoIcc, "SimulationProf", nSimProfileMode, 5),
    OEM_IF(kNoIcc, "MatchPaperColor", bMatchPaperColor, 4),
    OEM_IF(kNoIcc, "Simu_CMYKGray", nSimCMYKGray, 5),
};
#undef OEM
#undef OEM_IF
#undef TRAY
constexpr int kEntryCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));
static_assert(kEntryCount < 0x7FFF);

constexpr bool SameKeyword(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

constexpr bool IsBindingEdgeEntry(const FieldMapEntry& e) {
  return e.condition == kBindingLandscape || e.condition == kBindingPortrait || e.condition == kBindingMfp;
}

// Every keyword fits the row's candidate slots (the binding-edge row takes the three binding entries).
constexpr bool CandidatesFit() {
  for (int i = 0; i < kEntryCount; ++i) {
    int same = 0;
    for (int j = 0; j < kEntryCount; ++j) same += SameKeyword(kEntries[i].keyword, kEntries[j].keyword) ? 1 : 0;
    if (same > kFeatureMapCandidates) return false;
  }
  return true;
}
static_assert(CandidatesFit());

// The printer-level values of the DevOption.
struct DevOptionEntry {
  char keyword[kKeywordChars];
  uint16_t offset;
  uint8_t code;
};
#define DEVOPT(keyword, field, code) \
  { keyword, offsetof(DevOption, field), code }
constexpr DevOptionEntry kDevOptionEntries[] = {
    DEVOPT("Vantora", Vantora, 4),
    DEVOPT("AutoAcquisition", AutoAcquisition, 5),
    DEVOPT("DestCustomize", CustomAcquisition, 4),
    DEVOPT("EMFSpool", EMFSpool, 5),
    DEVOPT("DisplayConstMsg", DisplayConstMsg, 5),
    DEVOPT("UseServerForm", UseServerForm, 5),
    DEVOPT("FirstSheetAll", FirstSheetAll, 5),
    DEVOPT("HardSecurityMode", HardSecurityMode, 5),
};
#undef DEVOPT
// Printer-level features without a field of their own.
constexpr const char* kPrinterLevelWithoutField[] = {"RefreshOption",      "AcquisitionSetting", "StartUp",
                                                     "DestPrinterName_op", "CustomPaperList",    "Paper_Add",
                                                     "Paper_Del",          "Paper_Name",         "Paper_Unit"};
constexpr int16_t kPrinterLevelOnly = -2;  // nDevOptionEntry of those rows

constexpr char AsciiLowerA(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr const char* kTrayKeys[6] = {"InTray1", "InTray2", "InTray3", "InTray4", "InTrayLCT", "InTrayManual"};

// The tray whose media the media rows show: the automatic tray while the automatic-tray dialog is open
// or when it is the input tray, else the PTInfoEach row at the tray's position among the device's trays
// (the automatic tray's rows not counted). Null when the tray is not among the device's trays or its
// position is past the ten rows.
PaperTrayInfo* MediaTrayInUse(OEMDEV* oemdev, const DeviceDescription* desc) {
  int16_t autoTray = InTrayTable[0].nTrayId;
  if (PaperSettingDialogMode == 1 || oemdev->nDefaultSource == autoTray) return &oemdev->PTInfoAuto;
  if (!desc || !desc->InTrayList) return nullptr;
  int position = 0;
  for (const OptionItemC* row = desc->InTrayList; row->szKeyword[0]; ++row) {
    if (row->nValue == oemdev->nDefaultSource)
      return position < static_cast<int>(sizeof(oemdev->PTInfoEach) / sizeof(oemdev->PTInfoEach[0]))
                 ? &oemdev->PTInfoEach[position]
                 : nullptr;
    if (row->nValue != autoTray) ++position;
  }
  return nullptr;
}

// The last PTInfoEach row carrying each tray key without regard to case (null where none does), in one walk
// over the rows: each row's key is folded to lower case once, into two words when it is short enough to be a
// tray key (at most 16 bytes), and compared with the keys' words.
void TrayRowsByKey(OEMDEV* oemdev, uint8_t* (&rows)[6]) {
  struct FoldedKey {
    uint64_t words[2];
  };
  static const auto kFolded = [] {
    std::array<FoldedKey, 6> keys{};
    for (int i = 0; i < 6; ++i) {
      char text[16] = {};
      for (size_t c = 0; c < std::strlen(kTrayKeys[i]); ++c) text[c] = AsciiLowerA(kTrayKeys[i][c]);
      std::memcpy(keys[i].words, text, sizeof(text));
    }
    return keys;
  }();
  static_assert(sizeof(PaperTrayInfo::szKey) >= 16);
  static_assert([] {  // the walk below passes over other lengths
    for (const char* key : kTrayKeys) {
      size_t n = 0;
      while (key[n]) ++n;
      if (n < 7 || n >= 16) return false;
    }
    return true;
  }());
  for (uint8_t*& row : rows) row = nullptr;
  for (PaperTrayInfo& row : oemdev->PTInfoEach) {
    // Every tray key is longer than 6 and shorter than 16 bytes (most rows have an empty key).
    if (!row.szKey[0]) continue;
    size_t n = 1;
    while (n < 16 && row.szKey[n]) ++n;
    if (n < 7 || n == 16) continue;
    char folded[16] = {};
    for (size_t c = 0; c < n; ++c) folded[c] = AsciiLowerA(row.szKey[c]);
    uint64_t words[2];
    std::memcpy(words, folded, sizeof(words));
    for (int i = 0; i < 6; ++i)
      if (((words[0] ^ kFolded[i].words[0]) | (words[1] ^ kFolded[i].words[1])) == 0)
        rows[i] = reinterpret_cast<uint8_t*>(&row);
  }
}

// What is decided once per check.
struct CheckContext {
  bool condition[kConditionCount];
  uint8_t* base[kBaseCount];
  bool trayKeysLooked;
  OEMDEV* oemdev;

  uint8_t* Base(Base which) {
    if (which >= kTrayKey0 && !trayKeysLooked) {
      trayKeysLooked = true;
      uint8_t* rows[6];
      TrayRowsByKey(oemdev, rows);
      for (int i = 0; i < 6; ++i) base[kTrayKey0 + i] = rows[i];
    }
    return base[which];
  }
};

void Decide(CheckContext& c, OEMDEV* oemdev, const DeviceDescription* desc) {
  static const DeviceDescription kNone{};
  const DeviceDescription& d = desc ? *desc : kNone;
  bool* on = c.condition;
  on[kAlways] = true;
  on[kMediaPlain] = !d.MediaTypeDetail;
  on[kMediaDetail] = d.MediaTypeDetail;
  on[kMediaDetailWeight] = d.MediaTypeDetail && d.MediaWeight;
  on[kMediaDetailColor] = d.MediaTypeDetail && d.MediaColor;
  on[kMediaDetailPrePunched] = d.MediaTypeDetail && d.MediaPrePunched;
  on[kTreeDomainName] = d.TreeDomainName;
  on[kExpenseCode] = d.ExpenseCode;
  int landscape = d.BindingEdge ? IsPrintedSheetLandscape(oemdev) : -1;
  on[kBindingLandscape] = landscape == 1;
  on[kBindingPortrait] = landscape == 0;
  on[kBindingMfp] = landscape != 0 && landscape != 1;
  on[kBindShiftMM] = oemdev->byBindingUnit == 0;
  on[kBindShiftInch] = oemdev->byBindingUnit != 0;
  on[kImgShiftMM] = oemdev->byImageShiftUnit == 0;
  on[kImgShiftInch] = oemdev->byImageShiftUnit != 0;
  on[kCopyProtectType2] = d.CopyProtect == 2;
  on[kCopyProtectOther] = d.CopyProtect != 2;
  on[kSelectColorCombo] = d.SelectColorUI;
  on[kSelectColorRadio] = !d.SelectColorUI;
  on[kTwoColors] = d.TwoColorAvailable;
  int settings = oemdev->ColorAdjustMFP.nMatchSettings, type = oemdev->ColorAdjustMFP.nMatchType;
  bool each = settings == 1;
  on[kColAdjAll] = !each;
  on[kColAdjPhoto] = each && type == 1;
  on[kColAdjType2] = each && type == 2 && d.Dlg_ColorAdjustType == 2;
  on[kColAdjText] = each && type != 1 && type != 2;
  bool icc = d.ColorAdjustIccProf;
  on[kIcc] = icc;
  on[kIccPhoto] = icc && each && type == 1;
  on[kIccGraphics] = icc && each && type == 2;
  on[kIccOther] = icc && !(each && (type == 1 || type == 2));
  on[kNoIcc] = !icc;

  c.oemdev = oemdev;
  c.trayKeysLooked = false;
  c.base[kOemdev] = reinterpret_cast<uint8_t*>(oemdev);
  c.base[kMediaTray] = d.MediaTypeDetail ? reinterpret_cast<uint8_t*>(MediaTrayInUse(oemdev, desc)) : nullptr;
}

}  // namespace

namespace {

// ASCII case-blind order of two keywords (a null keyword orders as the empty one).
constexpr int CompareKeywordsNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(AsciiLowerA(*a)),
                        y = static_cast<unsigned char>(AsciiLowerA(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

// The entries of the map (binding-edge entries and entries without a keyword left out) in keyword order, and
// entries of one keyword in table order: a row finds its entries with one search, made when the program is
// built.
constexpr int CountKeywordEntries() {
  int n = 0;
  for (const FieldMapEntry& e : kEntries) n += e.keyword[0] && !IsBindingEdgeEntry(e) ? 1 : 0;
  return n;
}
constexpr int kKeywordEntryCount = CountKeywordEntries();
// Rows' keywords are matched as ASCII: a unit outside it equals no entry.
static_assert([] {
  for (const FieldMapEntry& e : kEntries)
    for (const char* p = e.keyword; *p; ++p)
      if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}());
constexpr std::array<int16_t, kKeywordEntryCount> kEntriesByKeyword = [] {
  std::array<int16_t, kKeywordEntryCount> order{};
  int n = 0;
  for (int e = 0; e < kEntryCount; ++e)
    if (kEntries[e].keyword[0] && !IsBindingEdgeEntry(kEntries[e])) order[n++] = static_cast<int16_t>(e);
  std::sort(order.begin(), order.end(), [](int16_t a, int16_t b) {
    const int c = CompareKeywordsNoCase(kEntries[a].keyword, kEntries[b].keyword);
    return c != 0 ? c < 0 : a < b;
  });
  return order;
}();
constexpr int CountBindingEdgeEntries() {
  int n = 0;
  for (const FieldMapEntry& e : kEntries) n += IsBindingEdgeEntry(e) ? 1 : 0;
  return n;
}
constexpr std::array<int16_t, CountBindingEdgeEntries()> kBindingEdgeEntries = [] {
  std::array<int16_t, CountBindingEdgeEntries()> edge{};
  int n = 0;
  for (int e = 0; e < kEntryCount; ++e)
    if (IsBindingEdgeEntry(kEntries[e])) edge[n++] = static_cast<int16_t>(e);
  return edge;
}();

// What a keyword says of a row beside its entries: its printer-level entry (the last that names it; the
// printer-level features without a field override it), its custom-paper field, and whether it is one of the
// binding-edge keywords. Sorted by keyword when the program is built.
struct KeywordFacts {
  char keyword[kKeywordChars];
  int16_t devOptionEntry;  // -1 none
  int8_t customPaperField;
  bool bindingEdge;
};
constexpr int kFactCount = static_cast<int>(std::size(kDevOptionEntries) + std::size(kPrinterLevelWithoutField)) + 5;
constexpr std::array<KeywordFacts, kFactCount> kFactsByKeyword = [] {
  std::array<KeywordFacts, kFactCount> facts{};
  int n = 0;
  auto at = [&](const char* keyword) -> KeywordFacts& {
    for (int i = 0; i < n; ++i)
      if (CompareKeywordsNoCase(facts[i].keyword, keyword) == 0) return facts[i];
    facts[n] = {{}, -1, 0, false};
    for (size_t c = 0; keyword[c]; ++c) {
      if (c + 1 >= kKeywordChars) throw "keyword longer than its row's place";
      facts[n].keyword[c] = keyword[c];
    }
    return facts[n++];
  };
  for (size_t e = 0; e < std::size(kDevOptionEntries); ++e)
    at(kDevOptionEntries[e].keyword).devOptionEntry = static_cast<int16_t>(e);
  for (const char* keyword : kPrinterLevelWithoutField) at(keyword).devOptionEntry = kPrinterLevelOnly;
  at("Paper_Width").customPaperField = 1;
  at("Paper_Length").customPaperField = 2;
  at("BindingEdge_MFP").bindingEdge = true;
  at("BindingEdge_PRN_Portrait").bindingEdge = true;
  at("BindingEdge_PRN_Landscape").bindingEdge = true;
  // Unused places (keywords named twice) sort last and match nothing.
  for (int i = n; i < kFactCount; ++i) facts[i] = {{'\x7f'}, -1, 0, false};
  std::sort(facts.begin(), facts.end(), [](const KeywordFacts& a, const KeywordFacts& b) {
    return CompareKeywordsNoCase(a.keyword, b.keyword) < 0;
  });
  return facts;
}();

// A keyword is hashed and compared as a row holds it, four UTF-16 units to a 64-bit word, with ASCII letters
// lowered: the words up to and including the one that holds the end (the units after the end zero).
constexpr size_t kKeywordWordsMost = 32 / 4;
constexpr uint64_t kWordMix = 0x9E3779B97F4A7C15ull;
constexpr size_t KeywordWords(size_t length) { return length / 4 + 1; }
constexpr uint64_t KeywordWord(const char* keyword, size_t length, size_t k) {
  uint64_t w = 0;
  for (size_t j = 0; j < 4 && 4 * k + j < length; ++j)
    w |= uint64_t{static_cast<unsigned char>(AsciiLowerA(keyword[4 * k + j]))} << (16 * j);
  return w;
}
constexpr uint32_t WordsHash(const uint64_t* words, size_t count) {
  uint64_t h = 0;
  for (size_t k = 0; k < count; ++k) h = (h ^ words[k]) * kWordMix;
  return static_cast<uint32_t>(h >> 32);
}
constexpr uint32_t KeywordHash(const char* keyword) {
  size_t length = 0;
  while (keyword[length]) ++length;
  uint64_t words[kKeywordWordsMost] = {};
  for (size_t k = 0; k < KeywordWords(length); ++k) words[k] = KeywordWord(keyword, length, k);
  return WordsHash(words, KeywordWords(length));
}

// Every keyword of the entries and the facts in an open-addressed table by KeywordHash, made when the program is
// built: a row's keyword is found with a probe or two. A slot names the keyword's run in kEntriesByKeyword and
// its facts, and the keyword's words in kSlotWords.
struct KeywordSlot {
  uint32_t hash;
  int16_t firstEntry;  // position in kEntriesByKeyword, -1 for none
  int8_t entryCount;
  int8_t fact;  // position in kFactsByKeyword, -1 for none
  bool used;
  uint8_t length;  // of the keyword
  uint16_t words;  // position of its words in kSlotWords
};
constexpr size_t kKeywordSlots = 1024;
static_assert(kKeywordSlots >= 2 * static_cast<size_t>(kKeywordEntryCount + kFactCount));
static_assert(kKeywordChars <= 32, "a keyword fits a row's field");
constexpr const char* SlotKeyword(const KeywordSlot& slot) {
  return slot.firstEntry >= 0 ? kEntries[kEntriesByKeyword[static_cast<size_t>(slot.firstEntry)]].keyword
                              : kFactsByKeyword[static_cast<size_t>(slot.fact)].keyword;
}
constexpr std::array<KeywordSlot, kKeywordSlots> kKeywordTable = [] {
  std::array<KeywordSlot, kKeywordSlots> slots{};
  auto place = [&](const char* keyword) -> KeywordSlot& {
    const uint32_t hash = KeywordHash(keyword);
    for (size_t at = hash & (kKeywordSlots - 1);; at = (at + 1) & (kKeywordSlots - 1)) {
      KeywordSlot& slot = slots[at];
      if (!slot.used) {
        size_t length = 0;
        while (keyword[length]) ++length;
        slot = {hash, -1, 0, -1, true, static_cast<uint8_t>(length), 0};
        return slot;
      }
      if (slot.hash == hash && CompareKeywordsNoCase(SlotKeyword(slot), keyword) == 0) return slot;
    }
  };
  for (int i = 0; i < kKeywordEntryCount; ++i) {
    KeywordSlot& slot = place(kEntries[kEntriesByKeyword[static_cast<size_t>(i)]].keyword);
    if (slot.entryCount++ == 0) slot.firstEntry = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kFactCount; ++i)
    place(kFactsByKeyword[static_cast<size_t>(i)].keyword).fact = static_cast<int8_t>(i);
  size_t words = 0;
  for (KeywordSlot& slot : slots)
    if (slot.used) {
      slot.words = static_cast<uint16_t>(words);
      words += KeywordWords(slot.length);
    }
  if (words > UINT16_MAX) throw "too many keyword words";
  return slots;
}();
constexpr size_t kSlotWordCount = [] {
  size_t words = 0;
  for (const KeywordSlot& slot : kKeywordTable) words += slot.used ? KeywordWords(slot.length) : 0;
  return words;
}();
constexpr std::array<uint64_t, kSlotWordCount> kSlotWords = [] {
  std::array<uint64_t, kSlotWordCount> words{};
  for (const KeywordSlot& slot : kKeywordTable)
    if (slot.used)
      for (size_t k = 0; k < KeywordWords(slot.length); ++k)
        words[slot.words + k] = KeywordWord(SlotKeyword(slot), slot.length, k);
  return words;
}();

// A row's keyword as the table holds its keywords: its words, its length and its hash.
struct RowKeyword {
  uint64_t words[kKeywordWordsMost];
  size_t length;
  uint32_t hash;
};

// A row's keyword folded as FeatureKeywordEquals compares it with an ASCII keyword; false when it can equal none
// (a unit outside ASCII before the end, or 32 units without an end). Four units at a time.
bool FoldRowKeyword(const WCHAR* field, RowKeyword* out) {
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  constexpr uint64_t kBit7 = 0x0080008000800080ull;
  for (size_t k = 0; k < kKeywordWordsMost; ++k) {
    uint64_t w;
    std::memcpy(&w, field + 4 * k, sizeof(w));
    const uint64_t zero = (w - kOnes) & ~w & kHigh;  // its lowest bit marks the first end unit, if any
    size_t units = 4;
    if (zero) {
      units = static_cast<size_t>(std::countr_zero(zero)) / 16;
      w &= units ? ~uint64_t{0} >> (64 - 16 * units) : 0;
    }
    if (w & 0xFF80FF80FF80FF80ull) return false;  // a unit outside ASCII before the end
    // Every unit is below 0x80 now: adding 0x3F reaches bit 7 from 'A' up, adding 0x25 from past 'Z' up.
    const uint64_t upper = (w + 0x3F * kOnes) & ~(w + 0x25 * kOnes) & kBit7;
    w |= upper >> 2;
    out->words[k] = w;
    if (zero) {
      out->length = 4 * k + units;
      out->hash = WordsHash(out->words, k + 1);
      return true;
    }
  }
  return false;
}

// The slot of a row's keyword, null when no entry or fact names it.
const KeywordSlot* FindKeywordSlot(const RowKeyword& row) {
  for (size_t at = row.hash & (kKeywordSlots - 1);; at = (at + 1) & (kKeywordSlots - 1)) {
    const KeywordSlot& slot = kKeywordTable[at];
    if (!slot.used) return nullptr;
    if (slot.hash == row.hash && slot.length == row.length &&
        std::memcmp(&kSlotWords[slot.words], row.words, KeywordWords(row.length) * sizeof(uint64_t)) == 0)
      return &slot;
  }
}

}  // namespace

// Matches every row with the entries of its keyword, once per table.
void PlanFeatureFields(FeatureRow* table, const DeviceOptionItem* deviceOptions) {
  if (!table) return;
  int optionCount = 0;
  if (deviceOptions)
    while (deviceOptions[optionCount].szKeyword[0]) ++optionCount;
  for (FeatureRow* row = table; row->szFeature[0]; ++row) {
    FeatureMapPlan& plan = row->map;
    for (int16_t& slot : plan.nEntries) slot = -1;
    plan.nDevOptionEntry = -1;
    plan.nDeviceOptionSlot = -1;
    plan.nCustomPaperField = 0;
    if (row->bDeviceOption) {
      for (int i = 0; i < optionCount && i < kDevOptionSlots; ++i)
        if (FeatureKeywordEquals(row->szFeature, deviceOptions[i].szKeyword)) {
          plan.nDeviceOptionSlot = static_cast<int16_t>(i);
          break;
        }
      continue;
    }
    if (row->bFromDeviceLib) continue;
    RowKeyword keyword;
    const KeywordSlot* slot = FoldRowKeyword(row->szFeature, &keyword) ? FindKeywordSlot(keyword) : nullptr;
    // The entries of the row's keyword, in table order.
    const int16_t* own = kEntriesByKeyword.data();
    size_t ownCount = 0;
    const KeywordFacts* facts = nullptr;
    if (slot && slot->firstEntry >= 0) {
      own += slot->firstEntry;
      ownCount = static_cast<size_t>(slot->entryCount);
    }
    if (slot && slot->fact >= 0) facts = &kFactsByKeyword[static_cast<size_t>(slot->fact)];
    // For a binding-edge row, the binding-edge entries merged with its own in table order.
    const bool takesBindingEdge = row->nControlId == kBindingEdgeControlId || (facts && facts->bindingEdge);
    const size_t edgeCount = takesBindingEdge ? kBindingEdgeEntries.size() : 0;
    int n = 0;
    for (size_t a = 0, b = 0; (a < ownCount || b < edgeCount) && n < kFeatureMapCandidates;) {
      const bool fromOwn = b >= edgeCount || (a < ownCount && own[a] < kBindingEdgeEntries[b]);
      plan.nEntries[n++] = fromOwn ? own[a++] : kBindingEdgeEntries[b++];
    }
    if (facts) {
      plan.nDevOptionEntry = facts->devOptionEntry;
      plan.nCustomPaperField = facts->customPaperField;
    }
  }
}

namespace {

// Everything a mapping pass reads besides the rows' plans: when a change check finds the same as the pass
// before it, every row already points where the pass would point it (the walk over a few hundred rows is
// the largest part of a check after a single change).
struct MapInputs {
  FeatureRow* table;
  OEMDEV* oemdev;
  DevOption* devOption;
  const DeviceDescription* desc;
  CustomPaperEntry* customPaper;
  uint64_t keywordsEpoch;  // tables built or freed, the binding-edge row renamed
  uint64_t unmapEpoch;     // rows unmapped from a record that went away
  bool condition[kConditionCount];
  uint8_t* base[kBaseCount];
  bool operator==(const MapInputs&) const = default;
};

MapInputs g_lastMap{};
bool g_lastMapValid = false;
// The rows the device library answers for, found by the last whole pass (table order): a pass with the same
// inputs asks the library again for these rows only.
// Made at its first use, not when the image starts (a program that never maps a record has nothing of it to
// destroy at exit).
std::vector<FeatureRow*>& DeviceLibraryRows() {
  static std::vector<FeatureRow*> rows;
  return rows;
}

// A row answered by the device library: its field as the library gives it now.
void MapDeviceLibraryRow(FeatureRow* row, PFN_DDProc_FeatureNameValuePtr valuePtr, OEMDEV* oemdev,
                         DevOption* devOption) {
  row->pValue = nullptr;
  if (!valuePtr) return;
  int32_t code = row->nWidthCode;
  row->pValue = valuePtr(row->szFeature, oemdev, devOption, &code);
  if (row->pValue) row->nWidthCode = code;
}
std::atomic<uint64_t> g_unmapEpoch{1};

}  // namespace

// Points the rows at the sheet's fields (see the header); the keyword matches were made when the table
// was built, so a check only decides the conditions and adds offsets.
void MapFeaturesToOEMDEV(HWND page, int32_t changedControlId, FeatureRow* table, OEMDEV* oemdev, DevOption* devOption,
                         SheetUiState* uiState) {
  if (!table) return;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (desc && desc->BindingEdge) SelectBindingEdgeRow(oemdev);

  CheckContext context{};
  if (oemdev) {
    Decide(context, oemdev, desc);
    context.Base(kTrayKey0);  // the tray rows by key are part of what the pass depends on
  }

  CustomPaperEntry* customPaper = nullptr;
  if (uiState && changedControlId != 0 && page && GetDlgItem(page, kCustomPaperListId))
    customPaper = reinterpret_cast<CustomPaperEntry*>(GetRememberedListItemData(page));
  auto valuePtr = DeviceLibrary().DDProc_FeatureNameValuePtr;

  // A check after a change maps again only when something the pass reads changed; an initialisation check
  // (no control) always maps, so rows touched by anything else are put right there.
  MapInputs inputs{};
  inputs.table = table;
  inputs.oemdev = oemdev;
  inputs.devOption = devOption;
  inputs.desc = desc;
  inputs.customPaper = customPaper;
  inputs.keywordsEpoch = FeatureKeywordsEpoch();
  inputs.unmapEpoch = g_unmapEpoch.load(std::memory_order_relaxed);
  std::memcpy(inputs.condition, context.condition, sizeof(inputs.condition));
  std::memcpy(inputs.base, context.base, sizeof(inputs.base));
  if (changedControlId != 0 && g_lastMapValid && inputs == g_lastMap) {
    // The device library's answers may follow the values themselves: its rows are asked on every check.
    for (FeatureRow* row : DeviceLibraryRows()) MapDeviceLibraryRow(row, valuePtr, oemdev, devOption);
    return;
  }
  g_lastMapValid = false;
  DeviceLibraryRows().clear();
  bool rowsKept = true;

  // One pass over the table: every row starts without a field, then takes the entries that apply.
  for (FeatureRow* row = table; row->szFeature[0]; ++row) {
    const FeatureMapPlan& plan = row->map;
    row->pValue = nullptr;
    if (row->bFromDeviceLib) {
      MapDeviceLibraryRow(row, valuePtr, oemdev, devOption);
      try {
        DeviceLibraryRows().push_back(row);
      } catch (const std::bad_alloc&) {
        rowsKept = false;  // the next check maps the whole table again
      }
      continue;
    }
    if (oemdev && !row->bDeviceOption) {
      for (int16_t index : plan.nEntries) {
        if (index < 0) break;
        const FieldMapEntry& entry = kEntries[index];
        if (!context.condition[entry.condition]) continue;
        if (IsBindingEdgeEntry(entry) && !FeatureKeywordEquals(row->szFeature, entry.keyword)) continue;
        if (uint8_t* base = context.Base(entry.base)) {
          row->pValue = base + entry.offset;
          row->nWidthCode = entry.code;
        }
      }
    }
    if (devOption) {
      if (row->bDeviceOption) {
        if (plan.nDeviceOptionSlot >= 0) {
          row->pValue = &devOption->Option[plan.nDeviceOptionSlot];
          row->nWidthCode = kWidthInt32;
          row->bPrinterLevel = 1;
        }
      } else if (plan.nDevOptionEntry >= 0) {
        const DevOptionEntry& entry = kDevOptionEntries[plan.nDevOptionEntry];
        row->pValue = reinterpret_cast<uint8_t*>(devOption) + entry.offset;
        row->nWidthCode = entry.code;
        row->bPrinterLevel = 1;
      } else if (plan.nDevOptionEntry == kPrinterLevelOnly) {
        row->bPrinterLevel = 1;
      }
    }
    if (customPaper && plan.nCustomPaperField) {
      row->pValue = plan.nCustomPaperField == 1 ? &customPaper->nWidth : &customPaper->nLength;
      row->nWidthCode = kWidthInt32;
      row->bPrinterLevel = 1;
    }
  }
  g_lastMap = inputs;
  g_lastMapValid = rowsKept;
}

void UnmapFeatureFields(FeatureRow* table, const void* record, size_t size) {
  if (!table || !record) return;
  g_unmapEpoch.fetch_add(1, std::memory_order_relaxed);
  auto begin = reinterpret_cast<uintptr_t>(record);
  for (FeatureRow* row = table; row->szFeature[0]; ++row) {
    auto at = reinterpret_cast<uintptr_t>(row->pValue);
    if (row->pValue && at >= begin && at - begin < size) row->pValue = nullptr;
  }
}
