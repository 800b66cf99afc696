// vdfc: compiles a description-file source into a VDF, and dumps a VDF back into source. Every compiled file
// ends with the checksum trailer of vdf_checksum.h.
//
//   vdfc SOURCE -o OUT.VDF        compile
//   vdfc dump FILE.VDF [-o OUT]   write the source of a compiled file (stdout by default)
//   vdfc cmd SOURCE -o OUT.VDF    compile a command description file (TRAXQELM.VDF)
//   vdfc cmd dump FILE.VDF [-o OUT]  write the source of a command description file
//   vdfc rules SOURCE -o OUT.VDF  compile a constraint rule file (TRAXQELC.VDF)
//   vdfc rules dump FILE.VDF [-o OUT]  write the source of a constraint rule file
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "../../driver/common/vdf_checksum.h"
#include "cmdfile.h"
#include "rulefile.h"
#include "vdf_text.h"
#include "vdf_writer.h"

namespace {

int Usage() {
  std::cerr << "usage: vdfc SOURCE -o OUT.VDF\n       vdfc dump FILE.VDF [-o OUT]\n"
               "       vdfc cmd SOURCE -o OUT.VDF\n       vdfc cmd dump FILE.VDF [-o OUT]\n"
               "       vdfc rules SOURCE -o OUT.VDF\n       vdfc rules dump FILE.VDF [-o OUT]\n";
  return 2;
}

std::string ReadAll(const std::string& path, bool* ok) {
  std::ifstream f(path, std::ios::binary);
  *ok = static_cast<bool>(f);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool commands = !args.empty() && args[0] == "cmd";
  bool rules = !args.empty() && args[0] == "rules";
  if (commands || rules) args.erase(args.begin());
  bool dump = !args.empty() && args[0] == "dump";
  if (dump) args.erase(args.begin());
  std::string in, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size())
      out = args[++i];
    else if (in.empty())
      in = args[i];
    else
      return Usage();
  }
  if (in.empty() || (!dump && out.empty())) return Usage();
  bool ok = false;
  std::string data = ReadAll(in, &ok);
  if (!ok) {
    std::cerr << "vdfc: cannot read " << in << "\n";
    return 1;
  }
  try {
    if (dump) {
      std::vector<uint8_t> bytes(data.begin(), data.end());
      std::string text = commands ? vdf::FormatCommandSource(vdf::ReadCommandFile(bytes))
                         : rules  ? vdf::FormatRuleSource(vdf::ReadRuleFile(bytes))
                                  : vdf::FormatSource(vdf::ReadDocument(bytes));
      if (out.empty()) {
        std::cout << text;
      } else {
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) throw vdf::Error("cannot write " + out);
      }
    } else {
      if (commands)
        vdf::ParseCommandSource(data, in).WriteFile(out);
      else if (rules)
        vdf::ParseRuleSource(data, in).WriteFile(out);
      else
        vdf::ParseSource(data, in).WriteFile(out);
      // The checksum trailer the loaders check (vdf_checksum.h), over the file as written.
      bool read = false;
      const std::string written = ReadAll(out, &read);
      std::vector<uint8_t> bytes(written.begin(), written.end());
      AppendVdfChecksum(bytes);
      std::ofstream f(out, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!read || !f) throw vdf::Error("cannot write " + out);
    }
  } catch (const vdf::Error& e) {
    std::cerr << "vdfc: " << e.what() << "\n";
    if (!dump && !out.empty()) std::remove(out.c_str());
    return 1;
  }
  return 0;
}
