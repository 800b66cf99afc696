// Path mapping and text helpers shared by the file, INI and module code of the platform layer.
//
// The mapping rule itself is documented in platform/files.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/strings.h"
#include "platform/types.h"

struct stat;

namespace platform::fsmap {

// UTF-16 <-> UTF-8 for file names; unpaired surrogates / invalid bytes become U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view s) { return WideToUtf8(s); }
inline std::u16string Utf8ToUtf16(std::string_view s) { return Utf8ToWide(s); }

// ANSI code page <-> UTF-16 for the A entry points and ANSI INI files.
std::u16string AnsiToWide(std::string_view s);
std::string WideToAnsi(std::u16string_view s);

// Length of a NUL-terminated UTF-16 string.
size_t WLen(const WCHAR* s);

// Folder that holds the drive folders (TN47_ROOT, or beside the system store, or /tmp/tn47-root).
std::string RootFolder();

// Maps a Windows-style (or Linux) path to the host file system, resolving each existing component
// exactly first and then case-insensitively. nullopt when the form is not supported (UNC, devices);
// the last error is set then.
std::optional<std::string> MapPath(std::u16string_view path);

// MapPath, and what the mapping found at the mapped path itself: *seen_ok tells whether it looked at it and it
// was there, *seen is then its lstat (a link itself, not what it names). A caller about to look at the path
// again takes this instead of asking the file system twice in a row. *seen_absent (when given) tells that it
// looked and found no entry of that name, in any case, in a folder that is there.
std::optional<std::string> MapPath(std::u16string_view path, struct stat* seen, bool* seen_ok,
                                   bool* seen_absent = nullptr);

// Creates a folder and its parents; true when it exists afterwards.
bool EnsureFolder(const std::string& host_path);

// Win32 error for the errno of a failed file operation on host_path (tells a missing file from a
// missing folder).
DWORD ErrorFromErrno(int err, const std::string& host_path);

// Case-insensitive comparison of UTF-16 names (ASCII and Latin-1 letters fold).
bool NameEqualsNoCase(std::u16string_view a, std::u16string_view b);
char16_t FoldChar(char16_t c);

}  // namespace platform::fsmap
