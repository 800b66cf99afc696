// tn47host describe: loads TRAXQELD.VDF through the common library and prints the device
// description in readable form, then loads TRAXQELU.DLL from the same folder and prints what its attach
// found.
#include <platform/win32.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "company_name.h"
#include "console.h"
#include "constraint_file.h"
#include "description_loading.h"
#include "device_description.h"
#include "device_library_binding.h"
#include "driver_tables.h"
#include "error_words.h"
#include "feature_table.h"
#include "library_kind.h"
#include "library_startup.h"
#include "nvx_library.h"
#include "oemdev_dump.h"
#include "option_lists.h"
#include "vdf_file.h"

namespace {

// N is deduced from the array, so the scan stops at its end even when the text fills it without a
// terminating zero.
template <size_t N>
std::string Name(const WCHAR (&s)[N]) {
  size_t n = 0;
  while (n < N && s[n]) ++n;
  return platform::WideToUtf8(std::u16string_view(s, n));
}

// 0.1 mm as millimetres.
std::string Mm(int32_t tenths) {
  // Works on integers, so no rounding creeps in: 2159 becomes "215.9" and 2970 becomes "297.0".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, std::abs(tenths % 10));
  return buf;
}

// Words on lines of at most 110 columns: the first line starts with head, the others with indent.
void Wrap(std::ostream& out, const std::string& head, const std::string& indent,
          const std::vector<std::string>& words) {
  out << head;
  size_t column = head.size();
  for (const std::string& w : words) {
    // The added 1 is the space before the word. At column 100 a word of 10 would end at 111 and
    // moves to the next line. The second condition keeps a word too long for any line from
    // producing empty lines: it is printed on a line of its own.
    if (column + 1 + w.size() > 110 && column > indent.size()) {
      out << "\n" << indent;
      column = indent.size();
    }
    out << " " << w;
    column += 1 + w.size();
  }
  out << "\n";
}

// "keyword (Display name)" for each row of a list.
template <typename Row>
void PrintList(std::ostream& out, const char* title, const Row* list) {
  // An empty list prints nothing, not even its title, so a missing line in the output means that
  // the description has no such options.
  int n = OptionListCount(list);
  if (n == 0) return;
  std::vector<std::string> words;
  for (int i = 0; i < n; ++i) {
    std::ostringstream w;
    // Keyword, display name and comma form one word for Wrap, so a line never breaks inside an
    // entry or before its comma.
    w << list[i].szKeyword << " (" << Name(list[i].szDisplayName) << ")" << (i + 1 < n ? "," : "");
    words.push_back(w.str());
  }
  std::ostringstream head;
  head << "  " << title << ":";
  Wrap(out, head.str(), "   ", words);
}

// The user-interface library of the folder: loaded as a host loads it, and its attach run once more in
// this process under the library's name there, so its process-wide results can be read.
void PrintUiLibrary(std::ostream& out, const std::string& dir) {
  const std::string path = dir + "/TRAXQELU.DLL";
  out << "\nUser-interface library " << path << "\n";
  HMODULE lib = LoadLibraryW(platform::Utf8ToWide(path).c_str());
  if (!lib) {
    out << "  cannot be loaded: " << tn47host::ErrorWords(GetLastError()) << "\n";
    return;
  }
  // The loaded module keeps its own process-wide data, which this program's functions do not see.
  // This call runs the attach linked into this program, and everything printed below is read from
  // that copy, not through lib.
  AttachUiLibrary(nullptr, platform::Utf8ToWide(path).c_str());
  out << "  company " << platform::WideToUtf8(std::u16string_view(CompanyName())) << "\n";
  const UiVersionTexts& v = GetUiVersionTexts();
  out << "  versions: basic \"" << Name(v.basic) << "\", UI set-up \"" << Name(v.uiSetup) << "\", localisation \""
      << Name(v.localize) << "\", command file \"" << Name(v.command) << "\", driver \"" << Name(v.driver)
      << "\", constraint file \"" << Name(v.constraint) << "\"\n";
  int rows = 0;
  // The table ends at the first row with an empty feature name; a null table counts as no rows.
  for (const FeatureRow* r = FeatureTable; r && r->szFeature[0]; ++r) ++rows;
  int bound = 0;
  // Each comparison adds 0 or 1, so the sum is the number of exports that were found. It can fall
  // short of the total even when the module itself is loaded.
  for (int i = 0; i < kDeviceLibraryExports; ++i) bound += GetDeviceLibraryExport(i) != nullptr;
  out << "  rules " << GetConstraintRuleCount() << ", feature rows " << rows << ", TRAXQELD "
      << (DeviceLibrary().hModule
              ? "bound with " + std::to_string(bound) + " of " + std::to_string(kDeviceLibraryExports) + " exports"
              : std::string("not found"))
      << ", TRAXQELO " << (NvxLibrary() ? "loaded" : "not loaded") << "\n";
  size_t count = 0;
  // Outcomes are asked for by the same index as the steps, so the two must keep the same order.
  const LoadStep* steps = DescriptionLoadSteps(&count);
  std::vector<std::string> none;
  for (size_t i = 0; i < count; ++i) {
    if (GetLoadStepOutcome(i) != LoadStepOutcome::kNoTable) continue;
    // A step is named by its kind letter and its table, or by its section when the table name is
    // empty.
    none.push_back(std::string(1, static_cast<char>(steps[i].kind)) + ":" +
                   (steps[i].table[0] ? steps[i].table : steps[i].section) + (i + 1 < count ? "," : ""));
  }
  // The comma depends on the step's index, not on its place in this list. If steps 1 and 3 of 5
  // found no table, both got one, and the last is removed here.
  if (!none.empty() && none.back().back() == ',') none.back().pop_back();
  std::ostringstream head;
  head << "  " << none.size() << " of " << count << " loader steps filled nothing (no table yet):";
  Wrap(out, head.str(), "   ", none);
  // Detaching waits until the last line is written, because the names and tables printed above
  // belong to the attached state.
  DetachUiLibrary();
  FreeLibrary(lib);
}

int Describe(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string dir = tn47host::TakeDriverDir(args);
  // TakeDriverDir has already removed its own option, so anything left over is an unknown
  // argument.
  if (!args.empty()) {
    tn47host::Err() << "usage: tn47host describe [--driver-dir DIR]\n";
    return 2;
  }
  SetCommonLibraryKind(LibraryKind::Ui);
  std::string path = dir + "/TRAXQELD.VDF";
  VdfFile* file = OpenVdfFile(platform::Utf8ToWide(path).c_str());
  if (!file) {
    // The error code is fetched before any output, since the stream calls could replace it. It
    // separates a file that is too large or damaged from one that cannot be opened.
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_TOO_LARGE)
      tn47host::Err() << "tn47host describe: " << path << " is malformed: larger than any description file\n";
    else if (why == ERROR_INVALID_DATA)
      tn47host::Err() << "tn47host describe: " << path
                      << " is malformed: its checksum does not match its bytes (damaged)\n";
    else
      tn47host::Err() << "tn47host describe: cannot open " << path << "\n";
    return 1;
  }
  // The reader takes what it cannot find as absent and falls back to built-in values; a file without the
  // sections every description has would print as a model of zeros.
  if (const char* section = tn47host::MissingDescriptionSection(file)) {
    tn47host::Err() << "tn47host describe: " << path << " is malformed: no readable section " << section << "\n";
    CloseVdfFile(file);
    return 1;
  }
  DeviceDescription* d = BuildDeviceDescription(file);
  // The file is closed here while the description is used to the end of the listing, so the
  // description must not keep pointers into the file.
  CloseVdfFile(file);
  if (!d) {
    tn47host::Err() << "tn47host describe: no memory for the device description\n";
    return 1;
  }
  std::ostream& out = tn47host::Out();
  out << "Device description of " << path << "\n\n";

  out << "Device\n";
  // The encryption field has three outcomes: 1 is AES, any other nonzero value is DES, and 0 is
  // not set.
  out << "  " << (d->ColorDevice ? "colour" : "monochrome") << " device, " << d->PrintRatePPM << " pages per minute"
      << ", PDL version " << d->PdlVersionMajor << "." << d->PdlVersionMinor << ", job passwords "
      << (d->MachineEncryption == 1 ? "AES"
          : d->MachineEncryption    ? "DES"
                                    : "not set")
      << ", stapler " << (d->DevStaple ? "yes" : "no") << ", country " << d->Country
      << (d->FigureType ? ", MFP paper figures" : "") << "\n";
  // The last counted row is left out, so a count of 3 prints rows 0 and 1, and the values of a
  // machine follow the same rule. A null list ends the loop before any row is read.
  for (int i = 0; d->MachineInfoList && i + 1 < d->MachineInfoCount; ++i) {
    const MachineInfoRow& m = d->MachineInfoList[i];
    out << "  machine " << m.szName << ":";
    for (int j = 0; m.pValues && j + 1 < m.nValueCount; ++j)
      out << " " << m.pValues[j].szName << "=" << m.pValues[j].szValue;
    out << "\n";
  }

  out << "\nFeatures that are on\n";
  FeatureSwitchValue switches[256];
  int n = ListFeatureSwitches(d, switches, 256);
  std::vector<std::string> on;
  for (int i = 0; i < n; ++i) {
    // A switch at 0 is off and skipped. One at 1 prints its key alone, and any other value is
    // shown with it, so a 3 appears as key=3.
    if (!switches[i].value) continue;
    std::ostringstream w;
    w << switches[i].key;
    if (switches[i].value != 1) w << "=" << switches[i].value;
    on.push_back(w.str());
  }
  Wrap(out, " ", " ", on);

  out << "\nRanges\n";
  out << "  copies " << d->CopiesMin << "-" << d->CopiesMax << ", zoom " << d->ZoomMin << "-" << d->ZoomMax << " %"
      << ", numbering start " << d->NmeStartNumberMin << "-" << d->NmeStartNumberMax << "\n";
  out << "  user paper " << Mm(d->UserPaperWidthMin) << "-" << Mm(d->UserPaperWidthMax) << " x "
      << Mm(d->UserPaperLengthMin) << "-" << Mm(d->UserPaperLengthMax) << " mm, long paper " << Mm(d->LongPaperWidthMin)
      << "-" << Mm(d->LongPaperWidthMax) << " x " << Mm(d->LongPaperLengthMin) << "-" << Mm(d->LongPaperLengthMax)
      << " mm, large paper " << Mm(d->LargePaperWidthMin) << "-" << Mm(d->LargePaperWidthMax) << " x "
      << Mm(d->LargePaperLengthMin) << "-" << Mm(d->LargePaperLengthMax) << " mm\n";
  out << "  density " << d->DensityMin << ".." << d->DensityMax << ", brightness " << d->BrightnessMin << ".."
      << d->BrightnessMax << ", contrast " << d->ContrastMin << ".." << d->ContrastMax << "\n";

  out << "\nPapers\n";
  // The count is taken once in the loop's first clause, not again for every row.
  for (int i = 0, np = OptionListCount(d->PaperSizeList); i < np; ++i) {
    const PaperSizeItem& p = d->PaperSizeList[i];
    char buf[160];
    // The widths keep the columns aligned, and snprintf cuts a row that would not fit in buf. The
    // strings from Mm are temporaries that live until this call ends.
    std::snprintf(buf, sizeof buf, "  %-10s id %-4d %7s x %-7s mm", p.szKeyword, p.nValue, Mm(p.nWidth).c_str(),
                  Mm(p.nLength).c_str());
    out << buf;
    // Margins are printed only when the row marks them as valid, in the order left, top, right,
    // bottom.
    if (p.bMarginValid)
      out << "  margins " << Mm(p.nMarginLeft) << "/" << Mm(p.nMarginTop) << "/" << Mm(p.nMarginRight) << "/"
          << Mm(p.nMarginBottom);
    if (p.bHalfSizeComplete) out << "  double of " << p.szDoubleOf;
    if (p.nCountry[0]) {
      out << "  default in";
      // The country list ends at the first 0 or after 47 entries, so a full list needs no
      // terminator.
      for (int c = 0; c < 47 && p.nCountry[c]; ++c) out << " " << p.nCountry[c];
    }
    out << "\n";
  }
  // A maximum width of 0 means that there is no custom size row, and the line is left out.
  if (d->UserPaperRowMaxWidth)
    out << "  custom size " << Mm(d->UserPaperRowMinWidth) << "-" << Mm(d->UserPaperRowMaxWidth) << " x "
        << Mm(d->UserPaperRowMinLength) << "-" << Mm(d->UserPaperRowMaxLength) << " mm\n";

  out << "\nTrays\n";
  for (int i = 0, nt = OptionListCount(d->InTrayList); i < nt; ++i)
    out << "  " << d->InTrayList[i].szKeyword << " (" << Name(d->InTrayList[i].szDisplayName) << ") id "
        << d->InTrayList[i].nValue << "\n";
  PrintList(out, "output trays", d->OutputTrayList);

  out << "\nMedia\n";
  PrintList(out, "types", d->MediaTypeList);
  PrintList(out, "weights", d->MediaWeightList);
  PrintList(out, "colours", d->MediaColorList);

  out << "\nResolutions\n";
  // Resolutions have a loop of their own because PrintList shows only keyword and display name,
  // while here the dpi, the depth and the code matter.
  for (int i = 0, nr = OptionListCount(d->ResolutionList); i < nr; ++i) {
    const ResolutionItem& r = d->ResolutionList[i];
    out << "  " << r.szKeyword << " " << r.xDpi << " x " << r.yDpi << " dpi, " << r.nBitsPerPixel
        << " bits per pixel, code " << r.nResolutionCode << "\n";
  }

  out << "\nFinishing and output\n";
  PrintList(out, "duplex", d->DoubleSidesList);
  PrintList(out, "staple", d->StapleList);
  PrintList(out, "punch", d->HolePunchList);
  PrintList(out, "folding", d->FoldingList);
  PrintList(out, "booklet", d->CombinationList);
  PrintList(out, "binding", d->BindingEdgeList);
  PrintList(out, "output method", d->OutputMethodList);
  PrintList(out, "colour", d->SelectColorList);
  PrintDefaultOEMDEV(out, path);

  // Nothing below uses the description, so it is freed before the user-interface library's attach
  // builds its own state.
  FreeDeviceDescription(d);
  // A library that cannot be loaded is reported within the listing only; the command still returns
  // 0, since the device description was printed.
  PrintUiLibrary(out, dir);
  return 0;
}

}  // namespace

TN47HOST_COMMAND(
    describe, "describe", "[--driver-dir DIR]",
    "print the device description of DIR/TRAXQELD.VDF (the switches that are on, ranges, papers, trays, media) "
    "and what the attach of DIR/TRAXQELU.DLL found",
    Describe);
