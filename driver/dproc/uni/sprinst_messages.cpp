// The settings-transfer result texts of the description file.
#include "sprinst_messages.h"

#include <cstdio>
#include <cstring>

namespace {

struct SprinstMessageRow {
  char szKey[16];
  HGLOBAL hText;  // 320 zeroed bytes holding the text, null while the key has none
};

SprinstMessageRow g_rows[kSprinstMessageKeys + 1];  // the last row's key stays empty: the end of the table

void SetKeys() {
  for (int i = 0; i < 16; ++i) std::snprintf(g_rows[i].szKey, sizeof(g_rows[i].szKey), "ERMSG_%02d", i);
  std::snprintf(g_rows[16].szKey, sizeof(g_rows[16].szKey), "ERMSG_XX");
}

}  // namespace

void LoadSprinstErrorMessages(VdfFile* file) {
  if (!file) return;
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

void FreeSprinstErrorMessages() {
  for (SprinstMessageRow* row = g_rows; row < g_rows + kSprinstMessageKeys; ++row) {
    if (row->hText) GlobalFree(row->hText);
    row->hText = nullptr;
  }
}

const char* SprinstErrorMessage(int code) {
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
