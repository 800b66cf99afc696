// The [OEMDEV] key table and its exchange with a settings document.
#include "oemdev_keys.h"

#include <cstring>

#include "easyset_model.h"
#include "settings_fields.h"

namespace {

using T = OemDevKeyType;
using G = OemDevKeyGate;

// Expands one key list several times, first to check its rows against OEMDEV at compile time and
// then to build kKeys. ExchangeOemDevKeys walks that table in order, asks Carried whether a row
// travels this time, and gives the field's address to ExchangeKey, which picks the document call
// by type. Writing works on a copy of the record, while reading fills the caller's record
// directly. A key that fails does not end the walk; the failure is reported after the last row.
constexpr T U8 = T::U8, I8 = T::I8, U16 = T::U16, I16 = T::I16, I32 = T::I32, Char = T::Char, Wide = T::Wide;
constexpr G Always = G::Always, Preset = G::Preset, SettingsFile = G::SettingsFile, Restore0 = G::Restore0,
            Restore1 = G::Restore1, Restore2 = G::Restore2, Type2 = G::Type2, FixedColor = G::FixedColor;

// Every key's name fits its row with the terminator.
#define OEMDEV_KEY(key, path, offset, type, capacity, gate) static_assert(sizeof(key) <= sizeof(OemDevKey{}.name), key);
#include "oemdev_keys.inc"
#undef OEMDEV_KEY

#define OEMDEV_KEY(key, path, offset, type, capacity, gate) {key, offset, type, capacity, gate},
constexpr OemDevKey kKeys[] = {
#include "oemdev_keys.inc"
};
#undef OEMDEV_KEY

// Every key's offset is the offset of the field of its name.
#define OEMDEV_KEY(key, path, offset, type, capacity, gate) static_assert(offsetof(OEMDEV, path) == (offset), key);
#include "oemdev_keys.inc"
#undef OEMDEV_KEY

// Every string key's capacity is its field's size.
#define OEMDEV_KEY(key, path, offset, type, capacity, gate) \
  static_assert((capacity) == 0 || sizeof(OEMDEV{}.path) == (capacity) * ((type) == Wide ? 2u : 1u), key);
#include "oemdev_keys.inc"
#undef OEMDEV_KEY

constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// A row added to or dropped from the list stops the build until this count is changed with it.
static_assert(kKeyCount == 554);

constexpr size_t kMaxKeyName = 64;

// The ASCII key as UTF-16.
void WideName(const char* name, WCHAR (&out)[kMaxKeyName]) {
  size_t i = 0;
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended: 0xE9
  // becomes 0x00E9, not 0xFFE9. Table names have at most 47 characters, so the bound never cuts
  // one.
  for (; name[i] && i + 1 < kMaxKeyName; ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
  out[i] = 0;
}

// The restore flags are looked at only after the direction test has failed, so a write may pass a
// null restore.
bool Carried(const OemDevKey& key, int direction, int forSettingsFile, bool type2, const uint8_t* restore,
             bool colorFixed) {
  switch (key.gate) {
    case G::Preset:
      return forSettingsFile == 0;
    case G::SettingsFile:
      return forSettingsFile != 0;
    case G::Type2:
      return type2;
    case G::Restore0:
      return direction == kSettingsWrite || restore[0] != 0;
    case G::Restore1:
      return direction == kSettingsWrite || restore[1] != 0;
    case G::Restore2:
      return direction == kSettingsWrite || restore[2] != 0;
    case G::FixedColor:
      return direction == kSettingsWrite || !colorFixed;
    default:
      return true;
  }
}

void ExchangeKey(SectionExchange& x, const OemDevKey& key, uint8_t* field) {
  WCHAR name[kMaxKeyName];
  WideName(key.name, name);
  switch (key.type) {
    case T::Wide:
      x.Wide(name, field, key.capacity);
      break;
    case T::Char:
      x.Ansi(name, reinterpret_cast<char*>(field), key.capacity);
      break;
    default:
      // The field is a bare address here, so the type goes along to tell its width and sign.
      x.Number(name, field, key.type);
      break;
  }
}

}  // namespace

const OemDevKey* OemDevKeys(size_t* count) {
  if (count) *count = kKeyCount;
  return kKeys;
}

int ExchangeOemDevKeys(int direction, SettingsDocument* doc, int forSettingsFile, OEMDEV* dev, const uint8_t* restore,
                       const DDFixSettingList* fixedSettings) {
  if (!doc || !dev || (direction == kSettingsRead && !restore)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool type2 = EasySetHasColorAdjustType2();
  SectionExchange x(direction, doc, OEMDEV_SECTION);
  if (direction == kSettingsWrite) {
    // Work on a copy: the copy-protect rule below changes a byte only for the time of the writing.
    OEMDEV copy;
    std::memcpy(&copy, dev, sizeof copy);
    // With kind 2, a record holding bCopyProtect 1 and nCSE_CopyProtectOp 2 is written with
    // bCopyProtect 0, while dev keeps its 1.
    if (EasySetCopyProtectKind() == 2 && copy.bCopyProtect != 0 && copy.nCSE_CopyProtectOp == 2) copy.bCopyProtect = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&copy);
    for (const OemDevKey& key : kKeys)
      if (Carried(key, direction, forSettingsFile, type2, restore, false)) ExchangeKey(x, key, bytes + key.offset);
  } else {
    const bool colorFixed = fixedSettings && IsKeywordInList(fixedSettings, "SelectColor");
    auto* bytes = reinterpret_cast<uint8_t*>(dev);
    for (const OemDevKey& key : kKeys)
      if (Carried(key, direction, forSettingsFile, type2, restore, colorFixed)) ExchangeKey(x, key, bytes + key.offset);
    // Output papers 356 and 357 take the size of the document paper.
    if (dev->nOutPaperSize == 356 || dev->nOutPaperSize == 357) {
      // This has to follow the loop, because the output paper and the document size may both have
      // just been read.
      dev->sizOutPaper.cx = dev->sizPaper.cx;
      dev->sizOutPaper.cy = dev->sizPaper.cy;
    }
  }
  // There is no rollback: after a failed read, dev keeps the values of the keys that did succeed.
  if (x.Failed()) {
    SetLastError(x.LastFailure());
    return 0;
  }
  return 1;
}
