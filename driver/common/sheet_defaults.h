// Sheet defaults, the default input paper and the company name.
//
// Pages that restore defaults and the settings transfer take the current printer's defaults as a whole
// OEMDEV: an administrator's record stored on the printer ("DefaultOEMDEV") when there is one, else the
// description-file default with the user's country paper and the driver's colour ability. Around the
// model's identity this also gives the keyword of the default input paper (bound by the rendering plug-in)
// and the company name (company_name.h).
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "company_name.h"
#include "device_description.h"
#include "oemdev.h"
#include "vdf_file.h"

#define PRINTER_DATA_DEFAULT_OEMDEV WSTR("DefaultOEMDEV")
// The preset chosen at installation, the user's first default.
#define PRINTER_DATA_EASYSET_FIRST_OEMDEV WSTR("EasySetFirstOEMDev")

// 1 when the printer data value reads with exactly 7520 bytes (copied into out when given); 0 otherwise,
// out untouched. Its registry type does not matter.
int ReadStoredOEMDEV(HANDLE printer, LPCWSTR valueName, OEMDEV* out);

// 1 when the printer's "DefaultOEMDEV" reads with exactly 7520 bytes (copied into out when given); 0
// otherwise, out untouched. Its registry type does not matter.
int ReadDefaultOEMDEV(HANDLE printer, OEMDEV* out);
// Fills the sheet's defaults buffer and returns it (valid as long as the sheet's context); null for a null
// page record or a context of another kind.
OEMDEV* LoadSheetDefaultOEMDEV(LPCPROPSHEETPAGEW page);
// Writes the default paper of the user's country into this library's default OEMDEV (paper id, size,
// margins, user sizes in 0.1 mm and inches, unit bytes) and returns the paper id.
int32_t ApplyCountryDefaultPaper(const DeviceDescription* desc, VdfFile* file);
// ApplyCountryDefaultPaper with the library's description and TRAXQELD.VDF beside the library.
void LoadDefaultPaperFromVdf();
// The paper id ApplyCountryDefaultPaper last found (0 before).
int32_t GetDefaultPaperId();

// The default paper keyword for the caller's open description file: copies at most length bytes, the last
// of them NUL; returns the keyword's length plus one whatever was copied (the user-interface library exports it
// as Prc_GetDefaultInPaperKey for the rendering plug-in).
unsigned int WINAPI CopyDefaultInPaperKey(char* out, unsigned int length, VdfFile* file);
