// The machine's printable width: the device description's PrintableWidth follows the machine model that the
// printer's device option OpMachine selects.
#pragma once

#include <platform/win32.h>

#include "device_description.h"
#include "printer_records.h"

// Sets desc->PrintableWidth from the MachineInfo entry of the model that devOption selects for OpMachine:
// the machine rows whose name agrees with the model's keyword over the shorter length (without regard to
// case) are walked in order, and the first value whose name begins with "PrintableWidth" is taken as a
// decimal number. 1 when the width was set; 0 (nothing changed) without the option, a valid selection or a
// matching value.
int ReadPrintableWidth(DeviceDescription* desc, const DeviceOptionItem* options, const DevOption* devOption);
// The same over this library's own description and installed-options list.
int ReadPrintableWidth(const DevOption* devOption);
