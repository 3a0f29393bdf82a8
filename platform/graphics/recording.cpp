// The recording canvas, the metafile canvas built on it, and the text form
// of a record.
#include "platform/graphics/recording.h"

#include <cstdio>

#include "platform/system/codepage.h"

namespace platform {

// ---- TRecordingCanvas ----

TRecordingCanvas::TRecordingCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY)
    : FRecords(&FOwn),
      FPixelsPerInchX(pixelsPerInchX > 0 ? pixelsPerInchX : 96),
      FPixelsPerInchY(pixelsPerInchY > 0 ? pixelsPerInchY : 96) {
    // Uses the member rather than the argument, so a resolution of zero or less has already become
    // 96.
    Font().SetPixelsPerInch(FPixelsPerInchY);
}

TRecordingCanvas::TRecordingCanvas(std::vector<TCanvasRecord>& target, int32_t pixelsPerInchX,
                                   int32_t pixelsPerInchY)
    : TRecordingCanvas(pixelsPerInchX, pixelsPerInchY) {
    // The delegated constructor pointed FRecords at FOwn; from here on FOwn stays empty, and
    // Records, ClearRecords and Trace all work on the caller's list.
    FRecords = &target;
}

// The backend is looked up at each call, so a font realised later comes from whichever backend is
// current then.
std::unique_ptr<TDeviceFont> TRecordingCanvas::RealiseFont(const TFontData& data) {
    return GraphicsBackend().CreateFont(data);
}

// Every drawing call goes through here, so records stand in drawing order. The reference returned
// holds only until the next Add, since push_back may move the records; callers fill in their
// fields at once and don't keep it.
TCanvasRecord& TRecordingCanvas::Add(TCanvasRecordKind kind) {
    TCanvasRecord r;
    r.Kind = kind;
    r.HasClip = HasClip();
    // HasClip is kept beside the region because a clip that is set but empty hides everything,
    // whereas no clip hides nothing.
    if (r.HasClip) r.Clip = ClipRegion();
    FRecords->push_back(std::move(r));
    return FRecords->back();
}

void TRecordingCanvas::DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) {
    // A filled rectangle has no outline, so the shared shape record gets a clear pen;
    // FormatCanvasRecord prints only the brush for this kind.
    AddShape(TCanvasRecordKind::rkFillRect, rect, {.Style = TPenStyle::psClear}, brush);
}

void TRecordingCanvas::DeviceFrameRect(const TRect& rect, const TDeviceBrush& brush) {
    AddShape(TCanvasRecordKind::rkFrameRect, rect, {.Style = TPenStyle::psClear}, brush);
}

void TRecordingCanvas::DeviceInvertRect(const TRect& rect) {
    Add(TCanvasRecordKind::rkInvertRect).Rect = rect;
}

void TRecordingCanvas::DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) {
    TCanvasRecord& r = Add(TCanvasRecordKind::rkPixel);
    // A single point is stored as one list holding one point, so that pixels, polylines and
    // polygons share the Points field.
    r.Points = {{p}};
    r.Color = color;
    r.PixelMode = mode;
}

void TRecordingCanvas::DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) {
    TCanvasRecord& r = Add(TCanvasRecordKind::rkPolyline);
    // The span only views the caller's points, so they are copied to outlast the call.
    r.Points = {std::vector<TPoint>(points.begin(), points.end())};
    r.Pen = pen;
}

void TRecordingCanvas::DevicePolygon(const std::vector<std::vector<TPoint>>& rings,
                                     const TDevicePen& pen, const TDeviceBrush& brush,
                                     TPolyFillMode mode) {
    TCanvasRecord& r = Add(TCanvasRecordKind::rkPolygon);
    // Rings stay separate lists, since joining them would add edges between them and change what
    // the fill mode covers.
    r.Points = rings;
    r.Pen = pen;
    r.Brush = brush;
    r.FillMode = mode;
}

// Common part of the operations described by a rectangle, a pen and a brush. It returns the new
// record so that a caller can add what is special to its kind, under the same short lifetime as
// the reference from Add.
TCanvasRecord& TRecordingCanvas::AddShape(TCanvasRecordKind kind, const TRect& rect,
                                          const TDevicePen& pen, const TDeviceBrush& brush) {
    TCanvasRecord& r = Add(kind);
    r.Rect = rect;
    r.Pen = pen;
    r.Brush = brush;
    return r;
}

void TRecordingCanvas::DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                                       const TDeviceBrush& brush) {
    AddShape(TCanvasRecordKind::rkRectangle, rect, pen, brush);
}

void TRecordingCanvas::DeviceEllipse(const TRect& rect, const TDevicePen& pen,
                                     const TDeviceBrush& brush) {
    AddShape(TCanvasRecordKind::rkEllipse, rect, pen, brush);
}

void TRecordingCanvas::DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                                       const TDeviceBrush& brush) {
    // The corner is the one field AddShape doesn't set, so it is written through the returned
    // reference before anything else can be recorded.
    AddShape(TCanvasRecordKind::rkRoundRect, rect, pen, brush).Corner = corner;
}

void TRecordingCanvas::DeviceGradient(const TRect& rect, TColor from, TColor to, bool horizontal) {
    // Color holds the start and Color2 the end, and the gradient stays one record instead of being
    // split into bands.
    TCanvasRecord& r = Add(TCanvasRecordKind::rkGradient);
    r.Rect = rect;
    r.Color = from;
    r.Color2 = to;
    r.Horizontal = horizontal;
}

void TRecordingCanvas::DeviceText(const TDeviceText& text) {
    Add(TCanvasRecordKind::rkText).Text = text;
}

void TRecordingCanvas::DeviceStretchBitmap(const TDeviceImage& image) {
    TCanvasRecord& r = Add(TCanvasRecordKind::rkImage);
    r.Rect = image.Dest;
    // The record owns a clone, so later changes to the source or its destruction don't reach it,
    // and copies of the record share that one clone. Source must not be null, as it is
    // dereferenced without a test.
    r.Bitmap = std::shared_ptr<TGraphic>(image.Source->Clone());
    r.SourceRect = image.SourceRect;
    r.Mode = image.Mode;
    r.Rotation = image.Rotation;
}

void TRecordingCanvas::DeviceComment(uint32_t tag, std::span<const uint8_t> data) {
    TCanvasRecord& r = Add(TCanvasRecordKind::rkComment);
    r.Tag = tag;
    // Copies the bytes, as the span doesn't own them.
    r.Data.assign(data.begin(), data.end());
}

// Every line ends with a newline, the last one too, and with no records the result is an empty
// string.
std::string TRecordingCanvas::Trace() const {
    std::string out;
    for (const TCanvasRecord& r : *FRecords) {
        out += FormatCanvasRecord(r);
        out += '\n';
    }
    return out;
}

// ---- TMetafileCanvas ----

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile)
    : TRecordingCanvas(metafile.Records(), ScreenPixelsPerInch(), ScreenPixelsPerInch()) {}

// ---- the text form ----

namespace {

std::string Str(const TPoint& p) {
    return "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
}

std::string Str(const TRect& r) {
    return "[" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + "]";
}

std::string Hex(TColor c) {
    char buffer[16];
    // The width in %06X only pads and never shortens, so the mask drops the top byte to keep six
    // digits: 0x01ABCDEF prints as #ABCDEF.
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
    return buffer;
}

std::string Number(double v) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros, so 90.0 reads 90 and not
    // 90.000000, which keeps traces short.
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

const char* PenStyleName(TPenStyle s) {
    switch (s) {
        case TPenStyle::psSolid:
            return "solid";
        case TPenStyle::psDash:
            return "dash";
        case TPenStyle::psDot:
            return "dot";
        case TPenStyle::psDashDot:
            return "dashdot";
        case TPenStyle::psDashDotDot:
            return "dashdotdot";
        case TPenStyle::psClear:
            return "clear";
        case TPenStyle::psInsideFrame:
            return "insideframe";
    }
    // Reached only by a value outside the enumerators, as each listed case returns.
    return "?";
}

const char* BrushStyleName(TBrushStyle s) {
    switch (s) {
        case TBrushStyle::bsSolid:
            return "solid";
        case TBrushStyle::bsClear:
            return "clear";
        case TBrushStyle::bsHorizontal:
            return "horizontal";
        case TBrushStyle::bsVertical:
            return "vertical";
        case TBrushStyle::bsFDiagonal:
            return "fdiagonal";
        case TBrushStyle::bsBDiagonal:
            return "bdiagonal";
        case TBrushStyle::bsCross:
            return "cross";
        case TBrushStyle::bsDiagCross:
            return "diagcross";
    }
    return "?";
}

std::string Pen(const TDevicePen& p) {
    // A pen that draws nothing reads the same whatever its width and colour, so traces don't
    // differ over values without effect.
    if (!p.Visible()) return " pen clear";
    std::string s = std::string(" pen ") + PenStyleName(p.Style) + " " + std::to_string(p.Width) +
                    " " + Hex(p.Color);
    if (p.Cosmetic) s += " cosmetic";
    return s;
}

std::string Brush(const TDeviceBrush& b) {
    // As with pens, the colour of a brush that paints nothing is left out.
    if (!b.Visible()) return " brush clear";
    return std::string(" brush ") + BrushStyleName(b.Style) + " " + Hex(b.Color);
}

std::string Points(const std::vector<TPoint>& points) {
    std::string s;
    // Each point brings its own leading space, so the result can follow a name or a separator
    // directly, and an empty list adds nothing.
    for (const TPoint& p : points) s += " " + Str(p);
    return s;
}

std::string Quoted(const std::u16string& text) {
    // Escaping works on the UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or
    // above, so none can be mistaken for a quote, a backslash or a control character.
    const std::string utf8 = WideToMultiByte(CP_UTF8, text);
    std::string s = "\"";
    for (char ch : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; the cast prevents that.
        const auto b = static_cast<uint8_t>(ch);
        if (ch == '"' || ch == '\\') {
            s += '\\';
            s += ch;
        } else if (b < 32) {
            // Holds the four characters of an escape such as \x0A and the terminator. Escaping
            // line breaks keeps each record on one line of the trace.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
            s += buffer;
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

std::string Turned(const TDeviceRotation& r) {
    // An unturned text or image adds nothing to its line.
    if (!r.Active()) return "";
    return " turned " + Number(r.Angle) + " about (" + Number(r.Centre.X) + "," +
           Number(r.Centre.Y) + ")";
}

}  // namespace

// Builds the part specific to the kind first, then appends the clip, which any kind can carry.
// Tests can compare these lines, so a change of wording or spacing here changes every trace.
std::string FormatCanvasRecord(const TCanvasRecord& r) {
    std::string s;
    switch (r.Kind) {
        case TCanvasRecordKind::rkFillRect:
            s = "FillRect " + Str(r.Rect) + Brush(r.Brush);
            break;
        case TCanvasRecordKind::rkFrameRect:
            s = "FrameRect " + Str(r.Rect) + Brush(r.Brush);
            break;
        case TCanvasRecordKind::rkInvertRect:
            s = "InvertRect " + Str(r.Rect);
            break;
        case TCanvasRecordKind::rkPixel:
            // Records are open structures that others can fill, so a pixel without its point
            // prints no coordinates instead of reading past an empty list.
            s = "Pixel " + (r.Points.empty() || r.Points[0].empty() ? "" : Str(r.Points[0][0])) +
                (r.PixelMode == TPixelMode::pmXor ? " xor " : " set ") + Hex(r.Color);
            break;
        case TCanvasRecordKind::rkPolyline:
            s = "Polyline" + (r.Points.empty() ? "" : Points(r.Points[0])) + Pen(r.Pen);
            break;
        case TCanvasRecordKind::rkPolygon:
            s = "Polygon";
            // Points begins with a space, so the bar alone is enough to give " | " between two
            // rings.
            for (size_t i = 0; i < r.Points.size(); ++i) s += (i ? " |" : "") + Points(r.Points[i]);
            s += Pen(r.Pen) + Brush(r.Brush) +
                 (r.FillMode == TPolyFillMode::pfWinding ? " winding" : " alternate");
            break;
        case TCanvasRecordKind::rkRectangle:
            s = "Rectangle " + Str(r.Rect) + Pen(r.Pen) + Brush(r.Brush);
            break;
        case TCanvasRecordKind::rkEllipse:
            s = "Ellipse " + Str(r.Rect) + Pen(r.Pen) + Brush(r.Brush);
            break;
        case TCanvasRecordKind::rkRoundRect:
            s = "RoundRect " + Str(r.Rect) + " corner " + std::to_string(r.Corner.cx) + "x" +
                std::to_string(r.Corner.cy) + Pen(r.Pen) + Brush(r.Brush);
            break;
        case TCanvasRecordKind::rkGradient:
            s = "Gradient " + Str(r.Rect) + " " + Hex(r.Color) + " " + Hex(r.Color2) +
                (r.Horizontal ? " horizontal" : " vertical");
            break;
        case TCanvasRecordKind::rkText: {
            const TDeviceText& t = r.Text;
            s = "Text " + Str(t.Origin) + " " + Quoted(t.Text) + " at ";
            for (size_t i = 0; i < t.Positions.size(); ++i)
                s += (i ? "," : "") + std::to_string(t.Positions[i]);
            // Quoted takes UTF-16, so the name is rebuilt element by element; it gets the same
            // escaping as the text itself.
            s += " font " + Quoted(std::u16string(t.Font.Name.begin(), t.Font.Name.end())) + " " +
                 std::to_string(t.Font.Height);
            // The style words come in a fixed order, so equal styles give equal text.
            if (t.Font.Style.Contains(TFontStyle::fsBold)) s += " bold";
            if (t.Font.Style.Contains(TFontStyle::fsItalic)) s += " italic";
            if (t.Font.Style.Contains(TFontStyle::fsUnderline)) s += " underline";
            if (t.Font.Style.Contains(TFontStyle::fsStrikeOut)) s += " strikeout";
            s += " charset " + std::to_string(t.Font.Charset) + " colour " + Hex(t.Color);
            // The background rectangle and colour are printed only when the text is opaque, and
            // likewise the clip rectangle below only when it applies.
            if (t.Opaque) s += " opaque " + Str(t.OpaqueRect) + " " + Hex(t.BackColor);
            if (t.Clipped) s += " clipped " + Str(t.ClipRect);
            s += Turned(t.Rotation);
            break;
        }
        case TCanvasRecordKind::rkImage:
            // Only the bitmap's size is printed, so two images that differ just in their pixels
            // give the same line. A record without a bitmap reads 0x0.
            s = "Image " + Str(r.Rect) + " from " + Str(r.SourceRect) + " of " +
                std::to_string(r.Bitmap ? r.Bitmap->Width() : 0) + "x" +
                std::to_string(r.Bitmap ? r.Bitmap->Height() : 0) +
                (r.Mode == TStretchMode::smSmooth ? " smooth" : " nearest") + Turned(r.Rotation);
            break;
        case TCanvasRecordKind::rkComment: {
            // The space after the count is added only when bytes follow: tag 7 with 0A FF gives
            // "Comment 7 2 bytes 0AFF", and without data "Comment 7 0 bytes".
            s = "Comment " + std::to_string(r.Tag) + " " + std::to_string(r.Data.size()) +
                " bytes" + (r.Data.empty() ? "" : " ");
            // Room for two hex digits and the terminator, reused for each byte.
            char buffer[4];
            for (uint8_t b : r.Data) {
                std::snprintf(buffer, sizeof buffer, "%02X", b);
                s += buffer;
            }
            break;
        }
    }
    // Rectangles follow each other without a separator, as in " clip [0,0,10,10][20,0,30,10]". An
    // empty region prints the word instead, and the loop then adds nothing.
    if (r.HasClip) {
        s += " clip";
        if (r.Clip.Empty()) s += " empty";
        if (!r.Clip.Empty()) s += " ";
        for (const TRect& c : r.Clip.Rects()) s += Str(c);
    }
    return s;
}

}  // namespace platform
