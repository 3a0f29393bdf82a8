// The desktop page entries: one per laid-out page of the displayed block,
// stacked at 100 % in screen pixels, and the accessors that read them.
#include <gtest/gtest.h>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/document.h"

using namespace richtext;
using namespace richtext::testing;

namespace desktoppages_test {
namespace {

TEST(DesktopPages, OneEntryPerPageStackedAtScreenPixels) {
    TPagePaintFixture f;
    f.AddLines(70);
    // Entries take over the paper colour when they are collected, so it has to be set before the
    // layout.
    f.engine.PaperColor = 0xCCFFFF;
    f.Layout();
    ASSERT_EQ(f.body->GetPageCount(), 2);
    ASSERT_EQ(f.engine.GetPageCount(), 2);
    int32_t top = 0;
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TLXODesktopPage& e = f.engine.DesktopPages[static_cast<size_t>(i)];
        TLXOVirtPage* page = f.Page(i);
        EXPECT_EQ(e.PageNo, i + 1);
        EXPECT_EQ(e.Flags, 0);
        EXPECT_EQ(e.PaperColor, 0xCCFFFF);
        EXPECT_EQ(e.WidthTw, kA4Width);
        EXPECT_EQ(e.HeightTw, kA4Height);
        // 11906 and 16838 twips at 96 pixels per inch, rounded.
        EXPECT_EQ(e.WidthPx, 794);
        // 16838 * 96 / 1440 is 1122.53; cutting off the fraction instead of rounding would give
        // 1122.
        EXPECT_EQ(e.HeightPx, 1123);
        EXPECT_EQ(e.MarginLeftPx, 96);
        EXPECT_EQ(e.MarginTopPx, 96);
        EXPECT_EQ(e.MarginRightPx, 96);
        EXPECT_EQ(e.MarginBottomPx, 96);
        // UsedBottom counts 600 units to the inch. Adding 300, half the divisor, makes the integer
        // division round to nearest: 1004 units give 96684 / 600 = 161, where the exact value is
        // 160.64.
        EXPECT_EQ(e.UsedHeightPx, (page->UsedBottom * 96 + 300) / 600);
        EXPECT_EQ(e.UsedBelowTop, e.UsedHeightPx - 96);
        EXPECT_EQ(e.Left, 0);
        EXPECT_EQ(e.Right, 794);
        // Collected entries touch each other: the second one starts at 1123, the first one's
        // Bottom.
        EXPECT_EQ(e.Top, top);
        EXPECT_EQ(e.Bottom, top + 1123);
        EXPECT_EQ(e.ExternPage, nullptr);
        EXPECT_EQ(e.Watermark, nullptr);
        top = e.Bottom;
    }
    EXPECT_EQ(f.engine.PageHeightSum(), 2 * 1123);
    // This sum stays in the layout's device units, while PageHeightSum answers screen pixels.
    EXPECT_EQ(f.engine.UsedHeightSum(), f.Page(0)->UsedBottom - f.Page(0)->DevTop +
                                            f.Page(1)->UsedBottom - f.Page(1)->DevTop);
}

TEST(DesktopPages, PageInfoAnswersTheEntryAndItsPage) {
    TPagePaintFixture f;
    f.AddLines(70);
    f.Layout();
    TLXODesktopPage entry;
    TLXOVirtPage* page = nullptr;
    ASSERT_TRUE(f.engine.GetPageInfo(1, entry, page));
    // The index counts from 0, PageNo from 1.
    EXPECT_EQ(entry.PageNo, 2);
    EXPECT_EQ(page, f.Page(1));
    for (int32_t outside : {-1, 2}) {
        // A non-null page goes in, so the null checked below shows that a failed call clears it.
        page = f.Page(0);
        EXPECT_FALSE(f.engine.GetPageInfo(outside, entry, page)) << outside;
        EXPECT_EQ(page, nullptr);
    }
}

TEST(DesktopPages, CollectingAgainReplacesTheEntries) {
    TPagePaintFixture f;
    f.AddLines(70);
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 2);
    // A mark that must vanish: had collecting kept or appended to the old entries, this flag or
    // the count would show it.
    f.engine.DesktopPages[0].Flags = kEntryNoVertMargins;
    f.engine.PaperColor = 0x123456;
    EXPECT_EQ(f.engine.CollectPages(), 2);
    EXPECT_EQ(f.engine.DesktopPages[0].Flags, 0);
    EXPECT_EQ(f.engine.DesktopPages[0].PaperColor, 0x123456);
}

TEST(DesktopPages, NoBlockShownGivesNoEntries) {
    TPagePaintFixture f;
    f.AddLines(3);
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    // A displayed block that left the document is forgotten.
    TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"H");
    f.engine.SetDisplayedBlock(header);
    // The block is deleted while the engine still displays it, so header must not be used after
    // this line.
    f.doc->DeleteBlock(header);
    EXPECT_EQ(f.engine.CollectPages(), 0);
    EXPECT_EQ(f.engine.GetDisplayedBlock(), nullptr);
    EXPECT_EQ(f.engine.GetPageCount(), 0);
}

}  // namespace
}  // namespace desktoppages_test
