// tn47host print IN.ps -o JOB.prn [--printer NAME] [--set KEY=VALUE...] [--secure-id ID [--secure-password-fd N]]:
// prints a PostScript document through the rendering plug-in into the job stream the printer receives.
//
// The settings are the printer's as the UI plug-in gives them (its default with the stored DEVMODE merged
// over it), changed by --set (KEY: an OEMDEV field of the [OEMDEV] section of the settings documents), merged
// again through the UI plug-in as `settings set` does, and brought back into agreement as a property sheet
// does (a paper id brings its size and margins). The host then writes the job as the host driver does,
// calling the plug-in at every injection point, on a device context of the job's paper, orientation and
// resolution. The spooler's job is removed once its file is written, and on every failure. The job file is
// written beside its final name and renamed over it, readable by its owner only, so that an interrupted
// print leaves either the previous file or the whole new one.
//
// --secure-id holds the job as a secure print: the id is the job's custom name. Its password never goes on
// the command line (every user of the machine sees it there): it is read from descriptor N
// (--secure-password-fd N), else from the terminal without echo, else from the first line of standard
// input, and kept only encrypted. The secure print belongs to this job alone: it travels in the job's own
// settings, which the rendering plug-in keeps over the user's stored answers; those never change.
//
// The job starts as an application's job does: the host sends the UI plug-in its document events (the
// filter, the device context's creation, the start of the document with the spooler's job id, each page's
// start), and the UI plug-in authenticates the user and writes the job's per-user values then. A job it
// cancels at its start ends there: no job file, exit 4. --script FILE answers the prompts of that start (the
// user or middle-server login) in the language of `tn47host ui --script`: its steps act on the prompt that
// opens; without it a prompt is cancelled, and so is the job.
#include <automation/dialog_scripts.h>
#include <fcntl.h>
#include <platform/debug_calls.h>
#include <platform/diagnostics.h>
#include <platform/store_control.h>
#include <platform/win32.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "driver_tables.h"
#include "edit_fields.h"
#include "error_words.h"
#include "feature_options.h"
#include "feature_page.h"
#include "job_events.h"
#include "normalizers.h"
#include "oemdev.h"
#include "oemdev_layout.h"
#include "option_rows.h"
#include "output_path.h"
#include "paper_lookups.h"
#include "ps_job_writer.h"
#include "ps_structure.h"
#include "render_host.h"
#include "setting_rules.h"
#include "sheet_decisions.h"
#include "ui_encryption.h"
#include "ui_host.h"
#include "ui_sheet_command.h"
#include "user_auth_store.h"

namespace {

// The control of the job settings' password field, whose edit-field definition holds the model's rule.
constexpr int kPasswordDigitsEditId = 2027;

using tn47host::InFolder;
using tn47host::StoredDevmode;
using tn47host::UiDevmode;

std::u16string Wide(const std::string& s) { return platform::Utf8ToWide(s); }

// The paths of a print are joined (InFolder) and taken apart as plain text: the path class parsed each of them
// into its components (about 15K instructions and eight more bindings of the runtime in every print). The last
// name of a path (empty when it ends with a separator), as the path class gives it.
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int Fail(const std::string& message, int code = 1) {
  tn47host::Err() << "tn47host print: " << message << "\n";
  return code;
}

struct Options {
  std::string driverDir;
  std::string input;
  std::string output;
  std::string printer = "TN47-2";
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<tn47host::NamedChoice> choices;  // --option: features and choices by name
  bool secure = false;
  std::string secureId;
  int passwordFd = -1;         // --secure-password-fd; -1: the terminal or standard input
  std::string securePassword;  // wiped once encrypted
  std::string formFile;        // --form-file: the answer to a capture job's form-file dialog
  std::string formName;        // --form-name: the form name typed into it
  std::string script;          // --script: the user of the print-start prompts
};

#define TN47_PRINT_ARGS                                                                                     \
  "IN.ps -o JOB.prn [--printer NAME] [-O|--option FEATURE=CHOICE...] [--set KEY=VALUE...] [--secure-id ID " \
  "[--secure-password-fd N]] [--form-file PATH [--form-name NAME]] [--script FILE]"
constexpr const char* kUsage = "usage: tn47host print " TN47_PRINT_ARGS;

// KEY=VALUE with a key made of the characters of field names (letters, digits, '_', '.', '[' and ']').
bool IsSettingArgument(const std::string& a) {
  const size_t eq = a.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t k = 0; k < eq; ++k) {
    const unsigned char c = static_cast<unsigned char>(a[k]);
    if (!std::isalnum(c) && c != '_' && c != '.' && c != '[' && c != ']') return false;
  }
  return true;
}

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
      // More KEY=VALUE arguments may follow one --set (a key is a field name, never a path).
      while (i + 1 < args.size() && IsSettingArgument(args[i + 1])) {
        const std::string& more = args[++i];
        const size_t at = more.find('=');
        o->changes.emplace_back(more.substr(0, at), more.substr(at + 1));
      }
    } else if (a == "-O" || a == "--option" || a.rfind("--option=", 0) == 0 ||
               (a.rfind("-O", 0) == 0 && a.size() > 2)) {
      // Features and choices by the names `tn47host options` lists (or the Linux printing names); one argument
      // each, as lp -o takes them.
      if (a == "-O" || a == "--option") {
        if (!value(&setting)) return *error = a + " needs FEATURE=CHOICE", false;
      } else {
        setting = a.substr(a[1] == 'O' ? 2 : 9);
      }
      const size_t eq = setting.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == setting.size())
        return *error = a + " needs FEATURE=CHOICE, not \"" + setting + "\"", false;
      o->choices.push_back({setting.substr(0, eq), setting.substr(eq + 1)});
    } else if (a == "--form-file") {
      if (!value(&o->formFile) || o->formFile.empty()) return *error = "--form-file needs a path", false;
    } else if (a == "--form-name") {
      if (!value(&o->formName)) return *error = "--form-name needs a name", false;
    } else if (a == "--script") {
      if (!value(&o->script) || o->script.empty()) return *error = "--script needs a file", false;
    } else if (a == "--secure-id") {
      if (!value(&o->secureId) || o->secureId.empty()) return *error = "--secure-id needs an id", false;
      // The id goes into a quoted PJL line: these would end the line or the quotes.
      if (o->secureId.find_first_of("\r\n\"") != std::string::npos)
        return *error = "--secure-id: an id cannot hold a line break or a double quote", false;
      o->secure = true;
    } else if (a == "--secure-password-fd") {
      std::string fd;
      if (!value(&fd)) return *error = "--secure-password-fd needs a descriptor number", false;
      size_t used = 0;
      long n = -1;
      try {
        n = std::stol(fd, &used, 10);
      } catch (...) {
        used = 0;
      }
      if (used == 0 || used != fd.size() || n < 0 || n > INT_MAX)
        return *error = "--secure-password-fd: \"" + fd + "\" is not a descriptor number", false;
      o->passwordFd = static_cast<int>(n);
    } else if (a == "--secure-password" || a.rfind("--secure-password=", 0) == 0) {
      return *error =
                 "--secure-password is gone: a password on the command line shows in the process list; "
                 "give it with --secure-password-fd N, at the prompt or on standard input",
             false;
    } else if (!a.empty() && (a == "-" || a[0] != '-') && o->input.empty()) {
      o->input = a;
    } else {
      return *error = "unexpected argument \"" + a + "\"", false;
    }
  }
  if (o->input.empty()) return *error = "no input document", false;
  if (o->output.empty()) return *error = "no output file (-o JOB.prn)", false;
  if (o->passwordFd >= 0 && !o->secure) return *error = "--secure-password-fd needs --secure-id", false;
  if (!o->formName.empty() && o->formFile.empty()) return *error = "--form-name needs --form-file", false;
  return true;
}

// Restores the terminal's echo when it goes.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    on_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (on_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool on_ = false;
};

// The first line of the descriptor, without its line end; false with a message when it cannot be read or is
// longer than any password a job can carry.
bool ReadPasswordLine(int fd, const std::string& from, std::string* out, std::string* error) {
  constexpr size_t kMaxLine = 1024;
  out->clear();
  out->reserve(kMaxLine + 1);  // never moved, so no copy of a part of it is left behind
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *error = "cannot read the secure password from " + from + ": " + std::strerror(errno), false;
    if (n == 0 || c == '\n') break;
    if (out->size() == kMaxLine) {
      SecureZeroMemory(out->data(), out->size());
      out->clear();
      return *error =
                 "the secure password from " + from + " is longer than " + std::to_string(kMaxLine) + " characters",
             false;
    }
    out->push_back(c);
  }
  if (!out->empty() && out->back() == '\r') out->pop_back();
  if (out->empty()) return *error = "the secure print needs a password (none came from " + from + ")", false;
  return true;
}

// The secure print's password: from the given descriptor, else from the terminal without echo when standard
// input is one, else the first line of standard input.
bool ReadSecurePassword(Options* o, std::string* error) {
  if (o->passwordFd >= 0) {
    if (fcntl(o->passwordFd, F_GETFD) < 0)
      return *error = "--secure-password-fd: descriptor " + std::to_string(o->passwordFd) + " is not open", false;
    return ReadPasswordLine(o->passwordFd, "descriptor " + std::to_string(o->passwordFd), &o->securePassword, error);
  }
  if (isatty(STDIN_FILENO)) {
    bool read = false;
    {
      EchoOff quiet(STDIN_FILENO);  // before the prompt, so that nothing typed after it is echoed
      tn47host::Err() << "Secure print password: " << std::flush;
      read = ReadPasswordLine(STDIN_FILENO, "the terminal", &o->securePassword, error);
    }
    tn47host::Err() << "\n";
    return read;
  }
  return ReadPasswordLine(STDIN_FILENO, "standard input", &o->securePassword, error);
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

struct PrinterCloser {
  HANDLE printer;
  ~PrinterCloser() { ClosePrinter(printer); }
};

// The secure print of one job: the id as the job's custom name, output method 3 and the password encrypted into
// the job's own settings. 0, or the exit code with a message; the clear password in o is wiped either way.
// The secure print's password against the model's rule for it, the edit field PasswordDigits of the
// description (the sample model: 4 to 8 digits), as the job settings' dialog checks it. False with the rule
// (never the password) in rule.
bool SecurePasswordFitsTheModel(const Options& o, std::string* rule) {
  VdfFile* file = OpenVdfFile(reinterpret_cast<LPCWSTR>(Wide(InFolder(o.driverDir, "TRAXQELD.VDF")).c_str()));
  if (!file) return true;  // the description's absence is refused where the job needs it
  LoadEditFieldDefs(file);
  bool fits = true;
  if (const EditFieldDef* def = FindEditFieldDef(kPasswordDigitsEditId)) {
    std::u16string text = Wide(o.securePassword);
    fits = ValidateTextByEditFieldDef("PasswordDigits", reinterpret_cast<const WCHAR*>(text.c_str()),
                                      def->nMaxLength > 0 ? def->nMaxLength : 16) != 0;
    SecureZeroMemory(text.data(), text.size() * sizeof(char16_t));
    const bool digitsOnly = def->Letters.nKind == kCharFilterAllow && def->Letters.nCount == 0 &&
                            def->Symbols.nKind == kCharFilterAllow && def->Symbols.nCount == 0;
    *rule = (def->nMinLength > 0 ? std::to_string(def->nMinLength) + " to " : std::string("at most ")) +
            std::to_string(def->nMaxLength) + (digitsOnly ? " digits" : " characters") + ", as the model asks";
  }
  FreeEditFieldDefs();
  CloseVdfFile(file);
  return fits;
}

int PrepareSecurePrint(const tn47host::DriverTables& tables, HANDLE printer, Options& o, OEMDEV* dev,
                       std::string* error) {
  struct Wipe {
    std::string& text;
    ~Wipe() {
      SecureZeroMemory(text.data(), text.size());
      text.clear();
    }
  } wipe{o.securePassword};
  const std::u16string id = Wide(o.secureId);
  if (id.size() >= std::size(dev->szJobName))
    return *error = "--secure-id: at most " + std::to_string(std::size(dev->szJobName) - 1) + " characters", 2;
  {
    std::string rule;
    if (!SecurePasswordFitsTheModel(o, &rule)) return *error = "the secure password: " + rule, 2;
  }
  if (!tables.EncryptionAvailable())
    return *error =
               "the secure password: passwords are kept only encrypted, and the driver folder has no key "
               "material (TRAXQELK.KEY) to encrypt with",
           2;
  char area[sizeof(dev->szSecurePass)];
  int16_t length = 0;
  if (!EncryptPasswordToArea(printer, o.securePassword.c_str(), area, sizeof(area), &length)) {
    const DWORD why = GetLastError();
    SecureZeroMemory(area, sizeof(area));
    if (why == ERROR_INSUFFICIENT_BUFFER || why == ERROR_INVALID_PARAMETER)
      return *error =
                 "the secure password: at most " + std::to_string(MaxUiPasswordLength(sizeof(area))) + " characters",
             2;
    if (why == ERROR_INVALID_DATA) return *error = "the secure password: this password cannot be encrypted", 2;
    return *error = "the secure password could not be encrypted", 2;
  }
  dev->nOutputMethod = 3;
  std::memcpy(dev->szSecurePass, area, sizeof(area));
  SecureZeroMemory(area, sizeof(area));
  dev->nSecurePassLen = length;
  std::memset(dev->szJobName, 0, sizeof(dev->szJobName));
  std::memcpy(dev->szJobName, id.data(), id.size() * sizeof(WCHAR));
  dev->nJobNameMode = 1;
  return 0;
}

// The job's settings with the user's stored answers taken over them, as the job start takes them: the stored
// authentication and output-method fields replace the job's, and a secure print of the job's own (output
// method 3 with its password) stays.
OEMDEV WithStoredAnswers(HANDLE printer, const OEMDEV& dev) {
  OEMDEV taken = dev;
  const bool ownSecurePrint = dev.nOutputMethod == 3 && dev.nSecurePassLen > 0 &&
                              static_cast<size_t>(dev.nSecurePassLen) <= sizeof(dev.szSecurePass);
  LoadUserAuthSettings(printer, &taken);
  if (ownSecurePrint) {
    taken.nOutputMethod = 3;
    std::memcpy(taken.szSecurePass, dev.szSecurePass, sizeof(taken.szSecurePass));
    taken.nSecurePassLen = dev.nSecurePassLen;
  }
  return taken;
}

// True when every --set of o survives the job start, which takes the authentication and output-method fields from
// the user's stored answers (taken over dev as the start takes them); false with a message naming the first that
// would be lost. A function of its own, kept out of RunPrint: the record it compares is as large as the job's.
[[gnu::noinline]] bool SetOnlyWhatTheJobKeeps(HANDLE printer, const Options& o, const OEMDEV& dev, std::string* error) {
  OEMDEV taken = WithStoredAnswers(printer, dev);
  for (const auto& [key, value] : o.changes) {
    int row = 0;
    const OemdevField* f = FindKeyedField(key, &row);
    if (!f) f = tn47host::FindSettingField(key, &row);  // a field a page changed with a choice (nEasySetState)
    if (!f) continue;
    const size_t at = f->offset + row * f->stride;
    if (std::memcmp(reinterpret_cast<const BYTE*>(&dev) + at, reinterpret_cast<const BYTE*>(&taken) + at, f->size) !=
        0) {
      SecureZeroMemory(&taken, sizeof(taken));
      *error = key + " comes from the user's stored answers at job start and cannot be set for one job" +
               (key == "nOutputMethod" ? std::string(" (use --secure-id for a secure print)") : "");
      return false;
    }
  }
  SecureZeroMemory(&taken, sizeof(taken));
  return true;
}

bool Changed(const Options& o, const char* key) {
  for (const auto& change : o.changes)
    if (change.first == key) return true;
  return false;
}

// The model's paper the document was laid out for: the paper of its size (within a millimetre, either way
// round), else the smallest paper it fits on (*exact false); nullptr without a size or a paper that large.
const PaperSizeItem* DocumentPaper(const DeviceDescription* desc, const tn47host::PsFileStart& start, bool* exact) {
  *exact = false;
  if (!desc || !desc->PaperSizeList || start.paperWidth <= 0 || start.paperHeight <= 0) return nullptr;
  // Tenths of a millimetre, the shorter side first.
  double w = start.paperWidth * 254.0 / 72.0, h = start.paperHeight * 254.0 / 72.0;
  if (w > h) std::swap(w, h);
  constexpr double kTolerance = 10.0;
  const PaperSizeItem* larger = nullptr;
  for (const PaperSizeItem* row = desc->PaperSizeList; row->szKeyword[0] != '\0'; ++row) {
    if (row->nValue == kCustomSizePaperId || IsUserSizedPaperId(row->nValue) || row->nDisabledMark) continue;
    const double rw = std::min(row->nWidth, row->nLength), rh = std::max(row->nWidth, row->nLength);
    if (std::abs(rw - w) <= kTolerance && std::abs(rh - h) <= kTolerance) {
      *exact = true;
      return row;
    }
    if (rw + kTolerance >= w && rh + kTolerance >= h &&
        (!larger ||
         static_cast<double>(row->nWidth) * row->nLength < static_cast<double>(larger->nWidth) * larger->nLength))
      larger = row;
  }
  return larger;
}

// The document's paper as a message names it.
std::string DocumentPaperText(const tn47host::PsFileStart& start) {
  char text[120];
  std::snprintf(text, sizeof(text), "%.0f x %.0f points (%.1f x %.1f mm, its %s)", start.paperWidth, start.paperHeight,
                start.paperWidth * 25.4 / 72, start.paperHeight * 25.4 / 72,
                start.paperFrom == "setup" ? "setup's PageSize" : start.paperFrom.c_str());
  return text;
}

// An application prints on the paper its document was laid out for: without a paper on --set, the job's paper
// is the document's (the model's paper of that size, else the smallest it fits on, with a note); a paper the
// user names wins, with a note when the document was laid out for another.
void ChooseDocumentPaper(const DeviceDescription* desc, const tn47host::PsFileStart& start, Options* o) {
  bool exact = false;
  const PaperSizeItem* paper = DocumentPaper(desc, start, &exact);
  if (start.paperWidth <= 0) return;
  const std::string name = FileNameOf(o->input);
  if (Changed(*o, "nPaperSize") || Changed(*o, "sizPaper")) {
    int32_t named = 0;
    for (const auto& [key, value] : o->changes)
      if (key == "nPaperSize") named = std::atoi(value.c_str());
    if (!paper || !exact || named != paper->nValue)
      tn47host::Err() << "note: " << name << " was laid out for " << DocumentPaperText(start)
                      << "; it prints on the paper --set names\n";
    return;
  }
  if (!paper) {
    tn47host::Err() << "note: " << name << " was laid out for " << DocumentPaperText(start)
                    << ", larger than any paper of the model: it prints on the printer's paper\n";
    return;
  }
  if (!exact)
    tn47host::Err() << "note: " << name << " was laid out for " << DocumentPaperText(start)
                    << ", which the model lacks: it prints on " << paper->szKeyword << ", the nearest larger paper\n";
  o->changes.insert(o->changes.begin(), {"nPaperSize", std::to_string(paper->nValue)});
}

// The settings a property sheet keeps in agreement, after --set: a paper id of the model brings its size
// and margins (and the output size when it follows the paper), the staple position follows a fixed binding
// edge and must be one the model offers, so that the PJL and the PostScript name the same one. False with a
// message for a setting the model cannot print.
bool NormalizeSettings(const tn47host::DriverTables& tables, const Options& o, OEMDEV* dev, std::string* error) {
  // The description is asked for (and built) only by a check that reads it: a job that changes no paper or
  // resolution and staples nothing checks nothing against the model.
  const bool paperChanged = (Changed(o, "nPaperSize") && !Changed(o, "sizPaper")) || Changed(o, "nOutPaperSize");
  const bool resolutionChanged = Changed(o, "nResoH") || Changed(o, "nResoV");
  const DeviceDescription* desc = nullptr;
  if (paperChanged || resolutionChanged) {
    desc = tables.description();
    if (!desc) return true;
  }
  if (paperChanged) {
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
  // A resolution is one of the model's: the PostScript divides by it, and the printer takes no other. A
  // horizontal one alone brings its row's vertical resolution.
  if (resolutionChanged && desc->ResolutionList) {
    const ResolutionItem* hit = nullptr;
    std::string values;
    for (const ResolutionItem* r = desc->ResolutionList; r->szKeyword[0]; ++r) {
      if (!hit && r->xDpi == dev->nResoH && (!Changed(o, "nResoV") || r->yDpi == dev->nResoV)) hit = r;
      values += (values.empty() ? "" : ", ") + std::to_string(r->xDpi) + "x" + std::to_string(r->yDpi);
    }
    if (!hit) {
      *error = "nResoH/nResoV: " + std::to_string(dev->nResoH) + "x" + std::to_string(dev->nResoV) +
               " is not a resolution of this model (" + values + ")";
      return false;
    }
    dev->nResoH = hit->xDpi;
    dev->nResoV = hit->yDpi;
    dev->nResoHV = hit->nResolutionCode;
    dev->byResolution = static_cast<uint8_t>(hit->nValue);
  }
  NormalizeStaplePosition(dev);
  if (dev->bStaple && !desc) desc = tables.description();
  if (dev->bStaple && desc && desc->StapleList) {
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

// What the job would need that this command line does not give; empty when it can be printed. Capturing a job
// as a new overlay form asks for the form file in the user-interface library's dialog: --form-file answers it.
std::string UnsupportedFeature(const OEMDEV& dev, const Options& o) {
  if (dev.bCreateForm && o.formFile.empty())
    return "capturing a form asks for the form file: give it with --form-file PATH [--form-name NAME]";
  return std::string();
}

// Plays the user of the capture job's form-file dialog: the file and the form name typed, OK, and Yes when
// the dialog asks before replacing an existing file.
void AnswerFormFileDialog(const Options& o) {
  namespace step = automation::step;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(o.formFile, ec);
  const std::u16string path = Wide(ec ? o.formFile : absolute.string());
  const std::u16string name = Wide(o.formName);
  automation::QueueFileDialogScript({
      step::Do([name](HWND dialog) { SetDlgItemTextW(step::FileDialogChild(dialog), 1281, name.c_str()); }),
      step::ChooseFile(path),
      step::Click(IDOK),
  });
  automation::AnswerMessageBoxesContaining(u"already exists", IDYES);
}

// Reads size bytes at offset; false when the file holds fewer or cannot be read.
bool ReadAt(int fd, char* p, size_t size, off_t offset) {
  while (size) {
    const ssize_t n = pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// True when the job (the open spool file of size bytes) opens with the universal exit and a PJL line and its
// last part, after the document, holds PJL again: the start and end commands of the command file both made it
// into the job. A small job is read in one piece.
bool HasPjlStartAndEnd(int fd, off_t size) {
  constexpr std::string_view head = "\x1b%-12345X@PJL";
  constexpr off_t kTail = 4096;
  constexpr off_t kWhole = 16 * 1024;
  if (size < static_cast<off_t>(head.size())) return false;
  const off_t from = std::max<off_t>(static_cast<off_t>(head.size()), size - kTail);
  // Not zeroed first: every byte of it is read from the file before it is looked at.
  const size_t length = size <= kWhole ? static_cast<size_t>(size) : head.size() + static_cast<size_t>(size - from);
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(length);
  const std::string_view bytes(buffer.get(), length);
  std::string_view start, tail;
  if (size <= kWhole) {
    if (!ReadAt(fd, buffer.get(), length, 0)) return false;
    start = bytes.substr(0, head.size());
    tail = bytes.substr(static_cast<size_t>(from));
  } else {
    if (!ReadAt(fd, buffer.get(), head.size(), 0) ||
        !ReadAt(fd, buffer.get() + head.size(), length - head.size(), from))
      return false;
    start = bytes.substr(0, head.size());
    tail = bytes.substr(head.size());
  }
  if (start != head) return false;
  const size_t eof = tail.rfind("%%EOF");
  return tail.find("\x1b%-12345X", eof == std::string_view::npos ? 0 : eof) != std::string_view::npos &&
         tail.find("@PJL", eof == std::string_view::npos ? 0 : eof) != std::string_view::npos;
}

// True when the job's PJL head (the open spool file of size bytes, before its PostScript) holds the job: a
// secure print that came out without it would be printed at once for anyone at the printer to take.
bool HasSecureHold(int fd, off_t size) {
  constexpr off_t kHead = 16 * 1024;
  const size_t length = static_cast<size_t>(std::min(size, kHead));
  std::string head(length, '\0');
  if (!ReadAt(fd, head.data(), length, 0)) return false;
  head.resize(std::min(head.size(), head.find("%!")));
  return head.find("@PJL SET HOLD=ON\r\n") != std::string::npos && head.find("@PJL SET HOLDTYPE=") != std::string::npos;
}

// Copies the bytes of in into out to the end of in; 0 or the first failure's errno.
int CopyAll(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
  }
}

// Copies the bytes of in into out, a temporary made by mkstemp, then renames it over target (the job file, or
// what its link names); closes both. Messages name output, the name the user gave.
bool CopyJobBytes(int in, int out, const std::string& temporary, const std::string& target, const std::string& output,
                  std::string* error) {
  int err = CopyAll(in, out);
  close(in);
  if (close(out) != 0 && !err) err = errno;
  if (!err && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    *error = "cannot write \"" + output + "\": " + std::strerror(err);
    unlink(temporary.c_str());
  }
  return err == 0;
}

// A name for the temporary beside the job file: pattern with its last six characters (XXXXXX) replaced by
// letters and digits that differ from call to call. Whoever takes the name first keeps it (link and mkstemp
// never replace a name), so the name needs to be unlikely, not secret.
std::string TemporaryName(const std::string& pattern) {
  static uint64_t calls = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The time, this call's count and where the stack lies in this process (placed at random for each).
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (reinterpret_cast<uintptr_t>(&now) << 20) ^ (++calls * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = pattern;
  for (size_t k = name.size() - 6; k < name.size(); ++k, x /= 62) name[k] = kLetters[x % 62];
  return name;
}

// Puts the spool file's bytes (in, open; its stat) into the job file through a temporary beside it, readable by
// its owner only, renamed over the job file once whole: an interrupted print leaves the previous file or the
// whole new one. The file is not synced to the disk first: that waited for the disk on every job (about 0.1 s
// here, ten times the rest of a one-page print), and a file renamed over another is flushed by the file system
// before the rename is (ext4's auto_da_alloc), as a spooler's output is. Where the spool file lies on the job
// file's file system, the temporary is a second name of the spool file (the owner's, 0600, complete since
// EndDocPrinter) instead of a copy of its bytes, so the job's bytes are written once; removing the spooler's job
// afterwards removes only the spool name. Elsewhere they are copied. A device or FIFO at the job file's name
// gets the bytes written into it instead (output_path.h). Closes in.
bool WriteJobFile(int in, const struct stat& spoolStat, const std::string& spool, const std::string& output,
                  std::string* error) {
  auto cannotWrite = [&](int err) {
    *error = "cannot write \"" + output + "\": " + std::strerror(err);
    return false;
  };
  // "-" is standard output, written into as it stands (a pipe, a terminal or a file the shell opened).
  if (output == "-") {
    std::fflush(stdout);
    const int err = CopyAll(in, STDOUT_FILENO);
    close(in);
    if (err) {
      *error = "cannot write the job to standard output: " + std::string(std::strerror(err));
      return false;
    }
    return true;
  }
  // A device or a FIFO at the name is written into, never replaced; a link is followed.
  tn47host::OutputPath target;
  if (!tn47host::ResolveOutputPath(output, &target, error)) {
    close(in);
    return false;
  }
  if (target.stream) {
    const int out = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
      const int err = errno;
      close(in);
      return cannotWrite(err);
    }
    int err = CopyAll(in, out);
    close(in);
    if (close(out) != 0 && !err) err = errno;
    return err ? cannotWrite(err) : true;
  }
  // ".NAME.XXXXXX" in the job file's folder ("." for a bare name).
  const std::string& finalPath = target.path;
  const size_t slash = finalPath.rfind('/');
  const std::string pattern = (slash == std::string::npos ? std::string("./") : finalPath.substr(0, slash + 1)) + "." +
                              FileNameOf(finalPath) + ".XXXXXX";
  if (S_ISREG(spoolStat.st_mode) && (spoolStat.st_mode & 077) == 0 && spoolStat.st_uid == geteuid()) {
    // The spool file's second name, under a name nobody holds (link never replaces one).
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temporary = TemporaryName(pattern);
      if (link(spool.c_str(), temporary.c_str()) != 0) {
        if (errno == EEXIST) continue;
        break;  // another file system, or no links there: the bytes are copied
      }
      close(in);
      if (rename(temporary.c_str(), finalPath.c_str()) != 0) {
        const int err = errno;
        unlink(temporary.c_str());
        return cannotWrite(err);
      }
      return true;
    }
  }
  std::string temporary = pattern;
  const int out = mkstemp(temporary.data());  // created 0600 whatever the umask
  if (out < 0) {
    const int err = errno;
    close(in);
    return cannotWrite(err);
  }
  return CopyJobBytes(in, out, temporary, finalPath, output, error);
}

// The spool file opened once for the job file: its check (unless only the bytes are wanted) and its second name.
// The job file's size in *size. False with a message.
bool PutJobFile(const std::string& spool, const std::string& output, bool checkPjl, bool secure,
                const std::string& commandFile, uint64_t* size, std::string* error) {
  const int in = open(spool.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return *error = "cannot read the spool file: " + std::string(std::strerror(errno)), false;
  struct stat spoolStat {};
  if (fstat(in, &spoolStat) != 0) {
    *error = "cannot read the spool file: " + std::string(std::strerror(errno));
    close(in);
    return false;
  }
  if (checkPjl && !HasPjlStartAndEnd(in, spoolStat.st_size)) {
    *error = "the job came out without its PJL start or end: the command file " + commandFile +
             " lacks its PJL_StartCommand or PJL_EndCommand commands (is it damaged?); no job written";
    close(in);
    return false;
  }
  if (secure && !HasSecureHold(in, spoolStat.st_size)) {
    *error = "the secure print came out without its hold (HOLD=ON, HOLDTYPE): the command file " + commandFile +
             " lacks its secure-print command (is it damaged?); no job written";
    close(in);
    return false;
  }
  *size = static_cast<uint64_t>(spoolStat.st_size);
  return WriteJobFile(in, spoolStat, spool, output, error);
}

// A private temporary copy of input that can be read only once. Its name is removed as soon as it is made, so
// that nothing is left behind however the print ends (killed included); the copy is read through its open
// descriptor (path names it) and goes with it.
struct TemporaryCopy {
  int fd = -1;
  std::string path;
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    if (fd >= 0) close(fd);
  }
};

// The most a document read from a pipe or a device may hold (it is copied whole before the job is written):
// 1 GiB, or TN47_PIPED_INPUT_MAX bytes.
uint64_t PipedInputMax() {
  uint64_t limit = uint64_t{1} << 30;
  if (const char* text = std::getenv("TN47_PIPED_INPUT_MAX"); text && *text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == 0 && end && *end == 0 && value > 0) limit = value;
  }
  return limit;
}

// Discards what the structure reader hands on: the copy only needs its verdict on the input's start.
class DiscardingSink : public tn47host::PsStructureSink {
 public:
  void Title(std::string_view) override {}
  void Section(tn47host::PsSection) override {}
  void Bytes(std::string_view) override {}
};

// Copies a pipe or device (in, open; input names it) into a temporary file, 0600, in blocks; input that does not
// start as PostScript is refused after its first bytes (exit 2). Returns 0, or the exit code with *error set.
int CopyStreamToTemporary(int in, const std::string& input, TemporaryCopy* copy, std::string* error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);  // TMPDIR, else /tmp
  std::string temporary = ((ec ? std::filesystem::path("/tmp") : folder) / "tn47host-input.XXXXXX").string();
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    *error = "cannot make a temporary copy of \"" + input + "\" in " + temporary.substr(0, temporary.rfind('/')) +
             ": " + std::strerror(errno);
    return 1;
  }
  unlink(temporary.c_str());
  copy->fd = out;
  copy->path = "/proc/self/fd/" + std::to_string(out);
  const uint64_t limit = PipedInputMax();
  uint64_t copied = 0;
  DiscardingSink sink;
  tn47host::PsStructureReader reader(sink);
  bool checked = false;  // the start was recognised as PostScript
  int code = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read \"" + input + "\": " + std::strerror(errno);
      code = 1;
      break;
    }
    if (n == 0) {
      if (!checked && !reader.Finish()) *error = input + ": " + reader.error(), code = 2;
      break;
    }
    if (!checked) {
      if (!reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
        *error = input + ": " + reader.error();
        code = 2;
        break;
      }
      checked = reader.started();
    }
    copied += static_cast<uint64_t>(n);
    if (copied > limit) {
      *error = input +
               ": a document read from a pipe or a device is copied before it is printed and may hold at "
               "most " +
               std::to_string(limit) + " bytes (TN47_PIPED_INPUT_MAX); save it to a file and print that";
      code = 2;
      break;
    }
    for (ssize_t done = 0; done < n && code == 0;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = "cannot make a temporary copy of \"" + input + "\" in " + temporary.substr(0, temporary.rfind('/')) +
                 ": " + std::strerror(w < 0 ? errno : EIO);
        code = 1;
      } else {
        done += w;
      }
    }
    if (code != 0) break;
  }
  return code;
}

// What the plug-ins said in their debug output while the job was made (a command or file they could not find
// and left out): each of their lines as a warning on standard error. The job itself is complete. A line is what
// one call gave: a name or text from outside within it (a font, a form, a value from a store) is shown with its
// control characters escaped, so that it can neither break the warning nor make one of its own.
void ShowPluginWarnings() {
  const std::vector<std::u16string> calls = platform::CapturedDebugCalls();
  platform::SetDebugCapture(false);
  std::set<std::string> shown;
  for (const std::u16string& call : calls) {
    std::string line = platform::WideToUtf8(call);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A note repeated on every page (a form left out of each) is shown once.
    if (line.rfind("TRAXQEL", 0) == 0 && shown.insert(line).second)
      tn47host::Err() << "warning: " << tn47host::Shown(line) << "\n";
  }
}

int RunPrint(const std::vector<std::string>& args) {
  platform::SetDebugCapture(true);
  Options o;
  std::string error;
  if (!ParseOptions(args, &o, &error)) return Fail(error + "\n" + kUsage, 2);
  if (o.secure && !ReadSecurePassword(&o, &error)) return Fail(error, 2);
  // The prompts the start of the document asks (user or middle-server login) play the script.
  if (!o.script.empty() && !tn47host::ScriptNextPrompt(o.script, &error)) return Fail(error, 2);
  // A file is read twice in blocks (its start, then the whole as the job is written) and never held whole; one
  // that ends within the first block is read once and kept. A pipe or device can be read only once: it is copied
  // in blocks into a private temporary file first, its start checked on the way, so that input that is no
  // PostScript (such as /dev/zero) is refused at once instead of being read until memory runs out. The document
  // is opened once for its checks and its start.
  TemporaryCopy copy;
  std::string source = o.input;
  tn47host::PsFileStart start;
  {
    // "-" is standard input, read once as a pipe is, and named so in messages and as the job's document.
    const bool fromStdin = o.input == "-";
    const int in = fromStdin ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(o.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fromStdin) o.input = "standard input";
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0) {
      if (in >= 0) close(in);
      if (stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail("cannot read \"" + o.input + "\": it is a folder, not a document", 2);
      return Fail("cannot read \"" + o.input + "\"");
    }
    struct Closer {
      int fd;
      ~Closer() { close(fd); }
    } closeIn{in};
    if (S_ISDIR(st.st_mode)) return Fail("cannot read \"" + o.input + "\": it is a folder, not a document", 2);
    if (fromStdin || !S_ISREG(st.st_mode)) {
      const int code = CopyStreamToTemporary(in, o.input, &copy, &error);
      if (code != 0) return Fail(error, code);
      source = copy.path;
      if (!tn47host::ProbePsFile(source, &start, &error)) return Fail(o.input + ": " + error, 2);
    } else if (!tn47host::ProbePsFile(in, source, &start, &error)) {
      return Fail(o.input + ": " + error, 2);
    }
  }

  const std::u16string driverDir = Wide(o.driverDir);
  const std::u16string printerName = Wide(o.printer);
  PlatformStoreSetDriverDirectory(reinterpret_cast<LPCWSTR>(driverDir.c_str()));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(reinterpret_cast<LPCWSTR>(printerName.c_str()), &printer, &access))
    return Fail(tn47host::CannotOpenPrinter(o.printer, GetLastError()));
  PrinterCloser closer{printer};
  tn47host::DriverTables tables;
  if (!tables.Load(driverDir, &error)) return Fail(error);
  // A description `describe` calls malformed would print as a model of built-in values without a word.
  if (const char* section = tables.MissingSection())
    return Fail("the device description " + InFolder(o.driverDir, "TRAXQELD.VDF") +
                " is malformed: no readable section " + section + " (is it damaged?); no job written");

  // The settings, as the UI plug-in gives them to the host.
  tn47host::UiHost ui;
  if (!ui.Load(driverDir)) return Fail(ui.error());
  UiDevmode settings;
  {
    if (FAILED(ui.Default(printer, printerName, &settings))) return Fail("the UI plug-in gave no settings");
    UiDevmode stored = StoredDevmode(printer, 9, settings.OemSize());
    if (stored.bytes.empty()) stored = StoredDevmode(printer, 8, settings.OemSize());
    if (!stored.bytes.empty() && FAILED(ui.Convert(OEMDM_MERGE, printer, stored, &settings)))
      return Fail("the UI plug-in refused the stored settings");
    // --option: each choice made on its page of the document sheet as a user makes it, the page and its rules
    // doing with it what they do with a click; the fields it changed go on as --set values before those given with
    // --set, so that a --set of the same field wins and every check of --set runs over them as well.
    if (!o.choices.empty()) {
      std::vector<std::string> fields, report;
      OEMDEV chosen = *settings.Oemdev();
      {
        if (!tn47host::StartUiFrameworkInProcess(driverDir, &error)) return Fail(error);
        struct Stopper {
          ~Stopper() { tn47host::StopUiFrameworkInProcess(); }
        } stopper;
        if (!tn47host::ChooseSheetFeatures(ui, printer, printerName, driverDir, o.choices, settings, &chosen, &fields,
                                           &report, &error))
          return Fail(error, 2);
      }
      for (const std::string& line : report) tn47host::Err() << line << "\n";
      const std::vector<std::string>& keys = fields;
      std::vector<std::pair<std::string, std::string>> fromChoices;
      for (const std::string& key : keys) {
        int row = 0;
        const OemdevField* field = tn47host::FindSettingField(key, &row);
        if (field && !Changed(o, key.c_str()))
          fromChoices.emplace_back(key, tn47host::SettingText(chosen, *field, row));
      }
      o.changes.insert(o.changes.begin(), fromChoices.begin(), fromChoices.end());
    }
    ChooseDocumentPaper(tables.description(), start, &o);
    // --set, merged over the plug-in's default as `settings set` merges it: the plug-in's checks refuse or
    // repair a value the printer cannot take, as they do for stored settings.
    if (!o.changes.empty()) {
      UiDevmode changed = settings;
      for (const auto& [key, value] : o.changes) {
        // The job's watermark record is taken from the watermark lists when the job's device context is made:
        // a record set here would be replaced there without a word.
        if (key.rfind("WmkInfo.", 0) == 0)
          return Fail(key +
                          ": the watermark comes from the watermark lists; add one with `tn47host watermark add` "
                          "and print it with --set bWmk=1 wWmkListPos=N",
                      2);
        tn47host::SettingRefusal refusal;
        if (!tn47host::AssignSetting(changed.Oemdev(), key, value, &refusal)) return Fail(refusal.Text(), 2);
      }
      // The model's rules, as for every other path into the settings.
      {
        const tn47host::SettingGiven given = [&o](const std::string& key) { return Changed(o, key.c_str()); };
        tn47host::CompleteSettings(tables.description(), changed.Oemdev(), given);
        tn47host::SettingRefusal refusal;
        if (!tn47host::CheckSettingRules(tables.description(), *changed.Oemdev(), given, &refusal))
          return Fail(refusal.Text(), 2);
      }
      // What the model cannot print is refused as asked, before the merge puts a default in its place.
      if (!NormalizeSettings(tables, o, changed.Oemdev(), &error)) return Fail(error, 2);
      changed.Oemdev()->dwChecksum = CalcOEMDEVChecksum(changed.Oemdev());
      if (!ui.UpdatePublicFields(changed.Public(), changed.Oemdev(), printerName)) return Fail(ui.error(), 2);
      UiDevmode merged;
      if (FAILED(ui.Default(printer, printerName, &merged)) ||
          FAILED(ui.Convert(OEMDM_MERGE, printer, changed, &merged)))
        return Fail("the UI plug-in refused the settings of --set", 2);
      // A paper id the driver's merge does not keep (the custom-paper slots 512-522 among them: a custom
      // paper is chosen by its form) would print on the default paper without a word.
      if (Changed(o, "nPaperSize") && merged.Oemdev()->nPaperSize != changed.Oemdev()->nPaperSize)
        return Fail("nPaperSize: " + std::to_string(changed.Oemdev()->nPaperSize) +
                        " is not kept by the driver (it would print on paper " +
                        std::to_string(merged.Oemdev()->nPaperSize) + "); choose a custom paper by its form id",
                    2);
      // A value the merge changed is said, never printed as if it were the one asked for.
      for (const tn47host::SettingChange& c :
           tn47host::MergeChanges(settings.Oemdev()[0], changed.Oemdev()[0], merged.Oemdev()[0]))
        if (Changed(o, c.key.c_str())) tn47host::Err() << "warning: " << c.Text() << "\n";
      settings = merged;
    }
  }
  // The job's record lives on the heap, not in this frame: every library loads and the job is written in calls
  // made from here, and a frame larger by the record (7.5 KB) would put all of them pages deeper into the stack,
  // each page a fault of its own.
  const std::unique_ptr<OEMDEV> record = std::make_unique_for_overwrite<OEMDEV>();
  OEMDEV& dev = *record;
  std::memcpy(&dev, settings.Oemdev(), sizeof(dev));
  const std::string unsupported = UnsupportedFeature(dev, o);
  if (!unsupported.empty()) return Fail("bCreateForm: " + unsupported + " (or turn it off with --set)", 3);
  if (dev.bCreateForm) AnswerFormFileDialog(o);
  // The cells of an N-up sheet are the document's marked pages; a page stream ends its own pages.
  if (start.pageStream && tn47host::HostPagesPerSheet(&dev) > 1)
    return Fail(o.input + " marks no pages (no %%Page comments): N-up needs them; turn it off with --set", 3);

  // The command file gives the job its PJL (hold, copies, sides, stapling): without it the rendering plug-in
  // would write a job the printer prints with none of them.
  const std::string commandFile = InFolder(o.driverDir, "TRAXQELM.VDF");
  {
    struct stat st {};
    if (stat(commandFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
      return Fail("the command file " + commandFile +
                  " is missing or empty: the job would carry no PJL (copies, sides, stapling, secure print)");
  }
  // A job password goes into the job encrypted as the description says; a description that names no
  // encryption would send it in clear.
  if (o.secure && (!tables.description() || tables.description()->MachineEncryption == 0))
    return Fail("the device description " + (std::filesystem::path(o.driverDir) / "TRAXQELD.VDF").string() +
                " names no encryption for job passwords (is it damaged?): the secure password would go into "
                "the job in clear");
  if (!NormalizeSettings(tables, o, &dev, &error)) return Fail(error, 2);
  // The printer's installed options constrain the job as its pages are constrained: no stapling or punching
  // without the finisher. What they take away is said.
  if (dev.bStaple || dev.bPunch) {
    DevOption installed{};
    std::string why;
    if (ReadDevOptionData(printer, WSTR("DevOption"), &installed))
      for (const tn47host::SettingChange& c :
           tn47host::ConstrainToInstalledOptions(tables.options(), installed, &dev, &why))
        tn47host::Err() << "warning: " << c.Text() << ": " << why << "\n";
  }
  if (o.secure) {
    const int code = PrepareSecurePrint(tables, printer, o, &dev, &error);
    if (code != 0) return Fail(error, code);
  }
  // The job start takes the authentication and output-method fields from the user's stored answers; a --set of
  // one of them would be lost without a word, so it is refused instead. Without a --set there is nothing to
  // compare, and the stored answers are not read here.
  if (!o.changes.empty() && !SetOnlyWhatTheJobKeeps(printer, o, dev, &error)) return Fail(error, 2);
  dev.dwChecksum = CalcOEMDEVChecksum(&dev);

  // The document events, as the spooler client sends them: the filter, then the device context's creation
  // with the job's whole DEVMODE.
  tn47host::JobEvents events(ui, printer, printerName);
  if (!events.ok()) return Fail("the UI plug-in gave no object for the job's document events: " + ui.error());
  events.QueryFilter();
  {
    UiDevmode jobDm = settings;
    std::memcpy(jobDm.Oemdev(), &dev, sizeof(dev));
    events.CreateDcPre(jobDm.Public());
    SecureZeroMemory(jobDm.Oemdev(), sizeof(dev));
  }

  tn47host::RenderHost host;
  if (!host.LoadFromFolder(driverDir)) return Fail(host.error());
  auto device = host.EnablePDEV(printerName, &dev, JobDevmode(dev));
  if (!device) return Fail("the rendering plug-in refused the device context");
  if (!events.MakeJobDc(host, *device)) {
    host.DisablePDEV(*device);
    host.Unload();
    return Fail("no device context for the job");
  }
  // The device context took the watermark from the lists: a position past them is taken as 0, and a list
  // without any watermark leaves none to print.
  if (dev.bWmk) {
    const OEMDEV* used = device->Oemdev();
    if (!used->WmkInfo.szWmkStr[0]) {
      host.DisablePDEV(*device);
      host.Unload();
      return Fail("bWmk: no watermark at list position " + std::to_string(static_cast<int16_t>(dev.wWmkListPos)) +
                      " (add one with `tn47host watermark add`; `tn47host watermark list` shows them)",
                  2);
    }
    if (used->wWmkListPos != dev.wWmkListPos)
      tn47host::Err() << "warning: wWmkListPos " << static_cast<int16_t>(dev.wWmkListPos)
                      << " is past the watermark list: the first watermark is printed\n";
  }
  SpoolJob job(printer);
  const std::u16string docName = DocumentName(start.title.empty() ? FileNameOf(o.input) : start.title);
  int pageCount = 0;
  // The start of the document (the job exists, its stream not yet begun) and each page's start go to the UI
  // plug-in; a job it cancelled is gone from the spooler and ends here.
  tn47host::PsJobHooks hooks;
  hooks.atStartDoc = [&](tn47host::HostDevice& d) {
    events.StartDocPost(d.jobId);
    if (d.jobId && !tn47host::SpoolerHasJob(printer, d.jobId)) d.cancelled = true;
  };
  hooks.atStartPage = [&](tn47host::HostDevice&) { events.StartPage(); };
  hooks.formCapture = dev.bCreateForm != 0;
  const tn47host::PsStreamResult result =
      tn47host::StreamPsJob(host, *device, source, start, docName, &error, &pageCount, hooks);
  if (!o.script.empty()) {
    const std::string stepError = tn47host::FinishPromptScript();
    if (!stepError.empty()) tn47host::Err() << "tn47host print: " << o.script << ": " << stepError << "\n";
  }
  job.Keep(device->jobId);
  const std::string spool = host.SpoolFile(*device);
  const DWORD spoolError = device->spoolError;
  host.DisablePDEV(*device);
  host.Unload();
  ShowPluginWarnings();
  if (result == tn47host::PsStreamResult::Cancelled) return Fail(tn47host::kJobCancelledAtStart, 4);
  // The spooler could not start the job in the store, or not keep all of its bytes: what reached the spool
  // file is no job, and it is removed with the job.
  if (spoolError && spool.empty())
    return Fail("the spooler cannot start the job in the store " + PlatformStorePath() + ": " +
                tn47host::ErrorWords(spoolError) + "; no job written");
  if (spoolError)
    return Fail("cannot write the job's spool file " + spool + ": " + tn47host::ErrorWords(spoolError) +
                "; no job written");
  if (result == tn47host::PsStreamResult::Refused) return Fail(o.input + ": " + error, 2);
  if (result != tn47host::PsStreamResult::Written) return Fail(error);
  // A capture job's PostScript went into the new form file; the spooler's job holds what was left.
  uint64_t size = 0;
  if (dev.bCreateForm) {
    if (!PutJobFile(spool, o.output, false, false, commandFile, &size, &error)) return Fail(error);
    std::ostream& say = o.output == "-" ? tn47host::Err() : tn47host::Out();
    say << "captured the job as the overlay form " << o.formFile;
    if (size > 0) {
      say << " (what reached the spooler is in " << o.output << ")\n";
    } else {
      // No file that holds nothing: the whole job went into the form.
      std::error_code ec;
      if (std::filesystem::is_regular_file(o.output, ec) && std::filesystem::file_size(o.output, ec) == 0)
        std::filesystem::remove(o.output, ec);
      say << " (nothing else reached the spooler: no " << o.output << " was written)\n";
    }
    return 0;
  }
  if (!PutJobFile(spool, o.output, true, o.secure, commandFile, &size, &error)) return Fail(error);
  const std::string pages = start.pageStream ? std::string("one page stream") : std::to_string(pageCount) + " pages";
  // Through the C library's stdout: a print that went well sets up no C++ stream (console.h).
  // With the job on standard output, what was written is said on standard error.
  std::fprintf(o.output == "-" ? stderr : stdout, "wrote %s (%s, %llu bytes)\n",
               o.output == "-" ? "the job to standard output" : o.output.c_str(), pages.c_str(),
               static_cast<unsigned long long>(size));
  return 0;
}

}  // namespace

TN47HOST_COMMAND(print, "print", TN47_PRINT_ARGS,
                 "prints a structured PostScript document through the plug-ins into a job file", RunPrint);
