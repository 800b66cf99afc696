// The private DEVMODE part as the host asks for it: size, default, conversion and merge, with the
// validity test and the repairs of foreign or damaged parts. Shared by the UI plug-in and the rendering plug-in;
// the device description is the library's own (LibraryDeviceDescription).
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <vector>

#include "oemdev.h"
#include "printer_records.h"

// The body of IPrintOemUI2::DevMode: OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE.
HRESULT HandleUiDevMode(DWORD mode, OEMDMPARAM* param);
// 1 when the part is this system's: the DEVMODE's private sizes (when one is given), the header, the
// model and language of the default part and the checksum.
int IsValidOEMDEV(HANDLE printer, const DEVMODEW* publicDm, const OEMDEV* dev);
// Locates the part inside a whole DEVMODE and validates it; 1 when there is nothing to check.
int HasValidOEMDEV(HANDLE printer, const DEVMODEW* devmode);
// The conversion core of CONVERT and MERGE; 1 when the output was written.
int ConvertOEMDEV(OEMDMPARAM* param);
// Grey-scale values when the printer's driver is a monochrome build.
void ApplyMonoOEMDEVDefaults(OEMDEV* dev, HANDLE printer, LPCWSTR printerName);
// Whether a spooler form may be offered as paper.
int IsFormSelectable(const FORM_INFO_1W* form);
// Whether a paper id names a device paper or an acceptable spooler form.
int IsPaperIdValid(OEMDMPARAM* param, int32_t id, int serverFormsAllowed);
// dmDuplex from the part; 1 when it changed.
int SyncDmDuplexFromOEMDEV(DEVMODEW* dm, const OEMDEV* dev, int excelJobCtrl);
// Printer data "DevOption" into the buffer; 1 when it fits (a shorter value completed with zeros).
int ReadDevOption(DevOption* buffer, HANDLE printer);
// File name and extension of the calling program, at most 15 units, into 16 units.
void GetAppFileName(WCHAR buffer[16]);

// The spooler forms (level 1) of a printer; empty when they cannot be read. ok is set when they were read.
struct SpoolerForms {
  std::vector<uint8_t> buffer;
  DWORD count = 0;
  bool ok = false;
  const FORM_INFO_1W* at(DWORD i) const { return reinterpret_cast<const FORM_INFO_1W*>(buffer.data()) + i; }
};
SpoolerForms ReadSpoolerForms(HANDLE printer);
