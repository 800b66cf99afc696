// The host's PostScript writer: from a PostScript document it writes the job as the host driver does, with
// its own header, its procset in the prolog, its setup, the pages and the trailer, calling the plug-in's
// Command at every injection point in the host's order and the plug-in's document and page hooks, every
// byte going through the plug-in's WritePrinter. Every byte of the document's code reaches the job in its
// order (ps_structure.h says which comment lines the host replaces by its own); the writer only chooses
// where the host's and the plug-in's text goes around it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render_host.h"

namespace tn47host {

// A document split into its top-level sections.
struct PsDocument {
  std::string title;               // the header's %%Title, decoded; empty without one
  std::string prolog;              // code before the end of the document's prolog
  std::string setup;               // code from there to the first page
  std::vector<std::string> pages;  // each page's code after its %%Page: comment
  std::string trailer;             // code after %%Trailer
  // No %%Page comments: the whole drawing is one page stream whose own showpages end its pages.
  bool pageStream = false;
};

// Splits a document into its sections; false with a message when it is not PostScript or holds a universal
// exit of the printer language.
bool ParsePsDocument(std::string_view text, PsDocument* doc, std::string* error);

// What runs around the job as the spooler client calls the UI plug-in: atStartDoc after the document
// started (the job exists), before the job stream begins (where the UI plug-in's document event and escapes
// of the job start come; it sets device.cancelled when the job is gone from the spooler, and the job then
// ends without its document); atStartPage before each page's start (the first page's before the job stream
// begins, as the host driver starts writing the job at its first page).
// formCapture: the job is captured as an overlay form, whose replay on another job's page keeps only its first
// page (the plug-in turns the prolog and setup off there): the first page then carries the document's prolog
// and setup code again, run only inside the form's replay, in a dictionary of the form's own.
struct PsJobHooks {
  std::function<void(HostDevice&)> atStartDoc;
  std::function<void(HostDevice&)> atStartPage;
  bool formCapture = false;
};

// The message of a job ended at its start because the plug-in cancelled it.
inline constexpr const char* kJobCancelledAtStart = "the job was cancelled at its start";

// Plays the document through the plug-in on the device (whose job is started here) and ends the job.
// The spool file is host.SpoolFile(device). The job's %%Title is docName. False with a message when a hook
// refuses or the job was cancelled at its start.
bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const std::function<void(HostDevice&)>& atStartDoc = {});
bool WritePsJob(RenderHost& host, HostDevice& device, const PsDocument& doc, const std::u16string& docName,
                std::string* error, const PsJobHooks& hooks);

// Printing a document file without holding it: ProbePsFile reads its start (to its first page comment; a
// document without one to its end), StreamPsJob then reads it again in blocks and writes the job as it reads,
// with the bytes WritePsJob writes for the same document. A document that ended within the first block the
// start's reading took is kept from there (whole) and not read again: the job is written from the bytes that
// were probed.
struct PsFileStart {
  std::string title;         // the header's %%Title, decoded; empty without one
  bool pageStream = false;   // no %%Page comments: one page stream
  bool pageIsSetup = false;  // one page stream whose setup holds code: that code is the page (else the prolog's)
  std::optional<std::string> whole;  // the whole document, when it was shorter than the first block read
  // The paper the document was laid out for, in points (0 when it says none): the header's %%DocumentMedia,
  // else the PageSize its setup asks for, else a %%BoundingBox from 0 0; paperFrom names the source.
  double paperWidth = 0;
  double paperHeight = 0;
  std::string paperFrom;
};
// False with a message when the file cannot be read, is not PostScript, or its start holds a universal exit.
bool ProbePsFile(const std::string& path, PsFileStart* start, std::string* error);
// The same of a document already open (read from its current offset; the descriptor stays open). path names it
// in messages.
bool ProbePsFile(int fd, const std::string& path, PsFileStart* start, std::string* error);

enum class PsStreamResult {
  Written,    // the job is complete
  Refused,    // the document was refused part-way (a universal exit further on): the job is incomplete
  Failed,     // the file could not be read, or the plug-in refused the document's start
  Cancelled,  // the job was cancelled at its start (by the UI plug-in): nothing of the document was written
};
// Plays the document file through the plug-in as WritePsJob does, reading it in blocks (or taking start.whole
// without opening the file); *pages is the number of pages written. Anything but Written leaves the job incomplete: the
// caller deletes it.
PsStreamResult StreamPsJob(RenderHost& host, HostDevice& device, const std::string& path, const PsFileStart& start,
                           const std::u16string& docName, std::string* error, int* pages, const PsJobHooks& hooks = {});

// The document name as the job's %%Title value: a PostScript string, control characters as octal escapes,
// at most 200 bytes of the name (whole UTF-8 characters).
std::string DscTitleString(const std::u16string& docName);

}  // namespace tn47host
