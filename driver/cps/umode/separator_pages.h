// Pages the driver adds to a job: the separator page (banner) before or after the job, and the blank front
// and back covers framed by the comments the device recognises.
#pragma once

#include <platform/win32.h>

#include <cstddef>

// Formatted separator lines are built in a buffer of this size.
inline constexpr size_t kSeparatorLineBuffer = 1536;

void EmitSeparatorPageStart(DEVOBJ* devobj, IPrintOemDriverPS* driver);
void EmitSeparatorPageEnd(DEVOBJ* devobj, IPrintOemDriverPS* driver);
void EmitFrontCover(DEVOBJ* devobj, IPrintOemDriverPS* driver);
void EmitBackCover(DEVOBJ* devobj, IPrintOemDriverPS* driver);

// Whether this job is printed on both sides: not one-sided, and on devices whose two-sided printing
// depends on the paper, a paper that can be.
bool IsJobTwoSided(DEVOBJ* devobj);
// Whether the job collates: the DEVMODE says so, or leaves it to the OEMDEV which does.
bool IsJobCollating(DEVOBJ* devobj);
