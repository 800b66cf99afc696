// One device description per process: every library that reads the same description file shares the rows
// built from it.
//
// Each library of the package (the two plug-ins, the user-interface and device libraries, the host tool) used
// to build the description from TRAXQELD.VDF while it started: the same ~40 lists, five times a process. Now the
// first library to ask builds the lists into an arena and leaves them, with the record they were built into, in
// the platform's process-wide table (platform/process_shares.h) under the file's identity. Every library then
// takes a record of its own (a copy of the shared one: the libraries write run-time fields into their records)
// whose list pointers lead into the shared arena, read-only. The user-interface library changes its lists
// (display names loaded over them, prohibition marks set on their rows, staple and punch positions, the binding
// values only it knows), so it copies them into one block of its own. Whoever releases the shared description
// last frees it: it is plain heap memory, and the library that built it may be unloaded by then.
//
// The shared build stands for every library but the user-interface one; what differs for that library (the
// "Enable_JALocale" smoothing value, the binding table's values) is put right in its copy. The build also leaves
// its input-tray table (ids and texts from ALL_InTray) with the shared description, and every library that takes
// the description takes that table too, as its own build would have left it.
#include <platform/process_shares.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "description_build.h"
#include "device_description.h"
#include "in_tray_table.h"
#include "library_kind.h"
#include "vdf_file.h"
#include "vdf_os_file.h"

namespace {

constexpr size_t kAlign = 16;
// The first chunk holds a usual description whole; a larger one takes more chunks.
constexpr size_t kChunkBytes = 96 * 1024;

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Rows of a shared build, each block after a 16-byte header holding its size. Plain C structures: all zero is
// an empty arena, and any library's code can free it.
struct alignas(kAlign) Chunk {
  Chunk* next;
  size_t bytes;  // room after the header
  size_t used;
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + sizeof(Chunk); }
};
static_assert(sizeof(Chunk) % kAlign == 0);

struct alignas(kAlign) BlockHeader {
  size_t bytes;
};
static_assert(sizeof(BlockHeader) == kAlign);

struct Arena {
  Chunk* chunks;

  void* Alloc(size_t bytes) {
    const size_t need = sizeof(BlockHeader) + RoundUp(bytes);
    if (!chunks || chunks->bytes - chunks->used < need) {
      const size_t room = need > kChunkBytes ? need : kChunkBytes;
      void* raw = std::malloc(sizeof(Chunk) + room);
      if (!raw) return nullptr;
      auto* c = static_cast<Chunk*>(raw);
      c->next = chunks;
      c->bytes = room;
      c->used = 0;
      chunks = c;
    }
    uint8_t* p = chunks->Data() + chunks->used;
    chunks->used += need;
    reinterpret_cast<BlockHeader*>(p)->bytes = bytes;
    std::memset(p + sizeof(BlockHeader), 0, bytes);
    return p + sizeof(BlockHeader);
  }

  void Free() {
    while (chunks) {
      Chunk* next = chunks->next;
      std::free(chunks);
      chunks = next;
    }
  }
};

size_t BlockBytes(const void* block) {
  return reinterpret_cast<const BlockHeader*>(static_cast<const uint8_t*>(block) - sizeof(BlockHeader))->bytes;
}

// A result kept with a shared description: its key's bytes, then its value's. Never changed once kept.
struct Memo {
  Memo* next;
  size_t keySize;
  size_t valueSize;
  uint64_t checksum;  // of the value as kept (debug builds)
  const uint8_t* Key() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  const uint8_t* Value() const { return Key() + RoundUp(keySize); }
};

struct SharedDescription {
  DeviceDescription base;  // scalars as built; list and machine pointers into the arena
  InTrayRow inTray[kInTrayTableRows + 1];
  int32_t smoothingJaLocale;  // the last Smoothing value applied was "Enable_JALocale"
  Arena arena;
  uint64_t checksum;         // of the record and the arena as built (debug builds)
  std::atomic<Memo*> memos;  // pushed at the front, never removed before the description goes
};

// The build running on this thread, if it is a shared one.
struct BuildState {
  Arena* arena;
  bool ui;
  bool smoothingJaLocale;
};
thread_local BuildState* t_build = nullptr;

// The option lists of the record, by offset (every pointer to rows but the machine rows).
// clang-format off
#define TN47_DESCRIPTION_LISTS(X)                                                                               \
  X(PaperSizeList) X(OutPaperSizeList) X(MediaTypeList) X(InTrayList) X(OutputTrayList) X(MediaWeightList)     \
  X(MediaColorList) X(ResolutionList) X(CombinationList) X(FoldingList) X(HolePunchList) X(OutputOrderList)     \
  X(PerPageListPrintTypeList) X(MediaPrePunchedList) X(StapleList) X(PerPageListStapleList) X(OutputMethodList) \
  X(JobRetentionList) X(OvlFormLocationList) X(ProfLocationList) X(FCoverTrayList) X(BCoverTrayList)           \
  X(SeparatePageTrayList) X(OHPIntTrayList) X(PIFrontCoverList) X(PIBackCoverList) X(PerPageListPaperSrcList)   \
  X(TabPaperSizeList) X(CollateList) X(OHPInterleaveList) X(PaperArrangementList) X(MediaTypeTrayList)          \
  X(NmeDensityList) X(SmoothingOpList) X(ThinningOpList) X(BindingEdgeList) X(DoubleSidesList) X(SelectColorList)
// clang-format on
#define TN47_LIST_OFFSET(field) offsetof(DeviceDescription, field),
constexpr size_t kListOffsets[] = {TN47_DESCRIPTION_LISTS(TN47_LIST_OFFSET)};
#undef TN47_LIST_OFFSET

void* ListAt(const DeviceDescription* d, size_t offset) {
  void* p;
  std::memcpy(&p, reinterpret_cast<const uint8_t*>(d) + offset, sizeof(p));
  return p;
}
void SetListAt(DeviceDescription* d, size_t offset, void* p) {
  std::memcpy(reinterpret_cast<uint8_t*>(d) + offset, &p, sizeof(p));
}

#ifndef NDEBUG
void Mix(uint64_t& h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

uint64_t Checksum(const SharedDescription& s) {
  uint64_t h = 1469598103934665603ull;
  Mix(h, &s.base, sizeof(s.base));
  Mix(h, s.inTray, sizeof(s.inTray));
  for (Chunk* c = s.arena.chunks; c; c = c->next) Mix(h, c->Data(), c->used);
  return h;
}

uint64_t Checksum(const Memo& m) {
  uint64_t h = 1469598103934665603ull;
  Mix(h, m.Value(), m.valueSize);
  return h;
}
#endif

// Debug builds check that nobody wrote into a shared description or a result kept with it (a library that
// changes its lists must have copied them): at every take and release.
void CheckUnchanged(const SharedDescription& s) {
#ifndef NDEBUG
  bool changed = Checksum(s) != s.checksum;
  for (const Memo* m = s.memos.load(std::memory_order_acquire); m && !changed; m = m->next)
    changed = Checksum(*m) != m->checksum;
  if (changed) {
    std::fprintf(stderr, "device description: a library wrote into the description it shares\n");
    std::abort();
  }
#else
  (void)s;
#endif
}

void FreeShared(SharedDescription* s) {
  if (!s) return;
  s->arena.Free();
  for (Memo* m = s->memos.load(); m;) {
    Memo* next = m->next;
    std::free(m);
    m = next;
  }
  std::free(s);
}

SharedDescription* BuildShared(VdfFile* file) {
  auto* s = static_cast<SharedDescription*>(std::calloc(1, sizeof(SharedDescription)));
  if (!s) return nullptr;
  BuildState state{&s->arena, false, false};
  BuildState* outer = t_build;
  t_build = &state;
  ReadDeviceDescription(file, &s->base);
  t_build = outer;
  std::memcpy(s->inTray, InTrayTable, sizeof(s->inTray));
  s->smoothingJaLocale = state.smoothingJaLocale ? 1 : 0;
#ifndef NDEBUG
  s->checksum = Checksum(*s);
#endif
  return s;
}

// The file as the process's table names it: its identity, and the layout of what is kept under it (so that
// libraries of another build never meet). Files whose identity cannot be had, or that changed size since they
// were read, are not shared.
struct ShareKey {
  uint32_t layout[3];
  VdfOsIdentity file;
};
constexpr char kShareKind[] = "tn47 device description";

bool KeyOf(VdfFile* file, ShareKey* key) {
  std::memset(key, 0, sizeof(*key));
  key->layout[0] = sizeof(DeviceDescription);
  key->layout[1] = sizeof(InTrayRow);
  key->layout[2] = sizeof(SharedDescription);
  return VdfFileIdentity(file, &key->file);
}

// A library's record over a shared description. The record comes first: the library holds its address.
struct View {
  DeviceDescription desc;
  SharedDescription* shared;
  void* own;  // the user-interface library's copies of the option lists, one block
  View* next;
};

std::mutex g_viewsLock;
View* g_views = nullptr;  // this library's live views

// The user-interface library's own option lists: one block holding a copy of each, the binding values looked
// up, and its smoothing value.
bool MakeUiCopies(View* v) {
  size_t total = 0;
  for (size_t offset : kListOffsets)
    if (const void* list = ListAt(&v->desc, offset)) total += RoundUp(BlockBytes(list));
  if (total == 0) return true;
  auto* own = static_cast<uint8_t*>(std::malloc(total));
  if (!own) return false;
  size_t at = 0;
  for (size_t offset : kListOffsets) {
    const void* list = ListAt(&v->desc, offset);
    if (!list) continue;
    const size_t bytes = BlockBytes(list);
    std::memcpy(own + at, list, bytes);
    SetListAt(&v->desc, offset, own + at);
    at += RoundUp(bytes);
  }
  v->own = own;
  return true;
}

DeviceDescription* MakeView(SharedDescription* s) {
  auto* v = static_cast<View*>(std::calloc(1, sizeof(View)));
  if (!v) return nullptr;
  std::memcpy(&v->desc, &s->base, sizeof(v->desc));
  v->shared = s;
  if (CommonLibraryIsUi()) {
    if (!MakeUiCopies(v)) {
      std::free(v);
      return nullptr;
    }
    if (s->smoothingJaLocale) v->desc.Smoothing = DescriptionUserLocaleCountry() == 81 ? 1 : 0;
  }
  std::memcpy(InTrayTable, s->inTray, sizeof(s->inTray));
  std::lock_guard<std::mutex> hold(g_viewsLock);
  v->next = g_views;
  g_views = v;
  return &v->desc;
}

// The shared description a live view of this library is taken from (the user-interface library's view too);
// null for any other description.
SharedDescription* SharedRowsOf(const DeviceDescription* desc) {
  std::lock_guard<std::mutex> hold(g_viewsLock);
  for (View* v = g_views; v; v = v->next)
    if (&v->desc == desc) return v->shared;
  return nullptr;
}

size_t KeySize(const MemoKeyPart* key, size_t parts) {
  size_t n = 0;
  for (size_t i = 0; i < parts; ++i) n += key[i].size;
  return n;
}

const void* FindMemo(SharedDescription* s, const MemoKeyPart* key, size_t parts) {
  if (!s) return nullptr;
  const size_t keySize = KeySize(key, parts);
  for (const Memo* m = s->memos.load(std::memory_order_acquire); m; m = m->next) {
    if (m->keySize != keySize) continue;
    const uint8_t* at = m->Key();
    size_t i = 0;
    for (; i < parts && std::memcmp(at, key[i].bytes, key[i].size) == 0; ++i) at += key[i].size;
    if (i == parts) return m->Value();
  }
  return nullptr;
}

// Keeps the value fill writes into its room (at the address it is kept at). Null when it cannot be kept.
const void* KeepMemo(SharedDescription* s, const MemoKeyPart* key, size_t parts, size_t valueSize,
                     void (*fill)(void* room, const void* context), const void* context) {
  if (!s) return nullptr;
  const size_t keySize = KeySize(key, parts);
  auto* m = static_cast<Memo*>(std::malloc(sizeof(Memo) + RoundUp(keySize) + valueSize));
  if (!m) return nullptr;  // the next library makes it again
  m->keySize = keySize;
  m->valueSize = valueSize;
  uint8_t* at = const_cast<uint8_t*>(m->Key());
  for (size_t i = 0; i < parts; ++i) {
    std::memcpy(at, key[i].bytes, key[i].size);
    at += key[i].size;
  }
  fill(const_cast<uint8_t*>(m->Value()), context);
#ifndef NDEBUG
  m->checksum = Checksum(*m);
#else
  m->checksum = 0;
#endif
  Memo* head = s->memos.load(std::memory_order_relaxed);
  do {
    m->next = head;
  } while (!s->memos.compare_exchange_weak(head, m, std::memory_order_release, std::memory_order_relaxed));
  return m->Value();
}

void Release(SharedDescription* s) {
  CheckUnchanged(*s);
  if (ProcessShareRelease(s)) FreeShared(s);
}

}  // namespace

void* DescriptionCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  if (t_build && t_build->arena) return t_build->arena->Alloc(count * size);
  return std::calloc(count, size);
}

bool DescriptionBuildIsUi() { return t_build ? t_build->ui : CommonLibraryIsUi(); }

void NoteSmoothingJaLocale(bool jaLocale) {
  if (t_build) t_build->smoothingJaLocale = jaLocale;
}

const void* FindFileMemo(const DeviceDescription* desc, const MemoKeyPart* key, size_t parts) {
  return desc && key ? FindMemo(SharedRowsOf(desc), key, parts) : nullptr;
}

const void* KeepFileMemo(const DeviceDescription* desc, const MemoKeyPart* key, size_t parts, size_t valueSize,
                         void (*fill)(void* room, const void* context), const void* context) {
  if (!desc || !key || !fill) return nullptr;
  return KeepMemo(SharedRowsOf(desc), key, parts, valueSize, fill, context);
}

void DescriptionWithoutListAddresses(const DeviceDescription* desc, DeviceDescription* out) {
  std::memcpy(out, desc, sizeof(*out));
  // The same mark in every library (an address of a library's own would differ between them).
  void* const present = reinterpret_cast<void*>(uintptr_t{1});
  for (size_t offset : kListOffsets)
    if (ListAt(out, offset)) SetListAt(out, offset, present);
}

bool ReleaseSharedDescriptionView(DeviceDescription* desc) {
  View* found = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_viewsLock);
    for (View** at = &g_views; *at; at = &(*at)->next) {
      if (&(*at)->desc != desc) continue;
      found = *at;
      *at = found->next;
      break;
    }
  }
  if (!found) return false;
  SharedDescription* s = found->shared;
  std::free(found->own);
  std::free(found);
  Release(s);
  return true;
}

DeviceDescription* AcquireDeviceDescription(VdfFile* file) {
  ShareKey key;
  if (!KeyOf(file, &key)) return BuildDeviceDescription(file);
  auto* shared = static_cast<SharedDescription*>(ProcessShareFind(kShareKind, &key, sizeof(key)));
  if (shared) {
    CheckUnchanged(*shared);
  } else {
    SharedDescription* built = BuildShared(file);
    if (!built) return BuildDeviceDescription(file);
    shared = static_cast<SharedDescription*>(ProcessShareOffer(kShareKind, &key, sizeof(key), built));
    if (shared != built) FreeShared(built);  // another thread offered one first, or the table cannot hold it
    if (!shared) return BuildDeviceDescription(file);
  }
  if (DeviceDescription* view = MakeView(shared)) return view;
  Release(shared);
  return nullptr;
}
