// tn47host options [--printer NAME] [--json]: every feature the document pages offer on this printer, one line
// each, with its choices and the current one marked, over the user's settings (the stored ones merged over the
// plug-in's default, as print starts from them).
#include <platform/win32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "feature_options.h"
#include "feature_page.h"
#include "settings_devmode.h"
#include "ui_host.h"

namespace {

// Options parses the arguments, opens the user's settings session, starts the UI framework in this
// process and has the sheet's features read into one vector. PrintText or PrintJson then only
// formats that vector, so nothing reaches Out() here until every step before it has succeeded.
// Messages written here about failures go to Err(), with exit code 2 for a bad argument and 1 for
// a session, framework or read that fails.
constexpr const char* kArgs = "[--printer NAME] [--json]";

// Returns s as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so the result is
// valid JSON only when s is UTF-8.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test below 0x20
    // and be escaped as a control character.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* KindWord(tn47host::FeatureKind k) {
  switch (k) {
    case tn47host::FeatureKind::kSwitch:
      return "switch";
    case tn47host::FeatureKind::kNumber:
      return "number";
    default:
      return "choice";
  }
}

// With On current and Off forbidden, a feature's choices read " (Off) *On"; a current value that
// matches no choice leaves the line without a mark.
void PrintText(const std::vector<tn47host::SheetFeature>& features) {
  for (const tn47host::SheetFeature& f : features) {
    std::string line = f.keyword + "/" + f.name + ":";
    if (f.kind == tn47host::FeatureKind::kNumber) {
      line += " *" + f.current + " (a whole number)";
    } else {
      for (const tn47host::FeatureChoice& c : f.choices) {
        const std::string mark = c.keyword == f.current ? "*" : "";
        // The mark goes inside the parentheses, so a choice both current and forbidden shows as
        // (*On).
        line += " " + (c.forbidden ? "(" + mark + c.keyword + ")" : mark + c.keyword);
      }
    }
    if (f.locked) line += "  [locked]";
    if (f.greyed) line += "  [greyed]";
    if (f.hidden) line += "  [hidden]";
    tn47host::Out() << line << "\n";
  }
}

void PrintJson(const std::string& printer, const std::vector<tn47host::SheetFeature>& features) {
  std::string s = "{\"printer\": " + Json(printer) + ", \"features\": [";
  for (size_t i = 0; i < features.size(); ++i) {
    const tn47host::SheetFeature& f = features[i];
    // The separator comes before each element but the first, which leaves no trailing comma. The
    // std::string wrapper is needed because two plain literals cannot be joined with +.
    s += std::string(i ? "," : "") + "\n  {\"keyword\": " + Json(f.keyword) + ", \"name\": " + Json(f.name) +
         ", \"page\": " + Json(f.pageName) + ", \"kind\": \"" + KindWord(f.kind) +
         "\", \"current\": " + Json(f.current) + ", \"locked\": " + (f.locked ? "true" : "false") +
         ", \"greyed\": " + (f.greyed ? "true" : "false") + ", \"hidden\": " + (f.hidden ? "true" : "false") +
         ", \"field\": " + Json(f.field) + ", \"choices\": [";
    for (size_t k = 0; k < f.choices.size(); ++k) {
      const tn47host::FeatureChoice& c = f.choices[k];
      s += std::string(k ? ", " : "") + "{\"keyword\": " + Json(c.keyword) + ", \"name\": " + Json(c.name) +
           ", \"forbidden\": " + (c.forbidden ? "true" : "false") + "}";
    }
    s += "]}";
  }
  s += "\n]}\n";
  tn47host::Out() << s;
}

int Options(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const std::string dir = tn47host::TakeDriverDir(args);
  std::string printerName = "TN47-2";
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A --printer with no name after it fails this test and ends as an unexpected argument; when
    // repeated, the last name wins.
    if (args[i] == "--printer" && i + 1 < args.size()) {
      printerName = args[++i];
    } else if (args[i] == "--json") {
      json = true;
    } else {
      tn47host::Err() << "tn47host options: unexpected argument \"" << args[i] << "\"\nusage: tn47host options "
                      << kArgs << "\n";
      return 2;
    }
  }
  const std::u16string wideDir = platform::Utf8ToWide(dir), wideName = platform::Utf8ToWide(printerName);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  tn47host::UserSettingsSession session;
  if (!session.Open("options", wideDir, wideName, &defaults)) return 1;
  HANDLE printer = session.printer();
  const tn47host::UiDevmode& dm = session.settings();
  std::string error;
  if (!tn47host::StartUiFrameworkInProcess(wideDir, &error)) {
    tn47host::Err() << "tn47host options: " << error << "\n";
    return 1;
  }
  // Declared after the session, so on both returns below the framework stops before the session is
  // destroyed. A failed start returns earlier and never reaches this stop.
  struct Stopper {
    ~Stopper() { tn47host::StopUiFrameworkInProcess(); }
  } stopper;
  std::vector<tn47host::SheetFeature> features;
  if (!tn47host::ReadShownSheetFeatures(session.host(), printer, wideName, wideDir, dm, &features, &error)) {
    tn47host::Err() << "tn47host options: " << error << "\n";
    return 1;
  }
  if (json)
    PrintJson(printerName, features);
  else
    PrintText(features);
  return 0;
}

}  // namespace

TN47HOST_COMMAND(options, "options", kArgs,
                 "lists the features of the document pages with their choices, the current one marked with *", Options);
