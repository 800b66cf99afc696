// Encryption of stored strings: passwords and pass phrases in the private DEVMODE part, the per-user
// authentication store and the DevOption record are kept only encrypted.
//
// Forms (the callers store the returned byte length beside the bytes):
// - DES: the text padded with "+" to 64 bytes, DES-ECB with a table key, and a final block of eight 8s:
//   always 72 bytes. A password may not end in "+" and holds at most 64 bytes.
// - AES: AES-256-CBC, key = SHA-256 of phrase bytes 0-9, IV = the first 16 bytes of SHA-256 of phrase
//   bytes 10-19; the text is padded to the next whole block (a whole block more when it is one already) with
//   bytes holding the pad count minus one.
// The pass phrase is the printer's own (derived from its random "InitDataBackup" data), a table phrase, or
// the default phrase of the key material. The cipher primitives are the platform's; the key material comes
// from the key-material file (key_material.h): without it everything here fails with ERROR_ENCRYPTION_FAILED.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "printer_records.h"
#include "vdf_file.h"

// Stored strings use DES (1) or AES-256-CBC (2). There is no clear mode: a description file that names no
// known cipher gets AES.
inline constexpr int kUiEncryptionDes = 1;
inline constexpr int kUiEncryptionAes = 2;

#define PRINTER_DATA_INIT_DATA_BACKUP WSTR("InitDataBackup")
inline constexpr DWORD kInitDataBackupSize = 64;
// The DES form: 64 bytes of padded text and one block of padding; it needs 73 bytes with the terminator.
inline constexpr uint32_t kDesFormSize = 72;
inline constexpr uint32_t kDesTextBytes = 64;

struct UiEncryptionSettings {
  int mode;          // kUiEncryptionDes or kUiEncryptionAes
  int32_t encKeyId;  // DES: the table key; AES: the table phrase, 0 the printer's own phrase
  int32_t modelId;   // sub id within the key id
};

// The library's settings (AES, key id 1, sub id 0 until a description file is loaded).
UiEncryptionSettings GetUiEncryptionSettings();
int UiEncryptionMode();
// Reads section UI_Encryption ("Encryption" AES/DES, "EncKeyID", "ModelID"; a later entry wins). A missing
// section or file, or a cipher name other than AES and DES, gives AES.
void LoadUiEncryptionSettings(VdfFile* file);
// Back to the defaults, and forgets every cached printer phrase.
void ResetUiEncryptionSettings();

// ---- Front end ----
// Text arrives as 8-bit text terminated within the buffer. Failures return 0 with the last error:
// ERROR_INVALID_PARAMETER (no buffer, unterminated text, a length outside the buffer), ERROR_INSUFFICIENT_BUFFER
// (the encrypted form does not fit; DES: more than 64 bytes), ERROR_INVALID_DATA (DES: a text ending in "+"),
// ERROR_ENCRYPTION_FAILED (no key material). A failed encryption leaves the text as it was.

// Encrypts text in place; the result is the byte length of the stored form, terminated when shorter than size.
uint32_t EncryptUiString(HANDLE printer, char* text, uint32_t size);
// Decrypts length stored bytes in place (length at most size); the result is the clear text's length,
// terminated when shorter than size.
uint32_t DecryptUiString(HANDLE printer, char* bytes, uint32_t length, int32_t size);
// As above, but always AES: in DES mode with the table phrase of (1, 0).
uint32_t EncryptUiStringAes(HANDLE printer, char* text, uint32_t size);
uint32_t DecryptUiStringAes(HANDLE printer, char* bytes, uint32_t length, int32_t size);

// Encrypts a pass phrase of length bytes (at most 72) into the DevOption's szEncPassPhrase and
// nEncPassPhraseLen; nEncryptionKey becomes 1 for key kind 2 ("UserDefined") when stored, else 0. FALSE (the
// phrase fields untouched) when it could not be encrypted.
BOOL StoreEncryptionKeyPhrase(HANDLE printer, const char* phrase, int32_t length, int32_t kind, DevOption* devOption);

// The printer's own pass phrase: 20 uppercase hexadecimal characters and a terminator, derived from its
// "InitDataBackup" printer data and kept per printer name for the life of the process. Null when the key id
// is not 0 or the printer has no usable data (the default phrase then serves).
const char* GetPrinterPassPhrase(HANDLE printer);

// Draws 64 random bytes and stores them as the printer's "InitDataBackup" (only with key id 0). Nothing is
// written when the random source fails.
void WINAPI SetUiAesKeyInfoForPrinter(HANDLE printer);

// ---- Password areas ----
// An area is a fixed field of a record (73, 74 or 81 bytes) with an int16 length beside it.

// The longest password an area of areaSize bytes holds once encrypted in the current mode (AES: 63 in 73 or
// 74 bytes, 79 in 81; DES: 64 from 73 bytes on); 0 when none fits.
int MaxUiPasswordLength(size_t areaSize);
// Encrypts a terminated password into the area (zeroed first) and sets *storedLen. The area is written only
// on success; a password the area cannot hold is refused (FALSE, ERROR_INSUFFICIENT_BUFFER), never stored
// with length 0. The work copy of the password is wiped. alwaysAes: the EncryptUiStringAes form.
BOOL EncryptPasswordToArea(HANDLE printer, const char* password, char* area, size_t areaSize, int16_t* storedLen,
                           bool alwaysAes = false);
// Decrypts a stored area into clear (clearSize bytes, terminated). The stored length must lie within the
// area (else -1, ERROR_INVALID_DATA, nothing read or written); 0 gives an empty text. Returns the text length,
// or -1 on failure.
int DecryptPasswordFromArea(HANDLE printer, const char* area, size_t areaSize, int16_t storedLen, char* clear,
                            size_t clearSize, bool alwaysAes = false);
// The text that tells the user why a password was refused (error from the calls above); the caller shows it.
int FormatPasswordRefusal(WCHAR* out, size_t cch, DWORD error, size_t areaSize);

// ---- Key-id layer (also used for job passwords) ----
// capacity is the size of the buffer in bytes: padding is written only within it.

// DES-ECB over the whole 8-byte blocks with the table key of (keyId, subId). pad: a final block of n bytes of
// value n (1-8) follows; otherwise length must be a multiple of 8.
BOOL DesEncryptByKeyId(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL pad, uint32_t* outLength, int32_t keyId,
                       int32_t subId);
// length must be a positive multiple of 8. pad: the first padding byte (the last byte's value from the end,
// when 1-8) is zeroed.
BOOL DesDecryptByKeyId(uint8_t* bytes, uint32_t length, BOOL pad, int32_t keyId, int32_t subId);
// AES with the table phrase of (id1, id2) reordered, or the 20 bytes given when id1 is 0.
BOOL AesEncryptByKeyId(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL noPadding, const char* phrase,
                       uint32_t* outLength, int32_t id1, int32_t id2);
BOOL AesDecryptByKeyId(uint8_t* bytes, uint32_t length, const char* phrase, uint32_t* outLength, int32_t id1,
                       int32_t id2);
// The DES form (72 bytes) of a terminated text in a buffer of size bytes (at least 73); 0 on failure.
uint32_t DesEncryptPadded(char* text, uint32_t size, int32_t keyId, int32_t subId);
// The AES form of a terminated text (phrase null: the default phrase); 0 on failure.
uint32_t AesEncryptWithPhrase(char* text, uint32_t size, const char* phrase, int32_t id1, int32_t id2);
// Clear text length of an AES form (phrase null: the default phrase); 0 on failure or an empty text.
uint32_t AesDecryptWithPhrase(char* bytes, uint32_t length, uint32_t size, const char* phrase, int32_t id1,
                              int32_t id2);
// The table phrase of (id1, id2): the first row of id1 (id2 0), else the first of its rows with id2, else
// the end row. FALSE without key material.
BOOL FindKeyPhrase(int32_t id1, int32_t id2, char out[20]);
// out[i] = in[order[i]] with the key material's phrase order.
BOOL PermuteKeyPhrase(char out[20], const char in[20]);
// AES-256-CBC of n bytes with the key and IV of a 20-byte phrase. Without padding n must be whole blocks.
BOOL AesCbcEncryptPhrase(uint8_t* bytes, uint32_t length, uint32_t capacity, BOOL noPadding, const char* phrase,
                         uint32_t* outLength);
// Decrypts whole blocks (length a positive multiple of 16); *outLength is the text length (0 when the last
// byte does not fit as padding), and the padding bytes are zeroed.
BOOL AesCbcDecryptPhrase(uint8_t* bytes, uint32_t length, const char* phrase, uint32_t* outLength);
