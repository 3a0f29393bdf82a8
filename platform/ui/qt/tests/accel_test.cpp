// Accelerator characters in the captions of the standard controls, through
// real Qt input: "&" drawn as an underline under the next character and not
// drawn itself, "&&" drawn as one "&", sizes measured on the drawn text;
// Alt with the letter (and the letter alone where the focused control takes
// no characters) clicking a button, toggling a check box, checking a radio
// button, choosing a tab and focusing the control a label names, while a
// letter typed into an edit stays text.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/drawing.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace accel_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

void Alt(int key) {
    TDriver::KeyClick(key, Qt::AltModifier, u"");
    Settle();
}

void Type(const std::string& text) {
    TDriver::Type(text);
    Settle();
}

TEST(CaptionText, AmpersandMarksTheAcceleratorAndDoubledDrawsOne) {
    struct Case {
        std::u16string caption, text;
        int32_t accelIndex;
        char16_t accel;
    };
    const Case cases[] = {
        {u"&Ok", u"Ok", 0, u'O'},
        {u"P&ortrait", u"Portrait", 1, u'o'},
        {u"Salt && Pepper", u"Salt & Pepper", -1, 0},
        {u"Salt && &Pepper", u"Salt & Pepper", 7, u'P'},
        {u"&&&Fish", u"&Fish", 1, u'F'},
        {u"&One &Two", u"One Two", 0, u'O'},
        {u"End&", u"End", -1, 0},
        {u"&", u"", -1, 0},
        {u"", u"", -1, 0},
        {u"Plain", u"Plain", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
        TCaptionText split = SplitCaption(c.caption);
        EXPECT_EQ(split.Text, c.text);
        EXPECT_EQ(split.AccelIndex, c.accelIndex);
        EXPECT_EQ(CaptionAccel(c.caption), c.accel);
    }
    EXPECT_TRUE(IsAccel(u'o', u"&Ok"));
    EXPECT_TRUE(IsAccel(u'O', u"P&ortrait"));
    EXPECT_FALSE(IsAccel(u'k', u"&Ok"));
    EXPECT_FALSE(IsAccel(u'&', u"Salt && Pepper"));
    EXPECT_FALSE(IsAccel(0, u"Plain"));
}

// ---- drawing ----

// Pairs of like controls, the upper one's caption with accelerators and the
// lower one's without, the same size; nothing has the focus.
struct TDrawForm {
    static constexpr int32_t kLower = 150;
    TDrawForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 960, 330);
        Add<TButton>(10, 80, 26, u"&Ok", u"Ok");
        Add<TCheckBox>(100, 97, 17, u"&Wrap", u"Wrap");
        Add<TRadioButton>(210, 113, 17, u"P&ortrait", u"Portrait");
        Add<TGroupBox>(330, 120, 50, u"&Size", u"Size");
        Add<TSpeedButton>(460, 60, 24, u"&Bold", u"Bold");
        Add<TButton>(530, 120, 26, u"Salt && &Pepper", u"Salt && Pepper");
        for (int32_t row = 0; row < 2; ++row) {
            auto* pages = new TPageControl(Form.get());
            pages->SetParent(Form.get());
            pages->SetBounds(660, 10 + row * kLower, 150, 60);
            auto* sheet = new TTabSheet(Form.get());
            sheet->SetCaption(row == 0 ? u"&Layout" : u"Layout");
            sheet->SetPageControl(pages);
            pages->SetActivePage(sheet);
            if (row == 0) Regions.push_back(TRect{660, 10, 810, 10 + pages->TabHeight()});
        }
        // The labels size themselves: the upper ones for their drawn text.
        AccelLabel = AddLabel(820, 10, u"&Name");
        PlainLabel = AddLabel(820, 10 + kLower, u"Name");
        Regions.push_back(TRect{820, 10, 820 + PlainLabel->Width(), 10 + PlainLabel->Height()});
        Literal = AddLabel(820, 60, u"&Name");
        Literal->SetShowAccelChar(false);
        Doubled = AddLabel(820, 90, u"Fish && Chips");
        // "&" before a blank would mark the blank: shown literally instead.
        Single = AddLabel(820, 90 + kLower, u"Fish & Chips");
        Single->SetShowAccelChar(false);
        // The focus stays away from the pairs.
        auto* edit = new TEdit(Form.get());
        edit->SetParent(Form.get());
        edit->SetBounds(10, 280, 100, 24);
        edit->SetTabStop(true);
        TDriver::ShowActive(*Form);
        edit->SetFocus();
        Settle();
    }
    ~TDrawForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    template <class T>
    void Add(int32_t left, int32_t width, int32_t height, const std::u16string& accel,
             const std::u16string& plain) {
        for (int32_t row = 0; row < 2; ++row) {
            auto* control = new T(Form.get());
            control->SetParent(Form.get());
            control->SetBounds(left, 10 + row * kLower, width, height);
            control->SetCaption(row == 0 ? accel : plain);
        }
        Regions.push_back(TRect{left, 10, left + width, 10 + height});
    }
    TLabel* AddLabel(int32_t left, int32_t top, const std::u16string& caption) {
        auto* label = new TLabel(Form.get());
        label->SetParent(Form.get());
        label->SetBounds(left, top, 10, 10);
        label->SetCaption(caption);
        return label;
    }
    std::unique_ptr<TForm> Form;
    // The upper control's place of each pair (the lower one is kLower below).
    std::vector<TRect> Regions;
    TLabel* AccelLabel = nullptr;
    TLabel* PlainLabel = nullptr;
    TLabel* Literal = nullptr;
    TLabel* Doubled = nullptr;
    TLabel* Single = nullptr;
};

struct TPixelDiff {
    int32_t count = 0, top = 1 << 30, bottom = -1;
    bool darker = true;
};

// Where the grab of Region differs from the grab of the same place Down
// pixels lower.
TPixelDiff Compare(TQtBitmap& grab, const TRect& region, int32_t down) {
    TPixelDiff diff;
    for (int32_t y = region.Top; y < region.Bottom; ++y)
        for (int32_t x = region.Left; x < region.Right; ++x) {
            TColor a = grab.Pixel(x, y), b = grab.Pixel(x, y + down);
            if (a == b) continue;
            ++diff.count;
            diff.top = std::min(diff.top, y);
            diff.bottom = std::max(diff.bottom, y);
            auto sum = [](TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
            if (sum(a) >= sum(b)) diff.darker = false;
        }
    return diff;
}

TEST(AccelDrawing, TheAcceleratorIsUnderlinedAndTheAmpersandNotDrawn) {
    TDrawForm f;
    ASSERT_TRUE(TDriver::SaveGrab(*f.Form, "/tmp/accel_captions.png"));
    TQtBitmap grab;
    f.Form->GrabWindow(grab);
    const char* names[] = {"button",    "check box",    "radio button",
                           "group box", "speed button", "after a doubled ampersand",
                           "tab",       "label"};
    for (size_t i = 0; i < f.Regions.size(); ++i) {
        SCOPED_TRACE(names[i]);
        TPixelDiff diff = Compare(grab, f.Regions[i], TDrawForm::kLower);
        // Everything alike but one row of dark pixels under one letter.
        EXPECT_GE(diff.count, 4);
        EXPECT_LE(diff.count, 14);
        EXPECT_EQ(diff.top, diff.bottom);
        EXPECT_TRUE(diff.darker);
    }
    // Sizes follow the drawn text: "&Name" as wide as "Name", the caption
    // shown literally wider; "Fish && Chips" drawn as "Fish & Chips" is.
    EXPECT_EQ(f.AccelLabel->Width(), f.PlainLabel->Width());
    EXPECT_GT(f.Literal->Width(), f.PlainLabel->Width());
    EXPECT_EQ(f.Doubled->Width(), f.Single->Width());
    TRect doubled{f.Doubled->Left(), f.Doubled->Top(), f.Doubled->Left() + f.Doubled->Width(),
                  f.Doubled->Top() + f.Doubled->Height()};
    EXPECT_EQ(Compare(grab, doubled, TDrawForm::kLower).count, 0);
    // Turning ShowAccelChar on sizes the label for its drawn text again.
    f.Literal->SetShowAccelChar(true);
    EXPECT_EQ(f.Literal->Width(), f.PlainLabel->Width());
}

// ---- keys ----

// A shown form: a label "&Name:" naming the first edit, a second edit, the
// button "&Ok" (its clicks counted), the check box "&Wrap", the radio
// buttons "&Portrait" and "&Landscape", a combo box, a page control with
// the tabs "&General" and "&Tabs", and the buttons "&Hidden" (not visible)
// and "&Disabled".
struct TKeyForm {
    TKeyForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 520, 300);
        NameLabel = new TLabel(Form.get());
        NameLabel->SetParent(Form.get());
        NameLabel->SetBounds(10, 14, 60, 17);
        NameLabel->SetCaption(u"&Name:");
        NameEdit = MakeWin<TEdit>(80, 10, 120, 24);
        OtherEdit = MakeWin<TEdit>(80, 40, 120, 24);
        NameLabel->SetFocusControl(NameEdit);
        Ok = MakeWin<TButton>(10, 80, 80, 26);
        Ok->SetCaption(u"&Ok");
        Ok->OnClick = [this](TObject*) { ++OkClicks; };
        Wrap = MakeWin<TCheckBox>(100, 84, 97, 17);
        Wrap->SetCaption(u"&Wrap");
        Wrap->OnClick = [this](TObject*) { ++WrapClicks; };
        Portrait = MakeWin<TRadioButton>(10, 120, 100, 17);
        Portrait->SetCaption(u"&Portrait");
        Landscape = MakeWin<TRadioButton>(120, 120, 100, 17);
        Landscape->SetCaption(u"&Landscape");
        Combo = MakeWin<TComboBox>(240, 10, 120, 24);
        Pages = MakeWin<TPageControl>(240, 80, 250, 120);
        for (const char16_t* caption : {u"&General", u"&Tabs"}) {
            auto* sheet = new TTabSheet(Form.get());
            sheet->SetCaption(caption);
            sheet->SetPageControl(Pages);
        }
        Pages->SetActivePageIndex(0);
        Pages->OnChange = [this](TObject*) { ++PageChanges; };
        Hidden = MakeWin<TButton>(10, 200, 80, 26);
        Hidden->SetCaption(u"&Hidden");
        Hidden->SetVisible(false);
        Hidden->OnClick = [this](TObject*) { ++OtherClicks; };
        Disabled = MakeWin<TButton>(100, 200, 80, 26);
        Disabled->SetCaption(u"&Disabled");
        Disabled->SetEnabled(false);
        Disabled->OnClick = [this](TObject*) { ++OtherClicks; };
        TDriver::ShowActive(*Form);
        OtherEdit->SetFocus();
        Settle();
    }
    ~TKeyForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    template <class T>
    T* MakeWin(int32_t left, int32_t top, int32_t width, int32_t height) {
        auto* control = new T(Form.get());
        control->SetParent(Form.get());
        control->SetBounds(left, top, width, height);
        control->SetTabStop(true);
        return control;
    }
    std::unique_ptr<TForm> Form;
    TLabel* NameLabel = nullptr;
    TEdit* NameEdit = nullptr;
    TEdit* OtherEdit = nullptr;
    TButton* Ok = nullptr;
    TCheckBox* Wrap = nullptr;
    TRadioButton* Portrait = nullptr;
    TRadioButton* Landscape = nullptr;
    TComboBox* Combo = nullptr;
    TPageControl* Pages = nullptr;
    TButton* Hidden = nullptr;
    TButton* Disabled = nullptr;
    int32_t OkClicks = 0, WrapClicks = 0, PageChanges = 0, OtherClicks = 0;
};

TEST(AccelKeys, AltAndTheLetterWorksTheControlWhoseCaptionHoldsIt) {
    TKeyForm f;
    // From inside an edit: the button is clicked, the edit gets nothing.
    Alt(Qt::Key_O);
    EXPECT_EQ(f.OkClicks, 1);
    EXPECT_EQ(f.OtherEdit->Text(), u"");
    EXPECT_TRUE(f.OtherEdit->Focused());
    // The check box takes the focus and toggles, once per press.
    Alt(Qt::Key_W);
    EXPECT_TRUE(f.Wrap->Checked());
    EXPECT_TRUE(f.Wrap->Focused());
    Alt(Qt::Key_W);
    EXPECT_FALSE(f.Wrap->Checked());
    EXPECT_EQ(f.WrapClicks, 2);
    // Radio buttons are focused and checked, the sibling unchecked.
    Alt(Qt::Key_P);
    EXPECT_TRUE(f.Portrait->Checked());
    EXPECT_TRUE(f.Portrait->Focused());
    Alt(Qt::Key_L);
    EXPECT_TRUE(f.Landscape->Checked());
    EXPECT_FALSE(f.Portrait->Checked());
    // The label focuses the control it names.
    Alt(Qt::Key_N);
    EXPECT_TRUE(f.NameEdit->Focused());
    EXPECT_EQ(f.NameEdit->Text(), u"");
    // A tab's accelerator shows its page.
    Alt(Qt::Key_T);
    EXPECT_EQ(f.Pages->ActivePageIndex(), 1);
    EXPECT_EQ(f.PageChanges, 1);
    Alt(Qt::Key_T);
    EXPECT_EQ(f.PageChanges, 1) << "the shown page is not changed again";
    // Hidden and disabled controls and letters without a control do nothing.
    Alt(Qt::Key_H);
    Alt(Qt::Key_D);
    Alt(Qt::Key_Z);
    EXPECT_EQ(f.OtherClicks, 0);
    EXPECT_TRUE(f.NameEdit->Focused());
    EXPECT_EQ(f.NameEdit->Text(), u"");
    EXPECT_EQ(f.OkClicks, 1);
    // Once shown, the hidden button answers.
    f.Hidden->SetVisible(true);
    Alt(Qt::Key_H);
    EXPECT_EQ(f.OtherClicks, 1);
}

TEST(AccelKeys, TheLetterAloneWorksWhereTheFocusTakesNoCharacters) {
    TKeyForm f;
    f.Wrap->SetFocus();
    Settle();
    Type("o");
    EXPECT_EQ(f.OkClicks, 1);
    Type("w");
    EXPECT_TRUE(f.Wrap->Checked());
    // Upper case as well.
    TDriver::KeyClick(Qt::Key_O, Qt::ShiftModifier, u"O");
    Settle();
    EXPECT_EQ(f.OkClicks, 2);
    // From a button the label's letter moves into the edit it names; what
    // is typed next is the edit's.
    f.Ok->SetFocus();
    Settle();
    Type("n");
    EXPECT_TRUE(f.NameEdit->Focused());
    Type("now");
    EXPECT_EQ(f.NameEdit->Text(), u"now");
    EXPECT_EQ(f.OkClicks, 2);
    EXPECT_TRUE(f.Wrap->Checked());
}

TEST(AccelKeys, ALetterTypedIntoAnEditOrComboBoxStaysText) {
    TKeyForm f;
    struct Case {
        const char* name;
        TWinControl* focus;
    };
    const Case cases[] = {{"edit", f.OtherEdit}, {"combo box", f.Combo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->SetFocus();
        Settle();
        Type("owl tp");
        EXPECT_EQ(f.OkClicks, 0);
        EXPECT_FALSE(f.Wrap->Checked());
        EXPECT_FALSE(f.Portrait->Checked());
        EXPECT_EQ(f.Pages->ActivePageIndex(), 0);
    }
    EXPECT_EQ(f.OtherEdit->Text(), u"owl tp");
    EXPECT_EQ(f.Combo->Text(), u"owl tp");
}

TEST(AccelKeys, ALabelWithoutAcceleratorsOrFocusControlFocusesNothing) {
    TKeyForm f;
    f.NameLabel->SetShowAccelChar(false);
    Alt(Qt::Key_N);
    EXPECT_TRUE(f.OtherEdit->Focused());
    f.NameLabel->SetShowAccelChar(true);
    f.NameLabel->SetFocusControl(nullptr);
    Alt(Qt::Key_N);
    EXPECT_TRUE(f.OtherEdit->Focused());
    f.NameLabel->SetFocusControl(f.NameEdit);
    Alt(Qt::Key_N);
    EXPECT_TRUE(f.NameEdit->Focused());
    // A freed control is forgotten: the letter then focuses nothing.
    f.OtherEdit->SetFocus();
    delete f.NameEdit;
    f.NameEdit = nullptr;
    EXPECT_EQ(f.NameLabel->FocusControl(), nullptr);
    Alt(Qt::Key_N);
    EXPECT_TRUE(f.OtherEdit->Focused());
}

}  // namespace
}  // namespace accel_test
