// Page objects: pictures, text boxes and shapes recorded as images on a page,
// painted in two layers (behind the text and in front of it) with their
// anchors, frames, the red cross of a picture that did not load, and the
// resize handles of the selected object.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using M = TLXOPaintMode;
using R = TLXOTextObjectPaintResultItem;
using platform::TBrushStyle;
using platform::TPenStyle;
using platform::TRect;

constexpr platform::TColor kBlack = 0x000000;
constexpr platform::TColor kWhite = 0xFFFFFF;
constexpr platform::TColor kRed = 0x0000FF;
constexpr platform::TColor kBlue = 0xFF0000;
// The handle side in screen pixels.
constexpr int32_t kHandlePixels = 9;
// The embedded text box class whose anchors have their own view option.
constexpr const char* kTextBoxClass = "TLXOORTFTextBox";

// The sum is formed in 64 bits and then held to the int32 range, so INT32_MAX plus 1 stays
// INT32_MAX instead of wrapping. Callers may also pass a 64-bit intermediate, such as a width less
// a handle size, without narrowing it first.
int32_t Sum(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

void Line(platform::TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// The modes an object's paint is told from the paint modes of the page.
TLXOTextObjectPaintModes ObjectPaintModes(const TLXOPagePaintContext& c) {
    // Gray is read when the object is painted, so the same object can be given different modes in
    // the two layers if the page painter changes the flag in between.
    TLXOTextObjectPaintModes modes;
    if (c.Has(M::lxopInPaintDesktop)) modes.Include(TLXOTextObjectPaintMode::lxoPaintObjInEditor);
    if (c.Gray) modes.Include(TLXOTextObjectPaintMode::lxoPaintObjInInactiveLayer);
    if (c.Has(M::lxopInPaintForwPDF)) modes.Include(TLXOTextObjectPaintMode::lxoPaintObjDestIsPDF);
    if (c.Has(M::lxopMetafilesAsBitmaps))
        modes.Include(TLXOTextObjectPaintMode::lxoPaintObjMetaAsBitmap);
    return modes;
}

// Paints the objects of one layer of a page; state of one call.
class TObjectLayer {
  public:
    TObjectLayer(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx, TLXOVirtPage& page,
                 int32_t xOffset, int32_t yOffset, bool behindText)
        : E(engine),
          C(ctx),
          Canvas(*ctx.Canvas),
          Page(page),
          XOffset(xOffset),
          YOffset(yOffset),
          Behind(behindText) {
        // A page without its own positive resolution borrows the engine's layout resolution, so
        // the paint event receives a usable pair.
        ResX = page.ResX > 0 ? page.ResX : engine.GetLayoutResX();
        ResY = page.ResY > 0 ? page.ResY : engine.GetLayoutResY();
        const TLXORTFDataBlock* block = page.Block();
        // Page-relative objects of a footer are placed differently in PaintImage, so the kind of
        // the page's block is looked up once here. A page without a block counts as no footer.
        FooterPage = block && block->Kind() == TLXOPagePropertyKind::lxoIsFooter;
    }

    void Run() {
        const int32_t count = Page.GetImageCount();
        for (int32_t i = 0; i < count; ++i)
            if (TLXOVirtPageImage* image = Page.GetImage(i)) PaintImage(*image);
    }

  private:
    void PaintImage(TLXOVirtPageImage& image);
    bool InBand(int32_t top, int32_t height) const;
    void DrawAnchor(const TLXOVirtPageImage& image, bool selected, int32_t x, int32_t dx,
                    int32_t dy);
    void DrawRedCross(int32_t x, int32_t y, int32_t width, int32_t height);
    void DrawSelection(const TLXOTextObj& obj, const TLXOVirtPageImage& image, int32_t x, int32_t y,
                       bool inactive);

    TLXORTFEnginePaint& E;
    TLXOPagePaintContext& C;
    platform::TCanvas& Canvas;
    TLXOVirtPage& Page;
    int32_t XOffset;
    int32_t YOffset;
    // Each page object is visited once per layer, and this flag decides which of the two visits
    // may paint it.
    bool Behind;
    int32_t ResX = 0;
    int32_t ResY = 0;
    bool FooterPage = false;
};

// Both ends of the band are inclusive. With a band at 100 of height 50, an object ending at
// exactly 100 and one starting at exactly 150 are both painted. A value of -1 for either band
// number switches the test off, and PDF output has no banding at all. The sums are made in 64 bits
// so that a large height cannot wrap.
bool TObjectLayer::InBand(int32_t top, int32_t height) const {
    if (C.Has(M::lxopInPaintForwPDF)) return true;
    const int32_t bandTop = C.Params.BandTop;
    const int32_t bandHeight = C.Params.BandHeight;
    if (bandTop == -1 || bandHeight == -1) return true;
    const int64_t bottom = static_cast<int64_t>(top) + height;
    return bottom >= bandTop && top <= static_cast<int64_t>(bandTop) + bandHeight;
}

// The tests run first and leave without a trace: no object, no place yet, outside the band,
// deleted, or belonging to the other layer. After them come the page number, the paint event, the
// contents, the red cross, the frame and the selection. The event is raised before anything is
// drawn because the steps after it follow the result set it was given.
void TObjectLayer::PaintImage(TLXOVirtPageImage& image) {
    TLXOTextObj* obj = image.TextObj;
    if (!obj) return;
    // Offsets: images placed by the line painter stand where it put them,
    // as do page-relative objects of a footer; other positioned objects
    // move with their placed block; inline objects the line painter has
    // not placed are not shown.
    const int32_t positionMode = obj->GetPositionMode();
    int32_t dx = 0;
    int32_t dy = 0;
    if ((image.Wrap & kWrapPositioned) != 0 || (FooterPage && positionMode == 2)) {
        dx = 0;
        dy = 0;
    } else if (positionMode != 0) {
        dx = XOffset;
        dy = YOffset;
    } else {
        return;
    }
    const int32_t x = Sum(image.X, dx);
    const int32_t y = Sum(image.Y, dy);
    if (!InBand(y, image.Height)) return;
    if (C.Document && C.Document->IsDeletedObject(obj)) return;
    if (((image.Wrap & kWrapBehind) != 0) != Behind) return;

    // The page number is stored before the event and before PaintEx, so both can already read from
    // the object which page it is on.
    obj->Page = Page.PageNo;
    const TLXOTextObjectPaintModes modes = ObjectPaintModes(C);
    const bool selected = obj == C.SelectedObject;
    // Contents and frame are asked for by default, and the selection and red cross are added by
    // the object's state. The item for inactive handles is not set here, so it can come only from
    // the event handler.
    TLXOTextObjectPaintResult result{R::lxoObjPaintContents, R::lxoObjPaintFrame};
    if (selected) result.Include(R::lxoobjPaintSelection);
    TLXOObject* embedded = obj->GetObject();
    // A picture that names a source but holds no object is the case the red cross stands for. A
    // picture with neither gets a plain frame instead.
    if (obj->Type == TLXOTextObjType::lxoobjImage && !embedded && !obj->GetSource().empty())
        result.Include(R::lxoobjPaintRedCross);
    if (E.OnTextObjectPaint)
        E.OnTextObjectPaint(&E, obj, &Canvas, ResX, ResY, x, y, image.Width, image.Height,
                            Sum(image.Y, image.Height), &Page, modes, C.Extra, result);
    // The handler may have taken the object away.
    embedded = obj->GetObject();

    bool contentsPainted = false;
    if (result.Contains(R::lxoObjPaintContents) && embedded) {
        contentsPainted = true;
        // The anchor goes down before the contents, so the object covers whatever part of the
        // dotted line reaches into it. Inline objects, with position mode 0, get no anchor.
        if (positionMode != 0) DrawAnchor(image, selected, x, dx, dy);
        const TRect rect{x, y, Sum(x, image.Width), Sum(y, image.Height)};
        C.ObjectRect = rect;
        if (C.Has(M::lxopInPaintDesktop)) {
            // The window position: the page entry's place, from screen
            // pixels at the zoom into layout units, plus the object's place.
            const int32_t screen = E.ScreenRes > 0 ? E.ScreenRes : 96;
            // Example for the conversion below: an entry at X 192 on a 96 dpi screen with zoom 2
            // and a layout resolution of 1440 gives 192 * 1440 / (96 * 2) = 1440 units, to which
            // the object's own x is added. The fallbacks keep the divisor above zero.
            const double zoom = C.Zoom > 0 ? C.Zoom : 1.0;
            image.WindowX = Sum(
                std::llround(C.Params.X * static_cast<double>(E.GetLayoutResX()) / (screen * zoom)),
                x);
            image.WindowY = Sum(
                std::llround(C.Params.Y * static_cast<double>(E.GetLayoutResY()) / (screen * zoom)),
                y);
            // The entry is added after WindowX and WindowY are set, so the list carries the window
            // place of this paint.
            E.PaintedObjects.push_back(image);
        }
        // The measuring lock is held until the end of this block, which covers the whole of
        // PaintEx.
        TLXOMeasureLockScope lock(E);
        embedded->PaintEx(&Canvas, rect, &E, ResY, ResX, static_cast<int32_t>(modes.ToMask()), 0);
    }
    if (result.Contains(R::lxoobjPaintRedCross)) DrawRedCross(x, y, image.Width, image.Height);
    // An object whose contents were not painted still gets a frame of kind 1, so its place stays
    // visible. One with painted contents gets a frame only if it has one of its own.
    if (result.Contains(R::lxoObjPaintFrame) && (obj->Frame != 0 || !contentsPainted))
        DrawObjectFrame(Canvas, x, y, true, kBlack, ResX, obj->Frame != 0 ? obj->Frame : 1,
                        image.Height, image.Width);
    if (result.Contains(R::lxoobjPaintSelection))
        DrawSelection(*obj, image, x, y, result.Contains(R::lxoobjSizerRectsAreInactive));
    // Cleared after each object so that a font style left by its painter or by the handler does
    // not reach the next one.
    Canvas.Font().SetStyle({});
}

// Needs the optional symbols mode and no view option against anchors. A selected object then shows
// its anchor if objects can be selected; otherwise the always-draw option for its class decides,
// with text boxes and other objects switched separately.
void TObjectLayer::DrawAnchor(const TLXOVirtPageImage& image, bool selected, int32_t x, int32_t dx,
                              int32_t dy) {
    if (!C.Has(M::lxopShowSymbolsOptional) ||
        E.GetViewOptions().Contains(TLXOViewOption::lxoDontDrawObjectAnchors))
        return;
    const TLXOTextObj& obj = *image.TextObj;
    const TLXOObject* embedded = obj.GetObject();
    bool show = selected && E.EditOptions.Contains(TLXOEditOption::lxoObjectSelecting);
    if (!show) {
        const bool textBox = embedded && embedded->ClassName() == kTextBoxClass;
        show = E.GetViewOptionsEx().Contains(textBox ? TLXOViewOptionEx::lxoAlwaysDrawTextboxAnchors
                                                     : TLXOViewOptionEx::lxoAlwaysDrawImageAnchors);
    }
    if (!show) return;
    const platform::TColor color = selected ? kBlue : platform::clBtnShadow;
    const int32_t ax = Sum(image.Anchor, dx);
    const int32_t ay = Sum(image.AnchorY, dy);
    const int32_t y = Sum(image.Y, dy);
    // An object with a fixed position gets just the pin, without the line that ties it to the
    // paragraph.
    if (!obj.HasMode(TLXOTextObjMode::lxomFixedPos)) {
        // Along the paragraph to half the object's left x (or to its left
        // edge when the anchor lies right of that), then to the corner.
        Canvas.Pen().Style = TPenStyle::psDot;
        Canvas.Pen().Width = 0;
        Canvas.Pen().Color = color;
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = kWhite;
        const int32_t half = x / 2;
        // With the object at x 1000 and the anchor at 100, the line bends at 500 and slants to the
        // corner from there. With the anchor at 700 it runs level to 1000 and then straight up or
        // down.
        const int32_t bend = ax < half ? half : x;
        Canvas.MoveTo(ax, ay);
        Canvas.LineTo(bend, ay);
        Canvas.LineTo(x, y);
    }
    // The pin is measured in screen pixels turned into layout units. With a unit of 15 the needle
    // runs from 15 left of and 15 below the anchor to 75 right and 150 above, and the head is an
    // ellipse 105 units wide and high.
    const int32_t p = C.PixelUnit > 0 ? C.PixelUnit : 1;
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Pen().Color = kBlack;
    Canvas.Pen().Width = 2;
    Line(Canvas, ax - p, ay + p, ax + 5 * p, ay - 10 * p);
    Canvas.Pen().Width = 0;
    Canvas.Brush().Style = TBrushStyle::bsSolid;
    Canvas.Brush().Color = color;
    Canvas.Ellipse(TRect{ax + 2 * p, ay - 14 * p, ax + 9 * p, ay - 7 * p});
}

void TObjectLayer::DrawRedCross(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t p = C.PixelUnit > 0 ? C.PixelUnit : 1;
    // The cross is inset by two pixel units at the sides and one at the bottom. With a unit of 1,
    // x 0 and width 100 it spans 2 to 98, and the rectangle around it 1 to 99. The shadow strokes
    // come first so that the red ones lie on top.
    const int32_t l = x + 2 * p;
    const int32_t t = y;
    const int32_t r = Sum(x, static_cast<int64_t>(width) - 2 * p);
    const int32_t b = Sum(y, static_cast<int64_t>(height) - p);
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Pen().Width = p;
    // The shadow, one pixel unit lower and right.
    Canvas.Pen().Color = platform::clBtnShadow;
    Line(Canvas, l, t + p, r - p, b);
    Line(Canvas, r, t + p, l + p, b);
    Canvas.Pen().Color = kRed;
    Line(Canvas, l, t, r, b);
    Line(Canvas, r, t, l, b);
    const TBrushStyle brush = Canvas.Brush().Style;
    // Without a clear brush the rectangle would fill its inside and wipe out the cross just drawn.
    Canvas.Brush().Style = TBrushStyle::bsClear;
    Canvas.Rectangle(TRect{l - p, t - p, r + p, b + p});
    Canvas.Brush().Style = brush;
    Canvas.Pen().Color = kBlack;
}

// Handles are numbered clockwise from the top left corner: 1, 3, 5 and 7 are the corners, 2, 4, 6
// and 8 the middles of top, right, bottom and left. Handles that would crowd a small object are
// left out, and the object's modes and the edit options decide which groups appear.
void TObjectLayer::DrawSelection(const TLXOTextObj& obj, const TLXOVirtPageImage& image, int32_t x,
                                 int32_t y, bool inactive) {
    const int32_t s = E.SizerHandleSize();
    const int64_t w = image.Width;
    const int64_t h = image.Height;
    const int32_t right = Sum(x, w - s);
    const int32_t bottom = Sum(y, h - s);
    const int32_t midX = Sum(x, (w - s) / 2);
    const int32_t midY = Sum(y, (h - s) / 2);
    const bool noSizing = obj.HasMode(TLXOTextObjMode::lxomNoSizing);
    const bool keepAspect = obj.HasMode(TLXOTextObjMode::lxomKeepAspect);
    const TLXOEditOptions& options = E.EditOptions;
    // The corners are withheld only from an object that forbids sizing and does not ask to keep
    // its aspect. One with both modes set still gets them.
    if (options.Contains(TLXOEditOption::lxoObjectResizingKeepRatio) &&
        !(noSizing && !keepAspect)) {
        // Three of the corners need more than five handle sizes both ways. With a handle of 135
        // units that means over 675; a smaller object keeps the bottom right corner alone.
        if (5LL * s < w && 5LL * s < h) {
            E.InvertSizerHandle(Canvas, x, y, 1, inactive);
            E.InvertSizerHandle(Canvas, right, y, 3, inactive);
            E.InvertSizerHandle(Canvas, x, bottom, 7, inactive);
        }
        E.InvertSizerHandle(Canvas, right, bottom, 5, inactive);
    }
    if (!noSizing) {
        // The middle handles need more than three handle sizes along their edge. The bottom and
        // right ones depend on that alone, while the top and left ones also need the room in the
        // other direction.
        if (3LL * s < w && options.Contains(TLXOEditOption::lxoObjectResizingHeight)) {
            if (3LL * s < h) E.InvertSizerHandle(Canvas, midX, y, 2, inactive);
            E.InvertSizerHandle(Canvas, midX, bottom, 6, inactive);
        }
        if (3LL * s < h && options.Contains(TLXOEditOption::lxoObjectResizingWidth)) {
            E.InvertSizerHandle(Canvas, right, midY, 4, inactive);
            if (3LL * s < w) E.InvertSizerHandle(Canvas, x, midY, 8, inactive);
        }
    }
    if (options.Contains(TLXOEditOption::lxoObjectSelecting) && (obj.Frame & 0x07) == 0) {
        const int32_t inset = image.FrameInset;
        const int32_t left = Sum(x, inset);
        const int32_t top = Sum(y, inset);
        DrawRectOutline(Canvas, left - 1, top - 1, kBlack, 0, Sum(w, 2), Sum(h, 2));
        DrawRectOutline(Canvas, left, top, kBlack, 0, image.Width, image.Height);
        Canvas.Brush().Style = TBrushStyle::bsClear;
        Canvas.Pen().Style = TPenStyle::psSolid;
        Canvas.Pen().Color = E.GetSelectionColor();
        Canvas.Pen().Width = E.GetLayoutResX() / 60;
        Canvas.Rectangle(TRect{left, top, Sum(left, w), Sum(top, h + 1)});
        Canvas.Pen().Width = 0;
        Canvas.Pen().Color = kBlack;
    }
}

}  // namespace

// The result is in layout units. At 1440 units per inch on a 96 dpi screen it is 9 * 1440 / 96 =
// 135. At zoom 0.5 it becomes 270, which the mapping halves again, so handles keep their screen
// size on a shrunken page. From zoom 1 upwards they grow with the page. Outside a paint the zoom
// counts as 1.
int32_t TLXORTFEnginePaint::SizerHandleSize() const {
    const int32_t screen = ScreenRes > 0 ? ScreenRes : 96;
    const int32_t resX = LayoutResX > 0 ? LayoutResX : kDefaultLayoutResolution;
    const double zoom = PaintContext && PaintContext->Zoom > 0 ? PaintContext->Zoom : 1.0;
    if (zoom >= 1) return static_cast<int32_t>(static_cast<int64_t>(kHandlePixels) * resX / screen);
    return static_cast<int32_t>(
        std::lround(resX * static_cast<double>(kHandlePixels) / screen / zoom));
}

void TLXORTFEnginePaint::InvertSizerHandle(platform::TCanvas& canvas, int32_t x, int32_t y,
                                           int32_t handle, bool inactive) {
    // A negative SizerPageEntry means no handle has been recorded yet, so the first active one
    // clears all the old rectangles. The rest of the set then adds to them, because the entry is
    // filled in below.
    if (!inactive && SizerPageEntry < 0) SizerRects.fill(TRect{});
    const int32_t s = SizerHandleSize();
    const TRect square{x, y, Sum(x, s), Sum(y, s)};
    // Inverting the same square twice brings the old pixels back, so each handle must be inverted
    // once per paint.
    canvas.InvertRect(square);
    if (inactive) return;
    SizerPageEntry = PaintContext ? PaintContext->Params.PageNo : 0;
    // The slot index is the handle number itself, 1 to 8, which leaves slot 0 empty.
    if (handle >= 1 && handle <= 8) SizerRects[static_cast<size_t>(handle)] = square;
}

// The page painter calls this twice for a page, first with behindText true and then, after the
// lines, with false. The font is set and the extra font name cleared even when the modes leave out
// images.
void TLXORTFEnginePaint::PaintPageObjects(int32_t xOffset, int32_t yOffset, TLXOVirtPage* page,
                                          bool behindText) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !page) return;
    platform::TFont& font = ctx->Canvas->Font();
    font.SetCharset(platform::DEFAULT_CHARSET);
    font.SetName("Arial");
    font.SetStyle({});
    if (!ctx->Has(M::lxopNoImages))
        TObjectLayer(*this, *ctx, *page, xOffset, yOffset, behindText).Run();
    ctx->Extra.FontName.clear();
}

}  // namespace richtext
