// tn47host watermark add --text TEXT [...]: adds a private watermark of the user to the printer's watermark
// list and its order, and prints its list position (print it with --set bWmk=1 wWmkListPos=N).
// tn47host watermark list: the watermarks in the order the user sees them, the user's and the printer's.
//
// The lists are those the rendering plug-in reads when a job's device context is made: the printer's shared
// watermarks in its printer data, the user's own under the user's printer key with their order beside them.
#include <platform/store_control.h>
#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "company_name.h"
#include "console.h"
#include "error_words.h"
#include "font_lookup.h"
#include "printer_helpers.h"
#include "settings_devmode.h"
#include "user_auth_store.h"
#include "vdf_file.h"
#include "watermark_lists.h"
#include "watermark_names.h"

namespace {

// This has to be a macro because kUsage joins it to its prefix as adjacent string literals. The
// same text is registered as the command's usage line, and PrintCommandHelp reads the options out
// of that line, so an option added here must keep the bracket layout to be listed.
#define TN47_WATERMARK_ARGS                                                                                \
  "add --text TEXT [--title T] [--font NAME] [--size PT] [--angle DEG] [--color RRGGBB] [--position X,Y] " \
  "[--frame none|ellipse|box] [--repeat] [--first-page] [--printer NAME] | list [--printer NAME]"
constexpr const char* kUsage = "usage: tn47host watermark " TN47_WATERMARK_ARGS;

// Hands the exit code back so that a caller can stop with "return Fail(...)". The code is 1 when
// the work fails and 2 when the arguments are wrong.
int Fail(const std::string& message, int code = 1) {
  tn47host::Err() << "tn47host watermark: " << message << "\n";
  return code;
}

// Stops at the first null or after max units, so a field filled to its last unit is not read past
// its end.
std::string Narrow(const WCHAR* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return platform::WideToUtf8(std::u16string(text, n));
}

// Accepts a number only when it takes up the whole text and lies within lo and hi, both included.
// "12x" fails because stol uses two of the three characters; empty text and a number too large for
// long make stol throw. On failure *out keeps its old value.
bool ParseInt(const std::string& text, long lo, long hi, long* out) {
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used, 10);
  } catch (...) {
    return false;
  }
  if (used != text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Copies text into a fixed field; false when it does not fit with its terminator.
template <size_t N>
bool CopyField(WCHAR (&field)[N], const std::u16string& text) {
  // The test is >= because one unit is kept for the terminator: a field of 32 takes at most 31.
  if (text.size() >= N) return false;
  // Clearing the whole field first supplies the terminator and leaves nothing of an earlier value
  // behind the text.
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
  return true;
}

// Owns the printer handle, so the many early returns of Add and List need no cleanup of their own.
// Pass it by pointer, as here: a copy would close the same handle a second time.
struct Printer {
  HANDLE handle = nullptr;
  WCHAR name[MAX_PATH] = {};
  WCHAR driver[MAX_PATH] = {};
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
};

// Opens the printer and the driver folder's company name (the first word of the user's printer key).
bool OpenNamedPrinter(const std::string& driverDir, const std::string& name, Printer* p, std::string* error) {
  const std::u16string dir = platform::Utf8ToWide(driverDir);
  PlatformStoreSetDriverDirectory(dir.c_str());
  const std::u16string wide = platform::Utf8ToWide(name);
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(wide.c_str(), &p->handle, &access)) {
    *error = tn47host::CannotOpenPrinter(name, GetLastError());
    return false;
  }
  if (!CopyField(p->name, wide) || !GetPrinterDriverName(p->handle, p->driver) || !p->driver[0]) {
    *error = "the printer \"" + name + "\" has no driver name";
    // The handle is already open at this point; the caller's Printer closes it when it goes out of
    // scope.
    return false;
  }
  const std::u16string description = dir + u"/TRAXQELD.VDF";
  // A description file that cannot be opened is not an error, and the function still succeeds.
  // When it is there, its company name must be loaded before the caller reads or writes the user's
  // list, since the user's key path begins with it.
  if (VdfFile* file = OpenVdfFile(description.c_str())) {
    LoadCompanyName(file);
    CloseVdfFile(file);
  }
  return true;
}

// Works in two stages: the arguments are parsed and checked into one WmkInfo, then that record is
// stored. Everything that can be refused without the printer, the font included, is refused before
// the store batch opens.
int Add(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::string printerName = "TN47-2", text, title, font = "Arial", error;
  // Zeroed, so options that are not given mean angle 0, position 0,0 (the centre of the page), no
  // frame, and neither repeat nor first page only.
  WmkInfo w{};
  w.wSize = 72;
  w.crColor = 0x808080;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // Takes the next argument whatever it looks like, so "--angle -30" works. It moves i forward,
    // but a stays bound to the option's own element, which the comparisons below rely on.
    auto value = [&]() {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    long n = 0;
    // The two switches without a value are tested before value() is called; placed after it, they
    // would swallow the argument that follows them.
    if (a == "--repeat") {
      w.bMultiStamp = 1;
    } else if (a == "--first-page") {
      w.bFstPg = 1;
    } else if (!value()) {
      // Reached only when nothing follows the argument: a final "--size" needs a value, while a
      // final bare word is unexpected. From here on, v holds the value.
      return Fail(a.rfind("--", 0) == 0 ? a + " needs a value" : "unexpected argument \"" + a + "\"", 2);
    } else if (a == "--text") {
      text = v;
    } else if (a == "--title") {
      title = v;
    } else if (a == "--font") {
      font = v;
    } else if (a == "--printer") {
      printerName = v;
    } else if (a == "--size") {
      if (!ParseInt(v, kWmkMinPointSize, kWmkMaxPointSize, &n))
        return Fail("--size: \"" + v + "\" is not a size of " + std::to_string(kWmkMinPointSize) + " to " +
                        std::to_string(kWmkMaxPointSize) + " points",
                    2);
      w.wSize = static_cast<uint16_t>(n);
    } else if (a == "--angle") {
      if (!ParseInt(v, -180, 180, &n)) return Fail("--angle: \"" + v + "\" is not an angle of -180 to 180", 2);
      w.nAngle = static_cast<int16_t>(n);
    } else if (a == "--color") {
      unsigned long rgb = 0;
      size_t used = 0;
      try {
        rgb = std::stoul(v, &used, 16);
      } catch (...) {
        used = 0;
      }
      // The digit test is needed besides the length: stoul in base 16 also takes a prefix or a
      // sign, so "0xFFFF" would pass as six characters, all used.
      if (v.size() != 6 || used != 6 ||
          !std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return Fail("--color: \"" + v + "\" is not RRGGBB (six hex digits)", 2);
      // Swaps red and blue, because a Windows colour keeps red in its lowest byte: FF8000 is
      // stored as 0x0080FF.
      w.crColor = static_cast<uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    } else if (a == "--position") {
      // Splits at the first comma, so "10,-20" gives x 10 and y -20, while "1,2,3" fails because
      // "2,3" is not a whole number.
      const size_t comma = v.find(',');
      long x = 0, y = 0;
      if (comma == std::string::npos || !ParseInt(v.substr(0, comma), -100, 100, &x) ||
          !ParseInt(v.substr(comma + 1), -100, 100, &y))
        return Fail("--position: \"" + v + "\" is not X,Y (percent of half the page from its centre, -100 to 100)", 2);
      w.ptWmkPos = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    } else if (a == "--frame") {
      if (v == "none")
        w.wFrame = 0;
      else if (v == "ellipse")
        w.wFrame = 2;
      else if (v == "box")
        w.wFrame = 3;
      else
        return Fail("--frame: \"" + v + "\" is not none, ellipse or box", 2);
    } else {
      // An unknown argument with another one after it ends up here, once no option name has
      // matched.
      return Fail("unexpected argument \"" + a + "\"\n" + kUsage, 2);
    }
  }
  const std::u16string wideText = platform::Utf8ToWide(text);
  if (wideText.empty()) return Fail("--text: a watermark needs a text\n" + std::string(kUsage), 2);
  if (!CopyField(w.szWmkStr, wideText)) return Fail("--text: at most 128 characters", 2);
  std::u16string wideTitle = platform::Utf8ToWide(title);
  // The default title is cut to the 31 units the field holds, so a long text alone never fails
  // here. A title given with --title is refused when too long, not cut.
  if (wideTitle.empty()) wideTitle = wideText.substr(0, 31);
  if (!CopyField(w.szWmkTitle, wideTitle)) return Fail("--title: at most 31 characters", 2);
  if (!CopyField(w.szFontName, platform::Utf8ToWide(font))) return Fail("--font: at most 31 characters", 2);
  // A face that is not installed would print the pattern and no text.
  {
    HDC screen = GetDC(nullptr);
    LOGFONTW lf{};
    const int found = screen ? FindFontByFaceName(screen, 0, w.szFontName, 0, &lf) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    if (!found) return Fail("--font: no TrueType font \"" + font + "\" is installed", 2);
  }
  // The list is read and written in one store batch: a watermark added at the same time by another process is
  // neither written over nor given the same position.
  tn47host::StoreBatch batch;
  if (!batch.open()) return Fail("the store cannot be opened: " + tn47host::ErrorWords(GetLastError()));
  // Declared after the batch, so it is destroyed first and the printer handle is closed before the
  // batch ends.
  Printer p;
  if (!OpenNamedPrinter(driverDir, printerName, &p, &error)) return Fail(error);
  const int position = AddUserWatermark(p.handle, p.name, p.driver, &w);
  if (position < 0) {
    // Saved at once, since building the messages below could change the thread's last error.
    const DWORD why = GetLastError();
    if (why == ERROR_ALREADY_EXISTS)
      return Fail("you have a watermark named \"" + tn47host::Shown(Narrow(w.szWmkTitle, 32)) +
                  "\" already (--title names another)");
    if (why == ERROR_TOO_MANY_NAMES)
      return Fail("your watermark list is full (" + std::to_string(kMaxUserWatermarks) + " watermarks)");
    return Fail("cannot store the watermark: " + tn47host::ErrorWords(why));
  }
  if (!batch.Commit())
    return Fail("cannot store the watermark in " + PlatformStorePath() + ": " + tn47host::ErrorWords(GetLastError()));
  // Printed only after the commit has succeeded, so a position is never announced for a watermark
  // that was not stored.
  tn47host::Out() << "added watermark \"" << tn47host::Shown(Narrow(w.szWmkTitle, 32)) << "\" at list position "
                  << position << " (print it with --set bWmk=1 wWmkListPos=" << position << ")\n";
  return 0;
}

int List(std::vector<std::string> args) {
  const std::string driverDir = tn47host::TakeDriverDir(args);
  std::string printerName = "TN47-2", error;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--printer" && i + 1 < args.size())
      printerName = args[++i];
    else
      return Fail("unexpected argument \"" + args[i] + "\"\n" + kUsage, 2);
  }
  Printer p;
  if (!OpenNamedPrinter(driverDir, printerName, &p, &error)) return Fail(error);
  // The three arrays are released with LocalFree further down; a return added in between would
  // have to free them too.
  WmkInfo* printerList = nullptr;
  WmkInfo* userList = nullptr;
  WatermarkOrderRow* order = nullptr;
  // Both lists are read before the order is built, because BuildWatermarkOrder takes them and
  // their counts.
  const uint32_t printerCount = ReadPrinterWatermarkList(p.handle, &printerList);
  const uint32_t userCount = ReadUserWatermarkList(p.name, p.driver, &userList);
  const uint32_t orderCount =
      BuildWatermarkOrder(p.name, p.driver, printerCount, printerList, userCount, userList, &order);
  tn47host::Out() << "watermarks of \"" << tn47host::Shown(printerName) << "\" (" << userCount << " yours, "
                  << printerCount << " the printer's), in your order:\n";
  for (uint32_t i = 0; i < orderCount; ++i) {
    const WmkInfo* list = order[i].bPublic == 1 ? printerList : userList;
    const uint32_t count = order[i].bPublic == 1 ? printerCount : userCount;
    // An order row is tied to its watermark by name, not by index, so the list it points to is
    // searched and the first match is printed. A row without a match prints nothing, but i still
    // counts it, so the numbers shown remain positions in the order.
    for (uint32_t k = 0; k < count; ++k) {
      alignas(8) WmkInfo w;
      CopyWatermarkAt(list, k, &w);
      if (!IsSameWatermarkName(&order[i], &w)) continue;
      char colour[8];
      // Lowest byte first, the reverse of what --color does: 0x0080FF prints as FF8000.
      std::snprintf(colour, sizeof(colour), "%02X%02X%02X", w.crColor & 0xFF, (w.crColor >> 8) & 0xFF,
                    (w.crColor >> 16) & 0xFF);
      tn47host::Out() << "  " << i << "  " << (order[i].bPublic == 1 ? "printer" : "yours  ") << "  \""
                      << tn47host::Shown(Narrow(w.szWmkTitle, 32)) << "\": \""
                      << tn47host::Shown(Narrow(w.szWmkStr, 129)) << "\", " << tn47host::Shown(Narrow(w.szFontName, 32))
                      << " " << w.wSize << " pt, " << w.nAngle << " degrees, #" << colour << "\n";
      break;
    }
  }
  if (printerList) LocalFree(printerList);
  if (userList) LocalFree(userList);
  if (order) LocalFree(order);
  // The stored values the lists above left out, named; their damage makes the exit status 1.
  StoreDamage damage{};
  WmkInfo* again = nullptr;
  // This second reading is made for the damage record alone; the watermarks it returns are freed
  // unused.
  ReadPrinterWatermarks(p.handle, &again, &damage);
  if (again) LocalFree(again);
  WCHAR path[520];
  HKEY key = nullptr;
  // The key is opened only when its path could be built. If either step fails, the user's part is
  // skipped and the command goes on.
  if (BuildUserKeyPathForNames(p.driver, p.name, nullptr, path, 520) &&
      OpenUserRegistryKey(path, FALSE, &key) == ERROR_SUCCESS) {
    // Cleared because it may still hold the pointer freed above.
    again = nullptr;
    ReadWatermarkRecordsFromKey(key, &again, &damage);
    if (again) LocalFree(again);
    RegCloseKey(key);
  }
  // The printer's and the user's damage are gathered in the same record, so one message covers
  // both. The good watermarks have already been listed by then.
  if (damage.count) {
    WCHAR names[700];
    FormatStoreDamage(damage, names, 700);
    tn47host::Err() << "damaged stored watermarks left out: " << Narrow(names, 700)
                    << (damage.count > kStoreDamageNames ? ", ..." : "") << "\n";
    return 1;
  }
  return 0;
}

// A missing or unknown action prints the usage and returns 2, like any other argument error.
int RunWatermark(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "add") return Add(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "list") return List(std::vector<std::string>(args.begin() + 1, args.end()));
  tn47host::Err() << kUsage << "\n";
  return 2;
}

}  // namespace

TN47HOST_COMMAND(watermark, "watermark", TN47_WATERMARK_ARGS,
                 "adds a private watermark of yours to a printer's list, or lists the watermarks you see",
                 RunWatermark);
