// Linux stand-in for the common controls: only the progress bar's names,
// which the stand-in never makes.
#pragma once

#include <windows.h>

#define PROGRESS_CLASSA "msctls_progress32"
#define PBM_SETPOS (WM_USER + 2)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETPOS (WM_USER + 8)
#define ICC_PROGRESS_CLASS 0x00000020

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX;
