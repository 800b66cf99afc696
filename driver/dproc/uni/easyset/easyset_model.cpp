// The device description the preset code reads its model traits from.
#include "easyset_model.h"

namespace {
const DeviceDescription* g_description = nullptr;
}

void BindEasySetDeviceDescription(const DeviceDescription* desc) { g_description = desc; }
const DeviceDescription* EasySetDeviceDescription() { return g_description; }

int32_t EasySetCopyProtectKind() { return g_description ? g_description->CopyProtect : 0; }

bool EasySetHasColorAdjustType2() {
  return g_description && g_description->Dlg_ColorAdjust != 0 && g_description->Dlg_ColorAdjustType == 2;
}

// Forms are files unless the description says "PrinterOverlay".
bool EasySetFormsOnDevice() { return g_description && g_description->Overlay_DlgType == 0; }
