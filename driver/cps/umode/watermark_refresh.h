// The job's watermark looked up again when a device context is enabled: a DEVMODE saved earlier may hold an
// outdated copy of the watermark the user chose, while the lists (the printer's, the user's and the user's
// order) hold the current one.
#pragma once

#include <platform/win32.h>

#include "wmk_info.h"

// Fills out (zeroed by the caller) with the watermark at the OEMDEV's wWmkListPos of the user's order; a
// position outside the order is reset to 0 in the OEMDEV first. 1 when it ran to the end (out stays zero
// when nothing matched); 0 without a driver name, a printer name or an OEMDEV.
int RefreshWatermarkRecord(DEVOBJ* devobj, WmkInfo* out);
// The refresh as EnablePDEV runs it: the OEMDEV's WmkInfo is replaced when the current record's title or
// text differs from it.
void RefreshJobWatermark(DEVOBJ* devobj);
