// Field texts: page numbers in every numbering style, blanks for numbers
// that are not shown, date and time fields with good and rejected pictures,
// check boxes, form edit fields and code texts.
#include "richtext/layout/fieldtext.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

using namespace richtext;

namespace fieldtext_test {
namespace {

TEST(FieldText, PageNumberStyles) {
    // The source matters only where the mode is kPageNumbersByField; the other modes decide the
    // style alone. Zero and negative numbers have no roman form and give an empty text. Letters
    // run on after z: 28 is 26 + 2, which gives "ab".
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
    // The sign gets no room of its own: -100 has three digits and so takes six blanks.
    EXPECT_EQ(NumberBlanks(-100), "      ");
    // INT32_MIN cannot be negated within 32 bits. Its ten digits must still be counted, which
    // gives 20 blanks.
    EXPECT_EQ(NumberBlanks(INT32_MIN).size(), 20u);
}

TEST(FieldText, CheckBoxes) {
    struct Case {
        // The words are compared without regard to case, and an empty parameter counts as not
        // checked. "on" and "off" have results of their own, different from those of "yes" and
        // "no", and a word that is not known comes back unchanged.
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
    // Day and month are single digits that differ, and the hour is past noon. The expected texts
    // therefore show swapped parts, a missing leading zero ("07.03" against "3/7") and a mix-up of
    // 24-hour and 12-hour time ("14:05" against "2:05").
    ASSERT_TRUE(platform::TryEncodeDateTime(2027, 3, 7, 14, 5, 9, 0, now));
    struct Case {
        const char* source;
        // Chooses the fallback for a source with no picture or a rejected one: the short date when
        // false, the time with seconds when true.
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
    // The field shows what stands before the @@HINT@@ marker; without a marker the whole name is
    // shown.
    EXPECT_EQ(FormEditFieldText("Name@@HINT@@Your name"), "Name");
    EXPECT_EQ(FormEditFieldText("plain"), "plain");
    TLXOTextObj obj;
    // The name itself contains a placeholder, so the expectations below would change if inserted
    // text were expanded a second time.
    obj.Name = "to%S";
    obj.Source = "src";
    obj.Class = "cls";
    obj.Params = "par";
    EXPECT_EQ(ExpandCodeText("[b:%N]", obj), "[b:to%S]");
    // %P, %Y, %S and %N stand for Params, Class, Source and Name. Each is replaced once, so the
    // second %N stays in the text, and the %S that came in with the name is left alone.
    EXPECT_EQ(ExpandCodeText("%P %Y %S %N %N", obj), "par cls src to%S %N");
    EXPECT_EQ(ExpandCodeText("[/a]", obj), "[/a]");
}

}  // namespace

// ---- The painting engine's field texts ----

namespace {

// An engine showing its body of three pages, with one text object in the
// first paragraph.
struct TFieldFixture {
    TFieldFixture() {
        body = engine.GetBodyBlock();
        doc = engine.GetRTFData();
        par = body->GetFirstPar();
        engine.SetDisplayedBlock(body);
        // The page list is filled by hand, so the fields can be read without running a layout.
        // PageNo counts from 1 while GetPage takes an index from 0: index 2 is page 3.
        body->Pages = std::make_unique<TLXOVirtPageList>();
        for (int32_t i = 0; i < 3; ++i) {
            TLXOVirtPage* p = body->Pages->Add(std::make_unique<TLXOVirtPage>(body));
            p->PageNo = i + 1;
            p->ResX = p->ResY = 600;
        }
    }
    TLXOTextObj* Field(TLXOTextObjType type, const std::string& name,
                       const std::string& source = "", const std::string& params = "") {
        // The object is handed to the paragraph and not deleted here; callers only borrow the
        // returned pointer.
        auto* obj = new TLXOTextObj();
        obj->Type = type;
        obj->Name = name;
        obj->Source = source;
        obj->Params = params;
        // Emptying the paragraph first leaves the new object as its only character, at position 0,
        // where Measure and Paint look. A test can therefore call Field again to try another
        // field.
        par->SetText(u"", 0);
        EXPECT_GE(par->InsertObject(0, obj, 1, 0), 0);
        return obj;
    }
    // The text while measuring (no page, page number 1).
    std::u16string Measure() {
        std::u16string text;
        bool given = false;
        TLXOTextObj* paint = nullptr;
        // Both sizes are cleared so that a value left by an earlier call cannot pass for a result
        // of this one.
        height = width = 0;
        // The cast makes the compiler look the method up in TLXORTFEnginePaint instead of in the
        // test engine's own class.
        static_cast<TLXORTFEnginePaint&>(engine).GetTextObjText(
            1, par, text, given, 0, nullptr, paint, height, width, nullptr, 0, 0, 0, 0, 1, 0);
        sizeGiven = given;
        return text;
    }
    // The text while page PageIndex (0-based) is painted.
    std::u16string Paint(int32_t pageIndex) {
        std::u16string text;
        bool given = false;
        TLXOTextObj* paint = nullptr;
        height = width = 0;
        // Unlike Measure, this passes a canvas and a page, which lets a field answer for the page
        // being painted.
        static_cast<TLXORTFEnginePaint&>(engine).GetTextObjText(
            8, par, text, given, 0, &canvas, paint, height, width, body->Pages->GetPage(pageIndex),
            0, 0, 0, 0, pageIndex, 0);
        sizeGiven = given;
        return text;
    }
    // Counts how deep it holds the measuring lock.
    richtext::testing::TTestPaintEngine engine;
    platform::TFixedCanvas canvas{600, 600};
    // These three pointers are taken from the engine in the constructor and are valid only as long
    // as the engine lives.
    TLXORTFDataBlock* body = nullptr;
    TLXORTFDataCollection* doc = nullptr;
    TParagraph* par = nullptr;
    // Results of the latest Measure or Paint, kept so that a test can check the size after the
    // text.
    int32_t width = 0, height = 0;
    bool sizeGiven = false;
};

TEST(EngineFieldText, PageFields) {
    struct Case {
        const char* name;
        const char* field;
        const char* source;
        int32_t numbering;  // the document's page-numbering mode
        int32_t page;       // painted page index, -1 while measuring
        int32_t oldPages;   // the body's page count before this layout
        const char16_t* expected;
    };
    // While measuring, the final page is not known, so PAGE takes the old page count: 12 pages
    // reserve the width of "12". NUMPAGES gives the three real pages when painted, although the
    // old count says 5, but the old 5 while measuring. NEXTPAGE on page 3 has no page 4 to name
    // and yields the two blanks of a one-digit number.
    const Case cases[] = {
        {"page 3 in lower-case roman", "PAGE", "", kPageNumbersLowerRoman, 2, 3, u"iii"},
        {"page 1 by the field's style", "PAGE", "PAGE \\* ALPHABETIC", 0, 0, 3, u"A"},
        {"measured as wide as the old page count", "PAGE", "", 1, -1, 12, u"12"},
        {"next page", "NEXTPAGE", "", 1, 0, 3, u"2"},
        {"next page on the last page: blanks", "NEXTPAGE", "", 1, 2, 3, u"  "},
        {"prior page on the first page: nothing", "PRIORPAGE", "", 1, 0, 3, u""},
        {"prior page", "PRIORPAGE", "", 1, 2, 3, u"2"},
        {"page count while painting", "NUMPAGES", "", 1, 1, 5, u"3"},
        {"page count measured while pages were removed", "NUMPAGES", "", 1, -1, 5, u"5"},
        {"section pages: the three pages of the first section", "SECTIONPAGES", "", 1, -1, 3, u"3"},
        {"first paragraph number", "PARNUM", "", 1, -1, 3, u"0"},
        {"a check box", "FORMCHECKBOX", "", 1, -1, 3, u"\xFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps the numbering mode, the old page count and the object's
        // state from reaching the next row.
        TFieldFixture f;
        f.doc->Header()->SetPageNumberingMode(static_cast<uint8_t>(c.numbering));
        f.body->OldPageCount = c.oldPages;
        // "Yes" is there for the check box row, whose text is taken from Params. The page fields
        // must come out right in spite of it.
        TLXOTextObj* obj = f.Field(TLXOTextObjType::lxoobjTextObject, c.field, c.source, "Yes");
        EXPECT_EQ(c.page < 0 ? f.Measure() : f.Paint(c.page), c.expected);
        // Reading a field's text must release the measuring lock as often as it takes it.
        EXPECT_EQ(f.engine.Depth, 0);
        if (c.page >= 0) {
            // Painting leaves the number of the painted page, counted from 1, in the object.
            EXPECT_EQ(obj->Page, c.page + 1);
        }
    }
}

// A footer "Page n of m" whose page count was read with the page as "1":
// the text kept for saving is the count the last layout computed, after the
// first layout and after one that added pages.
TEST(EngineFieldText, PageCountKeptForSavingIsThatOfTheLastLayout) {
    richtext::testing::TPagePaintFixture f;
    f.engine.RealObjectTexts = true;
    TLXORTFDataBlock* footer = f.Special(TLXOPagePropertyKind::lxoIsFooter, u"Page  of ");
    TParagraph* line = footer->GetFirstPar();
    auto field = [&](int32_t pos, const char* name) {
        auto* obj = new TLXOTextObj();
        obj->Type = TLXOTextObjType::lxoobjTextObject;
        obj->Name = name;
        // Starts as "1" so that the checks below can pass only if the layout has written a new
        // count: the body is required to have more than two pages.
        obj->Params = "1";
        EXPECT_GE(line->InsertObject(pos, obj, 1, f.word), 0);
        return obj;
    };
    // The later field goes in first. The footer text has nine characters, so 9 is its end and 5
    // lies between the two blanks after "Page". Inserting at 5 first would move the end to 10 and
    // put the count before the last blank.
    TLXOTextObj* count = field(9, "NUMPAGES");
    field(5, "PAGE");
    f.AddLines(150);
    f.Layout();
    const int32_t pages = f.body->GetPageCount();
    // With one or two pages the test would prove little, so it stops here if the lines did not
    // fill more.
    ASSERT_GT(pages, 2);
    EXPECT_EQ(count->Params, std::to_string(pages));
    f.AddLines(150);
    f.Layout();
    // The second layout must really add pages; with an unchanged count, a text left over from the
    // first layout would pass the next check.
    ASSERT_GT(f.body->GetPageCount(), pages);
    EXPECT_EQ(count->Params, std::to_string(f.body->GetPageCount()));
}

// The fields of the painted page's number keep the text they were read
// with: a save after painting page 3 writes what one after painting page 1
// writes.
TEST(EngineFieldText, PageNumbersPaintedAreNotKeptInTheField) {
    for (const char* name : {"PAGE", "SECTIONPAGE", "NEXTPAGE", "PRIORPAGE"}) {
        SCOPED_TRACE(name);
        TFieldFixture f;
        f.body->OldPageCount = 5;
        // None of the painted pages is number 7, so a page number written back into Params would
        // show at once.
        TLXOTextObj* obj = f.Field(TLXOTextObjType::lxoobjTextObject, name, "", "7");
        // Page 3 gives a text for all four fields; NEXTPAGE, with no page to follow, still gives
        // blanks. On page 1 PRIORPAGE is empty, so the later Paint(0) is called only for its
        // effect on Params.
        EXPECT_FALSE(f.Paint(2).empty());
        EXPECT_EQ(obj->Params, "7");
        f.Paint(0);
        EXPECT_EQ(obj->Params, "7");
    }
}

TEST(EngineFieldText, DateFieldWithRejectedPictureShowsTheShortDate) {
    platform::TDateTime now = 0;
    ASSERT_TRUE(platform::TryEncodeDateTime(2027, 3, 7, 14, 5, 9, 0, now));
    // The fixed clock is shared state that outlives this test. It is set after the ASSERT above,
    // which returns early on failure; the EXPECTs that follow carry on after a failure, so the
    // reset at the end is reached.
    platform::SetFixedClock(now);
    TFieldFixture f;
    f.Field(TLXOTextObjType::lxoobjTextObject, "DATE", "DATE \\@ \"dd 'MM\"");
    EXPECT_EQ(f.Measure(), u"3/7/2027");
    f.Field(TLXOTextObjType::lxoobjTextObject, "TIME", "TIME \\@ \"HH:mm\"");
    EXPECT_EQ(f.Measure(), u"14:05");
    platform::SetFixedClock(std::nullopt);
}

TEST(EngineFieldText, ContentsMergeFieldTakesNoRoom) {
    TFieldFixture f;
    TLXOTextObj* obj = f.Field(TLXOTextObjType::lxoobjMergeField, "__TOC__");
    // Object and metrics start with sizes left over from something else, so the zeros checked
    // below must have been written by the measuring call.
    obj->Width = obj->Height = 500;
    // Comes before Metrics() is indexed, so that an entry for the object's character is there to
    // write to.
    f.par->EnsureMetrics();
    f.par->Metrics()[0].Width = 99;
    EXPECT_EQ(f.Measure(), u"");
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(obj->Width, 0);
    EXPECT_EQ(obj->Height, 0);
    EXPECT_EQ(f.par->Metrics()[0].Width, 0);
}

TEST(EngineFieldText, EditorEventsTakeOver) {
    TFieldFixture f;
    f.Field(TLXOTextObjType::lxoobjTextObject, "PAGE");
    // The handler returns its number through the reference, and that number replaces the painted
    // page's own 1.
    f.engine.OnCalcPageNr = [](TLXORTFEnginePaint*, TLXOTextObj*, int32_t, int32_t,
                               int32_t& number) { number = 42; };
    EXPECT_EQ(f.Paint(0), u"42");
    f.engine.OnTextObjGetTextEx = [](platform::TCanvas*, TLXOTextObj*, std::u16string& text,
                                     int32_t& width, int32_t& height, TLXOTextObj*&, int32_t,
                                     int32_t) {
        // The sizes arrive as -1, meaning not given. The handler sets the width only, so 77 is
        // kept as it is while the height still at -1 is filled in from the font.
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
        text = u"own";
        width = 77;
    };
    // OnCalcPageNr is still set and would give 42, so the text from this event wins over the page
    // number.
    EXPECT_EQ(f.Paint(0), u"own");
    EXPECT_TRUE(f.sizeGiven);
    EXPECT_EQ(f.width, 77);
    EXPECT_GT(f.height, 0);  // the text height of "Ag"
}

TEST(EngineFieldText, TheLockIsLeftWhenAnEventRaises) {
    TFieldFixture f;
    f.Field(TLXOTextObjType::lxoobjTextObject, "PAGE");
    f.engine.OnCalcPageNr = [](TLXORTFEnginePaint*, TLXOTextObj*, int32_t, int32_t, int32_t&) {
        throw std::runtime_error("calc failed");
    };
    // The exception has to reach the caller unchanged, and the lock must be released on the way
    // out as on a normal return.
    EXPECT_THROW(f.Paint(0), std::runtime_error);
    EXPECT_EQ(f.engine.Depth, 0);
    // No object at the position: an empty text, the lock left as well.
    f.par->SetText(u"x", 0);
    EXPECT_EQ(f.Measure(), u"");
    EXPECT_EQ(f.engine.Depth, 0);
}

TEST(EngineFieldText, CodeTextsOfLinksShowOnlyWhenAsked) {
    TFieldFixture f;
    TLXOTextObj* link = f.Field(TLXOTextObjType::lxoobjHyperlink, "target");
    // Marks the object as the opening end of the link. Its code "[a]" is held back until the
    // document's option asks for it.
    link->Mode.Include(TLXOTextObjMode::lxomOpening);
    EXPECT_EQ(f.Measure(), u"");
    f.doc->FormatOptions.Include(TLXOFormatOption::lxoShowHyperlinkCodes);
    EXPECT_EQ(f.Measure(), u"[a]");
}

}  // namespace
}  // namespace fieldtext_test
