// The bit set over enumerations and the class descriptors.
#include "platform/system/set.h"

#include <gtest/gtest.h>

#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace platform {
namespace set_test {
namespace {

// Checks set arithmetic over an enumeration, object creation through class descriptors, and the
// exceptions' message and type. The enumeration leaves a gap up to 70, which makes the set hold a
// value beyond the range of a 64-bit mask. TShape is abstract and TSquare is not, so the
// descriptor test covers a class without a factory and one with it.
enum class TColourKind : uint8_t { ckRed = 0, ckGreen = 1, ckBlue = 2, ckLast = 70 };
using TColourKinds = TSet<TColourKind, 128>;

TEST(BitSet, UnionDifferenceIntersectionAndMask) {
    TColourKinds a{TColourKind::ckRed, TColourKind::ckBlue};
    TColourKinds b{TColourKind::ckBlue, TColourKind::ckLast};
    EXPECT_EQ((a + b).Count(), 3u);
    EXPECT_EQ(a - b, TColourKinds{TColourKind::ckRed});
    EXPECT_EQ(a * b, TColourKinds{TColourKind::ckBlue});
    EXPECT_TRUE((a * b).SubsetOf(a));
    EXPECT_FALSE(b.SubsetOf(a));
    EXPECT_TRUE(b.Contains(TColourKind::ckLast));
    b.Exclude(TColourKind::ckLast);
    // Bit n stands for value n, so ckBlue alone is 1 << 2 = 4. In the same way 5 is 1 + 4, red and
    // blue, which is a.
    EXPECT_EQ(b.ToMask(), 4u);
    EXPECT_EQ(TColourKinds::FromMask(5), a);
    EXPECT_TRUE(TColourKinds().Empty());
}

struct TShape : TObject {
    virtual int Corners() const = 0;
};
struct TSquare : TShape {
    explicit TSquare(int size) : Size(size) {}
    int Corners() const override { return 4; }
    int Size;
};

TEST(ClassDescriptor, CreatesThroughTheVirtualConstructorAndKnowsItsParents) {
    using TShapeClass = TClassRef<TShape, int>;
    // A null factory marks the class as abstract, and Create then answers null. The square
    // descriptor takes the address of this one as its parent.
    static const TShapeClass shape("TShape", nullptr, nullptr);
    static const TShapeClass square("TSquare", &shape, MakeFactory<TSquare, TShape, int>());
    EXPECT_TRUE(shape.IsAbstract());
    EXPECT_EQ(shape.Create(1), nullptr);
    auto s = square.Create(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Corners(), 4);
    EXPECT_EQ(static_cast<TSquare*>(s.get())->Size, 3);
    EXPECT_TRUE(square.InheritsFrom(&shape));
    EXPECT_FALSE(shape.InheritsFrom(&square));
    EXPECT_EQ(square.ClassName(), "TSquare");
}

TEST(RootException, CarriesItsMessage) {
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_THROW(Abort(), EAbort);
}

}  // namespace
}  // namespace set_test
}  // namespace platform
