// The two fax exports: this driver offers neither a fax cover sheet nor fax transmission.
#include "dialog_utils.h"

DRIVER_EXPORT int WINAPI FaxCoverSheet_PopupDialog() { return -1; }

DRIVER_EXPORT int WINAPI Popup_FaxSendToDlg() { return 2; }
