// Parameters: typed setters and readers, the field type a variant gives, the
// bound flag, finding by name and copying values by name.
#include "platform/data/params.h"

#include <gtest/gtest.h>

#include "platform/data/dberrors.h"

namespace platform {
namespace params_test {
namespace {

// Each setter must fix the type of a parameter made as ftUnknown, not just its value.
TEST(Params, SettersGiveTheirTypeAndValue) {
    struct Case {
        const char* name;
        std::function<void(TParam&)> set;
        TFieldType type;
        std::string text;
    };
    // The amounts for currency and BCD are integers scaled by 10000, so 12500 reads as 1.25, and
    // the two differ only in the type they give. Dates count days: 2.0 is 1900-01-01 and the half
    // in 2.5 is noon.
    const Case cases[] = {
        {"string", [](TParam& p) { p.SetAsString("abc"); }, TFieldType::ftString, "abc"},
        {"smallint", [](TParam& p) { p.SetAsSmallInt(-7); }, TFieldType::ftSmallint, "-7"},
        {"integer", [](TParam& p) { p.SetAsInteger(42); }, TFieldType::ftInteger, "42"},
        {"largeint", [](TParam& p) { p.SetAsLargeInt(5000000000LL); }, TFieldType::ftLargeint,
         "5000000000"},
        {"float", [](TParam& p) { p.SetAsFloat(1.5); }, TFieldType::ftFloat, "1.5"},
        {"currency", [](TParam& p) { p.SetAsCurrency(12500); }, TFieldType::ftCurrency, "1.25"},
        {"bcd", [](TParam& p) { p.SetAsBCD(12500); }, TFieldType::ftBCD, "1.25"},
        {"boolean", [](TParam& p) { p.SetAsBoolean(true); }, TFieldType::ftBoolean, "True"},
        {"date", [](TParam& p) { p.SetAsDate(2.0); }, TFieldType::ftDate, "1900-01-01"},
        {"datetime", [](TParam& p) { p.SetAsDateTime(2.5); }, TFieldType::ftDateTime,
         "1900-01-01 12:00:00"},
        {"memo", [](TParam& p) { p.SetAsMemo("long text"); }, TFieldType::ftMemo, "long text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that the parameter is always unbound and of unknown type
        // before its setter runs. The list keeps the parameter; the test holds only a pointer and
        // does not delete it.
        TParams params;
        TParam* p = params.CreateParam(TFieldType::ftUnknown, "P", TParamType::ptInput);
        EXPECT_FALSE(p->Bound());
        c.set(*p);
        EXPECT_EQ(p->DataType(), c.type);
        EXPECT_EQ(p->AsString(), c.text);
        EXPECT_TRUE(p->Bound());
        EXPECT_FALSE(p->IsNull());
    }
}

TEST(Params, AVariantSetsTheTypeOnlyWhileItIsUnknown) {
    struct Case {
        Variant value;
        TFieldType type;
    };
    // The unsigned types go to the next wider signed one, because their upper half would not fit:
    // 65535 is too large for a smallint and 4294967295 for an integer. Narrow and wide strings
    // both give ftString, and bytes give ftBlob. NULL and the empty variant say nothing about a
    // type, so it stays unknown.
    const Case cases[] = {
        {Variant(int16_t{1}), TFieldType::ftSmallint},
        {Variant(int32_t{1}), TFieldType::ftInteger},
        {Variant(uint16_t{1}), TFieldType::ftInteger},
        {Variant(int64_t{1}), TFieldType::ftLargeint},
        {Variant(uint32_t{1}), TFieldType::ftLargeint},
        {Variant(2.5), TFieldType::ftFloat},
        {Variant::FromCurrency(10000), TFieldType::ftCurrency},
        {Variant::FromDateTime(3.0), TFieldType::ftDateTime},
        {Variant(true), TFieldType::ftBoolean},
        {Variant("x"), TFieldType::ftString},
        {Variant(u"x"), TFieldType::ftString},
        {Variant::FromBytes(std::vector<uint8_t>{1, 2}), TFieldType::ftBlob},
        {Variant::Null(), TFieldType::ftUnknown},
        {Variant(), TFieldType::ftUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.TypeName());
        TParams params;
        TParam* p = params.CreateParam(TFieldType::ftUnknown, "P", TParamType::ptInput);
        p->SetValue(c.value);
        EXPECT_EQ(p->DataType(), c.type);
        // This holds for the NULL and empty cases too: giving a value binds the parameter, even
        // when that value is nothing.
        EXPECT_TRUE(p->Bound());

        // A type given at creation wins over the variant. The integer 1 set here leaves the
        // parameter a string.
        TParam* typed = params.CreateParam(TFieldType::ftString, "Q", TParamType::ptInput);
        typed->SetValue(c.value);
        EXPECT_EQ(typed->DataType(), TFieldType::ftString);
    }
}

TEST(Params, NullReadsAsEmptyAndClearKeepsTheType) {
    TParams params;
    TParam* p = params.CreateParam(TFieldType::ftUnknown, "P", TParamType::ptInput);
    // A parameter that was never set is NULL, and the typed readers answer "", 0 and false for it
    // without raising. A caller who must tell 0 from nothing has to ask IsNull.
    EXPECT_TRUE(p->IsNull());
    EXPECT_EQ(p->AsString(), "");
    EXPECT_EQ(p->AsInteger(), 0);
    EXPECT_FALSE(p->AsBoolean());
    p->SetAsInteger(3);
    // Clear takes away the value 3 but not the ftInteger that came with it, so the type is still
    // known for the next use.
    p->Clear();
    EXPECT_TRUE(p->IsNull());
    EXPECT_TRUE(p->Value().IsNull());
    EXPECT_EQ(p->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(p->AsInteger(), 0);
}

TEST(Params, ParamByNameFindsTheFirstOfItsNameOrRaises) {
    TParams params;
    TParam* first = params.CreateParam(TFieldType::ftUnknown, "Name", TParamType::ptInput);
    params.CreateParam(TFieldType::ftUnknown, "Other", TParamType::ptOutput);
    params.CreateParam(TFieldType::ftUnknown, "NAME", TParamType::ptInput);
    // The search ignores case and stops at the first match. Both "Name" and "NAME" would fit
    // "name", and the one created earlier is answered.
    EXPECT_EQ(params.ParamByName("name"), first);
    // The two lookups differ only on a miss: FindParam answers nullptr, ParamByName raises with
    // the name in the message.
    EXPECT_EQ(params.FindParam("missing"), nullptr);
    try {
        params.ParamByName("missing");
        // Without this line the test would pass silently if no exception came.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'missing' not found");
    }
}

TEST(Params, AssignValuesCopiesByNameAndKeepsNamesAndDirections) {
    // Word is here twice with different values, to show which of them is taken, and Gone has no
    // counterpart in the new list.
    TParams old;
    old.CreateParam(TFieldType::ftUnknown, "Ctx", TParamType::ptInput)->SetAsInteger(7);
    old.CreateParam(TFieldType::ftUnknown, "Word", TParamType::ptInput)->SetAsString("help");
    old.CreateParam(TFieldType::ftUnknown, "Word", TParamType::ptInput)->SetAsString("second");
    old.CreateParam(TFieldType::ftUnknown, "Gone", TParamType::ptInput)->SetAsInteger(1);

    // The text changed: Word twice, a new Layer, Ctx last and an output.
    TParams fresh;
    fresh.CreateParam(TFieldType::ftUnknown, "word", TParamType::ptInput);
    fresh.CreateParam(TFieldType::ftUnknown, "Word", TParamType::ptInput);
    fresh.CreateParam(TFieldType::ftUnknown, "Layer", TParamType::ptInput);
    fresh.CreateParam(TFieldType::ftUnknown, "Ctx", TParamType::ptInputOutput);
    // Each parameter of the new list looks up its own name in the old one, ignoring case. As a
    // lookup finds the first match, both "word" and "Word" get "help", and "second" is not used.
    fresh.AssignValues(old);

    // Only the value side is taken over: the spelling stays "word", while the type changes from
    // unknown to ftString and the parameter counts as bound.
    EXPECT_EQ(fresh.Items(0)->Name(), "word");
    EXPECT_EQ(fresh.Items(0)->AsString(), "help");
    EXPECT_EQ(fresh.Items(1)->AsString(), "help");
    EXPECT_EQ(fresh.Items(0)->DataType(), TFieldType::ftString);
    EXPECT_TRUE(fresh.Items(0)->Bound());
    // Layer has no match in the old list and is left as it was created, NULL and unbound.
    EXPECT_TRUE(fresh.Items(2)->IsNull());
    EXPECT_FALSE(fresh.Items(2)->Bound());
    EXPECT_EQ(fresh.Items(3)->AsInteger(), 7);
    // The old Ctx was an input; the direction of the new one is kept although the value 7 came
    // across.
    EXPECT_EQ(fresh.Items(3)->ParamType(), TParamType::ptInputOutput);
    // A name known only to the old list is not added.
    EXPECT_EQ(fresh.FindParam("Gone"), nullptr);

    // Assign copies the whole list, names and directions included.
    TParams copy;
    copy.Assign(&fresh);
    // An assertion, because the lines below take item 3 and need it to exist.
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.Items(3)->Name(), "Ctx");
    EXPECT_EQ(copy.Items(3)->ParamType(), TParamType::ptInputOutput);
    EXPECT_EQ(copy.Items(3)->AsInteger(), 7);
}

}  // namespace
}  // namespace params_test
}  // namespace platform
