// The job's watermark record refreshed from the watermark lists.
#include "watermark_refresh.h"

#include <cstring>

#include "job_text.h"
#include "oem_pdev.h"
#include "printer_helpers.h"
#include "watermark_lists.h"
#include "watermark_names.h"

namespace {

template <size_t N>
bool SameText(const WCHAR (&a)[N], const WCHAR (&b)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

struct Lists {
  WmkInfo* printer = nullptr;
  WmkInfo* user = nullptr;
  WatermarkOrderRow* order = nullptr;
  ~Lists() {
    if (printer) LocalFree(printer);
    if (user) LocalFree(user);
    if (order) LocalFree(order);
  }
};

}  // namespace

int RefreshWatermarkRecord(DEVOBJ* devobj, WmkInfo* out) {
  if (!devobj || !out) return 0;
  WCHAR driverName[MAX_PATH] = {};
  WCHAR printerName[MAX_PATH] = {};
  if (!GetPrinterDriverName(devobj->hPrinter, driverName) || !driverName[0]) return 0;
  // The lists are read as every reader reads them: a damaged record is left out and the intact ones are kept in
  // their order (the list is not dropped for one bad record), so a job's watermark is found among the intact ones.
  Lists lists;
  const uint32_t printerCount = ReadPrinterWatermarkList(devobj->hPrinter, &lists.printer);
  if (!GetPrinterName1(devobj->hPrinter, printerName) || !printerName[0]) return 0;
  uint32_t userCount = 0;
  const uint32_t orderCount = ReadUserWatermarksAndOrder(printerName, driverName, printerCount, lists.printer,
                                                         &lists.user, &userCount, &lists.order);
  OEMDEV* dev = DevObjOemdev(devobj);
  if (!dev) return 0;
  // The position comes from any application's DEVMODE: as a signed number, a negative one is reset like one
  // past the end.
  const int32_t position = static_cast<int16_t>(dev->wWmkListPos);
  if (position < 0 || static_cast<uint32_t>(position) >= printerCount + userCount) dev->wWmkListPos = 0;
  const uint32_t at = dev->wWmkListPos;
  if (at < orderCount) {
    const WatermarkOrderRow& row = lists.order[at];
    const WmkInfo* list = row.bPublic == 1 ? lists.printer : lists.user;
    const uint32_t count = row.bPublic == 1 ? printerCount : userCount;
    for (uint32_t i = 0; i < count; ++i) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, i, &w);
      if (IsSameWatermarkName(&row, &w)) {
        std::memcpy(out, &w, sizeof(*out));
        break;
      }
    }
  }
  return 1;
}

void RefreshJobWatermark(DEVOBJ* devobj) {
  OEMDEV* dev = DevObjOemdev(devobj);
  if (!devobj || !devobj->hPrinter || !dev) return;
  WmkInfo current{};
  if (RefreshWatermarkRecord(devobj, &current) != 1) return;
  if (!SameText(current.szWmkTitle, dev->WmkInfo.szWmkTitle) || !SameText(current.szWmkStr, dev->WmkInfo.szWmkStr))
    std::memcpy(&dev->WmkInfo, &current, sizeof(current));
}
