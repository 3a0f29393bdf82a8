// Field texts: page numbers in every numbering style, blanks for numbers
// that are not shown, date and time fields with good and rejected pictures,
// check boxes, form edit fields and code texts.
#include "richtext/layout/fieldtext.h"

#include <gtest/gtest.h>

#include <climits>

#include "richtext/model/textobj.h"

using namespace richtext;

namespace {

TEST(FieldText, PageNumberStyles) {
    struct Case {
        int32_t number, mode;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {3, kPageNumbersLowerRoman, "", "iii"},
        {1994, kPageNumbersUpperRoman, "", "MCMXCIV"},
        {12, kPageNumbersDecimal, "ROMAN", "12"},  // the section's style wins
        {12, 7, "", "12"},                         // unknown modes are decimal
        {0, kPageNumbersLowerRoman, "", ""},
        {-4, kPageNumbersUpperRoman, "", ""},
        {4, kPageNumbersByField, "PAGE \\* ROMAN", "IV"},
        {4, kPageNumbersByField, "PAGE \\* roman", "iv"},
        {7, kPageNumbersByField, "PAGE \\* ArabicDash", "- 7 -"},
        {28, kPageNumbersByField, "PAGE \\* alphabetic", "ab"},
        {2, kPageNumbersByField, "PAGE \\* ALPHABETIC", "B"},
        {0, kPageNumbersByField, "alphabetic", ""},
        {9, kPageNumbersByField, "PAGE \\* Roman", "9"},  // tested with case
        {9, kPageNumbersByField, "", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(PageNumberText(c.number, c.mode, c.source), c.expected) << c.number;
    }
}

TEST(FieldText, BlanksTakeTwoPerDigit) {
    EXPECT_EQ(NumberBlanks(7), "  ");
    EXPECT_EQ(NumberBlanks(12), "    ");
    EXPECT_EQ(NumberBlanks(-100), "      ");
    EXPECT_EQ(NumberBlanks(INT32_MIN).size(), 20u);
}

TEST(FieldText, CheckBoxes) {
    struct Case {
        const char* params;
        std::string expected;
    };
    const Case cases[] = {
        {"yes", "\xFD"}, {"YES", "\xFD"}, {"True", "\xFD"}, {"", "p"},          {"no", "p"},
        {"FALSE", "p"},  {"on", "\xA4"},  {"Off", "\xA1"},  {"maybe", "maybe"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckBoxText(c.params), c.expected) << c.params;
}

TEST(FieldText, DateAndTimeFields) {
    platform::TDateTime now = 0;
    ASSERT_TRUE(platform::TryEncodeDateTime(2027, 3, 7, 14, 5, 9, 0, now));
    struct Case {
        const char* source;
        bool time;
        const char* expected;
    };
    const Case cases[] = {
        {"DATE \\@ \"dd.MM.yyyy\"", false, "07.03.2027"},
        {"TIME \\@ \"HH:mm\"", true, "14:05"},
        {"DATE", false, "3/7/2027"},
        {"TIME", true, "2:05:09 PM"},
        {"DATE \\@ \"dd 'MM\"", false, "3/7/2027"},  // rejected: open quote
        {"TIME \\@ \"'x\"", true, "2:05:09 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(DateTimeFieldText(c.source, c.time, now), c.expected);
    }
    // A date outside the calendar shows nothing rather than failing.
    EXPECT_EQ(DateTimeFieldText("DATE", false, 1e300), "");
}

TEST(FieldText, FormEditFieldsAndCodeTexts) {
    EXPECT_EQ(FormEditFieldText("Name@@HINT@@Your name"), "Name");
    EXPECT_EQ(FormEditFieldText("plain"), "plain");
    TLXOTextObj obj;
    obj.Name = "to%S";
    obj.Source = "src";
    obj.Class = "cls";
    obj.Params = "par";
    EXPECT_EQ(ExpandCodeText("[b:%N]", obj), "[b:to%S]");
    EXPECT_EQ(ExpandCodeText("%P %Y %S %N %N", obj), "par cls src to%S %N");
    EXPECT_EQ(ExpandCodeText("[/a]", obj), "[/a]");
}

}  // namespace
