// Passwords of the job ticket encrypted for the device: the cipher the device model uses for jobs (its
// MachineEncryption: 1 AES-256-CBC, 2 DES), the model tables that choose the key, and the per-user pass
// phrase the user may set for the printer.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "printer_records.h"

struct EncryptionModelRow {
  char szModel[20];  // held in the row: the tables need no relocation at loading
  int32_t nKeyId;
  int32_t nSecondId;  // model id (AES) or sub id (DES)
};
// The AES rows (58) and the DES rows (23), in their lookup order.
const EncryptionModelRow* EncryptionModelTable(size_t* count);
const EncryptionModelRow* DesKeyIdTable(size_t* count);

// True when the two names agree without regard to case over the shorter of their lengths (both non-empty).
bool ModelNameMatches(const char* name, const char* keyword);

// Key id and model id (AES) or key id and sub id (DES) for the machine the DevOption copy selects; the
// defaults come from the command file's PJL_Encryption section. The result is the second id.
int32_t GetEncryptionModelNumber(const DeviceDescription* desc, const DevOption* copy, const DeviceOptionItem* list,
                                 int32_t* keyId, int32_t* modelId);
int32_t GetEncryptionKeyId(const DeviceDescription* desc, const DevOption* copy, const DeviceOptionItem* list,
                           int32_t* keyId, int32_t* subId);

// Encrypts the terminated value in place for the device; the result is the cipher text's length in bytes (0
// when the allowed length cannot hold it), or the value's own length on a device without a job cipher.
uint32_t EncryptJobPassword(HANDLE printer, int cipher, const DeviceDescription* desc, const DevOption* copy,
                            const DeviceOptionItem* list, char* value, uint32_t allowed);

// The per-user pass-phrase setting of the printer: flag, encrypted phrase (73 bytes) and its length. 1 when
// all three were read.
int ReadEncryptionKeySetting(HANDLE printer, int16_t* flag, char phrase[73], int16_t* length);
// The same into the DevOption copy; the copy keeps the printer's values when the setting cannot be read.
int LoadEncryptionKeySetting(HANDLE printer, DevOption* copy);
