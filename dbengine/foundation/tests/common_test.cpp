// Common routines: byte comparison, copying, zeroing, rounding and hashing.
#include "dbengine/foundation/common.h"

#include <gtest/gtest.h>

#include "platform/system/object.h"

namespace dbengine {
namespace common_test {
namespace {

// Checks the byte-array helpers at their borders: empty arrays, ranges that end exactly at the
// last element and ranges that run one past it. Expected values are written out, so the tests also
// fix exact results such as the bucket hashes. The helper that frees an object is watched from
// inside that object's destructor.
TEST(CommonRoutines, CompareBytesOrdersUnsignedThenByLength) {
    struct Case {
        TBVXBytes a, b;
        int32_t expected;
    };
    const Case kCases[] = {
        {{1, 2}, {1, 2, 0}, -1},   {{2}, {1, 255}, 1}, {{}, {}, 0},
        {{0x80}, {0x7F}, 1},  // unsigned: 128 > 127
        {{1, 2, 3}, {1, 2, 3}, 0}, {{}, {0}, -1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CompareBytes(c.a, c.b), c.expected);
        EXPECT_EQ(CompareBytes(c.b, c.a), -c.expected);
    }
}

TEST(CommonRoutines, RoundUpToMultiple) {
    struct Case {
        int32_t n, m, expected;
    };
    // A multiple stays as it is, so 16 gives 16 and 0 gives 0. A negative n is not rounded to 0:
    // -5 gives 8.
    const Case kCases[] = {{13, 8, 16}, {16, 8, 16}, {0, 8, 0},
                           {1, 32, 32}, {-5, 8, 8},  {8193, 8192, 16384}};
    for (const Case& c : kCases)
        EXPECT_EQ(RoundUpToMultiple(c.n, c.m), c.expected) << c.n << "," << c.m;
}

TEST(CommonRoutines, HashLongWordGivesTheEngineBucketHash) {
    EXPECT_EQ(HashLongWord(0), 2917101299u);
    EXPECT_EQ(HashLongWord(1), 2021840057u);
}

TEST(CommonRoutines, CopyAndZeroStayInsideTheArray) {
    TBVXBytes dest(4, 9);
    const uint8_t src[] = {1, 2, 3, 4, 5};
    CopyBytesInto(src, 1, dest, 1, 3);
    EXPECT_EQ(dest, (TBVXBytes{9, 2, 3, 4}));
    CopyBytesInto(src, 0, dest, 0, 0);  // nothing
    TBVXBytes empty;
    CopyBytesInto(src, 0, empty, 0, 3);  // nothing into an empty array
    EXPECT_TRUE(empty.empty());
    // 2 + 3 runs past the four elements. The 4 still standing at index 3 below shows that the
    // refused copy wrote nothing there.
    EXPECT_THROW(CopyBytesInto(src, 0, dest, 2, 3), platform::Exception);

    ZeroBytes(dest, 1, 2);
    EXPECT_EQ(dest, (TBVXBytes{9, 0, 0, 4}));
    EXPECT_THROW(ZeroBytes(dest, 3, 2), platform::Exception);
    TBVXLongWords words{7, 7, 7};
    ZeroLongWords(words, 2, 1);
    EXPECT_EQ(words, (TBVXLongWords{7, 7, 0}));
}

TEST(CommonRoutines, FreeAndNilObjectClearsTheVariableFirst) {
    struct Probe {
        std::unique_ptr<Probe>* var;
        bool* sawNil;
        ~Probe() { *sawNil = (*var == nullptr); }
    };
    std::unique_ptr<Probe> p;
    bool sawNil = false;
    // The temporary Probe is destroyed after the assignment and finds p set, so sawNil stays false
    // until FreeAndNilObject destroys the real one.
    p = std::make_unique<Probe>(Probe{&p, &sawNil});
    FreeAndNilObject(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(sawNil);
}

}  // namespace
}  // namespace common_test
}  // namespace dbengine
