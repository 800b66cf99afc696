// Command texts of the job ticket: unquoting, the placeholders inside them, and their expansion into one
// write to the spool stream.
//
// A command text is an optionally quoted string with escapes (\" \\ \n \r \xHH, a backslash before any
// other character gives that character), optionally followed by blanks and "/OMIT". Inside it a
// placeholder %s{origin(name),length,encoding,cipher} stands for a job value:
//   origin   "API" (any case) for the system values, anything else for the driver's own values;
//   name     0-31 characters, compared byte for byte;
//   length   0-3 decimal digits, the largest value in bytes;
//   encoding "UTF8" for UTF-8, otherwise the ANSI code page;
//   cipher   "DES" or "AES": the value is encrypted for the device and written in hexadecimal.
//
// Values never change what the command says. A name (job, document, user, host) loses its control characters
// and DEL and has a double quote turned into a single one; any other value typed by a user or answered by a
// device that would put a control character, DEL or a double quote into the line unencrypted makes the
// command stay out of the job (the reason goes to the debug output). Only texts of the model's own
// description files turn "\\" into a line break.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "command_tables.h"
#include "load_tables.h"

inline constexpr size_t kCommandTextBuffer = 1024;  // the unquoted text
inline constexpr size_t kPlaceholderValueBuffer = 1024;
inline constexpr size_t kCommandOutputBuffer = 2048;  // at most 2047 bytes are written
inline constexpr size_t kPlaceholderNameMax = 31;

inline constexpr int kCipherNone = 0;
inline constexpr int kCipherDes = 1;
inline constexpr int kCipherAes = 2;

// A parsed placeholder.
struct CommandPlaceholder {
  bool systemForm;  // origin "API"
  char szName[kPlaceholderNameMax + 1];
  int length;  // the largest value in bytes (0-999)
  bool utf8;
  int cipher;       // kCipherNone, kCipherDes, kCipherAes
  size_t consumed;  // bytes from the "%" through the closing "}"
};

// What a resolution says about its value beyond the bytes.
struct PlaceholderValueInfo {
  bool known = false;         // the name is one of the job values
  bool modelText = false;     // the value is a text of the model's description files
  bool clearInOutput = true;  // the value reaches the stream as text (no cipher, or a device without one)
  bool name = false;          // a name (job, document, user, host): cleaned for its line rather than left out
};

// Unquotes text into out (capacity bytes, zero-filled by the caller); the number of bytes produced. Stops at
// the closing quote, the end of the text or a full buffer.
size_t UnquoteCommandText(const char* text, char* out, size_t capacity);

// Parses a placeholder at text (which must begin "%s{"); false for a malformed one.
bool ParseCommandPlaceholder(const char* text, CommandPlaceholder* out);

// Index of the first item whose name equals name; the index of the empty end item when none does.
size_t FindCommandItem(const CommandItem* items, const char* name);
// The same over 64-byte {name, value} rows.
size_t FindSettingItem(const ColorSettingRow64* rows, const char* name);

// The last step of most values: text copied (utf8: from the ANSI code page into UTF-8) into value, at most
// allowed bytes, whole characters only, terminated within allowed + 1 bytes. modelText: "\\" pairs become
// CR LF (the model writes line breaks of its display texts that way). Always 1.
int FormatJobValue(const char* text, bool utf8, char* value, size_t allowed, bool modelText);

// Resolves the placeholder at text into value (capacity bytes and one more for the terminator). 1 resolved
// (the value may be empty), 0 failed. interim: optional reference to an interim-screen answers record.
int ResolvePlaceholder(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, char* value, size_t capacity,
                       size_t* valueLength, int* cipher, const BYTE* const* interim,
                       PlaceholderValueInfo* info = nullptr);

// Expands a command text and writes it in one DrvWriteSpoolBuf call. 0 when the command failed (nothing
// written); non-zero when it was written, dropped by "/OMIT", empty, or left out because of a value.
int ExpandCommandText(DEVOBJ* devobj, IPrintOemDriverPS* driver, const char* text, const BYTE* const* interim);

// Finds the item of that name among an entry's items and expands it; a missing item writes nothing and
// counts as done.
int EmitNamedCommand(DEVOBJ* devobj, IPrintOemDriverPS* driver, const CommandItem* items, const char* itemName,
                     const BYTE* const* interim);
