// Reads the top-level structure of a PostScript document by its structuring comments, as a state machine
// that is fed the document in chunks of any size. Every byte of the document's code is handed on, in its
// order, marked with the section it belongs to; only the comment lines that frame the structure (the header
// block, %%BeginProlog, %%EndProlog, %%BeginSetup, %%EndSetup, %%Page:, %%Trailer, %%Pages:, %%EOF) are
// taken out, because the host writes its own. Embedded documents (%%BeginDocument ... %%EndDocument, nested)
// and counted data (%%BeginData: n [type [Bytes|Lines]], %%BeginBinary: n) are passed through whole: no
// comment inside them counts. Lines end at LF, CR or CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tn47host {

// Where the bytes of the document go. Prolog: everything before the end of the document's prolog (or its
// setup); Setup: from there to the first page; Page: one page each, after its %%Page: comment; Trailer: after
// %%Trailer (and anything after %%EOF).
enum class PsSection { Prolog, Setup, Page, Trailer };

class PsStructureSink {
 public:
  virtual ~PsStructureSink() = default;
  // The header's %%Title, decoded (a PostScript string when the whole value is one), once at most.
  virtual void Title(std::string_view title) = 0;
  // A new section starts; every Page call starts a new page.
  virtual void Section(PsSection section) = 0;
  // Bytes of the current section (valid only during the call).
  virtual void Bytes(std::string_view bytes) = 0;
};

class PsStructureReader {
 public:
  explicit PsStructureReader(PsStructureSink& sink) : sink_(sink) {}

  // Reads the next chunk; false with error() when the input is refused (not PostScript, or it holds a
  // universal exit of the printer language, after which a printer would leave PostScript).
  bool Feed(std::string_view chunk);
  // The end of the input; false with error() as for Feed.
  bool Finish();
  const std::string& error() const { return error_; }
  // True once the start of the input was recognised as PostScript.
  bool started() const { return state_ != State::Lead; }
  // True once a %%Page: comment was read at the top level.
  bool sawPage() const { return pages_ > 0; }
  // Bytes of counted data (%%BeginData: n ... Bytes, %%BeginBinary: n) that come next, all of them data; 0
  // elsewhere.
  long long countedBytesAhead() const { return state_ == State::DataBytes && !afterCr_ ? dataLeft_ : 0; }
  // Passes over n of those bytes without reading them (for a reader that needs only the structure: no universal
  // exit is looked for in them).
  void SkipCounted(long long n);

 private:
  enum class State { Lead, LineStart, Code, Comment, DataBytes, DataLines };
  bool Step(std::string_view chunk);
  bool CheckLead(std::string_view chunk, bool final);
  void EndComment(std::string_view line);  // line: the whole comment line with its line end
  void Emit(std::string_view bytes);
  void EnterSection(PsSection section);
  bool Fail(std::string message);

  PsStructureSink& sink_;
  std::string error_;
  State state_ = State::Lead;
  std::string lead_;    // the first bytes, while too few came to recognise the start
  std::string line_;    // the comment line being read
  bool header_ = true;  // in the header comments
  bool firstLine_ = true;
  bool afterCr_ = false;      // the last byte ended a line with CR: an LF next belongs to that line end
  bool dropLineEnd_ = false;  // that line was taken out, so its LF goes too
  bool afterEof_ = false;
  bool titleSeen_ = false;
  int nesting_ = 0;         // depth of embedded documents
  long long dataLeft_ = 0;  // bytes or lines of counted data still to pass
  bool sectionStarted_ = false;
  PsSection section_ = PsSection::Prolog;
  int pages_ = 0;
  size_t uelMatched_ = 0;  // bytes of the universal exit matched so far
};

// Decodes a DSC text value: a PostScript string when the whole value (blanks trimmed) is one, else the text.
std::string DscTextValue(std::string_view value);

}  // namespace tn47host
