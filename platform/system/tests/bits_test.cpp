// The bit list: growth on setting, reads within the size, shrinking that
// clears, and the first clear bit.
#include "platform/system/bits.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace bits_test {
namespace {

// The bits as a text of '0' and '1', index 0 first.
std::string Dump(const TBits& bits) {
    std::string text;
    // The text is as long as the list, so one comparison checks both size and contents.
    for (int32_t i = 0; i < bits.Size(); ++i) text += bits.Bits(i) ? '1' : '0';
    return text;
}

TEST(BitList, SettingBeyondTheSizeGrowsItAndTheRestIsClear) {
    TBits bits;
    EXPECT_EQ(bits.Size(), 0);
    bits.SetBits(2, true);
    EXPECT_EQ(Dump(bits), "001");
    // Writing false past the end grows the list too, here from 3 to 6.
    bits.SetBits(5, false);
    EXPECT_EQ(Dump(bits), "001000");
    bits.SetBits(70, true);
    EXPECT_EQ(bits.Size(), 71);
    EXPECT_TRUE(bits.Bits(70));
    EXPECT_TRUE(bits.Bits(2));
    bits.SetBits(2, false);
    EXPECT_FALSE(bits.Bits(2));
}

TEST(BitList, ShrinkingDropsBitsSoGrowingFindsThemClear) {
    TBits bits;
    for (int32_t i = 0; i < 10; ++i) bits.SetBits(i, true);
    bits.SetSize(3);
    EXPECT_EQ(Dump(bits), "111");
    bits.SetSize(10);
    EXPECT_EQ(Dump(bits), "1110000000");
    // The cut at 65 falls just past a multiple of 64: bit 64 must survive, while its neighbour 65
    // must come back clear.
    for (int32_t i = 0; i < 130; ++i) bits.SetBits(i, true);
    bits.SetSize(65);
    bits.SetSize(130);
    EXPECT_TRUE(bits.Bits(64));
    EXPECT_FALSE(bits.Bits(65));
    EXPECT_FALSE(bits.Bits(129));
}

TEST(BitList, OpenBitIsTheFirstClearBitOrTheSize) {
    struct Case {
        std::vector<int32_t> set;
        int32_t size;
        int32_t open;
    };
    const Case kCases[] = {
        {{}, 0, 0},  {{0, 1, 2}, 3, 3}, {{0, 2}, 3, 1},
        {{1}, 2, 0}, {{}, 5, 0},        {{0, 1, 2, 3}, 8, 4},
    };
    for (const Case& c : kCases) {
        TBits bits;
        // The size is set first so that clear bits can follow the last set one: four set bits in a
        // size of 8 answer 4, while a full list of 3 answers its size.
        bits.SetSize(c.size);
        for (int32_t i : c.set) bits.SetBits(i, true);
        SCOPED_TRACE(Dump(bits));
        EXPECT_EQ(bits.OpenBit(), c.open);
    }
    // Across whole words.
    TBits bits;
    for (int32_t i = 0; i < 64; ++i) bits.SetBits(i, true);
    EXPECT_EQ(bits.OpenBit(), 64);
    // Grows the list to 101 and leaves 64 to 99 clear, so the answer stays 64 until the next loop
    // fills that gap.
    bits.SetBits(100, true);
    EXPECT_EQ(bits.OpenBit(), 64);
    for (int32_t i = 64; i < 100; ++i) bits.SetBits(i, true);
    EXPECT_EQ(bits.OpenBit(), 101);
}

TEST(BitList, IndexesOutOfRangeRaise) {
    TBits bits;
    bits.SetSize(4);
    // Index 4 equals the size and is the first one a read refuses.
    for (int32_t index : {-1, 4, 100}) {
        SCOPED_TRACE(index);
        EXPECT_THROW((void)bits.Bits(index), EBitsError);
    }
    // Only a negative index is tried for writing, because one past the end grows the list.
    EXPECT_THROW(bits.SetBits(-1, true), EBitsError);
    EXPECT_THROW(bits.SetSize(-2), EBitsError);
    try {
        (void)bits.Bits(9);
    } catch (const EBitsError& e) {
        EXPECT_EQ(std::string(e.what()), "Bits index out of range");
    }
    // The refused calls must leave the size untouched.
    EXPECT_EQ(bits.Size(), 4);
}

}  // namespace
}  // namespace bits_test
}  // namespace platform
