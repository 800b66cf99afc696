// Files, folders, find handles and path mapping of the platform layer.
#include <platform/file_info.h>
#include <platform/win32.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "latin1_text.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using platformtest::Narrow;
using platformtest::W;

// The parent folders are made first because an ofstream creates only the file. Binary mode keeps
// the bytes exactly as given, and an existing file is replaced. The stream is a temporary that
// closes at the end of its statement, so the content is written out before the caller goes on to
// open the file through the layer.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so a check that
// something is absent has to use fs::exists. The read goes straight to the host file, which lets
// tests inspect a file while the layer still holds a handle on it.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each case two views of the same drive: DriveC() is the host folder and OnC() the Windows
// spelling. Tests prepare files through one, act through the other, and compare. OnC("dir\\a.txt")
// and DriveC() / "dir" / "a.txt" therefore have to name the same file.
class FilesTest : public tn47test::FreshStoreTest {
 protected:
  // Drive C: of this case, and a Windows-style path on it.
  fs::path DriveC() const { return tmp() / "tn47-root" / "C"; }
  std::u16string OnC(const std::string& rest) const { return u"C:\\" + W(rest); }

  // No overlapped flag is passed, so the handles are synchronous and keep a file position, which
  // the seek test depends on. The caller owns the handle and must close it, because its share mode
  // restricts later opens until then.
  HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

TEST_F(FilesTest, PathsMapOntoTheDriveFoldersBesideTheStore) {
  const std::string root = (tmp() / "tn47-root").string();
  EXPECT_EQ(PlatformFileRoot(), root);
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"C:\\WINDOWS\\Temp\\x.txt", root + "/C/WINDOWS/Temp/x.txt"},
      {u"c:/windows/system32", root + "/C/WINDOWS/system32"},  // existing folders found whatever the case
      {u"D:\\data\\a.ini", root + "/D/data/a.ini"},
      {u"\\\\?\\C:\\new.txt", root + "/C/new.txt"},
      {u"/usr/lib\\x.so", "/usr/lib/x.so"},  // host paths pass through, with either separator
      {u"rel\\name.txt", "rel/name.txt"},
      {u"\\\\server\\share\\f", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlatformHostPath(c.in.c_str()), c.out) << Narrow(c.in.c_str());

  const char* keep = std::getenv("TN47_ROOT");
  // The test ends by unsetting TN47_ROOT instead of restoring it, so it may only go on when the
  // variable was not set to begin with.
  ASSERT_EQ(keep, nullptr);
  ::setenv("TN47_ROOT", (tmp() / "elsewhere").c_str(), 1);
  // Earlier lookups in this test already used the default root, so this result also shows that the
  // variable is consulted again on a later call rather than remembered from the first one.
  EXPECT_EQ(PlatformHostPath(u"C:\\a"), (tmp() / "elsewhere" / "C" / "a").string());
  ::unsetenv("TN47_ROOT");
}

// The lookup takes an exact name first and falls back to ignoring case for a component that is not
// there as spelled. The two "twin" files differ only in case, so this test needs a host file
// system that tells them apart; otherwise the second write would replace the first.
TEST_F(FilesTest, MissingComponentsMatchCaseInsensitivelyButExactNamesWin) {
  WriteText(DriveC() / "Data" / "Sub" / "File.TXT", "one");
  WriteText(DriveC() / "Data" / "Sub" / "twin", "lower");
  WriteText(DriveC() / "Data" / "Sub" / "TWIN", "upper");
  EXPECT_EQ(PlatformHostPath(u"c:\\DATA\\sub\\file.txt"), (DriveC() / "Data" / "Sub" / "File.TXT").string());
  EXPECT_EQ(PlatformHostPath(u"C:\\Data\\Sub\\TWIN"), (DriveC() / "Data" / "Sub" / "TWIN").string());
  EXPECT_EQ(PlatformHostPath(u"C:\\Data\\Sub\\twin"), (DriveC() / "Data" / "Sub" / "twin").string());
  // A new file in an existing folder keeps its own spelling; the folder is the one on disk.
  EXPECT_EQ(PlatformHostPath(u"C:\\data\\NEW.txt"), (DriveC() / "Data" / "NEW.txt").string());

  // The same lookup has to be behind CreateFileW: no component here is spelled as it is on disk.
  HANDLE h = Open(u"C:\\DATA\\SUB\\FILE.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  // The string is built from the returned count, since ReadFile adds no terminator.
  EXPECT_EQ(std::string(buf, got), "one");
  CloseHandle(h);
}

// Runs the dispositions with and without an existing file, and checks the handle, the last error
// and what is left on disk. The steps after the table cover refusals that come from the path or
// the access rights instead.
TEST_F(FilesTest, CreationDispositionsAnswerAsThePlatform) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    // This is compared after successful opens too. CREATE_ALWAYS and OPEN_ALWAYS on an existing
    // file return a valid handle and still report ERROR_ALREADY_EXISTS, which is how a caller
    // learns that the file was there before.
    DWORD error;
    std::string content_after;  // of the file when it was there with "old"
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A fresh name per row keeps one row's file from deciding the next row's outcome.
    std::string name = "case" + std::to_string(i++) + ".bin";
    if (c.exists) WriteText(DriveC() / name, "old");
    // The marker value proves that the call sets the last error itself. A success that left it
    // alone would show 0xdeadbeef instead of ERROR_SUCCESS.
    SetLastError(0xdeadbeef);
    HANDLE h = Open(OnC(name), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << name;
    EXPECT_EQ(GetLastError(), c.error) << name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Only a row with no file before and a failed open, such as OPEN_EXISTING on a missing name,
    // takes the other branch, where the failed call must not have created anything.
    if (c.exists || c.opens)
      EXPECT_EQ(ReadText(DriveC() / name), c.content_after) << name;
    else
      EXPECT_FALSE(fs::exists(DriveC() / name)) << name;
  }
  // A missing folder on the way is PATH_NOT_FOUND; truncation needs write access.
  SetLastError(0xdeadbeef);
  // The folder is what is missing here, so the error differs from the ERROR_FILE_NOT_FOUND that
  // the table expects for a missing file in an existing folder.
  EXPECT_EQ(Open(OnC("nofolder\\x.txt"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  WriteText(DriveC() / "t.txt", "keep");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Open(OnC("t.txt"), GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refusal has to come before the truncation, so the content is unchanged.
  EXPECT_EQ(ReadText(DriveC() / "t.txt"), "keep");
  // Folders do not open as files.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Open(u"C:\\WINDOWS", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Sharing is checked in both directions: the access of the second open must be allowed by the
// share mode of the first, and the access the first handle holds must be allowed by the share mode
// of the second. Failing either one gives ERROR_SHARING_VIOLATION.
TEST_F(FilesTest, ShareModesOfOpenHandlesAreEnforced) {
  WriteText(DriveC() / "shared.txt", "data");
  const std::u16string path = OnC("shared.txt");
  const DWORD R = GENERIC_READ, RW = GENERIC_READ | GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // In the row {RW, SR, R, SR} the first handle shares reading, so the second may read, but the
  // second shares only reading while the first can write, and the open is refused. Changing both
  // share modes to SRW lets the same accesses coexist.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second_opens;
  } cases[] = {
      {R, SR, R, SR, true},    {R, SR, RW, SRW, false},  // first does not share writing
      {R, 0, R, SRW, false},   {RW, SR, R, SR, false},   // second does not let the writer write
      {RW, SRW, R, SRW, true}, {RW, SRW, RW, SRW, true},
      {0, 0, RW, 0, true},  // a handle without data access never conflicts
  };
  for (const auto& c : cases) {
    HANDLE a = Open(path, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    SetLastError(0xdeadbeef);
    HANDLE b = Open(path, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second_opens)
        << c.access1 << "/" << c.share1 << " vs " << c.access2 << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE)
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else
      CloseHandle(b);
    // The first handle stays open until the second attempt has been judged, then goes, so that the
    // next row starts with no restriction on the file.
    CloseHandle(a);
  }

  // A refused CREATE_ALWAYS must not have emptied the file first; delete needs FILE_SHARE_DELETE.
  HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The requested share mode would tolerate the reader; the refusal comes from the reader, which
  // does not share writing. CREATE_ALWAYS empties an existing file, so the share check has to run
  // before that happens, as the unchanged content confirms.
  EXPECT_EQ(Open(path, GENERIC_WRITE, SRW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadText(DriveC() / "shared.txt"), "data");
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  SetLastError(0xdeadbeef);
  // A rename takes the old name away, so it is held to the same FILE_SHARE_DELETE rule as a
  // deletion, and the reader did not grant that.
  EXPECT_FALSE(MoveFileExW(path.c_str(), OnC("moved.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A refused CREATE_NEW-style creation leaves no file behind either.
  CloseHandle(reader);
  EXPECT_TRUE(DeleteFileW(path.c_str()));

  // Closing the last handle lifts the restriction.
  HANDLE h = Open(OnC("again.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The open handle was made with share mode 0, so even a reader that shares both reading and
  // writing is turned away.
  EXPECT_EQ(Open(OnC("again.txt"), GENERIC_READ, SRW, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  CloseHandle(h);
  h = Open(OnC("again.txt"), GENERIC_READ, SRW, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// One handle is carried through the whole sequence, and the expected positions build on each
// other. Inserting or reordering a read, write or seek changes the numbers that follow.
TEST_F(FilesTest, ReadWriteSeekAndSize) {
  HANDLE h = Open(OnC("rw.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // A nonzero start value shows that GetFileSize writes the high half even when it is zero.
  DWORD high = 0xdeadbeef;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);

  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file: success, nothing read
  EXPECT_EQ(n, 0u);

  // The file has 11 bytes, so 5 back from the end is 6, and one further back is 5. Going back 6
  // from there would give -1, which is refused.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);  // the failed seek moved nothing

  // A position whose low part is 0xFFFFFFFF is a success told apart by a cleared last error.
  LONG hi = 0;
  SetLastError(0xdeadbeef);
  // With a high part supplied, the low part counts as unsigned: the position is
  // 0x00000000FFFFFFFF, not -1. The return value equals the failure code, so only the last error
  // separates the two, and the marker set before shows that success clears it.
  EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xFFFFFFFF), &hi, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  hi = 1;
  // High part 1 and low part 16 make position 0x100000010. Moving past the end is allowed and does
  // not enlarge the file by itself.
  EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
  SetLastError(0xdeadbeef);  // without a high part a position past 4 GB is refused
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(hi, 1);
  LARGE_INTEGER pos{};
  LARGE_INTEGER zero{};
  // A move by zero from the current position is a query. It returns the full 64 bits and shows
  // that the refused query before it left the position alone.
  EXPECT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, 0x100000010LL);

  // Cut back to 5 bytes.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  // The new end is taken from the file position, so the seek to 5 has to come first; until then
  // the position is still beyond 4 GB.
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(h));

  // Explicit offsets through OVERLAPPED on a synchronous handle.
  OVERLAPPED ov{};
  ov.u.s.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, n), "ell");
  // The explicit offset also moves the handle's own position: the read started at 1 and took 3
  // bytes, leaving it at 4.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);
  CloseHandle(h);
  EXPECT_EQ(ReadText(DriveC() / "rw.bin"), "hello");

  // Access rights of the handle are checked; closed handles are refused.
  h = Open(OnC("rw.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  SetLastError(0xdeadbeef);
  // The stale handle value is used on purpose. Nothing is opened between the close and this read,
  // so the test itself gives the value no chance to name another file.
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Asked of a name without opening it, a file is what GetFileInformationByHandle calls it on a handle: the same
// volume, file index, size and times. A link is described itself, a missing name fails as an opening does, and what
// the layer does not offer fails loudly.
TEST_F(FilesTest, InformationByNameAgreesWithTheHandleOfTheSameFile) {
  WriteText(DriveC() / "info" / "file.bin", "twelve bytes");
  fs::create_symlink(DriveC() / "info" / "file.bin", DriveC() / "info" / "link.bin");
  HANDLE h = Open(OnC("info\\file.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION byHandle{};
  ASSERT_TRUE(GetFileInformationByHandle(h, &byHandle));
  CloseHandle(h);
  // Joins the two 32-bit halves of a FILETIME into the single 64-bit value that the by-name
  // structure uses, so that the times can be compared directly.
  auto quad = [](const FILETIME& t) {
    return static_cast<LONGLONG>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };

  FILE_STAT_BASIC_INFORMATION info{};
  SetLastError(0xdeadbeef);
  // The name is spelled in another case than on disk, so the query by name must use the same
  // lookup as an opening does.
  ASSERT_TRUE(GetFileInformationByName(OnC("INFO\\File.bin").c_str(), FileStatBasicByNameInfo, &info, sizeof(info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The by-name structure has a 64-bit serial number and the handle structure a 32-bit one, so
  // only the low half is compared.
  EXPECT_EQ(static_cast<DWORD>(info.VolumeSerialNumber.QuadPart), byHandle.dwVolumeSerialNumber);
  EXPECT_EQ(info.FileId.QuadPart,
            static_cast<LONGLONG>((uint64_t(byHandle.nFileIndexHigh) << 32) | byHandle.nFileIndexLow));
  EXPECT_EQ(info.EndOfFile.QuadPart, 12);
  EXPECT_EQ(info.CreationTime.QuadPart, quad(byHandle.ftCreationTime));
  EXPECT_EQ(info.LastWriteTime.QuadPart, quad(byHandle.ftLastWriteTime));
  EXPECT_EQ(info.FileAttributes, byHandle.dwFileAttributes);
  // The symbolic link made above is an entry of its own and does not add to the file's link count,
  // as a hard link would.
  EXPECT_EQ(info.NumberOfLinks, 1u);

  FILE_STAT_BASIC_INFORMATION folder{};
  ASSERT_TRUE(GetFileInformationByName(OnC("info").c_str(), FileStatBasicByNameInfo, &folder, sizeof(folder)));
  EXPECT_TRUE(folder.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(folder.EndOfFile.QuadPart, 0);

  FILE_STAT_BASIC_INFORMATION link{};
  ASSERT_TRUE(GetFileInformationByName(OnC("info\\link.bin").c_str(), FileStatBasicByNameInfo, &link, sizeof(link)));
  // A different file index shows that the query stopped at the link; following it would have
  // returned the index of file.bin.
  EXPECT_NE(link.FileId.QuadPart, info.FileId.QuadPart);
  EXPECT_EQ(link.FileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(link.ReparseTag, IO_REPARSE_TAG_SYMLINK);

  // Each row changes one thing about a valid request, so the expected error can come only from
  // that change. The short buffer is one byte below the full size, which tests the exact limit.
  struct Case {
    const char* what;
    std::u16string name;
    FILE_INFO_BY_NAME_CLASS infoClass;
    ULONG size;
    DWORD error;
  } cases[] = {
      {"missing file", OnC("info\\none.bin"), FileStatBasicByNameInfo, sizeof(info), ERROR_FILE_NOT_FOUND},
      {"missing folder", OnC("none\\file.bin"), FileStatBasicByNameInfo, sizeof(info), ERROR_PATH_NOT_FOUND},
      {"short buffer", OnC("info\\file.bin"), FileStatBasicByNameInfo, sizeof(info) - 1, ERROR_INSUFFICIENT_BUFFER},
      {"class not offered", OnC("info\\file.bin"), FileStatByNameInfo, sizeof(info), ERROR_CALL_NOT_IMPLEMENTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE_STAT_BASIC_INFORMATION out{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetFileInformationByName(c.name.c_str(), c.infoClass, &out, c.size));
    EXPECT_EQ(GetLastError(), c.error);
    // The structure starts zeroed, so a file index that is still zero shows that the failed call
    // did not fill it in.
    EXPECT_EQ(out.FileId.QuadPart, 0);  // nothing written
  }
}

// A file renamed over a FIFO or a symbolic link never turns it into a plain file: the FIFO is refused and left
// as it is, the link is followed (the file it names is replaced, the link stays), a link to nothing is refused.
TEST_F(FilesTest, RenamingOverAFifoOrALinkKeepsIt) {
  const fs::path dir = DriveC() / "out";
  WriteText(dir / "new.txt", "NEW");
  WriteText(dir / "real.txt", "OLD");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
  const auto from = OnC("out\\new.txt");

  // The two refusals run before the successful rename because they use the same source file; each
  // must leave new.txt in place for the next step.
  for (const char* name : {"fifo", "dangling.txt"}) {
    SCOPED_TRACE(name);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(MoveFileExW(from.c_str(), OnC(std::string("out\\") + name).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadText(dir / "new.txt"), "NEW");
  }
  // symlink_status looks at the entry itself. The plain status would follow a link, fail to notice
  // a replaced one, and report the dangling link as missing.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling.txt")));
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));

  // The link is resolved first and the rename lands on real.txt. That is why the new content
  // appears there, link.txt is still a link, and the source name is gone.
  EXPECT_TRUE(MoveFileExW(from.c_str(), OnC("out\\link.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.txt")));
  EXPECT_EQ(ReadText(dir / "real.txt"), "NEW");
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

// The steps share one folder and depend on their order: the move consumes a.txt, the copy creates
// c.txt, and the folder can be removed only after both remaining files are deleted.
TEST_F(FilesTest, DeleteMoveCopyAndFolders) {
  WriteText(DriveC() / "dir" / "a.txt", "A");
  WriteText(DriveC() / "dir" / "b.txt", "B");
  const auto a = OnC("dir\\a.txt"), b = OnC("dir\\b.txt"), c = OnC("dir\\c.txt");

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(DriveC() / "dir" / "b.txt"), "A");
  EXPECT_FALSE(fs::exists(DriveC() / "dir" / "a.txt"));
  // Renaming to another case of the same name is a rename, not a collision.
  EXPECT_TRUE(MoveFileExW(b.c_str(), OnC("dir\\B.TXT").c_str(), 0));
  // From here on the file is B.TXT on disk, while the variable b still says b.txt. The later copy
  // finds it through the lookup that ignores case.
  EXPECT_TRUE(fs::exists(DriveC() / "dir" / "B.TXT"));

  SetLastError(0xdeadbeef);
  EXPECT_TRUE(CopyFileW(b.c_str(), c.c_str(), TRUE));
  EXPECT_EQ(ReadText(DriveC() / "dir" / "c.txt"), "A");
  // The last argument TRUE forbids overwriting. The first copy succeeded because c.txt did not
  // exist yet, and the identical second call fails because now it does.
  EXPECT_FALSE(CopyFileW(b.c_str(), c.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  struct Case {
    std::u16string path;
    DWORD attrs;
    DWORD error;
  } attrs[] = {
      {OnC("dir"), FILE_ATTRIBUTE_DIRECTORY, 0},
      {c, FILE_ATTRIBUTE_ARCHIVE, 0},
      {OnC("dir\\none.txt"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {OnC("nodir\\none.txt"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& t : attrs) {
    // Starting from 0 lets the rows that succeed expect 0, and keeps an error from the previous
    // row out of the comparison.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(t.path.c_str()), t.attrs) << Narrow(t.path.c_str());
    EXPECT_EQ(GetLastError(), t.error) << Narrow(t.path.c_str());
  }

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(OnC("dir").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(OnC("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // B.TXT and c.txt are still inside, so the removal is refused; the same call succeeds at the end
  // of the test once both are deleted.
  EXPECT_FALSE(RemoveDirectoryW(OnC("dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileW(OnC("dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFileW(OnC("DIR\\b.txt").c_str()));
  EXPECT_TRUE(DeleteFileW(c.c_str()));
  EXPECT_FALSE(DeleteFileW(c.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(OnC("dir").c_str()));
  EXPECT_FALSE(fs::exists(DriveC() / "dir"));
}

TEST_F(FilesTest, FindFilesMatchesWildcardsWithoutRegardToCase) {
  WriteText(DriveC() / "zep" / "one.zep", "12345");
  WriteText(DriveC() / "zep" / "Two.ZEP", "");
  WriteText(DriveC() / "zep" / "c.txt", "");
  WriteText(DriveC() / "zep" / "README", "");
  fs::create_directories(DriveC() / "zep" / "sub");
  // Collects the names a pattern yields. FindFirstFileW already delivers the first entry, so the
  // loop stores before it advances. A failed search returns an empty list. ERROR_NO_MORE_FILES
  // tells the normal end from a broken-off search, and it is read before FindClose can change the
  // last error.
  auto list = [&](const std::u16string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(Narrow(fd.cFileName));
    while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using V = std::vector<std::string>;
  // The order is checked as well as the matches: names are sorted without regard to case. By byte
  // value the capital T would put Two.ZEP ahead of one.zep.
  EXPECT_EQ(list(OnC("zep\\*.zep")), (V{"one.zep", "Two.ZEP"}));
  EXPECT_EQ(list(OnC("ZEP\\?.TXT")), (V{"c.txt"}));
  EXPECT_EQ(list(OnC("zep\\*")), (V{".", "..", "c.txt", "one.zep", "README", "sub", "Two.ZEP"}));
  // The pattern has a dot but README has none; ".*" also matches a name without an extension.
  EXPECT_EQ(list(OnC("zep\\readme.*")), (V{"README"}));
  EXPECT_EQ(list(OnC("zep\\two.zep")), (V{"Two.ZEP"}));  // no wildcard: the file itself

  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(OnC("zep\\ONE.zep").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.nFileSizeHigh, 0u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A FILETIME counts 100-nanosecond steps from 1601, so a present-day time has a nonzero high
  // half.
  EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
  FindClose(h);
  h = FindFirstFileW(OnC("zep\\sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);

  SetLastError(0xdeadbeef);
  // The folder exists and only the match is missing, which gives a different error from the search
  // in a folder that does not exist.
  EXPECT_EQ(FindFirstFileW(OnC("zep\\*.qlv").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FindFirstFileW(OnC("nothere\\*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, WellKnownFoldersAndTemporaryFiles) {
  WCHAR buf[MAX_PATH];
  // On success the returned length leaves out the terminator: "C:\WINDOWS" is 10 characters. A
  // buffer that is too small gets the length with it, so the system folder's 19 characters are
  // reported as 20.
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(Narrow(buf), "C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectoryW(buf, 5), 20u);  // too small: the size needed, with the terminator
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
  EXPECT_EQ(Narrow(buf), "C:\\WINDOWS\\system32");
  // The size comes first here, unlike in the two calls above. The 16 characters include a trailing
  // backslash, and buf keeps this path for the GetTempFileNameW calls below.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 16u);
  EXPECT_EQ(Narrow(buf), "C:\\WINDOWS\\Temp\\");
  for (const char* sub : {"WINDOWS/Temp", "WINDOWS/system32/spool/PRINTERS", "WINDOWS/system32/spool/drivers"})
    EXPECT_TRUE(fs::is_directory(DriveC() / sub)) << sub;

  // A unique name is a new empty file, "<folder>\<3 prefix chars><hex>.tmp".
  WCHAR name1[MAX_PATH], name2[MAX_PATH];
  // Only three characters of the prefix are used, so "datx" and "dat" both begin with "dat". The
  // number 0 asks for a unique name, and the file is created to reserve it.
  UINT u1 = GetTempFileNameW(buf, u"datx", 0, name1);
  UINT u2 = GetTempFileNameW(buf, u"dat", 0, name2);
  ASSERT_NE(u1, 0u);
  ASSERT_NE(u2, 0u);
  EXPECT_NE(Narrow(name1), Narrow(name2));
  EXPECT_EQ(Narrow(name1).rfind("C:\\WINDOWS\\Temp\\dat", 0), 0u);
  EXPECT_EQ(Narrow(name1).substr(Narrow(name1).size() - 4), ".tmp");
  EXPECT_EQ(GetFileAttributesW(name1), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // A given number only builds the name.
  EXPECT_EQ(GetTempFileNameW(buf, u"dat", 0x1AB, name1), 0x1ABu);
  // The number appears as upper-case hex without padding, and the folder's trailing backslash is
  // not doubled.
  EXPECT_EQ(Narrow(name1), "C:\\WINDOWS\\Temp\\dat1AB.tmp");
  EXPECT_EQ(GetFileAttributesW(name1), INVALID_FILE_ATTRIBUTES);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"dat", 0, name1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

  // The ANSI forms, as the USB status query uses them.
  char abuf[MAX_PATH], aname[MAX_PATH];
  ASSERT_EQ(GetTempPathA(MAX_PATH, abuf), 16u);
  ASSERT_NE(GetTempFileNameA(abuf, "dat", 0, aname), 0u);
  // OPEN_EXISTING can succeed only because GetTempFileNameA has created the file. The handle
  // shares nothing, so it must be closed before the deletion.
  HANDLE h = CreateFileA(aname, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(aname));
}

TEST_F(FilesTest, AnsiNamesAreConvertedFromTheAnsiCodePage) {
  HANDLE h = CreateFileA("C:\\caf\xE9.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The byte E9 is é in code page 1252, and the host name holds the same letter as UTF-8, C3 A9.
  // The query after this uses the capital É, so ignoring case has to work beyond ASCII.
  EXPECT_TRUE(fs::exists(DriveC() / "caf\xC3\xA9.txt"));
  EXPECT_NE(GetFileAttributesW(u"C:\\CAF\u00C9.TXT"), INVALID_FILE_ATTRIBUTES);
}

TEST(PathHelpers, SplitAndMakePath) {
  struct Case {
    std::u16string path, drive, dir, fname, ext;
  } cases[] = {
      {u"C:\\dir\\sub\\file.ext.bak", u"C:", u"\\dir\\sub\\", u"file.ext", u".bak"},
      {u"/work/build/driver/TRAXQELU.DLL", u"", u"/work/build/driver/", u"TRAXQELU", u".DLL"},
      {u"name", u"", u"", u"name", u""},
      {u"C:noext", u"C:", u"", u"noext", u""},
      {u"dir.d\\", u"", u"dir.d\\", u"", u""},
  };
  // Splits each path and joins the parts again, expecting the original text. The last dot after
  // the last separator starts the extension, so "file.ext.bak" yields ".bak", while the dot in
  // "dir.d\" belongs to the folder. The parts keep their separators and dots, which the join must
  // not double.
  for (const auto& c : cases) {
    WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(_wsplitpath_s(c.path.c_str(), drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), 0);
    EXPECT_EQ(std::u16string(drive), c.drive);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(fname), c.fname);
    EXPECT_EQ(std::u16string(ext), c.ext);
    WCHAR joined[_MAX_PATH];
    ASSERT_EQ(_wmakepath_s(joined, _MAX_PATH, drive, dir, fname, ext), 0);
    EXPECT_EQ(std::u16string(joined), c.path);
  }
  // A part that does not fit fails the whole split and empties every output.
  WCHAR drive[_MAX_DRIVE], dir[4], fname[_MAX_FNAME], ext[_MAX_EXT];
  // The folder part "\long\" needs 7 characters with its terminator and the buffer holds 4. The
  // drive would have fitted, yet it is emptied too, so a caller never sees a partial split.
  EXPECT_EQ(_wsplitpath_s(u"C:\\long\\f.x", drive, _MAX_DRIVE, dir, 4, fname, _MAX_FNAME, ext, _MAX_EXT), ERANGE);
  EXPECT_EQ(drive[0], 0);
  EXPECT_EQ(fname[0], 0);
  // The unsized form cuts an over-long folder to its buffer instead of running past it.
  std::u16string deep = u"C:\\" + std::u16string(400, u'd') + u"\\f.txt";
  WCHAR d2[_MAX_DRIVE], dir2[_MAX_DIR], f2[_MAX_FNAME], e2[_MAX_EXT];
  _wsplitpath(deep.c_str(), d2, dir2, f2, e2);
  // The folder part is 402 characters long with its two separators. It is cut to leave room for
  // the terminator, and the file name is still taken from the end of the full path.
  EXPECT_EQ(std::u16string(dir2).size(), static_cast<size_t>(_MAX_DIR - 1));
  EXPECT_EQ(std::u16string(f2), u"f");
  // Joining adds the separator and the dot.
  WCHAR joined[_MAX_PATH];
  ASSERT_EQ(_wmakepath_s(joined, _MAX_PATH, u"D", u"\\forms", u"a", u"qlv"), 0);
  EXPECT_EQ(std::u16string(joined), u"D:\\forms\\a.qlv");
  // The result needs 15 characters with the terminator. A size of 5 gives an error and an empty
  // string, not a shortened path.
  EXPECT_EQ(_wmakepath_s(joined, 5, u"D", u"\\forms", u"a", u"qlv"), ERANGE);
  EXPECT_EQ(joined[0], 0);
}

TEST(PathHelpers, FullPathNamesAndShellHelpers) {
  WCHAR buf[MAX_PATH];
  LPWSTR part = nullptr;
  // The "." disappears and "b\.." cancels out, leaving "C:\a\c.txt" with 10 characters. The file
  // part points into buf, so it is valid only as long as that buffer is unchanged.
  EXPECT_EQ(GetFullPathNameW(u"c:\\a\\.\\b\\..\\c.txt", MAX_PATH, buf, &part), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\c.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"c.txt");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\c.txt", 4, buf, &part), 11u);
  EXPECT_EQ(GetFullPathNameW(u"/x/y/../z", MAX_PATH, buf, nullptr), 4u);
  EXPECT_EQ(std::u16string(buf), u"/x/z");
  std::u16string cwd = W(fs::current_path().string());
  // A relative name is placed under the host's current folder, so the result uses slashes;
  // "/rel/f" adds the 6 characters.
  EXPECT_EQ(GetFullPathNameW(u"rel\\f", MAX_PATH, buf, nullptr), cwd.size() + 6);
  EXPECT_EQ(std::u16string(buf), cwd + u"/rel/f");

  struct Case {
    std::u16string in, out;
    BOOL removed;
  } cases[] = {
      {u"C:\\dir\\file.txt", u"C:\\dir", TRUE},
      {u"C:\\file", u"C:\\", TRUE},
      {u"C:\\", u"C:\\", FALSE},
      {u"file", u"", TRUE},
      {u"/a/b", u"/a", TRUE},
  };
  for (const auto& c : cases) {
    std::u16string s = c.in;
    // PathRemoveFileSpecW edits in place and takes no size, so the string is widened to a MAX_PATH
    // buffer. The comparison goes through c_str() to stop at the first terminator instead of
    // including the padding.
    s.resize(MAX_PATH);
    EXPECT_EQ(PathRemoveFileSpecW(s.data()), c.removed) << Narrow(c.in.c_str());
    EXPECT_EQ(std::u16string(s.c_str()), c.out) << Narrow(c.in.c_str());
  }
  std::u16string p = u"C:\\forms";
  p.resize(MAX_PATH);
  EXPECT_TRUE(PathAppendW(p.data(), u"\\a.qlv"));
  EXPECT_EQ(std::u16string(p.c_str()), u"C:\\forms\\a.qlv");
  EXPECT_EQ(std::u16string(PathFindFileNameW(p.c_str())), u"a.qlv");
  std::u16string longer(300, u'x');
  // 300 characters cannot fit into MAX_PATH, so the append fails, and the path must stay as it
  // was.
  EXPECT_FALSE(PathAppendW(p.data(), longer.c_str()));
  EXPECT_EQ(std::u16string(p.c_str()), u"C:\\forms\\a.qlv");
}

}  // namespace
