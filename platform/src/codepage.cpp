// Code-page conversions: MultiByteToWideChar / WideCharToMultiByte and the lead-byte queries.
//
// Each supported page is turned once, on first use, into a pair of tables (bytes -> UTF-16 and back) built from
// the C library's iconv, one character at a time. Converting through our own tables, instead of handing whole
// strings to iconv, gives the platform's per-character answers: default characters, lpUsedDefaultChar, never
// half a double-byte character, and the mappings where iconv and the platform differ (1252's five unassigned
// bytes, 932's extra single bytes).
#include <iconv.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/strings.h"
#include "platform/sysinfo.h"

namespace {

constexpr WCHAR kUnmapped = 0xFFFF;    // no character for this byte or pair
constexpr uint16_t kNoBytes = 0xFFFF;  // no bytes for this character

struct PageInfo {
  UINT id;
  const char* iconvName;
  bool dbcs;
  WCHAR unicodeDefault;  // what an undecodable byte sequence becomes
};

// The pages this layer converts. The OEM pages are here for CP_OEMCP.
constexpr PageInfo kPages[] = {
    {437, "CP437", false, u'?'},   {737, "CP737", false, u'?'},   {775, "CP775", false, u'?'},
    {850, "CP850", false, u'?'},   {852, "CP852", false, u'?'},   {857, "CP857", false, u'?'},
    {862, "CP862", false, u'?'},   {864, "CP864", false, u'?'},   {866, "CP866", false, u'?'},
    {874, "CP874", false, u'?'},   {932, "CP932", true, 0x30FB},  {936, "CP936", true, u'?'},
    {949, "CP949", true, u'?'},    {950, "CP950", true, u'?'},    {1250, "CP1250", false, u'?'},
    {1251, "CP1251", false, u'?'}, {1252, "CP1252", false, u'?'}, {1253, "CP1253", false, u'?'},
    {1254, "CP1254", false, u'?'}, {1255, "CP1255", false, u'?'}, {1256, "CP1256", false, u'?'},
    {1257, "CP1257", false, u'?'},
};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

struct Tables {
  const PageInfo* info = nullptr;
  bool ok = false;
  std::array<bool, 256> lead{};
  std::array<WCHAR, 256> single{};
  std::vector<WCHAR> pair;  // (lead << 8) | trail -> character, double-byte pages only
  // Character -> byte, or (lead << 8) | trail, in blocks of 256 characters made only for the blocks the page
  // has characters in: a single-byte page needs a handful, and the process does not fill 128 KB per page.
  std::array<std::unique_ptr<std::array<uint16_t, 256>>, 256> bytes;

  uint16_t BytesOf(WCHAR w) const {
    const auto& block = bytes[w >> 8];
    return block ? (*block)[w & 0xFF] : kNoBytes;
  }
  uint16_t& BytesSlot(WCHAR w) {
    auto& block = bytes[w >> 8];
    if (!block) {
      block = std::make_unique<std::array<uint16_t, 256>>();
      block->fill(kNoBytes);
    }
    return (*block)[w & 0xFF];
  }
};

bool IsLeadByteOf(UINT cp, BYTE b) {
  switch (cp) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

bool IsTrailByteOf(UINT cp, BYTE b) {
  switch (cp) {
    case 932:
      return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case 936:
      return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case 949:
      return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    case 950:
      return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    default:
      return false;
  }
}

// One character through iconv: the whole input must make exactly one UTF-16 unit.
WCHAR DecodeOne(iconv_t cd, const unsigned char* in, size_t len) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char inbuf[2];
  std::memcpy(inbuf, in, len);
  char outbuf[16];
  char* ip = inbuf;
  char* op = outbuf;
  size_t il = len, ol = sizeof outbuf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return kUnmapped;
  iconv(cd, nullptr, nullptr, &op, &ol);  // flush a character held back for combining
  if (op - outbuf != 2) return kUnmapped;
  WCHAR w = static_cast<WCHAR>(static_cast<unsigned char>(outbuf[0]) | (static_cast<unsigned char>(outbuf[1]) << 8));
  if (w >= 0xD800 && w <= 0xDFFF) return kUnmapped;
  return w;
}

// 1252 is the default ANSI page and the one nearly every program converts with: its bytes 0x80-0x9F are held
// here, so the most common conversion does not load the C library's conversion modules (several files and
// shared objects read at run time). The other bytes are ASCII and Latin-1, the same code points; a test checks
// the whole page against iconv.
constexpr WCHAR k1252Row80[32] = {
    0x20AC, kUnmapped, 0x201A,    0x0192, 0x201E,    0x2026,    0x2020, 0x2021,    0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,    kUnmapped, 0x017D, kUnmapped, kUnmapped, 0x2018, 0x2019,    0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,    0x02DC,    0x2122, 0x0161,    0x203A,    0x0153, kUnmapped, 0x017E, 0x0178,
};

void Build(Tables& t, const PageInfo& info) {
  t.info = &info;
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  if (info.id == 1252) {
    for (int b = 0; b < 256; ++b) t.single[b] = b >= 0x80 && b < 0xA0 ? k1252Row80[b - 0x80] : static_cast<WCHAR>(b);
  } else {
    cd = iconv_open("UTF-16LE", info.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0; b < 256; ++b) {
      t.lead[b] = info.dbcs && IsLeadByteOf(info.id, static_cast<BYTE>(b));
      unsigned char c = static_cast<unsigned char>(b);
      t.single[b] = t.lead[b] ? kUnmapped : (b < 0x80 && info.id != 864 ? static_cast<WCHAR>(b) : DecodeOne(cd, &c, 1));
    }
  }
  if (info.id == 864) {
    for (int b = 0; b < 0x80; ++b) {
      unsigned char c = static_cast<unsigned char>(b);
      t.single[b] = DecodeOne(cd, &c, 1);
    }
  }
  if (info.id == 1252) {
    // Unassigned in 1252; the platform passes them through as the C1 controls of the same value.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) t.single[b] = static_cast<WCHAR>(b);
  } else if (!info.dbcs && info.id >= 1250) {
    // The other Windows pages do the same with their unassigned bytes in 0x80-0x9F.
    for (int b = 0x80; b <= 0x9F; ++b)
      if (t.single[b] == kUnmapped) t.single[b] = static_cast<WCHAR>(b);
  } else if (info.id == 932) {
    t.single[0x80] = 0x0080;
    t.single[0xA0] = 0xF8F0;
    t.single[0xFD] = 0xF8F1;
    t.single[0xFE] = 0xF8F2;
    t.single[0xFF] = 0xF8F3;
  }
  for (int b = 255; b >= 0; --b)
    if (t.single[b] != kUnmapped) t.BytesSlot(t.single[b]) = static_cast<uint16_t>(b);
  if (info.dbcs) {
    t.pair.assign(0x10000, kUnmapped);
    for (int l = 0x81; l <= 0xFE; ++l) {
      if (!t.lead[l]) continue;
      for (int tr = 0x40; tr <= 0xFE; ++tr) {
        if (!IsTrailByteOf(info.id, static_cast<BYTE>(tr))) continue;
        unsigned char seq[2] = {static_cast<unsigned char>(l), static_cast<unsigned char>(tr)};
        WCHAR w = DecodeOne(cd, seq, 2);
        if (w == kUnmapped) continue;
        uint16_t code = static_cast<uint16_t>((l << 8) | tr);
        t.pair[code] = w;
        uint16_t& back = t.BytesSlot(w);
        // A character with several codes goes back to the first one, except that 932 prefers the IBM rows
        // (lead 0xFA-0xFC) over the NEC-selected copies of them (lead 0xED-0xEE), as the platform does.
        bool preferIbm = info.id == 932 && l >= 0xFA && back != kNoBytes && back > 0xFF && (back >> 8) >= 0xED &&
                         (back >> 8) <= 0xEE;
        if (back == kNoBytes || preferIbm) back = code;
      }
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  t.ok = true;
}

// A page's tables are made on its first use, each in a block of its own (a process converts with one or two
// of the pages), and never torn down (a conversion may come from another library's static destructor at exit).
//
// Built under a mutex rather than a once flag: the C library's once wakes possible waiters with a system call
// each time one completes, a mutex nobody waits for costs none.
const Tables* TablesFor(UINT cp) {
  struct Slot {
    bool tried = false;                         // built (or found unusable) already; under the mutex
    std::atomic<const Tables*> ready{nullptr};  // set once built and usable
  };
  static Slot* slots = new Slot[kPageCount];
  static std::mutex* building = new std::mutex;
  for (size_t i = 0; i < kPageCount; ++i) {
    if (kPages[i].id != cp) continue;
    if (const Tables* t = slots[i].ready.load(std::memory_order_acquire)) return t;
    std::lock_guard<std::mutex> lock(*building);
    if (!slots[i].tried) {
      auto* t = new Tables();
      Build(*t, kPages[i]);
      if (t->ok)
        slots[i].ready.store(t, std::memory_order_release);
      else
        delete t;
      slots[i].tried = true;
    }
    return slots[i].ready.load(std::memory_order_acquire);
  }
  return nullptr;
}

std::atomic<UINT> g_acp{1252};

UINT OemFor(UINT acp) {
  switch (acp) {
    case 1250:
      return 852;
    case 1251:
      return 866;
    case 1252:
      return 437;
    case 1253:
      return 737;
    case 1254:
      return 857;
    case 1255:
      return 862;
    case 1256:
      return 864;
    case 1257:
      return 775;
    default:
      return acp;  // 874 and the double-byte pages are their own OEM page
  }
}

// CP_ACP and friends to a real page number; 0 for a page we cannot convert.
UINT Resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return g_acp.load();
    case CP_OEMCP:
      return OemFor(g_acp.load());
    default:
      return cp;
  }
}

// ----- best fit: close forms for characters a page lacks -----

// Base letters of U+00C0-U+017F ('.' = none).
constexpr char kLatinBase[] =
    "AAAAAA.CEEEEIIII"
    "DNOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiii"
    "dnooooo.ouuuuy.y"
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii..JjKk.LlLlLlL"
    "lLlNnNnNnn..OoOo"
    "Oo..RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

WCHAR BestFit(WCHAR w) {
  if (w >= 0xFF01 && w <= 0xFF5E) return static_cast<WCHAR>(w - 0xFF01 + 0x21);  // fullwidth ASCII
  if (w == 0x3000) return u' ';                                                  // ideographic space
  if (w >= 0xC0 && w <= 0x17F) {
    char c = kLatinBase[w - 0xC0];
    if (c != '.') return static_cast<WCHAR>(c);
  }
  return 0;
}

// ----- UTF-8 -----

// Decodes one UTF-8 sequence at s[i] (strict: no overlongs, no surrogates, nothing above U+10FFFF). Returns the
// code point and advances i, or returns -1 and advances i past the maximal ill-formed prefix.
long DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
  unsigned char b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  int len;
  long cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return -1;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= n) {
      i = j;
      return -1;
    }
    unsigned char c = s[j];
    if (c < lo || c > hi) {
      i = j;
      return -1;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
  }
  i = j;
  return cp;
}

void AppendUtf16(std::u16string& out, long cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<WCHAR>(cp));
  }
}

void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends the run of ASCII units from s[i] on to out, one unit for one, in one go (most texts are all ASCII),
// and moves i past the run.
template <class In, class Out>
void AppendAsciiRun(const In* s, size_t n, size_t& i, Out& out) {
  size_t j = i;
  while (j < n && s[j] < 0x80) ++j;
  if (j == i) return;
  const size_t at = out.size();
  out.resize(at + (j - i));
  auto* d = out.data() + at;
  for (size_t k = i; k < j; ++k) *d++ = static_cast<typename Out::value_type>(s[k]);
  i = j;
}

// UTF-8 to UTF-16; false on the first invalid sequence when strict.
bool Utf8Decode(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  size_t i = 0;
  while (i < n) {
    AppendAsciiRun(s, n, i, out);
    if (i == n) break;
    long cp = DecodeUtf8(s, n, i);
    if (cp < 0) {
      if (strict) return false;
      out.push_back(0xFFFD);
    } else {
      AppendUtf16(out, cp);
    }
  }
  return true;
}

bool Utf8Encode(const WCHAR* s, size_t n, std::string& out, bool strict) {
  for (size_t i = 0; i < n; ++i) {
    AppendAsciiRun(s, n, i, out);
    if (i == n) break;
    unsigned long c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// ----- table pages -----

bool TableDecode(const Tables& t, const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  const WCHAR def = t.info->unicodeDefault;
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    if (t.lead[b]) {
      if (i + 1 < n && IsTrailByteOf(t.info->id, s[i + 1])) {
        WCHAR w = t.pair[(b << 8) | s[i + 1]];
        if (w == kUnmapped) {
          if (strict) return false;
          w = def;
        }
        out.push_back(w);
        i += 2;
      } else {
        // A lead byte without its trail byte (cut by the end of the input, or followed by a byte that cannot
        // end a pair) is never half a character: it becomes the default character, the next byte stands alone.
        if (strict) return false;
        out.push_back(def);
        ++i;
      }
      continue;
    }
    WCHAR w = t.single[b];
    if (w == kUnmapped) {
      if (strict) return false;
      w = def;
    }
    out.push_back(w);
    ++i;
  }
  return true;
}

void PutCode(std::string& out, uint16_t code) {
  if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

void TableEncode(const Tables& t, const WCHAR* s, size_t n, std::string& out, bool bestFit, const std::string& def,
                 bool& usedDefault) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR w = s[i];
    uint16_t code = t.BytesOf(w);
    if (code == kNoBytes && bestFit) {
      if (WCHAR f = BestFit(w)) code = t.BytesOf(f);
    }
    if (code == kNoBytes || (w >= 0xD800 && w <= 0xDFFF)) {
      // A surrogate pair is one character: one default character for both halves.
      if (w >= 0xD800 && w <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      out += def;
      usedDefault = true;
      continue;
    }
    PutCode(out, code);
  }
}

}  // namespace

// ----- API -----

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar) {
  if (!src || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(codePage);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  size_t n = cbMultiByte == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbMultiByte);
  auto bytes = reinterpret_cast<const unsigned char*>(src);
  if (n > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Byte for unit, straight into the caller's buffer: a single-byte page, and UTF-8 that is all ASCII.
  const Tables* single = nullptr;
  bool ascii = false;
  if (cp == CP_UTF8) {
    ascii = (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) == 0;
    for (size_t i = 0; ascii && i < n; ++i) ascii = bytes[i] < 0x80;
  } else if ((flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) == 0) {
    single = TablesFor(cp);
    if (single && single->info->dbcs) single = nullptr;
  }
  if (ascii || single) {
    if (single && strict)
      for (size_t i = 0; i < n; ++i)
        if (single->single[bytes[i]] == kUnmapped) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
    if (cchWideChar == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(cchWideChar)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Callers may hand a buffer at an odd address (a WCHAR field inside a packed record): units are stored
    // through memcpy, which makes no alignment assumption.
    if (ascii) {
      for (size_t i = 0; i < n; ++i) {
        const WCHAR w = bytes[i];
        std::memcpy(dst + i, &w, sizeof(w));
      }
    } else {
      const WCHAR def = single->info->unicodeDefault;
      for (size_t i = 0; i < n; ++i) {
        WCHAR w = single->single[bytes[i]];
        if (w == kUnmapped) w = def;
        std::memcpy(dst + i, &w, sizeof(w));
      }
    }
    return static_cast<int>(n);
  }
  std::u16string out;
  out.reserve(n);  // every page gives at most one unit per byte
  if (cp == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!Utf8Decode(bytes, n, out, strict)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    if (flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (flags & (MB_COMPOSITE | MB_USEGLYPHCHARS)) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  // decomposed output and glyph characters are not offered
      return 0;
    }
    const Tables* t = TablesFor(cp);
    if (!t) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!TableDecode(*t, bytes, n, out, strict)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  if (out.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int need = static_cast<int>(out.size());
  if (cchWideChar == 0) return need;
  if (need > cchWideChar) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return need;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                               LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!src || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(codePage);
  size_t n = 0;
  if (cchWideChar == -1) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(cchWideChar);
  }
  std::string out;
  if (cp == CP_UTF8) {
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!Utf8Encode(src, n, out, (flags & WC_ERR_INVALID_CHARS) != 0)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    constexpr DWORD kKnown = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if (flags & ~kKnown) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (flags & WC_COMPOSITECHECK) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  // composing base + mark pairs is not offered
      return 0;
    }
    const Tables* t = TablesFor(cp);
    if (!t) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // The default character: the caller's (one character: a lead byte takes its trail byte along), else '?'.
    std::string def = "?";
    if (lpDefaultChar && lpDefaultChar[0]) {
      def.assign(1, lpDefaultChar[0]);
      if (t->lead[static_cast<unsigned char>(lpDefaultChar[0])] && lpDefaultChar[1]) def.push_back(lpDefaultChar[1]);
    }
    bool used = false;
    TableEncode(*t, src, n, out, (flags & WC_NO_BEST_FIT_CHARS) == 0, def, used);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  if (out.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int need = static_cast<int>(out.size());
  if (cbMultiByte == 0) return need;
  if (need > cbMultiByte) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return need;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  UINT cp = Resolve(codePage);
  return IsLeadByteOf(cp, testChar) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

BOOL WINAPI IsValidCodePage(UINT codePage) {
  if (codePage == CP_UTF8) return TRUE;
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return FALSE;
  return TablesFor(codePage) ? TRUE : FALSE;
}

BOOL WINAPI GetCPInfo(UINT codePage, LPCPINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT cp = Resolve(codePage);
  std::memset(info, 0, sizeof *info);
  if (cp == CP_UTF8) {
    info->MaxCharSize = 4;
    info->DefaultChar[0] = '?';
    return TRUE;
  }
  const Tables* t = TablesFor(cp);
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->MaxCharSize = t->info->dbcs ? 2 : 1;
  info->DefaultChar[0] = '?';
  // Lead-byte ranges as pairs, ended by two zero bytes.
  size_t k = 0;
  for (int b = 0; b < 256 && k + 2 < MAX_LEADBYTES;) {
    if (!t->lead[b]) {
      ++b;
      continue;
    }
    int e = b;
    while (e + 1 < 256 && t->lead[e + 1]) ++e;
    info->LeadByte[k++] = static_cast<BYTE>(b);
    info->LeadByte[k++] = static_cast<BYTE>(e);
    b = e + 1;
  }
  return TRUE;
}

UINT WINAPI GetACP() { return g_acp.load(); }
UINT WINAPI GetOEMCP() { return OemFor(g_acp.load()); }

namespace platform {

BOOL SetAnsiCodePage(UINT codePage) {
  bool ansiPage = codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
                  (codePage >= 1250 && codePage <= 1257);
  if (!ansiPage || !TablesFor(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_acp.store(codePage);
  return TRUE;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  Utf8Decode(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out, false);
  return out;
}

bool TryUtf8ToWide(std::string_view utf8, std::u16string& out) {
  out.clear();
  if (Utf8Decode(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out, true)) return true;
  out.clear();
  return false;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  Utf8Encode(wide.data(), wide.size(), out, false);
  return out;
}

}  // namespace platform
