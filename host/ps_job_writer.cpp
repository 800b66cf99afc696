// The host's PostScript job writer.
#include "ps_job_writer.h"

#include <platform/win32.h>

#include <cstdio>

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

bool EndsLine(const std::string& text) { return text.empty() || text.back() == '\n' || text.back() == '\r'; }

class JobStream {
 public:
  JobStream(RenderHost& host, HostDevice& device) : host_(host), device_(device) {}
  void Write(std::string_view text) {
    if (!text.empty()) host_.Write(device_, std::string(text));
  }
  // The document's own code, run with its showpage disarmed and its page-device requests filtered; a last
  // line without its end gets one so that the host's next line stands on its own.
  void WriteDocument(const std::string& code) {
    if (code.empty()) return;
    Write("userdict /tn47$doc true put\n");
    Write(code);
    if (!EndsLine(code)) Write("\n");
    Write("userdict /tn47$doc false put\n");
  }
  void Inject(DWORD index) {
    DWORD result = 0;
    host_.Command(device_, index, &result);
  }

 private:
  RenderHost& host_;
  HostDevice& device_;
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

}  // namespace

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
  JobStream out(host, device);
  HostPage page;
  page.physWidth = device.gdiInfo.szlPhysSize.cx;
  page.physHeight = device.gdiInfo.szlPhysSize.cy;
  page.offsetX = device.gdiInfo.ptlPhysOffset.x;
  page.offsetY = device.gdiInfo.ptlPhysOffset.y;
  page.dpi = static_cast<int>(device.gdiInfo.ulLogPixelsX ? device.gdiInfo.ulLogPixelsX : 600);
  page.landscape = device.devmode.size() >= sizeof(DEVMODEW) && device.Public()->dmOrientation == 2;
  {
    QuietHooks quiet(device);
    if (!host.StartDoc(device, reinterpret_cast<const WCHAR*>(docName.c_str()))) {
      *error = "the plug-in refused the start of the document";
      return false;
    }
  }
  if (atStartDoc) atStartDoc(device);
  out.Inject(PSINJECT_BEGINSTREAM);
  out.Write("%!PS-Adobe-3.0\n");
  out.Write("%%Title: " + DscTitleString(docName) +
            "\n%%Creator: tn47host\n%%LanguageLevel: 2\n%%Pages: (atend)\n%%EndComments\n");
  out.Write("%%BeginProlog\n");
  out.Inject(PSINJECT_BEGINPROLOG);
  out.Write(HostProcset(page));
  if (doc.pageStream) out.Write("userdict /tn47$stream true put\n");
  out.WriteDocument(doc.prolog);
  out.Inject(PSINJECT_ENDPROLOG);
  out.Write("%%EndProlog\n");
  // The paper of the device context, before the document's setup and the printer's features.
  out.Write(HostPageSize(page));
  out.Write("%%BeginSetup\n");
  // The document's setup first: the user's choices (the features of the setup) come after it and win.
  out.WriteDocument(doc.setup);
  out.Inject(PSINJECT_BEGINSETUP);
  out.Inject(PSINJECT_ENDSETUP);
  out.Write("%%EndSetup\n");

  int number = 0;
  for (const std::string& body : doc.pages) {
    ++number;
    {
      QuietHooks quiet(device);
      host.StartPage(device);
    }
    out.Write("%%Page: " + std::to_string(number) + " " + std::to_string(number) + "\n");
    out.Write("%%BeginPageSetup\n");
    out.Inject(PSINJECT_BEGINPAGESETUP);
    // The first line after the page-setup injection may be commented out by it: it is the host's no-op.
    out.Write("% host page setup\nuserdict /pagesave save put\nmysetup concat\n");
    out.Inject(PSINJECT_ENDPAGESETUP);
    out.Write("%%EndPageSetup\n");
    // The document draws in its page's default user space, moved and scaled as the page setup says. What the
    // page leaves on the operand and dictionary stacks is taken off before the page ends.
    out.Write("docsetup matrix invertmatrix concat\ntn47$pagestart\n");
    out.Write(body);
    if (!EndsLine(body)) out.Write("\n");
    out.Write("tn47$pageend\n");
    out.Inject(PSINJECT_SHOWPAGE);
    // The page end is the first line after the injection: a captured form comments it out there. A page
    // stream ends its own pages; the host ends the last one only when the stream ended none.
    out.Write(doc.pageStream ? "userdict /tn47$shown get not {LH} if\n" : "LH\n");
    out.Write("userdict /pagesave get restore\n");
    {
      QuietHooks quiet(device);
      host.SendPage(device);
    }
  }
  // The trailer and the end of the stream, then the plug-in's end of the document (which also closes a
  // captured form), then the end of the job. The host driver writes its trailer inside DrvEndDoc, after the
  // plug-in's own bookkeeping; this host has no way into its DrvEndDoc yet, so the trailer comes first here.
  out.Write("%%Trailer\n");
  out.Inject(PSINJECT_TRAILER);
  out.WriteDocument(doc.trailer);
  out.Write("%%Pages: " + std::to_string(number) + "\n");
  out.Inject(PSINJECT_EOF);
  out.Write("%%EOF\n");
  out.Inject(PSINJECT_ENDSTREAM);
  QuietHooks quiet(device);
  host.EndDoc(device);
  return true;
}

}  // namespace tn47host
