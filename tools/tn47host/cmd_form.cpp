// tn47host form add FILE: registers an existing overlay form file in your form list of a printer and prints
// its list position (print it with --set bOverlay=1 nFormListPos=N).
// tn47host form list: your form list of the printer, with what each file holds.
//
// The list is the one the rendering plug-in reads when it puts a form on a page: FormCount and Form1..FormN
// under your printer key, below the per-user root of the user the tool runs for. A file is added as a capture
// adds it: the entry of the same path (compared without regard to case) is kept, else it is appended.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "company_name.h"
#include "console.h"
#include "error_words.h"
#include "form_file.h"
#include "form_lists.h"
#include "printer_helpers.h"
#include "settings_devmode.h"
#include "user_auth_store.h"
#include "vdf_file.h"

namespace {

#define TN47_FORM_ARGS "add FILE [--printer NAME] | list [--printer NAME]"
constexpr const char* kUsage = "usage: tn47host form " TN47_FORM_ARGS;
// A registered path holds at most this many characters with its terminator: the printer reads no longer one.
constexpr size_t kFormPathChars = MAX_PATH;

int Fail(const std::string& message, int code = 1) {
  tn47host::Err() << "tn47host form: " << message << "\n";
  return code;
}

std::string Utf8(const std::u16string& text) { return platform::WideToUtf8(text); }

struct KeyCloser {
  HKEY key = nullptr;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};

struct Printer {
  HANDLE handle = nullptr;
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
};

// Opens the printer with the company name of the driver folder, and your printer key (created when asked).
bool OpenFormKey(const std::string& driverDir, const std::string& name, bool create, Printer* p, HKEY* key,
                 std::string* error) {
  const std::u16string dir = platform::Utf8ToWide(driverDir);
  PlatformStoreSetDriverDirectory(dir.c_str());
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(platform::Utf8ToWide(name).c_str(), &p->handle, &access)) {
    *error = tn47host::CannotOpenPrinter(name, GetLastError());
    return false;
  }
  const std::u16string description = dir + u"/TRAXQELD.VDF";
  if (VdfFile* file = OpenVdfFile(description.c_str())) {
    LoadCompanyName(file);
    CloseVdfFile(file);
  }
  WCHAR path[kPrinterUserKeyChars] = {};
  if (!BuildPrinterUserKeyPath(p->handle, path)) {
    *error = "the printer \"" + name + "\" has no driver name";
    return false;
  }
  const LONG status = OpenUserRegistryKey(path, create ? TRUE : FALSE, key);
  if (status == ERROR_SUCCESS) return true;
  *key = nullptr;
  if (!create && status == ERROR_FILE_NOT_FOUND) return true;  // no list yet
  *error = "cannot open your printer key: " + tn47host::ErrorWords(status);
  return false;
}

std::u16string ValueName(DWORD number) { return platform::Utf8ToWide("Form" + std::to_string(number)); }

DWORD ReadFormCount(HKEY key) {
  DWORD count = 0, type = 0, size = sizeof(count);
  if (!key ||
      RegQueryValueExW(key, WSTR("FormCount"), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(count))
    return 0;
  // As the user-interface library's form list: no more entries than it reads, whatever the count says.
  return count > kMaxStoredForms ? kMaxStoredForms : count;
}

// The path of entry number, as the printer reads it (a string value of at most 259 characters); empty when
// there is none it could read.
std::u16string ReadFormPath(HKEY key, DWORD number) {
  WCHAR path[kFormPathChars] = {};
  DWORD type = 0, size = sizeof(path);
  if (RegQueryValueExW(key, ValueName(number).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  size_t length = 0;
  while (length < size / sizeof(WCHAR) && path[length]) ++length;
  if (length >= kFormPathChars) return {};
  return std::u16string(path, length);
}

// What the file holds as the printer would read it: its header (with *headerOk) or why it would be left out.
std::string DescribeFormFile(const std::u16string& path, FormFileHeader* header, bool* headerOk) {
  *headerOk = false;
  std::memset(header, 0, sizeof(*header));
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "the file cannot be opened: " + tn47host::ErrorWords(GetLastError());
  LARGE_INTEGER size{};
  DWORD got = 0;
  std::string why;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    why = "the file's size cannot be read";
  } else {
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    if (fileSize >= kFormFileHeaderSizeV1 &&
        (!ReadFile(file, header, kFormFileHeaderSizeV1, &got, nullptr) || got != kFormFileHeaderSizeV1)) {
      why = "the file's header cannot be read";
    } else {
      uint16_t headerSize = 0;
      if (const char* fault = FormFileHeaderFault(*header, fileSize, &headerSize)) {
        why = fault;
      } else if (headerSize > kFormFileHeaderSizeV1 &&
                 (!ReadFile(file, reinterpret_cast<BYTE*>(header) + kFormFileHeaderSizeV1,
                            headerSize - kFormFileHeaderSizeV1, &got, nullptr) ||
                  got != static_cast<DWORD>(headerSize - kFormFileHeaderSizeV1))) {
        why = "the file's header cannot be read";
      } else {
        uint64_t kept = 0;
        if (const char* bodyFault = FormFileBodyFault(file, fileSize - headerSize, &kept))
          why = bodyFault;
        else
          *headerOk = true;
      }
    }
  }
  CloseHandle(file);
  return why;
}

// The form's name as the form lists show it: the ANSI name when there is one, else the UTF-16 name.
std::string FormName(const FormFileHeader& h) {
  char ansi[sizeof(h.szFormName) + 1] = {};
  std::memcpy(ansi, h.szFormName, sizeof(h.szFormName));
  if (ansi[0]) {
    WCHAR wide[sizeof(ansi)] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, static_cast<int>(sizeof(ansi)));
    return n > 0 ? Utf8(std::u16string(wide)) : std::string();
  }
  size_t length = 0;
  while (length < sizeof(h.szFormNameW) / sizeof(WCHAR) && h.szFormNameW[length]) ++length;
  return Utf8(std::u16string(h.szFormNameW, length));
}

std::string Summary(const FormFileHeader& h) {
  std::string s = "\"" + FormName(h) + "\", version " + std::to_string(h.wVersion);
  if (h.lPaperWidth > 0 && h.lPaperLength > 0)
    s += ", paper " + std::to_string(h.lPaperWidth) + " x " + std::to_string(h.lPaperLength) + " (0.1 mm)";
  if (h.wVersion >= kFormFileVersion2) {
    s += h.nColor == kFormColorGrey ? ", grey" : ", colour";
    s += h.nOrientation == kFormOrientationLandscape ? ", landscape" : ", portrait";
    s += ", " + std::to_string(h.wResolution) + " dpi";
  }
  return s;
}

std::string TakePrinter(std::vector<std::string>& args, std::string* error) {
  std::string printer = "TN47-2";
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--printer") {
      if (i + 1 >= args.size()) {
        *error = "--printer needs a value";
        return {};
      }
      printer = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else {
      ++i;
    }
  }
  return printer;
}

int Add(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::string error;
  const std::string printerName = TakePrinter(args, &error);
  if (!error.empty()) return Fail(error, 2);
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) return Fail(kUsage, 2);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(args[0], ec).lexically_normal();
  if (ec) return Fail("cannot make \"" + args[0] + "\" a full path: " + ec.message());
  const std::u16string path = platform::Utf8ToWide(absolute.string());
  if (path.size() >= kFormPathChars)
    return Fail("the path " + absolute.string() + " is longer than " + std::to_string(kFormPathChars - 1) +
                " characters: the printer could not read it");
  FormFileHeader header{};
  bool headerOk = false;
  const std::string why = DescribeFormFile(path, &header, &headerOk);
  if (!headerOk) return Fail(absolute.string() + " cannot be used as an overlay form: " + why);

  // The list is read and written in one store batch: a form added at the same time by another process is
  // neither written over nor given the same position.
  tn47host::StoreBatch batch;
  if (!batch.open()) return Fail("the store cannot be opened: " + tn47host::ErrorWords(GetLastError()));
  Printer p;
  KeyCloser k;
  if (!OpenFormKey(driverDir, printerName, true, &p, &k.key, &error)) return Fail(error);
  const DWORD count = ReadFormCount(k.key);
  DWORD number = 0;
  for (DWORD n = 1; n <= count && !number; ++n) {
    const std::u16string stored = ReadFormPath(k.key, n);
    if (!stored.empty() && _wcsicmp(stored.c_str(), path.c_str()) == 0) number = n;
  }
  const bool added = number == 0;
  if (added) number = count + 1;
  const DWORD bytes = static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR));
  LONG status =
      RegSetValueExW(k.key, ValueName(number).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), bytes);
  if (status == ERROR_SUCCESS && added)
    status =
        RegSetValueExW(k.key, WSTR("FormCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
  if (status != ERROR_SUCCESS) return Fail("cannot store the form list: " + tn47host::ErrorWords(status));
  if (!batch.Commit())
    return Fail("cannot store the form list in " + PlatformStorePath() + ": " + tn47host::ErrorWords(GetLastError()));
  const DWORD position = number - 1;
  tn47host::Out() << (added ? "added" : "kept") << " form file " << absolute.string() << " (" << Summary(header)
                  << ") at list position " << position << " (print it with --set bOverlay=1 nFormListPos=" << position
                  << ")\n";
  return 0;
}

int List(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::string error;
  const std::string printerName = TakePrinter(args, &error);
  if (!error.empty()) return Fail(error, 2);
  if (!args.empty()) return Fail("unexpected argument \"" + args[0] + "\"\n" + kUsage, 2);
  Printer p;
  KeyCloser k;
  if (!OpenFormKey(driverDir, printerName, false, &p, &k.key, &error)) return Fail(error);
  const DWORD count = ReadFormCount(k.key);
  tn47host::Out() << "your overlay forms of \"" << tn47host::Shown(printerName) << "\" (" << count << "):\n";
  for (DWORD n = 1; n <= count; ++n) {
    const std::u16string path = ReadFormPath(k.key, n);
    tn47host::Out() << "  " << (n - 1) << "  ";
    if (path.empty()) {
      tn47host::Out() << "(no readable path under Form" << n << ")\n";
      continue;
    }
    FormFileHeader header{};
    bool headerOk = false;
    const std::string why = DescribeFormFile(path, &header, &headerOk);
    tn47host::Out() << tn47host::Shown(Utf8(path)) << ": "
                    << tn47host::Shown(headerOk ? Summary(header) : "left out of pages: " + why) << "\n";
  }
  return 0;
}

int RunForm(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "add") return Add(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "list") return List(std::vector<std::string>(args.begin() + 1, args.end()));
  tn47host::Err() << kUsage << "\n";
  return 2;
}

}  // namespace

TN47HOST_COMMAND(form, "form", TN47_FORM_ARGS,
                 "registers an overlay form file in your form list of a printer, or lists that list", RunForm);
