// The flat edit and the flat spell-checking memo under Qt's offscreen
// platform with real key and mouse events: the editing colour, the border
// in and out of the mouse, trimming on exit, Ctrl+A and Ctrl+D, the right
// click, and misspelled words marked through a checker.
#include "controls/edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "controls/spellmemo.h"
#include "platform/ui/qt/uidriver.h"

using namespace controls;
using namespace platform;

namespace edits_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

// The driver takes Qt's key numbers (a letter's is its upper-case code) and
// modifier bits (Ctrl 0x04000000).
constexpr int kCtrl = 0x04000000;

// Pumps the queue three times, so that messages posted while one pass runs are handled by the next
// before a test looks at the result.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// A checker that knows a few words.
class TWordListChecker : public TSpellChecker {
  public:
    explicit TWordListChecker(std::set<std::string> words) : FWords(std::move(words)) {}
    bool Ready() const override { return true; }
    const std::string& Message() const override { return FMessage; }
    // Counts the call before answering, so questions about the empty word count too. The empty
    // word passes, and any other word must match an entry exactly, including its case.
    bool IsWordAcceptable(const std::string& word) override {
        ++Asked;
        return word.empty() || FWords.count(word) > 0;
    }
    int Asked = 0;

  private:
    std::set<std::string> FWords;
    // Stays empty; it is a member because Message() hands out a reference that has to outlive the
    // call.
    std::string FMessage;
};

// A shown form with a flat edit, a second edit and a flat memo.
struct TEditForm {
    TEditForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 320, 220);
        Edit = new TzuvEdit(Form.get());
        Edit->SetName("Flat");
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 200, 19);
        Other = new TzuvEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetBounds(10, 50, 200, 19);
        Memo = new TzuvSpellMemo(Form.get());
        Memo->SetParent(Form.get());
        Memo->SetBounds(10, 90, 200, 80);
        TDriver::ShowActive(*Form);
        // The mouse on the form, away from the controls (the first move of
        // the program only brings it into the window).
        for (int32_t x : {314, 315})
            TDriver::Mouse(*Form, TAction::maMove, TMouseButton::mbLeft, x, 215);
        // Focus starts on Other, so a test that focuses Edit or Memo causes a real focus change,
        // and both begin in their unfocused colour.
        Other->SetFocus();
        Settle();
    }
    // The controls were created with the form as their owner and go with it, so Edit, Other and
    // Memo must not be used after the reset. The last pump handles what the teardown left in the
    // queue.
    ~TEditForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    // Takes x and y relative to the control and adds its position, which works because the
    // controls are direct children of the form: At(*Edit, 0, 5) reads form pixel (10, 15). The
    // mask drops the top byte, so results compare with plain 24-bit colours.
    TColor At(TWinControl& control, int32_t x, int32_t y) {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab->Pixel(control.Left() + x, control.Top() + y) & 0xFFFFFF;
    }
    void Move(TWinControl& control, int32_t x, int32_t y) {
        TDriver::Mouse(control, TAction::maMove, TMouseButton::mbLeft, x, y);
        Settle();
    }
    void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
        TDriver::KeyClick(key, modifiers, text);
        Settle();
    }
    std::unique_ptr<TForm> Form;
    TzuvEdit* Edit = nullptr;
    TzuvEdit* Other = nullptr;
    TzuvSpellMemo* Memo = nullptr;
};

TEST(FlatEdits, DefaultsAsConstructed) {
    TEditForm f;
    EXPECT_EQ(f.Edit->Height(), 19);
    EXPECT_FALSE(f.Edit->Ctl3D());
    EXPECT_FALSE(f.Edit->AutoSize());
    EXPECT_FALSE(f.Edit->TrimOnExit());
    EXPECT_EQ(f.Edit->BorderColor(), 0xC0C0C0);
    EXPECT_EQ(f.Edit->BorderColorHot(), 0x000000);
    EXPECT_EQ(f.Edit->ColorEditing(), 0x97FFFF);
    EXPECT_FALSE(f.Memo->Ctl3D());
    EXPECT_EQ(f.Memo->ColorEditing(), 0x97FFFF);
}

TEST(FlatEdits, TheFocusColourUnlessReadOnly) {
    for (bool readOnly : {false, true})
        for (bool memo : {false, true}) {
            SCOPED_TRACE(std::string(memo ? "memo" : "edit") + (readOnly ? " read only" : ""));
            TEditForm f;
            // The cast gives both arms of the conditional a common base type, so control refers to
            // the real object and the same steps serve the edit and the memo.
            TCustomEdit& control = memo ? static_cast<TCustomEdit&>(*f.Memo) : *f.Edit;
            control.SetReadOnly(readOnly);
            // Color() may hold a system colour rather than an RGB value. The property is therefore
            // compared with before, and grabbed pixels with the converted value in shown.
            const TColor before = control.Color();
            const TColor shown = ColorToRGB(before) & 0xFFFFFF;
            TDriver::ClickCenter(control);
            Settle();
            ASSERT_TRUE(control.Focused());
            EXPECT_EQ(control.Color(), readOnly ? before : 0x97FFFF);
            // A point near the right end, clear of the border and of short text at the left: for
            // the edit, 200 wide and 19 high, it is (194, 9).
            EXPECT_EQ(f.At(control, control.Width() - 6, control.Height() / 2),
                      readOnly ? shown : 0x97FFFF);
            f.Other->SetFocus();
            Settle();
            EXPECT_EQ(control.Color(), before);
            EXPECT_EQ(f.At(control, control.Width() - 6, control.Height() / 2), shown);
        }
}

TEST(FlatEdits, TheBorderTurnsHotUnderTheMouse) {
    for (bool memo : {false, true}) {
        SCOPED_TRACE(memo ? "memo" : "edit");
        TEditForm f;
        TCustomEdit& control = memo ? static_cast<TCustomEdit&>(*f.Memo) : *f.Edit;
        // Hot() is called through the concrete classes, because control is only a TCustomEdit
        // reference.
        const auto hot = [&] { return memo ? f.Memo->Hot() : f.Edit->Hot(); };
        // Column 0 lies on the left border, so this pixel shows the border colour and not the
        // interior.
        EXPECT_EQ(f.At(control, 0, 5), 0xC0C0C0);
        f.Move(control, 20, 5);
        EXPECT_TRUE(hot());
        EXPECT_EQ(f.At(control, 0, 5), 0x000000);
        f.Move(*f.Form, 314, 215);
        EXPECT_FALSE(hot());
        EXPECT_EQ(f.At(control, 0, 5), 0xC0C0C0);
        // No colour: the border is drawn in the control's own colour.
        if (memo)
            f.Memo->SetBorderColor(clNone);
        else
            f.Edit->SetBorderColor(clNone);
        // Asks for the repaint explicitly, so the check does not depend on the colour setter doing
        // so.
        control.Invalidate();
        EXPECT_EQ(f.At(control, 0, 5), ColorToRGB(control.Color()) & 0xFFFFFF);
        // Disabled: the mouse does not make it hot.
        control.SetEnabled(false);
        // The mouse was left on the bare form above, so this move really enters the control.
        f.Move(control, 20, 5);
        EXPECT_FALSE(hot());
    }
}

TEST(FlatEdits, TrailingSpacesGoOnFocusExitAndMouseLeave) {
    TEditForm f;
    f.Edit->SetTrimOnExit(true);
    f.Edit->SetText(u"abc  ");
    TDriver::ClickCenter(*f.Edit);
    Settle();
    f.Other->SetFocus();
    Settle();
    EXPECT_EQ(f.Edit->Text(), u"abc");

    // Other still has the focus here, so only the mouse leaving can trim the text this time.
    f.Edit->SetText(u"abc  ");
    f.Move(*f.Edit, 20, 5);
    f.Move(*f.Form, 314, 215);
    EXPECT_EQ(f.Edit->Text(), u"abc");
    EXPECT_EQ(f.Edit->SelStart(), 3);

    // Nothing to trim: the text and the caret stay.
    f.Edit->SetText(u"a b");
    // The caret sits inside the text, at neither end, so a needless rewrite that moved it would
    // show.
    f.Edit->SetSelStart(1);
    f.Move(*f.Edit, 20, 5);
    f.Move(*f.Form, 314, 215);
    EXPECT_EQ(f.Edit->Text(), u"a b");
    EXPECT_EQ(f.Edit->SelStart(), 1);

    // Without TrimOnExit nothing is trimmed.
    f.Other->SetText(u"x  ");
    f.Other->SetFocus();
    Settle();
    f.Edit->SetFocus();
    Settle();
    EXPECT_EQ(f.Other->Text(), u"x  ");
}

TEST(FlatEdits, CtrlAAndCtrlDAreConsumed) {
    for (bool memo : {false, true}) {
        SCOPED_TRACE(memo ? "memo" : "edit");
        TEditForm f;
        TCustomEdit& control = memo ? static_cast<TCustomEdit&>(*f.Memo) : *f.Edit;
        int keyDowns = 0;
        control.OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keyDowns; };
        control.SetText(u"hello world");
        control.SetFocus();
        Settle();
        f.Key('A', kCtrl);
        EXPECT_EQ(control.SelStart(), 0);
        EXPECT_EQ(control.SelLength(), 11);
        EXPECT_EQ(keyDowns, 0);
        f.Key('D', kCtrl);
        EXPECT_EQ(control.Text(), u"");
        EXPECT_EQ(keyDowns, 0);
        // An ordinary key does reach OnKeyDown, which proves that the zero counts above come from
        // the shortcuts being consumed and not from a handler that is never called.
        f.Key('X', 0, u"x");
        EXPECT_EQ(control.Text(), u"x");
        EXPECT_GE(keyDowns, 1);
    }
}

TEST(FlatEdits, ARightPressRaisesOnlyOnRightClick) {
    TEditForm f;
    int rightClicks = 0, mouseDowns = 0;
    f.Edit->OnRightClick = [&](TObject* sender) {
        EXPECT_EQ(sender, f.Edit);
        ++rightClicks;
    };
    f.Edit->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
        ++mouseDowns;
    };
    // Press and release together must raise OnRightClick once and OnMouseDown not at all; the left
    // click below does the reverse.
    TDriver::Mouse(*f.Edit, TAction::maPress, TMouseButton::mbRight, 20, 5);
    TDriver::Mouse(*f.Edit, TAction::maRelease, TMouseButton::mbRight, 20, 5);
    Settle();
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(mouseDowns, 0);
    TDriver::Click(*f.Edit, 20, 5);
    Settle();
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(mouseDowns, 1);
}

// Counts the pixels of exactly clRed within the control, leaving out blended shades. The leftmost
// column is relative to the control and stays at 1 << 20, beyond any real column, when none is
// found.
int RedPixels(TEditForm& f, TWinControl& control, int32_t& leftmost) {
    Settle();
    auto grab = GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    int n = 0;
    leftmost = 1 << 20;
    for (int32_t y = 0; y < control.Height(); ++y)
        for (int32_t x = 0; x < control.Width(); ++x)
            if ((grab->Pixel(control.Left() + x, control.Top() + y) & 0xFFFFFF) == clRed) {
                ++n;
                leftmost = std::min(leftmost, x);
            }
    return n;
}

TEST(SpellMemos, MisspelledWordsAreMarkedWhenACheckerIsGiven) {
    TEditForm f;
    TWordListChecker checker({"the", "cat", "sat", "don't"});
    f.Memo->SetText(u"the caat sat\r\ndon't dnot");
    int32_t leftmost = 0;
    EXPECT_TRUE(f.Memo->MisspelledWords().empty());
    EXPECT_EQ(RedPixels(f, *f.Memo, leftmost), 0);
    f.Memo->SetSpellChecker(&checker);
    using TRange = TAddictSpellMemo::TWordRange;
    // Each range is a start and a length in the whole text. "caat" starts at 4; the line break
    // takes 12 and 13, "don't" counts as one word from 14, and "dnot" starts at 20.
    EXPECT_EQ(f.Memo->MisspelledWords(), (std::vector<TRange>{{4, 4}, {20, 4}}));
    EXPECT_GT(RedPixels(f, *f.Memo, leftmost), 10);
    // The canvas needs the memo's font, or TextWidth would measure "the " in another one and the
    // limit below would be wrong.
    f.Memo->Canvas().Font().Assign(&f.Memo->Font());
    EXPECT_GE(leftmost, f.Memo->EditRect().Left + f.Memo->Canvas().TextWidth(u"the "));
    // Answers are kept per word.
    const int asked = checker.Asked;
    f.Memo->MisspelledWords();
    EXPECT_EQ(checker.Asked, asked);
    // The checker is declared after the form fixture and so destroyed before it; detaching it here
    // leaves the memo with no pointer to it during teardown.
    f.Memo->SetSpellChecker(nullptr);
    EXPECT_EQ(RedPixels(f, *f.Memo, leftmost), 0);
}

}  // namespace
}  // namespace edits_test
