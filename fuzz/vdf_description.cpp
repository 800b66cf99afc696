// Description files (TRAXQELD.VDF, TRAXQEL_.VDF): the container opened both ways (held in memory and read in
// place), the device description with its option lists, and what the rendering plug-in and the
// device-dependent library read from the file when they load.
#include <cstring>

#include "desc_lists.h"
#include "device_description.h"
#include "fuzz_support.h"
#include "oemdev_builder.h"
#include "paper_lookups.h"
#include "printer_helpers.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "vdf_file.h"
// Rendering plug-in.
#include "command_tables.h"
#include "render_state.h"
// Device-dependent library.
#include "colour_tables.h"
#include "ddproc_startup.h"

namespace {

void ReadDescription(VdfFile* file) {
  if (!file) return;
  DeviceDescription* desc = BuildDeviceDescription(file);
  tn47fuzz::Check(desc != nullptr, "a description is built from any open file");
  char keyword[32];
  std::memset(keyword, 'x', sizeof keyword);
  ReadVdfDefaultKeyword(file, "PaperSize", keyword, sizeof keyword);
  tn47fuzz::Check(std::memchr(keyword, 0, sizeof keyword) != nullptr, "the default keyword is terminated");
  FreeDeviceDescription(desc);
}

// The device-dependent library's load, in its order (the library takes the file beside itself).
void LoadAsDeviceLibrary(VdfFile* file) {
  DeviceDescription* desc = BuildDeviceDescription(file);
  SetLibraryDeviceDescription(desc);
  if (desc) {
    char paper[32] = {};
    GetDefaultPaperKeyword(desc, file, paper, sizeof(paper));
    BuildDefaultOEMDEV(file, desc, paper[0] ? paper : nullptr);
    DevOption media = GetDevOptionTemplate();
    LoadMediaDefaults(file, paper[0] ? paper : nullptr, &media);
    char community[32];
    ReadSnmpCommunity(file, community);
    tn47fuzz::Check(std::memchr(community, 0, sizeof community) != nullptr, "the community is terminated");
    ReadSnmpQueryTimeLimitMs(file);
    LoadDialogStringTables(file);
    LoadColourTables(file);
    LoadMediaListStrings(file);
    MediaTypeLists* lists = BuildMediaTypeLists(file);
    for (int object : {1, 2, 4}) LoadDestinationProfileNames(file, object);
    FreeMediaTypeLists(lists);
  }
  SetLibraryDeviceDescription(nullptr);
  FreeDeviceDescription(desc);
  ResetColourTables();
  ResetDialogStringTables();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = tn47fuzz::WriteScratchFile("TRAXQELD.VDF", data, size);

  VdfFile* held = OpenVdfFile(tn47fuzz::W(path));
  ReadDescription(held);
  if (held) LoadAsDeviceLibrary(held);
  CloseVdfFile(held);

  VdfFile* inPlace = OpenVdfFileInPlace(tn47fuzz::W(path));
  ReadDescription(inPlace);
  CloseVdfFile(inPlace);

  // The rendering plug-in reads TRAXQELD.VDF from its folder.
  const std::string folder = tn47fuzz::ScratchDir() + "/";
  const std::u16string folderW(folder.begin(), folder.end());
  LoadRenderPluginVdfFrom(tn47fuzz::W(folderW));
  UnloadRenderPlugin();
  return 0;
}
