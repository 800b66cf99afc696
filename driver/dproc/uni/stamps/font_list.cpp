// The font list.
#include "font_list.h"

#include <new>

namespace {

// Exact comparison, unit by unit (no locale, no case folding).
bool SameName(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

}  // namespace

FontList::~FontList() { DestroyFontList(this); }

void DeleteFontList(FontList* list, unsigned flags) {
  if (!list) return;
  // Deleting the list runs its virtual destructor, which calls DestroyFontList, so the nodes are
  // freed on both branches.
  if (flags & 1)
    delete list;
  else
    DestroyFontList(list);
}

void AddFontToList(FontList* list, const WCHAR* faceName, const LOGFONTW* lf) {
  if (!list || !faceName || !lf) return;
  FontListNode* tail = nullptr;
  for (FontListNode* n = list->pHead; n; n = n->pNext) {
    // One walk does both jobs: it stops at a duplicate and otherwise leaves tail on the last node,
    // so the new node can be linked without a second walk.
    if (SameName(n->szFaceName, faceName)) return;
    tail = n;
  }
  // The braces zero the node: pNext is null for the new tail, and a name of the full 64 characters
  // still ends in the zero of the 65th unit.
  auto* node = new (std::nothrow) FontListNode{};
  if (!node) return;
  for (int i = 0; i < 64 && faceName[i]; ++i) node->szFaceName[i] = faceName[i];
  node->lf = *lf;
  if (tail)
    tail->pNext = node;
  else
    list->pHead = node;
}

void DestroyFontList(FontList* list) {
  if (!list) return;
  FontListNode* n = list->pHead;
  while (n) {
    FontListNode* next = n->pNext;
    delete n;
    n = next;
  }
  list->pHead = nullptr;
}

namespace {

int CALLBACK CollectTrueTypeFont(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  // Returning 1 skips this font; 0 would end the whole enumeration.
  if (!lf || !(type & TRUETYPE_FONTTYPE) || (type & DEVICE_FONTTYPE)) return 1;
  const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  const WCHAR first = lf->lfFaceName[0];
  if (first == WSTR('@') || first == WSTR('&') || first == WSTR('$')) return 1;
  AddFontToList(reinterpret_cast<FontList*>(param), full->elfFullName[0] ? full->elfFullName : lf->lfFaceName, lf);
  return 1;
}

}  // namespace

void CollectTrueTypeFonts(FontList* list) {
  if (!list) return;
  if (HDC dc = CreateDCW(WSTR("DISPLAY"), nullptr, nullptr, nullptr)) {
    // A null family name makes GDI report one font of each family.
    EnumFontFamiliesW(dc, nullptr, CollectTrueTypeFont, reinterpret_cast<LPARAM>(list));
    DeleteDC(dc);
  }
}
