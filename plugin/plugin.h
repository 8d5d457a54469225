// All the host sees of the plug-in: its table and its window procedure.
#pragma once

#include "host/filter.h"

// The static plug-in table. Exported by name, undecorated, with C linkage.
extern "C" FILTER_DLL *GetFilterTable(void);

// The table's window procedure: runs the export when the host sends
// WM_FILTER_EXPORT while a file is being edited. Always FALSE, so the host
// is never asked to redraw.
BOOL FilterWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void *editp, FILTER *fp);
