// Pictures, recorded drawings, stretch-drawing and the canvas state (origin,
// clip, saves) as the fixed backend draws them into memory.
#include <gtest/gtest.h>

#include "platform/graphics/fixed/fixed.h"
#include "platform/graphics/recording.h"
#include "platform/graphics/tests/pixels.h"

using namespace platform;

// Draws into bitmaps a few pixels wide and compares them with the letter pictures made by Dump, so
// a failure shows which pixels moved. Each test builds its own bitmaps with NewBitmap or Quad and
// depends on no other test. The canvas tests come first because the rest builds on origin and
// clip: stretch-drawing is cut by the clip, and a metafile records canvas calls that StretchDraw
// later replays under the target's origin. The last test covers how TPicture copies, replaces and
// refuses graphics.
TEST(CanvasState, SaveAndRestoreBringBackFontPenBrushOriginAndClip) {
    auto b = NewBitmap(4, 4);
    TCanvas& c = b->Canvas();
    EXPECT_FALSE(c.HasClip());
    c.Brush().Color = clRed;
    c.Font().SetHeight(-12);
    // The returned number is the new depth and can later be passed to RestoreState as an absolute
    // level.
    EXPECT_EQ(c.SaveState(), 1);
    c.Brush().Color = clBlue;
    c.Pen().Width = 3;
    c.Font().SetHeight(-30);
    c.SetOrigin({5, 6});
    // The rectangle is taken relative to the origin and stored in device pixels: (0, 0)-(2, 2) at
    // origin (5, 6) becomes (5, 6)-(7, 8). This lies outside the 4 x 4 bitmap, so the clip is not
    // cut to the bitmap's size.
    c.IntersectClipRect({0, 0, 2, 2});
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 2, 2}));
    EXPECT_EQ(c.SaveState(), 2);
    c.SetOrigin({0, 0});
    // The device clip stays where it was put: (5, 6)-(7, 8).
    EXPECT_EQ(c.ClipRect(), (TRect{5, 6, 7, 8}));
    // Intersecting only ever narrows: left becomes max(5, 6) = 6, while top, right and bottom stay
    // at 6, 7 and 8.
    c.IntersectClipRect({6, 0, 100, 100});
    EXPECT_EQ(c.ClipRect(), (TRect{6, 6, 7, 8}));
    // Nothing is left in common, and the result is reported as (0, 0, 0, 0) and not as a rectangle
    // with crossed edges.
    c.IntersectClipRect({50, 50, 60, 60});
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 0, 0}));

    // Negative levels count back from the latest save, so -1 undoes just the second one and leaves
    // depth 1; the positive 1 further down names the first save itself.
    EXPECT_TRUE(c.RestoreState(-1));
    EXPECT_EQ(c.SaveDepth(), 1);
    EXPECT_EQ(c.Origin(), (TPoint{5, 6}));
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 2, 2}));
    EXPECT_TRUE(c.RestoreState(1));
    EXPECT_EQ(c.SaveDepth(), 0);
    EXPECT_EQ(c.Brush().Color, clRed);
    EXPECT_EQ(c.Pen().Width, 1);
    EXPECT_EQ(c.Font().Height(), -12);
    EXPECT_EQ(c.Origin(), (TPoint{0, 0}));
    EXPECT_FALSE(c.HasClip());
    // Levels that were never saved change nothing.
    for (int32_t level : {0, 1, -1, 5}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(c.RestoreState(level));
    }
}

TEST(CanvasState, DrawingGoesThroughTheOriginAndStaysInTheClip) {
    auto b = NewBitmap(6, 5);
    TCanvas& c = b->Canvas();
    c.SetOrigin({1, 1});
    // In device pixels the clip is (1, 1)-(4, 4). The fill reaches far past it on all sides, and
    // the line runs from x = 0 to 7 on row 3, but only x = 1 to 3 may change.
    c.IntersectClipRect({0, 0, 3, 3});
    c.Brush().Color = clRed;
    c.FillRect({-5, -5, 10, 10});
    c.Pen().Color = clBlue;
    c.MoveTo(-1, 2);
    c.LineTo(6, 2);
    EXPECT_EQ(Dump(*b),
              "......\n"
              ".RRR..\n"
              ".RRR..\n"
              ".BBB..\n"
              "......\n");
    c.RestoreState(-1);  // nothing was saved: the state stays
    EXPECT_TRUE(c.HasClip());
}

TEST(StretchDraw, BitmapsStretchToTheNearestSourcePixel) {
    struct Case {
        const char* what;
        TRect rect;
        TRect clip;
        const char* pixels;
    };
    // A target pixel takes the source pixel at offset * source size / target size, rounded down:
    // doubled, x = 3 gives 3 * 2 / 4 = 1. Offsets count from the full rectangle even when part of
    // it is hidden, so at (-2, -2) the visible quarter shows only the black pixel, and the clipped
    // case keeps the same pixels it would have had unclipped.
    const Case kCases[] = {
        {"doubled", {0, 0, 4, 4}, {0, 0, 9, 9}, "RRBB.\nRRBB.\nGGKK.\nGGKK.\n.....\n"},
        {"own size at an offset",
         {3, 3, 5, 5},
         {0, 0, 9, 9},
         ".....\n.....\n.....\n...RB\n...GK\n"},
        {"reduced to one pixel", {1, 1, 2, 2}, {0, 0, 9, 9}, ".....\n.R...\n.....\n.....\n.....\n"},
        {"clipped", {0, 0, 4, 4}, {1, 1, 3, 3}, ".....\n.RB..\n.GK..\n.....\n.....\n"},
        {"beyond the bitmap",
         {-2, -2, 2, 2},
         {-9, -9, 9, 9},
         "KK...\nKK...\n.....\n.....\n.....\n"},
        {"empty rectangle", {2, 2, 2, 4}, {0, 0, 9, 9}, ".....\n.....\n.....\n.....\n.....\n"},
    };
    auto quad = Quad();
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        auto b = NewBitmap(5, 5);
        // The wide clips are larger than the 5 x 5 bitmap and hide nothing; they let all cases
        // take the same path.
        b->Canvas().IntersectClipRect(k.clip);
        b->Canvas().StretchDraw(k.rect, *quad);
        EXPECT_EQ(Dump(*b), k.pixels);
    }
}

TEST(StretchDraw, PartOfABitmapAndABitmapOntoItself) {
    auto quad = Quad();
    auto b = NewBitmap(3, 2);
    // The source part is the right-hand column, blue over black, and its single pixel per row is
    // spread over three.
    b->Canvas().StretchBitmap({0, 0, 3, 2}, *quad, {1, 0, 2, 2});
    EXPECT_EQ(Dump(*b), "BBB\nKKK\n");

    auto self = Quad();
    // Growing the bitmap keeps the pixels already there, so the left half can then be copied to
    // the right half of the same bitmap.
    self->SetSize(4, 2);
    self->Canvas().StretchBitmap({2, 0, 4, 2}, *self, {0, 0, 2, 2});
    EXPECT_EQ(Dump(*self), "RBRB\nGKGK\n");

    auto d = NewBitmap(2, 2);
    // Drawn at its own size from (1, 1), only the red pixel of the quad still falls inside the 2 x
    // 2 target.
    d->Canvas().Draw(1, 1, *quad);
    EXPECT_EQ(Dump(*d), "..\n.R\n");
}

TEST(BitmapPixels, FormatsKeepWhatTheyHold) {
    auto b = NewBitmap(2, 1);
    b->SetPixelFormat(TPixelFormat::pf32bit);
    // Scan lines hold blue in the low byte, colour values red.
    b->ScanLine(0)[0] = 0x80112233u;
    b->SetPixel(1, 0, 0x90A0B0);
    EXPECT_EQ(static_cast<uint32_t>(b->Pixel(0, 0)), 0x80332211u);
    EXPECT_EQ(b->Pixel(1, 0), 0x90A0B0);
    EXPECT_EQ(b->ScanLine(0)[1], 0xB0A090u);

    // Copies keep the 32-bit values, into a 32-bit target.
    auto copy = NewBitmap(2, 1);
    copy->SetPixelFormat(TPixelFormat::pf32bit);
    copy->Canvas().StretchDraw({0, 0, 2, 1}, *b);
    EXPECT_EQ(copy->ScanLine(0)[0], 0x80112233u);
    auto assigned = b->Clone();
    EXPECT_EQ(static_cast<TBitmap&>(*assigned).PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(static_cast<TBitmap&>(*assigned).ScanLine(0)[0], 0x80112233u);

    // Going to 24 bits drops the top byte, so 80332211 becomes 332211.
    b->SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(b->Pixel(0, 0), 0x332211);
    b->SetMonochrome(true);
    EXPECT_TRUE(b->Monochrome());
    // Each pixel turns into black or white: the dark 332211 becomes black, the lighter 90A0B0
    // white.
    EXPECT_EQ(Dump(*b), "K.\n");
    // The bitmap has one row, so 1 is the first index past the end.
    EXPECT_THROW(b->ScanLine(1), Exception);
    EXPECT_THROW(b->ScanLine(-1), Exception);
}

TEST(Metafile, RecordedDrawingPlaysBackScaled) {
    TMetafile m;
    m.SetSize(4, 4);
    auto quad = Quad();
    {
        TMetafileCanvas c(m);
        c.Brush().Color = clRed;
        c.FillRect({0, 0, 2, 2});
        c.SetOrigin({2, 2});
        c.StretchDraw({0, 0, 2, 2}, *quad);
        c.SetOrigin({0, 0});
        c.Pen().Color = clBlue;
        c.MoveTo(0, 3);
        c.LineTo(2, 3);
        c.IntersectClipRect({3, 0, 4, 1});
        c.Brush().Color = clLime;
        c.FillRect({0, 0, 4, 4});
    }
    // Only the two fills, the stretched bitmap and the line count as records. Setting colours,
    // origin, clip or pen position adds none.
    EXPECT_EQ(m.RecordCount(), 4);
    auto b = NewBitmap(9, 9);
    TCanvas& target = b->Canvas();
    // Black is used nowhere as a brush in the recording, so finding it again afterwards shows that
    // playback put the target's brush back.
    target.Brush().Color = clBlack;
    target.SetOrigin({1, 1});
    // The 4 x 4 metafile doubles and then moves by the origin: the red square (0, 0)-(2, 2) lands
    // on device pixels 1 to 4. The lime fill covers the whole metafile but is held to its recorded
    // clip, which becomes (7, 1)-(9, 3).
    target.StretchDraw({0, 0, 8, 8}, m);
    EXPECT_EQ(Dump(*b),
              ".........\n"
              ".RRRR..GG\n"
              ".RRRR..GG\n"
              ".RRRR....\n"
              ".RRRR....\n"
              ".....RRBB\n"
              ".....RRBB\n"
              ".BBBBBGKK\n"  // the pen's width scales to 2
              ".BBBBBGKK\n");
    // The target's own state is left as it was.
    EXPECT_EQ(target.Brush().Color, clBlack);
    EXPECT_EQ(target.Origin(), (TPoint{1, 1}));
    EXPECT_FALSE(target.HasClip());
    EXPECT_EQ(target.SaveDepth(), 0);

    // An empty metafile draws nothing.
    TMetafile empty;
    auto e = NewBitmap(2, 2);
    e->Canvas().StretchDraw({0, 0, 2, 2}, empty);
    EXPECT_EQ(Dump(*e), "..\n..\n");
}

TEST(Metafile, MeasuresAsTheBackendDoes) {
    TMetafile m;
    TMetafileCanvas c(m);
    c.Font().SetHeight(-20);
    // A metafile has no pixels of its own to measure with, so its results are compared with a
    // canvas of the backend at the screen's resolution and with the same font height.
    auto reference =
        GraphicsBackend().CreateReferenceCanvas(ScreenPixelsPerInch(), ScreenPixelsPerInch());
    reference->Font().SetHeight(-20);
    EXPECT_EQ(c.TextExtent(u"Wai"), reference->TextExtent(u"Wai"));
    c.TextOut(1, 2, u"Wai");
    // TextOut leaves the pen at the end of the text: x moves on by the text's width and y stays.
    EXPECT_EQ(c.PenPos(), (TPoint{1 + reference->TextWidth(u"Wai"), 2}));
    EXPECT_EQ(m.RecordCount(), 1);
}

TEST(Picture, HoldsACopyOfABitmapOrAMetafile) {
    TPicture p;
    EXPECT_EQ(p.Graphic(), nullptr);
    EXPECT_EQ(p.Width(), 0);
    auto quad = Quad();
    p.SetGraphic(quad.get());
    // Changing the quad after it was handed over must not show in the picture, whose dump still
    // begins with red.
    quad->SetPixel(0, 0, clWhite);
    ASSERT_NE(p.Bitmap(), nullptr);
    EXPECT_EQ(p.Metafile(), nullptr);
    EXPECT_EQ(Dump(*p.Bitmap()), "RB\nGK\n");
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Height(), 2);

    TMetafile m;
    m.SetSize(30, 20);
    TPicture q;
    q.Assign(&m);
    ASSERT_NE(q.Metafile(), nullptr);
    EXPECT_EQ(q.Width(), 30);
    q.Assign(&p);
    ASSERT_NE(q.Bitmap(), nullptr);
    // Assigning from a picture copies the bitmap too, so the two pictures can be changed or
    // destroyed independently.
    EXPECT_NE(q.Bitmap(), p.Bitmap());
    EXPECT_EQ(Dump(*q.Bitmap()), "RB\nGK\n");
    q.Assign(nullptr);
    EXPECT_EQ(q.Graphic(), nullptr);
    TPen pen;
    // A try block is used in place of EXPECT_THROW because the message, which names both classes,
    // is checked as well.
    try {
        q.Assign(&pen);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPen to a TPicture");
    }
}
