// Fields of every class: typed reads and writes through the native buffer
// forms, NULL, range and conversion errors, validation before a value is
// stored, calculated fields, and large objects through the BLOB stream.
#include "platform/data/fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/data/dberrors.h"
#include "platform/data/tests/database_error_of.h"
#include "platform/data/tests/rows_dataset.h"
#include "platform/system/paths.h"

namespace platform {
namespace fields_test {
namespace {

using rows_dataset::TColumn;
using rows_dataset::TRowsDataSet;

// One column of every field class, in one empty row.
std::vector<TColumn> AllColumns() {
    // Each entry gives the column's name, type and, where it has one, its size: 8 characters for
    // S, two decimal places for D, 5 bytes for VB. The refusal tests rely on the limits of S, D
    // and VB, so a change of size here changes the error texts they expect.
    return {{"S", TFieldType::ftString, 8},    {"FC", TFieldType::ftFixedChar, 4},
            {"G", TFieldType::ftGuid, 38},     {"SI", TFieldType::ftSmallint},
            {"I", TFieldType::ftInteger},      {"AI", TFieldType::ftAutoInc},
            {"LI", TFieldType::ftLargeint},    {"F", TFieldType::ftFloat},
            {"D", TFieldType::ftBCD, 2},       {"B", TFieldType::ftBoolean},
            {"DT", TFieldType::ftDate},        {"TM", TFieldType::ftTime},
            {"TS", TFieldType::ftDateTime},    {"BY", TFieldType::ftBytes, 3},
            {"VB", TFieldType::ftVarBytes, 5}, {"M", TFieldType::ftMemo},
            {"BL", TFieldType::ftBlob},        {"FM", TFieldType::ftFmtMemo},
            {"GR", TFieldType::ftGraphic},     {"PO", TFieldType::ftParadoxOle},
            {"DO", TFieldType::ftDBaseOle},    {"TB", TFieldType::ftTypedBinary}};
}

using database_error_of::ErrorOf;

// Every test starts on one row whose fields are all NULL, with the dataset already in edit state,
// so it can write at once and reads only what it wrote itself.
class Fields : public ::testing::Test {
  protected:
    void SetUp() override {
        // The row needs one value per column, since the dataset finds a value by the field's
        // number without checking the count. Value-initialised optionals are empty, so every field
        // starts as NULL.
        DS.AddRow(std::vector<rows_dataset::TValue>(AllColumns().size()));
        DS.Open();
        // Field writes are refused in browse state, so without this each setter in the tests would
        // raise.
        DS.Edit();
    }
    TField& F(const char* name) { return *DS.FieldByName(name); }

    // The dataset has no owner and lives as long as the fixture. Its destructor closes it, so a
    // test may end while still editing.
    TRowsDataSet DS{nullptr, AllColumns()};
};

// Several types share one class, such as PO, DO and TB with TBlobField, so the class name alone
// does not tell them apart. The second table therefore checks the type each of them reports.
TEST_F(Fields, EachTypeHasItsClass) {
    const std::pair<const char*, const char*> classes[] = {
        {"S", "TStringField"},    {"FC", "TStringField"}, {"G", "TGuidField"},
        {"SI", "TSmallintField"}, {"I", "TIntegerField"}, {"AI", "TAutoIncField"},
        {"LI", "TLargeintField"}, {"F", "TFloatField"},   {"D", "TBCDField"},
        {"B", "TBooleanField"},   {"DT", "TDateField"},   {"TM", "TTimeField"},
        {"TS", "TDateTimeField"}, {"BY", "TBytesField"},  {"VB", "TVarBytesField"},
        {"M", "TMemoField"},      {"BL", "TBlobField"},   {"FM", "TMemoField"},
        {"GR", "TGraphicField"},  {"PO", "TBlobField"},   {"DO", "TBlobField"},
        {"TB", "TBlobField"}};
    for (const auto& [name, cls] : classes) EXPECT_EQ(F(name).ClassName(), cls) << name;
    // Large objects keep their own type.
    const std::pair<const char*, TFieldType> types[] = {{"FM", TFieldType::ftFmtMemo},
                                                        {"GR", TFieldType::ftGraphic},
                                                        {"PO", TFieldType::ftParadoxOle},
                                                        {"DO", TFieldType::ftDBaseOle},
                                                        {"TB", TFieldType::ftTypedBinary}};
    for (const auto& [name, type] : types) EXPECT_EQ(F(name).DataType(), type) << name;
    // S and FC are both TStringField; the fixed-length one is told by its flag and its type. A
    // cast to a reference throws on a wrong class, so the test fails here and does not go on with
    // a null pointer.
    EXPECT_TRUE(dynamic_cast<TStringField&>(F("FC")).FixedChar());
    EXPECT_EQ(F("FC").DataType(), TFieldType::ftFixedChar);
    // A type without a field class gives nullptr from the factory, not an exception, so callers
    // must test the result.
    EXPECT_EQ(CreateFieldOfType(TFieldType::ftWord, nullptr), nullptr);
    EXPECT_EQ(CreateFieldOfType(TFieldType::ftCurrency, nullptr), nullptr);
}

// Display and edit texts pass through the handlers when given; SetText
// stores through OnSetText.
TEST_F(Fields, TextHandlersGiveTheShownAndTheEditedText) {
    TField& s = F("S");
    s.SetAsString("abc");
    EXPECT_EQ(s.DisplayText(), "abc");
    EXPECT_EQ(s.Text(), "abc");
    // The flag tells the two readers apart: DisplayText passes true and gets the angle brackets,
    // Text passes false and gets the square ones. The handler builds on AsString, which gives the
    // stored value without going through this handler.
    s.OnGetText = [](TField* field, std::string& text, bool display) {
        text = (display ? "<" : "[") + field->AsString() + (display ? ">" : "]");
    };
    EXPECT_EQ(s.DisplayText(), "<abc>");
    EXPECT_EQ(s.Text(), "[abc]");
    // With no OnSetText yet, the text is stored as given. Reading it with AsString shows "xy"
    // without brackets, so OnGetText changes only what is shown.
    s.SetText("xy");
    EXPECT_EQ(s.AsString(), "xy");
    std::string typed;
    // The handler does the storing itself and may change the text on the way: "zz" arrives and
    // "zz!" ends up in the field.
    s.OnSetText = [&](TField* field, const std::string& text) {
        typed = text;
        field->SetAsString(text + "!");
    };
    s.SetText("zz");
    EXPECT_EQ(typed, "zz");
    EXPECT_EQ(s.AsString(), "zz!");
}

TEST_F(Fields, TypedWritesReadBackThroughTheNativeForms) {
    // Each case gives one write and the two forms it must read back in: the text, and a variant
    // whose type counts as well as its value.
    struct Case {
        const char* field;
        std::function<void(TField&)> write;
        std::string asString;
        Variant asVariant;
    };
    // Currency is an integer scaled by 10000, so 12345 reads as 1.2345. The two decimals of D cut
    // 3.14159 to 3.14, which is 31400 in that scale. A float written to an integer is rounded, 2.5
    // to 3, and a blank before a number is accepted. Dates count days with the time as the
    // fraction: 46370.5 is noon on 2026-12-14, and 13:30:15 is 48615 / 86400.
    const Case cases[] = {
        {"S", [](TField& f) { f.SetAsString("abc"); }, "abc", Variant("abc")},
        {"S", [](TField& f) { f.SetAsInteger(-42); }, "-42", Variant("-42")},
        {"FC", [](TField& f) { f.SetAsString("ab"); }, "ab", Variant("ab")},
        {"SI", [](TField& f) { f.SetAsString(" -300"); }, "-300", Variant(int32_t{-300})},
        {"I", [](TField& f) { f.SetAsFloat(2.5); }, "3", Variant(int32_t{3})},
        {"I", [](TField& f) { f.SetAsVariant(Variant(int16_t{12})); }, "12", Variant(int32_t{12})},
        {"AI", [](TField& f) { f.SetAsInteger(9); }, "9", Variant(int32_t{9})},
        {"LI", [](TField& f) { f.SetAsLargeInt(-5000000000LL); }, "-5000000000",
         Variant(int64_t{-5000000000LL})},
        {"F", [](TField& f) { f.SetAsString("1.25"); }, "1.25", Variant(1.25)},
        {"F", [](TField& f) { f.SetAsCurrency(12345); }, "1.2345", Variant(1.2345)},
        {"D", [](TField& f) { f.SetAsFloat(3.14159); }, "3.14", Variant::FromCurrency(31400)},
        {"D", [](TField& f) { f.SetAsString("-0.5"); }, "-0.5", Variant::FromCurrency(-5000)},
        {"B", [](TField& f) { f.SetAsString("true"); }, "True", Variant(true)},
        {"B", [](TField& f) { f.SetAsBoolean(false); }, "False", Variant(false)},
        {"DT", [](TField& f) { f.SetAsString("2026-12-14"); }, "2026-12-14",
         Variant::FromDateTime(46370.0)},
        {"TM", [](TField& f) { f.SetAsString("13:30:15"); }, "13:30:15",
         Variant::FromDateTime((13 * 3600 + 30 * 60 + 15) / 86400.0)},
        {"TS", [](TField& f) { f.SetAsDateTime(46370.5); }, "2026-12-14 12:00:00",
         Variant::FromDateTime(46370.5)},
        {"BY", [](TField& f) { f.SetAsString("xyz"); }, "xyz",
         Variant::FromBytes(std::vector<uint8_t>{'x', 'y', 'z'})},
        {"VB", [](TField& f) { f.SetAsString("hi"); }, "hi",
         Variant::FromBytes(std::vector<uint8_t>{'h', 'i'})},
        {"M", [](TField& f) { f.SetAsString("long text"); }, "long text", Variant("long text")},
        {"BL",
         [](TField& f) {
             // The first byte is zero on purpose. The expected string below is built with an
             // explicit length of 3, because a plain literal would end at that byte and compare as
             // empty.
             f.SetAsVariant(Variant::FromBytes(std::vector<uint8_t>{0, 1, 2}));
         },
         std::string("\0\1\2", 3), Variant::FromBytes(std::vector<uint8_t>{0, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.asString);
        TField& f = F(c.field);
        // Several cases write the same field, so it is cleared first; otherwise the value of the
        // case before could pass for the new one.
        f.Clear();
        EXPECT_TRUE(f.IsNull());
        EXPECT_TRUE(f.AsVariant().IsNull());
        c.write(f);
        EXPECT_FALSE(f.IsNull());
        EXPECT_EQ(f.AsString(), c.asString);
        const Variant v = f.AsVariant();
        // The type is compared on its own because the text cannot show it: an integer 3 and a
        // string "3" read the same through AsString.
        EXPECT_EQ(v.VarType(), c.asVariant.VarType());
        // Byte arrays are compared byte by byte, the other variants by their text.
        if (v.IsArray())
            EXPECT_EQ(v.ByteArray(), c.asVariant.ByteArray());
        else
            EXPECT_EQ(v.AsString(), c.asVariant.AsString());
    }
    // What was written is in the record after the post.
    DS.Post();
    // Now in browse state, each field must hold the last value its cases wrote. For D that is
    // -0.5, hence -5000, and not the 3.14 written before it.
    EXPECT_EQ(F("LI").AsLargeInt(), -5000000000LL);
    EXPECT_EQ(F("D").AsCurrency(), -5000);
    EXPECT_EQ(F("TS").AsDateTime(), 46370.5);
    EXPECT_EQ(F("VB").AsString(), "hi");
    EXPECT_EQ(F("M").AsString(), "long text");
}

TEST_F(Fields, RefusedValuesKeepTheOldOne) {
    struct Case {
        const char* field;
        std::function<void(TField&)> write;
        std::string error;
    };
    const Case cases[] = {
        {"SI", [](TField& f) { f.SetAsInteger(40000); },
         "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"I", [](TField& f) { f.SetAsString("12x"); }, "'12x' is not a valid value for field 'I'"},
        {"I", [](TField& f) { f.SetAsBoolean(true); }, "Cannot access field 'I' as type Boolean"},
        {"F", [](TField& f) { f.SetAsString("one"); }, "'one' is not a valid value for field 'F'"},
        {"B", [](TField& f) { f.SetAsString("maybe"); },
         "'maybe' is not a valid value for field 'B'"},
        {"B", [](TField& f) { f.SetAsInteger(1); }, "Cannot access field 'B' as type Integer"},
        {"DT", [](TField& f) { f.SetAsString("someday"); },
         "'someday' is not a valid value for field 'DT'"},
        {"S", [](TField& f) { f.SetAsString("nine char"); },
         "Value of field 'S' is longer than 8 characters"},
        {"VB", [](TField& f) { f.SetAsString("sixsix"); },
         "Value of field 'VB' is longer than 5 bytes"},
        {"D", [](TField& f) { f.SetAsVariant(Variant::FromBytes(std::vector<uint8_t>{1})); },
         "Cannot access field 'D' as type Array Byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TField& f = F(c.field);
        // The old value here is NULL, so a field that is still NULL after the error shows that
        // nothing of the refused value was stored.
        f.Clear();
        EXPECT_EQ(ErrorOf([&] { c.write(f); }), c.error);
        EXPECT_TRUE(f.IsNull());
    }
}

TEST_F(Fields, ValidateSeesTheNewValueBeforeItIsStored) {
    TField& title = F("S");
    // Written before the handlers are attached, so "old" must appear in neither list below.
    title.SetAsString("old");
    std::vector<std::string> seen;
    // During the call the field reads as the value about to be stored, which lets the handler
    // judge it with the ordinary readers. Raising is how it refuses; the write then stops before
    // the record changes.
    title.OnValidate = [&](TField* f) {
        seen.push_back(f->AsString());
        if (f->AsString() == "bad") DatabaseError("Title refused");
    };
    std::vector<std::string> changes;
    title.OnChange = [&](TField* f) { changes.push_back(f->AsString()); };
    title.SetAsString("good");
    // The error of the handler reaches the caller of the setter unchanged, and the field still
    // holds "good".
    EXPECT_EQ(ErrorOf([&] { title.SetAsString("bad"); }), "Title refused");
    EXPECT_EQ(title.AsString(), "good");
    // Validation ran for both writes but the change event only for the one that was stored, so
    // "bad" is in the first list and not in the second.
    EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
    EXPECT_EQ(changes, (std::vector<std::string>{"good"}));
}

TEST_F(Fields, LargeObjectsGoThroughStreamsAndFiles) {
    auto& memo = dynamic_cast<TMemoField&>(F("M"));
    auto& blob = dynamic_cast<TBlobField&>(F("BL"));
    TMemoryStream in;
    const std::string text(100000, 'x');
    in.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // The stream was just written and is not rewound here. The whole text must still arrive, all
    // 100000 characters.
    memo.LoadFromStream(in);
    EXPECT_EQ(memo.AsString().size(), text.size());
    TMemoryStream out;
    memo.SaveToStream(out);
    EXPECT_EQ(out.Size(), static_cast<int64_t>(text.size()));

    // The process id in the name keeps test runs at the same time from writing the same file.
    const std::string file =
        JoinPath(GetTempDirectory(), "fields_test_blob_" + std::to_string(::getpid()) + ".bin");
    // The zero and the 255 show that the bytes are neither cut at a terminator nor converted as
    // text.
    blob.SetAsBytes({1, 2, 3, 0, 255});
    blob.SaveToFile(file);
    // With the field emptied, the bytes read further down can only have come from the file.
    blob.Clear();
    EXPECT_TRUE(blob.IsNull());
    blob.LoadFromFile(file);
    std::remove(file.c_str());
    EXPECT_EQ(blob.AsBytes(), (std::vector<uint8_t>{1, 2, 3, 0, 255}));
    DS.Post();
    // Read again in browse state, where the value comes from the posted record.
    EXPECT_EQ(blob.AsBytes(), (std::vector<uint8_t>{1, 2, 3, 0, 255}));
    EXPECT_EQ(ErrorOf([&] { blob.SetAsString("no edit"); }), "Dataset not in edit or insert mode");
}

TEST(CalculatedFields, AreFilledPerRecordAndFollowEdits) {
    TRowsDataSet ds(nullptr, {{"Price", TFieldType::ftInteger}, {"Count", TFieldType::ftInteger}});
    // The rows are (10, 1), (20, 2) and (30, 3), so the products are 10, 40 and 90.
    for (int32_t i = 1; i <= 3; ++i)
        ds.AddRow({rows_dataset::IntValue(i * 10), rows_dataset::IntValue(i)});
    // The fields are made by hand before the dataset opens. Those it creates for itself come from
    // its columns, and Total is not among them.
    TComponent owner(nullptr);
    auto* price = new TIntegerField(&owner);
    price->SetFieldName("Price");
    price->SetDataSet(&ds);
    auto* count = new TIntegerField(&owner);
    count->SetFieldName("Count");
    count->SetDataSet(&ds);
    auto* total = new TIntegerField(&owner);
    total->SetFieldName("Total");
    total->SetFieldKind(TFieldKind::fkCalculated);
    total->SetDataSet(&ds);
    int calls = 0;
    // The handler runs in the calculating state, where the dataset reads and writes the record
    // being filled. That is why Total can be set while browsing, and why Price and Count belong to
    // the same record.
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calls;
        d->FieldByName("Total")->SetAsInteger(d->FieldByName("Price")->AsInteger() *
                                              d->FieldByName("Count")->AsInteger());
    };
    ds.Open();
    EXPECT_GT(ds.CalcFieldsSize(), 0);
    std::vector<int32_t> totals;
    for (; !ds.Eof(); ds.Next()) totals.push_back(total->AsInteger());
    EXPECT_EQ(totals, (std::vector<int32_t>{10, 40, 90}));
    // A calculated field is no exception outside the handler: the dataset tests its state before
    // it looks at the kind of field.
    EXPECT_EQ(ErrorOf([&] { total->SetAsInteger(1); }), "Dataset not in edit or insert mode");

    ds.Edit();
    // The loop ended on the last row, where Price is 30. The change to 5 recalculates at once,
    // giving 30 * 5 = 150.
    count->SetAsInteger(5);
    EXPECT_EQ(total->AsInteger(), 150);
    // With automatic calculation off, the change to 6 leaves Total at 150 until the post, which
    // calculates 30 * 6 = 180.
    ds.SetAutoCalcFields(false);
    count->SetAsInteger(6);
    EXPECT_EQ(total->AsInteger(), 150);
    ds.Post();
    EXPECT_EQ(total->AsInteger(), 180);
    // Only a lower bound of one call per row is checked, as the edit and the post add calls of
    // their own.
    EXPECT_GT(calls, 3);
    // Closed while the fields and the counter still exist. Locals go in reverse order, so the
    // destructor of ds would come after all of them.
    ds.Close();
}

}  // namespace
}  // namespace fields_test
}  // namespace platform
