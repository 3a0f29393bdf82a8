// Paragraph attributes: tag names, copies between documents, typing
// attributes, style removal and the small queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system/object.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace parattrs_test {
namespace {

using testing::TTestDocument;
using testing::TTestProps;
using testing::TTestStyleSheet;

// Fixture for the paragraph tests. The members are built in declaration order, so the block gets a
// document that already exists but has no properties yet; the constructor body connects document,
// properties and style sheet afterwards. Keep the block below the document, which also makes it go
// first on destruction.
class ParAttrsTest : public ::testing::Test {
  protected:
    ParAttrsTest() {
        doc.SetProps(&props);
        props.Sheet = &sheet;
    }
    // Builds an attribute entry from slot and value pairs, adds it to the cache of the given
    // properties and returns its index as a character word. The index has a meaning only in that
    // cache, so a paragraph that belongs to other properties needs a word made with those. Flag
    // bits such as kAttrWordMisspelled are or-ed on top by the tests.
    uint32_t Word(std::initializer_list<std::pair<int32_t, uint16_t>> slots, TTestProps& where) {
        TLXOCharAttrEntry e;
        for (auto& s : slots) e.SetSlot(s.first, s.second);
        return static_cast<uint32_t>(where.AttrCache().AddEntry(e));
    }
    TTestProps props;
    TTestStyleSheet sheet;
    TTestDocument doc;
    TLXORTFDataBlock block{&doc};
};

TEST_F(ParAttrsTest, SetTagNameChoosesTypeAndStateAndGetTagNameAnswers) {
    struct Case {
        const char* name;
        uint8_t type;
        bool cell;
        bool header;
        const char* answer;
    };
    // Names match whatever their case, and the answer comes back in one fixed spelling: "TR" gives
    // "tr" and "rep_data" gives "REP_DATA". It need not be the name that was set, as "ul" answers
    // "DIR". Cells are told by state instead of type, so "td" and "th" leave type 0 and answer an
    // empty name. A name with no type of its own, here "section", gets type 1 and is answered from
    // the document's list.
    const Case kCases[] = {
        {"table", 6, false, false, "table"},
        {"TR", 7, false, false, "tr"},
        {"REP_GROUP", 11, false, false, "REP_GROUP"},
        {"rep_data", 13, false, false, "REP_DATA"},
        {"ul", 15, false, false, "DIR"},
        {"li", 2, false, false, "li"},
        {"code", 3, false, false, "CODE"},
        {"td", 0, true, false, ""},
        {"th", 0, true, true, ""},
        {"section", 1, false, false, "section"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TParagraph p(&block);
        p.SetTagName(c.name);
        EXPECT_EQ(p.ParType(), c.type);
        EXPECT_EQ(p.HasState(kParCell), c.cell);
        EXPECT_EQ(p.HasState(kParHeaderRow), c.header);
        EXPECT_EQ(p.GetTagName(), c.answer);
    }
    // Of the ten names above, "section" alone took a place in the document's list: index 1 is
    // filled and index 2 is still empty.
    EXPECT_NE(doc.GetTagName(1), "");
    EXPECT_EQ(doc.GetTagName(2), "");
    TParagraph p(&block);
    p.SetTagName("Section");  // the same name, ignoring case
    EXPECT_EQ(p.TagNameIndex(), 1);
    // A name with its own type needs no entry in the document, so the index goes back to 0.
    p.SetTagName("table");
    EXPECT_EQ(p.TagNameIndex(), 0);
    p.SetTagName(nullptr);
    EXPECT_EQ(p.ParType(), 0);
    TParagraph cell(&block);
    cell.SetTagName("td");
    cell.SetTagName("li");
    EXPECT_EQ(cell.ParType(), 0);  // a cell keeps its type
}

TEST_F(ParAttrsTest, SetParTypeMarksChangeOnlyWhenDifferent) {
    TParagraph p(&block);
    // Cleared first, so that the checks below see what SetParType does and not what construction
    // left behind.
    p.State().Exclude(kParChanged);
    p.SetParType(0);
    EXPECT_FALSE(p.HasState(kParChanged));
    p.SetParType(3);
    EXPECT_TRUE(p.HasState(kParChanged));
    EXPECT_STREQ(ParTypeElementName(15), "ol");
    EXPECT_EQ(ParTypeElementName(16), nullptr);
}

TEST_F(ParAttrsTest, CopyFromSamePropertiesCopiesArraysWhole) {
    TParagraph src(&block);
    // Two letters and, further down, one object make three positions, which is why the texts are
    // compared over a length of 3 and the object is looked for at position 2.
    src.SetText(u"ab", Word({{AttrCode::CharFontSize, 1200}}, props));
    src.SetParEndWord(src.WordAt(0));
    src.SetAttr(AttrCode::IndentLeft, 720);
    src.AppendObject(new TLXOTextObj(), 0);
    src.EnsureExtraStrings().Add("extra");
    TParagraph dst(&block);
    dst.CopyFrom(&src, true, {});
    EXPECT_EQ(std::u16string(dst.Text(), 3), std::u16string(src.Text(), 3));
    EXPECT_EQ(dst.GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(dst.WordAt(1), src.WordAt(1));
    EXPECT_EQ(dst.ParEndWord(), src.ParEndWord());
    ASSERT_NE(dst.ObjectAt(2), nullptr);
    // Objects are cloned, not shared: the copy has its own object, and that object names the new
    // paragraph as its owner.
    EXPECT_NE(dst.ObjectAt(2), src.ObjectAt(2));
    EXPECT_EQ(dst.ObjectAt(2)->Paragraph(), &dst);
    ASSERT_NE(dst.ExtraStrings(), nullptr);
    EXPECT_EQ(dst.ExtraStrings()->Count(), 1);
    EXPECT_TRUE(dst.HasState(kParChanged));
    EXPECT_TRUE(dst.HasState(kParLinesOutdated));
}

TEST_F(ParAttrsTest, CopyFromOtherPropertiesTranslatesFontsAndColours) {
    TTestProps other;
    // Font and colour numbers are indexes into the tables of these properties. The target may
    // number the same font differently, so a copy has to go by font name and colour value.
    const int32_t courier = other.GetFontNr("Courier");
    const int32_t red = other.GetColorNr(0x0000FF);
    TParagraph src(&other, nullptr);
    const uint32_t word = Word({{AttrCode::CharFont, static_cast<uint16_t>(courier)},
                                {AttrCode::CharColor, static_cast<uint16_t>(red)}},
                               other) |
                          kAttrWordCopyCleared | kAttrWordOptionalHyphen;
    src.SetText(u"xy", word);
    // The image lands between "x" and "y", so leaving it out also has to close the gap in the text
    // and in the words.
    src.InsertNewObject(1, TLXOTextObjType::lxoobjImage, word, false, false);
    TParagraph dst(&block);
    dst.CopyFrom(&src, true, {TLXOTextObjType::lxoobjImage});
    EXPECT_EQ(std::u16string(dst.Text(), static_cast<size_t>(dst.Count())),
              u"xy");  // the excluded image is dropped
    TLXOCharAttrEntry entry;
    // The copied word is looked up in the target's cache. Comparing it with the source word would
    // prove nothing, because the two indexes come from different caches.
    ASSERT_TRUE(props.AttrCache().GetEntry(dst.WordAt(0), entry));
    EXPECT_EQ(props.GetFontName(entry.Slot(AttrCode::CharFont)), "Courier");
    EXPECT_EQ(props.GetColor(entry.Slot(AttrCode::CharColor)), 0x0000FFu);
    // Of the two flags set on the source word, the optional hyphen survives the copy and
    // kAttrWordCopyCleared is taken off.
    EXPECT_EQ(dst.WordAt(0) & kAttrWordFlagMask, kAttrWordOptionalHyphen);
}

TEST_F(ParAttrsTest, CopyWithoutTextTakesTheFirstPlainCharactersWord) {
    TParagraph src(&block);
    // The object comes first with word 3 and the letter follows with word 4. The end word becomes
    // 4, so the object is passed over in the search for a word to keep.
    src.AppendObject(new TLXOTextObj(), 3);
    src.AppendChar(u'a', 4);
    TParagraph dst(&block);
    dst.CopyFrom(&src, false, {});
    EXPECT_EQ(dst.ParEndWord(), 4u);
    EXPECT_EQ(dst.Count(), 0);
}

TEST_F(ParAttrsTest, EffectiveWordFollowsTheWordBeforeABlank) {
    TParagraph p(&block);
    p.SetText(u"ab cd", 1);
    // The words by position are now a=1, b=2, blank=3, c=4, d=1. Giving the blank a word of its
    // own shows whether the answer came from it or from the letter before it.
    p.SetWordAt(1, 2);
    p.SetWordAt(2, 3);
    p.SetWordAt(3, 4);
    struct Case {
        int32_t pos;
        uint32_t expected;
    };
    // Position 2 is the blank and answers 2, the word of "b", instead of its own 3. Position 3 is
    // a letter and answers its own 4. Positions outside the text are allowed: 9 answers 1 like the
    // last letter, and -3 answers 1 like the first.
    const Case kCases[] = {{0, 1}, {2, 2}, {3, 4}, {9, 1}, {-3, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(p.EffectiveWordAt(c.pos, TLXOSkipCharTest(), nullptr), c.expected);
    }
    // Skipping the "c": the search starts one back, at the blank after "b".
    TLXOSkipCharTest skipC = [](const TParagraph* par, int32_t pos, TLXORTFEngineBasis*) {
        return par->Text()[pos] == u'c';
    };
    // With "c" skipped the search stands on the blank at 2, where the rule for blanks applies
    // again and leads to the 2 of "b".
    EXPECT_EQ(p.EffectiveWordAt(3, skipC, nullptr), 2u);
}

TEST_F(ParAttrsTest, EffectiveWordWalksBackOverManyEmptyParagraphs) {
    // A file of many empty lines: the caret paragraph takes the word at the
    // end of the last paragraph with text, however far back it is.
    constexpr int32_t kEmpty = 50000;
    TParagraph* first = new TParagraph(&block);
    first->SetText(u"ab", 6);
    block.FirstPar = first;
    TParagraph* last = first;
    // The chain is linked by hand through a tail pointer, so building it takes one step per
    // paragraph. A look-up that called itself for each paragraph would go 50,000 calls deep here.
    for (int32_t i = 0; i < kEmpty; ++i) {
        auto* p = new TParagraph(&block);
        last->LinkNext(p);
        last = p;
    }
    struct Case {
        const char* what;
        std::u16string firstText;
        std::u16string secondText;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"text at the start", u"ab", u"", 6},
        // The walk runs out at the block's first paragraph; its next
        // paragraph decides: with text its first word, else nothing.
        {"nothing before, text after the first", u"", u"c", 7},
        {"nothing at all", u"", u"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The chain is reused, so both texts are set anew in each case. With an empty text the
        // word 6 has no character to sit on, which is why the last case expects 0.
        first->SetText(c.firstText, 6);
        first->Next()->SetText(c.secondText, 7);
        EXPECT_EQ(last->EffectiveWordAt(0, TLXOSkipCharTest(), nullptr), c.expected);
    }
    block.Clear(true);
}

TEST_F(ParAttrsTest, FontSizeAtFallsBackToTheInheritedSize) {
    TParagraph p(&block);
    p.SetText(u"ab", Word({{AttrCode::CharFontSize, 1400}}, props));
    p.SetWordAt(1, 0);
    // Position 0 has a size in its word. Position 1 has word 0 and position 5 lies past the text,
    // so both fall back to 1100 while the paragraph sets no size. Once the paragraph has 900,
    // position 1 answers that instead.
    EXPECT_EQ(p.CharFontSizeAt(0), 1400);
    EXPECT_EQ(p.CharFontSizeAt(1), 1100);
    EXPECT_EQ(p.CharFontSizeAt(5), 1100);
    p.SetAttr(AttrCode::CharFontSize, 900);
    EXPECT_EQ(p.CharFontSizeAt(1), 900);
    p.SetParEndWord(Word({{AttrCode::CharFontSize, 2000}}, props));
    // A negative position asks for the size of the paragraph end, taken from the end word.
    EXPECT_EQ(p.CharFontSizeAt(-1), 2000);
}

TEST_F(ParAttrsTest, RemoveCharAttrsOfStyleKeepsFlagsAndCachesTheTranslation) {
    auto& style = sheet.Add(5, &props, "Heading");
    style.TextStyle()->SetAttr(AttrCode::CharFontSize, 1600);
    style.TextStyle()->SetAttr(AttrCode::CharStyleMask, 1);
    style.TextStyle()->SetAttr(AttrCode::CharStyleON, 1);
    TParagraph p(&block);
    // The slot's size 16 counts as equal to the style's 1600, so it is removed. The style covers
    // bit 1 of the character styles, so mask and values both go from 3 to 2. The colour is not
    // part of the style and stays.
    const uint32_t bigBold = Word({{AttrCode::CharFontSize, 16},
                                   {AttrCode::CharStyleMask, 3},
                                   {AttrCode::CharStyleON, 3},
                                   {AttrCode::CharColor, 2}},
                                  props);
    p.SetText(u"ab", bigBold | kAttrWordMisspelled);
    p.RemoveCharAttrsOfStyle(style.TextStyle(), true, nullptr);
    TLXOCharAttrEntry entry;
    ASSERT_TRUE(props.AttrCache().GetEntry(p.WordAt(0), entry));
    EXPECT_FALSE(entry.Has(AttrCode::CharFontSize));
    EXPECT_EQ(entry.Slot(AttrCode::CharStyleMask), 2);
    EXPECT_EQ(entry.Slot(AttrCode::CharStyleON), 2);
    EXPECT_EQ(entry.Slot(AttrCode::CharColor), 2);
    // Both characters had the same word and must end with the same one. The remembered translation
    // holds the old index without flags, so characters that differ just in their flags can share
    // it.
    EXPECT_EQ(p.WordAt(1), p.WordAt(0));
    EXPECT_EQ(p.WordAt(0) & kAttrWordFlagMask, kAttrWordMisspelled);
    EXPECT_TRUE(props.LastStyleTranslation.Valid);
    EXPECT_EQ(props.LastStyleTranslation.OldIndex, bigBold);
    // A size that differs from the style's stays when only equal values go.
    TParagraph q(&block);
    const uint32_t other = Word({{AttrCode::CharFontSize, 12}}, props);
    q.SetText(u"c", other);
    q.RemoveCharAttrsOfStyle(style.TextStyle(), true, nullptr);
    EXPECT_EQ(q.WordAt(0), other);
}

TEST_F(ParAttrsTest, StateDeepAndPlainQueries) {
    TParagraph p(&block);
    // The result tells whether anything changed: true the first time, false on a repeat. State 40
    // is refused in the same way.
    EXPECT_TRUE(p.SetStateDeep(27));
    EXPECT_FALSE(p.SetStateDeep(27));
    EXPECT_FALSE(p.SetStateDeep(40));
    // The paragraph has no children, so the question about children also counts the paragraph
    // itself.
    EXPECT_TRUE(p.HasStateInChildren(27));
    EXPECT_TRUE(p.IsHiddenPar());
    EXPECT_TRUE(p.ClearStateDeep(27));
    EXPECT_FALSE(p.ClearStateDeep(27));
    EXPECT_FALSE(p.IsHiddenPar());
    p.SetMeasuredWidth(96);
    // The width goes from pixels to twips at 15 twips a pixel: 96 * 15 = 1440.
    EXPECT_EQ(p.MeasuredWidthTwips(), 1440);
    p.SetParID(42);
    EXPECT_EQ(p.GetParID(), 42);
    p.State().Exclude(kParChanged);
    p.ClearParAttrs();
    EXPECT_TRUE(p.HasState(kParChanged));
    EXPECT_EQ(p.GetParID(), 0);
    EXPECT_TRUE(p.IsBlank());
    EXPECT_EQ(p.GetTextAreaWidth(), 12240 - 1880 - 1880);
}

TEST_F(ParAttrsTest, ClearCharAttrsKeepsOnlyFlagBits) {
    TParagraph p(&block);
    p.SetText(u"ab", 7 | kAttrWordOptionalHyphen);
    p.SetParEndWord(7);
    p.SetAttr(AttrCode::CharFontSize, 1200);
    p.SetAttr(AttrCode::IndentLeft, 100);
    p.ClearCharAttrs(true);
    // The index part of the word is cleared and the flag above it stays. On the paragraph itself
    // the font size goes as a character attribute, while the indent stays as a paragraph
    // attribute.
    EXPECT_EQ(p.WordAt(0), kAttrWordOptionalHyphen);
    EXPECT_EQ(p.ParEndWord(), 0u);
    EXPECT_EQ(p.GetAttr(AttrCode::CharFontSize, -1), -1);
    EXPECT_EQ(p.GetAttr(AttrCode::IndentLeft, -1), 100);
}

TEST_F(ParAttrsTest, HiddenTextHidesAParagraphOnlyWithTheOption) {
    TParagraph p(&block);
    // The mask says that bit 64 is set explicitly and the second slot gives its value, so both are
    // needed to switch it on. The text is empty here, so the end word decides.
    p.SetParEndWord(Word({{AttrCode::CharStyleMask, 64}, {AttrCode::CharStyleON, 64}}, props));
    EXPECT_FALSE(p.IsHiddenPar());
    doc.FormatOptions.Include(TLXOFormatOption::lxofHideParagraphWithHiddenText);
    EXPECT_TRUE(p.IsHiddenPar());
    p.SetText(u"\x01", Word({{AttrCode::CharStyleMask, 64}, {AttrCode::CharStyleON, 64}}, props));
    p.State().Exclude(kParChanged);
    EXPECT_TRUE(p.IsHiddenPar());
    p.SetText(u"a", 0);
    p.State().Exclude(kParChanged);
    EXPECT_TRUE(p.IsHiddenPar());  // no width measured: counts as hidden
    // The metrics array has to exist before a width can be written. One character with a width
    // above 0 is enough to make the paragraph visible.
    p.EnsureMetrics();
    p.Metrics()[0].Width = 5;
    EXPECT_FALSE(p.IsHiddenPar());
}

TEST_F(ParAttrsTest, BorderBoxIndentsOfASingleParagraph) {
    TParagraph p(&block);
    int32_t left = -1, right = -1;
    EXPECT_FALSE(p.GetBorderBoxIndents(left, right));
    // Without a border the answer is false, yet the output is still written: left goes from -1 to
    // 0, so a caller never reads its old value.
    EXPECT_EQ(left, 0);
    p.SetAttr(AttrCode::BorderFlags, 0xF);
    p.SetAttr(AttrCode::IndentLeft, 720);
    p.SetAttr(AttrCode::IndentFirst, -360);
    p.SetAttr(AttrCode::IndentRight, 200);
    EXPECT_TRUE(p.GetBorderBoxIndents(left, right));
    // A negative first-line indent reaches out to the left of the other lines, and the box has to
    // enclose it: 720 - 360 = 360.
    EXPECT_EQ(left, 360);
    EXPECT_EQ(right, 200);
}

TEST_F(ParAttrsTest, SectionStartsAreFoundForTheParagraph) {
    TParagraph p(&block);
    EXPECT_EQ(p.GetSectionHeader(), nullptr);
    TLXORTFSectionProps* section = p.StartNewSection();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(p.HasState(kParSectionStart));
    EXPECT_EQ(p.GetSectionHeader(), section);
}

TEST_F(ParAttrsTest, PageOfLineSearchesAroundTheRememberedPage) {
    TParagraph p(&block);
    doc.Pages.resize(5);
    doc.Pages[3].push_back({&p, 1});
    doc.Pages[0].push_back({&p, 0});
    p.PageIndex = 4;
    EXPECT_EQ(p.PageOfLine(1), 3);
    EXPECT_EQ(p.PageOfLine(0), 0);
    EXPECT_EQ(p.PageOfLine(7), 4);
    // Built without a block, this paragraph has no pages to search, so its remembered page is the
    // answer.
    TParagraph loose(&props, nullptr);
    loose.PageIndex = 2;
    EXPECT_EQ(loose.PageOfLine(0), 2);
}

// A nesting far deeper than any reader makes: building it, the inherited
// look-ups from its deepest paragraph and freeing it use no stack per level.
TEST_F(ParAttrsTest, DeepNestingIsBuiltLookedUpAndFreedLevelByLevel) {
    constexpr int32_t kDepth = kMaxParDepth;
    auto root = std::make_unique<TParagraph>(&block);
    root->SetAttr(AttrCode::IndentLeft, 77);
    root->SetAttr(AttrCode::BorderFlags, 0x3);
    TParagraph* deepest = root.get();
    // AppendChild with null makes a new child and returns it. After the loop the deepest paragraph
    // stands exactly at the depth bound, so the append near the end of the test is the first one
    // too many.
    for (int32_t i = 0; i < kDepth; ++i) deepest = deepest->AppendChild(nullptr);
    deepest->SetAttr(AttrCode::BorderFlags, 0x8);
    EXPECT_EQ(deepest->GetAttrInherited(AttrCode::IndentLeft, 0), 77);
    int32_t value = 0;
    EXPECT_FALSE(deepest->FindAttrInherited(AttrCode::IndentRight, value));
    int32_t bits = 0;
    EXPECT_TRUE(deepest->FindAttrBitsInherited(AttrCode::BorderFlags, bits));
    // Bits are gathered over all levels instead of stopping at the nearest value: 0x8 here and 0x3
    // at the root give 0xB.
    EXPECT_EQ(bits, 0xB);
    // A paragraph cannot take its own ancestor as a child, nor a child
    // past the depth bound.
    EXPECT_ANY_THROW(deepest->AppendChild(root->FirstChild()));
    EXPECT_THROW(deepest->AppendChild(nullptr), platform::Exception);
    // Freed here and not at the end of the scope, so that taking down the whole depth is a visible
    // step of the test.
    root.reset();
}

}  // namespace
}  // namespace parattrs_test
}  // namespace richtext
