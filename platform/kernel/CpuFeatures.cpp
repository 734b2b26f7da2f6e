/*
 * Tells whether the processor has AVX2 or PREFETCHW. Each question is probed on its first call and
 * kept in a local static; builds for anything but x86 answer false.
 */
#include "kernel/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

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

bool cpu_has_prefetchw() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Returns 0 if the processor lacks this extended leaf, and ecx then means nothing.
        if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
            return false;
        return (ecx & (1u << 8)) != 0;
    }();
    return has;
#else
    return false;
#endif
}
