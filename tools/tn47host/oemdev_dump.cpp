// Field-by-field text of an OEMDEV, taken from the layout table.
#include "oemdev_dump.h"

#include <platform/win32.h>

#include <cstdio>
#include <cstring>

#include "device_description.h"
#include "oemdev_builder.h"
#include "oemdev_layout.h"
#include "vdf_file.h"

namespace {

// Turns the raw bytes of an OEMDEV into text, driven by the layout table from OemdevFields.
// DumpOEMDEV walks the table and groups the fields of one array, Line finds the bytes of a field
// in a given row, and Value formats them by the field's kind. Numbers are assembled byte by byte,
// lowest first, so a field needs no alignment. PrintDefaultOEMDEV builds the defaults from a
// description file and dumps them the same way.
int64_t ReadSigned(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  // Sign extension: the single byte 0xFE has bit 7 set, so all bits from 8 up are filled and the
  // result is -2. The size test comes first because shifting a 64-bit value by 64 is undefined.
  if (size < 8 && (v >> (8 * size - 1)) & 1) v |= ~0ULL << (8 * size);
  return static_cast<int64_t>(v);
}

uint64_t ReadUnsigned(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// A text up to its terminator (or the end of the field), quoted, with anything outside printable
// ASCII escaped.
std::string Quote(const uint8_t* p, int size, bool wide) {
  std::string out = "\"";
  char buf[16];
  const int unit = wide ? 2 : 1;
  // The bound asks for a whole unit, so an odd last byte of a wide field is never read.
  for (int i = 0; i + unit <= size; i += unit) {
    const unsigned c = wide ? static_cast<unsigned>(p[i] | (p[i + 1] << 8)) : p[i];
    if (c == 0) break;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, wide ? "\\u%04X" : "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string Value(const OemdevField& f, const uint8_t* p) {
  using K = OemdevFieldKind;
  char buf[64];
  switch (f.kind) {
    case K::kU8:
    case K::kU16:
    case K::kU32:
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(ReadUnsigned(p, f.size)));
      return buf;
    case K::kI8:
    case K::kI16:
    case K::kI32:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(ReadSigned(p, f.size)));
      return buf;
    case K::kSlot:
      std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(ReadUnsigned(p, f.size)));
      return buf;
    case K::kChar:
      return Quote(p, f.size, false);
    case K::kWChar:
      return Quote(p, f.size, true);
    case K::kReserved: {
      std::string out;
      for (int i = 0; i < f.size; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : "", p[i]);
        out += buf;
      }
      return out;
    }
  }
  return "";
}

// Name of the array a repeated field belongs to ("PTInfoEach" for "PTInfoEach[%d].szKey").
std::string ArrayOf(const OemdevField& f) {
  const std::string name = f.name;
  return f.count > 1 ? name.substr(0, name.find('[')) : std::string();
}

// Row r of a field lies at offset + r * stride: offset 100 and stride 12 put row 2 at byte 124. An
// empty result means the field is left out of the dump.
std::string Line(const OemdevField& f, const uint8_t* bytes, int row) {
  const uint8_t* p = bytes + f.offset + row * f.stride;
  if (f.kind == OemdevFieldKind::kReserved) {
    bool zero = true;
    for (int i = 0; i < f.size; ++i) zero = zero && p[i] == 0;
    if (zero) return "";
  }
  return OemdevFieldName(f, row) + " = " + Value(f, p) + "\n";
}

}  // namespace

std::string DumpOEMDEV(const OEMDEV& dev) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&dev);
  const auto fields = OemdevFields();
  std::string out;
  for (size_t i = 0; i < fields.size();) {
    // The members of one array of rows are listed row by row.
    size_t end = i + 1;
    const std::string array = ArrayOf(fields[i]);
    while (!array.empty() && end < fields.size() && ArrayOf(fields[end]) == array) ++end;
    // With members a and b and two rows the order is a[0], b[0], a[1], b[1]. The first member's
    // count serves the whole group, so members of one array must be adjacent in the table and have
    // equal counts.
    for (int row = 0; row < fields[i].count; ++row)
      for (size_t j = i; j < end; ++j) out += Line(fields[j], bytes, row);
    i = end;
  }
  return out;
}

int PrintDefaultOEMDEV(std::ostream& out, const std::string& vdfPath) {
  VdfFile* file = OpenVdfFile(platform::Utf8ToWide(vdfPath).c_str());
  if (!file) return 1;
  DeviceDescription* desc = BuildDeviceDescription(file);
  // The result is not returned here; it is read through DefaultOEMDEV after the description and
  // the file are released.
  BuildDefaultOEMDEV(file, desc, nullptr);
  FreeDeviceDescription(desc);
  CloseVdfFile(file);
  out << "\nDefault private DEVMODE part (OEMDEV)\n" << DumpOEMDEV(DefaultOEMDEV());
  return 0;
}
