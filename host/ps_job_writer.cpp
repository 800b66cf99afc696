// The host's PostScript job writer.
#include "ps_job_writer.h"

#include <cctype>
#include <cstdio>

#include "procset.h"

namespace tn47host {

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The text after a page's last showpage when that is only blanks and comments: the page's own showpage is
// replaced by the host's page end. npos when the page has no such showpage.
size_t TrailingShowpage(std::string_view body) {
  const size_t at = body.rfind("showpage");
  if (at == std::string_view::npos) return at;
  if (at > 0 && !isspace(static_cast<unsigned char>(body[at - 1])) && body[at - 1] != '}')
    return std::string_view::npos;
  bool inComment = false;
  for (size_t i = at + 8; i < body.size(); ++i) {
    const char c = body[i];
    if (inComment) {
      if (c == '\n' || c == '\r') inComment = false;
    } else if (c == '%') {
      inComment = true;
    } else if (!isspace(static_cast<unsigned char>(c))) {
      return std::string_view::npos;
    }
  }
  return at;
}

class JobStream {
 public:
  JobStream(RenderHost& host, HostDevice& device) : host_(host), device_(device) {}
  void Write(std::string_view text) {
    if (!text.empty()) host_.Write(device_, std::string(text));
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
  if (!StartsWith(text, "%!")) {
    *error = "the input is not a PostScript document (no %! at its start)";
    return false;
  }
  enum class Part { Header, Prolog, Setup, Loose, Page, Trailer, Done } part = Part::Header;
  size_t partStart = 0;
  size_t looseStart = std::string_view::npos, looseEnd = 0;
  auto close = [&](size_t end) {
    std::string_view body = text.substr(partStart, end - partStart);
    switch (part) {
      case Part::Prolog:
        doc->prolog = body;
        break;
      case Part::Setup:
        doc->setup = body;
        break;
      case Part::Page:
        doc->pages.push_back(body);
        break;
      case Part::Trailer:
        doc->trailer = body;
        break;
      default:
        break;
    }
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    std::string_view line = text.substr(pos, next - pos);
    if (StartsWith(line, "%%")) {
      if (StartsWith(line, "%%Title:") && doc->title.empty()) {
        std::string_view t = line.substr(8);
        while (!t.empty() && (t.front() == ' ' || t.front() == '(')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ')' || t.back() == ' '))
          t.remove_suffix(1);
        doc->title = t;
      } else if (StartsWith(line, "%%BeginProlog")) {
        close(pos), part = Part::Prolog, partStart = next;
      } else if (StartsWith(line, "%%EndProlog") && part == Part::Prolog) {
        close(pos), part = Part::Loose, partStart = next;
      } else if (StartsWith(line, "%%BeginSetup")) {
        close(pos), part = Part::Setup, partStart = next;
      } else if (StartsWith(line, "%%EndSetup") && part == Part::Setup) {
        close(pos), part = Part::Loose, partStart = next;
      } else if (StartsWith(line, "%%Page:")) {
        close(pos), part = Part::Page, partStart = next;
      } else if (StartsWith(line, "%%Trailer")) {
        close(pos), part = Part::Trailer, partStart = next;
      } else if (StartsWith(line, "%%EOF")) {
        close(pos), part = Part::Done, partStart = next;
      } else if (StartsWith(line, "%%EndComments") && part == Part::Header) {
        part = Part::Loose, partStart = next;
      }
    } else if (part == Part::Loose || (part == Part::Header && line[0] != '%')) {
      // Code outside the prolog and setup sections before the first page belongs to the setup.
      if (doc->pages.empty()) {
        if (looseStart == std::string_view::npos) looseStart = pos;
        looseEnd = next;
      }
      if (part == Part::Header) part = Part::Loose;
    }
    pos = next;
  }
  close(text.size());
  if (doc->pages.empty()) {
    *error = "the document has no %%Page comments: only documents that follow the structuring conventions are printed";
    return false;
  }
  if (doc->setup.empty() && looseStart != std::string_view::npos)
    doc->setup = text.substr(looseStart, looseEnd - looseStart);
  return true;
}

bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const std::function<void(HostDevice&)>& atStartDoc) {
  JobStream out(host, device);
  const long physW = device.gdiInfo.szlPhysSize.cx, physH = device.gdiInfo.szlPhysSize.cy;
  const long offX = device.gdiInfo.ptlPhysOffset.x, offY = device.gdiInfo.ptlPhysOffset.y;
  const int dpi = static_cast<int>(device.gdiInfo.ulLogPixelsX ? device.gdiInfo.ulLogPixelsX : 600);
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
  std::string header = "%%Title: (";
  header.append(doc.title.empty() ? std::string_view("Document") : doc.title);
  header += ")\n%%Creator: tn47host\n%%LanguageLevel: 2\n%%Pages: (atend)\n%%EndComments\n";
  out.Write(header);
  out.Write("%%BeginProlog\n");
  out.Inject(PSINJECT_BEGINPROLOG);
  out.Write(HostProcset(physW, physH, offX, offY, dpi));
  out.Write(doc.prolog);
  out.Inject(PSINJECT_ENDPROLOG);
  out.Write("%%EndProlog\n");
  // The document's page size, before the printer's own features of the setup.
  char pageSize[120];
  std::snprintf(pageSize, sizeof(pageSize), "<< /PageSize [%.2f %.2f] >> setpagedevice\n", physW * 72.0 / dpi,
                physH * 72.0 / dpi);
  out.Write(pageSize);
  out.Write("%%BeginSetup\n");
  out.Inject(PSINJECT_BEGINSETUP);
  out.Write(doc.setup);
  out.Inject(PSINJECT_ENDSETUP);
  out.Write("%%EndSetup\n");

  int number = 0;
  for (std::string_view body : doc.pages) {
    ++number;
    {
      QuietHooks quiet(device);
      host.StartPage(device);
    }
    out.Write("%%Page: " + std::to_string(number) + " " + std::to_string(number) + "\n");
    out.Write("%%BeginPageSetup\n");
    out.Inject(PSINJECT_BEGINPAGESETUP);
    // The first line after the page-setup injection may be commented out by it: it is the host's no-op.
    out.Write("% host page setup\n/pagesave save def\nmysetup concat\n");
    out.Inject(PSINJECT_ENDPAGESETUP);
    out.Write("%%EndPageSetup\n");
    // The document draws in the default user space, moved and scaled as the page setup says.
    out.Write("mysetup matrix invertmatrix concat\n");
    const size_t showpage = TrailingShowpage(body);
    if (showpage != std::string_view::npos) {
      out.Write(body.substr(0, showpage));
      out.Write("\n");
    } else {
      out.Write("3 dict begin /showpage {} def\n");
      out.Write(body);
      out.Write("\nend\n");
    }
    out.Inject(PSINJECT_SHOWPAGE);
    // The page end is the first line after the injection: a captured form comments it out there.
    out.Write("LH\npagesave restore\n");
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
  out.Write(doc.trailer);
  out.Write("%%Pages: " + std::to_string(number) + "\n");
  out.Inject(PSINJECT_EOF);
  out.Write("%%EOF\n");
  out.Inject(PSINJECT_ENDSTREAM);
  QuietHooks quiet(device);
  host.EndDoc(device);
  return true;
}

}  // namespace tn47host
