// The command description file TRAXQELM.VDF and the four command tables read from it.
//
// Layout (little-endian, absolute uint32 offsets): an 8-byte file header {unused, end of the section
// chain}; 40-byte section headers from offset 8 {char name[32], unused, next}; an 8-byte body after each
// header {entry count, offset of the entry index}; the index of entry offsets; 40-byte entry records
// {char name[32], item count, first item}; 44-byte item records {char name[32], text length with its zero,
// text offset, next item}. Every count, offset and chain is checked against the file before it is used.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "vdf_file.h"

#pragma pack(push, 1)
struct CmdFileSectionHeader {
  char szName[32];
  uint32_t dwReserved;
  uint32_t dwNext;
};
struct CmdFileSectionBody {
  uint32_t dwCount;
  uint32_t dwIndex;
};
struct CmdFileEntryRecord {
  char szName[32];
  uint32_t dwItemCount;
  uint32_t dwFirstItem;
};
struct CmdFileItemRecord {
  char szName[32];
  uint32_t dwLength;  // text bytes with the terminating zero
  uint32_t dwText;
  uint32_t dwNext;
};
// PJL_Encryption: after the section header an 8-byte body {unused, index}, the index's first offset
// leads to {entry count, first entry}, entries are 64-byte name/value pairs.
struct CmdFileEncryptionBody {
  uint32_t dwReserved;
  uint32_t dwIndex;
};
struct CmdFileEncryptionBlock {
  uint32_t dwCount;
  uint32_t dwEntries;
};

#pragma pack(pop)
static_assert(sizeof(CmdFileSectionHeader) == 40);
static_assert(sizeof(CmdFileEntryRecord) == 40);
static_assert(sizeof(CmdFileItemRecord) == 44);

// In memory: an item's name (at most 31 bytes) and text (at most its section's limit), both terminated and
// never null. An item array ends with an item whose name and text are both empty.
struct CommandItem {
  const char* szName;
  const char* szText;
};
// An entry: its name and items. A table ends with an entry of empty name and null items.
struct CommandEntry {
  char szName[32];
  const CommandItem* pItems;  // never null for an entry read from the file
  uint32_t nItems;            // items before the end item, where the file's item chain stopped or was cut
};

enum class CommandSection { BeginPage = 0, Macro = 1, PJL_StartCommand = 2, PJL_EndCommand = 3 };
inline constexpr int kCommandSections = 4;
inline constexpr uint32_t kMaxCommandEntries = 512;

// The file's section names, and the most text bytes an item of each table keeps (longer texts are cut).
const char* CommandSectionName(CommandSection section);
size_t CommandTextLimit(CommandSection section);

// The table (ended by an all-zero entry), or null when absent (no file, or a failed allocation). A table
// lives in one block sized to the names and texts it holds.
const CommandEntry* GetCommandTable(CommandSection section);
// Entries of a table before its end entry (0 for an absent table).
size_t CommandEntryCount(CommandSection section);
// The entry of that name (byte for byte), or null.
const CommandEntry* FindCommandEntry(CommandSection section, const char* name);
// Items of an entry: count, name and text of the i-th (null past the end).
size_t CommandItemCount(CommandSection section, const CommandEntry* entry);
const char* CommandItemName(CommandSection section, const CommandEntry* entry, size_t i);
const char* CommandItemText(CommandSection section, const CommandEntry* entry, size_t i);
// The text of the entry's first item of that name (byte for byte), or null.
const char* FindCommandItemText(CommandSection section, const CommandEntry* entry, const char* itemName);

// Offset of the section header with that name (case-insensitive, whole name), 0 when absent.
DWORD FindCommandSection(VdfFile* file, const char* name);

// Builds the four tables from TRAXQELM.VDF beside this library; only the first call in a process reads.
void LoadCommandVdf();
// The same from a given path (a later call replaces nothing while tables are loaded).
void LoadCommandVdfFrom(LPCWSTR path);
// TRAXQELM.VDF beside this library opened (loaded whole) while the tables are not loaded yet, or null: a reader
// that opens the file while this one is open takes its view (one look at the path) instead of opening it again.
VdfFile* HoldCommandVdf();
// Frees the four tables; the next load reads again.
void FreeCommandTables();

// Section PJL_Encryption: the job-ticket defaults EncKeyID (1) and ModelID (0).
void ReadPjlEncryption(VdfFile* file);
int32_t PjlEncKeyId();
int32_t PjlModelId();
void ResetPjlEncryption();
