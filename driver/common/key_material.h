// The key material of the encryption module: the DES key table and its nibble order, the phrase table and
// its character order, and the default pass phrase. None of it is built in: it is read once per library from
// the setting file the model installs beside the libraries (kKeyMaterialFileName). Without a readable file
// the module has no key material and every encryption and decryption fails with ERROR_ENCRYPTION_FAILED.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <vector>

inline constexpr const WCHAR* kKeyMaterialFileName = WSTR("TRAXQELK.KEY");
inline constexpr size_t kKeyPhraseSize = 20;

struct DesKeyRow {
  int32_t keyId;  // -1: the end row, whose key is the fallback
  int32_t subId;
  uint8_t key[8];
};

struct KeyPhraseRow {
  int32_t id1;  // -1: the end row, whose phrase is the fallback
  int32_t id2;
  char phrase[kKeyPhraseSize];
};

struct KeyMaterial {
  std::vector<DesKeyRow> desKeys;       // ends with the row of key id -1
  uint8_t desKeyOrder[16];              // a permutation of 0..15
  std::vector<KeyPhraseRow> phrases;    // ends with the row of id1 -1
  uint8_t phraseOrder[kKeyPhraseSize];  // a permutation of 0..19
  char defaultPhrase[kKeyPhraseSize];
};

// The library's key material, read from the file beside this library at the first call; null (last error
// ERROR_ENCRYPTION_FAILED) when the file is missing or malformed. The pointer stays valid until the material
// is loaded again or reset.
const KeyMaterial* GetKeyMaterial();

// Reads the key material from the given file instead (tools and tests). FALSE leaves the library without key
// material: last error ERROR_FILE_NOT_FOUND / the file's error, or ERROR_INVALID_DATA for a malformed file.
BOOL LoadKeyMaterialFile(LPCWSTR path);

// Names the file GetKeyMaterial reads at its first call, in place of the one beside the library (a host tool
// names its driver folder's): read when first needed, with what LoadKeyMaterialFile would have read now. Forgets
// key material read before.
void SetKeyMaterialFile(LPCWSTR path);

// Forgets the key material and a file named; the next GetKeyMaterial reads the file beside the library again.
void ResetKeyMaterial();

// Parses the text of a key-material file. FALSE for anything malformed: an unknown line, a bad number, a
// table without its end row, an order that is not a permutation, a phrase not of 20 characters.
BOOL ParseKeyMaterial(const char* text, size_t length, KeyMaterial* out);
