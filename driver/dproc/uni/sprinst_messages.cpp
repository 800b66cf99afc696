// The settings-transfer result texts of the description file.
#include "attach_storage.h"
#include "sprinst_messages.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct SprinstMessageRow {
  char szKey[16];
  HGLOBAL hText;  // 320 zeroed bytes holding the text, null while the key has none
};

constexpr const char* kKeys[kSprinstMessageKeys] = {
    "ERMSG_00", "ERMSG_01", "ERMSG_02", "ERMSG_03", "ERMSG_04", "ERMSG_05", "ERMSG_06", "ERMSG_07", "ERMSG_08",
    "ERMSG_09", "ERMSG_10", "ERMSG_11", "ERMSG_12", "ERMSG_13", "ERMSG_14", "ERMSG_15", "ERMSG_XX"};

COLD_ZEROED_DATA SprinstMessageRow g_rows[kSprinstMessageKeys + 1];  // the last row's key stays empty: the end of the table

// The loader's file whose texts are still to be read (at the first reader, or when the loader lets the file go),
// under g_laterLock; g_anyLater says whether there is one without taking the lock.
std::mutex g_laterLock;
VdfFile* g_later = nullptr;
std::atomic<bool> g_anyLater{false};

void SetKeys() {
  for (int i = 0; i < kSprinstMessageKeys; ++i) std::memcpy(g_rows[i].szKey, kKeys[i], std::strlen(kKeys[i]) + 1);
}

void ReadTexts(VdfFile* file) {
  SetKeys();
  ForEachVdfStringItem(file, "DDGXR_ErrMsg", [&](DWORD, const VdfStringItem& item) {
    char key[64] = {};
    if (!ReadVdfStringTruncated(file, item.dwKey, key, sizeof(key))) return true;
    for (SprinstMessageRow* row = g_rows; row->szKey[0]; ++row) {
      if (!VdfNameEquals(row->szKey, key) || row->hText) continue;
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kSprinstMessageBytes);
      if (!block) return true;
      char* text = static_cast<char*>(GlobalLock(block));
      // The item's 8-bit text up to its terminator, kept to 319 characters and terminated.
      const int32_t got = item.dwAnsiValue ? ReadVdfAt(file, text, kSprinstMessageBytes - 1, item.dwAnsiValue) : 0;
      if (got <= 0) text[0] = 0;
      text[kSprinstMessageBytes - 1] = 0;
      GlobalUnlock(block);
      row->hText = block;
      break;
    }
    return true;
  });
}

// Reads the texts still waiting for the loader's file; under g_laterLock.
void ReadLaterTexts() {
  if (!g_later) return;
  VdfFile* file = g_later;
  g_later = nullptr;
  ReadTexts(file);
  g_anyLater.store(false, std::memory_order_release);
}

}  // namespace

void LoadSprinstErrorMessages(VdfFile* file) {
  if (!file) return;
  std::lock_guard<std::mutex> lock(g_laterLock);
  ReadLaterTexts();  // texts waiting for an earlier file come first, as if read when they were named
  ReadTexts(file);
}

void LoadSprinstErrorMessagesLater(VdfFile* file) {
  if (!file) return;
  // Read later only from a file held in memory (read from any thread without moving a file position).
  if (!file->pBuffer) return LoadSprinstErrorMessages(file);
  std::lock_guard<std::mutex> lock(g_laterLock);
  if (g_later != file) ReadLaterTexts();
  g_later = file;
  g_anyLater.store(true, std::memory_order_release);
}

bool SprinstMessagesWaitFor(const VdfFile* file) {
  if (!file || !g_anyLater.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_laterLock);
  return g_later == file;
}

void SprinstMessagesLetGoOf(const VdfFile* file) {
  if (!file || !g_anyLater.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_laterLock);
  if (g_later == file) ReadLaterTexts();
}

void FreeSprinstErrorMessages() {
  std::lock_guard<std::mutex> lock(g_laterLock);
  g_later = nullptr;
  g_anyLater.store(false, std::memory_order_release);
  for (SprinstMessageRow* row = g_rows; row < g_rows + kSprinstMessageKeys; ++row) {
    if (row->hText) GlobalFree(row->hText);
    row->hText = nullptr;
  }
}

const char* SprinstErrorMessage(int code) {
  if (g_anyLater.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_laterLock);
    ReadLaterTexts();
  }
  auto text = [](const SprinstMessageRow& row) -> const char* {
    // The block is moveable only in name here: its address stays while it is allocated.
    if (!row.hText) return nullptr;
    const char* p = static_cast<const char*>(GlobalLock(row.hText));
    GlobalUnlock(row.hText);
    return p;
  };
  if (code >= 0 && code < 16)
    if (const char* t = text(g_rows[code])) return t;
  if (const char* t = text(g_rows[16])) return t;
  return "";
}
