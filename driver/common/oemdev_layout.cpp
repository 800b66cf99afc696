// The OEMDEV layout checks and field list, both expanded from the layout table.
#include "oemdev_layout.h"

#include <type_traits>

namespace {

#define OEMDEV_MEMBER(m) (static_cast<OEMDEV*>(nullptr)->m)

// A field at the wrong offset, of the wrong size, or a repeated row with the wrong stride or count stops
// the build here, naming the field.
#define OEMDEV_FIELD(off, sz, kind, m, key, tmpl)               \
  static_assert(offsetof(OEMDEV, m) == (off), "offset of " #m); \
  static_assert(sizeof(OEMDEV_MEMBER(m)) == (sz), "size of " #m);
#define OEMDEV_ROWS(off, stride, count, sz, kind, arr, m, key, tmpl)               \
  static_assert(offsetof(OEMDEV, arr[0] m) == (off), "offset of " #arr #m);        \
  static_assert(sizeof(OEMDEV_MEMBER(arr[0] m)) == (sz), "size of " #arr #m);      \
  static_assert(sizeof(OEMDEV_MEMBER(arr[0])) == (stride), "row stride of " #arr); \
  static_assert(std::extent_v<decltype(OEMDEV::arr)> == (count), "row count of " #arr);
#define OEMDEV_RESERVED(off, sz, m, tmpl)                       \
  static_assert(offsetof(OEMDEV, m) == (off), "offset of " #m); \
  static_assert(sizeof(OEMDEV_MEMBER(m)) == (sz), "size of " #m);
#include "oemdev_layout.inc"
#undef OEMDEV_FIELD
#undef OEMDEV_ROWS
#undef OEMDEV_RESERVED

using K = OemdevFieldKind;

constexpr OemdevField kFields[] = {
#define OEMDEV_FIELD(off, sz, kind, m, key, tmpl) {off, sz, 1, sz, K::kind, key != 0, #m},
#define OEMDEV_ROWS(off, stride, count, sz, kind, arr, m, key, tmpl) \
  {off, sz, count, stride, K::kind, key != 0, #arr "[%d]" #m},
#define OEMDEV_RESERVED(off, sz, m, tmpl) {off, sz, 1, sz, K::kReserved, false, #m},
#include "oemdev_layout.inc"
#undef OEMDEV_FIELD
#undef OEMDEV_ROWS
#undef OEMDEV_RESERVED
};

}  // namespace

std::span<const OemdevField> OemdevFields() { return kFields; }

std::string OemdevFieldName(const OemdevField& f, int row) {
  std::string name = f.name;
  const auto mark = name.find("%d");
  if (f.count > 1 && mark != std::string::npos) name.replace(mark, 2, std::to_string(row));
  return name;
}
