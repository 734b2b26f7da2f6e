#include "kernel/CpuFeatures.h"

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    // May run from a static constructor, before the runtime has probed the processor.
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return hasAvx2;
#else
    return false;
#endif
}
