// The option-list readers of the device description: one reader per section, each turning the
// section's option records into rows (display order, one zeroed end row). They run inside
// BuildDeviceDescription; each does nothing for a null description.
#pragma once

#include "device_description.h"
#include "in_tray_table.h"
#include "option_rows.h"
#include "vdf_file.h"

void ReadPaperSizeList(VdfFile* file, DeviceDescription* desc);
void ReadOutPaperSizeList(VdfFile* file, DeviceDescription* desc);
void ReadMediaTypeList(VdfFile* file, DeviceDescription* desc);
void ReadInTrayList(VdfFile* file, DeviceDescription* desc);
// Section ALL_InTray: overwrites ids and texts of the InTrayTable rows it names.
void ReadAllInTray(VdfFile* file, DeviceDescription* desc);
// Section MediaTypeList_Tray (a string section): needs the InTray list.
void ReadMediaTypeTrayList(VdfFile* file, DeviceDescription* desc);
void ReadResolutionList(VdfFile* file, DeviceDescription* desc);
// The 148-byte option lists of kinds B, D, E, F and the A lists (Combination, Folding, ...),
// addressed by their section name; false for a name that is not one of them.
bool ReadNamedOptionList(VdfFile* file, DeviceDescription* desc, const char* section);
// One of the seven tray lists; listNumber 1, 2, 4, 8, 16, 32, 64 selects the field.
void ReadTrayList(VdfFile* file, DeviceDescription* desc, const char* section, int listNumber);
void ReadTabPaperSizeList(VdfFile* file, DeviceDescription* desc);
void ReadCollateList(VdfFile* file, DeviceDescription* desc);
void ReadNmeDensityList(VdfFile* file, DeviceDescription* desc);
void ReadSmoothingOpList(VdfFile* file, DeviceDescription* desc);
void ReadThinningOpList(VdfFile* file, DeviceDescription* desc);
void ReadBindingEdgeList(VdfFile* file, DeviceDescription* desc);
void ReadDoubleSidesList(VdfFile* file, DeviceDescription* desc);
void ReadSelectColorList(VdfFile* file, DeviceDescription* desc);

// Frees every option list of the description and clears the pointers.
void FreeOptionLists(DeviceDescription* desc);
