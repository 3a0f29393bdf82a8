// Parameter values: the image with the definition, errors that name the
// parameter, lookup by name and the exchange of output values.
#include "dbengine/foundation/params.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dbengine/foundation/exceptions.h"

namespace dbengine {
namespace params_test {
namespace {

// Checks that parameter definitions and values survive being written to a byte image and read
// back, and that input which does not fit raises a coded error. Tests build a list with AddParam,
// or make an image by hand with OneParamImage and Fill, then compare bytes, values or the code and
// message that ErrorOf returns. AddParam sets type, sub type and length in that order and leaves
// the length alone when given 0. The pointer it returns is the list's own entry, so later changes
// through it show in the list. A stream that was just written must be rewound before it is loaded.
TBVXParamValue* AddParam(TBVXParamValues& List, const char* Name, int32_t Direction, uint32_t Type,
                         int32_t Sub = 0, int32_t Length = 0) {
    auto* p = static_cast<TBVXParamValue*>(List.CreateValue(List.Count()));
    p->Name = Name;
    p->Direction = Direction;
    p->SetDataType(Type);
    p->SetSubType(Sub);
    if (Length > 0) p->SetLength(Length);
    List.Add(p);
    return p;
}

// Copies the whole buffer from its start, whatever the stream's position, so an image can be
// compared straight after saving without a rewind.
std::vector<uint8_t> Bytes(TBVXMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory, S.Memory + S.Size());
}

// The code and message (without the prefix) of what F raises.
std::pair<int32_t, std::string> ErrorOf(const std::function<void()>& F) {
    // Only EBVXException is caught. Another exception type passes through and fails the test by
    // itself, so it cannot be mistaken for an expected error.
    try {
        F();
    } catch (const EBVXException& e) {
        return {e.ErrorCode, e.ErrorMsg};
    }
    // Code 0 with an empty message means F raised nothing, which fails a test that expects a code
    // such as 601.
    return {0, ""};
}

// The 34 bytes are little-endian: direction 1, name length 1, 'P', type 6, then sub type, length,
// scale and collation as four zero integers, one NULL flag byte (0 for a value) and the integer 5.
// A change of order or width breaks images that were already written.
TEST(ParamValues, ImageCarriesTheDefinition) {
    TBVXParamValues list;
    TBVXParamValue* p = AddParam(list, "P", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER);
    EXPECT_TRUE(p->EnforcesLength());
    EXPECT_TRUE(p->LengthEnforced);
    p->SetAsInteger(5);
    TBVXMemoryStream s;
    p->SaveToStream(s);
    EXPECT_EQ(Bytes(s),
              std::vector<uint8_t>({1, 0, 0, 0, 1, 0, 0, 0, 'P', 6, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 5, 0, 0, 0}));
    // Without the definition only the NULL flag and the value remain, 5 bytes instead of 34, so
    // the reader must already know the type.
    TBVXMemoryStream bare;
    p->SaveToStreamWithDefinition(bare, false);
    EXPECT_EQ(Bytes(bare), std::vector<uint8_t>({0, 5, 0, 0, 0}));
}

// Each case goes through a save and a load into a fresh parameter. The expected fields are read
// from p after its setters ran, not from the case row, so an adjustment made by a setter counts as
// the right result.
TEST(ParamValues, DefinitionReadsBackNormalised) {
    struct Case {
        const char* name;
        uint32_t type;
        int32_t sub, length;
        uint32_t scale, collation;
        std::function<void(TBVXParamValue&)> store;
    };
    const Case kCases[] = {
        {"VarChar", 1, 0, 12, 0, 1033, [](TBVXParamValue& p) { p.SetString("hello"); }},
        {"Char", 1, 130, 4, 0, 0, [](TBVXParamValue& p) { p.SetString("ab"); }},
        {"GUID", 2, 140, 0, 0, 0, [](TBVXParamValue& p) { p.SetBytes(TBVXBytes(16, 7)); }},
        {"Decimal", 9, 0, 0, 2, 0, [](TBVXParamValue& p) { p.SetDecimal(12300); }},
        {"Interval", 14, 240, 0, 0, 0, [](TBVXParamValue& p) { p.SetBigInt(61000); }},
        {"NULL CLOB", 3, 150, 0, 0, 1031, [](TBVXParamValue&) {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXParamValue p;
        p.Name = "Amount";
        p.Direction = PARAM_DIRECTION_INPUT_OUTPUT;
        p.SetDataType(c.type);
        p.SetSubType(c.sub);
        if (c.length > 0) p.SetLength(c.length);
        p.SetScale(c.scale);
        p.SetCollation(c.collation);
        // The case name decides the branch here: renaming "NULL CLOB" would make that parameter
        // non-NULL and lose the only NULL case of the table.
        if (std::string(c.name) != "NULL CLOB") p.SetNull(false);
        c.store(p);
        TBVXMemoryStream s;
        p.SaveToStream(s);
        s.SetPosition(0);
        TBVXParamValue q;
        q.LoadFromStream(s);
        // The load must use up exactly what the save wrote, because in a list the next parameter
        // starts at the following byte.
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(q.Name, "Amount");
        EXPECT_EQ(q.Direction, PARAM_DIRECTION_INPUT_OUTPUT);
        EXPECT_EQ(q.DataType, p.DataType);
        EXPECT_EQ(q.SubType, p.SubType);
        EXPECT_EQ(q.FLength, p.FLength);
        EXPECT_EQ(q.Scale, p.Scale);
        EXPECT_EQ(q.Collation, p.Collation);
        EXPECT_EQ(q.IsNull(), p.IsNull());
        EXPECT_EQ(q.Compare(p, 0, false, 0), 0);
    }
}

// The source flag picks the wording: true names the incoming value "12", false names the parameter
// "Qty". The code is 1011 either way.
TEST(ParamValues, ErrorsNameTheParameterOrTheIncomingValue) {
    TBVXParamValue p;
    p.Name = "Qty";
    p.SetDataType(DATATYPE_SMALLINT);
    struct Case {
        int32_t which;
        bool source;
        const char* message;
    };
    const Case kCases[] = {
        {0, true, "An error occurred with the value 12 (The value would result in truncation)"},
        {0, false,
         "An error occurred with the parameter Qty (The value would result in truncation)"},
        {1, true,
         "An error occurred with the value 12 (The value is out of the range of permissible "
         "values for the SmallInt type)"},
        {1, false,
         "An error occurred with the parameter Qty (The value is out of the range of "
         "permissible values for the SmallInt type)"},
        {2, true, "An error occurred with the value 12 (A conversion error occurred)"},
        {2, false, "An error occurred with the parameter Qty (A conversion error occurred)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        auto [code, message] = ErrorOf([&] {
            // The first two raisers must throw. If one returned, control would run on to
            // RaiseConversionError and the message would be the wrong one, so the comparison below
            // also proves that they do not return. Case 2 reaches the last call directly.
            if (c.which == 0) p.RaiseTruncationError("12", c.source);
            if (c.which == 1) p.RaiseRangeError("12", c.source);
            p.RaiseConversionError("12", c.source);
        });
        EXPECT_EQ(code, 1011);
        EXPECT_EQ(message, c.message);
    }
}

// Six characters do not fit a declared length of 3, so the assignment raises an error instead of
// storing "abc".
TEST(ParamValues, TruncationIsReportedNeverSilent) {
    TBVXParamValues list;
    TBVXParamValue* p = AddParam(list, "Code", PARAM_DIRECTION_INPUT, DATATYPE_CHAR, 0, 3);
    p->SetAsString("ab");
    auto [code, message] = ErrorOf([&] { p->SetAsString("abcdef"); });
    EXPECT_EQ(code, 1011);
    EXPECT_EQ(message,
              "An error occurred with the value abcdef (The value would result in truncation)");
    // The failed assignment leaves the earlier value in place, so a caller that handles the error
    // still has "ab".
    EXPECT_EQ(p->GetAsString(), "ab");

    // A range failure of the parameter's own content names the parameter.
    TBVXParamValue* n = AddParam(list, "Qty", PARAM_DIRECTION_INPUT, DATATYPE_SMALLINT);
    // 99999 is a valid number but lies above 32767, the largest 16-bit signed value, so this is a
    // range failure and not a conversion failure.
    auto range = ErrorOf([&] { n->SetAsString("99999"); });
    EXPECT_EQ(range.first, 1011);
    EXPECT_NE(range.second.find("parameter Qty"), std::string::npos) << range.second;
}

// The results are compared as pointers, which shows that the lookup returns the list's own entry.
// An unknown name raises 401 instead of returning null, so callers need no null check.
TEST(ParamLists, FindParamIgnoresCaseAndTrailingBlanks) {
    TBVXParamValues list;
    AddParam(list, "P", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER);
    TBVXParamValue* second = AddParam(list, "Total", PARAM_DIRECTION_OUTPUT, DATATYPE_FLOAT);
    EXPECT_EQ(list.FindParam("p"), list.Values[0]);
    EXPECT_EQ(list.FindParam("TOTAL  "), second);
    auto [code, message] = ErrorOf([&] { list.FindParam("X"); });
    EXPECT_EQ(code, 401);
    EXPECT_EQ(message, "The parameter X does not exist");
}

TEST(ParamLists, ListImageRoundTrips) {
    TBVXParamValues list;
    AddParam(list, "A", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER)->SetAsInteger(1);
    AddParam(list, "B", PARAM_DIRECTION_OUTPUT, DATATYPE_CHAR, 0, 10)->SetAsString("bee");
    AddParam(list, "C", PARAM_DIRECTION_RESULT, DATATYPE_BIGINT);
    TBVXMemoryStream s;
    list.SaveToStream(s);
    s.SetPosition(0);

    TBVXParamValues copy;
    // The target starts with five parameters of other names and types. Loading an image of three
    // must drop the surplus and replace the definitions of those that stay; the count and the
    // lookups by name below check both.
    AddParam(copy, "Z", PARAM_DIRECTION_INPUT, DATATYPE_DATE);
    for (int i = 0; i < 4; ++i) AddParam(copy, "extra", PARAM_DIRECTION_INPUT, DATATYPE_FLOAT);
    copy.LoadFromStream(s);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.FindParam("a")->GetAsInteger(), 1);
    EXPECT_EQ(copy.FindParam("b")->GetAsString(), "bee");
    EXPECT_EQ(copy.FindParam("b")->Direction, PARAM_DIRECTION_OUTPUT);
    EXPECT_TRUE(copy.FindParam("c")->IsNull());
    // The comparison covers the lists as a whole, after the single checks have shown which part
    // differs if something is wrong.
    EXPECT_EQ(copy.Compare(list, 0, false), 0);
}

// Only output, result and input-output parameters are written. The 9 bytes are flag 0 and the
// integer 2 for B, flag 0 and the 16-bit 3 for C, and flag 1 alone for the NULL D. They hold no
// names, types or count, so both sides need matching definitions in the same order.
TEST(ParamLists, OutputValuesTravelAlone) {
    TBVXParamValues server;
    AddParam(server, "A", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER)->SetAsInteger(1);
    AddParam(server, "B", PARAM_DIRECTION_OUTPUT, DATATYPE_INTEGER)->SetAsInteger(2);
    AddParam(server, "C", PARAM_DIRECTION_RESULT, DATATYPE_SMALLINT)->SetAsSmallInt(3);
    AddParam(server, "D", PARAM_DIRECTION_INPUT_OUTPUT, DATATYPE_INTEGER);
    TBVXMemoryStream s;
    server.SaveOutputValues(s);
    EXPECT_EQ(Bytes(s), std::vector<uint8_t>({0, 2, 0, 0, 0, 0, 3, 0, 1}));

    TBVXParamValues client;
    AddParam(client, "A", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER)->SetAsInteger(9);
    AddParam(client, "B", PARAM_DIRECTION_OUTPUT, DATATYPE_INTEGER);
    AddParam(client, "C", PARAM_DIRECTION_RESULT, DATATYPE_SMALLINT);
    AddParam(client, "D", PARAM_DIRECTION_INPUT_OUTPUT, DATATYPE_INTEGER)->SetAsInteger(4);
    s.SetPosition(0);
    client.LoadOutputValues(s);
    EXPECT_EQ(client.FindParam("A")->GetAsInteger(), 9);  // input: untouched
    EXPECT_EQ(client.FindParam("B")->GetAsInteger(), 2);
    EXPECT_EQ(client.FindParam("C")->GetAsSmallInt(), 3);
    // D held 4 on the client, so this shows that a NULL coming back replaces an existing value
    // instead of being skipped.
    EXPECT_TRUE(client.FindParam("D")->IsNull());
}

// A one-parameter list image named P: the definition with the declared
// length, then Tail (the value image, or what is left of it).
std::vector<uint8_t> OneParamImage(int32_t Type, int32_t Sub, int32_t Length,
                                   const std::vector<uint8_t>& Tail) {
    std::vector<uint8_t> b;
    // Writes the low byte first. The cast to unsigned keeps the shift well defined for negative
    // input: -5 becomes FB FF FF FF, which the negative length case below relies on.
    auto put = [&](int32_t V) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
    };
    // Everything up to the tail takes 33 bytes: count, direction and name length at 4 each, one
    // byte of name, and five integers of 4. A NULL value adds its single flag byte and gives 34.
    put(1);  // count
    put(PARAM_DIRECTION_INPUT);
    put(1);
    b.push_back('P');
    put(Type);
    put(Sub);
    put(Length);
    put(0);  // scale
    put(0);  // collation
    b.insert(b.end(), Tail.begin(), Tail.end());
    return b;
}

// Replaces the stream's content by Image and rewinds it.
void Fill(TBVXMemoryStream& S, const std::vector<uint8_t>& Image) {
    // Clearing first matters when a stream is filled again with a shorter image, as old bytes
    // would otherwise follow the new ones. The rewind lets a load start at the first byte.
    S.Clear();
    S.Write(Image.data(), static_cast<int32_t>(Image.size()));
    S.SetPosition(0);
}

TEST(ParamLists, DeclaredLengthsDoNotSizeTheStorage) {
    // Storage follows the datum the image carries: a 34-byte image declaring
    // a length near 2 GB holds no more than its few bytes.
    constexpr int32_t kHuge = 0x7FFFFFF0;
    struct Case {
        const char* name;
        int32_t type, sub;
        std::vector<uint8_t> tail;
        bool isNull;
        std::string text;  // the datum as text when not NULL
    };
    const Case kCases[] = {
        {"NULL VarChar", 1, 0, {1}, true, ""},
        {"VarChar abc", 1, 0, {0, 3, 0, 0, 0, 'a', 'b', 'c'}, false, "abc"},
        {"NULL VarByte", 2, 0, {1}, true, ""},
        {"VarByte 0102", 2, 0, {0, 2, 0, 0, 0, 1, 2}, false, "0102"},
        {"NULL BLOB", 3, 0, {1}, true, ""},
        {"CLOB xy", 3, 150, {0, 2, 0, 0, 0, 'x', 'y'}, false, "xy"},
        {"NULL Char", 1, 130, {1}, true, ""},
        {"NULL Byte", 2, 130, {1}, true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = OneParamImage(c.type, c.sub, kHuge, c.tail);
        TBVXMemoryStream s;
        Fill(s, image);
        TBVXParamValues list;
        list.LoadFromStream(s);
        ASSERT_EQ(list.Count(), 1);
        auto* p = static_cast<TBVXParamValue*>(list.Values[0]);
        EXPECT_EQ(p->Name, "P");
        EXPECT_EQ(p->FLength, kHuge);
        EXPECT_EQ(p->IsNull(), c.isNull);
        // A NULL has no text to compare; the flag check above already covers it.
        if (!c.isNull) {
            EXPECT_EQ(p->GetAsString(), c.text);
        }
        // The bound is far below the declared 2147483632, so storage sized from the declaration
        // would fail here.
        EXPECT_LE(p->GetDataSize(), 16);
        // The declared length still travels on and still limits the datum.
        TBVXMemoryStream back;
        list.SaveToStream(back);
        EXPECT_EQ(Bytes(back), image);
    }
}

// The messages count what is really there after the 4-byte datum length. With a stated 5 and only
// 'a' and 'b' following, the image holds 2 of 5; with an empty tail it holds 0. A negative length
// is refused even though the value itself is NULL.
TEST(ParamLists, DefinitionsTheImageCannotBackAreRefused) {
    struct Case {
        const char* name;
        int32_t type, sub, length;
        std::vector<uint8_t> tail;
        const char* message;
    };
    const Case kCases[] = {
        {"Char of 2 GB holding abc",
         1,
         130,
         0x7FFFFFF0,
         {0, 3, 0, 0, 0, 'a', 'b', 'c'},
         "The parameter P is corrupt (The image holds 3 of the 2147483632 characters it "
         "declares)"},
        {"Char whose text runs past the image",
         1,
         130,
         5,
         {0, 5, 0, 0, 0, 'a', 'b'},
         "The parameter P is corrupt (The image holds 2 of the 5 characters it declares)"},
        {"Byte image that ends at its definition",
         2,
         130,
         0x7FFFFFF0,
         {},
         "The parameter P is corrupt (The image holds 0 of the 2147483632 bytes it declares)"},
        {"GUID of 40 characters",
         1,
         140,
         40,
         {0, 38, 0, 0, 0},
         "The parameter P is corrupt (The image holds 0 of the 40 characters it declares)"},
        {"negative length",
         1,
         0,
         -5,
         {1},
         "The parameter P is corrupt (The declared length -5 is not valid)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = OneParamImage(c.type, c.sub, c.length, c.tail);
        TBVXMemoryStream s;
        Fill(s, image);
        TBVXParamValues list;
        auto [code, message] = ErrorOf([&] { list.LoadFromStream(s); });
        EXPECT_EQ(code, 601);
        EXPECT_EQ(message, c.message);
    }
}

TEST(ParamLists, FixedLengthImagesThatCarryTheirLengthLoad) {
    TBVXParamValues list;
    AddParam(list, "Code", PARAM_DIRECTION_INPUT, DATATYPE_CHAR, SUBTYPE_FIXED, 5)
        ->SetAsString("ab");
    AddParam(list, "Key", PARAM_DIRECTION_OUTPUT, DATATYPE_BYTE, SUBTYPE_FIXED, 3);
    // No length is passed for this one, so it depends on the GUID sub type alone to make room for
    // the 38 characters.
    AddParam(list, "Id", PARAM_DIRECTION_INPUT, DATATYPE_CHAR, SUBTYPE_GUID)
        ->SetAsString("{00000000-0000-0000-0000-000000000001}");
    TBVXMemoryStream s;
    list.SaveToStream(s);
    s.SetPosition(0);
    TBVXParamValues copy;
    copy.LoadFromStream(s);
    ASSERT_EQ(copy.Count(), 3);
    // The fixed length of 5 pads "ab" with three blanks, and the padding is part of the value that
    // travels.
    EXPECT_EQ(copy.FindParam("Code")->GetAsString(), "ab   ");
    EXPECT_TRUE(copy.FindParam("Key")->IsNull());
    EXPECT_EQ(copy.FindParam("Key")->FLength, 3);
    EXPECT_EQ(copy.FindParam("Id")->GetAsString(), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(copy.Compare(list, 0, false), 0);
    // A NULL fixed-length parameter takes its full length once it holds a datum.
    copy.FindParam("Key")->SetAsBytes(TBVXBytes{7});
    // Bytes are padded with zeros where characters get blanks: one byte 7 in a length of 3 becomes
    // 7, 0, 0.
    EXPECT_EQ(copy.FindParam("Key")->GetAsBytes(), (TBVXBytes{7, 0, 0}));
}

TEST(ParamLists, OutputValuesMustCarryAFixedLength) {
    // A NULL Char parameter of a huge declared length is accepted with no
    // storage; an output value for it must carry that length in full.
    TBVXMemoryStream s;
    Fill(s, OneParamImage(1, 130, 0x5AFFFFFF, {1}));
    TBVXParamValues list;
    list.LoadFromStream(s);
    auto* p = static_cast<TBVXParamValue*>(list.Values[0]);
    // The hand-made image declares an input parameter, which LoadOutputValues would pass over;
    // without this change the bad value would not be read at all.
    p->Direction = PARAM_DIRECTION_OUTPUT;
    TBVXMemoryStream output;
    Fill(output, {0, 2, 0, 0, 0, 'o', 'k'});
    auto [code, message] = ErrorOf([&] { list.LoadOutputValues(output); });
    EXPECT_EQ(code, 601);
    EXPECT_EQ(message,
              "The parameter P is corrupt (The image holds 2 of the 1526726655 characters it "
              "declares)");
    // After the refusal the parameter is still NULL and still small, so nothing was allocated for
    // the 1526726655 declared characters before the check.
    EXPECT_TRUE(p->IsNull());
    EXPECT_LE(p->GetDataSize(), 16);

    // Output values that carry their declared length load as ever.
    TBVXParamValues small;
    AddParam(small, "Code", PARAM_DIRECTION_OUTPUT, DATATYPE_CHAR, SUBTYPE_FIXED, 3);
    // Three characters for a declared length of 3, counting the blank, which is kept when the
    // value is read back.
    Fill(output, {0, 3, 0, 0, 0, 'a', 'b', ' '});
    small.LoadOutputValues(output);
    EXPECT_EQ(small.FindParam("Code")->GetAsString(), "ab ");
}

TEST(ParamLists, ACountTheImageCannotHoldMakesNoParameters) {
    // One byte per stated parameter would still be too little for any of
    // them: values are made only for images that are there.
    std::vector<uint8_t> image = OneParamImage(6, 0, 0, {0, 7, 0, 0, 0});
    // The count comes first and low byte first, so changing this byte alone turns 1 into 255.
    image[0] = 0xFF;  // count 255
    // The 200 filler bytes of value 1 give the second parameter a name length of 0x01010101, about
    // 16.8 million, while only 192 bytes are left after its direction and name length.
    image.resize(image.size() + 200, 1);
    TBVXMemoryStream s;
    Fill(s, image);
    TBVXParamValues list;
    list.LoadFromStream(s);
    // The second parameter's name swallows the rest; no third is made.
    EXPECT_EQ(s.Remaining(), 0);
    // Loading stops when the image is used up, not when the stated count is reached: 2 parameters
    // are made instead of 255, and the first one keeps its value 7.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindParam("P")->GetAsInteger(), 7);
}

TEST(ParamLists, ReferencedListsFreeNothing) {
    TBVXParamValues owner;
    AddParam(owner, "A", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER)->SetAsInteger(1);
    {
        TBVXReferencedParamValues refs;
        EXPECT_FALSE(refs.OwnsValues());
        refs.SetCount(1);
        refs.Assign(owner);
        // Assign shares the owner's entry instead of copying it, so both lists point at the same
        // parameter.
        EXPECT_EQ(refs.FindParam("a"), owner.Values[0]);
        refs.FreeParams();  // not the owner: frees nothing
    }
    // Read after refs has left its scope, so this covers its destructor as well as the explicit
    // FreeParams call. Only the owning list empties itself and releases its parameters.
    EXPECT_EQ(owner.FindParam("A")->GetAsInteger(), 1);
    owner.FreeParams();
    EXPECT_EQ(owner.Count(), 0);
}

}  // namespace
}  // namespace params_test
}  // namespace dbengine
