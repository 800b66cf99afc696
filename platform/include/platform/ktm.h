// Transactions of the registry: a transaction handle gathers the writes made through keys opened or created
// with it and applies them all at once at CommitTransaction, as one store write.
//
// Until the commit, other handles and other processes see the values as they were; reads through a key of the
// transaction see its own pending writes. Nothing is applied when the transaction is rolled back, when its
// last handle is closed without a commit, or when the process ends first. A key the transaction creates comes
// into being at the commit. A commit fails (FALSE, nothing applied) when a key it names was deleted since it
// was opened; a transaction commits or rolls back once (ERROR_TRANSACTION_NOT_ACTIVE afterwards).
#pragma once

#include "platform/registry.h"
#include "platform/types.h"

// Every argument except description is ignored, as the driver passes none that matter here.
PLATFORM_API HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES lpTransactionAttributes, GUID* UOW,
                                             DWORD CreateOptions, DWORD IsolationLevel, DWORD IsolationFlags,
                                             DWORD Timeout, LPWSTR Description);
PLATFORM_API BOOL WINAPI CommitTransaction(HANDLE TransactionHandle);
PLATFORM_API BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle);

// As RegCreateKeyExW / RegOpenKeyExW, the key bound to the transaction: RegSetValueExW, RegDeleteValueW and
// RegQueryValueExW through it act inside the transaction; other key calls answer ERROR_INVALID_HANDLE.
// The parent is a predefined root, a key of the same transaction or an ordinary open key.
PLATFORM_API LSTATUS WINAPI RegCreateKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                                    DWORD dwOptions, REGSAM samDesired,
                                                    const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                                    LPDWORD lpdwDisposition, HANDLE hTransaction,
                                                    PVOID pExtendedParemeter);
PLATFORM_API LSTATUS WINAPI RegOpenKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                                  PHKEY phkResult, HANDLE hTransaction, PVOID pExtendedParameter);
