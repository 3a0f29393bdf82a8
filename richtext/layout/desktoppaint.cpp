// The painting engine's screen side: the desktop paint through a buffer that
// is reused across paints and engines, the frame, shadow, highlights and
// number around each page, the nesting of paint runs, the drag line, the
// style preview and the saved drawing state of page paints.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"

namespace richtext {

using platform::TBitmap;
using platform::TBrushStyle;
using platform::TCanvas;
using platform::TColor;
using platform::TPenStyle;
using platform::TRect;

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kShadowInner = 0x151515;
constexpr TColor kShadowOuter = 0x505050;
// The buffer is this much larger than the window both ways, so that small
// scrolls are served from it.
constexpr int32_t kBufferMargin = 32;

bool PageLayoutMode(TLXOLayoutMode mode) {
    // Relies on the order of the enum: modes from lxolayShrunkenLayout upwards count as page
    // layouts, so a mode inserted in the enum can change this answer and that of PagelessMode.
    return static_cast<uint8_t>(mode) >= static_cast<uint8_t>(TLXOLayoutMode::lxolayShrunkenLayout);
}
bool GapMode(TLXOLayoutMode mode) {
    return mode == TLXOLayoutMode::lxolayPageGap || mode == TLXOLayoutMode::lxolayExtendedPageGap;
}
bool PagelessMode(TLXOLayoutMode mode) {
    return static_cast<uint8_t>(mode) <=
           static_cast<uint8_t>(TLXOLayoutMode::lxolayShowManualPageBreaks);
}

void FillSolid(TCanvas& canvas, const TRect& rect, TColor color) {
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = color;
    canvas.FillRect(rect);
}

// Milliseconds from the engine's clock, else from a steady clock.
uint32_t TickNow(const std::function<uint32_t()>& clock) {
    if (clock) return clock();
    // Cut to 32 bits, so the value wraps after about 49.7 days; DragLineDue allows for that.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void Line(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

}  // namespace

// ---- Paint runs ----

void TLXORTFEnginePaint::BeginPaint(TBitmap* bitmap) {
    // Runs may nest, and the event belongs to the outermost one. Each BeginPaint needs its
    // EndPaint, or the count never returns to 0 and neither event comes again.
    if (FPaintNesting == 0 && OnBeforeEnginePaint) OnBeforeEnginePaint(this, bitmap);
    ++FPaintNesting;
}

void TLXORTFEnginePaint::EndPaint() {
    if (FPaintNesting <= 0) return;
    --FPaintNesting;
    if (FPaintNesting == 0 && OnAfterEnginePaint) OnAfterEnginePaint(this);
}

void TLXORTFEnginePaint::Repaint() {
    // One guard for all engines (only the user-interface thread paints):
    // each engine that hears 1000 would otherwise send it to all of them
    // again, and every desktop would be painted once per engine.
    static bool running = false;
    if (running) return;
    running = true;
    try {
        if (HasRTFData())
            GetRTFData()->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
        else
            Notify(kNotifyRepaint, nullptr);
    } catch (...) {
        // The flag is static, so leaving it up after an exception would silence Repaint for all
        // engines.
        running = false;
        throw;
    }
    running = false;
}

// Repeats the last paint with its canvas, size and flags, and forces the buffer to be redrawn. The
// canvas is remembered after a paint, so it must still exist when this is called.
void TLXORTFEnginePaint::RepaintDesktop() {
    if (FLastCanvas) PaintDesktop(FLastCanvas, FLastWidth, FLastHeight, FLastFlags | kPaintForce);
}

bool TLXORTFEnginePaint::PaintPlacedObjects(TCanvas* canvas, int32_t dx, int32_t dy) {
    // A nil canvas selects the engine's own buffer, and only if the option for it is on and the
    // bitmap has been made; otherwise nothing is drawn. What is drawn there needs the Repaint to
    // reach the window.
    if (canvas) return TLXORTFEngineBasis::PaintPlacedObjects(canvas, dx, dy);
    if (!GetViewOptions().Contains(TLXOViewOption::lxoUseOwnDoubleBuffer) || !FOwnBitmap)
        return false;
    const bool painted = TLXORTFEngineBasis::PaintPlacedObjects(&FOwnBitmap->Canvas(), 0, 0);
    if (painted) Repaint();
    return painted;
}

void TLXORTFEnginePaint::ClearDesktopPages() {
    // Pages supplied from outside the document do not exist here: the
    // entries own nothing.
    DesktopPages.clear();
}

// ---- The desktop paint ----

void TLXORTFEnginePaint::FillDesktopBackground(TCanvas& canvas, const TRect& rect) {
    if (PagelessMode(LayoutMode)) {
        FillSolid(canvas, rect, PaperColor);
    } else if (ColorDesktopTo != kNoColor) {
        DrawGradient(canvas, rect, ColorDesktop, DeskGradientHorizontal, ColorDesktopTo);
    } else {
        FillSolid(canvas, rect, ColorDesktop);
    }
}

// Brings the desktop to the window by way of a bitmap somewhat larger than it. The pages are drawn
// into the bitmap only if it is no longer valid or does not cover the scrolled window; otherwise
// its present picture is copied. kPaintDirect skips the bitmap, and a frozen display shows the
// bitmap as it is.
void TLXORTFEnginePaint::PaintDesktop(TCanvas* canvas, int32_t W, int32_t H, int32_t flags) {
    // 1.
    if (!canvas || PaintSuspended) return;
    // An open update may leave the layout half done, so nothing is painted until it is closed.
    if (HasRTFData() && GetRTFData()->UpdateCount() > 0) return;
    // 2.
    FLastFlags = flags & ~kPaintForce;
    // 3: the buffer.
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    const bool own = LayoutMode == TLXOLayoutMode::lxoThumbNailView ||
                     GetViewOptions().Contains(TLXOViewOption::lxoUseOwnDoubleBuffer) || !env;
    TBitmap* bitmap = nullptr;
    if (own) {
        if (!FOwnBitmap) FOwnBitmap = platform::GraphicsBackend().CreateBitmap();
        bitmap = FOwnBitmap.get();
        // Given up, so that a later return to the shared bitmap finds another owner and redraws
        // instead of showing an old picture.
        if (env && env->SharedBitmapOwner() == this) env->SetSharedBitmapOwner(nullptr);
    } else {
        bitmap = &env->SharedBitmap();
        // The shared bitmap holds the picture of the engine that took it last; taking it over
        // makes that picture useless here.
        if (env->SharedBitmapOwner() != this) {
            env->SetSharedBitmapOwner(this);
            SetDesktopBufferValid(false);
        }
    }
    // 4.
    if (W <= 0 || H <= 0 || ZoomFactor <= 0 || ScreenRes <= 0) {
        // Without a usable scale the window gets just its background: no paint events, no drag
        // line, and the canvas is not remembered.
        if (W > 0 && H > 0) FillDesktopBackground(*canvas, TRect{0, 0, W, H});
        return;
    }
    // 5.
    FInDesktopPaint = true;
    BeginPaint(bitmap);
    FLastCanvas = canvas;
    CaretMarkPaintedOver(canvas);
    FLastWidth = W;
    FLastHeight = H;
    if (flags & kPaintForce) SetDesktopBufferValid(false);
    // Shared by the normal, frozen, direct and failing exits, so that BeginPaint is matched on
    // each of them. The drag line goes onto the window's canvas after the picture and is not kept
    // in the bitmap.
    const auto finish = [&]() {
        DrawDragLine(*canvas, W, H);
        EndPaint();
        FInDesktopPaint = false;
    };
    try {
        const bool direct = (flags & kPaintDirect) != 0;
        // 6.
        if (!DisplayFrozen && !direct && (bitmap->Width() < W || bitmap->Height() < H)) {
            // A window of 800 by 600 gets 832 by 632. The bitmap grows but does not shrink here,
            // and a frozen display keeps its size so that the picture survives.
            bitmap->SetSize(W + kBufferMargin, H + kBufferMargin);
            SetDesktopBufferValid(false);
        }
        // 7. Without a desktop height the position is not wrapped.
        FHorzScrollPos = std::max(0, FHorzScrollPos);
        FVertScrollPos = std::max(0, FVertScrollPos);
        const int32_t x0 = FHorzScrollPos;
        int32_t y0 = FVertScrollPos;
        // At a height of 3000 a position of 6500 becomes 500, which falls within the first round
        // of the repeated pages.
        if (GetViewOptions().Contains(TLXOViewOption::lxoInfiniteTextArea) && DesktopHeight > 0 &&
            y0 > DesktopHeight)
            y0 %= DesktopHeight;
        const int32_t bufferW = direct ? W : bitmap->Width();
        const int32_t bufferH = direct ? H : bitmap->Height();
        // 9.
        if (DisplayFrozen && !bitmap->Empty()) {
            const int32_t level = canvas->SaveState();
            canvas->Draw(0, 0, *bitmap);
            // Keeps the background out of the picture just drawn; it fills what a larger window
            // leaves around it. Restoring the state lifts the exclusion.
            canvas->ExcludeClipRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
            FillDesktopBackground(*canvas, TRect{0, 0, W, H});
            canvas->RestoreState(level);
            finish();
            return;
        }
        // 10.
        const platform::TPoint o = FBufferOrigin;
        // With an origin of 100, a bitmap 832 wide and a window of 800, scroll positions from 100
        // to 131 are served without drawing. A scroll to the left of the origin redraws at once.
        const bool holds =
            x0 >= o.X && y0 >= o.Y && x0 + W < o.X + bufferW && y0 + H < o.Y + bufferH;
        if (direct || !DesktopBufferValid() || !holds) {
            // 11.
            TCanvas& target = direct ? *canvas : bitmap->Canvas();
            // A paint straight onto the canvas leaves the buffer and the
            // origin of its picture as they are.
            if (!direct) {
                // Set before the drawing, so that an invalidation made during it is not lost and
                // the next paint draws again.
                SetDesktopBufferValid(true);
                FBufferOrigin = platform::TPoint{x0, y0};
            }
            if (!(flags & kPaintTransparent))
                FillDesktopBackground(target, TRect{0, 0, bufferW, bufferH});
            else
                target.Brush().Style = TBrushStyle::bsClear;
            PaintDesktopPages(target, x0, y0, bufferW, bufferH, W, flags);
            // 12.
            if (direct) {
                finish();
                return;
            }
            // Comes only when the bitmap was drawn anew, not when its old picture is copied and
            // not for a direct paint.
            if (OnAfterBufferPaint) OnAfterBufferPaint(this);
        }
        // 12 and 13: the window's part of the buffer.
        const int32_t sx = x0 - FBufferOrigin.X;
        const int32_t sy = y0 - FBufferOrigin.Y;
        // Pixel for pixel, as the smooth mode copies it: a copy to the same
        // size is the same in either mode, and the smooth one copies whole
        // rows where the nearest one asks each pixel.
        const platform::TStretchMode mode = canvas->StretchMode();
        canvas->SetStretchMode(platform::TStretchMode::smSmooth);
        canvas->StretchBitmap(TRect{0, 0, W, H}, *bitmap, TRect{sx, sy, sx + W, sy + H});
        canvas->SetStretchMode(mode);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Draws the pages that touch the area starting at x0, y0 and leaves the lists of placed and
// painted objects describing this paint. Page entries are in desktop pixels; subtracting x0 and y0
// gives positions in the target.
void TLXORTFEnginePaint::PaintDesktopPages(TCanvas& target, int32_t x0, int32_t y0, int32_t bufferW,
                                           int32_t bufferH, int32_t W, int32_t flags) {
    using M = TLXOPaintMode;
    ClearPlacedObjects();
    PaintedObjects.clear();
    SelectionPainted = false;
    const TLXOViewOptions view = GetViewOptions();
    TLXOPaintModes modes;
    if (!view.Contains(TLXOViewOption::lxoDontGrayHeaderFooterInLayout))
        modes.Include(M::lxopGrayHeaderFooter);
    if (!view.Contains(TLXOViewOption::lxoHideSelection) &&
        !(view.Contains(TLXOViewOption::lxoHideSelectionNonFocussed) && !(flags & kPaintFocused)))
        modes.Include(M::lxopShowSelection);
    if (view.Contains(TLXOViewOption::lxoDrawHeaderFooterLines))
        modes.Include(M::lxopShowSpecialTextAreas);
    if (view.Contains(TLXOViewOption::lxoShowGridlines)) modes.Include(M::lxopShowGridlines);
    if (HasRTFData() && GetRTFData()->HasFormatOption(TLXOFormatOptionEx::lxoTableRowIndicator))
        modes.Include(M::lxopShowTableRowIndicator);
    if (!view.Contains(TLXOViewOption::lxoDisableHotStyles)) modes.Include(M::lxopShowHotStyles);
    if (PagelessMode(LayoutMode)) {
        modes.Include(M::lxopNoPageBackground);
        modes.Include(M::lxopNoHeaderFooter);
    } else if (GapMode(LayoutMode)) {
        modes.Include(M::lxopNoHeaderFooter);
    } else if (!view.Contains(TLXOViewOption::lxoDontPaintPageFrame)) {
        modes.Include(M::lxopPrintPageFrame);
    }
    if (flags & kPaintFocused) modes.Include(M::lxopShowFocusOptional);
    if (view.Contains(TLXOViewOption::lxoDrawPageMarginLines)) modes.Include(M::lxopShowMargins);
    TLXOPaintModes pageModes = modes;
    if (LayoutMode == TLXOLayoutMode::lxolayLayout) pageModes.Include(M::lxopNoHeaderFooter);
    pageModes.Include(M::lxopShowSymbolsOptional);
    pageModes.Include(M::lxopInPaintDesktop);
    // PaintPageFrame fills these in; -1 means that no painted page met the test.
    FHintHalf = FHintTenth = FHintEighth = -1;

    const int32_t n = GetPageCount();
    if (n == 0) return;
    const bool infinite = view.Contains(TLXOViewOption::lxoInfiniteTextArea);
    const int32_t resY = GetLayoutResY();
    // Pixels at the zoom as layout units of the page.
    const auto toLayout = [&](int32_t pixels) {
        // At 600 units per inch, a zoom of 2 and a 96 per inch screen, 192 pixels are 600 units.
        // PaintDesktop has turned away a zoom or screen resolution of 0, which would divide by
        // zero here.
        return static_cast<int32_t>(
            std::lround(static_cast<long double>(resY) * pixels / ZoomFactor / ScreenRes));
    };
    int32_t shift = 0;
    for (;;) {
        for (int32_t i = 0; i < n; ++i) {
            const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
            const int32_t top = e.Top + shift;
            const int32_t bottom = e.Bottom + shift;
            if (e.Right < x0 || e.Left >= x0 + bufferW || bottom < y0 || top >= y0 + bufferH)
                continue;
            const TRect r{e.Left - x0, top - y0, e.Right - x0, bottom - y0};
            if (GapMode(LayoutMode)) {
                FillSolid(target, TRect{0, r.Top, r.Left, r.Bottom}, PaperColor);
                FillSolid(target, TRect{r.Right, r.Top, W + kBufferMargin, r.Bottom}, PaperColor);
            }
            // The visible band with half an inch above and an inch below;
            // a hidden top margin (negative origin) moves it down.
            const int32_t k = toLayout(e.OriginY);
            const int32_t above = std::max(0, -r.Top);
            // For a page that starts 96 pixels above the target, at zoom 1, 96 pixels and 600
            // units per inch, above is 600 units and the band begins at 300 when OriginY is 0.
            const int32_t bandTop = toLayout(above) - k - resY / 2;
            const int32_t bandEnd = toLayout(std::min(bufferH, r.Bottom) - r.Top) + resY - k + 1;
            int32_t width = e.Right - e.Left;
            if (EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth)) {
                const int32_t limit = W + x0 - 6;
                // A page width within 10 pixels of the window's limit is set to it: with a window
                // of 800 and no scroll the limit is 794, so 788 becomes 794.
                if (std::abs(width - limit) <= 10) width = limit;
            }
            BorderPageHeight = toLayout(e.Bottom - e.Top);
            PaintPage(i, r.Left, r.Top, width, e.Bottom - e.Top, &target, pageModes, ScreenRes,
                      ScreenRes, bandTop, bandEnd - bandTop, e.Flags, nullptr);
            if (!view.Contains(TLXOViewOption::lxoDontPaintPageFrame))
                PaintPageFrame(target, i, r, W);
        }
        if (!infinite) break;
        // The pages repeat below the last one until the buffer is full.
        const int32_t step = DesktopPages.back().Bottom + 2;
        if (step <= 0) break;
        // With a last bottom of 2112 each round moves down by 2114, which leaves two pixels
        // between the rounds.
        shift += step;
        if (DesktopPages.front().Top + shift >= y0 + bufferH) break;
    }
}

// page keeps the page's own rectangle for gap lines, hints and highlights, while r grows around
// frame and shadow so that the number box can be placed below them.
void TLXORTFEnginePaint::PaintPageFrame(TCanvas& canvas, int32_t index, TRect r, int32_t W) {
    const TRect page = r;
    const bool thumbnails = LayoutMode == TLXOLayoutMode::lxoThumbNailView;
    canvas.Pen().Width = 1;
    canvas.Pen().Style = TPenStyle::psSolid;
    // 1.
    if (PageLayoutMode(LayoutMode)) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = kBlack;
        canvas.FrameRect(TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
        if (r.Right - r.Left > 5) {
            // The shadow starts two pixels in from the page's corners.
            FillSolid(canvas, TRect{r.Right + 1, r.Top - 1, r.Right + 3, r.Top + 1}, ColorDesktop);
            FillSolid(canvas, TRect{r.Left - 1, r.Bottom + 1, r.Left + 1, r.Bottom + 3},
                      ColorDesktop);
            if (thumbnails) {
                canvas.Pen().Color = kShadowOuter;
                Line(canvas, r.Right + 1, r.Top + 1, r.Right + 1, r.Bottom + 2);
                Line(canvas, r.Left + 1, r.Bottom + 1, r.Right + 2, r.Bottom + 1);
                r.Right -= 1;
                r.Bottom -= 1;
            } else {
                canvas.Pen().Color = kShadowInner;
                Line(canvas, r.Right + 1, r.Top + 1, r.Right + 1, r.Bottom + 2);
                Line(canvas, r.Left + 1, r.Bottom + 1, r.Right + 2, r.Bottom + 1);
                canvas.Pen().Color = kShadowOuter;
                Line(canvas, r.Right + 2, r.Top + 2, r.Right + 2, r.Bottom + 3);
                Line(canvas, r.Left + 2, r.Bottom + 2, r.Right + 3, r.Bottom + 2);
                // r now takes in the shadow. For a page ending at 1056 the bottom becomes 1058
                // here and 1059 after the frame is added, so the number box starts at 1061; a
                // thumbnail ends at 1056 again and its box starts at 1058.
                r.Bottom += 2;
                if (ColorDesktopTo == kNoColor) {
                    r.Right += 2;
                } else {
                    canvas.SetPixel(page.Left - 1, page.Bottom + 1, ColorDesktopTo);
                    canvas.SetPixel(page.Left, page.Bottom + 1, ColorDesktopTo);
                }
            }
        }
        r = TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
    }
    // 2.
    if (GapMode(LayoutMode)) {
        canvas.Pen().Color = kBlack;
        // The line is longer than the window by the buffer margin, so it still reaches the edge
        // after a small scroll.
        Line(canvas, 0, page.Top - 1, W + kBufferMargin, page.Top - 1);
        Line(canvas, 0, page.Bottom, W + kBufferMargin, page.Bottom);
    }
    // 3: scroll hints for the editor.
    if (FHintHalf < 0 && page.Bottom > FLastHeight / 2) FHintHalf = index;
    // The first page that passes the test stays, since the value is set only while negative. In a
    // window 600 high this is the first painted page that ends below 60.
    if (FHintTenth < 0 && page.Bottom > FLastHeight / 10) FHintTenth = index;
    // Has no such guard, so the last painted page that starts above an eighth of the window wins,
    // 75 in a window of 600.
    if (page.Top < FLastHeight / 8) FHintEighth = index;
    // 4.
    if (index == FSelectedPage) {
        // Two nested frames make a border two pixels thick: just outside the page, or on its edge
        // for thumbnails, where it stays within the page.
        const int32_t d = thumbnails ? 0 : 2;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = kBlue;
        canvas.FrameRect(TRect{page.Left - d, page.Top - d, page.Right + d, page.Bottom + d});
        canvas.FrameRect(
            TRect{page.Left - d + 1, page.Top - d + 1, page.Right + d - 1, page.Bottom + d - 1});
    }
    if (index == FHotPage) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = kRed;
        canvas.FrameRect(page);
    }
    // 5: the page number in the gap.
    const bool numbers =
        (GetViewOptions().Contains(TLXOViewOption::lxoShowPageNRinGap) &&
         static_cast<uint8_t>(LayoutMode) >= 2) ||
        (thumbnails && GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoAutoThumbnailMode));
    if (!numbers) return;
    const std::string number = std::to_string(index + 1);
    std::string text;
    const int32_t level = canvas.SaveState();
    canvas.Font().SetName("Tahoma");
    canvas.Font().SetHeight(-12);
    canvas.Font().SetColor(kBlack);
    canvas.SetTextAlign(platform::TTextAlign::taTop);
    if (GapMode(LayoutMode)) {
        if (OnGetPageGapText)
            OnGetPageGapText(this, index, text);
        else
            text = "--- " + number;
        const std::u16string wide(text.begin(), text.end());
        platform::TFontStyles bold;
        bold.Include(platform::TFontStyle::fsBold);
        canvas.Font().SetStyle(bold);
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.SetBkMode(platform::TBkMode::bkTransparent);
        canvas.TextOut(W - 7 - canvas.TextWidth(wide), page.Bottom + 3, wide);
    } else {
        if (OnGetPageGapText)
            OnGetPageGapText(this, index, text);
        else
            text = number;
        const std::u16string wide(text.begin(), text.end());
        // Five pixels on each side of the text: a text 8 wide gives a box of 18, centred under the
        // page with its frame.
        const int32_t boxW = canvas.TextWidth(wide) + 10;
        const int32_t left = (r.Left + r.Right) / 2 - boxW / 2;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = kWhite;
        canvas.Pen().Color = kBlack;
        canvas.Rectangle(TRect{left, r.Bottom + 2, left + boxW, r.Bottom + 18});
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.SetBkMode(platform::TBkMode::bkTransparent);
        canvas.TextOut(left + 5, r.Bottom + 3, wide);
    }
    canvas.RestoreState(level);
}

// ---- The style preview ----

int32_t TLXORTFEnginePaint::PaintStylePreview(TLXOTextStyle* style, TCanvas* canvas,
                                              const TRect& rect, int32_t XRes, int32_t YRes,
                                              const std::u16string& text) {
    if (!style) return 0;
    const bool borders =
        (style->GetAttr(AttrCode::BorderFlags, 0) &
         (kBorderFlagLeft | kBorderFlagTop | kBorderFlagRight | kBorderFlagBottom)) != 0;
    // With nothing to draw on this only estimates the height. Sizes are in hundredths of a point,
    // 7200 to the inch: 1100 at 96 per inch is 15 pixels, plus 2 is 17, and borders add an eighth
    // of an inch, giving 29.
    if (rect.IsEmpty() || !canvas || XRes <= 0 || YRes <= 0)
        return platform::MulDiv(style->GetAttrInherited(AttrCode::CharFontSize, 1100), YRes, 7200) +
               2 + (borders ? YRes / 8 : 0);
    TLXORTFDataCollection* doc = GetRTFData();
    TLXORTFDataBlock* block = doc->Count() > 0 ? doc->Blocks(0) : nullptr;
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();
    TLXOVirtPage page(block);
    page.SetupPage(0, XRes, YRes, platform::MulDiv(w, 1440, XRes), platform::MulDiv(h, 1440, YRes),
                   0, 0, 0, 0);
    // Without an owner the paragraph records no undo and sends nothing.
    TParagraph par(doc->DocumentProps(), nullptr);
    par.CopyFrom(style, text.empty(), TLXOTextObjTypes{});
    if (!text.empty()) par.SetTextKeepAttr(text);

    // The preview measures at its own resolutions; painting needs an entry
    // to stand for the page when the desktop has none.
    const int32_t savedX = LayoutResX;
    const int32_t savedY = LayoutResY;
    const bool savedFixed = FixedResolution;
    const bool tempEntry = DesktopPages.empty();
    // Runs on both exits, since these settings belong to the engine and its other painting reads
    // them.
    const auto restore = [&]() {
        LayoutResX = savedX;
        LayoutResY = savedY;
        FixedResolution = savedFixed;
        if (tempEntry) DesktopPages.clear();
    };
    int32_t y = 1;
    try {
        LayoutResX = XRes;
        LayoutResY = YRes;
        FixedResolution = true;
        int32_t x = 1;
        TLXOTextStyle* numberHolder = nullptr;
        std::u16string number;
        GetNumberText(&par, numberHolder, number);
        const int32_t textOffset = number.empty() ? 0 : XRes / 4;
        if (borders) {
            x += XRes / 16;
            y += YRes / 16;
        }
        int32_t height =
            platform::MulDiv(par.GetAttrInherited(AttrCode::CharFontSize, 1100), YRes, 7200) + y;
        if (h - 4 < height + y) {
            // Text too tall for the rectangle is made to fit: with a height of 14 at 96 per inch,
            // 10 pixels are left and the size becomes 750. The lower limit of 1 keeps a tiny
            // rectangle from giving a size of 0 or less.
            par.SetAttr(AttrCode::CharFontSize, std::max(1, platform::MulDiv(h - 4, 7200, YRes)));
            height = h - 4;
        }
        const int32_t width = std::max(0, w - 2);
        TLXOPageLine line;
        line.Par = &par;
        line.X = static_cast<uint16_t>(std::clamp(x, 0, 65535));
        line.Y = y;
        line.TextOffset = textOffset;
        line.Width = static_cast<uint16_t>(std::clamp(width, 0, 65535));
        line.Height = static_cast<uint16_t>(std::clamp(height, 0, 65535));
        // The reference is one more than the index AddLine answers, so the first line is 1.
        const int32_t ref = page.AddLine(line) + 1;
        par.SetLineCount(1);
        TLXOParLine& parLine = par.Lines()[0];
        parLine.StartPos = 0;
        parLine.CharCount = par.Count();
        parLine.AvailWidth = width;
        parLine.PageLineRef = ref;
        // Comes before the wrapping, which needs the widths, and after the resolutions are set,
        // which the widths depend on.
        MeasureParagraph(block, &par, 0, INT32_MAX);
        par.RewrapLines(true, width, 1);
        if (tempEntry) {
            TLXODesktopPage entry;
            entry.Right = entry.WidthPx = w;
            entry.Bottom = entry.HeightPx = h;
            DesktopPages.push_back(entry);
        }
        TLXOPaintModes modes;
        modes.Include(TLXOPaintMode::lxopNoPageBackground);
        PaintPage(0, rect.Left, rect.Top, w, h, canvas, modes, XRes, YRes, -1, -1, kEntryFit,
                  &page);
        restore();
        return height + 2 * y;
    } catch (...) {
        restore();
        throw;
    }
}

// ---- The drag line ----

void TLXORTFEnginePaint::DrawDragLine(TCanvas& canvas, int32_t W, int32_t H) {
    // Kind 2 is a horizontal line at a height and kind 3 a vertical one; other kinds draw nothing.
    // Two dotted lines side by side make it two pixels thick.
    if (FDragLineKind != 2 && FDragLineKind != 3) return;
    canvas.Pen().Color = kBlue;
    canvas.Pen().Width = 1;
    canvas.Pen().Style = TPenStyle::psDot;
    for (int32_t d = 0; d < 2; ++d) {
        if (FDragLineKind == 2)
            Line(canvas, 0, FDragLinePos + d, W, FDragLinePos + d);
        else
            Line(canvas, FDragLinePos + d, 0, FDragLinePos + d, H);
    }
    canvas.Pen().Style = TPenStyle::psSolid;
}

void TLXORTFEnginePaint::SetDragLine(int32_t kind, int32_t position) {
    if (kind == 0 || kind == 1) FDragLineDueSet = false;
    if (kind == FDragLineKind && (kind == 0 || position == FDragLinePos)) return;
    // A line starting from kind 0 or 1 sets a due time 100 ms ahead and notes where it began;
    // moves of a line already shown leave both alone.
    if (FDragLineKind == 0 || FDragLineKind == 1) {
        FDragLineDue = TickNow(TickClock) + 100;
        FDragLineDueSet = kind >= 2;
        FDragLinePending = position;
    }
    FDragLineKind = kind;
    FDragLinePos = position;
    if (kind != 1) RepaintDesktop();
}

bool TLXORTFEnginePaint::DragLineDue() {
    if (!FDragLineDueSet || FDragLinePos == FDragLinePending) return false;
    // With a due time of 50 just past the wrap and a clock at 0xFFFFFFF0, the difference is -66
    // and the answer is no.
    const uint32_t now = TickNow(TickClock);
    // Compared as a difference, so that the counter may wrap.
    return static_cast<int32_t>(now - FDragLineDue) >= 0;
}

// ---- Page highlights ----

void TLXORTFEnginePaint::SetSelectedPage(int32_t i) {
    if (i == FSelectedPage) return;
    FSelectedPage = i;
    // The highlight is part of the picture in the bitmap, so without this the repaint would copy
    // the old one.
    SetDesktopBufferValid(false);
    Repaint();
}

void TLXORTFEnginePaint::SetHotPage(int32_t i) {
    if (i == FHotPage) return;
    FHotPage = i;
    SetDesktopBufferValid(false);
    Repaint();
}

// ---- Saved drawing state ----

void SaveDCState(TCanvas& canvas, TLXODCState& state) {
    state.HasClip = canvas.HasClip();
    // The clip is kept as one rectangle, and an empty one is stored when there is no clip; HasClip
    // tells the two apart.
    state.ClipBox = state.HasClip ? canvas.ClipRect() : TRect{};
    state.MapMode = canvas.MapMode();
    state.TextAlign = canvas.TextAlign();
    state.WindowOrg = canvas.WindowOrg();
    state.WindowExt = canvas.WindowExt();
    state.ViewportOrg = canvas.ViewportOrg();
    state.ViewportExt = canvas.ViewportExt();
    WriteMetaMarker(canvas, 520, state.ClipBox, "");
}

void RestoreDCState(TCanvas& canvas, const TLXODCState& state) {
    // As in Windows GDI, where a change of map mode can reset the extents, the mode goes first and
    // the extents after it.
    canvas.SetMapMode(state.MapMode);
    canvas.SetTextAlign(state.TextAlign);
    canvas.SetWindowOrg(state.WindowOrg);
    canvas.SetWindowExt(state.WindowExt);
    canvas.SetViewportOrg(state.ViewportOrg);
    canvas.SetViewportExt(state.ViewportExt);
    // A clip can't be widened by intersecting, so it is dropped first and then cut down to the
    // saved rectangle. The mapping is already back, so ClipBox is read as it was saved.
    canvas.ResetClip();
    if (state.HasClip && canvas.ClipRect() != state.ClipBox)
        canvas.IntersectClipRect(state.ClipBox);
    WriteMetaMarker(canvas, 521, state.ClipBox, "");
}

}  // namespace richtext
