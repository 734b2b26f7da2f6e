/*
 * Makes resource shortages real by lowering this process's own limits.
 */
#include "testbase/Faults.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ondara_testing {

bool ForbidNewThreads() {
    // The group ids change first, because a process that has given up root may no longer set them.
    if (geteuid() == 0 && (setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                           setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
        return false;
    rlimit none{0, 0};
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

void UseUpFileDescriptors() {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
}

} // namespace ondara_testing
