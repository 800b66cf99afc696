// The user's answers to the middle server's questions (InterimUI): the item list the dialog and the default
// builder share, the default answers of a new set of questions, and the look-up of a question's answer.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "middle_server_records.h"

// One node per question, in question order, singly linked; the list's owner frees every node.
struct InterimItemNode {
  int32_t kind;  // the question's type byte
  int32_t inputId;
  int32_t captionId;
  int32_t groupId;
  const char* caption;
  const MiddleServerItem* item;
  const void* value;  // the kind's value area, null for kinds without one
  InterimItemNode* next;
};

// Appends a node per question of the setting (count as stored, within the record's 100 items). 1, or 0 when
// memory runs out (what was appended stays on the list).
int BuildInterimItemList(const MiddleServerSetting* setting, InterimItemNode** head);
void FreeInterimItemList(InterimItemNode* head);
// The default answers of the first ten questions, encrypted for the printer, into out. 1.
int BuildDefaultInterimAnswers(HANDLE printer, const MiddleServerSetting* setting, const InterimItemNode* list,
                               InterimUI* out);
// Writes the default answers as InterimUI and InterimUITmp when the setting has questions. true also when there
// are none (nothing written); false when memory runs out.
bool StoreDefaultInterimAnswers(HANDLE printer, const MiddleServerSetting* setting);
// The first of the record's answers (at most 10) with the question's kind and its 32-byte key, or null.
const InterimAnswer* FindInterimAnswer(const MiddleServerItem* item, const InterimUI* interim);

// Offsets within an answer's value area (the answer's own offsets less 36). Text kinds and messages: the text
// at 0 in 401 bytes, its stored length at 402; numbers and yes/no: 17 bytes at 0, length at 18; dates: the
// format byte at 0, then the seven texts (year, month, day, hour, minute, zone hours, zone minutes) in 17 bytes
// each; lists: the choice's name in 33 bytes at 0, length at 34, the default flag (uint32) at 36.
inline constexpr size_t kInterimDateSlots[7] = {1, 20, 40, 60, 80, 100, 120};
inline constexpr size_t kInterimDateLengths[7] = {18, 38, 58, 78, 98, 118, 138};
// Encrypts the terminated text in a zero-filled field of area bytes in place (EncryptUiStringAes) and stores
// the stored length at lengthAt; a text that cannot be encrypted leaves the field empty.
void EncryptInterimField(HANDLE printer, uint8_t* value, size_t offset, uint32_t area, size_t lengthAt);
// The clear text of such a field into clear (clearSize bytes, terminated); empty when its length is 0 or lies
// outside the area. The caller wipes it.
void DecryptInterimField(HANDLE printer, const uint8_t* value, size_t offset, uint32_t area, size_t lengthAt,
                         char* clear, size_t clearSize);

// A zone-minutes text read as minutes: 30 when 16 <= |m| <= 45 (negative for m < 0), else 0.
struct ZoneMinutes {
  int minutes;
  bool negative;
};
ZoneMinutes NormaliseZoneMinutes(const char* text);
