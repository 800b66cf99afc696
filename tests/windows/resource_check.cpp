// Windows check of a resource library: every resource of the resource file the library was linked from is
// found in the loaded library by the system's own resource functions, with the same bytes, and the
// system's loaders read them: each string of a string table through LoadStringW, each bitmap through
// LoadBitmapW (the size of its header), each icon and cursor group through LoadImageW, each menu through
// LoadMenuIndirectW and each dialog template through CreateDialogIndirectParamW (hidden).
//   resource_check LIBRARY.DLL RESOURCES.res
// Prints one line per failure and a summary; exits 0 only when everything matched.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
  bool typeIsId = false;
  WORD typeId = 0;
  std::wstring typeName;
  bool nameIsId = false;
  WORD nameId = 0;
  std::wstring name;
  WORD language = 0;
  std::vector<uint8_t> data;
};

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
WORD Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }

// Reads a type or name of a resource header; false when it runs past the header.
bool NameOrId(const std::vector<uint8_t>& b, size_t& at, size_t end, bool& isId, WORD& id, std::wstring& text) {
  if (at + 2 > end) return false;
  if (Word(b, at) == 0xffff) {
    if (at + 4 > end) return false;
    isId = true;
    id = Word(b, at + 2);
    at += 4;
    return true;
  }
  isId = false;
  while (true) {
    if (at + 2 > end) return false;
    WORD c = Word(b, at);
    at += 2;
    if (c == 0) return true;
    text.push_back(static_cast<wchar_t>(c));
  }
}

bool ReadRes(const char* path, std::vector<Entry>& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  while (at + 8 <= b.size()) {
    uint32_t dataSize = Dword(b, at);
    uint32_t headerSize = Dword(b, at + 4);
    if (headerSize < 32 || at + headerSize + dataSize > b.size()) return false;
    Entry e;
    size_t p = at + 8;
    const size_t headerEnd = at + headerSize;
    if (!NameOrId(b, p, headerEnd, e.typeIsId, e.typeId, e.typeName)) return false;
    if (!NameOrId(b, p, headerEnd, e.nameIsId, e.nameId, e.name)) return false;
    p = (p + 3) & ~size_t{3};
    if (p + 16 > headerEnd) return false;
    e.language = Word(b, p + 6);
    e.data.assign(b.begin() + headerEnd, b.begin() + headerEnd + dataSize);
    if (!(e.typeIsId && e.typeId == 0)) out.push_back(std::move(e));
    at = (headerEnd + dataSize + 3) & ~size_t{3};
  }
  return at == b.size();
}

LPCWSTR TypeOf(const Entry& e) { return e.typeIsId ? MAKEINTRESOURCEW(e.typeId) : e.typeName.c_str(); }
LPCWSTR NameOf(const Entry& e) { return e.nameIsId ? MAKEINTRESOURCEW(e.nameId) : e.name.c_str(); }

std::string Describe(const Entry& e) {
  char s[96];
  std::string type = e.typeIsId ? std::to_string(e.typeId) : "named";
  std::string name = e.nameIsId ? std::to_string(e.nameId) : "named";
  std::snprintf(s, sizeof s, "type %s name %s language 0x%04x", type.c_str(), name.c_str(), e.language);
  return s;
}

// One node of a version tree: its key, its text value (wType 1) and where its children start and end.
struct VersionNode {
  std::wstring key;
  std::wstring text;
  size_t children = 0;
  size_t end = 0;
};

VersionNode ReadVersionNode(const std::vector<uint8_t>& b, size_t at) {
  VersionNode n;
  const WORD length = Word(b, at);
  const WORD valueLength = Word(b, at + 2);
  const WORD type = Word(b, at + 4);
  size_t p = at + 6;
  while (p + 2 <= b.size() && Word(b, p) != 0) {
    n.key.push_back(static_cast<wchar_t>(Word(b, p)));
    p += 2;
  }
  p = (p + 2 + 3) & ~size_t{3};
  size_t valueBytes = type == 1 ? valueLength * size_t{2} : valueLength;
  for (size_t i = 0; type == 1 && i + 1 < valueLength; ++i) n.text.push_back(static_cast<wchar_t>(Word(b, p + 2 * i)));
  n.children = (p + valueBytes + 3) & ~size_t{3};
  n.end = at + length;
  return n;
}

// The version resource as VerQueryValueW reads it from the loaded file: the fixed part and every text of
// every string table equal to those of the resource file. (The linker's resource converter writes the
// version tree again, with the lengths of text nodes without their trailing padding, as the platform's
// resource compiler does; the bytes then differ, the values must not.)
int CheckVersion(const char* path, const Entry& e) {
  int failures = 0;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  std::vector<uint8_t> info(size);
  if (!size || !GetFileVersionInfoA(path, 0, size, info.data())) {
    std::printf("FAIL GetFileVersionInfo %s\n", path);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  VersionNode root = ReadVersionNode(e.data, 0);
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixedSize != sizeof(VS_FIXEDFILEINFO) || root.children < sizeof(VS_FIXEDFILEINFO) ||
      std::memcmp(fixed, e.data.data() + root.children - sizeof(VS_FIXEDFILEINFO), sizeof(VS_FIXEDFILEINFO)) != 0) {
    std::printf("FAIL VerQueryValueW fixed file information\n");
    ++failures;
  }
  for (size_t at = root.children; at < root.end;) {
    VersionNode group = ReadVersionNode(e.data, at);
    if (group.end <= at) break;
    for (size_t t = group.children; group.key == L"StringFileInfo" && t < group.end;) {
      VersionNode table = ReadVersionNode(e.data, t);
      if (table.end <= t) break;
      for (size_t v = table.children; v < table.end;) {
        VersionNode value = ReadVersionNode(e.data, v);
        if (value.end <= v) break;
        std::wstring query = L"\\StringFileInfo\\" + table.key + L"\\" + value.key;
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) ||
            std::wstring(text) != value.text) {
          std::printf("FAIL VerQueryValueW %ls\n", query.c_str());
          ++failures;
        }
        v = (value.end + 3) & ~size_t{3};
      }
      t = (table.end + 3) & ~size_t{3};
    }
    at = (group.end + 3) & ~size_t{3};
  }
  return failures;
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: resource_check LIBRARY.DLL RESOURCES.res\n");
    return 2;
  }
  std::vector<Entry> entries;
  if (!ReadRes(argv[2], entries) || entries.empty()) {
    std::printf("FAIL cannot read the resource file %s\n", argv[2]);
    return 1;
  }
  HMODULE code = LoadLibraryA(argv[1]);
  if (!code) {
    std::printf("FAIL LoadLibrary %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  int failures = 0;
  int strings = 0, bitmaps = 0, groups = 0, menus = 0, dialogs = 0;
  for (const Entry& e : entries) {
    if (e.typeIsId && e.typeId == 16) {  // RT_VERSION
      failures += CheckVersion(argv[1], e);
      continue;
    }
    HRSRC found = FindResourceExW(code, TypeOf(e), NameOf(e), e.language);
    HGLOBAL loaded = found ? LoadResource(code, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || SizeofResource(code, found) != e.data.size() ||
        std::memcmp(bytes, e.data.data(), e.data.size()) != 0) {
      std::printf("FAIL FindResourceExW %s: %s\n", Describe(e).c_str(), found ? "other bytes" : "not found");
      ++failures;
      continue;
    }
    if (!e.typeIsId) continue;
    switch (e.typeId) {
      case 6: {  // RT_STRING: block n holds the ids 16 (n - 1) .. 16 (n - 1) + 15
        size_t at = 0;
        for (UINT i = 0; i < 16; ++i) {
          WORD length = Word(e.data, at);
          std::wstring expected;
          for (WORD k = 0; k < length; ++k) expected.push_back(static_cast<wchar_t>(Word(e.data, at + 2 + 2 * k)));
          at += 2 + 2 * static_cast<size_t>(length);
          if (length == 0) continue;
          UINT id = (e.nameId - 1u) * 16u + i;
          const wchar_t* text = nullptr;
          int n = LoadStringW(code, id, reinterpret_cast<LPWSTR>(&text), 0);
          if (n != length || std::wstring(text, static_cast<size_t>(n)) != expected) {
            std::printf("FAIL LoadStringW %u\n", id);
            ++failures;
          }
          ++strings;
        }
        break;
      }
      case 2: {  // RT_BITMAP
        HBITMAP bitmap = LoadBitmapW(code, NameOf(e));
        BITMAP info{};
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(e.data.data());
        if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth != header->biWidth ||
            info.bmHeight != (header->biHeight < 0 ? -header->biHeight : header->biHeight)) {
          std::printf("FAIL LoadBitmapW %s\n", Describe(e).c_str());
          ++failures;
        }
        if (bitmap) DeleteObject(bitmap);
        ++bitmaps;
        break;
      }
      case 14:    // RT_GROUP_ICON
      case 12: {  // RT_GROUP_CURSOR
        UINT kind = e.typeId == 14 ? IMAGE_ICON : IMAGE_CURSOR;
        HANDLE image = LoadImageW(code, NameOf(e), kind, 0, 0, LR_DEFAULTSIZE);
        if (!image) {
          std::printf("FAIL LoadImageW %s\n", Describe(e).c_str());
          ++failures;
        } else if (kind == IMAGE_ICON) {
          DestroyIcon(static_cast<HICON>(image));
        } else {
          DestroyCursor(static_cast<HCURSOR>(image));
        }
        ++groups;
        break;
      }
      case 4: {  // RT_MENU
        HMENU menu = LoadMenuIndirectW(e.data.data());
        if (!menu || GetMenuItemCount(menu) <= 0) {
          std::printf("FAIL LoadMenuIndirectW %s\n", Describe(e).c_str());
          ++failures;
        }
        if (menu) DestroyMenu(menu);
        ++menus;
        break;
      }
      case 5: {  // RT_DIALOG, created hidden and without its parent's style bits that need a parent
        std::vector<uint8_t> copy = e.data;
        const bool extended = Word(copy, 0) == 1 && Word(copy, 2) == 0xffff;
        const size_t styleAt = extended ? 12 : 0;
        DWORD style = Dword(copy, styleAt) & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD | WS_DISABLED);
        style |= WS_POPUP;
        std::memcpy(copy.data() + styleAt, &style, sizeof style);
        HWND dialog =
            CreateDialogIndirectParamW(code, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr, QuietDialog, 0);
        if (!dialog) {
          std::printf("FAIL CreateDialogIndirectParamW %s: error %lu\n", Describe(e).c_str(), GetLastError());
          ++failures;
        } else {
          DestroyWindow(dialog);
        }
        ++dialogs;
        break;
      }
      default:
        break;
    }
  }
  std::printf(
      "%s: %zu resources; %d strings, %d bitmaps, %d icon and cursor groups, %d menus, %d dialogs read; "
      "%d failures\n",
      argv[1], entries.size(), strings, bitmaps, groups, menus, dialogs, failures);
  FreeLibrary(code);
  return failures == 0 ? 0 : 1;
}
