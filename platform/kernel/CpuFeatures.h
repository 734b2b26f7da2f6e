#pragma once

// What the processor offers beyond baseline x86-64, for the hot loops that choose an
// implementation at run time (the table, the frame painter). The build itself stays portable.

// True when the processor runs AVX2 instructions. Safe to call from static constructors.
bool cpu_has_avx2();

// True when the processor takes PREFETCHW, the hint that asks for a line to write.
bool cpu_has_prefetchw();
