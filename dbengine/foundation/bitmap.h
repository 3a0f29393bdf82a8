// Dense bit array with 1-based bit numbers: character sets, handle tables and
// the 256 entries of every sparse-bitmap node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dbengine/foundation/types.h"
#include "platform/system/object.h"

namespace dbengine {

// The words of a bitmap: up to eight (the 256 bits of a sparse-bitmap node)
// inside the object, so that a node costs no allocation of its own for them;
// more on the heap. Copies copy the words.
class TBVXBitmapWords {
  public:
    uint32_t& operator[](int32_t I) { return Data()[I]; }
    uint32_t operator[](int32_t I) const { return Data()[I]; }
    uint32_t* begin() { return Data(); }
    const uint32_t* begin() const { return Data(); }
    // N words: those kept keep their bits, those added are 0.
    void resize(size_t N, uint32_t) {
        if (N <= kInline) {
            if (Count > kInline) {
                std::copy_n(Heap.data(), N, Inline);
                std::vector<uint32_t>().swap(Heap);
            }
            std::fill(Inline + N, Inline + kInline, 0u);
        } else if (Count <= kInline) {
            Heap.assign(N, 0u);
            std::copy_n(Inline, Count, Heap.data());
            std::fill(Inline, Inline + kInline, 0u);
        } else {
            Heap.resize(N, 0u);
        }
        Count = N;
    }

  private:
    static constexpr size_t kInline = 8;
    uint32_t* Data() { return Count <= kInline ? Inline : Heap.data(); }
    const uint32_t* Data() const { return Count <= kInline ? Inline : Heap.data(); }

    size_t Count = 0;
    uint32_t Inline[kInline] = {};
    std::vector<uint32_t> Heap;
};

// Bits 1..Size; bit n lives in bit (n - 1) mod 32 of word (n - 1) div 32,
// least significant first. The bits of the last word beyond Size are always 0.
//
// The single-bit operations (IsSet, SetBit, ClearBit) do not check N against
// Size: callers keep it within 1..Size. Nothing raises. Not thread-safe: the
// owner serialises access.
class TBVXBitmap : public platform::TObject {
  public:
    // An empty bitmap, Size 0.
    TBVXBitmap();

    // Sets the number of bits. Words added are zero, bits beyond the new size
    // are cleared; the word array may shrink.
    void SetSize(int32_t Bits);
    int32_t Size() const { return FSize; }

    bool IsSet(int32_t N) const {
        const uint32_t i = static_cast<uint32_t>(N - 1);
        return (Words[static_cast<int32_t>(i >> 5)] >> (i & 31)) & 1u;
    }
    void SetBit(int32_t N);
    void ClearBit(int32_t N);

    // Number of set bits.
    int32_t CountSet() const;
    // Word I of the bits (bits 32 * I + 1 .. 32 * I + 32, least significant
    // first); 0 beyond the words in use.
    uint32_t Word(int32_t I) const { return I >= 0 && I < WordCount ? Words[I] : 0u; }

    // The first set bit after N (N <= 0 starts at bit 1), up to Size; N becomes
    // it. false (N unchanged) when there is none.
    bool FindNextSet(int32_t& N) const;
    // The first clear bit after N, up to Size; N becomes it.
    bool FindNextClear(int32_t& N) const;
    // The last set bit before N (N above Size + 1 counts as Size + 1); false
    // when N <= 1 or there is none.
    bool FindPriorSet(int32_t& N) const;

    // Walks the set bits that follow N: each one sets N to it and adds 1 to
    // Count. Stops at the first clear bit, at Size, or when Count reaches Limit
    // (a Limit of 0 or less does not limit). true when at least one bit was
    // walked.
    bool AdvanceRun(int32_t& N, int32_t& Count, int32_t Limit) const;

    // Bitwise AND / OR with Other, meant to be of the same size. Other's bits
    // beyond its own words count as 0; bits beyond this bitmap's Size stay 0.
    void AndWith(const TBVXBitmap& Other);
    void OrWith(const TBVXBitmap& Other);
    // Inverts bits 1..Size.
    void Invert();
    // All bits clear.
    void ClearAll();
    // Bits 1..Size set.
    void SetAll();
    // Takes Other's size and bits.
    void Assign(const TBVXBitmap& Other);

  private:
    // Mask of the bits of the last word that lie within Size.
    uint32_t TailMask() const;

    TBVXBitmapWords Words;     // length WordCapacity; words from WordCount on are 0
    int32_t WordCount = 0;     // RoundedSize / 32
    int32_t WordCapacity = 0;  // WordCount rounded up to a multiple of 8
    int32_t FSize = 0;
    int32_t RoundedSize = 0;  // Size rounded up to a multiple of 32
    int32_t TailBits = 0;     // Size mod 32
};

}  // namespace dbengine
