// What the DeviceCapabilities answers of the UI plug-in and of the user-interface library compute alike:
// the distinct resolution pairs of the device and the print rate of the installed machine.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "device_description.h"
#include "printer_records.h"

// Distinct (horizontal, vertical) dpi pairs of the resolution list, in list order, later duplicates dropped.
std::vector<std::pair<int32_t, int32_t>> DistinctResolutionPairs(const DeviceDescription* desc);
// The keyword of the value selected for the installed option OpMachine, or null.
const char* SelectedMachineKeyword(const DeviceOptionItem* list, const DevOption& devOption);
// Calls visit with each MachineInfo entry whose name matches the selected machine (without regard to case, over
// the shorter of the two lengths), in order, until visit returns true. Nothing without a DevOption or a list.
void ForEachSelectedMachineEntry(const DeviceDescription* desc, const DeviceOptionItem* list,
                                 const DevOption* devOption, const std::function<bool(const MachineInfoRow&)>& visit);
// "CPS" 2, "LPM" 3, "IPM" 4, "PPM" 1 (without regard to case); 0 for any other text.
int32_t PrintRateUnitCode(const char* text);
// The description's print rate and unit (a stored unit other than 2, 3 or 4 gives 1), overridden by the first
// MachineInfo entry of the selected machine that sets "PrintRate" or "PrintRateUnit". Without a DevOption or
// an installed-options list the description's values stand.
void ReadMachinePrintRate(const DeviceDescription* desc, const DeviceOptionItem* list, const DevOption* devOption,
                          int32_t* rate, int32_t* unit);
// The description's pages per minute, overridden by the first item of the selected machine's entries whose key
// begins with "PrintRatePPM".
int32_t ReadMachinePrintRatePpm(const DeviceDescription* desc, const DeviceOptionItem* list,
                                const DevOption* devOption);
