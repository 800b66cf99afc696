// Platform layer: resources a module carries (dialog templates, menus, strings, bitmaps, icons, cursors,
// raw data) and the calls that find and load them.
//
// How a module carries its resources
// ----------------------------------
// A library (or the main program) that has resources links one generated C++ source, written by the
// resource compiler tools/rc (`tn47rc`, CMake function `tn47_resources`). That source defines one exported
// symbol, `tn47_resource_table` (default visibility, so the loader sees it even in a library built with
// hidden visibility): one block of read-only bytes, aligned to 8, laid out as
//
//     TN47ResourceTable                 header
//     TN47ResourceEntry[count]          one entry per resource, in the sources' order
//     names and bytes                   upper-case UTF-16 names with their NUL (aligned to 2), then each
//                                       resource's bytes (aligned to 8)
//
// An entry names its strings and bytes by their offset from the table's start, never by address: the
// table holds no pointer, so loading a module writes none of its pages (no relocation, no copy-on-write).
// A type or a name is either an ordinal (1..65535) or an upper-case UTF-16 string. The bytes are exactly
// the binary forms the platform uses: DLGTEMPLATE / DLGTEMPLATEEX, MENU / MENUEX templates, string blocks
// of 16 length-prefixed UTF-16 strings, RT_BITMAP = BITMAPINFOHEADER + colour table + bits, RT_GROUP_ICON
// directories with their RT_ICON images, RT_GROUP_CURSOR / RT_CURSOR (hot spot + image), and raw files for
// any other type.
//
// FindResourceW and friends look the table up in the module given by its HMODULE (the module's load base;
// NULL is the main program) and search it. A module without the table, or with a table of another
// version, has no resources (ERROR_RESOURCE_DATA_NOT_FOUND). The bytes are read-only and live as long as
// the module stays loaded; LoadResource and LockResource hand out pointers into them, FreeResource does
// nothing.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

// --- the table a module carries -----------------------------------------------------------------------

#define TN47_RESOURCE_TABLE_MAGIC 0x37344E54u  // "TN47"
#define TN47_RESOURCE_TABLE_VERSION 2u

struct TN47ResourceTable {
  DWORD magic;    // TN47_RESOURCE_TABLE_MAGIC
  DWORD version;  // TN47_RESOURCE_TABLE_VERSION
  DWORD count;    // entries that follow the header
  DWORD size;     // bytes of the whole table
};

// Offsets count from the table's start.
struct TN47ResourceEntry {
  DWORD type_name_at;  // the upper-case type name, or 0 when the type is the ordinal type_id
  DWORD name_at;       // the upper-case resource name, or 0 when the name is the ordinal name_id
  WORD type_id;
  WORD name_id;
  WORD language;
  WORD reserved;
  DWORD size;
  DWORD data_at;  // the resource's bytes
};
static_assert(sizeof(TN47ResourceTable) == 16 && sizeof(TN47ResourceEntry) == 24);

inline const TN47ResourceEntry* TN47ResourceEntries(const TN47ResourceTable* t) {
  return reinterpret_cast<const TN47ResourceEntry*>(t + 1);
}
// The NUL-terminated name at that offset, or nullptr for offset 0 (an ordinal).
inline const char16_t* TN47ResourceText(const TN47ResourceTable* t, DWORD at) {
  return at ? reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(t) + at) : nullptr;
}
inline const BYTE* TN47ResourceData(const TN47ResourceTable* t, const TN47ResourceEntry& e) {
  return reinterpret_cast<const BYTE*>(t) + e.data_at;
}

#define TN47_RESOURCE_TABLE_SYMBOL "tn47_resource_table"

// --- resource types and languages ---------------------------------------------------------------------

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
// clang-format off
#define PRIMARYLANGID(l) static_cast<WORD>((l) & 0x3ff)
// clang-format on
#define SUBLANGID(l) static_cast<WORD>((l) >> 10)

// --- images -------------------------------------------------------------------------------------------

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_COPYRETURNORG 0x0004
#define LR_COPYDELETEORG 0x0008
#define LR_LOADFROMFILE 0x0010
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_VGACOLOR 0x0080
#define LR_LOADMAP3DCOLORS 0x1000
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000

// System icons for LoadIconW(NULL, ...).
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// Records of the icon and cursor group resources (packed as the platform stores them). The bitmap
// records (BITMAPINFOHEADER ...) belong to the graphics layer.
#pragma pack(push, 1)
// RT_GROUP_ICON / RT_GROUP_CURSOR: a header and one entry per image; nId names the RT_ICON / RT_CURSOR.
struct GRPICONDIR {
  WORD idReserved;
  WORD idType;  // 1 icon, 2 cursor
  WORD idCount;
};
struct GRPICONDIRENTRY {
  BYTE bWidth;  // for cursors the group stores width and height as two WORDs in these four bytes
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
};
#pragma pack(pop)
static_assert(sizeof(GRPICONDIR) == 6);
static_assert(sizeof(GRPICONDIRENTRY) == 14);

// --- finding and loading ------------------------------------------------------------------------------

// The resource of that type and name in the module (NULL: the main program), in the neutral language
// when there is one, else the first language the module has. ERROR_RESOURCE_TYPE_NOT_FOUND /
// ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_DATA_NOT_FOUND (module without resources).
PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// As FindResourceW with a language: exact match, then the same primary language, then neutral, then any.
PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// Calls the procedure once for each name of that type in the module (a name held in several languages
// once), in the module's order, until it answers FALSE. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND when the
// module has none of that type.
using ENUMRESNAMEPROCW = BOOL(CALLBACK*)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
PLATFORM_API BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc,
                                            LONG_PTR lParam);
// The resource's bytes (read-only, valid while the module is loaded).
PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL hResData);
PLATFORM_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources need no freeing; answers FALSE as the platform does.
PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL hResData);

// String uID of the module's string table, copied into lpBuffer (at most cchBufferMax - 1 characters and
// a NUL); returns the characters copied, 0 when the string is missing or empty. With cchBufferMax 0,
// *lpBuffer receives a read-only pointer to the string itself (not NUL-terminated) and the result is its
// length.
PLATFORM_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// --- icons, cursors and bitmaps -----------------------------------------------------------------------

// Icons and bitmaps are objects of the graphics layer (gdi.h: CreateIconIndirect, CopyIcon, DestroyIcon,
// CreateDIBSection); these calls decode the resource and build them there.
//
// An icon of the module (group icon resource) at the system's large size (32 x 32), shared: loading the
// same icon again gives the same handle. hInstance NULL with an IDI_ value gives a system icon; NULL with
// any other name means the main program's resources, as for the other resource calls.
PLATFORM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// IMAGE_ICON / IMAGE_CURSOR from a group resource (the entry closest to cx x cy; 0 x 0 with
// LR_DEFAULTSIZE: 32 x 32, else the first entry's size) or, with LR_LOADFROMFILE, from a .ico/.cur file;
// IMAGE_BITMAP as LoadBitmapW (or from a .bmp file).
PLATFORM_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// A bitmap resource as a device-independent bitmap of the graphics layer.
PLATFORM_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
