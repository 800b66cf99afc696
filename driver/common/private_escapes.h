// The private escapes between the UI plug-in and the rendering plug-in: the UI plug-in sends them with
// ExtEscape on the job's device context while an application prints, and the rendering plug-in answers them.
#pragma once

#include <cstddef>
#include <cstdint>

// No input; output the job's OEMDEV (7,520 bytes). Non-zero when copied.
#define OEMESC_GET_OEMDEV 0x10002
// No input; output the job's OemPdev (848 bytes).
#define OEMESC_GET_PDEV 0x10003
// Input: an 8-byte file handle, open for reading and writing and positioned after the form header; the job's
// output goes to that file from then on (the receiver owns the handle once it accepted it).
#define OEMESC_SET_CAPTURE_FILE 0x40001
// No input or output: the job's output is suppressed (its authentication was cancelled).
#define OEMESC_SUPPRESS_OUTPUT 0x40002
#define OEMESC_QUERY_SUPPRESS 0x40003
// No input or output: the user cancelled the form-capture dialog.
#define OEMESC_CANCEL_FORM_CAPTURE 0x40030
// Non-zero when form capture was cancelled for the job.
#define OEMESC_QUERY_FORM_CAPTURE_CANCELLED 0x40031

// The OemPdev as the UI plug-in sees it: its size and where its 64-bit capture-file handle lies (all ones:
// no capture file).
inline constexpr size_t kOemPdevSize = 848;
inline constexpr size_t kOemPdevCaptureFileOffset = 792;
inline constexpr uint64_t kNoCaptureFileHandle = ~uint64_t{0};
