// Filling, selecting, storing and drawing the controls of the Color Setting dialogs.
#include "colour_combos.h"

#include <cstring>
#include <iterator>

#include "owner_draw.h"
#include "profile_display_name.h"
#include "sheet_context.h"

namespace {

using K = ColourControlKind;
using T = ColourTable;

constexpr size_t kNoField = static_cast<size_t>(-1);
// Size in WCHARs of both name fields of a ColorProfileEntry: 40 characters and a terminator.
constexpr size_t kNameUnits = 41;

// Offsets let one table describe fields of different types. ReadField, WriteField and EntryOf turn
// them back into addresses, so the widths given in the table must match the OEMDEV members.
#define AT(f) offsetof(OEMDEV, f)
// FindColourControl searches these rows by id. An RgbSource or Destination row needs an entry
// offset, because its store routine writes through EntryOf without a null test. Those stores also
// write two bytes whatever idWidth says, so the field must be an int16.
const ColourControl kControls[] = {
    {colour_ids::kCommonSource, K::OptionListFallback, T::RgbSource, AT(nCommonRGBColor), 2, kNoEntry},
    {colour_ids::kImageSource, K::RgbSource, T::ImageSource, AT(nImageRGBColor), 2, AT(ImageRGBSc)},
    {colour_ids::kImageIntent, K::OptionList, T::ImageIntent, AT(ColorImage.nColorChg), 1, kNoEntry},
    {colour_ids::kImageGrey, K::OptionList, T::ImageGrey, AT(ColorImage.nMkBlack), 1, kNoEntry},
    {colour_ids::kImageDest, K::Destination, T::Destination, AT(nImageDestColor), 2, AT(ImageDestSc)},
    {colour_ids::kImageHalftone, K::OptionList, T::ImageHalftone, AT(ColorImage.nScreen), 1, kNoEntry},
    {colour_ids::kImageEdge, K::CheckBox, T::Count, AT(bImageEdgeEnhance), 1, kNoEntry},
    {colour_ids::kTextSource, K::RgbSource, T::TextSource, AT(nCharRGBColor), 2, AT(CharRGBSc)},
    {colour_ids::kTextIntent, K::OptionList, T::TextIntent, AT(ColorChar.nColorChg), 1, kNoEntry},
    {colour_ids::kTextGrey, K::OptionList, T::TextGrey, AT(ColorChar.nMkBlack), 1, kNoEntry},
    {colour_ids::kTextDest, K::Destination, T::Destination, AT(nCharDestColor), 2, AT(CharDestSc)},
    {colour_ids::kTextHalftone, K::OptionList, T::TextHalftone, AT(ColorChar.nScreen), 1, kNoEntry},
    {colour_ids::kTextEdge, K::CheckBox, T::Count, AT(bCharEdgeEnhance), 1, kNoEntry},
    {colour_ids::kGraphSource, K::RgbSource, T::GraphicsSource, AT(nGraphicsRGBColor), 2, AT(GraphRGBSc)},
    {colour_ids::kGraphIntent, K::OptionList, T::GraphicsIntent, AT(ColorGraphics.nColorChg), 1, kNoEntry},
    {colour_ids::kGraphGrey, K::OptionList, T::GraphicsGrey, AT(ColorGraphics.nMkBlack), 1, kNoEntry},
    {colour_ids::kGraphDest, K::Destination, T::Destination, AT(nGraphDestColor), 2, AT(GraphDestSc)},
    {colour_ids::kGraphHalftone, K::OptionList, T::GraphicsHalftone, AT(ColorGraphics.nScreen), 1, kNoEntry},
    {colour_ids::kGraphEdge, K::CheckBox, T::Count, AT(bGraphEdgeEnhance), 1, kNoEntry},
    {colour_ids::kSameAsImage, K::SameAs, T::Count, AT(nColorGraphics), 1, kNoEntry},
    {colour_ids::kSameAsText, K::SameAs, T::Count, AT(nColorGraphics), 1, kNoEntry},
    {colour_ids::kSimulation, K::Simulation, T::Simulation, AT(nSimProfileMode), 2, AT(SimProfile)},
    {colour_ids::kMatchPaper, K::CheckBox, T::Count, AT(bMatchPaperColor), 1, kNoEntry},
    {colour_ids::kCmykGrey, K::OptionListFallback, T::CmykGrey, AT(nSimCMYKGray), 2, kNoEntry},
    {colour_ids::kDestination, K::Destination, T::Destination, AT(nDestProfileMode), 2, AT(DestProfile)},
};

// ---- OEMDEV fields by offset ----

int ReadField(const OEMDEV* dev, size_t offset, int width) {
  // A one-byte field is read unsigned (0 to 255), a two-byte field signed. The memcpy keeps the
  // read valid at any alignment.
  const auto* p = reinterpret_cast<const uint8_t*>(dev) + offset;
  if (width == 1) return *p;
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The value is cut to the field's width without a range check: 256, the first resident RGB id,
// fits the int16 form but would become 0 in a one-byte field.
void WriteField(OEMDEV* dev, size_t offset, int width, LRESULT value) {
  auto* p = reinterpret_cast<uint8_t*>(dev) + offset;
  if (width == 1) {
    *p = static_cast<uint8_t>(value);
    return;
  }
  const auto v = static_cast<int16_t>(value);
  std::memcpy(p, &v, sizeof v);
}

// Null for controls without a stored profile, so callers that handle several kinds must not use
// the result before the kind is known.
ColorProfileEntry* EntryOf(OEMDEV* dev, const ColourControl& c) {
  return c.entry == kNoEntry ? nullptr
                             : reinterpret_cast<ColorProfileEntry*>(reinterpret_cast<uint8_t*>(dev) + c.entry);
}

// ---- The sheet's printer-resident lists: 0 RGB sources, 1 simulation, 2 destination ----

enum ResidentList { kRgbList = 0, kSimulationList = 1, kDestinationList = 2 };

// The list's entries and a count bounded by the block's room; null and 0 without a list.
const ColorProfileEntry* ResidentEntries(LPCPROPSHEETPAGEW page, ResidentList which, uint32_t* count) {
  *count = 0;
  // Dialogs without a page record or sheet state simply have no resident profiles; callers treat
  // null as an empty list.
  const SheetUiState* state = page ? GetSheetUiState(page) : nullptr;
  if (!state) return nullptr;
  const ResidentProfileList& list = state->ResidentProfiles[which];
  if (!list.pEntries) return nullptr;
  *count = list.nCount < kResidentProfileRoom ? list.nCount : kResidentProfileRoom;
  return list.pEntries;
}

// Resident entry index of the list, or null when it is out of range.
const ColorProfileEntry* ResidentEntry(LPCPROPSHEETPAGEW page, ResidentList which, LRESULT index) {
  // The list is looked up again on each call, so an index taken from older item data is checked
  // against the present count. The sign test comes first, since data below the base gives a
  // negative index.
  uint32_t count = 0;
  const ColorProfileEntry* entries = ResidentEntries(page, which, &count);
  if (!entries || index < 0 || index >= static_cast<LRESULT>(count)) return nullptr;
  return &entries[index];
}

// A copy whose names hold at most 40 characters and end with a terminator.
void CopyProfile(ColorProfileEntry* to, const ColorProfileEntry& from) {
  // The whole record is copied, then the last unit of both names is forced to zero, so a source
  // name that fills its field cannot run on into the next member.
  std::memcpy(to, &from, sizeof *to);
  to->szProfileName[kNameUnits - 1] = 0;
  to->szDownloadName[kNameUnits - 1] = 0;
}

// The entry cleared, its profile name the text of the list row with that id (empty without one).
void SetBuiltInProfile(ColorProfileEntry* to, const OptionItem* rows, LRESULT id) {
  // Clearing first also removes the old download name. As an empty name matches nothing in
  // SameDownloadName, a built-in choice can't later be taken for a resident profile.
  std::memset(to, 0, sizeof *to);
  for (const OptionItem* row = rows; row && row->szKeyword[0]; ++row)
    if (row->nValue == id) {
      ColourRowText(row, to->szProfileName, kNameUnits);
      return;
    }
}

// Download names compared without case within their fields; an empty name matches nothing.
bool SameDownloadName(const WCHAR* a, const WCHAR* b) {
  // The buffers are one unit longer than the fields and zeroed, so a name that uses all 41 units
  // is still terminated for the comparison.
  WCHAR x[kNameUnits + 1] = {}, y[kNameUnits + 1] = {};
  std::memcpy(x, a, kNameUnits * sizeof(WCHAR));
  std::memcpy(y, b, kNameUnits * sizeof(WCHAR));
  // Testing x alone is enough: if only y is empty, the comparison already fails.
  return x[0] && _wcsicmp(x, y) == 0;
}

// Index of the resident profile whose download name equals the entry's, or -1.
int MatchResident(LPCPROPSHEETPAGEW page, ResidentList which, const ColorProfileEntry& stored) {
  // The first match wins when two profiles share a download name. The result is a list index, not
  // a combo position: callers add kResidentProfileBase to search item data, or 1 to skip the
  // automatic row.
  uint32_t count = 0;
  const ColorProfileEntry* entries = ResidentEntries(page, which, &count);
  for (uint32_t i = 0; entries && i < count; ++i)
    if (SameDownloadName(entries[i].szDownloadName, stored.szDownloadName)) return static_cast<int>(i);
  return -1;
}

// ---- Combo helpers ----

LRESULT AddEntry(HWND combo, const WCHAR* text, LRESULT data) {
  // The returned position is used for the item data, so the pair stays together even if the combo
  // sorts its entries. A negative result (CB_ERR or CB_ERRSPACE) leaves nothing to attach data to.
  const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

// Compares the ids held as item data, not the texts, so translated or duplicate texts don't
// matter. The first match is returned.
LRESULT FindData(HWND combo, LRESULT data) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return i;
  return CB_ERR;
}

// The item data of the selection; false without one.
bool SelectedData(HWND combo, LRESULT* data, LRESULT* position = nullptr) {
  // On failure neither output is written. StoreDestinationProfile relies on this to keep its
  // starting position of -1.
  if (!combo) return false;
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return false;
  if (position) *position = at;
  *data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  return true;
}

// Item data is 128 plus the list index. In a destination combo, where one automatic row comes
// first, the third profile has data 130 and position 3.
void AddResidentProfiles(HWND combo, LPCPROPSHEETPAGEW page, ResidentList which) {
  uint32_t count = 0;
  const ColorProfileEntry* entries = ResidentEntries(page, which, &count);
  for (uint32_t i = 0; entries && i < count; ++i) {
    // Every profile gets its entry, so that the positions of the destination combos stay those of the list.
    WCHAR text[kProfileDisplayNameUnits] = {};
    FormatProfileDisplayName(&entries[i], text, kProfileDisplayNameUnits);
    AddEntry(combo, text, kResidentProfileBase + static_cast<LRESULT>(i));
  }
}

// Only the value 1 means image; every other value shows as text. Both buttons are set explicitly
// because CheckDlgButton does not clear the other radio of a group.
void CheckRadios(HWND dialog, const OEMDEV* dev) {
  const bool image = dev->nColorGraphics == 1;
  CheckDlgButton(dialog, colour_ids::kSameAsImage, image ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, colour_ids::kSameAsText, image ? BST_UNCHECKED : BST_CHECKED);
}

// The item data of a control for the Same-as store: the selection's, 0 for an absent control, nothing
// (false) for a present combo without a selection.
bool SameAsSource(HWND dialog, int id, LRESULT* data) {
  // The two cases differ on purpose: an absent control makes the caller write 0, while a present
  // combo without a selection makes it leave the field alone.
  HWND combo = GetDlgItem(dialog, id);
  if (!combo) {
    *data = 0;
    return true;
  }
  return SelectedData(combo, data);
}

// The icon is passed on only when nDisabledMark is set; otherwise 0 goes to the helper. The buffer
// has the same 48 units as in FillColourCombo, so drawn and added texts are cut at the same
// length.
void DrawRow(const DRAWITEMSTRUCT* item, const OptionItem* row) {
  WCHAR text[48] = {};
  ColourRowText(row, text, std::size(text));
  DrawIconTextItem(item, row->nDisabledMark ? row->nIconId : 0, text);
}

// Lists end at the row with an empty keyword; a null list gives null.
const OptionItem* RowOf(const OptionItem* rows, LRESULT id) {
  for (const OptionItem* row = rows; row && row->szKeyword[0]; ++row)
    if (row->nValue == id) return row;
  return nullptr;
}

// A null entry means the profile is no longer in the list. The item then keeps the background that
// PaintItem has just filled and shows no text.
void DrawProfile(const DRAWITEMSTRUCT* item, const ColorProfileEntry* entry) {
  if (!entry) return;
  WCHAR text[kProfileDisplayNameUnits] = {};
  if (FormatProfileDisplayName(entry, text, kProfileDisplayNameUnits)) DrawIconTextItem(item, 0, text);
}

// The common frame of every painter: background and entry for a real item drawn whole or selected, then
// the focus rectangle where the item or the box asks for it.
template <typename Paint>
void PaintItem(const DRAWITEMSTRUCT* item, Paint paint) {
  if (!item) return;
  // Windows sends itemID -1 for an empty combo. There is no item data to look up then, so only the
  // focus rectangle is drawn.
  const bool real = item->itemID != static_cast<UINT>(-1);
  // A pure focus change skips the background and the text.
  if (real && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    FillItemBackground(item, 0);
    paint(static_cast<LRESULT>(item->itemData));
  }
  // The last condition restores the rectangle after a repaint while the box holds the focus, since
  // the background fill has just covered it.
  if ((item->itemAction & ODA_FOCUS) || !real || ((item->itemState & ODS_FOCUS) && GetFocus() == item->hwndItem))
    DrawItemFocusRect(item, 0);
}

}  // namespace

// The pointer refers to the static table, so callers may keep it.
const ColourControl* FindColourControl(int id) {
  for (const ColourControl& c : kControls)
    if (c.id == id) return &c;
  return nullptr;
}

void ColourRowText(const OptionItem* row, WCHAR* out, size_t outUnits) {
  // Once a buffer exists it is terminated before the row is looked at, so a null row gives an
  // empty string.
  if (!out || outUnits == 0) return;
  out[0] = 0;
  if (!row) return;
  size_t n = 0;
  if (row->szDisplayName[0]) {
    // Three limits end the copy: room for the terminator in out, the size of the name field, and
    // the name's own terminator.
    while (n + 1 < outUnits && n < std::size(row->szDisplayName) && row->szDisplayName[n]) {
      out[n] = row->szDisplayName[n];
      ++n;
    }
  } else {
    // Used only when the description gave no text. The prefixes are tried in turn on the already
    // shortened keyword, so "Img_X" becomes "X". Bytes are widened one by one as unsigned values,
    // without a code page conversion.
    const char* keyword = row->szKeyword;
    for (const char* prefix : {"Img_", "Text_", "Graph_"})
      if (std::strncmp(keyword, prefix, std::strlen(prefix)) == 0) keyword += std::strlen(prefix);
    for (size_t i = 0; n + 1 < outUnits && i < sizeof row->szKeyword && keyword[i] &&
                       keyword + i < row->szKeyword + sizeof row->szKeyword;
         ++i)
      out[n++] = static_cast<WCHAR>(static_cast<unsigned char>(keyword[i]));
  }
  out[n] = 0;
}

const OptionItem* ColourComboRows(const ColourControl& control, LPCPROPSHEETPAGEW page) {
  // Only the three object RGB sources depend on the page. The common source goes through the
  // default branch like any other table, and T::Count marks check boxes and radios, which have no
  // rows.
  switch (control.table) {
    case T::ImageSource:
      return GetImageSourceList(page);
    case T::TextSource:
      return GetTextSourceList(page);
    case T::GraphicsSource:
      return GetGraphicsSourceList(page);
    case T::Count:
      return nullptr;
    default:
      return GetColourTable(control.table);
  }
}

void AppendResidentRgbProfiles(HWND combo, LPCPROPSHEETPAGEW page) {
  if (!combo) return;
  uint32_t count = 0;
  const ColorProfileEntry* entries = ResidentEntries(page, kRgbList, &count);
  for (uint32_t i = 0; entries && i < count; ++i) {
    WCHAR text[kProfileDisplayNameUnits] = {};
    // Leaving out a profile is harmless here because selecting, storing and drawing go by item
    // data. If the second of three fails, the combo holds 256 and 258, and 258 still means index
    // 2.
    if (!FormatProfileDisplayName(&entries[i], text, kProfileDisplayNameUnits)) continue;
    AddEntry(combo, text, kResidentRgbBase + static_cast<LRESULT>(i));
  }
}

void FillColourCombo(const ColourDialogScope& scope, const ColourControl& control) {
  HWND combo = GetDlgItem(scope.dialog, control.id);
  if (!combo || control.kind == K::CheckBox || control.kind == K::SameAs) return;
  // Emptying first prevents doubled rows on a refill. It also drops the selection, so
  // SelectColourControl has to follow if the stored value is to be shown.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const OptionItem* row = ColourComboRows(control, scope.page); row && row->szKeyword[0]; ++row) {
    WCHAR text[48] = {};
    ColourRowText(row, text, std::size(text));
    AddEntry(combo, text, row->nValue);
    // The destination lists have one built-in row: automatic.
    if (control.kind == K::Destination) break;
  }
  // Resident profiles go in after the built-in rows, so position 0, the fallback of the select
  // routines, is a built-in row whenever the list has one.
  switch (control.kind) {
    case K::RgbSource:
      // Outside a hosted template StoreRgbSource keeps no profile entry, so resident sources are
      // not offered.
      if (scope.hosted) AppendResidentRgbProfiles(combo, scope.page);
      break;
    case K::Simulation:
      AddResidentProfiles(combo, scope.page, kSimulationList);
      break;
    case K::Destination:
      AddResidentProfiles(combo, scope.page, kDestinationList);
      break;
    default:
      break;
  }
}

// Serves both RgbSource and OptionListFallback, which share the rule that an unknown value falls
// back to the first row.
void SelectRgbSource(const ColourDialogScope& scope, const ColourControl& control) {
  HWND combo = GetDlgItem(scope.dialog, control.id);
  if (!combo || !scope.dev) return;
  const LRESULT at = FindData(combo, ReadField(scope.dev, control.field, control.idWidth));
  if (at != CB_ERR) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    return;
  }
  // The fallback is stored at once so that the dialog and the OEMDEV agree. In an empty combo this
  // selects nothing, and the store then changes nothing.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // The common source and the CMYK grey have no profile entry, so they must take the plain store;
  // StoreRgbSource would use a null entry in a hosted dialog.
  if (control.kind == K::RgbSource)
    StoreRgbSource(scope, control);
  else
    StoreColourControl(scope, control);
}

void SelectSimulationProfile(const ColourDialogScope& scope, const ColourControl& control) {
  HWND combo = GetDlgItem(scope.dialog, control.id);
  if (!combo || !scope.dev) return;
  LRESULT at = FindData(combo, scope.dev->nSimProfileMode);
  // The stored mode is tried first, as a built-in id or 128 plus an index. Only when the combo
  // lacks it is the profile searched by its download name.
  if (at == CB_ERR) {
    const int k = MatchResident(scope.page, kSimulationList, scope.dev->SimProfile);
    if (k >= 0) at = FindData(combo, kResidentProfileBase + k);
  }
  if (at != CB_ERR) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    return;
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  StoreSimulationProfile(scope, control);
}

void SelectDestinationProfile(const ColourDialogScope& scope, const ColourControl& control) {
  HWND combo = GetDlgItem(scope.dialog, control.id);
  if (!combo || !scope.dev) return;
  // Any nonzero mode means that a profile is stored. StoreDestinationProfile writes the same 128
  // for all of them, so which one it is must be found by download name.
  if (ReadField(scope.dev, control.field, control.idWidth) != 0) {
    const int k = MatchResident(scope.page, kDestinationList, *EntryOf(scope.dev, control));
    // The automatic row takes position 0, so resident index 2 is selected at position 3. If the
    // combo has no such position, the code goes on to the automatic fallback.
    if (k >= 0 && SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(1 + k), 0) != CB_ERR) return;
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // With position 0 selected, this sets the mode to 0 and clears the entry of the profile that
    // was not found.
    StoreDestinationProfile(scope, control);
    return;
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void SelectColourControl(const ColourDialogScope& scope, const ColourControl& control) {
  if (!scope.dev) return;
  HWND window = GetDlgItem(scope.dialog, control.id);
  if (!window) return;
  switch (control.kind) {
    case K::OptionList: {
      // An unknown value leaves the combo blank, and the OEMDEV keeps that value, because
      // StoreColourControl writes nothing without a selection.
      const LRESULT at = FindData(window, ReadField(scope.dev, control.field, control.idWidth));
      SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(at), 0);  // no match: no selection
      break;
    }
    case K::OptionListFallback:
    case K::RgbSource:
      SelectRgbSource(scope, control);
      break;
    case K::Simulation:
      SelectSimulationProfile(scope, control);
      break;
    case K::Destination:
      SelectDestinationProfile(scope, control);
      break;
    case K::CheckBox:
      CheckDlgButton(scope.dialog, control.id,
                     ReadField(scope.dev, control.field, control.idWidth) ? BST_CHECKED : BST_UNCHECKED);
      break;
    case K::SameAs:
      CheckRadios(scope.dialog, scope.dev);
      break;
  }
}

void StoreRgbSource(const ColourDialogScope& scope, const ColourControl& control) {
  LRESULT data = 0;
  if (!scope.dev || !SelectedData(GetDlgItem(scope.dialog, control.id), &data)) return;
  // Outside a hosted template only the id is stored; the profile entry beside it keeps its
  // content.
  if (!scope.hosted) {
    WriteField(scope.dev, control.field, 2, data);
    return;
  }
  ColorProfileEntry* entry = EntryOf(scope.dev, control);
  // The item data alone decides between resident and built-in, so built-in ids must stay below
  // 256.
  if (data >= kResidentRgbBase) {
    // The list may have changed since the combo was filled: an index past its end stores nothing.
    const ColorProfileEntry* resident = ResidentEntry(scope.page, kRgbList, data - kResidentRgbBase);
    if (!resident) return;
    // Written only after the lookup succeeded, so the id and the entry change together or not at
    // all.
    WriteField(scope.dev, control.field, 2, data);
    CopyProfile(entry, *resident);
    return;
  }
  WriteField(scope.dev, control.field, 2, data);
  // The name is taken from the same rows that filled the combo, in the form that belongs to this
  // page.
  SetBuiltInProfile(entry, ColourComboRows(control, scope.page), data);
}

void StoreSimulationProfile(const ColourDialogScope& scope, const ColourControl& control) {
  LRESULT data = 0;
  if (!scope.dev || !SelectedData(GetDlgItem(scope.dialog, control.id), &data)) return;
  // Data of 130 means index 2 of the simulation list. An index past the present end leaves both
  // the mode and the profile as they were.
  if (data >= kResidentProfileBase) {
    const ColorProfileEntry* resident = ResidentEntry(scope.page, kSimulationList, data - kResidentProfileBase);
    if (!resident) return;
    scope.dev->nSimProfileMode = static_cast<int16_t>(data);
    CopyProfile(&scope.dev->SimProfile, *resident);
    return;
  }
  scope.dev->nSimProfileMode = static_cast<int16_t>(data);
  SetBuiltInProfile(&scope.dev->SimProfile, GetColourTable(T::Simulation), data);
}

void StoreDestinationProfile(const ColourDialogScope& scope, const ColourControl& control) {
  HWND combo = GetDlgItem(scope.dialog, control.id);
  if (!scope.dev || !combo) return;
  LRESULT data = 0, position = -1;
  // The result is ignored on purpose: without a selection the position stays -1, and the code
  // below stores automatic.
  SelectedData(combo, &data, &position);
  ColorProfileEntry* entry = EntryOf(scope.dev, control);
  // The position is used here, not the item data, so the combo must keep list order with exactly
  // one row ahead of the profiles.
  if (position >= 1) {
    const ColorProfileEntry* resident = ResidentEntry(scope.page, kDestinationList, position - 1);
    if (!resident) return;
    // The mode only says that a profile is used; its index is not kept. The copied entry
    // identifies it when SelectDestinationProfile runs.
    WriteField(scope.dev, control.field, 2, kResidentProfileBase);
    CopyProfile(entry, *resident);
    return;
  }
  WriteField(scope.dev, control.field, 2, 0);
  std::memset(entry, 0, sizeof *entry);
}

void StoreColourControl(const ColourDialogScope& scope, const ColourControl& control) {
  if (!scope.dev) return;
  switch (control.kind) {
    case K::OptionList:
    case K::OptionListFallback: {
      LRESULT data = 0;
      if (SelectedData(GetDlgItem(scope.dialog, control.id), &data))
        WriteField(scope.dev, control.field, control.idWidth, data);
      break;
    }
    case K::RgbSource:
      StoreRgbSource(scope, control);
      break;
    case K::Simulation:
      StoreSimulationProfile(scope, control);
      break;
    case K::Destination:
      StoreDestinationProfile(scope, control);
      break;
    case K::CheckBox:
      // The presence test matters: an absent box would read as unchecked and overwrite the stored
      // setting with 0.
      if (GetDlgItem(scope.dialog, control.id))
        WriteField(scope.dev, control.field, 1, IsDlgButtonChecked(scope.dialog, control.id) == BST_CHECKED ? 1 : 0);
      break;
    case K::SameAs:
      break;  // the template's Same-as rule stores the radios
  }
}

void StoreGraphicsSameAs(const ColourDialogScope& scope, SameAsRule rule) {
  OEMDEV* dev = scope.dev;
  if (!dev) return;
  // If neither radio is checked or present, this gives false and the text controls are the source.
  const bool image = IsDlgButtonChecked(scope.dialog, colour_ids::kSameAsImage) == BST_CHECKED;
  dev->nColorGraphics = image ? 1 : 0;
  struct From {
    int imageId, textId;
    size_t field;
    int width;
  };
  // Pairs each graphics byte with the image and text controls it can be copied from. The graphics
  // destination and edge setting are not part of this copy.
  const From bytes[] = {
      {colour_ids::kImageIntent, colour_ids::kTextIntent, AT(ColorGraphics.nColorChg), 1},
      {colour_ids::kImageGrey, colour_ids::kTextGrey, AT(ColorGraphics.nMkBlack), 1},
      {colour_ids::kImageHalftone, colour_ids::kTextHalftone, AT(ColorGraphics.nScreen), 1},
  };
  LRESULT data = 0;
  // For CommonSource the test stops here, so neither the source id nor GraphRGBSc is touched.
  if (rule != SameAsRule::CommonSource &&
      SameAsSource(scope.dialog, image ? colour_ids::kImageSource : colour_ids::kTextSource, &data)) {
    dev->nGraphicsRGBColor = static_cast<int16_t>(data);
    if (rule == SameAsRule::Hosted) {
      // A resident id has its profile copied into the graphics entry; if the index is out of
      // range, the entry is cleared so that no earlier profile remains in it.
      if (data >= kResidentRgbBase) {
        if (const ColorProfileEntry* resident = ResidentEntry(scope.page, kRgbList, data - kResidentRgbBase))
          CopyProfile(&dev->GraphRGBSc, *resident);
        else
          std::memset(&dev->GraphRGBSc, 0, sizeof dev->GraphRGBSc);
      } else {
        // The name is looked up in the graphics list, not the image or text list the id came from.
        // An id missing there leaves the entry's name empty.
        SetBuiltInProfile(&dev->GraphRGBSc, GetGraphicsSourceList(scope.page), data);
      }
    }
  }
  // This runs for every rule. An absent intent, grey or halftone control stores 0; a present one
  // without a selection leaves its byte unchanged.
  for (const From& f : bytes)
    if (SameAsSource(scope.dialog, image ? f.imageId : f.textId, &data)) WriteField(dev, f.field, f.width, data);
}

int ColourControlFields(const ColourControl& control, size_t offsets[6], size_t sizes[6]) {
  int n = 0;
  auto add = [&](size_t offset, size_t size) {
    offsets[n] = offset;
    sizes[n] = size;
    ++n;
  };
  // These ranges cover what StoreGraphicsSameAs can write, so a caller that saves and restores
  // them undoes the whole copy and not just the radio value.
  if (control.kind == K::SameAs) {
    add(AT(nColorGraphics), 1);
    add(AT(nGraphicsRGBColor), 2);
    add(AT(GraphRGBSc), sizeof(ColorProfileEntry));
    // One range covers three members, which holds only while they are adjacent single bytes
    // beginning with nColorChg.
    add(AT(ColorGraphics.nColorChg), 3);  // nColorChg, nScreen, nMkBlack
    return n;
  }
  add(control.field, static_cast<size_t>(control.idWidth));
  // The id and its profile belong together; restoring one without the other would leave a mode
  // that doesn't fit the stored entry.
  if (control.entry != kNoEntry) add(control.entry, sizeof(ColorProfileEntry));
  return n;
}
#undef AT

void DrawOptionListItem(const DRAWITEMSTRUCT* item, const OptionItem* rows) {
  PaintItem(item, [&](LRESULT data) {
    // Data that matches no row leaves just the background.
    if (const OptionItem* row = RowOf(rows, data)) DrawRow(item, row);
  });
}

void DrawRgbSourceItem(const DRAWITEMSTRUCT* item, const OptionItem* rows, LPCPROPSHEETPAGEW page) {
  PaintItem(item, [&](LRESULT data) {
    // Tested before the row lookup, as in StoreRgbSource, so an item is drawn from the same source
    // it would be stored from.
    if (data >= kResidentRgbBase)
      DrawProfile(item, ResidentEntry(page, kRgbList, data - kResidentRgbBase));
    else if (const OptionItem* row = RowOf(rows, data))
      DrawRow(item, row);
  });
}

void DrawSimulationItem(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW page) {
  PaintItem(item, [&](LRESULT data) {
    if (data >= kResidentProfileBase)
      DrawProfile(item, ResidentEntry(page, kSimulationList, data - kResidentProfileBase));
    else if (const OptionItem* row = RowOf(GetColourTable(T::Simulation), data))
      DrawRow(item, row);
  });
}

void DrawDestinationItem(const DRAWITEMSTRUCT* item, const OptionItem* rows, LPCPROPSHEETPAGEW page) {
  PaintItem(item, [&](LRESULT data) {
    // Drawing finds the profile by item data (128 plus index), whereas the store uses the
    // position; both give the same profile as long as AddResidentProfiles adds every entry in
    // order.
    if (data >= kResidentProfileBase)
      DrawProfile(item, ResidentEntry(page, kDestinationList, data - kResidentProfileBase));
    else if (const OptionItem* row = RowOf(rows, data))
      DrawRow(item, row);
  });
}

bool DrawColourComboItem(const DRAWITEMSTRUCT* item, LPCPROPSHEETPAGEW page) {
  // The control id in the draw request selects the table row, so an id outside the vocabulary
  // returns false and the caller can handle the message itself.
  const ColourControl* control = item ? FindColourControl(static_cast<int>(item->CtlID)) : nullptr;
  if (!control) return false;
  const OptionItem* rows = ColourComboRows(*control, page);
  switch (control->kind) {
    case K::OptionList:
    case K::OptionListFallback:
      DrawOptionListItem(item, rows);
      return true;
    case K::RgbSource:
      DrawRgbSourceItem(item, rows, page);
      return true;
    case K::Simulation:
      DrawSimulationItem(item, page);
      return true;
    case K::Destination:
      DrawDestinationItem(item, rows, page);
      return true;
    // Check boxes and the Same-as radios are in the table but have no painter here, so they are
    // reported as not drawn.
    default:
      return false;
  }
}
