// The control table, generated from tools/control_table/control_table.txt.
#include "control_table.h"

ControlRow ControlTable[kControlTableRows + 1] = {
#include "control_table.inc"
    {},
};
static_assert(CONTROL_TABLE_ROWS == kControlTableRows);
