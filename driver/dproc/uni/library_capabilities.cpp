// DeviceCapabilities answers of the user-interface library.
#include "library_capabilities.h"

#include <cstring>
#include <vector>

#include "device_capabilities.h"
#include "device_library_binding.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "shared_utils.h"

namespace {

constexpr DWORD kUnanswered = 0xFFFFFFFFu;
constexpr size_t kNameSlot = 64;  // UTF-16 units of one paper or media-type name

// Up to 63 units of src (at most srcMax units) into a zero-filled 64-unit slot.
void CopyName(WCHAR* slot, const WCHAR* src, size_t srcMax) {
  // The copy stops at 63 units, so the last unit of the slot stays zero and terminates the name.
  std::memset(slot, 0, kNameSlot * sizeof(WCHAR));
  // The srcMax test comes before the read, so a source that fills its field without a terminator
  // is not read past its end.
  for (size_t i = 0; i + 1 < kNameSlot && i < srcMax && src[i] != 0; ++i) slot[i] = src[i];
}

// The paper list answers: the count, and with an output exactly that many entries.
DWORD PaperList(const OEMDEV* dev, const DevDMode* dd, HANDLE printer, WORD capability, void* output) {
  // The entries are counted afresh on each call and the output's size is not passed in, so the
  // caller must have sized the buffer from an earlier call with a null output. A negative count is
  // answered as 0.
  const int count = CountPaperList(dev, dd, printer);
  if (!output || count <= 0) return static_cast<DWORD>(count < 0 ? 0 : count);
  for (int i = 0; i < count; ++i) {
    if (capability == DC_PAPERS) {
      const WORD id = static_cast<WORD>(GetPaperListId(dev, dd, printer, i));
      // Entries are packed without gaps: 2 bytes for an id, 8 for a size, 128 for a name. Size
      // entry 3 therefore starts at byte 24.
      std::memcpy(static_cast<uint8_t*>(output) + i * sizeof(WORD), &id, sizeof(id));
    } else if (capability == DC_PAPERSIZE) {
      int32_t size[2] = {0, 0};
      GetPaperListSize(dev, dd, printer, i, size);
      std::memcpy(static_cast<uint8_t*>(output) + i * sizeof(size), size, sizeof(size));
    } else {
      // DC_PAPERNAMES and DC_MEDIAREADY both end here, so the media-ready answer lists the same
      // names as the paper list.
      WCHAR name[kNameSlot] = {};
      GetPaperListName(dev, dd, printer, i, name, kNameSlot);
      CopyName(static_cast<WCHAR*>(output) + i * kNameSlot, name, kNameSlot);
    }
  }
  return static_cast<DWORD>(count);
}

// Packs the width into the low word and the height into the high word: 2100 by 2970 returns
// 0x0B9A0834. The return value keeps just 16 bits of each, while a given output receives the full
// 32-bit values as a POINT.
DWORD Extent(bool largest, void* output) {
  Size32 least{0, 0}, most{0, 0};
  GetExtendedUserPaperLimits(&least, &most);
  const Size32& s = largest ? most : least;
  if (output) {
    const POINT p{s.cx, s.cy};
    std::memcpy(output, &p, sizeof(p));
  }
  return (static_cast<DWORD>(s.cx) & 0xFFFFu) | ((static_cast<DWORD>(s.cy) & 0xFFFFu) << 16);
}

// Each pair takes two LONGs, 8 bytes, in the output. The return value counts pairs, not numbers,
// and is the same with or without an output.
DWORD Resolutions(const DeviceDescription* desc, void* output) {
  const auto pairs = DistinctResolutionPairs(desc);
  if (output)
    for (size_t i = 0; i < pairs.size(); ++i) {
      const LONG pair[2] = {pairs[i].first, pairs[i].second};
      std::memcpy(static_cast<uint8_t*>(output) + i * sizeof(pair), pair, sizeof(pair));
    }
  return static_cast<DWORD>(pairs.size());
}

DWORD MediaTypes(const DeviceDescription* desc, WORD capability, void* output) {
  DWORD n = 0;
  // The list has no stored length; the first row with an empty keyword or a zero value ends it. A
  // null list counts as 0, and the fill loop below then does not run.
  for (const OptionItemB* r = desc->MediaTypeList; r && r->szKeyword[0] && r->nValue != 0; ++r) ++n;
  if (!output) return n;
  for (DWORD i = 0; i < n; ++i) {
    const OptionItemB& row = desc->MediaTypeList[i];
    if (capability == DC_MEDIATYPENAMES) {
      // At most 32 units are read from the display name, though the slot it goes into is 64 units
      // wide.
      CopyName(static_cast<WCHAR*>(output) + i * kNameSlot, row.szDisplayName, 32);
    } else {
      const DWORD id = static_cast<DWORD>(row.nValue);
      std::memcpy(static_cast<uint8_t*>(output) + i * sizeof(DWORD), &id, sizeof(id));
    }
  }
  return n;
}

// Windows 2000 or later among the known versions.
bool LaterSystem() { return GetOsVersionKind() >= 1; }

}  // namespace

// The device-dependent library is asked first for every capability and can override any case
// below. The switch is reached only when that library lacks the function or the function returns
// 0.
DRIVER_EXPORT DWORD WINAPI Prc_DeviceCapabilities(const DEVMODEW* dm, const OEMDEV* dev, const DevDMode* dd,
                                                  const void* /*reserved*/, WORD capability, void* output,
                                                  HANDLE printer) {
  if (!dm || !dev) return kUnanswered;
  const DeviceDescription* desc = LibraryDeviceDescription();
  if (const auto ask = DeviceLibrary().DDProc_DeviceCapabilities) {
    // The result counts only when the call returns nonzero. A result left at -1 converts to
    // 0xFFFFFFFF, the same value as an unanswered capability.
    int32_t result = -1;
    if (ask(desc, DeviceOptionList(), dev, dd ? &dd->Options : nullptr, capability, output, &result))
      return static_cast<DWORD>(result);
  }
  // Checked only after the library call, which may thus receive a null description; the cases
  // below read it without a further test.
  if (!desc) return kUnanswered;
  switch (capability) {
    case DC_FIELDS:
      return dm->dmFields;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
      return PaperList(dev, dd, printer, capability, output);
    case DC_MINEXTENT:
      return Extent(false, output);
    case DC_MAXEXTENT:
      return Extent(true, output);
    case DC_DUPLEX:
      return 1;
    case DC_SIZE:
      return dm->dmSize;
    case DC_EXTRA:
      return dm->dmDriverExtra;
    case DC_VERSION:
      return dm->dmSpecVersion;
    case DC_DRIVER:
      return dm->dmDriverVersion;
    case DC_ENUMRESOLUTIONS:
      return Resolutions(desc, output);
    case DC_TRUETYPE:
      return dev->nTTFont == 0 ? DCTT_SUBDEV : (dev->nTTFont == 1 ? DCTT_DOWNLOAD : 0);
    case DC_ORIENTATION:
      // The answer is the landscape rotation in degrees, so it is 90 or 270 and never 0.
      return dev->bLandscape270 ? 270 : 90;
    case DC_COPIES:
      return static_cast<DWORD>(desc->CopiesMax);
    case DC_COLLATE:
      return 1;
    case DC_PRINTRATE:
    case DC_PRINTRATEUNIT: {
      // On an earlier system the rate capabilities are unanswered, whereas stapling and colour
      // below answer 0 there.
      if (!LaterSystem()) return kUnanswered;
      int32_t rate = 0, unit = 0;
      // One call fetches both values, and the capability picks which is returned.
      GetPrintRate(dd, &rate, &unit);
      return static_cast<DWORD>(capability == DC_PRINTRATE ? rate : unit);
    }
    case DC_PRINTRATEPPM: {
      if (!LaterSystem()) return kUnanswered;
      int32_t ppm = 0;
      GetPrintRatePpm(dd, &ppm);
      return static_cast<DWORD>(ppm);
    }
    case DC_STAPLE:
      return LaterSystem() && desc->DevStaple ? 1 : 0;
    case DC_COLORDEVICE:
      return LaterSystem() && desc->ColorDevice ? 1 : 0;
    case DC_MEDIATYPENAMES:
    case DC_MEDIATYPES:
      return MediaTypes(desc, capability, output);
    default:
      return kUnanswered;
  }
}

DRIVER_EXPORT int WINAPI GetPrintRate(const DevDMode* dd, int32_t* rate, int32_t* unit) {
  // A null dd is passed on as null options instead of being dereferenced.
  ReadMachinePrintRate(LibraryDeviceDescription(), DeviceOptionList(), dd ? &dd->Options : nullptr, rate, unit);
  return 1;
}

DRIVER_EXPORT int WINAPI GetPrintRatePpm(const DevDMode* dd, int32_t* ppm) {
  const int32_t value =
      ReadMachinePrintRatePpm(LibraryDeviceDescription(), DeviceOptionList(), dd ? &dd->Options : nullptr);
  // The value is stored only when ppm is given; the return value is 1 either way and says nothing
  // about the rate.
  if (ppm) *ppm = value;
  return 1;
}
