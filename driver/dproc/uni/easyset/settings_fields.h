// Moving one field between a record and a settings document: numbers widened by their type, strings up
// to their NUL but never past their capacity, failures remembered so that the other keys still travel.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "oemdev_keys.h"
#include "settings_document.h"

// A field's number as its type widens it (zero-extended unsigned, sign-extended signed).
int32_t LoadFieldNumber(const void* field, OemDevKeyType type);
// Stores the low bytes of value into the field.
void StoreFieldNumber(void* field, OemDevKeyType type, int32_t value);

// While a SettingsNumberCheck lives on a thread, every number a read on that thread finds in its document
// is checked: a whole decimal number (blanks around it allowed) within the range of its field's type. A
// key the document does not hold is not checked. The first number refused is kept; reading itself goes
// on as before (a refused number is still cut to its field), so the caller decides what a refusal means.
class SettingsNumberCheck {
 public:
  SettingsNumberCheck();
  ~SettingsNumberCheck();
  SettingsNumberCheck(const SettingsNumberCheck&) = delete;
  SettingsNumberCheck& operator=(const SettingsNumberCheck&) = delete;

  bool Failed() const { return failed_; }
  // The first refused number: its section, key and value as the document has them, and the range of its
  // field (notNumber: the value is no decimal number at all).
  const WString& Section() const { return section_; }
  const WString& Key() const { return key_; }
  const WString& Value() const { return value_; }
  int64_t Low() const { return low_; }
  int64_t High() const { return high_; }
  bool NotNumber() const { return notNumber_; }

  // Checks one key of a document (called by the reads).
  void Examine(const SettingsDocument* doc, LPCWSTR section, LPCWSTR key, OemDevKeyType type);

 private:
  SettingsNumberCheck* outer_;
  bool failed_ = false;
  bool notNumber_ = false;
  WString section_, key_, value_;
  int64_t low_ = 0, high_ = 0;
};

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
