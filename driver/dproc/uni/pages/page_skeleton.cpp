// The document pages' common message sequence.
#include "page_skeleton.h"

#include "clip_test.h"
#include "common_messages.h"
#include "device_library_binding.h"
#include "help.h"
#include "host_updaters.h"
#include "message_area.h"
#include "my_tab_services.h"
#include "page_hooks.h"
#include "preview_pane.h"
#include "setting_summary.h"
#include "sheet_hooks.h"

// Runs the steps that document pages share for a window message, then hands it to the page's own
// handlers. Apart from the help-key diagnostic, DocumentPageSkeleton first serves the import
// refresh, the selector, the preview and the paper lists, then lets the device library's hook end
// the message, and after that reaches the common messages, the page's own procedure and the
// switch. The link between calls is the page record: WM_INITDIALOG stores it in DWLP_USER and
// later messages read it back through PageParamOfWindow. During WM_INITDIALOG the slot is not
// filled yet, so the early steps take the record from lParam.
LPCPROPSHEETPAGEW PageParamOfWindow(HWND page) {
  return page ? reinterpret_cast<LPCPROPSHEETPAGEW>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

DDProcDlgProcFn BoundDDProcDlgProc() {
  return reinterpret_cast<DDProcDlgProcFn>(reinterpret_cast<void*>(DeviceLibrary().DDProc_DlgProc));
}

DrawLogoImageFn BoundDrawLogoImage() {
  return reinterpret_cast<DrawLogoImageFn>(reinterpret_cast<void*>(DeviceLibrary().DrawLogoImage));
}

// Note marks are tested before the fixed ids, so an id listed in noteMarks wins over the stop
// icon, the summary and the preview. A false result means that nothing was drawn and the caller
// has to deal with the item.
bool DrawDocumentPageCommonItem(HWND page, int32_t hookId, const DRAWITEMSTRUCT* item, HWND tooltip,
                                std::span<const int> noteMarks, int previewId) {
  const int id = static_cast<int>(item->CtlID);
  for (int mark : noteMarks)
    if (id == mark) {
      DrawNoteMarks(page, mark, item);
      return true;
    }
  LPCPROPSHEETPAGEW sheet = PageParamOfWindow(page);
  if (id == kStopIconControl) {
    DrawMessageAreaStopIcon(item);
  } else if (id == 1123) {
    DrawSettingSummary(item, sheet, tooltip);
  } else if (id == previewId) {
    DrawPreviewPane(hookId, page, item->hDC, &item->rcItem, sheet,
                    IsSheetSubDialogOpen(sheet) ? kPreviewFromSnapshot : 0);
  } else {
    return false;
  }
  return true;
}

// *result is written only when the hook reports the message as handled; otherwise it keeps the
// caller's value. A null result pointer is accepted, and the hook's answer is then dropped.
bool OfferToDeviceHook(int32_t hookId, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  DDProcDlgProcFn hook = BoundDDProcDlgProc();
  if (!hook) return false;
  int32_t handled = 0;
  const INT_PTR r = hook(hookId, dialog, message, wParam, lParam, &handled);
  if (!handled) return false;
  if (result) *result = r;
  return true;
}

namespace {

void PreviewStep(const DocumentPageConstants& page, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ProcessPreviewMessage(static_cast<uint32_t>(page.hookId), window, message, wParam, lParam);
}

// Acts at the two ends of the page's life and ignores other messages. At WM_INITDIALOG the record
// comes from lParam, since DWLP_USER is set later in the same message; at WM_DESTROY it comes from
// the window.
void PaperListStep(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY)
    DetachCustomPaperLists(window, PageParamOfWindow(window));
  else if (message == WM_INITDIALOG)
    AttachCustomPaperLists(window, WM_INITDIALOG, wParam, reinterpret_cast<LPCPROPSHEETPAGEW>(lParam));
}

INT_PTR NotifySwitch(const DocumentPageConstants& page, const DocumentPageHandlers& h, HWND window, LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return 0;
  LPCPROPSHEETPAGEW param = PageParamOfWindow(window);
  switch (header->code) {
    case PSN_SETACTIVE:
      return h.setActive ? h.setActive(window, param) : 0;
    case PSN_KILLACTIVE:
      return h.killActive ? h.killActive(window, param) : 0;
    case PSN_APPLY:
      if (h.apply) h.apply(window, param);
      NotifyHostApplyNow(param);
      return 0;
    case PSN_HELP:
      ShowDriverHelp(window, HELP_CONTEXT, page.helpContext);
      return 0;
    default:
      return h.otherNotify ? h.otherNotify(window, header, lParam) : 0;
  }
}

}  // namespace

INT_PTR DocumentPageSkeleton(const DocumentPageConstants& page, const DocumentPageHandlers& h, HWND window,
                             UINT message, WPARAM wParam, LPARAM lParam) {
  // Tested ahead of the shared steps and the hook, so none of them sees this PSN_HELP. With a mode
  // of 0 the message goes on towards the normal help in NotifySwitch.
  if (h.clipTest && message == WM_NOTIFY && lParam &&
      reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_HELP))
    if (const DWORD mode = IsClipTestEnabled(0, GetSheetPrinterHandle(PageParamOfWindow(window)))) {
      h.clipTest(window, mode);
      return 1;
    }
  // Holds a page record only during WM_INITDIALOG. For other messages lParam means something else,
  // so the uses below stay inside that case.
  const auto initParam = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam);
  if (message == WM_INITDIALOG) {
    RefreshPageAfterImport(window, static_cast<int>(wParam), initParam);
    CreateTabTooltips(window);
  }
  HandleEasySetSelectorMessage(window, message, wParam, lParam);
  // Both steps run before the hook, so a hook that handles WM_DESTROY cannot keep the paper lists
  // from being detached.
  if (page.previewFirst) {
    PreviewStep(page, window, message, wParam, lParam);
    PaperListStep(window, message, wParam, lParam);
  } else {
    PaperListStep(window, message, wParam, lParam);
    PreviewStep(page, window, message, wParam, lParam);
  }
  // A message the hook handles ends here with the hook's result: the common messages, the page's
  // own procedure and the switch do not run for it.
  if (DDProcDlgProcFn hook = BoundDDProcDlgProc()) {
    int32_t handled = 0;
    INT_PTR result = hook(page.hookId, window, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  HandleCommonDialogMessages(window, message, wParam, lParam);
  if (message == WM_INITDIALOG) WarnIncompleteUserAuth(window, static_cast<int>(wParam), initParam);

  if (h.own) {
    bool handled = false;
    const INT_PTR result = h.own(window, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      // From here on PageParamOfWindow returns the record; the notify and destroy cases depend on
      // it.
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return h.init ? h.init(window, initParam) : 0;
    case WM_COMMAND:
      return h.command ? h.command(window, wParam, lParam) : 0;
    case WM_NOTIFY:
      return NotifySwitch(page, h, window, lParam);
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info)
        ShowDriverHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(page.helpMap));
      return 0;
    }
    case WM_CONTEXTMENU:
      if (!ShowMyTabContextMenu(window, page.hookId, reinterpret_cast<HWND>(wParam), lParam))
        ShowDriverHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(page.helpMap));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint run even when no logo function is bound, because they validate the
      // update region; without them Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(window, &ps);
      if (DrawLogoImageFn logo = BoundDrawLogoImage()) {
        RECT client{};
        GetClientRect(window, &client);
        logo(dc, window, &client, page.logoNumber);
      }
      EndPaint(window, &ps);
      return 1;
    }
    case WM_DRAWITEM:
      return h.drawItem ? h.drawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : 0;
    case WM_MEASUREITEM:
      return h.measureItem ? h.measureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) : 0;
    case WM_DESTROY:
      ReleaseMyTabSourceRects(window, PageParamOfWindow(window), page.hookId);
      return h.destroyResult;
    default:
      return 0;
  }
}
