// Image lists, named images, pop-up menus and windowless controls through
// real Qt input: 16 x 16 images with a white mask drawn as they are and
// greyed; a named image found and an unknown name refused; a menu popped at
// a point and by a right click, OnPopup hiding an item first, a click
// choosing once, Escape and a click elsewhere closing it without a choice,
// disabled, hidden and separator items never chosen; a speed button, tool
// buttons and a test windowless control painted in their panel's grab,
// getting their clicks, with the panel's window under them.
#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/imglist.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;

namespace menus_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// Two 16 x 16 images side by side on white: a black square, a red cross.
std::unique_ptr<TBitmap> TwoImages() {
    auto strip = GraphicsBackend().CreateBitmap();
    strip->SetSize(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) strip->SetPixel(x, y, clWhite);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) strip->SetPixel(x, y, clBlack);
    for (int i = 2; i < 14; ++i) {
        strip->SetPixel(16 + i, i, clRed);
        strip->SetPixel(16 + 15 - i, i, clRed);
    }
    return strip;
}

TEST(ImageLists, MaskedImagesDrawAsTheyAreAndGreyed) {
    TDriver::Start();
    TImageList images(nullptr, 16, 16);
    auto strip = TwoImages();
    EXPECT_EQ(images.AddMasked(*strip, clWhite), 0);
    EXPECT_EQ(images.Count(), 2);
    EXPECT_TRUE(images.Transparent(0, 0, 0));
    EXPECT_FALSE(images.Transparent(0, 5, 5));
    auto target = GraphicsBackend().CreateBitmap();
    target->SetSize(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) target->SetPixel(x, y, clLime);
    images.Draw(target->Canvas(), 0, 0, 0, true);
    images.Draw(target->Canvas(), 20, 0, 0, false);
    EXPECT_EQ(target->Pixel(1, 1), clLime) << "the mask leaves the target";
    EXPECT_EQ(target->Pixel(6, 6), clBlack);
    EXPECT_EQ(target->Pixel(21, 1), clLime);
    EXPECT_EQ(target->Pixel(26, 6), ColorToRGB(clBtnShadow)) << "greyed";
    EXPECT_EQ(target->Pixel(32, 12), ColorToRGB(clBtnHighlight)) << "the emboss below right";
    // The second image and an index out of range.
    auto one = GraphicsBackend().CreateBitmap();
    images.GetBitmap(1, *one);
    EXPECT_EQ(one->Pixel(2, 2), clRed);
    EXPECT_EQ(one->Pixel(0, 5), clWhite);
    images.Draw(target->Canvas(), 0, 0, 7, true);
    EXPECT_EQ(target->Pixel(1, 1), clLime);
}

TEST(NamedImages, FoundByNameAndUnknownNamesRefused) {
    TDriver::Start();
    static const TNamedImage kImages[] = {
        {"TEST_ARROW", 4, 2, ". FFFFFF X 000000 r FF0000", "X..XXXr."},
    };
    if (!NamedImageExists("test_arrow")) RegisterNamedImages(kImages);
    EXPECT_TRUE(NamedImageExists("Test_Arrow"));
    auto bitmap = GraphicsBackend().CreateBitmap();
    LoadNamedImage("TEST_ARROW", *bitmap);
    EXPECT_EQ(bitmap->Width(), 4);
    EXPECT_EQ(bitmap->Height(), 2);
    EXPECT_EQ(bitmap->Pixel(0, 0), clBlack);
    EXPECT_EQ(bitmap->Pixel(1, 0), clWhite);
    EXPECT_EQ(bitmap->Pixel(2, 1), clRed) << "RRGGBB text as a colour";
    try {
        LoadNamedImage("NO_SUCH_IMAGE", *bitmap);
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource NO_SUCH_IMAGE not found");
    }
    EXPECT_THROW(RegisterNamedImages(kImages), Exception) << "twice";
    static const TNamedImage kBad[] = {
        {"TEST_SHORT", 3, 3, ". FFFFFF", "...."},
        {"TEST_COLOUR", 1, 1, ". FFFFFF", "Q"},
        {"TEST_PALETTE", 1, 1, ".FFFFFF", "."},
    };
    for (const TNamedImage& bad : kBad) {
        SCOPED_TRACE(bad.Name);
        EXPECT_THROW(RegisterNamedImages(std::span(&bad, 1)), Exception);
        EXPECT_FALSE(NamedImageExists(bad.Name));
    }
    TImageList images(nullptr, 4, 2);
    EXPECT_EQ(images.AddNamed("TEST_ARROW", clWhite), 0);
    EXPECT_TRUE(images.Transparent(0, 1, 0));
    EXPECT_THROW(images.AddNamed("NO_SUCH_IMAGE", clWhite), EResNotFound);
}

// A windowless control that paints itself blue and logs its mouse input.
class TTestGraphic : public TGraphicControl {
  public:
    TTestGraphic(TComponent* owner, std::vector<std::string>& log)
        : TGraphicControl(owner), FLog(log) {}

  protected:
    void Paint() override {
        Canvas().Brush().Color = clBlue;
        Canvas().FillRect(ClientRect());
    }
    void MouseDown(TMouseButton, TShiftState, int32_t x, int32_t y) override {
        FLog.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    }
    void MouseUp(TMouseButton, TShiftState, int32_t x, int32_t y) override {
        FLog.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
    void Click() override { FLog.push_back("click"); }

  private:
    std::vector<std::string>& FLog;
};

struct TMenuForm {
    TMenuForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(30, 30, 400, 300);
        Panel = new TPanel(Form.get());
        Panel->SetName("Panel1");
        Panel->SetParent(Form.get());
        Panel->SetBounds(10, 10, 300, 120);
        Menu = new TPopupMenu(Form.get());
        Menu->SetName("Directions");
        for (auto [caption, tag] : {std::pair{u"Above", -1},
                                    {u"-", 0},
                                    {u"Below", 1},
                                    {u"As A Child", 0},
                                    {u"Hidden", 9}}) {
            auto* item = new TMenuItem(Form.get());
            item->SetCaption(caption);
            item->SetTag(tag);
            item->OnClick = [this](TObject* sender) {
                Chosen.push_back(static_cast<TMenuItem*>(sender)->Tag());
            };
            Menu->Items().Add(item);
        }
        Menu->Items().Items(2)->SetEnabled(false);
        Menu->Items().Items(4)->SetVisible(false);
        Menu->OnPopup = [this](TObject*) { ++Popups; };
        TDriver::ShowActive(*Form);
        Settle();
    }
    ~TMenuForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    // Clicks the shown row Row of the menu (rows 20 high, separators 8).
    void ClickRow(int32_t y) {
        TDriver::Click(*Menu->MenuWindow(), 20, y);
        Settle();
    }
    std::unique_ptr<TForm> Form;
    TPanel* Panel = nullptr;
    TPopupMenu* Menu = nullptr;
    std::vector<int32_t> Chosen;
    int Popups = 0;
};

TEST(PopupMenus, PoppedAtAPointAChoiceFiresOnce) {
    TMenuForm f;
    // The keys reach the menu from the focused control.
    f.Panel->SetFocus();
    f.Menu->Popup(250, 180);
    Settle();
    ASSERT_TRUE(f.Menu->Showing());
    EXPECT_EQ(f.Popups, 1);
    EXPECT_TRUE(TDriver::ShownAsPopup(*f.Menu->MenuWindow()));
    TRect at = TDriver::ScreenGeometry(*f.Menu->MenuWindow());
    EXPECT_EQ(at.Left, 250);
    EXPECT_EQ(at.Top, 180);
    // Four shown items: Above, the line, Below, As A Child.
    EXPECT_EQ(at.Height(), 2 + 20 + 8 + 20 + 20);
    f.ClickRow(1 + 10);
    EXPECT_FALSE(f.Menu->Showing());
    EXPECT_EQ(f.Chosen, std::vector<int32_t>{-1});
    // Escape closes without a choice.
    f.Menu->Popup(250, 180);
    Settle();
    TDriver::KeyClick(Qt::Key_Escape, 0, u"\x1b");
    Settle();
    EXPECT_FALSE(f.Menu->Showing());
    EXPECT_EQ(f.Chosen, std::vector<int32_t>{-1});
    // The disabled item and the line are never chosen; the menu stays.
    f.Menu->Popup(250, 180);
    Settle();
    f.ClickRow(1 + 20 + 4);
    f.ClickRow(1 + 20 + 8 + 10);
    EXPECT_TRUE(f.Menu->Showing());
    EXPECT_EQ(f.Chosen, std::vector<int32_t>{-1});
    // The keys: Home to Above, Down past the line to Below (disabled:
    // Return does nothing), then As A Child.
    for (int key : {Qt::Key_Home, Qt::Key_Down}) TDriver::KeyClick(key, 0, u"");
    TDriver::KeyClick(Qt::Key_Return, 0, u"\r");
    Settle();
    EXPECT_TRUE(f.Menu->Showing());
    TDriver::KeyClick(Qt::Key_Down, 0, u"");
    TDriver::KeyClick(Qt::Key_Return, 0, u"\r");
    Settle();
    EXPECT_FALSE(f.Menu->Showing());
    EXPECT_EQ(f.Chosen, (std::vector<int32_t>{-1, 0}));
    // A click elsewhere closes it without a choice.
    f.Menu->Popup(250, 180);
    Settle();
    TDriver::Click(*f.Panel, 5, 5);
    Settle();
    EXPECT_FALSE(f.Menu->Showing());
    EXPECT_EQ(f.Chosen, (std::vector<int32_t>{-1, 0}));
}

TEST(PopupMenus, OnPopupChangesItemsAndARightClickPopsTheControlsMenu) {
    TMenuForm f;
    f.Menu->OnPopup = [&](TObject*) {
        ++f.Popups;
        f.Menu->Items().Items(0)->SetVisible(false);
    };
    f.Panel->SetPopupMenu(f.Menu);
    TDriver::RightClick(*f.Panel, 40, 30);
    Settle();
    ASSERT_TRUE(f.Menu->Showing());
    EXPECT_EQ(f.Popups, 1);
    EXPECT_EQ(f.Menu->PopupComponent(), f.Panel);
    TRect at = TDriver::ScreenGeometry(*f.Menu->MenuWindow());
    TPoint where = f.Panel->ClientToScreen(TPoint{40, 30});
    EXPECT_EQ(at.Left, where.X);
    EXPECT_EQ(at.Top, where.Y);
    // Above was hidden before the menu showed: the line comes first.
    EXPECT_EQ(at.Height(), 2 + 8 + 20 + 20);
    // The menu as shown (Below disabled), into the build tree.
    EXPECT_TRUE(TDriver::SaveGrab(*f.Menu->MenuWindow(), "popup-menu.png"));
    f.ClickRow(1 + 8 + 20 + 10);
    EXPECT_EQ(f.Chosen, std::vector<int32_t>{0});
    // Without AutoPopup a right click shows nothing; OnContextPopup may
    // handle it first.
    f.Menu->SetAutoPopup(false);
    TDriver::RightClick(*f.Panel, 40, 30);
    Settle();
    EXPECT_FALSE(f.Menu->Showing());
    f.Menu->SetAutoPopup(true);
    bool asked = false;
    f.Panel->OnContextPopup = [&](TObject*, TPoint p, bool& handled) {
        asked = p == TPoint{40, 30};
        handled = true;
    };
    TDriver::RightClick(*f.Panel, 40, 30);
    Settle();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(f.Menu->Showing());
    // A freed menu is no longer the control's.
    delete f.Menu;
    f.Menu = nullptr;
    EXPECT_EQ(f.Panel->PopupMenu(), nullptr);
}

TEST(WindowlessControls, PaintInTheirParentAndGetItsClicks) {
    TMenuForm f;
    std::vector<std::string> log;
    auto* probe = new TTestGraphic(f.Form.get(), log);
    probe->SetParent(f.Panel);
    probe->SetBounds(100, 20, 40, 30);
    auto* speed = new TSpeedButton(f.Form.get());
    speed->SetName("Bold");
    speed->SetParent(f.Panel);
    speed->SetBounds(10, 10, 25, 25);
    speed->SetGroupIndex(1);
    speed->SetAllowAllUp(true);
    auto strip = TwoImages();
    speed->Glyph().Assign(strip.get());
    speed->Glyph().SetSize(16, 16);
    int speedClicks = 0;
    speed->OnClick = [&](TObject*) { ++speedClicks; };
    Settle();
    // The panel's grab shows both.
    TQtBitmap grab;
    f.Panel->Update();
    f.Panel->Handle().Grab(grab);
    EXPECT_EQ(grab.Pixel(120, 35), clBlue);
    int black = 0;
    for (int y = 10; y < 35; ++y)
        for (int x = 10; x < 35; ++x)
            if (grab.Pixel(x, y) == clBlack) ++black;
    EXPECT_GE(black, 50) << "the glyph's square";
    // Their clicks, in their own coordinates; the window under them is the
    // panel's.
    TDriver::Click(*f.Panel, 110, 25);
    Settle();
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,5", "up 10,5", "click"}));
    EXPECT_EQ(TDriver::WindowAt(*f.Panel, 110, 25), f.Panel);
    TDriver::ClickCenter(*speed);
    Settle();
    EXPECT_EQ(speedClicks, 1);
    EXPECT_TRUE(speed->Down());
    TDriver::ClickCenter(*speed);
    Settle();
    EXPECT_EQ(speedClicks, 2);
    EXPECT_FALSE(speed->Down());
    // A press that leaves before the release is no click.
    TDriver::Mouse(*f.Panel, TUiDriver::TMouseAction::maPress, TMouseButton::mbLeft, 110, 25);
    TDriver::Mouse(*f.Panel, TUiDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 250, 100);
    Settle();
    EXPECT_EQ(log.back(), "up 150,80");
    // A hidden windowless control gets nothing.
    probe->Hide();
    log.clear();
    TDriver::Click(*f.Panel, 110, 25);
    Settle();
    EXPECT_TRUE(log.empty());
}

TEST(WindowlessControls, ToolButtonsShowImagesAndKeepTheirGroupState) {
    TMenuForm f;
    TImageList images(nullptr, 16, 16);
    auto strip = TwoImages();
    images.AddMasked(*strip, clWhite);
    auto* bar = new TToolBar(f.Form.get());
    bar->SetParent(f.Form.get());
    bar->SetBounds(0, 150, 300, 30);
    bar->SetImages(&images);
    std::vector<TToolButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* b = new TToolButton(f.Form.get());
        b->SetStyle(i == 2 ? TToolButtonStyle::tbsButton : TToolButtonStyle::tbsCheck);
        b->SetGrouped(i < 2);
        b->SetImageIndex(i % 2);
        b->SetHint(u"Button " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
        b->SetToolBar(bar);
        buttons.push_back(b);
    }
    buttons[1]->SetEnabled(false);
    Settle();
    EXPECT_EQ(buttons[1]->Left(), buttons[0]->Left() + bar->ButtonWidth());
    TQtBitmap grab;
    bar->Update();
    bar->Handle().Grab(grab);
    TRect b0 = buttons[0]->BoundsRect();
    int black = 0, shadow = 0;
    for (int y = b0.Top; y < b0.Bottom; ++y)
        for (int x = b0.Left; x < b0.Right; ++x) black += grab.Pixel(x, y) == clBlack;
    TRect b1 = buttons[1]->BoundsRect();
    for (int y = b1.Top + 2; y < b1.Bottom - 2; ++y)
        for (int x = b1.Left + 2; x < b1.Right - 2; ++x)
            shadow += grab.Pixel(x, y) == ColorToRGB(clBtnShadow);
    EXPECT_GE(black, 50) << "image 0 as it is";
    EXPECT_GE(shadow, 10) << "image 1 greyed on the disabled button";
    int clicks = 0;
    buttons[0]->OnClick = [&](TObject*) { ++clicks; };
    TDriver::ClickCenter(*buttons[0]);
    Settle();
    EXPECT_TRUE(buttons[0]->Down());
    EXPECT_EQ(clicks, 1);
    TDriver::ClickCenter(*buttons[0]);
    Settle();
    EXPECT_TRUE(buttons[0]->Down()) << "a grouped button stays down";
    buttons[1]->SetEnabled(true);
    TDriver::ClickCenter(*buttons[1]);
    Settle();
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_FALSE(buttons[0]->Down()) << "one of the group down";
    EXPECT_EQ(buttons[2]->Hint(), u"Button 3");
    bar->SetImages(nullptr);
}

}  // namespace
}  // namespace menus_test
