// The desktop paint of the painting engine: the buffer shared by engines or
// owned by one, repaints and copies, the frame, shadow, highlights and
// number around pages, the drag line, frozen and suspended displays, and the
// drawing state a page paint saves.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_desktop_control.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TColor;

namespace desktoppaint_test {
using M = TLXOLayoutMode;
using V = TLXOViewOption;

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;
// Colours hold red in the lowest byte and blue in the third, so 0xFF0000 is blue and 0x0000FF red.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

// clBtnShadow is a system colour constant, not a colour value. ColorToRGB resolves it, and the
// mask drops the top byte so that the result compares with window pixels.
TColor Desktop() {
    return platform::ColorToRGB(platform::clBtnShadow) & 0xFFFFFF;
}

// The body with about Pages pages in Mode, shown in a window of W by H.
struct TDesk : TDesktopControl {
    explicit TDesk(int32_t pages = 2, M mode = M::lxolayFullLayout, int32_t w = 300,
                   int32_t h = 200) {
        ShowPages(pages, mode, w, h);
    }
    TLXORTFEnginePaint& E() { return *Engine; }
    const TLXODesktopPage& At(int32_t i) const { return Entry(i); }
    // Counts how often the buffer was painted since the records were last cleared. A paint served
    // from the buffer adds nothing, which is how the tests tell a copy from a repaint.
    int32_t Repaints() const {
        return static_cast<int32_t>(std::count(Events.begin(), Events.end(), "after-buffer-paint"));
    }
};

TLettrixBasicEnviroment& Env() {
    return *GlobalEnviroment();
}

// Every engine paints through the shared buffer from a fresh owner.
struct TFreshBuffer {
    // An engine that finds itself the owner may serve its window from the buffer. Clearing the
    // owner before a test makes its first paint a complete one, whatever ran earlier.
    TFreshBuffer() { Env().SetSharedBitmapOwner(nullptr); }
};

}  // namespace

// The before and after hooks belong to the outermost BeginPaint and EndPaint, whereas
// after-buffer-paint comes only when the buffer itself is painted.
TEST(DesktopPaint, PaintRunsCallTheHooksOnceAroundNestedRuns) {
    TFreshBuffer fresh;
    TDesk d;
    d.PaintWindow();
    EXPECT_EQ(d.Events,
              (std::vector<std::string>{"before-paint", "after-buffer-paint", "after-paint"}));
    ASSERT_EQ(d.BeforePaintBuffers.size(), 1u);
    EXPECT_EQ(d.BeforePaintBuffers[0], &Env().SharedBitmap());
    EXPECT_EQ(Env().SharedBitmapOwner(), d.Engine.get());
    EXPECT_FALSE(d.E().InDesktopPaint());
    EXPECT_EQ(d.E().PaintNesting(), 0);

    // Nothing changed: the window is served from the buffer.
    d.ClearRecords();
    d.PaintWindow();
    EXPECT_EQ(d.Events, (std::vector<std::string>{"before-paint", "after-paint"}));

    d.ClearRecords();
    // Nesting goes 1, 2, then back to 1 at the first EndPaint, which must not call the after hook
    // yet. The second EndPaint reaches 0 and calls it; the third has to leave the count at 0
    // instead of going negative.
    d.E().BeginPaint(nullptr);
    d.E().BeginPaint(nullptr);
    d.E().EndPaint();
    EXPECT_EQ(d.Events, (std::vector<std::string>{"before-paint"}));
    d.E().EndPaint();
    d.E().EndPaint();  // unmatched: nothing
    EXPECT_EQ(d.Events, (std::vector<std::string>{"before-paint", "after-paint"}));
    EXPECT_EQ(d.E().PaintNesting(), 0);
}

// Each paint takes the buffer over from the other engine, so neither may rely on what it painted
// before. The second round matters most: there each engine returns to a buffer holding the other
// one's picture.
TEST(DesktopPaint, TwoEnginesPaintingAlternatelyEachRepaintCompletely) {
    TFreshBuffer fresh;
    TDesk a(2);
    TDesk b(1, M::lxolayPageGap);
    for (int32_t round = 0; round < 2; ++round) {
        for (TDesk* d : {&a, &b}) {
            SCOPED_TRACE(round);
            d->ClearRecords();
            d->PaintWindow();
            EXPECT_EQ(d->Repaints(), 1);
            EXPECT_EQ(Env().SharedBitmapOwner(), d->Engine.get());
            // What the window shows is the engine's own picture.
            EXPECT_EQ(d->Window(), d->DirectPicture());
        }
    }
}

TEST(DesktopPaint, AFreedEngineLeavesTheSharedBufferWithoutOwner) {
    TFreshBuffer fresh;
    {
        TDesk gone;
        gone.PaintWindow();
        ASSERT_EQ(Env().SharedBitmapOwner(), gone.Engine.get());
    }
    // An owner pointer left behind could equal the address of an engine created later, which would
    // then take the old pixels for its own.
    EXPECT_EQ(Env().SharedBitmapOwner(), nullptr);
    // Whatever address the next engine gets, its first paint is complete.
    TDesk next;
    next.PaintWindow();
    EXPECT_EQ(next.Repaints(), 1);
    EXPECT_EQ(next.Window(), next.DirectPicture());
}

TEST(DesktopPaint, OwnBufferForThumbnailsOrWhenAsked) {
    TFreshBuffer fresh;
    TDesk d;
    d.PaintWindow();
    ASSERT_EQ(Env().SharedBitmapOwner(), d.Engine.get());
    TLXOViewOptions view = d.E().GetViewOptions();
    // With this option the engine paints into a bitmap of its own. It must also give up the shared
    // buffer it owns from the first paint, since it no longer keeps that picture current.
    view.Include(V::lxoUseOwnDoubleBuffer);
    d.E().SetViewOptions(view);
    d.ClearRecords();
    d.PaintWindow();
    ASSERT_NE(d.E().OwnBuffer(), nullptr);
    EXPECT_EQ(d.BeforePaintBuffers, (std::vector<platform::TBitmap*>{d.E().OwnBuffer()}));
    EXPECT_EQ(Env().SharedBitmapOwner(), nullptr);
    EXPECT_EQ(d.Repaints(), 1);
    EXPECT_EQ(d.Window(), d.DirectPicture());

    // The thumbnail view gets its own buffer without the option being set.
    TDesk thumbs(3, M::lxoThumbNailView, 400, 300);
    thumbs.PaintWindow();
    EXPECT_NE(thumbs.E().OwnBuffer(), nullptr);
    EXPECT_EQ(thumbs.Window(), thumbs.DirectPicture());
}

TEST(DesktopPaint, HorizontalScrollInsideTheBufferCopiesVerticalScrollRepaints) {
    TFreshBuffer fresh;
    TDesk d(2, M::lxolayFullLayout, 300, 200);
    // The desktop has to be clearly wider than the window, or the horizontal positions set below
    // could not be reached.
    ASSERT_GT(d.E().DesktopWidth, 300 + 40);
    d.PaintWindow();
    const std::vector<TColor> before = d.Window();

    d.E().SetHorzScrollPos(10);
    ASSERT_EQ(d.E().HorzScrollPos(), 10);
    d.ClearRecords();
    d.PaintWindow();
    EXPECT_EQ(d.Repaints(), 0);
    const std::vector<TColor> after = d.Window();
    // After scrolling right by 10, window column x shows what column x + 10 showed before. The
    // last 10 columns are left out because they were outside the first window; a coarse grid of
    // samples is enough, as the whole picture is compared afterwards.
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x + 10 < 300; x += 5)
            ASSERT_EQ(after[static_cast<size_t>(y * 300 + x)],
                      before[static_cast<size_t>(y * 300 + x + 10)])
                << x << "," << y;
    EXPECT_EQ(after, d.DirectPicture());

    // Beyond the buffer's margin the buffer is painted again.
    d.E().SetHorzScrollPos(60);
    d.ClearRecords();
    d.PaintWindow();
    EXPECT_EQ(d.Repaints(), 1);

    // Even 10 pixels, which horizontally were only a copy, need a repaint when scrolled
    // vertically.
    d.E().SetVertScrollPos(10);
    d.ClearRecords();
    d.PaintWindow();
    EXPECT_EQ(d.Repaints(), 1);
    EXPECT_EQ(d.Window(), d.DirectPicture());
}

TEST(DesktopPaint, InfiniteTextAreaRepeatsThePages) {
    TFreshBuffer fresh;
    TDesk d(1, M::lxolayFullLayout, 300, 200);
    TLXOViewOptions view = d.E().GetViewOptions();
    view.Include(V::lxoInfiniteTextArea);
    d.E().SetViewOptions(view);
    const int32_t height = d.E().DesktopHeight;
    ASSERT_GT(height, 0);

    // A position past the desktop shows what the position modulo the
    // desktop height shows.
    d.E().SetVertScrollPos(height + 50);
    EXPECT_EQ(d.E().VertScrollPos(), height + 50);
    EXPECT_FALSE(d.E().VertScrollClamped());
    d.PaintWindow();
    const std::vector<TColor> far = d.Window();
    d.E().SetVertScrollPos(50);
    d.PaintWindow();
    EXPECT_EQ(far, d.Window());

    // Near the end the first page follows the last one again, 2 pixels
    // below it.
    const TLXODesktopPage& page = d.At(0);
    // Puts the page's bottom edge at window row 20. The repeated page then starts at row page.Top
    // + 22, since its own top distance and the 2 pixels are added.
    const int32_t y0 = page.Bottom - 20;
    d.E().SetVertScrollPos(y0);
    d.PaintWindow();
    const int32_t repeatTop = page.Top + page.Bottom + 2 - y0;
    // The sample row, 10 pixels into the repeated page, has to lie inside the 200-pixel window.
    ASSERT_LT(repeatTop + 10, 200);
    const int32_t x = page.Left + 40 - d.E().HorzScrollPos();
    EXPECT_EQ(d.Pixel(x, repeatTop + 10), kWhite);
    // Row 24 is past the frame and shadow, which take rows 20 to 22, and still above the repeated
    // page.
    EXPECT_EQ(d.Pixel(x, page.Bottom - y0 + 4), Desktop());

    // Without the option the same place is desktop.
    view.Exclude(V::lxoInfiniteTextArea);
    d.E().SetViewOptions(view);
    d.PaintWindow();
    EXPECT_EQ(d.Pixel(x, repeatTop + 10), Desktop());
}

// Wrapping takes the position modulo the desktop height, so a height of 0 has to be caught before
// the division. The position itself stays as set.
TEST(DesktopPaint, InfiniteTextAreaWithoutADesktopHeightIsNotWrapped) {
    TFreshBuffer fresh;
    // Nothing laid out: the desktop has no height.
    TDesktopControl c;
    c.Resize(100, 80);
    TLXOViewOptions view = c.Engine->GetViewOptions();
    view.Include(V::lxoInfiniteTextArea);
    c.Engine->SetViewOptions(view);
    ASSERT_EQ(c.Engine->DesktopHeight, 0);
    c.Engine->SetVertScrollPos(500);
    EXPECT_EQ(c.Engine->VertScrollPos(), 500);
    c.PaintWindow();
    EXPECT_EQ(c.Pixel(50, 40), Desktop());
}

TEST(DesktopPaint, FramesShadowsHighlightsAndNumbers) {
    TFreshBuffer fresh;
    // The window is high enough for the whole first page, 1123 pixels at 100 %, with its shadow
    // and number box, so nothing needs scrolling.
    TDesk d(2, M::lxolayFullLayout, 900, 1300);
    TLXOViewOptions view = d.E().GetViewOptions();
    view.Include(V::lxoShowPageNRinGap);
    d.E().SetViewOptions(view);
    d.E().ArrangePages();
    d.PaintWindow();
    // Taken after arranging, which sets the entry's place, and copied so that the expected pixels
    // stay put through the later paints.
    const TLXODesktopPage p = d.At(0);
    const int32_t mid = (p.Top + p.Bottom) / 2;
    struct Case {
        const char* what;
        int32_t x, y;
        TColor color;
    };
    // Right and Bottom are exclusive: the frame's right line is at p.Right, but its left line at
    // p.Left - 1. The shadow is two pixels wide and shifted down and right, which leaves desktop
    // showing at the top right and bottom left corners.
    const Case cases[] = {
        {"frame left", p.Left - 1, mid, kBlack},
        {"frame right", p.Right, mid, kBlack},
        {"frame top", p.Left + 20, p.Top - 1, kBlack},
        {"frame bottom", p.Left + 20, p.Bottom, kBlack},
        {"shadow inner right", p.Right + 1, mid, 0x151515},
        {"shadow outer right", p.Right + 2, mid, 0x505050},
        {"shadow inner bottom", p.Left + 20, p.Bottom + 1, 0x151515},
        {"shadow outer bottom", p.Left + 20, p.Bottom + 2, 0x505050},
        {"shadow cut top right", p.Right + 1, p.Top - 1, Desktop()},
        {"shadow cut bottom left", p.Left, p.Bottom + 2, Desktop()},
        {"desktop beside", p.Right + 8, mid, Desktop()},
        {"paper", p.Left + 3, p.Top + 3, kWhite},
    };
    for (const Case& c : cases) EXPECT_EQ(d.Pixel(c.x, c.y), c.color) << c.what;

    // The number box: 16 pixels high from 2 pixels below the shadow,
    // centred under the page and framed in black.
    const int32_t boxTop = p.Bottom + 5;
    // Frame and shadow take the columns from Left - 1 up to but not including Right + 3, and the
    // box is centred on that span. Vertically, the shadow ends at Bottom + 2, two rows stay free
    // and the box fills Bottom + 5 to Bottom + 20.
    const int32_t centre = (p.Left - 1 + p.Right + 3) / 2;
    EXPECT_EQ(d.Pixel(centre, boxTop), kBlack);
    EXPECT_EQ(d.Pixel(centre, boxTop + 15), kBlack);
    // The box's width depends on the text, so its left edge is searched for: from the centre
    // outwards until the next pixel is desktop. The page's left edge bounds the search if no
    // desktop is met.
    int32_t left = centre;
    while (left > p.Left && d.Pixel(left - 1, boxTop + 8) != Desktop()) --left;
    EXPECT_EQ(d.Pixel(left, boxTop + 8), kBlack);
    EXPECT_EQ(d.Pixel(left + 1, boxTop + 8), kWhite);
    EXPECT_EQ(d.Pixel(centre, boxTop - 1), Desktop());

    // Highlights: the selected page in blue outside, the hot page in red
    // inside.
    d.E().SetSelectedPage(0);
    d.E().SetHotPage(0);
    d.PaintWindow();
    EXPECT_EQ(d.Pixel(p.Left - 2, mid), kBlue);
    EXPECT_EQ(d.Pixel(p.Left - 1, mid), kBlue);
    EXPECT_EQ(d.Pixel(p.Left, mid), kRed);
    EXPECT_EQ(d.Pixel(p.Left + 1, mid), kWhite);
    // -1 stands for no page; the frame and paper must then come back.
    d.E().SetSelectedPage(-1);
    d.E().SetHotPage(-1);
    d.PaintWindow();
    EXPECT_EQ(d.Pixel(p.Left - 1, mid), kBlack);
    EXPECT_EQ(d.Pixel(p.Left, mid), kWhite);
}

TEST(DesktopPaint, GapModesDrawSeparatorsAcrossTheWindow) {
    TFreshBuffer fresh;
    TDesk d(2, M::lxolayPageGap, 900, 1400);
    d.PaintWindow();
    // The second page has separators both above and below it, and the window must reach past its
    // bottom to show them.
    const TLXODesktopPage p = d.At(1);
    ASSERT_LT(p.Bottom, 1400);
    // The first column, a place halfway to the page and the last column: none is on the page, so
    // black there proves that the lines span the window.
    for (int32_t x : {0, p.Left / 2, 899}) {
        EXPECT_EQ(d.Pixel(x, p.Top - 1), kBlack) << x;
        EXPECT_EQ(d.Pixel(x, p.Bottom), kBlack) << x;
    }
    // Beside the page the paper colour runs across the window.
    EXPECT_EQ(d.Pixel(2, (p.Top + p.Bottom) / 2), kWhite);
    EXPECT_EQ(d.Pixel(897, (p.Top + p.Bottom) / 2), kWhite);
}

TEST(DesktopPaint, DragLineIsDueOnlyAfterAHundredMilliseconds) {
    TFreshBuffer fresh;
    TDesk d;
    uint32_t now = 1000;
    // The engine reads this clock, so time moves only when the test assigns now.
    d.E().TickClock = [&now] { return now; };
    d.PaintWindow();
    d.E().SetDragLine(3, 50);
    EXPECT_EQ(d.E().DragLineKind(), 3);
    EXPECT_FALSE(d.E().DragLineDue());  // not moved yet
    // The line is drawn on the window, two pixels wide, dotted in blue.
    int32_t blue = 0;
    // Kind 3 is a vertical line at x = 50. Being dotted, it colours some of that column's 200
    // pixels but not all; column 52 is the first one right of it.
    for (int32_t y = 0; y < 200; ++y) blue += d.Pixel(50, y) == kBlue;
    EXPECT_GT(blue, 0);
    EXPECT_LT(blue, 200);
    for (int32_t y = 0; y < 200; ++y) ASSERT_NE(d.Pixel(52, y), kBlue) << y;

    struct Step {
        uint32_t at;
        int32_t position;
        bool due;
    };
    // The line was set at 1000 at position 50. Being due needs a position other than that and 100
    // ms since the start: at 1099 only 99 have passed, at 1100 it is due although the last move
    // was 1 ms before.
    const Step steps[] = {{1050, 60, false}, {1099, 61, false}, {1100, 62, true}, {1500, 70, true}};
    for (const Step& s : steps) {
        now = s.at;
        d.E().SetDragLine(3, s.position);
        EXPECT_EQ(d.E().DragLineDue(), s.due) << s.at;
    }
    // Back where it started: not a move.
    d.E().SetDragLine(3, 50);
    EXPECT_FALSE(d.E().DragLineDue());

    // Kind 1 hides without painting; a new line is due anew.
    d.ClearRecords();
    d.E().SetDragLine(1, 0);
    EXPECT_TRUE(d.Events.empty());
    EXPECT_FALSE(d.E().DragLineDue());
    // The clock still reads 1500, so this horizontal line becomes due at 1600. No further
    // SetDragLine call is needed then, because DragLineDue reads the clock itself.
    d.E().SetDragLine(2, 30);
    now = 1550;
    d.E().SetDragLine(2, 40);
    EXPECT_FALSE(d.E().DragLineDue());
    now = 1600;
    EXPECT_TRUE(d.E().DragLineDue());
    // Kind 0 also takes the line off the window: row 40, its last place, holds no blue afterwards.
    d.E().SetDragLine(0, 0);
    EXPECT_FALSE(d.E().DragLineDue());
    for (int32_t x = 0; x < 300; ++x) ASSERT_NE(d.Pixel(x, 40), kBlue) << x;
}

TEST(DesktopPaint, FrozenDisplayShowsTheLastPicture) {
    TFreshBuffer fresh;
    TDesk d;
    d.PaintWindow();
    const std::vector<TColor> first = d.Window();
    // The scroll position changes before freezing, so a paint that looked at it would show a
    // different picture.
    d.E().SetVertScrollPos(120);
    d.E().DisplayFrozen = true;
    d.ClearRecords();
    d.PaintWindow();
    EXPECT_EQ(d.Repaints(), 0);
    EXPECT_EQ(d.Window(), first);
    d.E().DisplayFrozen = false;
    // The position set before the freeze was not lost: the first paint after it shows the new
    // place.
    d.PaintWindow();
    EXPECT_NE(d.Window(), first);
    EXPECT_EQ(d.Window(), d.DirectPicture());
}

TEST(DesktopPaint, SuspendedOrUpdatingDisplaysPaintNothing) {
    TFreshBuffer fresh;
    TDesk d;
    // Green occurs in neither the desktop nor the paper, so anything painted here would show.
    d.FillWindow(0x00FF00);
    d.E().PaintSuspended = true;
    d.PaintWindow();
    // Lifted before the update begins, so that the second paint is held back by the document's
    // update alone.
    d.E().PaintSuspended = false;
    d.Document()->BeginUpdate();
    d.PaintWindow();
    EXPECT_TRUE(d.Events.empty());
    EXPECT_EQ(d.Pixel(150, 100), 0x00FF00u);
    d.Document()->EndUpdate();
}

TEST(DesktopPaint, UnusableSizesPaintOnlyTheBackground) {
    TFreshBuffer fresh;
    struct Case {
        int32_t w, h;
        long double zoom;
        int32_t screenRes;
        bool filled;
    };
    // An empty or negative size leaves the window untouched. A usable size with a zoom or screen
    // resolution of 0 still fills the background, but no hook is called and no page painted.
    const Case cases[] = {
        {0, 200, 1.0L, 96, false},  {300, 0, 1.0L, 96, false}, {-4, -4, 1.0L, 96, false},
        {300, 200, 0.0L, 96, true}, {300, 200, 1.0L, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        TDesk d;
        d.FillWindow(0x00FF00);
        d.E().ZoomFactor = c.zoom;
        d.E().ScreenRes = c.screenRes;
        // Called directly because the sizes under test are arguments here and differ from the
        // window's real size.
        d.E().PaintDesktop(&d.WindowBitmap->Canvas(), c.w, c.h, 0);
        EXPECT_TRUE(d.Events.empty());
        EXPECT_EQ(d.Pixel(10, 10), c.filled ? Desktop() : 0x00FF00u);
    }
}

TEST(DesktopPaint, AnySettingsPaintWithoutFault) {
    TFreshBuffer fresh;
    struct Case {
        M mode;
        int32_t pages, w, h, zoom, columns, gap;
    };
    // Extremes that could divide by zero or leave nothing to paint: no pages, a zoom of 1 %, more
    // columns than pages, a window of one pixel and one smaller than a thumbnail.
    const Case cases[] = {
        {M::lxolayFullLayout, 0, 300, 200, 100, 1, 72},
        {M::lxolayFullLayout, 2, 300, 200, 1, 1, 0},
        {M::lxolayFullLayout, 1, 300, 200, 100, 5, 0},
        {M::lxolayNormal, 2, 1, 1, 100, 1, 0},
        {M::lxoThumbNailView, 3, 10, 10, 100, 1, 0},
        {M::lxoDualPageView, 1, 300, 200, 100, 1, 0},
        {M::lxolayExtendedPageGap, 2, 300, 200, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 100 + c.pages);
        TDesk d(c.pages, c.mode, c.w, c.h);
        d.E().SetZooming(c.zoom);
        d.E().PageColumns = c.columns;
        d.E().XBetween = d.E().YBetween = c.gap;
        TLXOViewOptions view = d.E().GetViewOptions();
        view.Include(V::lxoShowPageNRinGap);
        view.Include(V::lxoInfiniteTextArea);
        d.E().SetViewOptions(view);
        // Zoom, columns and gaps take effect on the entries' places only through arranging, so
        // this comes after all of them.
        d.E().ArrangePages();
        // With the infinite text area the position is not limited to the desktop, so painting has
        // to wrap it.
        d.E().SetVertScrollPos(100000);
        d.PaintWindow(TLXORTFEnginePaint::kPaintForce);
        EXPECT_EQ(d.E().PaintNesting(), 0);
    }
}

TEST(DesktopPaint, AFailingPagePaintStillEndsThePaintRun) {
    TFreshBuffer fresh;
    TDesk d;
    // The generic lambda accepts whatever arguments the callback is given. Its exception must
    // reach the caller, yet the run has to be closed on the way out; otherwise the nesting would
    // stay above 0 and later runs would count as inner ones.
    d.E().OnPaintWatermark = [](auto&&...) { throw std::runtime_error("watermark"); };
    EXPECT_THROW(d.PaintWindow(), std::runtime_error);
    EXPECT_EQ(d.Events.back(), "after-paint");
    EXPECT_EQ(d.E().PaintNesting(), 0);
    EXPECT_FALSE(d.E().InDesktopPaint());
    d.E().OnPaintWatermark = nullptr;
    d.ClearRecords();
    d.PaintWindow(TLXORTFEnginePaint::kPaintForce);
    EXPECT_EQ(d.Repaints(), 1);
}

TEST(DesktopPaint, RepaintSendsTheRepaintCodeToEveryEngineOfTheDocument) {
    TFreshBuffer fresh;
    TDesk a;
    TDesk b(0);
    // b lets go of its own document before taking a's. Entries belong to each engine, so b has to
    // collect and arrange them itself after the block is set.
    b.Engine->ReleaseRTFData();
    b.Engine->AssignRTFData(a.Document(), nullptr);
    b.Engine->SetDisplayedBlock(a.Body());
    b.Engine->CollectPages();
    b.Engine->ArrangePages();
    a.PaintWindow();
    b.PaintWindow();
    // Both engines are up to date here, so the codes and repaints recorded from now on come from
    // the one Repaint call on a.
    a.ClearRecords();
    b.ClearRecords();
    a.E().Repaint();
    for (TDesk* d : {&a, &b}) {
        EXPECT_NE(std::find(d->Codes.begin(), d->Codes.end(), 1000), d->Codes.end());
        EXPECT_EQ(d->Repaints(), 1);
    }
    EXPECT_EQ(b.Window(), b.DirectPicture());
}

TEST(DesktopPaint, PlacedObjectsWithoutACanvasNeedTheOwnBuffer) {
    TDesk d;
    // Without a canvas the own buffer would be the target; this engine has not made one, so the
    // answer is false.
    EXPECT_FALSE(d.E().PaintPlacedObjects(nullptr, 0, 0));
}

TEST(DesktopPaint, KeyboardCodePageIsTheSystemAnsiCodePage) {
    TDesk d;
    EXPECT_EQ(d.E().UpdateKeyboardCodePage(), 1252);
    EXPECT_EQ(d.E().KeyboardCodePage(), 1252);
    EXPECT_EQ(d.E().KeyboardCharset(), 0);
}

TEST(DesktopPaint, CreatedWithTheEditorDefaults) {
    // Created bare, not through TDesk, whose setup chooses a mode and shows pages; what is read
    // here is what construction alone gives.
    TLXORTFEnginePaint e(nullptr);
    EXPECT_EQ(e.ColorDesktop, platform::clBtnShadow);
    EXPECT_EQ(e.ColorDesktopTo, TLXORTFEnginePaint::kNoColor);
    EXPECT_FALSE(e.DeskGradientHorizontal);
    EXPECT_EQ(e.SelectedPage(), -1);
    EXPECT_EQ(e.HotPage(), -1);
    EXPECT_EQ(e.GetZooming(), 100);
    EXPECT_EQ(e.GetSelectionColor(), 0xF2BFB7u);
    EXPECT_EQ(e.KeyboardCodePage(), 1252);
    using O = TLXOEditOption;
    for (O o :
         {O::lxoTableResizing, O::lxoTableColumnResizing, O::lxoObjectMoving,
          O::lxoObjectResizingWidth, O::lxoObjectResizingHeight, O::lxoObjectResizingKeepRatio,
          O::lxoObjectSelecting, O::lxoObjectDeletion, O::lxoSpreadsheetCursorMovement,
          O::lxoActivateUndo, O::lxoActivateUndoHotkey, O::lxoMoveCPOnPageUpDown})
        EXPECT_TRUE(e.EditOptions.Contains(o)) << static_cast<int>(o);
    // One option that must stay off, so that a set with everything in it would not pass.
    EXPECT_FALSE(e.EditOptions.Contains(O::lxoNoVertScrolling));
}

TEST(DesktopPaint, SavedDrawingStateComesBack) {
    platform::TRecordingCanvas canvas(96, 96);
    canvas.SetMapMode(platform::TMapMode::mmAnisotropic);
    canvas.SetWindowExt(platform::TSize{600, 600});
    // With the window extent, this maps 600 units to 96 pixels: the clip of 600 by 300 units
    // covers 96 by 48 pixels, starting at (10, 20).
    canvas.SetViewportExt(platform::TSize{96, 96});
    canvas.SetViewportOrg(platform::TPoint{10, 20});
    canvas.IntersectClipRect(platform::TRect{0, 0, 600, 300});
    const platform::TRect clip = canvas.ClipRect();
    TLXODCState state;
    SaveDCState(canvas, state);
    EXPECT_TRUE(state.HasClip);
    // Everything that the restore has to bring back is changed first, the clip included, so a
    // forgotten part would show in the checks below.
    canvas.SetMapMode(platform::TMapMode::mmText);
    canvas.SetViewportOrg(platform::TPoint{0, 0});
    canvas.SetTextAlign(platform::TTextAlign::taBaseline);
    canvas.ResetClip();
    canvas.IntersectClipRect(platform::TRect{0, 0, 5, 5});
    RestoreDCState(canvas, state);
    EXPECT_EQ(canvas.MapMode(), platform::TMapMode::mmAnisotropic);
    EXPECT_EQ(canvas.ViewportOrg(), (platform::TPoint{10, 20}));
    EXPECT_EQ(canvas.WindowExt(), (platform::TSize{600, 600}));
    // No alignment was set before the save, so the default one is expected.
    EXPECT_EQ(canvas.TextAlign(), platform::TTextAlign::taTop);
    EXPECT_EQ(canvas.ClipRect(), clip);
    std::vector<uint32_t> tags;
    for (const auto& r : canvas.Records())
        if (r.Kind == platform::TCanvasRecordKind::rkComment) tags.push_back(r.Tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{520, 521}));

    // Without a clip nothing is narrowed again.
    platform::TRecordingCanvas plain(96, 96);
    // The state is used a second time: HasClip is still true from the first save and must be
    // overwritten.
    SaveDCState(plain, state);
    EXPECT_FALSE(state.HasClip);
    plain.IntersectClipRect(platform::TRect{0, 0, 5, 5});
    RestoreDCState(plain, state);
    EXPECT_FALSE(plain.HasClip());
}

TEST(DesktopPaint, StylePreviewAnswersTheHeightOfItsLine) {
    TDesk d(1);
    TLXOTextStyle style(d.Document()->DocumentProps());
    style.SetAttr(AttrCode::CharFontSize, 1100);
    // Without a canvas the preview only measures, and the rectangle is not painted into.
    const platform::TRect none{0, 0, 0, 0};
    // 1100 * 96 / 7200 rounded, plus 2; borders add an eighth of an inch.
    EXPECT_EQ(d.E().PaintStylePreview(&style, nullptr, none, 96, 96, u""), 17);
    EXPECT_EQ(d.E().PaintStylePreview(nullptr, nullptr, none, 96, 96, u""), 0);
    // No font size is set here; the same 17 shows that the default gives the same line height as
    // 1100, which is 11 points.
    TLXOTextStyle plain(d.Document()->DocumentProps());
    EXPECT_EQ(d.E().PaintStylePreview(&plain, nullptr, none, 96, 96, u""), 17);
    style.SetAttr(AttrCode::BorderFlags, 0xF);
    // An eighth of an inch at 96 pixels is 12, so 17 becomes 29.
    EXPECT_EQ(d.E().PaintStylePreview(&style, nullptr, none, 96, 96, u""), 29);
    style.SetAttr(AttrCode::BorderFlags, 0);

    // Painted: the line's height plus twice its top, text inside the
    // rectangle and nothing outside; the layout resolution comes back.
    struct Case {
        int32_t height;
        int32_t answer;
    };
    // In the rectangle of 40 the line fits and the answer is 18. One of 12 is lower than the line,
    // so the rectangle's height limits it: 8 + 2 = 10.
    const Case cases[] = {{40, 15 + 1 + 2}, {12, 12 - 4 + 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto b = platform::GraphicsBackend().CreateBitmap();
        b->SetSize(200, 60);
        const platform::TRect rect{10, 5, 190, 5 + c.height};
        EXPECT_EQ(d.E().PaintStylePreview(&style, &b->Canvas(), rect, 96, 96, u"Heading"),
                  c.answer);
        int32_t inside = 0;
        int32_t outside = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                // Anything not white counts as painted, after the top byte is masked off.
                const bool dark = (b->Pixel(x, y) & 0xFFFFFF) != kWhite;
                const bool in =
                    x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
                (in ? inside : outside) += dark;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
        // The preview works at the 96 passed in; had that stayed set, later layouts of this engine
        // would be measured at the wrong resolution.
        EXPECT_EQ(d.E().LayoutResX, 600);
        EXPECT_EQ(d.E().LayoutResY, 600);
        EXPECT_FALSE(d.E().FixedResolution);
    }
    // The preview must leave the document's own page entries alone.
    EXPECT_EQ(d.E().GetPageCount(), 1);
}

}  // namespace desktoppaint_test
