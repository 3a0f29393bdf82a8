// The Qt backend's fonts, canvases, bitmaps and PDF files.
#include "platform/graphics/qt/qtcanvas.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/graphics/fontfiles.h"
#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/scanline.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// ColorToRGB's result holds red in its low byte and blue in its third, so the channels are taken
// from the bottom up: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF. The QColor is opaque,
// since no alpha is passed.
QColor ToQColor(TColor color) {
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(color));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// QRect takes a width and a height, and its right() is the last column inside. A TRect from Left 2
// to Right 5 covers columns 2, 3 and 4, and the QRect's right() is 4, which matters wherever
// rectangles are joined by their edges.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// A device brush as Qt's: solid, or an 8 × 8 texture of the hatch (its
// other pixels transparent) aligned to the device's (0, 0).
QBrush ToQBrush(const TDeviceBrush& brush) {
    if (brush.Style == TBrushStyle::bsSolid) return QBrush(ToQColor(brush.Color));
    QImage tile(8, 8, QImage::Format_ARGB32);
    // A new QImage's pixels are uninitialised, so the gaps of the hatch have to be cleared before
    // its lines are set.
    tile.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (BrushCovers(brush.Style, x, y)) tile.setPixelColor(x, y, ToQColor(brush.Color));
    return QBrush(tile);
}

// The pen's squares along a polyline (see ForEachLinePixel) that reach an
// image of the size.
std::vector<QRect> LineSquares(std::span<const TPoint> points, const TDevicePen& pen, QSize size) {
    std::vector<QRect> squares;
    const int32_t w = pen.Cosmetic ? 1 : std::max(1, pen.Width);
    // How far the pen's square reaches left of and above its line pixel. Width 3 gives 1, so the
    // square covers x-1 to x+1; width 4 also gives 1 and covers x-1 to x+2, an even width having
    // its extra pixel on the right and below.
    const int32_t back = (w - 1) / 2;
    // Line pixels whose square reaches the image.
    const TRect reach{-(w - back), -(w - back), size.width() + back + 1, size.height() + back + 1};
    // A solid line of rows and columns alone (frames, rules, borders): each
    // segment's pixels are one run from its start up to its end, left out,
    // so its squares are one rectangle.
    const bool straight =
        std::adjacent_find(points.begin(), points.end(), [](const TPoint& a, const TPoint& b) {
            return a.X != b.X && a.Y != b.Y;
        }) == points.end();
    // An empty dash pattern means a solid line. A dashed one has gaps, so it goes pixel by pixel
    // below even when it is straight.
    if (straight && PenDashPattern(pen.Style).empty()) {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const TPoint a = points[i], b = points[i + 1];
            // The run's first and last pixel, in order along each axis.
            int64_t x0 = a.X, x1 = a.X, y0 = a.Y, y1 = a.Y;
            if (b.X > a.X) x1 = int64_t{b.X} - 1;
            if (b.X < a.X) x0 = int64_t{b.X} + 1;
            if (b.Y > a.Y) y1 = int64_t{b.Y} - 1;
            if (b.Y < a.Y) y0 = int64_t{b.Y} + 1;
            // With equal end points the run would still hold the start pixel and pass the test
            // below, so it has to be dropped here.
            if (a.X == b.X && a.Y == b.Y) continue;  // no pixel
            // Cutting the run to the reach before the casts keeps the values within int, and a run
            // that ends up reversed lies wholly off the image.
            x0 = std::max<int64_t>(x0, reach.Left);
            y0 = std::max<int64_t>(y0, reach.Top);
            x1 = std::min<int64_t>(x1, reach.Right - 1);
            y1 = std::min<int64_t>(y1, reach.Bottom - 1);
            if (x0 > x1 || y0 > y1) continue;
            squares.emplace_back(static_cast<int>(x0 - back), static_cast<int>(y0 - back),
                                 static_cast<int>(x1 - x0 + w), static_cast<int>(y1 - y0 + w));
        }
        return squares;
    }
    // Squares that continue the last one along a row or a column join it, so
    // that a straight line is filled as one rectangle instead of pixel by
    // pixel; the pixels covered are the same.
    ForEachLinePixel(
        points, pen.Style,
        [&](int32_t x, int32_t y) {
            const QRect square(x - back, y - back, w, w);
            if (!squares.empty()) {
                QRect& last = squares.back();
                // Joining needs the last rectangle to be exactly one pen width high: one that has
                // already grown down a column would otherwise be widened over pixels the line does
                // not touch. The squares must overlap or adjoin, so with width 1 a last run of 3
                // to 5 takes pixel 6, while pixel 8 starts a new rectangle.
                if (last.top() == square.top() && last.height() == w &&
                    square.right() >= last.left() - 1 && square.left() <= last.right() + 1) {
                    last = last.united(square);
                    return;
                }
                // The same along a column, where the last rectangle must still be one pen width
                // wide.
                if (last.left() == square.left() && last.width() == w &&
                    square.bottom() >= last.top() - 1 && square.top() <= last.bottom() + 1) {
                    last = last.united(square);
                    return;
                }
            }
            squares.push_back(square);
        },
        &reach);
    return squares;
}

// The family name of a font file added to Qt's font database (once per file),
// for devices that take fonts by name (PDF); empty when Qt cannot read it.
QString FamilyOfFile(const std::string& file) {
    // The map is never freed, so its strings are not destroyed among the static objects at exit.
    static auto* families = new std::map<std::string, QString>;
    auto it = families->find(file);
    // An empty name counts as an answer too, so a file that Qt could not read is not tried again.
    if (it != families->end()) return it->second;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    // A failed load gives the id -1, for which Qt returns an empty list; that case ends as the
    // empty name.
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    return families->emplace(file, names.isEmpty() ? QString() : names.first()).first->second;
}

// The font of a text output for a device that takes fonts by name: the
// family of the table's file, sized to the realised font's em.
QFont NamedFont(const TFontData& data, const TQtFont& font, int32_t pixelsPerInch) {
    const bool bold = data.Style.Contains(TFontStyle::fsBold);
    const bool italic = data.Style.Contains(TFontStyle::fsItalic);
    QFont f(FamilyOfFile(FontFilePath(FontFaceFor(data.Name), bold, italic)));
    // A point is 1/72 inch, so an em of 16 pixels at 96 pixels per inch becomes 12 points. The
    // lower bound is there because Qt rejects a point size of zero or less.
    f.setPointSizeF(std::max(0.01, font.EmPixels() * 72.0 / pixelsPerInch));
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without merging, Qt does not take a character that the face lacks from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

}  // namespace

// ---- TQtDeviceFont ----

TQtDeviceFont::TQtDeviceFont(const TFontData& data, int32_t pixelsPerInch)
    : TDeviceFont(data), FFont(TQtFont::Realise(data, pixelsPerInch)) {}

TTextMetric TQtDeviceFont::Metrics() {
    TTextMetric m = FFont->Metrics();
    // A symbol face is realised with the symbol set whatever was asked; the
    // default set is realised as ANSI, as on a Western Windows system.
    const TFontCharset asked = Data().Charset;
    // The change is made to the local copy. The realised font may be shared with the canvas's list
    // and with other device fonts, so its own metrics must stay as they are.
    if (!m.Symbol() && asked != DEFAULT_CHARSET && asked != SYMBOL_CHARSET) m.Charset = asked;
    return m;
}

// For a symbol face the 256 byte values are used directly as character codes, with no code page
// conversion, so codePage plays no part; other faces go through the base class.
void TQtDeviceFont::CodePageAdvances(uint32_t codePage, std::array<int32_t, 256>& advances) {
    if (!FFont->Metrics().Symbol()) {
        TDeviceFont::CodePageAdvances(codePage, advances);
        return;
    }
    for (int32_t b = 0; b < 256; ++b)
        advances[static_cast<size_t>(b)] = FFont->CharWidth(static_cast<char16_t>(b));
}

// Adds the text's glyph outlines as polygons, with the first character's origin at x = 0 and the
// baseline at y = 0, y growing downwards. Existing entries of figures are kept. It relies on
// Glyphs giving one index for each UTF-16 unit of the text.
void TQtDeviceFont::AppendOutline(std::u16string_view text, std::span<const int32_t> advances,
                                  std::vector<TFigure>& figures) {
    const std::vector<quint32> glyphs = FFont->Glyphs(text);
    int64_t x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        QPainterPath path = FFont->Raw().pathForGlyph(glyphs[i]);
        path.translate(static_cast<double>(x), 0);
        const double slant = FFont->Slanted() ? TQtFont::kSlant : 0.0;
        for (const QPolygonF& polygon : path.toSubpathPolygons()) {
            TFigure figure;
            figure.reserve(static_cast<size_t>(polygon.size()));
            // The slant shifts a point by its height above the baseline, where y is negative: with
            // a slant of 0.2, (0, -10) would become (2, -10). DeviceText's shear has the same
            // effect on drawn glyphs.
            for (const QPointF& p : polygon) figure.push_back({p.x() - slant * p.y(), p.y()});
            if (!figure.empty()) figures.push_back(std::move(figure));
        }
        // Advances may be shorter than the text; the characters beyond them use the font's own
        // width. Advances of 7 and 9 put the first three glyphs at 0, 7 and 16.
        x += i < advances.size() ? advances[i] : FFont->CharWidth(text[i]);
    }
}

// ---- TQtCanvas ----

TQtCanvas::TQtCanvas(TCanvasKind kind, int32_t pixelsPerInchX, int32_t pixelsPerInchY)
    : FKind(kind),
      FPixelsPerInchX(pixelsPerInchX > 0 ? pixelsPerInchX : 96),
      FPixelsPerInchY(pixelsPerInchY > 0 ? pixelsPerInchY : 96) {
    // Qt's fonts and painters need the application, so it has to exist before the canvas realises
    // or draws anything.
    EnsureQtApplication();
    Font().SetPixelsPerInch(FPixelsPerInchY);
}

// Runs a drawing function on one of two painters. One that the device holds open gets its clip set
// and its state restored around each call. The image's painter is kept from call to call, so a
// function that changes its transform or clip must pass changesState, or the change would leak
// into later drawing and the remembered clip would be wrong. With neither a painter nor an image,
// nothing is drawn.
template <typename TPaint>
void TQtCanvas::Painting(const TPaint& paint, bool changesState) {
    if (QPainter* open = OpenPainter()) {
        QRegion clip;
        if (HasClip()) {
            for (const TRect& r : ClipRegion().Rects()) clip += ToQRect(r);
            if (clip.isEmpty()) return;
        }
        open->save();
        if (HasClip()) open->setClipRegion(clip);
        paint(*open);
        open->restore();
        return;
    }
    if (HasClip() && ClipRegion().Rects().empty()) return;
    QImage* image = Image();
    if (!image || image->isNull()) return;
    // A painter opened on other pixels (the image was resized or detached
    // since) is ended first.
    if (FImagePainter && FPaintedBits != image->constBits()) EndImagePainter();
    if (!FImagePainter) {
        FImagePainter = std::make_unique<QPainter>(image);
        // Read after the painter is opened, since opening one on an image with shared pixels
        // detaches it and moves them.
        FPaintedBits = image->constBits();
    }
    QPainter& painter = *FImagePainter;
    // The painter keeps the canvas's clip between operations; it is set
    // again only when the canvas's clip has changed.
    if (!FPainterClipKnown || FPainterHasClip != HasClip() ||
        (HasClip() && !(FPainterClip == ClipRegion()))) {
        if (HasClip()) {
            QRegion clip;
            for (const TRect& r : ClipRegion().Rects()) clip += ToQRect(r);
            // Leaving here changes neither the painter's clip nor the record of it, so the two
            // still agree at the next call.
            if (clip.isEmpty()) return;
            painter.setClipRegion(clip);
            FPainterClip = ClipRegion();
        } else {
            painter.setClipping(false);
        }
        FPainterHasClip = HasClip();
        FPainterClipKnown = true;
    }
    // Operations that transform or clip further run between save and
    // restore; the others leave the painter's state as they found it.
    if (changesState) painter.save();
    paint(painter);
    if (changesState) painter.restore();
}

// A new painter starts without a clip and with Qt's default pen, so what was remembered of the old
// one must be forgotten with it. The bitmap calls this before it replaces or reformats its image,
// because a painter must not outlive the pixels it draws on.
void TQtCanvas::EndImagePainter() {
    FImagePainter.reset();
    FPaintedBits = nullptr;
    FPainterClipKnown = false;
    FPainterPenKnown = false;
}

// Skips setting the pen when the painter already has the colour. This holds as long as whatever
// else sets a pen on the image painter runs between save and restore, as DeviceText does when it
// changes state.
void TQtCanvas::SetPainterPen(QPainter& painter, const QColor& colour) {
    if (FPainterPenKnown && FPainterPen == colour.rgb()) return;
    painter.setPen(colour);
    FPainterPen = colour.rgb();
    FPainterPenKnown = true;
}

// Keeps the eight fonts used last, newest first. The reference returned points into the list, so
// it is good until the next call; a caller that needs the font for longer copies the shared
// pointer, as DeviceText does.
const std::shared_ptr<const TQtFont>& TQtCanvas::Realised(const TFontData& data) {
    constexpr size_t kKept = 8;
    for (size_t i = 0; i < FRealised.size(); ++i)
        if (FRealised[i].Data == data) {
            // Moves the hit to the front and keeps the order of the others: with A, B, C, D and a
            // hit on C, the list becomes C, A, B, D.
            std::rotate(FRealised.begin(), FRealised.begin() + static_cast<std::ptrdiff_t>(i),
                        FRealised.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return FRealised.front().Font;
        }
    // The last entry is the one unused for longest. A device font that still shares it keeps it
    // alive.
    if (FRealised.size() == kKept) FRealised.pop_back();
    FRealised.insert(FRealised.begin(), {data, TQtFont::Realise(data, FPixelsPerInchY)});
    return FRealised.front().Font;
}

// Visits the rectangle's pixels that lie on the image and in the clip, row by row from left to
// right. Visitors may therefore index the image without checking, and DeviceRoundRect relies on
// the order to build its runs.
template <typename TVisit>
void TQtCanvas::ForEachPixel(const TRect& rect, const TVisit& visit) {
    QImage* image = Image();
    if (!image || image->isNull()) return;
    const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
    const int32_t right = std::min(rect.Right, image->width());
    const int32_t bottom = std::min(rect.Bottom, image->height());
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            if (InClip(x, y)) visit(x, y);
}

// The image's top byte is kept at 0xFF here. The bitmap canvas overrides this to follow its
// bitmap's pixel format.
uint32_t TQtCanvas::StoredPixel(uint32_t pixel) const {
    return pixel | 0xFF000000u;
}

// Takes a colour with red in the low byte and stores it with blue there, as Qt's 32-bit images do:
// red, 0x0000FF, is written as 0xFFFF0000. Nothing is checked here, so the caller must make sure
// that there is an image and that (x, y) lies on it.
void TQtCanvas::StorePixel(int32_t x, int32_t y, uint32_t rgb) {
    QImage* image = Image();
    reinterpret_cast<uint32_t*>(image->scanLine(y))[x] =
        StoredPixel(SwapRedBlue(rgb & 0xFFFFFFu) | 0xFF000000u);
}

// The device font shares the canvas's realised font, so asking for the same font data again does
// not realise it anew while it is in the list.
std::unique_ptr<TDeviceFont> TQtCanvas::RealiseFont(const TFontData& data) {
    return std::make_unique<TQtDeviceFont>(data, Realised(data));
}

void TQtCanvas::DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) {
    if (!brush.Visible() || rect.IsEmpty()) return;
    const QBrush qbrush = ToQBrush(brush);
    Painting([&](QPainter& p) { p.fillRect(ToQRect(rect), qbrush); });
}

// Flips the 24 colour bits, so 0x204060 becomes 0xDFBF9F and a second call brings the colours
// back. The pixels are written directly, and ForEachPixel applies the clip that a painter would.
void TQtCanvas::DeviceInvertRect(const TRect& rect) {
    ForEachPixel(rect, [&](int32_t x, int32_t y) {
        StorePixel(x, y, static_cast<uint32_t>(DeviceGetPixel({x, y})) ^ 0xFFFFFFu);
    });
}

TColor TQtCanvas::DeviceGetPixel(TPoint p) {
    QImage* image = Image();
    if (!image || p.X < 0 || p.Y < 0 || p.X >= image->width() || p.Y >= image->height())
        return clNone;
    return static_cast<TColor>(
        SwapRedBlue(reinterpret_cast<const uint32_t*>(image->constScanLine(p.Y))[p.X]) & 0xFFFFFFu);
}

void TQtCanvas::DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) {
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(color)) & 0xFFFFFFu;
    QImage* image = Image();
    if (!image) {
        // A device without pixels to read: set draws a one-pixel square.
        if (mode == TPixelMode::pmSet)
            DeviceFillRect({p.X, p.Y, p.X + 1, p.Y + 1},
                           {static_cast<TColor>(rgb), TBrushStyle::bsSolid});
        return;
    }
    // The clip is tested here because StorePixel writes past the painter. A pixel outside the
    // image or the clip is left alone without an error.
    if (p.X < 0 || p.Y < 0 || p.X >= image->width() || p.Y >= image->height() || !InClip(p.X, p.Y))
        return;
    const uint32_t now = static_cast<uint32_t>(DeviceGetPixel(p));
    StorePixel(p.X, p.Y, mode == TPixelMode::pmXor ? (now ^ rgb) : rgb);
}

void TQtCanvas::DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) {
    if (!pen.Visible() || points.size() < 2) return;
    const QColor colour = ToQColor(pen.Color);
    if (QImage* image = Image()) {
        // On an image the line becomes plain rectangles, so that which pixels are covered is
        // settled by LineSquares and not by Qt's line drawing.
        const std::vector<QRect> squares = LineSquares(points, pen, image->size());
        Painting([&](QPainter& p) {
            for (const QRect& r : squares) p.fillRect(r, colour);
        });
        return;
    }
    // A vector device: the line itself, the dashes as Qt draws them.
    Painting([&](QPainter& p) {
        QPen qpen(colour);
        qpen.setWidthF(pen.Cosmetic ? 1.0 : std::max(1, pen.Width));
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::MiterJoin);
        const std::span<const int32_t> pattern = PenDashPattern(pen.Style);
        if (!pattern.empty()) {
            QList<qreal> dashes;
            // Qt counts dash lengths in pen widths, while the pattern is in device units: a run of
            // 6 with a pen 2 wide is passed as 3.
            for (int32_t run : pattern) dashes.append(run / qpen.widthF());
            qpen.setDashPattern(dashes);
        }
        p.setPen(qpen);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPolygonF line;
        // Half a unit is added so that the line runs through the middle of the pixels that its
        // integer points name.
        for (const TPoint& pt : points) line << QPointF(pt.X + 0.5, pt.Y + 0.5);
        p.drawPolyline(line);
    });
}

// Fills first and outlines after, so the pen lies over the fill's edge. On an image the fill is
// gathered as one-row spans; on a vector device the rings form a single path, so that the fill
// mode applies across them and an inner ring can make a hole.
void TQtCanvas::DevicePolygon(const std::vector<std::vector<TPoint>>& rings, const TDevicePen& pen,
                              const TDeviceBrush& brush, TPolyFillMode mode) {
    if (brush.Visible()) {
        const QBrush qbrush = ToQBrush(brush);
        if (QImage* image = Image()) {
            std::vector<std::vector<TPointF>> shapes;
            for (const auto& ring : rings) {
                std::vector<TPointF> shape;
                for (const TPoint& pt : ring) shape.push_back({double(pt.X), double(pt.Y)});
                shapes.push_back(std::move(shape));
            }
            std::vector<QRect> spans;
            ForEachPolygonSpan(shapes, mode, 0, image->height(),
                               [&](int32_t y, int32_t from, int32_t to) {
                                   // The span runs from from up to to, which is left out. It is
                                   // cut to the image's width here, and one that lies wholly
                                   // outside is dropped.
                                   from = std::max(from, 0);
                                   to = std::min(to, image->width());
                                   if (to > from) spans.emplace_back(from, y, to - from, 1);
                               });
            Painting([&](QPainter& p) {
                for (const QRect& r : spans) p.fillRect(r, qbrush);
            });
        } else {
            Painting([&](QPainter& p) {
                QPainterPath path;
                path.setFillRule(mode == TPolyFillMode::pfWinding ? Qt::WindingFill
                                                                  : Qt::OddEvenFill);
                for (const auto& ring : rings) {
                    QPolygonF polygon;
                    for (const TPoint& pt : ring) polygon << QPointF(pt.X, pt.Y);
                    path.addPolygon(polygon);
                    path.closeSubpath();
                }
                p.fillPath(path, qbrush);
            });
        }
    }
    for (const auto& ring : rings) {
        if (ring.empty()) continue;
        std::vector<TPoint> closed(ring);
        // Going back to the first point draws the closing side. Since a segment leaves out its end
        // pixel, each corner is drawn by the segment that starts there.
        closed.push_back(ring.front());
        DevicePolyline(closed, pen);
    }
}

void TQtCanvas::DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                                const TDeviceBrush& brush) {
    if (rect.IsEmpty()) return;
    // The brush covers the whole rectangle, and the outline is then drawn over its edge.
    DeviceFillRect(rect, brush);
    DevicePolyline(RectangleOutline(rect), pen);
}

void TQtCanvas::DeviceEllipse(const TRect& rect, const TDevicePen& pen, const TDeviceBrush& brush) {
    // An ellipse is a rounded rectangle whose corners are as wide and as high as the rectangle
    // itself, so no straight side is left.
    DeviceRoundRect(rect, {rect.Width(), rect.Height()}, pen, brush);
}

void TQtCanvas::DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                                const TDeviceBrush& brush) {
    if (rect.IsEmpty()) return;
    const QBrush qbrush = ToQBrush(brush);
    const QColor penColour = ToQColor(pen.Color);
    if (!Image()) {
        Painting([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            // The corner size is the full width and height of the corner's ellipse, while Qt wants
            // its radii, hence the halving; abs lets a negative size through as its magnitude.
            path.addRoundedRect(QRectF(ToQRect(rect)), std::abs(corner.cx) / 2.0,
                                std::abs(corner.cy) / 2.0);
            if (brush.Visible()) p.fillPath(path, qbrush);
            if (pen.Visible()) {
                const double w = std::max(1, pen.Width);
                QPen qpen(penColour, w);
                p.strokePath(path.translated(0, 0), qpen);
            }
        });
        return;
    }
    // Pixels whose centres lie inside the shape: the pen's where they lie
    // outside the shape shrunk by the pen width, the brush's elsewhere.
    const double w = pen.Visible() ? std::max(1, pen.Width) : 0;
    std::vector<QRect> outline, inside;
    ForEachPixel(rect, [&](int32_t x, int32_t y) {
        const TShapePixel where = RoundRectPixel(x, y, rect, corner, w);
        if (where == TShapePixel::spOutside) return;
        const bool inner = where == TShapePixel::spInside;
        std::vector<QRect>& into = inner ? inside : outline;
        // Pixels arrive from left to right within a row, so a neighbour just extends the last run:
        // pixels 4, 5 and 6 of a row become one rectangle 3 wide. A new row or a gap starts
        // another.
        if (!into.empty() && into.back().top() == y && into.back().right() + 1 == x)
            into.back().setRight(x);
        else
            into.emplace_back(x, y, 1, 1);
    });
    Painting([&](QPainter& p) {
        if (brush.Visible())
            for (const QRect& run : inside) p.fillRect(run, qbrush);
        for (const QRect& run : outline) p.fillRect(run, penColour);
    });
}

// Lays the glyphs out first, then paints background, text and lines in one Painting call, so that
// they share the rotation and the clip state. An image gets a glyph run of the realised font; a
// vector device gets characters by font name.
void TQtCanvas::DeviceText(const TDeviceText& text) {
    if (!Image() && !OpenPainter()) return;
    const std::shared_ptr<const TQtFont> font = Realised(text.Font);
    const std::vector<quint32> glyphs = font->Glyphs(text.Text);
    FGlyphs.clear();
    FGlyphPositions.clear();
    int64_t pen = 0, first = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // A given position wins; beyond the given ones a character starts where the one before it
        // ended. With positions 0 and 10, the third character starts at 10 plus the second one's
        // width.
        const int64_t at = i < text.Positions.size() ? text.Positions[i] : pen;
        if (i == 0) first = at;
        pen = at + font->CharWidth(text.Text[i]);
        // The second half of a surrogate pair has no glyph of its own, and drawing index 0 would
        // show the missing-character box. It is skipped after pen has moved, so the advance still
        // counts.
        if (glyphs[i] == 0 && QChar::isLowSurrogate(text.Text[i])) continue;
        FGlyphs.push_back(glyphs[i]);
        // The positions are absolute device coordinates, which is why the run is later drawn at an
        // offset of 0.
        FGlyphPositions.emplace_back(static_cast<double>(text.Origin.X + at), text.Origin.Y);
    }
    const bool changesState = text.Rotation.Active() || text.Clipped;
    const auto paint = [&](QPainter& p) {
        if (text.Rotation.Active()) {
            p.translate(text.Rotation.Centre.X, text.Rotation.Centre.Y);
            p.rotate(text.Rotation.Angle);
            p.translate(-text.Rotation.Centre.X, -text.Rotation.Centre.Y);
        }
        // Painted before the text's own clip is set, so the background is not cut to ClipRect, and
        // before the test for glyphs, so an empty text still gets it.
        if (text.Opaque && !text.OpaqueRect.IsEmpty())
            p.fillRect(ToQRect(text.OpaqueRect), ToQColor(text.BackColor));
        // Intersecting keeps the canvas's clip in force; replacing it would let the text out of
        // that clip.
        if (text.Clipped) p.setClipRect(ToQRect(text.ClipRect), Qt::IntersectClip);
        if (FGlyphs.empty()) return;
        // Underline and strike-out run from the first character's start to
        // the last one's advance, in the face's rows below and above the
        // baseline.
        const QColor colour = ToQColor(text.Color);
        const auto lines = [&]() {
            const int64_t left = text.Origin.X + first, right = text.Origin.X + pen;
            for (int which = 0; which < 2; ++which) {
                if (!(which == 0 ? font->Underline() : font->StrikeOut())) continue;
                const TQtFont::TLineRows rows =
                    which == 0 ? font->UnderlineRows() : font->StrikeOutRows();
                p.fillRect(QRectF(static_cast<double>(left), text.Origin.Y + rows.Top,
                                  static_cast<double>(right - left), rows.Rows),
                           colour);
            }
        };
        if (!Image()) {
            // A vector device takes text by font name, so that it embeds the
            // face with its character map: each character at its position.
            p.setPen(colour);
            p.setFont(NamedFont(text.Font, *font, FPixelsPerInchY));
            for (size_t i = 0; i < text.Text.size(); ++i) {
                // Both halves of a pair go into one string, since neither is a character alone;
                // the loop then steps over the second half.
                const bool pair = QChar::isHighSurrogate(text.Text[i]) &&
                                  i + 1 < text.Text.size() &&
                                  QChar::isLowSurrogate(text.Text[i + 1]);
                const int64_t at = i < text.Positions.size() ? text.Positions[i] : 0;
                p.drawText(QPointF(static_cast<double>(text.Origin.X + at), text.Origin.Y),
                           QString::fromUtf16(text.Text.data() + i, pair ? 2 : 1));
                if (pair) ++i;
            }
            lines();
            return;
        }
        // The image painter keeps its pen from text to text; an operation
        // that changes state sets its own, which restoring takes back.
        if (changesState)
            p.setPen(colour);
        else
            SetPainterPen(p, colour);
        // Setting the raw font is skipped when the last text used the same realised font. The
        // run's holder keeps that font alive, so a different font cannot turn up at the same
        // address.
        if (FGlyphRunFont != font) {
            FGlyphRun.setRawFont(font->Raw());
            FGlyphRunFont = font;
        }
        // setRawData does not copy: the run reads FGlyphs and FGlyphPositions while drawing, so
        // neither may change before the last drawGlyphRun below.
        FGlyphRun.setRawData(FGlyphs.data(), FGlyphPositions.data(),
                             static_cast<int>(FGlyphs.size()));
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // The shear is taken about the baseline, so it is moved to y = 0 first; otherwise the text
        // would also shift sideways by an amount that depends on its row. The pen is set before
        // this save, so the restore does not undo the colour that SetPainterPen recorded.
        if (font->Slanted()) {
            p.save();
            p.translate(0, text.Origin.Y);
            p.shear(-TQtFont::kSlant, 0);
            p.translate(0, -text.Origin.Y);
        }
        // Bold is made by drawing the run again one pixel further right each time: a strength of 0
        // draws it once, a strength of 2 three times, at 0, 1 and 2.
        for (int32_t dx = 0; dx <= font->BoldStrength(); ++dx)
            p.drawGlyphRun(QPointF(dx, 0), FGlyphRun);
        if (font->Slanted()) p.restore();
        // Drawn after the shear is taken back, so that the ends of the lines stay upright.
        lines();
    };
    Painting(paint, changesState);
}

void TQtCanvas::DeviceStretchBitmap(const TDeviceImage& image) {
    if (!image.Source || image.Dest.IsEmpty() || image.SourceRect.IsEmpty() ||
        image.Source->Empty())
        return;
    QImage* target = Image();
    auto* qt = dynamic_cast<TQtBitmap*>(image.Source);
    if (target && image.Mode == TStretchMode::smNearest && !image.Rotation.Active()) {
        // A shared copy: writing detaches the target, so a bitmap drawn onto
        // itself reads its pixels as they were. A pf32bit source keeps its
        // top bytes for a pf32bit target.
        const QImage source = qt ? qt->Image() : BitmapToImage(*image.Source);
        // Each destination pixel takes the source pixel at
        // floor((x - Left) * sw / dw) + SourceLeft, y likewise.
        const TRect& d = image.Dest;
        const TRect& s = image.SourceRect;
        // The widths are 64-bit so that the products below do not overflow. Doubling a source 2
        // wide to 4, the destination columns 0 to 3 read source columns 0, 0, 1 and 1.
        const int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
        // Row by row over the parts of the destination that lie on the
        // image and in the clip: the same pixels as asking each one.
        const auto copy = [&](TRect part) {
            // Cutting to the destination keeps x - Left and y - Top from being negative, so that
            // the integer division below rounds down as the formula asks.
            part.Left = std::max({part.Left, d.Left, 0});
            part.Top = std::max({part.Top, d.Top, 0});
            part.Right = std::min({part.Right, d.Right, target->width()});
            part.Bottom = std::min({part.Bottom, d.Bottom, target->height()});
            for (int32_t y = part.Top; y < part.Bottom; ++y) {
                const int64_t sy = s.Top + (y - int64_t{d.Top}) * sh / dh;
                // Rows and columns outside the source are skipped, and the destination keeps what
                // it had there.
                if (sy < 0 || sy >= source.height()) continue;
                const auto* from =
                    reinterpret_cast<const uint32_t*>(source.constScanLine(static_cast<int>(sy)));
                // The first scanLine call may give the target pixels of its own when it shares
                // them with the source. Painting notices the new address and opens a new painter.
                auto* to = reinterpret_cast<uint32_t*>(target->scanLine(y));
                for (int32_t x = part.Left; x < part.Right; ++x) {
                    const int64_t sx = sw == dw ? s.Left + (x - int64_t{d.Left})
                                                : s.Left + (x - int64_t{d.Left}) * sw / dw;
                    if (sx < 0 || sx >= source.width()) continue;
                    to[x] = StoredPixel(from[sx]);
                }
            }
        };
        if (!HasClip())
            copy(d);
        else
            for (const TRect& r : ClipRegion().Rects()) copy(r);
        return;
    }
    // Drawn opaque whatever the source's top bytes, as the nearest copy
    // does; a shared copy, as above.
    const QImage source = qt ? qt->OpaqueImage() : BitmapToImage(*image.Source);
    const auto paint = [&](QPainter& p) {
        if (image.Rotation.Active()) {
            p.translate(image.Rotation.Centre.X, image.Rotation.Centre.Y);
            p.rotate(image.Rotation.Angle);
            p.translate(-image.Rotation.Centre.X, -image.Rotation.Centre.Y);
        }
        // Set both ways, because the image painter keeps its hints: without a rotation there is no
        // restore, and an earlier smooth draw would carry over.
        p.setRenderHint(QPainter::SmoothPixmapTransform, image.Mode == TStretchMode::smSmooth);
        p.drawImage(ToQRect(image.Dest), source, ToQRect(image.SourceRect));
    };
    Painting(paint, image.Rotation.Active());
}

// ---- TQtBitmap ----

namespace {

// A pixel value as a bitmap of the format keeps it (the same for a colour
// value and a scan-line pixel).
uint32_t InFormat(uint32_t v, TPixelFormat format) {
    if (format == TPixelFormat::pf32bit) return v;
    v &= 0xFFFFFF;
    // The three channels are added up and the pixel is black below 384, half of the range:
    // 0x7F7F7F sums to 381 and turns black, 0x808080 to 384 and turns white. A sum does not depend
    // on the order of red and blue, so both kinds of value can be passed.
    if (format == TPixelFormat::pf1bit)
        v = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) < 384 ? 0x000000u : 0xFFFFFFu;
    return v;
}

// A scan-line pixel as the image of a bitmap of the format keeps it: the
// format's value, opaque unless the format keeps the top byte.
uint32_t StoredInFormat(uint32_t pixel, TPixelFormat format) {
    return format == TPixelFormat::pf32bit ? pixel : InFormat(pixel, format) | 0xFF000000u;
}

QImage::Format ImageFormat(TPixelFormat format) {
    return format == TPixelFormat::pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

}  // namespace

TQtBitmapCanvas::TQtBitmapCanvas(TQtBitmap& bitmap)
    : TQtCanvas(TCanvasKind::ckScreen, ScreenPixelsPerInch(), ScreenPixelsPerInch()),
      FBitmap(bitmap) {}

int32_t TQtBitmapCanvas::BitsPerPixel() const {
    return PixelFormatBits(FBitmap.PixelFormat());
}

QImage* TQtBitmapCanvas::Image() {
    // Goes through Settled, so that pixels written by way of ScanLine have their top bytes put
    // right before the canvas reads or paints them.
    return FBitmap.FImage.isNull() ? nullptr : &FBitmap.Settled();
}

uint32_t TQtBitmapCanvas::StoredPixel(uint32_t pixel) const {
    return StoredInFormat(pixel, FBitmap.PixelFormat());
}

// The canvas receives the bitmap while it is still being built. That works because its constructor
// just keeps the reference and does not look at the image.
TQtBitmap::TQtBitmap() : FCanvas(*this) {}

// Whoever holds a ScanLine pointer may write pixels with any top byte, but Format_RGB32 expects
// 0xFF there. The bytes are set once, at the first use after ScanLine; writing through an old
// pointer later is not noticed until ScanLine is called again.
QImage& TQtBitmap::Settled() {
    if (FScanLinesOut) {
        FScanLinesOut = false;
        if (FImage.format() == QImage::Format_RGB32)
            for (int y = 0; y < FImage.height(); ++y) {
                auto* row = reinterpret_cast<uint32_t*>(FImage.scanLine(y));
                for (int x = 0; x < FImage.width(); ++x) row[x] |= 0xFF000000u;
            }
    }
    return FImage;
}

QImage TQtBitmap::OpaqueImage() const {
    const QImage& image = Image();
    // An RGB32 image needs no work and is returned as a shared copy. For ARGB32 a new image is
    // filled, so the bitmap keeps its own top bytes.
    if (image.isNull() || image.format() == QImage::Format_RGB32) return image;
    QImage opaque(image.width(), image.height(), QImage::Format_RGB32);
    if (opaque.isNull()) throw Exception("Out of memory for a bitmap");
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        auto* to = reinterpret_cast<uint32_t*>(opaque.scanLine(y));
        for (int x = 0; x < image.width(); ++x) to[x] = from[x] | 0xFF000000u;
    }
    return opaque;
}

// Keeps the pixels that the old and new sizes have in common, from the top left corner, and makes
// the rest white. Negative sizes count as 0, and a size without area leaves a null image. Pointers
// from ScanLine do not survive a change of size.
void TQtBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) return;
    // The painter must end while the image it was opened on still exists.
    FCanvas.EndImagePainter();
    if (width == 0 || height == 0) {
        FImage = QImage();
        FScanLinesOut = false;
        return;
    }
    QImage image(width, height, ImageFormat(FPixelFormat));
    // Thrown before FImage is touched, so after a failure the bitmap still has its old size and
    // pixels.
    if (image.isNull()) throw Exception("Out of memory for a bitmap");
    image.fill(Qt::white);
    const int rows = std::min(height, Height()), columns = std::min(width, Width());
    for (int y = 0; y < rows; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(FImage.constScanLine(y)), columns,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    // FScanLinesOut is left as it was: rows copied from the old image may still have unset top
    // bytes, and Settled has to deal with them in the new one.
    FImage = std::move(image);
}

void TQtBitmap::SetPixelFormat(TPixelFormat value) {
    FCanvas.EndImagePainter();
    FPixelFormat = value;
    for (int y = 0; y < Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(FImage.scanLine(y));
        // Pixels are rewritten to the new format for good: going to pf1bit and back does not bring
        // colours back. For formats other than pf32bit this also sets the top bytes, so no
        // settling is due afterwards.
        for (int x = 0; x < Width(); ++x) row[x] = StoredInFormat(row[x], value);
    }
    FScanLinesOut = false;
    if (!FImage.isNull() && FImage.format() != ImageFormat(value))
        FImage.reinterpretAsFormat(ImageFormat(value));
}

TColor TQtBitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return clNone;
    // Read through InFormat, so that a pixel written raw by way of ScanLine is reported as the
    // format would have it: on a pf1bit bitmap, black or white.
    return static_cast<TColor>(SwapRedBlue(
        InFormat(reinterpret_cast<const uint32_t*>(FImage.constScanLine(y))[x], FPixelFormat)));
}

void TQtBitmap::SetPixel(int32_t x, int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    reinterpret_cast<uint32_t*>(FImage.scanLine(y))[x] = StoredInFormat(
        SwapRedBlue(static_cast<uint32_t>(ColorToRGB(color)) & 0xFFFFFF), FPixelFormat);
}

// A row is one 32-bit value per pixel, blue in the low byte, whatever the pixel format. Setting
// the flag makes the canvas settle the top bytes before it next uses the image.
uint32_t* TQtBitmap::ScanLine(int32_t row) {
    if (row < 0 || row >= Height()) throw Exception("Scan line index out of range");
    FScanLinesOut = true;
    return reinterpret_cast<uint32_t*>(FImage.scanLine(row));
}

// ---- TQtPdfDocument ----

class TQtPdfDocument::TPdfCanvas : public TQtCanvas {
  public:
    TPdfCanvas(TQtPdfDocument& document, int32_t pixelsPerInch)
        : TQtCanvas(TCanvasKind::ckPDF, pixelsPerInch, pixelsPerInch), FDocument(document) {}

  protected:
    // Once Finish has ended the painter this gives null, so Painting no longer draws into the
    // document.
    QPainter* OpenPainter() override {
        QPainter* p = FDocument.FPainter.get();
        return p && p->isActive() ? p : nullptr;
    }

  private:
    TQtPdfDocument& FDocument;
};

TQtPdfDocument::TQtPdfDocument(const std::string& path, double pageWidthPoints,
                               double pageHeightPoints, int32_t pixelsPerInch) {
    EnsureQtApplication();
    // Without a resolution of its own, the document has one canvas unit to the point.
    const int32_t resolution = pixelsPerInch > 0 ? pixelsPerInch : 72;
    FWriter = std::make_unique<QPdfWriter>(QString::fromStdString(path));
    FWriter->setResolution(resolution);
    FWriter->setCreator(QStringLiteral("Help and manual"));
    FWriter->setPageSize(QPageSize(QSizeF(pageWidthPoints, pageHeightPoints), QPageSize::Point));
    // Without margins, the canvas's (0, 0) is the corner of the page.
    FWriter->setPageMargins(QMarginsF(0, 0, 0, 0));
    // Opening the painter starts the first page, so resolution, page size and margins have to be
    // set before it. If the file cannot be opened the painter stays inactive, which NewPage and
    // Finish test for.
    FPainter = std::make_unique<QPainter>(FWriter.get());
    FCanvas = std::make_unique<TPdfCanvas>(*this, resolution);
}

TQtPdfDocument::~TQtPdfDocument() {
    // The painter has to end while the writer it draws on still exists; this covers a document
    // that was dropped without Finish.
    if (FPainter && FPainter->isActive()) FPainter->end();
}

TCanvas& TQtPdfDocument::Canvas() {
    return *FCanvas;
}

void TQtPdfDocument::NewPage() {
    if (!FPainter->isActive()) return;
    FWriter->newPage();
    ++FPageCount;
}

// Ending the painter completes the file, and its result is returned. A second call, or one on a
// document that never opened, returns false.
bool TQtPdfDocument::Finish() {
    if (!FPainter->isActive()) return false;
    return FPainter->end();
}

// ---- TQtGraphicsBackend ----

TQtGraphicsBackend::TQtGraphicsBackend() {
    EnsureQtApplication();
}

std::unique_ptr<TBitmap> TQtGraphicsBackend::CreateBitmap() {
    return std::make_unique<TQtBitmap>();
}

std::unique_ptr<TDeviceFont> TQtGraphicsBackend::CreateFont(const TFontData& data) {
    // Realised directly at the screen's resolution, apart from the lists that canvases keep.
    return std::make_unique<TQtDeviceFont>(data, ScreenPixelsPerInch());
}

std::unique_ptr<TCanvas> TQtGraphicsBackend::CreateReferenceCanvas(int32_t pixelsPerInchX,
                                                                   int32_t pixelsPerInchY) {
    return std::make_unique<TQtCanvas>(TCanvasKind::ckScreen, pixelsPerInchX, pixelsPerInchY);
}

void InstallQtGraphics() {
    // The backend and the codec are registered by address, so they are static and outlast the
    // registration. The first call constructs the backend and with it the Qt application, so it
    // belongs on the user interface's thread.
    static TQtGraphicsBackend backend;
    static TQtImageCodec codec;
    SetGraphicsBackend(&backend);
    SetImageCodec(&codec);
    InstallQtPrinters();
}

void UninstallQtGraphics() {
    // Only the registrations are taken back. The static objects stay, so InstallQtGraphics can
    // register the same ones again.
    SetGraphicsBackend(nullptr);
    SetImageCodec(nullptr);
    SetPrinters(nullptr);
}

}  // namespace platform
