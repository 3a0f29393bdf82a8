// The desktop arrangement of the painting engine: where the page entries lie
// in each layout mode, the zoom the automatic rules choose, the page measuring
// of edit boxes and the notifications that drive collecting and arranging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_desktop_control.h"
#include "tests/support/richtext_test_control.h"

using namespace richtext;
using namespace richtext::testing;

namespace arrange_test {
using M = TLXOLayoutMode;
using Z = TLXOAutoZoom;

namespace {

// A4 at 96 pixels per inch, one-inch margins; 72 twips are 5 pixels.
constexpr int32_t kPageW = 794, kPageH = 1123, kMargin = 96, kFive = 5;

// The body laid out with N pages in Mode, in a window of W by H pixels.
struct TArrangeFixture : TDesktopControl {
    explicit TArrangeFixture(int32_t pages = 3, M mode = M::lxolayFullLayout, int32_t w = 1000,
                             int32_t h = 800) {
        Engine->LayoutMode = mode;
        Resize(w, h);
        // About 56 lines fill a page.
        if (pages > 0) AddLines(56 * pages - 28);
        Layout();
    }
    TLXORTFEnginePaint& E() { return *Engine; }
    const TLXODesktopPage& At(int32_t i) { return Engine->DesktopPages[static_cast<size_t>(i)]; }
    int32_t Count() { return Engine->GetPageCount(); }
    int32_t Arrange() {
        ClearRecords();
        return Engine->ArrangePages();
    }
};

int32_t Round(long double v) {
    return static_cast<int32_t>(std::llround(v));
}

// The codes without the page measuring requests that every layout sends.
std::vector<int32_t> WithoutMeasuring(const std::vector<int32_t>& codes) {
    std::vector<int32_t> out;
    for (int32_t c : codes)
        if (c != 1018) out.push_back(c);
    return out;
}

TEST(Arrange, NormalModeStacksUsedHeightsInOneColumn) {
    TArrangeFixture f(3, M::lxolayNormal);
    ASSERT_EQ(f.Count(), 3);
    int32_t top = 0, sum = 0;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TLXODesktopPage& e = f.At(i);
        EXPECT_EQ(e.Flags, kEntryNoHorzMargins | kEntryNoVertMargins | kEntryUsedHeight);
        EXPECT_EQ(e.Left, kFive);
        // The text area without the left margin, the used height below the
        // top margin.
        EXPECT_EQ(e.Right - e.Left, kPageW - kMargin);
        EXPECT_EQ(e.Top, top);  // YOffsetNormal is 0
        EXPECT_EQ(e.Bottom - e.Top, e.UsedHeightPx - kMargin);
        EXPECT_EQ(e.UsedBelowTop, e.UsedHeightPx - kMargin);
        EXPECT_EQ(e.OriginX, -kMargin);
        EXPECT_EQ(e.OriginY, -kMargin);
        EXPECT_GT(e.Bottom, e.Top);
        top = e.Bottom;
        sum += e.Bottom - e.Top;
    }
    // 20 pixels of room per page, then the row gap.
    EXPECT_EQ(f.E().DesktopHeight, sum + 3 * 20 + kFive);
    EXPECT_EQ(f.E().DesktopWidth, kFive + kPageW - kMargin + kFive);
    EXPECT_EQ(f.E().ZoomFactor, 1.0L);
}

TEST(Arrange, ManualPageBreakModeLeavesOnePixelBetweenPages) {
    TArrangeFixture f(2, M::lxolayShowManualPageBreaks);
    ASSERT_EQ(f.Count(), 2);
    EXPECT_EQ(f.At(0).Top, kFive);  // YOffset, not YOffsetNormal
    EXPECT_EQ(f.At(1).Top, f.At(0).Bottom + 1);
}

TEST(Arrange, FullLayoutPlacesWholePagesInColumnsAndRows) {
    TArrangeFixture f(5, M::lxolayFullLayout);
    ASSERT_EQ(f.Count(), 5);
    f.E().PageColumns = 2;
    f.Arrange();
    const int32_t rowGap = kFive;
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TLXODesktopPage& e = f.At(i);
        EXPECT_EQ(e.Flags, 0);
        EXPECT_EQ(e.OriginX, 0);
        EXPECT_EQ(e.OriginY, 0);
        EXPECT_EQ(e.Left, kFive + (i % 2) * (kPageW + kFive));
        EXPECT_EQ(e.Top, kFive + (i / 2) * (kPageH + rowGap));
        EXPECT_EQ(e.Right - e.Left, kPageW);
        EXPECT_EQ(e.Bottom - e.Top, kPageH);
    }
    EXPECT_EQ(f.E().DesktopWidth, f.At(1).Right + kFive);
    EXPECT_EQ(f.E().DesktopHeight, f.At(4).Bottom + kFive + rowGap);
}

TEST(Arrange, DualPageViewFitsTwoPagesIntoTheWindowWidth) {
    TArrangeFixture f(3, M::lxoDualPageView, 1000, 800);
    ASSERT_EQ(f.Count(), 3);
    // AutoZoom is off, yet two pages and the gaps fill the width.
    const long double u = (1000.0L - 2 * kFive - kFive) / (2.0L * kPageW);
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor), static_cast<double>(u), 1e-12);
    const int32_t K = static_cast<int32_t>(u * kPageW);
    // The editor's flag puts page 1 on the left: pages 1 and 2 share a row.
    EXPECT_EQ(f.At(0).Left, kFive);
    EXPECT_EQ(f.At(1).Left, kFive + Round(u * kPageW) + kFive);
    EXPECT_EQ(f.At(1).Top, f.At(0).Top);
    EXPECT_EQ(f.At(0).Right - f.At(0).Left, K);
    EXPECT_EQ(f.At(2).Left, kFive);
    EXPECT_GT(f.At(2).Top, f.At(0).Bottom);
    EXPECT_LE(f.At(1).Right + kFive, 1000);

    // Without the flag page 1 stands alone in the right column.
    f.E().DualPageFirstLeft = false;
    f.Arrange();
    EXPECT_EQ(f.At(0).Left, kFive + kFive + Round(u * kPageW));
    EXPECT_EQ(f.At(1).Left, kFive);
    EXPECT_GT(f.At(1).Top, f.At(0).Top);
    EXPECT_EQ(f.At(2).Top, f.At(1).Top);

    // With full page zoom a low window decides.
    f.E().AutoZoom = Z::lxoAutoZoomFullPage;
    f.Resize(1000, 400);
    f.Arrange();
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor), (400.0 - 2 * kFive) / kPageH, 1e-12);
}

TEST(Arrange, ThumbnailsFillRowsOrShrinkIntoANarrowWindow) {
    // 1440 by 2000 twips: 96 by 133 pixels at most.
    TArrangeFixture f(4, M::lxoThumbNailView, 300, 600);
    ASSERT_EQ(f.Count(), 4);
    const int32_t across = (300 - kFive) / (kFive + 96);
    ASSERT_EQ(across, 2);
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor), 96.0 / kPageW, 1e-12);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(f.At(i).Right - f.At(i).Left, 96);
        EXPECT_LE(f.At(i).Bottom - f.At(i).Top, 133);
    }
    EXPECT_EQ(f.At(1).Top, f.At(0).Top);
    EXPECT_GT(f.At(2).Top, f.At(0).Bottom);

    // Narrower than one thumbnail: one column, a page fits width and height.
    f.Resize(60, 50);
    f.Arrange();
    const long double u =
        std::min((60.0L - kFive) / (kFive + kPageW), (50.0L - kFive) / (kFive + kPageH));
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor), static_cast<double>(u), 1e-12);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.At(i).Left, kFive);
        EXPECT_LE(f.At(i).Right, 60);
        EXPECT_LE(f.At(i).Bottom - f.At(i).Top, 50);
        if (i > 0) {
            EXPECT_GT(f.At(i).Top, f.At(i - 1).Bottom);
        }
    }
}

TEST(Arrange, PageNumberInTheGapNeedsRoom) {
    struct Case {
        M mode;
        int32_t gapTwips;  // YBetween
        bool numbers;
        int32_t gap;  // pixels between the rows
    };
    const Case kCases[] = {
        {M::lxolayFullLayout, 375, true, 22},   // 25 pixels become 22
        {M::lxolayFullLayout, 600, true, 40},   // 40 pixels stay
        {M::lxolayFullLayout, 0, true, 22},     // no gap at all
        {M::lxolayFullLayout, 375, false, 25},  // no numbers: as set
        {M::lxolayLayout, 480, true, 32},       // 32 pixels stay
        {M::lxolayPageGap, 375, true, 19},      // the page gap (13 pixels) becomes 19
        {M::lxolayPageGap, 375, false, 13},    {M::lxolayExtendedPageGap, 0, true, 19},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10000 + c.gapTwips + (c.numbers ? 1 : 0));
        TArrangeFixture f(2, c.mode);
        TLXOViewOptions options = f.E().GetViewOptions();
        if (c.numbers) options.Include(TLXOViewOption::lxoShowPageNRinGap);
        f.E().SetViewOptions(options);
        f.E().YBetween = c.gapTwips;
        f.Arrange();
        ASSERT_EQ(f.Count(), 2);
        EXPECT_EQ(f.At(1).Top - f.At(0).Bottom, c.gap);
    }
    // Thumbnails with their automatic page numbers likewise.
    TArrangeFixture f(2, M::lxoThumbNailView, 150, 600);
    TLXOViewOptionsEx ex;
    ex.Include(TLXOViewOptionEx::lxoAutoThumbnailMode);
    f.E().SetViewOptionsEx(ex);
    f.E().YBetween = 0;
    f.Arrange();
    EXPECT_EQ(f.At(1).Top - f.At(0).Bottom, 22);
}

TEST(Arrange, GapModesShowUsedTextSeparatedByThePageGap) {
    struct Case {
        M mode;
        uint16_t flags;
        int32_t width;
        int32_t originX;
    };
    const Case kCases[] = {
        {M::lxolayPageGap, kEntryNoHorzMargins | kEntryNoVertMargins | kEntryUsedHeight,
         kPageW - kMargin, -kMargin},
        {M::lxolayExtendedPageGap, kEntryNoVertMargins | kEntryUsedHeight, kPageW, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TArrangeFixture f(2, c.mode);
        ASSERT_EQ(f.Count(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            const TLXODesktopPage& e = f.At(i);
            EXPECT_EQ(e.Flags, c.flags);
            EXPECT_EQ(e.Right - e.Left, c.width);
            EXPECT_EQ(e.OriginX, c.originX);
            EXPECT_EQ(e.OriginY, -kMargin);
            EXPECT_EQ(e.Bottom - e.Top, e.UsedHeightPx - kMargin);
        }
        // 200 twips of page gap are 13 pixels.
        EXPECT_EQ(f.At(0).Top, kFive);
        EXPECT_EQ(f.At(1).Top, f.At(0).Bottom + 13);
        EXPECT_EQ(f.E().DesktopHeight, f.At(1).Bottom + kFive + 13);
    }
}

TEST(Arrange, ShrunkenLayoutHidesTopAndBottomMargins) {
    TArrangeFixture f(2, M::lxolayShrunkenLayout);
    for (int32_t i = 0; i < 2; ++i) {
        const TLXODesktopPage& e = f.At(i);
        EXPECT_EQ(e.Flags, kEntryNoVertMargins);
        EXPECT_EQ(e.Right - e.Left, kPageW);
        EXPECT_EQ(e.Bottom - e.Top, kPageH - 2 * kMargin);
        EXPECT_EQ(e.OriginX, 0);
        EXPECT_EQ(e.OriginY, -kMargin);
    }
    EXPECT_EQ(f.E().PageHeightSum(), 2 * (kPageH - 2 * kMargin));
}

TEST(Arrange, ArrangingTwiceGivesTheSameEntries) {
    for (M mode : {M::lxolayNormal, M::lxolayPageGap, M::lxolayShrunkenLayout, M::lxolayFullLayout,
                   M::lxoDualPageView}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TArrangeFixture f(3, mode);
        const std::vector<TLXODesktopPage> first = f.E().DesktopPages;
        const int32_t height = f.E().DesktopHeight, sum = f.E().PageHeightSum();
        EXPECT_EQ(f.Arrange(), height);
        EXPECT_EQ(f.E().PageHeightSum(), sum);
        ASSERT_EQ(f.E().DesktopPages.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            const TLXODesktopPage& a = first[i];
            const TLXODesktopPage& b = f.E().DesktopPages[i];
            EXPECT_EQ(a.Flags, b.Flags);
            EXPECT_EQ(a.Left, b.Left);
            EXPECT_EQ(a.Top, b.Top);
            EXPECT_EQ(a.Right, b.Right);
            EXPECT_EQ(a.Bottom, b.Bottom);
            EXPECT_EQ(a.OriginX, b.OriginX);
            EXPECT_EQ(a.OriginY, b.OriginY);
            EXPECT_EQ(a.UsedBelowTop, b.UsedBelowTop);
        }
    }
}

TEST(Arrange, AutomaticZoomRules) {
    struct Case {
        Z autoZoom;
        int32_t columns;
        long double zoom;
    };
    // Window 1000 by 800, pages 794 by 1123, offsets and gaps 5.
    const Case kCases[] = {
        {Z::lxoAutoZoomWidth, 1, (1000.0L - 15) / (kFive + kPageW)},
        {Z::lxoAutoZoomWidth, 2, (1000.0L - 15) / ((kFive + kPageW) * 2.0L)},
        {Z::lxoAutoZoomFullPage, 1,
         std::min((1000.0L - 2 * kFive) / kPageW, (800.0L - 2 * kFive) / kPageH)},
        {Z::lxoAutoZoomFullPage, 3,
         std::min((1000.0L - 2 * kFive) / kPageW, (800.0L - 2 * kFive) / kPageH)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.autoZoom) * 10 + c.columns);
        TArrangeFixture f(3, M::lxolayFullLayout);
        f.E().AutoZoom = c.autoZoom;
        f.E().PageColumns = c.columns;
        f.Arrange();
        EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor), static_cast<double>(c.zoom), 1e-12);
        ASSERT_EQ(f.Zooms.size(), 1u);
    }
    // Outside the full layout the width rule counts one column.
    TArrangeFixture f(3, M::lxolayLayout);
    f.E().AutoZoom = Z::lxoAutoZoomFullPage;
    f.E().PageColumns = 3;
    f.Arrange();
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor),
                static_cast<double>(std::min((1000.0L - 15) / (kFive + kPageW),
                                             (800.0L - kFive) / (kFive + kPageH))),
                1e-12);
    EXPECT_EQ(f.At(1).Left, f.At(0).Left);
}

TEST(Arrange, CentredPagesInAWideWindow) {
    TArrangeFixture f(2, M::lxolayFullLayout, 2000, 800);
    TLXOViewOptions options = f.E().GetViewOptions();
    options.Include(TLXOViewOption::lxoCenterPaintPages);
    f.E().SetViewOptions(options);
    f.Arrange();
    EXPECT_EQ(f.At(0).Left, Round((2000.0L - kPageW) / 2));
    EXPECT_EQ(f.At(1).Left, f.At(0).Left);
    // Two columns centre as a pair.
    f.E().PageColumns = 2;
    f.Arrange();
    EXPECT_EQ(f.At(0).Left, Round((2000.0L - (2 * kPageW + kFive)) / 2));
    EXPECT_EQ(f.At(1).Left, f.At(0).Left + kPageW + kFive);
}

TEST(Arrange, UnknownWindowTakesThePageSize) {
    TArrangeFixture f(2, M::lxoDualPageView, 0, 0);
    // The window is as wide as one page: two pages share it.
    EXPECT_NEAR(static_cast<double>(f.E().ZoomFactor),
                (kPageW - 2.0 * kFive - kFive) / (2.0 * kPageW), 1e-12);
    EXPECT_EQ(f.E().ClientWidth, 0);
}

TEST(Arrange, ReformattingCollectsAndArrangesInEveryEngine) {
    TDesktopControl f;
    TRecordingEngine other(nullptr);
    other.AssignRTFData(f.Document(), nullptr);
    f.AddLines(3);
    f.Engine->SetDisplayedBlock(f.Body());
    f.ClearRecords();
    other.Codes.clear();
    f.Engine->ReformatAll(false, false);
    EXPECT_EQ(WithoutMeasuring(other.Codes), (std::vector<int32_t>{1002, 1003}));
    // The editor hears both, then the arrangement's 1023 and 1027.
    EXPECT_EQ(WithoutMeasuring(f.Codes), (std::vector<int32_t>{1002, 1003, 1023, 1027}));
    EXPECT_EQ(f.Engine->GetPageCount(), 1);
    EXPECT_FALSE(f.Engine->DesktopBufferValid());
    // Arranging alone tells the editor.
    f.ClearRecords();
    f.Engine->ArrangePages();
    EXPECT_EQ(f.Codes, (std::vector<int32_t>{1023, 1027}));
}

TEST(Arrange, NotificationsDriveTheDesktop) {
    TArrangeFixture f(2, M::lxolayFullLayout);
    TLXORTFDataCollection* doc = f.Document();
    ASSERT_EQ(f.Count(), 2);

    // 1020: the buffer is stale.
    f.E().SetDesktopBufferValid(true);
    doc->NotifyEngines(1020, nullptr, nullptr);
    EXPECT_FALSE(f.E().DesktopBufferValid());

    // The editor may turn a code into another: an arrangement request
    // turned into nothing arranges nothing.
    f.ReplaceCode = [](int32_t code) { return code == 1003 ? 0 : code; };
    f.E().PageColumns = 2;
    doc->NotifyEngines(1003, nullptr, nullptr);
    EXPECT_EQ(f.At(1).Left, f.At(0).Left);
    f.ReplaceCode = nullptr;
    doc->NotifyEngines(1003, nullptr, nullptr);
    EXPECT_GT(f.At(1).Left, f.At(0).Left);

    // 1002 collects again.
    f.E().DesktopPages.clear();
    doc->NotifyEngines(1002, nullptr, nullptr);
    EXPECT_EQ(f.Count(), 2);

    // 1029 reformats before the editor hears it; 1024 (measuring
    // everything again) and 1006 after. Each collects and arranges.
    struct Reformat {
        int32_t code;
        std::vector<int32_t> heard;
    };
    const Reformat kReformats[] = {
        {1029, {1002, 1003, 1023, 1027, 1029}},
        {1024, {1024, 1002, 1003, 1023, 1027}},
        {1006, {1006, 1002, 1003, 1023, 1027}},
    };
    for (const Reformat& r : kReformats) {
        SCOPED_TRACE(r.code);
        f.ClearRecords();
        f.E().DesktopPages.clear();
        doc->NotifyEngines(r.code, nullptr, nullptr);
        EXPECT_EQ(WithoutMeasuring(f.Codes), r.heard);
        EXPECT_EQ(f.Count(), 2);
    }

    // 1012 with the shown block forgets it; another block does not.
    TLXORTFDataBlock* header = doc->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                             TLXOPagePropertyRange::lxoraOnAllPages, "");
    doc->NotifyEngines(1012, header, nullptr);
    EXPECT_EQ(f.E().GetDisplayedBlock(), f.Body());
    doc->NotifyEngines(1012, f.Body(), nullptr);
    EXPECT_EQ(f.E().GetDisplayedBlock(), nullptr);
    // Without a shown block nothing is arranged.
    f.ClearRecords();
    f.E().ArrangePages();
    EXPECT_TRUE(f.Codes.empty());
    // 1009 shows the body again.
    doc->NotifyEngines(1009, nullptr, nullptr);
    EXPECT_EQ(f.E().GetDisplayedBlock(), f.Body());
}

TEST(Arrange, ZoomScalesEntriesAndIsToldOnlyWhenItChanges) {
    TArrangeFixture f(2, M::lxolayFullLayout);
    f.E().SetZooming(50);
    f.Arrange();
    EXPECT_EQ(f.E().ZoomFactor, 0.5L);
    ASSERT_EQ(f.Zooms.size(), 1u);
    EXPECT_EQ(f.Zooms[0], 0.5L);
    EXPECT_EQ(f.At(0).Right - f.At(0).Left, kPageW / 2);
    EXPECT_EQ(f.At(1).Top, kFive + kPageH / 2 + kFive);

    // Within 0.001 of the current zoom: stored, not told.
    f.E().ZoomFactor = 0.5009L;
    f.Arrange();
    EXPECT_TRUE(f.Zooms.empty());
    EXPECT_EQ(f.E().ZoomFactor, 0.5L);
    // A zoom below 1 % is taken as 1 %.
    f.E().SetZooming(0);
    f.Arrange();
    EXPECT_EQ(f.E().ZoomFactor, 0.01L);
    EXPECT_EQ(f.Zooms.size(), 1u);
}

TEST(Arrange, ColumnCountFollowsTheWindow) {
    TArrangeFixture f(4, M::lxolayFullLayout, 2000, 800);
    f.E().AutoZoom = Z::lxoAutoZoomAdjustColumnCount;
    f.E().SetZooming(50);
    f.Arrange();
    // (2000 - 5) div (5 + 794 * 50 / 100) = 4.
    EXPECT_EQ(f.E().PageColumns, 4);
    EXPECT_EQ(f.At(3).Top, f.At(0).Top);
    // Other modes keep one column.
    f.E().LayoutMode = M::lxoDualPageView;
    f.Arrange();
    EXPECT_EQ(f.E().PageColumns, 1);
}

TEST(Arrange, AsManyPagesInARowAsFit) {
    TArrangeFixture f(4, M::lxolayLayout, 1000, 800);
    f.E().AutoZoom = Z::lxoAutoZoomAsManyAsPossibleInRow;
    f.E().PageColumns = 3;
    f.E().SetZooming(40);
    f.Arrange();
    EXPECT_EQ(f.E().PageColumns, 1);
    const int32_t K = static_cast<int32_t>(0.4L * kPageW);  // 317
    // Three pages end at 966, a fourth would end at 1288: it wraps.
    EXPECT_EQ(f.At(1).Left, kFive + K + kFive);
    EXPECT_EQ(f.At(2).Top, f.At(0).Top);
    EXPECT_EQ(f.At(3).Left, kFive);
    EXPECT_EQ(f.At(3).Top, f.At(0).Bottom + kFive);
    // A page wider than the window still starts at the first row.
    f.E().SetZooming(200);
    f.Arrange();
    EXPECT_EQ(f.At(0).Top, kFive);
    EXPECT_EQ(f.At(1).Top, f.At(0).Bottom + kFive);
}

TEST(Arrange, EditBoxMeasuresPagesToTheWindowWidth) {
    struct Case {
        int32_t window;
        Z autoZoom;
        int32_t zooming;
        bool autoSize;
        int32_t width;  // page width in twips; 0: the document's page
    };
    const Case kCases[] = {
        {300, Z::lxoAutoZoomOff, 100, false, 4486},  // 300 * 1440 / 96 - 14
        {300, Z::lxoAutoZoomOff, 200, false, 2236},  // 150 pixels of text at 200 %
        {20, Z::lxoAutoZoomOff, 100, false, 566},    // never narrower than 566
        {300, Z::lxoAutoZoomWidth, 100, false, 0},   // fitting zooms keep the page
        {300, Z::lxoAutoZoomFullPage, 100, false, 0},
        {0, Z::lxoAutoZoomOff, 100, false, 0},  // no window yet
        {300, Z::lxoAutoZoomOff, 100, true, 5000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.window * 1000 + static_cast<int>(c.autoZoom) * 100 + c.zooming);
        TDesktopControl f;
        f.Engine->LayoutMode = M::lxolayNormal;
        f.Engine->EditBoxModes.Include(TLXOEditBoxMode::lxoemLimitTextWidth);
        f.Engine->AutoZoom = c.autoZoom;
        f.Engine->SetZooming(c.zooming);
        if (c.autoSize) {
            f.Engine->EditBoxModes.Include(TLXOEditBoxMode::lxoemAutoSizeWidth);
            f.Engine->AutoSizeMeasuring = true;
            f.Document()->Header()->SetPageWidth(5000);
        }
        int32_t told = 0;
        f.Engine->OnMeasureTextPage = [&](TLXORTFEnginePaint* e, TLXOMeasurePageParam* p) {
            EXPECT_EQ(e, f.Engine.get());
            EXPECT_NE(p, nullptr);
            ++told;
        };
        f.Resize(c.window, 200);
        f.AddLines(3);
        f.Layout();
        ASSERT_GE(f.Engine->GetPageCount(), 1);
        const TLXODesktopPage& e = f.Engine->DesktopPages[0];
        EXPECT_GT(told, 0);
        if (c.width == 0) {
            EXPECT_EQ(e.WidthTw, TDesktopControl::kA4Width);
            EXPECT_EQ(e.MarginLeftPx, kMargin);
        } else {
            EXPECT_EQ(e.WidthTw, c.width);
            EXPECT_EQ(e.MarginLeftPx, 0);
            EXPECT_EQ(e.MarginTopPx, 0);
            EXPECT_EQ(e.MarginRightPx, 0);
            EXPECT_EQ(e.MarginBottomPx, 0);
        }
    }
}

TEST(Arrange, RepaintNotificationPaintsTheLastDesktopAgain) {
    // The canvas outlives the engine that remembers it.
    platform::TRecordingCanvas canvas(96, 96);
    TArrangeFixture f(1, M::lxolayFullLayout, 400, 300);
    // No desktop painted yet: nothing to paint again.
    f.ClearRecords();
    f.Document()->NotifyEngines(1000, nullptr, nullptr);
    EXPECT_EQ(std::count(f.Events.begin(), f.Events.end(), "before-paint"), 0);
    f.E().PaintDesktop(&canvas, 400, 300, TLXORTFEnginePaint::kPaintDirect);
    canvas.ClearRecords();
    f.ClearRecords();
    f.Document()->NotifyEngines(1000, nullptr, nullptr);
    EXPECT_GE(std::count(f.Events.begin(), f.Events.end(), "before-paint"), 1);
    EXPECT_FALSE(canvas.Records().empty());
}

TEST(Arrange, ReleasingTheDocumentEmptiesTheEntries) {
    TArrangeFixture f(2, M::lxolayFullLayout);
    ASSERT_EQ(f.Count(), 2);
    f.E().ReleaseRTFData();
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.E().GetDisplayedBlock(), nullptr);
}

// Any settings arrange without a division by zero, an overflow or an endless
// loop, and leave entries that are not upside down.
TEST(Arrange, AnySettingsArrange) {
    struct Setting {
        int32_t pages, window, gaps, zooming, columns;
    };
    const Setting kSettings[] = {
        {3, 1000, 0, 100, 1},                                // gaps of 0
        {3, 1000, 72, 1, 1},                                 // a zoom of 1 %
        {0, 1000, 72, 100, 1},                               // no pages
        {3, 0, 72, 100, 1},                                  // no window
        {2, 1, 0, 100, 1},                                   // a window of one pixel without gaps
        {2, 1000, 72, 100, 9},                               // more columns than pages
        {2, 1000, 72, 100000, 1}, {2, 1000, -1440, 100, 2},  // negative gaps
    };
    for (const Setting& s : kSettings) {
        TArrangeFixture f(s.pages, M::lxolayFullLayout, s.window, s.window);
        TLXOViewOptions options = f.E().GetViewOptions();
        options.Include(TLXOViewOption::lxoCenterPaintPages);
        options.Include(TLXOViewOption::lxoShowPageNRinGap);
        f.E().SetViewOptions(options);
        for (int32_t m = 0; m <= 9; ++m) {
            for (int32_t z = 0; z <= 4; ++z) {
                SCOPED_TRACE(std::to_string(s.pages) + " pages, window " +
                             std::to_string(s.window) + ", gaps " + std::to_string(s.gaps) +
                             ", zoom " + std::to_string(s.zooming) + ", mode " + std::to_string(m) +
                             ", auto zoom " + std::to_string(z));
                f.E().LayoutMode = static_cast<M>(m);
                f.E().XOffset = f.E().YOffset = f.E().YOffsetNormal = s.gaps;
                f.E().XBetween = f.E().YBetween = s.gaps;
                f.E().SetZooming(s.zooming);
                f.E().PageColumns = s.columns;
                f.E().AutoZoom = static_cast<Z>(z);
                f.Arrange();
                EXPECT_TRUE(std::isfinite(static_cast<double>(f.E().ZoomFactor)));
                EXPECT_GT(f.E().ZoomFactor, 0);
                EXPECT_GE(f.E().PageColumns, 1);
                EXPECT_GE(f.E().DesktopWidth, 0);
                EXPECT_GE(f.E().DesktopHeight, 0);
                for (const TLXODesktopPage& e : f.E().DesktopPages) {
                    EXPECT_GE(e.Right, e.Left);
                    EXPECT_GE(e.Bottom, e.Top);
                }
                EXPECT_EQ(f.Codes, (std::vector<int32_t>{1023, 1027}));
            }
        }
    }
}

}  // namespace
}  // namespace arrange_test
