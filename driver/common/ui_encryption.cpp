// Encryption of stored strings: settings, the front end, the key-id layer and the printer pass phrase.
#include "ui_encryption.h"

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "key_material.h"
#include "printer_helpers.h"
#include "shared_utils.h"

namespace {

// The settings' lock and whether they were loaded since the last reset (a reset of settings that are still the
// defaults takes no lock), side by side on one cache line: loading the settings writes one page of zeroed data.
struct alignas(64) SettingsState {
  // Guards g_settings, which lies outside this struct.
  std::mutex lock;
  std::atomic<bool> loaded{false};
};
// Not constinit: a std::mutex is constant-initialised where the thread library allows it, not everywhere (the
// Windows build's threads initialise it when the library loads, before anything can take it).
SettingsState g_settingsState;  // the settings are loaded as a library attaches
// LoadUiEncryptionSettings and ResetUiEncryptionSettings write out the same defaults. The reset
// skips its write when nothing was loaded, so all three places must agree.
constinit UiEncryptionSettings g_settings{kUiEncryptionAes, 1, 0};

// Printer pass phrases by printer name. Callers keep the pointer GetPrinterPassPhrase hands out, so a
// phrase replaced by new key data is retired, not freed.
using PhraseText = std::array<char, kKeyPhraseSize + 1>;
// The map is made with the first phrase: the library's static data is initialised when the program is built
// (a map is not), so loading the library writes none of its pages. g_anyPhrases: a phrase was kept or retired
// since the last reset (a reset with none to clear takes no lock).
using PhraseMap = std::map<WString, std::unique_ptr<PhraseText>>;
std::mutex g_phraseMutex;  // not constinit, as g_settingsState
struct Phrases {
  PhraseMap byPrinter;
  std::vector<std::unique_ptr<PhraseText>> retired;
};
// Made with the first phrase kept and deleted when the image ends (registered then): a process that keeps no
// phrase has nothing of them to destroy at exit.
constinit Phrases* g_phrases = nullptr;
// Under g_phraseMutex.
Phrases& KeptPhrases() {
  if (!g_phrases) {
    g_phrases = new Phrases;
    struct PhrasesRelease {
      ~PhrasesRelease() {
        delete g_phrases;
        g_phrases = nullptr;
      }
    };
    static PhrasesRelease release;
  }
  return *g_phrases;
}
constinit std::atomic<bool> g_anyPhrases{false};

constexpr uint32_t kAesBlock = 16;

// Length of a text that must be terminated within size bytes; -1 when it is not.
int64_t TerminatedLength(const char* text, uint64_t size) {
  const void* zero = std::memchr(text, 0, static_cast<size_t>(size));
  if (!zero) return -1;
  return static_cast<const char*>(zero) - text;
}

// The error set here is the one FormatPasswordRefusal turns into its message about missing key
// material.
const KeyMaterial* NeedKeyMaterial() {
  const KeyMaterial* m = GetKeyMaterial();
  if (!m) SetLastError(ERROR_ENCRYPTION_FAILED);
  return m;
}

// The DES key of (keyId, subId): the row chosen as for the phrase table, its nibbles put in key order.
bool MakeDesKey(const KeyMaterial& m, int32_t keyId, int32_t subId, uint8_t key[8]) {
  const DesKeyRow* row = nullptr;
  const size_t rows = m.desKeys.size() - 1;  // without the end row
  size_t first = rows;
  for (size_t i = 0; i < rows; ++i)
    if (m.desKeys[i].keyId == keyId) {
      first = i;
      break;
    }
  if (first < rows) {
    if (subId == 0) {
      row = &m.desKeys[first];
    } else {
      for (size_t i = first; i < rows && !row; ++i)
        if (m.desKeys[i].keyId == keyId && m.desKeys[i].subId == subId) row = &m.desKeys[i];
    }
  }
  if (!row) row = &m.desKeys.back();
  // The key is split into 16 half-bytes, high half first, and place j of the result takes the
  // half-byte numbered desKeyOrder[j]. An order entry of 3 would pick the low half of key byte 1.
  // The entries must therefore lie within 0 to 15.
  uint8_t nibbles[16], ordered[16];
  for (int i = 0; i < 8; ++i) {
    nibbles[2 * i] = row->key[i] >> 4;
    nibbles[2 * i + 1] = row->key[i] & 0x0f;
  }
  for (int j = 0; j < 16; ++j) ordered[j] = nibbles[m.desKeyOrder[j]];
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(ordered[2 * i] << 4 | ordered[2 * i + 1]);
  // SecureZeroMemory rather than memset, since a compiler may drop a plain clear of locals that
  // are not read again.
  SecureZeroMemory(nibbles, sizeof nibbles);
  SecureZeroMemory(ordered, sizeof ordered);
  return true;
}

// Key and IV of a 20-byte phrase.
bool PhraseKey(const char* phrase, uint8_t key[32], uint8_t iv[16]) {
  uint8_t digest[32];
  if (!platform::crypto::Sha256(phrase, 10, key)) return false;
  if (!platform::crypto::Sha256(phrase + 10, 10, digest)) return false;
  std::memcpy(iv, digest, 16);
  SecureZeroMemory(digest, sizeof digest);
  return true;
}

// The phrase an operation uses: the given one, or the key material's default.
const char* PhraseOrDefault(const char* phrase, const KeyMaterial& m) { return phrase ? phrase : m.defaultPhrase; }

// Common AES path of the front end.
uint32_t EncryptAesFront(HANDLE printer, char* text, uint32_t size, bool tablePhraseOfOne) {
  const UiEncryptionSettings s = GetUiEncryptionSettings();
  if (tablePhraseOfOne) return AesEncryptWithPhrase(text, size, nullptr, 1, 0);
  const char* phrase = GetPrinterPassPhrase(printer);
  return AesEncryptWithPhrase(text, size, phrase, s.encKeyId, s.modelId);
}

// Decrypts with the front end's cipher; -1 on failure, else the clear text's length.
int64_t DecryptFront(HANDLE printer, char* bytes, uint32_t length, int32_t size, bool alwaysAes) {
  if (!bytes || size <= 0 || length > static_cast<uint32_t>(size)) {
    SetLastError(bytes ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
    return -1;
  }
  // An empty stored value is no failure and needs no key material.
  if (length == 0) return 0;
  const UiEncryptionSettings s = GetUiEncryptionSettings();
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m) return -1;
  uint32_t n = 0;
  if (s.mode == kUiEncryptionDes && !alwaysAes) {
    if (!DesDecryptByKeyId(reinterpret_cast<uint8_t*>(bytes), length, TRUE, s.encKeyId, s.modelId)) return -1;
    // The clear text ends at the padding's zero; the "+" run before it is padding, not text.
    size_t end = strnlen(bytes, length);
    while (end > 0 && bytes[end - 1] == '+') --end;
    // Clears the padding and whatever follows it up to size. "abc" was stored with 61 plus signs
    // behind it and ends here with a length of 3.
    std::memset(bytes + end, 0, static_cast<size_t>(size) - end);
    n = static_cast<uint32_t>(end);
  } else {
    // Reached in DES mode only when alwaysAes is set.
    const bool tableOne = s.mode == kUiEncryptionDes;
    const char* phrase = tableOne ? nullptr : GetPrinterPassPhrase(printer);
    // AesDecryptByKeyId refuses a null phrase even when its ids select a table phrase instead, so
    // the default stands in.
    if (!AesDecryptByKeyId(reinterpret_cast<uint8_t*>(bytes), length, phrase ? phrase : m->defaultPhrase, &n,
                           tableOne ? 1 : s.encKeyId, tableOne ? 0 : s.modelId))
      return -1;
  }
  if (n > 0 && n < static_cast<uint32_t>(size)) bytes[n] = 0;
  return n;
}

}  // namespace

// ---- Settings ----

UiEncryptionSettings GetUiEncryptionSettings() {
  // Callers get a copy made under the lock, so mode and ids belong together even if another thread
  // loads or resets the settings meanwhile.
  std::lock_guard<std::mutex> lock(g_settingsState.lock);
  return g_settings;
}

int UiEncryptionMode() { return GetUiEncryptionSettings().mode; }

void LoadUiEncryptionSettings(VdfFile* file) {
  // Starting from the defaults means that a null file or an absent entry leaves them in force. An
  // Encryption value other than DES selects AES.
  UiEncryptionSettings s{kUiEncryptionAes, 1, 0};
  if (file) {
    ForEachVdfSettingEntry(file, "UI_Encryption", [&](const char* name, const char* value) {
      if (VdfNameEquals(name, "Encryption"))
        s.mode = VdfNameEquals(value, "DES") ? kUiEncryptionDes : kUiEncryptionAes;
      else if (VdfNameEquals(name, "EncKeyID"))
        s.encKeyId = ParseDecimalText(value);
      else if (VdfNameEquals(name, "ModelID"))
        s.modelId = ParseDecimalText(value);
    });
  }
  // The file is read before the lock is taken, so other threads wait only for the assignment.
  std::lock_guard<std::mutex> lock(g_settingsState.lock);
  g_settings = s;
  g_settingsState.loaded.store(true, std::memory_order_release);
}

void ResetUiEncryptionSettings() {
  if (g_settingsState.loaded.exchange(false, std::memory_order_acq_rel)) {
    std::lock_guard<std::mutex> lock(g_settingsState.lock);
    g_settings = {kUiEncryptionAes, 1, 0};
  }
  if (!g_anyPhrases.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_phraseMutex);
  if (g_phrases) {
    // Phrases are wiped before they are freed. Retired ones go as well, so a pointer from
    // GetPrinterPassPhrase must not be used after a reset.
    for (auto& entry : g_phrases->byPrinter) SecureZeroMemory(entry.second->data(), entry.second->size());
    for (auto& old : g_phrases->retired) SecureZeroMemory(old->data(), old->size());
    g_phrases->byPrinter.clear();
    g_phrases->retired.clear();
  }
  g_anyPhrases.store(false, std::memory_order_release);
}

// ---- Front end ----

uint32_t EncryptUiString(HANDLE printer, char* text, uint32_t size) {
  if (!text || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UiEncryptionSettings s = GetUiEncryptionSettings();
  uint32_t n = s.mode == kUiEncryptionDes ? DesEncryptPadded(text, size, s.encKeyId, s.modelId)
                                          : EncryptAesFront(printer, text, size, false);
  // When the result fills the buffer there is no room for a zero: in AES mode ten characters in a
  // 16-byte buffer give 16 bytes. Callers must go by the returned length, not by a terminator.
  if (n > 0 && n < size) text[n] = 0;
  return n;
}

uint32_t DecryptUiString(HANDLE printer, char* bytes, uint32_t length, int32_t size) {
  // A failure and an empty text both come back as 0. DecryptPasswordFromArea calls DecryptFront
  // itself to keep them apart.
  const int64_t n = DecryptFront(printer, bytes, length, size, false);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

uint32_t EncryptUiStringAes(HANDLE printer, char* text, uint32_t size) {
  if (!text || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // In DES mode the settings' ids choose a DES key, so the AES text uses the fixed table phrase
  // instead.
  uint32_t n = EncryptAesFront(printer, text, size, UiEncryptionMode() == kUiEncryptionDes);
  if (n > 0 && n < size) text[n] = 0;
  return n;
}

uint32_t DecryptUiStringAes(HANDLE printer, char* bytes, uint32_t length, int32_t size) {
  const int64_t n = DecryptFront(printer, bytes, length, size, true);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

BOOL StoreEncryptionKeyPhrase(HANDLE printer, const char* phrase, int32_t length, int32_t kind, DevOption* devOption) {
  if (!devOption || (!phrase && length != 0) || length < 0 || length > 72) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One byte more than the longest phrase accepted, so the text is terminated as the encryption
  // functions require. In AES mode 63 characters become 64 bytes and fit, while 64 would need 80
  // and are refused.
  char work[73] = {};
  if (length > 0) std::memcpy(work, phrase, static_cast<size_t>(length));
  uint32_t n = EncryptUiString(printer, work, sizeof work);
  BOOL stored = FALSE;
  // If encryption fails or the result is too long for the field, the former phrase and its length
  // stay in place; nEncryptionKey is still rewritten below.
  if (n != 0 && n <= sizeof devOption->szEncPassPhrase) {
    std::memset(devOption->szEncPassPhrase, 0, sizeof devOption->szEncPassPhrase);
    std::memcpy(devOption->szEncPassPhrase, work, n);
    devOption->nEncPassPhraseLen = static_cast<int16_t>(n);
    stored = TRUE;
  }
  // Kinds other than 2 store the phrase too, but with the flag cleared.
  devOption->nEncryptionKey = (kind == 2 && stored) ? 1 : 0;
  SecureZeroMemory(work, sizeof work);
  return stored;
}

const char* GetPrinterPassPhrase(HANDLE printer) {
  // A printer has a phrase of its own only under key id 0. A null result is not an error for the
  // AES functions here: they go on with the default phrase.
  if (GetUiEncryptionSettings().encKeyId != 0 || !printer) return nullptr;
  WCHAR name[MAX_PATH] = {};
  if (GetPrinterName(printer, name, MAX_PATH) <= 0) return nullptr;
  const WString key(name);
  {
    std::lock_guard<std::mutex> lock(g_phraseMutex);
    if (g_phrases) {
      auto it = g_phrases->byPrinter.find(key);
      if (it != g_phrases->byPrinter.end()) return it->second->data();
    }
  }
  DWORD type = 0, needed = 0;
  // Called without a buffer only to learn the size. An empty value or one above 64 KB is turned
  // down before memory is allocated for it.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(PRINTER_DATA_INIT_DATA_BACKUP), &type, nullptr, 0, &needed);
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA && rc != ERROR_INSUFFICIENT_BUFFER) || needed == 0 ||
      needed > 64 * 1024)
    return nullptr;
  std::vector<uint8_t> data(needed);
  DWORD got = 0;
  // The size got from this second call counts, since the value may have become shorter between the
  // calls. With more than 41 bytes the ten taken from the front and the ten from the end do not
  // overlap.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(PRINTER_DATA_INIT_DATA_BACKUP), &type, data.data(), needed, &got) !=
          ERROR_SUCCESS ||
      got <= 41 || got > needed) {
    SecureZeroMemory(data.data(), data.size());
    return nullptr;
  }
  static const char kHex[] = "0123456789ABCDEF";
  auto phrase = std::make_unique<PhraseText>();
  for (DWORD i = 0; i < 10; ++i) {
    // Byte i from the front and byte i from the end are added and cut to eight bits, then written
    // as two hex digits: F0 and 25 add up to 115, which leaves 15. Ten such pairs make the 20
    // characters, and the zero-filled array supplies the terminator.
    const uint8_t v = static_cast<uint8_t>(data[i] + data[got - 1 - i]);
    (*phrase)[2 * i] = kHex[v >> 4];
    (*phrase)[2 * i + 1] = kHex[v & 0x0f];
  }
  SecureZeroMemory(data.data(), data.size());
  // Taken again only now, so the printer calls above do not hold up other threads looking for a
  // phrase.
  std::lock_guard<std::mutex> lock(g_phraseMutex);
  // Two threads may both derive it; they derive the same value and the first one is kept.
  auto inserted = KeptPhrases().byPrinter.emplace(key, std::move(phrase));
  g_anyPhrases.store(true, std::memory_order_release);
  return inserted.first->second->data();
}

// The printer's phrase is derived from the data written here, so texts encrypted under the former
// phrase no longer decrypt afterwards. Under a key id other than 0 the data is not used, and
// nothing is written.
void WINAPI SetUiAesKeyInfoForPrinter(HANDLE printer) {
  if (!printer || GetUiEncryptionSettings().encKeyId != 0) return;
  BYTE data[kInitDataBackupSize];
  // Without random bytes the function stops, and the printer keeps its present data and phrase.
  if (!platform::crypto::RandomBytes(data, sizeof data)) return;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(PRINTER_DATA_INIT_DATA_BACKUP), REG_BINARY, data, sizeof data) ==
      ERROR_SUCCESS) {
    // The printer's phrase changed: the next use derives it from the new data.
    WCHAR name[MAX_PATH] = {};
    if (GetPrinterName(printer, name, MAX_PATH) > 0) {
      std::lock_guard<std::mutex> lock(g_phraseMutex);
      if (g_phrases) {
        auto it = g_phrases->byPrinter.find(WString(name));
        if (it != g_phrases->byPrinter.end()) {
          // Moving the unique_ptr leaves the characters at their address, so pointers already
          // handed out stay valid; erasing the entry alone would free them.
          g_phrases->retired.push_back(std::move(it->second));
          g_phrases->byPrinter.erase(it);
        }
      }
    }
  }
  SecureZeroMemory(data, sizeof data);
}

// ---- Password areas ----

int MaxUiPasswordLength(size_t areaSize) {
  // The DES form has one fixed size, so an area either holds it with a closing zero or can take no
  // password.
  if (UiEncryptionMode() == kUiEncryptionDes) return areaSize >= kDesFormSize + 1 ? static_cast<int>(kDesTextBytes) : 0;
  if (areaSize < kAesBlock) return 0;
  // Padding adds at least one byte, so the last whole block cannot be filled with text: an area of
  // 40 bytes has two blocks and takes 31 characters.
  return static_cast<int>((areaSize / kAesBlock) * kAesBlock - 1);
}

BOOL EncryptPasswordToArea(HANDLE printer, const char* password, char* area, size_t areaSize, int16_t* storedLen,
                           bool alwaysAes) {
  // The upper limit also keeps the stored length within int16_t.
  if (!password || !area || !storedLen || areaSize == 0 || areaSize > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Looking one byte past the area's size is enough to see that a password is too long, without
  // searching for its end.
  const size_t n = strnlen(password, areaSize + 1);
  // AES forced in DES mode needs the AES limit, which MaxUiPasswordLength would not give. An area
  // under 16 bytes makes it -1, so even an empty password is refused.
  const int limit = alwaysAes && UiEncryptionMode() == kUiEncryptionDes
                        ? static_cast<int>((areaSize / kAesBlock) * kAesBlock) - 1
                        : MaxUiPasswordLength(areaSize);
  if (static_cast<int64_t>(n) > limit) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Encryption works in place, so it runs on a copy; the area and storedLen change only after it
  // has succeeded.
  std::vector<char> work(areaSize, 0);
  std::memcpy(work.data(), password, n);
  const uint32_t size = static_cast<uint32_t>(areaSize);
  uint32_t stored =
      alwaysAes ? EncryptUiStringAes(printer, work.data(), size) : EncryptUiString(printer, work.data(), size);
  BOOL ok = FALSE;
  if (stored > 0 && stored <= areaSize) {
    std::memset(area, 0, areaSize);
    std::memcpy(area, work.data(), stored);
    *storedLen = static_cast<int16_t>(stored);
    ok = TRUE;
  }
  SecureZeroMemory(work.data(), work.size());
  return ok;
}

int DecryptPasswordFromArea(HANDLE printer, const char* area, size_t areaSize, int16_t storedLen, char* clear,
                            size_t clearSize, bool alwaysAes) {
  if (!area || !clear || clearSize == 0 || areaSize == 0 || areaSize > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (storedLen < 0 || static_cast<size_t>(storedLen) > areaSize) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  // Length 0 stands for no password and gives an empty text without asking for key material.
  if (storedLen == 0) {
    clear[0] = 0;
    return 0;
  }
  // DecryptFront overwrites its input, and the caller's area must stay encrypted.
  std::vector<char> work(areaSize, 0);
  std::memcpy(work.data(), area, static_cast<size_t>(storedLen));
  const int64_t n =
      DecryptFront(printer, work.data(), static_cast<uint32_t>(storedLen), static_cast<int32_t>(areaSize), alwaysAes);
  int result = -1;
  // Strictly smaller, because the terminator needs a byte of its own: a text of 8 characters wants
  // a clearSize of at least 9.
  if (n >= 0 && static_cast<size_t>(n) < clearSize) {
    std::memcpy(clear, work.data(), static_cast<size_t>(n));
    clear[n] = 0;
    result = static_cast<int>(n);
  } else if (n >= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  }
  SecureZeroMemory(work.data(), work.size());
  return result;
}

// Expects the last error left by EncryptPasswordToArea. There ERROR_INVALID_DATA comes from
// DesEncryptPadded, which refuses a text ending in a plus sign.
int FormatPasswordRefusal(WCHAR* out, size_t cch, DWORD error, size_t areaSize) {
  if (!out || cch == 0) return -1;
  switch (error) {
    case ERROR_INSUFFICIENT_BUFFER:
      // The figure depends on the current mode and on areaSize, so the caller must pass the size
      // of the area that refused the password.
      return platform::FormatW(out, cch,
                               WSTR("The password is too long to be stored encrypted. Use at most %d characters."),
                               MaxUiPasswordLength(areaSize));
    case ERROR_INVALID_DATA:
      return platform::FormatW(out, cch, WSTR("A password may not end with \"+\"."));
    case ERROR_ENCRYPTION_FAILED:
      return platform::FormatW(out, cch,
                               WSTR("Passwords cannot be stored: the driver's key material is missing. Reinstall the "
                                    "printer driver."));
    default:
      return platform::FormatW(out, cch, WSTR("The password could not be stored encrypted."));
  }
}

// ---- Key-id layer ----

BOOL DesEncryptByKeyId(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL pad, uint32_t* outLength, int32_t keyId,
                       int32_t subId) {
  if (!bytes || !outLength || length > capacity) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Padding adds one to eight bytes: 13 bytes become 16 with three bytes of value 3, and 64 become
  // 72 because a whole block is added even when the text already fills its last one.
  const uint32_t whole = length - length % 8;
  const uint32_t total = pad ? whole + 8 : length;
  // Checked before the padding is written, which would otherwise run past the buffer.
  if ((!pad && length % 8 != 0) || total > capacity) {
    SetLastError(pad ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m) return FALSE;
  uint8_t key[8];
  MakeDesKey(*m, keyId, subId, key);
  if (pad) {
    const uint8_t fill = static_cast<uint8_t>(8 - length % 8);
    std::memset(bytes + length, fill, fill);
  }
  BOOL ok = platform::crypto::DesEcbEncrypt(key, bytes, bytes, total);
  SecureZeroMemory(key, sizeof key);
  if (!ok) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  *outLength = total;
  return TRUE;
}

BOOL DesDecryptByKeyId(uint8_t* bytes, uint32_t length, BOOL pad, int32_t keyId, int32_t subId) {
  if (!bytes || length == 0 || length % 8 != 0) {
    SetLastError(bytes ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m) return FALSE;
  uint8_t key[8];
  MakeDesKey(*m, keyId, subId, key);
  BOOL ok = platform::crypto::DesEcbDecrypt(key, bytes, bytes, length);
  SecureZeroMemory(key, sizeof key);
  if (!ok) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  if (pad) {
    const uint8_t v = bytes[length - 1];
    // Only the first padding byte is set to zero and no length is returned, so the caller finds
    // the end by that zero. With 72 bytes and a last byte of 8, position 64 is cleared. A value
    // outside 1 to 8 leaves the bytes as decrypted.
    if (v >= 1 && v <= 8) bytes[length - v] = 0;
  }
  return TRUE;
}

// Chooses a row as MakeDesKey does: the first with id1, then the exact pair, else the table's end
// row. Unknown ids therefore succeed with the end row's phrase. The 20 bytes written to out are
// not terminated.
BOOL FindKeyPhrase(int32_t id1, int32_t id2, char out[20]) {
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m || !out) return FALSE;
  const size_t rows = m->phrases.size() - 1;
  const KeyPhraseRow* row = nullptr;
  size_t first = rows;
  for (size_t i = 0; i < rows; ++i)
    if (m->phrases[i].id1 == id1) {
      first = i;
      break;
    }
  if (first < rows) {
    if (id2 == 0) {
      row = &m->phrases[first];
    } else {
      for (size_t i = first; i < rows && !row; ++i)
        if (m->phrases[i].id1 == id1 && m->phrases[i].id2 == id2) row = &m->phrases[i];
    }
  }
  if (!row) row = &m->phrases.back();
  std::memcpy(out, row->phrase, kKeyPhraseSize);
  return TRUE;
}

BOOL PermuteKeyPhrase(char out[20], const char in[20]) {
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m || !out || !in) return FALSE;
  // The temporary lets out and in be the same buffer; writing straight into out would overwrite
  // characters still to be read.
  char tmp[kKeyPhraseSize];
  for (size_t i = 0; i < kKeyPhraseSize; ++i) tmp[i] = in[m->phraseOrder[i]];
  std::memcpy(out, tmp, kKeyPhraseSize);
  SecureZeroMemory(tmp, sizeof tmp);
  return TRUE;
}

BOOL AesCbcEncryptPhrase(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL noPadding, const char* phrase,
                         uint32_t* outLength) {
  if (!bytes || !phrase || !outLength || length > capacity) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without padding, a partial last block would stay in the clear: refused.
  if (noPadding && length % kAesBlock != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Padding takes 10 bytes to 16 and 16 bytes to 32, so capacity must leave room for up to one
  // whole block more than the text.
  const uint32_t padded = noPadding ? length : (length / kAesBlock + 1) * kAesBlock;
  if (padded > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  uint8_t key[32], iv[16];
  if (!PhraseKey(phrase, key, iv)) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  // Each padding byte holds the number of padding bytes less one, unlike the DES padding, which
  // holds the number itself. Ten bytes of text get six bytes of value 5.
  if (!noPadding) std::memset(bytes + length, static_cast<int>(padded - length - 1), padded - length);
  BOOL ok = platform::crypto::Aes256CbcEncrypt(key, iv, bytes, bytes, padded);
  SecureZeroMemory(key, sizeof key);
  SecureZeroMemory(iv, sizeof iv);
  if (!ok) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  *outLength = padded;
  return TRUE;
}

BOOL AesCbcDecryptPhrase(uint8_t* bytes, uint32_t length, const char* phrase, uint32_t* outLength) {
  if (!bytes || !phrase || !outLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // CBC output consists of whole blocks, so any other length cannot have come from the encryption
  // above.
  if (length == 0 || length % kAesBlock != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  uint8_t key[32], iv[16];
  if (!PhraseKey(phrase, key, iv)) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  BOOL ok = platform::crypto::Aes256CbcDecrypt(key, iv, bytes, bytes, length);
  SecureZeroMemory(key, sizeof key);
  SecureZeroMemory(iv, sizeof iv);
  if (!ok) {
    SetLastError(ERROR_ENCRYPTION_FAILED);
    return FALSE;
  }
  const uint32_t v = bytes[length - 1];
  // Undoes the padding: 16 bytes ending in 5 give 16 - 5 - 1 = 10. A last byte that is not below
  // length fits no padding; the result is then length 0, still with TRUE.
  if (v < length) {
    *outLength = length - v - 1;
    // Clears at least one byte, so the text ends in a zero inside the caller's buffer.
    std::memset(bytes + *outLength, 0, v + 1);
  } else {
    *outLength = 0;
  }
  return TRUE;
}

namespace {

// The phrase for (id1, id2): the reordered table phrase, or the given 20 bytes for id1 0.
bool ChoosePhrase(const char* given, int32_t id1, int32_t id2, char out[20]) {
  // Only id1 0 uses the caller's phrase, and it must have 20 readable bytes. For other ids the
  // phrase passed in has no effect.
  if (id1 == 0) {
    std::memcpy(out, given, kKeyPhraseSize);
    return true;
  }
  char table[kKeyPhraseSize];
  // A table phrase is not used in the order it is stored in; encryption and decryption both get it
  // through this reordering.
  bool ok = FindKeyPhrase(id1, id2, table) && PermuteKeyPhrase(out, table);
  SecureZeroMemory(table, sizeof table);
  return ok;
}

}  // namespace

BOOL AesEncryptByKeyId(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL noPadding, const char* phrase,
                       uint32_t* outLength, int32_t id1, int32_t id2) {
  if (!bytes || !phrase || !outLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The chosen phrase lives only in this local copy, which is wiped whether or not the encryption
  // succeeds.
  char use[kKeyPhraseSize];
  if (!ChoosePhrase(phrase, id1, id2, use)) return FALSE;
  BOOL ok = AesCbcEncryptPhrase(bytes, length, capacity, noPadding, use, outLength);
  SecureZeroMemory(use, sizeof use);
  return ok;
}

BOOL AesDecryptByKeyId(uint8_t* bytes, uint32_t length, const char* phrase, uint32_t* outLength, int32_t id1,
                       int32_t id2) {
  if (!bytes || !phrase || !outLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char use[kKeyPhraseSize];
  if (!ChoosePhrase(phrase, id1, id2, use)) return FALSE;
  BOOL ok = AesCbcDecryptPhrase(bytes, length, use, outLength);
  SecureZeroMemory(use, sizeof use);
  return ok;
}

uint32_t DesEncryptPadded(char* text, uint32_t size, int32_t keyId, int32_t subId) {
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The buffer must hold the whole encrypted form and a closing zero, however short the text is.
  if (size < kDesFormSize + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const int64_t n = TerminatedLength(text, size);
  if (n < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The "+" padding is stripped again on decryption: a text that ends in "+" or does not fit the 64 bytes
  // would not come back as it was.
  if (n > static_cast<int64_t>(kDesTextBytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (n > 0 && text[n - 1] == '+') {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  // Asked for before the text is changed, so missing key material leaves it as it was.
  if (!NeedKeyMaterial()) return 0;
  // The padding below overwrites the text in place; this copy puts it back if the encryption
  // fails.
  std::vector<char> keep(text, text + kDesFormSize + 1);
  // Fills the text up to its full 64 bytes, so that results have one length for short and long
  // texts: "abc" gets 61 plus signs. DesEncryptByKeyId then adds its own block of padding.
  std::memset(text + n, '+', kDesTextBytes - static_cast<size_t>(n));
  std::memset(text + kDesTextBytes, 0, kDesFormSize + 1 - kDesTextBytes);
  uint32_t out = 0;
  if (!DesEncryptByKeyId(reinterpret_cast<uint8_t*>(text), kDesTextBytes, kDesFormSize + 1, TRUE, &out, keyId, subId)) {
    // Saved first, because the calls that follow could change the last error before the caller
    // reads it.
    DWORD error = GetLastError();
    std::memcpy(text, keep.data(), keep.size());
    SecureZeroMemory(keep.data(), keep.size());
    SetLastError(error);
    return 0;
  }
  SecureZeroMemory(keep.data(), keep.size());
  return out;
}

uint32_t AesEncryptWithPhrase(char* text, uint32_t size, const char* phrase, int32_t id1, int32_t id2) {
  if (!text || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The text must end within size; its length is measured here, as the caller passes only the
  // buffer's size.
  const int64_t n = TerminatedLength(text, size);
  if (n < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Room for the padding is checked up front: 16 characters need 32 bytes, 15 need 16.
  if ((static_cast<uint64_t>(n) / kAesBlock + 1) * kAesBlock > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m) return 0;
  uint32_t out = 0;
  if (!AesEncryptByKeyId(reinterpret_cast<uint8_t*>(text), static_cast<uint32_t>(n), size, FALSE,
                         PhraseOrDefault(phrase, *m), &out, id1, id2))
    return 0;
  return out;
}

uint32_t AesDecryptWithPhrase(char* bytes, uint32_t length, uint32_t size, const char* phrase, int32_t id1,
                              int32_t id2) {
  if (!bytes || length > size) {
    SetLastError(bytes ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (length == 0) return 0;
  const KeyMaterial* m = NeedKeyMaterial();
  if (!m) return 0;
  uint32_t n = 0;
  if (!AesDecryptByKeyId(reinterpret_cast<uint8_t*>(bytes), length, PhraseOrDefault(phrase, *m), &n, id1, id2))
    return 0;
  // An empty text looks the same as a failure here: both return 0.
  if (n == 0) return 0;
  // Written only when there is room; a caller that passes size equal to the text's length must
  // rely on the result.
  if (n < size) bytes[n] = 0;
  return n;
}
