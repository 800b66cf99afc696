// The plug-in's N-up procedure set, written at the end of the prolog in place of the host's own N-up
// procedures: the printer's page orders, the image and binding shift inside each cell, and the frame lines
// around the cells.
#pragma once

#include <platform/win32.h>

#include <cstdint>

// How nupshowpage advances to the next cell: A row by row from the left, B column by column from the top,
// C row by row from the right, D column by column from the right, E column by column from the bottom.
enum class NupAdvance : char { A = 'A', B = 'B', C = 'C', D = 'D', E = 'E' };

// The advance of a page layout (nPageLayout) in an orientation (nOrientation, 1 portrait).
NupAdvance NupAdvanceOf(uint32_t pageLayout, uint32_t orientation);

// Writes the set for the device context's layout and orientation, one write per line. It replaces the
// host's procedures only when the host has defined them (definenup). Always 1.
int EmitNupProcedureSet(DEVOBJ* devobj, IPrintOemDriverPS* driver);
