// Menus: handles over item lists, MENU / MENUEX resources, and TrackPopupMenu answered by the script.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dialogs.h"
#include "platform/modal_hooks.h"
#include "platform/resources.h"
#include "resource_internal.h"

namespace platform::menu {
namespace {

// One menu entry. A non-null sub makes it a pop-up. The sub-menu is held by handle and looked up
// in the table on use, so one destroyed elsewhere is simply not found.
struct Item {
  UINT type = MFT_STRING;  // MFT_ bits (MFT_SEPARATOR, MFT_OWNERDRAW, MFT_BITMAP ...)
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  // The caller's own value, stored and handed back but not interpreted here.
  ULONG_PTR data = 0;
  HBITMAP bitmap = nullptr;
};

struct Menu {
  bool popup = true;
  std::vector<Item> items;
};

// Guards the handle table and g_next, not the item lists. It is not recursive, so code holding it
// must not call Find, NewMenu or DestroyTree.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HMENU, std::shared_ptr<Menu>>& Table() {
  // Allocated once and not deleted, so menu calls made while static objects are being destroyed
  // still find a live table.
  static auto* t = new std::unordered_map<HMENU, std::shared_ptr<Menu>>();
  return *t;
}
uintptr_t g_next = 0x20000;

HMENU NewMenu(bool popup) {
  std::lock_guard<std::mutex> g(Lock());
  // Handles count up in steps of 4 (0x20004, 0x20008, ...) and are not reused after a destroy, so
  // a stale handle fails its lookup instead of reaching a newer menu.
  g_next += 4;
  HMENU h = reinterpret_cast<HMENU>(g_next);
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  Table()[h] = m;
  return h;
}

// Returns shared ownership, so the menu outlives a DestroyMenu made while the caller still works
// on it. A failed lookup sets the error, which lets callers just return.
std::shared_ptr<Menu> Find(HMENU h) {
  std::lock_guard<std::mutex> g(Lock());
  auto it = Table().find(h);
  if (it == Table().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second;
}

// The item a position or command id names; by command the search goes into sub-menus.
Item* Locate(HMENU h, UINT which, UINT flags, std::shared_ptr<Menu>* owner = nullptr, size_t* index = nullptr,
             int depth = 0) {
  // The depth limit ends the search when a menu has been hung beneath itself. The returned pointer
  // refers into the item vector, so it holds only until that list changes or the menu goes away.
  auto m = Find(h);
  if (!m || depth > 16) return nullptr;
  // A position counts in this menu alone and does not descend. Without MF_BYPOSITION the number is
  // taken as a command id.
  if (flags & MF_BYPOSITION) {
    if (which >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = which;
    return &m->items[which];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    // Pop-ups and separators are skipped, so a search for id 0 does not stop at a separator. With
    // duplicate ids the first match in item order wins, sub-menus being searched where they stand.
    if (!it.sub && !(it.type & MFT_SEPARATOR) && it.id == which) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
    if (it.sub) {
      // owner and index are filled by the level that finds the item, so a caller inserts into or
      // erases from the nested menu, not the one it started with.
      if (Item* found = Locate(it.sub, which, flags, owner, index, depth + 1)) return found;
    }
  }
  // A pop-up may be named by its handle as a command id.
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.sub && reinterpret_cast<UINT_PTR>(it.sub) == which) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
  }
  return nullptr;
}

// An item from the MF_ flags of AppendMenuW / InsertMenuW / ModifyMenuW.
bool ItemFromFlags(UINT flags, UINT_PTR idNew, LPCWSTR newItem, Item* out) {
  Item it;
  if (flags & MF_SEPARATOR) it.type |= MFT_SEPARATOR;
  if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    // The text argument changes meaning with the flags: here it is the caller's value and in the
    // next branch a bitmap handle, so neither may be read as a string.
    it.data = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<WCHAR*>(newItem));
  } else if (!(flags & MF_SEPARATOR) && newItem) {
    it.text = newItem;
  }
  if (flags & MF_MENUBARBREAK) it.type |= MFT_MENUBARBREAK;
  if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
  if (flags & MF_GRAYED) it.state |= MF_GRAYED;
  if (flags & MF_DISABLED) it.state |= MF_DISABLED;
  if (flags & MF_CHECKED) it.state |= MF_CHECKED;
  if (flags & MF_DEFAULT) it.state |= MF_DEFAULT;
  if (flags & MF_POPUP) {
    // For a pop-up the id argument carries the sub-menu's handle, and id stays 0. An unknown
    // handle is refused before out is written, so the caller's item stays as it was.
    it.sub = reinterpret_cast<HMENU>(idNew);
    if (!Find(it.sub)) return false;
  } else {
    it.id = static_cast<UINT>(idNew);
  }
  *out = std::move(it);
  return true;
}

void DestroyTree(HMENU h, int depth) {
  std::shared_ptr<Menu> m;
  {
    // The lock is held only for the table update, because the recursion below takes it again. The
    // shared pointer keeps the items alive for the loop.
    std::lock_guard<std::mutex> g(Lock());
    auto it = Table().find(h);
    if (it == Table().end()) return;
    m = it->second;
    // Erasing before descending means a sub-menu that leads back here is no longer found, which
    // ends the recursion.
    Table().erase(it);
  }
  if (depth > 16) return;
  for (Item& it : m->items)
    if (it.sub) DestroyTree(it.sub, depth + 1);
}

// Bounded reader of menu templates.
struct Cursor {
  // Reads little-endian values from size bytes at p. Once a read fails, ok stays false and further
  // reads fail too, so a parser can do several reads and test ok once.
  const BYTE* p;
  size_t size;
  size_t pos = 0;
  bool ok = true;
  WORD U16() {
    // The second test matters when Align4 or a header offset has moved pos beyond size: the
    // unsigned subtraction then wraps to a huge number and the first test passes.
    if (size - pos < 2 || pos > size) {
      ok = false;
      return 0;
    }
    WORD v = static_cast<WORD>(p[pos] | (p[pos + 1] << 8));
    pos += 2;
    return v;
  }
  DWORD U32() {
    // The low word is read in its own statement to fix the order: bytes 78 56 34 12 give
    // 0x12345678.
    DWORD lo = U16();
    return lo | (static_cast<DWORD>(U16()) << 16);
  }
  // Stops at the zero terminator or when the data runs out. In the latter case the text is partial
  // and ok is false, so callers test ok before using it.
  std::u16string Str() {
    std::u16string s;
    for (;;) {
      WORD c = U16();
      if (!ok || !c) return s;
      s += static_cast<char16_t>(c);
    }
  }
  // Rounds up relative to the start of the template: 5 becomes 8, and 8 stays 8.
  void Align4() { pos = (pos + 3) & ~size_t{3}; }
};

// Reads one level of a MENU template, up to the item flagged MF_END. A pop-up's children follow it
// directly and end with their own MF_END, so each recursion consumes exactly its level.
bool ParseMenu(Cursor& c, HMENU into, int depth) {
  if (depth > 16) return false;
  for (;;) {
    WORD flags = c.U16();
    Item it;
    // A pop-up has no id word in this format; reading one would swallow the first character of its
    // text.
    if (!(flags & MF_POPUP)) it.id = c.U16();
    it.text = c.Str();
    if (!c.ok) return false;
    if (flags & MF_GRAYED) it.state |= MF_GRAYED;
    if (flags & MF_DISABLED) it.state |= MF_DISABLED;
    if (flags & MF_CHECKED) it.state |= MF_CHECKED;
    if (flags & MF_MENUBARBREAK) it.type |= MFT_MENUBARBREAK;
    if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
    if (flags & MF_HELP) it.type |= MFT_RIGHTJUSTIFY;
    // A plain item with id 0, no text and no flags is a separator.
    if (!(flags & MF_POPUP) && it.id == 0 && it.text.empty() && !(flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED)))
      it.type |= MFT_SEPARATOR;
    if (flags & MF_POPUP) {
      it.sub = CreatePopupMenu();
      if (!ParseMenu(c, it.sub, depth + 1)) {
        // The new sub-menu is not yet attached to its parent, so destroying the root would not
        // reach it; it has to be released here.
        DestroyMenu(it.sub);
        return false;
      }
    }
    Find(into)->items.push_back(std::move(it));
    if (flags & MF_END) return true;
  }
}

// The MENUEX counterpart of ParseMenu: items start on 4-byte boundaries and carry full type, state
// and id fields. Bit 0x01 of resinfo announces a sub-menu and 0x80 ends the level.
bool ParseMenuEx(Cursor& c, HMENU into, int depth) {
  if (depth > 16) return false;
  for (;;) {
    c.Align4();
    Item it;
    it.type = c.U32();
    it.state = c.U32();
    it.id = c.U32();
    WORD resinfo = c.U16();
    it.text = c.Str();
    if (!c.ok) return false;
    if (resinfo & 0x01) {
      // Only a pop-up has this help id, aligned after its text. It must be consumed even though it
      // is not kept, or the first child would be read from the wrong place.
      c.Align4();
      c.U32();  // help id
      it.sub = CreatePopupMenu();
      if (!c.ok || !ParseMenuEx(c, it.sub, depth + 1)) {
        DestroyMenu(it.sub);
        return false;
      }
    }
    Find(into)->items.push_back(std::move(it));
    if (resinfo & 0x80) return true;
  }
}

// Builds the whole tree or nothing: truncated data, an unknown version or nesting beyond the depth
// limit gives null with ERROR_INVALID_DATA. On success the caller owns the returned menu.
HMENU FromTemplate(const BYTE* p, size_t size) {
  Cursor c{p, size};
  WORD version = c.U16();
  WORD offset = c.U16();
  if (!c.ok || (version != 0 && version != 1)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The offset counts from the end of the two header words: 0 starts the items at byte 4, and 4
  // starts them at byte 8. One beyond the data is caught by the first read.
  c.pos = 4 + offset;
  if (version == 1) c.pos = 4 + offset;  // after the header's help id
  HMENU m = CreateMenu();
  bool ok = version == 0 ? ParseMenu(c, m, 0) : ParseMenuEx(c, m, 0);
  if (!ok) {
    DestroyMenu(m);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return m;
}

// The item Get/SetMenuItemInfo act on, or null with the error set: a structure shorter than the
// one these calls know is refused; a missing item in a live menu is ERROR_NOT_FOUND.
Item* ItemForInfo(HMENU hmenu, UINT item, BOOL fByPosition, const MENUITEMINFOW* mii) {
  if (!mii || mii->cbSize < 48) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Item* it = Locate(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  // An unknown menu keeps the invalid-handle error that Locate's lookup set; only a live menu
  // without the item gets this one.
  if (!it && Find(hmenu)) SetLastError(ERROR_NOT_FOUND);
  return it;
}

}  // namespace
}  // namespace platform::menu

using namespace platform::menu;

HMENU WINAPI CreateMenu() { return NewMenu(false); }
HMENU WINAPI CreatePopupMenu() { return NewMenu(true); }

// Takes the sub-menus along. One that must survive has to be detached with RemoveMenu first.
BOOL WINAPI DestroyMenu(HMENU hMenu) {
  if (!Find(hMenu)) return FALSE;
  DestroyTree(hMenu, 0);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
  std::lock_guard<std::mutex> g(Lock());
  return Table().count(hMenu) ? TRUE : FALSE;
}

// Inserts before the item named by position or command; a command found in a sub-menu puts the new
// item there. With three items, position 1 shifts the old second item to index 2, while position 7
// or -1 appends. An unknown command fails.
BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  auto m = Find(hMenu);
  if (!m) return FALSE;
  Item it;
  if (!ItemFromFlags(uFlags, uIDNewItem, lpNewItem, &it)) return FALSE;
  size_t at = m->items.size();
  std::shared_ptr<Menu> owner = m;
  if (uPosition != static_cast<UINT>(-1)) {
    size_t idx = 0;
    if (Locate(hMenu, uPosition, uFlags, &owner, &idx))
      at = idx;
    else if (uFlags & MF_BYPOSITION)
      at = m->items.size();
    else {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(at), std::move(it));
  return TRUE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  auto m = Find(hMenu);
  if (!m) return FALSE;
  Item it;
  if (!ItemFromFlags(uFlags, uIDNewItem, lpNewItem, &it)) return FALSE;
  m->items.push_back(std::move(it));
  return TRUE;
}

BOOL WINAPI ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  Item* it = Locate(hMnu, uPosition, uFlags);
  if (!it) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // The replacement is built completely first, so a refused one leaves the old item intact.
  // Nothing is merged: state and text not given again are lost.
  Item fresh;
  if (!ItemFromFlags(uFlags, uIDNewItem, lpNewItem, &fresh)) return FALSE;
  *it = std::move(fresh);
  return TRUE;
}

BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi) {
  auto m = Find(hmenu);
  if (!m) return FALSE;
  if (!lpmi || lpmi->cbSize < 48) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only members named in fMask are read; the rest of the item keeps its defaults.
  Item it;
  if (lpmi->fMask & (MIIM_TYPE | MIIM_FTYPE)) it.type = lpmi->fType;
  if (lpmi->fMask & MIIM_STATE) it.state = lpmi->fState;
  if (lpmi->fMask & MIIM_ID) it.id = lpmi->wID;
  if (lpmi->fMask & MIIM_SUBMENU) {
    if (lpmi->hSubMenu && !Find(lpmi->hSubMenu)) return FALSE;
    it.sub = lpmi->hSubMenu;
  }
  if (lpmi->fMask & MIIM_DATA) it.data = lpmi->dwItemData;
  // MIIM_STRING means dwTypeData is text. The older MIIM_TYPE means so only for plain items, since
  // for the excluded types the pointer may not be a string.
  if (((lpmi->fMask & MIIM_STRING) ||
       ((lpmi->fMask & MIIM_TYPE) && !(lpmi->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))) &&
      lpmi->dwTypeData)
    it.text = lpmi->dwTypeData;
  size_t at = m->items.size();
  std::shared_ptr<Menu> owner = m;
  if (item != static_cast<UINT>(-1)) {
    size_t idx = 0;
    if (Locate(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &idx))
      at = idx;
    else if (!fByPosition) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(at), std::move(it));
  return TRUE;
}

BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
  Item* it = ItemForInfo(hmenu, item, fByPosition, lpmii);
  if (!it) return FALSE;
  if (lpmii->fMask & (MIIM_TYPE | MIIM_FTYPE)) lpmii->fType = it->type;
  if (lpmii->fMask & MIIM_STATE) lpmii->fState = it->state;
  if (lpmii->fMask & MIIM_ID) lpmii->wID = it->id;
  if (lpmii->fMask & MIIM_SUBMENU) lpmii->hSubMenu = it->sub;
  if (lpmii->fMask & MIIM_DATA) lpmii->dwItemData = it->data;
  if (lpmii->fMask & (MIIM_STRING | MIIM_TYPE)) {
    // cch is the buffer size on entry and the copied length on return: ten characters of text with
    // cch 5 copy four plus the terminator and set cch to 4. Without a buffer it reports 10, so the
    // caller then needs room for 11.
    if (lpmii->dwTypeData && lpmii->cch > 0) {
      size_t n = std::min<size_t>(it->text.size(), lpmii->cch - 1);
      for (size_t i = 0; i < n; ++i) lpmii->dwTypeData[i] = it->text[i];
      lpmii->dwTypeData[n] = 0;
      lpmii->cch = static_cast<UINT>(n);
    } else {
      lpmii->cch = static_cast<UINT>(it->text.size());
    }
  }
  return TRUE;
}

BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmii) {
  Item* it = ItemForInfo(hmenu, item, fByPosition, lpmii);
  if (!it) return FALSE;
  // The type is stored before the text test below, which looks at the new type, so one call can
  // turn a separator into a text item.
  if (lpmii->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = lpmii->fType;
  if (lpmii->fMask & MIIM_STATE) it->state = lpmii->fState;
  if (lpmii->fMask & MIIM_ID) it->id = lpmii->wID;
  if (lpmii->fMask & MIIM_SUBMENU) it->sub = lpmii->hSubMenu;
  if (lpmii->fMask & MIIM_DATA) it->data = lpmii->dwItemData;
  if ((lpmii->fMask & (MIIM_STRING | MIIM_TYPE)) && lpmii->dwTypeData && !(it->type & (MFT_SEPARATOR | MFT_BITMAP)))
    it->text = lpmii->dwTypeData;
  return TRUE;
}

namespace {
// Shared by DeleteMenu and RemoveMenu. The item is erased from the menu that holds it, which may
// be a sub-menu of hMenu when it is named by command.
BOOL RemoveItem(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroySub) {
  std::shared_ptr<Menu> owner;
  size_t idx = 0;
  Item* it = Locate(hMenu, uPosition, uFlags, &owner, &idx);
  if (!it) {
    if (Find(hMenu)) SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // Copied out now because the erase invalidates the item pointer.
  HMENU sub = it->sub;
  owner->items.erase(owner->items.begin() + static_cast<long>(idx));
  if (destroySub && sub) DestroyMenu(sub);
  return TRUE;
}
}  // namespace

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return RemoveItem(hMenu, uPosition, uFlags, true); }
// Leaves the sub-menu alive, so the caller can attach it elsewhere or must destroy it.
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return RemoveItem(hMenu, uPosition, uFlags, false); }

// uCheck carries both the lookup mode and the new mark. The previous mark is returned, or -1 when
// there is no such item.
DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  Item* it = Locate(hMenu, uIDCheckItem, uCheck);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return old;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  Item* it = Locate(hMenu, uIDEnableItem, uEnable);
  if (!it) return -1;
  // Both bits are replaced together, so passing neither enables the item. The old bits are
  // returned for the caller to restore.
  BOOL old = static_cast<BOOL>(it->state & (MF_GRAYED | MF_DISABLED));
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  Item* it = Locate(hMenu, uId, uFlags);
  if (!it) return static_cast<UINT>(-1);
  UINT s = it->state | it->type;
  if (it->sub) {
    int n = GetMenuItemCount(it->sub);
    // For a pop-up the item count moves into the bits above the low byte: three items with no
    // other flags give 0x310. A sub-menu that no longer exists counts as 0.
    s = (static_cast<UINT>(n < 0 ? 0 : n) << 8) | (s & 0xff) | MF_POPUP;
  }
  return s;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
  auto m = Find(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
  auto m = Find(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(nPos)].sub;
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  auto m = Find(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(nPos)];
  // A pop-up answers -1 like a bad position; GetSubMenu tells the two apart.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  Item* it = Locate(hMenu, uIDItem, flags);
  if (!it) return 0;
  // Without a usable buffer the full length is returned. Otherwise the text is cut to fit: "Open"
  // with cchMax 4 yields "Ope" and returns 3.
  if (!lpString || cchMax <= 0) return static_cast<int>(it->text.size());
  size_t n = std::min<size_t>(it->text.size(), static_cast<size_t>(cchMax - 1));
  for (size_t i = 0; i < n; ++i) lpString[i] = it->text[i];
  lpString[n] = 0;
  return static_cast<int>(n);
}

HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  auto bytes = platform::FindResourceBytes(hInstance, RT_MENU, lpMenuName);
  if (!bytes.data()) return nullptr;
  return FromTemplate(bytes.data(), bytes.size());
}

HMENU WINAPI LoadMenuIndirectW(const void* lpMenuTemplate) {
  if (!lpMenuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An in-memory template carries no size; the parser stops at its last item.
  return FromTemplate(static_cast<const BYTE*>(lpMenuTemplate), SIZE_MAX / 2);
}

// Shows nothing and ignores the coordinates: the current modal user supplies the choice. No user,
// or no answer from it, leaves chosen at 0, as if the menu had been dismissed.
BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int, int, HWND hwnd, LPTPMPARAMS) {
  if (!Find(hMenu)) return FALSE;
  UINT chosen = 0;
  if (platform::modal::ModalUser* user = platform::modal::CurrentModalUser()) {
    if (std::optional<UINT> c = user->MenuChoice(hMenu, hwnd)) chosen = *c;
  }
  // Only an enabled command of the menu can be chosen.
  if (chosen) {
    // The search covers sub-menus too, so a nested command is a valid choice. A rejected one is
    // recorded and then treated as no choice.
    Item* it = Locate(hMenu, chosen, MF_BYCOMMAND);
    if (!it || it->sub || (it->type & MFT_SEPARATOR) || (it->state & (MF_GRAYED | MF_DISABLED))) {
      platform::modal::RecordModalError("menu: scripted command " + std::to_string(chosen) +
                                        " is not an enabled item; nothing chosen");
      chosen = 0;
    }
  }
  // The caller gets the command id itself, 0 for none, and no message is posted.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted, not sent, so the window handles the command from its message queue and not inside this
  // call.
  if (chosen && hwnd && !(uFlags & TPM_NONOTIFY)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen ? TRUE : FALSE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}
