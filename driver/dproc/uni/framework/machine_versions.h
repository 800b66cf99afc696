// Which printer model and firmware phase the printer is, and which device web-API version that means.
//
// The model and its phase are installable device options of the description file (OpMachine and
// OpMachinePhase), selected in the printer's DevOption; the description's machine table gives each model
// an NVXVersion item, a comma-separated list of the web-API versions of the model's phases.
#pragma once

#include <platform/win32.h>

#include "device_description.h"
#include "printer_records.h"

// One entry of a parsed version list; the token's text follows the node in the same allocation.
struct NvxVersionNode {
  char* pszToken;
  double dVersion;
  NvxVersionNode* pNext;
};

// ASCII comparison without regard to case over the longer of the two texts: 0 when equal, else the
// sign of the first difference (so "OpMachine" and "OpMachinePhase" differ). Null sorts first.
int CompareKeywordNoCase(const char* a, const char* b);

// Values of OpMachine and OpMachinePhase in the process's installed-options list; 0 without the option.
int CountMachineOptions();
int CountMachinePhaseOptions();
// Display name of value i of OpMachine; null without the option or for an i outside its values.
const WCHAR* GetMachineOptionText(int i);
// Keyword of the value of OpMachine (OpMachinePhase) that the DevOption selects; null when either
// argument is null, the option is absent or the selection is not one of its values.
const char* GetSelectedMachineKeyword(const DevOption* devOption, const DeviceOptionItem* options);
const char* GetSelectedMachinePhaseKeyword(const DevOption* devOption, const DeviceOptionItem* options);
// Index of phaseKeyword among the values of OpMachinePhase; -1 when none.
int FindMachinePhaseIndex(const DeviceOptionItem* options, const char* phaseKeyword);
// The NVXVersion text of the model in the machine table; null when the model or the item is missing.
const char* GetMachineNvxVersionText(const DeviceDescription* desc, const char* machineKeyword);

// Parses a comma-separated version list; null for null text. Free with FreeNvxVersionList.
NvxVersionNode* ParseNvxVersionList(const char* text);
void FreeNvxVersionList(NvxVersionNode* first);

// The web-API version of the model in the given phase (the entry of that index when the list has more
// than one); 0 when nothing is known.
double GetMachineNvxVersion(const DeviceDescription* desc, const DeviceOptionItem* options, const char* machineKeyword,
                            const char* phaseKeyword);
// The version of the model and phase the DevOption selects, with the process's description and options.
// 0: the model has no device web API.
double GetCurrentNvxVersion(const DevOption* devOption);
// 0 for versions 0, 3.0, 3.1, 3.3, 4.0 and 51.1; 1 for any other (4.2).
int SupportsDeviceInfoPassword(double version);
