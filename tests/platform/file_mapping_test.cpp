// Read-only file mappings of the platform layer: views share one image per unchanged file, a changed file is
// never seen through an old image, and a mapped file cannot be shrunk through the layer.
#include <platform/file_mapping.h>
#include <platform/win32.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "latin1_text.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using platformtest::W;

// Drives the Win32-style file mapping calls against real files in the test's temporary folder and
// compares what the views show with the bytes written. Content is written with standard streams,
// outside the layer, and then opened, mapped and read through it. The whole-file helper closes
// both of its handles before it returns, so from then on the view alone stands for the mapping and
// the test must unmap it. Refusals are judged by the return value together with GetLastError.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class FileMappingTest : public tn47test::FreshStoreTest {
 protected:
  // Sharing includes writing, so this handle by itself does not forbid a writer. The caller checks
  // for INVALID_HANDLE_VALUE and closes the handle.
  HANDLE OpenRead(const fs::path& p) {
    return CreateFileW(W(p.string()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // A view of the whole file (through a mapping handle closed at once), or null.
  const char* MapWhole(const fs::path& p) {
    HANDLE f = OpenRead(p);
    // The two creating calls report failure differently: CreateFileW gives INVALID_HANDLE_VALUE,
    // CreateFileMappingW gives null. Swapping the checks would let a failed handle through.
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    // A maximum size of zero takes the current size of the file. An empty file therefore has
    // nothing to map and ends as a null result here.
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(f);
    if (!m) return nullptr;
    const void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
    // A view does not depend on the mapping handle, so closing it here leaves v readable. The
    // caller owns the view and ends it with UnmapViewOfFile.
    CloseHandle(m);
    return static_cast<const char*>(v);
  }
};

TEST_F(FileMappingTest, ViewsOfAnUnchangedFileShareOneImageAndOutliveTheirHandles) {
  const fs::path p = tmp() / "a.bin";
  // The text is 23 bytes long. The comparisons below pass that length because a view carries no
  // terminating zero.
  WriteBytes(p, "first image of the file");
  const char* a = MapWhole(p);
  const char* b = MapWhole(p);
  ASSERT_NE(a, nullptr) << GetLastError();
  EXPECT_EQ(a, b);  // one image for both
  EXPECT_EQ(std::string(a, 23), "first image of the file");
  // a and b are the same address, so the layer has to count views per address: this call gives up
  // one of two, and b must stay readable.
  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_EQ(std::string(b, 23), "first image of the file");  // the other view still reads
  EXPECT_TRUE(UnmapViewOfFile(b));
  // Clearing the error first shows that the code read below was set by the failing call and is not
  // a leftover.
  SetLastError(0);
  EXPECT_FALSE(UnmapViewOfFile(b));  // each view is unmapped once
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(UnmapViewOfFile(a + 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

// Every way a file changes between two mappings: the second mapping shows the new bytes.
TEST_F(FileMappingTest, AChangedFileIsNeverSeenThroughItsOldImage) {
  // The rows of equal size matter most, because the size cannot reveal the change: "same size
  // AAAA" and "same size BBBB" are both 14 bytes.
  struct Case {
    const char* what;
    std::string before, after;
    bool replace;  // a new file renamed over the old one (another inode) rather than rewritten in place
  } cases[] = {
      {"rewritten shorter", "0123456789abcdef", "xyz", false},
      {"rewritten longer", "0123", "0123456789", false},
      {"rewritten at the same size", "same size AAAA", "same size BBBB", false},
      {"replaced at the same size", "replaced AAAA", "replaced BBBB", true},
      {"replaced by a longer file", "short", "a longer file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = tmp() / "changing.bin";
    WriteBytes(p, c.before);
    const char* old = MapWhole(p);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(old, c.before.size()), c.before);
    // The view must be gone before the rewrite, since std::ofstream truncates the file without
    // asking the layer.
    ASSERT_TRUE(UnmapViewOfFile(old));  // idle now, possibly kept for the next mapping
    if (c.replace) {
      WriteBytes(tmp() / "new.bin", c.after);
      // The rename puts a different file under the old name, so an image looked up by path alone
      // would show the old bytes.
      fs::rename(tmp() / "new.bin", p);
    } else {
      WriteBytes(p, c.after);
    }
    const char* now = MapWhole(p);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::string(now, c.after.size()), c.after);
    ASSERT_TRUE(UnmapViewOfFile(now));
    // The next row uses the same path again, so its first comparison would also catch an image
    // left over from this row.
    fs::remove(p);
  }
}

TEST_F(FileMappingTest, ViewsAtAnOffsetAndWithinASmallerMapping) {
  const fs::path p = tmp() / "big.bin";
  // The file has 196708 bytes: three blocks of 65536 filled with 'a', 'b' and 'c', then 100 bytes
  // of 'd'. A single byte thus tells which block a view starts in.
  std::string bytes(3 * 65536 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i / 65536));
  WriteBytes(p, bytes);
  HANDLE f = OpenRead(p);
  // The mapping covers 131082 bytes, so it ends 10 bytes into the 'c' block although the file goes
  // on.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 2 * 65536 + 10, nullptr);
  ASSERT_NE(m, nullptr) << GetLastError();
  // Offset and length are both 65536, so indexes 0 and 65535 are the two ends of the 'b' block.
  const char* second = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 65536));
  ASSERT_NE(second, nullptr) << GetLastError();
  EXPECT_EQ(second[0], 'b');
  EXPECT_EQ(second[65535], 'b');
  // From offset 131072 the mapping has 10 bytes left, which makes index 9 the last readable one.
  const char* third = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 2 * 65536, 0));
  ASSERT_NE(third, nullptr) << GetLastError();  // 0 bytes: to the end of the mapping
  EXPECT_EQ(third[9], 'c');
  SetLastError(0);
  // The file does have an eleventh byte here, so the refusal comes from the size of the mapping
  // and not from the size of the file.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 2 * 65536, 11), nullptr);  // one byte past the mapping
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(UnmapViewOfFile(third));
  CloseHandle(m);
  CloseHandle(f);
}

TEST_F(FileMappingTest, WhatIsNotOfferedFailsWithItsError) {
  const fs::path p = tmp() / "f.bin";
  const fs::path empty = tmp() / "empty.bin";
  WriteBytes(p, "0123456789");
  WriteBytes(empty, "");
  HANDLE f = OpenRead(p);
  HANDLE e = OpenRead(empty);
  // Opened for writing alone, to show that a mapping needs a handle with read access.
  HANDLE w = CreateFileW(W(p.string()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_NE(e, INVALID_HANDLE_VALUE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // A sizeLow of 0 means the size of the file. The row without a file has to give a size, as there
  // is none to take it from, and 11 is one more than the 10 bytes of f.bin.
  struct MappingCase {
    const char* what;
    HANDLE file;
    DWORD protect;
    DWORD sizeLow;
    const WCHAR* name;
    DWORD error;
  } mappings[] = {
      {"writable", f, PAGE_READWRITE, 0, nullptr, ERROR_CALL_NOT_IMPLEMENTED},
      {"copy on write", f, PAGE_WRITECOPY, 0, nullptr, ERROR_CALL_NOT_IMPLEMENTED},
      {"named", f, PAGE_READONLY, 0, WSTR("Local\\shared"), ERROR_CALL_NOT_IMPLEMENTED},
      {"without a file", INVALID_HANDLE_VALUE, PAGE_READONLY, 16, nullptr, ERROR_CALL_NOT_IMPLEMENTED},
      {"a handle without read access", w, PAGE_READONLY, 0, nullptr, ERROR_ACCESS_DENIED},
      {"an empty file", e, PAGE_READONLY, 0, nullptr, ERROR_FILE_INVALID},
      {"larger than the file", f, PAGE_READONLY, 11, nullptr, ERROR_INVALID_PARAMETER},
      {"not a handle", reinterpret_cast<HANDLE>(0x7777), PAGE_READONLY, 0, nullptr, ERROR_INVALID_HANDLE},
  };
  for (const MappingCase& c : mappings) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.sizeLow, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // With read-only protection, no name and the file's own size, the same handle f maps. The
  // 10-byte mapping serves the view rows below.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // An offset must be a multiple of 65536. 4096 fails on that rule, while 65536 meets it and fails
  // because the mapping has just 10 bytes.
  struct ViewCase {
    const char* what;
    HANDLE mapping;
    DWORD access;
    DWORD offsetLow;
    SIZE_T bytes;
    DWORD error;
  } views[] = {
      {"for writing", m, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"for reading and writing", m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"copy on write", m, FILE_MAP_COPY, 0, 0, ERROR_CALL_NOT_IMPLEMENTED},
      {"executable", m, FILE_MAP_READ | FILE_MAP_EXECUTE, 0, 0, ERROR_CALL_NOT_IMPLEMENTED},
      {"an unaligned offset", m, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"past the end", m, FILE_MAP_READ, 65536, 0, ERROR_ACCESS_DENIED},
      {"more bytes than mapped", m, FILE_MAP_READ, 0, 11, ERROR_ACCESS_DENIED},
      {"a file handle", f, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
  };
  for (const ViewCase& c : views) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(c.mapping, c.access, 0, c.offsetLow, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  CloseHandle(m);
  SetLastError(0);
  // No handle is opened after the close, so the old value cannot have been given to a new object.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0), nullptr);  // a closed mapping
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(f);
  CloseHandle(e);
  CloseHandle(w);
}

// Shrinking a file under a live view would take pages from under its readers: refused while a view or a
// mapping lives, allowed again once they are gone.
TEST_F(FileMappingTest, AMappedFileCannotBeShrunkThroughTheLayer) {
  const fs::path p = tmp() / "mapped.bin";
  const std::u16string wp = W(p.string());
  auto openWith = [&](DWORD disposition) {
    return CreateFileW(wp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  struct Case {
    const char* what;
    bool viaSetEndOfFile;
    DWORD disposition;
  } cases[] = {
      {"SetEndOfFile", true, OPEN_EXISTING},
      {"CREATE_ALWAYS", false, CREATE_ALWAYS},
      {"TRUNCATE_EXISTING", false, TRUNCATE_EXISTING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(p, "bytes a reader holds in its view");
    // MapWhole has closed its handles, so the view alone must be enough to block the shrinking.
    const char* view = MapWhole(p);
    ASSERT_NE(view, nullptr);
    // Tries one way of shrinking and returns whether it worked, leaving the error of the failed
    // call for the caller. It runs twice per row, first under the view and then after it is gone.
    auto shrink = [&]() -> bool {
      if (!c.viaSetEndOfFile) {
        // Both dispositions cut the file during the open itself, so a refusal shows up as a failed
        // open.
        HANDLE h = openWith(c.disposition);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
      }
      HANDLE h = openWith(OPEN_EXISTING);
      if (h == INVALID_HANDLE_VALUE) return false;
      // SetEndOfFile cuts at the current file position, so success would take the file from 32
      // bytes to 5.
      SetFilePointer(h, 5, nullptr, FILE_BEGIN);
      BOOL ok = SetEndOfFile(h);
      // CloseHandle may change the last error, so the one from SetEndOfFile is saved and put back.
      DWORD err = GetLastError();
      CloseHandle(h);
      SetLastError(err);
      return ok != FALSE;
    };
    SetLastError(0);
    EXPECT_FALSE(shrink());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    EXPECT_EQ(std::string(view, 5), "bytes");
    EXPECT_EQ(fs::file_size(p), 32u);
    ASSERT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(shrink()) << GetLastError();  // an image kept idle does not hold the file
    EXPECT_LT(fs::file_size(p), 32u);
  }
  // Growing stays allowed under a view.
  WriteBytes(p, "0123456789");
  const char* view = MapWhole(p);
  ASSERT_NE(view, nullptr);
  HANDLE h = openWith(OPEN_EXISTING);
  // Position 100 lies past the 10 bytes of the file, so SetEndOfFile extends it. The pages under
  // the view stay in place.
  SetFilePointer(h, 100, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(std::string(view, 10), "0123456789");
  EXPECT_TRUE(UnmapViewOfFile(view));
}

}  // namespace
