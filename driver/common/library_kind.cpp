// Which library this copy of the common library serves.
#include "library_kind.h"

#include <atomic>

namespace {
std::atomic<LibraryKind> g_kind{LibraryKind::Ui};  // set by each library as it attaches
}

void SetCommonLibraryKind(LibraryKind kind) { g_kind.store(kind); }

LibraryKind GetCommonLibraryKind() { return g_kind.load(); }

bool CommonLibraryIsUi() { return GetCommonLibraryKind() == LibraryKind::Ui; }
