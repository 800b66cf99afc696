// The printer pages' rules without windows.
#include "printer_page_rules.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "edit_values.h"
#include "shared_utils.h"

namespace {

// Folds only ASCII letters, so the result doesn't depend on the locale. A null text matches
// nothing, but prefix is measured before that check and must not be null.
bool StartsWithNoCase(const char* text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (!text || std::strlen(text) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The position of the first value of the option whose keyword begins with prefix, or -1.
int FirstValueWithPrefix(const DeviceOptionItem& option, const char* prefix) {
  // The value array ends at an entry with an empty keyword. The position counted here is what the
  // cascade stores as the selection.
  int position = 0;
  for (const OptionItem* v = option.pValues; v && v->szKeyword[0]; ++v, ++position)
    if (StartsWithNoCase(v->szKeyword, prefix)) return position;
  return -1;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host name or a dotted IPv4 address: labels of letters, digits and inner hyphens, separated by single dots.
bool IsHostName(const char* s, size_t n) {
  if (n == 0 || n > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '.') {
      // An empty label covers a leading dot and two dots in a row. Testing it first also keeps s[i
      // - 1] from being read at i == 0.
      if (label == 0 || s[i - 1] == '-') return false;
      label = 0;
    } else if (IsAlnum(c) || (c == '-' && label > 0)) {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  // A trailing dot leaves label at 0 and is refused, as is a hyphen at the very end, which no
  // following dot would catch.
  return label > 0 && s[n - 1] != '-';
}

// An IPv6 address as text: hexadecimal groups of at most four digits, ':' separators with at most one "::",
// optionally ending in a dotted IPv4 part.
bool IsIpv6Address(const char* s, size_t n) {
  if (n < 2 || n > 45) return false;
  int groups = 0, doubleColons = 0;
  size_t i = 0;
  while (i < n) {
    if (s[i] == ':') {
      // The pair is consumed as one token, so "::" may open or close the address while a single
      // ':' there is refused.
      if (i + 1 < n && s[i + 1] == ':') {
        if (++doubleColons > 1) return false;
        i += 2;
        continue;
      }
      if (i == 0 || i + 1 == n) return false;
      ++i;
      continue;
    }
    size_t start = i;
    while (i < n && IsHexDigit(s[i])) ++i;
    if (i < n && s[i] == '.') {  // the embedded IPv4 part ends the address
      if (!IsHostName(s + start, n - start)) return false;
      for (size_t k = start; k < n; ++k)
        if (s[k] != '.' && (s[k] < '0' || s[k] > '9')) return false;
      groups += 2;
      i = n;
      break;
    }
    // An empty run means a character that is neither hexadecimal nor ':'. Returning here also
    // keeps the loop from standing still on it.
    if (i == start || i - start > 4) return false;
    ++groups;
  }
  // "::" stands for at least one group, so at most seven may be written beside it; without it all
  // eight are required.
  return doubleColons ? groups <= 7 : groups == 8;
}

int32_t Clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Either end of the int32_t range from a decimal parser is taken as a failed parse, not as a size.
bool Saturated(int32_t v) {
  return v == std::numeric_limits<int32_t>::max() || v == std::numeric_limits<int32_t>::min();
}

// The inch limits of a dimension in the display step: the minimum rounded up, the maximum down.
int64_t InchMinimum(PaperLimits l, int64_t scale) { return (static_cast<int64_t>(l.minimum) * scale + 253) / 254; }
int64_t InchMaximum(PaperLimits l, int64_t scale) { return static_cast<int64_t>(l.maximum) * scale / 254; }

// A list-text inch value: the converted size held within the limits when above 0.
int64_t ListInchValue(int64_t size, bool fine, PaperLimits l) {
  const int64_t scale = fine ? 1000 : 100;
  // Sizes are in 0.001 mm, 25400 to the inch, and adding 127 rounds to nearest: 210000 gives 8268
  // fine or 827 coarse.
  int64_t v = fine ? (size * 10 + 127) / 254 : (size + 127) / 254;
  // A size that converts to 0 stays 0 and is not raised to the minimum. With a maximum of 2100,
  // the coarse 827 for 210000 drops to 826.
  if (v > 0) {
    if (v < InchMinimum(l, scale)) v = InchMinimum(l, scale);
    if (v > InchMaximum(l, scale)) v = InchMaximum(l, scale);
  }
  return v;
}

// The remainder of a negative value is negative too; without this the sign would appear again
// after the decimal point.
int32_t Abs32(int64_t v) { return static_cast<int32_t>(v < 0 ? -v : v); }

}  // namespace

int InputTrayOptionNumber(const char* optionKeyword) {
  if (!StartsWithNoCase(optionKeyword, "OpInTray")) return -1;
  // Skips the eight characters of "OpInTray". Text after the number is ignored, but at least one
  // digit must follow directly.
  const char* digits = optionKeyword + 8;
  if (*digits < '0' || *digits > '9') return -1;
  int n = 0;
  // The bound stops the loop once n has six digits, so a long digit run can't overflow int.
  for (; *digits >= '0' && *digits <= '9' && n < 100000; ++digits) n = n * 10 + (*digits - '0');
  return n;
}

void CascadeInputTrayOptions(const DeviceOptionItem* list, DevOption* devOption, int trayNumber,
                             const char* chosenValueKeyword) {
  if (!list || !devOption || trayNumber < 0) return;
  // A null keyword doesn't match "Ena" and therefore counts as removing.
  const bool installing = StartsWithNoCase(chosenValueKeyword, "Ena");
  for (const DeviceOptionItem* option = list; option->szKeyword[0]; ++option) {
    const int m = InputTrayOptionNumber(option->szKeyword);
    // nIndex is the slot written in devOption->Option, so options outside the array are skipped
    // along with those that are no input tray.
    if (m < 0 || option->nIndex < 0 || option->nIndex >= kDevOptionSlots) continue;
    int position = -1;
    // Choosing "Ena..." for tray 3 sets trays 1 and 2 to their first "Ena" value; any other choice
    // for tray 2 sets trays 3 and up to their first "Dis" value. The option of trayNumber itself
    // matches neither branch, so the caller must set it.
    if (installing && m < trayNumber)
      position = FirstValueWithPrefix(*option, "Ena");
    else if (!installing && m > trayNumber)
      position = FirstValueWithPrefix(*option, "Dis");
    // An option without a matching value keeps its present selection.
    if (position >= 0) devOption->Option[option->nIndex] = position;
  }
}

bool BuildDeviceWebUrl(const char* address, WCHAR* url, size_t units) {
  if (!url || units == 0) return false;
  // Cleared before any check, so that a refused address leaves an empty string in url.
  url[0] = 0;
  if (!address) return false;
  // Reads at most 64 bytes, so an unterminated field is not overrun. A length of 64 is refused
  // because host needs room for its terminator.
  const size_t length = strnlen(address, 64);
  if (length == 0 || length >= 64) return false;
  char host[64] = {};
  std::memcpy(host, address, length);
  size_t n = length;
  // '%' alone also selects the IPv6 path, so a host name with a zone index fails the address check
  // instead of losing its suffix.
  const bool ipv6 = std::strchr(host, ':') != nullptr || std::strchr(host, '%') != nullptr;
  if (ipv6) {
    if (char* zone = std::strchr(host, '%')) {
      // The zone index names an interface of this computer: it is cut, but it must be a plain name.
      for (const char* z = zone + 1; *z; ++z)
        if (!IsAlnum(*z)) return false;
      *zone = 0;
      n = static_cast<size_t>(zone - host);
    }
    if (!IsIpv6Address(host, n)) return false;
  } else if (!IsHostName(host, n)) {
    return false;
  }
  WCHAR wide[64] = {};
  for (size_t i = 0; i < n; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(host[i]));
  const size_t needed = n + (ipv6 ? 10 : 8) + 1;  // "http://" "[" "]" "/" and the terminator
  // Checked before copying, so a short buffer yields false and an empty url, not a truncated
  // address. "fe80::1" needs 7 + 10 + 1 = 18 units.
  if (units < needed) return false;
  StringCchCopyW(url, units, ipv6 ? WSTR("http://[") : WSTR("http://"));
  StringCchCatW(url, units, wide);
  StringCchCatW(url, units, ipv6 ? WSTR("]/") : WSTR("/"));
  return true;
}

ConfigureControlStates ComputeConfigureControlStates(const ConfigureControlInputs& in) {
  ConfigureControlStates s{};
  // Locked only while automatic acquisition is on and the device has answered; without an answer
  // the setting stays open to the user.
  s.mediaTypeSetting = !(in.autoAcquisition && in.deviceAnswered);
  if (!in.autoAcquisition)
    s.optionValue = true;
  else if (in.deviceAnswered)
    s.optionValue = !in.nvxModel || (in.usbDevice && in.authOptionSelected);
  else
    s.optionValue = !(in.usbDevice && !in.authOptionSelected);
  // A key the device answered locks both key controls, but only under automatic acquisition. The
  // phrase additionally needs the encryption box checked.
  const bool keyLocked = in.deviceKeyAnswer && in.autoAcquisition;
  s.encryptionKey = !keyLocked;
  s.keyPhrase = !keyLocked && in.encryptionChecked;
  s.startUp = in.webConnectionChosen || in.deviceAddressKnown;
  s.refresh = s.acquisitionSetting = s.webConnection = true;
  // Must stay after all the other rules, since it overrides each of them for a user who may not
  // change settings.
  if (!in.canChange) {
    s.optionValue = s.refresh = s.mediaTypeSetting = s.acquisitionSetting = s.webConnection = s.startUp =
        s.encryptionKey = s.keyPhrase = false;
  }
  return s;
}

SettingsControlStates ComputeSettingsControlStates(const SettingsControlInputs& in) {
  SettingsControlStates s{};
  s.emfShown = in.standalone && in.emfSpoolFeature;
  // The lock counts only on a standalone page, and this state is set whether or not the control is
  // shown.
  s.emfEnabled = !(in.standalone && in.emfLocked);
  s.switchesEnabled = true;
  if (!in.canChange) s.emfEnabled = s.switchesEnabled = false;
  return s;
}

MyTabEnabling ComputeMyTabEnabling(bool showMyTab, bool share, bool forbidEdit) {
  return {showMyTab, showMyTab, showMyTab && !share && !forbidEdit};
}

uint8_t ApplicableMyTabSwitch(const DeviceDescription* desc, bool printerConnection, bool administrator) {
  if (!desc) return 0;
  // The connection is tested first, so administrator has no effect on a printer connection.
  if (printerConnection) return desc->MyTab_Open_Client;
  return administrator ? desc->MyTab_Open : desc->MyTab_Open_User;
}

int PaperUnitKind(PaperUnits units) { return units.inch ? (units.fine ? 4 : 3) : (units.fine ? 2 : 1); }

int32_t PaperDisplayValue(int64_t size, PaperUnits units, PaperLimits limits) {
  // Rounds to the nearest step. Unlike the inch branch, millimetre values are not held within the
  // limits.
  if (!units.inch) return Clamp32(units.fine ? (size + 50) / 100 : (size + 500) / 1000);
  const int64_t scale = units.fine ? 1000 : 100;
  // Limits times 100 are in the unit of size. With a minimum of 900, a size of 90000 shows as 355;
  // plain rounding would give 354, which is below the limit.
  if (size <= static_cast<int64_t>(limits.minimum) * 100) return Clamp32(InchMinimum(limits, scale));
  if (size >= static_cast<int64_t>(limits.maximum) * 100) return Clamp32(InchMaximum(limits, scale));
  return Clamp32(units.fine ? (size * 10 + 127) / 254 : (size + 127) / 254);
}

void FormatPaperDisplayValue(int32_t value, PaperUnits units, WCHAR* text, size_t cch) {
  if (!text || cch == 0) return;
  if (units.inch) {
    if (units.fine)
      FormatThousandths(value, text, static_cast<int>(cch));
    else
      FormatHundredths(value, text, static_cast<int>(cch));
  } else if (units.fine) {
    platform::FormatW(text, cch, WSTR("%d.%d"), value / 10, Abs32(value % 10));
  } else {
    platform::FormatW(text, cch, WSTR("%d"), value);
  }
}

bool ParsePaperDimension(const WCHAR* text, PaperUnits units, PaperLimits limits, int32_t* size) {
  if (!size) return false;
  // An empty or null text reads as zero and succeeds with size 0, whereas IsPaperLengthTextInRange
  // refuses it.
  const WCHAR* t = text && text[0] ? text : WSTR("0");
  int64_t x = 0;
  if (!units.inch && units.fine) {
    const int32_t h = ParseDecimalHundredths(t);
    if (Saturated(h)) return false;
    // Digits beyond a tenth are cut, not rounded: "210.57" parses to 21057 and gives 210500.
    x = static_cast<int64_t>(h / 10) * 100;
  } else if (!units.inch) {
    const int32_t h = ParseDecimalHundredths(t);
    if (Saturated(h)) return false;
    const int64_t g = h / 100;
    // A limit that is no whole millimetre shows rounded, so typing that number must give back the
    // limit itself. A maximum of 2159 shows as 216, and "216" yields 215900 instead of 216000,
    // which would exceed it.
    if (g == (limits.minimum + 5) / 10 && g * 10 < limits.minimum)
      x = static_cast<int64_t>(limits.minimum) * 100;
    else if (g == (limits.maximum + 5) / 10 && g * 10 > limits.maximum)
      x = static_cast<int64_t>(limits.maximum) * 100;
    else
      x = g * 1000;
  } else if (units.fine) {
    const int32_t th = ParseDecimalThousandths(t);
    if (Saturated(th)) return false;
    // A thousandth of an inch is 25.4 units, hence the tenfold product and the rounding: "8.268"
    // gives 210007, so an inch text need not return the exact size it was made from.
    x = (static_cast<int64_t>(th) * 254 + 5) / 10;
  } else {
    const int32_t h = ParseDecimalHundredths(t);
    if (Saturated(h)) return false;
    x = static_cast<int64_t>(h) * 254;
  }
  // The 64-bit product makes an oversized value detectable here. *size is written only on success.
  if (x < 0 || x > std::numeric_limits<int32_t>::max()) return false;
  *size = static_cast<int32_t>(x);
  return true;
}

bool IsPaperLengthTextInRange(const WCHAR* text, PaperUnits units, PaperLimits limits) {
  if (!text || !text[0]) return false;
  // v, lo and hi must share one unit: 0.1 mm in the metric branches, the display step in the inch
  // branches, which replace both limits.
  int64_t v = 0, lo = limits.minimum, hi = limits.maximum;
  if (!units.inch && units.fine) {
    v = ParseDecimalHundredths(text) / 10;
  } else if (!units.inch) {
    const int64_t g = ParseDecimalHundredths(text) / 100;
    // Applies the same snapping to a fractional limit as ParsePaperDimension, so the rounded
    // number it shows counts as in range.
    if (g == (limits.maximum + 5) / 10 && g * 10 > limits.maximum)
      v = limits.maximum;
    else if (g == (limits.minimum + 5) / 10 && g * 10 < limits.minimum)
      v = limits.minimum;
    else
      v = g * 10;
  } else if (units.fine) {
    v = ParseDecimalThousandths(text);
    lo = InchMinimum(limits, 1000);
    hi = InchMaximum(limits, 1000);
  } else {
    v = ParseDecimalHundredths(text);
    lo = InchMinimum(limits, 100);
    hi = InchMaximum(limits, 100);
  }
  return v >= lo && v <= hi;
}

void FormatCustomPaperListText(const WCHAR* name, int32_t width, int32_t length, PaperUnits units,
                               PaperLimits widthLimits, PaperLimits lengthLimits, WCHAR* text, size_t cch) {
  if (!text || cch == 0) return;
  const size_t room = cch < 260 ? cch : 260;  // 259 characters and the terminator
  const WCHAR* n = name ? name : WSTR("");
  // Widened to 64 bits so that adding the rounding half can't overflow near the int32_t maximum.
  const int64_t w = width, l = length;
  if (!units.inch && units.fine) {
    const int64_t W = (w + 50) / 100, L = (l + 50) / 100;
    platform::FormatW(text, room, WSTR("%s\t(%d.%01d x %d.%01dmm)"), n, Clamp32(W / 10), Abs32(W % 10), Clamp32(L / 10),
                      Abs32(L % 10));
  } else if (!units.inch) {
    platform::FormatW(text, room, WSTR("%s\t(%d x %dmm)"), n, Clamp32((w + 500) / 1000), Clamp32((l + 500) / 1000));
  } else if (units.fine) {
    // Each dimension is held within its own limits, so the list agrees with what the edits show at
    // a limit.
    const int64_t W = ListInchValue(w, true, widthLimits), L = ListInchValue(l, true, lengthLimits);
    platform::FormatW(text, room, WSTR("%s\t(%d.%03d x %d.%03dinch)"), n, Clamp32(W / 1000), Abs32(W % 1000),
                      Clamp32(L / 1000), Abs32(L % 1000));
  } else {
    // With limits wide enough, 210000 by 297000 reads "(8.27 x 11.69inch)".
    const int64_t W = ListInchValue(w, false, widthLimits), L = ListInchValue(l, false, lengthLimits);
    platform::FormatW(text, room, WSTR("%s\t(%d.%02d x %d.%02dinch)"), n, Clamp32(W / 100), Abs32(W % 100),
                      Clamp32(L / 100), Abs32(L % 100));
  }
}

bool IsCustomPaperNameFree(const PaperNameSources& s, int ownIndex, const WCHAR* name) {
  if (!name) return false;
  // Ignores case, and a null entry matches nothing.
  auto same = [](const WCHAR* a, const WCHAR* b) { return a && b && lstrcmpiW(a, b) == 0; };
  for (size_t i = 0; i < s.devicePaperCount; ++i)
    if (same(s.devicePapers[i], name)) return false;
  // Skips the entry being edited so it can keep its name; an ownIndex of -1 skips none. This
  // comparison is case-sensitive, unlike those for device papers and server forms.
  for (size_t i = 0; i < s.listCount; ++i)
    if (static_cast<int>(i) != ownIndex && s.listNames[i] && lstrcmpW(s.listNames[i], name) == 0) return false;
  // Without a form list the server check is left out, and the name counts as free.
  if (!s.serverForms) return true;
  for (size_t i = 0; i < s.serverFormCount; ++i) {
    if (!same(s.serverForms[i], name)) continue;
    // The printer's own papers are registered as server forms too, so a matching form blocks the
    // name only if no own entry bears it.
    bool own = false;
    if (s.ownPapers)
      for (int k = 0; k < s.ownPapers->nCount && k < kCustomPaperEntries && !own; ++k) {
        // szName must stay shorter than this zeroed buffer, so that a completely filled field
        // still ends in a terminator for the comparison.
        WCHAR paper[21] = {};
        std::memcpy(paper, s.ownPapers->Entries[k].szName, sizeof(s.ownPapers->Entries[k].szName));
        own = same(paper, name);
      }
    if (!own) return false;
  }
  return true;
}
