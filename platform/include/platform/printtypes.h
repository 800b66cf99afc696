// Platform layer: the print records. Byte-faithful to the platform's 64-bit layouts (pointers are 8 bytes),
// so a DEVMODEW or PRINTER_INFO_n built here reads the same as the platform's.
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/security.h"
#include "platform/types.h"

// Fixes in memory the records and numeric codes that printing calls and printer drivers exchange.
// DEVMODEW is the shared core: printer, job, default and device-context records point to one, and
// the DM* constants are the values and mask bits for its members. The numbered INFO records carry
// no tag of their own level, so caller and callee have to agree on the level number passed beside
// the buffer. Layout is held by size and offset assertions at compile time, so a moved or resized
// member that shifts a checked position stops the build.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// DEVMODEW: the public part is 220 bytes; dmDriverExtra private bytes follow it.
#pragma pack(push, 4)
struct DEVMODEW {
  // Holds 32 two-byte units, so 31 characters plus the NUL; a longer printer name has to be cut to
  // fit. The assertion that puts dmSpecVersion at 64 also proves that WCHAR is 2 bytes here,
  // whatever the host's wchar_t is.
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Size of the public part, without the private bytes. Private data starts dmSize bytes after the
  // record's start, and a full copy takes dmSize + dmDriverExtra bytes: 220 + 100 = 320. Copying
  // sizeof(DEVMODEW) would drop the driver's part.
  WORD dmSize;
  WORD dmDriverExtra;
  // Mask of DM_* bits telling which members hold a meaningful value. A member set without its bit
  // can be ignored by the driver, so write both together: orientation and copies give 0x1 | 0x100
  // = 0x101.
  DWORD dmFields;
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      // Paper length and width are in tenths of a millimetre, while FORM_INFO_1W uses thousandths,
      // so divide by 100 when going from a form to a DEVMODE: A4's 297000 becomes 2970. A short
      // ends at 32767, about 3.27 metres.
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      // Signed because it carries two kinds of value: a positive number is a resolution in dots
      // per inch, a negative one is a DMRES_* grade. When dmYResolution is in use too, this is the
      // horizontal resolution.
      short dmPrintQuality;
    };
    struct {
      // The display view lies over the same 16 bytes (76 to 91) as the eight print shorts. Writing
      // dmPosition.x, for example, overwrites dmOrientation and dmPaperSize, so fill one view per
      // record.
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  // Starts at 102 and takes 64 bytes, ending at 166. The WORD dmLogPixels then fills 166 and 167,
  // which brings dmBitsPerPel to 168, a multiple of 4, with no padding between.
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    // One DWORD with two meanings: display flags for a display, pages-per-sheet handling for a
    // printer. The DM_DISPLAYFLAGS or DM_NUP bit in dmFields tells which one was written.
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
#pragma pack(pop)
// The last checked offset is 212, and two DWORDs follow it, giving 220. Private driver data is
// located from this size, so a member added here would move the boundary.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;
using DEVMODE = DEVMODEW;
using PDEVMODE = DEVMODEW*;
using LPDEVMODE = DEVMODEW*;

#define DM_SPECVERSION 0x0401

// dmFields bits.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
// Bits for the display view share the mask with those for the print view although their members
// overlap in memory. Setting DM_POSITION together with DM_ORIENTATION would claim two meanings for
// the same bytes.
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

// DocumentPropertiesW modes.
#define DM_UPDATE 1
// These are mode bits for a call, not dmFields bits, although the prefix is the same and values
// coincide: DM_COPY is 2, as is DM_PAPERSIZE, and the copies member has DM_COPIES.
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
// The IN and OUT names are the same four bits named by direction. DM_IN_BUFFER | DM_OUT_BUFFER is
// 8 | 2 = 10: merge the caller's DEVMODE and write the result out. Mode 0 asks for the byte size
// to allocate, private part included.
#define DM_OUT_DEFAULT DM_UPDATE
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT
#define DM_IN_BUFFER DM_MODIFY

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define DMPAPER_LETTER 1
#define DMPAPER_LETTERSMALL 2
#define DMPAPER_TABLOID 3
#define DMPAPER_LEDGER 4
#define DMPAPER_LEGAL 5
#define DMPAPER_STATEMENT 6
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A4SMALL 10
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_FOLIO 14
#define DMPAPER_QUARTO 15
#define DMPAPER_10X14 16
#define DMPAPER_11X17 17
#define DMPAPER_NOTE 18
#define DMPAPER_ENV_9 19
#define DMPAPER_ENV_10 20
#define DMPAPER_ENV_11 21
#define DMPAPER_ENV_12 22
#define DMPAPER_ENV_14 23
#define DMPAPER_CSHEET 24
#define DMPAPER_DSHEET 25
#define DMPAPER_ESHEET 26
#define DMPAPER_ENV_DL 27
#define DMPAPER_ENV_C5 28
#define DMPAPER_ENV_C3 29
#define DMPAPER_ENV_C4 30
#define DMPAPER_ENV_C6 31
#define DMPAPER_ENV_C65 32
#define DMPAPER_ENV_B4 33
#define DMPAPER_ENV_B5 34
#define DMPAPER_ENV_B6 35
#define DMPAPER_ENV_ITALY 36
#define DMPAPER_ENV_MONARCH 37
#define DMPAPER_ENV_PERSONAL 38
#define DMPAPER_FANFOLD_US 39
#define DMPAPER_FANFOLD_STD_GERMAN 40
#define DMPAPER_FANFOLD_LGL_GERMAN 41
#define DMPAPER_ISO_B4 42
#define DMPAPER_JAPANESE_POSTCARD 43
#define DMPAPER_9X11 44
#define DMPAPER_10X11 45
#define DMPAPER_15X11 46
#define DMPAPER_ENV_INVITE 47
// Numbers 48 and 49 are held as reserved so that the identifiers after them keep their values.
#define DMPAPER_RESERVED_48 48
#define DMPAPER_RESERVED_49 49
#define DMPAPER_LETTER_EXTRA 50
#define DMPAPER_LEGAL_EXTRA 51
#define DMPAPER_TABLOID_EXTRA 52
#define DMPAPER_A4_EXTRA 53
#define DMPAPER_LETTER_TRANSVERSE 54
#define DMPAPER_A4_TRANSVERSE 55
#define DMPAPER_LETTER_EXTRA_TRANSVERSE 56
#define DMPAPER_A_PLUS 57
#define DMPAPER_B_PLUS 58
#define DMPAPER_LETTER_PLUS 59
#define DMPAPER_A4_PLUS 60
#define DMPAPER_A5_TRANSVERSE 61
#define DMPAPER_B5_TRANSVERSE 62
#define DMPAPER_A3_EXTRA 63
#define DMPAPER_A5_EXTRA 64
#define DMPAPER_B5_EXTRA 65
#define DMPAPER_A2 66
#define DMPAPER_A3_TRANSVERSE 67
#define DMPAPER_A3_EXTRA_TRANSVERSE 68
#define DMPAPER_DBL_JAPANESE_POSTCARD 69
#define DMPAPER_A6 70
#define DMPAPER_JENV_KAKU2 71
#define DMPAPER_JENV_KAKU3 72
#define DMPAPER_JENV_CHOU3 73
#define DMPAPER_JENV_CHOU4 74
#define DMPAPER_LETTER_ROTATED 75
#define DMPAPER_A3_ROTATED 76
#define DMPAPER_A4_ROTATED 77
#define DMPAPER_A5_ROTATED 78
#define DMPAPER_B4_JIS_ROTATED 79
#define DMPAPER_B5_JIS_ROTATED 80
#define DMPAPER_JAPANESE_POSTCARD_ROTATED 81
#define DMPAPER_DBL_JAPANESE_POSTCARD_ROTATED 82
#define DMPAPER_A6_ROTATED 83
#define DMPAPER_JENV_KAKU2_ROTATED 84
#define DMPAPER_JENV_KAKU3_ROTATED 85
#define DMPAPER_JENV_CHOU3_ROTATED 86
#define DMPAPER_JENV_CHOU4_ROTATED 87
#define DMPAPER_B6_JIS 88
#define DMPAPER_B6_JIS_ROTATED 89
#define DMPAPER_12X11 90
#define DMPAPER_JENV_YOU4 91
#define DMPAPER_JENV_YOU4_ROTATED 92
#define DMPAPER_P16K 93
#define DMPAPER_P32K 94
#define DMPAPER_P32KBIG 95
#define DMPAPER_PENV_1 96
#define DMPAPER_PENV_2 97
#define DMPAPER_PENV_3 98
#define DMPAPER_PENV_4 99
#define DMPAPER_PENV_5 100
#define DMPAPER_PENV_6 101
#define DMPAPER_PENV_7 102
#define DMPAPER_PENV_8 103
#define DMPAPER_PENV_9 104
#define DMPAPER_PENV_10 105
#define DMPAPER_P16K_ROTATED 106
#define DMPAPER_P32K_ROTATED 107
#define DMPAPER_P32KBIG_ROTATED 108
#define DMPAPER_PENV_1_ROTATED 109
#define DMPAPER_PENV_2_ROTATED 110
#define DMPAPER_PENV_3_ROTATED 111
#define DMPAPER_PENV_4_ROTATED 112
#define DMPAPER_PENV_5_ROTATED 113
#define DMPAPER_PENV_6_ROTATED 114
#define DMPAPER_PENV_7_ROTATED 115
#define DMPAPER_PENV_8_ROTATED 116
#define DMPAPER_PENV_9_ROTATED 117
#define DMPAPER_PENV_10_ROTATED 118
// The predefined sizes end at 118. Driver-defined sizes start at 256, so a table indexed by
// predefined size needs 119 slots, and an identifier has to be range-checked before it is used as
// an index.
#define DMPAPER_LAST DMPAPER_PENV_10_ROTATED
#define DMPAPER_USER 256

#define DMBIN_UPPER 1
// Same value as DMBIN_UPPER, so a switch with a case for each does not compile.
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_LAST DMBIN_FORMSOURCE
#define DMBIN_USER 256

// Negative so that they cannot be mistaken for dots per inch in dmPrintQuality: 600 is a
// resolution, -4 is the high grade. Test the sign before calculating with the value.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DMDUP_SIMPLEX 1
// Vertical means turning on the long edge of the page, horizontal on the short edge.
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3

#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4

// Unlike the neighbouring settings, which start at 1, "off" is 0 here. A zeroed dmCollate
// therefore looks like a real choice, and the DM_COLLATE bit is what tells it from an unset one.
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

#define DMNUP_SYSTEM 1
#define DMNUP_ONEUP 2

#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4
#define DMICMMETHOD_USER 256

#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4
#define DMICM_USER 256

#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256

#define DMDITHER_NONE 1
#define DMDITHER_COARSE 2
#define DMDITHER_FINE 3
#define DMDITHER_LINEART 4
#define DMDITHER_ERRORDIFFUSION 5
#define DMDITHER_GRAYSCALE 10
#define DMDITHER_USER 256

// DeviceCapabilitiesW questions and some of their answers.
#define DC_FIELDS 1
// List questions return the number of items, and passing a null output buffer gets the count for
// sizing it. DC_PAPERS, DC_PAPERSIZE and DC_PAPERNAMES describe the same papers in the same order,
// so one index serves the three lists.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
// Bin names come as fixed slots of 24 characters, not as packed strings: the third name starts at
// character 48. A name that fills its slot has no NUL, so limit the read to 24.
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
// Paper names use slots of 64 characters, so the third starts at character 128. As with bin names,
// a full slot is not terminated.
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
// Bits for the DC_TRUETYPE answer, whereas DMTT_* are ordinals for dmTTOption. The bit for an
// option is 1 << (option - 1): DMTT_SUBDEV is 3, and 1 << 2 gives DCTT_SUBDEV, 4. Comparing the
// two sets directly goes wrong from 3 upwards.
#define DCTT_BITMAP 0x0000001L
#define DCTT_DOWNLOAD 0x0000002L
#define DCTT_SUBDEV 0x0000004L
#define DCTT_DOWNLOAD_OUTLINE 0x0000008L
#define PRINTRATEUNIT_PPM 1
#define PRINTRATEUNIT_CPS 2
#define PRINTRATEUNIT_LPM 3
#define PRINTRATEUNIT_IPM 4

// Printer access rights (OpenPrinterW's PRINTER_DEFAULTSW.DesiredAccess).
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define JOB_ACCESS_ADMINISTER 0x00000010
#define JOB_ACCESS_READ 0x00000020
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
// Standard rights 0x000F0000 plus the server bits 1 and 2. The printer and job forms are built
// alike: 4 | 8 gives 0x000F000C, and 0x10 | 0x20 gives 0x000F0030.
#define SERVER_ALL_ACCESS 0x000F0003
#define SERVER_READ 0x00020002
#define SERVER_WRITE 0x00020003
#define SERVER_EXECUTE 0x00020002
// Does not contain PRINTER_ACCESS_MANAGE_LIMITED (0x40), so a test for that bit fails on a
// handle's mask that holds exactly this value.
#define PRINTER_ALL_ACCESS 0x000F000C
#define PRINTER_READ 0x00020008
// Equal to PRINTER_READ: use plus the right to read the security descriptor. Despite its name it
// lacks PRINTER_ACCESS_ADMINISTER, which changing a printer's settings requires.
#define PRINTER_WRITE 0x00020008
#define PRINTER_EXECUTE 0x00020008
#define JOB_ALL_ACCESS 0x000F0030

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

// Printer status.
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004
#define PRINTER_STATUS_OFFLINE 0x00000080

// SetPrinterW commands (level 0).
#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_CONTROL_SET_STATUS 4

// PRINTER_INFO_1 flags.
#define PRINTER_ENUM_ICON8 0x00040000

// PRINTER_INFO_7 actions.
#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
// A state bit that comes combined with an action: a pending publish reads 0x80000001. Mask it off
// before comparing dwAction with one of the other values.
#define DSPRINT_PENDING 0x80000000

// Job status and control.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
// Job and printer status agree on paused (1) and error (2) but not here: offline is 0x20 for a job
// and 0x80 for a printer, where a job has JOB_STATUS_PRINTED. Do not pass one word off as the
// other.
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000
// Commands are consecutive numbers, not bits, so one call carries one command; 1 | 2 would read as
// 3, cancel.
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7
// Job positions count from 1, which leaves 0 free to mean that no position is given.
#define JOB_POSITION_UNSPECIFIED 0
#define NO_PRIORITY 0
#define MAX_PRIORITY 99
#define MIN_PRIORITY 1
// Default and minimum are both 1, so a job at the default can be raised up to 99 but not lowered.
// Zero lies outside the range and stands for no priority.
#define DEF_PRIORITY 1

// Form flags.
#define FORM_USER 0x00000000
// FORM_USER is zero, so a user form cannot be found with a bit test; compare Flags with FORM_USER
// for equality.
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

// Flags takes 4 bytes and 4 of padding follow, so that the three pointers start at 8: 8 + 24 = 32.
// In records returned by the spooler the strings lie in the same caller-supplied buffer, behind
// the records. Copying just the struct leaves its pointers tied to that buffer.
struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};
static_assert(sizeof(PRINTER_INFO_1W) == 32);
// As large as the wide form, because only the pointed-to text differs. A size check cannot tell
// the two apart.
struct PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
};
static_assert(sizeof(PRINTER_INFO_1A) == 32);

// Thirteen pointers (104 bytes) come first, then eight DWORDs, giving 136 with no padding.
// pDevMode is the eighth pointer, hence offset 56.
struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  // StartTime and UntilTime are minutes after midnight in UTC, not local time: 08:30 is 8 * 60 +
  // 30 = 510.
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56);
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);

// The printer name comes before the server name, the reverse of level 2, so positional
// initialisers cannot be carried over. Four bytes of tail padding round 20 up to 24, which keeps
// the pointers aligned in an array.
struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};
static_assert(sizeof(PRINTER_INFO_4W) == 24);

struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};
static_assert(sizeof(PRINTER_INFO_5W) == 32);

struct PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
};
static_assert(sizeof(PRINTER_INFO_7W) == 16);

// Level 8: the printer's global default DEVMODE; level 9: the calling user's own default DEVMODE.
struct PRINTER_INFO_8W {
  // Identical in shape to level 9, so the compiler cannot catch a mix-up: the level number alone
  // decides whose defaults are read or changed.
  LPDEVMODEW pDevMode;
};
struct PRINTER_INFO_9W {
  LPDEVMODEW pDevMode;
};
static_assert(sizeof(PRINTER_INFO_8W) == 8 && sizeof(PRINTER_INFO_9W) == 8);

struct DRIVER_INFO_1W {
  LPWSTR pName;
};
static_assert(sizeof(DRIVER_INFO_1W) == 8);
struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};
static_assert(sizeof(DRIVER_INFO_2W) == 48);
// Begins with the same six members as DRIVER_INFO_2W at the same offsets, then adds four pointers
// from 48 to 79. Keep that common start in step when changing either.
struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  // Each name ends with a NUL and an empty string ends the list: "a.dll", NUL, "b.dll", NUL, NUL.
  // Ordinary string functions stop after "a.dll", so copying needs a walk to the double NUL.
  LPWSTR pDependentFiles;  // double-NUL list
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};
static_assert(sizeof(DRIVER_INFO_3W) == 80);

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // 0.001 mm
  // Edges are measured from the sheet's top left corner; right and bottom are positions, not
  // margins. A4 (210000 x 297000) with 5 mm margins is 5000, 5000, 205000, 292000.
  RECTL ImageableArea;  // 0.001 mm
};
static_assert(sizeof(FORM_INFO_1W) == 40);
static_assert(offsetof(FORM_INFO_1W, Size) == 16);

struct JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  // Text that, when present, takes the place of the Status bits for display; when it is null, use
  // Status.
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  // Begins at 76 and takes 16 bytes of WORDs, ending at 92; tail padding makes 96. The time is
  // UTC, so convert it before showing it.
  SYSTEMTIME Submitted;
};
static_assert(sizeof(JOB_INFO_1W) == 96);

// Not an extension of level 1: the two agree up to pDocument at 32, then offset 40 holds
// pNotifyName here and pDatatype there. A level 2 buffer therefore cannot be read as level 1.
struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};
static_assert(sizeof(JOB_INFO_2W) == 160);
static_assert(offsetof(JOB_INFO_2W, Status) == 104);

struct DOC_INFO_1W {
  LPWSTR pDocName;
  // Null sends the document to the printer's port; a name sends the output to that file.
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
};
static_assert(sizeof(DOC_INFO_1W) == 24);

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  // Rights are fixed when the printer is opened. Printing needs PRINTER_ACCESS_USE, while changing
  // settings needs PRINTER_ACCESS_ADMINISTER requested here, not at the later call.
  ACCESS_MASK DesiredAccess;
};
static_assert(sizeof(PRINTER_DEFAULTSW) == 24);
struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  void* pDevMode;  // DEVMODEA, not used by this layer
  ACCESS_MASK DesiredAccess;
};
static_assert(sizeof(PRINTER_DEFAULTSA) == 24);

struct PRINTPROCESSOR_INFO_1W {
  LPWSTR pName;
};
static_assert(sizeof(PRINTPROCESSOR_INFO_1W) == 8);

using PPRINTER_INFO_1W = PRINTER_INFO_1W*;
using LPPRINTER_INFO_1W = PRINTER_INFO_1W*;
using PPRINTER_INFO_2W = PRINTER_INFO_2W*;
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;
using PPRINTER_INFO_4W = PRINTER_INFO_4W*;
using PPRINTER_INFO_5W = PRINTER_INFO_5W*;
using PPRINTER_INFO_7W = PRINTER_INFO_7W*;
using PPRINTER_INFO_8W = PRINTER_INFO_8W*;
using PPRINTER_INFO_9W = PRINTER_INFO_9W*;
using PDRIVER_INFO_1W = DRIVER_INFO_1W*;
using PDRIVER_INFO_2W = DRIVER_INFO_2W*;
using PDRIVER_INFO_3W = DRIVER_INFO_3W*;
using PFORM_INFO_1W = FORM_INFO_1W*;
using LPFORM_INFO_1W = FORM_INFO_1W*;
using PJOB_INFO_1W = JOB_INFO_1W*;
using PJOB_INFO_2W = JOB_INFO_2W*;
using PDOC_INFO_1W = DOC_INFO_1W*;
using LPDOC_INFO_1W = DOC_INFO_1W*;
using PPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using PPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

// Document events: what the spooler client tells the printer driver's user interface (and through it the
// UI plug-in, IPrintOemUI2::DocumentEvent) while an application prints. The answer goes into the result word.
#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
// Same number as DOCUMENTEVENT_STARTDOC, as ENDDOCPRE is the same as ENDDOC, so a switch can name
// one of each pair. The POST events have numbers of their own, 13 and 12, so numeric order is not
// the order of events.
#define DOCUMENTEVENT_STARTDOCPRE 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ENDDOCPRE 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
// One past the highest event, QUERYFILTER at 14, so use it as an exclusive bound: an array of this
// length has slots 0 to 14.
#define DOCUMENTEVENT_LAST 15

#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
// Nonzero, so a plain truth test would take failure for success; compare with the named results.
#define DOCUMENTEVENT_FAILURE (-1)

// QUERYFILTER's output: the driver lists the events it wants (at most cElementsAllocated of them); the
// spooler client then sends only those.
struct DOCEVENT_FILTER {
  UINT cbSize;
  UINT cElementsAllocated;
  // When this exceeds cElementsAllocated, the driver has more events to list than the array can
  // hold.
  UINT cElementsNeeded;
  UINT cElementsReturned;
  // Declared with one element but used as a variable-length tail. Room for n events takes 16 + 4 *
  // n bytes: 14 events need 72, while sizeof covers one.
  DWORD aDocEventCall[1];
};
static_assert(sizeof(DOCEVENT_FILTER) == 20);
static_assert(offsetof(DOCEVENT_FILTER, aDocEventCall) == 16);
using PDOCEVENT_FILTER = DOCEVENT_FILTER*;

// CREATEDCPRE's input: the DC about to be made and its DEVMODE.
struct DOCEVENT_CREATEDCPRE {
  PWSTR pszDriver;
  PWSTR pszDevice;
  PDEVMODEW pdm;
  // True when an information context is being made, which can be queried but not drawn on. The
  // BOOL ends at 28 and tail padding gives the asserted 32.
  BOOL bIC;
};
static_assert(sizeof(DOCEVENT_CREATEDCPRE) == 32);
static_assert(offsetof(DOCEVENT_CREATEDCPRE, pdm) == 16);
using PDCEVENT_CREATEDCPRE = DOCEVENT_CREATEDCPRE*;
