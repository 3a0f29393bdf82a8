// Common routines of the engine: freeing through a variable, byte-array
// comparison and copying, rounding counts to growth steps, the bucket hash.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/types.h"

namespace dbengine {

// Sets the variable to nullptr first, then frees what it held (nullptr allowed).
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

int32_t BytesLength(const TBVXBytes& B);

// Compares the common prefix as unsigned bytes; with equal prefixes the longer
// is greater. Returns -1, 0 or 1.
int32_t CompareByteBuffers(const void* A, int32_t ALength, const void* B, int32_t BLength);
int32_t CompareBytes(const TBVXBytes& A, const TBVXBytes& B);

// Copies Count bytes from Source + SourceOffset into Dest from DestOffset;
// nothing when Count <= 0 or Dest is empty. Raises when the destination range
// lies outside Dest (a plain platform exception).
void CopyBytesInto(const void* Source, int32_t SourceOffset, TBVXBytes& Dest, int32_t DestOffset,
                   int32_t Count);

// Zero Count elements from Index; nothing when Count <= 0 or the array is
// empty. Raise when the range lies outside the array.
void ZeroBytes(TBVXBytes& A, int32_t Index, int32_t Count);
void ZeroWords(TBVXWords& A, int32_t Index, int32_t Count);
void ZeroLongWords(TBVXLongWords& A, int32_t Index, int32_t Count);

// N when N is a multiple of M, else (N div M) * M + M, dividing towards zero.
int32_t RoundUpToMultiple(int32_t N, int32_t M);

// MurmurHash2 of the four little-endian bytes of V with the engine's seed.
uint32_t HashLongWord(uint32_t V);

}  // namespace dbengine
