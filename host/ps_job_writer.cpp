// The host's PostScript job writer.
#include "ps_job_writer.h"

#include <fcntl.h>
#include <platform/win32.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "procset.h"
#include "ps_structure.h"

namespace tn47host {

namespace {

// Collects the sections the structure reader hands on.
class DocumentCollector final : public PsStructureSink {
 public:
  explicit DocumentCollector(PsDocument* doc) : doc_(doc) {}
  void Title(std::string_view title) override { doc_->title.assign(title); }
  void Section(PsSection section) override {
    switch (section) {
      case PsSection::Prolog:
        target_ = &doc_->prolog;
        break;
      case PsSection::Setup:
        target_ = &doc_->setup;
        break;
      case PsSection::Page:
        doc_->pages.emplace_back();
        target_ = &doc_->pages.back();
        break;
      case PsSection::Trailer:
        target_ = &doc_->trailer;
        break;
    }
  }
  void Bytes(std::string_view bytes) override { target_->append(bytes); }

 private:
  PsDocument* doc_;
  std::string* target_ = &doc_->prolog;
};

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The comment line that ends a captured form's copy of the document's prolog and setup.
constexpr char kFormCodeEnd[] = "%tn47$formcode-end";

// The job's text on its way to the plug-in. The host's own lines and short pieces of the document between two
// calls into the plug-in are handed to its WritePrinter as one write; Flush passes them on before every call
// that may write (an injection, a page's start or end, the end of the document), so every byte keeps its
// place in the job. A long piece of the document is passed on as it is, not copied.
class JobStream {
 public:
  JobStream(RenderHost& host, HostDevice& device) : host_(host), device_(device) { held_.reserve(kHeld); }
  ~JobStream() { Flush(); }
  void Write(std::string_view text) {
    if (text.empty()) return;
    if (held_.size() + text.size() > kHeld) {
      Flush();
      if (text.size() >= kHeld / 2) {
        host_.Write(device_, text);
        return;
      }
    }
    held_.append(text);
  }
  // Decimal digits of n, held like Write's text.
  void WriteNumber(long long n) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), n);
    Write(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  void Flush() {
    if (held_.empty()) return;
    host_.Write(device_, held_);
    held_.clear();
  }
  void Inject(DWORD index) {
    Flush();
    DWORD result = 0;
    host_.Command(device_, index, &result);
  }

 private:
  static constexpr size_t kHeld = 16 * 1024;
  RenderHost& host_;
  HostDevice& device_;
  std::string held_;
};

// The host's own DDI functions write a minimal job of their own when the plug-in passes a hook on; this
// writer writes the whole job itself, so the device is detached from the host while the hooks run.
class QuietHooks {
 public:
  explicit QuietHooks(HostDevice& device) : device_(device), host_(device.host) { device_.host = nullptr; }
  ~QuietHooks() { device_.host = host_; }

 private:
  HostDevice& device_;
  RenderHost* host_;
};

// Writes the job around the document's code as the code arrives, in the document's order: the host's header
// and procset, the prolog's code, the host's setup around the setup's code, each page between the host's page
// start and end, and at the end the trailer's code (kept until then) and the host's trailer. The same bytes
// come out whether the code is handed over whole or in pieces of any size.
class JobBuilder {
 public:
  JobBuilder(RenderHost& host, HostDevice& device, bool pageStream, const PsJobHooks& hooks)
      : host_(host), device_(device), out_(host, device), pageStream_(pageStream), hooks_(hooks) {
    page_.physWidth = device.gdiInfo.szlPhysSize.cx;
    page_.physHeight = device.gdiInfo.szlPhysSize.cy;
    page_.offsetX = device.gdiInfo.ptlPhysOffset.x;
    page_.offsetY = device.gdiInfo.ptlPhysOffset.y;
    page_.dpi = static_cast<int>(device.gdiInfo.ulLogPixelsX ? device.gdiInfo.ulLogPixelsX : 600);
    page_.landscape = device.devmode.size() >= sizeof(DEVMODEW) && device.Public()->dmOrientation == 2;
    page_.nup = device.devmode.size() >= sizeof(DEVMODEW) + sizeof(OEMDEV) ? HostPagesPerSheet(device.Oemdev()) : 1;
  }

  // The document's start up to its prolog's code; false when the plug-in refuses it.
  bool Begin(const std::u16string& docName, std::string* error) {
    {
      QuietHooks quiet(device_);
      if (!host_.StartDoc(device_, reinterpret_cast<const WCHAR*>(docName.c_str()))) {
        *error = "the plug-in refused the start of the document";
        return false;
      }
    }
    if (hooks_.atStartDoc) hooks_.atStartDoc(device_);
    if (device_.cancelled) return *error = kJobCancelledAtStart, false;
    // The host driver begins the job stream at the start of the first page: that page's start comes first.
    if (hooks_.atStartPage) {
      hooks_.atStartPage(device_);
      firstPageStarted_ = true;
    }
    out_.Inject(PSINJECT_BEGINSTREAM);
    out_.Write("%!PS-Adobe-3.0\n");
    out_.Write("%%Title: " + DscTitleString(docName) +
               "\n%%Creator: tn47host\n%%LanguageLevel: 2\n%%Pages: (atend)\n%%EndComments\n");
    out_.Write("%%BeginProlog\n");
    out_.Inject(PSINJECT_BEGINPROLOG);
    out_.Write(HostProcset(page_));
    if (pageStream_) out_.Write("userdict /tn47$stream true put\n");
    return true;
  }

  void Prolog(std::string_view code) {
    if (phase_ == Phase::Prolog)
      DocumentCode(code);
    else
      Page(code);  // too late for the prolog (the file changed under the reader): it draws on the page
  }
  void Setup(std::string_view code) {
    AdvanceTo(Phase::Setup);
    if (phase_ == Phase::Setup)
      DocumentCode(code);
    else
      Page(code);
  }
  // Ends the open page and starts the next.
  void NewPage() {
    AdvanceTo(Phase::Pages);
    if (pageOpen_) EndPage();
    ++pages_;
    out_.Flush();
    if (hooks_.atStartPage && !(pages_ == 1 && firstPageStarted_)) hooks_.atStartPage(device_);
    {
      QuietHooks quiet(device_);
      host_.StartPage(device_);
    }
    out_.Write("%%Page: ");
    out_.WriteNumber(pages_);
    out_.Write(" ");
    out_.WriteNumber(pages_);
    out_.Write("\n%%BeginPageSetup\n");
    out_.Inject(PSINJECT_BEGINPAGESETUP);
    // The first line after the page-setup injection may be commented out by it: at a later sheet's first
    // page it is the host's own end of the previous sheet (which the plug-in's set does itself), else the
    // host's no-op. The page's save level comes after the page space (with N-up, the cell's), so that
    // restoring it at the page's end leaves that space and keeps what the page end changes.
    if (page_.nup > 1) {
      const bool sheetStart = (pages_ - 1) % page_.nup == 0;
      out_.Write(sheetStart && sheets_ > 0 ? "finalpage\n" : "% host page setup\n");
      if (sheetStart) {
        out_.Write(HostSheetStart(page_));
        ++sheets_;
      }
      out_.Write("$m concat\nuserdict /pagesave save put\n");
    } else {
      out_.Write("% host page setup\nmysetup concat\nuserdict /pagesave save put\n");
    }
    out_.Inject(PSINJECT_ENDPAGESETUP);
    out_.Write("%%EndPageSetup\n");
    // The document draws in its page's default user space, moved and scaled as the page setup says. What the
    // page leaves on the operand and dictionary stacks is taken off before the page ends.
    out_.Write("docsetup matrix invertmatrix concat\n");
    LeaveHost();
    out_.Write("tn47$pagestart\n");
    if (pages_ == 1 && hooks_.formCapture && !formCode_.empty()) {
      // What the form's drawing needs of the document, for its replay only: elsewhere the lines up to the
      // marker are read past unrun.
      out_.Write("tn47$inform not {currentfile 0 (");
      out_.Write(kFormCodeEnd);
      out_.Write(") /SubFileDecode filter flushfile} if\n20 dict begin\n");
      out_.Write(formCode_);
      if (!IsLineEnd(formCode_.back())) out_.Write("\n");
      out_.Write(kFormCodeEnd);
      out_.Write("\n");
      formCode_.clear();
    }
    pageOpen_ = true;
    pageLast_ = '\n';
  }
  // A page is open (a new one when none is).
  void OpenPage() {
    if (!pageOpen_) NewPage();
  }
  void Page(std::string_view code) {
    if (code.empty()) return;
    if (!pageOpen_) NewPage();
    out_.Write(code);
    pageLast_ = code.back();
  }
  void Trailer(std::string_view code) { trailer_.append(code); }

  // Ends the last page and writes the trailer and the end of the job; returns the number of pages.
  int Finish() {
    AdvanceTo(Phase::Pages);
    if (pageOpen_) EndPage();
    // The host driver writes its trailer inside its DrvEndDoc, which the plug-in's end of the document calls
    // after its own bookkeeping (the counts of the last N-up sheet). Should the plug-in not pass the call on,
    // the trailer still ends the job.
    bool written = false;
    device_.endDocTrailer = [this, &written] {
      written = true;
      WriteTrailer();
    };
    out_.Flush();
    {
      QuietHooks quiet(device_);
      host_.EndDoc(device_);
    }
    device_.endDocTrailer = nullptr;
    if (!written) WriteTrailer();
    return pages_;
  }

 private:
  enum class Phase { Prolog, Setup, Pages };

  // The trailer and the end of the stream; with N-up the last sheet ends after the document's trailer.
  void WriteTrailer() {
    out_.Write("%%Trailer\n");
    out_.Inject(PSINJECT_TRAILER);
    DocumentCode(trailer_);
    CloseDocumentCode();
    if (sheets_ > 0) out_.Write("finalpage\n");
    out_.Write("%%Pages: " + std::to_string(pages_) + "\n");
    out_.Inject(PSINJECT_EOF);
    out_.Write("%%EOF\n");
    out_.Inject(PSINJECT_ENDSTREAM);
    out_.Flush();
  }

  void AdvanceTo(Phase phase) {
    if (phase_ == Phase::Prolog && phase > Phase::Prolog) {
      CloseDocumentCode();
      out_.Inject(PSINJECT_ENDPROLOG);
      if (page_.nup > 1) {
        // The document's definitions go to userdict again (a plug-in's set leaves its own dictionary
        // open), and the set's page matrix is the host's.
        out_.Write("userdict begin\nuserdict /$m tn47$nupdict /$m get put\n");
      }
      out_.Write("%%EndProlog\n");
      // The paper of the device context, before the document's setup and the printer's features.
      out_.Write(HostPageSize(page_));
      out_.Write("%%BeginSetup\n");
      // The document's setup first: the user's choices (the features of the setup) come after it and win.
      phase_ = Phase::Setup;
    }
    if (phase_ == Phase::Setup && phase > Phase::Setup) {
      CloseDocumentCode();
      out_.Inject(PSINJECT_BEGINSETUP);
      out_.Inject(PSINJECT_ENDSETUP);
      out_.Write("%%EndSetup\n");
      phase_ = Phase::Pages;
    }
  }

  // The document's own code outside its pages, run with its showpage disarmed and its page-device requests
  // filtered; a last line without its end gets one so that the host's next line stands on its own.
  void DocumentCode(std::string_view code) {
    if (code.empty()) return;
    if (!codeOpen_) {
      LeaveHost();
      // A captured form's replay carries the setup's code (the plug-in turns its own setup off, not the
      // document's): there it is read past, its copy in the form's first page runs instead.
      if (hooks_.formCapture && phase_ == Phase::Setup) {
        out_.Write("tn47$inform {currentfile 0 (");
        out_.Write(kFormCodeEnd);
        out_.Write(") /SubFileDecode filter flushfile} if\n");
        formSkipOpen_ = true;
      }
      out_.Write("userdict /tn47$doc true put\n");
    }
    codeOpen_ = true;
    out_.Write(code);
    codeLast_ = code.back();
    if (hooks_.formCapture && phase_ != Phase::Pages) formCode_.append(code);
  }
  void CloseDocumentCode() {
    if (!codeOpen_) return;
    if (!IsLineEnd(codeLast_)) out_.Write("\n");
    out_.Write("userdict /tn47$doc false put\n");
    codeOpen_ = false;
    if (formSkipOpen_) {
      out_.Write(kFormCodeEnd);
      out_.Write("\n");
      formSkipOpen_ = false;
    }
    EnterHost();
  }

  // The document's dictionaries and operands are put aside while the host's and the plug-in's code runs
  // (tn47$hostin and tn47$hostout of the procset) and made current again before the document's code goes on.
  void EnterHost() {
    if (inHost_) return;
    out_.Write("tn47$hostin\n");
    inHost_ = true;
  }
  void LeaveHost() {
    if (!inHost_) return;
    out_.Write("tn47$hostout\n");
    inHost_ = false;
  }

  void EndPage() {
    if (!IsLineEnd(pageLast_)) out_.Write("\n");
    // tn47$pageend also restores the page's save level: the page-end injection finds the host's page space. In
    // an N-up cell that is the sheet's upright default space scaled into the cell (points), as on a sheet of its
    // own once the injected code has undone mysetup; the cell's end restores the cell's state.
    out_.Write("tn47$pageend\n");
    EnterHost();
    if (page_.nup > 1) out_.Write("$m matrix invertmatrix concat mysetup matrix invertmatrix concat\n");
    out_.Inject(PSINJECT_SHOWPAGE);
    // The page end is the first line after the injection: a captured form comments it out there. A page
    // stream ends its own pages; the host ends the last one only when the stream ended none.
    out_.Write(pageStream_ ? "userdict /tn47$shown get not {LH} if\n" : "LH\n");
    // The host driver's page-status line after each page's end. A job captured as an overlay form carries it
    // too, and the form's replay ends at the first one.
    out_.Write("(%%[Page: ");
    out_.WriteNumber(pages_);
    out_.Write("]%%) =\n");
    out_.Flush();
    {
      QuietHooks quiet(device_);
      host_.SendPage(device_);
    }
    pageOpen_ = false;
  }

  RenderHost& host_;
  HostDevice& device_;
  JobStream out_;
  HostPage page_;
  const bool pageStream_;
  const PsJobHooks hooks_;
  bool firstPageStarted_ = false;  // the first page's start was announced before the job stream
  Phase phase_ = Phase::Prolog;
  bool codeOpen_ = false;
  bool inHost_ = true;  // the host's code runs, the document's dictionaries put aside
  char codeLast_ = '\n';
  bool pageOpen_ = false;
  char pageLast_ = '\n';
  int pages_ = 0;
  int sheets_ = 0;  // N-up sheets begun
  std::string trailer_;
  std::string formCode_;       // a captured form's prolog and setup code, until its first page
  bool formSkipOpen_ = false;  // the setup's code is read past in the form's replay, up to kFormCodeEnd
};

constexpr size_t kProbeBlock = 64 * 1024;
// Blocks of the size cat reads: the block stays in the cache while it is scanned and written on, and few fresh
// pages are touched.
constexpr size_t kStreamBlock = 128 * 1024;

// What the start of a document says: its title, whether a page comment comes, and (for one page stream, read
// to its end) whether the setup holds code, which then is the page.
class ProbeSink final : public PsStructureSink {
 public:
  explicit ProbeSink(PsFileStart* start) : start_(start) {}
  void Title(std::string_view title) override { start_->title.assign(title); }
  void Section(PsSection section) override {
    section_ = section;
    if (section == PsSection::Page) sawPage_ = true;
  }
  void Bytes(std::string_view bytes) override {
    if (section_ == PsSection::Setup && !bytes.empty()) {
      setupHasCode_ = true;
      if (setup_.size() < kSetupKept) setup_.append(bytes.substr(0, kSetupKept - setup_.size()));
    }
  }
  // The start of the setup's code, where a PageSize request is looked for.
  const std::string& setup() const { return setup_; }
  bool sawPage() const { return sawPage_; }
  bool setupHasCode() const { return setupHasCode_; }

 private:
  PsFileStart* start_;
  PsSection section_ = PsSection::Prolog;
  bool sawPage_ = false;
  bool setupHasCode_ = false;
  static constexpr size_t kSetupKept = 16 * 1024;
  std::string setup_;
};

// Reads two numbers (and skips what the caller skips) from text at *at; false when there are not two.
bool ReadNumbers(std::string_view text, size_t* at, double* a, double* b) {
  double v[2];
  for (double& x : v) {
    while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
    const char* first = text.data() + *at;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), x);
    if (ec != std::errc() || end == first) return false;
    *at += static_cast<size_t>(end - first);
  }
  *a = v[0];
  *b = v[1];
  return true;
}

// The paper the header (the comment lines before %%EndComments or the first line that is no comment) names:
// %%DocumentMedia's first medium (name, width, height), else a %%BoundingBox from 0 0 (its upper right corner).
void HeaderPaper(std::string_view text, PsFileStart* start) {
  double boxWidth = 0, boxHeight = 0;
  size_t at = 0;
  for (int lines = 0; at < text.size() && lines < 400; ++lines) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (lines > 0 && (line.rfind("%%EndComments", 0) == 0 || line.rfind("%", 0) != 0)) break;
    if (line.rfind("%%DocumentMedia:", 0) == 0) {
      size_t p = sizeof("%%DocumentMedia:") - 1;
      while (p < line.size() && line[p] == ' ') ++p;
      while (p < line.size() && line[p] != ' ') ++p;  // the medium's name
      double w = 0, h = 0;
      if (ReadNumbers(line, &p, &w, &h) && w > 0 && h > 0) {
        start->paperWidth = w;
        start->paperHeight = h;
        start->paperFrom = "%%DocumentMedia";
        return;
      }
    } else if (line.rfind("%%BoundingBox:", 0) == 0) {
      size_t p = sizeof("%%BoundingBox:") - 1;
      double llx = 0, lly = 0, urx = 0, ury = 0;
      if (ReadNumbers(line, &p, &llx, &lly) && ReadNumbers(line, &p, &urx, &ury) && llx == 0 && lly == 0 && urx > 0 &&
          ury > 0)
        boxWidth = urx, boxHeight = ury;
    }
  }
  if (boxWidth > 0) {
    start->paperWidth = boxWidth;
    start->paperHeight = boxHeight;
    start->paperFrom = "%%BoundingBox";
  }
}

// The last PageSize the setup's code asks for (/PageSize [width height]).
bool SetupPaper(std::string_view setup, double* width, double* height) {
  bool found = false;
  for (size_t at = setup.find("/PageSize"); at != std::string_view::npos; at = setup.find("/PageSize", at + 1)) {
    size_t p = at + sizeof("/PageSize") - 1;
    while (p < setup.size() && (setup[p] == ' ' || setup[p] == '\t' || setup[p] == '\n' || setup[p] == '\r')) ++p;
    if (p >= setup.size() || setup[p] != '[') continue;
    ++p;
    double w = 0, h = 0;
    if (ReadNumbers(setup, &p, &w, &h) && w > 0 && h > 0) *width = w, *height = h, found = true;
  }
  return found;
}

// Hands the reader's sections to the job as they come. Consecutive pieces of the block being read are handed on
// as one (the reader cuts the code at every line end); pieces from elsewhere (a comment line passed as code)
// are handed on at once, since they live only during the call.
class StreamSink final : public PsStructureSink {
 public:
  StreamSink(JobBuilder& job, const PsFileStart& start) : job_(job), start_(start) {}
  void SetBlock(const char* data, size_t size) {
    blockBegin_ = data;
    blockEnd_ = data + size;
  }
  void Title(std::string_view) override {}
  void Section(PsSection section) override {
    Flush();
    section_ = section;
    if (section == PsSection::Page) job_.NewPage();
  }
  void Bytes(std::string_view bytes) override {
    if (bytes.empty()) return;
    if (bytes.data() >= blockBegin_ && bytes.data() + bytes.size() <= blockEnd_) {
      if (pendingSize_ && pending_ + pendingSize_ == bytes.data()) {
        pendingSize_ += bytes.size();
        return;
      }
      Flush();
      pending_ = bytes.data();
      pendingSize_ = bytes.size();
      return;
    }
    Flush();
    Hand(bytes);
  }
  void Flush() {
    if (pendingSize_) Hand(std::string_view(pending_, pendingSize_));
    pendingSize_ = 0;
  }

 private:
  // One page stream: the setup's code is the page when it has any, else the prolog's.
  void Hand(std::string_view bytes) {
    switch (section_) {
      case PsSection::Prolog:
        if (start_.pageStream && !start_.pageIsSetup)
          job_.Page(bytes);
        else
          job_.Prolog(bytes);
        break;
      case PsSection::Setup:
        if (start_.pageStream && start_.pageIsSetup)
          job_.Page(bytes);
        else
          job_.Setup(bytes);
        break;
      case PsSection::Page:
        job_.Page(bytes);
        break;
      case PsSection::Trailer:
        job_.Trailer(bytes);
        break;
    }
  }

  JobBuilder& job_;
  const PsFileStart& start_;
  PsSection section_ = PsSection::Prolog;
  const char* blockBegin_ = nullptr;
  const char* blockEnd_ = nullptr;
  const char* pending_ = nullptr;
  size_t pendingSize_ = 0;
};

}  // namespace

// Another process deleted the job while it was written; the spooler said so at a page boundary.
constexpr char kJobDeleted[] = "the job was deleted from the queue while it was being written";

bool ParsePsDocument(std::string_view text, PsDocument* doc, std::string* error) {
  *doc = PsDocument{};
  DocumentCollector collector(doc);
  PsStructureReader reader(collector);
  if (!reader.Feed(text) || !reader.Finish()) {
    *error = reader.error();
    *doc = PsDocument{};
    return false;
  }
  if (!reader.sawPage()) {
    // One page stream: what follows the prolog (or the whole code without one) draws the pages.
    doc->pageStream = true;
    std::string& code = doc->setup.empty() ? doc->prolog : doc->setup;
    doc->pages.assign(1, std::move(code));
    code.clear();
  }
  return true;
}

std::string DscTitleString(const std::u16string& docName) {
  const std::string name = platform::WideToUtf8(docName);
  std::string out = "(";
  size_t used = 0;
  for (size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (used + length > 200) break;
    for (size_t k = 0; k < length && i < name.size(); ++k, ++i, ++used) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (c == '\\' || c == '(' || c == ')') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7f) {
        char octal[5];
        std::snprintf(octal, sizeof(octal), "\\%03o", c);
        out += octal;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + ")";
}

bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const std::function<void(HostDevice&)>& atStartDoc) {
  return WritePsJob(host, device, doc, docName, error, PsJobHooks{atStartDoc, {}});
}

bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const PsJobHooks& hooks) {
  JobBuilder job(host, device, doc.pageStream, hooks);
  if (!job.Begin(docName, error)) return false;
  job.Prolog(doc.prolog);
  job.Setup(doc.setup);
  for (const std::string& body : doc.pages) {
    job.NewPage();
    job.Page(body);
    if (device.cancelled) return *error = kJobDeleted, false;
  }
  job.Trailer(doc.trailer);
  job.Finish();
  if (device.cancelled) return *error = kJobDeleted, false;
  return true;
}

namespace {

// Reads up to size bytes from the file's offset into p: fewer only at the file's end; -1 when it cannot be read.
ssize_t ReadBlock(int fd, char* p, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// A descriptor closed when it goes.
struct OpenFile {
  int fd;
  explicit OpenFile(int f) : fd(f) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

}  // namespace

bool ProbePsFile(const std::string& path, PsFileStart* start, std::string* error) {
  *start = PsFileStart{};
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return *error = "cannot read \"" + path + "\"", false;
  return ProbePsFile(file.fd, path, start, error);
}

bool ProbePsFile(int fd, const std::string& path, PsFileStart* start, std::string* error) {
  *start = PsFileStart{};
  ProbeSink sink(start);
  PsStructureReader reader(sink);
  std::unique_ptr<char[]> block(new char[kProbeBlock]);  // only the part read is ever looked at
  bool atEnd = false;                                    // a short block ended the file
  for (bool first = true;; first = false) {
    size_t got = 0;
    if (!atEnd) {
      const ssize_t n = ReadBlock(fd, block.get(), kProbeBlock);
      if (n < 0) return *error = "cannot read \"" + path + "\"", false;
      got = static_cast<size_t>(n);
      atEnd = got < kProbeBlock;
    }
    if (got == 0) {
      if (!reader.Finish()) return *error = reader.error(), false;
      break;
    }
    if (first && atEnd) start->whole.emplace(block.get(), got);
    if (first) HeaderPaper(std::string_view(block.get(), got), start);
    if (!reader.Feed(std::string_view(block.get(), got))) return *error = reader.error(), false;
    if (sink.sawPage()) break;
    // Counted data says nothing of the structure: a large image is passed over unread (the job's writing
    // reads it, and refuses a universal exit in it there).
    if (const long long ahead = reader.countedBytesAhead(); ahead >= static_cast<long long>(kProbeBlock)) {
      if (!atEnd && ::lseek(fd, static_cast<off_t>(ahead), SEEK_CUR) < 0)
        return *error = "cannot read \"" + path + "\"", false;
      reader.SkipCounted(ahead);
    }
  }
  start->pageStream = !sink.sawPage();
  start->pageIsSetup = start->pageStream && sink.setupHasCode();
  if (start->paperFrom != "%%DocumentMedia") {
    double w = 0, h = 0;
    if (SetupPaper(sink.setup(), &w, &h)) start->paperWidth = w, start->paperHeight = h, start->paperFrom = "setup";
  }
  return true;
}

PsStreamResult StreamPsJob(RenderHost& host, HostDevice& device, const std::string& path, const PsFileStart& start,
                           const std::u16string& docName, std::string* error, int* pages, const PsJobHooks& hooks) {
  *pages = 0;
  // A document kept whole by its probe is not read again.
  const OpenFile file(start.whole ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!start.whole && file.fd < 0) return *error = "cannot read \"" + path + "\"", PsStreamResult::Failed;
  JobBuilder job(host, device, start.pageStream, hooks);
  if (!job.Begin(docName, error)) return device.cancelled ? PsStreamResult::Cancelled : PsStreamResult::Failed;
  StreamSink sink(job, start);
  PsStructureReader reader(sink);
  // Hands one block to the reader: Written, or how the document ended there (refused, or the job deleted).
  auto feed = [&](const char* data, size_t size) {
    sink.SetBlock(data, size);
    const bool fed = reader.Feed(std::string_view(data, size));
    sink.Flush();
    if (device.cancelled) {
      *error = kJobDeleted;
      return PsStreamResult::Failed;
    }
    if (!fed) {
      *error = reader.error();
      return PsStreamResult::Refused;
    }
    return PsStreamResult::Written;
  };
  if (start.whole) {
    if (!start.whole->empty())
      if (const PsStreamResult r = feed(start.whole->data(), start.whole->size()); r != PsStreamResult::Written)
        return r;
  } else {
    // A small document needs no large block (nor the time to map one).
    struct stat st {};
    const size_t blockSize =
        ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)
            ? kStreamBlock
            : static_cast<size_t>(std::clamp<uintmax_t>(static_cast<uintmax_t>(st.st_size) + 1, 4096, kStreamBlock));
    std::unique_ptr<char[]> block(new char[blockSize]);
    for (;;) {
      const ssize_t got = ReadBlock(file.fd, block.get(), blockSize);
      if (got < 0) return *error = "cannot read \"" + path + "\"", PsStreamResult::Failed;
      if (got > 0)
        if (const PsStreamResult r = feed(block.get(), static_cast<size_t>(got)); r != PsStreamResult::Written)
          return r;
      if (static_cast<size_t>(got) < blockSize) break;  // the end of the file
    }
  }
  if (!reader.Finish()) return *error = reader.error(), PsStreamResult::Refused;
  sink.Flush();
  if (start.pageStream) job.OpenPage();  // a page stream is one page however little it draws
  *pages = job.Finish();
  if (device.cancelled) return *error = kJobDeleted, PsStreamResult::Failed;
  return PsStreamResult::Written;
}

}  // namespace tn47host
