// The bit list: a growable row of bits addressed from 0, with the search for
// the first clear bit.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/object.h"

namespace platform {

// "Bits index out of range": a negative index, a read beyond Size, or a size
// that cannot be held.
class EBitsError : public Exception {
  public:
    using Exception::Exception;
};

// TBits: Size bits, all clear when made. Setting a bit beyond Size grows the
// list to hold it; shrinking drops the bits beyond the new size, so growing
// again finds them clear.
//
// Threading: none of its own; the owner guards it.
// Failures: EBitsError for an index below 0, a read at or beyond Size, or a
// size beyond the largest the list holds (2^31 - 1 bits).
class TBits : public TObject {
  public:
    int32_t Size() const { return FSize; }
    void SetSize(int32_t value);
    bool Bits(int32_t index) const;
    void SetBits(int32_t index, bool value);
    // The index of the first clear bit; Size when every bit is set.
    int32_t OpenBit() const;

  private:
    std::vector<uint64_t> FWords;
    int32_t FSize = 0;
};

}  // namespace platform
