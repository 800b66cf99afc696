// Personal-information import: a deployment tool gives each user the values user authentication and account
// tracking need (user and department names and passwords, the authentication server, tree or domain name,
// expense code and its password) from section [PersonalInfo] of an INI file, without opening the pages.
// Values are checked with the rules of their edit fields; passwords are stored only encrypted.
//
// The user password is read by a small line reader of its own, which takes the file as Windows-1252 text
// whatever the system's ANSI code page is.
#pragma once

#include <platform/win32.h>

#include <cstddef>

// The largest file read (the personal values of one user fit in a few hundred bytes).
inline constexpr DWORD kPersonalInfoFileMaxBytes = 64 * 1024;

DRIVER_EXPORT int WINAPI SPRINST_PersonalInfoImport(const char* printerName, const char* fileName);

// One line of the file, without its line end.
class IniLine {
 public:
  IniLine(const WCHAR* text, size_t length);
  virtual ~IniLine();  // wipes the text
  IniLine(const IniLine&) = delete;
  IniLine& operator=(const IniLine&) = delete;
  const WCHAR* Text() const { return text_; }
  bool Valid() const { return text_ != nullptr; }
  IniLine* next = nullptr;

 private:
  WCHAR* text_ = nullptr;
  size_t length_ = 0;
};

// The lines of a file in order.
class IniLineList {
 public:
  IniLineList() = default;
  virtual ~IniLineList();
  IniLineList(const IniLineList&) = delete;
  IniLineList& operator=(const IniLineList&) = delete;
  IniLine* head = nullptr;
  IniLine* tail = nullptr;
};

// Appends a line of length characters; 1 done.
int AddIniLine(IniLineList* list, const WCHAR* text, size_t length);
// Reads a regular file of at most kPersonalInfoFileMaxBytes as Windows-1252 text and splits it at each CR LF;
// 1 when the whole file was read.
int ReadIniLines(IniLineList* list, LPCWSTR path);
// 1 for a section line ("[name]" after blanks); with a name only for that section (without regard to case),
// without one for any section with a name.
int IsIniSectionLine(const IniLine* line, LPCWSTR name);
// Splits "key = value" (blanks around both dropped, a value in double quotes loses them); key and value hold
// 260 characters. 1 when the line holds a "=".
int SplitIniKeyValue(const IniLine* line, WCHAR* key, WCHAR* value);
// The line of section's key (without regard to case) after the section line, up to the next section line;
// its value into value (size characters). Null when none.
const IniLine* FindIniKey(const IniLineList* list, const IniLine* section, LPCWSTR key, WCHAR* value, size_t size);
// The VQUserKey value of [PersonalInfo] into value (size characters); its length, 0 when there is none. A
// comment line, a line without "=" or another section before it ends the search.
size_t ReadPersonalInfoUserKey(const IniLineList* list, WCHAR* value, size_t size);
