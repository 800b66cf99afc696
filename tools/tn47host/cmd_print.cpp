// tn47host print IN.ps -o JOB.prn [--printer NAME] [--set KEY=VALUE...] [--secure-id ID --secure-password PW]:
// prints a PostScript document through the rendering plug-in into the job stream the printer receives.
//
// The settings are the printer's as the UI plug-in gives them (its default with the stored DEVMODE merged
// over it), changed by --set (KEY: an OEMDEV field of the [OEMDEV] section of the settings documents) and
// brought back into agreement as a property sheet does (a paper id brings its size and margins). The host
// then writes the job as the host driver does, calling the plug-in at every injection point, on a device
// context of the job's paper, orientation and resolution. The spooler's job is removed once its file is
// written, and on every failure.
//
// --secure-id and --secure-password hold the job as a secure print: the id is the job's custom name, the
// password is kept only encrypted. As the user's job password lives in the user's per-user answers (which
// the plug-ins read at the job start), it is stored there for this job and the user's own answers are put
// back afterwards.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "job_start.h"
#include "oemdev.h"
#include "oemdev_layout.h"
#include "normalizers.h"
#include "option_rows.h"
#include "paper_lookups.h"
#include "ps_job_writer.h"
#include "render_host.h"
#include "sheet_decisions.h"
#include "ui_encryption.h"
#include "ui_host.h"
#include "user_auth_store.h"

namespace {

using tn47host::StoredDevmode;
using tn47host::UiDevmode;

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }

int Fail(const std::string& message, int code = 1) {
  std::cerr << "tn47host print: " << message << "\n";
  return code;
}

struct Options {
  std::string driverDir;
  std::string input;
  std::string output;
  std::string printer = "TN47-2";
  std::vector<std::pair<std::string, std::string>> changes;
  bool secure = false;
  std::string secureId;
  std::string securePassword;  // wiped once encrypted
};

constexpr const char* kUsage =
    "usage: tn47host print IN.ps -o JOB.prn [--printer NAME] [--set KEY=VALUE...] [--secure-id ID --secure-password PW]";

bool ParseOptions(std::vector<std::string> args, Options* o, std::string* error) {
  o->driverDir = tn47host::TakeDriverDir(args);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string setting;
    if (a == "-o" || a == "--output") {
      if (!value(&o->output)) return *error = a + " needs a file name", false;
    } else if (a == "--printer") {
      if (!value(&o->printer)) return *error = "--printer needs a name", false;
    } else if (a == "--set" || a.rfind("--set=", 0) == 0) {
      if (a == "--set") {
        if (!value(&setting)) return *error = "--set needs KEY=VALUE", false;
      } else {
        setting = a.substr(6);
      }
      const size_t eq = setting.find('=');
      if (eq == std::string::npos || eq == 0) return *error = "--set needs KEY=VALUE, not \"" + setting + "\"", false;
      o->changes.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
    } else if (a == "--secure-id") {
      if (!value(&o->secureId) || o->secureId.empty()) return *error = "--secure-id needs an id", false;
      o->secure = true;
    } else if (a == "--secure-password") {
      if (!value(&o->securePassword) || o->securePassword.empty())
        return *error = "--secure-password needs a password", false;
      o->secure = true;
    } else if (!a.empty() && a[0] != '-' && o->input.empty()) {
      o->input = a;
    } else {
      return *error = "unexpected argument \"" + a + "\"", false;
    }
  }
  if (o->input.empty()) return *error = "no input document", false;
  if (o->output.empty()) return *error = "no output file (-o JOB.prn)", false;
  if (o->secure && (o->secureId.empty() || o->securePassword.empty()))
    return *error = "a secure print needs both --secure-id and --secure-password", false;
  return true;
}

const OemdevField* FindKeyedField(const std::string& key, int* row) {
  for (const OemdevField& f : OemdevFields())
    for (int r = 0; r < f.count; ++r)
      if (f.keyed && OemdevFieldName(f, r) == key) {
        *row = r;
        return &f;
      }
  return nullptr;
}

// Writes one OEMDEV field from its text; false with a message for an unknown key or a value the field
// cannot hold.
bool SetField(OEMDEV* dev, const std::string& key, const std::string& value, std::string* error) {
  int row = 0;
  const OemdevField* f = FindKeyedField(key, &row);
  if (!f || f->kind == OemdevFieldKind::kReserved || f->kind == OemdevFieldKind::kSlot) {
    *error = "unknown setting \"" + key + "\" (keys are the OEMDEV fields of a settings document)";
    return false;
  }
  BYTE* at = reinterpret_cast<BYTE*>(dev) + f->offset + row * f->stride;
  if (f->kind == OemdevFieldKind::kChar || f->kind == OemdevFieldKind::kWChar) {
    const std::u16string w = Wide(value);
    const size_t units = f->kind == OemdevFieldKind::kChar ? f->size : f->size / sizeof(WCHAR);
    const size_t length = f->kind == OemdevFieldKind::kChar ? value.size() : w.size();
    if (length >= units) {
      *error = key + ": at most " + std::to_string(units - 1) + " characters";
      return false;
    }
    std::memset(at, 0, f->size);
    if (f->kind == OemdevFieldKind::kChar)
      std::memcpy(at, value.data(), value.size());
    else
      std::memcpy(at, w.data(), w.size() * sizeof(WCHAR));
    return true;
  }
  long long v = 0;
  size_t used = 0;
  try {
    v = std::stoll(value, &used, 10);
  } catch (...) {
    used = 0;
  }
  if (used == 0 || used != value.size()) {
    *error = key + ": \"" + value + "\" is not a decimal number";
    return false;
  }
  long long lo = 0, hi = UINT32_MAX;
  switch (f->kind) {
    case OemdevFieldKind::kU8:
      hi = UINT8_MAX;
      break;
    case OemdevFieldKind::kI8:
      lo = INT8_MIN, hi = INT8_MAX;
      break;
    case OemdevFieldKind::kI16:
      lo = INT16_MIN, hi = INT16_MAX;
      break;
    case OemdevFieldKind::kU16:
      hi = UINT16_MAX;
      break;
    case OemdevFieldKind::kI32:
      lo = INT32_MIN, hi = INT32_MAX;
      break;
    default:
      break;
  }
  if (v < lo || v > hi) {
    *error = key + ": " + value + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  const uint32_t u = static_cast<uint32_t>(v);
  std::memcpy(at, &u, f->size);
  return true;
}

struct PrinterCloser {
  HANDLE printer;
  ~PrinterCloser() { ClosePrinter(printer); }
};

// A secure print for one job: the id as the job's custom name, and the encrypted password with output
// method 3 in the job's settings and in the user's per-user answers, which the plug-ins read at the job
// start. The user's own answers come back when the object goes.
class SecurePrintForJob {
 public:
  explicit SecurePrintForJob(HANDLE printer) : printer_(printer) {}
  ~SecurePrintForJob() {
    if (stored_) SaveUserAuthSettings(printer_, &saved_);
    SecureZeroMemory(&saved_, sizeof(saved_));
  }
  SecurePrintForJob(const SecurePrintForJob&) = delete;
  SecurePrintForJob& operator=(const SecurePrintForJob&) = delete;

  // 0, or the exit code with a message. The clear password in o is wiped either way.
  int Apply(const tn47host::UiJobStart& ui, Options& o, OEMDEV* dev, std::string* error) {
    const int code = Encrypt(ui, o, dev, error);
    SecureZeroMemory(o.securePassword.data(), o.securePassword.size());
    o.securePassword.clear();
    if (code != 0) return code;
    LoadUserAuthSettings(printer_, &saved_);
    OEMDEV forJob = saved_;
    forJob.nOutputMethod = 3;
    std::memcpy(forJob.szSecurePass, dev->szSecurePass, sizeof(forJob.szSecurePass));
    forJob.nSecurePassLen = dev->nSecurePassLen;
    stored_ = true;  // whatever part of the save went through is put back
    const bool saved = SaveUserAuthSettings(printer_, &forJob) != FALSE;
    SecureZeroMemory(&forJob, sizeof(forJob));
    if (!saved) return *error = "the secure print could not be stored for the job", 1;
    return 0;
  }

 private:
  int Encrypt(const tn47host::UiJobStart& ui, const Options& o, OEMDEV* dev, std::string* error) {
    const std::u16string id = Wide(o.secureId);
    if (id.size() >= std::size(dev->szJobName))
      return *error = "--secure-id: at most " + std::to_string(std::size(dev->szJobName) - 1) + " characters", 2;
    if (!ui.EncryptionAvailable())
      return *error = "--secure-password: passwords are kept only encrypted, and the driver folder has no key "
                      "material (TRAXQELK.KEY) to encrypt with",
             2;
    char area[sizeof(dev->szSecurePass)];
    int16_t length = 0;
    if (!EncryptPasswordToArea(printer_, o.securePassword.c_str(), area, sizeof(area), &length)) {
      const DWORD why = GetLastError();
      SecureZeroMemory(area, sizeof(area));
      if (why == ERROR_INSUFFICIENT_BUFFER || why == ERROR_INVALID_PARAMETER)
        return *error = "--secure-password: at most " + std::to_string(MaxUiPasswordLength(sizeof(area))) +
                        " characters",
               2;
      if (why == ERROR_INVALID_DATA) return *error = "--secure-password: this password cannot be encrypted", 2;
      return *error = "--secure-password: the password could not be encrypted", 2;
    }
    std::memcpy(dev->szSecurePass, area, sizeof(area));
    SecureZeroMemory(area, sizeof(area));
    dev->nSecurePassLen = length;
    dev->nOutputMethod = 3;
    std::memset(dev->szJobName, 0, sizeof(dev->szJobName));
    std::memcpy(dev->szJobName, id.data(), id.size() * sizeof(WCHAR));
    dev->nJobNameMode = 1;
    return 0;
  }

  HANDLE printer_;
  OEMDEV saved_{};
  bool stored_ = false;
};

bool Changed(const Options& o, const char* key) {
  for (const auto& change : o.changes)
    if (change.first == key) return true;
  return false;
}

// The settings a property sheet keeps in agreement, after --set: a paper id of the model brings its size
// and margins (and the output size when it follows the paper), the staple position follows a fixed binding
// edge and must be one the model offers, so that the PJL and the PostScript name the same one. False with a
// message for a setting the model cannot print.
bool NormalizeSettings(const DeviceDescription* desc, const Options& o, OEMDEV* dev, std::string* error) {
  if (!desc) return true;
  if ((Changed(o, "nPaperSize") && !Changed(o, "sizPaper")) || Changed(o, "nOutPaperSize")) {
    if (Changed(o, "nPaperSize")) {
      const PaperSizeItem* paper = FindPaperSizeItem(desc, dev->nPaperSize);
      if (!paper && !IsUserSizedPaperId(dev->nPaperSize) && !IsServerFormPaperId(dev->nPaperSize)) {
        *error = "nPaperSize: " + std::to_string(dev->nPaperSize) + " is not a paper of this model";
        return false;
      }
      if (paper) {
        dev->sizPaper = {static_cast<int16_t>(paper->nWidth), static_cast<int16_t>(paper->nLength)};
        dev->rcMargin = {static_cast<int16_t>(paper->nMarginLeft), static_cast<int16_t>(paper->nMarginTop),
                         static_cast<int16_t>(paper->nMarginRight), static_cast<int16_t>(paper->nMarginBottom)};
      }
    }
    int32_t out[2] = {};
    if (GetOutputPaperDimensions(desc, dev, out))
      dev->sizOutPaper = {static_cast<int16_t>(out[0]), static_cast<int16_t>(out[1])};
  }
  NormalizeStaplePosition(dev);
  if (dev->bStaple && desc->StapleList) {
    bool offered = false;
    std::string values;
    for (const OptionItemE* row = desc->StapleList; row->szKeyword[0]; ++row) {
      if (row->nValue == dev->nStapleMode) offered = true;
      if (row->nValue != 0) values += (values.empty() ? "" : ", ") + std::to_string(row->nValue);
    }
    if (!offered) {
      *error = "nStapleMode: " + std::to_string(dev->nStapleMode) + " is not a staple position of this model (" +
               values + ")";
      return false;
    }
  }
  return true;
}

// The public DEVMODE of the job, as the host driver takes it: paper, orientation, resolution, copies,
// collation and sides of the settings.
DEVMODEW JobDevmode(const OEMDEV& dev) {
  DEVMODEW dm{};
  dm.dmOrientation = dev.nOrientation == 2 ? 2 : 1;
  dm.dmPaperSize = static_cast<short>(dev.nPaperSize);
  dm.dmPaperWidth = dev.sizPaper.cx;
  dm.dmPaperLength = dev.sizPaper.cy;
  dm.dmPrintQuality = static_cast<short>(dev.nResoH > 0 ? dev.nResoH : 600);
  dm.dmYResolution = static_cast<short>(dev.nResoV > 0 ? dev.nResoV : dm.dmPrintQuality);
  dm.dmCopies = static_cast<short>(std::clamp<int>(dev.nCopies, 1, SHRT_MAX));
  dm.dmCollate = dev.bCollate ? 1 : 0;
  dm.dmDuplex = dev.nDuplex == 1 ? 1 : 2;
  return dm;
}

// The spooler's job of one print, removed when the print is over (its file copied or the print failed).
class SpoolJob {
 public:
  explicit SpoolJob(HANDLE printer) : printer_(printer) {}
  ~SpoolJob() {
    if (id_) SetJobW(printer_, id_, 0, nullptr, JOB_CONTROL_DELETE);
  }
  SpoolJob(const SpoolJob&) = delete;
  SpoolJob& operator=(const SpoolJob&) = delete;
  void Keep(DWORD id) { id_ = id; }

 private:
  HANDLE printer_;
  DWORD id_ = 0;
};

// The document's name for the job (its title, else its file name): control characters and DEL are no part
// of a name, and the name ends nowhere but at its end.
std::u16string DocumentName(const std::string& text) {
  std::u16string name;
  for (char16_t c : Wide(text))
    if (c >= 0x20 && c != 0x7f) name += c;
  return name.empty() ? u"Document" : name;
}

// What the job would need that this build cannot write yet; empty when it can be printed.
std::string UnsupportedFeature(const OEMDEV& dev) {
  if (GetNupKind(&dev) != 0) return "N-up (bNup/nNup)";
  if (dev.bWmk) return "watermarks (bWmk)";
  if (dev.bOverlay || dev.bCreateForm) return "overlay forms (bOverlay/bCreateForm)";
  if (dev.szOvlFname_PS[0]) return "printer overlays (szOvlFname_PS)";
  return std::string();
}

int RunPrint(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  if (!ParseOptions(args, &o, &error))
    return Fail(error + "\n" + kUsage, 2);
  // A file is read twice in blocks (its start, then the whole as the job is written) and never held whole; a
  // pipe or device can be read only once, so it is read whole first.
  if (!std::ifstream(o.input, std::ios::binary)) return Fail("cannot read \"" + o.input + "\"");
  const bool streamed = std::filesystem::is_regular_file(o.input);
  tn47host::PsFileStart start;
  tn47host::PsDocument doc;
  if (streamed) {
    if (!tn47host::ProbePsFile(o.input, &start, &error)) return Fail(o.input + ": " + error, 2);
  } else {
    std::ifstream in(o.input, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!tn47host::ParsePsDocument(text, &doc, &error)) return Fail(o.input + ": " + error, 2);
    start.title = doc.title;
    start.pageStream = doc.pageStream;
  }

  const std::u16string driverDir = Wide(o.driverDir);
  const std::u16string printerName = Wide(o.printer);
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(driverDir.c_str()));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer, &access))
    return Fail("no printer \"" + o.printer + "\" in the store (add one with: tn47host printer add)");

  // The settings, as the UI plug-in gives them to the host.
  UiDevmode settings;
  {
    tn47host::UiHost ui;
    if (!ui.Load(driverDir)) {
      ClosePrinter(printer);
      return Fail(ui.error());
    }
    if (FAILED(ui.Default(printer, printerName, &settings))) {
      ClosePrinter(printer);
      return Fail("the UI plug-in gave no settings");
    }
    UiDevmode stored = StoredDevmode(printer, 9, settings.OemSize());
    if (stored.bytes.empty()) stored = StoredDevmode(printer, 8, settings.OemSize());
    if (!stored.bytes.empty() && FAILED(ui.Convert(OEMDM_MERGE, printer, stored, &settings))) {
      ClosePrinter(printer);
      return Fail("the UI plug-in refused the stored settings");
    }
  }
  PrinterCloser closer{printer};
  OEMDEV dev;
  std::memcpy(&dev, settings.Oemdev(), sizeof(dev));
  for (const auto& [key, value] : o.changes)
    if (!SetField(&dev, key, value, &error)) return Fail(error, 2);
  const std::string unsupported = UnsupportedFeature(dev);
  if (!unsupported.empty())
    return Fail("this build cannot print jobs with " + unsupported + " yet; turn it off with --set", 3);

  tn47host::UiJobStart uiStart;
  if (!uiStart.Load(driverDir, &error)) return Fail(error);
  if (!NormalizeSettings(uiStart.description(), o, &dev, &error)) return Fail(error, 2);
  SecurePrintForJob secure(printer);
  if (o.secure) {
    const int code = secure.Apply(uiStart, o, &dev, &error);
    if (code != 0) return Fail(error, code);
  }
  // The UI plug-in's part of the job start, before the job's device context exists.
  const OEMDEV asked = dev;
  tn47host::UiJobStartValues started;
  if (!uiStart.PlayUiJobStart(printer, &dev, &started, &error)) return Fail(error);
  // The job start takes the authentication and output-method fields from the user's stored answers; a --set of
  // one of them would be lost without a word, so it is refused instead.
  for (const auto& [key, value] : o.changes) {
    int row = 0;
    const OemdevField* f = FindKeyedField(key, &row);
    const size_t at = f->offset + row * f->stride;
    if (std::memcmp(reinterpret_cast<const BYTE*>(&asked) + at, reinterpret_cast<const BYTE*>(&dev) + at, f->size) != 0)
      return Fail(key + " comes from the user's stored answers at job start and cannot be set for one job" +
                      (key == "nOutputMethod" ? std::string(" (use --secure-id and --secure-password)") : ""),
                  2);
  }

  tn47host::RenderHost host;
  if (!host.LoadFromFolder(driverDir)) return Fail(host.error());
  auto device = host.EnablePDEV(printerName, &dev, JobDevmode(dev));
  if (!device) return Fail("the rendering plug-in refused the device context");
  SpoolJob job(printer);
  const std::u16string docName =
      DocumentName(start.title.empty() ? std::filesystem::path(o.input).filename().string() : start.title);
  int pageCount = static_cast<int>(doc.pages.size());
  tn47host::PsStreamResult result = tn47host::PsStreamResult::Written;
  if (streamed)
    result = tn47host::StreamPsJob(host, *device, o.input, start, docName, &error, &pageCount);
  else if (!tn47host::WritePsJob(host, *device, doc, docName, &error))
    result = tn47host::PsStreamResult::Failed;
  job.Keep(device->jobId);
  const std::string spool = host.SpoolFile(*device);
  host.DisablePDEV(*device);
  host.Unload();
  if (result == tn47host::PsStreamResult::Refused) return Fail(o.input + ": " + error, 2);
  if (result != tn47host::PsStreamResult::Written) return Fail(error);
  std::error_code ec;
  std::filesystem::copy_file(spool, o.output, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot write \"" + o.output + "\": " + ec.message());
  const std::string pages = start.pageStream ? std::string("one page stream") : std::to_string(pageCount) + " pages";
  std::cout << "wrote " << o.output << " (" << pages << ", " << std::filesystem::file_size(o.output, ec)
            << " bytes)\n";
  return 0;
}

}  // namespace

TN47HOST_COMMAND(print, "print", "IN.ps -o JOB.prn [--printer NAME] [--set KEY=VALUE...] [--secure-id ID --secure-password PW]",
                 "prints a structured PostScript document through the plug-ins into a job file", RunPrint);
