// The device description: the parsed picture of the printer model read from TRAXQELD.VDF.
//
// Feature switches (which features exist and in which form), numeric ranges, device and machine
// information, the cipher of job passwords, and the option list of every feature. Each library takes
// its description once at load (AcquireDeviceDescription: the option lists and machine rows are built
// once per process and shared, the record itself is the library's own) and frees it at unload;
// afterwards the record is read-only except for the run-time fields noted below.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "option_rows.h"
#include "vdf_file.h"

struct MachineInfoValue {
  char szName[32];
  char szValue[128];
};

struct MachineInfoRow {
  char szName[32];      // the machine's keyword (as selected by the device option OpMachine)
  int32_t nValueCount;  // values + 1 (the last one is empty)
  MachineInfoValue* pValues;
};

struct DeviceDescription {
  // ---- FeatureSetting: main switches ----
  int32_t SeparatePagePrint;
  int32_t SeparatePagePrintDriver;
  int32_t Separator_HostName;
  int32_t Separator_AccessNum;
  int32_t OHP_Interleave;
  int32_t OHP_Interleave_op;
  int32_t Dlg_ColorAdjust;
  int32_t Dlg_ColorAdjustType;
  int32_t ColorSeparation;
  int32_t TonerSave;
  int32_t Point4Character;
  int32_t DiminBarcode;
  int32_t ImageCompression;
  int32_t QualityOption;
  int32_t Dnst_TonerSave;
  int32_t Dnst_DraftPrint;
  int32_t Smoothing;
  int32_t Smoothing_op;
  int32_t Thinning;
  int32_t Thinning_op;
  int32_t EdgeType;
  int32_t EdgeType_op;
  int32_t PatternQuality;
  int32_t ColorProfileSource;
  int32_t ColorAdjustIccProf;
  int32_t Dlg_ColorSetting;
  int32_t ColorSetting_DLMgr;
  int32_t ColorSetting_MngProf;
  int32_t ColAdj_DLMgr;
  int32_t ColAdj_MngProf;
  int32_t ColorProfile_MgrType;
  int32_t ColorProfile_FileName;
  int32_t PaperOption1;
  int32_t PaperOption2;
  int32_t Poster;
  int32_t PerPageSetting;
  int32_t PICover;
  int32_t PICover_InsertPage;
  int32_t MediaTypeDetail;
  int32_t MediaWeight;
  int32_t MediaColor;
  int32_t MediaPrePunched;
  int32_t JobOffset;
  int32_t BoxSave;
  int32_t Engine2in1;
  int32_t Chapter;
  int32_t ChapterMaxCnt;
  int32_t BookletPrint;
  int32_t BindingEdge;
  int32_t BindingShift;
  int32_t ImageShift;
  int32_t ImageShift_SwitchSetup;
  int32_t Staple;
  int32_t HolePunch;
  int32_t CenterStaple;
  int32_t CenterErase;
  int32_t Folding;
  int32_t AdhesiveBind;
  int32_t Trim;
  int32_t DivideOutput;
  int32_t OutputTray;
  int32_t OutputOrder;
  int32_t PileMode;
  int32_t Tandem;
  int32_t PerfectBinding;
  int32_t TABImageShift;
  int32_t PaperArrangement;
  int32_t BookletCentering;
  int32_t PPS_PaperSrc;
  int32_t PPS_MediaType;
  int32_t PPS_Staple;
  int32_t PPS_FinishStapling;
  int32_t PPS_HolePunch;
  int32_t PPS_TabPaper;
  int32_t PPS_TabPosition;
  int32_t PPS_TabPaperSetting;
  int32_t Dlg_MediaType_DevStatus;
  int32_t PPS_InsertPage;
  int32_t PPS_PunchSetting;
  int32_t PPS_StapleSetting;
  int32_t Overlay_DlgType;
  int32_t SoftOverlay_DlgType;
  int32_t PrinterOverlay_DLMgr;
  int32_t HeaderFooter;
  int32_t NumberDlg_Type;
  int32_t NumberDlg_Color;
  int32_t CopyProtect;
  int32_t CopyProtectDriverType;
  int32_t Overlay;
  int32_t PrinterOverlay_MgrType;
  int32_t PrinterOverlay_FileName;
  int32_t DateTimePage;
  int32_t HeaderFooterNumberHF;
  int32_t HeaderFooterNumberNum;
  int32_t CopyProtect_DlgType;
  int32_t DateTimePage_DlgType;
  int32_t HeaderFooter_DlgType;
  int32_t PageNumberType;
  int32_t HeaderPosition;
  int32_t FooterPosition;
  int32_t PrintBlackAvailable;
  int32_t AutoTrapping;
  int32_t BlackOverPrint;
  int32_t BlackOverPrint_op;
  int32_t TwoColorAvailable;  // set by the SelectColor list reader
  int32_t GlossyMode;
  int32_t EMFSpool;
  int32_t UserAuthentication;
  int32_t AccountTrack;
  int32_t PaperSourceTraySetting;
  int32_t PrintPosition;
  int32_t TavloWebConnect;
  int32_t TavloDataAdmin;
  int32_t TavloPrnComplete;
  int32_t FirstSheetAll;
  int32_t HardSecurityModeAvailable;
  int32_t UserData;
  int32_t ExcelJobCtrl;
  int32_t RectOutMode;
  int32_t ChkBlankRatio;
  int32_t EncryptionKey;
  int32_t FixSecurePrintMode;
  int32_t MediaTypeInfo;
  int32_t Paper_L_LargerThan_W;
  int32_t VerifyAuthentic;
  int32_t UserAuthentication_M;
  int32_t ColAdj_Smoothing;
  int32_t CustomPaperType;
  int32_t ConfirmFaxNumber;
  int32_t SaveBlankPaper;
  int32_t AuthStoreReadMode;
  int32_t ImageShiftPrint;
  int32_t FCoverPrint;
  int32_t BCoverPrint;
  int32_t OHPPrint;
  int32_t AuthenticationServerSetting;
  int32_t AuthenticationVerify;
  int32_t PublicUserAuthentication;
  int32_t UserAuthenticationCopy;
  int32_t AccountTrackSetting;
  int32_t MultiDepartmentMng;
  int32_t EmailNotify;
  int32_t TreeDomainName;
  int32_t ExpenseCode;
  int32_t ExpenseCodePassword;
  int32_t Watermark_DrawType;
  int32_t Dlg_MediaType;
  int32_t InterimAuthenticSetting;
  int32_t VQPJLVer;
  int32_t PPS_LVEditLines;
  int32_t UseDeviceLinkProfile;

  // ---- My Tab block ----
  uint8_t MyTabAccessLevel;  // 0 administrator, 1 user, 2 connection; written per document sheet
  uint8_t MyTab_Open;        // "on" 1, "only" 2, other 0
  uint8_t MyTab_Open_User;
  uint8_t MyTab_Open_Client;
  uint8_t MyTab_Edit;
  uint8_t MyTab_Edit_User;
  uint8_t MyTab_Edit_Client;
  int32_t MyTab_Management;
  uint8_t MyTabFileOpen;  // the file's own open switches, kept for the My Tab management
  uint8_t MyTabFileOpenClient;
  uint8_t MyTabFileOpenUser;

  // ---- FeatureSetting: further switches ----
  int32_t JobRetention;
  int32_t Collate;
  int32_t SelectColorUI;
  int32_t Dlg_EasySet;
  int32_t UseLongLengthPaper;
  int32_t UseLargeCustomPaper;
  int32_t NVXDriverUserPassword;

  // ---- Numeric ranges (low 16 bits of the file's int32; paper sizes in 0.1 mm) ----
  int16_t CopiesMax;
  int16_t CopiesMin;
  int16_t UserPaperWidthMin;
  int16_t UserPaperWidthMax;
  int16_t UserPaperLengthMin;
  int16_t UserPaperLengthMax;
  int16_t LongPaperWidthMin;
  int16_t LongPaperWidthMax;
  int16_t LongPaperLengthMin;
  int16_t LongPaperLengthMax;
  int16_t LargePaperWidthMin;
  int16_t LargePaperWidthMax;
  int16_t LargePaperLengthMin;
  int16_t LargePaperLengthMax;
  int16_t NmeStartNumberMax;
  int16_t NmeStartNumberMin;

  // ---- DevInfo ----
  int32_t PrintRatePPM;
  int32_t PrintRate;
  uint8_t PrintRateUnit;   // "CPS" 2, "LPM" 3, "IPM" 4, other 1 (0 when absent)
  int32_t PrintableWidth;  // replaced at run time by the selected machine's value
  int32_t DevStaple;
  int32_t ColorDevice;
  int16_t PdlVersionMajor;
  int16_t PdlVersionMinor;
  uint8_t MachineEncryption;  // "AES" 1, other 2 (0 when absent)

  // ---- MachineInfo ----
  int32_t MachineInfoCount;  // rows including the empty end row
  MachineInfoRow* MachineInfoList;

  uint8_t dmColor;     // DevInfo dmColor: "DMCOLOR_COLOR" 1, other 2, 0 when absent
  int32_t FigureType;  // PaperSizeFigure FigureType: "MFP" 1, else 0

  // ---- Paper list and the limits of its UserPaper row ----
  PaperSizeItem* PaperSizeList;
  int32_t UserPaperRowMinWidth;
  int32_t UserPaperRowMaxWidth;
  int32_t UserPaperRowMinLength;
  int32_t UserPaperRowMaxLength;
  int32_t UserPaperRowMargins[4];
  PaperAreaEntry UserPaperRowAreaTable[6];
  int32_t UserPaperRowAreaValues[4];

  OutPaperSizeItem* OutPaperSizeList;
  OptionItemB* MediaTypeList;
  OptionItemC* InTrayList;
  OptionItemD* OutputTrayList;
  OptionItemF* MediaWeightList;
  OptionItemB* MediaColorList;
  ResolutionItem* ResolutionList;

  int32_t Country;              // first int32 of section Country's record, 0 when absent
  int32_t ExcelJobCtrlDefault;  // set by the default builder

  OptionItemB* CombinationList;
  OptionItemD* FoldingList;
  OptionItemE* HolePunchList;
  OptionItemB* OutputOrderList;
  OptionItemB* PerPageListPrintTypeList;
  OptionItemB* MediaPrePunchedList;
  OptionItemE* StapleList;
  OptionItemB* PerPageListStapleList;
  OptionItemD* OutputMethodList;
  OptionItem* JobRetentionList;
  OptionItemD* OvlFormLocationList;
  OptionItemD* ProfLocationList;
  OptionItem* FCoverTrayList;
  OptionItem* BCoverTrayList;
  OptionItem* SeparatePageTrayList;
  OptionItem* OHPIntTrayList;
  OptionItem* PIFrontCoverList;
  OptionItem* PIBackCoverList;
  OptionItem* PerPageListPaperSrcList;
  TabPaperItem* TabPaperSizeList;
  CollateItem* CollateList;
  OptionItemD* OHPInterleaveList;
  OptionItemD* PaperArrangementList;
  MediaTypeTrayItem* MediaTypeTrayList;
  OptionItem* NmeDensityList;
  OptionItem* SmoothingOpList;
  OptionItem* ThinningOpList;
  OptionItem* BindingEdgeList;

  int32_t DensityMax;
  int32_t DensityMin;
  int32_t BrightnessMax;
  int32_t BrightnessMin;
  int32_t ContrastMax;
  int32_t ContrastMin;
  int32_t ZoomMax;  // 400 when the file gives 0 or less
  int32_t ZoomMin;  // 25 when the file gives 0 or less

  OptionItem* DoubleSidesList;

  // ---- Page-number limits (built in) ----
  int32_t PageNumStartPageMax;
  int32_t PageNumStartPageMin;
  int32_t PageNumStartNumberMax;
  int32_t PageNumStartNumberMin;
  int32_t ChapterNumberMax;
  int32_t ChapterNumberMin;

  OptionItem* SelectColorList;

  int32_t FontCheckState1;  // written by the pages at run time
  int32_t FontCheckState2;
};

// Builds a new description from the open file; a null file gives the built-in defaults alone (as
// from an empty file). Null only when the record cannot be allocated.
DeviceDescription* BuildDeviceDescription(VdfFile* file);
// Opens the description file at path, builds the description and closes the file. A file that
// cannot be opened gives the built-in defaults (as an empty file would), so that callers always get
// a description; null only when the record cannot be allocated.
DeviceDescription* LoadDeviceDescription(LPCWSTR path);
// Runs every reader below over the zeroed record, in order (the record's lists come from std::calloc, or
// from the arena of a shared build).
void ReadDeviceDescription(VdfFile* file, DeviceDescription* desc);
// The description of the open file as BuildDeviceDescription gives it to this library, built once per
// process: every library that reads the same file (same device, file number, size and times) takes a record
// of its own whose machine rows and option lists are those of one description shared read-only; the
// user-interface library, which changes its option lists (names, marks, positions, binding values), gets
// its own copy of them. Each library's input-tray table takes the ids and texts the build gave. A null or
// unidentifiable file gives a description of the library's own, as BuildDeviceDescription does. Free it
// with FreeDeviceDescription (the last library to free the shared one frees it).
DeviceDescription* AcquireDeviceDescription(VdfFile* file);
// Frees every list (and each MachineInfo row's values), then the record; for a description from
// AcquireDeviceDescription, the library's own record and copies, releasing the shared part.
void FreeDeviceDescription(DeviceDescription* desc);

// ---- The readers, in the order BuildDeviceDescription runs them; each does nothing for a null
// description ----
void ReadFeatureSettingMain(VdfFile* file, DeviceDescription* desc);
void ReadFeatureSettingFurther(VdfFile* file, DeviceDescription* desc);
void ReadFeatureSettingMyTab(VdfFile* file, DeviceDescription* desc);
void ReadCopiesRange(VdfFile* file, DeviceDescription* desc);
void ReadUserPaperRanges(VdfFile* file, DeviceDescription* desc);
void ReadLongLargePaperPairs(VdfFile* file, DeviceDescription* desc);
void ReadNmeStartNumberRange(VdfFile* file, DeviceDescription* desc);
void ReadDevInfo(VdfFile* file, DeviceDescription* desc);
void ReadMachineInfo(VdfFile* file, DeviceDescription* desc);
void ReadPaperSizeFigure(VdfFile* file, DeviceDescription* desc);
void ReadCountry(VdfFile* file, DeviceDescription* desc);
void ReadColourRanges(VdfFile* file, DeviceDescription* desc);  // density, brightness, contrast
void ReadZoomRange(VdfFile* file, DeviceDescription* desc);

// The FeatureSetting switches by key with their values in the description, in field order (a key
// that sets two fields is listed once, with its first field). For tools and diagnostics.
struct FeatureSwitchValue {
  const char* key;
  int32_t value;
};
int ListFeatureSwitches(const DeviceDescription* desc, FeatureSwitchValue* out, int max);

// Decimal text: leading blanks, an optional sign, digits up to the first non-digit; 0 when none.
int32_t VdfDecimal(const char* text);
