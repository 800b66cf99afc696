// The settings document: the INI-like text of named sections and key=value lines in which presets,
// preset files (ZEP) and settings-transfer files keep document and printer settings.
//
// A document is a list of sections, each a list of lines. Every line keeps the text it was read with,
// so a document that is read and written again keeps its comments, blanks and unknown lines. Lookups
// take the first section of a name and, in it, the first key line of a key, compared code unit by code
// unit with regard to case. Keys and values are held cut to 1023 characters, section names to 255.
//
// Files are UTF-8 with a byte-order mark and CR LF line ends; text in memory is UTF-16 without a mark.
// Every operation returns non-zero for success and 0 for failure with the reason in the last error.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

inline constexpr size_t kSettingsSectionNameMax = 255;
inline constexpr size_t kSettingsKeyMax = 1023;
inline constexpr size_t kSettingsValueMax = 1023;

enum SettingsLineKind : int32_t {
  kSettingsLineComment = 0,   // begins with ";"; key and value empty
  kSettingsLineKey = 1,       // a key, with or without a value
  kSettingsLineEmptyKey = 2,  // empty, or an "=" with nothing before it
};

struct SettingsLine {
  WCHAR* text;  // the whole line as read (not terminated inside; see textLength), terminated copy
  size_t textLength;
  SettingsLineKind kind;
  WCHAR* key;    // terminated, at most kSettingsKeyMax characters
  WCHAR* value;  // terminated, at most kSettingsValueMax characters
  SettingsLine* prev;
  SettingsLine* next;
  uint8_t bIndexed;  // 1 while its section's index names this line as the first of its key
};

struct SettingsSection {
  WCHAR* name;  // terminated, at most kSettingsSectionNameMax characters; empty only for leading lines
  SettingsLine* firstLine;
  SettingsLine* lastLine;
  SettingsSection* prev;
  SettingsSection* next;
  void* keyIndex;    // the first key line of each key, kept by the functions below (null: lookups walk the lines)
  uint8_t bIndexed;  // 1 while the document's index names this section as the first of its name
};

struct SettingsDocument {
  SettingsSection* firstSection;
  SettingsSection* lastSection;
  void* sectionIndex;  // the first section of each name, kept by the functions below (null: lookups walk)
};

// An empty document, or null (out of memory).
SettingsDocument* CreateSettingsDocument();
// Parses length characters of text (need not be terminated). Null text or length 0: invalid parameter.
SettingsDocument* ParseSettingsDocument(const WCHAR* text, size_t length);
// The largest settings file read (16 MB): far above any document, well below what exhausts memory.
inline constexpr size_t kSettingsFileMaxBytes = 16u * 1024 * 1024;

// Reads a file (UTF-8, with or without the byte-order mark). Fails for an empty path, a file that cannot
// be read, a file larger than kSettingsFileMaxBytes (ERROR_FILE_TOO_LARGE), and a file that holds nothing
// (or only the mark). A file without any CR LF has its lines ended by LF alone.
SettingsDocument* ReadSettingsFile(LPCWSTR path);
// The document as UTF-16 text: allocated with new[], not terminated, no byte-order mark. *byteCount gets
// twice the number of characters. Free it with FreeSettingsText.
WCHAR* SerializeSettingsDocument(const SettingsDocument* doc, DWORD* byteCount);
void FreeSettingsText(WCHAR* text);
// Writes the document as UTF-8 with the byte-order mark through a temporary file beside the target, which
// replaces the old file only once everything is written; a failed write leaves the old file as it was.
// The file is readable and writable by its owner only.
BOOL WriteSettingsFile(const SettingsDocument* doc, LPCWSTR path);
// Frees the document, its sections and lines; accepts null.
void FreeSettingsDocument(SettingsDocument* doc);

// The value of a key into buffer (cleared first), cut to capacity - 1 characters; the default (or an
// empty string) when the section, the key or its value is absent.
BOOL GetSettingsRawValue(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, WCHAR* buffer,
                         size_t capacity);
// Sets key=value, replacing the first key line of that key in the first section of that name, or
// appending the line (and the section) at the end.
BOOL SetSettingsValue(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR value);
// Strings are written between double quotes with \n, \r, \", \' and \\ as escapes.
BOOL SetSettingsString(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCWSTR value);
// As SetSettingsString for a string in the ANSI code page.
BOOL SetSettingsAnsiString(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCSTR value);
// As SetSettingsAnsiString for the first length bytes of value (which need not be terminated).
BOOL SetSettingsAnsiStringN(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, LPCSTR value, size_t length);
// Reads a quoted string. An absent or empty value succeeds and leaves buffer untouched.
BOOL GetSettingsString(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, WCHAR* buffer, size_t capacity);
// As GetSettingsString, converted to the ANSI code page; an absent key gives an empty string. A value
// whose ANSI form does not fit capacity bytes with its terminator fails (ERROR_INSUFFICIENT_BUFFER) and
// leaves an empty string.
BOOL GetSettingsAnsiString(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, char* buffer, size_t capacity);
// Numbers as signed decimal text.
BOOL SetSettingsNumber(SettingsDocument* doc, LPCWSTR section, LPCWSTR key, int32_t value);
// Reads leading blanks, a sign and digits; an absent key or a value without digits gives 0.
BOOL GetSettingsNumber(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, int32_t* value);

// Removes the first key line of that key from the first section of that name; ERROR_FILE_NOT_FOUND when
// there is none.
BOOL DeleteSettingsKey(SettingsDocument* doc, LPCWSTR section, LPCWSTR key);
// The value of the first key line of that key in the first section of that name, as it stands in the
// document (quotes and escapes kept); null when the key is absent, so that an absent key and an empty value
// can be told apart.
const WCHAR* FindSettingsValue(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key);

// The first section of that name, or null.
const SettingsSection* FindSettingsSection(const SettingsDocument* doc, LPCWSTR name);
// Removes the first section of that name with all its lines; ERROR_FILE_NOT_FOUND when there is none.
BOOL DeleteSettingsSection(SettingsDocument* doc, LPCWSTR name);
