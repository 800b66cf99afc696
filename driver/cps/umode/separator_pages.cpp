// Separator (banner) pages and cover pages.
#include "separator_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "feature_commands.h"
#include "hooks.h"
#include "job_text.h"
#include "load_tables.h"
#include "oem_pdev.h"
#include "ps_emit.h"
#include "render_state.h"
#include "sheet_decisions.h"

namespace {

// These two numbers are passed to GetDeviceSwitch by FrontCoverOn and BackCoverOn; a cover the
// document asks for is printed only when its switch is on as well.
constexpr int kSwitchFCoverPrint = 2;
constexpr int kSwitchBCoverPrint = 3;

// The separator program up to the font sizes. The operands (owner, host, charge number, the switch, their
// count and the string 1) are already on the stack; these lines only define procedures in their own
// dictionary, so the stack is left for the page procedure.
constexpr char kProgramHead[] =
    "userdict /SepPageDict 96 dict put\r\n"
    "SepPageDict begin\r\n"
    "/D {def} bind def\r\n"
    "/inch {72 mul} bind D\r\n"
    "/lm 0.75 inch D /rm 7.75 inch D /tab 2.5 inch D\r\n"
    "/reencode {findfont dup length dict begin\r\n"
    "  {1 index /FID ne {def} {pop pop} ifelse} forall\r\n"
    "  /Encoding ISOLatin1Encoding def currentdict end definefont pop} bind D\r\n"
    "/SepBoldFont /Helvetica-Bold reencode\r\n"
    "/SepPlainFont /Helvetica reencode\r\n"
    "/boldname /SepBoldFont D /plainname /SepPlainFont D\r\n"
    "/HeiseiKakuGo-W5-90ms-RKSJ-H /Font resourcestatus\r\n"
    "  {pop pop /boldname /HeiseiKakuGo-W5-90ms-RKSJ-H D /plainname /HeiseiKakuGo-W5-90ms-RKSJ-H D} if\r\n";

// After the size line, up to the labels line.
constexpr char kProgramMiddle[] =
    "/sfact 1.0 D /cursize 12 D /ypos 10 inch D\r\n"
    "/HTarray\r\n";

// The procedures and the argument handling, after the labels line.
constexpr char kProgramTail[] =
    "/fitsize {sfact 1.0 ne {sfact mul round sfact div} if} bind D\r\n"
    "/usefont {fitsize /cursize exch D findfont cursize scalefont setfont} bind D\r\n"
    "/newline {/ypos ypos cursize 1.3 mul sub D} bind D\r\n"
    "/valuewidth {rm tab sub} bind D\r\n"
    "/chop {/rest exch D\r\n"
    "  {rest length 0 eq {exit} if\r\n"
    "   /n rest length D\r\n"
    "   {n 1 le {exit} if rest 0 n getinterval stringwidth pop valuewidth le {exit} if /n n 1 sub D} loop\r\n"
    "   tab ypos moveto rest 0 n getinterval show newline\r\n"
    "   /rest rest n rest length n sub getinterval D} loop} bind D\r\n"
    "/do_item {lm ypos moveto exch show dup length 0 eq {pop newline} {chop} ifelse} bind D\r\n"
    "/setUpPage {\r\n"
    "  initgraphics clippath pathbbox newpath\r\n"
    "  /cury exch D /curx exch D /clly exch D /cllx exch D\r\n"
    "  /cw curx cllx sub D /ch cury clly sub D\r\n"
    "  /sfact cw 612 div D ch 792 div sfact lt {/sfact ch 792 div D} if\r\n"
    "  sfact 1.0 gt {/sfact 1.0 D} if\r\n"
    "  cllx clly translate\r\n"
    "  cw 612 sfact mul sub 2 div ch 792 sfact mul sub translate\r\n"
    "  sfact sfact scale\r\n"
    "  /ypos 10 inch D} bind D\r\n"
    "/Border {gsave 0.2 setgray border setlinewidth 2 setlinecap\r\n"
    "  clippath pathbbox newpath /bury exch D /burx exch D /blly exch D /bllx exch D\r\n"
    "  bllx 3 add blly 3 add burx bllx sub 6 sub bury blly sub 6 sub rectstroke grestore} bind D\r\n"
    "/Emul {gsave 0.1 setgray boldname bigger usefont\r\n"
    "  4.25 inch HTarray 0 get stringwidth pop 2 div sub ypos moveto HTarray 0 get show\r\n"
    "  grestore boldname bigger usefont newline newline\r\n"
    "  /ypos ypos 0.3 inch sub D} bind D\r\n"
    "/JobDesc {0 setgray boldname medium2 usefont\r\n"
    "  owner length 0 eq {/ypos 3.5 inch D}\r\n"
    "  {owner stringwidth pop valuewidth div 4 lt {/ypos 4.0 inch D} {/ypos 4.5 inch D} ifelse} ifelse\r\n"
    "  HTarray 1 get owner do_item} bind D\r\n"
    "/Acctg {0 setgray\r\n"
    "  trailer {plainname medium1 usefont} {boldname medium2 usefont} ifelse\r\n"
    "  HTarray 2 get charge do_item\r\n"
    "  HTarray 3 get host do_item} bind D\r\n"
    "/Acctg2 {0 setgray plainname medium1 usefont HTarray 4 get sheets do_item} bind D\r\n"
    "/Boiler {gsave lm 0.7 inch translate 45 59 translate 0.135 dup scale\r\n"
    "  mark {(%os%ROM0:monologo.dat) run} stopped pop cleartomark grestore\r\n"
    "  0 setgray boldname 18 usefont\r\n"
    "  lm 0.7 inch moveto\r\n"
    "  mark {statusdict /product get} stopped {cleartomark ()} {exch pop} ifelse\r\n"
    "  dup type /stringtype ne {pop ()} if show\r\n"
    "  mark {statusdict /printername get 64 string exch exec} stopped {cleartomark ()} {exch pop} ifelse\r\n"
    "  dup type /stringtype ne {pop ()} if\r\n"
    "  dup stringwidth pop rm exch sub 0.7 inch moveto show} bind D\r\n"
    "/RetrieveOps {\r\n"
    "  dup type /stringtype eq {dup (1) eq} {false} ifelse\r\n"
    "  {pop /nargs exch D /switch exch D /charge exch D /host exch D /owner exch D\r\n"
    "   trailer {/sheets exch D} if\r\n"
    "   /surplus nargs trailer {5} {4} ifelse sub D\r\n"
    "   surplus 0 gt {surplus {pop} repeat} if true}\r\n"
    "  {currentfile flushfile false} ifelse} bind D\r\n"
    "/isjob {switch (JOB) eq} bind D\r\n"
    "end\r\n"
    "/do_HeaderPage {SepPageDict begin /trailer false D\r\n"
    "  RetrieveOps {gsave setUpPage isjob {Border} if Emul JobDesc Acctg Boiler showpage grestore} if\r\n"
    "  end} bind def\r\n"
    "/do_TrailerPage {SepPageDict begin /trailer true D\r\n"
    "  RetrieveOps {gsave setUpPage Emul isjob {Border} if JobDesc Acctg Acctg2 Boiler showpage grestore} if\r\n"
    "  end} bind def\r\n";

// Callers read through the result without a null check. They rely on the class factory, which
// refuses to create a plug-in while the device description is null.
const DeviceDescription* Desc() { return RenderDeviceDescription(); }

// One "(text)\r\n" operand line; the text is escaped so that any user, host or charge text stays one string.
void WriteStringOperand(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text) {
  // The escaped text gets 8 bytes less than the line, which leaves room for the two parentheses,
  // CR LF and the terminator. The closing parenthesis therefore always fits; losing it would make
  // the PostScript string swallow the program that follows.
  char escaped[kSeparatorLineBuffer - 8];
  EscapePsString(text, escaped, sizeof(escaped));
  char line[kSeparatorLineBuffer];
  std::snprintf(line, sizeof(line), "(%s)\r\n", escaped);
  PsWrite(devobj, driver, line);
}

// A label of the separator table, bounded by its field and escaped.
void Label(int row, char* out, size_t size) {
  const SeparatorPageRow* rows = SeparatorPageTable();
  // The extra zeroed byte ends the text even when the label fills its whole field and has no
  // terminator of its own.
  char label[sizeof(rows[row].szLabel) + 1] = {};
  std::memcpy(label, rows[row].szLabel, sizeof(rows[row].szLabel));
  EscapePsString(label, out, size);
}

// The program from its head to the call of the page procedure, for the title row given.
void WriteProgram(DEVOBJ* devobj, IPrintOemDriverPS* driver, int titleRow, const char* call) {
  // The order of the pieces matters: the head opens SepPageDict and defines D, the size and label
  // lines use D or complete the HTarray definition begun by the middle piece, and the tail closes
  // the dictionary and defines the page procedures. The call must come last, with the operands
  // still lying on the stack beneath it.
  const SeparatorPageRow* rows = SeparatorPageTable();
  PsWriteLines(devobj, driver, kProgramHead);
  char line[kSeparatorLineBuffer];
  // In the page procedures medium2 sets the owner and bigger the title. medium1 sets the sheet
  // count, and on the trailer page also the charge number and host, which the header page prints
  // in medium2.
  std::snprintf(line, sizeof(line), "/medium1 %d D /medium2 %d D /big1 18 D /bigger %d D /huge 34 D /border 1 D\r\n",
                rows[kSepHostName].nSize, rows[kSepUserName].nSize, rows[titleRow].nSize);
  PsWrite(devobj, driver, line);
  PsWriteLines(devobj, driver, kProgramMiddle);
  const DeviceDescription* desc = Desc();
  // The access and host labels start out empty because a description that turns them off still
  // needs their places in the array: the program fetches labels by position, so dropping one would
  // shift those after it.
  char title[200], user[200], access[200] = "", host[200] = "", sheet[200], label[160];
  Label(titleRow, title, sizeof(title));
  Label(kSepUserName, user, sizeof(user));
  if (desc->Separator_AccessNum) {
    Label(kSepAccessNumber, label, sizeof(label));
    std::snprintf(access, sizeof(access), "%s :", label);
  }
  if (desc->Separator_HostName) {
    Label(kSepHostName, label, sizeof(label));
    std::snprintf(host, sizeof(host), "%s       :", label);
  }
  Label(kSepSheetNumber, sheet, sizeof(sheet));
  // The positions are fixed by the program's HTarray lookups: 0 title, 1 user, 2 access number, 3
  // host, 4 sheet count. This line finishes the /HTarray that kProgramMiddle leaves open, so
  // nothing may be written between the two.
  std::snprintf(line, sizeof(line), "\t  [ (%s) (%s       :) (%s) (%s) (%s:) () () ] def\r\n", title, user, access,
                host, sheet);
  PsWrite(devobj, driver, line);
  PsWriteLines(devobj, driver, kProgramTail);
  PsWrite(devobj, driver, call);
}

// RetrieveOps pops charge, then host, then owner, so they must be pushed in the reverse order, as
// here.
void WriteOwnerOperands(DEVOBJ* devobj, IPrintOemDriverPS* driver, const JobOwnerInfo& info) {
  WriteStringOperand(devobj, driver, info.owner);
  WriteStringOperand(devobj, driver, info.host);
  WriteStringOperand(devobj, driver, info.charge);
}

// Without a plug-in device the job id passed on is 0. The record starts zeroed and each field's
// last byte is forced to zero afterwards, so the escaping that follows always finds an end to the
// text.
JobOwnerInfo ReadOwner(DEVOBJ* devobj) {
  JobOwnerInfo info{};
  const OemPdev* pdev = DevObjPdev(devobj);
  ReadChargeNumber(&info, devobj->hPrinter, pdev ? pdev->dwJobId : 0);
  info.owner[sizeof(info.owner) - 1] = '\0';
  info.host[sizeof(info.host) - 1] = '\0';
  info.charge[sizeof(info.charge) - 1] = '\0';
  return info;
}

bool FrontCoverOn(const OEMDEV* dev) {
  return dev->bFrontCover && dev->nFrontCoverMode == 1 && GetDeviceSwitch(kSwitchFCoverPrint);
}
bool BackCoverOn(const OEMDEV* dev) {
  return dev->bBackCover && dev->nBackCoverMode == 1 && GetDeviceSwitch(kSwitchBCoverPrint);
}
// For a booklet, EmitFrontCover takes care of the back cover too and EmitBackCover writes nothing.
bool IsBooklet(const OEMDEV* dev) { return dev->nDuplex == 3 || dev->nDuplex == 4; }

// Selects a cover tray unless it is the document's; a tray of "same as the document" becomes the document's.
void SelectCoverTray(DEVOBJ* devobj, IPrintOemDriverPS* driver, OEMDEV* dev, int16_t* tray) {
  // The caller passes a pointer into the OEMDEV, so a resolved tray is stored there and later
  // comparisons see the real tray id. A tray already equal to the document's sends no command.
  if (*tray == dev->nDefaultSource) return;
  if (*tray == kTrayDefaultSource) *tray = dev->nDefaultSource;
  EmitInTrayMacro(*tray, devobj, dev, driver);
}

// A two-sided job needs two showpages to use up both sides; with one, the next page would land on
// the back of the blank sheet. Either way the count that the end page reports grows by one sheet.
void WriteBlankSheet(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  PsWrite(devobj, driver, IsJobTwoSided(devobj) ? "showpage\nshowpage\n" : "showpage\n");
  if (OemPdev* pdev = DevObjPdev(devobj)) ++pdev->nSheetCount;
}

}  // namespace

bool IsJobTwoSided(DEVOBJ* devobj) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  // Every nDuplex value other than 1 counts as two-sided here, including the 3 and 4 that
  // IsBooklet tests.
  if (!dev || dev->nDuplex == 1) return false;
  // The paper is asked only when Dlg_ColorSetting is 1; for other values the duplex setting alone
  // decides.
  if (Desc()->Dlg_ColorSetting == 1 && !IsPaperDuplexable(devobj)) return false;
  return true;
}

// The public dmCollate decides when it is not 0: 1 means collating, any other value means not. At
// 0, or without a public DEVMODE, the private bCollate decides, so 0 with bCollate 1 still
// collates.
bool IsJobCollating(DEVOBJ* devobj) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const int dmCollate = devobj && devobj->pPublicDM ? devobj->pPublicDM->dmCollate : 0;
  return dmCollate == 1 || (dmCollate == 0 && dev && dev->bCollate == 1);
}

// The operands go out before the program because do_HeaderPage takes them from the stack. The 4
// counts owner, host, charge and JOB; RetrieveOps discards any surplus above that, and skips the
// rest of the input if the top operand is not the string 1.
void EmitSeparatorPageStart(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return;
  const JobOwnerInfo info = ReadOwner(devobj);
  // Without collation the copy count would repeat the separator as well, so it is held at 1 until
  // the page is out.
  if (!IsJobCollating(devobj)) PsWrite(devobj, driver, "<< /NumCopies 1 >> setpagedevice\r\n");
  WriteOwnerOperands(devobj, driver, info);
  PsWrite(devobj, driver, "(JOB) 4 (1)\r\n");
  WriteProgram(devobj, driver, kSepStart, "do_HeaderPage\r\n");
  // A CopiesMax below 1 is treated as 1. With CopiesMax 99, 150 copies become 99; with CopiesMax 0
  // they become 1.
  const int copies = std::min<int>(dev->nCopies, std::max<int>(1, Desc()->CopiesMax));
  char line[kPsLineBuffer];
  // On a two-sided job the extra showpage uses up the back of the separator, so the document
  // starts on a fresh sheet. It precedes the job's copy count, which would otherwise apply to that
  // blank side.
  std::snprintf(line, sizeof(line), "%s<< /NumCopies %d >> setpagedevice\r\n",
                IsJobTwoSided(devobj) ? "showpage\r\n" : "\r\n", copies);
  PsWrite(devobj, driver, line);
}

// This mirrors the start page with one more operand. The sheet count is pushed first because
// RetrieveOps pops it last, after the owner, and only on the trailer page; hence the 5 in place of
// 4.
void EmitSeparatorPageEnd(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OemPdev* pdev = DevObjPdev(devobj);
  if (!DevObjOemdev(devobj) || !pdev) return;
  const JobOwnerInfo info = ReadOwner(devobj);
  PsWrite(devobj, driver, "\r\n");
  const bool collating = IsJobCollating(devobj);
  if (!collating) PsWrite(devobj, driver, "<< /NumCopies 1 >> setpagedevice\r\n");
  const long long copies = devobj->pPublicDM ? devobj->pPublicDM->dmCopies : 1;
  // Collating jobs report the counted sheets as they stand, others multiply them by the public
  // copies: 5 sheets and 3 copies give 5 when collating and 15 when not. The product is formed in
  // 64 bits so that it cannot overflow an int.
  PsPrintf(devobj, driver, "(%lld)\r\n",
           collating ? static_cast<long long>(pdev->nSheetCount) : copies * static_cast<long long>(pdev->nSheetCount));
  WriteOwnerOperands(devobj, driver, info);
  PsWrite(devobj, driver, "(JOB) 5 (1)\r\n");
  WriteProgram(devobj, driver, kSepEnd, "do_TrailerPage\r\n");
}

// It also runs when only the back cover is on, because a booklet's back cover is written here,
// ahead of the document.
void EmitFrontCover(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return;
  const bool front = FrontCoverOn(dev), back = BackCoverOn(dev);
  if (!front && !back) return;
  PsWrite(devobj, driver, "%% Add Front cover page operator _GXR-PS_Begin_\n");
  if (front)
    SelectCoverTray(devobj, driver, dev, &dev->nFrontCoverTray);
  else if (IsBooklet(dev))
    SelectCoverTray(devobj, driver, dev, &dev->nBackCoverTray);
  // A booklet with both covers on gets one blank sheet, not two, and it comes from the front
  // cover's tray.
  if (front || (IsBooklet(dev) && back)) WriteBlankSheet(devobj, driver);
  if (dev->nDefaultSource != dev->nFrontCoverTray) EmitInTrayMacro(dev->nDefaultSource, devobj, dev, driver);
  PsWrite(devobj, driver, "%% Add Front cover page operator _GXR-PS_End_\n");
}

// Booklets leave early because EmitFrontCover has already written their cover sheet.
void EmitBackCover(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev || !BackCoverOn(dev) || IsBooklet(dev)) return;
  PsWrite(devobj, driver, "%% Add Back cover page operator _GXR-PS_Begin_\n");
  // The feature commands go out before the tray, so a tray selected for the cover is the last
  // choice sent before the sheet.
  EmitFeatureCommands(devobj, driver);
  SelectCoverTray(devobj, driver, dev, &dev->nBackCoverTray);
  WriteBlankSheet(devobj, driver);
  PsWrite(devobj, driver, "%% Add Back cover page operator _GXR-PS_End_\n");
}
