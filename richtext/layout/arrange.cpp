// The painting engine's desktop arrangement: where each page entry is shown
// for the layout mode and the zoom, and the engine's reaction to the
// document's notifications that drive collecting and arranging.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Desktop coordinates stay well inside 32 bits, so that sums of a few of
// them (an entry's right edge plus an offset) cannot overflow.
constexpr int64_t kMaxCoord = int64_t{1} << 28;

int32_t Clamped(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxCoord, kMaxCoord));
}

// Rounding and truncation of zoomed distances, clamped to the coordinate
// range (a zoom of thousands on a page of a thousand pixels stays finite).
int32_t RoundZoomed(long double v) {
    if (!(v == v)) return 0;
    v = std::clamp<long double>(v, -kMaxCoord, kMaxCoord);
    return static_cast<int32_t>(std::llround(v));
}

int32_t TruncZoomed(long double v) {
    if (!(v == v)) return 0;
    v = std::clamp<long double>(v, -kMaxCoord, kMaxCoord);
    return static_cast<int32_t>(v);
}

// Num / Den as a zoom, or Fallback when the denominator leaves nothing to
// divide by.
long double Ratio(long double num, long double den, long double fallback) {
    return den > 0 ? num / den : fallback;
}

bool IsGapMode(TLXOLayoutMode mode) {
    return mode == TLXOLayoutMode::lxolayPageGap || mode == TLXOLayoutMode::lxolayExtendedPageGap;
}

bool IsTextMode(TLXOLayoutMode mode) {
    return mode == TLXOLayoutMode::lxolayNormal || mode == TLXOLayoutMode::lxoWordWrapView;
}

// The flags of the arrangement, set afresh on every arranging.
constexpr uint16_t kArrangeFlags = kEntryNoHorzMargins | kEntryNoVertMargins | kEntryUsedHeight;

// Offsets and gaps of the desktop in pixels: b left of the pages, c above
// them, e between columns, d between rows; f by g the largest thumbnail.
struct TDesktopSpacing {
    int32_t b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
};

// The widest (W) and tallest (H) page as they count for the zoom, and the
// sum of the heights.
struct TPagesExtent {
    int32_t W = 0, H = 0;
    int64_t HeightSum = 0;
};

// Sets the entries' arrangement flags for the layout mode and measures the
// pages as they are shown.
TPagesExtent MarkEntries(std::vector<TLXODesktopPage>& pages, TLXOLayoutMode mode, bool bodyBlock) {
    using M = TLXOLayoutMode;
    TPagesExtent extent;
    for (TLXODesktopPage& entry : pages) {
        int32_t w = 0, h = 0;
        uint16_t flags = static_cast<uint16_t>(entry.Flags & ~kArrangeFlags);
        switch (mode) {
            case M::lxolayNormal:
            case M::lxoWordWrapView:
            case M::lxolayShowManualPageBreaks:
                w = entry.WidthPx - entry.MarginLeftPx - entry.MarginRightPx;
                if (bodyBlock) {
                    h = entry.UsedHeightPx >= 0 ? entry.UsedHeightPx - entry.MarginTopPx
                                                : entry.HeightPx - 2 * entry.MarginTopPx;
                    flags |= kEntryNoHorzMargins | kEntryNoVertMargins;
                }
                flags |= kEntryUsedHeight;
                break;
            case M::lxolayPageGap:
            case M::lxolayExtendedPageGap:
                if (mode == M::lxolayPageGap) {
                    w = entry.WidthPx - entry.MarginLeftPx - entry.MarginRightPx;
                    flags |= kEntryNoHorzMargins;
                } else {
                    w = entry.WidthPx;
                }
                if (bodyBlock) flags |= kEntryNoVertMargins;
                flags |= kEntryUsedHeight;
                break;
            case M::lxolayShrunkenLayout:
                w = entry.WidthPx;
                h = entry.HeightPx - 2 * entry.MarginTopPx;
                flags |= kEntryNoVertMargins;
                break;
            default:
                w = entry.WidthPx;
                h = entry.HeightPx;
                break;
        }
        entry.Flags = flags;
        extent.HeightSum += h;
        extent.W = std::max(extent.W, w);
        extent.H = std::max(extent.H, h);
    }
    return extent;
}

// The zoom (U) and the pages in a row (T) of a layout mode; FirstRight
// when the first page of a dual view stands on the right.
struct TZoomChoice {
    long double U = 1;
    int32_t T = 1;
    bool FirstRight = false;
};

struct TZoomInput {
    TLXOLayoutMode Mode{};
    TLXOAutoZoom AutoZoom{};
    int32_t WinW = 0, WinH = 0;
    int32_t Zooming = 100;
    int32_t PageColumns = 1;
    bool HasPages = false;
    bool DualPageFirstLeft = false;
};

TZoomChoice ChooseZoom(const TZoomInput& in, const TDesktopSpacing& s, const TPagesExtent& pages) {
    using M = TLXOLayoutMode;
    const M mode = in.Mode;
    const int32_t W = pages.W, H = pages.H, winW = in.WinW, winH = in.WinH;
    const bool fullPage = in.AutoZoom == TLXOAutoZoom::lxoAutoZoomFullPage;
    TZoomChoice z;
    long double& u = z.U;
    int32_t& t = z.T;
    if (mode == M::lxoDualPageView) {
        t = 2;
        if (W > 0 && H > 0) {
            u = static_cast<long double>(winW - 2 * s.b - s.e) / (2.0L * W);
            if (fullPage) u = std::min(u, static_cast<long double>(winH - 2 * s.c) / H);
        }
        z.FirstRight = !in.DualPageFirstLeft;
    } else if (mode == M::lxoThumbNailView) {
        const long double across = Ratio(winW - s.b, static_cast<long double>(s.e) + s.f, 0);
        if (across >= 1) {
            t = static_cast<int32_t>(std::min<long double>(across, kMaxCoord));
            u = W > 0 ? static_cast<long double>(s.f) / W : 100;
        } else {
            u = std::min(Ratio(winW - s.b, static_cast<long double>(s.e) + W, 1),
                         Ratio(winH - s.c, static_cast<long double>(s.d) + H, 1));
        }
    } else if (mode == M::lxolayFullLayout && fullPage) {
        t = in.PageColumns;
        if (in.HasPages && W > 0 && H > 0)
            u = std::min(static_cast<long double>(winW - 2 * s.b) / W,
                         static_cast<long double>(winH - 2 * s.c) / H);
    } else {
        t = mode == M::lxolayFullLayout ? in.PageColumns : 1;
        if (in.HasPages) {
            if (in.AutoZoom == TLXOAutoZoom::lxoAutoZoomWidth || fullPage) {
                u = Ratio(winW - 3 * s.b, (static_cast<long double>(s.e) + W) * t, 1);
                if (fullPage)
                    u = std::min(u, Ratio(winH - s.c, (static_cast<long double>(s.d) + H) * t, 1));
            } else {
                u = in.Zooming / 100.0L;
            }
        }
    }
    if (!(u > 0)) u = 0.001L;
    return z;
}

// Places the entries at zoom U, T pages in a row (as many as fit in WinW
// with ManyInRow); the desktop's extent comes back in DeskW and DeskH.
void PlaceEntries(std::vector<TLXODesktopPage>& pages, TLXOLayoutMode mode,
                  const TDesktopSpacing& s, const TZoomChoice& z, int32_t W, int32_t winW,
                  bool manyInRow, bool bodyBlock, bool bodyOrLoaded, int64_t& deskW,
                  int64_t& deskH) {
    using M = TLXOLayoutMode;
    const long double u = z.U;
    const int32_t column = RoundZoomed(u * W);
    int64_t x = s.b, y = s.c;
    int32_t inRow = 0, rowTallest = 0;
    // The text modes add room below the text for every page.
    int64_t textRoom = 0;
    if (z.FirstRight) {
        x = static_cast<int64_t>(s.b) + s.e + column;
        inRow = 1;
    }
    for (TLXODesktopPage& entry : pages) {
        entry.UsedBelowTop = RoundZoomed(u * (entry.UsedHeightPx - entry.MarginTopPx));
        int32_t shownW = entry.WidthPx;
        entry.OriginX = 0;
        if (entry.Flags & kEntryNoHorzMargins) {
            entry.OriginX = -RoundZoomed(u * entry.MarginLeftPx);
            shownW = entry.WidthPx - entry.MarginLeftPx;
        }
        int32_t shownH = entry.HeightPx;
        if (entry.Flags & kEntryUsedHeight)
            shownH = bodyBlock ? entry.UsedHeightPx - entry.MarginTopPx : entry.UsedHeightPx;
        else if (entry.Flags & kEntryNoVertMargins)
            shownH = entry.HeightPx - entry.MarginTopPx - entry.MarginBottomPx;
        entry.OriginY = (entry.Flags & kEntryNoVertMargins) && bodyOrLoaded
                            ? -RoundZoomed(u * entry.MarginTopPx)
                            : 0;
        // A page without used text is shown without height, never upside
        // down.
        int32_t K = std::max(0, TruncZoomed(u * shownW));
        int32_t L = std::max(0, TruncZoomed(u * shownH));
        if (mode == M::lxoThumbNailView) {
            K = std::min(K, s.f);
            L = std::min(L, s.g);
        }
        // A page too wide for what is left of the row starts a new one; a
        // row that holds no page yet is not left empty.
        if (manyInRow && x + K > winW && inRow > 0) {
            x = s.b;
            y += static_cast<int64_t>(s.d) + rowTallest;
            inRow = 0;
            rowTallest = 0;
        }
        entry.Left = Clamped(x);
        entry.Right = Clamped(x + K);
        entry.Top = Clamped(y);
        entry.Bottom = Clamped(y + L);
        deskW = std::max<int64_t>(deskW, static_cast<int64_t>(entry.Right) + s.b);
        deskH = std::max<int64_t>(deskH, static_cast<int64_t>(entry.Bottom) + s.c + textRoom);
        rowTallest = std::max(rowTallest, L);
        switch (mode) {
            case M::lxolayNormal:
            case M::lxoWordWrapView:
                y += L;
                textRoom += 20;
                deskH += 20;
                break;
            case M::lxolayShowManualPageBreaks:
                y += static_cast<int64_t>(L) + 1;
                textRoom += 20;
                deskH += 20;
                break;
            case M::lxolayPageGap:
            case M::lxolayExtendedPageGap:
                y += static_cast<int64_t>(L) + s.d;
                break;
            default:
                ++inRow;
                if (manyInRow) {
                    x += static_cast<int64_t>(K) + s.e;
                } else if (inRow < z.T) {
                    x += static_cast<int64_t>(column) + s.e;
                } else {
                    x = s.b;
                    y += static_cast<int64_t>(s.d) + rowTallest;
                    inRow = 0;
                    rowTallest = 0;
                }
                break;
        }
        x = std::clamp<int64_t>(x, -kMaxCoord, kMaxCoord);
        y = std::clamp<int64_t>(y, -kMaxCoord, kMaxCoord);
    }
}

}  // namespace

int32_t TLXORTFEnginePaint::ArrangePages() {
    TLXORTFDataBlock* block = GetDisplayedBlock();
    if (FArrangingPages || !block) return DesktopHeight;
    FArrangingPages = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FArrangingPages};

    using M = TLXOLayoutMode;
    const M mode = LayoutMode;
    const bool gapMode = IsGapMode(mode);
    const bool bodyBlock = block->Kind() == TLXOPagePropertyKind::lxoIsBody;
    const bool bodyOrLoaded = bodyBlock || block->Kind() == TLXOPagePropertyKind::lxoIsLoadedBody;
    const auto px = [this](int32_t twips) { return TwipsToDevice(twips, ScreenRes); };

    // 1: offsets and gaps in pixels.
    DesktopWidth = 0;
    DesktopHeight = 0;
    TDesktopSpacing s;
    s.b = px(XOffset);
    s.c = px(IsTextMode(mode) ? YOffsetNormal : YOffset);
    s.e = px(XBetween);
    s.d = px(gapMode ? kPageGap : YBetween);
    s.f = px(kThumbnailWidth);
    s.g = px(kThumbnailHeight);

    // 2: room for the page number in the gap.
    if ((GetViewOptions().Contains(TLXOViewOption::lxoShowPageNRinGap) && !IsTextMode(mode)) ||
        (mode == M::lxoThumbNailView &&
         GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoAutoThumbnailMode))) {
        if (gapMode) {
            if (s.d < 19) s.d = 19;
        } else if (s.d < 32) {
            s.d = 22;
        }
    }

    // 3: the entries' flags, and the width and height that count for the
    // zoom. The arrangement flags are set afresh, so arranging twice gives
    // the same entries.
    const TPagesExtent extent = MarkEntries(DesktopPages, mode, bodyBlock);
    const int32_t W = extent.W, H = extent.H;
    FPageHeightSum = Clamped(extent.HeightSum);
    const bool hasPages = !DesktopPages.empty();

    // 4: the window (the widest page while the editor has not told its
    // size) and the column count.
    const int32_t winW = ClientWidth > 0 ? ClientWidth : W;
    const int32_t winH = ClientHeight > 0 ? ClientHeight : H;
    const int32_t zooming = std::max(1, FZooming);
    if (PageColumns < 1) PageColumns = 1;
    if (AutoZoom == TLXOAutoZoom::lxoAutoZoomAsManyAsPossibleInRow) PageColumns = 1;
    if (AutoZoom == TLXOAutoZoom::lxoAutoZoomAdjustColumnCount) {
        PageColumns = 1;
        if ((mode == M::lxolayShrunkenLayout || mode == M::lxolayLayout ||
             mode == M::lxolayFullLayout) &&
            W > 0) {
            const int64_t column = s.e + static_cast<int64_t>(W) * zooming / 100;
            if (column > 0)
                PageColumns = static_cast<int32_t>(
                    std::clamp<int64_t>((static_cast<int64_t>(winW) - s.b) / column, 1, kMaxCoord));
        }
    }

    // 5: zoom u and columns t.
    const TZoomChoice z = ChooseZoom(
        {mode, AutoZoom, winW, winH, zooming, PageColumns, hasPages, DualPageFirstLeft}, s, extent);
    const long double u = z.U;

    // 6: a change of the zoom is told to the editor.
    const bool zoomChanged = std::fabs(u - ZoomFactor) > 0.001L;
    ZoomFactor = u;
    if (zoomChanged && OnChangeZooming) OnChangeZooming(this);

    // 7: centring.
    if (GetViewOptions().Contains(TLXOViewOption::lxoCenterPaintPages) && W > 0 &&
        winW > u * z.T * (static_cast<long double>(s.e) + W))
        s.b =
            RoundZoomed((winW - u * (static_cast<long double>(W) * z.T + s.e * (z.T - 1.0L))) / 2);

    // 8: placing the entries.
    const bool manyInRow = AutoZoom == TLXOAutoZoom::lxoAutoZoomAsManyAsPossibleInRow;
    int64_t deskW = 0, deskH = 0;
    PlaceEntries(DesktopPages, mode, s, z, W, winW, manyInRow, bodyBlock, bodyOrLoaded, deskW,
                 deskH);

    // 9: the desktop's size. Negative offsets and gaps leave no desktop of
    // negative size.
    DesktopWidth = std::max(0, Clamped(deskW));
    DesktopHeight = std::max(0, Clamped(deskH + s.d));
    SetDesktopBufferValid(false);
    SendEditorNotification(kNotifyArranged, nullptr);
    SendEditorNotification(kNotifyScrollRange, nullptr);
    return DesktopHeight;
}

void TLXORTFEnginePaint::SendEditorNotification(int32_t code, platform::TObject* obj) {
    if (OnDataNotification) OnDataNotification(this, code, obj);
}

void TLXORTFEnginePaint::ReleaseRTFData() {
    DesktopPages.clear();
    TLXORTFEngineBasis::ReleaseRTFData();
}

void TLXORTFEnginePaint::ReformatAll(bool ReMeasure, bool ReCheckSpelling) {
    PaintedObjects.clear();
    // The measuring font is set up again for the resolution measured at now.
    WorkFont = TLXOFontCacheObject();
    CurAttrIndex = -1;
    TLXORTFEngineBasis::ReformatAll(ReMeasure, ReCheckSpelling);
    if (!HasRTFData()) return;
    TLXORTFDataCollection* doc = GetRTFData();
    doc->NotifyEngines(kNotifyCollectPages, nullptr, nullptr);
    doc->NotifyEngines(kNotifyArrangePages, nullptr, nullptr);
}

void TLXORTFEnginePaint::Notify(int32_t code, platform::TObject* obj) {
    TLXORTFEngineBasis::Notify(code, obj);
    if (code == kNotifyReformat) ReformatAll(false, false);
    if (OnDataNotification) OnDataNotification(this, code, obj);
    switch (code) {
        case kNotifyRepaint:
            RepaintDesktop();
            break;
        case kNotifyCollectPages:
            CollectPages();
            break;
        case kNotifyArrangePages:
            ArrangePages();
            break;
        case kNotifyTextChanged:
            ReformatAll(false, false);
            break;
        case kNotifyShowBody:
            SetDisplayedBlock(GetBodyBlock());
            break;
        case kNotifyBlockGone:
            if (obj && obj == GetDisplayedBlock()) ForgetDisplayedBlock();
            break;
        case kNotifyMeasurePage:
            MeasureTextPage(dynamic_cast<TLXOMeasurePageParam*>(obj));
            break;
        case kNotifyBufferInvalid:
            SetDesktopBufferValid(false);
            break;
        case kNotifyReMeasure:
            ReformatAll(true, false);
            break;
        default:
            break;
    }
}

void TLXORTFEnginePaint::MeasureTextPage(TLXOMeasurePageParam* param) {
    if (!param) return;
    const bool fitZoom =
        AutoZoom == TLXOAutoZoom::lxoAutoZoomWidth || AutoZoom == TLXOAutoZoom::lxoAutoZoomFullPage;
    if (!fitZoom && EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth) &&
        ClientWidth > 0 && ScreenRes > 0) {
        int32_t width = 0;
        if (AutoSizeMeasuring && EditBoxModes.Contains(TLXOEditBoxMode::lxoemAutoSizeWidth)) {
            width = GetRTFData()->Header()->PageWidth();
        } else {
            long double zoom = AutoZoom == TLXOAutoZoom::lxoAutoZoomOff
                                   ? std::max(1, FZooming) / 100.0L
                                   : ZoomFactor;
            if (!(zoom > 0)) zoom = 1;
            width = RoundZoomed(ClientWidth / zoom * 1440 / ScreenRes) - 14;
            if (width < 566) width = 566;
        }
        param->PageWidth = width;
        param->LeftMargin = 0;
        param->TopMargin = 0;
        param->RightMargin = 0;
        param->BottomMargin = 0;
        param->Changed = true;
        param->InternalChanged = true;
    }
    if (OnMeasureTextPage) OnMeasureTextPage(this, param);
}

}  // namespace richtext
