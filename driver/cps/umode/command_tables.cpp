// Reading TRAXQELM.VDF into the four command tables, and its PJL_Encryption section.
#include "command_tables.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "device_description.h"
#include "render_state.h"

namespace {

CommandEntry* g_tables[kCommandSections] = {};
bool g_loaded = false;
int32_t g_encKeyId = 1;
int32_t g_modelId = 0;

const char* const kSectionNames[kCommandSections] = {"BeginPage", "Macro", "PJL_StartCommand", "PJL_EndCommand"};
const size_t kTextLimits[kCommandSections] = {511, 255, 1023, 1023};

// size bytes at offset, all of them in the file; false otherwise. A file held whole (its size known) is copied
// from where the bytes lie: the walk reads some four hundred records.
bool ReadExact(VdfFile* file, void* dst, DWORD size, DWORD offset) {
  if (file->pBuffer && file->bSizeKnown) {
    if (uint64_t(offset) + size > file->nBufferSize) return false;
    std::memcpy(dst, file->pBuffer + offset, size);
    return true;
  }
  return VdfRangeInFile(file, offset, size) && ReadVdfAt(file, dst, size, offset) == static_cast<int32_t>(size);
}

// Case-insensitive whole-name comparison of a file name (cut to 31 characters) with the wanted name.
bool NameMatches(const char (&raw)[32], const char* wanted) {
  char name[32];
  std::memcpy(name, raw, 31);
  name[31] = '\0';
  return VdfNameEquals(name, wanted);
}

// Walks the section chain. The end offset comes from the file header; every header must lie in the file
// and the chain must move forward, so a loop in a damaged file ends.
DWORD FindSection(VdfFile* file, const char* name) {
  uint32_t header[2] = {};
  if (!file || !name || !ReadExact(file, header, sizeof(header), 0)) return 0;
  const DWORD end = header[1];
  DWORD offset = 8;
  while (offset < end) {
    CmdFileSectionHeader h{};
    if (!ReadExact(file, &h, sizeof(h), offset)) return 0;
    if (NameMatches(h.szName, name)) return offset;
    if (h.dwNext <= offset) return 0;
    offset = h.dwNext;
  }
  return 0;
}

// The entry offsets of a section's index (at most 512 are kept; a larger count is cut). An absent section, or
// an index outside the file, gives none.
std::vector<DWORD> ReadEntryIndex(VdfFile* file, const char* name) {
  std::vector<DWORD> index;
  DWORD section = FindSection(file, name);
  if (!section) return index;
  CmdFileSectionBody body{};
  if (!ReadExact(file, &body, sizeof(body), section + sizeof(CmdFileSectionHeader))) return index;
  uint32_t count = body.dwCount > kMaxCommandEntries ? kMaxCommandEntries : body.dwCount;
  if (count && VdfCountInFile(file, body.dwIndex, count, 4)) {
    index.resize(count);
    if (ReadVdfAt(file, index.data(), count * 4, body.dwIndex) != static_cast<int32_t>(count * 4)) index.clear();
  }
  return index;
}

// One walk over a section's entries and items, finding every entry's name and its items' names and texts, and
// their lengths. Each item keeps at most `limit` text bytes; an entry's item array stops at the end of its chain,
// at a record outside the file, or at the first item whose record name and text are all zero bytes (the end mark
// of the item arrays). A file held whole is not copied from: the names and texts are found where they lie in it,
// and the table copies each once; a file read piece by piece leaves them, each terminated, in `texts`.
struct WalkedTable {
  struct Entry {
    char name[32];
    size_t firstItem;  // in `pieces`, two per item
    size_t items;
  };
  struct Piece {
    size_t at;   // in the file held whole, or in `texts`
    size_t len;  // characters, without a terminator
  };
  std::vector<Entry> entries;
  std::vector<Piece> pieces;  // name, text of each item
  std::string texts;
  const char* base = nullptr;  // where the pieces lie: the file's bytes, or texts.data() once the walk is over
  size_t bytes = 0;            // the pieces' characters and a terminator for each
};

void WalkTable(VdfFile* file, const std::vector<DWORD>& index, size_t limit, WalkedTable& t) {
  // Each item needs its own 44-byte record in the file, so the items of all entries together cannot outnumber
  // the records the file can hold: a damaged file whose every entry claims the whole file would otherwise make
  // a few kilobytes cost hundreds of megabytes (entries times items).
  uint64_t itemBudget = file->bSizeKnown ? file->nBufferSize / sizeof(CmdFileItemRecord) : kVdfUnknownSizeCountLimit;
  const auto* whole = reinterpret_cast<const char*>(file->pBuffer);
  char textBuffer[1024];
  t.entries.reserve(index.size());
  for (DWORD entryOffset : index) {
    CmdFileEntryRecord record{};
    if (!ReadExact(file, &record, sizeof(record), entryOffset)) continue;
    // Each item needs its 44-byte record in the file: a larger count cannot be honest and is cut.
    uint64_t items = record.dwItemCount;
    if (items > itemBudget) items = itemBudget;
    itemBudget -= items;
    WalkedTable::Entry entry{};
    std::memcpy(entry.name, record.szName, 31);
    entry.firstItem = t.pieces.size();
    DWORD itemOffset = record.dwFirstItem;
    for (uint64_t i = 0; i < items; ++i) {
      CmdFileItemRecord item{};
      if (!ReadExact(file, &item, sizeof(item), itemOffset)) break;
      // min(length, limit + 1) - 1 bytes, so the text stays terminated; a length of 0 gives an empty text. The
      // bytes past the end of the file are not there.
      const size_t n = item.dwLength <= limit ? item.dwLength : limit + 1;
      size_t got = 0;
      const char* text = textBuffer;
      if (n > 1 && whole) {
        if (item.dwText < file->nBufferSize) {
          text = whole + item.dwText;
          got = std::min<size_t>(n - 1, file->nBufferSize - item.dwText);
        }
      } else if (n > 1) {
        got = static_cast<size_t>(std::max(ReadVdfAt(file, textBuffer, static_cast<DWORD>(n - 1), item.dwText), 0));
      }
      bool allZero = true;
      for (size_t k = 0; k < 31 && allZero; ++k) allZero = item.szName[k] == '\0';
      for (size_t k = 0; k < got && allZero; ++k) allZero = text[k] == '\0';
      if (allZero) break;
      const size_t nameLen = strnlen(item.szName, 31);
      const size_t textLen = strnlen(text, got);
      if (whole) {
        // The record's name lies at its start (the record is in the file: it was read from there).
        t.pieces.push_back({itemOffset, nameLen});
        t.pieces.push_back({textLen ? item.dwText : 0, textLen});
      } else {
        t.pieces.push_back({t.texts.size(), nameLen});
        t.texts.append(item.szName, nameLen).push_back('\0');
        t.pieces.push_back({t.texts.size(), textLen});
        t.texts.append(text, textLen).push_back('\0');
      }
      t.bytes += nameLen + 1 + textLen + 1;
      itemOffset = item.dwNext;
    }
    entry.items = (t.pieces.size() - entry.firstItem) / 2;
    t.entries.push_back(entry);
  }
  t.base = whole ? whole : t.texts.data();
}

// Reads one section into a new table: entries, then items, then the names and texts, in one block. An absent
// section gives an empty table.
CommandEntry* LoadTable(VdfFile* file, const char* name, size_t limit) {
  const std::vector<DWORD> index = ReadEntryIndex(file, name);
  WalkedTable walked;
  try {
    WalkTable(file, index, limit, walked);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  static_assert(sizeof(CommandEntry) % alignof(CommandItem) == 0);
  const size_t entryCount = walked.entries.size();
  const size_t itemCount = walked.pieces.size() / 2 + entryCount;  // each entry's items and its end item
  const size_t entryBytes = (entryCount + 1) * sizeof(CommandEntry);
  const size_t itemBytes = itemCount * sizeof(CommandItem);
  auto* block = static_cast<char*>(::operator new(entryBytes + itemBytes + walked.bytes, std::nothrow));
  if (!block) return nullptr;
  auto* entries = reinterpret_cast<CommandEntry*>(block);
  auto* items = reinterpret_cast<CommandItem*>(block + entryBytes);
  char* text = block + entryBytes + itemBytes;
  // Each piece copied once, terminated, in the walk's order.
  auto put = [&](const WalkedTable::Piece& piece) {
    char* at = text;
    std::memcpy(at, walked.base + piece.at, piece.len);
    at[piece.len] = '\0';
    text += piece.len + 1;
    return at;
  };
  static const char kEmpty[] = "";
  CommandItem* out = items;
  for (size_t e = 0; e < entryCount; ++e) {
    const WalkedTable::Entry& w = walked.entries[e];
    CommandEntry& entry = entries[e];
    std::memcpy(entry.szName, w.name, 31);
    entry.szName[31] = '\0';
    for (size_t k = 0; k < w.items; ++k) {
      const char* itemName = put(walked.pieces[w.firstItem + 2 * k]);
      out[k] = {itemName, put(walked.pieces[w.firstItem + 2 * k + 1])};
    }
    out[w.items] = {kEmpty, kEmpty};
    entry.pItems = out;
    entry.nItems = static_cast<uint32_t>(w.items);
    out += w.items + 1;
  }
  entries[entryCount] = CommandEntry{};
  return entries;
}

}  // namespace

const char* CommandSectionName(CommandSection section) { return kSectionNames[static_cast<int>(section)]; }
size_t CommandTextLimit(CommandSection section) { return kTextLimits[static_cast<int>(section)]; }

const CommandEntry* GetCommandTable(CommandSection section) { return g_tables[static_cast<int>(section)]; }

size_t CommandEntryCount(CommandSection section) {
  const CommandEntry* t = GetCommandTable(section);
  size_t n = 0;
  while (t && (t[n].szName[0] || t[n].pItems)) ++n;
  return n;
}

const CommandEntry* FindCommandEntry(CommandSection section, const char* name) {
  const CommandEntry* t = GetCommandTable(section);
  if (!t || !name) return nullptr;
  for (size_t i = 0, n = CommandEntryCount(section); i < n; ++i)
    if (std::strcmp(t[i].szName, name) == 0) return &t[i];
  return nullptr;
}

size_t CommandItemCount(CommandSection, const CommandEntry* entry) {
  return entry && entry->pItems ? entry->nItems : 0;
}

const char* CommandItemName(CommandSection section, const CommandEntry* entry, size_t i) {
  return i < CommandItemCount(section, entry) ? entry->pItems[i].szName : nullptr;
}

const char* CommandItemText(CommandSection section, const CommandEntry* entry, size_t i) {
  return i < CommandItemCount(section, entry) ? entry->pItems[i].szText : nullptr;
}

const char* FindCommandItemText(CommandSection section, const CommandEntry* entry, const char* itemName) {
  if (!itemName) return nullptr;
  for (size_t i = 0, n = CommandItemCount(section, entry); i < n; ++i)
    if (std::strcmp(entry->pItems[i].szName, itemName) == 0) return entry->pItems[i].szText;
  return nullptr;
}

DWORD FindCommandSection(VdfFile* file, const char* name) { return FindSection(file, name); }

void FreeCommandTables() {
  for (CommandEntry*& table : g_tables) {
    ::operator delete(table);
    table = nullptr;
  }
  g_loaded = false;
}

void LoadCommandVdfFrom(LPCWSTR path) {
  if (g_loaded) return;
  g_loaded = true;  // once per process, found or not: a missing file leaves the four tables absent
  VdfFile* file = path ? OpenVdfFile(path) : nullptr;
  if (!file) {
    // Jobs go out without any command of the file: said, as nothing else would tell.
    OutputDebugStringW(WSTR("TRAXQELG: the command file TRAXQELM.VDF cannot be read: jobs carry no PJL\n"));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return;
  }
  for (int s = 0; s < kCommandSections; ++s) g_tables[s] = LoadTable(file, kSectionNames[s], kTextLimits[s]);
  ReadPjlEncryption(file);
  CloseVdfFile(file);
  for (CommandSection s : {CommandSection::PJL_StartCommand, CommandSection::PJL_EndCommand}) {
    if (CommandEntryCount(s) == 0) {
      OutputDebugStringW(
          WSTR("TRAXQELG: the command file TRAXQELM.VDF has no PJL start or end commands: jobs "
               "carry no PJL\n"));
      SetLastError(ERROR_INVALID_DATA);
      break;
    }
  }
}

void LoadCommandVdf() {
  WCHAR path[MAX_PATH];
  if (BuildRenderSiblingPath(WSTR("TRAXQELM.VDF"), path, MAX_PATH)) LoadCommandVdfFrom(path);
}

VdfFile* HoldCommandVdf() {
  WCHAR path[MAX_PATH];
  if (g_loaded || !BuildRenderSiblingPath(WSTR("TRAXQELM.VDF"), path, MAX_PATH)) return nullptr;
  return OpenVdfFile(path);
}

void ReadPjlEncryption(VdfFile* file) {
  DWORD section = FindSection(file, "PJL_Encryption");
  if (!section) return;
  CmdFileEncryptionBody body{};
  uint32_t blockOffset = 0;
  CmdFileEncryptionBlock block{};
  if (!ReadExact(file, &body, sizeof(body), section + sizeof(CmdFileSectionHeader)) ||
      !ReadExact(file, &blockOffset, sizeof(blockOffset), body.dwIndex) ||
      !ReadExact(file, &block, sizeof(block), blockOffset))
    return;
  // Entries are 64 bytes each; a count whose entries would pass the end of the file is refused.
  if (!VdfCountInFile(file, block.dwEntries, block.dwCount, sizeof(FeatureSettingEntry))) return;
  for (uint32_t i = 0; i < block.dwCount; ++i) {
    FeatureSettingEntry e{};
    if (!ReadExact(file, &e, sizeof(e), block.dwEntries + i * sizeof(e))) break;
    e.szName[31] = '\0';
    e.szValue[31] = '\0';
    if (VdfNameEquals(e.szName, "EncKeyID"))
      g_encKeyId = VdfDecimal(e.szValue);
    else if (VdfNameEquals(e.szName, "ModelID"))
      g_modelId = VdfDecimal(e.szValue);
  }
}

int32_t PjlEncKeyId() { return g_encKeyId; }
int32_t PjlModelId() { return g_modelId; }
void ResetPjlEncryption() {
  g_encKeyId = 1;
  g_modelId = 0;
}
