// Job password encryption.
#include "job_password.h"

#include <cstring>
#include <vector>

#include "command_tables.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

namespace {

// Turns a password of the job ticket into cipher text for the device and picks the key from the
// machine that the option copy selects. The selected machine gives a keyword, the keyword is
// searched in an AES or a DES table, and the row found gives the two ids passed to the cipher. Ids
// from the command file stand when the search finds nothing. For AES, a pass phrase held encrypted
// in the option copy can take the place of the table's key. That phrase comes from the user's
// registry settings, so they must be loaded into the copy before a password is encrypted with it.
const EncryptionModelRow kModelRows[] = {
    {"Vorsk2Own", 1, 0},       {"Vorsk2Gen", 2, 0},       {"Vorsk1Own", 3, 0},          {"Vorsk1Gen", 4, 0},
    {"Vorsk3Own", 5, 0},       {"Vorsk3Gen", 6, 0},       {"Kelbry1Own", 7, 0},         {"Kelbry1Gen", 8, 0},
    {"Kelbry2Own", 9, 0},      {"Kelbry2Gen", 10, 0},     {"Zandor-MOwn", 11, 0},       {"Zandor-MGen", 12, 0},
    {"Kelbry1WexoOwn", 13, 0}, {"Kelbry1WexoGen", 14, 0}, {"Kelbry1WexoqibOwn", 15, 0}, {"Kelbry1WexoqibGen", 16, 0},
    {"PirrelM1Own", 17, 0},    {"PirrelM1Gen", 18, 0},    {"PirrelM2Own", 19, 0},       {"PirrelM2Gen", 20, 0},
    {"PirrelM3Own", 21, 0},    {"PirrelM3Gen", 22, 0},    {"PirrelM4Own", 23, 0},       {"PirrelM4Gen", 24, 0},
    {"OstwinM1Own", 25, 0},    {"OstwinM1Gen", 26, 0},    {"OstwinM2Own", 27, 0},       {"OstwinM2Gen", 28, 0},
    {"Drusk1Own", 29, 0},      {"Drusk1Gen", 30, 0},      {"Drusk2Own", 31, 0},         {"Drusk2Gen", 32, 0},
    {"Drusk3Own", 33, 0},      {"Drusk3Gen", 34, 0},      {"LomvarMOwn", 35, 0},        {"LomvarMGen", 36, 0},
    {"Tarrow1Own", 37, 0},     {"Tarrow1Gen", 38, 0},     {"Tarrow2Own", 39, 0},        {"Tarrow2Gen", 40, 0},
    {"Tarrow3Own", 41, 0},     {"Tarrow3Gen", 42, 0},     {"HelvaneOwn", 43, 0},        {"Drusk1DSOwn", 44, 0},
    {"Drusk1DSGen", 45, 0},    {"Drusk2DSOwn", 46, 0},    {"Drusk2DSGen", 47, 0},       {"Morrik0Own", 48, 0},
    {"Morrik0Gen", 49, 0},     {"Morrik1Own", 50, 0},     {"Morrik1Gen", 51, 0},        {"Morrik2Own", 52, 0},
    {"Morrik2Gen", 53, 0},     {"Morrik3Own", 54, 0},     {"Morrik3Gen", 55, 0},        {"Kelbry3Own", 10001, 0},
    {"Kelbry3Gen", 10002, 0},  {"Kelbry3BXJ", 10003, 0},
};

// Own and Gen rows of one model share their ids here, unlike the AES rows. Order matters because
// the first match wins: the keyword BostrelP fits both BostrelPH and BostrelPL and gets 101 and 1
// from the former.
const EncryptionModelRow kDesRows[] = {
    {"Varnith1Own", 1, 0}, {"Varnith1Gen", 1, 0},   {"Ostwin1Own", 2, 1},  {"Ostwin1Gen", 2, 1},  {"Ostwin2Own", 2, 2},
    {"Ostwin2Gen", 2, 2},  {"SaddowOwn", 3, 0},     {"SaddowGen", 3, 0},   {"Varnith3Own", 4, 0}, {"Varnith3Gen", 4, 0},
    {"Varnith2Own", 5, 0}, {"Varnith2Gen", 5, 0},   {"PirrelOwn", 6, 0},   {"PirrelGen", 6, 0},   {"BostrelPH", 101, 1},
    {"BostrelPL", 101, 2}, {"BostrelC30P", 101, 3}, {"BostrelS", 101, 4},  {"CrennowP", 102, 1},  {"YusketPH", 103, 1},
    {"YusketPL", 103, 2},  {"CrennowC20P", 102, 3}, {"Yusket40P", 103, 3},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop ends at the shorter string's end, so the final comparison is true only when both ended
// together; a mere prefix is not equal.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

// Unlike ModelNameMatches, the prefix must be present in full: a text that ends earlier fails.
bool StartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || Lower(*text) != Lower(*prefix)) return false;
  return true;
}

// The keyword of the machine the copy selects (OpMachine), turned into its EncryptionKey name when the
// machine's information names one. Empty when there is no such option or selection.
void MachineKeyword(const DeviceDescription* desc, const DevOption* copy, const DeviceOptionItem* list,
                    char keyword[129]) {
  keyword[0] = 0;
  if (!list || !copy) return;
  const DeviceOptionItem* option = nullptr;
  // The option list ends with a row whose keyword is empty.
  for (const DeviceOptionItem* o = list; o->szKeyword[0]; ++o)
    if (EqualNoCase(o->szKeyword, "OpMachine")) {
      option = o;
      break;
    }
  // The option's index comes from a table and addresses the copy's Option array, so it is checked
  // against the slot count before use.
  if (!option || !option->pValues || option->nIndex < 0 || option->nIndex >= kDevOptionSlots) return;
  // The stored selection is a row number in the option's value list. The rows are counted up to
  // the empty keyword first, so a selection outside the list leaves the keyword empty and the
  // defaults apply.
  const int32_t selection = copy->Option[option->nIndex];
  int32_t rows = 0;
  while (option->pValues[rows].szKeyword[0]) ++rows;
  if (selection < 0 || selection >= rows) return;
  // The 32 bytes are copied whole and the terminator is set separately, because the source may
  // fill its field.
  std::memcpy(keyword, option->pValues[selection].szKeyword, 32);
  keyword[32] = 0;
  if (!desc || !desc->MachineInfoList) return;
  for (int32_t i = 0; i < desc->MachineInfoCount && desc->MachineInfoList[i].szName[0]; ++i) {
    const MachineInfoRow& row = desc->MachineInfoList[i];
    char name[33] = {};
    std::memcpy(name, row.szName, 32);
    // The names need to agree only over the shorter one. A machine row without an EncryptionKey
    // entry does not end the search; later rows that match are tried too, and without any such
    // entry the option's own keyword stays.
    if (!ModelNameMatches(name, keyword) || !row.pValues) continue;
    for (int32_t v = 0; v < row.nValueCount && row.pValues[v].szName[0]; ++v)
      if (StartsNoCase(row.pValues[v].szName, "EncryptionKey")) {
        // The replacement may be up to 128 bytes, which is why the caller's buffer has 129.
        // Returning at once matters, since the outer loop compares against the keyword just
        // overwritten.
        std::memcpy(keyword, row.pValues[v].szValue, 128);
        keyword[128] = 0;
        return;
      }
  }
}

// Shared by both ciphers, which differ only in the table passed in.
int32_t LookUp(const EncryptionModelRow* rows, size_t count, const DeviceDescription* desc, const DevOption* copy,
               const DeviceOptionItem* list, int32_t* keyId, int32_t* secondId) {
  // The defaults are set first and replaced as a pair by a matching row. Every AES row has 0 as
  // its second id, so a match there also replaces the default model id with 0.
  int32_t key = PjlEncKeyId(), second = PjlModelId();
  char keyword[129];
  MachineKeyword(desc, copy, list, keyword);
  if (keyword[0])
    for (size_t i = 0; i < count; ++i)
      if (ModelNameMatches(rows[i].szModel, keyword)) {
        key = rows[i].nKeyId;
        second = rows[i].nSecondId;
        break;
      }
  if (keyId) *keyId = key;
  if (secondId) *secondId = second;
  return second;
}

}  // namespace

const EncryptionModelRow* EncryptionModelTable(size_t* count) {
  if (count) *count = sizeof(kModelRows) / sizeof(kModelRows[0]);
  return kModelRows;
}

const EncryptionModelRow* DesKeyIdTable(size_t* count) {
  if (count) *count = sizeof(kDesRows) / sizeof(kDesRows[0]);
  return kDesRows;
}

// Comparing over the shorter length lets a keyword without its ending find a row: Vorsk2 matches
// Vorsk2Own first and gives key 1. Empty names are refused because they would match everything.
bool ModelNameMatches(const char* name, const char* keyword) {
  if (!name || !keyword || !name[0] || !keyword[0]) return false;
  for (; *name && *keyword; ++name, ++keyword)
    if (Lower(*name) != Lower(*keyword)) return false;
  return true;
}

int32_t GetEncryptionModelNumber(const DeviceDescription* desc, const DevOption* copy, const DeviceOptionItem* list,
                                 int32_t* keyId, int32_t* modelId) {
  return LookUp(kModelRows, sizeof(kModelRows) / sizeof(kModelRows[0]), desc, copy, list, keyId, modelId);
}

int32_t GetEncryptionKeyId(const DeviceDescription* desc, const DevOption* copy, const DeviceOptionItem* list,
                           int32_t* keyId, int32_t* subId) {
  return LookUp(kDesRows, sizeof(kDesRows) / sizeof(kDesRows[0]), desc, copy, list, keyId, subId);
}

// The unnamed cipher argument has no effect; the device description decides. Without a description
// the value stays in clear and its length is returned.
uint32_t EncryptJobPassword(HANDLE printer, int, const DeviceDescription* desc, const DevOption* copy,
                            const DeviceOptionItem* list, char* value, uint32_t allowed) {
  if (!value) return 0;
  const int machine = desc ? desc->MachineEncryption : 0;
  uint32_t result = 0;
  if (machine == 1) {
    int32_t keyId = 0, modelId = 0;
    GetEncryptionModelNumber(desc, copy, list, &keyId, &modelId);
    // The user's own pass phrase for the printer, when the device takes one: 20 bytes, zero-filled.
    char phrase[21] = {};
    bool havePhrase = false;
    // The description cannot be null here, since machine is 1 only when it was read from one.
    if (desc->EncryptionKey && copy && copy->nEncryptionKey != 0 && copy->nEncPassPhraseLen > 0) {
      char clear[74] = {};
      const int n =
          DecryptPasswordFromArea(printer, copy->szEncPassPhrase, 73, copy->nEncPassPhraseLen, clear, sizeof(clear));
      if (n > 0) {
        // At most 20 bytes are used: a phrase of 26 is cut after the 20th, one of 5 is followed by
        // 15 zeros.
        std::memcpy(phrase, clear, std::min<size_t>(static_cast<size_t>(n), 20));
        havePhrase = true;
        // Key id 0 goes with the user's phrase, while the model id from the table is kept. When
        // decryption yields nothing, the table's key id remains in force.
        keyId = 0;
      }
      // SecureZeroMemory is used because a plain memset of a buffer that is not read again may be
      // optimised away.
      SecureZeroMemory(clear, sizeof(clear));
    }
    result = AesEncryptWithPhrase(value, allowed, havePhrase ? phrase : nullptr, keyId, modelId);
    SecureZeroMemory(phrase, sizeof(phrase));
  } else if (machine == 2) {
    int32_t keyId = 0, subId = 0;
    GetEncryptionKeyId(desc, copy, list, &keyId, &subId);
    if (allowed < 72) return 0;
    const size_t n = strnlen(value, allowed);
    // The cipher always gets 64 bytes, so a shorter value is filled up with plus signs: 1234 is
    // followed by 60 of them.
    if (n < 64) std::memset(value + n, '+', 64 - n);
    const size_t padded = std::max<size_t>(n, 64);
    if (padded < 73) std::memset(value + padded, 0, 73 - padded);
    uint32_t out = 0;
    if (DesEncryptByKeyId(reinterpret_cast<uint8_t*>(value), 64, std::max<uint32_t>(allowed, 73), TRUE, &out, keyId,
                          subId))
      result = out;
  } else {
    result = static_cast<uint32_t>(strnlen(value, allowed));
  }
  // A result as long as the allowed length leaves no room for a terminator, so none is written and
  // the caller must rely on the returned length.
  if (result > 0 && result < allowed) value[result] = 0;
  return result;
}

// The outputs are written only after all three values were read and the length was checked, so a
// failure leaves the caller's variables untouched.
int ReadEncryptionKeySetting(HANDLE printer, int16_t* flag, char phrase[73], int16_t* length) {
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!printer || !BuildPrinterUserKeyPath(printer, path)) return 0;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS) return 0;
  DWORD chk = 0, len = 0, type = 0, size = sizeof(chk);
  char data[73] = {};
  int ok = 0;
  // RegQueryValueExW overwrites size with the number of bytes it read, so size is set again before
  // each query. The chain stops at the first value that fails.
  if (RegQueryValueExW(key, WSTR("EncryptionKeyChk"), nullptr, &type, reinterpret_cast<BYTE*>(&chk), &size) ==
          ERROR_SUCCESS &&
      (size = sizeof(data), RegQueryValueExW(key, WSTR("EncryptionKeyData"), nullptr, &type,
                                             reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) &&
      (size = sizeof(len), RegQueryValueExW(key, WSTR("EncryptionKeyLen"), nullptr, &type,
                                            reinterpret_cast<BYTE*>(&len), &size) == ERROR_SUCCESS))
    ok = 1;
  RegCloseKey(key);
  // The stored length must lie within the 73 bytes of the phrase before anything decrypts it.
  if (!ok || len > 73) return 0;
  *flag = static_cast<int16_t>(chk & 0xFFFF);
  std::memcpy(phrase, data, sizeof(data));
  *length = static_cast<int16_t>(len);
  return 1;
}

int LoadEncryptionKeySetting(HANDLE printer, DevOption* copy) {
  int16_t flag = 0, length = 0;
  char phrase[73] = {};
  if (copy && ReadEncryptionKeySetting(printer, &flag, phrase, &length)) {
    copy->nEncryptionKey = flag;
    // The whole field is cleared first so that no bytes of the former phrase remain behind the new
    // one.
    std::memset(copy->szEncPassPhrase, 0, sizeof(copy->szEncPassPhrase));
    std::memcpy(copy->szEncPassPhrase, phrase, sizeof(phrase));
    copy->nEncPassPhraseLen = length;
  }
  return 1;
}
