// Command texts of the job ticket: unquoting, placeholders and expansion.
#include "placeholders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "job_password.h"
#include "job_text.h"
#include "job_values.h"
#include "oem_pdev.h"
#include "printer_records.h"
#include "render_state.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void DebugText(const char* prefix, const char* what, const char* name) {
  WCHAR text[160];
  char narrow[160];
  std::snprintf(narrow, sizeof(narrow), "TRAXQELG: %s%s (%s)\n", prefix, what, name);
  size_t i = 0;
  for (; narrow[i] && i + 1 < sizeof(text) / sizeof(text[0]); ++i) text[i] = static_cast<unsigned char>(narrow[i]);
  text[i] = 0;
  OutputDebugStringW(text);
}

void DebugNote(const char* what, const char* name) { DebugText("command left out of the job: ", what, name); }

// True for a byte that would end or break the PJL line or string a value is written into: a control
// character (CR, LF, ESC and the rest of C0), DEL, or the double quote that closes the string.
bool BreaksCommandLine(unsigned char c) { return c < 0x20 || c == 0x7f || c == '"'; }

bool BreaksCommandLine(const char* value, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (BreaksCommandLine(static_cast<unsigned char>(value[i]))) return true;
  return false;
}

// A name keeps its line: control characters and DEL go, a double quote becomes a single one. The new
// length.
size_t CleanNameValue(char* value, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '"')
      value[out++] = '\'';
    else if (!BreaksCommandLine(c))
      value[out++] = static_cast<char>(c);
  }
  value[out] = 0;
  return out;
}

}  // namespace

size_t UnquoteCommandText(const char* text, char* out, size_t capacity) {
  if (!text || !out) return 0;
  size_t i = 0, n = 0;
  if (text[i] == '"') ++i;
  while (text[i] && text[i] != '"' && n < capacity) {
    char c = text[i++];
    if (c != '\\') {
      out[n++] = c;
      continue;
    }
    const char e = text[i];
    if (!e) break;  // a lone backslash at the end gives nothing
    ++i;
    switch (e) {
      case 'n':
        out[n++] = '\n';
        break;
      case 'r':
        out[n++] = '\r';
        break;
      case 'x': {
        unsigned v = 0;
        for (int k = 0; k < 2 && text[i]; ++k) {
          const int d = HexDigit(text[i++]);
          if (d >= 0) v = v * 16 + static_cast<unsigned>(d);
        }
        out[n++] = static_cast<char>(v);
        break;
      }
      default:
        out[n++] = e;
        break;  // \" \\ and any other character stand for themselves
    }
  }
  return n;
}

bool ParseCommandPlaceholder(const char* text, CommandPlaceholder* out) {
  if (!text || !out || std::strncmp(text, "%s{", 3) != 0) return false;
  CommandPlaceholder p{};
  const char* body = text + 3;
  p.systemForm =
      (body[0] == 'A' || body[0] == 'a') && (body[1] == 'P' || body[1] == 'p') && (body[2] == 'I' || body[2] == 'i');
  const char* open = std::strchr(body, '(');
  if (!open) return false;
  const char* close = std::strchr(open + 1, ')');
  if (!close) return false;
  const size_t nameLength = static_cast<size_t>(close - open - 1);
  if (nameLength > kPlaceholderNameMax) return false;
  std::memcpy(p.szName, open + 1, nameLength);
  p.szName[nameLength] = 0;
  const char* comma1 = std::strchr(close + 1, ',');
  if (!comma1) return false;
  const char* comma2 = std::strchr(comma1 + 1, ',');
  if (!comma2) return false;
  if (comma2 - comma1 - 1 > 3) return false;
  for (const char* d = comma1 + 1; d < comma2 && *d >= '0' && *d <= '9'; ++d) p.length = p.length * 10 + (*d - '0');
  p.utf8 = std::strncmp(comma2 + 1, "UTF8", 4) == 0;
  const char* comma3 = std::strchr(comma2 + 1, ',');
  if (!comma3) return false;
  if (std::strncmp(comma3 + 1, "DES", 3) == 0)
    p.cipher = kCipherDes;
  else if (std::strncmp(comma3 + 1, "AES", 3) == 0)
    p.cipher = kCipherAes;
  if (!std::strchr(comma3 + 1, '}')) return false;
  // Expansion goes on after the first brace that follows the percent sign.
  p.consumed = static_cast<size_t>(std::strchr(text, '}') - text) + 1;
  *out = p;
  return true;
}

size_t FindCommandItem(const CommandItem* items, const char* name) {
  size_t i = 0;
  if (!items) return 0;
  for (; items[i].szName[0]; ++i)
    if (name && std::strcmp(items[i].szName, name) == 0) return i;
  return i;
}

size_t FindSettingItem(const ColorSettingRow64* rows, const char* name) {
  size_t i = 0;
  if (!rows) return 0;
  for (; rows[i].szName[0]; ++i)
    if (name && std::strncmp(rows[i].szName, name, sizeof(rows[i].szName)) == 0) return i;
  return i;
}

int FormatJobValue(const char* text, bool utf8, char* value, size_t allowed, bool modelText) {
  if (!value) return 1;
  std::memset(value, 0, allowed + 1);
  if (!text) return 1;
  size_t length = 0;
  if (!utf8) {
    length = strnlen(text, allowed);
    std::memcpy(value, text, length);
  } else {
    // The conversion buffer holds 511 units and a terminator; a longer text is cut to what converts.
    constexpr int kWideUnits = 512;
    WCHAR wide[kWideUnits] = {};
    int count = static_cast<int>(strnlen(text, kWideUnits - 1));
    while (count > 0 && MultiByteToWideChar(CP_ACP, 0, text, count, wide, kWideUnits - 1) <= 0) --count;
    if (count > 0) {
      wide[MultiByteToWideChar(CP_ACP, 0, text, count, wide, kWideUnits - 1)] = 0;
      WideToUtf8(wide, -1, value, allowed + 1);
    }
    length = strnlen(value, allowed);
  }
  if (length < allowed) value[length] = 0;
  // Only the model's own texts write their line breaks as "\\": a value a user typed or a device answered keeps
  // its backslashes (a path, a domain user), and a line break there would be one the user never wrote.
  if (modelText)
    for (size_t i = 0; i + 1 < length; ++i)
      if (value[i] == '\\' && value[i + 1] == '\\') {
        value[i] = '\r';
        value[i + 1] = '\n';
        ++i;
      }
  return 1;
}

int ResolvePlaceholder(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, char* value, size_t capacity,
                       size_t* valueLength, int* cipher, const BYTE* const* interim, PlaceholderValueInfo* info) {
  PlaceholderValueInfo localInfo;
  if (!info) info = &localInfo;
  *info = PlaceholderValueInfo{};
  if (valueLength) *valueLength = 0;
  if (cipher) *cipher = kCipherNone;
  if (!text || !value) return 0;
  const char* percent = std::strchr(text, '%');
  if (!percent || std::strncmp(percent, "%s{", 3) != 0) {
    value[0] = 0;
    return 1;
  }
  CommandPlaceholder p;
  if (!ParseCommandPlaceholder(percent, &p)) return 0;
  if (cipher) *cipher = p.cipher;
  const size_t allowed = std::min(static_cast<size_t>(p.length), capacity);

  JobValueContext ctx = MakeJobValueContext(devobj, driver, interim ? *interim : nullptr);
  std::memset(value, 0, capacity + 1);
  int result = ResolveJobValue(ctx, p.szName, p.systemForm, p.utf8, p.cipher, value, allowed, info);
  size_t length = strnlen(value, capacity);

  if (p.cipher != kCipherNone) {
    const DeviceDescription* desc = ctx.desc;
    DevOption copy{};
    if (ctx.printer) ReadDevOptionData(ctx.printer, PRINTER_DATA_DEV_OPTION, &copy);
    ReadOptionIdList(ctx.printer, &copy);
    if (desc && desc->EncryptionKey) LoadEncryptionKeySetting(ctx.printer, &copy);
    uint32_t n = EncryptJobPassword(ctx.printer, p.cipher, desc, &copy, RenderDeviceOptionList(), value,
                                    static_cast<uint32_t>(allowed));
    length = n;
    const int machine = desc ? desc->MachineEncryption : 0;
    if (machine == 1 || machine == 2) {
      info->clearInOutput = false;
      // Two digits per cipher byte in a scratch of 1023 digits and a terminator; a cipher text whose digits
      // would not fit gives no value rather than a part of one.
      char hex[1024] = {};
      if (n * 2 > sizeof(hex) - 1) {
        DebugNote("encrypted value too long for its hexadecimal form", p.szName);
        n = 0;
      }
      for (uint32_t i = 0; i < n; ++i) std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(value[i]));
      std::memset(value, 0, capacity + 1);
      std::memcpy(value, hex, std::min<size_t>(n * 2, capacity));
      length = std::min<size_t>(n * 2, capacity);
    } else {
      // The description names no encryption for job passwords (none given, or the file could not be read):
      // the value goes out as it is, which is said.
      if (length > 0)
        DebugText("", "the description names no encryption for job passwords: value sent in clear", p.szName);
      length = strnlen(value, capacity);
    }
  }
  if (static_cast<size_t>(p.length) < capacity) {
    value[p.length] = 0;
    if (length > static_cast<size_t>(p.length)) length = static_cast<size_t>(p.length);
  }
  if (valueLength) *valueLength = length;
  return result;
}

int ExpandCommandText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, const BYTE* const* interim) {
  if (!text) return 0;
  if (!text[0]) return 1;
  // The unquoted text, the value and the output in one block on the stack: a job start expands some thirty
  // commands, each of which would otherwise take and give back a heap block. The block is not cleared (4 KB each
  // time): each part is written before it is read, the unquoted text terminated (the placeholder parser reads it
  // up to its NUL), the value cleared by ResolvePlaceholder, the output terminated.
  char block[(kCommandTextBuffer + 1) + (kPlaceholderValueBuffer + 1) + kCommandOutputBuffer];
  char* const unquoted = block;
  char* const value = unquoted + kCommandTextBuffer + 1;
  char* const output = value + kPlaceholderValueBuffer + 1;
  const size_t n = UnquoteCommandText(text, unquoted, kCommandTextBuffer);
  unquoted[n] = 0;

  // "/OMIT" after the quoted text: a command whose value is empty is left out. The search starts at the
  // unquoted length, so with escapes it starts inside the quotes.
  bool omit = false;
  const size_t rawLength = std::strlen(text);
  if (rawLength > n + 2) {
    const char* slash = std::strchr(text + n + 2, '/');
    omit = slash && std::strncmp(slash, "/OMIT", 5) == 0;
  }

  size_t out = 0;
  auto append = [&](const char* bytes, size_t count) {
    if (count + 1 > kCommandOutputBuffer - out) return false;
    std::memcpy(output + out, bytes, count);
    out += count;
    return true;
  };
  const char* cursor = unquoted;
  const char* end = unquoted + n;
  while (cursor < end) {
    const char* percent = static_cast<const char*>(std::memchr(cursor, '%', static_cast<size_t>(end - cursor)));
    if (!percent || std::strncmp(percent, "%s{", 3) != 0) {
      // A literal percent sign ends the expansion: the rest goes out as it stands.
      if (!append(cursor, static_cast<size_t>(end - cursor))) return 0;
      break;
    }
    if (!append(cursor, static_cast<size_t>(percent - cursor))) return 0;
    size_t length = 0;
    int cipher = 0;
    PlaceholderValueInfo info;
    const int resolved =
        ResolvePlaceholder(devobj, driver, percent, value, kPlaceholderValueBuffer, &length, &cipher, interim, &info);
    if (!resolved) return 0;
    if (omit && value[0] == 0) return resolved;
    // A value typed by a user or answered by a device never breaks its line: a name is cleaned, any other
    // value (a code, an address, a password) with a control character, DEL or a double quote cannot be written
    // exactly, so its command is left out (a value cleaned or cut to fit would be another code, address or
    // password, sent as if it were the user's).
    if (info.clearInOutput && !info.modelText && info.name) {
      length = CleanNameValue(value, length);
      if (omit && length == 0) return resolved;
    } else if (info.clearInOutput && !info.modelText && BreaksCommandLine(value, length)) {
      CommandPlaceholder p{};
      ParseCommandPlaceholder(percent, &p);
      DebugNote("a value holds a control character or a double quote", p.szName);
      return 1;
    }
    if (!append(value, length)) return 0;
    const char* brace = std::strchr(percent, '}');
    if (!brace) return 0;
    cursor = brace + 1;
  }
  output[out] = 0;
  DWORD written = 0;
  if (driver) driver->DrvWriteSpoolBuf(devobj, output, static_cast<DWORD>(std::strlen(output)), &written);
  return 1;
}

int EmitNamedCommand(DEVOBJ* devobj, IPrintOemDriverPS* driver, const CommandItem* items, const char* itemName,
                     const BYTE* const* interim) {
  if (!items) return 1;
  const size_t i = FindCommandItem(items, itemName);
  if (!items[i].szName[0]) return 1;
  return ExpandCommandText(devobj, driver, items[i].szText, interim);
}
