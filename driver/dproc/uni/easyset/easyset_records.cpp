// Preset records and the basic operations on a sheet's preset list.
#include "easyset_records.h"

#include <cstring>
#include <new>

// Builds preset items as single heap blocks, with the record first and its settings text right
// behind, and links them into a sheet's list. A header starts in InitEasySetHeader,
// CreateEasySetItem copies it together with the text, and AppendEasySet accepts the item only
// while magic and versionnum are right. From then on the list owns the item and FreeEasySetItems
// releases it.
const uint8_t kDefaultEasySetRestore[kEasySetRestoreFlags] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {

WCHAR g_defaultName[kEasySetNameChars] = {'D', 'e', 'f', 'a', 'u', 'l', 't', 0};
WCHAR g_untitledName[kEasySetNameChars] = {'U', 'n', 't', 'i', 't', 'l', 'e', 'd', 0};

template <size_t N>
void CopyCut(WCHAR (&dst)[N], LPCWSTR src) {
  std::memset(dst, 0, sizeof dst);
  if (src) StringCchCopyW(dst, N, src);
}

}  // namespace

WCHAR* EasySetDefaultName() { return g_defaultName; }
WCHAR* EasySetUntitledName() { return g_untitledName; }

void SetEasySetDisplayName(WCHAR* name, LPCWSTR text) {
  if (!name || !text || !text[0]) return;
  StringCchCopyW(name, kEasySetNameChars, text);
}

void InitEasySetHeader(EasySetHeader* header, LPCWSTR name, LPCWSTR comment) {
  if (!header) return;
  std::memset(header, 0, sizeof *header);
  std::memcpy(header->magic, "VQES", 4);
  header->versionnum = kEasySetVersionNum;
  CopyCut(header->name, name);
  CopyCut(header->comment, comment);
  std::memcpy(header->restore, kDefaultEasySetRestore, sizeof header->restore);
}

bool IsValidEasySetHeader(const EasySetHeader* header) {
  return header && std::memcmp(header->magic, "VQES", 4) == 0 && header->versionnum == kEasySetVersionNum;
}

EasySetItem* CreateEasySetItem(const EasySetHeader* header, const WCHAR* text, uint32_t textBytes) {
  if (!header || (textBytes && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The extra WCHAR stays zero after the memset, so the text ends in a terminator that textBytes
  // does not count: 10 bytes of text take 12 behind the record.
  size_t bytes = sizeof(EasySetItem) + textBytes + sizeof(WCHAR);
  auto* block = new (std::nothrow) unsigned char[bytes];
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  auto* item = reinterpret_cast<EasySetItem*>(block);
  item->header = *header;
  // The caller's header may carry another length; the stored one must match the bytes copied here,
  // since CloneEasySetItem copies by it.
  item->header.textBytes = textBytes;
  item->text = reinterpret_cast<WCHAR*>(block + sizeof(EasySetItem));
  if (textBytes) std::memcpy(item->text, text, textBytes);
  return item;
}

EasySetItem* CloneEasySetItem(const EasySetItem* item) {
  if (!item) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The links stay null in the copy, so it belongs to no list until it is appended.
  EasySetItem* copy = CreateEasySetItem(&item->header, item->text, item->header.textBytes);
  if (copy) {
    copy->isDefault = item->isDefault;
    copy->isPrivate = item->isPrivate;
  }
  return copy;
}

// The block was allocated as an unsigned char array and must be deleted as one; the text goes with
// it.
void FreeEasySetItem(EasySetItem* item) { delete[] reinterpret_cast<unsigned char*>(item); }

EasySetItem* FindEasySet(const EasySetList* list, LPCWSTR name, int32_t isPrivate) {
  if (!list || !name) return nullptr;
  // A name of 32 characters or more finds nothing, even where its first 32 equal a stored name.
  for (EasySetItem* i = list->head; i; i = i->next)
    if (i->isPrivate == isPrivate && wcsncmp(i->header.name, name, kEasySetNameChars) == 0 &&
        wcslen(name) < kEasySetNameChars)
      return i;
  return nullptr;
}

int AppendEasySet(EasySetList* list, EasySetItem* item, int32_t isPrivate) {
  if (!list || !item || !IsValidEasySetHeader(&item->header)) return 0;
  item->isPrivate = isPrivate;
  item->prev = list->tail;
  item->next = nullptr;
  if (list->tail)
    list->tail->next = item;
  else
    list->head = item;
  list->tail = item;
  return 1;
}

void FreeEasySetItems(EasySetList* list) {
  if (!list) return;
  for (EasySetItem* i = list->head; i;) {
    EasySetItem* next = i->next;
    FreeEasySetItem(i);
    i = next;
  }
  list->head = list->tail = list->current = nullptr;
}
