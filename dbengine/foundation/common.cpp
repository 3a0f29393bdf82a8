// Common routines of the engine.
#include "dbengine/foundation/common.h"

#include <cstring>

#include "platform/system/object.h"

namespace dbengine {

namespace {

template <class Array>
void ZeroElements(Array& a, int32_t index, int32_t count) {
    // Comes before the range check, so an empty array accepts any index without raising.
    if (count <= 0 || a.empty()) return;
    // Added in 64 bits, since index + count could overflow int32_t and slip past the comparison.
    if (index < 0 || static_cast<int64_t>(index) + count > static_cast<int64_t>(a.size()))
        throw platform::Exception("Zeroed range lies outside the array");
    std::fill(a.begin() + index, a.begin() + index + count, 0);
}

}  // namespace

int32_t BytesLength(const TBVXBytes& b) {
    return static_cast<int32_t>(b.size());
}

int32_t CompareByteBuffers(const void* a, int32_t aLength, const void* b, int32_t bLength) {
    const int32_t common = aLength < bLength ? aLength : bLength;
    // memcmp must not be given a null pointer even for zero bytes, and an empty vector's data()
    // may be null.
    if (common > 0) {
        const int r = std::memcmp(a, b, static_cast<size_t>(common));
        if (r != 0) return r < 0 ? -1 : 1;
    }
    if (aLength == bLength) return 0;
    return aLength > bLength ? 1 : -1;
}

int32_t CompareBytes(const TBVXBytes& a, const TBVXBytes& b) {
    return CompareByteBuffers(a.data(), BytesLength(a), b.data(), BytesLength(b));
}

void CopyBytesInto(const void* source, int32_t sourceOffset, TBVXBytes& dest, int32_t destOffset,
                   int32_t count) {
    if (count <= 0 || dest.empty()) return;
    // Only the destination is checked; the caller must make sure that count bytes can be read from
    // sourceOffset on.
    if (destOffset < 0 ||
        static_cast<int64_t>(destOffset) + count > static_cast<int64_t>(dest.size()))
        throw platform::Exception("Copied range lies outside the destination array");
    // memmove allows source and dest to overlap, as when bytes shift within one array.
    std::memmove(dest.data() + destOffset, static_cast<const uint8_t*>(source) + sourceOffset,
                 static_cast<size_t>(count));
}

void ZeroBytes(TBVXBytes& a, int32_t index, int32_t count) {
    ZeroElements(a, index, count);
}
void ZeroWords(TBVXWords& a, int32_t index, int32_t count) {
    ZeroElements(a, index, count);
}
void ZeroLongWords(TBVXLongWords& a, int32_t index, int32_t count) {
    ZeroElements(a, index, count);
}

int32_t RoundUpToMultiple(int32_t n, int32_t m) {
    // m must not be 0. With m = 64, 128 stays 128 and 65 becomes 1 * 64 + 64 = 128.
    if (n % m == 0) return n;
    return (n / m) * m + m;
}

uint32_t HashLongWord(uint32_t v) {
    // All arithmetic is unsigned, so the products wrap modulo 2^32 as the hash requires.
    const uint32_t m = 1540483477u;
    uint32_t k = v * m;
    k ^= k >> 24;
    k *= m;
    uint32_t h = 3314489983u * m;
    h ^= k;
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

}  // namespace dbengine
