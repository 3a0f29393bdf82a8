// The toolbar pack's docking pieces through real Qt input: a menu-bar
// button dropping its menu below itself, an item with items opening them in
// place of the menu, the office selectors choosing by keys (font names in
// order, a colour outside the list added, the size box's items), and the
// toolbar frame lining its controls up.
#include "platform/ui/toolpack.h"

#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/ui/form.h"
#include "platform/ui/imglist.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace toolpack_test {
namespace {

void Settle() {
    TUiDriver::WaitFor([] { return false; }, 30);
}

// A form with a dock, a menu bar of two menu buttons and a toolbar frame
// holding the three selectors.
struct TPackForm {
    TPackForm() {
        TUiDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 600, 300);
        Dock = new TAdvDockPanel(Form.get());
        Dock->SetParent(Form.get());
        Dock->SetBounds(0, 0, 600, 30);
        Bar = new TToolBar(Form.get());
        Bar->SetParent(Dock);
        Bar->SetBounds(3, 2, 130, 26);
        Bar->SetShowCaptions(true);
        Bar->SetButtonSize(60, 22);
        for (const char16_t* Caption : {u"Document", u"Format"}) {
            auto* Menu = new TPopupMenu(Form.get());
            auto* Button = new TAdvToolBarMenuButton(Form.get());
            Button->SetCaption(Caption);
            Button->SetToolBar(Bar);
            Button->DropDownMenu = Menu;
            Buttons.push_back(Button);
        }
        Frame = new TAdvToolBar(Form.get());
        Frame->SetParent(Dock);
        Frame->SetBounds(140, 2, 10, 26);
        Fonts = new TAdvOfficeFontSelector(Form.get());
        Fonts->SetBounds(0, 0, 140, 20);
        Size = new TAdvOfficeFontSizeSelector(Form.get());
        Size->SetBounds(0, 0, 44, 20);
        for (const char* S : {"8", "10", "12"}) Size->Items().Add(S);
        Colour = new TAdvOfficeColorSelector(Form.get());
        Colour->SetBounds(0, 0, 40, 20);
        for (TWinControl* Control : std::vector<TWinControl*>{Fonts, Size, Colour})
            Frame->AddControl(Control);
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 60, 200, 24);
        TUiDriver::ShowActive(*Form);
        Edit->SetFocus();
        Settle();
    }
    void Press(int32_t Key) {
        TUiDriver::KeyClick(Key, 0, u"");
        Settle();
    }
    TMenuItem* Item(TMenuItem& Parent, const std::u16string& Caption) {
        auto* Made = new TMenuItem(Form.get());
        Made->SetCaption(Caption);
        Made->OnClick = [this, Caption](TObject*) { Clicked.push_back(Caption); };
        Parent.Add(Made);
        return Made;
    }

    std::unique_ptr<TForm> Form;
    TAdvDockPanel* Dock = nullptr;
    TToolBar* Bar = nullptr;
    std::vector<TAdvToolBarMenuButton*> Buttons;
    TAdvToolBar* Frame = nullptr;
    TAdvOfficeFontSelector* Fonts = nullptr;
    TAdvOfficeFontSizeSelector* Size = nullptr;
    TAdvOfficeColorSelector* Colour = nullptr;
    TEdit* Edit = nullptr;
    std::vector<std::u16string> Clicked;
};

// The menu drops down at the button's lower left; an item with items shows
// them in place of the menu (Return on it), the chosen one is clicked once.
TEST(ToolPack, MenuButtonDropsItsMenuAndItemsOpenTheirItems) {
    TPackForm P;
    TMenuItem& Root = P.Buttons[1]->DropDownMenu->Items();
    P.Item(Root, u"Font");
    TMenuItem* Convert = P.Item(Root, u"Convert");
    P.Item(*Convert, u"Lowercase");
    P.Item(*Convert, u"Uppercase");
    TUiDriver::ClickCenter(*P.Buttons[1]);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return P.Buttons[1]->DropDownMenu->Showing(); }));
    TWinControl* Menu = P.Buttons[1]->DropDownMenu->MenuWindow();
    const TRect Shown = TUiDriver::ScreenGeometry(*Menu);
    const TPoint Drop = P.Buttons[1]->DropPoint();
    EXPECT_EQ(Shown.Left, Drop.X);
    EXPECT_EQ(Shown.Top, Drop.Y);
    EXPECT_EQ(Drop.Y,
              TUiDriver::ScreenGeometry(*P.Bar).Top + P.Buttons[1]->Top() + P.Buttons[1]->Height());
    // Convert (the second item), then its second item.
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Return);
    EXPECT_TRUE(P.Buttons[1]->DropDownMenu->Showing()) << "the items of Convert show";
    EXPECT_TRUE(P.Clicked.empty());
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Return);
    EXPECT_FALSE(P.Buttons[1]->DropDownMenu->Showing());
    EXPECT_EQ(P.Clicked, (std::vector<std::u16string>{u"Uppercase"}));
    // A click on an item with items opens them too; Escape closes.
    TUiDriver::ClickCenter(*P.Buttons[1]);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return P.Buttons[1]->DropDownMenu->Showing(); }));
    const TRect Second = P.Buttons[1]->DropDownMenu->MenuWindow()->ClientRect();
    TUiDriver::Click(*P.Buttons[1]->DropDownMenu->MenuWindow(), 20, Second.Height() * 3 / 4);
    Settle();
    EXPECT_TRUE(P.Buttons[1]->DropDownMenu->Showing());
    P.Press(Qt::Key_Escape);
    EXPECT_FALSE(P.Buttons[1]->DropDownMenu->Showing());
    EXPECT_EQ(P.Clicked.size(), 1u);
}

// The font selector lists the font table's names in order and reports the
// chosen one; a name it lacks is added when shown.
TEST(ToolPack, FontSelectorChoosesByName) {
    TPackForm P;
    std::vector<std::string> Names;
    for (int32_t i = 0; i < P.Fonts->Items().Count(); ++i)
        Names.push_back(P.Fonts->Items().Strings(i));
    EXPECT_TRUE(P.Fonts->Sorted());
    for (const std::string& Name : FontTableNames()) EXPECT_GE(P.Fonts->Items().IndexOf(Name), 0);
    ASSERT_GE(Names.size(), 2u);
    std::vector<std::string> Chosen;
    P.Fonts->OnSelectFontName = [&](TObject*, const std::string& Name) { Chosen.push_back(Name); };
    P.Fonts->SetSelectedFontName(Names.at(0));
    EXPECT_TRUE(Chosen.empty()) << "showing a name fires nothing";
    TUiDriver::ClickCenter(*P.Fonts);
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Return);
    EXPECT_EQ(Chosen, (std::vector<std::string>{Names.at(1)}));
    EXPECT_EQ(P.Fonts->SelectedFontName(), Names.at(1));
    P.Fonts->SetSelectedFontName("No Such Face");
    EXPECT_EQ(P.Fonts->SelectedFontName(), "No Such Face");
    EXPECT_EQ(P.Fonts->Items().Count(), static_cast<int32_t>(Names.size()) + 1);
}

// The colour selector starts at "Automatic" (no colour), reports the
// colour chosen by keys, and shows a colour outside its list by adding it.
TEST(ToolPack, ColourSelectorReportsColours) {
    TPackForm P;
    EXPECT_EQ(P.Colour->SelectedColor(), clNone);
    std::vector<TColor> Chosen;
    P.Colour->OnSelectColor = [&](TObject*, TColor C) { Chosen.push_back(C); };
    TUiDriver::ClickCenter(*P.Colour);
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Return);
    EXPECT_EQ(Chosen, (std::vector<TColor>{0x000000}));
    const int32_t Before = P.Colour->Items().Count();
    P.Colour->SetSelectedColor(0x0000FF);
    EXPECT_EQ(P.Colour->Items().Strings(P.Colour->ItemIndex()), "Red");
    P.Colour->SetSelectedColor(0x123456);
    EXPECT_EQ(P.Colour->Items().Count(), Before + 1);
    EXPECT_EQ(P.Colour->Items().Strings(P.Colour->ItemIndex()), "#123456");
    EXPECT_EQ(P.Colour->SelectedColor(), 0x123456u);
    EXPECT_EQ(Chosen.size(), 1u) << "showing a colour fires nothing";
}

// With a glyph the colour selector's field shows the glyph with a bar of the
// chosen colour beneath it, an outline alone for no colour; an unknown
// glyph name is refused.
TEST(ToolPack, ColourSelectorShowsItsGlyphAboveTheColour) {
    static const TNamedImage kGlyph[] = {
        {"toolpack_test_pen", 16, 12, ". FF00FF K 000000",
         "................"
         "................"
         ".....KKKKKK....."
         "....K......K...."
         "....K......K...."
         "....K......K...."
         "....K......K...."
         "....K......K...."
         "....K......K...."
         ".....KKKKKK....."
         "................"
         "................"},
    };
    if (!NamedImageExists(kGlyph[0].Name)) RegisterNamedImages(kGlyph);
    TPackForm P;
    EXPECT_THROW(P.Colour->SetGlyphName("toolpack_test_none", 0xFF00FF), EResNotFound);
    P.Colour->SetGlyphName(kGlyph[0].Name, 0xFF00FF);
    struct TCase {
        TColor Colour;
        int32_t BarPixels;  // of the colour in the row beneath the glyph
    };
    const TCase kCases[] = {{0x0000FF, 16}, {0x00FFFF, 16}, {clNone, 0}};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Colour);
        P.Colour->SetSelectedColor(c.Colour);
        Settle();
        std::unique_ptr<TBitmap> Shot = GraphicsBackend().CreateBitmap();
        P.Form->GrabWindow(*Shot);
        const TPoint At = P.Form->ScreenToClient(P.Colour->ClientToScreen({0, 0}));
        // The glyph's ring: its top-left corner where the ring's first
        // pixel shows.
        int32_t GlyphLeft = -1, GlyphTop = -1;
        for (int32_t y = 0; y < P.Colour->Height() && GlyphLeft < 0; ++y)
            for (int32_t x = 0; x + 16 < P.Colour->Width() && GlyphLeft < 0; ++x)
                if ((Shot->Pixel(At.X + x + 5, At.Y + y + 2) & 0xFFFFFF) == 0 &&
                    (Shot->Pixel(At.X + x + 4, At.Y + y + 3) & 0xFFFFFF) == 0 &&
                    (Shot->Pixel(At.X + x + 11, At.Y + y + 3) & 0xFFFFFF) == 0 &&
                    (Shot->Pixel(At.X + x + 5, At.Y + y + 9) & 0xFFFFFF) == 0) {
                    GlyphLeft = At.X + x;
                    GlyphTop = At.Y + y;
                }
        ASSERT_GE(GlyphLeft, 0) << "the glyph shows";
        int32_t Bar = 0;
        for (int32_t x = 0; x < 16; ++x)
            Bar += c.Colour != clNone &&
                   (Shot->Pixel(GlyphLeft + x, GlyphTop + 12) & 0xFFFFFF) == c.Colour;
        EXPECT_EQ(Bar, c.BarPixels);
        if (c.Colour == clNone) {
            EXPECT_EQ(Shot->Pixel(GlyphLeft + 8, GlyphTop + 12) & 0xFFFFFF,
                      ColorToRGB(clBtnShadow) & 0xFFFFFF)
                << "an outline";
        }
    }
}

// The size box reports the index of a chosen item and shows a size it
// lacks as typed text.
TEST(ToolPack, SizeBoxReportsItemsAndShowsOtherSizes) {
    TPackForm P;
    std::vector<int32_t> Chosen;
    P.Size->OnItemClick = [&](TObject*, int32_t I) { Chosen.push_back(I); };
    P.Size->SetSelectedText(u"10");
    EXPECT_EQ(P.Size->ItemIndex(), 1);
    TUiDriver::ClickCenter(*P.Size);
    P.Press(Qt::Key_Down);
    P.Press(Qt::Key_Return);
    EXPECT_EQ(Chosen, (std::vector<int32_t>{2}));
    P.Size->SetSelectedText(u"11.5");
    EXPECT_EQ(P.Size->Text(), u"11.5");
    EXPECT_EQ(Chosen.size(), 1u);
}

// The frame lines its controls up 3 pixels apart, centred in its height,
// and is as wide as they need.
TEST(ToolPack, ToolBarFrameLinesUpItsControls) {
    TPackForm P;
    EXPECT_EQ(P.Fonts->Left(), 5);
    EXPECT_EQ(P.Size->Left(), 5 + 140 + 3);
    EXPECT_EQ(P.Colour->Left(), 5 + 140 + 3 + 44 + 3);
    EXPECT_EQ(P.Fonts->Top(), 3);
    EXPECT_EQ(P.Frame->Width(), P.Colour->Left() + 40 + 3 + 2);
    P.Size->SetVisible(false);
    P.Frame->Arrange();
    EXPECT_EQ(P.Colour->Left(), 5 + 140 + 3);
}

}  // namespace
}  // namespace toolpack_test
