// The host's reader of a PostScript document's structure (DSC comments, embedded documents, counted data).
// The same input is fed whole and in chunks of varying sizes: both must give the same sections, bytes,
// title and verdict, and no more bytes of code than the document holds.
#include "ps_structure.h"

#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace {

class Recorder : public tn47host::PsStructureSink {
 public:
  void Title(std::string_view title) override {
    ++titles;
    record += "\x01T";
    record.append(title);
    record += '\x01';
  }
  void Section(tn47host::PsSection section) override {
    record += "\x01S";
    record += static_cast<char>('0' + static_cast<int>(section));
    record += '\x01';
  }
  void Bytes(std::string_view bytes) override {
    code += bytes.size();
    // Consecutive pieces of one section are one run of bytes, however the input was cut.
    record.append(bytes);
  }
  std::string record;
  size_t code = 0;
  int titles = 0;
};

struct Outcome {
  bool ok = true;
  std::string error;
  Recorder recorder;
};

void Run(std::string_view doc, const uint8_t* cuts, size_t cutCount, Outcome* out) {
  tn47host::PsStructureReader reader(out->recorder);
  size_t at = 0, k = 0;
  while (at < doc.size() && out->ok) {
    size_t n = doc.size() - at;
    if (cutCount) n = std::min<size_t>(n, 1 + cuts[k++ % cutCount]);
    out->ok = reader.Feed(doc.substr(at, n));
    at += n;
  }
  if (out->ok) out->ok = reader.Finish();
  out->error = reader.error();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  Outcome whole;
  Run(doc, nullptr, 0, &whole);
  tn47fuzz::Check(whole.ok || !whole.error.empty(), "a refusal says why");
  tn47fuzz::Check(whole.recorder.code <= size, "no more code than the document holds");
  tn47fuzz::Check(whole.recorder.titles <= 1, "one title at most");

  // Chunk sizes from the input's first bytes (1 to 256 bytes each), then single bytes.
  Outcome cut;
  Run(doc, data, std::min<size_t>(size, 16), &cut);
  Outcome single;
  const uint8_t one = 0;
  Run(doc, &one, 1, &single);
  for (const Outcome* o : {&cut, &single}) {
    tn47fuzz::Check(o->ok == whole.ok, "the verdict does not depend on the chunks");
    if (whole.ok)
      tn47fuzz::Check(o->recorder.record == whole.recorder.record, "the output does not depend on the chunks");
  }

  // A header value as the title reader decodes it.
  const std::string value = tn47host::DscTextValue(doc.substr(0, std::min<size_t>(size, 4096)));
  tn47fuzz::Check(value.size() <= size, "a decoded value is no longer than its text");
  return 0;
}
