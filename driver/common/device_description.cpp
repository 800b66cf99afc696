// Building the device description: feature switches, ranges, device and machine information.
#include "device_description.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "description_build.h"
#include "folded_names.h"
#include "in_tray_table.h"
#include "library_kind.h"
#include "option_lists.h"

namespace {

using Desc = DeviceDescription;
using Member = int32_t Desc::*;

// Case does not count in the words of the file: "ENABLE" is taken as "Enable".
bool Is(const char* value, const char* word) { return VdfNameEquals(value, word); }

// "TYPE%d" (after an optional prefix) with n from 1 to 255; 0 when the value has another form.
int TypeNumber(const char* value, const char* prefix = "TYPE") {
  size_t n = std::strlen(prefix);
  // Only the value's letters are folded, so a prefix must be passed in capitals. A value shorter
  // than the prefix differs at its terminator, and nothing behind it is read.
  for (size_t i = 0; i < n; ++i) {
    char c = value[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return 0;
  }
  const char* p = value + n;
  // A digit must follow the prefix at once: "TYPE" and "TYPE-1" give 0.
  if (*p < '0' || *p > '9') return 0;
  int v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Leaving as soon as the number passes 255 also keeps v from overflowing, however many digits
    // follow.
    if (v > 255) return 0;
  }
  // Text after the number refuses the value: "TYPE2B" gives 0, not 2. "TYPE0" gives 0 as well, so
  // callers can take 0 as "no number".
  if (*p != '\0') return 0;
  return v >= 1 ? v : 0;
}

// The value rules of the switch table.
enum class Rule { E, D, V, T, T0, Custom };

// A row of a switch table. The rows hold no pointers (the key is in the row, the custom reader is named by its
// place in kCustoms): the tables are the library's read-only data, with no page written when it loads.
struct Switch {
  // A key has at most 31 characters, since the terminator needs the last place; a longer literal
  // does not compile.
  char key[32];
  Rule rule;
  // The field that takes the default and that ListFeatureSwitches reports. A custom reader may
  // write further fields, which have no default from this row.
  Member field;
  // Stands when the section lacks the key. It is not the result for an unknown value, which the
  // rule decides: with Rule::E such a value gives 0 even where the default is 1.
  int32_t def;
  uint8_t custom;  // Rule::Custom only: 1 + the reader's place in kCustoms
};

// One key fills two fields: "Driver" gives 1 and 1, "Enable" gives 1 and 0, "Disable" gives 0 and
// 0.
void SetSeparatePagePrint(Desc* d, const char* v) {
  d->SeparatePagePrint = Is(v, "Disable") ? 0 : 1;
  d->SeparatePagePrintDriver = Is(v, "Driver") ? 1 : 0;
}
void SetOhpInterleaveOp(Desc* d, const char* v) {
  // For a value that is neither "Enable" nor "Disable" the field follows OHP_Interleave as it
  // stands at this point of the walk, so an "OHP_Interleave" entry counts here when it comes
  // earlier in the section.
  d->OHP_Interleave_op = d->OHP_Interleave;
  if (Is(v, "Enable"))
    d->OHP_Interleave_op = 1;
  else if (Is(v, "Disable"))
    d->OHP_Interleave_op = 0;
}
void SetDlgColorAdjust(Desc* d, const char* v) {
  d->Dlg_ColorAdjust = Is(v, "Disable") ? 0 : 1;
  // The type is 1 unless the value names one: "TYPE3" gives switch 1 and type 3, "Enable" gives 1
  // and 1, "Disable" gives 0 and 1.
  d->Dlg_ColorAdjustType = 1;
  if (!Is(v, "Disable"))
    if (int n = TypeNumber(v)) d->Dlg_ColorAdjustType = n;
}
void SetSmoothing(Desc* d, const char* v) {
  const bool jaLocale = Is(v, "Enable_JALocale");
  // Told for the other values too, so that a later "Enable" clears what an earlier
  // "Enable_JALocale" noted. Otherwise MakeView would replace the plain setting in the
  // user-interface library's copy.
  NoteSmoothingJaLocale(jaLocale);
  if (Is(v, "Enable"))
    d->Smoothing = 1;
  else if (jaLocale)
    // Only the user-interface library knows this value; the other libraries give 0.
    d->Smoothing = (DescriptionBuildIsUi() && DescriptionUserLocaleCountry() == 81) ? 1 : 0;
  else
    d->Smoothing = 0;
}
void SetColorProfileSource(Desc* d, const char* v) { d->ColorProfileSource = Is(v, "Nuvex") ? 1 : 0; }
void SetChapterMaxCnt(Desc* d, const char* v) {
  // Set again here because an earlier entry may have changed it. Only 31 to 99 replace it: "50"
  // gives 50, while "20" and "100" give 30.
  d->ChapterMaxCnt = 30;
  if (*v) {
    int32_t n = VdfDecimal(v);
    if (n >= 31 && n <= 99) d->ChapterMaxCnt = n;
  }
}
void SetBindingEdge(Desc* d, const char* v) { d->BindingEdge = Is(v, "4Bind") ? 1 : 0; }
// "Enable" and "TYPE1" both end as 1, and "TYPE4" gives 4.
void SetPpsTabPaperSetting(Desc* d, const char* v) {
  if (Is(v, "Enable"))
    d->PPS_TabPaperSetting = 1;
  else
    d->PPS_TabPaperSetting = TypeNumber(v);  // "Disable" and other values give 0
}
// A value that is neither word leaves the field alone, so the table's default of 1 or the result
// of an earlier entry stands.
void SetOverlayDlgType(Desc* d, const char* v) {
  if (Is(v, "SoftOverlay"))
    d->Overlay_DlgType = 1;
  else if (Is(v, "PrinterOverlay"))
    d->Overlay_DlgType = 0;
}
// "TYPE2" gives 2; "TYPE3", "Enable" and other texts fall back to 1.
void SetSoftOverlayDlgType(Desc* d, const char* v) {
  d->SoftOverlay_DlgType = 1;
  int n = TypeNumber(v);
  if (n == 1 || n == 2) d->SoftOverlay_DlgType = n;
}
void SetCopyProtect(Desc* d, const char* v) {
  if (Is(v, "Enable"))
    d->CopyProtect = 1;
  else if (Is(v, "Disable"))
    d->CopyProtect = 0;
  else if (Is(v, "Driver"))
    d->CopyProtect = 256;
  else {
    // The one branch that also touches Watermark_DrawType; a later "Watermark_DrawType" entry in
    // the section replaces this 1. "TYPE2" gives a CopyProtect of 2, other types and unknown words
    // give 0.
    d->Watermark_DrawType = 1;
    d->CopyProtect = TypeNumber(v) == 2 ? 2 : 0;
  }
}
void SetHeaderFooterNumber(Desc* d, const char* v) {
  d->HeaderFooterNumberHF = Is(v, "HeaderFooter") ? 1 : 0;
  d->HeaderFooterNumberNum = Is(v, "Number") ? 1 : 0;
}
void SetCopyProtectDlgType(Desc* d, const char* v) {
  d->CopyProtect_DlgType = 1;
  if (int n = TypeNumber(v)) {
    // Two spellings carry a number: "TYPE3" sets type 3, and "DRIVERTYPE3" sets type 3 together
    // with CopyProtectDriverType. The second is tried when the first yields 0.
    d->CopyProtect_DlgType = n;
  } else if (int m = TypeNumber(v, "DRIVERTYPE")) {
    d->CopyProtect_DlgType = m;
    d->CopyProtectDriverType = 1;
  }
}
void SetDateTimePageDlgType(Desc* d, const char* v) {
  d->DateTimePage_DlgType = 1;
  if (int n = TypeNumber(v)) d->DateTimePage_DlgType = n;
  // Narrows the upper limits from the 99999 that ReadFeatureSettingGroups writes before its walk.
  // Those built-in limits must therefore be set before the entries are read, or they would undo
  // this.
  if (d->DateTimePage_DlgType == 2) {
    d->PageNumStartPageMax = 9999;
    d->PageNumStartPageMin = 1;
    d->PageNumStartNumberMax = 9999;
    d->PageNumStartNumberMin = 1;
  }
}
// Anything but "Disable" leaves the field as it is, which is 1 by default.
void SetSaveBlankPaper(Desc* d, const char* v) {
  if (Is(v, "Disable")) d->SaveBlankPaper = 0;
}
void SetVqPjlVer(Desc* d, const char* v) {
  int32_t n = VdfDecimal(v);
  // A negative number, or a text without digits, is stored as 0.
  d->VQPJLVer = n > 0 ? n : 0;
}
void SetPpsLvEditLines(Desc* d, const char* v) {
  int32_t n = VdfDecimal(v);
  // Held within 20 to 256: "5" gives 20, "100" stays 100 and "300" gives 256. A text without
  // digits reads as 0 and so gives 20.
  d->PPS_LVEditLines = n < 20 ? 20 : (n > 256 ? 256 : n);
}

// The main switches of section FeatureSetting, in field order.
// The custom readers of the switch tables (those of the further switches are defined with that table).
void SetJobRetention(Desc* d, const char* v);
void SetCollate(Desc* d, const char* v);
void SetSelectColorUi(Desc* d, const char* v);
void SetUseLongLengthPaper(Desc* d, const char* v);
void SetUseLargeCustomPaper(Desc* d, const char* v);
void SetNvxDriverUserPassword(Desc* d, const char* v);
using CustomFn = void (*)(Desc*, const char* value);
// Readers may be added or moved freely, because the rows get their places from C when the library
// is compiled. A place plus 1 must fit in a row's uint8_t, which allows 255 readers.
constexpr CustomFn kCustoms[] = {
    SetSeparatePagePrint,
    SetOhpInterleaveOp,
    SetDlgColorAdjust,
    SetSmoothing,
    SetColorProfileSource,
    SetChapterMaxCnt,
    SetBindingEdge,
    SetPpsTabPaperSetting,
    SetOverlayDlgType,
    SetSoftOverlayDlgType,
    SetCopyProtect,
    SetHeaderFooterNumber,
    SetCopyProtectDlgType,
    SetDateTimePageDlgType,
    SetSaveBlankPaper,
    SetVqPjlVer,
    SetPpsLvEditLines,
    SetJobRetention,
    SetCollate,
    SetSelectColorUi,
    SetUseLongLengthPaper,
    SetUseLargeCustomPaper,
    SetNvxDriverUserPassword,
};
// The place of a custom reader in kCustoms, plus 1 (a reader not listed there is refused by the compiler).
consteval uint8_t C(CustomFn reader) {
  // The places are counted from 1, which leaves 0 for the rows that have no custom reader.
  for (size_t i = 0; i < std::size(kCustoms); ++i)
    if (kCustoms[i] == reader) return static_cast<uint8_t>(i + 1);
  // A throw reached in a consteval function is not a constant expression, so a missing reader
  // stops the build at the row that names it; nothing is thrown at run time.
  throw "a custom reader of a switch table must be listed in kCustoms";
}

// The order of the rows matters in two places. Rows with the same key are applied in table order,
// and ListFeatureSwitches reports in this order with the first row of a repeated key:
// "UserAuthentication" sets two fields but is reported from the first.
constexpr Switch kMainSwitches[] = {
    {"SeparatePagePrint", Rule::Custom, &Desc::SeparatePagePrint, 0, C(SetSeparatePagePrint)},
    {"Separator_HostName", Rule::D, &Desc::Separator_HostName, 1, 0},
    {"Separator_AccessNum", Rule::D, &Desc::Separator_AccessNum, 1, 0},
    {"OHP_Interleave", Rule::E, &Desc::OHP_Interleave, 0, 0},
    {"OHP_Interleave_op", Rule::Custom, &Desc::OHP_Interleave_op, 0, C(SetOhpInterleaveOp)},
    {"Dlg_ColorAdjust", Rule::Custom, &Desc::Dlg_ColorAdjust, 0, C(SetDlgColorAdjust)},
    {"ColorSeparation", Rule::E, &Desc::ColorSeparation, 0, 0},
    {"TonerSave", Rule::E, &Desc::TonerSave, 0, 0},
    {"Point4Character", Rule::E, &Desc::Point4Character, 0, 0},
    {"DiminBarcode", Rule::E, &Desc::DiminBarcode, 0, 0},
    {"ImageCompression", Rule::E, &Desc::ImageCompression, 0, 0},
    {"QualityOption", Rule::E, &Desc::QualityOption, 0, 0},
    {"Dnst_TonerSave", Rule::E, &Desc::Dnst_TonerSave, 0, 0},
    {"Dnst_DraftPrint", Rule::E, &Desc::Dnst_DraftPrint, 0, 0},
    {"Smoothing", Rule::Custom, &Desc::Smoothing, 0, C(SetSmoothing)},
    {"Smoothing_op", Rule::E, &Desc::Smoothing_op, 0, 0},
    {"Thinning", Rule::E, &Desc::Thinning, 0, 0},
    {"Thinning_op", Rule::E, &Desc::Thinning_op, 0, 0},
    {"EdgeType", Rule::E, &Desc::EdgeType, 0, 0},
    {"EdgeType_op", Rule::E, &Desc::EdgeType_op, 0, 0},
    {"PatternQuality", Rule::E, &Desc::PatternQuality, 0, 0},
    {"ColorProfileSource", Rule::Custom, &Desc::ColorProfileSource, 0, C(SetColorProfileSource)},
    {"ColorAdjustIccProf", Rule::E, &Desc::ColorAdjustIccProf, 0, 0},
    {"Dlg_ColorSetting", Rule::T0, &Desc::Dlg_ColorSetting, 1, 0},
    {"ColorSetting_DLMgr", Rule::E, &Desc::ColorSetting_DLMgr, 1, 0},
    {"ColorSetting_MngProf", Rule::E, &Desc::ColorSetting_MngProf, 1, 0},
    {"ColAdj_DLMgr", Rule::E, &Desc::ColAdj_DLMgr, 1, 0},
    {"ColAdj_MngProf", Rule::E, &Desc::ColAdj_MngProf, 1, 0},
    {"ColorProfile_MgrType", Rule::T0, &Desc::ColorProfile_MgrType, 1, 0},
    {"ColorProfile_FileName", Rule::T, &Desc::ColorProfile_FileName, 1, 0},
    {"PaperOption1", Rule::E, &Desc::PaperOption1, 0, 0},
    {"PaperOption2", Rule::E, &Desc::PaperOption2, 0, 0},
    {"Poster", Rule::E, &Desc::Poster, 0, 0},
    {"PerPageSetting", Rule::E, &Desc::PerPageSetting, 0, 0},
    {"PICover", Rule::E, &Desc::PICover, 0, 0},
    {"PICover_InsertPage", Rule::E, &Desc::PICover_InsertPage, 0, 0},
    {"MediaTypeDetail", Rule::E, &Desc::MediaTypeDetail, 0, 0},
    {"MediaWeight", Rule::E, &Desc::MediaWeight, 0, 0},
    {"MediaColor", Rule::E, &Desc::MediaColor, 0, 0},
    {"MediaPrePunched", Rule::E, &Desc::MediaPrePunched, 0, 0},
    {"JobOffset", Rule::E, &Desc::JobOffset, 0, 0},
    {"BoxSave", Rule::E, &Desc::BoxSave, 0, 0},
    {"Engine2in1", Rule::E, &Desc::Engine2in1, 0, 0},
    {"Chapter", Rule::E, &Desc::Chapter, 0, 0},
    {"ChapterMaxCnt", Rule::Custom, &Desc::ChapterMaxCnt, 30, C(SetChapterMaxCnt)},
    {"BookletPrint", Rule::V, &Desc::BookletPrint, 0, 0},
    {"BindingEdge", Rule::Custom, &Desc::BindingEdge, 0, C(SetBindingEdge)},
    {"BindingShift", Rule::E, &Desc::BindingShift, 0, 0},
    {"ImageShift", Rule::E, &Desc::ImageShift, 0, 0},
    {"ImageShift_SwitchSetup", Rule::E, &Desc::ImageShift_SwitchSetup, 0, 0},
    {"Staple", Rule::E, &Desc::Staple, 0, 0},
    {"HolePunch", Rule::E, &Desc::HolePunch, 0, 0},
    {"CenterStaple", Rule::E, &Desc::CenterStaple, 0, 0},
    {"CenterErase", Rule::E, &Desc::CenterErase, 0, 0},
    {"Folding", Rule::E, &Desc::Folding, 0, 0},
    {"AdhesiveBind", Rule::E, &Desc::AdhesiveBind, 0, 0},
    {"Trim", Rule::E, &Desc::Trim, 0, 0},
    {"DivideOutput", Rule::E, &Desc::DivideOutput, 0, 0},
    {"OutputTray", Rule::E, &Desc::OutputTray, 0, 0},
    {"OutputOrder", Rule::E, &Desc::OutputOrder, 0, 0},
    {"PileMode", Rule::E, &Desc::PileMode, 0, 0},
    {"Tandem", Rule::E, &Desc::Tandem, 0, 0},
    {"PerfectBinding", Rule::E, &Desc::PerfectBinding, 0, 0},
    {"TABImageShift", Rule::E, &Desc::TABImageShift, 0, 0},
    {"PaperArrangement", Rule::E, &Desc::PaperArrangement, 0, 0},
    {"BookletCentering", Rule::D, &Desc::BookletCentering, 0, 0},
    {"PPS_PaperSrc", Rule::E, &Desc::PPS_PaperSrc, 0, 0},
    {"PPS_MediaType", Rule::E, &Desc::PPS_MediaType, 0, 0},
    {"PPS_Staple", Rule::E, &Desc::PPS_Staple, 0, 0},
    {"PPS_FinishStapling", Rule::E, &Desc::PPS_FinishStapling, 0, 0},
    {"PPS_HolePunch", Rule::E, &Desc::PPS_HolePunch, 0, 0},
    {"PPS_TabPaper", Rule::E, &Desc::PPS_TabPaper, 0, 0},
    {"PPS_TabPosition", Rule::E, &Desc::PPS_TabPosition, 0, 0},
    {"PPS_TabPaperSetting", Rule::Custom, &Desc::PPS_TabPaperSetting, 0, C(SetPpsTabPaperSetting)},
    {"Dlg_MediaType_DevStatus", Rule::E, &Desc::Dlg_MediaType_DevStatus, 1, 0},
    {"PPS_InsertPage", Rule::E, &Desc::PPS_InsertPage, 0, 0},
    {"PPS_PunchSetting", Rule::E, &Desc::PPS_PunchSetting, 0, 0},
    {"PPS_StapleSetting", Rule::E, &Desc::PPS_StapleSetting, 0, 0},
    {"Overlay_DlgType", Rule::Custom, &Desc::Overlay_DlgType, 1, C(SetOverlayDlgType)},
    {"SoftOverlay_DlgType", Rule::Custom, &Desc::SoftOverlay_DlgType, 1, C(SetSoftOverlayDlgType)},
    {"PrinterOverlay_DLMgr", Rule::E, &Desc::PrinterOverlay_DLMgr, 1, 0},
    {"HeaderFooter", Rule::E, &Desc::HeaderFooter, 0, 0},
    {"NumberDlg_Type", Rule::E, &Desc::NumberDlg_Type, 0, 0},
    {"NumberDlg_Color", Rule::E, &Desc::NumberDlg_Color, 0, 0},
    {"CopyProtect", Rule::Custom, &Desc::CopyProtect, 0, C(SetCopyProtect)},
    {"Overlay", Rule::E, &Desc::Overlay, 0, 0},
    {"PrinterOverlay_MgrType", Rule::T, &Desc::PrinterOverlay_MgrType, 0, 0},
    {"PrinterOverlay_FileName", Rule::T, &Desc::PrinterOverlay_FileName, 1, 0},
    {"DateTimePage", Rule::E, &Desc::DateTimePage, 0, 0},
    {"HeaderFooterNumber", Rule::Custom, &Desc::HeaderFooterNumberHF, 0, C(SetHeaderFooterNumber)},
    {"CopyProtect_DlgType", Rule::Custom, &Desc::CopyProtect_DlgType, 0, C(SetCopyProtectDlgType)},
    {"DateTimePage_DlgType", Rule::Custom, &Desc::DateTimePage_DlgType, 0, C(SetDateTimePageDlgType)},
    {"HeaderFooter_DlgType", Rule::T, &Desc::HeaderFooter_DlgType, 0, 0},
    {"PageNumberType", Rule::T, &Desc::PageNumberType, 1, 0},
    {"HeaderPosition", Rule::E, &Desc::HeaderPosition, 0, 0},
    {"FooterPosition", Rule::E, &Desc::FooterPosition, 0, 0},
    {"AutoTrapping", Rule::E, &Desc::AutoTrapping, 0, 0},
    {"BlackOverPrint", Rule::E, &Desc::BlackOverPrint, 0, 0},
    {"BlackOverPrint_op", Rule::E, &Desc::BlackOverPrint_op, 0, 0},
    {"GlossyMode", Rule::E, &Desc::GlossyMode, 0, 0},
    {"EMFSpool", Rule::E, &Desc::EMFSpool, 0, 0},
    {"UserAuthentication", Rule::E, &Desc::UserAuthentication, 0, 0},
    {"AccountTrack", Rule::E, &Desc::AccountTrack, 0, 0},
    {"PaperSourceTraySetting", Rule::E, &Desc::PaperSourceTraySetting, 0, 0},
    {"PrintPosition", Rule::E, &Desc::PrintPosition, 0, 0},
    {"TavloWebConnect", Rule::E, &Desc::TavloWebConnect, 0, 0},
    {"TavloDataAdmin", Rule::E, &Desc::TavloDataAdmin, 0, 0},
    {"TavloPrnComplete", Rule::E, &Desc::TavloPrnComplete, 0, 0},
    {"FirstSheetAll", Rule::E, &Desc::FirstSheetAll, 0, 0},
    {"UserData", Rule::E, &Desc::UserData, 0, 0},
    {"ExcelJobCtrl", Rule::E, &Desc::ExcelJobCtrl, 0, 0},
    {"RectOutMode", Rule::E, &Desc::RectOutMode, 0, 0},
    {"ChkBlankRatio", Rule::E, &Desc::ChkBlankRatio, 0, 0},
    {"EncryptionKey", Rule::E, &Desc::EncryptionKey, 0, 0},
    {"MediaTypeInfo", Rule::E, &Desc::MediaTypeInfo, 1, 0},
    {"Paper_L_LargerThan_W", Rule::E, &Desc::Paper_L_LargerThan_W, 0, 0},
    {"VerifyAuthentic", Rule::E, &Desc::VerifyAuthentic, 1, 0},
    {"UserAuthentication_M", Rule::D, &Desc::UserAuthentication_M, 1, 0},
    {"ColAdj_Smoothing", Rule::D, &Desc::ColAdj_Smoothing, 1, 0},
    {"CustomPaperType", Rule::T, &Desc::CustomPaperType, 0, 0},
    {"ConfirmFaxNumber", Rule::E, &Desc::ConfirmFaxNumber, 0, 0},
    {"SaveBlankPaper", Rule::Custom, &Desc::SaveBlankPaper, 1, C(SetSaveBlankPaper)},
    {"ImageShiftPrint", Rule::V, &Desc::ImageShiftPrint, 0, 0},
    {"FCoverPrint", Rule::V, &Desc::FCoverPrint, 0, 0},
    {"BCoverPrint", Rule::V, &Desc::BCoverPrint, 0, 0},
    {"OHPPrint", Rule::V, &Desc::OHPPrint, 0, 0},
    {"AuthenticationServerSetting", Rule::E, &Desc::AuthenticationServerSetting, 0, 0},
    {"AuthenticationVerify", Rule::E, &Desc::AuthenticationVerify, 0, 0},
    {"PublicUserAuthentication", Rule::D, &Desc::PublicUserAuthentication, 1, 0},
    {"UserAuthentication", Rule::E, &Desc::UserAuthenticationCopy, 0, 0},
    {"AccountTrackSetting", Rule::E, &Desc::AccountTrackSetting, 0, 0},
    {"MultiDepartmentMng", Rule::E, &Desc::MultiDepartmentMng, 0, 0},
    {"EmailNotify", Rule::E, &Desc::EmailNotify, 0, 0},
    {"TreeDomainName", Rule::E, &Desc::TreeDomainName, 0, 0},
    {"ExpenseCode", Rule::E, &Desc::ExpenseCode, 0, 0},
    {"ExpenseCodePassword", Rule::E, &Desc::ExpenseCodePassword, 0, 0},
    {"Watermark_DrawType", Rule::T, &Desc::Watermark_DrawType, 0, 0},
    {"Dlg_MediaType", Rule::T, &Desc::Dlg_MediaType, 0, 0},
    {"InterimAuthenticSetting", Rule::E, &Desc::InterimAuthenticSetting, 0, 0},
    {"VQPJLVer", Rule::Custom, &Desc::VQPJLVer, 0, C(SetVqPjlVer)},
    {"PPS_LVEditLines", Rule::Custom, &Desc::PPS_LVEditLines, 20, C(SetPpsLvEditLines)},
    {"UseDeviceLinkProfile", Rule::E, &Desc::UseDeviceLinkProfile, 0, 0},
};

// For switches that are on by default: "Enable" or an unknown word writes nothing, so what stands
// is the default of 1, or the 0 of an earlier "Disable" entry.
void SetLeaveUnlessDisable(int32_t& field, const char* v) {
  if (Is(v, "Disable")) field = 0;
}
void SetJobRetention(Desc* d, const char* v) { SetLeaveUnlessDisable(d->JobRetention, v); }
void SetCollate(Desc* d, const char* v) { SetLeaveUnlessDisable(d->Collate, v); }
void SetSelectColorUi(Desc* d, const char* v) { d->SelectColorUI = Is(v, "ComboBox") ? 1 : 0; }
// The reverse case, for switches that are off by default: just "Enable" writes, and any other
// value leaves the field as it was. The two readers that follow work alike.
void SetUseLongLengthPaper(Desc* d, const char* v) {
  if (Is(v, "Enable")) d->UseLongLengthPaper = 1;
}
void SetUseLargeCustomPaper(Desc* d, const char* v) {
  if (Is(v, "Enable")) d->UseLargeCustomPaper = 1;
}
void SetNvxDriverUserPassword(Desc* d, const char* v) {
  if (Is(v, "Enable")) d->NVXDriverUserPassword = 1;
}

// None of these fields appears in the main table, so either group can be read, defaults included,
// without disturbing the other.
constexpr Switch kFurtherSwitches[] = {
    {"JobRetention", Rule::Custom, &Desc::JobRetention, 1, C(SetJobRetention)},
    {"Collate", Rule::Custom, &Desc::Collate, 1, C(SetCollate)},
    {"SelectColorUI", Rule::Custom, &Desc::SelectColorUI, 0, C(SetSelectColorUi)},
    {"Dlg_EasySet", Rule::T, &Desc::Dlg_EasySet, 1, 0},
    {"UseLongLengthPaper", Rule::Custom, &Desc::UseLongLengthPaper, 0, C(SetUseLongLengthPaper)},
    {"UseLargeCustomPaper", Rule::Custom, &Desc::UseLargeCustomPaper, 0, C(SetUseLargeCustomPaper)},
    {"NVXDriverUserPassword", Rule::Custom, &Desc::NVXDriverUserPassword, 0, C(SetNvxDriverUserPassword)},
};

void ApplySwitch(const Switch& s, Desc* d, const char* v) {
  int32_t& field = d->*(s.field);
  switch (s.rule) {
    case Rule::E:
      // Unknown text counts as off, even for a row whose default is 1.
      field = Is(v, "Enable") ? 1 : 0;
      break;
    case Rule::D:
      // The opposite of Rule::E: unknown text counts as on.
      field = Is(v, "Disable") ? 0 : 1;
      break;
    case Rule::V:
      field = Is(v, "Driver") ? 1 : 0;
      break;
    case Rule::T:
      // Starts from 1 whatever the field held, so "TYPE3" gives 3 while "Enable" and even
      // "Disable" give 1.
      field = 1;
      if (int n = TypeNumber(v)) field = n;
      break;
    case Rule::T0:
      // Unlike Rule::T this leaves the field alone when the value holds no type number, so the
      // default or an earlier entry's number stands.
      if (int n = TypeNumber(v)) field = n;
      break;
    case Rule::Custom:
      // The stored place is one higher than the index into kCustoms. The test keeps a row without
      // a reader from indexing in front of the array.
      if (s.custom) kCustoms[s.custom - 1](d, v);
      break;
  }
}

// An entry name's length as the switches compare it: at most its first 32 characters count (entry names are at
// most 32 characters).
constexpr size_t kKeyChars = 32;
// Keys and entry names must be measured with the same bound, here and by strnlen in the walk;
// otherwise the lengths and hashes of equal names would differ and the key would not be found. It
// is constexpr because SwitchIndex calls it while compiling.
constexpr size_t KeyLength(const char* name) {
  size_t n = 0;
  while (n < kKeyChars && name[n]) ++n;
  return n;
}

// Key -> switches it sets (a key may set two fields, in table order): the table's rows sorted by the hash of
// their key (its first 32 characters, ASCII letters folded), searched by the hash of an entry's name, and a row
// taken when its key is the name without regard to case. Made when the library is compiled (read-only data:
// nothing to build or write while the library starts); names are hashed and compared eight bytes at a time.
template <size_t N>
struct SwitchIndex {
  // Holds the row's number, not its address, which keeps the index free of pointers as the tables
  // are. The 16-bit number limits a table to 65536 rows.
  struct Entry {
    uint32_t hash;
    uint16_t row;
    uint16_t length;  // of the row's key
  };
  Entry entries[N];

  constexpr explicit SwitchIndex(const Switch (&table)[N]) : entries{} {
    for (size_t i = 0; i < N; ++i) {
      const size_t length = KeyLength(table[i].key);
      // HashOfConstant has to give the same value as the folded_names::Hash used on entry names at
      // run time; if the two drifted apart, the search would miss keys that are in the table.
      entries[i] = {folded_names::HashOfConstant(table[i].key, length), static_cast<uint16_t>(i),
                    static_cast<uint16_t>(length)};
    }
    // Equal hashes are ordered by row number, because std::sort does not keep the order of equal
    // elements. That is what makes rows with one key come out in table order, as for the two rows
    // of "UserAuthentication".
    std::sort(std::begin(entries), std::end(entries),
              [](const Entry& a, const Entry& b) { return a.hash != b.hash ? a.hash < b.hash : a.row < b.row; });
  }

  // fn(row) for each row whose key is the name (of length n, hash folded_names::Hash(name, n)), in table order.
  template <typename Fn>
  void ForEachMatch(const Switch (&table)[N], uint32_t hash, const char* name, size_t n, Fn&& fn) const {
    // Finds the first entry with this hash. When there is none, the position is the end or an
    // entry with a higher hash, and the loop below does not run.
    const Entry* it = std::lower_bound(std::begin(entries), std::end(entries), hash,
                                       [](const Entry& e, uint32_t h) { return e.hash < h; });
    // Two different keys may share a hash, so the whole run of equal hashes is visited and the key
    // itself decides. The length is compared first, which lets Same work with one n for both
    // texts.
    for (; it != std::end(entries) && it->hash == hash; ++it)
      if (it->length == n && folded_names::Same(table[it->row].key, n, name, n)) fn(table[it->row]);
  }
};

// Three states: "on" gives 1, "only" gives 2, and any other text gives 0.
uint8_t MyTabMode(const char* v) { return Is(v, "on") ? 1 : (Is(v, "only") ? 2 : 0); }

// A range section: {maximum, minimum, default}; false when absent or unreadable.
bool ReadRange(VdfFile* file, const char* section, int32_t out[3]) {
  // The result is false both for a missing section and for a range that cannot be read; callers
  // use the numbers in out only after true.
  VdfSection s;
  if (!OpenVdfSection(file, section, &s)) return false;
  return ReadVdfRange(file, s.offset + kVdfRangeRecordDelta, out) != FALSE;
}

// A pair section: minimum and maximum at section offset + 64.
bool ReadPair(VdfFile* file, const char* section, int32_t* min, int32_t* max) {
  VdfSection s;
  if (!OpenVdfSection(file, section, &s)) return false;
  // Read into a local pair first, so the caller's values stay untouched when the read fails. The
  // minimum comes first here, the reverse of the order in a range record.
  int32_t v[2] = {0, 0};
  if (ReadVdfAt(file, v, sizeof(v), s.offset + kVdfRangeRecordDelta) <= 0) return false;
  *min = v[0];
  *max = v[1];
  return true;
}

void CopyBounded(char* dst, size_t size, const char* src, size_t srcSize) {
  // The source may fill its field without a terminator, so the search stops at srcSize. The
  // destination size must be at least 1, since size - 1 would wrap at 0.
  size_t n = strnlen(src, srcSize);
  // Leaves room for the terminator: 32 characters copied into 32 bytes keep the first 31.
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

int DescriptionUserLocaleCountry() {
  WCHAR buf[16] = {};
  // A result of 0 or less means the call failed. The country is then 0, which fails the comparison
  // with 81 and so leaves the smoothing value at 0.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16) <= 0) return 0;
  int v = 0;
  // The country comes as text, and the terminator, being no digit, ends the loop: "81" gives 81,
  // and an empty text gives 0.
  for (const WCHAR* p = buf; *p >= WSTR('0') && *p <= WSTR('9'); ++p) v = v * 10 + (*p - WSTR('0'));
  return v;
}

// Skips leading blanks, takes one sign and stops at the first character that is no digit: " -12x"
// gives -12, while "abc", an empty text and null give 0.
int32_t VdfDecimal(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  // Steps over either sign but remembers just the minus.
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // The cap lies one above INT32_MAX so that the lowest negative number can still be reached.
    // Since v is cut back after each digit, the next multiplication by ten stays far within 64
    // bits.
    if (v > 0x80000000LL) v = 0x80000000LL;  // saturate instead of overflowing
  }
  if (neg) v = -v;
  // Brings the positive side down by that one: "99999999999" gives 2147483647, and with a minus
  // sign -2147483648.
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

namespace {

// The groups of switches of section FeatureSetting.
enum FeatureGroups : unsigned { kMainGroup = 1, kFurtherGroup = 2, kMyTabGroup = 4 };

// Reads the switches of the groups named in one walk of the section: the groups set fields of their own, and
// each group meets the entries in the file's order as a walk of its own would.
void ReadFeatureSettingGroups(VdfFile* file, Desc* d, unsigned groups) {
  if (!d) return;
  static constexpr SwitchIndex<std::size(kMainSwitches)> kMainIndex(kMainSwitches);
  static constexpr SwitchIndex<std::size(kFurtherSwitches)> kFurtherIndex(kFurtherSwitches);
  const bool main = groups & kMainGroup, further = groups & kFurtherGroup, myTab = groups & kMyTabGroup;
  if (main) {
    // The page-number limits are built in; DateTimePage_DlgType may narrow them.
    d->PageNumStartPageMax = 99999;
    d->PageNumStartPageMin = 1;
    d->PageNumStartNumberMax = 99999;
    d->PageNumStartNumberMin = 1;
    d->ChapterNumberMax = 100;
    d->ChapterNumberMin = 1;
    // Written for the whole table before the walk, so a key the section lacks keeps its default
    // and a custom reader that looks at another field finds it set.
    for (const Switch& s : kMainSwitches) d->*(s.field) = s.def;
  }
  // The defaults belong to the group asked for; reading another group leaves these fields alone.
  if (further)
    for (const Switch& s : kFurtherSwitches) d->*(s.field) = s.def;
  // Entries are applied as they come, so when a name is repeated the later one wins for rules that
  // write on any value, such as Rule::E and Rule::D.
  ForEachVdfSettingEntry(file, "FeatureSetting", [&](const char* name, const char* v) {
    const size_t n = ::strnlen(name, kKeyChars);
    // One hash per entry serves both indexes, which is possible because they are built with the
    // same folding and the same 32-character bound.
    const uint32_t hash = folded_names::Hash(name, n);
    if (main) kMainIndex.ForEachMatch(kMainSwitches, hash, name, n, [&](const Switch& s) { ApplySwitch(s, d, v); });
    if (further)
      kFurtherIndex.ForEachMatch(kFurtherSwitches, hash, name, n, [&](const Switch& s) { ApplySwitch(s, d, v); });
    // The seven names below start with M, so other entries are turned away by one character
    // instead of seven comparisons. A new name with another first letter would not get past this
    // line. These fields have no default rows: when a name is absent they keep what the record
    // held, which is zero in a new one.
    if (!myTab || (name[0] != 'M' && name[0] != 'm')) return;
    if (Is(name, "MyTab_Open")) {
      // The three "Open" names store their mode in two fields, which have to stay equal here; the
      // "Edit" names have a single field.
      d->MyTab_Open = d->MyTabFileOpen = MyTabMode(v);
    } else if (Is(name, "MyTab_Open_User")) {
      d->MyTab_Open_User = d->MyTabFileOpenUser = MyTabMode(v);
    } else if (Is(name, "MyTab_Open_Client")) {
      d->MyTab_Open_Client = d->MyTabFileOpenClient = MyTabMode(v);
    } else if (Is(name, "MyTab_Edit")) {
      d->MyTab_Edit = MyTabMode(v);
    } else if (Is(name, "MyTab_Edit_User")) {
      d->MyTab_Edit_User = MyTabMode(v);
    } else if (Is(name, "MyTab_Edit_Client")) {
      d->MyTab_Edit_Client = MyTabMode(v);
    } else if (Is(name, "MyTab_Management")) {
      // A plain switch, unlike its neighbours: "on" and "only" mean nothing here and give 0.
      d->MyTab_Management = Is(v, "Enable") ? 1 : 0;
    }
  });
}

}  // namespace

// This reader and the next two walk the section for one group alone, whereas ReadDeviceDescription
// asks for the three groups together and so walks it once.
void ReadFeatureSettingMain(VdfFile* file, Desc* d) { ReadFeatureSettingGroups(file, d, kMainGroup); }
void ReadFeatureSettingFurther(VdfFile* file, Desc* d) { ReadFeatureSettingGroups(file, d, kFurtherGroup); }
void ReadFeatureSettingMyTab(VdfFile* file, Desc* d) { ReadFeatureSettingGroups(file, d, kMyTabGroup); }

void ReadCopiesRange(VdfFile* file, Desc* d) {
  int32_t r[3];
  // Without a readable range both limits stay as they are, zero in a new record.
  if (!d || !ReadRange(file, "Copies", r)) return;
  // The 32-bit numbers of the file are narrowed to 16 bits here and in the paper and start-number
  // ranges, so a limit must lie within -32768 to 32767 to arrive unchanged.
  d->CopiesMax = static_cast<int16_t>(r[0]);
  d->CopiesMin = static_cast<int16_t>(r[1]);
}

void ReadUserPaperRanges(VdfFile* file, Desc* d) {
  if (!d) return;
  int32_t r[3];
  // Width and length stand on their own: when one section is missing, the other is still taken.
  if (ReadRange(file, "UserPaper_Width", r)) {
    d->UserPaperWidthMin = static_cast<int16_t>(r[1]);
    d->UserPaperWidthMax = static_cast<int16_t>(r[0]);
  }
  if (ReadRange(file, "UserPaper_Length", r)) {
    d->UserPaperLengthMin = static_cast<int16_t>(r[1]);
    d->UserPaperLengthMax = static_cast<int16_t>(r[0]);
  }
}

void ReadLongLargePaperPairs(VdfFile* file, Desc* d) {
  if (!d) return;
  struct P {
    const char* section;
    // Pointers to members let one loop fill the four pairs; a further pair needs just one more row
    // in the table below.
    int16_t Desc::*min;
    int16_t Desc::*max;
  };
  const P pairs[] = {
      {"UserLongLengthPaper_Width", &Desc::LongPaperWidthMin, &Desc::LongPaperWidthMax},
      {"UserLongLengthPaper_Length", &Desc::LongPaperLengthMin, &Desc::LongPaperLengthMax},
      {"UserLargePaper_Width", &Desc::LargePaperWidthMin, &Desc::LargePaperWidthMax},
      {"UserLargePaper_Length", &Desc::LargePaperLengthMin, &Desc::LargePaperLengthMax},
  };
  for (const P& p : pairs) {
    int32_t min = 0, max = 0;
    // A missing section skips its own pair, and the rest are still read.
    if (!ReadPair(file, p.section, &min, &max)) continue;
    d->*(p.min) = static_cast<int16_t>(min);
    d->*(p.max) = static_cast<int16_t>(max);
  }
}

void ReadNmeStartNumberRange(VdfFile* file, Desc* d) {
  int32_t r[3];
  if (!d || !ReadRange(file, "NME_StartNumber", r)) return;
  d->NmeStartNumberMax = static_cast<int16_t>(r[0]);
  d->NmeStartNumberMin = static_cast<int16_t>(r[1]);
}

// Fields whose names the section lacks keep their value, so 0 in a new record can mean "not
// given", as for MachineEncryption and dmColor, whose readers store 1 or 2.
void ReadDevInfo(VdfFile* file, Desc* d) {
  if (!d) return;
  ForEachVdfSettingEntry(file, "DevInfo", [&](const char* name, const char* v) {
    if (Is(name, "PrintRatePPM")) {
      d->PrintRatePPM = VdfDecimal(v);
    } else if (Is(name, "PrintRate")) {
      d->PrintRate = VdfDecimal(v);
    } else if (Is(name, "PrintRateUnit")) {
      // The same codes as PrintRateUnitCode gives, except that an unknown unit is stored as 1 here
      // and not reported as 0.
      d->PrintRateUnit = Is(v, "CPS") ? 2 : Is(v, "LPM") ? 3 : Is(v, "IPM") ? 4 : 1;
    } else if (Is(name, "PrintableWidth")) {
      d->PrintableWidth = VdfDecimal(v);
    } else if (Is(name, "Staple")) {
      d->DevStaple = Is(v, "TRUE") ? 1 : 0;
    } else if (Is(name, "ColorDevice")) {
      d->ColorDevice = Is(v, "TRUE") ? 1 : 0;
    } else if (Is(name, "PDLType")) {
      // The number at the first digit, and the one at the second digit character.
      const char* first = v;
      while (*first && (*first < '0' || *first > '9')) ++first;
      // "ABC6.2" gives 6 and 2: the first search stops at the 6, where VdfDecimal reads up to the
      // point, and the second goes on to the 2.
      d->PdlVersionMajor = static_cast<int16_t>(*first ? VdfDecimal(first) : 0);
      // Starts one character after the first digit, not after the first number, so "V12" gives 12
      // and then 2. If no digit was found, second stays at the terminator and the minor number is
      // 0.
      const char* second = *first ? first + 1 : first;
      while (*second && (*second < '0' || *second > '9')) ++second;
      d->PdlVersionMinor = static_cast<int16_t>(*second ? VdfDecimal(second) : 0);
    } else if (Is(name, "MachineEncryption")) {
      // Any other text gives 2, which keeps "given, but not AES" apart from the 0 of an absent
      // entry.
      d->MachineEncryption = Is(v, "AES") ? 1 : 2;
    } else if (Is(name, "dmColor")) {
      d->dmColor = Is(v, "DMCOLOR_COLOR") ? 1 : 2;
    }
  });
}

void ReadMachineInfo(VdfFile* file, Desc* d) {
  if (!d) return;
  VdfSection s;
  std::vector<DWORD> index;
  if (!OpenVdfSection(file, "MachineInfo", &s) || !ReadVdfSectionIndex(file, s, &index)) return;
  // One row more than the index has records: the extra one stays zeroed and closes the list with
  // an empty name.
  auto* rows = static_cast<MachineInfoRow*>(DescriptionCalloc(index.size() + 1, sizeof(MachineInfoRow)));
  if (!rows) return;
  // Attached before the values are read, so that FreeDeviceDescription reaches whatever has been
  // allocated by then. Rows not yet filled have a null pValues, which can be freed without harm.
  d->MachineInfoList = rows;
  // The count includes the closing row. ForEachSelectedMachineEntry passes over it because its
  // name is empty.
  d->MachineInfoCount = static_cast<int32_t>(index.size() + 1);
  for (size_t i = 0; i < index.size(); ++i) {
    // Zeroed first, so a read that writes nothing leaves an empty name and a count of 0 instead of
    // leftovers of the previous record.
    VdfMachineRecord rec{};
    ReadVdfRecord(file, index[i], sizeof(rec), &rec);
    CopyBounded(rows[i].szName, sizeof(rows[i].szName), rec.szName, sizeof(rec.szName));
    // A value count whose values would run past the end of the file is malformed: no values.
    uint64_t count = rec.dwValueCount;
    // Tested before the allocation, since the count comes from the file and would otherwise set
    // both the size of the block and the length of the loop. It is held in 64 bits, so adding 1
    // below cannot wrap a 32-bit count.
    if (!VdfCountInFile(file, rec.dwValues, count, sizeof(VdfMachineValue))) count = 0;
    // Includes the closing empty value: three values in the file give a count of 4. Readers that
    // go by the count meet an item whose name matches no key.
    rows[i].nValueCount = static_cast<int32_t>(count + 1);
    auto* values = static_cast<MachineInfoValue*>(DescriptionCalloc(count + 1, sizeof(MachineInfoValue)));
    if (!values) {
      // The count must go back to 0 together with the missing block, or a reader that trusts the
      // count would step through a null pointer. The row keeps its name, and the remaining
      // machines are still read.
      rows[i].nValueCount = 0;
      continue;
    }
    rows[i].pValues = values;
    for (uint64_t j = 0; j < count; ++j) {
      VdfMachineValue v{};
      // The values lie one after another from dwValues, so the third, with j of 2, starts two
      // record sizes further on.
      ReadVdfRecord(file, static_cast<DWORD>(rec.dwValues + j * sizeof(v)), sizeof(v), &v);
      CopyBounded(values[j].szName, sizeof(values[j].szName), v.szName, sizeof(v.szName));
      CopyBounded(values[j].szValue, sizeof(values[j].szValue), v.szValue, sizeof(v.szValue));
    }
  }
}

void ReadPaperSizeFigure(VdfFile* file, Desc* d) {
  if (!d) return;
  ForEachVdfSettingEntry(file, "PaperSizeFigure", [&](const char* name, const char* v) {
    // "MFP" gives 1 and any other text 0; without the entry the field is not written.
    if (Is(name, "FigureType")) d->FigureType = Is(v, "MFP") ? 1 : 0;
  });
}

void ReadCountry(VdfFile* file, Desc* d) {
  if (!d) return;
  VdfSection s;
  if (!OpenVdfSection(file, "Country", &s)) return;
  DWORD first = 0;
  // The way to the value has two steps: the section's dwIndex leads to the offset of its first
  // record, and the first number of that record is the country.
  ReadVdfUint32(file, s.body.dwIndex, &first);
  int32_t v[2] = {0, 0};
  ReadVdfRecord(file, first, sizeof(v), v);
  d->Country = v[0];
}

void ReadColourRanges(VdfFile* file, Desc* d) {
  if (!d) return;
  int32_t r[3];
  // The comma makes both assignments one statement under the if, so maximum and minimum are taken
  // together or not at all. The three ranges are independent of one another.
  if (ReadRange(file, "Dnst_Density", r)) d->DensityMax = r[0], d->DensityMin = r[1];
  if (ReadRange(file, "ColAdj_Brightness", r)) d->BrightnessMax = r[0], d->BrightnessMin = r[1];
  if (ReadRange(file, "ColAdj_Contrast", r)) d->ContrastMax = r[0], d->ContrastMin = r[1];
}

void ReadZoomRange(VdfFile* file, Desc* d) {
  if (!d) return;
  int32_t r[3];
  if (ReadRange(file, "Zoom", r)) d->ZoomMax = r[0], d->ZoomMin = r[1];
  // Runs even when the section is missing: the zeros of a new record then become 25 to 400. Each
  // limit is checked by itself, so a stored maximum of 200 with a minimum of 0 gives 25 to 200.
  if (d->ZoomMax <= 0) d->ZoomMax = 400;
  if (d->ZoomMin <= 0) d->ZoomMin = 25;
}

int ListFeatureSwitches(const DeviceDescription* d, FeatureSwitchValue* out, int max) {
  if (!d || !out) return 0;
  int n = 0;
  auto add = [&](const char* key, int32_t value) {
    // The first value reported under a key stands. The second "UserAuthentication" row is dropped
    // here, so the list shows UserAuthentication and not UserAuthenticationCopy.
    for (int i = 0; i < n; ++i)
      if (VdfNameEquals(out[i].key, key)) return;
    // When out is full the remaining switches are dropped without notice; the result is the number
    // written, at most max, not the number there are.
    if (n < max) out[n++] = FeatureSwitchValue{key, value};
  };
  for (const Switch& s : kMainSwitches) add(s.key, d->*(s.field));
  // The My Tab switches have no table rows, so they are named again here. One added to the walk of
  // the section has to be added to this list too, or it will not be reported.
  const struct {
    const char* key;
    uint8_t value;
  } myTab[] = {{"MyTab_Open", d->MyTab_Open},
               {"MyTab_Open_User", d->MyTab_Open_User},
               {"MyTab_Open_Client", d->MyTab_Open_Client},
               {"MyTab_Edit", d->MyTab_Edit},
               {"MyTab_Edit_User", d->MyTab_Edit_User},
               {"MyTab_Edit_Client", d->MyTab_Edit_Client}};
  for (const auto& m : myTab) add(m.key, m.value);
  add("MyTab_Management", d->MyTab_Management);
  // Reported last, after the main and My Tab groups, although the section's entries may come in
  // any order.
  for (const Switch& s : kFurtherSwitches) add(s.key, d->*(s.field));
  return n;
}

DeviceDescription* BuildDeviceDescription(VdfFile* file) {
  // The record must start zeroed: the readers leave fields alone when a section is missing, and
  // FreeDeviceDescription relies on a null MachineInfoList to mean that there is nothing to free.
  // It comes from the C heap because std::free releases it later.
  auto* d = static_cast<DeviceDescription*>(std::calloc(1, sizeof(DeviceDescription)));
  if (!d) return nullptr;
  ReadDeviceDescription(file, d);
  return d;
}

// Serves two callers that both pass a zeroed record: BuildDeviceDescription for a library's own
// description and BuildShared for the one the process shares. Rows requested through
// DescriptionCalloc come from the heap for the first and from the arena for the second, so the
// readers need not know which build is running.
void ReadDeviceDescription(VdfFile* file, DeviceDescription* d) {
  if (!d) return;
  // 1. Feature switches: the main, further and My Tab groups, in one walk.
  ReadFeatureSettingGroups(file, d, kMainGroup | kFurtherGroup | kMyTabGroup);
  // 2. Ranges and the numbering density list.
  ReadCopiesRange(file, d);
  ReadUserPaperRanges(file, d);
  ReadLongLargePaperPairs(file, d);
  ReadNmeStartNumberRange(file, d);
  ReadNmeDensityList(file, d);
  // 3. Device and machine information.
  ReadDevInfo(file, d);
  ReadMachineInfo(file, d);
  ReadPaperSizeFigure(file, d);
  // 4. Paper, media, trays and resolution; then the country and the finishing lists.
  ReadPaperSizeList(file, d);
  ReadOutPaperSizeList(file, d);
  ReadMediaTypeList(file, d);
  ReadInTrayList(file, d);
  ReadAllInTray(file, d);
  ReadMediaTypeTrayList(file, d);
  // These sections share one reader, which is told by name which of them to read.
  for (const char* s : {"OutputTray", "MediaWeight", "MediaColor"}) ReadNamedOptionList(file, d, s);
  ReadResolutionList(file, d);
  ReadCountry(file, d);
  for (const char* s :
       {"Combination", "Folding", "HolePunch", "OutputOrder", "PerPageListPrintType", "MediaPrePunched", "Staple",
        "PerPageListStaple", "OutputMethod", "JobRetention", "OvlForm_Location", "Prof_Location"})
    ReadNamedOptionList(file, d, s);
  // 5. The seven tray lists, then the remaining lists.
  const char* trays[] = {"FCoverTray",   "BCoverTray",  "SeparatePageTray",   "OHPIntTray",
                         "PIFrontCover", "PIBackCover", "PerPageListPaperSrc"};
  // Each tray list gets a bit of its own from its place in the array: FCoverTray 1, BCoverTray 2,
  // up to PerPageListPaperSrc 64. Reordering the names would change the bits passed on.
  for (int i = 0; i < 7; ++i) ReadTrayList(file, d, trays[i], 1 << i);
  ReadTabPaperSizeList(file, d);
  ReadCollateList(file, d);
  ReadNamedOptionList(file, d, "OHP_Interleave");
  ReadNamedOptionList(file, d, "PaperArrangement");
  ReadSmoothingOpList(file, d);
  ReadThinningOpList(file, d);
  // 6. Colour ranges, binding edges, zoom, duplex and colour choice.
  ReadColourRanges(file, d);
  ReadBindingEdgeList(file, d);
  ReadZoomRange(file, d);
  ReadDoubleSidesList(file, d);
  ReadSelectColorList(file, d);
}

DeviceDescription* LoadDeviceDescription(LPCWSTR path) {
  VdfFile* file = path ? OpenVdfFile(path) : nullptr;
  // The file is closed before the description is handed out, so the readers must copy what they
  // keep and leave no pointer into the file. A null result means that the record could not be
  // allocated.
  DeviceDescription* d = BuildDeviceDescription(file);
  CloseVdfFile(file);
  return d;
}

void FreeDeviceDescription(DeviceDescription* d) {
  // The view test has to come first. The lists of a view may lie in the shared arena, where
  // freeing them one by one would damage the heap, and after true the record itself is already
  // gone and must not be touched.
  if (!d || ReleaseSharedDescriptionView(d)) return;
  FreeOptionLists(d);
  if (d->MachineInfoList) {
    // The value blocks go before the rows, because the rows hold the pointers to them. The count
    // takes in the closing row and rows without values, whose null pointers std::free ignores.
    for (int32_t i = 0; i < d->MachineInfoCount; ++i) std::free(d->MachineInfoList[i].pValues);
    std::free(d->MachineInfoList);
  }
  std::free(d);
}
