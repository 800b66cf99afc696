// The list of TrueType faces offered for watermarks and stamps (and the Font Setting dialog's substitution
// list): one node per face name, in the order they were added.
#pragma once

#include <platform/win32.h>

struct FontListNode {
  WCHAR szFaceName[65];  // at most 64 characters
  LOGFONTW lf;
  FontListNode* pNext;
};

class FontList {
 public:
  FontList() = default;
  FontList(const FontList&) = delete;
  FontList& operator=(const FontList&) = delete;
  // Deleting the list frees its nodes first.
  virtual ~FontList();
  FontListNode* pHead = nullptr;
};

// Frees every node (DestroyFontList) and, when bit 0 of flags is set, the list itself.
void DeleteFontList(FontList* list, unsigned flags);
// Appends a node for faceName unless a node of exactly that name (case-sensitive) exists; a node that
// cannot be allocated leaves the list as it was.
void AddFontToList(FontList* list, const WCHAR* faceName, const LOGFONTW* lf);
// Frees every node; the list is empty afterwards.
void DestroyFontList(FontList* list);
// Adds every TrueType face of the display (not the vertical "@", "&" or "$" faces), by full name.
void CollectTrueTypeFonts(FontList* list);
