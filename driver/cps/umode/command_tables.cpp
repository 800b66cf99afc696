// Reading TRAXQELM.VDF into the four command tables, and its PJL_Encryption section.
#include "command_tables.h"

#include <cstring>
#include <new>
#include <vector>

#include "device_description.h"
#include "render_state.h"

namespace {

CommandEntry* g_tables[kCommandSections] = {};
bool g_loaded = false;
int32_t g_encKeyId = 1;
int32_t g_modelId = 0;

const char* const kSectionNames[kCommandSections] = {"BeginPage", "Macro", "PJL_StartCommand", "PJL_EndCommand"};
const size_t kItemSizes[kCommandSections] = {sizeof(BeginPageItem), sizeof(MacroItem), sizeof(PjlCommandItem),
                                             sizeof(PjlCommandItem)};

bool ReadExact(VdfFile* file, void* dst, DWORD size, DWORD offset) {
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

// Reads one section into a new table of itemSize-byte items. An absent section gives an empty table.
CommandEntry* LoadTable(VdfFile* file, const char* name, size_t itemSize) {
  const size_t textSize = itemSize - 32;
  std::vector<DWORD> index;
  if (DWORD section = FindSection(file, name)) {
    CmdFileSectionBody body{};
    if (ReadExact(file, &body, sizeof(body), section + sizeof(CmdFileSectionHeader))) {
      // At most 512 entries are kept; a larger count is cut. The index must lie in the file.
      uint32_t count = body.dwCount > kMaxCommandEntries ? kMaxCommandEntries : body.dwCount;
      if (count && VdfCountInFile(file, body.dwIndex, count, 4)) {
        index.resize(count);
        if (ReadVdfAt(file, index.data(), count * 4, body.dwIndex) != static_cast<int32_t>(count * 4)) index.clear();
      }
    }
  }
  auto* table = new (std::nothrow) CommandEntry[index.size() + 1]();
  if (!table) return nullptr;
  size_t used = 0;
  // Each item needs its own 44-byte record in the file, so the items of all entries together cannot outnumber
  // the records the file can hold: a damaged file whose every entry claims the whole file would otherwise make
  // a few kilobytes cost hundreds of megabytes (entries times items).
  uint64_t itemBudget = file->bSizeKnown ? file->nBufferSize / sizeof(CmdFileItemRecord) : kVdfUnknownSizeCountLimit;
  for (DWORD entryOffset : index) {
    CmdFileEntryRecord record{};
    if (!ReadExact(file, &record, sizeof(record), entryOffset)) continue;
    CommandEntry& entry = table[used++];
    std::memcpy(entry.szName, record.szName, 31);
    entry.szName[31] = '\0';
    // Each item needs its 44-byte record in the file: a larger count cannot be honest and is cut.
    uint64_t items = record.dwItemCount;
    if (items > itemBudget) items = itemBudget;
    itemBudget -= items;
    auto* array = static_cast<uint8_t*>(::operator new[]((items + 1) * itemSize, std::nothrow));
    if (!array) continue;
    std::memset(array, 0, (items + 1) * itemSize);
    entry.pItems = array;
    DWORD itemOffset = record.dwFirstItem;
    for (uint64_t i = 0; i < items; ++i) {
      CmdFileItemRecord item{};
      if (!ReadExact(file, &item, sizeof(item), itemOffset)) break;
      uint8_t* dst = array + i * itemSize;
      std::memcpy(dst, item.szName, 31);
      dst[31] = '\0';
      // min(length, field) - 1 bytes, so the text stays terminated; a length of 0 gives an empty text.
      size_t n = item.dwLength < textSize ? item.dwLength : textSize;
      if (n > 1) {
        int32_t got = ReadVdfAt(file, dst + 32, static_cast<DWORD>(n - 1), item.dwText);
        if (got < 0) got = 0;
        dst[32 + got] = '\0';
      }
      itemOffset = item.dwNext;
    }
  }
  return table;
}

template <typename F>
void ForEachItem(CommandSection section, const CommandEntry* entry, F fn) {
  if (!entry || !entry->pItems) return;
  const size_t size = CommandItemSize(section);
  const auto* p = static_cast<const uint8_t*>(entry->pItems);
  for (size_t i = 0;; ++i, p += size) {
    const char* name = reinterpret_cast<const char*>(p);
    const char* text = name + 32;
    if (name[0] == '\0' && text[0] == '\0') {
      // An all-zero item ends the array (an item with an empty name but a text is still an item).
      bool allZero = true;
      for (size_t k = 0; k < size && allZero; ++k) allZero = p[k] == 0;
      if (allZero) return;
    }
    if (!fn(i, name, text)) return;
  }
}

}  // namespace

const char* CommandSectionName(CommandSection section) { return kSectionNames[static_cast<int>(section)]; }
size_t CommandItemSize(CommandSection section) { return kItemSizes[static_cast<int>(section)]; }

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

size_t CommandItemCount(CommandSection section, const CommandEntry* entry) {
  size_t n = 0;
  ForEachItem(section, entry, [&](size_t, const char*, const char*) { return ++n, true; });
  return n;
}

const char* CommandItemName(CommandSection section, const CommandEntry* entry, size_t i) {
  const char* out = nullptr;
  ForEachItem(section, entry, [&](size_t k, const char* name, const char*) {
    if (k == i) out = name;
    return k < i;
  });
  return out;
}

const char* CommandItemText(CommandSection section, const CommandEntry* entry, size_t i) {
  const char* out = nullptr;
  ForEachItem(section, entry, [&](size_t k, const char*, const char* text) {
    if (k == i) out = text;
    return k < i;
  });
  return out;
}

const char* FindCommandItemText(CommandSection section, const CommandEntry* entry, const char* itemName) {
  const char* out = nullptr;
  if (!itemName) return nullptr;
  ForEachItem(section, entry, [&](size_t, const char* name, const char* text) {
    if (std::strcmp(name, itemName) == 0) out = text;
    return out == nullptr;
  });
  return out;
}

DWORD FindCommandSection(VdfFile* file, const char* name) { return FindSection(file, name); }

void FreeCommandTables() {
  for (CommandEntry*& table : g_tables) {
    if (!table) continue;
    for (CommandEntry* e = table; e->szName[0] || e->pItems; ++e) ::operator delete[](e->pItems);
    delete[] table;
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
  for (int s = 0; s < kCommandSections; ++s) g_tables[s] = LoadTable(file, kSectionNames[s], kItemSizes[s]);
  ReadPjlEncryption(file);
  CloseVdfFile(file);
  for (CommandSection s : {CommandSection::PJL_StartCommand, CommandSection::PJL_EndCommand}) {
    if (CommandEntryCount(s) == 0) {
      OutputDebugStringW(WSTR("TRAXQELG: the command file TRAXQELM.VDF has no PJL start or end commands: jobs "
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
