// Paragraph lines: line building and re-wrapping, line and position queries,
// right-to-left positions and the character rules of words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace lines_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;

// Fixed metrics at 96 dpi and the default 11 pt: em 15, so a lower-case
// letter is 8 wide, a blank 5, "m" 12; every character is 15 high with
// ascent 12.
constexpr int32_t kLetter = 8;
constexpr int32_t kBlank = 5;
constexpr uint16_t kHeight = 15;

// Supplies the document, cursor, block and engine that the paragraphs of each test work with. A
// paragraph goes through three steps: SetText stores the characters, MeasureParagraph fills their
// metrics, and RewrapLines breaks them into lines. Make stops after the second step so that a test
// can set attributes first; Laid runs all three.
class LinesTest : public ::testing::Test {
  protected:
    // The cursor takes the document's address and the document is then pointed back at the cursor,
    // so the two refer to each other before a test body starts.
    LinesTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
    }

    // A measured paragraph of the text, not yet broken into lines.
    std::unique_ptr<TParagraph> Make(const std::u16string& text) {
        auto p = std::make_unique<TParagraph>(&props, &block);
        p->SetText(text, 0);
        engine.MeasureParagraph(&block, p.get(), 0, p->Count());
        return p;
    }
    // Measured and laid out for a width.
    std::unique_ptr<TParagraph> Laid(const std::u16string& text, int32_t width) {
        auto p = Make(text);
        // A flag value of 1 asks for full layout at the given width, and 0 as the result means it
        // was completed. EXPECT is used because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(p->RewrapLines(false, width, 1), 0);
        return p;
    }

    // The declaration order matters: members are built from top to bottom and destroyed in
    // reverse, so the document exists before the cursor and block that take its address and
    // outlives both.
    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TLXORTFDataBlock block{&doc};
    TTestEngine engine;
};

struct LineShape {
    // The length includes a trailing blank or line break, so the start plus the length is where
    // the next line starts.
    int32_t start;
    int32_t length;
};

void ExpectLines(const TParagraph& p, const std::vector<LineShape>& expected) {
    // A wrong count leaves this helper before the loop can index past the line records. It ends
    // only the helper, so the calling test carries on.
    ASSERT_EQ(p.LineCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Lines()[i].StartPos, expected[i].start);
        EXPECT_EQ(p.Lines()[i].CharCount, expected[i].length);
    }
}

TEST_F(LinesTest, FullLayoutBreaksAfterTheLastBlankThatFits) {
    // "aaaa " ends at 37, "bbbb" at 69, the next blank at 74; "c" would end
    // at 82 beyond 80.
    auto p = Laid(u"aaaa bbbb cccc", 80);
    // The blank at position 9 belongs to the first line, which makes its length 10.
    ExpectLines(*p, {{0, 10}, {10, 4}});
    EXPECT_FALSE(p->HasState(kParLinesOutdated));
    EXPECT_EQ(p->Lines()[0].Height, kHeight);
    EXPECT_EQ(p->Lines()[0].Baseline, 12);
    EXPECT_EQ(p->Lines()[0].AvailWidth, 80);
    EXPECT_EQ(p->LastLineIndex(), 1);
    EXPECT_EQ(p->LineLength(1), 4);
    // A line index outside the records, on either side, answers 0.
    EXPECT_EQ(p->LineLength(2), 0);
    EXPECT_EQ(p->LineLength(-1), 0);
}

TEST_F(LinesTest, LineAndPositionQueries) {
    auto p = Laid(u"aaaa bbbb cccc", 80);
    struct Case {
        const char* what;
        int32_t got;
        int32_t expected;
    };
    const Case kCases[] = {
        {"start of line 1", p->LineStartPos(1), 10},
        {"start of line 0", p->LineStartPos(0), 0},
        {"start clamps to last line", p->LineStartPos(7), 10},
        {"end of line 0", p->LineEndPos(0), 9},
        {"end of line 1", p->LineEndPos(1), 13},
        {"end of negative line", p->LineEndPos(-1), 0},
        {"line of 3", p->LineOfPos(3, false), 0},
        {"line of a line start", p->LineOfPos(10, false), 1},
        {"line of a line start at end", p->LineOfPos(10, true), 0},
        {"line of the paragraph end", p->LineOfPos(14, false), 1},
        {"line beyond the text", p->LineOfPos(99, false), 1},
        {"position in line 1", p->PosInLine(12), 2},
        {"position in line beyond", p->PosInLine(20), 10},
        {"move to column 2", p->MovePosInLine(11, 2), 12},
        {"column beyond the line", p->MovePosInLine(3, 50), 10},
        {"negative column", p->MovePosInLine(12, -1), 10},
        {"x of column 5", p->LinePosX(0, 5), 4 * kLetter + kBlank},
        {"x of column 0", p->LinePosX(1, 0), 0},
        {"x past the line", p->LinePosX(1, 9), 4 * kLetter},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(LinesTest, QueriesWithoutLines) {
    auto p = Make(u"abc");
    EXPECT_EQ(p->LineCount(), 0);
    // Without records the last index is 0, not -1, so LineCount has to be checked before indexing
    // with it. Positions are then treated as columns of a single line and are not limited by the
    // text: column 7 is returned for three characters.
    EXPECT_EQ(p->LastLineIndex(), 0);
    EXPECT_EQ(p->PosInLine(2), 2);
    EXPECT_EQ(p->MovePosInLine(1, 7), 7);
    EXPECT_EQ(p->LineOfPos(2, false), 0);
}

TEST_F(LinesTest, InsertedTextMakesLineEndsAnswerZeroUntilRewrapped) {
    auto p = Laid(u"aaaa bbbb cccc", 80);
    p->InsertText(2, u"x", 0);
    EXPECT_TRUE(p->HasState(kParLinesOutdated));
    // Old records no longer match the text after an insertion, so these queries answer 0 instead
    // of a stale position.
    EXPECT_EQ(p->LineStartPos(1), 0);
    EXPECT_EQ(p->LineEndPos(0), 0);
    bool exact = true;
    EXPECT_EQ(p->PosFromX(0, 20, exact), 0);
    EXPECT_FALSE(exact);
    // Wrapping works on the metrics, so the changed text is measured again first.
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    ASSERT_EQ(p->RewrapLines(false, 80, 1), 0);
    EXPECT_EQ(p->LineStartPos(1), 11);
}

TEST_F(LinesTest, LineBreakEndsItsLine) {
    auto p = Laid(u"ab\n", 200);
    // The break character counts in the line it ends. When it is the last character, an empty line
    // follows it, so that a position after the break has a line.
    ExpectLines(*p, {{0, 3}, {3, 0}});
    EXPECT_EQ(p->LineOfPos(2, false), 0);
    EXPECT_EQ(p->Metrics()[2].Width, 1);
    // Advance is the distance from the start of the previous character, here the width of "b". At
    // the start of a line it holds the leading offset instead, which is 0 in the second paragraph.
    EXPECT_EQ(p->Metrics()[2].Advance, kLetter);

    auto q = Laid(u"ab\ncd", 200);
    ExpectLines(*q, {{0, 3}, {3, 2}});
    EXPECT_EQ(q->LineOfPos(3, false), 1);
    EXPECT_EQ(q->Metrics()[3].Advance, 0);
}

TEST_F(LinesTest, CharacterWiderThanTheLineFormsALineOfItsOwn) {
    auto p = Laid(u"mmm", 5);
    // Each "m" is 12 wide and none fits into 5, yet every line takes at least one character;
    // otherwise layout would make no progress.
    ExpectLines(*p, {{0, 1}, {1, 1}, {2, 1}});
    // In a one-character line only the character's offset counts.
    EXPECT_EQ(p->LinePosX(1, 1), 0);
}

TEST_F(LinesTest, CharacterLimitBreaksLines) {
    auto p = Make(u"abcdefg");
    p->SetAttr(AttrCode::CharsPerLine, 3);
    // The width of 1000 would hold all seven letters, so only the character limit can cause these
    // breaks.
    ASSERT_EQ(p->RewrapLines(false, 1000, 1), 0);
    ExpectLines(*p, {{0, 3}, {3, 3}, {6, 1}});
}

TEST_F(LinesTest, EmptyParagraphHasOneLineOfItsEmptyHeight) {
    auto p = Laid(u"", 100);
    ExpectLines(*p, {{0, 0}});
    EXPECT_EQ(p->Lines()[0].Height, kHeight);
    EXPECT_EQ(p->MaxCharHeight(), kHeight);
    // The end is computed as start plus length minus 1, which gives -1 for an empty line. Code
    // that indexes with it has to expect that.
    EXPECT_EQ(p->LineEndPos(0), -1);

    auto cell = Make(u"");
    cell->State().Include(kParCell);
    ASSERT_EQ(cell->RewrapLines(false, 100, 1), 0);
    // An empty paragraph marked as a cell adds no height, although the same text outside a cell is
    // one line high.
    EXPECT_EQ(cell->Lines()[0].Height, 0);
}

TEST_F(LinesTest, AlignmentPlacesTheFirstCharacter) {
    struct Case {
        int32_t alignment;
        uint16_t offset;
    };
    // "ab" is 16 wide, which leaves 84 of 100. Value 1 puts half of that in front of the text and
    // value 2 all of it; the offset is kept in the first character's Advance, and LinePosX
    // includes it.
    const Case kCases[] = {{0, 0}, {1, 42}, {2, 84}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.alignment);
        auto p = Make(u"ab");
        p->SetAttr(AttrCode::Alignment, c.alignment);
        ASSERT_EQ(p->RewrapLines(false, 100, 1), 0);
        EXPECT_EQ(p->Metrics()[0].Advance, c.offset);
        EXPECT_EQ(p->LinePosX(0, 0), c.offset);
    }
}

TEST_F(LinesTest, JustifyStretchesBlanksOfLinesThatDoNotEndTheParagraph) {
    // Justified blanks are half their height wide (7): "aa bb " ends with
    // "bb" at 39, leaving 11 for the one inner blank.
    auto p = Make(u"aa bb cc dd");
    p->SetAttr(AttrCode::Alignment, 3);
    ASSERT_EQ(p->RewrapLines(false, 50, 1), 0);
    // "aa bb " ends at 46, and the next letter would end at 54, beyond 50.
    ExpectLines(*p, {{0, 6}, {6, 5}});
    EXPECT_EQ(p->Metrics()[2].Width, 7 + 11);
    EXPECT_EQ(p->Metrics()[3].Advance, 7 + 11);
    // The trailing blank and the last line get nothing.
    EXPECT_EQ(p->Metrics()[5].Width, 7);
    EXPECT_EQ(p->Metrics()[8].Width, 7);
    // The position is the sum of the advances, 8 + 8 + 18, so stretching a blank has to update
    // both its own Width and the Advance of the character after it.
    EXPECT_EQ(p->LinePosX(0, 3), 2 * kLetter + 18);
}

TEST_F(LinesTest, JustifyLeavesBlanksBeforeTheLastTab) {
    // Stop at 720 twips = 48: "a b" ends at 23, the tab reaches 48, "c d "
    // follows; "e" would end beyond 90, so the line ends at "d" (71).
    auto p = Make(u"a b\tc d eeee");
    p->TabAdd(720, TTabKind::tkLeft, 0, 0);
    p->SetAttr(AttrCode::Alignment, 3);
    ASSERT_EQ(p->RewrapLines(false, 90, 1), 0);
    ExpectLines(*p, {{0, 8}, {8, 4}});
    // The blank before the tab keeps its 7. Stretching it would move "b" against the tab stop, so
    // the spare 90 - 71 = 19 goes to the blank after the tab alone.
    EXPECT_EQ(p->Metrics()[3].Width, 48 - 23);
    EXPECT_EQ(p->Metrics()[1].Width, 7);
    EXPECT_EQ(p->Metrics()[5].Width, 7 + 19);
}

TEST_F(LinesTest, TabsReachTheirStops) {
    struct Case {
        const char* what;
        TTabKind kind;
        int32_t position;
        uint16_t width;
    };
    // "ab" ends at 16; the stop at 1440 twips is x 96; the text after the
    // tab ("cd") is 16 wide.
    const Case kCases[] = {
        {"left", TTabKind::tkLeft, 1440, 96 - 16},
        {"right", TTabKind::tkRight, 1440, 96 - 16 - 16 - 1},
        {"centre", TTabKind::tkCenter, 1440, 96 - 16 - 8 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto p = Make(u"ab\tcd");
        p->TabAdd(c.position, c.kind, 0, 0);
        ASSERT_EQ(p->RewrapLines(false, 500, 1), 0);
        EXPECT_EQ(p->Metrics()[2].Width, c.width);
    }
}

TEST_F(LinesTest, TabWithoutStopGivesUpUnlessLaidOutAsWebPage) {
    auto p = Make(u"ab\tcd");
    const uint16_t measured = p->Metrics()[2].Width;
    // The result 1 means the routine gave up because it found no stop for the tab. In web page
    // mode the tab keeps its measured width and the layout completes.
    EXPECT_EQ(p->RewrapLines(false, 500, 1), 1);
    doc.AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    EXPECT_EQ(p->RewrapLines(false, 500, 1), 0);
    EXPECT_EQ(p->Metrics()[2].Width, measured);
}

TEST_F(LinesTest, AGiveUpHalfWayLeavesTheLinesOutOfDate) {
    // Two words a line; the tab comes on the second line, with the next
    // default stop (1440 twips) inside the line (1500 twips): no own stop.
    auto p = Laid(u"abab abab abab abab", 100);
    ASSERT_FALSE(p->HasState(kParLinesOutdated));
    p->SetText(u"abab abab abab ab\tab", 0);
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    // Layout clears the bit once it has measured the paragraph.
    p->State().Exclude(kParLinesOutdated);
    EXPECT_EQ(p->RewrapLines(false, 100, 1), 1);
    // The bit was cleared just above, so RewrapLines itself has to set it again. The position
    // queries below depend on it: without the bit they would read records that are only partly
    // rewritten.
    EXPECT_TRUE(p->HasState(kParLinesOutdated));
    bool exact = true;
    EXPECT_EQ(p->LineStartPos(1), 0);
    EXPECT_EQ(p->LineEndPos(1), 0);
    EXPECT_EQ(p->PosFromX(1, 3 * kLetter, exact), 0);
    // The quick re-wrap gives up the same way.
    auto q = Laid(u"ab", 6 * kLetter);
    q->TabAdd(10000, TTabKind::tkLeft, 0, 0);
    // "ab" contains no tab character; a tab stop on the paragraph is enough for the quick path to
    // refuse.
    EXPECT_EQ(q->RewrapLines(false, 0, 0), 1);
    EXPECT_TRUE(q->HasState(kParLinesOutdated));
}

TEST_F(LinesTest, HangingIndentTabReachesTheLeftIndent) {
    // Left indent 720, first line -720: the first line starts at 0, so a tab
    // at its start reaches x 48.
    auto p = Make(u"\tab");
    p->SetAttr(AttrCode::IndentLeft, 720);
    p->SetAttr(AttrCode::IndentFirst, -720);
    ASSERT_EQ(p->RewrapLines(false, 500, 1), 0);
    // 720 twips are 48 pixels at 96 dpi. The left indent acts as a stop although none was added;
    // with the option set below, that stop disappears and the tab makes the layout give up.
    EXPECT_EQ(p->Metrics()[0].Width, 48);

    doc.FormatOptions.Include(TLXOFormatOption::lxofDontTabToIndentFirst);
    auto q = Make(u"\tab");
    q->SetAttr(AttrCode::IndentLeft, 720);
    q->SetAttr(AttrCode::IndentFirst, -720);
    EXPECT_EQ(q->RewrapLines(false, 500, 1), 1);
}

TEST_F(LinesTest, ObjectsTakeTheirSize) {
    // With no reference engine the object's own size in twips is used, so this has to be set
    // before the paragraph is measured.
    doc.ReferenceEngine = nullptr;
    auto p = Make(u"a");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjImage, 0, false, false);
    ASSERT_NE(obj, nullptr);
    obj->Width = 1440;
    obj->Height = 720;
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    ASSERT_EQ(p->RewrapLines(false, 500, 1), 0);
    EXPECT_EQ(p->Metrics()[1].Width, 96);
    EXPECT_EQ(p->Metrics()[1].Height, 48);
    EXPECT_EQ(p->Metrics()[1].Ascent, 0);
    // The object fills one character position, and the taller of the two characters gives the line
    // height.
    EXPECT_EQ(p->Lines()[0].Height, 48);

    // In full mode the format engine sizes the object.
    doc.ReferenceEngine = &engine;
    ASSERT_EQ(p->RewrapLines(false, 500, 1), 0);
    EXPECT_EQ(p->Metrics()[1].Width, 16);
    EXPECT_EQ(p->Metrics()[1].Height, 16);
}

TEST_F(LinesTest, QuickRewrapScalesWideObjectsToTheLine) {
    auto p = Make(u"");
    TLXOTextObj* obj = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    ASSERT_NE(obj, nullptr);
    obj->Width = 2880;
    obj->Height = 720;
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    ASSERT_EQ(p->RewrapLines(false, 100, 1), 0);
    // Full layout leaves the object at its 192 pixels, although the line is only 100 wide.
    ExpectLines(*p, {{0, 1}});
    ASSERT_EQ(p->RewrapLines(false, 0, 0), 0);
    EXPECT_EQ(p->Metrics()[0].Width, 100);
    // Quick re-wrapping keeps the proportions: 48 * 100 / 192 is 25.
    EXPECT_EQ(p->Metrics()[0].Height, 25);
}

TEST_F(LinesTest, QuickRewrapKeepsTheLineCount) {
    auto p = Laid(u"aaaa bbbb", 80);
    ExpectLines(*p, {{0, 9}});
    // Typing that still fits re-wraps in place.
    p->InsertText(9, u"b", 0);
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    // The width passed is 0, so the quick path works with the 80 known from the earlier layout.
    // Ten characters end at 77 and still fit.
    EXPECT_EQ(p->RewrapLines(false, 0, 0), 0);
    ExpectLines(*p, {{0, 10}});
    EXPECT_FALSE(p->HasState(kParLinesOutdated));

    // Text that needs one more line: the first line is rewritten, the
    // routine gives up and the lines stay out of date.
    p->InsertText(10, u" cccc", 0);
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    EXPECT_EQ(p->RewrapLines(false, 0, 0), 1);
    ExpectLines(*p, {{0, 11}});
    EXPECT_TRUE(p->HasState(kParLinesOutdated));
}

TEST_F(LinesTest, QuickRewrapDropsLinesWhenFewerAreNeeded) {
    auto p = Laid(u"aaaa bbbb cccc", 80);
    ASSERT_EQ(p->LineCount(), 2);
    // Only "aaaa" remains, which needs one line instead of two.
    p->DeleteChars(4, 10);
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    EXPECT_EQ(p->RewrapLines(false, 0, 0), 1);
    // The records are removed altogether, not cut to one, so a full layout has to follow before
    // lines can be used again.
    EXPECT_EQ(p->LineCount(), 0);
}

TEST_F(LinesTest, QuickRewrapLeavesHardCasesToLayout) {
    struct Case {
        const char* what;
        // This goes in as the first argument of RewrapLines. It lets tab stops and justified text
        // through; the right-to-left, numbered, update and web page cases are refused even with
        // it.
        bool lenient;
        int32_t expected;
        void (*prepare)(TParagraph&, TTestDocument&);
    };
    const Case kCases[] = {
        {"plain", false, 0, [](TParagraph&, TTestDocument&) {}},
        {"tab stop", false, 1,
         [](TParagraph& p, TTestDocument&) { p.TabAdd(720, TTabKind::tkLeft, 0, 0); }},
        {"tab stop, lenient", true, 0,
         [](TParagraph& p, TTestDocument&) { p.TabAdd(720, TTabKind::tkLeft, 0, 0); }},
        {"layout mark", false, 1,
         [](TParagraph& p, TTestDocument&) { p.State().Include(kParNoQuickWrap1); }},
        {"justified", false, 1,
         [](TParagraph& p, TTestDocument&) { p.SetAttr(AttrCode::Alignment, 3); }},
        {"justified, lenient", true, 0,
         [](TParagraph& p, TTestDocument&) { p.SetAttr(AttrCode::Alignment, 3); }},
        {"right to left", true, 1,
         [](TParagraph& p, TTestDocument&) { p.State().Include(kParRightToLeft); }},
        {"numbered", true, 1,
         [](TParagraph& p, TTestDocument&) { p.SetAttr(AttrCode::NumberStyle, 2); }},
        {"inside an update", true, 1, [](TParagraph&, TTestDocument& d) { d.BeginUpdate(); }},
        {"web page", true, 1,
         [](TParagraph&, TTestDocument& d) {
             d.AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        while (doc.UpdateCount() > 0) doc.EndUpdate();
        // The document is shared by all the cases, so options and open updates left by the
        // previous one are cleared before the paragraph is laid out.
        doc.FormatOptions.Clear();
        doc.AsWebpage.Clear();
        auto p = Laid(u"aaaa bbbb", 80);
        // The obstacle is added after a successful layout, so a refusal comes from the obstacle
        // and not from missing lines.
        c.prepare(*p, doc);
        EXPECT_EQ(p->RewrapLines(c.lenient, 0, 0), c.expected);
    }
    while (doc.UpdateCount() > 0) doc.EndUpdate();
    doc.FormatOptions.Clear();
    doc.AsWebpage.Clear();

    // A character taller than its line is left to layout unless flag bit 1
    // accepts it.
    auto p = Laid(u"ab", 80);
    p->Metrics()[1].Height = 40;
    EXPECT_EQ(p->RewrapLines(false, 0, 0), 1);
    EXPECT_EQ(p->RewrapLines(false, 0, 2), 0);
    // An accepted taller character also raises the line from 15 to 40.
    EXPECT_EQ(p->Lines()[0].Height, 40);

    // Without a text block there is nothing to re-wrap quickly.
    TParagraph loose(&props, nullptr);
    loose.SetText(u"ab", 0);
    engine.MeasureParagraph(nullptr, &loose, 0, 2);
    ASSERT_EQ(loose.RewrapLines(false, 80, 1), 0);
    // Full layout worked without a block, and the quick path refuses even in lenient mode.
    EXPECT_EQ(loose.RewrapLines(true, 0, 0), 1);
}

TEST_F(LinesTest, PosFromXFindsTheCharacterUnderX) {
    auto p = Laid(u"abc", 200);
    struct Case {
        int32_t x;
        int32_t pos;
        bool exact;
    };
    // Characters start at 0, 8, 16; a third of a width (2) is the
    // tolerance on either side.
    const Case kCases[] = {
        {0, 0, false}, {10, 1, true}, {7, 1, true}, {20, 2, true}, {500, 3, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        // Starts with the opposite of the expected value, so a call that leaves it unset fails the
        // test.
        bool exact = !c.exact;
        EXPECT_EQ(p->PosFromX(0, c.x, exact), c.pos);
        EXPECT_EQ(exact, c.exact);
    }
    // In a right-aligned line x within the leading offset is the line start.
    auto r = Make(u"abc");
    r->SetAttr(AttrCode::Alignment, 2);
    ASSERT_EQ(r->RewrapLines(false, 200, 1), 0);
    bool exact = false;
    // The three letters take 24 of 200, so the text starts at 176 and an x of 100 lies in front of
    // it.
    EXPECT_EQ(r->PosFromX(0, 100, exact), 0);
    EXPECT_TRUE(exact);
}

TEST_F(LinesTest, RightToLeftPositions) {
    auto p = Laid(u"abc", 200);
    int32_t x = 0, width = 0, height = 0;
    EXPECT_FALSE(p->GetCharXPos(0, x, width, height));
    p->SetCharXPos(1, 30, true);
    p->SetCharXPos(2, 50, false);
    // The text has three characters, so position 7 is outside and the call is ignored. Position 0
    // was not set, and both therefore answer false below.
    p->SetCharXPos(7, 50, false);
    EXPECT_FALSE(p->GetCharXPos(0, x, width, height));
    EXPECT_FALSE(p->GetCharXPos(7, x, width, height));
    ASSERT_TRUE(p->GetCharXPos(1, x, width, height));
    EXPECT_EQ(x, 30);
    // A negative width marks a right-to-left character: x is its right edge and it extends to the
    // left, here from 30 down to 22.
    EXPECT_EQ(width, -kLetter);
    EXPECT_EQ(height, kHeight);
    ASSERT_TRUE(p->GetCharXPos(2, x, width, height));
    EXPECT_EQ(width, kLetter);
    // A stored position takes precedence over the sum of advances, which would give 16.
    EXPECT_EQ(p->LinePosX(0, 2), 50);

    // In a right-to-left paragraph hit testing uses the table: the
    // right-to-left character covers (22, 30], the other [50, 58).
    p->State().Include(kParRightToLeft);
    struct Case {
        int32_t x;
        int32_t pos;
        bool exact;
    };
    // A miss answers position 0 and not exact, so callers have to look at the flag to tell it from
    // a real hit on character 0.
    const Case kCases[] = {
        {30, 1, true}, {23, 1, true}, {22, 0, false}, {57, 2, true}, {58, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        bool exact = false;
        EXPECT_EQ(p->PosFromX(0, c.x, exact), c.pos);
        EXPECT_EQ(exact, c.exact);
    }
}

TEST_F(LinesTest, LineRecordCapacity) {
    auto p = Make(u"abc");
    p->EnsureLineCapacity(2);
    // The argument is a line index and not a count, so index 2 needs three records. Asking for a
    // smaller index later does not shrink the list.
    EXPECT_EQ(p->LineCount(), 3);
    p->EnsureLineCapacity(1);
    EXPECT_EQ(p->LineCount(), 3);
    EXPECT_FALSE(p->IsLineBeyond(2));
    EXPECT_TRUE(p->IsLineBeyond(3));
    p->SetLineCount(1);
    EXPECT_EQ(p->LineCount(), 1);
    p->SetLineCount(-4);
    // A negative count is treated as 0.
    EXPECT_EQ(p->LineCount(), 0);
}

TEST_F(LinesTest, TextHeightOfParagraphsTablesAndRows) {
    auto p = Laid(u"aaaa bbbb cccc", 80);
    EXPECT_EQ(p->GetTextHeight(false), 2 * kHeight);
    p->SetAttr(AttrCode::SpaceBefore, 1440);   // SpaceBefore: 96
    p->SetAttr(AttrCode::SpaceAfter, 720);     // SpaceAfter: 48
    p->SetAttr(AttrCode::PaddingAll, 150);     // PaddingAll: 10 on both sides
    p->SetAttr(AttrCode::PaddingBottom, 300);  // PaddingBottom: 20
    EXPECT_EQ(p->GetTextHeight(false), 2 * kHeight);
    // The bottom padding overrides the general one on its side, so 10 is added above and 20 below:
    // 30 + 96 + 48 + 10 + 20 is 204. The argument false leaves all spacing out.
    EXPECT_EQ(p->GetTextHeight(true), 2 * kHeight + 96 + 48 + 10 + 20);

    // A table sums its rows; a row takes its tallest cell with the cell's
    // children.
    TParagraph* anchor = new TParagraph(&props, &block);
    // The anchor is created by hand, so it has to be made the block's first paragraph before a
    // table can be placed after it.
    block.FirstPar = anchor;
    TParagraph* table = TParagraph::CreateTable(anchor);
    int32_t cellHeights[2][2] = {{10, 30}, {25, 5}};
    for (auto& row : cellHeights) {
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        for (int32_t h : row) {
            TParagraph* cell = builder->AddCell();
            // The heights are written straight into the records, so this part does not depend on
            // layout or on any text.
            cell->SetLineCount(1);
            cell->Lines()[0].Height = static_cast<uint16_t>(h);
        }
        TParagraph::EndRow(builder);
    }
    TParagraph* child = table->FirstRow()->FirstChild()->AppendChild(nullptr);
    child->SetLineCount(1);
    child->Lines()[0].Height = 40;
    // The first cell is 10 high and its child 40, which together exceed the 30 of the second cell.
    // The second row takes 25, so the table is 75 high.
    EXPECT_EQ(table->FirstRow()->GetTextHeight(false), 50);
    EXPECT_EQ(table->GetTextHeight(false), 50 + 25);
    table->SetAttr(AttrCode::PaddingTop, 150);
    EXPECT_EQ(table->GetTextHeight(true), 50 + 25 + 10);
    // Unlink returns the paragraph, which is then deleted here. Both paragraphs leave the block
    // before the fixture is torn down.
    delete anchor->Unlink();
    delete table->Unlink();
}

TEST_F(LinesTest, TextHeightCountsObjectsAnchoredToTheParagraph) {
    auto p = Make(u"a");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjImage, 0, false, false);
    ASSERT_NE(obj, nullptr);
    obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
    obj->Width = 150;
    obj->Height = 1440;
    // 150 twips are 10 pixels, so the object's lower edge lies at 10 + 96 = 106.
    obj->RelY = 150;
    engine.MeasureParagraph(&block, p.get(), 0, p->Count());
    ASSERT_EQ(p->RewrapLines(false, 500, 1), 0);
    const int32_t lines = p->GetTextHeight(false);
    // Without wrap 6 the object counts only with the keep option.
    EXPECT_EQ(lines, p->Lines()[0].Height);
    doc.FormatOptions.Include(TLXOFormatOption::lxofKeepNUsesParImages);
    EXPECT_EQ(p->GetTextHeight(false), std::max(lines, 96 + 10));
    obj->Wrap = 6;
    // The option only makes the paragraph at least as high as the object's lower edge. With wrap 6
    // the 106 are added to the lines instead of being compared with them.
    EXPECT_EQ(p->GetTextHeight(false), lines + 96 + 10);
}

TEST_F(LinesTest, MaxCharHeight) {
    auto p = Make(u"abc");
    p->Metrics()[1].Height = 33;
    EXPECT_EQ(p->MaxCharHeight(), 33);
    p->EmptyLineHeight = 21;
    p->Metrics().clear();
    // With no character metrics left, EmptyLineHeight takes over.
    EXPECT_EQ(p->MaxCharHeight(), 21);
}

// ---- Character rules ----

TEST_F(LinesTest, WordDelimiters) {
    struct Case {
        char16_t c;
        bool delimiter;
    };
    const Case kCases[] = {{u'_', true},  {u'^', false},  {8212, true},  {8364, false},
                           {733, true},   {u'a', false},  {u'5', false}, {u' ', true},
                           {171, true},   {8211, true},   {8260, true},  {8261, false},
                           {u'|', false}, {0x4E00, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(TParagraph::IsWordDelimiter(c.c), c.delimiter);
    }
    // An installed test replaces the table while it is installed.
    SetWordDelimiterTest([](char16_t c) { return c == u'x'; });
    EXPECT_TRUE(TParagraph::IsWordDelimiter(u'x'));
    EXPECT_FALSE(TParagraph::IsWordDelimiter(u' '));
    SetWordDelimiterTest(nullptr);
    EXPECT_TRUE(TParagraph::IsWordDelimiter(u' '));
}

TEST_F(LinesTest, ContractionsStayOneWord) {
    struct Case {
        const char16_t* text;
        int32_t pos;
        bool delimiter;
    };
    // An apostrophe joins the word only before a "t" that ends it, so "don'ts" and "a'b" are split
    // there. Positions outside the text count as delimiters, including the one right after the
    // last character.
    const Case kCases[] = {
        {u"don't go", 3, false}, {u"can't", 3, false}, {u"don'ts", 3, true}, {u"a'b", 1, true},
        {u"ab", 0, false},       {u"ab", 2, true},     {u"ab", -1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pos);
        auto p = Make(c.text);
        EXPECT_EQ(p->IsWordDelimiterAt(c.pos), c.delimiter);
    }
}

TEST_F(LinesTest, CharacterClasses) {
    auto p = Make(u"a. b(1.5,x.y -2)!\t\u00A0z");
    // Positions: a0 .1 _2 b3 (4 15 .6 57 ,8 x9 .10 y11 _12 -13 214 )15 !16 \t17 nbsp18 z19
    struct Case {
        const char* rule;
        // A pointer to a member function lets one table run all the rules on the same text.
        bool (TParagraph::*test)(int32_t) const;
        int32_t pos;
        bool expected;
    };
    // Outside the text the first three rules answer true and the last two false, so scans for a
    // boundary stop there. A dot depends on its neighbours: before a blank it breaks a word, while
    // in "1.5" it is part of the number.
    const Case kCases[] = {
        {"white space: blank", &TParagraph::IsWhiteSpaceAt, 2, true},
        {"white space: tab", &TParagraph::IsWhiteSpaceAt, 17, true},
        {"white space: no-break", &TParagraph::IsWhiteSpaceAt, 18, true},
        {"white space: letter", &TParagraph::IsWhiteSpaceAt, 0, false},
        {"white space: outside", &TParagraph::IsWhiteSpaceAt, 20, true},
        {"non-letter: dot", &TParagraph::IsNonLetterAt, 1, true},
        {"non-letter: letter", &TParagraph::IsNonLetterAt, 0, false},
        {"non-letter: outside", &TParagraph::IsNonLetterAt, -1, true},
        {"word break: dot before blank", &TParagraph::IsWordBreakAt, 1, true},
        {"word break: dot in a number", &TParagraph::IsWordBreakAt, 6, false},
        {"word break: bracket", &TParagraph::IsWordBreakAt, 4, true},
        {"word break: no-break space", &TParagraph::IsWordBreakAt, 18, true},
        {"word break: letter", &TParagraph::IsWordBreakAt, 3, false},
        {"word break: outside", &TParagraph::IsWordBreakAt, 30, true},
        {"punctuation: dot", &TParagraph::IsPunctuationAt, 1, true},
        {"punctuation: exclamation", &TParagraph::IsPunctuationAt, 16, true},
        {"punctuation: minus", &TParagraph::IsPunctuationAt, 13, false},
        {"punctuation: outside", &TParagraph::IsPunctuationAt, 30, false},
        {"number: digit", &TParagraph::IsNumberCharAt, 5, true},
        {"number: dot between digits", &TParagraph::IsNumberCharAt, 6, true},
        {"number: comma after a digit", &TParagraph::IsNumberCharAt, 8, false},
        {"number: dot between letters", &TParagraph::IsNumberCharAt, 10, false},
        {"number: minus before a digit", &TParagraph::IsNumberCharAt, 13, true},
        {"number: outside", &TParagraph::IsNumberCharAt, -1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        // The call operator binds more tightly than "->*", so the inner parentheses are required.
        EXPECT_EQ((p.get()->*c.test)(c.pos), c.expected);
    }
    auto bang = Make(u"!a!");
    // At the start of the text there is nothing the mark could follow, so it does not count as
    // punctuation there.
    EXPECT_FALSE(bang->IsPunctuationAt(0));
    EXPECT_TRUE(bang->IsPunctuationAt(2));
    auto dot = Make(u"1.");
    // A dot needs a digit on both sides to belong to a number. At the end of the text it does not
    // break the word either.
    EXPECT_FALSE(dot->IsNumberCharAt(1));
    EXPECT_FALSE(dot->IsWordBreakAt(1));
}

TEST_F(LinesTest, LowerCase) {
    auto p = Make(u"aA\u00E9\u00C91\u03B1\u0391");
    // The zero character is inserted separately, because a string built from a literal would end
    // at it.
    p->InsertText(p->Count(), std::u16string(1, u'\0'), 0);
    // Digits count as lower case, unlike capitals, the zero character and positions outside the
    // text.
    const bool kExpected[] = {true, false, true, false, true, true, false, false};
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->IsLowerCaseAt(i), kExpected[i]);
    }
    EXPECT_FALSE(p->IsLowerCaseAt(8));
}

TEST_F(LinesTest, RightToLeftCharacters) {
    // Hebrew alef and bet, Arabic alef.
    auto p = Make(u"ab \u05D0\u05D1 (x) \u0627. 7");
    // a0 b1 _2 alef3 bet4 _5 (6 x7 )8 _9 arabic10 .11 _12 713
    struct Case {
        int32_t pos;
        // For positions inside the text the default is the opposite of the expected answer, so
        // simply returning the default would fail.
        bool def;
        bool rtl;
    };
    const Case kCases[] = {
        {0, true, false},   // a letter
        {3, false, true},   // Hebrew
        {10, false, true},  // Arabic
        {2, false, true},   // a blank looks forward to Hebrew
        {5, true, false},   // a blank looks forward to "("
        {6, true, false},   // "(" looks forward to x
        {8, true, false},   // ")" is not neutral
        {11, false, true},  // "." looks back to the Arabic letter
        {13, true, false},  // a digit
        {-1, true, true},   // outside: the default
        {40, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(p->IsRightToLeftAt(c.pos, c.def), c.rtl);
    }
    // A trailing blank looks back; with nothing visible the default answers.
    auto q = Make(u"\u05D0 ");
    // There is no character after this blank to look at, so the alef before it decides.
    EXPECT_TRUE(q->IsRightToLeftAt(1, false));
    auto blanks = Make(u"  ");
    EXPECT_TRUE(blanks->IsRightToLeftAt(0, true));
    EXPECT_FALSE(blanks->IsRightToLeftAt(0, false));

    // A right-to-left paragraph: everything but digits, and outside.
    p->State().Include(kParRightToLeft);
    EXPECT_TRUE(p->IsRightToLeftAt(0, false));
    // Digits run from left to right even in such a paragraph, whatever default is passed.
    EXPECT_FALSE(p->IsRightToLeftAt(13, true));
    EXPECT_TRUE(p->IsRightToLeftAt(-1, false));
    // Mixed text in a right-to-left paragraph follows the characters.
    doc.FormatOptions.Include(TLXOFormatOption::lxofMixRTLText);
    // The paragraph still has its right-to-left state; the option alone makes the letter "a"
    // answer for itself.
    EXPECT_FALSE(p->IsRightToLeftAt(0, true));
}

}  // namespace
}  // namespace lines_test
}  // namespace richtext
