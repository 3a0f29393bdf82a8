// Looks at a byte-range lock through a file description of its own.
#include "dbengine/storage/tests/lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

// The C library's flock() flags of these names would replace the engine's
// lock kinds in a test source compiled after this one in the same batch.
#undef LOCK_MAND
#undef LOCK_READ
#undef LOCK_WRITE
#undef LOCK_RW

namespace dbengine::testing {

bool LockedFromOutside(const std::string& Name, int64_t Offset) {
    const int fd = open(Name.c_str(), O_RDWR);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = Offset;
    probe.l_len = 1;
    const bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return locked;
}

TOutsideLock::TOutsideLock(const std::string& Name, int64_t Offset)
    : FHandle(open(Name.c_str(), O_RDWR)) {
    if (FHandle < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = Offset;
    lock.l_len = 1;
    FHeld = fcntl(FHandle, F_OFD_SETLK, &lock) == 0;
}

TOutsideLock::~TOutsideLock() {
    if (FHandle >= 0) close(FHandle);
}

}  // namespace dbengine::testing
