// The painting engine's window onto its desktop: scroll positions and their
// limits, the scroll hook and the editor's notifications, the zoom
// percentage, the current page and the page accessors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "richtext/layout/enginepaint.h"
#include "tests/support/richtext_desktop_control.h"

using namespace richtext;
using namespace richtext::testing;

namespace scrolling_test {
using M = TLXOLayoutMode;

namespace {

// About Pages pages of the body in Mode, in a window of W by H pixels.
struct TScroll : TDesktopControl {
    // The pages are shown before a test's first line runs, so desktop sizes and page entries can
    // be read at once. The default window of 300 by 200 is small enough to leave room for
    // scrolling both ways, which the tests assert before relying on it.
    explicit TScroll(int32_t pages = 3, M mode = M::lxolayFullLayout, int32_t w = 300,
                     int32_t h = 200) {
        ShowPages(pages, mode, w, h);
    }
    TLXORTFEnginePaint& E() { return *Engine; }
    const TLXODesktopPage& At(int32_t i) const { return Entry(i); }
    // Changes one option in a copy of the set and hands the whole set back through the setter, so
    // the other options keep their state.
    void View(TLXOViewOption option, bool on) {
        TLXOViewOptions v = Engine->GetViewOptions();
        if (on)
            v.Include(option);
        else
            v.Exclude(option);
        Engine->SetViewOptions(v);
    }
};

}  // namespace

TEST(Scrolling, VerticalRequestsAreCutToTheDesktop) {
    struct Case {
        const char* what;
        int32_t request;
        bool infinite;
        bool noScrolling;
        int32_t want;  // -1: the last position
        bool clamped;
    };
    // A cut request is reported as clamped, but a switched-off direction is not: it gives 0 with
    // the flag clear. The endless text area lifts only the lower end of the desktop, so 1000000
    // stands while -5 still becomes 0.
    const Case cases[] = {
        {"inside", 40, false, false, 40, false},
        {"past the end", 1000000, false, false, -1, true},
        {"negative", -5, false, false, 0, true},
        {"past the end, endless", 1000000, true, false, 1000000, false},
        {"negative, endless", -5, true, false, 0, true},
        {"no vertical scrolling", 40, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScroll s;
        s.View(TLXOViewOption::lxoInfiniteTextArea, c.infinite);
        if (c.noScrolling) s.E().EditOptions.Include(TLXOEditOption::lxoNoVertScrolling);
        // Set to true just before the request, so that the false expected at the end can only come
        // from the request itself, even where the position stays at 0.
        s.E().SetDesktopBufferValid(true);
        s.E().SetVertScrollPos(c.request);
        const int32_t last = s.E().DesktopHeight - s.E().ClientHeight;
        // With no room to scroll, the last position would be 0 and the cases past the end and
        // negative could not be told apart.
        ASSERT_GT(last, 0);
        EXPECT_EQ(s.E().VertScrollPos(), c.want < 0 ? last : c.want);
        EXPECT_EQ(s.E().VertScrollClamped(), c.clamped);
        // Every vertical request invalidates the buffer.
        EXPECT_FALSE(s.E().DesktopBufferValid());
    }
}

TEST(Scrolling, HorizontalRequestsAreCutToTheDesktop) {
    struct Case {
        const char* what;
        int32_t request;
        bool noScrolling;
        bool limitWidth;
        int32_t want;  // -1: the last position
    };
    const Case cases[] = {
        {"inside", 30, false, false, 30},
        {"past the end", 100000, false, false, -1},
        {"negative", -30, false, false, 0},
        {"no horizontal scrolling", 30, true, false, 0},
        {"edit box limited to its width", 30, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScroll s;
        if (c.noScrolling) s.E().EditOptions.Include(TLXOEditOption::lxoNoHorzScrolling);
        s.E().SetHorzScrollPos(c.request);
        const int32_t last = s.E().DesktopWidth - s.E().ClientWidth;
        // The last position has to lie beyond 30, or the request of 30 would itself be cut and the
        // case inside would prove nothing.
        ASSERT_GT(last, 30);
        if (c.limitWidth) {
            // Starts from a position other than 0 before the mode is switched on: 30, then 20,
            // then the request of 30 must end at 0. This shows that the mode resets the position
            // and does not merely ignore the request.
            s.E().SetHorzScrollPos(20);
            s.E().EditBoxModes.Include(TLXOEditBoxMode::lxoemLimitTextWidth);
            s.E().SetHorzScrollPos(c.request);
        }
        EXPECT_EQ(s.E().HorzScrollPos(), c.want < 0 ? last : c.want);
    }
    // A desktop narrower than the window does not scroll.
    TScroll wide(1, M::lxolayFullLayout, 2000, 300);
    // Here the desktop's width less the window's is negative, and the limit must come out as 0,
    // not below it.
    wide.E().SetHorzScrollPos(50);
    EXPECT_EQ(wide.E().HorzScrollPos(), 0);
}

TEST(Scrolling, AChangeCallsTheHookAndTellsTheEditor) {
    TScroll s;
    // The hook records false for a vertical change and true for a horizontal one. Each change then
    // adds the pair 1026, 1027 to the codes, in that order.
    s.E().SetVertScrollPos(25);
    EXPECT_EQ(s.Scrolls, (std::vector<bool>{false}));
    EXPECT_EQ(s.Codes, (std::vector<int32_t>{1026, 1027}));
    s.E().SetHorzScrollPos(12);
    EXPECT_EQ(s.Scrolls, (std::vector<bool>{false, true}));
    EXPECT_EQ(s.Codes, (std::vector<int32_t>{1026, 1027, 1026, 1027}));

    // The same position again: nothing happens.
    s.ClearRecords();
    s.E().SetVertScrollPos(25);
    s.E().SetHorzScrollPos(12);
    EXPECT_TRUE(s.Scrolls.empty());
    EXPECT_TRUE(s.Codes.empty());

    // A cancel keeps the old position and the editor hears nothing more.
    s.CancelScrolls = true;
    // The hook is asked before the editor is told: it records both attempts, yet no code follows.
    // Positions 25 and 12 are those set at the start of the test.
    s.E().SetVertScrollPos(60);
    s.E().SetHorzScrollPos(40);
    EXPECT_EQ(s.E().VertScrollPos(), 25);
    EXPECT_EQ(s.E().HorzScrollPos(), 12);
    EXPECT_EQ(s.Scrolls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(s.Codes.empty());
}

TEST(Scrolling, UnzoomedPositionKeepsThePlaceAcrossZooms) {
    TScroll s;
    s.E().SetZooming(200);
    s.E().ArrangePages();
    ASSERT_NEAR(static_cast<double>(s.E().ZoomFactor), 2.0, 1e-9);
    // At a factor of 2, 101 becomes 202 and reads back as 101. An odd position such as 203 has no
    // exact unzoomed value, so setting back what was read, 102, would give 204.
    s.E().SetVertScrollUnzoomed(101);
    EXPECT_EQ(s.E().VertScrollPos(), 202);
    EXPECT_EQ(s.E().GetVertScrollUnzoomed(), 101);
    s.E().SetVertScrollPos(203);
    EXPECT_EQ(s.E().GetVertScrollUnzoomed(), 102);  // 101.5 rounds away from zero
}

TEST(Scrolling, ZoomPercentageIsAtLeastOne) {
    // The order matters because one engine takes all the values: INT32_MIN follows 150, so a
    // request that was ignored would show as 150 instead of 1.
    const int32_t cases[][2] = {{0, 1}, {-7, 1}, {1, 1}, {150, 150}, {INT32_MIN, 1}};
    TLXORTFEnginePaint e(nullptr);
    for (const auto& c : cases) {
        e.SetZooming(c[0]);
        EXPECT_EQ(e.GetZooming(), c[1]) << c[0];
    }
}

TEST(Scrolling, CurrentPageIsTheVisibleOne) {
    TScroll s(3, M::lxolayFullLayout, 900, 600);
    ASSERT_EQ(s.E().GetPageCount(), 3);
    EXPECT_EQ(s.E().GetCurrentPage(), 0);
    s.E().SetVertScrollPos(s.At(1).Top + 10);
    EXPECT_EQ(s.E().GetCurrentPage(), 1);
    // The remembered current page wins while it is visible.
    s.E().SetVertScrollPos(s.At(1).Bottom - 100);
    EXPECT_EQ(s.E().GetCurrentPage(), 1);
    // Only the field changes and the scroll position stays, so the answer moves from 1 to 2
    // because both pages are in view there.
    s.E().CurrentPage = 2;
    EXPECT_EQ(s.E().GetCurrentPage(), 2);

    // Nothing shown: no entries.
    TDesktopControl none;
    none.Resize(300, 200);
    // With no entries the result is -1, since 0 would name a real first page.
    EXPECT_EQ(none.Engine->GetCurrentPage(), -1);
}

TEST(Scrolling, GoToPageScrollsToThePageTop) {
    struct Case {
        int32_t request;
        int32_t page;
    };
    // Requests outside the pages go to the nearest one: 99 to the last, -3 to the first. The cases
    // share one window, so each starts where the one before it ended.
    const Case cases[] = {{2, 2}, {99, 2}, {-3, 0}, {1, 1}};
    TScroll s(3, M::lxolayFullLayout, 900, 600);
    ASSERT_EQ(s.E().GetPageCount(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        s.ClearRecords();
        s.E().GoToPage(c.request);
        EXPECT_EQ(s.E().CurrentPage, c.page);
        EXPECT_EQ(s.E().VertScrollPos(), s.At(c.page).Top);
        // Set directly: no scroll hook.
        EXPECT_TRUE(s.Scrolls.empty());
    }
    // A desktop that fits the window does not scroll.
    TScroll fits(1, M::lxolayFullLayout, 900, 1400);
    fits.E().GoToPage(0);
    EXPECT_EQ(fits.E().VertScrollPos(), 0);
    // Several columns: the page's left edge less the offset, as pixels.
    TScroll columns(3, M::lxolayFullLayout, 500, 600);
    columns.E().PageColumns = 3;
    // The entries are arranged anew for the three columns before any is read. The check on the
    // left edges makes sure that the pages really stand side by side.
    columns.E().ArrangePages();
    ASSERT_EQ(columns.E().GetPageCount(), 3);
    ASSERT_GT(columns.At(2).Left, columns.At(0).Left);
    columns.E().GoToPage(2);
    EXPECT_EQ(columns.E().HorzScrollPos(), columns.At(2).Left - columns.E().XOffset);
}

TEST(Scrolling, PageTopAndWidth) {
    TScroll s(2, M::lxolayFullLayout, 900, 600);
    ASSERT_EQ(s.E().GetPageCount(), 2);
    struct Case {
        int32_t i;
        int32_t top;
        int32_t width;
    };
    // An index out of range is treated differently by the two accessors: the top is that of the
    // nearest page, so 7 gives the second page's and -1 the first's, while the width is 0.
    const Case cases[] = {
        {0, s.At(0).Top, s.At(0).Right - s.At(0).Left},
        {1, s.At(1).Top, s.At(1).Right - s.At(1).Left},
        {7, s.At(1).Top, 0},
        {-1, s.At(0).Top, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.E().GetPageTop(c.i), c.top) << c.i;
        EXPECT_EQ(s.E().GetPageWidthPx(c.i), c.width) << c.i;
    }
    TDesktopControl none;
    // With no page at all there is no nearest one to fall back on, and the top is 0.
    EXPECT_EQ(none.Engine->GetPageTop(0), 0);
}

}  // namespace scrolling_test
