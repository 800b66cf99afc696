// Overlay form files and the request of the form-file dialog.
//
// An overlay form file is a fixed header followed by the PostScript of the job that was captured for it.
// The UI plug-in writes the header when a capture job creates the file, the rendering plug-in completes the
// paper size while it captures and embeds the PostScript later, and the user-interface library reads the
// header for the form lists. All three read and write it through FormFileHeader (little-endian, packed).
//
// FormFileRequest is the record the UI plug-in hands to the user-interface library's GetFormFileName; it
// crosses libraries bound by name, so it is packed with its pointers unaligned.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

// The four magic characters, in file order.
inline constexpr char kFormFileMagic[4] = {'Q', 'L', 'V', '2'};
// Version 1 files have only the first 96 bytes of the header; version 2 files have all 224.
inline constexpr uint16_t kFormFileVersion1 = 1;
inline constexpr uint16_t kFormFileVersion2 = 2;
inline constexpr uint16_t kFormFileHeaderSizeV1 = 96;
inline constexpr uint16_t kFormFileHeaderSizeV2 = 224;
// Longest form name kept in either name field (the fields hold one more for the terminating NUL).
inline constexpr int kFormNameMaxChars = 63;

// Values of nColor and nOrientation.
inline constexpr int16_t kFormColorGrey = 1;
inline constexpr int16_t kFormColorColour = 2;
inline constexpr int16_t kFormOrientationPortrait = 1;
inline constexpr int16_t kFormOrientationLandscape = 2;

// GetFormFileName modes.
inline constexpr int32_t kFormFileRequestCreate = 0;
inline constexpr int32_t kFormFileRequestImport = 1;

#pragma pack(push, 1)

// Header of an overlay form file. Every byte not set by the writer is zero.
struct FormFileHeader {
  char szMagic[4];       // "QLV2", no terminator
  uint16_t wVersion;     // 1 or 2
  uint16_t wHeaderSize;  // 96 with version 1, 224 with version 2
  uint8_t reserved1[8];
  char szFormName[64];   // form name in the ANSI code page; empty when it would not convert without loss
  int32_t lPaperWidth;   // output paper width in 0.1 mm; 0 or less is unknown
  int32_t lPaperLength;  // output paper length in 0.1 mm; 0 or less is unknown
  int16_t nColor;        // kFormColorGrey or kFormColorColour
  int16_t nOrientation;  // kFormOrientationPortrait or kFormOrientationLandscape
  uint16_t wResolution;  // dpi
  uint16_t reserved2;
  WCHAR szFormNameW[64];  // form name in UTF-16, set only when the ANSI name lost characters
};

// The argument of GetFormFileName: which dialog, for which printer, and what the user chose.
struct FormFileRequest {
  int32_t nMode;  // kFormFileRequestCreate or kFormFileRequestImport
  LPCWSTR pszCompanyName;
  LPCWSTR pszPrinterName;
  LPCWSTR pszDriverName;
  HWND hwndOwner;         // owner of the dialog, or null
  WCHAR szFilePath[260];  // in: a file whose folder the dialog opens in, or empty; out: the chosen path
  WCHAR szFormName[64];   // create mode, out: the typed form name (at most 63 characters)
};

#pragma pack(pop)

// The user-interface library's export, bound by name: non-zero when the user chose a file.
using GetFormFileNameFn = BOOL(WINAPI*)(FormFileRequest* request);

// The most a form file may hold, header included: its PostScript is put on every page that carries it, so a
// larger one would multiply into a job of many times its size.
inline constexpr uint64_t kFormFileMaxBytes = uint64_t{16} << 20;
// The page-status line that ends a captured job's first page; a replay stops before it.
inline constexpr char kFormFirstPageEnd[] = "(%%[Page: 1";

// Why a form file cannot be replayed, judged from its first kFormFileHeaderSizeV1 bytes and its size; null
// when it can. *headerSize (may be null) receives the size of its header, where its PostScript begins. Only
// version 1 with a 96-byte header and version 2 with a 224-byte header are known; a file shorter than its
// header has no body and is refused, and so is one larger than kFormFileMaxBytes.
const char* FormFileHeaderFault(const FormFileHeader& first96, uint64_t fileSize, uint16_t* headerSize);

// Reads a form's body (bodySize bytes from the file's position) up to the first kFormFirstPageEnd that starts
// after its first byte: *kept receives how many bytes a replay writes. Why the body cannot be replayed, or
// null: a universal exit of the printer language (ESC%-12345X) in those bytes would end the job's PostScript
// there and hand the rest of the form to the printer as commands.
const char* FormFileBodyFault(HANDLE file, uint64_t bodySize, uint64_t* kept);

static_assert(sizeof(FormFileHeader) == 224);
static_assert(offsetof(FormFileHeader, szMagic) == 0);
static_assert(offsetof(FormFileHeader, wVersion) == 4);
static_assert(offsetof(FormFileHeader, wHeaderSize) == 6);
static_assert(offsetof(FormFileHeader, reserved1) == 8);
static_assert(offsetof(FormFileHeader, szFormName) == 16);
static_assert(offsetof(FormFileHeader, lPaperWidth) == 80);
static_assert(offsetof(FormFileHeader, lPaperLength) == 84);
static_assert(offsetof(FormFileHeader, nColor) == 88);
static_assert(offsetof(FormFileHeader, nOrientation) == 90);
static_assert(offsetof(FormFileHeader, wResolution) == 92);
static_assert(offsetof(FormFileHeader, reserved2) == 94);
static_assert(offsetof(FormFileHeader, szFormNameW) == kFormFileHeaderSizeV1);
static_assert(sizeof(FormFileHeader) == kFormFileHeaderSizeV2);

static_assert(sizeof(FormFileRequest) == 684);
static_assert(offsetof(FormFileRequest, nMode) == 0);
static_assert(offsetof(FormFileRequest, pszCompanyName) == 4);
static_assert(offsetof(FormFileRequest, pszPrinterName) == 12);
static_assert(offsetof(FormFileRequest, pszDriverName) == 20);
static_assert(offsetof(FormFileRequest, hwndOwner) == 28);
static_assert(offsetof(FormFileRequest, szFilePath) == 36);
static_assert(offsetof(FormFileRequest, szFormName) == 556);
