// ControlInfo: packing the device's questions into the stored form and back, and the sync with the device.
#include "middle_server_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interim_answers.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// ---- Registry values of the middle-server key ----

class MiddleServerKey {
 public:
  // Keeps a device's questions in the registry and renews that copy when the device reports
  // another revision. PackItem and UnpackItem mirror each other over a fixed byte layout in which
  // texts are encrypted one by one with their lengths beside them, so an offset changed in one
  // must change in the other. SyncMiddleServerCache ties the parts together: it compares
  // revisions, fetches the setting if needed, writes ControlInfo and then RenewalFlag, and uses
  // the update count and ResetFlag to decide whether default answers are stored anew. The registry
  // helpers open the key through MiddleServerKey for a single operation, so no handle is kept
  // between calls.
  MiddleServerKey(HANDLE printer, bool create) {
    if (!OpenMiddleServerKey(printer, &key_, create ? TRUE : FALSE)) key_ = nullptr;
  }
  ~MiddleServerKey() {
    if (key_) RegCloseKey(key_);
  }
  // A copy would hold the same handle, and the second destructor would close it again.
  MiddleServerKey(const MiddleServerKey&) = delete;
  MiddleServerKey& operator=(const MiddleServerKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

void DeleteValue(HANDLE printer, LPCWSTR name) {
  // Opened without creating, so deleting a value does not bring the key into being. A missing key
  // or value is passed over silently.
  MiddleServerKey key(printer, false);
  if (key.get()) RegDeleteValueW(key.get(), name);
}

void WriteValue(HANDLE printer, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  // Creates the key on first use. The outcome is not reported, so callers cannot tell whether the
  // value was stored.
  MiddleServerKey key(printer, true);
  if (key.get()) RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

// Reads a value of exactly size bytes.
bool ReadExact(HANDLE printer, LPCWSTR name, void* data, DWORD size) {
  MiddleServerKey key(printer, false);
  if (!key.get()) return false;
  DWORD type = 0, got = 0;
  // The first query asks for the size alone. The second checks it again, because the value may
  // change between the two calls. The registry type is fetched but not compared, so the size
  // decides.
  if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &got) != ERROR_SUCCESS || got != size) return false;
  // Reading into a separate buffer leaves data untouched on failure. Callers rely on this when
  // they preset a default, such as the 0 for a missing RenewalFlag in the sync.
  std::vector<BYTE> buffer(size);
  got = size;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS || got != size)
    return false;
  std::memcpy(data, buffer.data(), size);
  return true;
}

// The value deleted, the key opened again and the value written anew.
void RewriteValue(HANDLE printer, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  // The two helpers open and close the key separately, so the value is briefly absent between them
  // and a reader then sees it as missing.
  DeleteValue(printer, name);
  WriteValue(printer, name, type, data, size);
}

// ---- Packing ----

// Copies text (at most max bytes, stopping at its end) into a zeroed area, encrypts it there and stores the
// length at lengthAt. A text that cannot be encrypted leaves the area empty.
void Pack(HANDLE printer, BYTE* item, size_t at, uint32_t area, size_t lengthAt, const char* text, size_t max) {
  char* field = reinterpret_cast<char*>(item + at);
  std::memset(field, 0, area);
  size_t n = strnlen(text, max);
  // Keeps the last byte of the area zero so that the text is terminated for the encryption: an
  // 81-byte area takes at most 80 bytes of caption.
  if (n > area - 1) n = area - 1;
  std::memcpy(field, text, n);
  int16_t stored = 0;
  if (n > 0) {
    const uint32_t got = EncryptUiStringAes(printer, field, area);
    if (got > 0 && got <= area)
      stored = static_cast<int16_t>(got);
    else
      std::memset(field, 0, area);
  }
  // Written for empty and failed texts as well; a length of 0 is what makes Unpack return an empty
  // text.
  std::memcpy(item + lengthAt, &stored, 2);
}

// Numbers are stored as decimal text so that they pass through the same encryption as texts: -5 is
// packed as "-5". The 24 bytes hold any 64-bit long with its sign.
void PackNumber(HANDLE printer, BYTE* item, size_t at, uint32_t area, size_t lengthAt, long value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%ld", value);
  Pack(printer, item, at, area, lengthAt, text, sizeof(text));
}

// A stored choice list (4002 bytes): count, zero, 20 entries of name (area 49) and value (area 145).
void PackChoices(HANDLE printer, BYTE* at, const MiddleServerChoiceList& list) {
  const int count = list.count > 20 ? 20 : list.count;
  at[0] = static_cast<BYTE>(count);
  for (int i = 0; i < count; ++i) {
    // Entries are 200 bytes apart after the 2-byte head, so entry 1 starts at 202 and entry 19
    // ends at 4002. Within an entry the name takes 0 to 48 with its length at 50, and the value
    // takes 52 to 196 with its length at 198.
    BYTE* e = at + 2 + 200 * i;
    Pack(printer, e, 0, 49, 50, list.entries[i].name, sizeof(list.entries[i].name));
    Pack(printer, e, 52, 145, 198, list.entries[i].text, sizeof(list.entries[i].text));
  }
}

// Bytes that a type does not use are not written, so s must arrive zeroed. Up to byte 435 the
// layout is the same for all types; from 436 on its meaning depends on the type byte at 435.
void PackItem(HANDLE printer, const MiddleServerItem& d, BYTE* s) {
  s[0] = d.number;
  Pack(printer, s, 1, 81, 82, d.caption, sizeof(d.caption));
  Pack(printer, s, 84, 273, 358, d.text2, sizeof(d.text2));
  Pack(printer, s, 360, 49, 410, d.key, sizeof(d.key));
  s[412] = d.visibility;
  Pack(printer, s, 414, 17, 432, d.shortText, sizeof(d.shortText));
  s[434] = d.inputState;
  s[435] = d.type;
  switch (d.type) {
    case 1:
      Pack(printer, s, 436, 401, 838, d.textDefault, sizeof(d.textDefault));
      std::memcpy(s + 840, d.textFlags, 4);
      break;
    case 2:
      PackNumber(printer, s, 436, 33, 470, d.numberDefault);
      s[472] = d.numberInputMode;
      s[473] = d.numberByte;
      std::memcpy(s + 476, &d.numberMinimum, 4);
      std::memcpy(s + 480, &d.numberMaximum, 4);
      break;
    case 3:
      PackNumber(printer, s, 436, 17, 454, d.yesNoDefault);
      Pack(printer, s, 456, 49, 506, d.yesNoFirst, sizeof(d.yesNoFirst));
      Pack(printer, s, 508, 49, 558, d.yesNoSecond, sizeof(d.yesNoSecond));
      break;
    case 4: {
      PackNumber(printer, s, 436, 17, 454, d.dateYear);
      const char* texts[6] = {d.dateMonth, d.dateDay, d.dateHour, d.dateMinute, d.dateZoneHours, d.dateZoneMinutes};
      // The slots are 20 bytes apart, 17 for the text and the length at 18. The month lies at 456
      // with its length at 474, the zone minutes at 556 with theirs at 574, which ends just before
      // the format byte at 576.
      for (int i = 0; i < 6; ++i) Pack(printer, s, 456 + 20 * i, 17, 456 + 20 * i + 18, texts[i], 8);
      s[576] = d.dateFormat;
      s[577] = d.dateNoDefault;
      break;
    }
    case 5:
      Pack(printer, s, 436, 401, 838, d.message, sizeof(d.message));
      break;
    case 6:
      Pack(printer, s, 436, 49, 486, d.listDefault, sizeof(d.listDefault));
      s[488] = d.listByte;
      PackChoices(printer, s + 490, d.listChoices);
      break;
    case 7:
      s[436] = d.type7Byte;
      for (int i = 0; i < 20; ++i) {
        // Each text's area and its length lie apart: areas from 437, lengths from 1418.
        BYTE area[51] = {};
        Pack(printer, area, 0, 49, 49, d.type7Texts[i], sizeof(d.type7Texts[i]));
        // Text 19 lands at 1368 to 1416 and its length at 1456, so the areas end before the
        // lengths begin and the lengths end before byte 1458.
        std::memcpy(s + 437 + 49 * i, area, 49);
        std::memcpy(s + 1418 + 2 * i, area + 49, 2);
      }
      s[1458] = d.type7Byte2;
      PackChoices(printer, s + 1460, d.type7Choices);
      break;
    case 9:
    case 10: {
      // Types 9 and 10 share one stored layout and differ in the member they use, so the type byte
      // must be right before this choice is made.
      const MiddleServerTextArea& t = d.type == 9 ? d.type9 : d.type10;
      Pack(printer, s, 436, 401, 838, t.defaultText, sizeof(t.defaultText));
      s[840] = t.inputMode;
      Pack(printer, s, 842, 49, 892, t.text257, sizeof(t.text257));
      Pack(printer, s, 894, 33, 928, t.text289, sizeof(t.text289));
      s[930] = t.charClass;
      s[931] = t.minLength;
      s[932] = t.extra;
      break;
    }
    default:
      break;
  }
}

// ---- Unpacking ----

// Decrypts the area in the work copy and copies at most max characters of the clear text to out (max + 1
// bytes of room, terminated). A length outside the area gives an empty text.
void Unpack(HANDLE printer, BYTE* item, size_t at, int32_t area, size_t lengthAt, char* out, size_t max) {
  // Emptied first, so every early return below leaves a valid empty string.
  out[0] = 0;
  int16_t stored = 0;
  std::memcpy(&stored, item + lengthAt, 2);
  if (stored <= 0 || stored > area) return;
  // Decryption happens in place: afterwards the item holds clear text, so the same field cannot be
  // unpacked twice and the buffer has to be wiped by its owner.
  char* field = reinterpret_cast<char*>(item + at);
  const uint32_t clear = DecryptUiStringAes(printer, field, static_cast<uint32_t>(stored), area);
  if (clear == 0 || clear > static_cast<uint32_t>(area)) return;
  // The decrypted size may count bytes after the terminator, so the text is measured again before
  // it is cut to max.
  size_t n = strnlen(field, clear);
  if (n > max) n = max;
  std::memcpy(out, field, n);
  out[n] = 0;
}

long UnpackNumber(HANDLE printer, BYTE* item, size_t at, int32_t area, size_t lengthAt) {
  char text[34];
  Unpack(printer, item, at, area, lengthAt, text, sizeof(text) - 1);
  // An empty or unreadable field converts to 0, which cannot be told from a stored 0.
  return std::strtol(text, nullptr, 10);
}

void UnpackChoices(HANDLE printer, BYTE* at, MiddleServerChoiceList* list) {
  // The capped count is also what goes into the list, so later loops over it stay within the 20
  // entries.
  const int count = at[0] > 20 ? 20 : at[0];
  list->count = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    BYTE* e = at + 2 + 200 * i;
    Unpack(printer, e, 0, 49, 50, list->entries[i].name, sizeof(list->entries[i].name) - 1);
    Unpack(printer, e, 52, 145, 198, list->entries[i].text, 127);
  }
}

// Expects d to be zeroed, as ReadControlInfo does: a text that fails to decrypt sets just its
// first byte, and members of other types are not touched. Texts in s are decrypted in place.
void UnpackItem(HANDLE printer, BYTE* s, MiddleServerItem* d) {
  d->number = s[0];
  Unpack(printer, s, 1, 81, 82, d->caption, sizeof(d->caption) - 1);
  Unpack(printer, s, 84, 273, 358, d->text2, sizeof(d->text2) - 1);
  Unpack(printer, s, 360, 49, 410, d->key, sizeof(d->key) - 1);
  d->visibility = s[412];
  Unpack(printer, s, 414, 17, 432, d->shortText, sizeof(d->shortText) - 1);
  d->inputState = s[434];
  // Set before the switch, because the switch and the choice between type9 and type10 read it back
  // from d.
  d->type = s[435];
  switch (d->type) {
    case 1:
      Unpack(printer, s, 436, 401, 838, d->textDefault, sizeof(d->textDefault) - 1);
      std::memcpy(d->textFlags, s + 840, 4);
      break;
    case 2:
      d->numberDefault = static_cast<int32_t>(UnpackNumber(printer, s, 436, 33, 470));
      d->numberInputMode = s[472];
      d->numberByte = s[473];
      std::memcpy(&d->numberMinimum, s + 476, 4);
      std::memcpy(&d->numberMaximum, s + 480, 4);
      break;
    case 3:
      d->yesNoDefault = UnpackNumber(printer, s, 436, 17, 454) != 0 ? 1 : 0;
      Unpack(printer, s, 456, 49, 506, d->yesNoFirst, sizeof(d->yesNoFirst) - 1);
      Unpack(printer, s, 508, 49, 558, d->yesNoSecond, sizeof(d->yesNoSecond) - 1);
      break;
    case 4: {
      d->dateYear = static_cast<int16_t>(UnpackNumber(printer, s, 436, 17, 454));
      char* texts[6] = {d->dateMonth, d->dateDay, d->dateHour, d->dateMinute, d->dateZoneHours, d->dateZoneMinutes};
      // Seven characters and a terminator fill the 8 bytes that PackItem reads from the same
      // members.
      for (int i = 0; i < 6; ++i) Unpack(printer, s, 456 + 20 * i, 17, 456 + 20 * i + 18, texts[i], 7);
      d->dateFormat = s[576];
      d->dateNoDefault = s[577];
      break;
    }
    case 5:
      Unpack(printer, s, 436, 401, 838, d->message, sizeof(d->message) - 1);
      break;
    case 6:
      Unpack(printer, s, 436, 49, 486, d->listDefault, sizeof(d->listDefault) - 1);
      d->listByte = s[488];
      UnpackChoices(printer, s + 490, &d->listChoices);
      break;
    case 7:
      d->type7Byte = s[436];
      for (int i = 0; i < 20; ++i) {
        BYTE area[51] = {};
        std::memcpy(area, s + 437 + 49 * i, 49);
        std::memcpy(area + 49, s + 1418 + 2 * i, 2);
        Unpack(printer, area, 0, 49, 49, d->type7Texts[i], sizeof(d->type7Texts[i]) - 1);
        // The scratch area held the clear text after Unpack.
        SecureZeroMemory(area, sizeof(area));
      }
      d->type7Byte2 = s[1458];
      UnpackChoices(printer, s + 1460, &d->type7Choices);
      break;
    case 9:
    case 10: {
      MiddleServerTextArea& t = d->type == 9 ? d->type9 : d->type10;
      Unpack(printer, s, 436, 401, 838, t.defaultText, sizeof(t.defaultText) - 1);
      t.inputMode = s[840];
      Unpack(printer, s, 842, 49, 892, t.text257, sizeof(t.text257) - 1);
      Unpack(printer, s, 894, 33, 928, t.text289, sizeof(t.text289) - 1);
      t.charClass = s[930];
      t.minLength = s[931];
      t.extra = s[932];
      break;
    }
    default:
      break;
  }
}

int UsedItems(int16_t count) {
  return count < 0 ? 0 : (count > kMiddleServerUsedItems ? kMiddleServerUsedItems : count);
}

}  // namespace

// ---- ControlInfo ----

void WriteControlInfo(HANDLE printer, int32_t revision, const MiddleServerSetting* setting) {
  if (!setting) return;
  // Zero-filled, so unused item slots and the gaps PackItem leaves reach the registry as zeros
  // rather than old memory.
  auto* record = static_cast<BYTE*>(LocalAlloc(LPTR, kControlInfoSize));
  if (!record) return;
  ControlInfoHeader header{};
  std::memcpy(header.tag, "VQCI", 4);
  header.version = kControlInfoVersion;
  header.revision = revision;
  std::memcpy(header.identifier, setting->identifier, strnlen(setting->identifier, 31));
  // The device's count is stored as it came, although UsedItems limits what is packed. With 15
  // questions the header says 15 while the items stop at the limit, so readers of count must apply
  // their own bound.
  header.count = setting->count;
  std::memcpy(record, &header, sizeof(header));
  const int used = UsedItems(setting->count);
  for (int i = 0; i < used; ++i) PackItem(printer, setting->items[i], record + kControlInfoItems + kStoredItemSize * i);
  // The closing text is cut to 47 characters, so that its encrypted form always fits the 50-byte area.
  Pack(printer, record, kControlInfoClosing, kControlInfoClosingArea, kControlInfoClosingLength, setting->closingText,
       47);
  WriteValue(printer, WSTR("ControlInfo"), REG_BINARY, record, kControlInfoSize);
  LocalFree(record);
}

int ReadControlInfo(HANDLE printer, MiddleServerSetting* setting) {
  auto* record = static_cast<BYTE*>(LocalAlloc(LPTR, kControlInfoSize));
  if (!record) return 0;
  int ok = 0;
  if (ReadExact(printer, WSTR("ControlInfo"), record, kControlInfoSize)) {
    ControlInfoHeader header;
    std::memcpy(&header, record, sizeof(header));
    if (std::memcmp(header.tag, "VQCI", 4) != 0 || header.version != kControlInfoVersion) {
      // With RenewalFlag gone, the next fetch finds no earlier revision, so the sync raises the
      // update count and stores default answers again.
      DeleteRenewalFlag(printer);
    } else {
      ok = 1;
      // A null setting turns the call into a check for a usable record, without decrypting
      // anything.
      if (setting) {
        std::memset(setting, 0, sizeof(*setting));
        std::memcpy(setting->identifier, header.identifier, strnlen(header.identifier, 31));
        setting->count = header.count;
        const int used = UsedItems(header.count);
        for (int i = 0; i < used; ++i)
          UnpackItem(printer, record + kControlInfoItems + kStoredItemSize * i, &setting->items[i]);
        Unpack(printer, record, kControlInfoClosing, kControlInfoClosingArea, kControlInfoClosingLength,
               setting->closingText, 31);
      }
    }
  }
  // Unpack decrypted the texts inside this buffer.
  SecureZeroMemory(record, kControlInfoSize);
  LocalFree(record);
  return ok;
}

void DeleteControlInfo(HANDLE printer) { DeleteValue(printer, WSTR("ControlInfo")); }

void WriteRenewalFlag(HANDLE printer, int32_t revision) {
  RewriteValue(printer, WSTR("RenewalFlag"), REG_BINARY, &revision, sizeof(revision));
}
BOOL ReadRenewalFlag(HANDLE printer, int32_t* revision) {
  // A null pointer gives FALSE before the registry is touched, and on failure *revision keeps its
  // value.
  return revision && ReadExact(printer, WSTR("RenewalFlag"), revision, sizeof(*revision));
}
void DeleteRenewalFlag(HANDLE printer) { DeleteValue(printer, WSTR("RenewalFlag")); }

void WriteResetFlag(HANDLE printer, int32_t value) {
  const DWORD v = static_cast<DWORD>(value);
  RewriteValue(printer, WSTR("ResetFlag"), REG_DWORD, &v, sizeof(v));
}
BOOL ReadResetFlag(HANDLE printer, int32_t* value) {
  return value && ReadExact(printer, WSTR("ResetFlag"), value, sizeof(*value));
}

int32_t ReadUpdateFlag(HANDLE printer) {
  int32_t flag = 1;
  if (!ReadExact(printer, WSTR("UpdateFlag"), &flag, sizeof(flag))) return 1;
  return flag;
}

// ---- Sync ----

int SyncMiddleServerCache(NVXAccess* access, NVXCom* com, HANDLE printer) {
  const int32_t updateFlag = ReadUpdateFlag(printer);
  const int known = GetNvxAuthCapability(com, access);
  const DeviceDescription* desc = LibraryDeviceDescription();
  bool confirmed = false;
  if (known && desc && desc->InterimAuthenticSetting && updateFlag != 0 &&
      NVX_GetAuthType(access) == NVXAuthMiddleServer) {
    const int32_t revision = access->capability.revision;
    int32_t stored = 0;  // a missing RenewalFlag counts as revision 0
    ReadRenewalFlag(printer, &stored);
    // Both conditions are needed: a matching revision without a usable ControlInfo still has to be
    // fetched again.
    if (ReadControlInfo(printer, nullptr) && stored == revision) {
      confirmed = true;
    } else if (auto* setting = static_cast<MiddleServerSetting*>(LocalAlloc(LPTR, sizeof(MiddleServerSetting)))) {
      // Without room for the device's record the middle-server part is skipped; the access stays open.
      if (OpenNvxAccess(access) && GetNvxMiddleServerSetting(access, setting)) {
        // The old values are read before the writes below, because WriteRenewalFlag replaces the
        // revision that the reset decision compares.
        int32_t oldRenewal = 0, resetFlag = 0, count = 0;
        const bool hadRenewal = ReadRenewalFlag(printer, &oldRenewal);
        ReadResetFlag(printer, &resetFlag);
        const bool hadCount = ReadUpdateCount(printer, &count);
        // The questions go in before their revision. If the process ends in between, the old
        // revision stays and the next sync fetches again instead of accepting a mismatched pair.
        WriteControlInfo(printer, revision, setting);
        WriteRenewalFlag(printer, revision);
        confirmed = true;
        bool reset = true;
        if (hadCount && hadRenewal && oldRenewal == revision) {
          // Same revision fetched again, for instance because ControlInfo was missing: answers are
          // kept unless ResetFlag is 0 or absent.
          reset = resetFlag == 0;
        } else {
          // Computed in 64 bits so that adding 1 cannot overflow. No count gives 1, 7 gives 8, and
          // 0x7FFFFFFE, like a negative count below 0, starts over at 1.
          int64_t next = (hadCount ? static_cast<int64_t>(count) : 0) + 1;
          if (next < 1 || next > 0x7FFFFFFE) next = 1;
          WriteUpdateCount(printer, static_cast<int32_t>(next));
        }
        if (reset) {
          // Deleted explicitly because StoreDefaultInterimAnswers writes nothing for a setting
          // without questions, and the old answers would otherwise remain.
          DeleteValue(printer, WSTR("InterimUI"));
          DeleteValue(printer, WSTR("InterimUITmp"));
          StoreDefaultInterimAnswers(printer, setting);
          // Records that the defaults are in place, so that fetching the same revision again does
          // not overwrite the user's answers.
          WriteResetFlag(printer, 1);
        }
      }
      SecureZeroMemory(setting, sizeof(*setting));
      LocalFree(setting);
    }
  }
  // Confirmed also stays false when the capability is unknown or the device uses another
  // authentication type, so flag 2 drops the cache in those cases too.
  if (updateFlag == 2 && !confirmed) DeleteControlInfo(printer);
  return known;
}
