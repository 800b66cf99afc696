// Writes the seeds the fuzzing build makes from the sample model's sources: each section of the description
// file alone (small files reach every section reader quickly), and each section of the command file with its
// first entries; and DEVMODEs as the host lays them out around the sample model's default private part.
//   fuzz_seedgen MODEL_SOURCE_DIR DRIVER_DIR SEED_ROOT
#include <platform/win32.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "cmdfile.h"
#include "devmode_conversion.h"
#include "oemdev.h"
#include "uiplugin_module.h"
#include "vdf_text.h"
#include "vdf_writer.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Numbered(size_t i) {
  char n[16];
  std::snprintf(n, sizeof n, "%03zu", i);
  return n;
}

// The default DEVMODE (public part, a 128-byte host part, the plug-in's part) and the shapes a foreign or
// older DEVMODE takes.
void WriteDevmodeSeeds(const std::string& driverDir, const std::string& root) {
  const std::string vdf = driverDir + "/TRAXQELD.VDF";
  const std::u16string vdfW(vdf.begin(), vdf.end());
  if (LoadUiPluginVdf(reinterpret_cast<LPCWSTR>(vdfW.c_str())) != 1) throw std::runtime_error("no sample model");
  const size_t head = sizeof(DEVMODEW) + 128;
  std::vector<uint8_t> bytes(head + kOemdevSize, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmSpecVersion = 0x401;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = static_cast<WORD>(128 + kOemdevSize);
  const WORD hostSize = 128;
  std::memcpy(bytes.data() + sizeof(DEVMODEW) + 114, &hostSize, sizeof hostSize);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.pPublicDMIn = dm;
  p.pPublicDMOut = dm;
  p.pOEMDMOut = bytes.data() + head;
  p.cbBufSize = kOemdevSize;
  if (HandleUiDevMode(OEMDM_DEFAULT, &p) != S_OK) throw std::runtime_error("no default DEVMODE");
  FreeUiPluginVdf();
  const std::string dir = root + "/devmode/";
  Write(dir + "default", bytes);
  std::vector<uint8_t> v = bytes;  // no host part
  reinterpret_cast<DEVMODEW*>(v.data())->dmDriverExtra = static_cast<WORD>(kOemdevSize);
  v.erase(v.begin() + sizeof(DEVMODEW), v.begin() + head);
  Write(dir + "no-host-part", v);
  v = bytes;  // the host part only
  v.resize(head);
  reinterpret_cast<DEVMODEW*>(v.data())->dmDriverExtra = 128;
  Write(dir + "host-part-only", v);
  v = bytes;  // a shorter private part of an older version
  v.resize(head + 4096);
  reinterpret_cast<DEVMODEW*>(v.data())->dmDriverExtra = static_cast<WORD>(128 + 4096);
  Write(dir + "short-part", v);
  v = bytes;  // a broken checksum
  v[head + 100] ^= 0x5A;
  Write(dir + "bad-checksum", v);
  v = bytes;  // the public part alone
  v.resize(sizeof(DEVMODEW));
  reinterpret_cast<DEVMODEW*>(v.data())->dmDriverExtra = 0;
  Write(dir + "public-only", v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seedgen MODEL_SOURCE_DIR DRIVER_DIR SEED_ROOT\n");
    return 2;
  }
  const std::string model = argv[1], driverDir = argv[2], root = argv[3];
  try {
    for (const char* name : {"TRAXQELD", "TRAXQEL_"}) {
      const vdf::Document whole = vdf::ParseSource(ReadText(model + "/" + name + ".vdfsrc"), name);
      for (size_t i = 0; i < whole.sections().size(); ++i) {
        vdf::Document one;
        one.sections().push_back(whole.sections()[i]);
        Write(root + "/vdf_description/" + name + "-" + Numbered(i) + "-" + whole.sections()[i].name, one.Build());
      }
    }
    const vdf::CommandFile commands = vdf::ParseCommandSource(ReadText(model + "/TRAXQELM.vdfsrc"), "TRAXQELM");
    for (size_t i = 0; i < commands.sections().size(); ++i) {
      vdf::CommandFile one;
      vdf::CommandSection section = commands.sections()[i];
      if (section.entries.size() > 3) section.entries.resize(3);
      one.sections().push_back(section);
      Write(root + "/command_file/TRAXQELM-" + Numbered(i) + "-" + section.name, one.Build());
    }
    // The command texts that hold placeholders, each with a set of job values (see placeholders.cpp).
    static const char kValues[] =
        "Quarterly \"report\"\0Ann Smith\0Sales\0ann@example.com\0CORP\0E42\0"
        "Confidential\0ch1,ch2\0ann\0S1\0secret\0report.ps";
    size_t n = 0;
    for (const vdf::CommandSection& section : commands.sections())
      for (const vdf::CommandEntry& entry : section.entries)
        for (const vdf::CommandItem& item : entry.items) {
          if (item.text.find("%s{") == std::string::npos) continue;
          std::vector<uint8_t> seed(item.text.begin(), item.text.end());
          seed.push_back(0);
          seed.insert(seed.end(), kValues, kValues + sizeof kValues - 1);
          Write(root + "/placeholders/" + Numbered(n++) + "-" + entry.name + "-" + item.name, seed);
        }
    WriteDevmodeSeeds(driverDir, root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seedgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
