// What controls show: painting through the canvas (in paint messages, at
// once and by XOR outside them, with and without background erase) seen in
// the form's grab; the caret; scroll bars and their scroll codes; cursors;
// windows made on demand and re-made; alignment.
#include <gtest/gtest.h>

#include <QCursor>
#include <Qt>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/qt/tests/probe.h"

using namespace platform;
using namespace platform::uitest;

namespace window_test {
namespace {

using TDriver = TUiDriver;
// Colours hold red in the low byte and blue in the high one, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// Sets the canvas's own brush and leaves it set, so later drawing on the same canvas starts with
// this colour and a solid style.
void Fill(TCanvas& canvas, const TRect& rect, TColor color) {
    canvas.Brush().Color = color;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(rect);
}

// A's pixel at a client point, from the form's grab (A lies at (10, 10)).
TColor PixelOfA(TFormFixture& f, int32_t x, int32_t y) {
    // Takes a fresh grab of the whole form on every call, so a result shows the state at that
    // moment. The offset is fixed: a test that moves A away from (10, 10) would read some other
    // pixel, and with A hidden the point belongs to the form.
    TQtBitmap grab;
    f.Form->GrabWindow(grab);
    return grab.Pixel(10 + x, 10 + y);
}

TEST(Painting, WhatAControlPaintsIsInTheFormsGrab) {
    TFormFixture f;
    f.A->Painter = [](TCanvas& c) {
        Fill(c, TRect{0, 0, 100, 80}, kRed);
        Fill(c, TRect{10, 10, 30, 30}, kBlue);
    };
    // Setting a painter draws nothing by itself; A has to be marked for painting. No Update
    // follows, so the grab below must already hold what the pending paint draws.
    f.A->Invalidate();
    TQtBitmap grab;
    f.Form->GrabWindow(grab);
    EXPECT_EQ(grab.Width(), f.Form->ClientWidth());
    EXPECT_EQ(grab.Height(), f.Form->ClientHeight());
    struct Case {
        int32_t x, y;
        TColor color;
    };
    // The points are in form coordinates: (15, 15) is (5, 5) in A, before the blue square begins
    // at 10, while (25, 25) is (15, 15) in A, inside it. The points at x 109 and x 110 pin A's
    // right edge, since the right and bottom of a rectangle lie just outside it.
    const Case cases[] = {
        {15, 15, kRed},                 // A's own background
        {25, 25, kBlue},                // A's square at (10, 10) of A
        {10 + 99, 10 + 79, kRed},       // A's last pixel
        {10 + 100, 10 + 79, 0xF0F0F0},  // the form beside it
        {5, 5, 0xF0F0F0},               // the form
        {160, 20, kWhite},              // B, erased to its colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(grab.Pixel(c.x, c.y), c.color);
    }
}

TEST(Painting, HiddenControlsShowNothingAndPaintWithTheirFont) {
    TFormFixture f;
    f.A->Painter = [](TCanvas& c) { Fill(c, TRect{0, 0, 100, 80}, kRed); };
    f.A->Repaint();
    EXPECT_EQ(PixelOfA(f, 50, 50), kRed);
    f.A->Hide();
    EXPECT_FALSE(f.A->Showing());
    EXPECT_EQ(PixelOfA(f, 50, 50), 0xF0F0F0u) << "the form shows through";
    f.A->Show();
    EXPECT_EQ(PixelOfA(f, 50, 50), kRed);

    std::string painted;
    f.A->Font().SetName("Courier New");
    // Notes the font the canvas has on entry, then spoils it. If the canvas kept its font between
    // paints, the second Repaint would note Arial.
    f.A->Painter = [&](TCanvas& c) {
        painted = c.Font().Name();
        c.Font().SetName("Arial");
    };
    f.A->Repaint();
    EXPECT_EQ(painted, "Courier New");
    f.A->Repaint();
    EXPECT_EQ(painted, "Courier New") << "each paint starts from the control's font";
}

// A control squeezed to no width or height and grown again keeps painting,
// and the toolkit beneath has nothing to warn of on the way (a painter
// begun on the empty surface of a window of no size did).
TEST(Painting, AControlSqueezedToNothingAndBackPaintsWithoutWarnings) {
    TFormFixture f;
    f.A->Painter = [](TCanvas& c) { Fill(c, TRect{0, 0, 100, 80}, kRed); };
    f.A->Repaint();
    // Empties what earlier steps left in the message list, so the loop compares only messages
    // raised by its own resizes.
    TUiDriver::TakeBackendMessages();
    struct TSize {
        int32_t Width, Height;
    };
    // Squeezes the width alone, the height alone, then both, with a return to full size after
    // each. The last entry is full size because the pixel check after the loop needs (50, 50) to
    // lie in A again.
    const TSize kSizes[] = {{0, 80}, {100, 80}, {100, 0}, {100, 80}, {0, 0}, {100, 80}};
    for (const TSize& Size : kSizes) {
        SCOPED_TRACE(std::to_string(Size.Width) + "x" + std::to_string(Size.Height));
        f.A->SetBounds(10, 10, Size.Width, Size.Height);
        // Comes before the messages are read, so a warning from a paint that runs late still
        // counts against this size.
        f.Settle();
        EXPECT_EQ(TUiDriver::TakeBackendMessages(), std::vector<std::string>{});
    }
    f.A->Repaint();
    EXPECT_EQ(PixelOfA(f, 50, 50), kRed);
}

TEST(Painting, ImmediateAndXorDrawingOutsideAPaintMessageShow) {
    TFormFixture f;
    f.A->Painter = [](TCanvas& c) { Fill(c, TRect{0, 0, 100, 80}, kRed); };
    f.A->Repaint();
    int32_t paints = f.A->Paints;
    // Draws straight onto A with no paint message. The painter knows nothing of this square, so a
    // repaint would cover it with red and the check for green would fail.
    Fill(f.A->Canvas(), TRect{40, 40, 50, 50}, kGreen);
    // Inverting flips every colour bit: 0x0000FF becomes 0xFFFF00, and a second pass over the same
    // rectangle gives 0x0000FF back.
    f.A->Canvas().InvertRect(TRect{60, 10, 70, 20});
    EXPECT_EQ(PixelOfA(f, 45, 45), kGreen);
    EXPECT_EQ(PixelOfA(f, 65, 15), 0xFFFF00u) << "red inverted";
    EXPECT_EQ(PixelOfA(f, 5, 5), kRed);
    f.A->Canvas().InvertRect(TRect{60, 10, 70, 20});
    EXPECT_EQ(PixelOfA(f, 65, 15), kRed) << "inverted twice";
    EXPECT_EQ(f.A->Paints, paints) << "grabbing sends no paint message";
}

TEST(Painting, InvalidateUpdateRepaintAndBackgroundErase) {
    TFormFixture f;
    // Lets paints still due from the fixture's start run first; one arriving later would upset the
    // exact counts below.
    f.Settle();
    // The green is a marker: A has no painter here, so the colour found after a paint tells
    // whether the background was erased (white) or kept (green).
    Fill(f.A->Canvas(), TRect{0, 0, 100, 80}, kGreen);
    // Erased: the paint message finds the control's colour.
    int32_t paints = f.A->Paints;
    f.A->Invalidate();
    EXPECT_EQ(f.A->Paints, paints) << "invalidating paints later";
    f.A->Update();
    EXPECT_EQ(f.A->Paints, paints + 1);
    EXPECT_EQ(PixelOfA(f, 50, 50), kWhite);
    // Not erased: what was there stays under a paint that draws nothing.
    f.A->KeepBackground = true;
    Fill(f.A->Canvas(), TRect{0, 0, 100, 80}, kGreen);
    f.A->Repaint();
    EXPECT_EQ(f.A->Paints, paints + 2);
    EXPECT_EQ(PixelOfA(f, 50, 50), kGreen);
    // Only the invalid part is painted.
    f.A->Painter = [](TCanvas& c) { Fill(c, TRect{0, 0, 100, 80}, kBlue); };
    // The painter fills the whole of A, yet (50, 50) must stay green: painting is clipped to the
    // invalid 20 by 20 corner, and KeepBackground is still set.
    f.A->InvalidateRect(TRect{0, 0, 20, 20});
    f.A->Update();
    EXPECT_EQ(PixelOfA(f, 5, 5), kBlue);
    EXPECT_EQ(PixelOfA(f, 50, 50), kGreen);
}

TEST(Windows, AreMadeOnDemandAndRemadeOnRequest) {
    TUiDriver::Start();
    TLog log;
    TForm form(nullptr);
    auto* probe = new TProbe(&form, "P", log);
    probe->SetParent(&form);
    EXPECT_FALSE(form.HandleAllocated());
    EXPECT_FALSE(probe->HandleAllocated());
    // The form was never shown, so neither window exists yet. Asking for the child's makes the
    // form's as well, because a child window needs its parent's.
    probe->HandleNeeded();
    EXPECT_TRUE(form.HandleAllocated()) << "the parent's window first";
    EXPECT_TRUE(probe->HandleAllocated());

    // Logs each step before passing it to the base class, which does the real work; without those
    // calls no window would be made or destroyed.
    struct TRecorder : TWinControl {
        using TWinControl::TWinControl;
        TLog Steps;
        void CreateWnd() override {
            Steps.push_back("create");
            TWinControl::CreateWnd();
        }
        void DestroyWnd() override {
            Steps.push_back("destroy");
            TWinControl::DestroyWnd();
        }
    };
    auto* recorder = new TRecorder(&form);
    // Unlike the probe above, this control joins a form that already has its window, so setting
    // the parent is enough to create its own.
    recorder->SetParent(&form);
    EXPECT_EQ(recorder->Steps, (TLog{"create"})) << "made as the parent has a window";
    recorder->RecreateWnd();
    EXPECT_EQ(recorder->Steps, (TLog{"create", "destroy", "create"}));
    EXPECT_TRUE(recorder->HandleAllocated());

    // Client alignment follows the parent's client area.
    form.SetBounds(0, 0, 200, 120);
    recorder->SetAlign(TAlign::alClient);
    EXPECT_EQ(recorder->BoundsRect(), (TRect{0, 0, 200, 120}));
    form.SetBounds(0, 0, 260, 90);
    EXPECT_EQ(recorder->BoundsRect(), (TRect{0, 0, 260, 90}));
    // A border takes a pixel on each side from the client area, and shows.
    recorder->SetBorderStyle(TBorderStyle::bsSingle);
    EXPECT_EQ(recorder->ClientWidth(), 258);
    EXPECT_EQ(recorder->ClientHeight(), 88);
    // The form is now 260 by 90, so (0, 0) and (259, 89) are the outermost corners, where the
    // black border lies, and (1, 1) is the first pixel inside it.
    TQtBitmap grab;
    form.GrabWindow(grab);
    EXPECT_EQ(grab.Pixel(0, 0), 0u);
    EXPECT_EQ(grab.Pixel(259, 89), 0u);
    EXPECT_EQ(grab.Pixel(1, 1), 0xFFFFFFu) << "the client area, erased to the control's colour";
}

TEST(Windows, AlignedChildrenTakeTheirEdgesInOrderAndTheRestGoesToTheClient) {
    TUiDriver::Start();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    // Made in an order that differs from the order the edges are taken in.
    auto make = [&](TAlign align, int32_t w, int32_t h) {
        // The bounds give a starting place and a size. Alignment replaces the place but keeps the
        // thickness: the width for left and right, the height for top and bottom. The unaligned
        // control keeps everything, ending at 50 + 33 = 83 and 50 + 44 = 94.
        auto* c = new TWinControl(&form);
        c->SetBounds(50, 50, w, h);
        c->SetParent(&form);
        c->SetAlign(align);
        return c;
    };
    TWinControl* client = make(TAlign::alClient, 10, 10);
    TWinControl* left = make(TAlign::alLeft, 26, 10);
    TWinControl* top = make(TAlign::alTop, 10, 30);
    TWinControl* right = make(TAlign::alRight, 40, 10);
    TWinControl* bottom = make(TAlign::alBottom, 10, 20);
    TWinControl* loose = make(TAlign::alNone, 33, 44);
    const int32_t w = form.ClientWidth(), h = form.ClientHeight();
    struct Case {
        TWinControl* control;
        TRect bounds;
    };
    // Top and bottom take the full width first, left and right share the height between them, and
    // the client gets what remains. With a client area of 300 by 200, left would be {0, 30, 26,
    // 180} and client {26, 30, 260, 180}.
    auto check = [&] {
        const Case cases[] = {
            {top, {0, 0, w, 30}},
            {bottom, {0, h - 20, w, h}},
            {left, {0, 30, 26, h - 20}},
            {right, {w - 40, 30, w, h - 20}},
            {client, {26, 30, w - 40, h - 20}},
            {loose, {50, 50, 83, 94}},
        };
        for (const Case& k : cases) EXPECT_EQ(k.control->BoundsRect(), k.bounds);
    };
    check();
    // The parent's resize moves them all again; a hidden one gives its edge up.
    form.SetBounds(0, 0, 360, 240);
    // Makes sure the resize really changed the client area; otherwise the checks against the new
    // size would prove little.
    EXPECT_NE(form.ClientWidth(), w);
    const int32_t w2 = form.ClientWidth(), h2 = form.ClientHeight();
    // With the top edge free, left and client start at 0 instead of 30, while the bottom control
    // still holds its 20 pixels.
    top->SetVisible(false);
    EXPECT_EQ(left->BoundsRect(), (TRect{0, 0, 26, h2 - 20}));
    EXPECT_EQ(client->BoundsRect(), (TRect{26, 0, w2 - 40, h2 - 20}));
}

TEST(Caret, ShowsAtItsPlaceAndSizeAndGoesWhenHidden) {
    TFormFixture f;
    f.A->Painter = [](TCanvas& c) { Fill(c, TRect{0, 0, 100, 80}, kWhite); };
    f.A->Repaint();
    CreateCaret(*f.A, 2, 14);
    SetCaretPos(*f.A, 20, 30);
    EXPECT_EQ(PixelOfA(f, 20, 30), kWhite) << "created hidden";
    ShowCaret(*f.A);
    EXPECT_EQ(CaretRect(*f.A), (TRect{20, 30, 22, 44}));
    struct Case {
        int32_t x, y;
        TColor color;
    };
    // The caret covers x 20 to 21 and y 30 to 43. The first two points are its opposite corners;
    // the others lie just right of it, just below it and just left of it.
    const Case shown[] = {
        {20, 30, 0}, {21, 43, 0}, {22, 30, kWhite}, {20, 44, kWhite}, {19, 35, kWhite}};
    for (const Case& c : shown) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(PixelOfA(f, c.x, c.y), c.color);
    }
    // Moving a shown caret must also restore the old place. The new rectangle is {50, 5, 52, 19},
    // so (51, 18), used from here on, is its last pixel.
    SetCaretPos(*f.A, 50, 5);
    EXPECT_EQ(PixelOfA(f, 20, 30), kWhite) << "moved away";
    EXPECT_EQ(PixelOfA(f, 51, 18), 0u);
    HideCaret(*f.A);
    EXPECT_EQ(PixelOfA(f, 51, 18), kWhite);
    EXPECT_TRUE(CaretRect(*f.A).IsEmpty());
    // Shown again first, so that the white pixel afterwards is the work of DestroyCaret and not of
    // the earlier HideCaret.
    ShowCaret(*f.A);
    DestroyCaret(*f.A);
    EXPECT_EQ(PixelOfA(f, 51, 18), kWhite);
    // Each window has its own.
    CreateCaret(*f.B, 1, 10);
    ShowCaret(*f.B);
    EXPECT_TRUE(CaretRect(*f.A).IsEmpty());
    EXPECT_FALSE(CaretRect(*f.B).IsEmpty());
}

TEST(ScrollBars, ShowRangePageAndPositionAndSendScrollCodes) {
    TFormFixture f;
    int32_t fullWidth = f.A->ClientWidth();
    f.A->SetScrollBars(TScrollStyle::ssVertical);
    // The values are the minimum, maximum, page and position, in that order. The horizontal bar
    // gets the same ones, to show that a range alone does not bring up a bar the style leaves out.
    SetScrollInfo(*f.A, TScrollBarKind::sbVertical, TScrollInfo{0, 99, 10, 20, 0});
    SetScrollInfo(*f.A, TScrollBarKind::sbHorizontal, TScrollInfo{0, 99, 10, 20, 0});
    EXPECT_TRUE(TDriver::ScrollBarShown(*f.A, TScrollBarKind::sbVertical));
    EXPECT_FALSE(TDriver::ScrollBarShown(*f.A, TScrollBarKind::sbHorizontal)) << "not in style";
    EXPECT_LT(f.A->ClientWidth(), fullWidth);
    TScrollInfo qt = TDriver::ScrollBarState(*f.A, TScrollBarKind::sbVertical);
    EXPECT_EQ(qt.Min, 0);
    // The bar's maximum is the last position that still fills a page, not the end of the range: 99
    // - 10 + 1 = 90.
    EXPECT_EQ(qt.Max, 90);
    EXPECT_EQ(qt.Page, 10);
    EXPECT_EQ(qt.Pos, 20);

    struct Case {
        const char* what;
        std::function<void()> use;
        TLog messages;
    };
    // The first number in a message is the scroll code, the second a position, which is 0 for
    // these codes. Each use sends its own code and then 8, which ends the scroll.
    const Case cases[] = {
        {"line down",
         [&] { TDriver::ClickScrollArrow(*f.A, TScrollBarKind::sbVertical, true); },
         {"A:vscroll 1 0", "A:vscroll 8 0"}},
        {"line up",
         [&] { TDriver::ClickScrollArrow(*f.A, TScrollBarKind::sbVertical, false); },
         {"A:vscroll 0 0", "A:vscroll 8 0"}},
        {"page down",
         [&] { TDriver::ClickScrollPage(*f.A, TScrollBarKind::sbVertical, true); },
         {"A:vscroll 3 0", "A:vscroll 8 0"}},
        {"page up",
         [&] { TDriver::ClickScrollPage(*f.A, TScrollBarKind::sbVertical, false); },
         {"A:vscroll 2 0", "A:vscroll 8 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the position back to 20 so no case depends on the one before. The log is cleared
        // after this call, leaving only messages from the use itself.
        SetScrollInfo(*f.A, TScrollBarKind::sbVertical, TScrollInfo{0, 99, 10, 20, 0});
        f.Log.clear();
        c.use();
        EXPECT_EQ(f.Log, c.messages);
    }
    // A drag of the thumb: its positions while dragged, where it was let go,
    // then the end.
    SetScrollInfo(*f.A, TScrollBarKind::sbVertical, TScrollInfo{0, 99, 10, 20, 0});
    f.Log.clear();
    TDriver::DragScrollThumb(*f.A, TScrollBarKind::sbVertical, 12);
    ASSERT_EQ(f.Log.size(), 3u);
    // Where the thumb lands depends on the bar's size in pixels, so the position is read from the
    // message. It need only be past the starting 20, and the release (code 4) must then repeat the
    // position tracked (code 5).
    int32_t track = std::stoi(f.Log[0].substr(std::string("A:vscroll 5 ").size()));
    EXPECT_GT(track, 20);
    EXPECT_EQ(f.Log[0].rfind("A:vscroll 5 ", 0), 0u);
    EXPECT_EQ(f.Log[1], "A:vscroll 4 " + std::to_string(track));
    EXPECT_EQ(f.Log[2], "A:vscroll 8 0");

    // A range within the page hides the bar.
    SetScrollInfo(*f.A, TScrollBarKind::sbVertical, TScrollInfo{0, 9, 10, 0, 0});
    EXPECT_FALSE(TDriver::ScrollBarShown(*f.A, TScrollBarKind::sbVertical));
    EXPECT_EQ(f.A->ClientWidth(), fullWidth);
    // Positions are kept within the range.
    SetScrollInfo(*f.A, TScrollBarKind::sbVertical, TScrollInfo{0, 99, 10, 500, 0});
    EXPECT_EQ(GetScrollInfo(*f.A, TScrollBarKind::sbVertical).Pos, 90);
}

TEST(Cursors, BecomeQtShapesOverriddenByTheScreenCursor) {
    TFormFixture f;
    struct Case {
        TCursor cursor;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {crDefault, Qt::ArrowCursor},      {crArrow, Qt::ArrowCursor},
        {crIBeam, Qt::IBeamCursor},        {crHandPoint, Qt::PointingHandCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeNESW, Qt::SizeBDiagCursor},
        {crSizeNS, Qt::SizeVerCursor},     {crSizeWE, Qt::SizeHorCursor},
        {crUpArrow, Qt::UpArrowCursor},    {crHSplit, Qt::SplitHCursor},
        {crVSplit, Qt::SplitVCursor},      {crMultiDrag, Qt::DragMoveCursor},
        {crDrag, Qt::DragCopyCursor},      {crHourGlass, Qt::WaitCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        f.A->SetCursor(c.cursor);
        EXPECT_EQ(TDriver::CursorShape(*f.A), c.shape);
    }
    f.A->SetCursor(crIBeam);
    // Here -1 stands for no override: the screen cursor is at its default and A's own cursor
    // applies.
    EXPECT_EQ(TDriver::OverrideCursorShape(), -1);
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(TDriver::OverrideCursorShape(), Qt::WaitCursor);
    EXPECT_EQ(TDriver::CursorShape(*f.A), Qt::WaitCursor);
    Screen().SetCursor(crSizeNS);
    EXPECT_EQ(TDriver::OverrideCursorShape(), Qt::SizeVerCursor);
    // Setting the default removes the override altogether, even after two cursors in a row, and
    // A's I-beam, untouched meanwhile, shows again.
    Screen().SetCursor(crDefault);
    EXPECT_EQ(TDriver::OverrideCursorShape(), -1);
    EXPECT_EQ(TDriver::CursorShape(*f.A), Qt::IBeamCursor);
    // Survives a re-made window.
    f.A->RecreateWnd();
    EXPECT_EQ(TDriver::CursorShape(*f.A), Qt::IBeamCursor);
}

TEST(Screen, GivesItsResolutionAndTheDoubleClickTime) {
    TUiDriver::Start();
    // The real values depend on the machine, so the test asks only that they are positive and that
    // both ways of reading the resolution agree.
    EXPECT_GT(Screen().PixelsPerInch(), 0);
    EXPECT_EQ(Screen().PixelsPerInch(), ScreenPixelsPerInch());
    EXPECT_GT(Application().DoubleClickTime(), 0);
}

}  // namespace
}  // namespace window_test
