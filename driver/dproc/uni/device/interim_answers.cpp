// Default answers for a new set of middle-server questions.
#include "interim_answers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Builds the default answers for a setting's questions, encrypts and decrypts single answer
// fields, and finds an answer again by its question. StoreDefaultInterimAnswers drives the main
// path: BuildInterimItemList turns the setting into a linked list, BuildDefaultInterimAnswers
// walks that list into one InterimUI record, and the record is written as both InterimUI and
// InterimUITmp. The list nodes point into the setting instead of copying it, so the setting must
// outlive the list. EncryptInterimField and DecryptInterimField have to be given the same offset,
// area and length position for a field.
size_t BoundedLength(const char* text, size_t max) { return strnlen(text, max); }

// Writes no terminator, so a destination that is later read as a string must be zeroed first and
// be larger than max.
void CopyBounded(char* out, const char* text, size_t max) {
  const size_t n = BoundedLength(text, max);
  std::memcpy(out, text, n);
}

int Clamp(long v, int low, int high) { return v < low ? low : (v > high ? high : static_cast<int>(v)); }

// At most 15 bytes reach the 16-byte buffer, so strtol finds an end even when the source field is
// full. A text without digits gives 0.
long DecimalOf(const char* text, size_t max) {
  char work[16] = {};
  CopyBounded(work, text, max < sizeof(work) - 1 ? max : sizeof(work) - 1);
  const char* p = work;
  if (*p == '+') ++p;
  return std::strtol(p, nullptr, 10);
}

void PutDecimal(uint8_t* value, size_t offset, long number) {
  std::snprintf(reinterpret_cast<char*>(value + offset), 17, "%ld", number);
}

// Compares in UTF-16, so letters outside ASCII also match regardless of case. A name that needs
// more than 260 UTF-16 units fails to convert and counts as different.
bool SameNameIgnoringCase(const char* a, size_t aMax, const char* b, size_t bMax) {
  WCHAR wa[261] = {}, wb[261] = {};
  char ca[262] = {}, cb[262] = {};
  CopyBounded(ca, a, aMax < 261 ? aMax : 261);
  CopyBounded(cb, b, bMax < 261 ? bMax : 261);
  if (MultiByteToWideChar(CP_UTF8, 0, ca, -1, wa, 261) <= 0) return false;
  if (MultiByteToWideChar(CP_UTF8, 0, cb, -1, wb, 261) <= 0) return false;
  return lstrcmpiW(wa, wb) == 0;
}

void DefaultAnswer(HANDLE printer, const MiddleServerItem* item, InterimAnswer* answer) {
  std::memset(answer, 0, sizeof(*answer));
  std::memcpy(answer->key, item->key, sizeof(answer->key));
  answer->kind = item->type;
  uint8_t* v = answer->value;
  switch (item->type) {
    case 1:
    case 9:
    case 10: {
      const char* text = item->type == 1   ? item->textDefault
                         : item->type == 9 ? item->type9.defaultText
                                           : item->type10.defaultText;
      CopyBounded(reinterpret_cast<char*>(v), text, 256);
      EncryptInterimField(printer, v, 0, 401, 402);
      break;
    }
    case 5:
      // The message within its 256-byte field of the device's record.
      CopyBounded(reinterpret_cast<char*>(v), item->message, sizeof(item->message) - 1);
      EncryptInterimField(printer, v, 0, 401, 402);
      break;
    case 2:
      PutDecimal(v, 0, item->numberDefault);
      EncryptInterimField(printer, v, 0, 17, 18);
      break;
    case 3:
      PutDecimal(v, 0, item->yesNoDefault);
      EncryptInterimField(printer, v, 0, 17, 18);
      break;
    case 4: {
      v[0] = item->dateFormat;
      // Just the format byte is kept here. The seven lengths stay 0 from the memset, and
      // DecryptInterimField reads those as empty texts.
      if (item->dateNoDefault == 1) break;
      const ZoneMinutes zone = NormaliseZoneMinutes(item->dateZoneMinutes);
      const int hours = Clamp(DecimalOf(item->dateZoneHours, 8), -12, 13);
      PutDecimal(v, kInterimDateSlots[0], Clamp(item->dateYear, 0, 9999));
      // A blank month reads as 0 and is raised to 1; a month of 14 is cut to 12.
      PutDecimal(v, kInterimDateSlots[1], Clamp(DecimalOf(item->dateMonth, 8), 1, 12));
      PutDecimal(v, kInterimDateSlots[2], Clamp(DecimalOf(item->dateDay, 8), 1, 31));
      PutDecimal(v, kInterimDateSlots[3], Clamp(DecimalOf(item->dateHour, 8), 0, 23));
      PutDecimal(v, kInterimDateSlots[4], Clamp(DecimalOf(item->dateMinute, 8), 0, 59));
      // The number 0 cannot carry a sign. Zone hours "-0" with minutes "-30" give hours 0 and {30,
      // true}, so the text "-0" keeps the zone west of zero; the 3 bytes include the terminator.
      if (hours == 0 && zone.negative)
        std::memcpy(v + kInterimDateSlots[5], "-0", 3);
      else
        PutDecimal(v, kInterimDateSlots[5], hours);
      PutDecimal(v, kInterimDateSlots[6], zone.minutes);
      for (int k = 0; k < 7; ++k) EncryptInterimField(printer, v, kInterimDateSlots[k], 17, kInterimDateLengths[k]);
      break;
    }
    case 6: {
      const int count = item->listChoices.count > 20 ? 20 : item->listChoices.count;
      for (int i = 0; i < count; ++i) {
        const MiddleServerChoice& c = item->listChoices.entries[i];
        if (SameNameIgnoringCase(item->listDefault, sizeof(item->listDefault), c.name, sizeof(c.name))) {
          std::memcpy(v, c.name, sizeof(c.name));
          v[36] = 1;  // the server's default is one of the choices
          break;
        }
      }
      // Without a matching choice the name stays empty and the flag at 36 stays 0, which makes
      // FillList in the dialog offer its blank entry.
      EncryptInterimField(printer, v, 0, 33, 34);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// A text that cannot be encrypted leaves the field empty, never in the clear.
void EncryptInterimField(HANDLE printer, uint8_t* value, size_t offset, uint32_t area, size_t lengthAt) {
  char* field = reinterpret_cast<char*>(value + offset);
  int16_t stored = 0;
  if (field[0]) {
    // Forces an end inside the area, so a completely filled field loses its last byte instead of
    // being read past.
    field[area - 1] = 0;
    const uint32_t n = EncryptUiStringAes(printer, field, area);
    if (n > 0 && n <= area)
      stored = static_cast<int16_t>(n);
    else
      SecureZeroMemory(field, area);
  }
  // The length is written for an empty field too, replacing whatever was there. It goes through
  // memcpy because the value is a plain byte area.
  std::memcpy(value + lengthAt, &stored, 2);
}

void DecryptInterimField(HANDLE printer, const uint8_t* value, size_t offset, uint32_t area, size_t lengthAt,
                         char* clear, size_t clearSize) {
  if (!clear || clearSize == 0) return;
  std::memset(clear, 0, clearSize);
  int16_t stored = 0;
  std::memcpy(&stored, value + lengthAt, 2);
  // The stored length is checked before it is used, and the area must fit the 512-byte work
  // buffer. Since clear was zeroed above, these returns yield an empty text.
  if (stored <= 0 || static_cast<uint32_t>(stored) > area || area > 512) return;
  char work[512] = {};
  std::memcpy(work, value + offset, area);
  const uint32_t n = DecryptUiStringAes(printer, work, static_cast<uint32_t>(stored), static_cast<int32_t>(area));
  if (n > 0 && n < area) std::memcpy(clear, work, std::min<size_t>(n, clearSize - 1));
  SecureZeroMemory(work, sizeof(work));
}

ZoneMinutes NormaliseZoneMinutes(const char* text) {
  const long m = text ? DecimalOf(text, 8) : 0;
  const long magnitude = m < 0 ? -m : m;
  // "45" gives {30, false}, "-20" gives {30, true}, and "-10" gives {0, false}: the sign is
  // dropped together with the minutes.
  if (magnitude >= 16 && magnitude <= 45) return {30, m < 0};
  return {0, false};
}

int BuildInterimItemList(const MiddleServerSetting* setting, InterimItemNode** head) {
  if (!setting || !head) return 0;
  // *head must be null or an existing list, because the walk to the end follows it.
  InterimItemNode** tail = head;
  while (*tail) tail = &(*tail)->next;
  int count = setting->count;
  if (count < 0) count = 0;
  if (count > kMiddleServerItems) count = kMiddleServerItems;
  for (int i = 0; i < count; ++i) {
    // The zero fill leaves next null, so the list is terminated after each append, and leaves the
    // control ids at 0.
    auto* node = static_cast<InterimItemNode*>(LocalAlloc(LPTR, sizeof(InterimItemNode)));
    if (!node) return 0;
    const MiddleServerItem* item = &setting->items[i];
    node->kind = item->type;
    node->caption = item->caption;
    node->item = item;
    switch (item->type) {
      case 1:
        node->value = item->textDefault;
        break;
      case 2:
        node->value = &item->numberDefault;
        break;
      case 3:
        node->value = &item->yesNoDefault;
        break;
      case 4:
        node->value = &item->dateYear;
        break;
      case 5:
        node->value = item->message;
        break;
      case 6:
        node->value = item->listDefault;
        break;
      case 9:
        node->value = &item->type9;
        break;
      case 10:
        node->value = &item->type10;
        break;
      default:
        // Unknown kinds still get a node, so a node's position stays equal to its question's
        // index.
        node->value = nullptr;
        break;
    }
    *tail = node;
    tail = &node->next;
  }
  return 1;
}

void FreeInterimItemList(InterimItemNode* head) {
  while (head) {
    InterimItemNode* next = head->next;
    LocalFree(head);
    head = next;
  }
}

int BuildDefaultInterimAnswers(HANDLE printer, const MiddleServerSetting* setting, const InterimItemNode* list,
                               InterimUI* out) {
  if (!setting || !out) return 0;
  std::memset(out, 0, sizeof(*out));
  int n = 0;
  for (const InterimItemNode* node = list; node && n < kInterimAnswers; node = node->next, ++n)
    DefaultAnswer(printer, node->item, &out->answers[n]);
  out->count = static_cast<int16_t>(n);
  CopyBounded(out->identifier, setting->identifier, sizeof(out->identifier) - 1);
  std::memcpy(out->closingText, setting->closingText, sizeof(out->closingText));
  return 1;
}

bool StoreDefaultInterimAnswers(HANDLE printer, const MiddleServerSetting* setting) {
  if (!setting) return false;
  // Returns before any write, so records stored earlier stay in place; a caller that wants them
  // gone deletes them first.
  if (setting->count <= 0) return true;
  auto* record = static_cast<InterimUI*>(LocalAlloc(LPTR, sizeof(InterimUI)));
  if (!record) return false;
  InterimItemNode* list = nullptr;
  if (!BuildInterimItemList(setting, &list)) {
    FreeInterimItemList(list);
    LocalFree(record);
    return false;
  }
  BuildDefaultInterimAnswers(printer, setting, list, record);
  WriteInterimUI(printer, reinterpret_cast<const BYTE*>(record));
  WriteInterimUITmp(printer, reinterpret_cast<const BYTE*>(record));
  FreeInterimItemList(list);
  SecureZeroMemory(record, sizeof(*record));
  LocalFree(record);
  return true;
}

const InterimAnswer* FindInterimAnswer(const MiddleServerItem* item, const InterimUI* interim) {
  if (!item || !interim) return nullptr;
  int count = interim->count;
  if (count < 0) count = 0;
  if (count > kInterimAnswers) count = kInterimAnswers;
  for (int i = 0; i < count; ++i) {
    const InterimAnswer& a = interim->answers[i];
    // All bytes of the key are compared, including those after a terminator, so both sides need
    // the same padding.
    if (a.kind == item->type && std::memcmp(a.key, item->key, sizeof(a.key)) == 0) return &a;
  }
  return nullptr;
}
