// tn47rc: compiles resource sources into the C++ source of a module's resource table, or (--res) into a
// resource file for the platform's own linker.
//   tn47rc SOURCE... -o OUTPUT.cpp|OUTPUT.res [--res] [-d DEPFILE]
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "rc_compile.h"

int main(int argc, char** argv) {
  std::vector<std::string> sources;
  std::string output, depfile;
  bool res = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option without its value fails the i + 1 test and, as it starts with a dash, ends in the
    // usage text.
    if (a == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (a == "-d" && i + 1 < argc)
      depfile = argv[++i];
    else if (a == "--res")
      res = true;
    else if (!a.empty() && a[0] != '-')
      sources.push_back(a);
    else {
      std::cerr << "usage: tn47rc SOURCE... -o OUTPUT.cpp|OUTPUT.res [--res] [-d DEPFILE]\n";
      return 2;
    }
  }
  if (sources.empty() || output.empty()) {
    std::cerr << "usage: tn47rc SOURCE... -o OUTPUT.cpp|OUTPUT.res [--res] [-d DEPFILE]\n";
    return 2;
  }
  std::vector<tn47rc::SourceText> texts;
  // Every source is read before the output is opened, so an unreadable one returns 1 and leaves an
  // earlier output untouched.
  for (const std::string& source : sources) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      std::cerr << "tn47rc: cannot read " << source << "\n";
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back({text.str(), std::filesystem::path(source).parent_path(), source});
  }
  try {
    tn47rc::CompileResult r = tn47rc::CompileSources(texts);
    std::string names;
    for (const std::string& source : sources)
      names += (names.empty() ? "" : ", ") + std::filesystem::path(source).filename().string();
    // Binary mode keeps the .res bytes and the line ends of the C++ text as they were generated.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (res) {
      const std::vector<uint8_t> bytes = tn47rc::ResFile(r);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    } else {
      out << tn47rc::EmitCpp(r, names);
    }
    if (!out) {
      std::cerr << "tn47rc: cannot write " << output << "\n";
      return 1;
    }
    // The dependency file is a make rule, the output before the colon and the files it was built
    // from after it.
    if (!depfile.empty()) {
      std::ofstream dep(depfile, std::ios::trunc);
      dep << output << ":";
      // The source itself is always listed: an empty list reads as a missing depfile and reruns the step.
      std::vector<std::string> deps;
      for (const std::string& source : sources) deps.push_back(std::filesystem::absolute(source).string());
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
    // Unwinding has already closed the stream if it was open. Removing the file also takes away
    // the output of an earlier run, so a build cannot go on with a table that no longer matches
    // its sources.
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
