// The one check of a settings value (setting_rules.h).
#include "setting_rules.h"

#include <platform/win32.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "option_rows.h"
#include "paper_lookups.h"

namespace tn47host {

namespace {

// Counts UTF-16 units up to max, so an array filled to its end without a terminator is not read
// past; the result is then max.
size_t strnlen16(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// The whole-number range of a field's type.
void TypeRange(OemdevFieldKind kind, long long* lo, long long* hi) {
  // AssignSetting has already dealt with the text kinds when it calls this, so the default case
  // serves kU32, whose upper bound needs the long long.
  switch (kind) {
    case OemdevFieldKind::kU8:
      *lo = 0, *hi = UINT8_MAX;
      return;
    case OemdevFieldKind::kI8:
      *lo = INT8_MIN, *hi = INT8_MAX;
      return;
    case OemdevFieldKind::kI16:
      *lo = INT16_MIN, *hi = INT16_MAX;
      return;
    case OemdevFieldKind::kU16:
      *lo = 0, *hi = UINT16_MAX;
      return;
    case OemdevFieldKind::kI32:
      *lo = INT32_MIN, *hi = INT32_MAX;
      return;
    default:
      *lo = 0, *hi = UINT32_MAX;
      return;
  }
}

// False for text, reserved and slot fields, which makes SettingText fall through to an empty
// string for the last two.
bool IsNumber(OemdevFieldKind kind) {
  return kind == OemdevFieldKind::kU8 || kind == OemdevFieldKind::kI8 || kind == OemdevFieldKind::kI16 ||
         kind == OemdevFieldKind::kU16 || kind == OemdevFieldKind::kI32 || kind == OemdevFieldKind::kU32;
}

// Widens to long long so that signed fields keep their sign and a kU32 above INT32_MAX does not
// turn negative. Row r of a repeated field lies r * stride bytes after the first.
long long ReadNumber(const OEMDEV& dev, const OemdevField& f, int row) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&dev) + f.offset + row * f.stride;
  switch (f.kind) {
    case OemdevFieldKind::kU8:
      return *at;
    case OemdevFieldKind::kI8:
      return static_cast<int8_t>(*at);
    case OemdevFieldKind::kI16: {
      int16_t v;
      // Copied out instead of dereferenced, because nothing here guarantees that the field's
      // offset is aligned for its type.
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    case OemdevFieldKind::kU16: {
      uint16_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    case OemdevFieldKind::kI32: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
  }
}

std::string Join(const std::vector<long long>& values) {
  std::string out;
  for (long long v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
  return out;
}

// Collects nValue from a table that ends at a row with an empty keyword; a null table gives an
// empty list. With withZero false, rows of value 0 are left out, which the staple check uses to
// require a real position.
template <typename Row>
std::vector<long long> ListValues(const Row* list, bool withZero = true) {
  std::vector<long long> values;
  for (const Row* row = list; row && row->szKeyword[0]; ++row)
    if (withZero || row->nValue != 0) values.push_back(row->nValue);
  return values;
}

bool Contains(const std::vector<long long>& values, long long v) {
  for (long long x : values)
    if (x == v) return true;
  return false;
}

SettingRefusal Refuse(const std::string& key, long long value, const std::string& allowed) {
  return SettingRefusal{key, std::to_string(value), allowed};
}

}  // namespace

// For example, a copy count of 0 where 1 to 99 is allowed reads "nCopies=0 refused; allowed:
// 1..99".
std::string SettingRefusal::Text() const { return key + "=" + value + " refused; allowed: " + allowed; }

std::string SettingChange::Text() const { return key + ": asked " + asked + ", the driver keeps " + stored; }

// Compares the key with the generated name of each row of a repeated field, so the result is a
// field and a row together. *row is written only on a match. Reserved and slot fields cannot be
// found by name, which also keeps AssignSetting from writing to them.
const OemdevField* FindSettingField(const std::string& key, int* row) {
  for (const OemdevField& f : OemdevFields()) {
    if (f.kind == OemdevFieldKind::kReserved || f.kind == OemdevFieldKind::kSlot) continue;
    for (int r = 0; r < f.count; ++r)
      if (OemdevFieldName(f, r) == key) {
        *row = r;
        return &f;
      }
  }
  return nullptr;
}

// Parses the value by the field's kind and stores it. On refusal it fills *refusal and leaves dev
// as it was. It checks just the type's range or the text's length; the model's limits are left to
// CheckSettingRules.
bool AssignSetting(OEMDEV* dev, const std::string& key, const std::string& value, SettingRefusal* refusal) {
  int row = 0;
  const OemdevField* f = FindSettingField(key, &row);
  if (!f) {
    *refusal = {key, value, "the field names tn47host settings show prints"};
    return false;
  }
  BYTE* at = reinterpret_cast<BYTE*>(dev) + f->offset + row * f->stride;
  if (f->kind == OemdevFieldKind::kChar || f->kind == OemdevFieldKind::kWChar) {
    const std::u16string w = platform::Utf8ToWide(value);
    // Capacity and length are counted in the field's own units: UTF-8 bytes for kChar, UTF-16
    // units for kWChar. One unit is kept for the terminator, so a 32-byte kChar field takes at
    // most 31 bytes.
    const size_t units = f->kind == OemdevFieldKind::kChar ? f->size : f->size / sizeof(WCHAR);
    const size_t length = f->kind == OemdevFieldKind::kChar ? value.size() : w.size();
    if (length >= units) {
      *refusal = {key, value, "at most " + std::to_string(units - 1) + " characters"};
      return false;
    }
    // Clearing the whole field supplies the terminator and removes the tail of a longer old text,
    // which DifferingSettingKeys would otherwise report, as it compares all the bytes.
    std::memset(at, 0, f->size);
    if (f->kind == OemdevFieldKind::kChar)
      std::memcpy(at, value.data(), value.size());
    else
      std::memcpy(at, w.data(), w.size() * sizeof(WCHAR));
    return true;
  }
  long long lo = 0, hi = 0;
  TypeRange(f->kind, &lo, &hi);
  long long v = 0;
  size_t used = 0;
  try {
    v = std::stoll(value, &used, 10);
  } catch (...) {
    used = 0;
  }
  // Comparing used with the full length rejects trailing characters: "12x" stops at 2 of 3. For a
  // kU8 field "255" passes and "256" does not.
  if (used == 0 || used != value.size() || v < lo || v > hi) {
    *refusal = {key, value, "a whole number " + std::to_string(lo) + ".." + std::to_string(hi)};
    return false;
  }
  // The conversion keeps the two's complement bits: -1 becomes 0xFFFFFFFF, and the low two bytes
  // FF FF read back as -1 from a kI16 field.
  const uint32_t u = static_cast<uint32_t>(v);
  std::memcpy(at, &u, f->size);  // little-endian: the low bytes
  return true;
}

std::string SettingText(const OEMDEV& dev, const OemdevField& f, int row) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&dev) + f.offset + row * f.stride;
  if (f.kind == OemdevFieldKind::kChar)
    return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), f.size));
  if (f.kind == OemdevFieldKind::kWChar) {
    std::u16string w(f.size / sizeof(WCHAR), u'\0');
    std::memcpy(w.data(), at, w.size() * sizeof(WCHAR));
    // c_str() adds a terminator after the copied units, so the length is found even when the text
    // fills the field.
    w.resize(std::char_traits<char16_t>::length(w.c_str()));
    return platform::WideToUtf8(w);
  }
  if (IsNumber(f.kind)) return std::to_string(ReadNumber(dev, f, row));
  return std::string();
}

// Stops at the first broken rule and describes it in *refusal. With a given predicate, a rule runs
// only if one of its keys was given, so old values in untouched fields do not block a change;
// without one, the whole record is checked. The switch rule needs no model description, the others
// do.
bool CheckSettingRules(const DeviceDescription* desc, const OEMDEV& dev, const SettingGiven& given,
                       SettingRefusal* refusal) {
  auto asked = [&](std::initializer_list<const char*> keys) {
    if (!given) return true;
    for (const char* k : keys)
      if (given(k)) return true;
    return false;
  };
  // A switch is off (0) or on (1): the driver reads every other value as on, the job's commands as neither.
  for (const OemdevField& f : OemdevFields()) {
    // The capital after the b picks out the switches: bStaple qualifies, byResolution does not.
    if (!f.keyed || f.kind != OemdevFieldKind::kU8 || !f.name || f.name[0] != 'b' ||
        !(f.name[1] >= 'A' && f.name[1] <= 'Z'))
      continue;
    for (int r = 0; r < f.count; ++r) {
      const std::string key = OemdevFieldName(f, r);
      const long long v = ReadNumber(dev, f, r);
      if (v > 1 && (!given || given(key))) {
        *refusal = Refuse(key, v, "0 (off), 1 (on)");
        return false;
      }
    }
  }
  if (!desc) return true;
  if (asked({"nCopies"})) {
    // A limit of 0 or less in the description counts as not stated, which leaves 1 to 32767.
    const int lo = desc->CopiesMin > 0 ? desc->CopiesMin : 1;
    const int hi = desc->CopiesMax > 0 ? desc->CopiesMax : INT16_MAX;
    if (dev.nCopies < lo || dev.nCopies > hi) {
      *refusal = Refuse("nCopies", dev.nCopies, std::to_string(lo) + ".." + std::to_string(hi));
      return false;
    }
  }
  if (asked({"nOrientation"}) && dev.nOrientation != 1 && dev.nOrientation != 2) {
    *refusal = Refuse("nOrientation", dev.nOrientation, "1 (portrait), 2 (landscape)");
    return false;
  }
  if (asked({"nDuplex"}) && desc->DoubleSidesList) {
    const std::vector<long long> values = ListValues(desc->DoubleSidesList);
    if (!Contains(values, dev.nDuplex)) {
      *refusal = Refuse("nDuplex", dev.nDuplex, Join(values));
      return false;
    }
  }
  if (asked({"nPaperSize"}) && desc->PaperSizeList) {
    const std::vector<long long> values = ListValues(desc->PaperSizeList);
    // The model's list is not the whole answer: ids of custom papers and of server forms are valid
    // too, though they are not in it.
    if (!Contains(values, dev.nPaperSize) && !IsUserSizedPaperId(dev.nPaperSize) &&
        !IsServerFormPaperId(dev.nPaperSize)) {
      *refusal = Refuse("nPaperSize", dev.nPaperSize,
                        "the papers of the model (" + Join(values) + "), a custom paper or a form id");
      return false;
    }
  }
  if (asked({"nResoH", "nResoV"}) && desc->ResolutionList) {
    bool hit = false;
    std::string values;
    for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r) {
      // Both values must match in the same row. If the model lists 600x600 and 1200x1200, then
      // 600x1200 is refused although each number occurs.
      hit = hit || (r->xDpi == dev.nResoH && r->yDpi == dev.nResoV);
      values += (values.empty() ? "" : ", ") + std::to_string(r->xDpi) + "x" + std::to_string(r->yDpi);
    }
    if (!hit) {
      *refusal = {"nResoH/nResoV", std::to_string(dev.nResoH) + "x" + std::to_string(dev.nResoV), values};
      return false;
    }
  }
  // The position matters only while stapling is on, and turning bStaple on also checks the
  // position already stored.
  if (asked({"bStaple", "nStapleMode"}) && dev.bStaple && desc->StapleList) {
    const std::vector<long long> values = ListValues(desc->StapleList, false);
    if (!Contains(values, dev.nStapleMode)) {
      *refusal = Refuse("nStapleMode", dev.nStapleMode, "the staple positions of the model (" + Join(values) + ")");
      return false;
    }
  }
  return true;
}

// Fills in the rest of a resolution when just nResoH was given, from the first row with that xDpi.
// It must run before CheckSettingRules, which would otherwise pair the new nResoH with the old
// nResoV. With no matching row nothing changes, and that check then refuses the pair.
void CompleteSettings(const DeviceDescription* desc, OEMDEV* dev, const SettingGiven& given) {
  if (!desc || !desc->ResolutionList || !given || !given("nResoH") || given("nResoV")) return;
  for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r)
    if (r->xDpi == dev->nResoH) {
      dev->nResoV = r->yDpi;
      dev->nResoHV = r->nResolutionCode;
      dev->byResolution = static_cast<uint8_t>(r->nValue);
      return;
    }
}

std::vector<std::string> DifferingSettingKeys(const OEMDEV& a, const OEMDEV& b) {
  std::vector<std::string> keys;
  const BYTE* pa = reinterpret_cast<const BYTE*>(&a);
  const BYTE* pb = reinterpret_cast<const BYTE*>(&b);
  for (const OemdevField& f : OemdevFields()) {
    if (f.kind == OemdevFieldKind::kReserved || f.kind == OemdevFieldKind::kSlot) continue;
    for (int r = 0; r < f.count; ++r) {
      const size_t at = f.offset + static_cast<size_t>(r) * f.stride;
      // Compares raw bytes, so texts that read the same but differ after their terminator are
      // reported as different.
      if (std::memcmp(pa + at, pb + at, f.size) != 0) keys.push_back(OemdevFieldName(f, r));
    }
  }
  return keys;
}

// Reports the fields the caller changed (before against asked) whose stored text is not what was
// asked. Going from 1 copy to 500 with 99 stored gives one entry, asked 500 and stored 99; a field
// altered in stored alone is not listed.
std::vector<SettingChange> MergeChanges(const OEMDEV& before, const OEMDEV& asked, const OEMDEV& stored) {
  std::vector<SettingChange> changes;
  for (const std::string& key : DifferingSettingKeys(before, asked)) {
    int row = 0;
    const OemdevField* f = FindSettingField(key, &row);
    if (!f) continue;
    const std::string a = SettingText(asked, *f, row), s = SettingText(stored, *f, row);
    if (a != s) changes.push_back({key, a, s});
  }
  return changes;
}

// Returns the keyword of the selected value: the option's nIndex picks a slot in devOption, and
// that slot holds a zero-based position in pValues. An unknown option, a slot not in use or a
// selection outside the list gives an empty string.
std::string InstalledOptionValue(const DeviceOptionItem* options, const DevOption& devOption, const char* option) {
  // OptionCount comes with the data, so it is capped at the array's size before it is used as a
  // bound.
  const int32_t inUse = std::min<int32_t>(devOption.OptionCount, kDevOptionSlots);
  for (const DeviceOptionItem* row = options; row && row->szKeyword[0]; ++row) {
    if (strncmp(row->szKeyword, option, sizeof row->szKeyword) != 0) continue;
    if (row->nIndex < 0 || row->nIndex >= inUse || !row->pValues) return std::string();
    const int32_t selection = devOption.Option[row->nIndex];
    // Walks to the selection instead of indexing, so a number past the end stops at the empty
    // keyword that closes the list.
    for (int32_t i = 0; selection >= 0 && row->pValues[i].szKeyword[0]; ++i)
      if (i == selection) return std::string(row->pValues[i].szKeyword, strnlen(row->pValues[i].szKeyword, 32));
    return std::string();
  }
  return std::string();
}

// Turns off stapling and punching in dev when the finisher is not installed, and returns what was
// changed. A model without an OpOutTray1 row is left alone. *why is written just when something is
// turned off, and may be null.
std::vector<SettingChange> ConstrainToInstalledOptions(const DeviceOptionItem* options, const DevOption& devOption,
                                                       OEMDEV* dev, std::string* why) {
  std::vector<SettingChange> changes;
  if (!dev || !(dev->bStaple || dev->bPunch)) return changes;
  const DeviceOptionItem* finisher = nullptr;
  for (const DeviceOptionItem* row = options; row && row->szKeyword[0]; ++row)
    if (strncmp(row->szKeyword, "OpOutTray1", sizeof row->szKeyword) == 0) finisher = row;
  // An empty answer from InstalledOptionValue also counts as not installed.
  if (!finisher || InstalledOptionValue(options, devOption, "OpOutTray1") == "EnaOpOutTray1") return changes;
  std::u16string name(finisher->szDisplayName, strnlen16(finisher->szDisplayName, 52));
  if (why)
    *why = "the printer has no " + (name.empty() ? std::string("finisher") : platform::WideToUtf8(name)) + " installed";
  if (dev->bStaple) {
    // The old value is recorded before it is cleared. nStapleMode keeps its value, which
    // CheckSettingRules ignores while bStaple is 0.
    changes.push_back({"bStaple", std::to_string(dev->bStaple), "0"});
    dev->bStaple = 0;
  }
  if (dev->bPunch) {
    changes.push_back({"bPunch", std::to_string(dev->bPunch), "0"});
    dev->bPunch = 0;
  }
  return changes;
}

}  // namespace tn47host
