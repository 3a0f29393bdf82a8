// Embedded objects: the picture they hold, their content size, painting
// clipped or tiled into a rectangle, and turning bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "richtext/layout/engine.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"

namespace richtext {

namespace {

// Twips at Res pixels per inch as pixels (0 for a resolution of 0).
int32_t TwipsToPixels(int32_t twips, int32_t res) {
    // The product is formed in 64 bits because twips times resolution can exceed 32 bits. 720
    // twips at 96 give 48; fractions are cut off toward zero.
    return static_cast<int32_t>(static_cast<int64_t>(twips) * res / 1440);
}

// The largest multiple of Step not above Value (Step > 0).
int32_t FloorToMultiple(int32_t value, int32_t step) {
    // Integer division cuts toward zero, so a negative value with a remainder needs one step more:
    // -5 with step 10 gives quotient 0, lowered to -1, and the result -10.
    int32_t q = value / step;
    if (value % step != 0 && value < 0) --q;
    return q * step;
}

constexpr int kFraction = 20;  // fraction bits of the fixed-point mapping
// Paint options of an object and the editor-paint mode bit.
constexpr uint8_t kPaintAtDeviceResolution = 1;
constexpr uint8_t kPaintSmoothed = 2;
constexpr int32_t kPaintObjInEditor = 1;
constexpr platform::TColor kWhite = 0xFFFFFF;
// One whole pixel in fixed point, 64 bits wide so that products of two such values have room
// before they are shifted back.
constexpr int64_t kOne = int64_t{1} << kFraction;

}  // namespace

bool IsMetafileGraphic(const platform::TGraphic* graphic) {
    // A metafile may come as its own class or inside an image file of a metafile kind. A null
    // graphic fails both casts and gives false.
    if (dynamic_cast<const platform::TMetafile*>(graphic)) return true;
    const auto* file = dynamic_cast<const platform::TImageFile*>(graphic);
    return file && platform::IsMetafileKind(file->Kind());
}

void TLXOObject::Assign(const platform::TPersistent* source) {
    // A graphic replaces only the picture; another object is copied through streams below,
    // properties first and data second.
    if (auto* graphic = dynamic_cast<const platform::TGraphic*>(source)) {
        SetGraphic(graphic);
        return;
    }
    auto* other = dynamic_cast<const TLXOObject*>(source);
    if (!other) {
        TComponent::Assign(source);
        return;
    }
    // Writing does not change the source; the stream operations are simply
    // not declared const.
    TLXOObject& from = const_cast<TLXOObject&>(*other);
    platform::TMemoryStream props;
    from.WriteToStream(&props);
    // Writing leaves the position at the end, so it is set back before reading.
    props.SetPosition(0);
    ReadFromStream(&props);
    platform::TMemoryStream data;
    from.SaveData(&data);
    // A source without data loads nothing here, and its file extension is not taken over either.
    if (data.Size() > 0) {
        FileExtension = from.GetFileExtension();
        data.SetPosition(0);
        LoadFromStream(&data);
    }
}

platform::TPicture* TLXOObject::GetPicture() {
    // Created on first demand. GetGraphic does not create it, so asking for the graphic leaves an
    // empty object without a picture.
    if (!FPicture) FPicture = std::make_unique<platform::TPicture>();
    return FPicture.get();
}

platform::TGraphic* TLXOObject::GetGraphic() const {
    return FPicture ? FPicture->Graphic() : nullptr;
}

void TLXOObject::SetGraphic(const platform::TGraphic* graphic) {
    // A null graphic empties an existing picture but does not create one just to empty it.
    if (graphic)
        GetPicture()->SetGraphic(graphic);
    else if (FPicture)
        FPicture->SetGraphic(nullptr);
}

void TLXOObject::ClearContents() {
    if (FPicture) FPicture->SetGraphic(nullptr);
}

void TLXOObject::GetContentSize(int32_t& width, int32_t& height) {
    platform::TGraphic* graphic = GetGraphic();
    if (!graphic) {
        width = 0;
        height = 0;
        return;
    }
    const int32_t ppi = ScreenResolution() > 0 ? ScreenResolution() : 96;
    // The absolute value is used because a graphic may report a negative dimension. The 64-bit
    // product avoids overflow.
    width = static_cast<int32_t>(static_cast<int64_t>(std::abs(graphic->Width())) * 1440 / ppi);
    height = static_cast<int32_t>(static_cast<int64_t>(std::abs(graphic->Height())) * 1440 / ppi);
    if (!FDocument || width <= 0 || height <= 0) return;
    TTextHeader* page = FDocument->Header();
    if (!page) return;
    // How often the content fits into the page area between the margins; below 1 it is too wide,
    // and fitH says the same for the height.
    const double fitW =
        static_cast<double>(page->PageWidth() - page->LeftMargin() - page->RightMargin()) / width;
    const double fitH =
        static_cast<double>(page->PageHeight() - page->TopMargin() - page->BottomMargin()) / height;
    if (fitW < 1 || fitH < 1) {
        // One factor serves both dimensions, which keeps the aspect. 12000 by 6000 twips in an
        // area of 9000 by 12000 gives 0.75 and 2, so the result is 9000 by 4500. Margins wider
        // than the page would make the factor negative; it is then 0.
        const double f = std::max(0.0, std::min(fitW, fitH));
        width = static_cast<int32_t>(std::lround(width * f));
        height = static_cast<int32_t>(std::lround(height * f));
    }
}

void TLXOObject::Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
                       int32_t extra) {
    (void)modes;  // the base paints every mode alike
    (void)extra;
    platform::TGraphic* graphic = GetGraphic();
    // The graphic is stretched to the rectangle without regard to its aspect; callers choose a
    // rectangle that fits.
    if (canvas && graphic) canvas->StretchDraw(rect, *graphic);
}

void TLXOObject::PaintClipped(platform::TCanvas* canvas, const platform::TRect& rect, int32_t resX,
                              int32_t resY, int32_t passThrough, int32_t flags) {
    // Stored before the canvas is checked, so the resolutions are updated even when nothing is
    // painted.
    CanvasResX = resX;
    CanvasResY = resY;
    if (!canvas) return;
    const int32_t level = canvas->SaveState();
    try {
        // Tiles and unscaled pictures can reach beyond the rectangle; the clip cuts them off. It
        // lasts until RestoreState, which is why the exception path restores as well.
        canvas->IntersectClipRect(rect);
        // Flag 4 fills the width and flag 8 the height. Both together leave nothing to tile or
        // align, so this case comes first.
        if ((flags & 4) && (flags & 8)) {
            Paint(canvas, rect, 0, passThrough);
        } else if (flags & 1) {
            // Tiles start at multiples of the tile size counted from the canvas origin, not from
            // the rectangle, so the pattern continues across neighbouring rectangles. With tiles
            // 50 wide and Left 120 the first starts at 100, and the clip hides 100 to 119.
            const int32_t tileW = (flags & 4) ? rect.Width() : TwipsToPixels(WidthTW, resX);
            const int32_t tileH = (flags & 8) ? rect.Height() : TwipsToPixels(HeightTW, resY);
            // A tile size of 0 would divide by zero in FloorToMultiple and keep the loops from
            // advancing.
            if (tileW > 0 && tileH > 0)
                for (int32_t y = FloorToMultiple(rect.Top, tileH); y < rect.Bottom; y += tileH)
                    for (int32_t x = FloorToMultiple(rect.Left, tileW); x < rect.Right; x += tileW)
                        Paint(canvas, platform::TRect{x, y, x + tileW, y + tileH}, 0, passThrough);
        } else {
            int32_t w = TwipsToPixels(WidthTW, resX);
            int32_t h = TwipsToPixels(HeightTW, resY);
            // Flag 2 scales the picture to the rectangle; a fill flag afterwards overrides its own
            // dimension.
            if (flags & 2) ScaleToFit(w, h, rect.Width(), rect.Height());
            if (flags & 4) w = rect.Width();
            if (flags & 8) h = rect.Height();
            int32_t left = rect.Left;
            // Flag 16 centres and outranks 32, which aligns right. In a rectangle from 100 to 300
            // a picture 80 wide starts at 160.
            if (flags & 16)
                left = rect.Left + (rect.Width() - w) / 2;
            else if (flags & 32)
                left = rect.Right - w;
            int32_t top = rect.Top;
            // Flag 32 also aligns to the bottom, unless 128 centres vertically. So 16 with 32
            // gives a picture centred at the bottom edge.
            if (flags & 128)
                top = rect.Top + (rect.Height() - h) / 2;
            else if (flags & 32)
                top = rect.Bottom - h;
            Paint(canvas, platform::TRect{left, top, left + w, top + h}, 0, passThrough);
        }
    } catch (...) {
        canvas->RestoreState(level);
        throw;
    }
    canvas->RestoreState(level);
}

void TLXOObject::PaintEx(platform::TCanvas* canvas, const platform::TRect& rect,
                         TLXORTFEngineBasis* engine, int32_t resY, int32_t resX, int32_t modes,
                         int32_t extra) {
    // The vertical resolution comes before the horizontal one in this parameter list, the reverse
    // of PaintClipped.
    CanvasResX = resX;
    CanvasResY = resY;
    // Device-pixel painting needs both the object's option and the editor mode; otherwise the
    // object is painted in the canvas's own units.
    if (!canvas || (PaintOptions & kPaintAtDeviceResolution) == 0 ||
        (modes & kPaintObjInEditor) == 0) {
        Paint(canvas, rect, modes, extra);
        return;
    }
    // Plain device pixels with the origin at the rectangle: the rectangle
    // is in the canvas's logical units, which a mapped canvas (a zoomed or
    // layout-unit view) scales and moves.
    const platform::TRect device = canvas->LogicalToDevice(rect);
    const int32_t w = device.Width();
    const int32_t h = device.Height();
    const platform::TRect local{0, 0, w, h};
    const int32_t level = canvas->SaveState();
    // Saved state comes back on every way out. Now() does it early, for the paths that paint with
    // rect again, and done keeps the destructor from restoring twice.
    struct Restore {
        platform::TCanvas* canvas;
        int32_t level;
        bool done = false;
        void Now() {
            if (!done) canvas->RestoreState(level);
            done = true;
        }
        ~Restore() {
            if (!done) canvas->RestoreState(level);
        }
    } restore{canvas, level};
    // After these three calls one unit is one device pixel and (0, 0) is the rectangle's corner,
    // so local covers the same area as rect did. The device rectangle had to be computed before
    // this, under the old mapping.
    canvas->SetMapMode(platform::TMapMode::mmText);
    canvas->SetWindowOrg(platform::TPoint{0, 0});
    canvas->SetViewportOrg(platform::TPoint{device.Left, device.Top});
    const int32_t ppiX = canvas->PixelsPerInchX() > 0 ? canvas->PixelsPerInchX() : 96;
    const int32_t ppiY = canvas->PixelsPerInchY() > 0 ? canvas->PixelsPerInchY() : 96;
    const int32_t contentW = GetContentWidth();
    const int32_t contentH = GetContentHeight();
    const int32_t cw = TwipsToPixels(contentW, ppiX);
    const int32_t ch = TwipsToPixels(contentH, ppiY);
    if (cw <= 0 || ch <= 0) {
        // Without a content size no scale can be formed. The old mapping has to be back first,
        // because rect is in its units.
        restore.Now();
        Paint(canvas, rect, modes, extra);
        return;
    }
    // The larger of the two ratios counts: content of 100 by 50 pixels in 200 by 75 gives 2 and
    // 1.5, so 2.
    double scale = std::max(static_cast<double>(w) / cw, static_cast<double>(h) / ch);
    const bool placed = engine && engine->UsePlacedObjects && IsPlacedObject();
    // Smoothing needs content larger than one inch (1440 twips) both ways. It then applies when
    // forced, when the picture shrinks, or at less than double size if the document asks for
    // smooth pictures. Placed objects are left out.
    const bool smooth =
        (PaintOptions & kPaintSmoothed) != 0 && !placed && contentW > 1440 && contentH > 1440 &&
        (ForceSmoothPaint() || scale < 1 || (scale < 2 && FDocument && FDocument->SmoothPictures));
    if (FRotation != 0 || smooth) {
        // A scale within one hundredth of 1 is only rounding of the sizes; taken as 1 it avoids a
        // needless resampling.
        if (std::fabs(scale - 1) < 0.01) scale = 1;
        std::unique_ptr<platform::TBitmap> plain = platform::GraphicsBackend().CreateBitmap();
        plain->SetPixelFormat(platform::TPixelFormat::pf32bit);
        plain->SetSize(cw, ch);
        // The picture is first painted upright at its content size; turning and scaling are then
        // done together by RotateBitmap.
        Paint(&plain->Canvas(), platform::TRect{0, 0, cw, ch}, modes, extra);
        const bool quarter = FRotation == 90 || FRotation == 270;
        int32_t tw = static_cast<int32_t>(std::lround(cw * scale));
        int32_t th = static_cast<int32_t>(std::lround(ch * scale));
        // A quarter turn exchanges the sides: 100 by 50 at scale 2 needs a target of 100 by 200.
        if (quarter) std::swap(tw, th);
        std::unique_ptr<platform::TBitmap> turned = platform::GraphicsBackend().CreateBitmap();
        turned->SetPixelFormat(platform::TPixelFormat::pf32bit);
        // The size is set here because lxoKeepSize makes RotateBitmap leave it alone.
        turned->SetSize(tw, th);
        RotateBitmap(*plain, *turned, kWhite, TLXORotateSizing::lxoKeepSize, scale, FRotation);
        if (quarter) {
            int32_t fw = tw, fh = th;
            // A quarter-turned picture usually has another aspect than the rectangle, so it is
            // fitted inside and centred instead of stretched.
            ScaleToFit(fw, fh, w, h);
            const int32_t left = (w - fw) / 2;
            const int32_t top = (h - fh) / 2;
            canvas->StretchDraw(platform::TRect{left, top, left + fw, top + fh}, *turned);
        } else if (tw == w && th == h) {
            canvas->Draw(0, 0, *turned);
        } else {
            canvas->StretchDraw(local, *turned);
        }
        return;
    }
    // The engine gets rect in the canvas's logical units, while the painting below uses local
    // device pixels.
    if (placed) engine->AddPlacedObject(rect, this, canvas);
    if (placed || scale != 1) {
        Paint(canvas, local, modes, extra);
        return;
    }
    // At scale 1, with no turning, smoothing or placing, the device mapping brings nothing, so the
    // object is painted under the original one.
    restore.Now();
    Paint(canvas, rect, modes, extra);
}

platform::TColor BlendColor(platform::TColor a, platform::TColor b, uint8_t weight) {
    // The shares are counted in 256ths, which weight 255 does not quite reach; the two shortcuts
    // make both ends exact.
    if (weight == 0) return a;
    if (weight == 255) return b;
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    // Only the three low bytes are compared, so colours that differ just in the top byte give a.
    if ((ua & 0xFFFFFF) == (ub & 0xFFFFFF)) return a;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (ua >> shift) & 0xFF;
        const uint32_t cb = (ub >> shift) & 0xFF;
        // Each share is rounded by itself. For 100 and 200 at weight 128 this gives 50 + 100 =
        // 150.
        const uint32_t c = (ca * (255u - weight) + 128u) / 256u + (cb * weight + 128u) / 256u;
        result |= (c & 0xFF) << shift;
    }
    return static_cast<platform::TColor>(result);
}

void RotateBitmap(platform::TBitmap& source, platform::TBitmap& destination,
                  platform::TColor background, TLXORotateSizing sizing, double scale,
                  double angle) {
    const int32_t sw = source.Width();
    const int32_t sh = source.Height();
    // The special colour value stands for the source's bottom left pixel, or white when the source
    // has no pixels.
    if (background == kSourceTransparentColor)
        background = (sw > 0 && sh > 0) ? source.Pixel(0, sh - 1) : 0xFFFFFF;
    source.SetPixelFormat(platform::TPixelFormat::pf32bit);
    destination.SetPixelFormat(platform::TPixelFormat::pf32bit);
    const double rad = angle * M_PI / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    // The scale is a divisor further down, so 0 and non-finite values are handled like an empty
    // source: the destination keeps its size and is filled with the background.
    const bool empty = sw <= 0 || sh <= 0 || scale == 0 || !std::isfinite(scale);
    if (!empty && sizing == TLXORotateSizing::lxoBoundingBox) {
        // The box that just holds the turned picture: 100 by 50 at scale 2 and 90 degrees gives
        // 100 by 200.
        const double w = std::fabs(scale * sw * c) + std::fabs(scale * sh * s);
        const double h = std::fabs(scale * sh * c) + std::fabs(scale * sw * s);
        destination.SetSize(static_cast<int32_t>(std::lround(w)),
                            static_cast<int32_t>(std::lround(h)));
    } else if (!empty && sizing == TLXORotateSizing::lxoDiagonal) {
        // A square with the diagonal as its side holds the picture at any angle: 30 by 40 at scale
        // 1 gives 50 by 50.
        const int32_t d = static_cast<int32_t>(
            std::lround(std::fabs(scale) * std::sqrt(double(sw) * sw + double(sh) * sh)));
        destination.SetSize(d, d);
    }
    // Read only now, since the sizing above may have changed the destination.
    const int32_t dw = destination.Width();
    const int32_t dh = destination.Height();
    if (empty) {
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) destination.SetPixel(x, y, background);
        return;
    }
    // Source offsets per destination step, and both centres, in fixed point.
    const int64_t cosF = std::llround(c / scale * kOne);
    const int64_t sinF = std::llround(s / scale * kOne);
    // Centres lie between the first and last pixel: a width of 4 has its centre at 1.5. Turning
    // about these points keeps the picture centred when the sizes differ.
    const int64_t scx = (int64_t{sw} - 1) * kOne / 2;
    const int64_t scy = (int64_t{sh} - 1) * kOne / 2;
    const int64_t dcx = (int64_t{dw} - 1) * kOne / 2;
    const int64_t dcy = (int64_t{dh} - 1) * kOne / 2;
    for (int32_t y = 0; y < dh; ++y) {
        const int64_t dy = int64_t{y} * kOne - dcy;
        for (int32_t x = 0; x < dw; ++x) {
            const int64_t dx = int64_t{x} * kOne - dcx;
            // Back through the rotation: turn by -Angle and unscale.
            const int64_t sx = scx + ((dx * cosF + dy * sinF) >> kFraction);
            const int64_t sy = scy + ((dy * cosF - dx * sinF) >> kFraction);
            // Points outside the centres of the outermost source pixels have no neighbours to
            // blend and take the background.
            if (sx < 0 || sy < 0 || sx > (int64_t{sw} - 1) * kOne ||
                sy > (int64_t{sh} - 1) * kOne) {
                destination.SetPixel(x, y, background);
                continue;
            }
            const int32_t ix = static_cast<int32_t>(sx >> kFraction);
            const int32_t iy = static_cast<int32_t>(sy >> kFraction);
            // The upper 8 of the 20 fraction bits become the blend weight: 3.25 gives pixel 3 and
            // weight 64.
            const uint8_t fx = static_cast<uint8_t>((sx & (kOne - 1)) >> (kFraction - 8));
            const uint8_t fy = static_cast<uint8_t>((sy & (kOne - 1)) >> (kFraction - 8));
            // On the last column or row the pixel serves as its own neighbour, which keeps the
            // reads inside the source.
            const int32_t nx = std::min(ix + 1, sw - 1);
            const int32_t ny = std::min(iy + 1, sh - 1);
            // Bilinear blending: the upper and lower pairs are mixed horizontally by fx, then the
            // two results vertically by fy.
            const platform::TColor top = BlendColor(source.Pixel(ix, iy), source.Pixel(nx, iy), fx);
            const platform::TColor bottom =
                BlendColor(source.Pixel(ix, ny), source.Pixel(nx, ny), fx);
            destination.SetPixel(x, y, BlendColor(top, bottom, fy));
        }
    }
}

}  // namespace richtext
