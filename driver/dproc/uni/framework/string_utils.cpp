// Wide-string helpers of the dialogs and the 8.3 file-name check.
#include <cstring>
#include <vector>

#include "dialog_utils.h"

namespace {

// SplitAtComma clears this many units of its first output whatever the text's length, so a
// caller's buffer must hold all 260.
constexpr int kFirstFieldUnits = 260;
// The second output is cleared in full as well, so it needs room for 96 units.
constexpr int kSecondFieldUnits = 96;
constexpr int kShortNameBytes = 259;  // the longest name converted for the check

// strchr also matches the terminating zero of the set, so the zero byte is excluded separately.
bool IsForbiddenShortNameChar(char c) { return std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr && c != 0; }

}  // namespace

// The caller owns the copy and releases it with LocalFree. LPTR zero-fills the block, so the two
// units past the text terminate it without an explicit write.
WCHAR* DuplicateString(const WCHAR* text) {
  if (!text) return nullptr;
  size_t len = wcslen(text);
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, (len + 2) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text, len * sizeof(WCHAR));
  return copy;
}

// Consumes first, which must come from LocalAlloc: once both arguments are non-null it is freed
// even when the new allocation fails, so the caller may only use the result. A null argument
// returns before anything is freed.
WCHAR* AppendString(WCHAR* first, const WCHAR* second) {
  if (!first || !second) return nullptr;
  size_t a = wcslen(first);
  size_t b = wcslen(second);
  auto* joined = static_cast<WCHAR*>(LocalAlloc(LPTR, (a + b + 1) * sizeof(WCHAR)));
  if (joined) {
    std::memcpy(joined, first, a * sizeof(WCHAR));
    std::memcpy(joined + a, second, b * sizeof(WCHAR));
  }
  LocalFree(first);
  return joined;
}

// Splits at the first comma only: "a,b,c" gives "a" and "b,c". Both outputs are cleared before the
// search, so a text without a comma leaves them empty; a null source leaves them untouched.
void SplitAtComma(const WCHAR* source, WCHAR* first, int /*ignored*/, WCHAR* second) {
  if (!source) return;
  if (first) std::memset(first, 0, kFirstFieldUnits * sizeof(WCHAR));
  if (second) std::memset(second, 0, kSecondFieldUnits * sizeof(WCHAR));
  const WCHAR* comma = source;
  while (*comma && *comma != WSTR(',')) ++comma;
  if (!*comma) return;
  if (first) {
    size_t n = std::min<size_t>(static_cast<size_t>(comma - source), kFirstFieldUnits - 1);
    std::memcpy(first, source, n * sizeof(WCHAR));
  }
  if (second) StringCchCopyW(second, kSecondFieldUnits, comma + 1);
}

int IsValidShortFileName(const WCHAR* name) {
  if (!name || !name[0]) return 0;
  int needed = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating zero, so 1 means no text.
  if (needed <= 1) return 0;
  std::vector<char> bytes(static_cast<size_t>(needed));
  if (!WideCharToMultiByte(CP_ACP, 0, name, -1, bytes.data(), needed, nullptr, nullptr)) return 0;
  // At most 259 bytes take part, never half of a double-byte character.
  size_t length = 0;
  while (length < bytes.size() && bytes[length]) {
    // Reading one byte ahead stays inside the vector: the current byte is not zero, so at least
    // the terminator follows.
    bool lead = IsDBCSLeadByte(static_cast<BYTE>(bytes[length])) && bytes[length + 1];
    size_t step = lead ? 2 : 1;
    if (length + step > static_cast<size_t>(kShortNameBytes)) break;
    length += step;
  }
  int base = 0, extension = 0, dots = 0;
  for (size_t i = 0; i < length;) {
    BYTE c = static_cast<BYTE>(bytes[i]);
    int count = 1;
    if (IsDBCSLeadByte(c) && i + 1 < length) {
      // The second byte of a pair can have the value of a backslash or a bar, which must not
      // refuse the name.
      count = 2;  // counted, not inspected
    } else if (c == '.') {
      if (++dots > 1) return 0;
      ++i;
      continue;
    } else if (IsForbiddenShortNameChar(static_cast<char>(c))) {
      return 0;
    }
    (dots ? extension : base) += count;
    i += static_cast<size_t>(count);
  }
  // Lengths count bytes, so a double-byte character takes two of the eight. "README.TXT" gives
  // base 6 and extension 3 and passes; "README" has no dot and fails.
  return dots == 1 && base >= 1 && base <= 8 && extension >= 1 && extension <= 3 ? 1 : 0;
}
