// The resource compiler: readable resource source text -> the binary resources of the platform -> a C++
// source that carries them as the module's resource table (see README.md for the source format).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tn47rc {

struct Resource {
  std::u16string type_name;  // empty: the type is the ordinal type_id
  uint16_t type_id = 0;
  std::u16string name;  // empty: the name is the ordinal name_id
  uint16_t name_id = 0;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

struct CompileResult {
  std::vector<Resource> resources;
  std::vector<std::string> dependencies;  // image and data files read
};

// "file:line: message".
class CompileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compiles source text; files named in it are read relative to base_dir. Throws CompileError.
CompileResult Compile(std::string_view text, const std::filesystem::path& base_dir, const std::string& file_name);

// Several sources compiled into one table (a module carries exactly one); each starts in the neutral
// language and reads its files relative to its own folder.
struct SourceText {
  std::string text;
  std::filesystem::path base_dir;
  std::string file_name;
};
CompileResult CompileSources(const std::vector<SourceText>& sources);

// The module's resource table as the platform reads it (platform/resources.h): a header, one entry per
// resource, the names, then each resource's bytes, named by their offsets from the table's start, so that
// the table holds no pointer. Throws CompileError when it would not fit in 4 GB.
std::vector<uint8_t> TableImage(const CompileResult& result);

// The C++ source that defines the exported resource table of the resources: TableImage as one block of
// read-only bytes.
std::string EmitCpp(const CompileResult& result, const std::string& source_name);

// The same resources as a 32-bit resource file (.res), the form the platform's own tools link into a
// module: an empty first entry, then per resource its header (data size, header size, type and name as an
// ordinal or a UTF-16 text, data version, memory flags, language, version, characteristics, each part
// DWORD-aligned) and its bytes padded to 4.
std::vector<uint8_t> ResFile(const CompileResult& result);

}  // namespace tn47rc
