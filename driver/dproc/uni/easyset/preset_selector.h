// The Easy Set selector every document page carries (combo 1132 with Save 1133 and Edit 1134), the preset
// icon strip it shares with the icon pickers of the Save and Edit dialogs, and the rules of its buttons.
//
// HandleEasySetSelectorMessage and MarkEasySetModified are declared in page_hooks.h, where the pages find them.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "easyset_records.h"
#include "oemdev.h"
#include "page_hooks.h"

inline constexpr int kEasySetCombo = 1132;
inline constexpr int kEasySetSaveButton = 1133;
inline constexpr int kEasySetEditButton = 1134;
inline constexpr int kIconPickerCombo = 1903;

// Limits of the preset lists: all presets of an administrator's list (the factory item included), the
// private presets of a user, the shared presets (the factory item included).
inline constexpr int kMaxEasySetsInAll = 50;
inline constexpr int kMaxPrivateEasySets = 20;
inline constexpr int kMaxSharedEasySets = 30;

// The icon number every new preset is offered first (when the strip holds it).
inline constexpr int kPreferredPresetIcon = 56;

// What the buttons of a selector show.
struct EasySetButtons {
  bool save;
  bool edit;
};
// The button rule: Save only on "Untitled" and while the list has room (for an administrator fewer than 50
// presets in all, for others fewer than 20 private ones); both off on an application's document sheet of a
// printer connection.
EasySetButtons DecideEasySetButtons(bool untitled, bool administrator, int allItems, int privateItems,
                                    bool appSheetOnConnection);

// Presets of a list by kind: shared (isPrivate 0, the factory item included) and private.
struct EasySetCounts {
  int shared;
  int privates;
};
EasySetCounts CountEasySets(const EasySetList* list);

// Draws an entry of a preset list: mode 1 the item data is the EasySetItem, mode 0 it points to a holder whose
// first field is the EasySetItem pointer, any other mode no item.
void DrawPresetItem(HWND window, const DRAWITEMSTRUCT* item, int mode);
// Draws an entry of an icon picker (text "%03d" of the icon number, the icon centred).
void DrawIconPickerItem(HWND dialog, const DRAWITEMSTRUCT* item);
// Icons of the strip (bitmap 480 of the image library), 0 when it cannot be loaded.
int GetPresetIconCount();
// 1 when the model offers that icon (staple icons need Staple, punch icons HolePunch).
int IsPresetIconOffered(int icon);
// "%03d" of an icon number (out: 4 units).
void FormatIconNumber(int icon, WCHAR* out);
// Fills combo 1903 of the dialog with "%03d" of every offered icon, in number order.
void FillPresetIconCombo(HWND dialog);
// The position of the icon among the offered icons; the icon count - 1 when it is not offered; -1 without
// a strip.
int PresetIconComboIndex(int icon);

// What choosing a preset in the selector does to the sheet: the item becomes the list's current one (none:
// "Untitled", nothing applied), its settings and lists are applied, the host's items follow (hosted sheets),
// the sheet is told of the change and the device lists the settings use are refreshed when the printer
// acquires its options automatically. A preset that cannot be applied leaves the current item and the
// sheet as they were and tells the user; false then.
bool ApplyEasySetFromSelector(HWND page, LPCPROPSHEETPAGEW sheet, EasySetList* list, EasySetItem* item);
// Sets the sheet's preset state from the list's current item (PSM_CHANGED when it changed).
void SyncEasySetStateFromList(HWND page, EasySetList* list, OEMDEV* dev);
