// The view engine's protection answers for paragraphs, characters, edit
// fields and objects, its suspension counter, and the pair and direction
// searches the cursor uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/engine.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace protection_test {
namespace {

using P = TProtectPropItem;
using M = TLXOProtectedModeItem;

// Paragraphs: "abcdef" with "cd" protected, "x[y]z" with an editable merge
// field, "a<LF>b" and a protected last paragraph "pp".
struct ProtectionFixture : testing::TEditFixture {
    // The protected text is inserted between "ab" and "ef", so positions 2 and 3 of "abcdef" are
    // protected. The cases below count on these exact positions.
    ProtectionFixture() {
        text = Add(u"abef");
        TLXOCharAttrEntry entry;
        const uint16_t bit = 1u << static_cast<int>(TOneWrtStyle::afsProtected);
        entry.SetSlot(AttrCode::CharStyleMask, bit);
        entry.SetSlot(AttrCode::CharStyleON, bit);
        const uint32_t word = static_cast<uint32_t>(props.AttrCache().AddEntry(entry));
        text->InsertText(2, u"cd", word);
        field = Add(u"xyz");
        // The objects go in from left to right. With the opening one at 1 the text is x[yz, so 3
        // is the place behind y; the result is x at 0, [ at 1, y at 2, ] at 3 and z at 4.
        open = field->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, false, true);
        close = field->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, 0, true, true);
        open->Mode.Include(TLXOTextObjMode::lxomEditable);
        lines = Add(u"a\nb");
        engine.MeasureParagraph(body, lines, 0, lines->Count());
        locked = Add(u"pp");
        locked->SetAttr(AttrCode::ParProtected, 1);
    }
    // The index is the par column of kCases: 0 text, 1 field, 2 lines, 3 locked.
    TParagraph* Par(int i) const {
        const TParagraph* pars[] = {text, field, lines, locked};
        return const_cast<TParagraph*>(pars[i]);
    }
    TParagraph *text, *field, *lines, *locked;
    TLXOTextObj *open, *close;
};

// A pos of -1 asks about the paragraph as a whole. An answer is the sum of what is forbidden: 17
// is 1 + 16, so the character may not be overwritten or deleted but text may still be inserted
// before it; 23 adds 2 + 4 and forbids that too; 31 forbids everything.
struct Case {
    const char* what;
    std::vector<P> options;
    int par;
    int32_t pos;
    unsigned long long
        answer;  // 1 overwrite, 2 insert par, 4 insert char, 8 delete par, 16 delete char
};

// A position names the character to its right. In "abcdef" with cd protected, 2 stands before c
// and gives 17, 3 between c and d gives 23, and 4 is free again. In x[y]z the inside at 2 is free,
// while the closing object gives 25, which is 31 without 2 and 4: typing before it works, deleting
// it does not. At the end of "pp" the text end rule gives the same 25, unless ppParProtected holds
// and keeps it at 31.
const Case kCases[] = {
    {"no options", {}, 0, 2, 0},
    {"first protected character", {P::ppProtected}, 0, 2, 17},
    {"between two protected characters", {P::ppProtected}, 0, 3, 23},
    {"after the protected run", {P::ppProtected}, 0, 4, 0},
    {"hidden option does not see protection", {P::ppHidden}, 0, 2, 0},
    {"no edit before protection only at 0",
     {P::ppProtected, P::ppNoEditBeforeProtection},
     0,
     2,
     17},
    {"paragraph-level test only", {P::ppProtected}, 0, -1, 0},
    {"protected paragraph", {P::ppParProtected}, 3, 0, 31},
    {"protected paragraph as a whole", {P::ppParProtected}, 3, -1, 31},
    {"unprotected paragraph", {P::ppParProtected}, 0, -1, 0},
    {"protected paragraph before the text end rule",
     {P::ppParProtected, P::ppAllowEditAtTextEnd},
     3,
     2,
     31},
    {"outside fields at the text end",
     {P::ppAllExceptForEditFields, P::ppAllowEditAtTextEnd},
     3,
     2,
     25},
    {"text end rule only at the end",
     {P::ppAllExceptForEditFields, P::ppAllowEditAtTextEnd},
     3,
     1,
     31},
    {"before an edit field", {P::ppAllExceptForEditFields}, 1, 0, 31},
    {"on the field's opening object", {P::ppAllExceptForEditFields}, 1, 1, 31},
    {"inside an edit field", {P::ppAllExceptForEditFields}, 1, 2, 0},
    {"the field's own closing object", {P::ppAllExceptForEditFields}, 1, 3, 25},
    {"after an edit field", {P::ppAllExceptForEditFields}, 1, 4, 31},
    {"no new paragraphs in a field", {P::ppNoNewParagraphsInEditFields}, 1, 2, 10},
    {"outside a field", {P::ppNoNewParagraphsInEditFields}, 1, 0, 0},
    {"merged text", {P::ppIsMergedText}, 1, 2, 31},
    {"merged text: its closing object may go", {P::ppIsMergedText}, 1, 3, 7},
    {"merged text: insert points keep it", {P::ppIsMergedText, P::ppIsInsertpoint}, 1, 3, 31},
    {"insert point object", {P::ppIsInsertpoint}, 1, 1, 17},
    {"insert point option beside an object", {P::ppIsInsertpoint}, 1, 0, 0},
    {"invisible line feed", {P::ppIsInvisible}, 2, 1, 17},
    {"visible character", {P::ppIsInvisible}, 2, 0, 0},
};

TEST(EngineProtection, AnswersEachOptionAsGiven) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The options are included into the engine's set and never taken out, so each case needs a
        // fresh fixture.
        ProtectionFixture fx;
        for (P o : c.options) fx.engine.ProtectedProp.Include(o);
        EXPECT_EQ(fx.engine.CheckProtection(fx.Par(c.par), c.pos, false).ToMask(), c.answer);
    }
}

TEST(EngineProtection, EventSeesNonEmptyAnswersOrAllTextWhenAsked) {
    ProtectionFixture fx;
    std::vector<int32_t> asked;
    fx.engine.OnCheckProtection = [&](TLXORTFEngineBasis* sender, TParagraph* par, int32_t pos,
                                      TLXOProtectedMode& protection, bool clear) {
        EXPECT_EQ(sender, &fx.engine);
        EXPECT_EQ(par, fx.text);
        EXPECT_TRUE(clear);
        asked.push_back(pos);
        protection.Include(M::lxoNoInsertPar);
    };
    fx.engine.ProtectedProp.Include(P::ppProtected);
    // Nothing is protected at 0, so the handler is not called and the answer stays 0. At 2 it is
    // called with 17 and makes it 19.
    EXPECT_EQ(fx.engine.CheckProtection(fx.text, 0, true).ToMask(), 0u);
    EXPECT_EQ(fx.engine.CheckProtection(fx.text, 2, true).ToMask(), 19u);
    // With ppCheckAllText the handler is also asked about an empty answer, which becomes 2.
    fx.engine.ProtectedProp.Include(P::ppCheckAllText);
    EXPECT_EQ(fx.engine.CheckProtection(fx.text, 0, true).ToMask(), 2u);
    EXPECT_EQ(asked, (std::vector<int32_t>{2, 0}));
    // Without a paragraph the answer is empty and the handler is not called, or it would be 2.
    EXPECT_EQ(fx.engine.CheckProtection(nullptr, 0, true).ToMask(), 0u);
}

TEST(EngineProtection, SuspensionNestsAndTooManyEnablesRaise) {
    ProtectionFixture fx;
    fx.engine.ProtectedProp.Include(P::ppParProtected);
    // Two suspensions need two EnableProtection calls: after the first, protection is still off,
    // and after the second the locked paragraph answers 31 again.
    fx.engine.DisableProtection();
    fx.engine.DisableProtection();
    EXPECT_TRUE(fx.engine.CheckProtection(fx.locked, 0, false).Empty());
    fx.engine.EnableProtection();
    EXPECT_TRUE(fx.engine.ProtectionDisabled());
    fx.engine.EnableProtection();
    EXPECT_EQ(fx.engine.CheckProtection(fx.locked, 0, false).ToMask(), 31u);
    try {
        fx.engine.EnableProtection();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "too many EnableProtection()!");
    }
    // The call that raised has not disturbed the counter: protection is still on.
    EXPECT_FALSE(fx.engine.ProtectionDisabled());
}

TEST(EngineProtection, ContainsProtectionLooksAtChildrenAndTheirChildren) {
    testing::TEditFixture fx;
    TParagraph* before = fx.Add(u"before");
    TParagraph* table = testing::BuildNamedTable(before, {2, 2});
    fx.engine.ProtectedProp.Include(P::ppParProtected);
    TParagraph* row0 = table->RowAt(0);
    TParagraph* row1 = table->RowAt(1);
    EXPECT_FALSE(fx.engine.ContainsProtection(table, false));
    row1->CellAt(1)->SetAttr(AttrCode::ParProtected, 1);
    EXPECT_TRUE(fx.engine.ContainsProtection(table, false));  // a cell is a child of a row
    EXPECT_FALSE(fx.engine.ContainsProtection(row0, false));
    EXPECT_TRUE(fx.engine.ContainsProtection(row1, false));
    EXPECT_FALSE(fx.engine.ContainsProtection(row1, true));  // nothing selected
    // With true as the second argument a protected cell counts only when selected, so the same
    // call changes its answer once this state is set.
    row1->CellAt(1)->State().Include(6);
    EXPECT_TRUE(fx.engine.ContainsProtection(row1, true));
    fx.engine.DisableProtection();
    EXPECT_FALSE(fx.engine.ContainsProtection(row1, false));
    EXPECT_FALSE(fx.engine.ContainsProtection(nullptr, false));
}

TEST(EngineProtection, FindOpenPairSkipsClosedPairsAndOtherKinds) {
    testing::TEditFixture fx;
    TParagraph* a = fx.Add(u"ab");
    TParagraph* b = fx.Add(u"cdef");
    // This opening object is never closed, so it is the answer whenever the pairs in b cancel out.
    TLXOTextObj* outer = a->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, false, true);
    b->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, 0, false, true);
    b->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, 0, true, true);
    b->InsertNewObject(4, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    const platform::TSet<TLXOTextObjType, 16> fields{TLXOTextObjType::lxoobjMergeField};
    // b: c [ d ] < e f
    EXPECT_EQ(fx.engine.FindOpenPair(b, 2, fields), b->ObjectAt(1));
    EXPECT_EQ(fx.engine.FindOpenPair(b, 1, fields),
              outer);  // the object at the place is not counted
    // A place past the end searches from the end: the closing object at 3 cancels the opening one
    // at 1, and the search goes on into the paragraph before.
    EXPECT_EQ(fx.engine.FindOpenPair(b, 99, fields), outer);
    EXPECT_EQ(fx.engine.FindOpenPair(a, 1, fields), nullptr);
    EXPECT_EQ(fx.engine.FindOpenPair(b, 7, {TLXOTextObjType::lxoobjHyperlink}), b->ObjectAt(4));
}

TEST(EngineProtection, CompareDirectionFollowsDocumentOrder) {
    testing::TEditFixture fx;
    TParagraph* a = fx.Add(u"ab");
    TParagraph* b = fx.Add(u"cd");
    // 1 means that the first place is not behind the second, 2 that it is. The paragraphs decide
    // before the positions: 1 and 0 on their own would give 2, as they do within one paragraph
    // below.
    EXPECT_EQ(fx.engine.CompareDirection(a, b, 1, 0), 1);
    EXPECT_EQ(fx.engine.CompareDirection(b, a, 0, 1), 2);
    EXPECT_EQ(fx.engine.CompareDirection(a, a, 1, 0), 2);
    EXPECT_EQ(fx.engine.CompareDirection(a, a, 1, 1), 1);
    EXPECT_EQ(fx.engine.CompareDirection(a, nullptr, 1, 1), 0);
    // Built outside the document's paragraphs, so there is no order between it and a, and the
    // answer is 0 as for null.
    TParagraph other(&fx.props, nullptr);
    EXPECT_EQ(fx.engine.CompareDirection(a, &other, 1, 1), 0);
}

}  // namespace
}  // namespace protection_test
}  // namespace richtext
