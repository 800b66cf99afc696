// The rules of the printer pages that need no window: the input-tray cascade of the installed options, the
// device's web-page address, which controls each page and the My Tab Setting dialog enable, and the custom
// papers' units, texts and names.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "printer_records.h"

// ---- Installed options ----

// The number after "OpInTray" (any case) in an option keyword; -1 when the keyword is no input-tray option.
int InputTrayOptionNumber(const char* optionKeyword);
// Installing tray unit `trayNumber` (a value keyword beginning with "Ena") installs every lower-numbered one;
// any other value removes every higher-numbered one. Selections change in devOption only.
void CascadeInputTrayOptions(const DeviceOptionItem* list, DevOption* devOption, int trayNumber,
                             const char* chosenValueKeyword);

// ---- Start Up ----

// "http://ADDRESS/" for a device address that is a host name, an IPv4 or an IPv6 address (brackets added, a
// zone index cut); false for anything else (the address then opens nothing).
bool BuildDeviceWebUrl(const char* address, WCHAR* url, size_t units);

// ---- Enabling ----

// What the Configure page's enabling depends on.
struct ConfigureControlInputs {
  bool autoAcquisition;
  bool deviceAnswered;
  bool nvxModel;  // the model has a device web API
  bool usbDevice;
  bool authOptionSelected;   // the option selected in the list is an authentication option
  bool deviceKeyAnswer;      // the device answered its encryption key
  bool encryptionChecked;    // "Encryption Key" is checked
  bool webConnectionChosen;  // Vantora is not 0
  bool deviceAddressKnown;
  bool canChange;  // the user may change the printer's settings
};
struct ConfigureControlStates {
  bool mediaTypeSetting;    // 1847
  bool optionValue;         // 1081
  bool encryptionKey;       // 2187
  bool keyPhrase;           // 2188
  bool startUp;             // 1842
  bool refresh;             // 1062
  bool acquisitionSetting;  // 1858
  bool webConnection;       // 1841
};
ConfigureControlStates ComputeConfigureControlStates(const ConfigureControlInputs& in);

struct SettingsControlInputs {
  bool standalone;       // the page runs without the UI plug-in's sheet
  bool emfSpoolFeature;  // FeatureSetting EMFSpool
  bool emfLocked;        // a printer connection before Windows Vista with secure print forced
  bool canChange;
};
struct SettingsControlStates {
  bool emfShown;         // 2266 and its mark 2503
  bool emfEnabled;       // 2266
  bool switchesEnabled;  // 1106, 1238, 2189, 2190, 860, 1232
};
SettingsControlStates ComputeSettingsControlStates(const SettingsControlInputs& in);

// The My Tab Setting dialog: "Share the arrangement" and "Forbid to edit" need "Show My Tab"; "Show the guide"
// needs it and neither of the other two.
struct MyTabEnabling {
  bool share;
  bool edit;
  bool guide;
};
MyTabEnabling ComputeMyTabEnabling(bool showMyTab, bool share, bool forbidEdit);

// The switch that decides whether the My Tab Setting button shows: the client's for a printer connection, the
// administrator's for a user who may administer the printer, else the user's. Values: 1 on, 2 only, else 0.
uint8_t ApplicableMyTabSwitch(const DeviceDescription* desc, bool printerConnection, bool administrator);

// ---- Custom papers ----

// How a paper's size shows: millimetres or inches, fine (0.1 mm, 0.001 in) or coarse (1 mm, 0.01 in).
struct PaperUnits {
  bool inch;
  bool fine;
};
// The device's limits of a dimension in 0.1 mm.
struct PaperLimits {
  int32_t minimum;
  int32_t maximum;
};
// Unit kind of the edit services: 1 mm coarse, 2 mm fine, 3 inch coarse, 4 inch fine.
int PaperUnitKind(PaperUnits units);

// The value a dimension (0.001 mm) shows in its edit, in the display unit's steps (0.1 mm, 1 mm, 0.001 in or
// 0.01 in); inch values are held within the device's limits.
int32_t PaperDisplayValue(int64_t size, PaperUnits units, PaperLimits limits);
// That value as the edit's text ("210.0", "210", "8.268", "8.27").
void FormatPaperDisplayValue(int32_t value, PaperUnits units, WCHAR* text, size_t units_);
// A dimension (0.001 mm) from the edit's text; false when the text is no number or the size falls outside
// what a paper record holds (nothing is wrapped).
bool ParsePaperDimension(const WCHAR* text, PaperUnits units, PaperLimits limits, int32_t* size);
// True when the typed length lies within the limits in the display unit (an empty text is outside).
bool IsPaperLengthTextInRange(const WCHAR* text, PaperUnits units, PaperLimits limits);
// "NAME\t(W x Lmm)" and the inch forms, cut to 259 characters.
void FormatCustomPaperListText(const WCHAR* name, int32_t width, int32_t length, PaperUnits units,
                               PaperLimits widthLimits, PaperLimits lengthLimits, WCHAR* text, size_t cch);

// A name is taken by a device paper (display names, any case), by another entry of the list, or by a server
// form that is none of the printer's own custom papers. The lists are arrays of terminated names.
struct PaperNameSources {
  const WCHAR* const* devicePapers;
  size_t devicePaperCount;
  const WCHAR* const* listNames;  // the dialog's entries in list order
  size_t listCount;
  const WCHAR* const* serverForms;  // null: the forms could not be read
  size_t serverFormCount;
  const CustomPaperData* ownPapers;  // the sheet's copy of CustomPaperData
};
bool IsCustomPaperNameFree(const PaperNameSources& sources, int ownIndex, const WCHAR* name);
