// Combo boxes through real Qt input: a list-style box chosen by a click in
// its dropped-down list and by the arrow keys with OnChange once per
// change; an owner-drawn box whose items the handler paints with their
// state; the notifications in the order the user's actions give them; the
// style switched at run time keeping the items.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace combo_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
    TDriver::KeyClick(key, modifiers, text);
    Settle();
}

// A combo box that logs its notifications.
class TLoggingCombo : public TComboBox {
  public:
    TLoggingCombo(TComponent* owner, std::vector<std::string>& log) : TComboBox(owner), FLog(log) {}
    void WndProc(TMessage& message) override {
        if (message.Msg == CN_COMMAND) {
            switch (message.WParam >> 16) {
                case CBN_DROPDOWN:
                    FLog.push_back("dropdown");
                    break;
                case CBN_CLOSEUP:
                    FLog.push_back("closeup");
                    break;
                case CBN_SELCHANGE:
                    FLog.push_back("selchange");
                    break;
                case CBN_SELENDOK:
                    FLog.push_back("selendok");
                    break;
                case CBN_SELENDCANCEL:
                    FLog.push_back("selendcancel");
                    break;
                default:
                    break;
            }
        }
        TComboBox::WndProc(message);
    }

  private:
    std::vector<std::string>& FLog;
};

struct TComboForm {
    TComboForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(80, 80, 300, 260);
        Combo = new TLoggingCombo(Form.get(), Log);
        Combo->SetName("Sizes");
        Combo->SetParent(Form.get());
        Combo->SetBounds(10, 10, 150, 24);
        Combo->SetStyle(TComboBoxStyle::csDropDownList);
        for (const char* s : {" 8", " 10", " 12", " 14", " 18", " 24", " 36", " 48", " 72", " 96"})
            Combo->Items().Add(s);
        Combo->OnChange = [this](TObject*) { Log.push_back("change"); };
        Other = new TEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetBounds(10, 200, 100, 24);
        TDriver::ShowActive(*Form);
        Combo->SetFocus();
        Settle();
    }
    ~TComboForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    // Clicks item Index of the open list.
    void ClickItem(int32_t index) {
        TWinControl* list = Combo->ListWindow();
        ASSERT_NE(list, nullptr);
        int32_t h = Combo->ItemHeight();
        TDriver::Click(*list, 10, index * h + h / 2);
        Settle();
    }
    std::vector<std::string> Log;
    std::unique_ptr<TForm> Form;
    TLoggingCombo* Combo = nullptr;
    TEdit* Other = nullptr;
};

TEST(ComboBoxes, AListBoxIsChosenByClickAndByArrowKeys) {
    TComboForm f;
    // A click on the field opens the list under it.
    TDriver::ClickCenter(*f.Combo);
    Settle();
    ASSERT_TRUE(f.Combo->DroppedDown());
    EXPECT_TRUE(TDriver::ShownAsPopup(*f.Combo->ListWindow()));
    TRect list = TDriver::ScreenGeometry(*f.Combo->ListWindow());
    TPoint below = f.Combo->ClientToScreen(TPoint{0, f.Combo->Height()});
    EXPECT_EQ(list.Left, below.X);
    EXPECT_EQ(list.Top, below.Y);
    // DropDownCount items show; the rest scroll.
    EXPECT_EQ(list.Height(), 8 * f.Combo->ItemHeight() + 2);
    EXPECT_TRUE(TDriver::ScrollBarShown(*f.Combo->ListWindow(), TScrollBarKind::sbVertical));
    // The open list as shown, into the build tree.
    EXPECT_TRUE(TDriver::SaveGrab(*f.Combo->ListWindow(), "combo-list.png"));
    f.ClickItem(2);
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(f.Combo->ItemIndex(), 2);
    EXPECT_EQ(f.Combo->Text(), u" 12");
    EXPECT_EQ(f.Log,
              (std::vector<std::string>{"dropdown", "selendok", "closeup", "selchange", "change"}));
    // Closed, the arrows choose directly: one change each.
    f.Log.clear();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ(f.Combo->ItemIndex(), 3);
    EXPECT_EQ(std::count(f.Log.begin(), f.Log.end(), "change"), 3);
    Key(Qt::Key_End);
    EXPECT_EQ(f.Combo->ItemIndex(), 9);
    f.Log.clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(f.Log.empty()) << "no change past the end";
    Key(Qt::Key_Home);
    EXPECT_EQ(f.Combo->ItemIndex(), 0);
    // Open by F4, browse, choose by Return.
    f.Log.clear();
    Key(Qt::Key_F4);
    ASSERT_TRUE(f.Combo->DroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(f.Combo->ItemIndex(), 0) << "browsing changes nothing";
    Key(Qt::Key_Return, 0, u"\r");
    EXPECT_EQ(f.Combo->ItemIndex(), 2);
    EXPECT_EQ(f.Log,
              (std::vector<std::string>{"dropdown", "selendok", "closeup", "selchange", "change"}));
}

TEST(ComboBoxes, EscapeAndAClickElsewhereCancel) {
    TComboForm f;
    f.Combo->SetItemIndex(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(f.Combo->DroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Escape, 0, u"\x1b");
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(f.Combo->ItemIndex(), 1);
    EXPECT_EQ(f.Log, (std::vector<std::string>{"dropdown", "selendcancel", "closeup"}));
    // A click on another control closes the list and is used up.
    f.Log.clear();
    TDriver::ClickCenter(*f.Combo);
    Settle();
    ASSERT_TRUE(f.Combo->DroppedDown());
    TDriver::ClickCenter(*f.Other);
    Settle();
    EXPECT_FALSE(f.Combo->DroppedDown());
    EXPECT_EQ(f.Log, (std::vector<std::string>{"dropdown", "selendcancel", "closeup"}));
    EXPECT_EQ(f.Combo->ItemIndex(), 1);
}

TEST(ComboBoxes, OwnerDrawnItemsArePaintedByTheHandlerWithTheirState) {
    TComboForm f;
    f.Combo->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    f.Combo->SetItemHeight(18);
    struct TDrawn {
        int32_t Index;
        TRect Rect;
        bool Selected;
        bool Edit;
    };
    std::vector<TDrawn> drawn;
    const TColor colours[] = {clRed, clGreen, clBlue};
    f.Combo->OnDrawItem = [&](TWinControl* control, int32_t index, const TRect& rect,
                              TOwnerDrawState state) {
        drawn.push_back({index, rect, state.Contains(TOwnerDrawStateItem::odSelected),
                         state.Contains(TOwnerDrawStateItem::odComboBoxEdit)});
        TCanvas& canvas = static_cast<TCustomComboBox*>(control)->Canvas();
        canvas.Brush().Color = index >= 0 ? colours[index % 3] : clWhite;
        canvas.FillRect(rect);
    };
    f.Combo->SetItemIndex(1);
    f.Combo->Repaint();
    Settle();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().Index, 1);
    EXPECT_TRUE(drawn.back().Edit);
    EXPECT_TRUE(drawn.back().Selected) << "the focused field's item";
    Key(Qt::Key_F4);
    drawn.clear();
    f.Combo->ListWindow()->Repaint();
    // The field repaints too as the list opens; the list's items are these.
    std::erase_if(drawn, [](const TDrawn& d) { return d.Edit; });
    // Each shown item painted into its own rectangle; the current one selected.
    ASSERT_GE(drawn.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(drawn[i].Index, static_cast<int32_t>(i));
        EXPECT_EQ(drawn[i].Rect.Top, static_cast<int32_t>(i) * 18);
        EXPECT_EQ(drawn[i].Rect.Height(), 18);
        EXPECT_EQ(drawn[i].Selected, i == 1);
        EXPECT_FALSE(drawn[i].Edit);
    }
    Key(Qt::Key_Escape, 0, u"\x1b");
    // A variable owner-drawn box asks each item's height.
    f.Combo->SetStyle(TComboBoxStyle::csOwnerDrawVariable);
    std::vector<int32_t> measured;
    f.Combo->OnMeasureItem = [&](TWinControl*, int32_t index, int32_t& height) {
        measured.push_back(index);
        height = 10 + index;
    };
    Key(Qt::Key_F4);
    EXPECT_EQ(measured.size(), 10u);
    TRect list = TDriver::ScreenGeometry(*f.Combo->ListWindow());
    EXPECT_EQ(list.Height(), 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 2);
    Key(Qt::Key_Escape, 0, u"\x1b");
}

TEST(ComboBoxes, SwitchingTheStyleKeepsTheItemsAndTheChoice) {
    TComboForm f;
    f.Combo->SetItemIndex(4);
    f.Combo->SetStyle(TComboBoxStyle::csDropDown);
    ASSERT_NE(f.Combo->EditField(), nullptr);
    EXPECT_EQ(f.Combo->Items().Count(), 10);
    EXPECT_EQ(f.Combo->ItemIndex(), 4);
    EXPECT_EQ(f.Combo->Text(), u" 18");
    // The editable field takes typing; OnChange follows it.
    f.Combo->SetFocus();
    Settle();
    f.Log.clear();
    Key(Qt::Key_End);
    TDriver::Type("5");
    Settle();
    EXPECT_EQ(f.Combo->Text(), u" 185");
    EXPECT_EQ(f.Log, std::vector<std::string>{"change"});
    // The arrows still choose from the list.
    f.Log.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(f.Combo->Text(), u" 24");
    f.Combo->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    EXPECT_EQ(f.Combo->EditField(), nullptr);
    EXPECT_EQ(f.Combo->Items().Count(), 10);
    EXPECT_EQ(f.Combo->ItemIndex(), 5);
    EXPECT_EQ(f.Combo->Text(), u" 24");
    // Sorted items with their objects.
    TObject marker;
    f.Combo->Items().Clear();
    f.Combo->SetSorted(true);
    f.Combo->Items().AddObject("b", nullptr);
    f.Combo->Items().AddObject("a", &marker);
    EXPECT_EQ(f.Combo->Items().Strings(0), "a");
    EXPECT_EQ(f.Combo->Items().Objects(0), &marker);
}

}  // namespace
}  // namespace combo_test
