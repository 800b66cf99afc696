// Writing PostScript text into the job at an injection point: one DrvWriteSpoolBuf call per literal or
// formatted line, as the host expects.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Formatted lines are built in a buffer of this size (at most one character less is written).
inline constexpr size_t kPsLineBuffer = 128;

// Writes count bytes through the host's DrvWriteSpoolBuf; the host's answer is not needed by any caller.
void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, size_t count);
// Writes a zero-terminated literal.
void PsWrite(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text);
// Writes a text of several lines one line at a time, each with its line end ("\n", the last line perhaps
// without): a procedure set kept as one literal goes out in the writes its lines would have been.
void PsWriteLines(DEVOBJ* devobj, IPrintOemDriverPS* driver, std::string_view text);
// Formats one line (cut at kPsLineBuffer - 1 characters) and writes it. The format is always a literal
// of this library, never a text from a file or a user.
void PsPrintf(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* format, ...);

// A factor in millionths as PostScript text: s div 1000000, a point, s mod 1000000 in six digits.
void FormatMillionths(uint32_t s, char* out, size_t size);

// Text as the inside of a PostScript string: "\", "(" and ")" get a backslash, bytes outside printable
// ASCII become \ooo. Whole escapes only; always terminated within size. The length written.
size_t EscapePsString(const char* text, char* out, size_t size);
