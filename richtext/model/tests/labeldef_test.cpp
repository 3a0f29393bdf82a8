// Label-sheet definitions: defaults, the hexadecimal text form, unit
// conversion, texts that change only the name, and change notification.
#include "richtext/model/labeldef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace labeldef_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;

// Checks TLXOLabelDef, which holds a label sheet as a name and a geometry record and exchanges
// both as one text: the name, an equals sign and 80 hexadecimal digits. The tests build such texts
// from the digit strings above their use, pass them to SetDefinitionText and read the result back
// through the getters, Geometry or GetDefinitionText. The last two tests attach an engine to a
// document and watch its Codes list to see which changes are passed on. Activating a definition
// fills that list too, so it is cleared before the step under test.
std::u16string U(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The default record, written from the documented layout: 3 columns, 6 rows,
// centimetres, then 0.5, 0.5, 1.5, 1.5, 0, 0, 21.0, 29.7 and 0.4 as
// little-endian single-precision numbers.
const char* const kDefaultDigits =
    "03060000"
    "0000003F0000003F0000C03F0000C03F"
    "0000000000000000"
    "0000A8419A99ED41CDCCCC3E";

// An inch record: 2 columns, 5 rows, margins 0.25, 0.25, 0.5, 0.5, gaps
// 0.125 and 0, a Letter sheet 8.5 × 11 and a padding of 0.1.
const char* const kInchDigits =
    "02050107"
    "0000803E0000803E0000003F0000003F"
    "0000003E00000000"
    "0000084100003041CDCCCC3D";

// Every geometry value as text.
std::string Geometry(const TLXOLabelDef& d) {
    // The unit flag and the Reserved byte are part of the string, so a change to either also fails
    // a comparison.
    std::string s = std::to_string(d.Columns()) + "x" + std::to_string(d.Rows()) +
                    (d.Inches() ? " in" : " cm") + " r" + std::to_string(d.Definition().Reserved);
    for (float v :
         {d.LeftMargin(), d.RightMargin(), d.TopMargin(), d.BottomMargin(), d.HorizontalGap(),
          d.VerticalGap(), d.SheetWidth(), d.SheetHeight(), d.Padding()})
        s += " " + std::to_string(v);
    // std::to_string prints six decimals, which is why the single-precision 29.7 appears as
    // 29.700001 in the expected text.
    return s;
}

const char* const kDefaultGeometry =
    "3x6 cm r0 0.500000 0.500000 1.500000 1.500000 0.000000 0.000000 21.000000 29.700001 "
    "0.400000";

TEST(LabelDefinition, StartsWithTheDefaultSheet) {
    TLXOLabelDef def(nullptr);
    // The name is free text and is not computed from the geometry, which has 3 columns here.
    EXPECT_EQ(def.LabelName(), u"2x6 - Din A4");
    EXPECT_FALSE(def.GetActive());
    EXPECT_EQ(def.FirstLabel(), 0);
    EXPECT_EQ(def.Caption(), u"");
    EXPECT_EQ(def.Document(), nullptr);
    EXPECT_EQ(Geometry(def), kDefaultGeometry);
    EXPECT_EQ(def.GetDefinitionText(), U(std::string("2x6 - Din A4=") + kDefaultDigits));
}

TEST(LabelDefinition, TextReadsBackEqual) {
    TLXOLabelDef from(nullptr);
    from.SetDefinitionText(U(std::string("Avery=") + kInchDigits));
    TLXOLabelDef to(nullptr);
    // The inch record was converted while being read, so this text already holds centimetres and
    // differs from kInchDigits. Reading it again must not convert a second time, hence the
    // comparison with the text of the first object.
    to.SetDefinitionText(from.GetDefinitionText());
    EXPECT_EQ(to.GetDefinitionText(), from.GetDefinitionText());
    // Lower-case digits read as well; the text is written in upper case.
    TLXOLabelDef lower(nullptr);
    lower.SetDefinitionText(
        u"x=03060000000000"
        u"3f0000003f0000c03f0000c03f"
        u"0000000000000000"
        u"0000a8419a99ed41cdcccc3e");
    EXPECT_EQ(lower.GetDefinitionText(), U(std::string("x=") + kDefaultDigits));
    // Assign goes through the text.
    TLXOLabelDef assigned(nullptr);
    assigned.Assign(&to);
    EXPECT_EQ(assigned.GetDefinitionText(), to.GetDefinitionText());
    EXPECT_THROW(assigned.Assign(nullptr), platform::EConvertError);
}

TEST(LabelDefinition, InchesAreConvertedToCentimetres) {
    TLXOLabelDef def(nullptr);
    def.SetDefinitionText(U(std::string("Letter=") + kInchDigits));
    EXPECT_EQ(def.LabelName(), u"Letter");
    // The flag is cleared along with the conversion; if it stayed set, the converted lengths would
    // be taken for inches. Each length is multiplied by 2.54, for example 8.5 to 21.59 and 0.125
    // to 0.3175, while the column and row counts and Reserved stay as read.
    EXPECT_FALSE(def.Inches());
    EXPECT_EQ(def.Columns(), 2);
    EXPECT_EQ(def.Rows(), 5);
    EXPECT_EQ(def.Definition().Reserved, 7);
    EXPECT_FLOAT_EQ(def.SheetWidth(), 21.59f);
    EXPECT_FLOAT_EQ(def.SheetHeight(), 27.94f);
    EXPECT_FLOAT_EQ(def.LeftMargin(), 0.635f);
    EXPECT_FLOAT_EQ(def.RightMargin(), 0.635f);
    EXPECT_FLOAT_EQ(def.TopMargin(), 1.27f);
    EXPECT_FLOAT_EQ(def.BottomMargin(), 1.27f);
    EXPECT_FLOAT_EQ(def.HorizontalGap(), 0.3175f);
    EXPECT_FLOAT_EQ(def.VerticalGap(), 0.0f);
    EXPECT_FLOAT_EQ(def.Padding(), 0.254f);
}

// Texts whose digits cannot give a record take the name and stop there: no
// geometry changes and the document hears nothing.
TEST(LabelDefinition, FaultyDigitsChangeOnlyTheName) {
    const std::string digits(kDefaultDigits);
    const std::string inch(kInchDigits);
    // Overwrites one length, which takes 8 digits. The first 8 digits hold the counts and flags,
    // so length i starts at 8 + 8 * i: offset 8 is the left margin, 48 the vertical gap and 56 the
    // sheet width.
    auto withLength = [](std::string s, int32_t offset, const char* hex) {
        s.replace(static_cast<size_t>(offset), 8, hex);
        return s;
    };
    struct Case {
        const char* title;
        std::u16string text;
        std::u16string name;
        bool changed;
    };
    // The name ends at the first equals sign, and without one nothing is taken at all. Too few
    // digits are refused, while digits beyond the 80th are ignored. The largest float is accepted
    // as centimetres but refused as inches, because multiplying it by 2.54 leaves the float range;
    // the check therefore has to cover the converted value too.
    const std::vector<Case> kCases = {
        {"no equals sign", U("Sheet" + inch), u"2x6 - Din A4", false},
        {"78 digits", U("Short=" + inch.substr(0, 78)), u"Short", false},
        {"82 digits", U("Long=" + inch + "FF"), u"Long", true},
        {"a letter that is no digit", U("Bad=" + inch.substr(0, 40) + "G" + inch.substr(41)),
         u"Bad", false},
        {"a blank among the digits", U("Gap=" + inch.substr(0, 79) + " 0"), u"Gap", false},
        {"a wide digit", u"Wide=" + U(inch.substr(0, 10)) + u"\u0661" + U(inch.substr(11)), u"Wide",
         false},
        {"a second equals sign", U("a=b=" + inch), u"a", false},
        {"a length that is not a number", U("NaN=" + withLength(digits, 8, "0000C07F")), u"NaN",
         false},
        {"an infinite length", U("Inf=" + withLength(digits, 48, "000080FF")), u"Inf", false},
        {"an inch length that is not a number", U("NaN=" + withLength(inch, 8, "0000C07F")), u"NaN",
         false},
        {"an inch length that overflows in centimetres",
         U("Huge=" + withLength(inch, 56, "FFFF7F7F")), u"Huge", false},
        {"the largest length in centimetres", U("Max=" + withLength(digits, 56, "FFFF7F7F")),
         u"Max", true},
        {"an empty name", U("=" + digits), u"", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestDocument doc;
        TTestEngine view;
        doc.AttachEngine(&view, true);
        TLXOLabelDef& def = *doc.LabelDef();
        // Only an active definition notifies, so without this call the expected empty list would
        // prove nothing. Activation sends codes of its own, which the next line removes.
        def.SetActive(true);
        view.Codes.clear();
        def.SetDefinitionText(c.text);
        EXPECT_EQ(def.LabelName(), c.name);
        if (c.changed) {
            // An accepted text sends the pair once, in this order, however many values it changes.
            EXPECT_EQ(view.Codes, (std::vector<int32_t>{1006, 1000}));
        } else {
            EXPECT_EQ(Geometry(def), kDefaultGeometry);
            EXPECT_TRUE(view.Codes.empty());
        }
        // The view is declared after the document and is destroyed first, so it has to be detached
        // while both still exist.
        doc.AttachEngine(&view, false);
    }
}

TEST(LabelDefinition, TheDocumentHearsOfChangesWhileActive) {
    TTestDocument doc;
    TTestEngine view;
    doc.AttachEngine(&view, true);
    TLXOLabelDef& def = *doc.LabelDef();
    const std::u16string text = U(std::string("x=") + kInchDigits);
    def.SetDefinitionText(text);
    def.SetCaption(u"To:");
    def.SetFirstLabel(3);
    // The three setters have stored their values but stay silent while the definition is inactive.
    EXPECT_TRUE(view.Codes.empty());
    def.SetActive(true);
    EXPECT_EQ(view.Codes, (std::vector<int32_t>{1006, 1000}));
    view.Codes.clear();
    def.SetActive(true);
    def.SetCaption(u"To:");
    def.SetFirstLabel(3);
    // Setting the active state, caption or first label to the value it already has sends nothing.
    EXPECT_TRUE(view.Codes.empty());
    // Unlike the other setters, this one notifies even when the text is the same as before, so
    // three calls give three pairs.
    def.SetDefinitionText(text);
    def.SetCaption(u"From:");
    def.SetFirstLabel(0);
    EXPECT_EQ(view.Codes, (std::vector<int32_t>{1006, 1000, 1006, 1000, 1006, 1000}));
    view.Codes.clear();
    def.SetActive(false);
    // Switching off is itself announced, and the values set while active are kept.
    EXPECT_EQ(view.Codes, (std::vector<int32_t>{1006, 1000}));
    EXPECT_EQ(def.Caption(), u"From:");
    EXPECT_EQ(def.FirstLabel(), 0);
    doc.AttachEngine(&view, false);
}

}  // namespace
}  // namespace labeldef_test
}  // namespace richtext
