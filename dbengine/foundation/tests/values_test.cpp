// Typed values: kinds and their storage, NULL handling, error reports,
// assignment, comparison and the stream image, over contained and reference
// values.
#include "dbengine/foundation/values.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dbengine/foundation/exceptions.h"

namespace dbengine {
namespace values_test {
namespace {

// A contained value that enforces its declared length, as parameters do.
class EnforcedValue : public TBVXContainedValue {
  public:
    // A plain contained value answers false to EnforcesLength. Here true is passed to the base
    // constructor and the override gives the same answer.
    EnforcedValue() : TBVXContainedValue(true) {}
    bool EnforcesLength() override { return true; }
};

// A reference value standing for a fixed target.
class RefValue : public TBVXReferenceValue {
  public:
    // The definition is copied once, so a later change of the target's kind, subtype, scale or
    // collation does not show here. The datum is not copied; it is reached through
    // GetReferencedValue. The target must outlive this value.
    explicit RefValue(TBVXValue& ATarget) : Target(ATarget) {
        DataType = ATarget.DataType;
        SubType = ATarget.SubType;
        Scale = ATarget.Scale;
        Collation = ATarget.Collation;
    }
    TBVXValue* GetReferencedValue() override { return &Target; }
    TBVXValue& Target;
};

// Builds a NULL value of the given definition. The kind is set first because it decides which of
// the later settings take hold: an Integer, for one, keeps no length, scale or collation. A length
// of 0 skips SetLength and leaves the default for the kind and subtype, such as 38 for type 1 with
// subtype 140. Callers clear the NULL marker themselves before storing.
template <class V = TBVXContainedValue>
std::unique_ptr<V> MakeValue(uint32_t Type, int32_t Sub = 0, int32_t Length = 0, uint32_t Scale = 0,
                             uint32_t Collation = 0) {
    auto v = std::make_unique<V>();
    v->SetDataType(Type);
    v->SetSubType(Sub);
    if (Length > 0) v->SetLength(Length);
    v->SetScale(Scale);
    v->SetCollation(Collation);
    return v;
}

std::vector<uint8_t> ImageOf(TBVXValue& V) {
    TBVXMemoryStream s;
    V.SaveToStream(s);
    // The bytes are copied out because the stream and its memory end with this function.
    return std::vector<uint8_t>(s.Memory, s.Memory + s.Size());
}

std::string TextOf(TBVXValue& V) {
    std::string s;
    V.GetString(s);
    return s;
}

// The 1011 message without the prefix, or "" when nothing was raised.
std::string ValueErrorOf(const std::function<void()>& F) {
    // An exception of another class is not caught and fails the calling test.
    try {
        F();
    } catch (const EBVXException& e) {
        // The non-fatal check is needed here: the fatal form returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_EQ(e.ErrorCode, 1011);
        return e.ErrorMsg;
    }
    return "";
}

TEST(TypedValues, ContainedValueStartsNullWithoutKind) {
    TBVXContainedValue v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.DataType, 0u);
    EXPECT_EQ(v.GetDataSize(), 0);
    EXPECT_EQ(v.GetLength(), 0);
    EXPECT_FALSE(v.EnforcesLength());
    EXPECT_FALSE(v.LengthEnforced);
    EXPECT_TRUE(v.RaiseOnTruncation);
    TBVXContainedValue w;
    // Two NULLs compare equal even when neither has a kind.
    EXPECT_EQ(v.Compare(w, 0, false, 0), 0);
    // The image of a NULL is a single marker byte, 1; no length or datum follows.
    EXPECT_EQ(ImageOf(v), std::vector<uint8_t>({1}));
}

TEST(TypedValues, DefinitionSetsStorage) {
    // The first five columns go into MakeValue, the last five are what the value must report
    // afterwards.
    struct Case {
        uint32_t type;
        int32_t sub, length;
        uint32_t scale, collation;
        int32_t subOut, lengthOut, size;
        uint32_t scaleOut, collationOut;
    };
    // Settings that do not suit the kind are dropped without an error. The Integer row passes
    // subtype 130, length 9, scale 3 and collation 1033 and gets 0 for all four. Decimal keeps
    // scale 2 but turns 5 into 0, and type 14 keeps subtype 192 but turns 80 into 0. Subtype 140
    // brings its own length, 38 for type 1 and 16 for type 2. Type 3 keeps a collation with
    // subtype 150 and loses it with subtype 0.
    const Case kCases[] = {
        {4, 0, 0, 0, 0, 0, 0, 1, 0, 0},       {5, 0, 0, 0, 0, 0, 0, 2, 0, 0},
        {6, 130, 9, 3, 1033, 0, 0, 4, 0, 0},  {7, 0, 0, 0, 0, 0, 0, 8, 0, 0},
        {8, 0, 0, 0, 0, 0, 0, 8, 0, 0},       {9, 0, 0, 2, 0, 0, 0, 8, 2, 0},
        {9, 0, 0, 5, 0, 0, 0, 8, 0, 0},       {10, 0, 0, 0, 0, 0, 0, 4, 0, 0},
        {11, 0, 0, 0, 0, 0, 0, 4, 0, 0},      {12, 0, 0, 0, 0, 0, 0, 8, 0, 0},
        {13, 6, 0, 0, 0, 6, 0, 4, 0, 0},      {14, 192, 0, 0, 0, 192, 0, 8, 0, 0},
        {14, 80, 0, 0, 0, 0, 0, 8, 0, 0},     {1, 130, 5, 0, 1033, 130, 5, 5, 0, 1033},
        {1, 140, 0, 0, 0, 140, 38, 38, 0, 0}, {2, 140, 0, 0, 7, 140, 16, 16, 0, 0},
        {2, 130, 4, 0, 0, 130, 4, 4, 0, 0},   {3, 150, 0, 0, 1033, 150, 0, 0, 0, 1033},
        {3, 0, 0, 0, 1033, 0, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.sub);
        auto v = MakeValue(c.type, c.sub, c.length, c.scale, c.collation);
        EXPECT_EQ(v->DataType, c.type);
        EXPECT_EQ(v->SubType, c.subOut);
        // FLength is the declared length. GetLength reports the current one, as the VarChar at the
        // end shows with 5 declared and 3 in use.
        EXPECT_EQ(v->FLength, c.lengthOut);
        EXPECT_EQ(v->GetDataSize(), c.size);
        EXPECT_EQ(v->Scale, c.scaleOut);
        EXPECT_EQ(v->Collation, c.collationOut);
    }
    // A VarChar holds its current length in front of the characters.
    auto s = MakeValue(1, 0, 5);
    EXPECT_EQ(s->FLength, 5);
    // Still NULL and never written, so the current length is 0 while the declared one is already
    // 5.
    EXPECT_EQ(s->GetLength(), 0);
    s->SetString("abc");
    EXPECT_EQ(s->GetLength(), 3);
}

// One row per storage kind: the datum is stored raw, streamed, read back into
// a value of the same definition, and compares equal to the original.
struct KindCase {
    const char* name;
    uint32_t type;
    int32_t sub, length;
    uint32_t scale;
    std::function<void(TBVXValue&)> store;
    // Starts with marker 0 for not NULL. Text, bytes and large objects then carry a four-byte
    // length before their content; the other kinds have a fixed size and write their bytes alone.
    std::vector<uint8_t> image;
    std::function<void(TBVXValue&)> check;
};

// Two tests share these rows: one sends each kind through a stream, the other through Assign. A
// new kind added here is covered by both.
const std::vector<KindCase>& KindCases() {
    // Numbers are stored low byte first: the SmallInt -2 is FE FF and the Integer 258 is 02 01 00
    // 00. A Decimal is a count of ten-thousandths, so 15000 is 1.5 and reads 98 3A, from 0x3A98.
    // The fixed-length Char of 5 stores "ab" with three blanks and writes length 5, while the
    // VarChar writes just the three characters it holds.
    static const std::vector<KindCase> kCases = {
        {"VarChar",
         1,
         0,
         10,
         0,
         [](TBVXValue& v) { v.SetString("abc"); },
         {0, 3, 0, 0, 0, 'a', 'b', 'c'},
         [](TBVXValue& v) { EXPECT_EQ(TextOf(v), "abc"); }},
        {"Char",
         1,
         130,
         5,
         0,
         [](TBVXValue& v) { v.SetString("ab"); },
         {0, 5, 0, 0, 0, 'a', 'b', ' ', ' ', ' '},
         [](TBVXValue& v) { EXPECT_EQ(TextOf(v), "ab   "); }},
        {"VarByte",
         2,
         0,
         4,
         0,
         [](TBVXValue& v) {
             // Two of the four declared bytes are used, so the image has length 2 and no padding.
             v.SetBytes({1, 255});
         },
         {0, 2, 0, 0, 0, 1, 255},
         [](TBVXValue& v) {
             TBVXBytes b;
             v.GetBytes(b);
             EXPECT_EQ(b, TBVXBytes({1, 255}));
         }},
        {"Byte",
         2,
         130,
         3,
         0,
         [](TBVXValue& v) { v.SetBytes({9}); },
         {0, 3, 0, 0, 0, 9, 0, 0},
         [](TBVXValue& v) {
             // The fixed-length kind fills up with zero bytes: one byte stored in a length of 3
             // reads back as 9, 0, 0.
             TBVXBytes b;
             v.GetBytes(b);
             EXPECT_EQ(b, TBVXBytes({9, 0, 0}));
         }},
        {"BLOB",
         3,
         0,
         0,
         0,
         [](TBVXValue& v) {
             // The leading zero byte is content like any other and does not end the data, so the
             // length is 3.
             v.SetBytes({0, 255, 7});
         },
         {0, 3, 0, 0, 0, 0, 255, 7},
         [](TBVXValue& v) { EXPECT_EQ(v.GetLength(), 3); }},
        {"CLOB",
         3,
         150,
         0,
         0,
         [](TBVXValue& v) { v.SetString("xy"); },
         {0, 2, 0, 0, 0, 'x', 'y'},
         [](TBVXValue& v) { EXPECT_EQ(TextOf(v), "xy"); }},
        {"Boolean",
         4,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetBoolean(true); },
         {0, 1},
         [](TBVXValue& v) { EXPECT_TRUE(v.GetBoolean()); }},
        {"SmallInt",
         5,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetSmallInt(-2); },
         {0, 0xFE, 0xFF},
         [](TBVXValue& v) { EXPECT_EQ(v.GetSmallInt(), -2); }},
        {"Integer",
         6,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetInteger(258); },
         {0, 2, 1, 0, 0},
         [](TBVXValue& v) { EXPECT_EQ(v.GetInteger(), 258); }},
        {"BigInt",
         7,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetBigInt(-1); },
         {0, 255, 255, 255, 255, 255, 255, 255, 255},
         [](TBVXValue& v) { EXPECT_EQ(v.GetBigInt(), -1); }},
        {"Float",
         8,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetFloat(1.0); },
         {0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         [](TBVXValue& v) { EXPECT_EQ(v.GetFloat(), 1.0); }},
        {"Decimal",
         9,
         0,
         0,
         2,
         [](TBVXValue& v) { v.SetDecimal(15000); },
         {0, 0x98, 0x3A, 0, 0, 0, 0, 0, 0},
         [](TBVXValue& v) { EXPECT_EQ(v.GetDecimal(), 15000); }},
        {"Date",
         10,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetInteger(738000); },
         {0, 0xD0, 0x42, 0x0B, 0},
         [](TBVXValue& v) { EXPECT_EQ(v.GetInteger(), 738000); }},
        {"Time",
         11,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetInteger(86399999); },
         {0, 0xFF, 0x5B, 0x26, 0x05},
         [](TBVXValue& v) { EXPECT_EQ(v.GetInteger(), 86399999); }},
        {"Timestamp",
         12,
         0,
         0,
         0,
         [](TBVXValue& v) { v.SetBigInt(86400000); },
         {0, 0x00, 0x5C, 0x26, 0x05, 0, 0, 0, 0},
         [](TBVXValue& v) { EXPECT_EQ(v.GetBigInt(), 86400000); }},
        {"Interval Year To Month",
         13,
         6,
         0,
         0,
         [](TBVXValue& v) { v.SetInteger(-14); },
         {0, 0xF2, 0xFF, 0xFF, 0xFF},
         [](TBVXValue& v) { EXPECT_EQ(v.GetInteger(), -14); }},
        {"Interval Day To Hour",
         14,
         192,
         0,
         0,
         [](TBVXValue& v) { v.SetBigInt(3600000); },
         {0, 0x80, 0xEE, 0x36, 0, 0, 0, 0, 0},
         [](TBVXValue& v) { EXPECT_EQ(v.GetBigInt(), 3600000); }},
    };
    return kCases;
}

TEST(TypedValues, EveryKindStoresStreamsAndReadsBack) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        auto v = MakeValue(c.type, c.sub, c.length, c.scale);
        // MakeValue returns a NULL value, so the marker is cleared before the datum is stored.
        // Loading and assigning clear it by themselves, as w shows below.
        v->SetNull(false);
        c.store(*v);
        c.check(*v);
        EXPECT_EQ(ImageOf(*v), c.image);

        TBVXMemoryStream s;
        v->SaveToStream(s);
        v->SaveToStream(s);  // a second image behind the first
        s.SetPosition(0);
        auto w = MakeValue(c.type, c.sub, c.length, c.scale);
        w->LoadFromStream(s);
        EXPECT_FALSE(w->IsNull());
        c.check(*w);
        // Compared in both directions, so that equality does not depend on which side is asked.
        EXPECT_EQ(w->Compare(*v, 0, false, 0), 0);
        EXPECT_EQ(v->Compare(*w, 0, false, 0), 0);
        auto x = MakeValue(c.type, c.sub, c.length, c.scale);
        x->LoadFromStream(s);  // the first load left the stream at the second image
        c.check(*x);
        // Both images have been consumed to the last byte. A kind that read too much or too little
        // would have disturbed the second load or left a rest.
        EXPECT_EQ(s.Remaining(), 0);

        // NULL clears the datum; the image is the marker alone and reads back NULL.
        v->SetNull(true);
        EXPECT_TRUE(v->IsNull());
        EXPECT_EQ(ImageOf(*v), std::vector<uint8_t>({1}));
        TBVXMemoryStream n;
        v->SaveToStream(n);
        n.SetPosition(0);
        // This value held a datum from the first load; reading marker 1 has to turn it back to
        // NULL.
        w->LoadFromStream(n);
        EXPECT_TRUE(w->IsNull());
        EXPECT_EQ(w->Compare(*v, 0, false, 0), 0);
    }
}

TEST(TypedValues, NullClearsTheDatum) {
    struct Case {
        uint32_t type;
        int32_t sub, length;
        std::function<void(TBVXValue&)> store;
        std::function<void(TBVXValue&)> checkEmpty;
    };
    // What empty means depends on the kind: a VarChar becomes "", a fixed-length Char of 3 becomes
    // three blanks, a BLOB gets length 0 and the numbers become 0.
    const Case kCases[] = {
        {1, 0, 10, [](TBVXValue& v) { v.SetString("abc"); },
         [](TBVXValue& v) { EXPECT_EQ(TextOf(v), ""); }},
        {1, 130, 3, [](TBVXValue& v) { v.SetString("abc"); },
         [](TBVXValue& v) { EXPECT_EQ(TextOf(v), "   "); }},
        {3, 0, 0,
         [](TBVXValue& v) {
             v.SetBytes({1, 2});
         },
         [](TBVXValue& v) { EXPECT_EQ(v.GetLength(), 0); }},
        {4, 0, 0, [](TBVXValue& v) { v.SetBoolean(true); },
         [](TBVXValue& v) { EXPECT_FALSE(v.GetBoolean()); }},
        {8, 0, 0, [](TBVXValue& v) { v.SetFloat(2.5); },
         [](TBVXValue& v) { EXPECT_EQ(v.GetFloat(), 0.0); }},
        {14, 8, 0, [](TBVXValue& v) { v.SetBigInt(77); },
         [](TBVXValue& v) { EXPECT_EQ(v.GetBigInt(), 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        auto v = MakeValue(c.type, c.sub, c.length);
        v->SetNull(false);
        c.store(*v);
        // Going to NULL and back exposes the storage. If SetNull(true) changed just the marker,
        // the old datum would reappear here.
        v->SetNull(true);
        v->SetNull(false);
        c.checkEmpty(*v);
        // SetNullFlag alone keeps the datum.
        c.store(*v);
        // The flag goes up and down without touching the datum. The SetNull(false) that follows
        // finds the value not NULL and must leave the datum as well.
        v->SetNullFlag(true);
        v->SetNullFlag(false);
        v->SetNull(false);  // already not NULL: nothing happens
        // A fresh value with the same datum serves as the reference, since checkEmpty describes
        // just the cleared state.
        auto stored = MakeValue(c.type, c.sub, c.length);
        stored->SetNull(false);
        c.store(*stored);
        EXPECT_EQ(v->Compare(*stored, 0, false, 0), 0);
    }
}

TEST(TypedValues, SameKindComparison) {
    struct Case {
        const char* name;
        uint32_t type;
        int32_t sub, length;
        std::function<void(TBVXValue&)> left, right;
        // The number of characters that take part in a text comparison; 0 means the whole text.
        int32_t partial;
        bool ignoreCase;
        int32_t expected;
    };
    // These helpers return closures that keep their own copy of the argument, so they stay usable
    // after the helper has returned. The text one keeps a pointer, which is enough for string
    // literals.
    auto text = [](const char* s) { return [s](TBVXValue& v) { v.SetString(s); }; };
    auto bytes = [](TBVXBytes b) { return [b](TBVXValue& v) { v.SetBytes(b); }; };
    auto integer = [](int32_t n) { return [n](TBVXValue& v) { v.SetInteger(n); }; };
    auto big = [](int64_t n) { return [n](TBVXValue& v) { v.SetBigInt(n); }; };
    auto flt = [](double x) { return [x](TBVXValue& v) { v.SetFloat(x); }; };
    // Trailing blanks are ignored in a full comparison, but a partial length of 4 cuts "abc  " to
    // "abc " and the fourth blank then counts, giving -1. Bytes compare unsigned, so 0x80 is above
    // 0x7F, and when one is a prefix of the other the shorter comes first. The BigInt row takes
    // both ends of the range, where a result computed by subtraction would overflow. Negative and
    // positive zero are equal as Float.
    const Case kCases[] = {
        {"Char trailing blanks ignored", 1, 130, 5, text("abc"), text("abc  "), 0, false, 0},
        {"VarChar trailing blanks ignored", 1, 0, 10, text("abc"), text("abc  "), 0, false, 0},
        {"partial length within the text", 1, 0, 10, text("abcd"), text("abcx"), 3, false, 0},
        {"partial length past the blanks", 1, 0, 10, text("abc"), text("abc  "), 4, false, -1},
        {"case ignored", 1, 0, 10, text("abc"), text("ABC"), 0, true, 0},
        {"CLOB", 3, 150, 0, text("b"), text("a"), 0, false, 1},
        {"bytes unsigned", 2, 0, 4, bytes({0x80}), bytes({0x7F}), 0, false, 1},
        {"bytes shorter first", 2, 0, 4, bytes({1, 2}), bytes({1, 2, 0}), 0, false, -1},
        {"BLOB", 3, 0, 0, bytes({1}), bytes({1}), 0, false, 0},
        {"Boolean", 4, 0, 0, [](TBVXValue& v) { v.SetBoolean(false); },
         [](TBVXValue& v) { v.SetBoolean(true); }, 0, false, -1},
        {"SmallInt", 5, 0, 0, [](TBVXValue& v) { v.SetSmallInt(-3); },
         [](TBVXValue& v) { v.SetSmallInt(2); }, 0, false, -1},
        {"Integer", 6, 0, 0, integer(-5), integer(-6), 0, false, 1},
        {"BigInt", 7, 0, 0, big(INT64_MIN), big(INT64_MAX), 0, false, -1},
        {"Float", 8, 0, 0, flt(2.5), flt(2.25), 0, false, 1},
        {"Float equal", 8, 0, 0, flt(-0.0), flt(0.0), 0, false, 0},
        {"Decimal", 9, 0, 0, [](TBVXValue& v) { v.SetDecimal(-1); },
         [](TBVXValue& v) { v.SetDecimal(0); }, 0, false, -1},
        {"Date", 10, 0, 0, integer(700000), integer(699999), 0, false, 1},
        {"Timestamp", 12, 0, 0, big(1), big(2), 0, false, -1},
        {"Year-month interval", 13, 4, 0, integer(-12), integer(12), 0, false, -1},
        {"Day-time interval", 14, 192, 0, big(3600001), big(3600000), 0, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto a = MakeValue(c.type, c.sub, c.length);
        auto b = MakeValue(c.type, c.sub, c.length);
        a->SetNull(false);
        b->SetNull(false);
        c.left(*a);
        c.right(*b);
        EXPECT_EQ(a->Compare(*b, c.partial, c.ignoreCase, 0), c.expected);
        // Swapping the sides must flip the sign; sorting relies on that. It holds here because
        // both sides have the same definition.
        EXPECT_EQ(b->Compare(*a, c.partial, c.ignoreCase, 0), -c.expected);
    }
}

TEST(TypedValues, ComparisonUsesTheGivenCollation) {
    // Under the case-insensitive collation "a" and "A" are equal; the value's
    // own collation field does not decide.
    uint32_t ci = 0;
    // Bit 20 on its own gives the case-insensitive collation that the last check passes in.
    ci |= 1u << 20;
    auto a = MakeValue(1, 0, 5, 0, ci);
    auto b = MakeValue(1, 0, 5, 0, ci);
    a->SetNull(false);
    b->SetNull(false);
    a->SetString("a");
    b->SetString("A");
    // Both values carry the case-insensitive collation, yet the argument 0 is what counts and the
    // letters differ.
    EXPECT_NE(a->Compare(*b, 0, false, 0), 0);
    EXPECT_EQ(a->Compare(*b, 0, false, ci), 0);
}

TEST(TypedValues, IntervalsOfDifferentQualifiersCompareByRawCounts) {
    // The subtypes differ, 192 and 240, but the stored counts are compared as they are: 3600000 is
    // below 3600001, so the result is -1 and no qualifier is applied.
    auto a = MakeValue(14, 192);
    auto b = MakeValue(14, 240);
    a->SetNull(false);
    b->SetNull(false);
    a->SetBigInt(3600000);
    b->SetBigInt(3600001);
    EXPECT_EQ(a->Compare(*b, 0, false, 0), -1);
}

TEST(TypedValues, NullSortsFirst) {
    auto n = MakeValue(6);
    auto m = MakeValue(1, 0, 5);
    auto x = MakeValue(8);
    x->SetNull(false);
    // Even a number far below zero sorts after NULL, so NULL is not treated as a zero or as the
    // smallest number.
    x->SetFloat(-1e300);
    EXPECT_EQ(n->Compare(*m, 0, false, 0), 0);  // two NULLs whatever their kinds
    EXPECT_EQ(n->Compare(*x, 0, false, 0), -1);
    EXPECT_EQ(x->Compare(*n, 0, false, 0), 1);
}

TEST(TypedValues, MixedNumbersCompareInTheWiderKind) {
    // A kind together with the setter that suits it. The setter must match the kind, so the two
    // travel as a pair.
    struct Side {
        uint32_t type;
        std::function<void(TBVXValue&)> store;
    };
    auto small = [](int16_t n) { return Side{5, [n](TBVXValue& v) { v.SetSmallInt(n); }}; };
    auto integer = [](int32_t n) { return Side{6, [n](TBVXValue& v) { v.SetInteger(n); }}; };
    auto big = [](int64_t n) { return Side{7, [n](TBVXValue& v) { v.SetBigInt(n); }}; };
    auto flt = [](double x) { return Side{8, [x](TBVXValue& v) { v.SetFloat(x); }}; };
    // Takes ten-thousandths, so dec(15000) is 1.5 and dec(20001) is 2.0001.
    auto dec = [](int64_t c) { return Side{9, [c](TBVXValue& v) { v.SetDecimal(c); }}; };
    struct Case {
        const char* name;
        Side left, right;
        int32_t expected;
    };
    // Neither side may be narrowed to the other: 2 against 2.4 would be equal as Integers, but
    // must give -1. The largest BigInt cannot be multiplied by 10000 within 64 bits, so its
    // comparison with a Decimal must not go through such a product. 2^53 + 1 has no exact double
    // and would round to 2^53, so the last row gives 1 just when the comparison keeps the whole
    // integer.
    const Case kCases[] = {
        {"Integer 2 against Float 2.4", integer(2), flt(2.4), -1},
        {"Integer 2 against Float 2.0", integer(2), flt(2.0), 0},
        {"Integer 3 against Float 2.5", integer(3), flt(2.5), 1},
        {"Integer 2 against Decimal 1.5", integer(2), dec(15000), 1},
        {"Integer 2 against Decimal 2.0001", integer(2), dec(20001), -1},
        {"BigInt max against Decimal 1", big(INT64_MAX), dec(10000), 1},
        {"SmallInt against BigInt", small(-1), big(-1), 0},
        {"SmallInt against Integer", small(5), integer(70000), -1},
        {"Decimal 2.4 against Float 2.4", dec(24000), flt(2.4), 0},
        {"Decimal 2.4 against Float 2.41", dec(24000), flt(2.41), -1},
        {"BigInt 2^53 + 1 against Float 2^53", big(9007199254740993LL), flt(9007199254740992.0), 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The Decimals are made with scale 0 and still keep their fractions, because SetDecimal
        // stores the count unrounded. Were 2.0001 rounded to 2, its row would give 0 instead of
        // -1.
        auto a = MakeValue(c.left.type);
        auto b = MakeValue(c.right.type);
        a->SetNull(false);
        b->SetNull(false);
        c.left.store(*a);
        c.right.store(*b);
        EXPECT_EQ(a->Compare(*b, 0, false, 0), c.expected);
        // Here the order of the sides does not matter, unlike in the conversions of the next test,
        // where the left side's kind decides.
        EXPECT_EQ(b->Compare(*a, 0, false, 0), -c.expected);
    }
}

// For these pairs the left side keeps its kind and the right side is converted to it. The outcome
// can therefore change when the sides are swapped, and the cases are run in one direction.
TEST(TypedValues, ConvertedComparisonReadsOtherInThisKind) {
    struct Side {
        uint32_t type;
        int32_t sub;
        std::function<void(TBVXValue&)> store;
    };
    auto text = [](const char* t) { return Side{1, 0, [t](TBVXValue& v) { v.SetString(t); }}; };
    auto integer = [](int32_t n) { return Side{6, 0, [n](TBVXValue& v) { v.SetInteger(n); }}; };
    auto date = [](int32_t d) { return Side{10, 0, [d](TBVXValue& v) { v.SetInteger(d); }}; };
    auto stamp = [](int64_t t) { return Side{12, 0, [t](TBVXValue& v) { v.SetBigInt(t); }}; };
    auto boolean = [](bool b) { return Side{4, 0, [b](TBVXValue& v) { v.SetBoolean(b); }}; };
    auto months = [](int32_t q, int32_t m) {
        return Side{13, q, [m](TBVXValue& v) { v.SetInteger(m); }};
    };
    struct Case {
        const char* name;
        Side left, right;
        int32_t expected;
    };
    // "10" against 9 compares as text, where '1' comes before '9', so -1; 10 against "9" compares
    // as numbers, so 1. A Date reads just the day of the Timestamp: 2 days and 5 ms becomes day 2,
    // which is equal. The other way round the Date becomes 172800000 ms, below 172800005, so the
    // Timestamp is greater. Year intervals are stored in months but compare in years: 36 months
    // equal the Integer 3, and 24 months equal the text "2".
    const Case kCases[] = {
        {"text against Integer", text("10"), integer(9), -1},  // "10" < "9" as text
        {"Integer against text", integer(10), text("9"), 1},
        {"Date against Timestamp", date(2), stamp(2LL * 86400000 + 5), 0},  // date part only
        {"Timestamp against Date", stamp(2LL * 86400000 + 5), date(2), 1},
        {"Boolean against Integer", boolean(true), integer(0), 1},
        {"Interval Year against Integer", months(4, 36), integer(3), 0},
        {"Interval Year against its text", months(4, 24), text("2"), 0},
        {"Interval Month against Integer", months(2, 14), integer(15), -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Type 1 is the text side and needs a declared length; the other kinds get 0, which leaves
        // their length unset.
        auto a = MakeValue(c.left.type, c.left.sub, c.left.type == 1 ? 10 : 0);
        auto b = MakeValue(c.right.type, c.right.sub, c.right.type == 1 ? 10 : 0);
        a->SetNull(false);
        b->SetNull(false);
        c.left.store(*a);
        c.right.store(*b);
        EXPECT_EQ(a->Compare(*b, 0, false, 0), c.expected);
    }
    // Kinds that cannot be read in this kind are an error, not an order.
    auto d = MakeValue(10);
    auto t = MakeValue(1, 0, 10);
    d->SetNull(false);
    t->SetNull(false);
    t->SetString("abc");
    // The text on the right would have to become a Date. The report carries the text that failed,
    // so a caller who compares mixed kinds must expect an exception.
    EXPECT_EQ(ValueErrorOf([&] { d->Compare(*t, 0, false, 0); }),
              "An error occurred with the value abc (A conversion error occurred)");
}

TEST(TypedValues, AssignConvertsAcrossKinds) {
    auto i = MakeValue(6);
    auto f = MakeValue(8);
    f->SetNull(false);
    f->SetFloat(2.5);
    // The target is still NULL at this point; assigning a value that is not NULL clears the marker
    // too.
    i->Assign(*f);
    EXPECT_FALSE(i->IsNull());
    EXPECT_EQ(i->GetInteger(), 2);  // half to even
    auto d = MakeValue(9, 0, 0, 4);
    d->SetNull(false);
    // 25000 is 2.5 as a Decimal. It gives 2 as the Float did, so both sources round a half to the
    // even number when the target is an Integer.
    d->SetDecimal(25000);
    i->Assign(*d);
    EXPECT_EQ(i->GetInteger(), 2);
    auto s = MakeValue(1, 0, 10);
    s->Assign(*i);
    EXPECT_EQ(TextOf(*s), "2");
    // Assigning converts the datum and leaves each side its own kind.
    EXPECT_EQ(i->DataType, 6u);
    EXPECT_EQ(s->DataType, 1u);
}

TEST(TypedValueErrors, ReportsNameTheValueAndTheReason) {
    struct Case {
        uint32_t type;
        int32_t sub;
        // Picks the report: 0 truncation, 1 range, 2 conversion. The range report alone names the
        // kind.
        int32_t which;
        const char* message;
    };
    // The kind name depends on the subtype as well: type 1 with subtype 0 is VarChar, and type 14
    // with subtype 192 is Interval Day To Hour. A value without a kind reports Unknown rather than
    // failing.
    const Case kCases[] = {
        {6, 0, 0, "An error occurred with the value abc (The value would result in truncation)"},
        {6, 0, 2, "An error occurred with the value abc (A conversion error occurred)"},
        {5, 0, 1,
         "An error occurred with the value abc (The value is out of the range of "
         "permissible values for the SmallInt type)"},
        {1, 0, 1,
         "An error occurred with the value abc (The value is out of the range of "
         "permissible values for the VarChar type)"},
        {14, 192, 1,
         "An error occurred with the value abc (The value is out of the range of "
         "permissible values for the Interval Day To Hour type)"},
        {0, 0, 1,
         "An error occurred with the value abc (The value is out of the range of "
         "permissible values for the Unknown type)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        auto v = MakeValue(c.type, c.sub);
        // The second argument makes no difference to the message of a contained value, so both
        // settings expect the same text.
        for (bool source : {true, false}) {
            EXPECT_EQ(ValueErrorOf([&] {
                          // Each of these calls throws, so a case that matches never reaches the
                          // next line. The conversion report needs no condition: it is reached
                          // when neither of the others was raised.
                          if (c.which == 0) v->RaiseTruncationError("abc", source);
                          if (c.which == 1) v->RaiseRangeError("abc", source);
                          v->RaiseConversionError("abc", source);
                      }),
                      c.message);
        }
    }
    try {
        TBVXContainedValue v;
        v.RaiseConversionError("abc", true);
    } catch (const EBVXException& e) {
        // The full text puts the error number in front. ErrorMsg, which the other checks read,
        // holds the message without that prefix.
        EXPECT_STREQ(e.what(),
                     "Brevantix Error #1011 An error occurred with the value abc (A conversion "
                     "error occurred)");
    }
}

TEST(ContainedValues, VarCharLengthRules) {
    struct Case {
        bool enforced, raise;
        int32_t length;
        const char* in;
        const char* stored;
        bool raises;
    };
    // With enforcement and raising, six letters in a length of 5 are refused and nothing is
    // stored. "abc" with four blanks is seven characters, but the two cut off are blanks, so it is
    // stored as "abc  " without an error. With raising off the text is cut to "abcde". A plain
    // value stores all six characters in spite of its declared 5, and an enforcing value without a
    // length has no limit to apply.
    const Case kCases[] = {
        {true, true, 5, "abcdef", "", true},         {true, true, 5, "abc    ", "abc  ", false},
        {true, true, 5, "abcde", "abcde", false},    {true, false, 5, "abcdef", "abcde", false},
        {false, true, 5, "abcdef", "abcdef", false}, {true, true, 0, "abcdef", "abcdef", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        std::unique_ptr<TBVXContainedValue> v;
        if (c.enforced)
            v = MakeValue<EnforcedValue>(1, 0, c.length);
        else
            v = MakeValue(1, 0, c.length);
        // Set after construction because raising is the default.
        v->RaiseOnTruncation = c.raise;
        v->SetNull(false);
        const std::string error = ValueErrorOf([&] { v->SetString(c.in); });
        if (c.raises) {
            EXPECT_EQ(error, std::string("An error occurred with the value ") + c.in +
                                 " (The value would result in truncation)");
        } else {
            EXPECT_EQ(error, "");
        }
        // Checked after a refusal too: the value was empty before, and must still be.
        EXPECT_EQ(TextOf(*v), c.stored);
    }
}

// A long text in the message is cut to its first 100 characters and "...".
TEST(ContainedValues, ALongTextIsCutInTheMessage) {
    const std::string hundred(100, 'x');
    struct Case {
        std::string in;
        std::string shown;
    };
    // One character too many and a million too many give the same message, so its length does not
    // grow with the input.
    const Case kCases[] = {
        {hundred + "y", hundred + "..."},
        {hundred + std::string(1 << 20, 'y'), hundred + "..."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in.size());
        // The declared length is 100, so the 101st character is what triggers the report.
        auto v = MakeValue<EnforcedValue>(1, 0, 100);
        v->RaiseOnTruncation = true;
        v->SetNull(false);
        EXPECT_EQ(ValueErrorOf([&] { v->SetString(c.in); }),
                  "An error occurred with the value " + c.shown +
                      " (The value would result in truncation)");
    }
    // A text of 100 characters is shown whole.
    auto v = MakeValue(6, 0);
    // Exactly 100 characters is the limit and gets no "..." behind it. The report is raised
    // directly here, since no length is involved for an Integer.
    EXPECT_EQ(ValueErrorOf([&] { v->RaiseConversionError(hundred, true); }),
              "An error occurred with the value " + hundred + " (A conversion error occurred)");
}

TEST(ContainedValues, TruncationKeepsThePreviousDatum) {
    auto v = MakeValue<EnforcedValue>(1, 0, 3);
    v->SetNull(false);
    v->SetString("ab");
    // Four characters do not fit in 3. The length is checked before the datum is touched, so a
    // caller who handles the exception still has the old text.
    EXPECT_NE(ValueErrorOf([&] { v->SetString("abcd"); }), "");
    EXPECT_EQ(TextOf(*v), "ab");
}

TEST(ContainedValues, FixedLengthTextAndBytes) {
    // A fixed-length text holds exactly its declared length: "ab" is padded to 5 and seven
    // characters are cut to 5. The cut is silent because a plain contained value does not enforce
    // its length.
    auto c = MakeValue(1, 130, 5);
    c->SetNull(false);
    c->SetString("ab");
    EXPECT_EQ(TextOf(*c), "ab   ");
    EXPECT_EQ(c->GetLength(), 5);
    c->SetString("abcdefg");
    EXPECT_EQ(TextOf(*c), "abcde");

    // No length is passed, so subtype 140 supplies 38, and the three characters are padded up to
    // it.
    auto g = MakeValue(1, 140);
    g->SetNull(false);
    g->SetString("{x}");
    EXPECT_EQ(TextOf(*g).size(), 38u);

    auto b = MakeValue(2, 130, 4);
    b->SetNull(false);
    // The fifth byte does not fit the fixed length of 4 and is dropped, again without an error.
    b->SetBytes({1, 2, 3, 4, 5});
    TBVXBytes out;
    b->GetBytes(out);
    EXPECT_EQ(out, TBVXBytes({1, 2, 3, 4}));
}

TEST(ContainedValues, VarByteLengthRules) {
    auto v = MakeValue<EnforcedValue>(2, 0, 2);
    v->SetNull(false);
    // Three bytes exceed the declared 2. In the message bytes appear as two hexadecimal digits
    // each, so 1, 2, 0xAB reads 0102AB.
    EXPECT_EQ(ValueErrorOf([&] {
                  v->SetBytes({1, 2, 0xAB});
              }),
              "An error occurred with the value 0102AB (The value would result in truncation)");
    // Without raising, all three bytes are stored beyond the declared 2. Text in the same position
    // would be cut to its length.
    v->RaiseOnTruncation = false;
    v->SetBytes({1, 2, 0xAB});
    TBVXBytes out;
    v->GetBytes(out);
    EXPECT_EQ(out, TBVXBytes({1, 2, 0xAB}));  // bytes are never cut
}

TEST(ContainedValues, LargeObjects) {
    auto blob = MakeValue(3);
    blob->SetNull(false);
    // For a large object SetLength sets the size of the datum itself, not a limit, and the bytes
    // it adds are zero.
    blob->SetLength(10);
    EXPECT_EQ(blob->GetLength(), 10);
    TBVXBytes out;
    blob->GetBytes(out);
    EXPECT_EQ(out, TBVXBytes(10, 0));
    // The stream returned is the value's own storage and not a copy, so writing to it would change
    // the datum.
    EXPECT_EQ(blob->GetBlobStream(), &blob->Data);

    // Filled from another stream's position.
    TBVXMemoryStream source;
    // WriteString puts a four-byte length before the seven characters. Position 6 is past that
    // length and the two x, so the five bytes copied next are "hello".
    source.WriteString("xxhello", 0);
    source.SetPosition(6);
    blob->SetBlobFromStream(&source, 5);
    blob->GetBytes(out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    // Count 0 with a source: all of it from its start.
    blob->SetBlobFromStream(&source, 0);
    EXPECT_EQ(blob->GetLength(), 11);
    // Without a source the large object is emptied.
    blob->SetBlobFromStream(nullptr, 0);
    EXPECT_EQ(blob->GetLength(), 0);
}

TEST(ContainedValues, ImageThatEndsEarlyReadsZeros) {
    struct Case {
        const char* name;
        uint32_t type;
        int32_t length;
        std::vector<uint8_t> image;
        int32_t lengthOut;
        int64_t raw;
    };
    // A fixed-size datum is taken whole or not at all: the Integer has two of its four bytes and
    // reads 0, not 7. Text and large objects keep what is there, so the VarChar that announces
    // nine characters gets one and the BLOB that announces 0x7FFFFFFF bytes gets two. A size of -1
    // counts as 0. The announced size must be limited by what remains before it is used for
    // storage.
    const Case kCases[] = {
        {"Integer cut short", 6, 0, {0, 7, 0}, 0, 0},
        {"BigInt without datum", 7, 0, {0}, 0, 0},
        {"VarChar longer than the image", 1, 10, {0, 9, 0, 0, 0, 'a'}, 1, 0},
        {"BLOB size beyond the image", 3, 0, {0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, 2, 0},
        {"BLOB of negative size", 3, 0, {0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXMemoryStream s;
        s.Write(c.image.data(), static_cast<int32_t>(c.image.size()));
        s.SetPosition(0);
        auto v = MakeValue(c.type, 0, c.length);
        v->LoadFromStream(s);
        // The marker was read as 0, so the value is not NULL even when its datum is missing.
        EXPECT_FALSE(v->IsNull());
        EXPECT_EQ(v->GetLength(), c.lengthOut);
        // The lower types are text and large objects, whose check is the length above. The others
        // must also read as 0.
        if (c.type >= 4) {
            EXPECT_EQ(v->GetBigInt(), c.raw);
        }
    }
}

TEST(ContainedValues, DecimalLoadsAndAssignsRoundedToItsScale) {
    struct Case {
        uint32_t scale;
        int64_t in, out;
    };
    // In ten-thousandths 12345 is 1.2345, which becomes 1.23 at scale 2, and 1.2350 becomes 1.24.
    // A half goes away from zero: 2.5 becomes 3 and -2.5 becomes -3, unlike the assignment of a
    // Decimal to an Integer, which goes to the even number. Scale 4 keeps all digits.
    const Case kCases[] = {{2, 12345, 12300},   {2, 12350, 12400}, {0, 25000, 30000},
                           {0, -25000, -30000}, {4, 12345, 12345}, {3, 15, 20}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        // At scale 4 the source holds its digits unrounded, so the rounding seen below comes from
        // the target.
        auto src = MakeValue(9, 0, 0, 4);
        src->SetNull(false);
        src->SetDecimal(c.in);
        auto dst = MakeValue(9, 0, 0, c.scale);
        dst->Assign(*src);
        EXPECT_EQ(dst->GetDecimal(), c.out);
        TBVXMemoryStream s;
        src->SaveToStream(s);
        s.SetPosition(0);
        auto loaded = MakeValue(9, 0, 0, c.scale);
        // The image holds the source's unrounded count. The loading value must apply its own
        // scale, or the same column would differ depending on how it was filled.
        loaded->LoadFromStream(s);
        EXPECT_EQ(loaded->GetDecimal(), c.out);
    }
}

TEST(ContainedValues, AssignOfTheSameKind) {
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        auto src = MakeValue(c.type, c.sub, c.length, c.scale);
        src->SetNull(false);
        c.store(*src);
        auto dst = MakeValue(c.type, c.sub, c.length, c.scale);
        dst->Assign(*src);
        EXPECT_FALSE(dst->IsNull());
        c.check(*dst);
        EXPECT_EQ(dst->Compare(*src, 0, false, 0), 0);
        // The target holds a datum by now, so assigning this NULL has to remove it.
        auto null = MakeValue(c.type, c.sub, c.length, c.scale);
        dst->Assign(*null);
        EXPECT_TRUE(dst->IsNull());
    }
    // A NULL of another kind makes the value NULL without any conversion.
    auto i = MakeValue(6);
    i->SetNull(false);
    i->SetInteger(4);
    auto d = MakeValue(10);
    // A NULL Date reaches an Integer without going through a conversion, and the Integer keeps its
    // kind.
    i->Assign(*d);
    EXPECT_TRUE(i->IsNull());
    EXPECT_EQ(i->DataType, 6u);
}

TEST(ContainedValues, KindChangeResizesTheStorage) {
    auto v = MakeValue(6);
    v->SetNull(false);
    v->SetInteger(7);
    // From four bytes to eight: the old bytes stay in the low half and the added ones read as
    // zero, so 7 is still 7.
    v->SetDataType(7);
    EXPECT_EQ(v->GetDataSize(), 8);
    EXPECT_EQ(v->GetBigInt(), 7);  // the stored bytes stay
    // Subtype and length are set again after the kind, since an Integer or BigInt does not keep a
    // length. The 20 characters then need more room than the eight bytes held before.
    v->SetDataType(1);
    v->SetSubType(0);
    v->SetLength(20);
    v->SetString(std::string(20, 'q'));
    EXPECT_EQ(TextOf(*v), std::string(20, 'q'));
    // The storage goes down to two bytes, and a store right after the change must work within
    // them.
    v->SetDataType(5);
    EXPECT_EQ(v->GetDataSize(), 2);
    v->SetSmallInt(-9);
    EXPECT_EQ(v->GetSmallInt(), -9);
    // The figure includes the object itself, so it cannot be below the size of the base class,
    // whatever the datum takes.
    EXPECT_GE(v->GetMemorySize(), static_cast<int32_t>(sizeof(TBVXValue)));
}

TEST(ReferenceValues, ForwardToTheReferencedValue) {
    auto target = MakeValue(1, 0, 10);
    RefValue ref(*target);
    // The reference has no NULL state of its own; it answers with the target's, which starts NULL.
    EXPECT_TRUE(ref.IsNull());
    ref.SetNull(false);
    ref.SetString("hello");
    EXPECT_FALSE(target->IsNull());
    EXPECT_EQ(TextOf(*target), "hello");
    EXPECT_EQ(ref.GetLength(), 5);
    // Both write the same bytes, so a reader cannot tell whether a value or a reference to it was
    // saved.
    EXPECT_EQ(ImageOf(ref), ImageOf(*target));
    EXPECT_EQ(ref.Compare(*target, 0, false, 0), 0);

    auto other = MakeValue(1, 0, 10);
    other->SetNull(false);
    other->SetString("world");
    // Assigning to the reference changes the target's datum. It does not make the reference point
    // to the other value.
    ref.Assign(*other);
    EXPECT_EQ(TextOf(*target), "world");
    ref.SetNull(true);
    EXPECT_TRUE(target->IsNull());

    auto n = MakeValue(7);
    RefValue nref(*n);
    nref.SetNull(false);
    nref.SetBigInt(99);
    EXPECT_EQ(n->GetBigInt(), 99);
    // The size comes from the target, which is a BigInt of eight bytes.
    EXPECT_EQ(nref.GetDataSize(), 8);
    // Errors raised through a reference have the same code and text as those of a contained value.
    EXPECT_EQ(ValueErrorOf([&] { nref.RaiseConversionError("x", false); }),
              "An error occurred with the value x (A conversion error occurred)");
}

}  // namespace
}  // namespace values_test
}  // namespace dbengine
