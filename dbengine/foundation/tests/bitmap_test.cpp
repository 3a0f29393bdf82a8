// Dense bitmap: sizing, the zero tail beyond the size, searches, runs and
// combining, checked against a plain vector of booleans.
#include "dbengine/foundation/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace dbengine {
namespace bitmap_test {
namespace {

// Bits 1..Size of a bitmap as booleans (index 0 unused).
std::vector<bool> Bits(const TBVXBitmap& b) {
    std::vector<bool> bits(static_cast<size_t>(b.Size()) + 1, false);
    for (int32_t n = 1; n <= b.Size(); ++n) bits[n] = b.IsSet(n);
    return bits;
}

// true when the bits from Size + 1 to the end of the last word are 0: growing
// the bitmap to the rounded size must show them clear.
bool TailIsClear(const TBVXBitmap& b) {
    TBVXBitmap copy;
    copy.Assign(b);
    const int32_t size = copy.Size();
    copy.SetSize((size + 31) / 32 * 32);
    for (int32_t n = size + 1; n <= copy.Size(); ++n)
        if (copy.IsSet(n)) return false;
    return true;
}

TEST(Bitmap, StartsEmpty) {
    TBVXBitmap b;
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.CountSet(), 0);
    int32_t n = 0;
    EXPECT_FALSE(b.FindNextSet(n));
    EXPECT_FALSE(b.FindNextClear(n));
    EXPECT_FALSE(b.FindPriorSet(n));
    b.SetAll();
    b.Invert();
    EXPECT_EQ(b.CountSet(), 0);
}

TEST(Bitmap, SetAllAndInvertKeepTheTailClear) {
    TBVXBitmap b;
    b.SetSize(40);
    b.SetAll();
    EXPECT_EQ(b.CountSet(), 40);
    EXPECT_TRUE(b.IsSet(1));
    EXPECT_TRUE(b.IsSet(40));
    EXPECT_TRUE(TailIsClear(b));
    b.Invert();
    EXPECT_EQ(b.CountSet(), 0);
    EXPECT_TRUE(TailIsClear(b));
    b.Invert();
    EXPECT_EQ(b.CountSet(), 40);
    EXPECT_TRUE(TailIsClear(b));
}

TEST(Bitmap, SizingClearsBitsBeyondAndAddsZeroWords) {
    struct Case {
        int32_t from;
        int32_t to;
        int32_t expectedCount;
    };
    const Case kCases[] = {
        {64, 40, 40},   // shrink within the last word
        {64, 32, 32},   // shrink to a whole word
        {300, 10, 10},  // shrink the word array
        {40, 64, 40},   // grow within the rounded size: the tail was clear
        {40, 500, 40},  // grow with new words
        {256, 256, 256}, {33, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        TBVXBitmap b;
        b.SetSize(c.from);
        b.SetAll();
        b.SetSize(c.to);
        EXPECT_EQ(b.Size(), c.to);
        EXPECT_EQ(b.CountSet(), c.expectedCount);
        EXPECT_TRUE(TailIsClear(b));
        for (int32_t n = 1; n <= c.to; ++n) ASSERT_EQ(b.IsSet(n), n <= c.expectedCount) << n;
    }
}

TEST(Bitmap, ShrinkThenGrowBringsNoOldBitsBack) {
    TBVXBitmap b;
    b.SetSize(512);
    b.SetAll();
    b.SetSize(1);
    b.SetSize(512);
    EXPECT_EQ(b.CountSet(), 1);
    int32_t n = 1;
    EXPECT_FALSE(b.FindNextSet(n));
}

// Words up to 256 bits live inside the bitmap, more on the heap: sizes that
// cross from one to the other and back keep the bits below both sizes and
// bring no old bits back, and a copy made on either side keeps its own bits.
TEST(Bitmap, SizesAcrossTheInnerWordsKeepTheirBits) {
    TBVXBitmap b;
    b.SetSize(200);
    for (int32_t n : {1, 33, 200}) b.SetBit(n);
    std::vector<bool> expected = Bits(b);
    for (int32_t size : {1000, 256, 257, 100, 4000, 0, 300}) {
        SCOPED_TRACE(size);
        const TBVXBitmap before = b;
        const std::vector<bool> beforeBits = expected;
        b.SetSize(size);
        expected.resize(static_cast<size_t>(size) + 1, false);
        EXPECT_EQ(Bits(b), expected);
        EXPECT_TRUE(TailIsClear(b));
        if (size > 0) {
            b.SetBit(size);
            expected[static_cast<size_t>(size)] = true;
        }
        EXPECT_EQ(Bits(before), beforeBits) << "the copy made before keeps its bits";
    }
}

TEST(Bitmap, SingleBitsAtWordEdges) {
    TBVXBitmap b;
    b.SetSize(96);
    const int32_t kBits[] = {1, 31, 32, 33, 64, 65, 96};
    for (int32_t n : kBits) b.SetBit(n);
    EXPECT_EQ(b.CountSet(), 7);
    for (int32_t n = 1; n <= 96; ++n) {
        const bool expected = std::find(std::begin(kBits), std::end(kBits), n) != std::end(kBits);
        EXPECT_EQ(b.IsSet(n), expected) << n;
    }
    b.ClearBit(32);
    b.ClearBit(33);
    b.ClearBit(32);
    EXPECT_EQ(b.CountSet(), 5);
    EXPECT_FALSE(b.IsSet(32));
    EXPECT_TRUE(b.IsSet(31));
}

TEST(Bitmap, SearchesFromTheEdges) {
    TBVXBitmap b;
    b.SetSize(40);
    b.SetBit(33);
    int32_t n = 0;
    EXPECT_TRUE(b.FindNextSet(n));
    EXPECT_EQ(n, 33);
    EXPECT_FALSE(b.FindNextSet(n));
    EXPECT_EQ(n, 33);
    n = 33;
    EXPECT_FALSE(b.FindPriorSet(n));
    n = 34;
    EXPECT_TRUE(b.FindPriorSet(n));
    EXPECT_EQ(n, 33);
    n = 1000;  // beyond Size counts as Size + 1
    EXPECT_TRUE(b.FindPriorSet(n));
    EXPECT_EQ(n, 33);
    n = 1;
    EXPECT_FALSE(b.FindPriorSet(n));
    n = -5;
    EXPECT_TRUE(b.FindNextSet(n));
    EXPECT_EQ(n, 33);
    n = 40;
    EXPECT_FALSE(b.FindNextSet(n));
}

TEST(Bitmap, FindNextClearSkipsFullWordsAndStopsAtSize) {
    TBVXBitmap b;
    b.SetSize(70);
    b.SetAll();
    b.ClearBit(66);
    int32_t n = 0;
    EXPECT_TRUE(b.FindNextClear(n));
    EXPECT_EQ(n, 66);
    EXPECT_FALSE(b.FindNextClear(n));  // 67..70 are set, the tail does not count
    EXPECT_EQ(n, 66);
    b.SetSize(64);
    n = 0;
    EXPECT_FALSE(b.FindNextClear(n));
    b.ClearBit(1);
    n = 0;
    EXPECT_TRUE(b.FindNextClear(n));
    EXPECT_EQ(n, 1);
}

TEST(Bitmap, AdvanceRunWalksSetBits) {
    TBVXBitmap b;
    b.SetSize(100);
    for (int32_t n = 5; n <= 80; ++n) b.SetBit(n);
    b.SetBit(90);
    b.SetBit(100);
    struct Case {
        int32_t from;
        int32_t startCount;
        int32_t limit;
        bool walked;
        int32_t n;
        int32_t count;
    };
    const Case kCases[] = {
        {4, 0, 0, true, 80, 76},    // no limit: to the first clear bit, across words
        {4, 0, 10, true, 14, 10},   // limit reached
        {4, 7, 10, true, 7, 10},    // Count already counts toward the limit
        {4, 10, 10, false, 4, 10},  // nothing left under the limit
        {31, 0, 0, true, 80, 49},   // starting at a word's last bit
        {80, 0, 0, false, 80, 0},   // next bit clear
        {0, 0, 0, false, 0, 0},     {89, 0, 0, true, 90, 1},
        {99, 0, 0, true, 100, 1},  // ends at Size
        {100, 0, 0, false, 100, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " limit " << c.limit);
        int32_t n = c.from;
        int32_t count = c.startCount;
        EXPECT_EQ(b.AdvanceRun(n, count, c.limit), c.walked);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(count, c.count);
    }
}

TEST(Bitmap, AndOrKeepBitsBeyondSizeClear) {
    TBVXBitmap a, b;
    a.SetSize(45);
    b.SetSize(45);
    for (int32_t n = 1; n <= 45; n += 2) a.SetBit(n);
    for (int32_t n = 1; n <= 45; n += 3) b.SetBit(n);
    TBVXBitmap both, either;
    both.Assign(a);
    both.AndWith(b);
    either.Assign(a);
    either.OrWith(b);
    for (int32_t n = 1; n <= 45; ++n) {
        const bool inA = n % 2 == 1;
        const bool inB = n % 3 == 1;
        EXPECT_EQ(both.IsSet(n), inA && inB) << n;
        EXPECT_EQ(either.IsSet(n), inA || inB) << n;
    }
    EXPECT_TRUE(TailIsClear(both));
    EXPECT_TRUE(TailIsClear(either));

    // A larger other bitmap brings no bits beyond this one's size.
    TBVXBitmap wide;
    wide.SetSize(64);
    wide.SetAll();
    TBVXBitmap narrow;
    narrow.SetSize(40);
    narrow.OrWith(wide);
    EXPECT_EQ(narrow.CountSet(), 40);
    EXPECT_TRUE(TailIsClear(narrow));
    // A smaller one counts as zeros beyond its words.
    TBVXBitmap small;
    small.SetSize(10);
    small.SetAll();
    wide.AndWith(small);
    EXPECT_EQ(wide.CountSet(), 10);
}

TEST(Bitmap, AssignCopiesSizeAndBits) {
    TBVXBitmap a, b;
    a.SetSize(70);
    a.SetBit(3);
    a.SetBit(70);
    b.SetSize(300);
    b.SetAll();
    b.Assign(a);
    EXPECT_EQ(b.Size(), 70);
    EXPECT_EQ(Bits(b), Bits(a));
    EXPECT_TRUE(TailIsClear(b));
    b.Assign(b);
    EXPECT_EQ(Bits(b), Bits(a));
    b.ClearAll();
    EXPECT_EQ(b.CountSet(), 0);
    EXPECT_EQ(b.Size(), 70);
}

// Every operation against a vector of booleans, over sizes around word edges.
TEST(Bitmap, RandomOperationsMatchAReference) {
    std::mt19937 rng(20240611);
    const int32_t kSizes[] = {1, 31, 32, 33, 63, 64, 65, 100, 256, 257};
    for (int32_t size : kSizes) {
        SCOPED_TRACE(size);
        TBVXBitmap b, other;
        b.SetSize(size);
        other.SetSize(size);
        std::vector<bool> ref(static_cast<size_t>(size) + 1, false);
        std::vector<bool> oref(ref);
        auto pick = [&] { return static_cast<int32_t>(rng() % static_cast<uint32_t>(size)) + 1; };
        for (int step = 0; step < 600; ++step) {
            const int32_t n = pick();
            switch (rng() % 10) {
                case 0:
                case 1:
                case 2:
                    b.SetBit(n);
                    ref[n] = true;
                    break;
                case 3:
                    b.ClearBit(n);
                    ref[n] = false;
                    break;
                case 4:
                    other.SetBit(n);
                    oref[n] = true;
                    break;
                case 5:
                    other.ClearBit(n);
                    oref[n] = false;
                    break;
                case 6:
                    if (rng() % 4 == 0) {
                        b.AndWith(other);
                        for (int32_t i = 1; i <= size; ++i) ref[i] = ref[i] && oref[i];
                    } else {
                        b.OrWith(other);
                        for (int32_t i = 1; i <= size; ++i) ref[i] = ref[i] || oref[i];
                    }
                    break;
                case 7:
                    if (rng() % 8 == 0) {
                        b.Invert();
                        for (int32_t i = 1; i <= size; ++i) ref[i] = !ref[i];
                    }
                    break;
                default:
                    break;
            }
            ASSERT_EQ(Bits(b), ref) << "step " << step;
            // Searches from a random start, against the reference.
            const int32_t from = static_cast<int32_t>(rng() % static_cast<uint32_t>(size + 2));
            int32_t expectNext = 0, expectClear = 0, expectPrior = 0, expectRun = 0;
            for (int32_t i = from + 1; i <= size && !expectNext; ++i)
                if (ref[i]) expectNext = i;
            for (int32_t i = from + 1; i <= size && !expectClear; ++i)
                if (!ref[i]) expectClear = i;
            for (int32_t i = std::min(from - 1, size); i >= 1 && !expectPrior; --i)
                if (ref[i]) expectPrior = i;
            for (int32_t i = from + 1; i <= size && ref[i]; ++i) ++expectRun;
            int32_t n1 = from, n2 = from, n3 = from, n4 = from, count = 0;
            ASSERT_EQ(b.FindNextSet(n1), expectNext != 0);
            if (expectNext) {
                ASSERT_EQ(n1, expectNext);
            }
            ASSERT_EQ(b.FindNextClear(n2), expectClear != 0);
            if (expectClear) {
                ASSERT_EQ(n2, expectClear);
            }
            ASSERT_EQ(b.FindPriorSet(n3), expectPrior != 0);
            if (expectPrior) {
                ASSERT_EQ(n3, expectPrior);
            }
            ASSERT_EQ(b.AdvanceRun(n4, count, 0), expectRun != 0);
            ASSERT_EQ(count, expectRun);
            ASSERT_EQ(n4, from + expectRun);
        }
        int32_t total = 0;
        for (int32_t i = 1; i <= size; ++i) total += ref[i];
        EXPECT_EQ(b.CountSet(), total);
        EXPECT_TRUE(TailIsClear(b));
    }
}

}  // namespace
}  // namespace bitmap_test
}  // namespace dbengine
