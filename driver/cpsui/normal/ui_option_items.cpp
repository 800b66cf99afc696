// The host's option items and the plug-in's callbacks.
#include "ui_option_items.h"

HRESULT PluginCommonUIProp(DocSheetContext*, IPrintOemDriverUI*, DWORD, OEMCUIPPARAM*) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return E_NOTIMPL;
}
LONG UiDocItemCallback(PCPSUICBPARAM, OEMCUIPPARAM*) { return 0; }
LONG UiPrinterItemCallback(PCPSUICBPARAM, OEMCUIPPARAM*) { return 0; }
