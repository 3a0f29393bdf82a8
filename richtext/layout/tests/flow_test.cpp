// The paragraph walk on the fixed-metric backend: list numbers, empty and
// hidden paragraphs, spacing, floating objects beside and above the text,
// pictures scaled to the page, the loop guard, and stored values out of any
// reasonable range.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/object.h"
#include "richtext/layout/tests/flow_fixture.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"

using namespace richtext;
using namespace richtext::testing;

namespace flow_test {
namespace {

using TNS = TLXONumberStyle;

// A paragraph's numbering: 0 none, 1 and 2 two simple lists, 11..19 the
// outline levels 1..9, 21..29 those of a second outline list; Start a
// NumberStart (0: none).
struct NumberedPar {
    int32_t style;
    // Rows that leave this out get no NumberStart attribute, so the count goes on by the list's
    // own rules.
    int32_t start = 0;
};

// The two lists run in parallel: the n-th number is the ListNumber expected of the n-th paragraph,
// with 0 for one without numbering. The options default to false, so a row names them only when it
// needs them.
struct NumberingCase {
    const char* name;
    std::vector<NumberedPar> pars;
    std::vector<int32_t> numbers;
    bool autoRestart = false;
    bool simplePriority = false;
};

TEST(FlowNumbering, ListNumbers) {
    // In the row with two outline lists, levels 1, 1, 2 of the first give 1, 2, 1. The second
    // list's level 1 then starts at 1 instead of going on to 3, its level 2 also starts at 1, and
    // its next level 1 is 2.
    const NumberingCase cases[] = {
        {"one simple list counts 1, 2, 3", {{1}, {1}, {1}}, {1, 2, 3}},
        {"a paragraph without numbering keeps the count", {{1}, {0}, {1}}, {1, 0, 2}},
        {"unless simple lists restart automatically", {{1}, {0}, {1}}, {1, 0, 1}, true},
        {"another list restarts the count", {{1}, {2}, {1}}, {1, 1, 1}},
        {"a start number", {{1, 5}, {1}}, {5, 6}},
        {"a level 1 after level 2 resets level 2", {{11}, {12}, {12}, {11}, {12}}, {1, 1, 2, 2, 1}},
        {"deeper levels count on their own", {{11}, {12}, {13}, {12}, {13}}, {1, 1, 1, 2, 1}},
        {"an outline between list paragraphs restarts the list", {{1}, {11}, {1}}, {1, 1, 1}},
        {"another outline list's level 1 after a deeper level starts at 1",
         {{11}, {11}, {12}, {21}, {22}, {21}},
         {1, 2, 1, 1, 1, 2}},
        {"and the first list's own level 1 after it starts again", {{11}, {21}, {11}}, {1, 1, 1}},
        {"unless simple lists have priority over outlines",
         {{1}, {11}, {1}},
         {1, 1, 2},
         false,
         true},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TLXORTFNumberStyleCollection& styles = *fx.props->NumberStyles();
        // Entry 0 is a filler so that a row's 1 or 2 can be used directly as the index. The
        // numbers stored are those the collection returned, which need not be 1 and 2.
        const int32_t simple[3] = {
            0, styles.FindOrAddNumberStyle(TNS::lxo_1, "", ".", "", 0, 0, false, 360, 0),
            styles.FindOrAddNumberStyle(TNS::lxo_a, "", ")", "", 0, 0, false, 360, 0)};
        // Creates all nine levels of both outline groups as decimal numbers before any paragraph
        // refers to them.
        for (int32_t group = 1; group <= 2; ++group)
            for (int32_t level = 1; level <= 9; ++level)
                styles.FindOrAddOutlineStyle(group, level)->SetStyle(TNS::lxo_1);
        // Outline paragraphs refer to their group through any of its styles.
        const int32_t outlines[3] = {0, styles.FindOrAddOutlineStyle(1, 1)->Number(),
                                     styles.FindOrAddOutlineStyle(2, 1)->Number()};
        if (c.autoRestart)
            fx.doc->FormatOptions.Include(TLXOFormatOption::lxofAutoRestartSimpleNumbering);
        if (c.simplePriority)
            fx.doc->FormatOptions.Include(
                TLXOFormatOption::lxofSimpleNumberingPriorityOverOutlines);
        std::vector<TParagraph*> pars;
        for (const NumberedPar& n : c.pars) {
            TParagraph* p = fx.Add(u"x");
            if (n.style >= 11) {
                // The tens digit is the outline group and the units digit the level: 12 means
                // group 1, level 2, and 21 means group 2, level 1.
                p->SetAttr(AttrCode::NumberStyle, outlines[n.style / 10]);
                p->SetAttr(AttrCode::NumberLevel, n.style % 10);
            } else if (n.style > 0) {
                p->SetAttr(AttrCode::NumberStyle, simple[n.style]);
            }
            if (n.start) p->SetAttr(AttrCode::NumberStart, n.start);
            pars.push_back(p);
        }
        // ListNumber is worked out by the layout, so it can be read only after this call.
        fx.Format(2000, 2000);
        std::vector<int32_t> numbers;
        for (TParagraph* p : pars) numbers.push_back(p->ListNumber);
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A paragraph of Text in a simple decimal list.
TParagraph* Numbered(TFlowFixture& fx, const std::u16string& text) {
    const int32_t list = fx.props->NumberStyles()->FindOrAddNumberStyle(TNS::lxo_1, "", ".", "", 0,
                                                                        0, false, 360, 0);
    TParagraph* p = fx.Add(text);
    p->SetAttr(AttrCode::NumberStyle, list);
    return p;
}

TEST(FlowNumbering, TheNumberSitsInTheHangingIndent) {
    TFlowFixture fx;
    Numbered(fx, u"xx");
    fx.Format(2000, 2000);
    // Without indents the paragraph hangs by 360 twips (150 units) and its
    // first line's text starts at the left indent.
    ASSERT_EQ(fx.Page(0)->LineCount(), 1);
    // 360 twips are 360 * 600 / 1440 = 150 units.
    EXPECT_EQ(fx.Page(0)->LineAt(0)->TextOffset, 150);
}

TEST(FlowNumbering, PartialPassesKeepTheNumbers) {
    TFlowFixture fx;
    TParagraph* p = Numbered(fx, u"x");
    // A number that counting would not give here: a complete pass would store 1 for the first
    // paragraph of the list.
    p->ListNumber = 7;
    // The formatter is driven directly because CompletePass has to be changed before Run, which
    // the fixture's Format leaves no room for.
    auto flow = fx.Flow(2000, 2000);
    flow->CompletePass = false;
    flow->Run(p);
    EXPECT_EQ(p->ListNumber, 7);
}

TEST(FlowParagraphs, EmptyAndHiddenParagraphs) {
    TFlowFixture fx;
    fx.Add(u"x");
    TParagraph* empty = fx.Add(u"");
    TParagraph* hidden = fx.Add(u"hidden");
    hidden->State().Include(kParHidden);
    fx.Add(u"x");
    // The first line is at 600 because the top margin of 1440 twips is 600 units. Lines of 100
    // units follow at 700 and 800, and the last paragraph is also at 800, since the hidden one in
    // between adds no height.
    fx.Format(2000, 2000);
    // The empty paragraph takes its end mark's height; the hidden one a
    // record of height 0 that moves nothing.
    EXPECT_EQ(Records(fx.Page(0)),
              "600:100/80@600+0#8000 700:100/80@600+0 800:0/0@600+0#200 800:100/80@600+0");
    // An empty paragraph still owns one line, with no characters but a height, and the hidden one
    // also keeps a line record.
    ASSERT_EQ(empty->Lines().size(), 1u);
    EXPECT_EQ(empty->Lines()[0].CharCount, 0);
    EXPECT_EQ(empty->Lines()[0].Height, 100);
    ASSERT_EQ(hidden->Lines().size(), 1u);
    EXPECT_EQ(hidden->Lines()[0].Height, 0);
}

TEST(FlowParagraphs, EmptyParagraphsOfRightAndCentredAlignment) {
    // Pairs of alignment and expected text offset. The area is 2000 units wide and an empty text
    // has width 0, so centring gives (2000 - 0) / 2 = 1000 and right alignment 2000 - 0 = 2000.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1000}, {2, 2000}};
    for (const auto& [alignment, offset] : cases) {
        SCOPED_TRACE(alignment);
        TFlowFixture fx;
        TParagraph* p = fx.Add(u"");
        p->SetAttr(AttrCode::Alignment, alignment);
        fx.Format(2000, 2000);
        EXPECT_EQ(fx.Page(0)->LineAt(0)->TextOffset, offset);
    }
}

struct SpacingCase {
    const char* name;
    int32_t spaceBefore;
    int32_t spaceAfter;
    bool keepAtTop;
    // The whole page as Records writes it. Space before shows in both height and baseline
    // (200/180, as 100 units are added above the text), space after in the height only (200/80).
    const char* records;
};

TEST(FlowParagraphs, SpaceBeforeAndAfter) {
    // Two paragraphs "x" with 240 twips (100 units) before and after.
    const SpacingCase cases[] = {
        {"space before is dropped at the top of the page", 240, 0, false,
         "600:100/80@600+0#8000 700:200/180@600+0"},
        {"unless it is kept there", 240, 0, true, "600:200/180@600+0#8000 800:200/180@600+0"},
        {"space after goes into the paragraph's last line", 0, 240, false,
         "600:200/80@600+0#8000 800:200/80@600+0"},
        {"negative spacing counts as none", -2400, -2400, false,
         "600:100/80@600+0#8000 700:100/80@600+0"},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        for (int i = 0; i < 2; ++i) {
            TParagraph* p = fx.Add(u"x");
            // A zero leaves the attribute unset instead of storing 0, so a row tests only the
            // spacing it names.
            if (c.spaceBefore) p->SetAttr(AttrCode::SpaceBefore, c.spaceBefore);
            if (c.spaceAfter) p->SetAttr(AttrCode::SpaceAfter, c.spaceAfter);
        }
        if (c.keepAtTop)
            fx.doc->FormatOptionsEx.Include(
                TLXOFormatOptionEx::lxoDontIgnoreSpacebeforeOnTopOfPage);
        fx.Format(2000, 2000);
        EXPECT_EQ(Records(fx.Page(0)), c.records);
    }
}

TEST(FlowObjects, PageRelativeObjectsTakeTheirStoredPlace) {
    TFlowFixture fx;
    // The object goes between the two characters. An entry of Advances carries the width of the
    // character before it: the object's 50 comes from the first "x", and the 0 of the last "x" is
    // the object's own width in the line.
    TParagraph* p = fx.Add(u"xx");
    TLXOTextObj* obj = fx.Object(p, 1, TLXOTextObjType::lxoobjImage, 480, 240);
    obj->SetPositionMode(2);
    // In this position mode the place counts from the edge of the page: 2400 twips are 1000 units
    // and 720 are 300. With a top margin of 600 units the object stands above the text area, so
    // the margin is plainly not added.
    obj->RelX = 2400;
    obj->RelY = 720;
    fx.Format(2000, 2000);
    TLXOVirtPage* page = fx.Page(0);
    ASSERT_EQ(page->GetImageCount(), 1);
    const TLXOVirtPageImage* image = page->GetImage(0);
    EXPECT_EQ(image->X, 1000);
    EXPECT_EQ(image->Y, 300);
    EXPECT_EQ(image->Width, 200);
    EXPECT_EQ(image->Height, 100);
    // The object takes no room in the line.
    EXPECT_EQ(Advances(p), "0 50 0");
}

TEST(FlowObjects, AnObjectAboveTheTextPushesItDown) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"xx");
    // 960 by 480 twips are 400 by 200 units. It would leave most of the 2000-unit width free, yet
    // with the wrap mode set below no text is placed beside it.
    TLXOTextObj* obj = fx.Object(p, 0, TLXOTextObjType::lxoobjImage, 960, 480);
    obj->SetPositionMode(1);
    obj->Wrap = 6;
    fx.Format(2000, 2000);
    TLXOVirtPage* page = fx.Page(0);
    ASSERT_EQ(page->GetImageCount(), 1);
    EXPECT_EQ(page->GetImage(0)->Y, 600);
    EXPECT_EQ(page->GetImage(0)->Height, 200);
    // The text goes on below the object's 200 units.
    EXPECT_EQ(page->LineAt(0)->Y, 800);
}

TEST(FlowObjects, TextFlowsBesideAnObject) {
    TFlowFixture fx;
    TParagraph* p = fx.Add(u"xxxx xxxx xxxx xxxx xxxx xxxx");
    // 500 units wide at the area's right half, text only on its left.
    TLXOTextObj* obj = fx.Object(p, 0, TLXOTextObjType::lxoobjImage, 1200, 480);
    obj->SetPositionMode(1);
    obj->Wrap = 1;
    // The value includes the left margin: 1440 + 1200 = 2640 twips, or 1100 units from the page's
    // edge, which is 500 units into the area.
    obj->RelX = 1440 + 1200;
    // In 476 units two words with their blanks take 460 and a third does not fit. The first line
    // holds the object's character and ten more, 11 in all, the second 10. Both lines lie beside
    // the 200-unit object, and the last two words come below it.
    fx.Format(1000, 2000);
    TLXOVirtPage* page = fx.Page(0);
    ASSERT_EQ(page->GetImageCount(), 1);
    EXPECT_EQ(page->GetImage(0)->X, 1100);
    // Beside the object (200 units high) the lines end before it (at
    // 500 - 24); below it they take the whole width again.
    EXPECT_EQ(LineSplit(p), "0+11 11+10 21+9");
    EXPECT_TRUE(p->HasState(29));
}

TEST(FlowObjects, ObjectsBesideTheTextAndAlignedToTheFlow) {
    struct Case {
        const char* name;
        TLXOTextObjMode mode;
        // The expected RelX after the layout, in twips and including the left margin. For the
        // 480-twip picture, right alignment gives 1440 + 4800 - 480 = 5760 and centring 1440 +
        // 2160 = 3600.
        int32_t relX;
    };
    // The area is 2000 units (4800 twips) wide at 600 units (1440 twips).
    const Case cases[] = {
        {"beside the text: 113 twips right of the area", TLXOTextObjMode::lxomInMargin,
         1440 + 4800 + 113},
        {"right aligned in the flow", TLXOTextObjMode::lxomAlignRight, 1440 + 4800 - 480},
        {"centred in the flow", TLXOTextObjMode::lxomAlignCenter, 1440 + (4800 - 480) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(u"x");
        TLXOTextObj* obj = fx.Object(p, 0, TLXOTextObjType::lxoobjImage, 480, 240);
        obj->SetPositionMode(1);
        obj->Mode.Include(c.mode);
        // Has to be set before the layout runs, as it affects where floating pictures end up. The
        // layout writes the position it finds back into RelX.
        fx.doc->FormatOptions.Include(TLXOFormatOption::lxoDontAdjustFloatingImagePosition);
        fx.Format(2000, 2000);
        EXPECT_EQ(obj->RelX, c.relX);
    }
}

TEST(FlowObjects, PicturesScaledToThePage) {
    struct Case {
        const char* name;
        int32_t width, height;  // twips
        int32_t padTop;         // twips
        // Sizes in units after rounding. 480 by 4800 twips are 200 by 2000 units; at a height of
        // 993 the width is 99.3, so 99. 9600 by 480 twips are 4000 by 200 units; at a width of
        // 1993 the height is 99.65, so 100. In the last row 100 by 990 units meet only 900 below
        // the padding and become 91 by 899.
        int32_t expectWidth, expectHeight;
        bool traced;
    };
    // Areas of 2000 by 1000 units.
    const Case cases[] = {
        {"a picture that fits", 240, 240, 0, 100, 100, false},
        // Fitted to the area less one screen pixel (7 units at 96 dots per
        // inch), keeping the proportions.
        {"taller than the area: fitted to it", 480, 4800, 0, 99, 1000 - 7, false},
        {"wider than the area: fitted to it", 9600, 480, 0, 2000 - 7, 100, false},
        {"not fitting below the paragraph's top padding on a fresh page: shrunk and traced", 240,
         2376, 240, 91, 899, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        TParagraph* p = fx.Add(u"");
        fx.Object(p, 0, TLXOTextObjType::lxoobjImage, c.width, c.height);
        if (c.padTop) p->SetAttr(AttrCode::PaddingTop, c.padTop);
        std::vector<std::pair<int32_t, std::string>> traces;
        fx.doc->OnTraceFormat = [&](platform::TObject*, int32_t code, uint32_t,
                                    const std::string& text) {
            // Other trace codes may be sent during a layout; only the one for a shrunk picture is
            // of interest here.
            if (code == 11) traces.emplace_back(code, text);
        };
        fx.Format(2000, 1000);
        EXPECT_EQ(p->Metrics()[0].Width, c.expectWidth);
        EXPECT_EQ(p->Metrics()[0].Height, c.expectHeight);
        const bool traced = !traces.empty();
        EXPECT_EQ(traced, c.traced);
        if (c.traced) {
            EXPECT_EQ(traces[0].first, 11);
            EXPECT_EQ(traces[0].second, "Image was shrinked on page 1");
        }
        // Shrinking keeps the picture on its page: even the one that did not fit must not open a
        // second page.
        EXPECT_EQ(fx.PageCount(), 1);
    }
}

TEST(FlowObjects, APictureThatDoesNotFitBelowTextGoesToTheNextPage) {
    TFlowFixture fx;
    fx.Add(u"x");
    TParagraph* p = fx.Add(u"");
    fx.Object(p, 0, TLXOTextObjType::lxoobjImage, 240, 2376);  // 990 units
    fx.Format(2000, 1000);
    // The line of text leaves 900 of the 1000 units, too few for 990. Here the picture moves on
    // instead of being shrunk, because an empty page can take it at full height, as the unchanged
    // 990 below shows.
    ASSERT_EQ(fx.PageCount(), 2);
    EXPECT_EQ(fx.Page(1)->LineAt(0)->Par, p);
    EXPECT_EQ(p->Metrics()[0].Height, 990);
}

TEST(FlowWalk, ALongFlowIsNoRunaway) {
    // The loop guard lowered to 100 passes: a flow of 1000 paragraphs is
    // laid out, each paragraph once.
    TFlowFixture fx;
    for (int i = 0; i < 1000; ++i) fx.Add(u"x");
    // Lines of 100 units on pages of 20000 make 200 lines to a page, so the 1000 paragraphs need
    // five pages and stay far below the fixture's page limit.
    auto flow = fx.Flow(2000, 20000);
    // Set far below the number of paragraphs, so a guard that simply counted every pass would
    // raise here. Only passes that get nowhere may count against the limit.
    flow->LoopPassLimit = 100;
    EXPECT_NO_THROW(flow->Run(fx.par));
    size_t lines = 0;
    for (auto& page : flow->Pages) lines += static_cast<size_t>(page->LineCount());
    // The sum covers all pages, so a paragraph laid out twice or dropped at a page break would
    // change it.
    EXPECT_EQ(lines, 1000u);
}

TEST(FlowWalk, AWalkThatStopsAdvancingEnds) {
    // A paragraph whose floating object does not fit starts again on the
    // next page; where the flow cannot move on it would start again for
    // ever.
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        TFlowFixture fx;
        // Three lines of 100 units fill the first page of 300 exactly, so the object of the next
        // paragraph finds no room left there.
        fx.Add(u"x\nx\nx");
        TParagraph* p = fx.Add(u"xx");
        TLXOTextObj* obj = fx.Object(p, 0, TLXOTextObjType::lxoobjImage, 240, 240);
        obj->SetPositionMode(1);
        obj->Wrap = 3;
        auto flow = fx.Flow(2000, 300);
        flow->LoopPassLimit = 100;
        // With this set, NewColumnOrPage still returns true but stays on the page, so the
        // formatter is told it has moved although nothing changed.
        flow->Stuck = stuck;
        if (stuck) {
            // Caught by hand because the message is checked as well as the type; without the
            // failure after Run, a walk that ended normally would pass unnoticed.
            try {
                flow->Run(fx.par);
                ADD_FAILURE() << "no exception";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(e.Message(), "Problem in Text");
            }
        } else {
            EXPECT_NO_THROW(flow->Run(fx.par));
            EXPECT_EQ(flow->Pages.size(), 2u);
        }
    }
}

TEST(FlowWalk, ThePartialPassStopsAfterToPage) {
    TFlowFixture fx;
    for (int i = 0; i < 10; ++i) fx.Add(u"x");
    auto flow = fx.Flow(2000, 300);
    // Page indexes count from 0, so this asks for two pages. A page of 300 units holds three
    // lines: paragraphs 1 to 6 fill the two pages and the seventh opens the third.
    flow->ToPage = 1;
    flow->Run(fx.par);
    // Pages 0 and 1 are laid out; the paragraph that moved on to page 2
    // is the last one.
    EXPECT_EQ(flow->Pages.size(), 3u);
    EXPECT_EQ(flow->Pages[2]->LineCount(), 1);
    // Seven steps from the first paragraph lead to the eighth, the first one the walk must not
    // have touched.
    EXPECT_TRUE(fx.par->Next()->Next()->Next()->Next()->Next()->Next()->Next()->Lines().empty());
}

TEST(FlowWalk, ParagraphStateAndLineCounts) {
    TFlowFixture fx;
    TParagraph* a = fx.Add(u"x\nx");
    TParagraph* b = fx.Add(u"x");
    // Set by hand to show that the layout clears the mark once it has made the lines.
    b->State().Include(kParLinesOutdated);
    fx.Format(2000, 2000);
    EXPECT_EQ(a->LinesBefore, 0);
    // The line break in the first paragraph makes two lines of it, and LinesBefore counts lines,
    // not paragraphs.
    EXPECT_EQ(b->LinesBefore, 2);
    EXPECT_FALSE(b->HasState(kParLinesOutdated));
    EXPECT_EQ(fx.Page(0)->FirstPar, a);
    EXPECT_EQ(fx.Page(0)->LastStartedPar, b);
}

struct StoredCase {
    const char* name;
    // A plain attribute code, so that a row can also use one by its number.
    uint8_t code;
    int32_t value;
};

TEST(FlowRobustness, StoredValuesOutOfRange) {
    const StoredCase cases[] = {
        {"left indent wider than the page", AttrCode::IndentLeft, 8000000},
        {"right indent wider than the page", AttrCode::IndentRight, 8000000},
        {"negative left indent", AttrCode::IndentLeft, -8000000},
        {"first-line indent far left", AttrCode::IndentFirst, -8000000},
        {"negative right indent", AttrCode::IndentRight, -8000000},
        {"exact line height of a mile", AttrCode::SpaceBetween, -8000000},
        {"minimum line height of a mile", AttrCode::SpaceBetween, 8000000},
        {"line height percentage", AttrCode::LineHeight, 8000000},
        {"space before", AttrCode::SpaceBefore, 8000000},
        {"space after", AttrCode::SpaceAfter, 8000000},
        {"one character per line", 162, 1},
        {"negative characters per line", 162, -5},
        {"top padding", 26, 8000000},
        {"bottom padding", 27, 8000000},
        {"left padding", 24, 8000000},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlowFixture fx;
        for (int i = 0; i < 3; ++i) {
            // The blank and the tab bring word wrapping and tab stops into play together with the
            // extreme value.
            TParagraph* p = fx.Add(u"xx xx\txx");
            p->SetAttr(c.code, c.value);
            // A right tab at 96000 twips is 40000 units from its origin, far outside an area 1000
            // units wide.
            p->TabAdd(96000, TTabKind::tkRight, 0, 0);
        }
        EXPECT_NO_THROW(fx.Format(1000, 1000));
        // The exact number of pages does not matter; the bound only shows that the layout does not
        // go on making pages for three short paragraphs.
        EXPECT_LT(fx.PageCount(), 100);
        // Ending without an exception is not enough: a paragraph skipped because nothing fitted
        // would be left without lines.
        for (TParagraph* p = fx.par; p; p = p->Next()) EXPECT_FALSE(p->Lines().empty());
    }
}

TEST(FlowRobustness, ObjectsOfZeroAndEnormousSize) {
    // Sizes in twips. The large value is about 3.3 million units, and 8000000 * 600 is already
    // beyond 32 bits. The mixed pairs test one extreme side with a tiny one, where keeping the
    // proportions brings the small side down to nothing.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 0},       {1, 1},       {8000000, 8000000},
                                                 {8000000, 1}, {1, 8000000}, {-5, -5}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        for (const TLXOTextObjType type :
             {TLXOTextObjType::lxoobjImage, TLXOTextObjType::lxoobjHorizontalLine}) {
            TFlowFixture fx;
            TParagraph* p = fx.Add(u"xx");
            fx.Object(p, 1, type, w, h);
            EXPECT_NO_THROW(fx.Format(1000, 1000));
            // Whatever its size, the object is made to share the single page with the text and
            // must not push anything to a second one.
            EXPECT_EQ(fx.PageCount(), 1);
        }
    }
}

TEST(FlowRobustness, AreasWithoutRoom) {
    for (const int32_t height : {0, 5, 50}) {
        SCOPED_TRACE(height);
        TFlowFixture fx;
        for (int i = 0; i < 3; ++i) fx.Add(u"xx xx");
        // An area 5 units wide is narrower than one "x" of 50, and all three heights are below a
        // line's 100. No character fits, so the layout has to place text anyway to move forward.
        EXPECT_NO_THROW(fx.Format(5, height));
        EXPECT_LT(fx.PageCount(), 100);
    }
}

}  // namespace

namespace {

// A block that answers the formatter's question per paragraph by its text.
class THookBlock : public TLXORTFDataBlock {
  public:
    using TLXORTFDataBlock::TLXORTFDataBlock;
    // The first character gives the answer, from "0" to "3". An empty paragraph and one starting
    // with another character, such as the children below, answer 0 and are laid out normally.
    int32_t FormatParagraphHook(TParagraph* par) override {
        const char16_t c = par->Count() > 0 ? par->Text()[0] : u'0';
        return c >= u'0' && c <= u'3' ? c - u'0' : 0;
    }
};

TEST(FlowWalk, TheBlocksParagraphHook) {
    // "1" lays out its children instead of itself, "2" is skipped, "3" lays
    // out its children, then itself; others are laid out as they are.
    TFlowFixture fx;
    // A block of its own on the same document, since the engine's body does not have the hook. It
    // is declared before the formatter that refers to it and so outlives it.
    THookBlock block(fx.doc);
    TParagraph* a = block.GetFirstPar();
    a->SetText(u"0a", fx.word);
    TParagraph* b = block.AppendParagraph(nullptr, nullptr);
    b->SetText(u"1b", fx.word);
    // The child is created for this same block and handed to its parent; the test does not delete
    // it.
    TParagraph* bChild = b->AppendChild(new TParagraph(&block));
    bChild->SetText(u"bc", fx.word);
    TParagraph* c = block.AppendParagraph(nullptr, nullptr);
    c->SetText(u"2c", fx.word);
    TParagraph* d = block.AppendParagraph(nullptr, nullptr);
    d->SetText(u"3d", fx.word);
    TParagraph* dChild = d->AppendChild(new TParagraph(&block));
    dChild->SetText(u"dc", fx.word);
    for (TParagraph* p = a; p; p = p->NextPar()) {
        // These paragraphs did not go through the fixture's Add, so the 12-point end mark and the
        // changed state that Add sets are given to them here.
        p->SetParEndWord(fx.word);
        p->State().Include(kParChanged);
    }
    // Built directly because the fixture's Flow would lay out the engine's body instead of this
    // block.
    TTestFlow flow(&block, &fx.engine, 2000, 2000);
    flow.Run(a);
    std::vector<TParagraph*> order;
    for (int32_t i = 0; i < flow.Pages[0]->LineCount(); ++i)
        order.push_back(flow.Pages[0]->LineAt(i)->Par);
    // The first paragraph is laid out as it is. The "1" gives way to its child, the "2" leaves no
    // line at all, and the "3" comes after its child. Each text fits on one line, so there is one
    // entry for each paragraph laid out.
    EXPECT_EQ(order, (std::vector<TParagraph*>{a, bChild, dChild, d}));
}

}  // namespace
}  // namespace flow_test
