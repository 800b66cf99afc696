// What My Tab is made of and where it is kept: the document page table, the catalogue of groups a My Tab
// can show, which of them this model has, the user's arrangement in two columns with its stores and their
// precedence, the My Tab switches and the printer's management flags, and the two sections of a settings
// document that carry them.
//
// Functions that take a "sheet" take the page record of any page of the sheet (its lParam is the sheet's
// context). Printer handles 0 and -1 mean "no printer": no spooler call is made with them.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "device_description.h"
#include "disp_strings.h"
#include "printer_records.h"
#include "sheet_context.h"

// One row of the document page table.
struct DocumentPageRow {
  int64_t nTemplateId;                   // 0 ends the table
  DLGPROC pfnPageProc;                   // null until the page exists
  const DlgDispStringRow* pDispStrings;  // the page's text table (its first row's id is the template id), or null
};

inline constexpr int kMyTabCatalogueSize = 248;
inline constexpr int kMyTabAvailableListSize = 248;
inline constexpr int kMyTabCatalogueGroups = 59;
// Every catalogue group, the column separator and the end: the most an arrangement can hold.
inline constexpr int kMyTabArrangementCapacity = kMyTabCatalogueGroups + 2;
// Keys per column read from a settings document.
inline constexpr int kMyTabMaxColumnKeys = kMyTabCatalogueGroups;

extern const int32_t MyTabCatalogue[kMyTabCatalogueSize];
// The seven rows and the end row.
const DocumentPageRow* DocumentPageTable();
int FindDocumentPageRow(int32_t templateId);
// True when the id is the group id of a catalogue group.
bool IsMyTabCatalogueGroup(int32_t id);

// 1 when the control exists on this model (the description's switches), 0 when not.
int IsMyTabItemAvailable(LPCPROPSHEETPAGEW sheet, int32_t controlId);

// ---- The per-sheet record ----

// Creates the sheet's My Tab record (zeroed) when it has none; the record of the sheet, or null without one.
MyTabState* CreateMyTabState(LPCPROPSHEETPAGEW sheet);
// Frees the record's lists and the record, and clears the sheet's pointer.
void FreeMyTabState(LPCPROPSHEETPAGEW sheet);
// The available list of a catalogue: pages with at least one available group (by group id), each such group
// whole; the number of pages written into *pages.
std::vector<int32_t> BuildAvailableListFrom(std::span<const int32_t> catalogue,
                                            const std::function<bool(int32_t groupId)>& available, int* pages);
// Fills the record's available list and allocates its arrangement and page blocks; nothing when it has one.
void BuildMyTabAvailableList(LPCPROPSHEETPAGEW sheet, MyTabState* state);
// The My Tab child's model steps: create the record, build the available list, load the arrangement.
MyTabState* InitMyTabModel(LPCPROPSHEETPAGEW sheet);

// ---- Arrangements ----

// A stored arrangement made safe: whole int32 values only, non-catalogue ids and repeats dropped, the
// column separator and the end added when missing, never more than kMyTabArrangementCapacity values.
std::vector<int32_t> NormalizeMyTabArrangement(std::span<const int32_t> values);
std::vector<int32_t> ArrangementFromBytes(std::span<const uint8_t> bytes);
std::vector<uint8_t> ArrangementToBytes(std::span<const int32_t> arrangement);  // through the end 0
// The arrangement held in a record's buffer, through its end.
std::vector<int32_t> CurrentMyTabArrangement(const MyTabState* state);
// Replaces the buffer's contents (normalised, bounded by its capacity).
void SetMyTabArrangement(MyTabState* state, std::span<const int32_t> arrangement);

void LoadMyTabArrangement(LPCPROPSHEETPAGEW sheet);
void SaveMyTabArrangement(LPCPROPSHEETPAGEW sheet);
// The default from the FeatureSetting entries MyTab_Left<NN> / MyTab_Right<NN> of the open file: left, -1,
// right, 0; nothing when the section is missing.
std::optional<std::vector<int32_t>> ReadMyTabDefaultFromFile(VdfFile* file);
// Fills the record's buffer from the file beside the library; the buffer stays as it was without the section.
void ReadDefaultMyTabArrangement(MyTabState* state);

// ---- Stores ----

inline constexpr int kMyTabValueInfo = 1;
inline constexpr int kMyTabValueData = 0;
std::optional<std::vector<uint8_t>> ReadMyTabUserValue(HANDLE printer, int which);
void WriteMyTabUserValue(HANDLE printer, std::span<const uint8_t> data, int which);
int ReadMyTabInfo(LPCPROPSHEETPAGEW sheet, int32_t* out);
std::optional<std::vector<uint8_t>> ReadSharedMyTabArrangement(HANDLE printer);
void WriteSharedMyTabArrangement(HANDLE printer, std::span<const uint8_t> data);

// ---- Management and editing ----

std::optional<std::vector<uint8_t>> LoadMyTabManagement(LPCPROPSHEETPAGEW sheet, int load);
void SaveMyTabManagement(LPCPROPSHEETPAGEW sheet, int save);
void MergeMyTabManagement(DeviceDescription* desc, DevOption* devOption);
int LoadMyTabEditSwitches(LPCPROPSHEETPAGEW sheet);
int CanAdministerSharedMyTab(LPCPROPSHEETPAGEW sheet);
// The editing rule over the sheet's edit switches (allowed without them) and CanAdministerSharedMyTab.
int IsMyTabEditAllowed(LPCPROPSHEETPAGEW sheet);

// ---- Settings documents ----

int ExportMyTabSettings(HANDLE printer, LPCWSTR printerName, LPCWSTR fileName, const DevOption* devOption);
int ImportMyTabSettings(HANDLE printer, LPCWSTR printerName, LPCWSTR fileName, DevOption* devOption);
