// What My Tab needs of the pages whose controls it hosts: their help maps (pairs of control id and help
// context, -1 none, ended by zeros) and their control-state updates, run on the My Tab child after changes.
#pragma once

#include <platform/win32.h>

#include "sheet_context.h"

const DWORD* BasicsPageHelpMap();
const DWORD* LayoutPageHelpMap();
const DWORD* FinishPageHelpMap();
const DWORD* QualityPageHelpMap();
const DWORD* CoverPageHelpMap();
const DWORD* OtherPageHelpMap();

// The Layout page's enable rules (the other pages declare theirs in their own headers).
void UpdateLayoutControlStates(HWND page, LPCPROPSHEETPAGEW sheet);
