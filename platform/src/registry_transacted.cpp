// Registry transactions: the writes made through a transaction's keys wait in the transaction and are
// applied in one store transaction at CommitTransaction (see platform/ktm.h).
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kernel_object.h"
#include "platform/ktm.h"
#include "store_internal.h"

namespace platform::store {
namespace {

// A key of the transaction: the deepest key that existed when it was named, and the names below it that the
// commit creates (none when the key existed).
struct TxnKeyRef {
  // A row id in reg_keys: the key itself when parts is empty, otherwise the parent under which
  // parts[0] is to be created.
  int64_t base = 0;
  std::vector<std::u16string> parts;
  // Runs parallel to parts: look-ups and comparisons use folded[i], while parts[i] keeps the
  // spelling that is stored.
  std::vector<std::u16string> folded;
};

// One queued value write or delete. The key is an index into the transaction's keys, not a row id,
// because the row may not exist until the commit creates it.
struct PendingOp {
  size_t key = 0;
  bool remove = false;
  std::u16string name;
  std::u16string folded;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

class RegTransaction : public KernelObject {
 public:
  RegTransaction() : KernelObject(KernelKind::Transaction) {}
  // Guards the members below. The active flag goes from true to false once, at commit or rollback,
  // and is not set again.
  std::mutex lock;
  bool active = true;
  // Handles and queued operations refer to entries by index, so entries are appended and not
  // reordered. The one removal, in OpenTransacted, takes off a last entry that no handle refers to
  // yet.
  std::vector<TxnKeyRef> keys;
  std::vector<PendingOp> ops;
};

// The shared pointer keeps the transaction alive while a key handle is open, even when the
// transaction's own handle is gone.
struct TxnKeyHandle {
  std::shared_ptr<RegTransaction> txn;
  size_t key;
  REGSAM access;
};

// Guards the map and the counter. OpenTransacted takes it while holding a transaction's lock, so
// code that holds it must not go on to take a transaction's lock.
std::mutex g_handles_lock;
std::map<uintptr_t, TxnKeyHandle> g_handles;
uintptr_t g_next_handle = 0x7f000000;

// Turns a StoreFailure thrown in fn into its code as the returned status; other exceptions pass
// through.
LSTATUS Guard(auto&& fn) {
  try {
    return fn();
  } catch (const StoreFailure& f) {
    return static_cast<LSTATUS>(f.code);
  }
}

// Copies the entry out under the lock, so the caller's copy still holds the transaction if another
// thread closes the key right after.
bool FindHandle(HKEY h, TxnKeyHandle* out) {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

// Finds the transaction whether or not it has ended. Callers check for null, then test active
// under the transaction's lock.
std::shared_ptr<RegTransaction> ActiveTransaction(HANDLE h) {
  auto t = LookupKernel<RegTransaction>(h, KernelKind::Transaction);
  return t;
}

std::optional<int64_t> ChildKey(Txn& t, int64_t parent, const std::u16string& folded) {
  Stmt s(t, "SELECT id FROM reg_keys WHERE parent=? AND folded=?");
  s.Bind(1, parent).Bind(2, folded);
  if (s.Step()) return s.Int(0);
  return std::nullopt;
}

bool KeyExists(Txn& t, int64_t id) {
  Stmt s(t, "SELECT 1 FROM reg_keys WHERE id=?");
  s.Bind(1, id);
  return s.Step();
}

// Names a key of the transaction (reusing an equal reference) and returns its index. The transaction's lock
// is held by the caller.
size_t AddKeyRef(Txn& t, RegTransaction& tx, const TxnKeyRef& parent, const std::vector<std::u16string>& sub,
                 bool create) {
  TxnKeyRef ref;
  ref.base = parent.base;
  ref.parts = parent.parts;
  ref.folded = parent.folded;
  // Stored keys are followed only while parts is empty: below a missing name there is nothing to
  // look up. From base 5 with the names A, B, C, where A exists as id 9 and B does not, base
  // becomes 9 and parts becomes B, C.
  for (const auto& p : sub) {
    if (ref.parts.empty()) {
      if (auto c = ChildKey(t, ref.base, Fold(p))) {
        ref.base = *c;
        continue;
      }
    }
    ref.parts.push_back(p);
    ref.folded.push_back(Fold(p));
  }
  if (!ref.parts.empty()) {
    // A key created earlier in this transaction counts as there; otherwise only a create may name it.
    bool pending = false;
    for (const auto& k : tx.keys)
      if (k.base == ref.base && k.folded == ref.folded) pending = true;
    if (!create && !pending) Fail(ERROR_FILE_NOT_FOUND);
    if (ref.base == kHkuId) Fail(ERROR_ACCESS_DENIED);
  }
  // Equal references must share one index, because VisibleValue matches pending writes by index;
  // two handles to one key then see each other's writes.
  for (size_t i = 0; i < tx.keys.size(); ++i)
    if (tx.keys[i].base == ref.base && tx.keys[i].folded == ref.folded) return i;
  tx.keys.push_back(std::move(ref));
  return tx.keys.size() - 1;
}

// Shared by create and open. The store is only read here: a missing key is merely recorded in the
// transaction, and its row is left to the commit.
LSTATUS OpenTransacted(HKEY hKey, LPCWSTR lpSubKey, REGSAM sam, PHKEY phkResult, LPDWORD disposition,
                       HANDLE hTransaction, bool create) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  auto tx = ActiveTransaction(hTransaction);
  if (!tx) return ERROR_INVALID_HANDLE;
  return Guard([&]() -> LSTATUS {
    std::lock_guard<std::mutex> txLock(tx->lock);
    if (!tx->active) return ERROR_TRANSACTION_NOT_ACTIVE;
    Txn t(Txn::Read);
    TxnKeyRef parent;
    TxnKeyHandle ph;
    REGSAM parentAccess = KEY_ALL_ACCESS;
    if (FindHandle(hKey, &ph)) {
      // The index in a key handle has a meaning only in its own transaction, so a parent from
      // another one is refused.
      if (ph.txn != tx) return ERROR_INVALID_HANDLE;
      parent = tx->keys[ph.key];
      parentAccess = ph.access;
      if (parent.parts.empty() && !KeyExists(t, parent.base)) return ERROR_KEY_DELETED;
    } else {
      parent.base = ResolveKeyId(t, hKey, &parentAccess);
    }
    const auto sub = SplitKeyPath(lpSubKey ? std::u16string_view(lpSubKey) : std::u16string_view());
    // The count tells whether AddKeyRef added an entry: with 3 keys before, index 3 is a new one
    // and a lower index a reused one.
    const size_t before = tx->keys.size();
    const size_t index = AddKeyRef(t, *tx, parent, sub, create);
    const bool isNew = !tx->keys[index].parts.empty();
    if (isNew && index == before && !(parentAccess & KEY_CREATE_SUB_KEY) && parent.parts.empty()) {
      // Takes back the reference just added, so that a refused create leaves nothing for the
      // commit to make. It is the last entry, so no other index shifts.
      tx->keys.pop_back();
      return ERROR_ACCESS_DENIED;
    }
    std::lock_guard<std::mutex> lock(g_handles_lock);
    g_next_handle += 4;
    g_handles[g_next_handle] = TxnKeyHandle{tx, index, sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
    *phkResult = reinterpret_cast<HKEY>(g_next_handle);
    if (disposition) *disposition = isNew ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

// What a reader of the transaction sees of a value: its pending write, else the stored value.
bool VisibleValue(Txn& t, RegTransaction& tx, size_t key, const std::u16string& folded, DWORD* type,
                  std::vector<uint8_t>* data) {
  // Newest first, so the last operation on a value decides: after a write and then a delete the
  // value is gone, whatever the store holds.
  for (auto it = tx.ops.rbegin(); it != tx.ops.rend(); ++it) {
    if (it->key != key || it->folded != folded) continue;
    if (it->remove) return false;
    *type = it->type;
    *data = it->data;
    return true;
  }
  const TxnKeyRef& ref = tx.keys[key];
  // The key had no row when it was named, so there are no stored values to fall back on.
  if (!ref.parts.empty()) return false;
  if (!KeyExists(t, ref.base)) Fail(ERROR_KEY_DELETED);
  Stmt s(t, "SELECT type, data FROM reg_values WHERE key_id=? AND folded=?");
  s.Bind(1, ref.base).Bind(2, folded);
  if (!s.Step()) return false;
  *type = static_cast<DWORD>(s.Int(0));
  *data = s.Blob(1);
  return true;
}

}  // namespace

bool IsTransactedKey(HKEY h) {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  return g_handles.count(reinterpret_cast<uintptr_t>(h)) != 0;
}

// Only the handle goes. Writes already queued through it stay in the transaction and are still
// applied by a commit.
bool CloseTransactedKey(HKEY h) {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  return g_handles.erase(reinterpret_cast<uintptr_t>(h)) != 0;
}

LONG TransactedSetValue(HKEY h, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  TxnKeyHandle kh;
  if (!FindHandle(h, &kh)) return ERROR_INVALID_HANDLE;
  if ((kh.access & KEY_SET_VALUE) != KEY_SET_VALUE) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::mutex> txLock(kh.txn->lock);
  if (!kh.txn->active) return ERROR_TRANSACTION_NOT_ACTIVE;
  // The name and data are copied into the operation, so the caller may reuse its buffers at once.
  // The store is not touched, so errors there show up at the commit.
  PendingOp op;
  op.key = kh.key;
  op.name = Str(name);
  op.folded = Fold(op.name);
  op.type = type;
  if (size) op.data.assign(data, data + size);
  kh.txn->ops.push_back(std::move(op));
  return ERROR_SUCCESS;
}

LONG TransactedDeleteValue(HKEY h, LPCWSTR name) {
  TxnKeyHandle kh;
  if (!FindHandle(h, &kh)) return ERROR_INVALID_HANDLE;
  if ((kh.access & KEY_SET_VALUE) != KEY_SET_VALUE) return ERROR_ACCESS_DENIED;
  return Guard([&]() -> LSTATUS {
    std::lock_guard<std::mutex> txLock(kh.txn->lock);
    if (!kh.txn->active) return ERROR_TRANSACTION_NOT_ACTIVE;
    Txn t(Txn::Read);
    PendingOp op;
    op.key = kh.key;
    op.remove = true;
    op.name = Str(name);
    op.folded = Fold(op.name);
    DWORD type;
    std::vector<uint8_t> data;
    // Deleting a value that a reader would not see must fail now, so the check comes before the
    // operation is queued. The type and data read are discarded.
    if (!VisibleValue(t, *kh.txn, kh.key, op.folded, &type, &data)) return ERROR_FILE_NOT_FOUND;
    kh.txn->ops.push_back(std::move(op));
    return ERROR_SUCCESS;
  });
}

LONG TransactedQueryValue(HKEY h, const std::u16string& name, DWORD* type, std::vector<uint8_t>* data) {
  TxnKeyHandle kh;
  if (!FindHandle(h, &kh)) return ERROR_INVALID_HANDLE;
  if ((kh.access & KEY_QUERY_VALUE) != KEY_QUERY_VALUE) return ERROR_ACCESS_DENIED;
  return Guard([&]() -> LSTATUS {
    std::lock_guard<std::mutex> txLock(kh.txn->lock);
    Txn t(Txn::Read);
    return VisibleValue(t, *kh.txn, kh.key, Fold(name), type, data) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

// The counter is left as it is, so handle values given out before the reset are not handed out
// again right after it.
void ResetTransactedKeys() {
  std::lock_guard<std::mutex> lock(g_handles_lock);
  g_handles.clear();
}

}  // namespace platform::store

using namespace platform::store;

HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES, GUID*, DWORD, DWORD, DWORD, DWORD, LPWSTR) {
  return platform::RegisterKernelObject(std::make_shared<RegTransaction>());
}

// Replays the transaction in two passes, first finding or creating a row for each key, then
// applying the operations to those rows. The transaction's lock is held throughout, so no write
// can be queued meanwhile.
BOOL WINAPI CommitTransaction(HANDLE TransactionHandle) {
  auto tx = ActiveTransaction(TransactionHandle);
  if (!tx) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> txLock(tx->lock);
  if (!tx->active) {
    SetLastError(ERROR_TRANSACTION_NOT_ACTIVE);
    return FALSE;
  }
  // Set before the work starts, so a commit that fails also ends the transaction and cannot be
  // tried again.
  tx->active = false;
  const LSTATUS rc = Guard([&]() -> LSTATUS {
    if (tx->ops.empty()) return ERROR_SUCCESS;
    Txn t(Txn::Write);
    const int64_t now = static_cast<int64_t>(FileTimeNow());
    // Parallel to the transaction's keys: ids[i] is the row for keys[i], which turns an
    // operation's key index into a row id.
    std::vector<int64_t> ids(tx->keys.size(), 0);
    for (size_t i = 0; i < tx->keys.size(); ++i) {
      const TxnKeyRef& ref = tx->keys[i];
      if (!KeyExists(t, ref.base)) Fail(ERROR_KEY_DELETED);
      int64_t id = ref.base;
      for (size_t p = 0; p < ref.parts.size(); ++p) {
        // Looked up again because an earlier reference, or another writer since the open, may have
        // made the key. With B and then B, C under base 9, the first reference inserts B and the
        // second finds it and inserts only C.
        if (auto c = ChildKey(t, id, ref.folded[p])) {
          id = *c;
          continue;
        }
        Stmt s(t, "INSERT INTO reg_keys(parent, name, folded, class, written) VALUES(?, ?, ?, ?, ?)");
        s.Bind(1, id).Bind(2, ref.parts[p]).Bind(3, ref.folded[p]).Bind(4, std::u16string()).Bind(5, now).Run();
        // Read straight after the insert, before another one changes it; the new row is the parent
        // for the next name.
        id = LastInsertId(t);
      }
      ids[i] = id;
    }
    // Applied in the order they were queued, so a later operation on the same value overrides an
    // earlier one.
    for (const PendingOp& op : tx->ops) {
      const int64_t key = ids[op.key];
      if (op.remove) {
        Stmt s(t, "DELETE FROM reg_values WHERE key_id=? AND folded=?");
        s.Bind(1, key).Bind(2, op.folded).Run();
      } else {
        // On a conflict only type and data are replaced, so an existing value keeps the spelling
        // of its name.
        Stmt s(t,
               "INSERT INTO reg_values(key_id, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
               " ON CONFLICT(key_id, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
        s.Bind(1, key).Bind(2, op.name).Bind(3, op.folded).Bind(4, op.type);
        s.BindBlob(5, op.data.data(), op.data.size()).Run();
      }
      Stmt s(t, "UPDATE reg_keys SET written=? WHERE id=?");
      s.Bind(1, now).Bind(2, key).Run();
    }
    t.Commit();
    return ERROR_SUCCESS;
  });
  // Cleared after success and failure alike. The keys stay, because open handles still index them.
  tx->ops.clear();
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return FALSE;
  }
  return TRUE;
}

// Nothing has reached the store before a commit, so dropping the queued operations is all the
// undoing needed.
BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle) {
  auto tx = ActiveTransaction(TransactionHandle);
  if (!tx) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> txLock(tx->lock);
  if (!tx->active) {
    SetLastError(ERROR_TRANSACTION_NOT_ACTIVE);
    return FALSE;
  }
  tx->active = false;
  tx->ops.clear();
  return TRUE;
}

LSTATUS WINAPI RegCreateKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                                       const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition,
                                       HANDLE hTransaction, PVOID) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return OpenTransacted(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition, hTransaction, true);
}

// Unlike the create call, this accepts a null subkey, which becomes an empty path and so names
// hKey itself.
LSTATUS WINAPI RegOpenKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult,
                                     HANDLE hTransaction, PVOID) {
  return OpenTransacted(hKey, lpSubKey, samDesired, phkResult, nullptr, hTransaction, false);
}
