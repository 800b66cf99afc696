// The picture maths of the colour matching pane's previews, over a private copy of a device-independent
// bitmap: a 40-byte BITMAPINFOHEADER, its colour table, then the rows. The copy is made by CopyPreviewDib,
// which checks the header first, so the other routines may trust the header of a copy it made.
#pragma once

#include <platform/win32.h>

#include <cstddef>
#include <cstdint>

inline constexpr size_t kToneCurveBytes = 768;  // red 0-255, green 256-511, blue 512-767

// -9..+9 scaled to -100..+100 (MulDiv rounding, clamped).
int ScaleAdjustmentValue(int value);

// The header's used-colours count when non-zero, else 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0.
uint32_t GetDibColorCount(const BITMAPINFOHEADER* header);
// Bytes of one row.
uint64_t DibStride(const BITMAPINFOHEADER* header);

// A zero-filled movable block of 40 + 4 x colours + rows x stride bytes filled from a packed DIB of
// `size` bytes (header, colour table, bits; a larger header is read as its first 40 bytes). The sizes are
// worked out in 64 bits from a header checked first: 1, 4, 8 or 24 bits per pixel, no compression, a
// width and height within 0..4096, at most 256 colours below 24 bits. Null when the DIB is refused or
// the block cannot be had; the caller frees the block (GlobalFree).
HGLOBAL CopyPreviewDib(const void* packedDib, size_t size);

// 256 lightness bins: (max + min) / 2 of each pixel's blue, green and red (8 bits through the colour
// table, where an index at or past the colour count reads as black; 24 bits from the pixel; other depths
// black). 0 without an image.
int BuildLightnessHistogram(int32_t* bins, const BITMAPINFOHEADER* dib);
// The 768-byte tone table of a contrast and a brightness (each -100..+100, clamped); the median lightness
// of the image steers the contrast. LocalAlloc'd (LocalFree), null when it cannot be had.
uint8_t* BuildToneCurve(int contrast, int brightness, const BITMAPINFOHEADER* dib);
// Maps the colour table (8 bits) or every pixel (24 bits) through the table; 0 for other depths.
int ApplyToneCurve(const uint8_t* table, BITMAPINFOHEADER* dib);

// Hue in degrees, saturation 0..255 and value (the largest of red, green, blue) of each entry.
void RgbToHsvTable(const RGBQUAD* entries, double* hue, double* saturation, double* value, int count);
// Back to red, green and blue, each truncated towards zero.
void HsvToRgbTable(const double* hue, const double* saturation, const double* value, RGBQUAD* entries, int count);

// A shell saturation (0..240) moved by chroma (-100..+100): towards 0 for a negative chroma, towards 240 for
// a positive one, kept within 1..240.
int ScaleHlsSaturation(int saturation, int chroma);
// The saturation of every colour-table entry of an 8-bit copy moved by chroma (-100..+100): through the
// shell library's HLS conversions when it exports both, else through the HSV tables. Nothing for chroma 0
// or other depths. Returns 1 when the HLS path ran, 2 for the HSV path, 0 when nothing changed.
int AdjustDibSaturation(BITMAPINFOHEADER* dib, int chroma);
