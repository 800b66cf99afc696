// Spool output of the rendering plug-in and the capture of a job into an overlay-form file.
#pragma once

#include <platform/win32.h>

#include "oemdev.h"

// Header fields of an overlay-form file that the capture keeps up to date.
inline constexpr DWORD kOverlayHeaderReadSize = 96;
inline constexpr DWORD kOverlayWidthOffset = 80;
inline constexpr DWORD kOverlayLengthOffset = 84;

// True when this job is captured into an overlay form: soft overlays and bCreateForm set.
bool IsCaptureMode(const OEMDEV* dev);

// Hands a buffer to the spooler, or in capture mode to the capture file (or nowhere without one). Always
// S_OK; *written tells what was written.
HRESULT WriteToSpooler(DEVOBJ* devobj, PVOID buffer, DWORD count, DWORD* written);
