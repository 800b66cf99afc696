// WriteToSpooler and the overlay-form capture.
#include "spool_output.h"

#include <cstring>

#include "oem_pdev.h"
#include "render_state.h"

namespace {

// Brings the page size in the form file's header up to date; the file position is kept. A failed read
// or write leaves the header as it was.
void UpdateCaptureHeader(HANDLE file, const OEMDEV* dev, DWORD position) {
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return;
  BYTE header[kOverlayHeaderReadSize] = {};
  DWORD got = 0;
  // A file shorter than the 96 header bytes is left alone, since its size fields may not be there
  // yet.
  if (ReadFile(file, header, sizeof(header), &got, nullptr) && got == sizeof(header)) {
    // An nOutPaperSize of 357 takes the size from sizPaper; other values take it from sizOutPaper.
    const int32_t width = dev->nOutPaperSize == 357 ? dev->sizPaper.cx : dev->sizOutPaper.cx;
    const int32_t length = dev->nOutPaperSize == 357 ? dev->sizPaper.cy : dev->sizOutPaper.cy;
    int32_t oldWidth, oldLength;
    std::memcpy(&oldWidth, header + kOverlayWidthOffset, 4);
    std::memcpy(&oldLength, header + kOverlayLengthOffset, 4);
    if (oldWidth != width || oldLength != length) {
      std::memcpy(header + kOverlayWidthOffset, &width, 4);
      std::memcpy(header + kOverlayLengthOffset, &length, 4);
      DWORD put = 0;
      // The read has moved the file pointer to byte 96, so it must go back to 0 or the header
      // would be written over the data after it.
      if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        WriteFile(file, header, sizeof(header), &put, nullptr);
    }
  }
  // Without this the caller's next buffer would overwrite captured data right after the header.
  SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN);
}

}  // namespace

bool IsCaptureMode(const OEMDEV* dev) {
  const DeviceDescription* desc = RenderDeviceDescription();
  return dev && desc && desc->Overlay_DlgType == 1 && dev->bCreateForm != 0;
}

HRESULT WriteToSpooler(DEVOBJ* devobj, PVOID buffer, DWORD count, DWORD* written) {
  if (written) *written = 0;
  if (count == 0 || !buffer || !devobj) return S_OK;
  DWORD dummy = 0;
  // WriteFile without an OVERLAPPED needs somewhere to store the count, even when the caller
  // passes no pointer.
  DWORD* out = written ? written : &dummy;
  const OEMDEV* dev = DevObjOemdev(devobj);
  OemPdev* pdev = DevObjPdev(devobj);
  if (!IsCaptureMode(dev)) {
    ::WritePrinter(devobj->hPrinter, buffer, count, out);
    return S_OK;
  }
  // The full count is reported, so the caller sees a complete write.
  if (!pdev || pdev->hCaptureFile == kNoCaptureFile) {
    *out = count;  // capture without a file: the job's output is dropped
    return S_OK;
  }
  HANDLE file = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(pdev->hCaptureFile));
  // A move of 0 from the current place only asks for the position.
  DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  // At position 0 the file has no header yet: the first buffer goes straight out, and later ones
  // refresh the size first.
  if (position != INVALID_SET_FILE_POINTER && position != 0) UpdateCaptureHeader(file, dev, position);
  WriteFile(file, buffer, count, out, nullptr);
  return S_OK;
}
