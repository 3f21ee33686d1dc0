// Processor and system probes: SSE2 on x86-64, Advanced SIMD on arm64,
// uname for the system.
#include "guPlatformProbe.h"

#include <sys/utsname.h>

#if defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

extern "C" {

int guPlatformHasVectorUnit(int *present)
{
#if defined(__x86_64__)
    *present = __builtin_cpu_supports("sse2") ? 1 : 0;
    return 1;
#elif defined(__aarch64__) && defined(__linux__)
    *present = (getauxval(AT_HWCAP) & HWCAP_ASIMD) ? 1 : 0;
    return 1;
#else
    (void)present;
    return 0;
#endif
}

int guPlatformHasSystemVersion(void)
{
    struct utsname name;
    return uname(&name) == 0 ? 1 : 0;
}

}  // extern "C"
