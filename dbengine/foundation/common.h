// Common routines of the engine: freeing through a variable, byte-array
// comparison and copying, rounding counts to growth steps, the bucket hash.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/types.h"

namespace dbengine {

// Sets the variable to nil first, then frees what it held (nil allowed).
template <class T>
void FreeAndNilObject(std::unique_ptr<T>& obj) {
    std::unique_ptr<T> held = std::move(obj);
    obj.reset();
    held.reset();
}
template <class T>
void FreeAndNilObject(T*& obj) {
    T* held = obj;
    obj = nullptr;
    delete held;
}

int32_t BytesLength(const TBVXBytes& b);

// Compares the common prefix as unsigned bytes; with equal prefixes the longer
// is greater. Returns -1, 0 or 1.
int32_t CompareByteBuffers(const void* a, int32_t aLength, const void* b, int32_t bLength);
int32_t CompareBytes(const TBVXBytes& a, const TBVXBytes& b);

// Copies Count bytes from Source + SourceOffset into Dest from DestOffset;
// nothing when Count <= 0 or Dest is empty. Raises when the destination range
// lies outside Dest (a plain platform exception).
void CopyBytesInto(const void* source, int32_t sourceOffset, TBVXBytes& dest, int32_t destOffset,
                   int32_t count);

// Zero Count elements from Index; nothing when Count <= 0 or the array is
// empty. Raise when the range lies outside the array.
void ZeroBytes(TBVXBytes& a, int32_t index, int32_t count);
void ZeroWords(TBVXWords& a, int32_t index, int32_t count);
void ZeroLongWords(TBVXLongWords& a, int32_t index, int32_t count);

// N when N is a multiple of M, else (N div M) * M + M, dividing towards zero.
int32_t RoundUpToMultiple(int32_t n, int32_t m);

// MurmurHash2 of the four little-endian bytes of V with the engine's seed.
uint32_t HashLongWord(uint32_t v);

}  // namespace dbengine
