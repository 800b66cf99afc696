// tn47rc: compiles a resource source into the C++ source of a module's resource table.
//   tn47rc SOURCE -o OUTPUT.cpp [-d DEPFILE]
#include "rc_compile.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

int main(int argc, char** argv) {
  std::string source, output, depfile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) output = argv[++i];
    else if (a == "-d" && i + 1 < argc) depfile = argv[++i];
    else if (source.empty() && !a.empty() && a[0] != '-') source = a;
    else {
      std::cerr << "usage: tn47rc SOURCE -o OUTPUT.cpp [-d DEPFILE]\n";
      return 2;
    }
  }
  if (source.empty() || output.empty()) {
    std::cerr << "usage: tn47rc SOURCE -o OUTPUT.cpp [-d DEPFILE]\n";
    return 2;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "tn47rc: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    std::filesystem::path src(source);
    tn47rc::CompileResult r = tn47rc::Compile(text.str(), src.parent_path(), source);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << tn47rc::EmitCpp(r, src.filename().string());
    if (!out) {
      std::cerr << "tn47rc: cannot write " << output << "\n";
      return 1;
    }
    if (!depfile.empty()) {
      std::ofstream dep(depfile, std::ios::trunc);
      dep << output << ":";
      // The source itself is always listed: an empty list reads as a missing depfile and reruns the step.
      std::vector<std::string> deps{std::filesystem::absolute(src).string()};
      deps.insert(deps.end(), r.dependencies.begin(), r.dependencies.end());
      for (const std::string& d : deps) {
        std::string esc;
        for (char c : d) {
          if (c == ' ') esc += '\\';
          esc += c;
        }
        dep << " " << esc;
      }
      dep << "\n";
    }
  } catch (const tn47rc::CompileError& e) {
    std::cerr << e.what() << "\n";
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
