// Answers about the printed sheet and the input trays of a job's OEMDEV that the job ticket needs: the
// orientation of the printed sheet, the automatic binding edge with the layout turn, the media of a tray,
// and the position of the job's media type in the MediaType list.
#pragma once

#include <platform/win32.h>

#include <cstdint>

#include "device_description.h"
#include "oemdev.h"

// Orientation of the printed sheet (1 portrait, 2 landscape) for a document orientation. The layout flag
// plays no part here.
int GetPrintedSheetOrientation(const DeviceDescription* desc, int orientation, const OEMDEV* dev);
// 15 or 17: the automatic binding edge of a paper, with the orientation turned first when bLayout is set.
int GetAutoBindingEdgeWithLayout(const DeviceDescription* desc, int32_t paperId, int orientation, const OEMDEV* dev);
// nPaperWeight, nPaperColor or nPaperPrePunched of a tray (32767: the job's default source); 0 when the
// tray has no row.
int GetTrayMediaWeight(const DeviceDescription* desc, int trayId, const OEMDEV* dev);
int GetTrayMediaColor(const DeviceDescription* desc, int trayId, const OEMDEV* dev);
int GetTrayMediaPrePunched(const DeviceDescription* desc, int trayId, const OEMDEV* dev);
// 1 with the row position when the job's media type is in the MediaType list; 0 (index 0) otherwise.
int FindJobMediaTypeIndex(const DeviceDescription* desc, const OEMDEV* dev, int16_t* index);
// The job's media type as the trays give it: 1 with the id, 0 when MediaTypeDetail is on and the default
// source has no row.
int GetJobMediaTypeId(const DeviceDescription* desc, const OEMDEV* dev, int32_t* id);
// The tray row of the job's default source (the automatic row for the automatic tray); null when none.
const PaperTrayInfo* FindJobTrayRow(const OEMDEV* dev, int trayId);
// The tray id of the automatic tray: the first row of the input-tray table.
int AutomaticTrayId();
