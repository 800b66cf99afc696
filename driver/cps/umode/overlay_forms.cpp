// Overlay forms in the job.
#include "overlay_forms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_tables.h"
#include "feature_commands.h"
#include "form_file.h"
#include "oem_pdev.h"
#include "paper_geometry.h"
#include "ps_emit.h"
#include "render_state.h"
#include "shared_utils.h"
#include "user_auth_store.h"

namespace {

constexpr int32_t kSoftOverlay = 1;
constexpr int32_t kPrinterOverlay = 0;
// A registered path holds at most this many characters (with its terminator).
constexpr DWORD kFormPathChars = MAX_PATH;

// The debug output's note that a page goes without its form, and why.
void NoteFormLeftOut(int formNumber, const char* why) {
  char narrow[200];
  std::snprintf(narrow, sizeof(narrow), "TRAXQELG: overlay form left out of the page: %s (Form%d)\n", why, formNumber);
  OutputDebugStringA(narrow);
}

// The path registered as "Form<number>" in the job owner's list of the printer, read bounded and only from a
// string value; false when there is none (the path may not fill the whole buffer).
bool ReadFormPath(HANDLE printer, int formNumber, WCHAR (&path)[kFormPathChars]) {
  std::memset(path, 0, sizeof(path));
  WCHAR keyPath[kPrinterUserKeyChars] = {};
  if (!printer || !BuildPrinterUserKeyPath(printer, keyPath)) return false;
  HKEY key = nullptr;
  if (OpenUserRegistryKey(keyPath, FALSE, &key) != ERROR_SUCCESS) return false;
  char narrowName[16];
  std::snprintf(narrowName, sizeof(narrowName), "Form%d", formNumber);
  WCHAR name[16] = {};
  for (size_t n = 0; narrowName[n]; ++n) name[n] = static_cast<WCHAR>(narrowName[n]);
  DWORD type = 0, size = sizeof(path);
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    std::memset(path, 0, sizeof(path));
    return false;
  }
  // The value may be stored without its terminator: a path that fills all 260 characters is too long.
  const size_t chars = size / sizeof(WCHAR);
  size_t length = 0;
  while (length < chars && path[length]) ++length;
  if (length == 0 || length >= kFormPathChars) {
    std::memset(path, 0, sizeof(path));
    return false;
  }
  path[length] = 0;
  return true;
}

class FileCloser {
 public:
  explicit FileCloser(HANDLE h) : h_(h) {}
  ~FileCloser() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  HANDLE h_;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD count) {
  DWORD got = 0;
  return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

// Writes the first count bytes of the body, block by block. Bytes that cannot be read are written as spaces:
// the frame has announced count bytes, and the interpreter reads that many as the form whatever they are.
// False when the file could not be read to count.
bool StreamFormBody(DEVOBJ* devobj, IPrintOemDriverPS* driver, HANDLE file, uint64_t count) {
  std::vector<char> buffer(kOverlayBodyChunk);
  uint64_t remaining = count;
  bool whole = true;
  while (remaining > 0) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(remaining, kOverlayBodyChunk));
    DWORD got = 0;
    if (whole && (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0)) whole = false;
    if (!whole) {
      std::fill(buffer.begin(), buffer.begin() + want, ' ');
      got = want;
    }
    PsWrite(devobj, driver, buffer.data(), got);
    remaining -= got;
  }
  return whole;
}

int32_t PointsFromTenthMm(int32_t m) {
  const int32_t t = (m * 100 + 127) / 254;
  return (t * 72 + 50) / 100;
}

}  // namespace

int EmbedSoftOverlayForm(DEVOBJ* devobj, IPrintOemDriverPS* driver, int16_t formIndex) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const DeviceDescription* desc = RenderDeviceDescription();
  if (!dev || !desc || desc->Overlay_DlgType != kSoftOverlay || !dev->bOverlay || formIndex < 0 || dev->bCreateForm)
    return 0;
  const int number = formIndex + 1;
  WCHAR path[kFormPathChars];
  if (!ReadFormPath(devobj->hPrinter, number, path)) {
    NoteFormLeftOut(number, "no form file is registered under this number for the job's owner");
    return 0;
  }
  // Header and body come from this one handle: the file is checked and read as it is while it is open.
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    NoteFormLeftOut(number, "the form file cannot be opened");
    return 0;
  }
  FileCloser closer(file);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    NoteFormLeftOut(number, "the form file's size cannot be read");
    return 0;
  }
  const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
  FormFileHeader header{};
  if (fileSize >= kFormFileHeaderSizeV1 && !ReadExactly(file, &header, kFormFileHeaderSizeV1)) {
    NoteFormLeftOut(number, "the form file's header cannot be read");
    return 0;
  }
  uint16_t headerSize = 0;
  if (const char* fault = FormFileHeaderFault(header, fileSize, &headerSize)) {
    NoteFormLeftOut(number, fault);
    return 0;
  }
  if (headerSize > kFormFileHeaderSizeV1 && !ReadExactly(file, reinterpret_cast<BYTE*>(&header) + kFormFileHeaderSizeV1,
                                                         headerSize - kFormFileHeaderSizeV1)) {
    NoteFormLeftOut(number, "the form file's header cannot be read");
    return 0;
  }

  // What the replay writes, read first: the body up to the captured job's first page end, checked whole.
  uint64_t kept = 0;
  if (const char* fault = FormFileBodyFault(file, fileSize - headerSize, &kept)) {
    NoteFormLeftOut(number, fault);
    return 0;
  }
  LARGE_INTEGER bodyStart{};
  bodyStart.QuadPart = headerSize;
  if (!SetFilePointerEx(file, bodyStart, nullptr, FILE_BEGIN)) {
    NoteFormLeftOut(number, "the form file cannot be read again");
    return 0;
  }

  PsWrite(devobj, driver, "%%Start:SoftOverlayForm\r\n");
  PsWrite(devobj, driver, "colspRefresh\r\n");
  PsWrite(devobj, driver, "/softoverlay save def\r\n");
  PsWrite(devobj, driver, "userdict begin /insideform true def end\r\n");
  PsWrite(devobj, driver,
          "countdictstack array dictstack dup length 3 sub 3 exch getinterval\r\n"
          "userdict begin /dictstackarray exch def end\r\n");
  PsPrintf(devobj, driver, "userdict /tn47ovlflag /tn47ovlbroken%d put\r\n", number);
  PsWrite(devobj, driver, kOverlayFormRunner);
  // The count and the call end the line with one LF: the interpreter takes the byte after the call's name as
  // its end, and the form's first byte follows it. An empty body is not run (a count of 0 would read the
  // whole job as the form).
  if (kept == 0)
    PsWrite(devobj, driver, "false\r\n");
  else
    PsPrintf(devobj, driver, "%u userdict /tn47ovlrun get exec\n", static_cast<unsigned>(kept));
  // A read that fails part-way still closes the frame, so that the page's state comes back.
  if (kept > 0 && !StreamFormBody(devobj, driver, file, kept))
    NoteFormLeftOut(number, "the form file could not be read to its end; the page carries part of it");
  PsWrite(devobj, driver, "\r\ncleardictstack dictstackarray {begin} forall\r\n");
  PsWrite(devobj, driver, "userdict begin /insideform false def end\r\n");
  // The flag that leaves a failed form out of later pages is set after the restore, in global VM.
  PsWrite(devobj, driver, "userdict /tn47ovlflag get exch\r\n");
  PsWrite(devobj, driver, "\r\nsoftoverlay restore\r\n");
  PsWrite(devobj, driver, "{currentglobal true setglobal exch globaldict exch true put setglobal} {pop} ifelse\r\n");
  PsWrite(devobj, driver, "%%End:SoftOverlayForm\r\n");
  return 1;
}

int EmitOverlaySetup(DEVOBJ* devobj, IPrintOemDriverPS* driver, int flag) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const DeviceDescription* desc = RenderDeviceDescription();
  if (!dev || !desc) return 0;
  PaperArea area{};
  int32_t paperId = 0;
  if (!GetEffectivePaperInfo(desc, devobj->hPrinter, dev, PaperInfoOut{nullptr, &paperId, &area})) return 0;
  const int32_t* user = desc->UserPaperRowMargins;  // left, top, right, bottom in points
  // The lookup stands the custom row in for a spooler form; the job's own paper says which it was.
  const int32_t o = dev->nOutPaperSize;
  const int32_t jobPaper = (o >= 356 && o <= 358) ? dev->nPaperSize : o;
  int32_t margin[4];
  int32_t length = 0;
  if (jobPaper & 0x1000) {
    std::copy(user, user + 4, margin);
    const int32_t dmLength = devobj->pPublicDM ? devobj->pPublicDM->dmPaperLength : 0;
    length = dmLength * 72 / 254;
  } else {
    for (int i = 0; i < 4; ++i) {
      if (area.Values[6])
        margin[i] = area.Values[i];
      else if (area.Values[4])
        margin[i] = PointsFromTenthMm(area.nMargins[i]);
      else
        margin[i] = user[i];
    }
    if (paperId == 256) {
      Size32 lo{}, hi{};
      GetUserPaperLimits(desc, &lo, &hi);
      const int32_t v = std::clamp(area.nLength, lo.cy, std::max(lo.cy, hi.cy));
      length = (v * 72 + 127) / 254;
    } else {
      length = area.nLength * 72 / 254;
    }
  }
  const int32_t x = margin[0];
  const int32_t y = flag == 1 ? length - margin[3] : margin[1];
  if (flag == 1)
    PsPrintf(devobj, driver, "/ovlsetup [ 72 %d V 0 0 -72 %d V %d %d ] def\n", dev->nResoH, dev->nResoV, x, y);
  else
    PsPrintf(devobj, driver, "/ovlsetup [ 0 72 %d V 72 %d V 0 %d %d ] def\n", dev->nResoH, dev->nResoV, x, y);
  return 1;
}

int EmitPrinterOverlay(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const OEMDEV* dev = DevObjOemdev(devobj);
  const DeviceDescription* desc = RenderDeviceDescription();
  if (!dev || !desc || desc->Overlay_DlgType != kPrinterOverlay || !dev->bOverlay || !dev->szOvlFname_PS[0]) return 0;
  const CommandEntry* table = GetCommandTable(CommandSection::BeginPage);
  if (!table) return 0;
  int written = 0;
  for (const CommandEntry* e = table; e->szName[0]; ++e) {
    if (std::strncmp(e->szName, "BP_Overlay", sizeof(e->szName)) != 0) continue;
    const CommandItem* items = e->pItems;
    if (!items) continue;
    const int i = FindBeginPageItem(items, "PrinterOverlay");
    if (i >= 0 && EmitBeginPageItem(devobj, driver, items[i].szText)) written = 1;
  }
  return written;
}
