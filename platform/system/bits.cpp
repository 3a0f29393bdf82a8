// The bit list, kept in 64-bit words.
#include "platform/system/bits.h"

#include <bit>
#include <limits>

namespace platform {

namespace {

constexpr int32_t kWordBits = 64;

[[noreturn]] void BitsError() {
    throw EBitsError("Bits index out of range");
}

}  // namespace

void TBits::SetSize(int32_t value) {
    if (value < 0) BitsError();
    if (value == FSize) return;
    const size_t words = (static_cast<size_t>(value) + kWordBits - 1) / kWordBits;
    FWords.resize(words, 0);
    // Bits beyond the new size in the last word are cleared, so that a
    // later growth shows them clear.
    const int32_t used = value % kWordBits;
    if (used != 0) FWords.back() &= (uint64_t{1} << used) - 1;
    FSize = value;
}

bool TBits::Bits(int32_t index) const {
    if (index < 0 || index >= FSize) BitsError();
    return (FWords[static_cast<size_t>(index / kWordBits)] >> (index % kWordBits)) & 1u;
}

void TBits::SetBits(int32_t index, bool value) {
    if (index < 0) BitsError();
    if (index >= FSize) {
        if (index == std::numeric_limits<int32_t>::max()) BitsError();
        SetSize(index + 1);
    }
    uint64_t& word = FWords[static_cast<size_t>(index / kWordBits)];
    const uint64_t mask = uint64_t{1} << (index % kWordBits);
    word = value ? (word | mask) : (word & ~mask);
}

int32_t TBits::OpenBit() const {
    for (size_t w = 0; w < FWords.size(); ++w) {
        if (FWords[w] == ~uint64_t{0}) continue;
        const int32_t index = static_cast<int32_t>(w) * kWordBits + std::countr_one(FWords[w]);
        return index < FSize ? index : FSize;
    }
    return FSize;
}

}  // namespace platform
