// The character attribute stack: saving and restoring entries, the looks
// that the opening ends of pairs apply, and how a paragraph loads the stack
// for a position.
#include "richtext/model/attrstack.h"

#include <gtest/gtest.h>

#include <string>

#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/entry_builder.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace attrstack_test {
namespace {

using namespace testing::charcodes;
using testing::MakeEntry;
using K = TLXOTextObjType;

// An entry as (code, value) text, for readable comparisons.
std::string Dump(const TLXOCharAttrEntry& e) {
    std::string out;
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code)
        if (e.Has(code)) out += std::to_string(code) + ":" + std::to_string(e.Slot(code)) + " ";
    return out;
}

// A document with a body paragraph "abcdefgh" and a style sheet whose styles
// carry font sizes: "Note" 1200, "a.link" 1400, "span.mark" 1600 and "Code"
// 1800 (bold).
struct StackFixture : ::testing::Test {
    StackFixture() {
        AddStyle(101, "Note")->SetAttr(AttrCode::CharFontSize, 1200);
        AddStyle(102, "a.link")->SetAttr(AttrCode::CharFontSize, 1400);
        AddStyle(103, "span.mark")->SetAttr(AttrCode::CharFontSize, 1600);
        TLXOTextStyle* code = AddStyle(104, "Code");
        code->SetAttr(AttrCode::CharFontSize, 1800);
        code->SetAttr(AttrCode::CharStyleMask, kBold);
        code->SetAttr(AttrCode::CharStyleON, kBold);
        par = fx.Add(u"abcdefgh");
    }
    TLXOTextStyle* AddStyle(int32_t id, const std::string& name) {
        return fx.sheet.Add(id, &fx.props, name).TextStyle();
    }
    // A pair end of the given kind and tag at a position of the paragraph.
    TLXOTextObj* End(int32_t pos, K kind, bool closing, int32_t tag) {
        TLXOTextObj* obj = par->InsertNewObject(pos, kind, 0, closing, true);
        obj->Tag = tag;
        return obj;
    }

    testing::TEditFixture fx;
    TParagraph* par = nullptr;
};

TEST(CharAttrStack, PushAndPopSaveAndRestoreEntriesInTurn) {
    TLXOCharAttrStack stack(nullptr);
    EXPECT_FALSE(stack.IsActive());
    stack.Current = MakeEntry({{AttrCode::CharFontSize, 900}});
    EXPECT_FALSE(stack.Pop());
    EXPECT_EQ(Dump(stack.Current), "3:900 ");
    EXPECT_EQ(stack.Capacity(), 0);

    for (uint16_t i = 0; i < 25; ++i) {
        stack.Current = MakeEntry({{AttrCode::CharFontSize, i}});
        stack.Push();
    }
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.Capacity(), 30);
    EXPECT_TRUE(stack.IsActive());
    stack.Current = TLXOCharAttrEntry{};
    for (int32_t i = 24; i >= 0; --i) {
        ASSERT_TRUE(stack.Pop());
        EXPECT_EQ(Dump(stack.Current), "3:" + std::to_string(i) + " ");
    }
    EXPECT_FALSE(stack.Pop());
    EXPECT_FALSE(stack.IsActive());
    stack.Used = true;
    EXPECT_TRUE(stack.IsActive());

    stack.Push();
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(Dump(stack.Current), "");
    EXPECT_FALSE(stack.Used);
    EXPECT_FALSE(stack.IsActive());
}

TEST_F(StackFixture, ObjectsWithoutALookChangeNothing) {
    TLXOCharAttrStack stack(&fx.doc);
    stack.Current = MakeEntry({{AttrCode::CharFontSize, 1000}});
    TLXOTextObj* plain = End(0, K::lxoobjHyperlink, false, 5);
    TLXOTextObj* field = par->InsertNewObject(1, K::lxoobjTextObject, 0, false, false);
    field->GetStyle()->SetAttr(AttrCode::CharFontSize, 2000);
    TLXOTextObj* code = End(2, K::lxoobjCode, false, 6);
    code->Name = "Code";
    EXPECT_FALSE(stack.ApplyTextObject(nullptr));
    EXPECT_FALSE(stack.ApplyTextObject(plain));
    // Not an end of a pair, though it has attributes.
    EXPECT_FALSE(stack.ApplyTextObject(field));
    // A code object looks up its style only under the document option.
    EXPECT_FALSE(stack.ApplyTextObject(code));
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(Dump(stack.Current), "3:1000 ");
}

TEST_F(StackFixture, StyleNamesPickTheStyleOfTheirKind) {
    struct Case {
        K kind;
        const char* styleName;
        const char* entry;  // after the opening end
    };
    const Case cases[] = {
        {K::lxoobjHyperlink, "link", "3:1400 "},      // a.link
        {K::lxoobjBookmark, "link", "3:1400 "},       // a.link
        {K::lxoobjHyperlink, "Note", "3:1200 "},      // no a.note: Note itself
        {K::lxoobjSPANStyle, "mark", "3:1600 "},      // span.mark
        {K::lxoobjMergeField, "Note", "3:1200 "},     // the name itself
        {K::lxoobjMergeField, "Missing", "3:1000 "},  // no style: pushed, nothing found
    };
    int32_t tag = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styleName);
        TLXOCharAttrStack stack(&fx.doc);
        stack.Current = MakeEntry({{AttrCode::CharFontSize, 1000}});
        ++tag;
        TLXOTextObj* open = End(0, c.kind, false, tag);
        TLXOTextObj* close = End(par->Count(), c.kind, true, tag);
        open->Class = c.styleName;
        EXPECT_EQ(stack.ApplyTextObject(open), std::string(c.entry) != "3:1000 ");
        EXPECT_EQ(stack.Count(), 1);
        EXPECT_EQ(stack.IdAt(0), tag);
        EXPECT_EQ(Dump(stack.Current), c.entry);
        EXPECT_TRUE(stack.ApplyTextObject(close));
        EXPECT_EQ(stack.Count(), 0);
        EXPECT_EQ(Dump(stack.Current), "3:1000 ");
    }
    // A detached object looks up no style.
    TLXOCharAttrStack stack(&fx.doc);
    TLXOTextObj loose;
    loose.Type = K::lxoobjMergeField;
    loose.Mode.Include(TLXOTextObjMode::lxomPaired).Include(TLXOTextObjMode::lxomOpening);
    loose.Class = "Note";
    EXPECT_FALSE(stack.ApplyTextObject(&loose));
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(Dump(stack.Current), "");
}

TEST_F(StackFixture, OwnAttributesGoOverTheStyleAndCodeObjectsUseTheirName) {
    TLXOCharAttrStack stack(&fx.doc);
    TLXOTextObj* open = End(0, K::lxoobjHyperlink, false, 3);
    open->Class = "link";
    open->GetStyle()->SetAttr(AttrCode::CharColor, 5);
    open->GetStyle()->SetAttr(AttrCode::CharFontSize, 900);
    EXPECT_TRUE(stack.ApplyTextObject(open));
    EXPECT_EQ(Dump(stack.Current), "3:900 8:5 ");

    fx.doc.FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofCodeObjectCheckParStyles);
    TLXOTextObj* code = End(1, K::lxoobjCode, false, 4);
    code->Name = "Code";
    code->Class = "Note";  // the name decides for a code object
    EXPECT_TRUE(stack.ApplyTextObject(code));
    EXPECT_EQ(Dump(stack.Current), "3:1800 6:1 7:1 8:5 ");
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.IdAt(1), 4);
}

TEST_F(StackFixture, NestedPairsRestoreTheOuterEntryAndIgnoreAClosingEndNotOnTop) {
    TLXOCharAttrStack stack(&fx.doc);
    stack.Current = MakeEntry({{AttrCode::CharFontSize, 1000}});
    // A bookmark inside a hyperlink.
    TLXOTextObj* link = End(0, K::lxoobjHyperlink, false, 1);
    TLXOTextObj* mark = End(2, K::lxoobjBookmark, false, 2);
    TLXOTextObj* markEnd = End(5, K::lxoobjBookmark, true, 2);
    TLXOTextObj* linkEnd = End(7, K::lxoobjHyperlink, true, 1);
    link->GetStyle()->SetAttr(AttrCode::CharStyleMask, kBold);
    link->GetStyle()->SetAttr(AttrCode::CharStyleON, kBold);
    mark->GetStyle()->SetAttr(AttrCode::CharFontSize, 1400);

    ASSERT_TRUE(stack.ApplyTextObject(link));
    const std::string outer = Dump(stack.Current);
    EXPECT_EQ(outer, "3:1000 6:1 7:1 ");
    ASSERT_TRUE(stack.ApplyTextObject(mark));
    EXPECT_EQ(Dump(stack.Current), "3:1400 6:1 7:1 ");
    EXPECT_TRUE(stack.ApplyTextObject(markEnd));
    EXPECT_EQ(Dump(stack.Current), outer);
    EXPECT_TRUE(stack.ApplyTextObject(linkEnd));
    EXPECT_EQ(Dump(stack.Current), "3:1000 ");

    // The outer pair closing while the inner one is open is ignored.
    ASSERT_TRUE(stack.ApplyTextObject(link));
    ASSERT_TRUE(stack.ApplyTextObject(mark));
    EXPECT_FALSE(stack.ApplyTextObject(linkEnd));
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(Dump(stack.Current), "3:1400 6:1 7:1 ");
    EXPECT_TRUE(stack.ApplyTextObject(markEnd));
    EXPECT_EQ(Dump(stack.Current), outer);
    EXPECT_EQ(stack.Count(), 1);
}

TEST_F(StackFixture, EndsWithoutTagsPairUpByKindAndNesting) {
    TLXOCharAttrStack stack(&fx.doc);
    stack.Current = MakeEntry({{AttrCode::CharFontSize, 1000}});
    // A styled SPAN around a bookmark without a look, around a styled
    // hyperlink inside a hyperlink without a look; no end has a tag.
    TLXOTextObj* span = End(0, K::lxoobjSPANStyle, false, 0);
    TLXOTextObj* mark = End(1, K::lxoobjBookmark, false, 0);
    TLXOTextObj* markEnd = End(2, K::lxoobjBookmark, true, 0);
    TLXOTextObj* plainLink = End(3, K::lxoobjHyperlink, false, 0);
    TLXOTextObj* link = End(4, K::lxoobjHyperlink, false, 0);
    TLXOTextObj* linkEnd = End(5, K::lxoobjHyperlink, true, 0);
    TLXOTextObj* plainLinkEnd = End(6, K::lxoobjHyperlink, true, 0);
    TLXOTextObj* spanEnd = End(7, K::lxoobjSPANStyle, true, 0);
    span->Class = "mark";
    link->Class = "link";

    struct Step {
        const TLXOTextObj* obj;
        bool changed;
        const char* entry;
    };
    const Step steps[] = {
        {span, true, "3:1600 "},       {mark, false, "3:1600 "},
        {markEnd, false, "3:1600 "},  // the bookmark saved nothing
        {plainLink, false, "3:1600 "}, {link, true, "3:1400 "},
        {linkEnd, true, "3:1600 "},    {plainLinkEnd, false, "3:1600 "},
        {spanEnd, true, "3:1000 "},    {spanEnd, false, "3:1000 "},  // nothing open
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        EXPECT_EQ(stack.ApplyTextObject(step.obj), step.changed);
        EXPECT_EQ(Dump(stack.Current), step.entry);
    }
    EXPECT_EQ(stack.Count(), 0);

    // An untagged pair closed while a tagged one inside it is open is
    // ignored, as a tagged one would be.
    TLXOTextObj* tagged = End(8, K::lxoobjBookmark, false, 44);
    tagged->GetStyle()->SetAttr(AttrCode::CharColor, 3);
    ASSERT_TRUE(stack.ApplyTextObject(span));
    ASSERT_TRUE(stack.ApplyTextObject(tagged));
    EXPECT_FALSE(stack.ApplyTextObject(spanEnd));
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(Dump(stack.Current), "3:1600 8:3 ");
}

TEST_F(StackFixture, PreparingLoadsDefaultsParagraphCodesAndOpenPairs) {
    fx.doc.DefaultAttributes()->SetFontSize(10.0f);
    fx.doc.DefaultAttributes()->SetCharSpacing(20);
    par->SetAttr(AttrCode::CharFontSize, 1100);
    // "a[bcd]efgh" with a styled hyperlink around "bcd": the opening end at
    // 1, the closing end at 5.
    TLXOTextObj* link = End(1, K::lxoobjHyperlink, false, 9);
    End(5, K::lxoobjHyperlink, true, 9);
    link->GetStyle()->SetAttr(AttrCode::CharColor, 4);

    struct Case {
        int32_t position;
        const char* entry;
        int32_t count;
    };
    const Case cases[] = {
        {0, "3:1100 10:20 ", 0},     {1, "3:1100 10:20 ", 0}, {2, "3:1100 8:4 10:20 ", 1},
        {5, "3:1100 8:4 10:20 ", 1}, {6, "3:1100 10:20 ", 0}, {100, "3:1100 10:20 ", 0},
        {-3, "3:1100 10:20 ", 0},
    };
    TLXOCharAttrStack stack(&fx.doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        par->PrepareCharAttrStack(stack, c.position);
        EXPECT_EQ(Dump(stack.Current), c.entry);
        EXPECT_EQ(stack.Count(), c.count);
        EXPECT_TRUE(stack.Used);
        EXPECT_FALSE(par->HasState(kParNoObjectStyles));
    }

    // The paragraph's document decides, and without any codes the stack is
    // not marked used.
    testing::TEditFixture bare;
    TParagraph* empty = bare.Add(u"xy");
    empty->PrepareCharAttrStack(stack, 1);
    EXPECT_EQ(Dump(stack.Current), "");
    EXPECT_FALSE(stack.Used);
}

TEST_F(StackFixture, ACellWithoutCodesTakesItsRowsOverItsTables) {
    TParagraph* table = testing::BuildNamedTable(par, {2});
    TParagraph* row = table->FirstRow();
    TParagraph* cell = row->FirstCell();
    table->SetAttr(AttrCode::CharFontSize, 1500);
    table->SetAttr(AttrCode::CharColor, 2);
    row->SetAttr(AttrCode::CharFontSize, 1300);
    TLXOCharAttrStack stack(&fx.doc);
    cell->PrepareCharAttrStack(stack, 0);
    EXPECT_EQ(Dump(stack.Current), "3:1300 8:2 ");
    // A cell with codes of its own stands alone.
    cell->SetAttr(AttrCode::CharColor, 6);
    cell->PrepareCharAttrStack(stack, 0);
    EXPECT_EQ(Dump(stack.Current), "8:6 ");
}

TEST_F(StackFixture, AParagraphWhosePairsApplyNothingIsRemembered) {
    TLXOTextObj* link = End(1, K::lxoobjHyperlink, false, 9);
    End(5, K::lxoobjHyperlink, true, 9);
    TLXOCharAttrStack stack(&fx.doc);
    // A scan that stops before the end proves nothing.
    par->PrepareCharAttrStack(stack, 3);
    EXPECT_FALSE(par->HasState(kParNoObjectStyles));
    par->PrepareCharAttrStack(stack, par->Count());
    EXPECT_TRUE(par->HasState(kParNoObjectStyles));
    // From then on the objects are not scanned.
    link->GetStyle()->SetAttr(AttrCode::CharColor, 4);
    par->PrepareCharAttrStack(stack, 3);
    EXPECT_EQ(stack.Count(), 0);
    par->State().Exclude(kParNoObjectStyles);
    par->PrepareCharAttrStack(stack, 3);
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(Dump(stack.Current), "8:4 ");

    // The document option switches the scan off without remembering.
    fx.doc.FormatOptions.Include(TLXOFormatOption::lxoDontUseSPANStyles);
    par->PrepareCharAttrStack(stack, 3);
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(Dump(stack.Current), "");
    EXPECT_FALSE(par->HasState(kParNoObjectStyles));
}

TEST_F(StackFixture, ObjectsPlacedInARememberedParagraphAreScannedAgain) {
    TLXOCharAttrStack stack(&fx.doc);
    par->PrepareCharAttrStack(stack, par->Count());
    // No objects: nothing to remember.
    EXPECT_FALSE(par->HasState(kParNoObjectStyles));
    End(0, K::lxoobjBookmark, false, 0);
    End(2, K::lxoobjBookmark, true, 0);
    par->PrepareCharAttrStack(stack, par->Count());
    ASSERT_TRUE(par->HasState(kParNoObjectStyles));

    // A styled pair inserted into the paragraph.
    TLXOTextObj* span = End(4, K::lxoobjSPANStyle, false, 21);
    EXPECT_FALSE(par->HasState(kParNoObjectStyles));
    span->Class = "mark";
    End(6, K::lxoobjSPANStyle, true, 21);
    par->PrepareCharAttrStack(stack, 5);
    EXPECT_EQ(Dump(stack.Current), "3:1600 ");

    // A styled pair joined on from the next paragraph.
    span->Class.clear();
    par->PrepareCharAttrStack(stack, par->Count());
    ASSERT_TRUE(par->HasState(kParNoObjectStyles));
    TParagraph* next = fx.Add(u"xyz");
    TLXOTextObj* link = next->InsertNewObject(0, K::lxoobjHyperlink, 0, false, true);
    link->Tag = 30;
    link->Class = "link";
    next->InsertNewObject(2, K::lxoobjHyperlink, 0, true, true)->Tag = 30;
    const int32_t joined = par->Count();
    par->AppendContent(next);
    EXPECT_FALSE(par->HasState(kParNoObjectStyles));
    par->PrepareCharAttrStack(stack, joined + 1);
    EXPECT_EQ(Dump(stack.Current), "3:1400 ");
}

}  // namespace
}  // namespace attrstack_test
}  // namespace richtext
