// Block formatting on the fixed-metric backend, A4 at 600 dots per inch:
// the line records of plain paragraphs across pages, complete and partial
// passes, page set-up with headers and footers, their caching, vertical
// centring, the bookmark list, the runaway guard, the format locks and the
// engine's and document's operations that drive a pass.
#include "richtext/layout/blockformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/printparam.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/objenv.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;

namespace blockformat_test {
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;
using P = TLXOPrintHeaderFooter;

namespace {

// A4 in twips; one-inch margins; 12-point text is 100 units high.
constexpr int32_t kA4W = 11906, kA4H = 16838, kMargin = 1440;
// Twips turn into device units by 600/1440, so a 1440-twip margin is 600 units. The page height of
// 16838 twips is about 7016 units, which leaves 5816 between the margins: 58 lines of 100 units.
// The paragraph counts in the tests below rest on this figure.
constexpr int32_t kRes = 600;

// Each test builds its own fixture in place. The trace callback set in the constructor captures
// this, so a fixture must not be copied or moved while its document can still report.
struct TLayoutFixture : TPaintFixture {
    TLayoutFixture() {
        TTextHeader* h = doc->Header();
        h->SetPageWidth(kA4W);
        h->SetPageHeight(kA4H);
        h->SetLeftMargin(kMargin);
        h->SetRightMargin(kMargin);
        h->SetTopMargin(kMargin);
        h->SetBottomMargin(kMargin);
        h->SetMarginHeader(720);
        h->SetMarginFooter(720);
        // The size is in hundredths of a point: 1200 is 12 points, a sixth of an inch, and so 100
        // units at 600 dots per inch.
        word = Word(Entry({{AttrCode::CharFontSize, 1200}}));
        doc->OnTraceFormat = [this](platform::TObject*, int32_t code, uint32_t,
                                    const std::string& text) {
            Traces.push_back(std::to_string(code) + ":" + text);
        };
    }
    // The next top-level paragraph of the body with Text.
    TParagraph* Add(const std::u16string& text) {
        // The body already has a first paragraph, so the first call fills that one instead of
        // appending. Appending at once would leave an empty line on top and shift every line count
        // by one.
        TParagraph* p = used ? body->AppendPar(true) : body->GetFirstPar();
        used = true;
        p->SetText(text, word);
        return p;
    }
    // N one-line paragraphs.
    void AddLines(int32_t n) {
        // The letter repeats after 26 paragraphs, so texts are not unique in longer bodies; tests
        // that need identity compare paragraph pointers.
        for (int32_t i = 0; i < n; ++i) Add(u"line " + std::u16string(1, u'a' + i % 26));
    }
    // Adds a header, footer or other special block whose one paragraph uses the same character
    // attributes as the body, so its height can be compared with a body line. The block is
    // returned so that a test can extend it or mark it dirty.
    TLXORTFDataBlock* Special(K kind, R range, const std::u16string& text) {
        TLXORTFDataBlock* b = doc->AddBlock(kind, range, "");
        b->GetFirstPar()->SetText(text, word);
        return b;
    }
    // The complete pass: from page index 0, with -1 as the end for no upper limit. Partial passes
    // call FormatPages with a real end, which is exclusive.
    void Format() { body->FormatPages(0, -1); }
    int32_t PageCount() const { return body->Pages ? body->Pages->Count() : 0; }
    // The index is zero-based, unlike the page numbers given to InitPage and to the header event.
    // The result is null before the first pass.
    TLXOVirtPage* Page(int32_t i) const { return body->Pages ? body->Pages->GetPage(i) : nullptr; }
    int32_t Count(const std::string& prefix) const {
        int32_t n = 0;
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test. Traces are stored as code, colon, text, which is why callers ask for a prefix such
        // as "4:Reformat Body".
        for (const std::string& t : Traces) n += t.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    uint32_t word = 0;
    bool used = false;
    std::vector<std::string> Traces;
};

// The fixture's body laid out directly: a formatter with its flow state on
// page Page.
struct TDirectFlow {
    // The formatter keeps a pointer to this object's own state member, so the pair must stay
    // together: a copied TDirectFlow would hold a formatter that still writes into the original.
    // The pointer is set in the constructor body, after both members exist.
    TDirectFlow(TLayoutFixture& f, int32_t page) : formatter(f.body, &f.engine) {
        state.Page = page;
        formatter.State = &state;
    }
    TLXOBlockFormatter formatter;
    TLXOFormatState state;
};

// Word followed by a blank, Count times.
std::u16string Words(const std::u16string& word, int32_t count) {
    std::u16string text;
    // Each word brings a trailing blank, the place where a line may wrap. Words(u"word", 400) is
    // therefore 2000 characters, far more than one line can take.
    for (int32_t i = 0; i < count; ++i) text += word + u" ";
    return text;
}

// ---- Line records across pages ----

TEST(BlockFormat, PlainParagraphsFillPagesWithLinkedRecords) {
    TLayoutFixture f;
    // At 58 lines a page, 150 paragraphs fill two pages and leave 34 lines on a third, so the loop
    // sees a first, a middle and a last page.
    f.AddLines(150);
    f.Format();
    ASSERT_GE(f.PageCount(), 3);
    for (int32_t p = 0; p < f.PageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        TLXOVirtPage* page = f.Page(p);
        ASSERT_GT(page->LineCount(), 0);
        EXPECT_EQ(page->Index, p);
        for (int32_t i = 0; i < page->LineCount(); ++i) {
            const TLXOPageLine& r = *page->LineAt(i);
            const bool first = i == 0, last = i == page->LineCount() - 1;
            EXPECT_EQ((r.Flags & kLineFlowStart) != 0, first) << i;
            // Only a page that is followed by another ends with this flag; the last line of the
            // whole text does not carry it.
            EXPECT_EQ((r.Flags & kLinePageEnd) != 0, last && p + 1 < f.PageCount()) << i;
            // NextLine is the zero-based index of the following record. 0 can serve as the end
            // mark because record 0 starts the chain and never follows another.
            EXPECT_EQ(r.NextLine, last ? 0 : i + 1) << i;
            // The paragraph's line points back at its record on this page.
            ASSERT_LT(r.LineNo, r.Par->Lines().size());
            const TLXOParLine& pl = r.Par->Lines()[r.LineNo];
            // PageLineRef counts from one while LineAt counts from zero, so record i is referred
            // to as i + 1. Code that goes from a paragraph line to its record has to subtract one.
            EXPECT_EQ(pl.PageLineRef, i + 1);
            EXPECT_EQ(pl.PageIndex, p);
            if (i > 0) {
                EXPECT_GT(r.Y, page->LineAt(i - 1)->Y);
            }
        }
    }
    // Page 0 holds its area's worth of lines; the next starts at its top.
    const TLXOPageArea* area = f.Page(0)->Area(0);
    const TLXOPageLine& lastOnFirst = *f.Page(0)->LineAt(f.Page(0)->LineCount() - 1);
    // The whole line must fit, not only its top. With 5816 usable units the 58th line ends at 5800
    // below the area's top, and a 59th would end at 5900.
    EXPECT_LE(lastOnFirst.Y + lastOnFirst.Height, area->Top + area->UsableHeight);
    EXPECT_EQ(f.Page(1)->LineAt(0)->Y, f.Page(1)->Area(0)->Top);
    // The whole body is reported once for the pass, not once for each page.
    EXPECT_TRUE(f.Count("4:Reformat Body") == 1);
    EXPECT_FALSE(f.body->NeedsLayout);
}

TEST(BlockFormat, LongParagraphChangesPageIndexAtTheBreak) {
    TLayoutFixture f;
    // Fifty lines leave room for eight on the first page, so a paragraph of more than ten lines
    // has to run over the break.
    f.AddLines(50);
    TParagraph* longPar = f.Add(Words(u"word", 400));
    f.Format();
    ASSERT_GE(f.PageCount(), 2);
    const auto& lines = longPar->Lines();
    ASSERT_GT(lines.size(), 10u);
    int32_t breaks = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_GE(lines[i].PageIndex, lines[i - 1].PageIndex);
        if (lines[i].PageIndex != lines[i - 1].PageIndex) {
            ++breaks;
            // The last line before the break ends its page.
            TLXOVirtPage* before = f.Page(lines[i - 1].PageIndex);
            // Both ends of the break are reached through the paragraph's own lines: PageIndex
            // picks the page, PageLineRef minus one the record. This checks the flags and the back
            // references together.
            EXPECT_TRUE(before->LineAt(lines[i - 1].PageLineRef - 1)->Flags & kLinePageEnd);
            TLXOVirtPage* after = f.Page(lines[i].PageIndex);
            EXPECT_TRUE(after->LineAt(lines[i].PageLineRef - 1)->Flags & kLineFlowStart);
        }
    }
    EXPECT_GE(breaks, 1);
}

// A pass without a format engine drops the pages but keeps their number in OldPageCount. The 80
// lines made two pages, so 2 remains after Pages is emptied.
TEST(BlockFormat, DocumentWithoutFormatEngineKeepsNoPages) {
    TLayoutFixture f;
    f.AddLines(80);
    f.Format();
    ASSERT_GE(f.PageCount(), 2);
    // The second argument decides whether the engine becomes the document's format engine; with
    // false GetFormatEngine returns null, as the next check confirms.
    f.doc->AttachEngine(&f.engine, false);
    ASSERT_EQ(f.doc->GetFormatEngine(), nullptr);
    f.Format();
    EXPECT_EQ(f.PageCount(), 0);
    EXPECT_EQ(f.body->OldPageCount, 2);
    f.doc->AttachEngine(&f.engine, true);
}

// 32767 is the largest signed 16-bit value, so a page index narrowed to 16 bits anywhere on the
// way into the paragraph's line would come back wrong for page 40000.
TEST(BlockFormat, PageIndexOfLinesCountsBeyond32767Pages) {
    TLayoutFixture f;
    TParagraph* far = f.Add(u"far away");
    constexpr int32_t kFar = 40000;
    TLXOVirtPage* page = f.body->GetPage(kFar);
    ASSERT_NE(page, nullptr);
    // Starting the flow directly on the far page avoids laying out 40000 pages of text first.
    TDirectFlow d(f, kFar);
    d.state.Par = far;
    // The flow is set up by hand here, so the state needs the paragraph and the column width
    // before FormatParagraph is called.
    d.state.Width = page->Area(0)->Width;
    d.formatter.FormatParagraph(far, d.state, d.state, 0);
    // The flow is finished before any record is read, since this test stands in for the pass that
    // would otherwise do it.
    d.formatter.FinishFlow(d.state);
    ASSERT_EQ(far->LineCount(), 1);
    EXPECT_EQ(far->Lines()[0].PageIndex, kFar);
    EXPECT_EQ(far->Lines()[0].PageLineRef, 1);
    EXPECT_EQ(page->LineAt(0)->Par, far);
}

// ---- Partial passes ----

TEST(BlockFormat, PartialPassReplacesOnlyItsPages) {
    TLayoutFixture f;
    // 440 lines at 58 a page make eight pages, the last one partly filled, so there are untouched
    // pages on both sides of the range.
    f.AddLines(8 * 55);
    f.Format();
    const int32_t count = f.PageCount();
    ASSERT_GE(count, 8);
    std::vector<TLXOVirtPage*> before;
    for (int32_t i = 0; i < count; ++i) before.push_back(f.Page(i));
    ASSERT_NE(f.Page(2)->FirstPar, nullptr);
    // The paragraph is remembered rather than its record, because the pass below replaces the page
    // that holds the record.
    TParagraph* before2First = f.Page(2)->LineAt(0)->Par;
    // The range is half open: pages 2 and 3 are made anew, while page 4 must stay the same object.
    f.body->FormatPages(2, 4);
    ASSERT_EQ(f.PageCount(), count);
    EXPECT_TRUE(f.doc->PartialPass);
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // Object identity tells a replaced page from a kept one; the text did not change, so the
        // content alone could not show it.
        if (i == 2 || i == 3)
            EXPECT_NE(f.Page(i), before[static_cast<size_t>(i)]);
        else
            EXPECT_EQ(f.Page(i), before[static_cast<size_t>(i)]);
        EXPECT_GT(f.Page(i)->LineCount(), 0);
    }
    // The new page starts with the same paragraph as before, and every
    // paragraph still has its line on a page.
    EXPECT_EQ(f.Page(2)->LineAt(0)->Par, before2First);
    std::set<const TParagraph*> laid;
    for (int32_t i = 0; i < f.PageCount(); ++i)
        for (int32_t k = 0; k < f.Page(i)->LineCount(); ++k) laid.insert(f.Page(i)->LineAt(k)->Par);
    // Counting paragraphs catches one that was lost at a seam between new and old pages, which the
    // page count would not reveal.
    for (TParagraph* p = f.body->FirstPar; p; p = p->Next()) EXPECT_EQ(laid.count(p), 1u);
}

// A range that ends before it starts (as a caller's page numbers may) lays
// out the first page asked for and ends; it used to widen by nothing for
// ever.
TEST(BlockFormat, AReversedOrEmptyPartialRangeLaysOutItsFirstPage) {
    TLayoutFixture f;
    // 220 lines make four pages, so index 3, used as a start below, is the last valid one.
    f.AddLines(4 * 55);
    f.Format();
    const int32_t count = f.PageCount();
    ASSERT_GE(count, 4);
    for (const auto& [from, to] :
         std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {3, 3}, {3, 0}, {2, 1}}) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
        TLXOVirtPage* other = f.Page(0);
        f.body->FormatPages(from, to);
        ASSERT_EQ(f.PageCount(), count);
        // Page 0 lies before every start in the list, so it must keep its object whichever way the
        // range is reversed.
        EXPECT_EQ(f.Page(0), other);
        EXPECT_GT(f.Page(from)->LineCount(), 0);
    }
}

// Pages outside the range can be kept only while the page count holds. When it changes, the
// partial request ends as a complete pass and PartialPass is left false.
TEST(BlockFormat, PartialPassFallsBackToCompleteWhenThePageCountChanges) {
    TLayoutFixture f;
    // 165 lines make three pages; with the 60 added below there are 225, which need four. The
    // range given then ends at the old count.
    f.AddLines(3 * 55);
    f.Format();
    const int32_t count = f.PageCount();
    TLXOVirtPage* first = f.Page(0);
    // A page more of text at the end.
    f.AddLines(60);
    f.body->FormatPages(1, count);
    EXPECT_EQ(f.PageCount(), count + 1);
    EXPECT_FALSE(f.doc->PartialPass);
    EXPECT_NE(f.Page(0), first);  // a complete pass made every page anew
    for (int32_t i = 0; i < f.PageCount(); ++i) EXPECT_EQ(f.Page(i)->Index, i);
}

TEST(BlockFormat, PartialPassToTheEndOfAShrunkenTextLeavesNoStalePages) {
    TLayoutFixture f;
    // 330 lines make six pages. Removing 3 * 58 = 174 paragraphs leaves 156, which need three
    // pages, so the old pages 3 to 5 have nothing left to show.
    f.AddLines(6 * 55);
    f.Format();
    const int32_t count = f.PageCount();
    ASSERT_GE(count, 6);
    // Remove three pages of paragraphs at the end.
    for (int32_t i = 0; i < 3 * 58; ++i) {
        f.body->GetLastPar()->DeletePar();
    }
    // The end is still the old page count, as from a caller who has not noticed the deletion.
    // Records of deleted paragraphs must not survive on any page, so the loop below asks the body
    // whether it contains each one.
    f.body->FormatPages(1, count);
    EXPECT_EQ(f.PageCount(), count - 3);
    for (int32_t i = 0; i < f.PageCount(); ++i)
        for (int32_t k = 0; k < f.Page(i)->LineCount(); ++k)
            EXPECT_TRUE(f.body->Contains(f.Page(i)->LineAt(k)->Par));
}

// A partial pass over the last page, where that page begins with a nested
// paragraph and top-level paragraphs follow its parent: the pass starts at
// a top-level paragraph on a page before it, so the paragraphs after the
// parent keep their lines on the new page (a pass begun at the nested one
// walked its siblings only and left them naming records that were gone).
TEST(BlockFormat, PartialPassOverALastPageThatBeginsInsideNestedParagraphs) {
    TLayoutFixture f;
    f.Add(u"lead");
    TParagraph* parent = f.Add(u"parent");
    for (int32_t i = 0; i < 200; ++i) {
        TParagraph* child = parent->AppendChild(new TParagraph(f.body));
        child->SetText(u"child " + std::u16string(1, u'a' + i % 26), f.word);
    }
    for (int32_t i = 0; i < 10; ++i) f.Add(u"after " + std::u16string(1, u'a' + i));
    f.Format();
    const int32_t count = f.PageCount();
    ASSERT_GE(count, 3);
    // Where each page's records stand and what they name (paragraphs by
    // their place in document order).
    std::map<const TParagraph*, int32_t> order;
    for (TParagraph* p = f.body->GetFirstPar(); p; p = p->NextPar())
        order.emplace(p, static_cast<int32_t>(order.size()));
    const auto records = [&f, &order]() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < f.PageCount(); ++i) {
            std::string page;
            for (int32_t k = 0; k < f.Page(i)->LineCount(); ++k) {
                const TLXOPageLine* r = f.Page(i)->LineAt(k);
                // A record that names a paragraph outside the body prints as -1 and so differs
                // from the full pass. The text also holds the line number and Y, which makes the
                // comparison cover order, place and owner.
                const auto at = order.find(r->Par);
                page += std::to_string(at == order.end() ? -1 : at->second) + ":" +
                        std::to_string(r->LineNo) + "@" + std::to_string(r->Y) + " ";
            }
            out.push_back(page);
        }
        return out;
    };
    // Taken as strings, because the partial pass replaces pages and record pointers from before it
    // could not be compared.
    const std::vector<std::string> full = records();
    TLXOPageLine first;
    ASSERT_TRUE(f.Page(count - 1)->GetLine(0, first));
    // These checks guard the scenario itself: if font or page metrics change so that the last page
    // no longer starts with a child, the test stops instead of passing for the wrong reason.
    ASSERT_EQ(first.Par->Parent(), parent);
    ASSERT_EQ(first.LineNo, 0u);
    // The end lies one beyond the page count; the pass must neither add a page for it nor fall
    // short of the last one.
    f.body->FormatPages(count - 1, count + 1);
    ASSERT_EQ(f.PageCount(), count);
    const std::vector<std::string> partial = records();
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(partial[i], full[i]) << "page " << i;
    // Every line of every paragraph names a record of that paragraph.
    for (TParagraph* p = f.body->GetFirstPar(); p; p = p->NextPar()) {
        std::string text;
        for (const char16_t c : p->GetPlainText()) text += static_cast<char>(c);
        SCOPED_TRACE(text);
        ASSERT_EQ(p->Lines().size(), 1u);
        const TLXOParLine& l = p->Lines()[0];
        ASSERT_LT(l.PageIndex, f.PageCount());
        // Follows the reference from paragraph to record. The page strings above check the other
        // direction, so both are needed to find a line that names a stale record.
        const TLXOPageLine* r = f.Page(l.PageIndex)->LineAt(l.PageLineRef - 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Par, p);
    }
}

// ---- Page set-up ----

struct TSetupCase {
    const char* name;
    // Runs on a fresh fixture after the text is added and before the page is set up.
    std::function<void(TLayoutFixture&)> arrange;
    // Counted from one, so odd numbers are right-hand pages when margins are mirrored.
    int32_t pageNo;
    // Expected margins of the page (twips) and the placed blocks.
    std::function<int32_t(TLayoutFixture&)> left, top, bottom;
    // How many header and footer blocks the page took. A one-line header of 100 units needs 240 +
    // 720 = 960 twips, less than the normal 1440 margin, so in several cases only this count tells
    // whether it was placed.
    int32_t placed;
};

// The height of a laid-out special block in twips: 100 units give 240. SpecialHeight is filled by
// the layout, so call this only after InitPage has set up a page that uses the block; that is why
// expected margins are functions and not numbers.
int32_t HeightTw(TLXORTFDataBlock* b) {
    return platform::MulDiv(b->SpecialHeight, 1440, kRes);
}

TEST(BlockFormat, PageSetUpEdgeCases) {
    // Wraps a plain number as a function, so that constant and height-dependent expectations fit
    // the same table columns.
    auto fixed = [](int32_t v) { return [v](TLayoutFixture&) { return v; }; };
    auto header = [](TLayoutFixture& f) {
        f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    };
    auto footer = [](TLayoutFixture& f) {
        f.Special(K::lxoIsFooter, R::lxoraOnAllPages, u"Footer");
    };
    auto both = [&](TLayoutFixture& f) {
        header(f);
        footer(f);
    };
    auto print = [&](P mode) {
        return [&, mode](TLayoutFixture& f) {
            both(f);
            f.doc->PrintParameter()->PrintHeaderFooter = mode;
            // Whether a page is the last is judged by the previous pass's count. No pass has run
            // here, so the count is set by hand and page 3 becomes the last.
            f.body->OldPageCount = 3;
        };
    };
    // The top margin below the header, at least Margin.
    auto headerTopOver = [](int32_t margin) {
        return [margin](TLayoutFixture& f) {
            TLXORTFDataBlock* h = f.doc->FindBlock(K::lxoIsHeader, R::lxoraOnAllPages, 0, "*");
            return std::max(margin, HeightTw(h) + 720);
        };
    };
    auto headerTop = headerTopOver(kMargin);
    auto footerBottom = [](TLayoutFixture& f) {
        TLXORTFDataBlock* b = f.doc->FindBlock(K::lxoIsFooter, R::lxoraOnAllPages, 0, "*");
        // 57 twips are kept between text and footer on top of the footer's height and its distance
        // from the edge: a 240-twip footer needs 240 + 720 + 57 = 1017. The larger of this and the
        // set margin wins.
        return std::max(kMargin, HeightTw(b) + 720 + 57);
    };
    const TSetupCase cases[] = {
        {"no header or footer", [](TLayoutFixture&) {}, 1, fixed(kMargin), fixed(kMargin),
         fixed(kMargin), 0},
        {"mirrored margins: page 1 has the right margin on the left",
         [](TLayoutFixture& f) {
             // Left and right must differ for mirroring to show: page 1 takes the right margin,
             // 1440, on its left side, and page 2 keeps 2000.
             f.doc->Header()->SetLeftMargin(2000);
             f.doc->Header()->SetMarginMirror(true);
         },
         1, fixed(kMargin), fixed(kMargin), fixed(kMargin), 0},
        {"mirrored margins: page 2 has the left margin on the left",
         [](TLayoutFixture& f) {
             f.doc->Header()->SetLeftMargin(2000);
             f.doc->Header()->SetMarginMirror(true);
         },
         2, fixed(2000), fixed(kMargin), fixed(kMargin), 0},
        {"header below its distance, small top margin",
         [&](TLayoutFixture& f) {
             header(f);
             // A top margin of 300 is below what the header needs, so the header decides: a
             // 240-twip header gives 960.
             f.doc->Header()->SetTopMargin(300);
         },
         1, fixed(kMargin), headerTopOver(300), fixed(kMargin), 1},
        {"footer 57 twips above the text, small bottom margin",
         [&](TLayoutFixture& f) {
             footer(f);
             f.doc->Header()->SetBottomMargin(300);
         },
         1, fixed(kMargin), fixed(kMargin),
         [](TLayoutFixture& f) {
             TLXORTFDataBlock* b = f.doc->FindBlock(K::lxoIsFooter, R::lxoraOnAllPages, 0, "*");
             return std::max(300, HeightTw(b) + 720 + 57);
         },
         1},
        {"footer with minimum distance keeps the bottom margin",
         [&](TLayoutFixture& f) {
             footer(f);
             f.doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxoFooterMinimumDistanceToText);
             // 3000 exceeds what the one-line footer needs, so the margin must come through
             // unchanged.
             f.doc->Header()->SetBottomMargin(3000);
         },
         1, fixed(kMargin), fixed(kMargin), fixed(3000), 1},
        {"empty header leaves the top margin",
         [](TLayoutFixture& f) { f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u""); }, 1,
         fixed(kMargin), fixed(kMargin), fixed(kMargin), 1},
        {"empty header counts with the option",
         [](TLayoutFixture& f) {
             f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"");
             // Without this option an empty header is still placed but does not push the text
             // down. With it, the height of its empty line counts like that of a filled one.
             f.doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxofDontIgnoreEmptyHeader);
             f.doc->Header()->SetTopMargin(300);
         },
         1, fixed(kMargin), headerTopOver(300), fixed(kMargin), 1},
        {"empty footer leaves the bottom margin",
         [](TLayoutFixture& f) {
             f.Special(K::lxoIsFooter, R::lxoraOnAllPages, u"");
             f.doc->Header()->SetBottomMargin(300);
         },
         1, fixed(kMargin), fixed(kMargin), fixed(300), 1},
        {"never", print(P::lxorNever), 1, fixed(kMargin), fixed(kMargin), fixed(kMargin), 0},
        {"on all pages", print(P::lxorOnAllPages), 2, fixed(kMargin), headerTop, footerBottom, 2},
        {"not on first page: page 1", print(P::lxorNotOnFirstPage), 1, fixed(kMargin),
         fixed(kMargin), fixed(kMargin), 0},
        {"not on first page: page 2", print(P::lxorNotOnFirstPage), 2, fixed(kMargin), headerTop,
         footerBottom, 2},
        {"only on first page: page 1", print(P::lxorOnlyOnFirstPage), 1, fixed(kMargin), headerTop,
         footerBottom, 2},
        {"only on first page: page 2", print(P::lxorOnlyOnFirstPage), 2, fixed(kMargin),
         fixed(kMargin), fixed(kMargin), 0},
        {"only the all-pages text", print(P::lxorUseOnlyALLPAGEStext), 2, fixed(kMargin), headerTop,
         footerBottom, 2},
        {"not on first and last pages: middle", print(P::lxorNotOnFirstAndLastPages), 2,
         fixed(kMargin), headerTop, footerBottom, 2},
        {"not on first and last pages: last", print(P::lxorNotOnFirstAndLastPages), 3,
         fixed(kMargin), fixed(kMargin), fixed(kMargin), 0},
        {"not on last page: last", print(P::lxorNotOnLastPage), 3, fixed(kMargin), fixed(kMargin),
         fixed(kMargin), 0},
        {"not on last page: first", print(P::lxorNotOnLastPage), 1, fixed(kMargin), headerTop,
         footerBottom, 2},
        {"margins leaving under 200 twips are dropped",
         [](TLayoutFixture& f) {
             // 8400 + 8300 = 16700 twips leaves 138 of the page's 16838, under the limit of 200,
             // so both margins become 0 instead of a column too low for text.
             f.doc->Header()->SetTopMargin(8400);
             f.doc->Header()->SetBottomMargin(8300);
         },
         1, fixed(kMargin), fixed(0), fixed(0), 0},
    };
    for (const TSetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutFixture f;
        f.Add(u"text");
        c.arrange(f);
        // The page stands apart from the body's page list, so InitPage is tested without laying
        // out any body text.
        TLXOVirtPage page(f.body);
        f.body->InitPage(&page, c.pageNo);
        EXPECT_EQ(page.LeftMargin, c.left(f));
        EXPECT_EQ(page.TopMargin, c.top(f));
        EXPECT_EQ(page.BottomMargin, c.bottom(f));
        EXPECT_EQ(page.PlacedBlockCount(), c.placed);
        EXPECT_EQ(page.PageNo, c.pageNo);
    }
}

TEST(BlockFormat, MirroredHeaderShiftsOnEvenPages) {
    TLayoutFixture f;
    f.Add(u"text");
    f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    // The left margin is 1000 twips wider than the right one. On page 2 the header block moves
    // right by that difference, about 417 units, and on page 1 it starts at the page's edge.
    f.doc->Header()->SetLeftMargin(2440);
    f.doc->Header()->SetMarginMirror(true);
    for (int32_t pageNo : {1, 2}) {
        TLXOVirtPage page(f.body);
        f.body->InitPage(&page, pageNo);
        TLXOPlacedBlock placed;
        ASSERT_TRUE(page.GetPlacedBlock(0, placed));
        EXPECT_EQ(placed.X, pageNo == 2 ? platform::MulDiv(1000, kRes, 1440) : 0);
        EXPECT_EQ(placed.Y, platform::MulDiv(720, kRes, 1440));
        // The block spans the full page width, not the text column; only its X follows the
        // mirroring.
        EXPECT_EQ(placed.Width, platform::MulDiv(kA4W, kRes, 1440));
    }
}

TEST(BlockFormat, HeaderEventHearsWhereTheWalkStands) {
    TLayoutFixture f;
    f.AddLines(40);
    TParagraph* across = f.Add(Words(u"word", 300));
    f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    std::vector<std::pair<int32_t, TParagraph*>> asked;
    f.doc->OnGetSpecialText = [&](platform::TObject*, TParagraph* par, int32_t, int32_t pageNr,
                                  TLXOPagePropertyKind kind, bool&, bool&, TLXORTFDataBlock*&) {
        // The event also asks about other kinds, so only header questions are kept. Page numbers
        // here count from one.
        if (kind == K::lxoIsHeader) asked.emplace_back(pageNr, par);
    };
    f.Format();
    ASSERT_GE(f.PageCount(), 2);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(1, f.body->FirstPar));
    // Page 2 begins inside the long paragraph.
    EXPECT_EQ(asked[1], std::make_pair(2, across));
    // The paragraph where the walk stands has meaning only during a pass, so it must be cleared at
    // the end.
    EXPECT_EQ(f.body->StopPar, nullptr);
}

TEST(BlockFormat, HeaderTallerThanThreeQuartersOfThePageIsCutToHalf) {
    TLayoutFixture f;
    f.Add(u"text");
    TLXORTFDataBlock* h = f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"H");
    // With the first paragraph this makes 121 lines, about 12100 units or 29040 twips, well above
    // three quarters of the page height, 12628 twips.
    for (int32_t i = 0; i < 120; ++i) h->AppendPar(true)->SetText(u"header line", f.word);
    TLXOVirtPage page(f.body);
    f.body->InitPage(&page, 1);
    TLXOPlacedBlock placed;
    ASSERT_TRUE(page.GetPlacedBlock(0, placed));
    EXPECT_GT(platform::MulDiv(h->SpecialHeight, 1440, kRes), kA4H * 3 / 4);
    // Only the placed height is cut, to half the page or 8419 twips; SpecialHeight keeps the full
    // height, as the check before this shows.
    EXPECT_EQ(placed.Height, platform::MulDiv(kA4H / 2, kRes, 1440));
}

TEST(BlockFormat, HeadersAreLaidOutOnceUntilDirtyOrTheResolutionChanges) {
    TLayoutFixture f;
    f.AddLines(130);
    TLXORTFDataBlock* h = f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    f.Format();
    ASSERT_GE(f.PageCount(), 3);
    // Three pages use the header, yet it is laid out once. The second pass below finds it neither
    // dirty nor at another resolution and uses the same result again.
    EXPECT_EQ(f.Count("4:Reformat Special"), 1);
    const int32_t height = h->SpecialHeight;
    EXPECT_GT(height, 0);
    EXPECT_EQ(f.Count("4:Reformat Special :Height=" + std::to_string(height)), 1);
    f.Format();
    EXPECT_EQ(f.Count("4:Reformat Special"), 1);
    // The mark alone causes a new layout even though the text has not changed.
    h->SpecialDirty = true;
    f.Format();
    EXPECT_EQ(f.Count("4:Reformat Special"), 2);
    // 300 differs from the 600 of the last layout, so the block is laid out again although it is
    // no longer dirty. The call returns the height it stores in SpecialHeight.
    EXPECT_EQ(h->FormatSpecialText(300, 300, kA4W, kA4H, kMargin, kMargin, kMargin, kMargin, false),
              h->SpecialHeight);
    EXPECT_EQ(f.Count("4:Reformat Special"), 3);
    EXPECT_FALSE(h->FormattingSpecial);
    EXPECT_EQ(h->SpecialPage->ResX, 300);
}

TEST(BlockFormat, CenterOnPageVerticallyShiftsEveryLine) {
    TLayoutFixture f;
    f.Add(u"one");
    f.Add(u"two");
    f.doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxofCenterOnPageVert);
    f.Format();
    ASSERT_EQ(f.PageCount(), 1);
    TLXOVirtPage* page = f.Page(0);
    ASSERT_EQ(page->LineCount(), 2);
    const int32_t top = page->LineAt(0)->Y;
    const int32_t bottom = page->LineAt(1)->Y + page->LineAt(1)->Height;
    const int32_t height = platform::MulDiv(kA4H, kRes, 1440);
    // The text is centred on the whole page, not on the area between the margins. Two lines of 100
    // units on a page of 7016 start at (7016 - 200) / 2 = 3408.
    EXPECT_EQ(top, (height - (bottom - top)) / 2);
}

TEST(BlockFormat, BookmarkPagesComeFromTheLastPass) {
    TLayoutFixture f;
    // The bookmark's paragraph is the 71st line. The first page holds 58, so it lands on page
    // index 1.
    f.AddLines(70);
    TParagraph* late = f.Add(u"mark");
    TLXOTextObj* mark =
        late->InsertNewObject(0, TLXOTextObjType::lxoobjBookmark, f.word, false, true);
    ASSERT_NE(mark, nullptr);
    mark->Name = "target";
    // Before any pass there is no answer, and -1 is given just as for an unknown name.
    EXPECT_EQ(f.body->BookmarkPage("target"), -1);
    f.Format();
    EXPECT_EQ(f.body->BookmarkPage("target"), late->Lines()[0].PageIndex);
    EXPECT_EQ(f.body->BookmarkPage("target"), 1);
    EXPECT_EQ(f.body->BookmarkPage("missing"), -1);
    // A partial pass over other pages keeps what the complete pass found.
    f.AddLines(6 * 58);
    f.Format();
    ASSERT_GE(f.PageCount(), 6);
    ASSERT_NE(f.Page(2)->FirstPar, nullptr);
    f.body->FormatPages(2, 3);
    EXPECT_TRUE(f.doc->PartialPass);
    EXPECT_EQ(f.body->BookmarkPage("target"), 1);
}

// ---- Robustness ----

TEST(BlockFormat, RunawayGuardEndsAFlowThatPlacesNoLine) {
    TLayoutFixture f;
    f.Add(u"x");
    // Starts one page past kRunawayPageLimit, so the guard can be reached without first making
    // that many pages. No line is placed, so each NewPage counts as fruitless.
    TDirectFlow d(f, kRunawayPageLimit + 1);
    for (int32_t i = 0; i < kRunawayRepeats; ++i) d.formatter.NewPage();
    EXPECT_FALSE(f.doc->PageTooSmall);
    try {
        // kRunawayRepeats fruitless pages were still accepted above; this one more raises the
        // error and sets PageTooSmall, so the flag tells callers why the pass ended.
        d.formatter.NewPage();
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Page too small [5000]");
    }
    EXPECT_TRUE(f.doc->PageTooSmall);
}

TEST(BlockFormat, RunawayCountRestartsAfterAPlacedLine) {
    TLayoutFixture f;
    f.Add(u"x");
    TDirectFlow d(f, kRunawayPageLimit + 1);
    for (int32_t i = 0; i < 3 * kRunawayRepeats; ++i) {
        // A line on the page before every fifth new page.
        if (i % 5 == 0) d.state.LastLinePage = d.state.Page;
        d.formatter.NewPage();
    }
    EXPECT_FALSE(f.doc->PageTooSmall);
}

TEST(BlockFormat, NewColumnOrPageMovesDownWhenThereIsRoom) {
    TLayoutFixture f;
    TParagraph* p = f.Add(u"x");
    p->EmptyLineHeight = 100;
    TDirectFlow d(f, 0);
    d.formatter.CurPar = p;
    const int32_t usable = f.body->GetPage(0)->Area(0)->UsableHeight;
    // There are 150 units left and an empty line takes 100, so the first call only moves Y down to
    // 50 above the end. The second finds too little room and goes to the next page.
    d.state.Y = usable - 150;
    EXPECT_FALSE(d.formatter.NewColumnOrPage(false));
    EXPECT_EQ(d.state.Y, usable - 50);
    EXPECT_EQ(d.state.Page, 0);
    EXPECT_TRUE(d.formatter.NewColumnOrPage(false));
    EXPECT_EQ(d.state.Page, 1);
    EXPECT_EQ(d.state.Y, 0);
    EXPECT_TRUE(d.state.AtPageTop);
    // With true the page changes even though Y is 0 and the whole page is free.
    EXPECT_TRUE(d.formatter.NewColumnOrPage(true));
    EXPECT_EQ(d.state.Page, 2);
}

struct TStoredCase {
    const char* name;
    std::function<void(TLayoutFixture&)> arrange;
};

TEST(BlockFormat, StoredValuesOfAnySizeLayOutWithoutCrashOrEndlessPages) {
    const TStoredCase cases[] = {
        {"margins larger than the page",
         [](TLayoutFixture& f) {
             // Each pair sums to 18000 twips, more than both the width of 11906 and the height of
             // 16838, so the text area would be negative if the values were used as stored.
             f.doc->Header()->SetLeftMargin(9000);
             f.doc->Header()->SetRightMargin(9000);
             f.doc->Header()->SetTopMargin(9000);
             f.doc->Header()->SetBottomMargin(9000);
         }},
        {"a page of one twip",
         [](TLayoutFixture& f) {
             f.doc->Header()->SetPageWidth(1);
             f.doc->Header()->SetPageHeight(1);
         }},
        {"the largest page",
         [](TLayoutFixture& f) {
             f.doc->Header()->SetPageWidth(kMaxPageLength);
             f.doc->Header()->SetPageHeight(kMaxPageLength);
         }},
        {"negative margins",
         [](TLayoutFixture& f) {
             f.doc->Header()->SetLeftMargin(-5000);
             f.doc->Header()->SetTopMargin(-5000);
         }},
        {"a header taller than the page",
         [](TLayoutFixture& f) {
             TLXORTFDataBlock* h = f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"H");
             // 301 lines of about 100 units stand against a page of about 7016, and the footer on
             // the last page takes room as well.
             for (int32_t i = 0; i < 300; ++i) h->AppendPar(true)->SetText(u"h", f.word);
             f.Special(K::lxoIsFooter, R::lxoraOnLastPage, u"F");
         }},
        {"an object of enormous size",
         [](TLayoutFixture& f) {
             TParagraph* p = f.Add(u"pic");
             TLXOTextObj* o =
                 p->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.word, false, false);
             // Two such sizes still add up within 32 bits, but a third one, or scaling by a
             // resolution before dividing, would overflow. The engine's own object size is set to
             // match below.
             o->Width = INT32_MAX / 2;
             o->Height = INT32_MAX / 2;
             f.engine.ObjectWidth = INT32_MAX / 2;
             f.engine.ObjectHeight = INT32_MAX / 2;
         }},
        {"an object of zero size",
         [](TLayoutFixture& f) {
             TParagraph* p = f.Add(u"pic");
             p->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.word, false, false);
             f.engine.ObjectWidth = 0;
             f.engine.ObjectHeight = 0;
         }},
        {"mirrored margins of extreme values",
         [](TLayoutFixture& f) {
             f.doc->Header()->SetLeftMargin(kMaxPageLength);
             // The two margins cancel out, so their sum looks harmless while each one alone puts a
             // text edge far off the page.
             f.doc->Header()->SetRightMargin(-kMaxPageLength);
             f.doc->Header()->SetMarginMirror(true);
         }},
    };
    for (const TStoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLayoutFixture f;
        f.AddLines(30);
        c.arrange(f);
        try {
            f.Format();
        } catch (const platform::Exception& e) {
            // Only the runaway guard may end such a pass.
            EXPECT_EQ(e.Message(), "Page too small [5000]");
            EXPECT_TRUE(f.doc->PageTooSmall);
        }
        // A pass may reach the page limit and then add the pages the guard allows without a line,
        // so this bounds the work even when no error was raised.
        EXPECT_LE(f.PageCount(), kRunawayPageLimit + kRunawayRepeats + 2);
        // The style lock must be released on both ways out, by normal end and by exception.
        EXPECT_FALSE(f.props->StyleSheet()->FormatLock());
    }
}

// ---- Locks ----

TEST(BlockFormat, StyleLockIsHeldDuringAPassAndReleasedWhenItFails) {
    TLayoutFixture f;
    f.AddLines(3);
    TLXORTFStyleCollection* styles = f.props->StyleSheet();
    bool lockedInPass = false;
    // The event is raised from inside the pass, which makes it the place to look at the lock and
    // to fail while it is held.
    f.engine.OnBeforeInitializePar = [&](platform::TComponent*, TLXORTFEngineBasis*, TParagraph*,
                                         TLXORTFDataBlock*) {
        lockedInPass = styles->FormatLock();
        throw platform::Exception("failing pass");
    };
    // Marks each paragraph as changed, so that the pass has to initialize it and the event is
    // certain to be raised.
    for (TParagraph* p = f.body->FirstPar; p; p = p->Next()) p->State().Include(kParChanged);
    EXPECT_THROW(f.Format(), platform::Exception);
    EXPECT_TRUE(lockedInPass);
    EXPECT_FALSE(styles->FormatLock());
    EXPECT_EQ(styles->UpdateCount(), 0);
    EXPECT_EQ(f.body->StopPar, nullptr);
}

TEST(BlockFormat, ReformatRequestedDuringAPassOnlyMarksTheBlock) {
    TLayoutFixture f;
    f.AddLines(80);
    int32_t requests = 0;
    f.engine.OnBeforeInitializePar = [&](platform::TComponent*, TLXORTFEngineBasis*, TParagraph*,
                                         TLXORTFDataBlock* block) {
        // The request comes at the eleventh paragraph, in the middle of the first page. A nested
        // pass there would replace pages the outer one is still filling.
        if (block == f.body && requests++ == 10) f.doc->ReformatBlock(f.body);
    };
    f.Format();
    EXPECT_GT(requests, 10);
    EXPECT_EQ(f.PageCount(), 2);
    // The request is not lost: the outer pass ends with its two pages complete, and the mark stays
    // set for a later pass.
    EXPECT_TRUE(f.body->NeedsLayout);
    EXPECT_FALSE(f.body->FormattingPages);
    for (int32_t p = 0; p < f.PageCount(); ++p) EXPECT_GT(f.Page(p)->LineCount(), 0);
}

TEST(BlockFormat, FormatLockOfTheDocumentSkipsThePass) {
    TLayoutFixture f;
    f.AddLines(80);
    f.Format();
    TLXOVirtPage* first = f.Page(0);
    f.doc->FormatLockCount = 1;
    f.Format();
    EXPECT_EQ(f.Page(0), first);
    f.doc->FormatLockCount = 0;
    f.Format();
    EXPECT_NE(f.Page(0), first);
}

// ---- Driving a pass ----

TEST(BlockFormat, ReformatAllLaysOutTheBodyAndItsHeaders) {
    TLayoutFixture f;
    f.AddLines(70);
    TLXORTFDataBlock* h = f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    // Nothing in the body refers to this footnote block, so its layout can only come from
    // ReformatAll going through the special blocks.
    TLXORTFDataBlock* note = f.Special(K::lxoIsFootnote, R::lxoraOnAllPages, u"Note");
    f.engine.SetDisplayedBlock(f.body);
    f.engine.ReformatAll(true, false);
    EXPECT_EQ(f.PageCount(), 2);
    EXPECT_FALSE(h->NeedsLayout);
    EXPECT_FALSE(note->NeedsLayout);
    EXPECT_GT(note->SpecialHeight, 0);
    EXPECT_FALSE(f.body->FirstPar->HasState(kParChanged));
    // An update lock holds everything back.
    f.doc->BeginUpdate();
    // The mark is cleared by hand, so a call that set it in spite of the update lock would show.
    f.body->NeedsLayout = false;
    f.engine.ReformatAll(false, false);
    EXPECT_FALSE(f.body->NeedsLayout);
    f.doc->EndUpdate();
}

TEST(BlockFormat, ReformatAllOfAnotherShownBlockLaysOutThatBlockAlone) {
    TLayoutFixture f;
    f.AddLines(5);
    TLXORTFDataBlock* h = f.Special(K::lxoIsHeader, R::lxoraOnAllPages, u"Header");
    f.engine.SetDisplayedBlock(h);
    f.engine.ReformatAll(false, false);
    // With the header shown, the body gets no pages at all; the header's lines stand on its own
    // SpecialPage instead.
    EXPECT_EQ(f.PageCount(), 0);
    EXPECT_FALSE(h->NeedsLayout);
    EXPECT_GT(h->SpecialPage->LineCount(), 0);
}

TEST(BlockFormat, DocumentAnswersFromTheLaidOutPages) {
    TLayoutFixture f;
    f.AddLines(70);
    f.doc->ReformatBlock(f.body);
    ASSERT_EQ(f.doc->BlockPageCount(f.body), 2);
    TParagraph* last = f.body->GetLastPar();
    // Page arguments and results here are zero-based. Of 70 lines the first 58 are on page 0, so
    // the last paragraph is found on page 1 only.
    EXPECT_TRUE(f.doc->PageHoldsLine(f.body, 1, last, 0));
    EXPECT_FALSE(f.doc->PageHoldsLine(f.body, 0, last, 0));
    EXPECT_TRUE(f.doc->PageHoldsLine(f.body, 0, f.body->FirstPar, 0));
    EXPECT_EQ(last->PageOfLine(0), 1);
}

TEST(BlockFormat, PlaceObjectWithoutParagraphTakesTheParagraphAboveThePoint) {
    TLayoutFixture f;
    f.AddLines(70);
    TLXOTextObj* obj =
        f.body->FirstPar->InsertNewObject(0, TLXOTextObjType::lxoobjImage, f.word, false, false);
    obj->SetPositionMode(1);
    f.Format();
    ASSERT_EQ(f.PageCount(), 2);
    // A copy of the record, not a reference, so its Y and paragraph stay available after the
    // object has been moved and the body changed.
    const TLXOPageLine third = *f.Page(1)->LineAt(2);
    // A point 10 units below the third line's top on page 2.
    ASSERT_TRUE(f.doc->ObjectEnv()->PlaceObject(obj, nullptr, 2, third.Y + 10, 96, 1));
    EXPECT_EQ(obj->Paragraph(), third.Par);
    // RelY is the distance below the paragraph's line in twips, converted with the properties'
    // resolution: at 600, 10 units are 24 twips.
    EXPECT_EQ(obj->RelY, platform::MulDiv(10, 1440, f.props->ResolutionY()));
    EXPECT_EQ(obj->Wrap, 2);
    // A page beyond the last counts as the last; above every line the
    // page's first paragraph takes the object at y 0.
    f.Format();
    TParagraph* firstOnPage = f.Page(1)->LineAt(0)->Par;
    // The last argument is the zero-based page index, 9 where only 0 and 1 exist. Y is -5, above
    // every line, so the result is clamped to 0 instead of becoming negative.
    ASSERT_TRUE(f.doc->ObjectEnv()->PlaceObject(obj, nullptr, 2, -5, 0, 9));
    EXPECT_EQ(obj->Paragraph(), firstOnPage);
    EXPECT_EQ(obj->RelY, 0);
}

}  // namespace
}  // namespace blockformat_test
