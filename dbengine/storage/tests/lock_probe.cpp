// Looks at a byte-range lock through a file description of its own.
#include "dbengine/storage/tests/lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace dbengine::testing
