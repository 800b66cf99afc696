// The driver's private part of the DEVMODE: one packed, fixed-layout record of 7520 bytes that holds
// every document setting. It travels behind the public DEVMODEW, is stored as printer data and is written
// field by field into settings documents, so its layout is exact: every offset is checked against the
// layout table (oemdev_layout.inc) when this library is compiled.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "wmk_info.h"

#pragma pack(push, 1)

struct Size16 {
  int16_t cx;
  int16_t cy;
};

struct Size32 {
  int32_t cx;
  int32_t cy;
};

struct Rect16 {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// Media of one input tray (the automatic tray or one of the device's trays).
struct PaperTrayInfo {
  char szKey[32];  // tray keyword
  int32_t nValue;  // tray id
  int16_t nPaperType2;
  int16_t nPaperWeight;
  int16_t nPaperColor;
  uint8_t nPaperPrePunched;
};

struct CoverPrinterInfo {
  uint8_t bSeparator;
  uint8_t nSeparatorMode;
  int16_t nSeparatorTray;
  uint8_t nSeparatorPageSource;
};

struct DateTimePageNoInfo {
  uint8_t bDateTime;
  int16_t nDT_PagetoPrint;
  int16_t nDT_Color;
  int16_t nDT_Position;
  uint8_t bPageNo;
  int32_t nPN_StartPage;
  int32_t nPN_StartNum;
  int32_t nPN_ChapterNum;
  uint8_t bPN_PageNumFormat;
  uint8_t bPN_PrintCoverCK;
  int16_t nPN_PrintCover;
  int16_t nPN_PrintNumColor;
  int16_t nPN_PrintNumPos;
};

struct DateTimeFormatInfo {
  uint16_t wDateFormat;
  int32_t bTimeFormat;
  uint16_t wTimeFormat;
};

// One face of a device overlay.
struct DeviceOverlayFace {
  uint8_t nDevOvlNo;
  uint8_t nDevOvlColor;
  uint8_t nDevOvlDensity;
  uint8_t nDevOvlPlacement;
};

struct DeviceOverlayInfo {
  uint8_t bDevOvlSurfacePrint;
  DeviceOverlayFace DevOvlSurface;
  uint8_t bDevOvlBackPrint;
  DeviceOverlayFace DevOvlBack;
  uint8_t bDevOvlSameSurface;
  uint8_t nDevOvlPages;
};

struct ColorAdjustMatch {
  uint8_t nType;
  int8_t nBrightness;
  int8_t nContrast;
  int8_t nSaturation;
};

struct ColorAdjustBalance {
  int8_t nCyan;
  int8_t nMagenta;
  int8_t nYellow;
  int8_t nBlack;
};

struct ColorAdjustOthers {
  int8_t nPureBlack;
  int8_t nScreen;
  int8_t nSmoothing;
};

struct ColorAdjustGroup {
  ColorAdjustMatch Match;
  ColorAdjustBalance Balance;
  ColorAdjustOthers Others;
};

struct ColorAdjustEtc {
  int8_t nMatchBalance;
  int8_t nScreenSmooth;
};

// Colour adjustment of the device's own colour processing: one set for the whole page and one per object.
struct ColorAdjustMfpInfo {
  uint8_t nMatchSettings;
  uint8_t nMatchType;
  ColorAdjustMatch MatchAll;
  ColorAdjustBalance BalanceAll;
  ColorAdjustOthers OthersAll;
  ColorAdjustGroup EachText;
  ColorAdjustGroup EachPhoto;
  ColorAdjustEtc EachEtc;
  ColorAdjustGroup EachEtcType2;
};

struct ColorIcmInfo {
  uint8_t nMethod;
  uint8_t nIntent;
};

// Colour handling of one object kind (text, image, graphics).
struct ObjectColorInfo {
  uint8_t nColorChg;
  uint8_t nScreen;
  uint8_t nMkBlack;
  uint8_t nDestProfile;
};

struct ColorProfileEntry {
  WCHAR szProfileName[41];
  WCHAR szDownloadName[41];
  int32_t dwSrcType;  // profile location id
  uint32_t dwReserved;
};

struct OEMDEV {
  uint32_t dwSize;
  char dwSignature[4];
  uint32_t dwVersion;
  uint32_t dwPrivateSize;
  char szModel[16];
  char szPdl[12];
  int32_t bImported;
  int32_t bPassthruOff;
  uint8_t reserved52[4];
  // Eight bytes that other builds of the record treat as a printer handle. A record can come from any
  // application (a stored DEVMODE, a settings file, another process), so these bytes are carried
  // unchanged and never used as a handle: code that needs a printer takes it from its caller.
  uint64_t hPrinterSlot;
  uint8_t nOrientation;
  uint8_t reserved65[1];
  int16_t nPaperSize;
  Size16 sizPaper;
  Rect16 rcMargin;
  uint8_t byUnitInUserDefPaper;
  Size16 sizInUserDefPaperMM;
  uint8_t reserved85[3];
  Size32 sizInUserDefPaperIN;
  int16_t nOutPaperSize;
  Size16 sizOutPaper;
  uint8_t byUnitOutUserDefPaper;
  Size16 sizOutUserDefPaperMM;
  uint8_t reserved107[1];
  Size32 sizOutUserDefPaperIN;
  uint8_t bScaleAuto;
  uint8_t reserved117[1];
  int16_t nScale;
  int16_t nDefaultSource;
  int16_t nMediaType;
  uint8_t reserved124[1];
  PaperTrayInfo PTInfoAuto;
  PaperTrayInfo PTInfoEach[10];
  uint16_t nCopies;
  uint8_t bCollate;
  uint8_t bJobOffset;
  uint8_t nPrintPosition;
  uint8_t nOutputMethod;
  uint8_t nJobNameMode;
  uint8_t reserved605[1];
  WCHAR szJobName[65];
  uint8_t bHidePassword;
  char szSecurePass[73];
  int16_t nSecurePassLen;
  uint8_t bPaperOption1;
  uint8_t bPaperOption2;
  uint8_t bUserAuth;
  uint8_t nBoxHoldType;
  char szVQUserName[193];
  char szVQUserKey[73];
  uint8_t bAccountTrack;
  char szVQSectionName[9];
  char szVQSectionKey[17];
  uint8_t reserved1109[1];
  int16_t nServerSetting;
  WCHAR szTreeDomainName[81];
  WCHAR szExpenseCode[9];
  char szExpenseCodePass[73];
  uint8_t reserved1365[1];
  int16_t nExpenseCodePassLen;
  uint8_t reserved1368[2];
  uint8_t bNup;
  uint8_t nNup;
  uint8_t nPageLayout;
  uint8_t bNupBorder_ui;
  uint8_t bPageBorder;
  uint8_t nPosterMarginLine;
  uint8_t bRotate180;
  uint8_t bStopBlankPaper;
  uint8_t bChapterMode;
  uint8_t reserved1379[1];
  WCHAR szChapterPage[512];
  uint8_t nDuplex;
  uint8_t bMusenToji;
  uint8_t nBookletOrder;
  uint8_t bBookletBorder;
  uint8_t bPrintOrder;
  uint8_t byNupPages;
  uint8_t byNupOrder;
  uint8_t bNupBorder;
  uint8_t byPosterPages;
  uint8_t bPosterBorder;
  uint8_t byBookletOrder;
  uint8_t reserved2415[1];
  uint16_t wBookletSheets;
  uint16_t wBookletMargin;
  uint8_t bBinding;
  uint8_t nBinding;
  uint8_t bBindingSame;
  uint8_t byBindingUnit;
  int16_t nBindingUp;
  int16_t nBindingDown;
  int16_t nBindingUp_Inch;
  int16_t nBindingDown_Inch;
  uint8_t nBindingMode;
  uint8_t bImgShift;
  uint8_t byImageShiftUnit;
  uint8_t reserved2435[1];
  int16_t nFrontImgShiftX;
  int16_t nFrontImgShiftY;
  int16_t nBackImgShiftX;
  int16_t nBackImgShiftY;
  int16_t nFrontImgShiftX_Inch;
  int16_t nFrontImgShiftY_Inch;
  int16_t nBackImgShiftX_Inch;
  int16_t nBackImgShiftY_Inch;
  int16_t nFrontImgShiftGap;
  int16_t nFrontImgShiftOutOfs;
  int16_t nBackImgShiftGap;
  int16_t nBackImgShiftOutOfs;
  uint8_t bStaple;
  uint8_t nStapleMode;
  uint8_t bPunch;
  uint8_t nPunchNum;
  int16_t nOutBin;
  uint8_t nOutputMode;
  uint8_t bCenterStapleFold;
  uint8_t bCenterErase;
  uint8_t bFolding;
  uint8_t nFoldingMode;
  uint8_t bTrim;
  uint8_t bLayout;
  uint8_t nLayoutMode;
  uint8_t bPageLoop;
  uint8_t reserved2475[1];
  int16_t nPageLoopNum;
  uint8_t bPileMode;
  uint8_t bTandem;
  uint8_t bPerfectBinding;
  uint8_t bTABImageShift;
  uint8_t bPaperArrangement;
  uint8_t nCoverMode;
  uint8_t nCoverTray;
  uint8_t bCoverDuplex;
  uint8_t bCoverTrim;
  uint8_t reserved2487[1];
  int16_t nSpinWidth_mm;
  int16_t nTABWidth_mm;
  uint8_t bFrontCover;
  uint8_t nFrontCoverMode;
  int16_t nFrontCoverTray;
  uint8_t bBackCover;
  uint8_t nBackCoverMode;
  int16_t nBackCoverTray;
  uint8_t bOHP;
  uint8_t nOHPMode;
  int16_t nOHPTray;
  CoverPrinterInfo CoverPrinter;
  uint8_t bWmk;
  uint16_t wWmkListPos;
  ::WmkInfo WmkInfo;
  uint8_t bHeadFooter;
  uint8_t bNumbering;
  uint8_t nNumberingType;
  uint8_t nNumberingDensity;
  uint8_t nNumberingColor;
  uint8_t nNumberingMode;
  uint8_t reserved2967[1];
  int16_t nNumberingStartNum;
  uint8_t bDateStamp;
  uint8_t nDateStampType;
  uint8_t nDateStampMode;
  uint8_t bPageStamp;
  uint8_t nPageStampMode;
  uint8_t reserved2975[1];
  int16_t nPageStampStartPage;
  int16_t nPageStampStartNum;
  int16_t nHFE_DevSetting;
  uint8_t bHFE_PrintHeader;
  uint8_t bHFE_PrintFooter;
  int32_t dwHFE_StartNumber;
  uint8_t bHFE_Digit;
  uint8_t nHFE_PagetoPrint;
  int16_t nHFE_TextColor;
  uint8_t nHFE_HeaderPos;
  uint8_t nHFE_FooterPos;
  uint8_t bCopyProtect;
  uint8_t nCSE_CopyProtectOp;
  char szPassCopyPass[73];
  uint8_t reserved3069[1];
  int16_t nPassCopyPassLen;
  uint8_t bStamp;
  uint8_t nStampType;
  uint8_t nFixedStamp;
  uint8_t nRecordStamp;
  uint8_t bTimeDate;
  uint8_t nDateFormat;
  uint8_t nTimeFormat;
  uint8_t nPattern;
  uint8_t nPatternSize;
  uint8_t reserved3081[1];
  int16_t nAngle;
  uint8_t bSerialNo;
  uint8_t bDistributionNumber;
  uint8_t bJobNumber;
  uint8_t bCompositeMethod;
  uint8_t nCPE_CP_Placement;
  uint8_t nCPE_SS_Placement;
  uint8_t nBackPattern;
  uint8_t reserved3091[1];
  int16_t nCPE_CP_Color;
  int16_t nCPE_CP_Density;
  int16_t nCPE_CP_Contrast;
  int16_t nCPE_SS_Color;
  int16_t nCPE_SS_Density;
  DateTimePageNoInfo DateTimePageNo;
  DateTimeFormatInfo CP_DateTime;
  DateTimeFormatInfo DPE_DateTime;
  uint8_t reserved3146[2];
  int32_t dwStartNumber;
  int32_t bDigit;
  WCHAR szCPText[32];
  WCHAR szCPFontName[32];
  uint8_t bOverlay;
  uint8_t reserved3285[1];
  int16_t nFormListPos;
  uint8_t bCreateForm;
  uint8_t reserved3289[1];
  WCHAR szOvlFname_PS[41];
  int32_t dwOvlSrcType;
  uint8_t nOverlay;
  uint8_t nFormLaying;
  uint8_t nOverlay_Switch_op;
  DeviceOverlayInfo DevOvlInfo;
  uint8_t reserved3391[1];
  int16_t nFormListPos2p;
  uint8_t bEnable2p;
  uint8_t nColorMode;
  uint8_t nColorMatch;
  uint8_t reserved3397[4];
  ColorAdjustMfpInfo ColorAdjustMFP;
  int8_t nMonoDensity;
  int8_t nMonoBrightness;
  int8_t nMonoContrast;
  uint8_t nSelectTwoColors;
  ColorIcmInfo ColorICM;
  uint8_t byResolution;
  int16_t nResoH;
  int16_t nResoV;
  int16_t nResoHV;
  int16_t nBitsPixel;
  uint8_t nColorPattern;
  uint8_t nCompressMode;
  uint8_t bGlossyMode;
  uint8_t bTonerSave;
  uint8_t bPoint4Char;
  uint8_t bDiminBarcode;
  uint8_t bColorSeparation;
  uint8_t bSmoothing;
  uint8_t nSmoothing;
  uint8_t bDraftPrint;
  uint8_t bThinning;
  uint8_t nThinning;
  uint8_t bPrintBlack;
  uint8_t nPrintBlack;
  uint8_t bEdgeType;
  uint8_t nEdgeType;
  uint8_t bAutoTrapping;
  uint8_t bBlackOverPrint;
  uint8_t nBlackOverPrint;
  ObjectColorInfo ColorImage;
  ObjectColorInfo ColorChar;
  ObjectColorInfo ColorGraphics;
  uint8_t nColorGraphics;
  int16_t nSimProfileMode;
  ColorProfileEntry SimProfile;
  int16_t nDestProfileMode;
  ColorProfileEntry DestProfile;
  int32_t dwProfSrcType;
  int16_t nCommonRGBColor;
  int16_t nImageRGBColor;
  int16_t nCharRGBColor;
  int16_t nGraphicsRGBColor;
  ColorProfileEntry CharRGBSc;
  ColorProfileEntry ImageRGBSc;
  ColorProfileEntry GraphRGBSc;
  int16_t nCharDestColor;
  int16_t nImageDestColor;
  int16_t nGraphDestColor;
  ColorProfileEntry CharDestSc;
  ColorProfileEntry ImageDestSc;
  ColorProfileEntry GraphDestSc;
  uint8_t bImageEdgeEnhance;
  uint8_t bCharEdgeEnhance;
  uint8_t bGraphEdgeEnhance;
  uint8_t bMatchPaperColor;
  int16_t nSimCMYKGray;
  uint8_t nJpegCompressRatio;
  uint8_t nJpegSamplingRate;
  uint8_t nTTFont;
  uint8_t nFontDownLoad;
  char SubTTFontName[27][32];
  uint8_t bySubPrnFontIndex[27];
  char SubPrnFontName[27][32];
  uint8_t reserved6659[1];
  uint16_t SubFontEntryNum;
  uint8_t reserved6662[2];
  int32_t SubTTFontNameNumber[27];
  int32_t bPPTRmvWhiteBkg;
  uint8_t bRectOutMode;
  uint8_t b2ColorGradation;
  uint8_t bChkBlankRatio;
  uint8_t nChkBlankRatio;
  uint8_t bUserAuthentication;
  uint8_t bAccountTracking;
  uint8_t bEmailNotify;
  uint8_t reserved6783[1];
  WCHAR szEmailAddress[129];
  uint8_t nUserType;
  uint8_t reserved7043[1];
  WCHAR szUserName[81];
  char szUserPass[81];
  uint8_t reserved7287[1];
  int16_t nUserPassLen;
  WCHAR szDepartmentName[13];
  char szDepartmentPass[73];
  uint8_t reserved7389[1];
  int16_t nDepartmentPassLen;
  char szAccountNumber[5];  // four digits and the terminator; no settings key
  uint8_t nLowDensity;
  Size16 sizServerPaper;
  uint8_t bLandscape270;
  uint8_t reserved7403[1];
  uint8_t nEasySetState;
  uint8_t reserved7405[1];
  WCHAR szEasySetName[32];
  WCHAR szCallerFile[16];
  uint8_t reserved7502[10];
  uint32_t dwChecksum;  // CalcOEMDEVChecksum over bytes 0..7511
  uint8_t reserved7516[4];
};

#pragma pack(pop)

inline constexpr uint32_t kOemdevSize = 7520;
// Bytes covered by the checksum: everything before dwChecksum.
inline constexpr uint32_t kOemdevChecksumBytes = 7512;
static_assert(sizeof(OEMDEV) == kOemdevSize);
static_assert(sizeof(PaperTrayInfo) == 43);
static_assert(sizeof(ColorProfileEntry) == 172);
static_assert(sizeof(ColorAdjustMfpInfo) == 48);
static_assert(sizeof(DateTimePageNoInfo) == 28);

// Header values of every valid record.
inline constexpr uint32_t kOemdevVersion = 1;
inline constexpr char kOemdevSignature[4] = {'S', 'P', 'L', 'X'};

// Wrapping 32-bit sum of the first 1878 little-endian dwords (bytes 0..7511); 0 for a null record.
uint32_t CalcOEMDEVChecksum(const OEMDEV* dev);

// True when the printer's driver name ends in "Mono" (case-sensitive). With a null handle the printer
// is opened by name and closed again; any failure gives false.
BOOL IsMonoDriver(HANDLE hPrinter, LPCWSTR printerName);

// Lays the grayscale settings of a monochrome driver over a record; returns 1.
int ApplyMonoDefaults(OEMDEV* dev);
