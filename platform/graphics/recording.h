// The recording canvas: a backend that draws nowhere and keeps every drawing
// operation with its device coordinates and state, for traces in tests and
// for metafiles.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/graphics.h"

namespace platform {

// A canvas of kind ckRecording at a given resolution. Each drawing call
// becomes one TCanvasRecord (as the canvas handed it to its device: mapped,
// clipped state attached, ellipses and gradients kept as such); measuring
// uses the fonts of the current backend (GraphicsBackend). Reading a pixel
// answers clNone. Not thread-safe.
class TRecordingCanvas : public TCanvas {
  public:
    TRecordingCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY);
    TCanvasKind Kind() const override { return TCanvasKind::ckRecording; }
    int32_t PixelsPerInchX() const override { return FPixelsPerInchX; }
    int32_t PixelsPerInchY() const override { return FPixelsPerInchY; }

    const std::vector<TCanvasRecord>& Records() const { return *FRecords; }
    void ClearRecords() { FRecords->clear(); }
    // The records as text, one line each (FormatCanvasRecord).
    std::string Trace() const;

  protected:
    // Records into Target, which the caller keeps alive.
    TRecordingCanvas(std::vector<TCanvasRecord>& target, int32_t pixelsPerInchX,
                     int32_t pixelsPerInchY);

    std::unique_ptr<TDeviceFont> RealiseFont(const TFontData& data) override;
    void DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) override;
    void DeviceFrameRect(const TRect& rect, const TDeviceBrush& brush) override;
    void DeviceInvertRect(const TRect& rect) override;
    TColor DeviceGetPixel(TPoint) override { return clNone; }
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
    void DeviceGradient(const TRect& rect, TColor from, TColor to, bool horizontal) override;
    void DeviceText(const TDeviceText& text) override;
    void DeviceStretchBitmap(const TDeviceImage& image) override;
    void DeviceComment(uint32_t tag, std::span<const uint8_t> data) override;

  private:
    TCanvasRecord& Add(TCanvasRecordKind kind);
    TCanvasRecord& AddShape(TCanvasRecordKind kind, const TRect& rect, const TDevicePen& pen,
                            const TDeviceBrush& brush);
    std::vector<TCanvasRecord> FOwn;
    std::vector<TCanvasRecord>* FRecords;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
};

// A canvas that records what is drawn on it into a metafile, measuring with
// the current backend's fonts at the screen resolution. Coordinates are
// device pixels of the metafile.
class TMetafileCanvas : public TRecordingCanvas {
  public:
    explicit TMetafileCanvas(TMetafile& metafile);
};

// One record as a line of text. Points are "(x,y)", rectangles "[l,t,r,b]",
// colours "#" and six hex digits of the 0xBBGGRR value, text in double
// quotes as UTF-8 with " and \ escaped and characters below 32 as \xNN:
//   FillRect [l,t,r,b] brush solid #FFFFFF
//   FrameRect [..] brush ..         InvertRect [..]
//   Pixel (x,y) set|xor #RRGGBB
//   Polyline (x,y) (x,y) .. pen solid 1 #000000 [cosmetic]
//   Polygon (x,y) .. | (x,y) .. pen .. brush .. alternate|winding
//   Rectangle [..] pen .. brush ..  Ellipse [..] pen .. brush ..
//   RoundRect [..] corner WxH pen .. brush ..
//   Gradient [..] #from #to horizontal|vertical
//   Text (x,y) "text" at p0,p1,.. font "Name" height [bold] [italic]
//     [underline] [strikeout] charset n colour #.. [opaque [..] #..]
//     [clipped [..]] [turned angle about (x,y)]
//   Image [..] from [..] of WxH nearest|smooth [turned ..]
//   Comment tag n bytes HEX
// each followed by " clip [..][..]" when a clip region is set ("clip empty"
// for an empty one).
std::string FormatCanvasRecord(const TCanvasRecord& record);

}  // namespace platform
