// DeviceCapabilities: the device-dependent library answers first (installed trays, duplex, staple), then
// the plug-in's own answers from the device description, the printer's DevOption and the spooler forms.
#include "ui_capabilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device_capabilities.h"
#include "devmode_conversion.h"
#include "printable_width.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "uiplugin_module.h"
#include "vdf_file.h"

namespace {

// Answers one capability query in two stages. The entry point builds a DevOption from the defaults
// and the printer's data and offers the query to the device library; if that gives no answer, a
// switch picks a local helper. The list helpers work out the count first and return with just that
// when there is no output buffer, so a caller can ask once for the size and again for the data.
// The device description and the option list are shared module state, while the DevOption lives
// for a single call.
constexpr size_t kNameSlot = 64;  // UTF-16 units of one paper or media-type name

using DeviceCapsFn = int (*)(const DeviceDescription*, const DeviceOptionItem*, const OEMDEV*, const DevOption*, WORD,
                             void*, int32_t*);

// TRAXQELD's answer, loaded from the plug-in's folder for this one call; false when it has none.
bool AskDeviceLibrary(const OEMDEV* dev, const DevOption* devOption, WORD capability, void* output, DWORD* result) {
  HMODULE library = LoadPluginSibling(WSTR("TRAXQELD.DLL"));
  if (!library) return false;
  auto fn =
      reinterpret_cast<DeviceCapsFn>(reinterpret_cast<void*>(GetProcAddress(library, "DDProc_DeviceCapabilities")));
  int32_t answer = 0;
  // The output buffer is handed straight through, so the library may fill it itself. The result is
  // written only on a nonzero return, which leaves it untouched for the plug-in's own answer.
  const bool answered = fn && fn(UiDesc(), DeviceOptionList(), dev, devOption, capability, output, &answer) != 0;
  // The function pointer is dead from here on; only the copied answer may be used.
  FreeLibrary(library);
  if (answered) *result = static_cast<DWORD>(answer);
  return answered;
}

// The list ends at the first row with an empty keyword or a zero value, so rows behind such a gap
// are not counted. A null list counts as 0.
int DevicePaperCount(const DeviceDescription* desc) {
  int n = 0;
  for (const PaperSizeItem* r = desc->PaperSizeList; r && r->szKeyword[0] && r->nValue != 0; ++r) ++n;
  return n;
}

// The source need not be terminated within nameUnits, because the length is bounded before
// copying. The slot needs room for maxChars + 1 units: a limit of 47 can write 48.
void CopyName(WCHAR* slot, const WCHAR* name, size_t nameUnits, size_t maxChars) {
  const size_t n = std::min(wcsnlen(name, nameUnits), maxChars);
  memcpy(slot, name, n * sizeof(WCHAR));
  slot[n] = 0;
}

// Device papers come first, then the accepted spooler forms in spooler order. The three paper
// capabilities and DC_MEDIAREADY share this walk, so entry i of one list describes the same paper
// as entry i of the others.
HRESULT PaperList(const DeviceDescription* desc, HANDLE printer, WORD capability, void* output, DWORD dwOld,
                  const DevOption& devOption, DWORD* result) {
  const int devicePapers = DevicePaperCount(desc);
  SpoolerForms forms = ReadSpoolerForms(printer);
  if (!forms.ok) return S_OK;
  const bool allForms = devOption.UseServerForm != 0;
  std::vector<DWORD> accepted;  // spooler positions of the forms that are listed
  for (DWORD j = 0; j < forms.count; ++j) {
    const FORM_INFO_1W* f = forms.at(j);
    // Without UseServerForm only forms whose Flags are 0 (user-defined ones) are listed.
    if (IsFormSelectable(f) && (allForms || f->Flags == 0)) accepted.push_back(j);
  }
  DWORD n = static_cast<DWORD>(devicePapers) + static_cast<DWORD>(accepted.size());
  // The host's earlier count is a lower bound here. With 10 device papers, 3 forms and dwOld 20
  // the count is 20, and the last 7 entries stay zero. DC_MEDIAREADY would report 13.
  if (capability == DC_PAPERS || capability == DC_PAPERSIZE || capability == DC_PAPERNAMES) n = std::max(n, dwOld);
  *result = n;
  if (!output) return S_OK;

  // An entry takes 2 bytes for an id, 8 for a size and 128 for a name. DC_MEDIAREADY falls into
  // the last case and gets names.
  const size_t entry = capability == DC_PAPERS      ? sizeof(WORD)
                       : capability == DC_PAPERSIZE ? 2 * sizeof(int32_t)
                                                    : kNameSlot * sizeof(WCHAR);
  auto* out = static_cast<uint8_t*>(output);
  // Clears all n entries, including those that neither loop below fills.
  memset(out, 0, entry * n);
  size_t slot = 0;
  for (int i = 0; i < devicePapers; ++i, ++slot) {
    const PaperSizeItem& row = desc->PaperSizeList[i];
    uint8_t* at = out + slot * entry;
    if (capability == DC_PAPERS) {
      const WORD id = static_cast<WORD>(row.nValue);
      memcpy(at, &id, sizeof(id));
    } else if (capability == DC_PAPERSIZE) {
      const int32_t size[2] = {row.nWidth, row.nLength};
      memcpy(at, size, sizeof(size));
    } else {
      CopyName(reinterpret_cast<WCHAR*>(at), row.szName1, 48, 47);
    }
  }
  // Devices whose custom paper is limited by the machine's printable width list a wider form only when its
  // imageable area starts at the edge and stops short of the form's width.
  const bool widthLimited = desc->CustomPaperType == 3;
  // Must run before PrintableWidth is used in the next statement.
  if (widthLimited) ReadPrintableWidth(UiDesc(), DeviceOptionList(), &devOption);
  // The factor 100 brings the width to the thousandths of a millimetre of the spooler's forms, in
  // 64 bits so that the product can't overflow. A width of 2970 becomes 297000, and a form 305000
  // wide then has to pass the margin test.
  const int64_t printable = int64_t{desc->PrintableWidth} * 100;
  for (DWORD j : accepted) {
    const FORM_INFO_1W* f = forms.at(j);
    // The slot advances before the width test, so a rejected form leaves a zeroed entry behind and
    // the later forms keep their positions. The count already returned includes it.
    uint8_t* at = out + slot++ * entry;
    if (widthLimited && f->Size.cx > printable && !(f->ImageableArea.left == 0 && f->ImageableArea.right != f->Size.cx))
      continue;
    if (capability == DC_PAPERS) {
      // The id comes from the form's one-based position in the full spooler list, not among the
      // accepted ones, so filtering doesn't change it. The form at j = 4 gets 0x1005.
      const WORD id = static_cast<WORD>((j + 1) | 0x1000);
      memcpy(at, &id, sizeof(id));
    } else if (capability == DC_PAPERSIZE) {
      // Spooler forms are in thousandths of a millimetre and DC_PAPERSIZE wants tenths: 210000 by
      // 297000 gives 2100 by 2970.
      const int32_t size[2] = {f->Size.cx / 100, f->Size.cy / 100};
      memcpy(at, size, sizeof(size));
    } else if (f->pName) {
      CopyName(reinterpret_cast<WCHAR*>(at), f->pName, kNameSlot - 1, kNameSlot - 1);
    }
  }
  return S_OK;
}

// The machine's print rate, unit or pages per minute: every matching item of every entry of the selected
// machine counts, the last one wins.
DWORD PrintRate(const DeviceDescription* desc, WORD capability, const DevOption& devOption) {
  // The description's own value is the starting point and stands when no machine entry matches. A
  // unit outside 2 to 4 becomes 1, pages per minute.
  DWORD value = capability == DC_PRINTRATE                               ? static_cast<DWORD>(desc->PrintRate)
                : capability == DC_PRINTRATEPPM                          ? static_cast<DWORD>(desc->PrintRatePPM)
                : (desc->PrintRateUnit >= 2 && desc->PrintRateUnit <= 4) ? desc->PrintRateUnit
                                                                         : 1;
  const char* key = capability == DC_PRINTRATE      ? "PrintRate"
                    : capability == DC_PRINTRATEPPM ? "PrintRatePPM"
                                                    : "PrintRateUnit";
  ForEachSelectedMachineEntry(desc, DeviceOptionList(), &devOption, [&](const MachineInfoRow& row) {
    for (int32_t v = 0; v < row.nValueCount; ++v) {
      // One byte longer than the copied fields and zeroed, so a name that fills all 32 bytes is
      // still terminated.
      char name[33] = {}, text[129] = {};
      memcpy(name, row.pValues[v].szName, 32);
      memcpy(text, row.pValues[v].szValue, 128);
      if (!VdfNameEquals(name, key)) continue;
      if (capability == DC_PRINTRATEUNIT) {
        // A unit text without a code gives 0 and keeps the value found so far.
        if (const int32_t code = PrintRateUnitCode(text)) value = static_cast<DWORD>(code);
      } else {
        value = static_cast<DWORD>(VdfDecimal(text));
      }
    }
    // False lets the walk go on to the next entry, so a later match can still replace the value.
    return false;
  });
  return value;
}

// Unlike the paper list, the count ignores the host's earlier one. Names take 64 units each and
// ids 4 bytes.
HRESULT MediaTypes(const DeviceDescription* desc, WORD capability, void* output, DWORD* result) {
  DWORD n = 0;
  for (const OptionItemB* r = desc->MediaTypeList; r && r->szKeyword[0] && r->nValue != 0; ++r) ++n;
  *result = n;
  if (!output) return S_OK;
  for (DWORD i = 0; i < n; ++i) {
    const OptionItemB& row = desc->MediaTypeList[i];
    if (capability == DC_MEDIATYPENAMES) {
      WCHAR* slot = static_cast<WCHAR*>(output) + i * kNameSlot;
      memset(slot, 0, kNameSlot * sizeof(WCHAR));
      CopyName(slot, row.szDisplayName, 32, kNameSlot - 1);
    } else {
      const DWORD id = static_cast<DWORD>(row.nValue);
      memcpy(static_cast<uint8_t*>(output) + i * sizeof(DWORD), &id, sizeof(id));
    }
  }
  return S_OK;
}

// Windows 2000 and later within the known classes.
bool LaterSystem() {
  const int kind = GetOsVersionKind();
  return kind > 0;
}

}  // namespace

// A null result fails with E_FAIL, while a description that isn't loaded gives E_NOTIMPL and
// leaves the answer to the host.
HRESULT UiDeviceCapabilities(POEMUIOBJ, HANDLE printer, PWSTR, WORD capability, PVOID output, PDEVMODEW, PVOID oemDm,
                             DWORD dwOld, DWORD* result) {
  if (!result) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  const DeviceDescription* desc = UiDesc();
  if (!desc) return E_NOTIMPL;
  DevOption devOption;
  // Works on a copy, so reading the printer's data can't alter the shared defaults.
  memcpy(&devOption, &DefaultDevOption(), sizeof(devOption));
  ReadDevOption(&devOption, printer);
  if (AskDeviceLibrary(static_cast<const OEMDEV*>(oemDm), &devOption, capability, output, result)) return S_OK;

  switch (capability) {
    case DC_FIELDS:
      *result = dwOld | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_DEFAULTSOURCE;
      return S_OK;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
      return PaperList(desc, printer, capability, output, dwOld, devOption, result);
    case DC_ENUMRESOLUTIONS: {
      // The count and the fill agree: an application sizes its buffer by the count it was given.
      const auto pairs = DistinctResolutionPairs(desc);
      // With 3 pairs and dwOld 5 the answer is 5: 40 bytes are cleared and the first 24 filled.
      const DWORD n = std::max<DWORD>(dwOld, static_cast<DWORD>(pairs.size()));
      *result = n;
      if (output) {
        memset(output, 0, n * 2 * sizeof(int32_t));
        for (size_t i = 0; i < pairs.size(); ++i) {
          const int32_t pair[2] = {pairs[i].first, pairs[i].second};
          memcpy(static_cast<uint8_t*>(output) + i * sizeof(pair), pair, sizeof(pair));
        }
      }
      return S_OK;
    }
    case DC_COPIES:
      *result = static_cast<DWORD>(desc->CopiesMax);
      return output ? E_NOTIMPL : S_OK;
    case DC_COLLATE:
      *result = 1;
      return S_OK;
    case DC_PRINTRATE:
    case DC_PRINTRATEUNIT:
    case DC_PRINTRATEPPM:
      if (!LaterSystem()) return E_NOTIMPL;
      *result = PrintRate(desc, capability, devOption);
      return S_OK;
    case DC_STAPLE:
      if (!LaterSystem()) return E_NOTIMPL;
      *result = static_cast<DWORD>(desc->DevStaple);
      return S_OK;
    case DC_COLORDEVICE:
      if (!LaterSystem()) return E_NOTIMPL;
      *result = static_cast<DWORD>(desc->ColorDevice);
      return S_OK;
    case DC_MEDIATYPENAMES:
    case DC_MEDIATYPES:
      return MediaTypes(desc, capability, output, result);
    default:
      return E_NOTIMPL;
  }
}
