// Edit-field definitions: the rules of the free-text and numeric edit fields of the pages and dialogs (how a
// field's length is measured and limited, which characters it accepts, its numeric range and the MessageStr
// slots of its warnings), read once from the sections of the device description named after the fields; the
// character filter that runs while the user types, the checks that run when a dialog is confirmed, the
// check of imported texts, and the range label, range warning and clamp of numeric fields.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

#include "vdf_file.h"

// How a field's length is counted.
enum EditLengthKind : int32_t {
  kEditLengthChars = 101,  // UTF-16 characters
  kEditLengthAnsi = 102,   // bytes of the ANSI code page (a double-byte character counts 2)
  kEditLengthUtf8 = 103,   // bytes of UTF-8
  kEditLengthNone = 104,   // no limit (so is every other value)
};

// How a character block filters its class.
enum CharFilterKind : int32_t {
  kCharFilterAllow = 107,  // the list names the allowed characters (an empty list removes the whole class)
  kCharFilterDeny = 108,   // the list names the forbidden characters
};

// What is checked, and when.
enum EditCheckKind : int32_t {
  kEditCheckText = 112,     // a text field, filtered while typed
  kEditCheckNumeric = 113,  // a numeric field with a range
  kEditCheckLength = 114,   // extra check: the length is checked when the dialog is confirmed
  kEditCheckNone = 115,     // no check at all
};

// One character list of a definition: letters, digits and the double-byte block list bytes (the double-byte
// block nCount / 2 little-endian 16-bit codes), the symbols block nCount UTF-16 units. Null when empty.
struct EditCharList {
  int32_t nKind;
  int32_t nCount;
  void* pList;
};

// The definition of one edit field: the record of its description section, the four lists held as copies.
struct EditFieldDef {
  uint8_t reserved[24];  // copied, not interpreted
  int32_t nLengthKind;   // EditLengthKind
  int32_t nMinLength;
  int32_t nMaxLength;
  int32_t nMinValue;  // in the field's stored unit; kNoEditBound for none
  int32_t nMaxValue;
  int32_t nReserved;  // copied, not interpreted (a range reader's default value)
  EditCharList Letters;
  EditCharList Digits;
  EditCharList Symbols;
  EditCharList DoubleByte;
  int32_t nCheckKind;  // EditCheckKind
  int32_t nRangeCaptionSlot;
  int32_t nRangeTextSlot;
  int32_t nMetricFormatSlot;
  int32_t nInchFormatSlot;
  int32_t nExtraCheckKind;  // kEditCheckLength or other
  int32_t nLengthCaptionSlot;
  int32_t nLengthTextSlot;
  int32_t nLengthFormatSlot;
  int32_t nExtraUnused;
};

// A row of the edit-field table: the description section's name, the field's control id and its definition
// (null until loaded, and when the section is missing or does not hold a whole definition).
struct EditFieldRow {
  char szKeyword[64];
  int32_t nControlId;
  EditFieldDef* pDef;
};

inline constexpr int kEditFieldRows = 38;
// The 38 rows and the end row (control id 0). Taken at the first call, not when the image starts; definitions still
// waiting for their file (LoadEditFieldDefsLater) are read first.
using EditFieldRows = EditFieldRow[kEditFieldRows + 1];
EditFieldRows& EditFieldTable();

// Control ids of the user-paper rows, whose bounds come from the device description.
inline constexpr int kUserPaperWidthEditId = 1555;
inline constexpr int kUserPaperLengthEditId = 1559;

// ---- Loading ----

// Reads the definition of every row whose section exists (the user-paper rows then take the user-paper limits
// of the library's device description). A definition whose lists do not fit its section reads as missing.
// Earlier definitions are freed first. A null file frees them only.
void LoadEditFieldDefs(VdfFile* vdf);
// The same, read at the first reader of the table instead (the loader's step: a print reads no definition), with
// the user-paper limits of the description at this call. A file not held in memory is read at once. While
// EditFieldDefsWaitFor answers true the caller keeps the file open and unchanged, or hands it to
// EditFieldDefsLetGoOf (which reads the definitions now) before closing it.
void LoadEditFieldDefsLater(VdfFile* vdf);
bool EditFieldDefsWaitFor(const VdfFile* vdf);
void EditFieldDefsLetGoOf(const VdfFile* vdf);
// Frees every definition, and forgets a file still waiting; the rows read as not loaded.
void FreeEditFieldDefs();

// The definition of the first row with that control id; null when none or not loaded.
EditFieldDef* FindEditFieldDef(int controlId);

// ---- Typing and confirming ----

// EM_LIMITTEXT of the field: defaultLimit without a definition, nothing for length kind 104, else the
// definition's maximum length.
void SetEditFieldLimit(HWND dialog, int ignored, int controlId, int defaultLimit);
// On EN_CHANGE of a text field (check kind 112): removes the characters the definition does not accept and
// cuts the text to maxLength. Returns 1 (0 only as FilterEditFieldCore does).
int FilterEditFieldText(HWND dialog, int ignored, int controlId, int ignored2, int ignored3, int ignored4,
                        int maxLength);
// The same for any check kind, with the caller's anyText and units and a maximum length of 16.
int FilterEditFieldTextEx(HWND dialog, int ignored, int controlId, int anyText, int storedUnit, int displayUnit);
// When the dialog is confirmed: 1 valid; 0 invalid (a warning was shown and the field has the focus).
int ValidateEditField(HWND dialog, int ignored, int controlId, int anyText, int storedUnit, int displayUnit,
                      int maxLength);
// The length check of the extra check: 1 when the field's length lies within the definition's limits.
int CheckEditFieldLength(HWND dialog, const EditFieldDef* def, int controlId, int anyText, int maxLength);
// The length warning: the length caption and text, the length format with the two numbers; then the field
// gets the focus. Returns 0.
int ShowEditLengthError(HWND dialog, int controlId, int minimum, int maximum, const EditFieldDef* def);
// Checks a text that did not come from a control (settings import) against the definition of the first row
// whose keyword agrees with keyword, without regard to case, over the shorter of the two. 1 valid.
int ValidateTextByEditFieldDef(const char* keyword, const WCHAR* text, int maxLength);
// UTF-8 bytes of the text, each UTF-16 unit converted alone (a surrogate pair counts as two replacement
// characters), over at most 1024 units.
int Utf8Length(const WCHAR* text);

// The character filter: removes from text (length units) every character the definition's blocks do not
// accept, moving the ANSI copy (ansiLength bytes) in step by position; both stay terminated. Adds the removed
// characters to *removedCount; 1 when anything was removed.
int FilterAllowedCharacters(const EditFieldDef* def, char* ansiText, int ansiLength, WCHAR* text, int length,
                            int* removedCount);
// The typing filter and numeric check of a field. Returns 1, or 0 after a range warning.
int FilterEditFieldCore(HWND dialog, const EditFieldDef* def, int controlId, int anyText, int storedUnit,
                        int displayUnit, int maxLength);

// ---- Numeric fields: range label, range warning, clamp ----

// The range of the field's definition in the display unit: the edit limit, the up-down range and the label
// "unit [minimum...maximum]". 0 without a definition, else 1.
int ShowEditFieldRange(HWND dialog, int ignored, int editId, int spinId, int labelId, int storedUnit, int displayUnit);
// The out-of-range warning with the definition's bounds in the display unit; then the field gets the focus.
// Returns 0.
int ShowEditRangeError(HWND dialog, int editId, int ignored, int storedUnit, int displayUnit, const EditFieldDef* def);
// Puts a value below the minimum or above the maximum back to that bound. Returns 1.
int ClampEditFieldToRange(HWND dialog, int ignored, const EditFieldDef* def, int editId, int anyText, int storedUnit,
                          int displayUnit);
