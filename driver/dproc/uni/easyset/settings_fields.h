// Moving one field between a record and a settings document: numbers widened by their type, strings up
// to their NUL but never past their capacity, failures remembered so that the other keys still travel.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "oemdev_keys.h"
#include "settings_document.h"

// A field's number as its type widens it (zero-extended unsigned, sign-extended signed).
int32_t LoadFieldNumber(const void* field, OemDevKeyType type);
// Stores the low bytes of value into the field.
void StoreFieldNumber(void* field, OemDevKeyType type, int32_t value);

class SectionExchange {
 public:
  SectionExchange(int direction, SettingsDocument* doc, LPCWSTR section)
      : direction_(direction), doc_(doc), section_(section) {}

  bool Writing() const { return direction_ == kSettingsWrite; }
  bool Failed() const { return failed_; }
  DWORD LastFailure() const { return lastFailure_; }
  // Records a failure of the caller's own.
  void Fail();
  // Folds another exchange's outcome into this one.
  void Merge(const SectionExchange& other);

  void Number(LPCWSTR key, void* field, OemDevKeyType type);
  void Wide(LPCWSTR key, void* field, size_t capacity);  // capacity in characters
  void Ansi(LPCWSTR key, char* field, size_t capacity);
  // The key name built from a format with one number (e.g. "WMInfo%u.szKey").
  LPCWSTR Key(LPCWSTR format, uint32_t n);

 private:
  int direction_;
  SettingsDocument* doc_;
  LPCWSTR section_;
  bool failed_ = false;
  DWORD lastFailure_ = ERROR_SUCCESS;
  WCHAR key_[96] = {};
};
