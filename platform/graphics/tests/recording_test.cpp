// The recording canvas: every drawing call as one record with its device
// coordinates and state, compared as golden traces; metafiles recorded on it
// and played back.
#include "platform/graphics/recording.h"

#include <gtest/gtest.h>

#include "platform/graphics/fixed/fixed.h"
#include "platform/graphics/tests/pixels.h"

using namespace platform;

// Runs short drawing sequences on a TRecordingCanvas and compares Trace() with a golden text. Pen,
// brush, font, mapping and clip settings add no line of their own; they appear as device values on
// the drawing calls that follow, so the order of setters and calls decides the expected text.
// Colours print as blue, green, red, which makes clRed #0000FF. The metafile test records through
// a TMetafileCanvas, then plays the result onto a bitmap and into a recording canvas.
TEST(RecordingCanvas, TracesShapesWithTheirMappedCoordinatesAndState) {
    TRecordingCanvas c(600, 600);
    EXPECT_EQ(c.Kind(), TCanvasKind::ckRecording);
    EXPECT_EQ(c.PixelsPerInchX(), 600);
    c.Brush().Color = clRed;
    c.FillRect({0, 0, 10, 5});
    c.FrameRect({1, 1, 2, 2});
    c.Pen().Color = clBlue;
    // Width 0 gives a cosmetic pen: the trace shows it 1 device pixel wide and marks it as
    // cosmetic.
    c.Pen().Width = 0;
    c.Pen().Style = TPenStyle::psDot;
    c.MoveTo(1, 2);
    c.LineTo(5, 2);
    // From here 600 logical units span 96 device pixels, shifted by (10,20). The rectangle's right
    // edge becomes 600*96/600+10 = 106 and its bottom 300*96/600+20 = 68.
    c.SetMapMode(TMapMode::mmAnisotropic);
    c.SetWindowExt({600, 600});
    c.SetViewportExt({96, 96});
    c.SetViewportOrg({10, 20});
    c.Pen().Style = TPenStyle::psSolid;
    // 30 logical units are 4.8 device pixels, traced as 5. The corner of 100 by 50 scales alike to
    // 16x8, but without the viewport origin, as it is a size and not a position.
    c.Pen().Width = 30;
    c.Brush().Style = TBrushStyle::bsClear;
    c.Rectangle({0, 0, 600, 300});
    c.Ellipse({0, 0, 60, 60});
    c.RoundRect({0, 0, 600, 600}, 100, 50);
    const TPoint triangle[] = {{0, 0}, {600, 0}, {0, 600}};
    c.Brush().Style = TBrushStyle::bsCross;
    c.Polygon(triangle);
    // Both the origin and the mode go back, so the coordinates below are device coordinates again.
    c.SetViewportOrg({0, 0});
    c.SetMapMode(TMapMode::mmText);
    c.IntersectClipRect({0, 0, 100, 50});
    // Cutting this corner out of the 100 by 50 clip leaves two bands, [0,10,100,50] and
    // [10,0,100,10]. The next three calls lie wholly inside the removed corner and are still
    // recorded: the clip is noted as state and drops no record here.
    c.ExcludeClipRect({0, 0, 10, 10});
    c.InvertRect({2, 3, 4, 5});
    c.SetPixel(1, 1, clLime);
    c.XorPixel(2, 2, 0x9FFF0F);
    c.ResetClip();
    c.GradientFill({0, 0, 4, 8}, clBlack, clWhite, false);
    const uint8_t marker[] = {0x08, 0x02, 0x00, 0x00};
    c.Comment(520, marker);
    EXPECT_EQ(c.Trace(),
              "FillRect [0,0,10,5] brush solid #0000FF\n"
              "FrameRect [1,1,2,2] brush solid #0000FF\n"
              "Polyline (1,2) (5,2) pen dot 1 #FF0000 cosmetic\n"
              "Rectangle [10,20,106,68] pen solid 5 #FF0000 brush clear\n"
              "Ellipse [10,20,20,30] pen solid 5 #FF0000 brush clear\n"
              "RoundRect [10,20,106,116] corner 16x8 pen solid 5 #FF0000 brush clear\n"
              "Polygon (10,20) (106,20) (10,116) pen solid 5 #FF0000 brush cross #0000FF "
              "alternate\n"
              "InvertRect [2,3,4,5] clip [0,10,100,50][10,0,100,10]\n"
              "Pixel (1,1) set #00FF00 clip [0,10,100,50][10,0,100,10]\n"
              "Pixel (2,2) xor #9FFF0F clip [0,10,100,50][10,0,100,10]\n"
              "Gradient [0,0,4,8] #000000 #FFFFFF vertical\n"
              "Comment 520 4 bytes 08020000\n");
    c.ClearRecords();
    EXPECT_EQ(c.Trace(), "");
}

TEST(RecordingCanvas, TracesTextWithItsBaselinePositionsAndBackground) {
    TRecordingCanvas c(96, 96);
    c.Font().SetName("Times New Roman");
    c.Font().SetHeight(-10);  // fixed metrics: ascent 8, descent 2
    c.Font().SetStyle({TFontStyle::fsBold, TFontStyle::fsUnderline});
    c.Font().SetColor(clNavy);
    // The point is the top left corner of the text, so the baseline is traced at 5+8 = 13. The
    // background spans the advances and the font height: 5+25 = 30 by 5+10 = 15.
    c.TextOut(5, 5, u"Ab\"c");
    c.Brush().Style = TBrushStyle::bsClear;
    c.SetTextAlign(TTextAlign::taBaseline);
    c.SetBkColor(clYellow);
    const int32_t advances[] = {7, 7};
    // With baseline alignment y stays 20. The opaque area is the rectangle passed in, not the 14
    // pixels of text, and takes the background colour although the brush is clear.
    c.ExtTextOut(0, 20, {TTextOutOption::toOpaque}, {0, 10, 30, 22}, u"xy", advances);
    c.SetBkMode(TBkMode::bkTransparent);
    c.Font().SetStyle({});
    // The text hangs from the top of the rectangle, baseline 30+8 = 38, even though baseline
    // alignment is still set.
    c.TextRect({0, 30, 20, 50}, u"abcdef", {TTextRectOption::trEndEllipsis});
    // "ab" is 10 wide and 10 high, so centring starts it at (40-10)/2 = 15 with its top at
    // 30+(20-10)/2 = 35, which puts the baseline at 43.
    c.TextRect({0, 30, 40, 50}, u"ab",
               {TTextRectOption::trCenter, TTextRectOption::trVerticalCenter});
    c.SetRotation(90, {50, 50});
    c.ExtTextOut(50, 50, {}, {}, u"r");
    EXPECT_EQ(c.Trace(),
              // Bold advances: A 7, b 6, " 6, c 6.
              "Text (5,13) \"Ab\\\"c\" at 0,7,13,19,25 font \"Times New Roman\" -10 bold underline "
              "charset 1 colour #800000 opaque [5,5,30,15] #FFFFFF\n"
              "Text (0,20) \"xy\" at 0,7,14 font \"Times New Roman\" -10 bold underline charset 1 "
              "colour #800000 opaque [0,10,30,22] #00FFFF\n"
              // "abcdef" is 28 wide: "ab" and "..." (19) fit into 20.
              "Text (0,38) \"ab...\" at 0,5,10,13,16,19 font \"Times New Roman\" -10 charset 1 "
              "colour #800000 clipped [0,30,20,50]\n"
              "Text (15,43) \"ab\" at 0,5,10 font \"Times New Roman\" -10 charset 1 colour #800000 "
              "clipped [0,30,40,50]\n"
              "Text (50,50) \"r\" at 0,3 font \"Times New Roman\" -10 charset 1 colour #800000 "
              "turned 90 about (50,50)\n");
}

TEST(RecordingCanvas, PathsAndImagesReachTheDeviceAsOneCall) {
    TRecordingCanvas c(96, 96);
    c.Brush().Color = clLime;
    // Until EndPath the shapes and the text outline only collect as figures. The three of them,
    // separated by bars in the trace, then come out as a single Polygon record with the pen and
    // brush.
    c.BeginPath();
    c.MoveTo(0, 0);
    c.LineTo(10, 0);
    c.LineTo(10, 10);
    c.Rectangle({20, 20, 30, 30});
    c.Font().SetHeight(-10);
    c.TextOut(0, 40, u"i ");  // the blank has no outline
    c.EndPath();
    EXPECT_EQ(c.Trace(), "");  // figures only
    c.StrokeAndFillPath();
    c.StrokePath();  // the path is used up
    auto quad = Quad();
    c.SetStretchMode(TStretchMode::smSmooth);
    c.StretchDraw({0, 0, 20, 10}, *quad);
    // Tiles of 2 pixels over a width of 3 give two records; the second takes only the left source
    // column, [0,0,1,2].
    c.TileBitmap({0, 0, 3, 2}, *quad, {0, 0});
    // The rotation is recorded next to the image, whose rectangle stays unturned in the trace.
    c.SetRotation(180, {10, 5});
    c.SetStretchMode(TStretchMode::smNearest);
    c.Draw(0, 0, *quad);
    EXPECT_EQ(c.Trace(),
              "Polygon (0,0) (10,0) (10,10) | (20,20) (30,20) (30,30) (20,30) | (1,42) (2,42) "
              "(2,48) (1,48) pen solid 1 #000000 brush solid #00FF00 alternate\n"
              "Image [0,0,20,10] from [0,0,2,2] of 2x2 smooth\n"
              "Image [0,0,2,2] from [0,0,2,2] of 2x2 smooth\n"
              "Image [2,0,3,2] from [0,0,1,2] of 2x2 smooth\n"
              "Image [0,0,2,2] from [0,0,2,2] of 2x2 nearest turned 180 about (10,5)\n");
}

TEST(Metafile, EveryRecordPlaysBackScaledOntoABitmap) {
    TMetafile m;
    m.SetSize(4, 4);
    {
        // The inner scope ends the recording canvas before the metafile is read.
        TMetafileCanvas c(m);
        c.Pen().Style = TPenStyle::psClear;
        c.Brush().Color = clRed;
        c.Ellipse({0, 0, 2, 2});
        c.Brush().Color = clBlue;
        const TPoint triangle[] = {{2, 0}, {4, 0}, {4, 2}};
        c.Polygon(triangle);
        c.InvertRect({0, 2, 1, 3});
        // Playback doubles the position to (6,6) but still sets one pixel, whereas the inverted 1
        // by 1 rectangle grows to 2 by 2.
        c.SetPixel(3, 3, clLime);
        c.Comment(7, {});
    }
    // Three shapes, the pixel and the comment count; the pen and brush changes between them do
    // not.
    EXPECT_EQ(m.RecordCount(), 5);
    auto b = NewBitmap(8, 8);
    b->Canvas().StretchDraw({0, 0, 8, 8}, m);
    EXPECT_EQ(Dump(*b),
              ".RR.BBBB\n"
              "RRRR.BBB\n"
              "RRRR..BB\n"
              ".RR....B\n"
              "KK......\n"
              "KK......\n"
              "......G.\n"
              "........\n");

    // Played into a recording canvas, the comment comes back as it was.
    TRecordingCanvas trace(96, 96);
    trace.StretchDraw({0, 0, 4, 4}, m);
    EXPECT_EQ(trace.Records().size(), 5u);
    EXPECT_EQ(FormatCanvasRecord(trace.Records().back()), "Comment 7 0 bytes");
}

TEST(RecordingCanvas, TextThroughAMappingTakesTheScaledFontAndMappedPositions) {
    TRecordingCanvas c(96, 96);
    c.SetMapMode(TMapMode::mmAnisotropic);
    c.SetWindowExt({600, 600});
    c.SetViewportExt({96, 96});
    c.Font().SetHeight(-100);  // 16 device pixels
    c.SetTextAlign(TTextAlign::taBaseline);
    c.SetBkMode(TBkMode::bkTransparent);
    // Measuring stays in logical units.
    EXPECT_EQ(c.TextWidth(u"mi"), 110);
    // The width of 110 logical units ends at 110*96/600 = 17.6, traced as position 18.
    c.ExtTextOut(600, 600, {}, {}, u"mi");
    const int32_t advances[] = {50, 50};
    // The caller's advances are mapped too, 50 to 8 and 100 to 16, and the clip's bottom of 20
    // becomes 3.2, traced as 3.
    c.ExtTextOut(0, 0, {TTextOutOption::toClipped}, {0, -100, 75, 20}, u"mm", advances);
    EXPECT_EQ(c.Trace(),
              "Text (96,96) \"mi\" at 0,13,18 font \"Arial\" -16 charset 1 colour #000000\n"
              "Text (0,0) \"mm\" at 0,8,16 font \"Arial\" -16 charset 1 colour #000000 clipped "
              "[0,-16,12,3]\n");
}
