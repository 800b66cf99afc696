// Preset (Easy Set) records: the 780-byte header stored in front of every preset's settings text, one
// preset in memory and a sheet's list of presets.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kEasySetVersionNum = 1;
inline constexpr size_t kEasySetRestoreFlags = 8;
inline constexpr size_t kEasySetNameChars = 32;

// Restore groups: which parts of a preset are applied besides the settings that are always applied.
enum EasySetRestoreGroup : size_t {
  kRestorePaperSize = 0,  // document size and orientation
  kRestoreCopies = 1,
  kRestorePaperTypes = 2,  // the paper type list
  kRestoreOverlayForms = 3,
  kRestorePerPageLists = 4,
  kRestoreWatermarks = 5,  // private watermarks and the watermark order
  kRestoreSharedWatermarks = 6,
};

#pragma pack(push, 1)

struct EasySetHeader {
  char magic[4];        // "VQES"
  uint32_t versionnum;  // 1
  WCHAR name[32];
  WCHAR comment[256];
  WCHAR model[32];    // the printer's driver name
  WCHAR version[16];  // "1.2.6"
  WCHAR system[32];   // "Windows NT x64"
  WCHAR language[8];  // UI language code, e.g. "EN-US"
  uint8_t restore[kEasySetRestoreFlags];
  uint16_t factory;  // 1 for the factory item and presets seeded at installation
  uint16_t hasIcon;
  int32_t iconIndex;   // 0..79 in the preset icon strip
  uint32_t textBytes;  // byte length of the UTF-16 text that follows (no terminator)
};

#pragma pack(pop)

static_assert(sizeof(EasySetHeader) == 780);
static_assert(offsetof(EasySetHeader, versionnum) == 4);
static_assert(offsetof(EasySetHeader, name) == 8);
static_assert(offsetof(EasySetHeader, comment) == 72);
static_assert(offsetof(EasySetHeader, model) == 584);
static_assert(offsetof(EasySetHeader, version) == 648);
static_assert(offsetof(EasySetHeader, system) == 680);
static_assert(offsetof(EasySetHeader, language) == 744);
static_assert(offsetof(EasySetHeader, restore) == 760);
static_assert(offsetof(EasySetHeader, factory) == 768);
static_assert(offsetof(EasySetHeader, hasIcon) == 770);
static_assert(offsetof(EasySetHeader, iconIndex) == 772);
static_assert(offsetof(EasySetHeader, textBytes) == 776);

// One preset in memory; its text lies right behind the record in the same block.
struct EasySetItem {
  int32_t isDefault;  // the factory item of its list
  int32_t isPrivate;  // a per-user preset
  EasySetHeader header;
  WCHAR* text;  // header.textBytes bytes of UTF-16, not terminated
  EasySetItem* prev;
  EasySetItem* next;
};

// The selector's tooltip state of a list; owned by the selector.
struct PresetTooltip;

struct EasySetList {
  EasySetItem* head;
  EasySetItem* tail;
  EasySetItem* current;  // null: no preset ("Untitled")
  PresetTooltip* tooltip;
};

// The restore vector every new, imported or seeded preset starts with: nothing restored.
extern const uint8_t kDefaultEasySetRestore[kEasySetRestoreFlags];

// The display names of the factory item and of "no preset", 32 characters each; the description-file
// loader may replace their built-in texts "Default" and "Untitled".
WCHAR* EasySetDefaultName();
WCHAR* EasySetUntitledName();
// Replaces a display name with text (cut to 31 characters); an empty or null text keeps the old one.
void SetEasySetDisplayName(WCHAR* name, LPCWSTR text);

// A header with the magic, versionnum 1, the default restore vector and the given name and comment (cut).
void InitEasySetHeader(EasySetHeader* header, LPCWSTR name, LPCWSTR comment);
// True when the header carries the magic "VQES" and versionnum 1.
bool IsValidEasySetHeader(const EasySetHeader* header);

// A new item holding a copy of header and textBytes bytes of text (header.textBytes is set from it);
// null when out of memory. Free with FreeEasySetItem.
EasySetItem* CreateEasySetItem(const EasySetHeader* header, const WCHAR* text, uint32_t textBytes);
EasySetItem* CloneEasySetItem(const EasySetItem* item);
void FreeEasySetItem(EasySetItem* item);
// The first item of that name (exact, case-sensitive) and isPrivate; null when none.
EasySetItem* FindEasySet(const EasySetList* list, LPCWSTR name, int32_t isPrivate);
// Appends the item at the tail with isPrivate; 0 and the item untouched when the list or item is missing
// or the header is not a valid preset header.
int AppendEasySet(EasySetList* list, EasySetItem* item, int32_t isPrivate);
// Frees every item; head, tail and current become null (the tooltip state stays).
void FreeEasySetItems(EasySetList* list);
