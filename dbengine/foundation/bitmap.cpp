// Dense bit array: sizing, single bits, counting, word-wise searches and
// combining, with the bits beyond the size kept 0.
#include "dbengine/foundation/bitmap.h"

#include <algorithm>
#include <bit>

#include "dbengine/foundation/common.h"

namespace dbengine {

namespace {

// The largest size whose rounded size still fits an int32.
constexpr int32_t kMaxBits = 2147483616;

}  // namespace

// A new bitmap has Size 0 and no words in use, so the searches return false at once; SetSize has
// to come before the first SetBit.
TBVXBitmap::TBVXBitmap() = default;

// With TailBits 0 the last word is full and the mask is all ones; otherwise the low TailBits bits
// are set, so 5 gives 0x1F.
uint32_t TBVXBitmap::TailMask() const {
    return TailBits == 0 ? ~0u : (1u << TailBits) - 1u;
}

// SetSize(40) gives TailBits 8, RoundedSize 64, WordCount 2 and WordCapacity 8. The loop over the
// given-up words needs the old WordCapacity as its bound, so it runs before that field is updated.
void TBVXBitmap::SetSize(int32_t bits) {
    bits = std::clamp(bits, 0, kMaxBits);
    if (bits == FSize) return;
    const int32_t oldWordCount = WordCount;
    FSize = bits;
    TailBits = bits % 32;
    RoundedSize = RoundUpToMultiple(bits, 32);
    WordCount = RoundedSize / 32;
    // Words given up are zeroed so that growing again later adds zero words.
    for (int32_t i = WordCount; i < oldWordCount && i < WordCapacity; ++i) Words[i] = 0;
    WordCapacity = RoundUpToMultiple(WordCount, 8);
    Words.resize(static_cast<size_t>(WordCapacity), 0u);
    // Shrinking within a word leaves old bits above the new size; they are cleared here because
    // CountSet and the searches read whole words. A nonzero TailBits means at least one word
    // exists.
    if (TailBits != 0) Words[WordCount - 1] &= TailMask();
}

// Bit 33 becomes index 32: word 1, bit 0.
void TBVXBitmap::SetBit(int32_t n) {
    const uint32_t i = static_cast<uint32_t>(n - 1);
    Words[i >> 5] |= 1u << (i & 31);
}

void TBVXBitmap::ClearBit(int32_t n) {
    const uint32_t i = static_cast<uint32_t>(n - 1);
    Words[i >> 5] &= ~(1u << (i & 31));
}

// Needs no mask for the last word, since its bits beyond the size are 0.
int32_t TBVXBitmap::CountSet() const {
    int32_t count = 0;
    for (int32_t i = 0; i < WordCount; ++i) {
        const uint32_t w = Words[i];
        if (w == 0) continue;
        count += w == ~0u ? 32 : std::popcount(w);
    }
    return count;
}

// The 1-based n is also the 0-based index of the bit after it, so the search starts there without
// adding 1. With bits 3 and 40 set and n = 3, word 0 masks to 0, word 1 has its lowest one at
// position 7, and n becomes 32 + 7 + 1 = 40.
bool TBVXBitmap::FindNextSet(int32_t& n) const {
    const int32_t from = std::max(n, 0);  // 0-based index of the first bit to look at
    if (from >= FSize) return false;
    int32_t word = from >> 5;
    uint32_t w = Words[word] & (~0u << (from & 31));
    for (;;) {
        if (w != 0) {
            n = word * 32 + std::countr_zero(w) + 1;
            return true;
        }
        if (++word >= WordCount) return false;
        w = Words[word];
    }
}

bool TBVXBitmap::FindNextClear(int32_t& n) const {
    const int32_t from = std::max(n, 0);
    if (from >= FSize) return false;
    int32_t word = from >> 5;
    uint32_t w = ~Words[word] & (~0u << (from & 31));
    for (;;) {
        if (w != 0) {
            const int32_t found = word * 32 + std::countr_zero(w) + 1;
            // Inverting turns the zero tail into ones. For 40 bits, all set, the first hit is 41,
            // so no clear bit is left.
            if (found > FSize) return false;  // only the zero tail beyond Size
            n = found;
            return true;
        }
        if (++word >= WordCount) return false;
        w = ~Words[word];
    }
}

bool TBVXBitmap::FindPriorSet(int32_t& n) const {
    const int64_t before = std::min<int64_t>(n, int64_t{FSize} + 1);
    if (before <= 1) return false;
    const int32_t last = static_cast<int32_t>(before - 2);  // 0-based index of bit N - 1
    int32_t word = last >> 5;
    const int32_t top = last & 31;
    // Keeps bits 0..top; top 31 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    uint32_t w = Words[word] & (top == 31 ? ~0u : (1u << (top + 1)) - 1u);
    for (;;) {
        if (w != 0) {
            n = word * 32 + (31 - std::countl_zero(w)) + 1;
            return true;
        }
        if (--word < 0) return false;
        w = Words[word];
    }
}

// Count is added to, not reset, so limit applies to the total over several calls. From n = 30 with
// bits 31 to 35 set and no limit, word 0 gives 2 and word 1 gives 3: n ends at 35 and count grows
// by 5.
bool TBVXBitmap::AdvanceRun(int32_t& n, int32_t& count, int32_t limit) const {
    int32_t at = std::max(n, 0);
    bool walked = false;
    // A whole stretch of ones within a word is taken at once.
    while (at < FSize && (limit <= 0 || count < limit)) {
        const int32_t shift = at & 31;
        const int32_t ones = std::countr_one(Words[at >> 5] >> shift);
        if (ones == 0) break;
        int32_t take = std::min(ones, FSize - at);
        if (limit > 0) take = std::min(take, limit - count);
        at += take;
        count += take;
        walked = true;
        if (shift + ones < 32) break;  // a clear bit follows within this word
    }
    if (walked) n = at;
    return walked;
}

void TBVXBitmap::AndWith(const TBVXBitmap& other) {
    for (int32_t i = 0; i < WordCount; ++i) Words[i] &= i < other.WordCount ? other.Words[i] : 0u;
    if (WordCount > 0) Words[WordCount - 1] &= TailMask();
}

void TBVXBitmap::OrWith(const TBVXBitmap& other) {
    const int32_t common = std::min(WordCount, other.WordCount);
    for (int32_t i = 0; i < common; ++i) Words[i] |= other.Words[i];
    // A longer other can bring in bits beyond this size within the shared last word; the mask
    // removes them.
    if (WordCount > 0) Words[WordCount - 1] &= TailMask();
}

void TBVXBitmap::Invert() {
    for (int32_t i = 0; i < WordCount; ++i) Words[i] = ~Words[i];
    if (WordCount > 0) Words[WordCount - 1] &= TailMask();
}

void TBVXBitmap::ClearAll() {
    std::fill(Words.begin(), Words.begin() + WordCount, 0u);
}

void TBVXBitmap::SetAll() {
    std::fill(Words.begin(), Words.begin() + WordCount, ~0u);
    if (WordCount > 0) Words[WordCount - 1] &= TailMask();
}

// After SetSize both word counts match, so whole words can be copied, zero tail included.
void TBVXBitmap::Assign(const TBVXBitmap& other) {
    if (&other == this) return;
    SetSize(other.FSize);
    std::copy(other.Words.begin(), other.Words.begin() + WordCount, Words.begin());
}

}  // namespace dbengine
