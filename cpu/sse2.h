// Whether the code takes its SSE2 paths, decided once for every layer:
// where the compiler targets SSE2 (the baseline of both Windows and x86-64
// Linux builds) and the build does not ask for the scalar paths with
// VANTREL_SCALAR. The scalar paths run on every processor (ARM's among them)
// and give the same results.
#pragma once

#if defined(__SSE2__) && !defined(VANTREL_SCALAR)
#define VANTREL_SSE2 1
#include <emmintrin.h>
#else
#define VANTREL_SSE2 0
#endif
