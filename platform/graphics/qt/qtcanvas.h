// The Qt 6 backend of the platform's graphics: fonts over the font table's
// files, canvases that paint with QPainter on a QImage (bitmaps, the screen
// buffer) or into a PDF file (QPdfWriter), and the factory that installs it.
#pragma once

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/qt/qtfont.h"
#include "platform/graphics/qt/qtimage.h"

class QPdfWriter;

namespace platform {

// A font of the Qt backend (see TQtFont): whole-pixel metrics and advances
// of the unhinted face; outlines are slanted for a made-up italic (a
// made-up bold does not thicken them). Not thread-safe.
class TQtDeviceFont : public TDeviceFont {
  public:
    TQtDeviceFont(const TFontData& data, int32_t pixelsPerInch);
    // The font realised already.
    TQtDeviceFont(const TFontData& data, std::shared_ptr<const TQtFont> font)
        : TDeviceFont(data), FFont(std::move(font)) {}
    TTextMetric Metrics() override;
    int32_t CharAdvance(char16_t c) override { return FFont->CharWidth(c); }
    void CodePageAdvances(uint32_t codePage, std::array<int32_t, 256>& advances) override;
    void RunExtents(std::u16string_view text, bool kerning,
                    std::vector<int32_t>& extents) override {
        FFont->RunEnds(text, kerning, extents);
    }
    void AppendOutline(std::u16string_view text, std::span<const int32_t> advances,
                       std::vector<TFigure>& figures) override;
    const TQtFont& Font() const { return *FFont; }

  private:
    std::shared_ptr<const TQtFont> FFont;
};

// A canvas of the Qt backend. On a raster device (an image) it sets the
// pixels of the canvas's pixel rules exactly (fills, hatches, frames, lines
// and dashes, rectangles, polygons, ellipses, round rectangles, pixels,
// inversion, nearest-pixel stretching), painting them through QPainter;
// text is drawn antialiased from the raw font's glyphs, smooth and turned
// images by Qt's own sampling. On a vector device (PDF) it draws Qt's lines,
// paths and text, and has no pixels to read or invert. A canvas without a
// device measures and draws nowhere. Not thread-safe; call on the thread
// that runs the user interface.
class TQtCanvas : public TCanvas {
  public:
    TQtCanvas(TCanvasKind kind, int32_t pixelsPerInchX, int32_t pixelsPerInchY);
    TCanvasKind Kind() const override { return FKind; }
    int32_t PixelsPerInchX() const override { return FPixelsPerInchX; }
    int32_t PixelsPerInchY() const override { return FPixelsPerInchY; }

  protected:
    // The image the canvas paints on (raster devices); nullptr for others.
    virtual QImage* Image() { return nullptr; }
    // The painter of a device that keeps one open (a PDF file); nullptr
    // paints the image with a painter of its own per operation.
    virtual QPainter* OpenPainter() { return nullptr; }
    // A scan-line pixel (0xAARRGGBB, scanline.h) as the raster device keeps
    // it; painting makes a pixel opaque (top byte 0xFF).
    virtual uint32_t StoredPixel(uint32_t pixel) const;
    // Sets a pixel of the image (inside it) to a colour (0x00BBGGRR).
    void StorePixel(int32_t x, int32_t y, uint32_t rgb);

    std::unique_ptr<TDeviceFont> RealiseFont(const TFontData& data) override;
    void DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) override;
    void DeviceInvertRect(const TRect& rect) override;
    TColor DeviceGetPixel(TPoint p) override;
    void DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) override;
    void DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) override;
    void DevicePolygon(const std::vector<std::vector<TPoint>>& rings, const TDevicePen& pen,
                       const TDeviceBrush& brush, TPolyFillMode mode) override;
    void DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                         const TDeviceBrush& brush) override;
    void DeviceEllipse(const TRect& rect, const TDevicePen& pen,
                       const TDeviceBrush& brush) override;
    void DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                         const TDeviceBrush& brush) override;
    void DeviceText(const TDeviceText& text) override;
    void DeviceStretchBitmap(const TDeviceImage& image) override;

  public:
    // Ends the painter the canvas keeps open on its image between drawing
    // operations; the next operation opens one again. Called before the
    // image is replaced or handed out.
    void EndImagePainter();

  private:
    // Runs Paint with a painter on the device, clipped to the clip region;
    // nothing when the canvas has no device. On an image one painter stays
    // open from operation to operation with the clip last set, as beginning
    // a painter or setting a clip costs more than most operations; Paint
    // runs between save and restore when ChangesState (it transforms or
    // clips further), and must otherwise leave the painter's transform and
    // clip as it found them. A device that keeps its own painter always
    // runs Paint between save and restore.
    template <typename TPaint>
    void Painting(const TPaint& paint, bool changesState = false);
    // The pixels of the device a rectangle covers within the clip.
    template <typename TVisit>
    void ForEachPixel(const TRect& rect, const TVisit& visit);
    // Sets the pen of the image painter to a colour, unless it holds it.
    void SetPainterPen(QPainter& painter, const QColor& colour);
    // The font of the canvas's resolution for font data: the canvas keeps
    // the last few it realised, so that text that changes between a few
    // looks finds them again without the font table.
    const std::shared_ptr<const TQtFont>& Realised(const TFontData& data);

    TCanvasKind FKind;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    // The painter kept open on the image, and the pixels it was opened on.
    std::unique_ptr<QPainter> FImagePainter;
    const uchar* FPaintedBits = nullptr;
    // The clip the image painter holds (known once set after opening).
    bool FPainterClipKnown = false;
    bool FPainterHasClip = false;
    TClipRegion FPainterClip;
    // The pen colour the image painter holds (known once set after opening).
    bool FPainterPenKnown = false;
    QRgb FPainterPen = 0;
    struct TRealisedFont {
        TFontData Data;
        std::shared_ptr<const TQtFont> Font;
    };
    std::vector<TRealisedFont> FRealised;  // most recently used first
    // The glyphs and positions of the text being drawn, kept from one text
    // to the next so that drawing allocates nothing; the run refers to them.
    std::vector<quint32> FGlyphs;
    std::vector<QPointF> FGlyphPositions;
    QGlyphRun FGlyphRun;
    std::shared_ptr<const TQtFont> FGlyphRunFont;
};

// A bitmap of the Qt backend: a QImage whose 32-bit pixels are the scan-line
// pixels (0xAARRGGBB, scanline.h), with a canvas at the screen resolution.
// The image is QImage::Format_RGB32 (top byte 0xFF), the format Qt paints
// fastest; a pf32bit bitmap's is QImage::Format_ARGB32, keeping the top byte
// as the pixel's alpha, which painting blends over as Qt does.
class TQtBitmap;
class TQtBitmapCanvas : public TQtCanvas {
  public:
    explicit TQtBitmapCanvas(TQtBitmap& bitmap);
    int32_t BitsPerPixel() const override;

  protected:
    QImage* Image() override;
    uint32_t StoredPixel(uint32_t pixel) const override;

  private:
    TQtBitmap& FBitmap;
};

class TQtBitmap : public TBitmap {
  public:
    TQtBitmap();
    int32_t Width() const override { return FImage.width(); }
    int32_t Height() const override { return FImage.height(); }
    void SetSize(int32_t width, int32_t height) override;
    TPixelFormat PixelFormat() const override { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat value) override;
    TCanvas& Canvas() override { return FCanvas; }
    TColor Pixel(int32_t x, int32_t y) const override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;
    uint32_t* ScanLine(int32_t row) override;
    // The pixels as Qt paints them (see above); the canvas's open painter is
    // ended first.
    QImage& Image() {
        FCanvas.EndImagePainter();
        return Settled();
    }
    const QImage& Image() const { return const_cast<TQtBitmap&>(*this).Image(); }
    // The pixels as an image that draws opaque whatever their top byte
    // (QImage::Format_RGB32): the image itself unless it keeps alpha.
    QImage OpaqueImage() const;

  private:
    friend class TQtBitmapCanvas;
    // The image with the top byte of its pixels set to 0xFF where its format
    // needs it, after writing through scan lines that may have cleared it.
    QImage& Settled();
    QImage FImage;
    // Scan lines were handed out since the pixels were last settled.
    bool FScanLinesOut = false;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    TQtBitmapCanvas FCanvas;
};

// A PDF file written through QPdfWriter: pages of a given size in points
// (1/72 inch), drawn on a canvas of kind ckPDF at the given resolution. The
// canvas draws vectors and text (fonts embedded from their files); it has no
// pixels to read or invert. Not thread-safe.
class TQtPdfDocument {
  public:
    // Writes to the file at Path when Finish is called.
    TQtPdfDocument(const std::string& path, double pageWidthPoints, double pageHeightPoints,
                   int32_t pixelsPerInch);
    ~TQtPdfDocument();
    TQtPdfDocument(const TQtPdfDocument&) = delete;
    TQtPdfDocument& operator=(const TQtPdfDocument&) = delete;
    // The canvas of the current page; its state carries over to new pages.
    TCanvas& Canvas();
    // Ends the current page and starts the next.
    void NewPage();
    // Ends the document and closes the file; false when it could not be
    // written. Drawing after it does nothing.
    [[nodiscard]] bool Finish();
    int32_t PageCount() const { return FPageCount; }

  private:
    class TPdfCanvas;
    std::unique_ptr<QPdfWriter> FWriter;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<TPdfCanvas> FCanvas;
    int32_t FPageCount = 1;
};

// The Qt backend's factory: Qt bitmaps, Qt fonts and reference canvases that
// measure with them.
class TQtGraphicsBackend : public TGraphicsBackend {
  public:
    TQtGraphicsBackend();
    std::unique_ptr<TBitmap> CreateBitmap() override;
    std::unique_ptr<TDeviceFont> CreateFont(const TFontData& data) override;
    std::unique_ptr<TCanvas> CreateReferenceCanvas(int32_t pixelsPerInchX,
                                                   int32_t pixelsPerInchY) override;
};

// Installs the Qt backend, its image codec and Qt's printer list as the current ones (start-up
// of a program that shows or prints); UninstallQtGraphics restores the
// defaults. Not thread-safe.
void InstallQtGraphics();
void UninstallQtGraphics();

}  // namespace platform
