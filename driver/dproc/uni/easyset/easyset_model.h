// What the preset and settings-file code needs to know of the printer model: the device description of
// this library, bound once at start-up by the library's loader.
#pragma once

#include "device_description.h"

// Binds the library's device description (null: the built-in defaults, as for a model that declares none
// of the features below). The description must stay valid while it is bound.
void BindEasySetDeviceDescription(const DeviceDescription* desc);
const DeviceDescription* EasySetDeviceDescription();

// The copy-protect kind (0 none, 1 on, 256 by the driver, 2 the second device kind).
int32_t EasySetCopyProtectKind();
// True when the colour-adjustment dialog is on and of the second type (its extra colour group is carried).
bool EasySetHasColorAdjustType2();
// True when overlay forms are stored on the device rather than kept as files.
bool EasySetFormsOnDevice();
