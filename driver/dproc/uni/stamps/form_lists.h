// The overlay form lists of a printer and user: the list of overlay form files on this computer
// (FormFileList) and the list of forms kept on the device (DeviceFormList). Both live below
// HKEY_CURRENT_USER "Software\<company>\<driver>\<printer>" (printer name without its leading backslashes;
// a server's printer gives one key level per name part) as "FormCount" (REG_DWORD) and "Form%d" (1 to count,
// REG_SZ): the full path of a form file, or "file name,form name,location id" of a device form.
//
// Loading keeps every entry it can use and reports the values missing within the count or of another type
// (StoreDamage); at most kMaxStoredForms values are read whatever the count says. A save writes the whole list
// and the count in one registry transaction, so that a save stopped part way leaves the old list.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "form_file.h"
#include "store_damage.h"

inline constexpr uint32_t kMaxStoredForms = 1000;
inline constexpr size_t kFormKeyPathUnits = 520;

struct FormFileNode {
  WCHAR* pszPath;         // points at the path text after the node
  FormFileHeader header;  // as ReadFormFileHeader gave it
  FormFileNode* pPrev;
  FormFileNode* pNext;
  // the path text follows, NUL-terminated
};

struct FormFileList {
  int32_t bIniMode;  // always 0: the list lives in the registry
  HKEY hKey;         // the per-printer form key, open from load to free
  FormFileNode* pHead;
  FormFileNode* pTail;
  WCHAR szKeyPath[kFormKeyPathUnits];  // the key's path below HKEY_CURRENT_USER
};

struct DeviceFormNode {
  char szFname[41];     // device file name, ANSI, at most 40 characters
  char szFormName[64];  // display name, ANSI, at most 63 characters
  uint32_t bFoundOnDevice;
  uint32_t bInDriverList;  // only such nodes are stored and offered
  DeviceFormNode* pPrev;
  DeviceFormNode* pNext;
  int32_t nLocation;  // id of a row of the description's OvlForm_Location list
};

struct DeviceFormList {
  HKEY hKey;
  DeviceFormNode* pHead;
  DeviceFormNode* pTail;
  WCHAR szKeyPath[kFormKeyPathUnits];
};

// 1 when path is an overlay form file: the 224-byte header buffer gets its first 96 bytes and, for version 2,
// the other 128; bytes 96-223 are zero for version 1. 0 for a null buffer, a file that does not open or is
// shorter, another magic or another version.
int ReadFormFileHeader(LPCWSTR path, FormFileHeader* header);
// The name a form file is shown with: the ANSI name when it is not empty, else the UTF-16 name.
void FormFileDisplayName(const FormFileHeader& header, WCHAR* out, size_t cch);

FormFileList* LoadFormFileList(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName,
                               StoreDamage* damage = nullptr);
int SaveFormFileList(FormFileList* list);
int FreeFormFileList(FormFileList* list);
FormFileNode* AddFormFileToList(LPCWSTR path, FormFileList* list);
int RemoveFormFileFromList(FormFileList* list, FormFileNode* node);

// The folder the form file dialog starts in (cch units, 260 in the callers): the stored "FormInitialDir"
// (a stored empty text too), else the drive root of the Windows folder.
void GetFormInitialDir(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, WCHAR* folder,
                       size_t cch = MAX_PATH);
void SetFormInitialDir(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName, LPCWSTR folder);

DeviceFormList* LoadDeviceFormList(LPCWSTR companyName, LPCWSTR printerName, LPCWSTR driverName,
                                   StoreDamage* damage = nullptr);
int SaveDeviceFormList(DeviceFormList* list);
int FreeDeviceFormList(DeviceFormList* list);
DeviceFormNode* AddDeviceForm(DeviceFormList* list, LPCSTR fileName, int32_t location);
DeviceFormNode* FindDeviceForm(DeviceFormList* list, LPCSTR fileName, int32_t location);
int RemoveDeviceForm(DeviceFormList* list, DeviceFormNode* node);

// A stored device form value split: file name up to the first comma, location id the number after the last
// of two or more commas (0 when there is none or it is not a number), the form name what lies between.
void SplitDeviceFormValue(LPCWSTR value, WCHAR* fileName, WCHAR* formName, int32_t* location);
