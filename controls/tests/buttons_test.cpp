// The gradient buttons under Qt's offscreen platform, driven by real mouse
// events and read back from the form's grab: the style of each state, the
// automatic pressed look, corners, the section's check box and drop-down
// menu, toggling, the modal result, glyph and caption placement, the
// disabled look and the help viewer's layer buttons.
#include "controls/buttons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/qt/uidriver.h"

using namespace controls;
using namespace platform;

namespace buttons_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;
using TDir = TSMGradientDirection;

// One pass handles what is queued now; the further passes pick up what that handling queues in
// turn, such as repaints, so that a grab taken afterwards shows the final look.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// A shown form of 420 x 300 on which buttons are made as reading a form
// resource would make them (loaded after their properties are set).
struct TButtonForm {
    TButtonForm() {
        // The driver is started before the form is made. With no owner given, the form belongs to
        // the unique_ptr alone, and it is not shown until Show, so a test can add and load its
        // buttons first.
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 420, 300);
        Form->SetColor(clWhite);
    }
    ~TButtonForm() {
        // The form takes the buttons it owns with it, so pointers returned by Add end here.
        // Messages are pumped after that, so that nothing queued by the destruction waits for the
        // next test's form.
        Form.reset();
        Application().ProcessMessages();
    }
    // The form owns the new button; callers keep a plain pointer that lasts as long as the form.
    // setup runs once parent and bounds are set but before EndLoad. With load false both load
    // calls are left out, which is how a test gets an unloaded button.
    template <class B>
    B* Add(int32_t x, int32_t y, int32_t w, int32_t h,
           const std::function<void(B&)>& setup = nullptr, bool load = true) {
        auto* button = new B(Form.get());
        if (load) button->BeginLoad();
        button->SetParent(Form.get());
        button->SetBounds(x, y, w, h);
        // An empty setup is skipped, since calling an empty std::function throws.
        if (setup) setup(*button);
        if (load) button->EndLoad();
        return button;
    }
    // Shows the form with the mouse on it, away from the buttons.
    void Show() {
        // The mouse comes to rest at (415, 295), the bottom right corner of the form. The buttons
        // of these tests end at x 140 and y 105 at the furthest, so none of them starts out hot.
        TDriver::ShowActive(*Form);
        // Twice: the first move of the program only brings the mouse into
        // the window.
        for (int32_t x : {414, 415})
            TDriver::Mouse(*Form, TAction::maMove, TMouseButton::mbLeft, x, 295);
        Settle();
    }
    // The colour the form shows at a point of the button.
    TColor At(TWinControl& button, int32_t x, int32_t y) {
        // Settling first lets a change made just before the call reach the screen. x and y count
        // from the button's corner; adding Left and Top turns them into form coordinates, which
        // holds only for a button placed directly on the form. The mask drops the top byte, so the
        // result compares with plain colours such as clRed.
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab->Pixel(button.Left() + x, button.Top() + y) & 0xFFFFFF;
    }
    // Coordinates are the button's own, so negative ones take the mouse off it: (-15, -15) on a
    // button at (20, 20) is the form's point (5, 5).
    void Move(TWinControl& button, int32_t x, int32_t y) {
        TDriver::Mouse(button, TAction::maMove, TMouseButton::mbLeft, x, y);
        Settle();
    }
    // Press and release are separate calls so that a test can grab the pressed look, or find a
    // menu open, in between.
    void Press(TWinControl& button, int32_t x, int32_t y, bool press) {
        TDriver::Mouse(button, press ? TAction::maPress : TAction::maRelease, TMouseButton::mbLeft,
                       x, y);
        Settle();
    }
    // The move makes the button hot before the press. The mouse stays there afterwards, so a later
    // grab does not show the resting look until Move takes it away.
    void Click(TWinControl& button, int32_t x, int32_t y) {
        Move(button, x, y);
        Press(button, x, y, true);
        Press(button, x, y, false);
    }
    std::unique_ptr<TForm> Form;
};

// With direction fdNone the face is one colour instead of a gradient, so a single pixel can be
// compared exactly.
void Solid(TzuvBaseButtonStyle& style, TColor color) {
    style.SetDirection(TDir::fdNone);
    style.SetSolidColor(color);
}

TEST(Buttons, OnlyALoadedButtonPaintsItsFace) {
    TButtonForm f;
    // Both buttons get the same red face, so the BeginLoad and EndLoad pair is what decides
    // whether the red appears.
    auto setup = [](TzuvButton& b) { Solid(b.StyleUp(), clRed); };
    TzuvButton* loaded = f.Add<TzuvButton>(10, 10, 80, 30, setup);
    TzuvButton* unloaded = f.Add<TzuvButton>(10, 60, 80, 30, setup, false);
    f.Show();
    EXPECT_EQ(f.At(*loaded, 40, 15), clRed);
    EXPECT_NE(f.At(*unloaded, 40, 15), clRed);
}

TEST(Buttons, EachStateShowsItsStyle) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 100, 30, [](TzuvButton& b) {
        Solid(b.StyleUp(), clLime);
        Solid(b.StyleOver(), clYellow);
        Solid(b.StyleDown(), clBlue);
    });
    f.Show();
    EXPECT_EQ(f.At(*b, 50, 15), clLime);
    f.Move(*b, 50, 15);
    EXPECT_TRUE(b->Hot());
    // Addresses are compared, not values: the style in effect must be the button's own StyleOver
    // object, not an equal copy.
    EXPECT_EQ(&b->StyleInEffect(), &b->StyleOver());
    EXPECT_EQ(f.At(*b, 50, 15), clYellow);
    f.Press(*b, 50, 15, true);
    EXPECT_EQ(f.At(*b, 50, 15), clBlue);
    // The mouse is still over the button, so the release goes back to the hover style and not to
    // the resting one.
    f.Press(*b, 50, 15, false);
    EXPECT_EQ(f.At(*b, 50, 15), clYellow);
    f.Move(*b, -15, -15);
    EXPECT_FALSE(b->Hot());
    EXPECT_EQ(f.At(*b, 50, 15), clLime);
    // Disabled: the grey gradient from 0x808080 at the top to white.
    b->SetEnabled(false);
    EXPECT_EQ(&b->StyleInEffect(), &b->DisabledStyle());
    // In a grey all channels are equal, so the low byte stands for the colour. From 0x80 to 0xFF
    // over 30 rows is about 4 a row; the limits 0x90 and 0xF0 leave room for reading a few rows in
    // from each end, clear of the border.
    const TColor top = f.At(*b, 50, 2), bottom = f.At(*b, 50, 27);
    EXPECT_LT(top & 0xFF, 0x90);
    EXPECT_GT(bottom & 0xFF, 0xF0);
    EXPECT_EQ(b->DisabledStyle().FontColor(), 0x808080);
}

TEST(Buttons, IdenticalStylesHoverAndPressDifferently) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 100, 30);
    f.Show();
    // Without a setup the three styles keep their equal defaults. Row 3 is read because a gradient
    // and its reverse differ most near the ends and hardly at all in the middle.
    const TColor upTop = f.At(*b, 50, 3);
    f.Move(*b, 50, 15);
    // The hover look is the default gradient turned round: the direction of StyleOver itself has
    // changed from fdTopToBottom.
    EXPECT_EQ(b->StyleOver().Direction(), TDir::fdBottomToTop);
    const TColor overTop = f.At(*b, 50, 3);
    f.Press(*b, 50, 15, true);
    const TColor downTop = f.At(*b, 50, 3);
    EXPECT_NE(overTop, upTop);
    EXPECT_NE(downTop, overTop);
    f.Press(*b, 50, 15, false);
}

TEST(Buttons, CornerRoundingBoundsAndItsDiameter) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 40, 10);
    EXPECT_EQ(b->CornerRounding(), 5);
    // Values outside 0 to 10 are ignored, not pulled to the nearest bound: 11 leaves the 5 in
    // place where clamping would give 10.
    b->SetCornerRounding(11);
    b->SetCornerRounding(-1);
    EXPECT_EQ(b->CornerRounding(), 5);
    f.Show();
    // The colour is not used. The call is made for its grab, so that the diameter is read after
    // the button has painted at its present size. Rounding 5 on a button 10 high gives 3, while
    // rounding 10 on one 60 high gives the full 10.
    f.At(*b, 0, 0);
    EXPECT_EQ(b->CornerDiameter(), 3);
    b->SetCornerRounding(10);
    b->SetBounds(20, 20, 100, 60);
    f.At(*b, 0, 0);
    EXPECT_EQ(b->CornerDiameter(), 10);
}

TEST(Buttons, CheckBoxKindsToggleDown) {
    struct Case {
        TSectionTypes kind;
        bool toggles;
    };
    const Case cases[] = {
        {TSectionTypes::stStandard, false},   {TSectionTypes::stDDSplit, false},
        {TSectionTypes::stCBBoth, true},      {TSectionTypes::stCBChecked, true},
        {TSectionTypes::stCBUnchecked, true}, {TSectionTypes::stCBNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // A new form for each kind keeps the down state and the mouse position of one case out of
        // the next.
        TButtonForm f;
        TzuvButton* b = f.Add<TzuvButton>(
            20, 20, 100, 25, [&](TzuvButton& b) { b.Features().SetSectionType(c.kind); });
        int clicks = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        f.Show();
        // x 30 is well left of the section at the right edge, so the toggling comes from a click
        // on the button's main part.
        f.Click(*b, 30, 12);
        EXPECT_EQ(b->Down(), c.toggles);
        f.Click(*b, 30, 12);
        // True for both groups: a toggling kind comes up again on the second click, the others
        // never stayed down. OnClick fires for each click, the one that lifts the button included.
        EXPECT_FALSE(b->Down());
        EXPECT_EQ(clicks, 2);
    }
}

TEST(Buttons, ACheckedBoxShowsOnlyWhileDown) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 100, 25, [](TzuvButton& b) {
        b.Features().SetSectionType(TSectionTypes::stCBChecked);
    });
    f.Show();
    // The box: side 15 - 2 borders, its left edge one pixel inside the section.
    const int32_t left = 100 - 15 + 1, top = (25 - 13) / 2;
    // clBtnShadow is a system colour, so it has to be resolved to RGB before it can equal a
    // grabbed pixel.
    const TColor frame = ColorToRGB(clBtnShadow) & 0xFFFFFF;
    EXPECT_EQ(b->Features().SectionWidth(), 15);
    // With left 86 and top 6, (86, 12) is the middle of the box's left edge and (92, 6) the middle
    // of its top edge. Reading two edges once it is down tells a frame from a single line.
    EXPECT_NE(f.At(*b, left, top + 6), frame);
    f.Click(*b, 30, 12);
    ASSERT_TRUE(b->Down());
    EXPECT_EQ(f.At(*b, left, top + 6), frame);
    EXPECT_EQ(f.At(*b, left + 6, top), frame);
    f.Click(*b, 30, 12);
    EXPECT_NE(f.At(*b, left, top + 6), frame);
}

TEST(Buttons, ADropDownMenuPopsAtTheCursorOnlyInItsSection) {
    TButtonForm f;
    // The form owns the menu and the item. Both buttons below share this one menu, so it must be
    // closed after the first button's part, or Showing would prove nothing about the second.
    auto* menu = new TPopupMenu(f.Form.get());
    auto* item = new TMenuItem(f.Form.get());
    item->SetCaption(u"Print");
    menu->Items().Add(item);
    TzuvButton* split = f.Add<TzuvButton>(20, 20, 100, 25, [&](TzuvButton& b) {
        b.Features().SetSectionType(TSectionTypes::stDDSplit);
        b.Features().SetDropDownMenu(menu);
    });
    TzuvButton* whole = f.Add<TzuvButton>(20, 80, 100, 25, [&](TzuvButton& b) {
        b.Features().SetSectionType(TSectionTypes::stDDButton);
        b.Features().SetDropDownMenu(menu);
    });
    int clicks = 0;
    split->OnClick = [&](TObject*) { ++clicks; };
    f.Show();
    EXPECT_EQ(split->Features().SectionWidth(), 15);
    f.Click(*split, 40, 12);  // left of the section: a plain click
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu->Showing());
    // The section covers x 85 to 99, so 93 is inside it. The menu opens on the press, before any
    // release.
    f.Move(*split, 93, 12);
    f.Press(*split, 93, 12, true);
    // This has to stop the test on failure, because the menu window is dereferenced next.
    ASSERT_TRUE(menu->Showing());
    const TPoint cursor = split->ClientToScreen(TPoint{93, 12});
    const TRect shown = TDriver::ScreenGeometry(*menu->MenuWindow());
    EXPECT_EQ(shown.Left, cursor.X);
    EXPECT_EQ(shown.Top, cursor.Y);
    menu->CloseMenu();
    Settle();
    f.Press(*split, 93, 12, false);
    // (10, 5) is far from the right edge: with stDDButton a press outside the section's 15 pixels
    // opens the menu too.
    f.Move(*whole, 10, 5);
    f.Press(*whole, 10, 5, true);
    EXPECT_TRUE(menu->Showing());
    menu->CloseMenu();
    Settle();
    // No menu: the section goes.
    whole->Features().SetDropDownMenu(nullptr);
    EXPECT_EQ(whole->Features().SectionWidth(), 0);
}

TEST(Buttons, SectionWidthRules) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 100, 25);
    TFeatures& features = b->Features();
    // Each pair is the width set and the width kept: above 30 becomes 30, 1 to 14 becomes 15, zero
    // and below becomes 0, and 20 stays as it is.
    const int32_t cases[][2] = {{31, 30}, {30, 30}, {14, 15}, {1, 15}, {0, 0}, {-4, 0}, {20, 20}};
    for (const auto& c : cases) {
        features.SetSectionWidth(c[0]);
        EXPECT_EQ(features.SectionWidth(), c[1]) << c[0];
    }
    // The last case left a width of 20. Starting from 0 shows that the 15 below comes from
    // choosing a check box kind.
    features.SetSectionWidth(0);
    features.SetSectionType(TSectionTypes::stCBBoth);
    EXPECT_EQ(features.SectionWidth(), 15);
    EXPECT_TRUE(features.FlatCheckBox());
}

TEST(Buttons, TheModalResultReachesTheForm) {
    TDriver::Start();
    TForm dialog(nullptr);
    dialog.SetBounds(80, 80, 200, 100);
    auto* ok = new TzuvButton(&dialog);
    ok->BeginLoad();
    ok->SetParent(&dialog);
    ok->SetBounds(10, 10, 80, 25);
    ok->SetCaption(u"OK");
    ok->SetModalResult(mrOk);
    ok->EndLoad();
    // The click has to be queued before ShowModal, which does not return until the dialog closes;
    // it then runs inside the modal loop. The button's mrOk closes the dialog and comes back as
    // the result, so without the click the call would not end.
    TDriver::Later(
        [&] {
            TDriver::Mouse(*ok, TAction::maMove, TMouseButton::mbLeft, 20, 10);
            TDriver::Click(*ok, 20, 10);
        },
        50);
    EXPECT_EQ(dialog.ShowModal(), mrOk);
}

// The DBBINSERT plus: its first black pixel is at (7, 3) of the 16 x 16 glyph.
TEST(Buttons, GlyphAndCaptionByLayout) {
    struct Case {
        TGlyphPosition layout;
        // Where the glyph's top-left lands, from the caption's size.
        std::function<TPoint(TSize)> glyphAt;
    };
    // Glyph, a gap of 2 and caption are centred as one group. For a caption of 22 x 14, gpLeft
    // puts the glyph at x (120 - 40) / 2 = 40 and gpRight at 40 + 22 + 2 = 64, both at y 22; gpTop
    // puts it at y (60 - 32) / 2 = 14 and gpBottom at 14 + 14 + 2 = 30, both at x 52.
    const int32_t w = 120, h = 60;
    const Case cases[] = {
        {TGlyphPosition::gpLeft,
         [&](TSize c) {
             return TPoint{(w - (16 + c.cx + 2)) / 2, h / 2 - 8};
         }},
        {TGlyphPosition::gpRight,
         [&](TSize c) {
             return TPoint{(w - (16 + c.cx + 2)) / 2 + c.cx + 2, h / 2 - 8};
         }},
        {TGlyphPosition::gpTop,
         [&](TSize c) {
             return TPoint{w / 2 - 8, (h - (16 + c.cy + 2)) / 2};
         }},
        {TGlyphPosition::gpBottom,
         [&](TSize c) {
             return TPoint{w / 2 - 8, (h - (16 + c.cy + 2)) / 2 + c.cy + 2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout));
        TButtonForm f;
        TzuvPGButton* b = f.Add<TzuvPGButton>(20, 20, w, h, [&](TzuvPGButton& b) {
            Solid(b.StyleUp(), clWhite);
            b.SetPredefinedGlyph(TzuvPGBtnKind::pgPlus);
            b.SetCaption(u"Add");
            b.SetLayout(c.layout);
        });
        f.Show();
        // TextExtent measures with the canvas's own font, so that must first be the button's, or
        // the expected place would be worked out from another caption size.
        b->Canvas().Font().Assign(&b->Font());
        const TSize caption = b->Canvas().TextExtent(u"Add");
        const TPoint at = c.glyphAt(caption);
        // The black pixel and its white neighbours to the left and above fix the place exactly: a
        // glyph one pixel off in any direction fails one of the three.
        EXPECT_EQ(f.At(*b, at.X + 7, at.Y + 3), clBlack);
        EXPECT_EQ(f.At(*b, at.X + 6, at.Y + 3), clWhite);  // transparent background
        EXPECT_EQ(f.At(*b, at.X + 7, at.Y + 2), clWhite);
    }
}

TEST(Buttons, ADisabledGlyphIsGrey) {
    TButtonForm f;
    TzuvPGButton* b = f.Add<TzuvPGButton>(
        20, 20, 40, 40, [](TzuvPGButton& b) { b.SetPredefinedGlyph(TzuvPGBtnKind::pgTick); });
    f.Show();
    // The tick's green pixel at (13, 3) of the glyph, centred at (12, 12).
    EXPECT_EQ(f.At(*b, 12 + 13, 12 + 3), 0x008000);
    b->SetEnabled(false);
    EXPECT_EQ(f.At(*b, 12 + 13, 12 + 3), 0x808080);
    EXPECT_EQ(std::string(PredefinedGlyphName(TzuvPGBtnKind::pgMinus)), "DBBDELETE");
}

TEST(Buttons, ATransparentStyleShowsTheParent) {
    TButtonForm f;
    // Aqua is not a default colour of form or style here, so finding it in the middle of the
    // button can only mean the parent shows through. The border is still drawn in its own colour.
    f.Form->SetColor(clAqua);
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 100, 30, [](TzuvButton& b) {
        b.StyleUp().SetTransparent(true);
        b.StyleUp().SetBorderColor(clRed);
    });
    f.Show();
    EXPECT_EQ(f.At(*b, 50, 15), clAqua);
    EXPECT_EQ(f.At(*b, 50, 0), clRed);
}

// The help viewer's layer buttons: square corners, grey borders, a lime
// pressed style; they toggle and stay lime while down.
TEST(Buttons, LayerButtonsToggleAndStayLimeWhileDown) {
    TButtonForm f;
    TzuvButton* b = f.Add<TzuvButton>(20, 20, 90, 22, [](TzuvButton& b) {
        b.SetCaption(u"Developer");
        b.SetCornerRounding(0);
        for (TzuvButtonStyle* s : {&b.StyleUp(), &b.StyleOver(), &b.StyleDown()})
            s->SetBorderColor(clGray);
        Solid(b.StyleDown(), clLime);
        // stCBNone gives the toggling of the check box kinds, which is what keeps a layer button
        // down between clicks.
        b.Features().SetSectionType(TSectionTypes::stCBNone);
        b.Features().SetSectionWidth(15);
    });
    f.Show();
    EXPECT_NE(f.At(*b, 5, 11), clLime);
    f.Click(*b, 5, 11);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(f.At(*b, 5, 11), clLime);
    f.Move(*b, -10, -10);
    // A plain button would be back in its resting style with the mouse away; here the down state
    // holds the lime.
    EXPECT_EQ(f.At(*b, 5, 11), clLime);
    EXPECT_EQ(f.At(*b, 0, 0), clGray);  // square corner, grey border
    f.Click(*b, 5, 11);
    EXPECT_FALSE(b->Down());
    EXPECT_NE(f.At(*b, 5, 11), clLime);
}

}  // namespace
}  // namespace buttons_test
