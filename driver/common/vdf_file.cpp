// Description-file container: opening, bounded reads, section search and the typed readers.
#include "vdf_file.h"

#include <platform/process_shares.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "folded_names.h"
#include "vdf_checksum.h"
#include "vdf_in_place.h"
#include "vdf_os_file.h"

namespace {

// The content of every empty file.
const BYTE kEmptyFile[1] = {0};

// Upper bound on a count when the file size is unknown (the file could not be sized at opening).
constexpr uint64_t kUnknownSizeCountLimit = kVdfUnknownSizeCountLimit;

// The bytes the lists read from an open file claim: per section (by its header's offset), and in all. Made with
// the open file; the threads that read one open file at once (libraries taking a shared description) share it.
struct ListCharges {
  std::mutex lock;
  uint64_t total = 0;
  std::vector<std::pair<DWORD, uint64_t>> sections;
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
WCHAR AsciiLowerW(WCHAR c) {
  return (c >= WSTR('A') && c <= WSTR('Z')) ? static_cast<WCHAR>(c - WSTR('A') + WSTR('a')) : c;
}

// Reads an 8-bit string of at most 319 characters. Returns the length, -1 on a read error or when no NUL comes
// within 320 bytes. When the file is held whole and the NUL lies in it, *text points at the string in the file;
// otherwise the string is read into work (zeroed, 320 bytes) and *text points there.
int ReadAnsiWork(VdfFile* file, DWORD offset, char (&work)[kVdfMaxString], const char** text) {
  *text = work;
  if (file->pBuffer && offset < file->nBufferSize) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(file->nBufferSize - offset, kVdfMaxString));
    if (const void* nul = std::memchr(file->pBuffer + offset, 0, n)) {
      *text = reinterpret_cast<const char*>(file->pBuffer + offset);
      return static_cast<int>(static_cast<const BYTE*>(nul) - (file->pBuffer + offset));
    }
  }
  std::memset(work, 0, sizeof(work));
  if (file->pBuffer) {
    // Same result as reading byte by byte: past the end a zero ends the string.
    uint64_t avail = offset < file->nBufferSize ? file->nBufferSize - offset : 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(avail, kVdfMaxString));
    const void* nul = n ? std::memchr(file->pBuffer + offset, 0, n) : nullptr;
    if (nul) {
      size_t len = static_cast<const BYTE*>(nul) - (file->pBuffer + offset);
      std::memcpy(work, file->pBuffer + offset, len);
      return static_cast<int>(len);
    }
    if (n == kVdfMaxString) return -1;
    std::memcpy(work, file->pBuffer + offset, n);
    return static_cast<int>(n);
  }
  for (DWORD i = 0; i < kVdfMaxString; ++i) {
    uint64_t at = uint64_t(offset) + i;
    char c = 0;
    if (at <= 0xFFFFFFFFu) {
      int32_t r = ReadVdfAt(file, &c, 1, static_cast<DWORD>(at));
      if (r < 0) return -1;
    }
    if (c == '\0') return static_cast<int>(i);
    work[i] = c;
  }
  return -1;
}

// The UTF-16 counterpart: length in units, -1 when no terminator within 320 units; *text is the string's first
// byte in the file (units perhaps unaligned) or in work.
int ReadWideWork(VdfFile* file, DWORD offset, WCHAR (&work)[kVdfMaxString], const BYTE** text) {
  *text = reinterpret_cast<const BYTE*>(work);
  if (const int n = VdfWideStringInPlace(file, offset, text); n != kVdfNotInPlace) return n;
  *text = reinterpret_cast<const BYTE*>(work);
  std::memset(work, 0, sizeof(work));
  if (file->pBuffer) {
    // Same result as reading unit by unit: a unit cut by the end of the file keeps its first byte,
    // and past the end a zero unit ends the string.
    uint64_t avail = offset < file->nBufferSize ? file->nBufferSize - offset : 0;
    const BYTE* p = file->pBuffer + (avail ? offset : 0);
    for (DWORD i = 0; i < kVdfMaxString; ++i) {
      uint64_t at = 2ull * i;
      WCHAR c = 0;
      if (at < avail) c = static_cast<WCHAR>(p[at] | (at + 1 < avail ? p[at + 1] << 8 : 0));
      if (c == 0) return static_cast<int>(i);
      work[i] = c;
    }
    return -1;
  }
  for (DWORD i = 0; i < kVdfMaxString; ++i) {
    uint64_t at = uint64_t(offset) + 2ull * i;
    BYTE unit[2] = {0, 0};
    if (at <= 0xFFFFFFFFu) ReadVdfAt(file, unit, 2, static_cast<DWORD>(at));  // failures leave a zero unit
    WCHAR c = static_cast<WCHAR>(unit[0] | (unit[1] << 8));
    if (c == 0) return static_cast<int>(i);
    work[i] = c;
  }
  return -1;
}

// Fixed-size read that succeeds when at least one byte was read.
BOOL ReadFixed(VdfFile* file, DWORD offset, DWORD size, void* dst) {
  if (!file || !dst) return FALSE;
  if (file->pBuffer && uint64_t(offset) + size <= file->nBufferSize) {
    std::memcpy(dst, file->pBuffer + offset, size);
    return size > 0 ? TRUE : FALSE;
  }
  BYTE tmp[1024];
  BYTE* work = size <= sizeof(tmp) ? tmp : static_cast<BYTE*>(std::calloc(size, 1));
  if (!work) return FALSE;
  std::memset(work, 0, size);
  int32_t n = ReadVdfAt(file, work, size, offset);
  if (n > 0) std::memcpy(dst, work, size);
  if (work != tmp) std::free(work);
  return n > 0 ? TRUE : FALSE;
}

// The section chain of a file held whole, by name: a lookup costs a probe or two in an open-addressed table
// instead of a walk along the chain (the libraries look sections up thousands of times while they start).
// Slots hold (hash of the lower-case name, header offset); an offset of 0 marks an empty slot (no header lies
// there). Sections are put in the table in chain order, so of sections of one name the first of the chain
// lies first along the probe sequence and is the one found.
//
// Every library of the process opens the same description file, so the index of a file is made once and left
// in the process's shared table under the file's identity; each open file takes it from there. It is one plain
// block, freed by whichever file lets it go last.
struct SectionIndexEntry {
  uint32_t hash;
  DWORD offset;
};
struct SectionIndex {
  uint32_t shared;  // held in the process's table (released, not freed, when a file closes)
  DWORD endOffset;
  size_t count;            // sections
  size_t mask;             // slots - 1 (a power of two above twice the sections)
  VdfOsIdentity identity;  // of the file it was made for (when shared), so that nobody asks again
  SectionIndexEntry* Slots() { return reinterpret_cast<SectionIndexEntry*>(this + 1); }
  const SectionIndexEntry* Slots() const { return reinterpret_cast<const SectionIndexEntry*>(this + 1); }
};
static_assert(sizeof(SectionIndex) % alignof(SectionIndexEntry) == 0);

constexpr size_t kSectionNameChars = sizeof(VdfSectionHeader::szName);

// A hash of the first n (at most 32) characters lowered: names that VdfNameEquals finds equal hash alike.
uint32_t SectionNameHash(const char* name, size_t n) { return folded_names::Hash(name, n); }

// A section's name field (not always terminated) against a name of n characters (at most 32).
bool SameSectionName(const char* field, const char* name, size_t n) {
  return folded_names::Same(field, kSectionNameChars, name, n);
}

// Walks the chain as FindVdfSection does: from offset 8 while a whole header lies in the file, moving
// forward and below the end offset. fn(offset) for each header; the number of headers.
template <typename Fn>
size_t WalkChain(const VdfFile* file, DWORD endOffset, Fn&& fn) {
  size_t n = 0;
  for (DWORD offset = 8; uint64_t(offset) + sizeof(VdfSectionHeader) <= file->nBufferSize;) {
    VdfSectionHeader sh;
    std::memcpy(&sh, file->pBuffer + offset, sizeof(sh));
    fn(offset, sh);
    ++n;
    if (sh.dwNext >= endOffset || sh.dwNext <= offset) break;
    offset = sh.dwNext;
  }
  return n;
}

SectionIndex* BuildSectionIndex(const VdfFile* file) {
  VdfFileHeader fh{};
  std::memcpy(&fh, file->pBuffer, std::min<size_t>(sizeof(fh), file->nBufferSize));
  const size_t count = WalkChain(file, fh.dwEndOffset, [](DWORD, const VdfSectionHeader&) {});
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  auto* index = static_cast<SectionIndex*>(std::calloc(1, sizeof(SectionIndex) + slots * sizeof(SectionIndexEntry)));
  if (!index) return nullptr;
  index->shared = 0;
  index->endOffset = fh.dwEndOffset;
  index->count = count;
  index->mask = slots - 1;
  SectionIndexEntry* table = index->Slots();
  WalkChain(file, fh.dwEndOffset, [&](DWORD offset, const VdfSectionHeader& sh) {
    const uint32_t hash = SectionNameHash(sh.szName, ::strnlen(sh.szName, kSectionNameChars));
    size_t at = hash & index->mask;
    while (table[at].offset != 0) at = (at + 1) & index->mask;
    table[at] = {hash, offset};
  });
  return index;
}

// The index of the file from the process's table, or a new one left there; the file's own when the file
// cannot be named.
constexpr char kIndexShareKind[] = "tn47 description file section index";
struct IndexShareKey {
  uint32_t layout[2];
  VdfOsIdentity file;
};

SectionIndex* TakeSectionIndex(const VdfFile* file) {
  IndexShareKey key;
  std::memset(&key, 0, sizeof(key));
  key.layout[0] = sizeof(SectionIndex);
  key.layout[1] = sizeof(SectionIndexEntry);
  if (!VdfFileIdentity(const_cast<VdfFile*>(file), &key.file)) return BuildSectionIndex(file);
  if (void* held = ProcessShareFind(kIndexShareKind, &key, sizeof(key))) return static_cast<SectionIndex*>(held);
  SectionIndex* built = BuildSectionIndex(file);
  if (!built) return nullptr;
  built->shared = 1;
  built->identity = key.file;
  void* held = ProcessShareOffer(kIndexShareKind, &key, sizeof(key), built);
  if (held == built) return built;
  std::free(built);
  if (held) return static_cast<SectionIndex*>(held);
  return BuildSectionIndex(file);  // the table cannot hold it: one of the file's own
}

void DropSectionIndex(SectionIndex* index) {
  if (!index) return;
  if (index->shared && !ProcessShareRelease(index)) return;
  std::free(index);
}

DWORD FindIndexedSection(const VdfFile* file, const SectionIndex& index, const char* name) {
  // A name longer than the 32-character field matches no section.
  const size_t length = ::strnlen(name, kSectionNameChars + 1);
  if (length > kSectionNameChars) return 0;
  const uint32_t hash = SectionNameHash(name, length);
  const SectionIndexEntry* table = index.Slots();
  for (size_t at = hash & index.mask; table[at].offset != 0; at = (at + 1) & index.mask) {
    if (table[at].hash != hash) continue;
    // The field names the section when it holds exactly the name, letters folded.
    const char* field = reinterpret_cast<const char*>(file->pBuffer + table[at].offset);
    if (SameSectionName(field, name, length)) return table[at].offset < index.endOffset ? table[at].offset : 0;
  }
  return 0;
}

// The view of a description file loaded whole, kept in the process's shared table under the file's path while any
// open file reads it. Every library opens the same descriptions while it starts, most while another still holds
// them open: a later opening of the path asks the path once whether it still names the same file (same volume,
// file number, size and change times), and takes the view, instead of opening and mapping the file again (six
// system calls). A file changed or put in its place differs there and is opened and read anew. The block and the
// view go with the last reference (ReleaseSharedView).
constexpr char kViewShareKind[] = "tn47 description file view by path";
struct SharedView {
  VdfOsIdentity identity;  // of the file when it was mapped (head left zero)
  const BYTE* view;
  uint64_t size;
};
struct ViewShareKey {
  uint32_t layout;
  WCHAR path[kVdfMaxPath];
};

// The key of a path: its units with ASCII letters lowered and either separator as '/', so that the libraries'
// spellings of one path (a folder joined with a backslash or a slash) meet. Which view the key finds is only a guess:
// an opening takes it only when its own path names the file the view was made of.
// The key's bytes are those of the path's units only (the table hashes and compares what it is given).
size_t MakeViewShareKey(const WCHAR* path, ViewShareKey* key) {
  key->layout = sizeof(SharedView);
  size_t i = 0;
  for (; i + 1 < kVdfMaxPath && path[i]; ++i) key->path[i] = path[i] == WSTR('\\') ? WSTR('/') : AsciiLowerW(path[i]);
  return offsetof(ViewShareKey, path) + i * sizeof(WCHAR);
}

void ReleaseSharedView(SharedView* shared) {
  if (!shared || !ProcessShareRelease(shared)) return;
  VdfOsUnmapView(shared->view);
  std::free(shared);
}

bool SameFile(const VdfOsIdentity& a, const VdfOsIdentity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow && a.sizeHigh == b.sizeHigh &&
         a.sizeLow == b.sizeLow && a.createdLow == b.createdLow && a.createdHigh == b.createdHigh &&
         a.writtenLow == b.writtenLow && a.writtenHigh == b.writtenHigh;
}

// The view kept for the path when the path still names the file it was made of (one reference taken), else null.
SharedView* TakeSharedView(const WCHAR* path) {
  ViewShareKey key;
  const size_t keySize = MakeViewShareKey(path, &key);
  auto* shared = static_cast<SharedView*>(ProcessShareFind(kViewShareKind, &key, keySize));
  if (!shared) return nullptr;
  VdfOsIdentity now;
  uint64_t size = 0;
  if (VdfOsPathIdentity(path, &now, &size) && size == shared->size && SameFile(now, shared->identity)) return shared;
  ReleaseSharedView(shared);
  return nullptr;
}

// Hands the view of a file just mapped to the process's table under its path, when no view is kept for the path
// yet: the file then reads the kept view. A file whose view cannot be kept keeps its own.
void OfferSharedView(VdfFile* file) {
  auto* shared = static_cast<SharedView*>(std::malloc(sizeof(SharedView)));
  if (!shared) return;
  shared->identity = file->identity;
  std::memset(shared->identity.head, 0, sizeof(shared->identity.head));
  shared->view = file->pBuffer;
  shared->size = file->nBufferSize;
  ViewShareKey key;
  const size_t keySize = MakeViewShareKey(file->szPath, &key);
  void* held = ProcessShareOffer(kViewShareKind, &key, keySize, shared);
  if (held == shared) {
    file->pSharedView = shared;
    return;
  }
  std::free(shared);  // another view is kept for the path (of a file since replaced): this one stays the file's own
  if (held) ReleaseSharedView(static_cast<SharedView*>(held));
}

}  // namespace

VdfFile* OpenVdfFileMode(LPCWSTR path, bool load);

VdfFile* OpenVdfFile(LPCWSTR path) { return OpenVdfFileMode(path, true); }
VdfFile* OpenVdfFileInPlace(LPCWSTR path) { return OpenVdfFileMode(path, false); }

VdfFile* OpenVdfFileMode(LPCWSTR path, bool load) {
  if (!path) return nullptr;
  auto* file = static_cast<VdfFile*>(std::calloc(1, sizeof(VdfFile)));
  if (!file) return nullptr;
  file->pListCharges = new (std::nothrow) ListCharges;
  size_t len = 0;
  while (path[len] && len < kVdfMaxPath - 1) {
    file->szPath[len] = path[len];
    ++len;
  }
  if (load && len < kVdfMaxPath - 1) {
    if (SharedView* shared = TakeSharedView(path)) {
      file->hFile = INVALID_HANDLE_VALUE;
      file->pSharedView = shared;
      file->pBuffer = shared->view;
      file->bMapped = TRUE;
      file->nBufferSize = static_cast<DWORD>(shared->size);
      file->bSizeKnown = TRUE;
      file->identity = shared->identity;
      // The identity's first bytes are those read now (as an opening that maps the file reads them).
      std::memcpy(file->identity.head, file->pBuffer, std::min<size_t>(sizeof(file->identity.head), file->nBufferSize));
      file->bIdentified = TRUE;
      file->pSectionIndex = TakeSectionIndex(file);
      return file;
    }
  }
  file->hFile = VdfOsOpen(path);
  if (!VdfOsValid(file->hFile)) {
    delete static_cast<ListCharges*>(file->pListCharges);
    std::free(file);
    return nullptr;
  }
  // The size and the identity in one question of the file; the identity is kept for the section index and the
  // description shared under it (VdfFileIdentity), so that neither asks the file again.
  uint64_t size = 0;
  const bool identified = VdfOsIdentityAndSize(file->hFile, &file->identity, &size);
  if (!identified && !VdfOsSize(file->hFile, &size)) return file;  // reads go to the file
  if (size > kVdfMaxFileSize) {
    // No description comes near this size: the file is not one, and is not read.
    VdfOsClose(file->hFile);
    delete static_cast<ListCharges*>(file->pListCharges);
    std::free(file);
    SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  file->nBufferSize = static_cast<DWORD>(size);
  file->bSizeKnown = TRUE;
  if (load && size == 0) {
    file->pBuffer = kEmptyFile;  // an empty file is loaded too: every read finds its end
  } else if (load) {
    file->pBuffer = VdfOsMapView(file->hFile, size);
    file->bMapped = file->pBuffer ? TRUE : FALSE;
  }
  if (load && !file->pBuffer) {
    // The file cannot be mapped: a copy of its own. Only what the read leaves is zeroed (a description is
    // read whole; zeroing it first doubles the cost).
    BYTE* buffer = static_cast<BYTE*>(std::malloc(size_t(size) + 1));
    if (buffer) {
      DWORD done = 0;
      bool failed = false;
      while (done < size) {
        DWORD got = 0;
        if (!VdfOsRead(file->hFile, buffer + done, static_cast<DWORD>(size - done), &got)) {
          failed = true;
          break;
        }
        if (got == 0) break;  // the rest stays zero
        done += got;
      }
      std::memset(buffer + done, 0, size_t(size) + 1 - done);
      if (failed)
        std::free(buffer);
      else
        file->pBuffer = buffer;
    }
    VdfOsSeek(file->hFile, 0);  // the read moved the position (nothing else did)
  }
  if (file->pBuffer && identified) {
    // The identity's first bytes are those loaded (zero past the end of a shorter file).
    std::memcpy(file->identity.head, file->pBuffer, std::min<size_t>(sizeof(file->identity.head), file->nBufferSize));
    file->bIdentified = TRUE;
  }
  // A file whose checksum trailer no longer matches its bytes is damaged: refused whole, never half read.
  if (file->pBuffer && CheckVdfChecksum(file->pBuffer, file->nBufferSize) == VdfChecksumState::kDiffers) {
    CloseVdfFile(file);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (file->bMapped && file->bIdentified && len < kVdfMaxPath - 1) OfferSharedView(file);
  if (file->pBuffer) file->pSectionIndex = TakeSectionIndex(file);  // without one, lookups walk the chain
  return file;
}

void CloseVdfFile(VdfFile* file) {
  if (!file) return;
  if (VdfOsValid(file->hFile)) VdfOsClose(file->hFile);
  if (file->pSharedView)
    ReleaseSharedView(static_cast<SharedView*>(file->pSharedView));
  else if (file->bMapped)
    VdfOsUnmapView(file->pBuffer);
  else if (file->pBuffer != kEmptyFile)
    std::free(const_cast<BYTE*>(file->pBuffer));
  DropSectionIndex(static_cast<SectionIndex*>(file->pSectionIndex));
  delete static_cast<ListCharges*>(file->pListCharges);
  std::free(file);
}

bool VdfFileIdentity(VdfFile* file, VdfOsIdentity* out) {
  if (!file || !file->bSizeKnown) return false;
  if (file->bIdentified) {
    *out = file->identity;
    return true;
  }
  // A file whose index is the process's was named when it was opened.
  if (const auto* index = static_cast<const SectionIndex*>(file->pSectionIndex); index && index->shared) {
    *out = index->identity;
    return true;
  }
  if (!VdfOsIdentityOf(file->hFile, file->nBufferSize, out)) return false;
  return ReadVdfAt(file, out->head, sizeof(out->head), 0) >= 0;
}

int32_t ReadVdfAt(VdfFile* file, void* dst, DWORD count, DWORD offset) {
  if (!file || !dst || count == 0) return 0;
  count = std::min<DWORD>(count, 0x7FFFFFFF);
  if (file->pBuffer) {
    if (offset >= file->nBufferSize) return 0;
    DWORD n = std::min<DWORD>(count, file->nBufferSize - offset);
    std::memcpy(dst, file->pBuffer + offset, n);
    return static_cast<int32_t>(n);
  }
  if (!VdfOsSeek(file->hFile, offset)) return 0;
  DWORD done = 0;
  BYTE* out = static_cast<BYTE*>(dst);
  while (done < count) {
    DWORD got = 0;
    if (!VdfOsRead(file->hFile, out + done, count - done, &got)) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<int32_t>(done);
}

bool VdfRangeInFile(const VdfFile* file, DWORD offset, uint64_t size) {
  if (!file) return false;
  if (!file->bSizeKnown) return true;
  return uint64_t(offset) + size <= file->nBufferSize;
}

bool VdfCountInFile(const VdfFile* file, DWORD offset, uint64_t count, uint64_t recordSize) {
  if (!file) return false;
  if (!file->bSizeKnown) return count <= kUnknownSizeCountLimit;
  return VdfRangeInFile(file, offset, count * recordSize);
}

bool VdfNameEqualsWhole(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  // Equal characters (the usual case) pass without folding; two that differ must differ only in case, and
  // then neither is the end.
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == '\0') return true;
    } else if (AsciiLower(*a) != AsciiLower(*b)) {
      return false;
    }
  }
}

uint32_t VdfNameHash(const char* name, size_t maxLen) {
  // FNV-1a over the lower-case name, at most maxLen characters.
  uint32_t h = 2166136261u;
  for (size_t i = 0; name && i < maxLen && name[i]; ++i) {
    h ^= static_cast<unsigned char>(AsciiLower(name[i]));
    h *= 16777619u;
  }
  return h;
}

bool VdfNameEqualsW(const WCHAR* a, const WCHAR* b) {
  if (!a) a = WSTR("");
  if (!b) b = WSTR("");
  for (;; ++a, ++b) {
    if (AsciiLowerW(*a) != AsciiLowerW(*b)) return false;
    if (*a == 0) return true;
  }
}

DWORD FindVdfSection(VdfFile* file, const char* name) {
  if (!file || !name) return 0;
  if (file->pSectionIndex)
    return FindIndexedSection(file, *static_cast<const SectionIndex*>(file->pSectionIndex), name);
  VdfFileHeader fh{};
  ReadVdfAt(file, &fh, sizeof(fh), 0);  // a short file leaves the end offset 0
  DWORD offset = 8;
  const size_t nameLen = std::strlen(name);
  for (;;) {
    VdfSectionHeader sh;
    if (file->pBuffer && uint64_t(offset) + sizeof(sh) <= file->nBufferSize) {
      std::memcpy(&sh, file->pBuffer + offset, sizeof(sh));
    } else {
      std::memset(&sh, 0, sizeof(sh));
      if (ReadVdfAt(file, &sh, sizeof(sh), offset) < static_cast<int32_t>(sizeof(sh))) return 0;
    }
    // Cheap checks first: the first letter, and the name ending where the wanted one ends.
    if (AsciiLower(sh.szName[0]) == AsciiLower(name[0]) &&
        (nameLen >= sizeof(sh.szName) || sh.szName[nameLen] == '\0')) {
      char sectionName[33] = {};
      std::memcpy(sectionName, sh.szName, sizeof(sh.szName));
      if (VdfNameEquals(sectionName, name)) return offset < fh.dwEndOffset ? offset : 0;
    }
    if (sh.dwNext >= fh.dwEndOffset) return 0;
    // The chain must move forward: a next offset of 0 or one pointing back would never end.
    if (sh.dwNext <= offset) return 0;
    offset = sh.dwNext;
  }
}

namespace {

// The header and body of the section at offset (found by FindVdfSection: 0 when absent). A file held whole
// answers from where they lie in it (the library reads some four hundred sections while it starts); otherwise,
// or when they do not both lie in the file, each is read as ReadVdfSectionHeader and ReadVdfSectionBody read it.
bool ReadSectionAt(VdfFile* file, DWORD offset, VdfSectionHeader* header, VdfSectionBody* body) {
  if (offset == 0) return false;
  if (file->pBuffer && uint64_t(offset) + sizeof(VdfSectionHeader) + sizeof(VdfSectionBody) <= file->nBufferSize) {
    std::memcpy(header, file->pBuffer + offset, sizeof(VdfSectionHeader));
    std::memcpy(body, file->pBuffer + offset + sizeof(VdfSectionHeader), sizeof(VdfSectionBody));
    return true;
  }
  return ReadVdfSectionHeader(file, offset, header) &&
         ReadVdfSectionBody(file, offset + sizeof(VdfSectionHeader), body);
}

}  // namespace

BOOL ReadVdfSectionHeader(VdfFile* file, DWORD offset, VdfSectionHeader* out) {
  if (offset == 0) return FALSE;
  return ReadFixed(file, offset, sizeof(VdfSectionHeader), out);
}

BOOL ReadVdfSectionBody(VdfFile* file, DWORD offset, VdfSectionBody* out) {
  return ReadFixed(file, offset, sizeof(VdfSectionBody), out);
}

BOOL ReadVdfRecord(VdfFile* file, DWORD offset, DWORD size, void* dst) {
  if (!file || !dst) return FALSE;
  if (file->pBuffer && uint64_t(offset) + size <= file->nBufferSize) {
    std::memcpy(dst, file->pBuffer + offset, size);  // the whole record lies in the file held whole
    return TRUE;
  }
  return ReadVdfAt(file, dst, size, offset) < 0 ? FALSE : TRUE;
}

BOOL ReadVdfUint32(VdfFile* file, DWORD offset, DWORD* dst) { return ReadVdfRecord(file, offset, 4, dst); }

BOOL ReadVdfRecord320(VdfFile* file, DWORD offset, void* dst) { return ReadFixed(file, offset, 320, dst); }
BOOL ReadVdfRecord156(VdfFile* file, DWORD offset, void* dst) { return ReadFixed(file, offset, 156, dst); }
BOOL ReadVdfRecord148(VdfFile* file, DWORD offset, void* dst) { return ReadFixed(file, offset, 148, dst); }
BOOL ReadVdfRecord36(VdfFile* file, DWORD offset, void* dst) { return ReadFixed(file, offset, 36, dst); }

BOOL ReadVdfString(VdfFile* file, DWORD offset, char* dst, size_t cbDst) {
  if (!file || !dst) return FALSE;
  char work[kVdfMaxString];
  const char* text = nullptr;
  int len = ReadAnsiWork(file, offset, work, &text);
  if (len < 0 || size_t(len) + 1 > cbDst) return FALSE;
  std::memcpy(dst, text, size_t(len));
  dst[len] = '\0';
  return TRUE;
}

BOOL ReadVdfStringTruncated(VdfFile* file, DWORD offset, char* dst, size_t cbDst) {
  if (!file || !dst || cbDst == 0) return FALSE;
  char work[kVdfMaxString];
  const char* text = nullptr;
  int len = ReadAnsiWork(file, offset, work, &text);
  if (len < 0) return FALSE;
  size_t n = std::min(size_t(len), cbDst - 1);
  std::memcpy(dst, text, n);
  dst[n] = '\0';
  return TRUE;
}

BOOL ReadVdfWideString(VdfFile* file, DWORD offset, WCHAR* dst, size_t cchDst) {
  if (!file || !dst) return FALSE;
  WCHAR work[kVdfMaxString];
  const BYTE* text = nullptr;
  int len = ReadWideWork(file, offset, work, &text);
  if (len <= 0 || size_t(len) + 1 > cchDst) return FALSE;
  std::memcpy(dst, text, size_t(len) * sizeof(WCHAR));
  dst[len] = 0;
  return TRUE;
}

BOOL ReadVdfWideStringTruncated(VdfFile* file, DWORD offset, WCHAR* dst, size_t cchDst) {
  if (!file || !dst || cchDst == 0) return FALSE;
  WCHAR work[kVdfMaxString];
  const BYTE* text = nullptr;
  int len = ReadWideWork(file, offset, work, &text);
  if (len <= 0) return FALSE;
  size_t n = std::min(size_t(len), cchDst - 1);
  std::memcpy(dst, text, n * sizeof(WCHAR));
  dst[n] = 0;
  return TRUE;
}

BOOL ReadVdfRange(VdfFile* file, DWORD offset, int32_t out[3]) {
  if (!file || !out) return FALSE;
  BYTE block[12];
  for (DWORD i = 0; i < 3; ++i)
    if (uint64_t(offset) + 12 * i > 0xFFFFFFFFu || ReadVdfAt(file, block, 12, offset + 12 * i) <= 0) return FALSE;
  int32_t v[3] = {0, 0, 0};  // at 36 (minimum), 40 (maximum), 44 (default)
  for (DWORD i = 0; i < 3; ++i)
    if (uint64_t(offset) + 36 + 4 * i > 0xFFFFFFFFu || ReadVdfAt(file, &v[i], 4, offset + 36 + 4 * i) <= 0)
      return FALSE;
  out[0] = v[1];
  out[1] = v[0];
  out[2] = v[2];
  return TRUE;
}

BOOL ReadVdfDefaultKeyword(VdfFile* file, const char* section, char* dst, size_t cbDst) {
  if (!dst || cbDst == 0) return FALSE;
  std::memset(dst, 0, cbDst);
  if (!file || !section) return FALSE;
  VdfSectionHeader sh;
  VdfSectionBody body{};
  if (!ReadSectionAt(file, FindVdfSection(file, section), &sh, &body)) return FALSE;
  VdfOptionHead head{};
  if (ReadVdfAt(file, &head, sizeof(head), body.dwDefault) <= 0) return FALSE;  // no default record in the file
  // The keyword where it lies (or read into work): at most 319 characters, ending at its first NUL.
  char work[kVdfMaxString];
  const char* text = nullptr;
  const int len = ReadAnsiWork(file, head.dwKeyword, work, &text);
  if (len < 0) return FALSE;
  if (size_t(len) >= cbDst - 1) return FALSE;  // a keyword may have at most cbDst - 2 characters
  std::memcpy(dst, text, size_t(len));
  return TRUE;
}

bool OpenVdfSection(VdfFile* file, const char* name, VdfSection* out) {
  if (!file || !name || !out) return false;
  *out = VdfSection{};
  const DWORD offset = FindVdfSection(file, name);
  if (!ReadSectionAt(file, offset, &out->header, &out->body)) return false;
  out->offset = offset;
  return true;
}

bool VdfListFitsInFile(VdfFile* file, const VdfSection& section, uint64_t count, uint64_t recordSize) {
  if (!file) return false;
  // Without a known size the count limit of VdfCountInFile is the bound.
  if (!file->bSizeKnown) return count <= kUnknownSizeCountLimit;
  if (recordSize != 0 && count > file->nBufferSize / recordSize) return false;
  const uint64_t bytes = count * recordSize;
  auto* charges = static_cast<ListCharges*>(file->pListCharges);
  if (!charges) return true;  // no record of the lists (memory ran out at opening): each list is held alone
  std::lock_guard<std::mutex> hold(charges->lock);
  for (auto& [offset, charged] : charges->sections) {
    if (offset != section.offset) continue;
    if (bytes <= charged) return true;
    if (charges->total - charged + bytes > file->nBufferSize) return false;
    charges->total = charges->total - charged + bytes;
    charged = bytes;
    return true;
  }
  if (charges->total + bytes > file->nBufferSize) return false;
  try {
    charges->sections.emplace_back(section.offset, bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  charges->total += bytes;
  return true;
}

bool ReadVdfSectionIndex(VdfFile* file, const VdfSection& section, std::vector<DWORD>* offsets, uint64_t recordSize) {
  if (!file || !offsets) return false;
  offsets->clear();
  uint64_t count = section.body.dwCount;
  if (count == 0) return true;
  if (!VdfCountInFile(file, section.body.dwIndex, count, 4)) return false;
  if (!VdfListFitsInFile(file, section, count, recordSize)) return false;
  offsets->resize(count, 0);
  if (file->pBuffer) {
    std::memcpy(offsets->data(), file->pBuffer + section.body.dwIndex, 4 * count);
    return true;
  }
  for (uint64_t i = 0; i < count; ++i)
    if (!ReadVdfUint32(file, static_cast<DWORD>(section.body.dwIndex + 4 * i), &(*offsets)[i])) return false;
  return true;
}

bool ForEachVdfSettingEntry(VdfFile* file, const char* section,
                            const std::function<void(const char* name, const char* value)>& fn, bool wide288) {
  VdfSection s;
  if (!OpenVdfSection(file, section, &s)) return false;
  DWORD first = 0;
  ReadVdfUint32(file, s.body.dwIndex, &first);
  VdfEntryList list{};
  ReadVdfRecord(file, first, sizeof(list), &list);
  const DWORD entrySize = wide288 ? sizeof(SettingEntry288) : sizeof(FeatureSettingEntry);
  uint64_t count = list.dwCount;
  // Only entries that lie in the file are walked.
  if (file->bSizeKnown) {
    uint64_t room = list.dwEntries < file->nBufferSize ? file->nBufferSize - list.dwEntries : 0;
    count = std::min<uint64_t>(count, room / entrySize);
  } else {
    count = std::min<uint64_t>(count, kUnknownSizeCountLimit);
  }
  for (uint64_t i = 0; i < count; ++i) {
    const DWORD at = static_cast<DWORD>(list.dwEntries + i * entrySize);
    // A file held whole is read in place (the entries walked lie in it); otherwise the entry is read, what the
    // read leaves being zero.
    SettingEntry288 entry;
    const char* bytes = reinterpret_cast<const char*>(&entry);
    if (file->pBuffer && VdfRangeInFile(file, at, entrySize)) {
      bytes = reinterpret_cast<const char*>(file->pBuffer + at);
    } else {
      std::memset(&entry, 0, entrySize);
      ReadVdfRecord(file, at, entrySize, &entry);
    }
    // Name and value are fixed fields, terminated here whether or not the file terminates them.
    char name[33];
    std::memcpy(name, bytes, 32);
    name[32] = '\0';
    if (wide288) {
      char value[257];
      std::memcpy(value, bytes + offsetof(SettingEntry288, szValue), 256);
      value[256] = '\0';
      fn(name, value);
    } else {
      char value[33];
      std::memcpy(value, bytes + offsetof(FeatureSettingEntry, szValue), 32);
      value[32] = '\0';
      fn(name, value);
    }
  }
  return true;
}

bool ForEachVdfStringItem(VdfFile* file, const char* section,
                          const std::function<bool(DWORD offset, const VdfStringItem& item)>& fn) {
  return ForEachVdfStringItemWith(file, section, fn);
}
