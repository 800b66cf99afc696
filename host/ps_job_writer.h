// The host's PostScript writer: from a document that follows the document structuring conventions it
// writes the job as the host driver does, with its own header, its procset in the prolog, its setup, the
// pages and the trailer, calling the plug-in's Command at every injection point in the host's order and
// the plug-in's document and page hooks, every byte going through the plug-in's WritePrinter.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render_host.h"

namespace tn47host {

// A DSC document, as views into its text (which must outlive it).
struct PsDocument {
  std::string_view title;
  std::string_view prolog;              // between %%BeginProlog and %%EndProlog
  std::string_view setup;               // between %%BeginSetup and %%EndSetup
  std::vector<std::string_view> pages;  // each page's body after its %%Page: line
  std::string_view trailer;             // after %%Trailer, up to %%EOF
};

// Splits a document by its comments; false with a message when it is not PostScript or has no %%Page.
bool ParsePsDocument(std::string_view text, PsDocument* doc, std::string* error);

// Plays the document through the plug-in on the device (whose job is started here) and ends the job.
// The spool file is host.SpoolFile(device). atStartDoc runs after the document started, before the job
// stream begins (where the UI plug-in's escapes of the job start come). The UI plug-in's per-user job values
// are written before the device context is enabled (job_start.h). False with a message when a hook refuses.
bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const std::function<void(HostDevice&)>& atStartDoc = {});

}  // namespace tn47host
