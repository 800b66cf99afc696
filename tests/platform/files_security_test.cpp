// Private folders from security descriptors, opens that refuse a final link, and what a handle refers to.
#include <fcntl.h>
#include <platform/win32.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks how security descriptors become permission bits, how a final symbolic link is refused,
// and what open handles report. Descriptor text is converted to its binary form, passed in
// SECURITY_ATTRIBUTES to the creating call, and the resulting mode is read from the host with
// lstat. Paths start in drive form for the layer and are translated for the standard library and
// POSIX calls that prepare and inspect the files, so results are judged outside the calls under
// test. The umask belongs to the whole process, so it is set for a scope and restored. Text is
// widened one byte at a time, which is right for ASCII alone.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A file that cannot be opened reads as an empty string, without an error of its own.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at a link itself and not at its target. A failure returns 07777, which no test here
// expects, so a missing path cannot pass for a right mode.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// The umask for one scope.
class Umask {
 public:
  // The previous mask is what umask returns, and the destructor sets it again. This also holds
  // when an ASSERT leaves the test early, so later tests do not inherit the mask.
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A descriptor from SDDL text, freed with LocalFree.
struct Descriptor {
  // The result is kept in ok and not checked here, because some tests want to report the failing
  // text themselves.
  explicit Descriptor(const std::u16string& sddl) {
    ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, &size);
  }
  // The object owns sd. It has to outlive each call that receives the pointer, and it must not be
  // copied, since both copies would free the same block.
  ~Descriptor() {
    if (sd) LocalFree(sd);
  }
  BYTE* bytes() const { return static_cast<BYTE*>(sd); }
  BOOL ok = FALSE;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
};

// Returns the SID of the process user in its text form, ready to be placed in SDDL. An empty
// string means that it could not be converted.
std::u16string ProcessUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(nullptr, TOKEN_QUERY, &token));
  // Holds a TOKEN_USER and the SID it points to, which takes at most 68 bytes, so 256 is ample.
  // The buffer must live until the SID has been turned into text.
  std::vector<BYTE> buf(256);
  DWORD len = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &len));
  CloseHandle(token);
  LPWSTR text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text));
  // The text is copied before LocalFree releases it, and a null pointer becomes an empty string.
  std::u16string s = text ? text : u"";
  LocalFree(text);
  return s;
}

class FilesSecurityTest : public tn47test::FreshStoreTest {
 protected:
  // Builds the drive form of a path, which is what the calls of the layer receive.
  std::u16string OnC(const std::string& rest) const { return u"C:\\" + W(rest); }
  // Gives the host path for the same name, so std::filesystem and lstat look at the very object
  // the layer made.
  fs::path Host(const std::u16string& path) const { return PlatformHostPath(path.c_str()); }
};

TEST_F(FilesSecurityTest, OwnerOnlySddlBecomesASelfRelativeDescriptor) {
  Descriptor d(u"D:P(A;OICI;GA;;;OW)");
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.size, 20u + 8u + 8u + 12u);  // header, ACL, one entry with a one-part SID
  SECURITY_DESCRIPTOR_RELATIVE sd;
  // The structures are copied out of the byte block, which avoids relying on its alignment.
  std::memcpy(&sd, d.bytes(), sizeof sd);
  EXPECT_EQ(sd.Revision, 1);
  EXPECT_EQ(sd.Control, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED);
  // In the self-relative form these members are offsets from the start of the descriptor, and 0
  // means that the part is absent.
  EXPECT_EQ(sd.Owner, 0u);
  // The ACL follows the 20-byte header directly. Its 28 bytes end at 48, the size checked above.
  EXPECT_EQ(sd.Dacl, 20u);
  ACL acl;
  std::memcpy(&acl, d.bytes() + sd.Dacl, sizeof acl);
  EXPECT_EQ(acl.AclRevision, ACL_REVISION);
  // The 8 bytes of the ACL header plus one entry of 20: a 4-byte entry header, a 4-byte mask and a
  // 12-byte SID.
  EXPECT_EQ(acl.AclSize, 28);
  EXPECT_EQ(acl.AceCount, 1);
  ACCESS_ALLOWED_ACE ace;
  std::memcpy(&ace, d.bytes() + sd.Dacl + sizeof acl, sizeof ace);
  EXPECT_EQ(ace.Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(ace.Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(ace.Header.AceSize, 20);
  EXPECT_EQ(ace.Mask, GENERIC_ALL);
  LPWSTR sid = nullptr;
  // Skipping 8 bytes passes the entry's header and mask and lands on the SID. S-1-3-4 is the
  // well-known SID that the alias OW names.
  ASSERT_TRUE(ConvertSidToStringSidW(d.bytes() + sd.Dacl + sizeof acl + 8, &sid));
  EXPECT_EQ(std::u16string(sid), u"S-1-3-4");
  LocalFree(sid);
}

TEST_F(FilesSecurityTest, SddlOutsideTheOfferedPartFails) {
  // Malformed text and well-formed text the layer does not offer have different errors. The text
  // "O:BAD:P" is of the second kind: it reads as the owner BA followed by the DACL part "D:P".
  struct Case {
    const char16_t* sddl;
    DWORD error;
  } cases[] = {
      {u"", ERROR_INVALID_PARAMETER},
      {u"X:P", ERROR_INVALID_PARAMETER},
      {u"D:P(A;;GA;;;OW", ERROR_INVALID_PARAMETER},     // unclosed entry
      {u"D:P(A;;GA;;OW)", ERROR_INVALID_PARAMETER},     // five fields
      {u"D:P(A;;ZZ;;;OW)", ERROR_INVALID_PARAMETER},    // unknown right
      {u"D:P(A;XX;GA;;;OW)", ERROR_INVALID_PARAMETER},  // unknown entry flag
      {u"D:Q(A;;GA;;;OW)", ERROR_INVALID_PARAMETER},    // unknown DACL flag
      {u"D:P(A;;GA;;;QQ)", ERROR_NONE_MAPPED},          // unknown alias
      {u"D:P(A;;GA;;;S-1-x)", ERROR_INVALID_SID},
      {u"O:BAD:P(A;;GA;;;OW)", ERROR_CALL_NOT_IMPLEMENTED},  // owner part
      {u"D:P(A;;GA;;;OW)S:(AU;SA;GA;;;WD)", ERROR_CALL_NOT_IMPLEMENTED},
      {u"D:P(D;;GA;;;WD)", ERROR_CALL_NOT_IMPLEMENTED},  // deny entry
      {u"D:P(OA;;GA;00000000-0000-0000-0000-000000000000;;OW)", ERROR_CALL_NOT_IMPLEMENTED},
      {u"D:NO_ACCESS_CONTROL", ERROR_CALL_NOT_IMPLEMENTED},
  };
  for (const auto& c : cases) {
    PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
    // A marker that none of the rows expects, so the error compared below must have been set by
    // the call.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, nullptr))
        << std::string(c.sddl, c.sddl + std::char_traits<char16_t>::length(c.sddl));
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.sddl, c.sddl + std::char_traits<char16_t>::length(c.sddl));
  }
  PSECURITY_DESCRIPTOR sd = nullptr;
  SetLastError(0xdeadbeef);
  // The text itself is acceptable, so the revision number 2 is the sole reason to fail.
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;GA;;;OW)", 2, &sd, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;GA;;;OW)", SDDL_REVISION_1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FilesSecurityTest, FolderModesFollowTheDescriptor) {
  const std::u16string me = ProcessUserSid();
  ASSERT_FALSE(me.empty());
  // Bits from the entries are added together. In the row with GRGX for WD, the owner's 0700 and
  // 0555 for everyone give 0755, where umask 077 would have left 0700.
  struct Case {
    std::u16string sddl;  // "" for no security attributes
    // Without a protected descriptor the mask applies as usual: 0777 with 022 taken away is 0755.
    // The values 0 and 077 show that it does not touch a protected one.
    mode_t umask;
    // For 0511, right 0x1 gives the owner read (0400), and 0x20 for AU gives execute to owner,
    // group and others (0111). An unprotected DACL starts from the default instead, so 0755 joined
    // with 0777 gives 0777.
    mode_t mode;
  } cases[] = {
      {u"", 022, 0755},
      {u"D:P(A;OICI;GA;;;OW)", 022, 0700},
      {u"D:P(A;OICI;GA;;;OW)", 0, 0700},
      {u"D:P(A;OICI;GA;;;OW)(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)", 022, 0700},
      {u"D:P(A;;FA;;;" + me + u")", 022, 0700},               // the caller's own SID
      {u"D:P(A;;GA;;;CO)(A;OICIIO;GA;;;WD)", 022, 0700},      // inherit-only entries skip the folder
      {u"D:P(A;OICI;GA;;;OW)(A;OICI;GRGX;;;WD)", 077, 0755},  // exact, whatever the umask
      {u"D:P(A;;0x1;;;OW)(A;;0x20;;;AU)", 022, 0511},         // list for the owner, traverse for all
      {u"D:P", 022, 0000},                                    // an empty protected DACL: nobody
      {u"D:(A;OICI;GA;;;OW)", 022, 0755},                     // unprotected: added to the default
      {u"D:(A;;GRGWGX;;;WD)", 022, 0777},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Must come before the folder is made, and ends with the iteration so that the next row starts
    // from the original mask.
    Umask scope(c.umask);
    // Each row needs a new name, because a folder that exists is refused.
    const std::u16string folder = OnC("private" + std::to_string(n++));
    BOOL made;
    if (c.sddl.empty()) {
      made = CreateDirectoryW(folder.c_str(), nullptr);
    } else {
      // The descriptor is freed at the end of this block, so the folder has to be created inside
      // it.
      Descriptor d(c.sddl);
      ASSERT_TRUE(d.ok) << std::string(c.sddl.begin(), c.sddl.end());
      SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), d.sd, FALSE};
      made = CreateDirectoryW(folder.c_str(), &sa);
    }
    ASSERT_TRUE(made) << std::string(c.sddl.begin(), c.sddl.end());
    // lstat needs no rights on the folder itself, so this works for mode 0000 too.
    EXPECT_EQ(ModeOf(Host(folder)), c.mode) << std::string(c.sddl.begin(), c.sddl.end());
    EXPECT_TRUE(fs::is_directory(Host(folder)));
  }
  // Attributes without a descriptor are the default.
  Umask scope(022);
  SECURITY_ATTRIBUTES none{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  ASSERT_TRUE(CreateDirectoryW(OnC("plain").c_str(), &none));
  EXPECT_EQ(ModeOf(Host(OnC("plain"))), 0755u);
}

// A file CreateFileW makes takes its read and write bits from a protected DACL (never execute bits), whatever
// the umask; an existing file keeps its bits when it is opened or truncated.
TEST_F(FilesSecurityTest, NewFileModesFollowTheDescriptor) {
  // Files start from 0666, so the default under 022 is 0644. GA for the owner gives 0600 without
  // the execute bit, and GR for WD adds 0444, which makes 0644 even under umask 077.
  struct Case {
    std::u16string sddl;  // "" for no security attributes
    mode_t umask;
    mode_t mode;
  } cases[] = {
      {u"", 022, 0644},
      {u"D:P(A;;GA;;;OW)", 022, 0600},
      {u"D:P(A;;GA;;;OW)(A;;GA;;;SY)", 0, 0600},
      {u"D:P(A;;GA;;;OW)(A;;GR;;;WD)", 077, 0644},  // exact, whatever the umask
      {u"D:(A;;GA;;;OW)", 022, 0644},               // unprotected: the default
  };
  int n = 0;
  for (const auto& c : cases) {
    Umask scope(c.umask);
    const std::u16string file = OnC("file" + std::to_string(n++) + ".txt");
    // Rows without SDDL still need some valid text for this object. Its descriptor is not used
    // there, because the call below gets null attributes.
    Descriptor d(c.sddl.empty() ? u"D:P" : c.sddl);
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), d.sd, FALSE};
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, c.sddl.empty() ? nullptr : &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << std::string(c.sddl.begin(), c.sddl.end());
    CloseHandle(h);
    EXPECT_EQ(ModeOf(Host(file)), c.mode) << std::string(c.sddl.begin(), c.sddl.end());
  }
  Umask scope(022);
  const std::u16string shared = OnC("shared.txt");
  std::ofstream(Host(shared)) << "x";
  // Set explicitly, since the mode from std::ofstream depends on the umask. 0664 differs from the
  // descriptor's 0600 and from the default 0644, so applying either would be noticed.
  ASSERT_EQ(::chmod(Host(shared).c_str(), 0664), 0);
  Descriptor ownerOnly(u"D:P(A;;GA;;;OW)");
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), ownerOnly.sd, FALSE};
  // CREATE_ALWAYS on an existing name truncates the file, and the descriptor passed with it must
  // have no effect on the mode.
  HANDLE h = CreateFileW(shared.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(ModeOf(Host(shared)), 0664u);
}

// A name that exists is never taken over and never has its bits changed; what cannot be said with bits fails
// before anything is made.
TEST_F(FilesSecurityTest, OwnerOnlyFolderRefusals) {
  // Serves as the valid descriptor for the first two refusals and as the base that most of the
  // damaged copies below start from.
  Descriptor owner(u"D:P(A;OICI;GA;;;OW)");
  ASSERT_TRUE(owner.ok);
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), owner.sd, FALSE};

  const fs::path planted = Host(OnC("planted"));
  fs::create_directories(planted);
  // 0777 is as far as possible from the 0700 the descriptor asks for, so a changed mode would show
  // in the check below.
  fs::permissions(planted, fs::perms::all);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(OnC("planted").c_str(), &sa));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ModeOf(planted), 0777u);

  const fs::path elsewhere = Host(OnC("elsewhere"));
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms::all);
  // The name is taken by the link itself. Following it would put the folder's bits on the target,
  // which is why the mode of elsewhere is checked.
  fs::create_directory_symlink(elsewhere, Host(OnC("linked")));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(OnC("linked").c_str(), &sa));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ModeOf(elsewhere), 0777u);

  struct Case {
    const char* what;
    // Each row holds its own copy of the bytes, so patching one leaves the owner descriptor and
    // the other rows as they were.
    std::vector<BYTE> bytes;
    DWORD error;
  };
  std::vector<Case> cases;
  // A valid descriptor for a user other than the caller, whose rights the three classes of mode
  // bits cannot name.
  Descriptor other(u"D:P(A;;GA;;;S-1-5-21-1-2-3-1001)");
  ASSERT_TRUE(other.ok);
  cases.push_back({"another user's SID", {other.bytes(), other.bytes() + other.size}, ERROR_CALL_NOT_IMPLEMENTED});
  std::vector<BYTE> deny(owner.bytes(), owner.bytes() + owner.size);
  // Offset 28 is past the 20-byte header and the 8-byte ACL header, so it is the type byte of the
  // first entry.
  deny[20 + 8] = ACCESS_DENIED_ACE_TYPE;
  cases.push_back({"deny entry", deny, ERROR_CALL_NOT_IMPLEMENTED});
  std::vector<BYTE> absolute(owner.bytes(), owner.bytes() + owner.size);
  // Bytes 2 and 3 are the control word with the low byte first. Clearing the high byte removes
  // SE_SELF_RELATIVE, and SE_DACL_PROTECTED goes with it.
  absolute[2] = SE_DACL_PRESENT;  // control without SE_SELF_RELATIVE
  absolute[3] = 0;
  cases.push_back({"absolute form", absolute, ERROR_CALL_NOT_IMPLEMENTED});
  std::vector<BYTE> revision(owner.bytes(), owner.bytes() + owner.size);
  // Byte 0 is the revision, which is 1 in a valid descriptor.
  revision[0] = 7;
  cases.push_back({"unknown revision", revision, ERROR_INVALID_SECURITY_DESCR});
  std::vector<BYTE> overlong(owner.bytes(), owner.bytes() + owner.size);
  // Offset 30 is the low byte of the entry's size. It turns 20 into 200, while the whole ACL has
  // 28 bytes.
  overlong[20 + 8 + 2] = 200;  // entry size past its ACL
  cases.push_back({"entry past its ACL", overlong, ERROR_INVALID_ACL});
  for (auto& c : cases) {
    SECURITY_ATTRIBUTES bad{sizeof(SECURITY_ATTRIBUTES), c.bytes.data(), FALSE};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryW(OnC("refused").c_str(), &bad)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    // The rows share one name, so a folder left behind here would make the next row fail with
    // ERROR_ALREADY_EXISTS instead of its own error.
    EXPECT_FALSE(fs::exists(Host(OnC("refused")))) << c.what;
  }
}

TEST_F(FilesSecurityTest, OpenReparsePointRefusesAFinalLink) {
  const fs::path dir = Host(OnC("answers"));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "real.ini", std::ios::binary) << "[PrinterStatus]\nTYPE=MFP\n";
  fs::create_symlink(dir / "real.ini", dir / "link.ini");
  // Opening this link with OPEN_ALWAYS would create missing.ini if the link were followed, so its
  // absence is checked after the loop.
  fs::create_symlink(dir / "missing.ini", dir / "dangling.ini");
  fs::create_directory_symlink(dir / "folder", dir / "folderlink");

  // The rows cover opens that would truncate or create through the link as well as plain reads.
  // The folder link also needs FILE_FLAG_BACKUP_SEMANTICS, as folders do not open without it and
  // the row would then not test the link.
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
  } cases[] = {
      {"link.ini", GENERIC_READ, OPEN_EXISTING, 0},
      {"link.ini", 0, OPEN_EXISTING, 0},  // no data access
      {"link.ini", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0},
      {"link.ini", GENERIC_WRITE, CREATE_ALWAYS, 0},
      {"link.ini", GENERIC_WRITE, TRUNCATE_EXISTING, 0},
      {"dangling.ini", GENERIC_WRITE, OPEN_ALWAYS, 0},
      {"dangling.ini", GENERIC_READ, OPEN_EXISTING, 0},
      {"folderlink", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
  };
  for (const auto& c : cases) {
    SetLastError(0xdeadbeef);
    HANDLE h = CreateFileW(OnC(std::string("answers\\") + c.name).c_str(), c.access, FILE_SHARE_READ, nullptr,
                           c.disposition, FILE_FLAG_OPEN_REPARSE_POINT | c.flags, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.name << " " << c.disposition;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE)) << c.name << " " << c.disposition;
    // Reached with a valid handle just when the expectation above has failed. Closing it keeps the
    // handle from affecting later rows.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Nothing behind the links was touched or made.
  EXPECT_EQ(ReadText(dir / "real.ini"), "[PrinterStatus]\nTYPE=MFP\n");
  EXPECT_FALSE(fs::exists(dir / "missing.ini"));

  // The file itself opens with the flag, and without it a link is still followed.
  HANDLE real = CreateFileW(OnC("answers\\real.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(real, INVALID_HANDLE_VALUE);
  CloseHandle(real);
  HANDLE followed = CreateFileW(OnC("answers\\link.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(followed, INVALID_HANDLE_VALUE);
  CloseHandle(followed);
}

TEST_F(FilesSecurityTest, TypeAndInformationTellWhatAHandleRefersTo) {
  const fs::path dir = Host(OnC("kinds"));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "file.ini", std::ios::binary) << "12345";
  // Two names for one file give a link count of 2 and the same file index through either name.
  fs::create_hard_link(dir / "file.ini", dir / "second.ini");
  // A plain POSIX open of a FIFO for reading waits for a writer. None exists here, so an open that
  // blocked would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The first entry is the access time and the second the modification time. A fixed value allows
  // an exact comparison below.
  const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01 00:00:00 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "file.ini").c_str(), times, 0), 0);

  struct Case {
    std::u16string path;
    DWORD flags;
    DWORD type;
    DWORD attribute;  // one attribute that must be set
    bool regular;
  } cases[] = {
      {OnC("kinds\\file.ini"), 0, FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, true},
      {OnC("kinds\\folder"), FILE_FLAG_BACKUP_SEMANTICS, FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY, false},
      {OnC("kinds\\fifo"), 0, FILE_TYPE_PIPE, FILE_ATTRIBUTE_DEVICE, false},  // opens without a writer
      {u"/dev/null", 0, FILE_TYPE_CHAR, FILE_ATTRIBUTE_DEVICE, false},
  };
  for (const auto& c : cases) {
    const std::string name(c.path.begin(), c.path.end());
    HANDLE h = CreateFileW(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | c.flags, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetFileType(h), c.type) << name;
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &info)) << name;
    EXPECT_TRUE(info.dwFileAttributes & c.attribute) << name;
    // The disk type alone is not enough, because a folder has it too. The attributes then rule out
    // folders, devices and links.
    const bool regular =
        GetFileType(h) == FILE_TYPE_DISK &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(regular, c.regular) << name;
    CloseHandle(h);
  }

  // Size, links, times and identity of the regular file: its second name is the same file.
  HANDLE a = CreateFileW(OnC("kinds\\file.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  HANDLE b = CreateFileW(OnC("kinds\\second.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  HANDLE d = CreateFileW(OnC("kinds\\folder").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_NE(d, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION ia{}, ib{}, id{};
  ASSERT_TRUE(GetFileInformationByHandle(a, &ia));
  ASSERT_TRUE(GetFileInformationByHandle(b, &ib));
  ASSERT_TRUE(GetFileInformationByHandle(d, &id));
  EXPECT_EQ(ia.nFileSizeLow, 5u);
  EXPECT_EQ(ia.nFileSizeHigh, 0u);
  EXPECT_EQ(ia.nNumberOfLinks, 2u);
  const uint64_t written =
      (static_cast<uint64_t>(ia.ftLastWriteTime.dwHighDateTime) << 32) | ia.ftLastWriteTime.dwLowDateTime;
  // A FILETIME counts 100 ns steps from 1601, which is 11644473600 seconds before 1970. Adding
  // 1577836800 gives 13222310400 seconds, and multiplying by 10000000 gives this number.
  EXPECT_EQ(written, 132223104000000000ull);
  // The volume serial number and both halves of the file index together identify a file, so two
  // handles are compared on all three.
  EXPECT_EQ(ia.dwVolumeSerialNumber, ib.dwVolumeSerialNumber);
  EXPECT_EQ(ia.nFileIndexLow, ib.nFileIndexLow);
  EXPECT_EQ(ia.nFileIndexHigh, ib.nFileIndexHigh);
  // One differing half is enough to tell two files apart, so the test must not demand that both
  // differ.
  EXPECT_FALSE(ia.nFileIndexLow == id.nFileIndexLow && ia.nFileIndexHigh == id.nFileIndexHigh);
  EXPECT_EQ(id.nFileSizeLow, 0u);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(d);

  SetLastError(0xdeadbeef);
  // FILE_TYPE_UNKNOWN can also be a valid answer, so the last error is needed to tell a failure
  // from it.
  EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(0x7654)), FILE_TYPE_UNKNOWN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  BY_HANDLE_FILE_INFORMATION info{};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A valid handle is opened again so that the null output pointer is the one thing wrong with the
  // call below.
  HANDLE f =
      CreateFileW(OnC("kinds\\file.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetFileInformationByHandle(f, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(f);
}

}  // namespace
