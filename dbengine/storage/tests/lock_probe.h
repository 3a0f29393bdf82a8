// Looks at a byte-range lock from outside the engine: kept apart from the
// engine's headers, whose lock kinds share their names with <fcntl.h>'s.
#pragma once

#include <cstdint>
#include <string>

namespace dbengine::testing {

// Whether a write lock of the byte at Offset of the file Name would meet a
// lock held through another open file description (another session or
// process).
bool LockedFromOutside(const std::string& Name, int64_t Offset);

// Holds a write lock of the byte at Offset of the file Name through a file
// description of its own, as another process would, until it goes.
class TOutsideLock {
  public:
    TOutsideLock(const std::string& Name, int64_t Offset);
    ~TOutsideLock();
    TOutsideLock(const TOutsideLock&) = delete;
    TOutsideLock& operator=(const TOutsideLock&) = delete;
    bool Held() const { return FHeld; }

  private:
    int FHandle = -1;
    bool FHeld = false;
};

}  // namespace dbengine::testing
