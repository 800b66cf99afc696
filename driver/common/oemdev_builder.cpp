// Building the default OEMDEV from the template and the feature sections of the description file.
#include "oemdev_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "builder_tables.h"
#include "description_build.h"
#include "in_tray_table.h"
#include "oemdev_template.h"

namespace {

// The default record is written on first use (the template), or by BuildDefaultOEMDEV: a library that never
// asks for it never writes its pages. g_defaultOemdevOnce guards its first write.
OEMDEV g_defaultOemdevStorage;
std::once_flag g_defaultOemdevOnce;

// The record (written once g_defaultOemdevOnce has run).
OEMDEV& DefaultOemdevStorage() { return g_defaultOemdevStorage; }
PerPageListDefaults g_perPageDefaults{};
int32_t g_retentionCount = 0;

constexpr int16_t kSameAsInputPaper = 357;
constexpr int kTrayRows = 10;
constexpr int kProfileNameChars = 40;

int16_t Low16(int32_t v) { return static_cast<int16_t>(v); }
uint8_t Low8(int32_t v) { return static_cast<uint8_t>(v); }

// Size in 0.1 mm to inch units: 0.01 inch, or 0.001 inch with the fine unit. Worked in 64 bits and held
// to the int32 range, since the size comes from the description file and may be any number.
int32_t ToInch(int32_t v, bool fine) {
  const int64_t inch = (int64_t{v} * (fine ? 1000 : 100) + 127) / 254;
  return static_cast<int32_t>(std::clamp<int64_t>(inch, INT32_MIN, INT32_MAX));
}

// Reads the record offsets of a section's index; empty when the section is missing.
std::vector<DWORD> SectionRecords(VdfFile* file, const char* section) {
  std::vector<DWORD> offsets;
  VdfSection sec;
  if (OpenVdfSection(file, section, &sec)) ReadVdfSectionIndex(file, sec, &offsets);
  return offsets;
}

// Keyword of the record at offset (its head's keyword offset), empty when unreadable.
bool RecordKeyword(VdfFile* file, DWORD recordOffset, char (&keyword)[kVdfMaxString]) {
  VdfOptionHead head{};
  std::memset(keyword, 0, sizeof keyword);
  if (!VdfRangeInFile(file, recordOffset, sizeof head) || !ReadVdfRecord(file, recordOffset, sizeof head, &head))
    return false;
  return ReadVdfString(file, head.dwKeyword, keyword, sizeof keyword) != FALSE;
}

// Finds the record of a section whose keyword matches; returns its position and offset.
std::optional<int32_t> FindRecordByKeyword(VdfFile* file, const std::vector<DWORD>& records, const char* keyword,
                                           DWORD* offset) {
  if (!keyword || keyword[0] == '\0') return std::nullopt;
  char k[kVdfMaxString];
  for (size_t i = 0; i < records.size(); ++i) {
    if (RecordKeyword(file, records[i], k) && VdfNameEquals(k, keyword)) {
      if (offset) *offset = records[i];
      return static_cast<int32_t>(i);
    }
  }
  return std::nullopt;
}

// Applies a section default's value to a field when the section gives one.
template <typename F>
void WithValue(VdfFile* file, const char* section, F&& set) {
  if (auto v = ReadSectionDefaultValue(file, section)) set(*v);
}
template <typename F>
void WithRange(VdfFile* file, const char* section, F&& set) {
  if (auto v = ReadSectionRangeDefault(file, section)) set(*v);
}
// Looks the section's default keyword up with the given lookup and applies the value found.
template <typename Lookup, typename F>
void WithLookup(VdfFile* file, const char* section, Lookup&& lookup, F&& set) {
  char keyword[128];
  if (!ReadSectionDefaultKeyword(file, section, keyword)) return;
  if (std::optional<int32_t> v = lookup(keyword)) set(*v);
}
template <typename F>
void WithTrayId(VdfFile* file, const char* section, F&& set) {
  char keyword[128];
  if (!ReadSectionDefaultKeyword(file, section, keyword)) return;
  const int16_t id = FindTrayIdByColumn(section, keyword);
  if (id != 0) set(id);
}

void CopyAsciiToWide(WCHAR* dst, size_t count, const char* src) {
  std::memset(dst, 0, count * sizeof(WCHAR));
  for (size_t i = 0; i + 1 < count && src[i] != '\0'; ++i) dst[i] = static_cast<unsigned char>(src[i]);
}

// Display name of a profile-map row before the description file's texts are applied: the keyword
// without its object prefix ("Text_sRGB" shows as "sRGB").
void ProfileDisplayName(const char* keyword, WCHAR (&dst)[41]) {
  const char* underscore = std::strchr(keyword, '_');
  const char* name = underscore ? underscore + 1 : keyword;
  char cut[kProfileNameChars + 1] = {};
  std::strncpy(cut, name, kProfileNameChars);
  CopyAsciiToWide(dst, 41, cut);
}

// 1. The paper: the record of the given keyword, else the section's default record.
void ApplyPaper(VdfFile* file, OEMDEV& d, const char* paperKeyword) {
  VdfPaperRecord rec{};
  bool found = false;
  if (paperKeyword && paperKeyword[0] != '\0') {
    DWORD off = 0;
    if (FindRecordByKeyword(file, SectionRecords(file, "PaperSize"), paperKeyword, &off) &&
        VdfRangeInFile(file, off, sizeof rec))
      found = ReadVdfRecord(file, off, sizeof rec, &rec) != FALSE;
  }
  if (!found) found = ReadVdfDefaultRecord(file, "PaperSize", sizeof rec, &rec);
  if (!found) return;
  d.nPaperSize = Low16(rec.nId);
  d.sizPaper = {Low16(rec.nWidth), Low16(rec.nLength)};
  d.rcMargin = {Low16(rec.nMargin[0]), Low16(rec.nMargin[1]), Low16(rec.nMargin[2]), Low16(rec.nMargin[3])};
}

// 2. The output paper. Its record holds the output size in the two int32 at 312 and 316 (0.1 mm), which
// the output-paper list does not keep.
void ApplyOutPaper(VdfFile* file, OEMDEV& d) {
  uint8_t rec[320] = {};
  if (!ReadVdfDefaultRecord(file, "OutPaperSize", sizeof rec, rec)) return;
  int32_t id, width, length;
  std::memcpy(&id, rec + 16, 4);
  std::memcpy(&width, rec + 312, 4);
  std::memcpy(&length, rec + 316, 4);
  d.nOutPaperSize = Low16(id);
  if (d.nOutPaperSize == kSameAsInputPaper)
    d.sizOutPaper = d.sizPaper;
  else
    d.sizOutPaper = {Low16(width), Low16(length)};
}

// 13. The watermark named by the Watermark section's default record.
void ApplyWatermark(VdfFile* file, const DeviceDescription* desc, OEMDEV& d) {
  char keyword[128];
  if (!ReadSectionDefaultKeyword(file, "Watermark", keyword)) return;
  DWORD off = 0;
  const std::optional<int32_t> pos = FindRecordByKeyword(file, SectionRecords(file, "Watermark"), keyword, &off);
  if (!pos) return;
  d.wWmkListPos = static_cast<uint16_t>(*pos);
  if (VdfNameEquals(keyword, kWatermarkNoneKeyword)) return;
  VdfWatermarkRecord rec{};
  if (!VdfRangeInFile(file, off, sizeof rec) || !ReadVdfRecord(file, off, sizeof rec, &rec)) return;
  WmkInfo& w = d.WmkInfo;
  std::memset(w.szWmkTitle, 0, sizeof w.szWmkTitle);
  std::memset(w.szWmkStr, 0, sizeof w.szWmkStr);
  std::memset(w.szFontName, 0, sizeof w.szFontName);
  ReadVdfWideStringTruncated(file, rec.dwTitle, w.szWmkTitle, 32);
  ReadVdfWideStringTruncated(file, rec.dwString, w.szWmkStr, 129);
  ReadVdfWideStringTruncated(file, rec.dwFontName, w.szFontName, 32);
  w.nStyle = static_cast<int16_t>(rec.nStyle);
  w.wSize = rec.wSize;
  w.crColor = (desc && desc->ColorDevice == 0) ? kGrayWatermarkColor : rec.crColor;
  w.nAngle = static_cast<int16_t>(rec.nAngle);
  w.ptWmkPos = {rec.ptWmkPosX, rec.ptWmkPosY};
  w.wFrame = rec.wFrame;
}

// 15. Colour settings of the three object kinds.
void ApplyColour(VdfFile* file, OEMDEV& d) {
  WithLookup(file, "ColorSetting", FindColorSettingValue, [&](int32_t v) { d.nColorMatch = Low8(v); });
  struct ObjectSections {
    ColorObject object;
    const char* match;
    const char* screen;
    const char* gray;
    ObjectColorInfo* info;
  } objects[] = {
      {ColorObject::kText, "Text_RGBColorMatch", "Text_Halftone", "Text_RGBGray", &d.ColorChar},
      {ColorObject::kImage, "Img_RGBColorMatch", "Img_Halftone", "Img_RGBGray", &d.ColorImage},
      {ColorObject::kGraphics, "Graph_RGBColorMatch", "Graph_Halftone", "Graph_RGBGray", &d.ColorGraphics},
  };
  for (ObjectSections& o : objects) {
    auto in = [&](const ColorKeywordRow* map) {
      return [map, &o](const char* k) { return FindColorKeywordValue(map, o.object, k); };
    };
    WithLookup(file, o.match, in(kColorMatchKeywordMap), [&](int32_t v) { o.info->nColorChg = Low8(v); });
    WithLookup(file, o.screen, in(kScreenKeywordMap), [&](int32_t v) { o.info->nScreen = Low8(v); });
    WithLookup(file, o.gray, in(kGrayKeywordMap), [&](int32_t v) { o.info->nMkBlack = Low8(v); });
  }
  char keyword[128];
  if (FindVdfSection(file, "Graphics") != 0) {
    ReadSectionDefaultKeyword(file, "Graphics", keyword);
    d.nColorGraphics = VdfNameEquals(keyword, "Graph_MatchImage") ? 1 : 0;
  }
}

// 16. The default resolution.
void ApplyResolution(VdfFile* file, OEMDEV& d) {
  char keyword[128];
  if (!ReadSectionDefaultKeyword(file, "Resolution", keyword)) return;
  DWORD off = 0;
  const std::optional<int32_t> pos = FindRecordByKeyword(file, SectionRecords(file, "Resolution"), keyword, &off);
  VdfRecord36 rec{};
  if (!pos || !VdfRangeInFile(file, off, sizeof rec) || !ReadVdfRecord36(file, off, &rec)) return;
  d.byResolution = Low8(*pos);
  d.nResoH = Low16(rec.nXDpi);
  d.nResoV = Low16(rec.nYDpi);
  d.nResoHV = Low16(rec.nResolutionCode);
  d.nBitsPixel = (rec.nBitsPerPixel == 1 || rec.nBitsPerPixel == 24) ? Low16(rec.nBitsPerPixel) : 24;
}

// 17. Colour profiles and their location.
void ApplyProfiles(VdfFile* file, const DeviceDescription* desc, OEMDEV& d) {
  if (auto v = ReadSectionDefaultPosition(file, "RGBProf")) d.nCommonRGBColor = Low16(*v);
  struct Profile {
    const char* section;
    ColorObject object;
    int16_t* value;
    ColorProfileEntry* entry;
  } profiles[] = {
      {"Text_RGBProf", ColorObject::kText, &d.nCharRGBColor, &d.CharRGBSc},
      {"Img_RGBProf", ColorObject::kImage, &d.nImageRGBColor, &d.ImageRGBSc},
      {"Graph_RGBProf", ColorObject::kGraphics, &d.nGraphicsRGBColor, &d.GraphRGBSc},
  };
  for (Profile& p : profiles) {
    char keyword[128];
    if (!ReadSectionDefaultKeyword(file, p.section, keyword)) continue;
    for (const ColorKeywordRow* row = kProfileKeywordMap; row->value != -1; ++row) {
      const char* k = ColorKeywordOf(*row, p.object);
      if (k[0] == '\0' || !VdfNameEquals(k, keyword)) continue;
      *p.value = Low16(row->value);
      ProfileDisplayName(k, p.entry->szProfileName);
      break;
    }
  }
  if (desc)
    WithLookup(
        file, "Prof_Location", [&](const char* k) { return FindOptionValue(desc->ProfLocationList, k); },
        [&](int32_t v) {
          for (ColorProfileEntry* e : {&d.SimProfile, &d.DestProfile, &d.CharRGBSc, &d.ImageRGBSc, &d.GraphRGBSc})
            e->dwSrcType = v;
          d.dwProfSrcType = v;
        });
  auto list = [](const KeywordValue* l) { return [l](const char* k) { return FindKeywordValue(l, k); }; };
  WithLookup(file, "Text_Destination", list(kTextDestinationList), [&](int32_t v) { d.nCharDestColor = Low16(v); });
  WithLookup(file, "Img_Destination", list(kImageDestinationList), [&](int32_t v) { d.nImageDestColor = Low16(v); });
  WithLookup(file, "Graph_Destination", list(kGraphicsDestinationList),
             [&](int32_t v) { d.nGraphDestColor = Low16(v); });
  WithLookup(file, "SimulationProf", list(kSimulationProfileList), [&](int32_t v) { d.nSimProfileMode = Low16(v); });
  if (auto v = ReadSectionDefaultPosition(file, "DestinationProf")) d.nDestProfileMode = Low16(*v);
}

// 19. Copy protection, by the device's copy-protect kind.
void ApplyCopyProtect(VdfFile* file, const DeviceDescription* desc, OEMDEV& d) {
  const int32_t kind = desc ? desc->CopyProtect : 0;
  if (kind == 256) {
    WithValue(file, "CPDE_String", [&](int32_t v) { d.nFixedStamp = Low8(v); });
    WithValue(file, "CPDE_Pattern", [&](int32_t v) { d.nBackPattern = Low8(v); });
    return;
  }
  // The string list of dialog type 3 holds fixed stamps and stamps registered on the device.
  if (desc && desc->CopyProtect_DlgType == 3) {
    char keyword[128];
    if (ReadSectionDefaultKeyword(file, "CPE_StringTYPE3_op", keyword))
      if (const StampKeywordRow* row = FindStampRow(kCopyProtectStringRows, keyword)) {
        if (row->deviceSlot) {
          d.nStampType = 1;
          d.nRecordStamp = Low8(row->value);
        } else {
          d.nStampType = 0;
          d.nFixedStamp = Low8(row->value);
        }
      }
  }
  WithValue(file, "CPE_CP_Pattern", [&](int32_t v) { d.nBackPattern = Low8(v); });
  WithValue(file, "CopyProtect_op", [&](int32_t v) { d.nCSE_CopyProtectOp = Low8(v); });
  WithValue(file, "CSE_CP_Pattern", [&](int32_t v) { d.nBackPattern = Low8(v); });
}

// 24. The binding edge.
void ApplyBindingEdge(VdfFile* file, const DeviceDescription* desc, OEMDEV& d) {
  auto list = [](const KeywordValue* l) { return [l](const char* k) { return FindKeywordValue(l, k); }; };
  if (desc && desc->BindingEdge == 1) {
    int32_t portrait = 0, landscape = 2;
    WithLookup(file, "BindingEdge_PRN_Portrait", list(kBindingEdgePortraitList), [&](int32_t v) { portrait = v; });
    WithLookup(file, "BindingEdge_PRN_Landscape", list(kBindingEdgeLandscapeList), [&](int32_t v) { landscape = v; });
    d.nBinding = Low8(d.nOrientation == 1 ? portrait : landscape);
    return;
  }
  if (d.nBinding < 14 || d.nBinding > 17) d.nBinding = 14;
  if (desc)
    WithLookup(
        file, "BindingEdge_MFP", [&](const char* k) { return FindOptionValue(desc->BindingEdgeList, k); },
        [&](int32_t v) { d.nBinding = Low8(v); });
}

// 27. One tray row per device tray other than the automatic tray.
void ApplyTrayRows(const DeviceDescription* desc, OEMDEV& d) {
  if (!desc || !desc->InTrayList) return;
  const int32_t autoTray = InTrayTable[0].nTrayId;
  int row = 0;
  for (const OptionItemC* t = desc->InTrayList; t->szKeyword[0] != '\0' && row < kTrayRows; ++t) {
    if (t->nValue == autoTray) continue;
    PaperTrayInfo& p = d.PTInfoEach[row++];
    CopyAnsiField(p.szKey, sizeof p.szKey, t->szKeyword);
    p.nValue = t->nValue;
    p.nPaperType2 = d.nMediaType;
    p.nPaperWeight = d.PTInfoAuto.nPaperWeight;
    p.nPaperColor = d.PTInfoAuto.nPaperColor;
    p.nPaperPrePunched = d.PTInfoAuto.nPaperPrePunched;
  }
}

// The whole build over a record that starts as the template.
void Build(VdfFile* file, DeviceDescription* desc, const char* paperKeyword, OEMDEV& d) {
  auto list = [](const KeywordValue* l) { return [l](const char* k) { return FindKeywordValue(l, k); }; };
  ApplyPaper(file, d, paperKeyword);                                                                     // 1
  ApplyOutPaper(file, d);                                                                                // 2
  WithValue(file, "MediaType", [&](int32_t v) { d.nMediaType = d.PTInfoAuto.nPaperType2 = Low16(v); });  // 3
  WithValue(file, "MediaWeight", [&](int32_t v) { d.PTInfoAuto.nPaperWeight = Low16(v); });
  WithValue(file, "MediaColor", [&](int32_t v) { d.PTInfoAuto.nPaperColor = Low16(v); });
  WithValue(file, "MediaPrePunched", [&](int32_t v) { d.PTInfoAuto.nPaperPrePunched = Low8(v); });
  WithValue(file, "InTray", [&](int32_t v) { d.nDefaultSource = Low16(v); });  // 4
  WithRange(file, "Copies", [&](int32_t v) { d.nCopies = static_cast<uint16_t>(v); });
  WithValue(file, "Collate", [&](int32_t v) { d.bCollate = Low8(v); });
  WithRange(file, "Zoom", [&](int32_t v) { d.nScale = Low16(v); });
  if (desc && desc->JobRetention && desc->JobRetentionList)  // 5
    WithValue(file, "JobRetention", [&](int32_t v) {
      if (v > 0) g_retentionCount = v;
    });
  // 6. The user sizes follow the paper, whatever the UserPaper ranges say.
  const bool fineInch = desc && desc->FigureType == 1;
  d.sizInUserDefPaperMM = d.sizPaper;
  d.sizOutUserDefPaperMM = d.sizPaper;
  d.sizInUserDefPaperIN = {ToInch(d.sizInUserDefPaperMM.cx, fineInch), ToInch(d.sizInUserDefPaperMM.cy, fineInch)};
  d.sizOutUserDefPaperIN = {ToInch(d.sizOutUserDefPaperMM.cx, fineInch), ToInch(d.sizOutUserDefPaperMM.cy, fineInch)};
  WithValue(file, "PaperOption1", [&](int32_t v) { d.bPaperOption1 = Low8(v); });  // 7
  WithValue(file, "PaperOption2", [&](int32_t v) { d.bPaperOption2 = Low8(v); });
  WithValue(file, "Staple", [&](int32_t v) { d.nStapleMode = Low8(v); });
  WithValue(file, "HolePunch", [&](int32_t v) { d.nPunchNum = Low8(v); });
  WithValue(file, "Folding", [&](int32_t v) { d.nFoldingMode = Low8(v); });
  WithValue(file, "Combination", [&](int32_t v) { d.nLayoutMode = Low8(v); });
  WithValue(file, "OutputTray", [&](int32_t v) { d.nOutBin = Low16(v); });
  WithValue(file, "OutputOrder", [&](int32_t v) { d.nOutputMode = Low8(v); });
  WithValue(file, "PerPageListStaple", [&](int32_t v) { g_perPageDefaults.nStaple = v; });  // 8
  WithTrayId(file, "PerPageListPaperSrc", [&](int16_t id) { g_perPageDefaults.nPaperSrc = id; });
  WithValue(file, "PerPageListPrintType", [&](int32_t v) { g_perPageDefaults.nPrintType = v; });
  WithRange(file, "PPSInsertPage", [&](int32_t v) { g_perPageDefaults.nInsertPage = v; });
  WithRange(file, "BindShift_Front", [&](int32_t v) {  // 9
    d.nBindingUp = Low16(v);
    d.nBindingUp_Inch = Low16(ToInch(v, true));
  });
  WithRange(file, "BindShift_Back", [&](int32_t v) {
    d.nBindingDown = Low16(v);
    d.nBindingDown_Inch = Low16(ToInch(v, true));
  });
  struct Shift {
    const char* section;
    int16_t* value;
    int16_t* inch;
  } shifts[] = {{"ImgShiftPrn_FrontH", &d.nFrontImgShiftX, &d.nFrontImgShiftX_Inch},
                {"ImgShiftPrn_FrontV", &d.nFrontImgShiftY, &d.nFrontImgShiftY_Inch},
                {"ImgShiftPrn_BackH", &d.nBackImgShiftX, &d.nBackImgShiftX_Inch},
                {"ImgShiftPrn_BackV", &d.nBackImgShiftY, &d.nBackImgShiftY_Inch}};
  for (Shift& s : shifts)
    WithRange(file, s.section, [&](int32_t v) {
      *s.value = Low16(v);
      *s.inch = Low16(ToInch(v, false));
    });
  WithRange(file, "DivideFinish", [&](int32_t v) { d.nPageLoopNum = Low16(v); });  // 10
  WithValue(file, "OHP_Interleave", [&](int32_t v) { d.nOHPMode = Low8(v); });
  WithTrayId(file, "FCoverTray", [&](int16_t id) { d.nFrontCoverTray = id; });  // 11
  WithTrayId(file, "BCoverTray", [&](int16_t id) { d.nBackCoverTray = id; });
  WithTrayId(file, "SeparatePageTray", [&](int16_t id) { d.CoverPrinter.nSeparatorTray = id; });
  WithTrayId(file, "OHPIntTray", [&](int16_t id) { d.nOHPTray = id; });
  if (desc)  // 12
    WithLookup(
        file, "OvlForm_Location", [&](const char* k) { return FindOptionValue(desc->OvlFormLocationList, k); },
        [&](int32_t v) { d.dwOvlSrcType = v; });
  ApplyWatermark(file, desc, d);                                                            // 13
  WithRange(file, "NME_StartNumber", [&](int32_t v) { d.nNumberingStartNum = Low16(v); });  // 14
  WithRange(file, "CPE_CP_Density", [&](int32_t v) { d.nCPE_CP_Density = Low16(v); });
  WithRange(file, "CPE_SS_Density", [&](int32_t v) { d.nCPE_SS_Density = Low16(v); });
  // Page numbers on covers follow the driver-printed front cover.
  d.DateTimePageNo.nPN_PrintCover = (desc && desc->FCoverPrint == 1) ? 1 : 0;
  ApplyColour(file, d);                                // 15
  ApplyResolution(file, d);                            // 16
  ApplyProfiles(file, desc, d);                        // 17
  if (FindVdfSection(file, "MatchPaperColor") != 0) {  // 18
    char keyword[128];
    ReadSectionDefaultKeyword(file, "MatchPaperColor", keyword);
    d.bMatchPaperColor = VdfNameEquals(keyword, "MatchPaperColorON") ? 1 : 0;
  }
  if (auto v = ReadSectionDefaultPosition(file, "Simu_CMYKGray")) d.nSimCMYKGray = Low16(*v);
  if (desc) {
    WithLookup(
        file, "NME_Density", [&](const char* k) { return FindOptionValue(desc->NmeDensityList, k); },
        [&](int32_t v) { d.nNumberingDensity = Low8(v); });
    WithLookup(
        file, "Smoothing_op", [&](const char* k) { return FindOptionValue(desc->SmoothingOpList, k); },
        [&](int32_t v) { d.nSmoothing = Low8(v); });
    WithLookup(
        file, "Thinning_op", [&](const char* k) { return FindOptionValue(desc->ThinningOpList, k); },
        [&](int32_t v) { d.nThinning = Low8(v); });
  }
  WithLookup(file, "EdgeType_op", list(kEdgeTypeList), [&](int32_t v) { d.nEdgeType = Low8(v); });
  ApplyCopyProtect(file, desc, d);                                                               // 19
  WithRange(file, "Dnst_Density", [&](int32_t v) { d.nMonoDensity = static_cast<int8_t>(v); });  // 20
  WithRange(file, "ColAdj_Brightness", [&](int32_t v) { d.nMonoBrightness = static_cast<int8_t>(v); });
  WithRange(file, "ColAdj_Contrast", [&](int32_t v) { d.nMonoContrast = static_cast<int8_t>(v); });
  WithValue(file, "Img_Edge", [&](int32_t v) { d.bImageEdgeEnhance = Low8(v); });
  WithValue(file, "Text_Edge", [&](int32_t v) { d.bCharEdgeEnhance = Low8(v); });
  WithValue(file, "Graph_Edge", [&](int32_t v) { d.bGraphEdgeEnhance = Low8(v); });
  WithValue(file, "EdgeType", [&](int32_t v) { d.bEdgeType = Low8(v); });
  WithValue(file, "AutoTrapping", [&](int32_t v) { d.bAutoTrapping = Low8(v); });
  WithValue(file, "BlackOverPrint", [&](int32_t v) { d.bBlackOverPrint = Low8(v); });
  WithValue(file, "BlackOverPrint_op", [&](int32_t v) { d.nBlackOverPrint = Low8(v); });
  WithLookup(file, "ColAdj_PureBlack", list(kPureBlackList), [&](int32_t v) {
    ColorAdjustMfpInfo& c = d.ColorAdjustMFP;
    c.OthersAll.nPureBlack = c.EachText.Others.nPureBlack = c.EachPhoto.Others.nPureBlack =
        c.EachEtcType2.Others.nPureBlack = static_cast<int8_t>(v);
  });
  WriteDefaultFontSubstitution(&d);  // 21
  if (desc) {                        // 22
    desc->ExcelJobCtrlDefault = 1;
    WithValue(file, "ExcelJobCtrl", [&](int32_t v) { desc->ExcelJobCtrlDefault = v; });
    // The file's value is not kept: readers see 0 until the user stores a choice of their own.
    desc->ExcelJobCtrlDefault = 0;
  }
  WithValue(file, "RectOutMode", [&](int32_t v) { d.bRectOutMode = Low8(v); });  // 23
  WithValue(file, "ChkBlankRatio", [&](int32_t v) { d.bChkBlankRatio = Low8(v); });
  WithValue(file, "ChkBlankRatio_op", [&](int32_t v) { d.nChkBlankRatio = Low8(v); });
  ApplyBindingEdge(file, desc, d);                            // 24
  d.bBindingSame = (d.nBindingUp == d.nBindingDown) ? 1 : 0;  // 25
  d.sizServerPaper = d.sizInUserDefPaperMM;                   // 26
  ApplyTrayRows(desc, d);                                     // 27
  const bool frontByDriver = desc && desc->FCoverPrint != 0;  // 28
  const bool backByDriver = desc && desc->BCoverPrint != 0;
  d.nFrontCoverMode = d.nBackCoverMode = frontByDriver ? 1 : 4;
  SelectCoverOptionLists(frontByDriver, backByDriver);
}

}  // namespace

OEMDEV& DefaultOEMDEV() {
  std::call_once(g_defaultOemdevOnce, [] { WriteOEMDEVTemplate(&DefaultOemdevStorage()); });
  return DefaultOemdevStorage();
}
const PerPageListDefaults& GetPerPageListDefaults() { return g_perPageDefaults; }
int32_t GetDefaultRetentionCount() { return g_retentionCount; }

namespace {

// What the build leaves: the record and the library's per-page defaults and retention count (the cover lists
// and the description's ExcelJobCtrlDefault follow from the record).
struct DefaultRecordResult {
  OEMDEV dev;
  PerPageListDefaults perPage;
  int32_t retentionCount;
};

void AppendBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// A list's rows as the key holds them: each row's keyword (up to its terminator, the rest zero) and value,
// then an end mark. Display names, marks and texts, which the user-interface library writes into its own
// copies, are not read by the build and not held.
template <typename Row>
void AppendKeywordValues(std::vector<uint8_t>& out, const Row* list) {
  for (const Row* row = list; row && row->szKeyword[0] != '\0'; ++row) {
    char keyword[sizeof(row->szKeyword)] = {};
    std::memcpy(keyword, row->szKeyword, strnlen(row->szKeyword, sizeof(keyword)));
    const int32_t value = row->nValue;
    AppendBytes(out, keyword, sizeof(keyword));
    AppendBytes(out, &value, sizeof(value));
  }
  const char end[sizeof(list->szKeyword) + sizeof(int32_t)] = {};
  AppendBytes(out, end, sizeof(end));
}

// What the build takes from a list it looks the section's default keyword up in: the value found, or none.
template <typename Row>
void AppendDefaultLookup(std::vector<uint8_t>& out, VdfFile* file, const char* section, const Row* list) {
  char keyword[128];
  std::optional<int32_t> v;
  if (ReadSectionDefaultKeyword(file, section, keyword)) v = FindOptionValue(list, keyword);
  const uint8_t found = v ? 1 : 0;
  const int32_t value = v.value_or(0);
  AppendBytes(out, &found, sizeof(found));
  AppendBytes(out, &value, sizeof(value));
}

// What the build depends on besides the file's bytes: the paper, the library's record (its scalars, and which
// lists it has), what the build takes from the record's lists and the library's input-tray table. The lists
// are held by what is read of them, not by address, so that the user-interface library (whose lists are
// copies of its own, some with values of their own) takes the record another library built when the build
// reads the same of them. False for a paper keyword too long to key.
struct DefaultRecordKey {
  char paper[128];
  DeviceDescription record;
  std::vector<uint8_t> rows;
  MemoKeyPart parts[4];
};

bool MakeDefaultRecordKey(VdfFile* file, const DeviceDescription* desc, const char* paperKeyword,
                          DefaultRecordKey* key) {
  std::memset(key->paper, 0, sizeof(key->paper));
  if (paperKeyword) {
    const size_t n = strnlen(paperKeyword, sizeof(key->paper));
    if (n == sizeof(key->paper)) return false;
    std::memcpy(key->paper, paperKeyword, n);
  }
  DescriptionWithoutListAddresses(desc, &key->record);
  // Every list Build and its steps look a section's default keyword up in, and the one it copies rows from.
  AppendDefaultLookup(key->rows, file, "Prof_Location", desc->ProfLocationList);
  AppendDefaultLookup(key->rows, file, "OvlForm_Location", desc->OvlFormLocationList);
  AppendDefaultLookup(key->rows, file, "NME_Density", desc->NmeDensityList);
  AppendDefaultLookup(key->rows, file, "Smoothing_op", desc->SmoothingOpList);
  AppendDefaultLookup(key->rows, file, "Thinning_op", desc->ThinningOpList);
  if (desc->BindingEdge != 1) AppendDefaultLookup(key->rows, file, "BindingEdge_MFP", desc->BindingEdgeList);
  AppendKeywordValues(key->rows, desc->InTrayList);
  key->parts[0] = {key->paper, sizeof(key->paper)};
  key->parts[1] = {&key->record, sizeof(key->record)};
  key->parts[2] = {InTrayTable, sizeof(InTrayTable)};
  key->parts[3] = {key->rows.data(), key->rows.size()};
  return true;
}

// The built record becomes the default record (the template is never written there first).
void Publish(const OEMDEV& d) {
  bool copied = false;
  std::call_once(g_defaultOemdevOnce, [&] {
    DefaultOemdevStorage() = d;
    copied = true;
  });
  if (!copied) DefaultOemdevStorage() = d;
}

void CopyResult(void* room, const void* context) { std::memcpy(room, context, sizeof(DefaultRecordResult)); }

// Builds the record over the template into *built, leaving the library's per-page defaults, retention count
// and cover lists as the build sets them.
void BuildRecord(VdfFile* file, DeviceDescription* desc, const char* paperKeyword, DefaultRecordResult* built) {
  WriteOEMDEVTemplate(&built->dev);
  g_perPageDefaults = {};
  g_retentionCount = 0;
  SelectCoverOptionLists(false, false);
  if (file) Build(file, desc, paperKeyword, built->dev);
  built->perPage = g_perPageDefaults;
  built->retentionCount = g_retentionCount;
}

// Debug builds check a kept record against a build of the library's own: a key that misses something the
// build reads would hand a library another's record.
void CheckKeptRecord(VdfFile* file, DeviceDescription* desc, const char* paperKeyword,
                     const DefaultRecordResult& kept) {
#ifndef NDEBUG
  auto own = std::make_unique<DefaultRecordResult>();
  BuildRecord(file, desc, paperKeyword, own.get());
  if (std::memcmp(&own->dev, &kept.dev, sizeof(OEMDEV)) != 0 ||
      std::memcmp(&own->perPage, &kept.perPage, sizeof(kept.perPage)) != 0 ||
      own->retentionCount != kept.retentionCount) {
    std::fprintf(stderr, "default OEMDEV: the record kept for this key differs from this library's own build\n");
    std::abort();
  }
#else
  (void)file, (void)desc, (void)paperKeyword, (void)kept;
#endif
}

}  // namespace

void BuildDefaultOEMDEV(VdfFile* file, DeviceDescription* desc, const char* defaultPaperKeyword) {
  // The libraries of a process build the same record from the same file and alike rows: the first one keeps
  // what it built with the shared description, the others take it.
  auto key = std::make_unique<DefaultRecordKey>();
  const bool keyed = file && desc && MakeDefaultRecordKey(file, desc, defaultPaperKeyword, key.get());
  if (keyed)
    if (const auto* kept = static_cast<const DefaultRecordResult*>(FindFileMemo(desc, key->parts, 4))) {
      CheckKeptRecord(file, desc, defaultPaperKeyword, *kept);
      g_perPageDefaults = kept->perPage;
      g_retentionCount = kept->retentionCount;
      SelectCoverOptionLists(desc->FCoverPrint != 0, desc->BCoverPrint != 0);
      desc->ExcelJobCtrlDefault = 0;
      Publish(kept->dev);
      return;
    }
  auto built = std::make_unique<DefaultRecordResult>();
  BuildRecord(file, desc, defaultPaperKeyword, built.get());
  Publish(built->dev);
  if (keyed) KeepFileMemo(desc, key->parts, 4, sizeof(DefaultRecordResult), CopyResult, built.get());
}

bool ReadVdfDefaultRecord(VdfFile* file, const char* section, DWORD size, void* dst, DWORD* recordOffset) {
  VdfSection sec;
  if (!file || !OpenVdfSection(file, section, &sec)) return false;
  const DWORD off = sec.body.dwDefault;
  if (off == 0 || !VdfRangeInFile(file, off, size)) return false;
  std::memset(dst, 0, size);
  if (!ReadVdfRecord(file, off, size, dst)) return false;
  if (recordOffset) *recordOffset = off;
  return true;
}

std::optional<int32_t> ReadSectionDefaultValue(VdfFile* file, const char* section) {
  VdfOptionHead head{};
  if (!ReadVdfDefaultRecord(file, section, sizeof head, &head)) return std::nullopt;
  return head.nValue;
}

std::optional<int32_t> ReadSectionRangeDefault(VdfFile* file, const char* section) {
  VdfSection sec;
  if (!file || !OpenVdfSection(file, section, &sec)) return std::nullopt;
  int32_t range[3];
  if (!VdfRangeInFile(file, sec.offset + kVdfRangeRecordDelta, sizeof(VdfRangeRecord)) ||
      !ReadVdfRange(file, sec.offset + kVdfRangeRecordDelta, range))
    return std::nullopt;
  return range[2];
}

bool ReadSectionDefaultKeyword(VdfFile* file, const char* section, char (&keyword)[128]) {
  std::memset(keyword, 0, sizeof keyword);
  return file && ReadVdfDefaultKeyword(file, section, keyword, sizeof keyword) && keyword[0] != '\0';
}

std::optional<int32_t> ReadSectionDefaultPosition(VdfFile* file, const char* section) {
  char keyword[128];
  if (!ReadSectionDefaultKeyword(file, section, keyword)) return std::nullopt;
  return FindRecordByKeyword(file, SectionRecords(file, section), keyword, nullptr);
}
