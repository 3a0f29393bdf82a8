// The value edit used as a person uses it, through real Qt key, mouse and
// wheel events: values shown and read per unit, typing under a dot and a
// comma separator, the spin buttons, arrows and wheel, pasting re-read,
// leaving the edit clamping what was typed, the unit menu opened by a right
// click with "<empty>", IntValue and OnChange, read-only edits, and text of
// any length never overflowing.
#include "richtext/ui/valueedit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"

namespace valueedit_test {
namespace {

// Qt's key and modifier numbers, as the test driver takes them.
constexpr int32_t kTab = 0x01000001;
constexpr int32_t kBackspace = 0x01000003;
constexpr int32_t kUp = 0x01000013;
constexpr int32_t kDown = 0x01000015;
constexpr int32_t kKeyA = 'A';
constexpr int32_t kKeyV = 'V';
constexpr int32_t kKeyX = 'X';
constexpr int32_t kCtrl = 0x04000000;

using platform::TUiDriver;
using richtext::TLXOEditUnit;
using richtext::TLXOValueEdit;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();

// One message can cause others, so a few rounds are needed before text, focus and counters are in
// their final state.
void Settle() {
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// Widens byte by byte, which is right for ASCII only; the texts in these tests keep to that.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The user's decimal separator for one test.
class TSeparator {
  public:
    // The separator is a setting of the whole process. The old one is kept and restored by the
    // destructor, so a case that ends early does not change the next one.
    explicit TSeparator(char separator) : FOld(platform::DecimalSeparator()) {
        platform::SetDecimalSeparator(separator);
    }
    ~TSeparator() { platform::SetDecimalSeparator(FOld); }

  private:
    char FOld;
};

// A shown form with the value edit (focused) and another edit.
struct TValueForm {
    // The form is shown before the edit takes the focus, since the keys the driver sends are meant
    // for the focused control. The edits belong to the form, so the raw pointers hold as long as
    // Form does.
    TValueForm() {
        TUiDriver::Start();
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetBounds(60, 60, 320, 140);
        Edit = new TLXOValueEdit(Form.get());
        Edit->SetName("Value");
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 140, 24);
        Other = new platform::TEdit(Form.get());
        Other->SetName("Other");
        Other->SetParent(Form.get());
        Other->SetBounds(10, 60, 140, 24);
        Edit->OnChange = [this](platform::TObject*) { ++Changes; };
        TUiDriver::ShowActive(*Form);
        Edit->SetFocus();
        Settle();
    }
    // The queue is worked once more after the form is gone, so that messages left by its
    // destruction do not reach the next test's form.
    ~TValueForm() {
        Form.reset();
        platform::Application().ProcessMessages();
    }
    static void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
        TUiDriver::KeyClick(key, modifiers, text);
        Settle();
    }
    // Ctrl+A, so that what is typed next replaces the text.
    static void SelectAll() { Key(kKeyA, kCtrl); }
    // Goes through the real clipboard and Ctrl+V, so whatever the clipboard held is replaced.
    static void Paste(const std::string& text) {
        platform::SetClipboardText(Wide(text));
        Key(kKeyV, kCtrl);
    }
    void ClickSpin(bool up) {
        platform::TUpDown& spin = Edit->SpinButton();
        // Two pixels from the top lies in the half that steps up, three short of the height in the
        // half that steps down.
        TUiDriver::Click(spin, spin.Width() / 2, up ? 2 : spin.Height() - 3);
        Settle();
    }
    void RightClick() {
        TUiDriver::RightClick(*Edit, 20, Edit->Height() / 2);
        Settle();
    }
    // Clicks row Row of the shown unit menu (rows 20 pixels high).
    void ChooseMenuRow(int32_t row) {
        ASSERT_NE(Edit->UnitMenu(), nullptr);
        ASSERT_TRUE(Edit->UnitMenu()->Showing());
        // Aims at the middle of a row: row 3 gives 1 + 60 + 10 = 71. A failed ASSERT above leaves
        // only this helper, not the test that called it.
        TUiDriver::Click(*Edit->UnitMenu()->MenuWindow(), 20, 1 + 20 * row + 10);
        Settle();
    }

    std::unique_ptr<platform::TForm> Form;
    TLXOValueEdit* Edit = nullptr;
    platform::TEdit* Other = nullptr;
    int Changes = 0;
};

// The ways a case can act on the edit. Type sends single keys, which the edit may refuse with a
// beep, while SetText puts the whole text in past that filter: "12abc" typed leaves "12" and three
// beeps, but set it stays whole and is read as 12.
enum class TAct : uint8_t {
    None,
    Type,
    TypeAndLeave,
    Paste,
    SetText,
    Up,
    Down,
    SpinUp,
    SpinDown,
    WheelUp,
    WheelDown,
    Unit
};

// One row of the table below: how the edit is set up, the single act done to it, and the text,
// value and beeps expected afterwards.
struct TValueCase {
    const char* name;
    TLXOEditUnit unit;
    bool allowNegative;
    char separator;
    // When false, the value field is ignored and the edit keeps what a new one holds.
    bool setValue;
    int32_t value;
    TAct act;
    const char* text;  // typed, pasted or set
    // Used only by TAct::Unit; the other rows repeat their own unit here.
    TLXOEditUnit toUnit;
    const char* shown;
    int32_t expected;
    // Beeps during the act alone, one for each refused key: "1.5" under a comma separator loses
    // its dot, beeps once and becomes 15.
    int beeps;
};

constexpr TLXOEditUnit kTw = TLXOEditUnit::euTwips, kIn = TLXOEditUnit::euInch,
                       kCm = TLXOEditUnit::euCm, kPt = TLXOEditUnit::euPt,
                       kPercent = TLXOEditUnit::euPercent, kMultiple = TLXOEditUnit::euMultiple,
                       kStandard = TLXOEditUnit::euStandard;

// Values are kept in twips: 1440 to the inch, 20 to the point, and 1440 / 2.54, about 566.93, to
// the centimetre. So 1.5 cm gives 850 and 15 cm gives 8504. A multiple counts 240 for a single
// line: 480 less one step of 120 is 360, shown as 1.5. Rounding affects only the display, as 250
// twips show as "12 pt" and stay 250. Typed text stands as typed, without a unit, while set,
// stepped and pasted values are written out anew.
const TValueCase kValueCases[] = {
    {"1134 twips in centimetres", kCm, false, '.', true, 1134, TAct::None, "", kCm, "2.00 cm", 1134,
     0},
    {"switched to inches the value stays", kCm, false, '.', true, 1134, TAct::Unit, "", kIn,
     "0.79 in", 1134, 0},
    {"twips shown with their unit", kTw, false, '.', true, 1134, TAct::None, "", kTw, "1134 tw",
     1134, 0},
    {"points shown whole", kPt, false, '.', true, 250, TAct::None, "", kPt, "12 pt", 250, 0},
    {"1,5 typed under a comma separator", kCm, false, ',', false, 0, TAct::Type, "1,5", kCm, "1,5",
     850, 0},
    {"a dot under a comma separator is refused", kCm, false, ',', false, 0, TAct::Type, "1.5", kCm,
     "15", 8504, 1},
    {"a comma shown under a comma separator", kCm, false, ',', true, 1134, TAct::None, "", kCm,
     "2,00 cm", 1134, 0},
    {"multiple 0 shows 1.0 and stores 240", kMultiple, false, '.', true, 0, TAct::None, "",
     kMultiple, "1.0", 240, 0},
    {"percent 150 stores 100", kPercent, false, '.', true, 150, TAct::None, "", kPercent, "100 %",
     100, 0},
    {"-100 becomes 0 without negatives", kTw, false, '.', true, -100, TAct::None, "", kTw, "0 tw",
     0, 0},
    {"-100 stays with negatives", kTw, true, '.', true, -100, TAct::None, "", kTw, "-100 tw", -100,
     0},
    {"a minus cannot be typed", kTw, true, '.', false, 0, TAct::Type, "-5", kTw, "5", 5, 1},
    {"12abc parses as 12", kTw, false, '.', false, 0, TAct::SetText, "12abc", kTw, "12abc", 12, 0},
    {"letters cannot be typed", kTw, false, '.', false, 0, TAct::Type, "12abc", kTw, "12", 12, 3},
    {"2.50 cm parses as 2.50", kCm, false, '.', false, 0, TAct::SetText, "2.50 cm", kCm, "2.50 cm",
     1417, 0},
    {"text that does not convert becomes 0", kCm, false, '.', false, 0, TAct::SetText, "1.2.3", kCm,
     "0", 0, 0},
    {"Up steps a centimetre's 56 twips", kCm, false, '.', true, 1134, TAct::Up, "", kCm, "2.10 cm",
     1190, 0},
    {"Down steps a point", kPt, false, '.', true, 240, TAct::Down, "", kPt, "11 pt", 220, 0},
    {"the spin's upper half steps 144 twips", kIn, false, '.', true, 1440, TAct::SpinUp, "", kIn,
     "1.10 in", 1584, 0},
    {"the spin's lower half steps half a line", kMultiple, false, '.', true, 480, TAct::SpinDown,
     "", kMultiple, "1.5", 360, 0},
    {"percent stops at 0", kPercent, false, '.', true, 0, TAct::SpinDown, "", kPercent, "0 %", 0,
     0},
    {"multiple stops at single lines", kMultiple, false, '.', true, 240, TAct::Down, "", kMultiple,
     "1.0", 240, 0},
    {"the wheel steps up", kTw, false, '.', true, 10, TAct::WheelUp, "", kTw, "11 tw", 11, 0},
    {"the wheel steps down", kStandard, false, '.', true, 7, TAct::WheelDown, "", kStandard, "6", 6,
     0},
    {"a pasted value is re-read", kCm, false, '.', false, 0, TAct::Paste, "3.5 cm", kCm, "3.50 cm",
     1984, 0},
    {"pasted text that does not convert", kCm, false, '.', false, 0, TAct::Paste, "abc", kCm,
     "0.00 cm", 0, 0},
    {"pasted digits beyond any integer", kCm, false, '.', false, 0, TAct::Paste,
     "99999999999999999999999", kCm, "3787923.44 cm", kMaxInt, 0},
    {"typed digits beyond any integer", kTw, false, '.', false, 0, TAct::Type, "99999999999999",
     kTw, "99999999999999", kMaxInt, 0},
    {"Up at the largest value stays", kTw, false, '.', true, kMaxInt, TAct::Up, "", kTw,
     "2147483647 tw", kMaxInt, 0},
    {"leaving clamps a typed percent", kPercent, false, '.', false, 0, TAct::TypeAndLeave, "150",
     kPercent, "100 %", 100, 0},
    {"leaving keeps a value in range", kCm, false, '.', false, 0, TAct::TypeAndLeave, "2", kCm, "2",
     1134, 0},
};

TEST(ValueEdit, ValuesTypedSpunAndPastedPerUnit) {
    for (const TValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        // Declared before the form, so it is in force when the edit first formats a value and is
        // restored only after the form is destroyed.
        TSeparator separator(c.separator);
        TValueForm f;
        // The order counts. Switching to percent replaces the value by 100, so the unit must come
        // before the value; and -100 would be turned into 0 if negatives were allowed only after
        // it was set.
        f.Edit->SetUnitType(c.unit);
        f.Edit->SetAllowNegative(c.allowNegative);
        if (c.setValue) f.Edit->SetValue(c.value);
        Settle();
        // The counter runs on through the whole program, so each case compares against its own
        // starting point.
        const int32_t beeps = platform::MessageBeepCount();
        switch (c.act) {
            case TAct::None:
                break;
            case TAct::Type:
            case TAct::TypeAndLeave:
                // With all the text selected, the first typed key replaces what the edit shows
                // instead of adding to it.
                TValueForm::SelectAll();
                TUiDriver::Type(c.text);
                Settle();
                // Tab moves the focus to the other edit, and losing the focus is what makes the
                // edit clamp its typed text: 150 becomes "100 %", while a 2 that is in range stays
                // unformatted.
                if (c.act == TAct::TypeAndLeave) TValueForm::Key(kTab, 0, u"\t");
                break;
            case TAct::Paste:
                TValueForm::SelectAll();
                TValueForm::Paste(c.text);
                break;
            case TAct::SetText:
                f.Edit->SetText(Wide(c.text));
                break;
            case TAct::Up:
                TValueForm::Key(kUp);
                break;
            case TAct::Down:
                TValueForm::Key(kDown);
                break;
            case TAct::SpinUp:
            case TAct::SpinDown:
                f.ClickSpin(c.act == TAct::SpinUp);
                break;
            case TAct::WheelUp:
            case TAct::WheelDown:
                // 120 is one notch of a mouse wheel, so the value is expected to move by exactly
                // one increment.
                TUiDriver::Wheel(*f.Edit, 20, 10, c.act == TAct::WheelUp ? 120 : -120);
                Settle();
                break;
            case TAct::Unit:
                f.Edit->SetUnitType(c.toUnit);
                break;
        }
        EXPECT_EQ(platform::MessageBeepCount() - beeps, c.beeps);
        EXPECT_EQ(f.Edit->Value(), c.expected);
        EXPECT_EQ(f.Edit->Text(), Wide(c.shown));
        // The spin never moves: its steps only become the edit's.
        EXPECT_EQ(f.Edit->SpinButton().Position(), 0);
    }
}

TEST(ValueEdit, UnitChangesSetTheIncrementAndSwitchingToPercentGivesAHundred) {
    TValueForm f;
    int unitChanges = 0;
    f.Edit->OnUnitChange = [&](platform::TObject*) { ++unitChanges; };
    struct Step {
        TLXOEditUnit unit;
        int32_t increment;
        const char* shown;
    };
    f.Edit->SetValue(1440);
    const Step steps[] = {
        {kIn, 144, "1.00 in"},   {kCm, 56, "2.54 cm"},    {kPt, 20, "72 pt"},
        {kTw, 1, "1440 tw"},     {kPercent, 1, "100 %"},  {kMultiple, 120, "100 %"},
        {kStandard, 1, "100 %"}, {kStandard, 1, "100 %"},
    };
    int expectedChanges = 0;
    // Starts from the edit's own unit, so the count is right even if the first step did not change
    // it. The repeated last step checks that setting the same unit again fires no event.
    TLXOEditUnit previous = f.Edit->UnitType();
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.unit));
        f.Edit->SetUnitType(s.unit);
        if (s.unit != previous) ++expectedChanges;
        previous = s.unit;
        EXPECT_EQ(f.Edit->Increment(), s.increment);
        EXPECT_EQ(f.Edit->Text(), Wide(s.shown));
        EXPECT_EQ(unitChanges, expectedChanges);
    }
    // Offering only percent, or only multiples, switches to that unit.
    f.Edit->SetAvailableUnits({kMultiple});
    EXPECT_EQ(f.Edit->UnitType(), kMultiple);
    f.Edit->SetAvailableUnits({kPercent});
    EXPECT_EQ(f.Edit->UnitType(), kPercent);
    // Percent is still among the units offered here, so nothing is switched, although it is not
    // the first in the list.
    f.Edit->SetAvailableUnits({kCm, kPercent});
    EXPECT_EQ(f.Edit->UnitType(), kPercent);
}

TEST(ValueEdit, IntValueFiresNoChangeAndValueStepsAndTypedKeysFireOne) {
    TValueForm f;
    f.Edit->SetUnitType(kCm);
    // Setting up may already have fired OnChange, so counting starts afresh here.
    f.Changes = 0;
    // The setter and the getter do not mirror each other: 1134 goes in as twips and shows as "2.00
    // cm", and IntValue then reads back the 2 that is shown.
    f.Edit->SetIntValue(1134);
    EXPECT_EQ(f.Edit->Text(), u"2.00 cm");
    EXPECT_EQ(f.Changes, 0);
    // Read as a plain number, without the unit.
    EXPECT_EQ(f.Edit->IntValue(), 2);
    f.Edit->SetValue(2268);
    EXPECT_EQ(f.Changes, 1);
    TValueForm::SelectAll();
    // Each typed key that changes the text tells it once, after the key.
    int seen = -1;
    // This handler takes the place of the one that counts in the form, so it has to count as well.
    // Reading IntValue inside it shows that the text is already updated when the event fires.
    f.Edit->OnChange = [&](platform::TObject*) {
        ++f.Changes;
        seen = f.Edit->IntValue();
    };
    TUiDriver::Type("35");
    Settle();
    // One change from SetValue and one for each of the two keys. The first key also replaces the
    // selected text, which must not count as a change of its own.
    EXPECT_EQ(f.Changes, 3);
    EXPECT_EQ(seen, 35);
    EXPECT_EQ(f.Edit->IntValue(), 35);
    TValueForm::Key(kUp);
    EXPECT_EQ(f.Changes, 4);
    // 35 cm is 35 * 1440 / 2.54, rounded to 19843; the step adds the centimetre increment of 56
    // twips.
    EXPECT_EQ(f.Edit->Value(), 19843 + 56);
    TValueForm::SelectAll();
    TValueForm::Paste("1");
    // A paste inserts the text and then rewrites it as "1.00 cm", yet it is told as a single
    // change.
    EXPECT_EQ(f.Changes, 5);
    EXPECT_EQ(f.Edit->Text(), u"1.00 cm");
    // Emptied by Backspace: no change is told while the text is empty.
    TValueForm::SelectAll();
    TValueForm::Key(kBackspace, 0, u"\b");
    EXPECT_EQ(f.Edit->Text(), u"");
    EXPECT_TRUE(f.Edit->Undefined());
    EXPECT_EQ(f.Changes, 5);
    // The spin's own clicks fire after the step.
    int ups = 0, downs = 0;
    f.Edit->OnUpClick = [&](platform::TObject*) { ++ups; };
    f.Edit->OnDownClick = [&](platform::TObject*) { ++downs; };
    f.ClickSpin(true);
    f.ClickSpin(false);
    f.ClickSpin(false);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 2);
    // Starting from an empty edit, one step up and two down end at 0 and not at -56, as negatives
    // are not allowed.
    EXPECT_EQ(f.Edit->Value(), 0);
}

// The handler gets the finished text by reference and may overwrite it; when it leaves the text
// alone, as for 567, the usual "1.00 cm" is shown.
TEST(ValueEdit, FormatValueMayReplaceTheTextAndTheValueStays) {
    TValueForm f;
    f.Edit->SetUnitType(kCm);
    f.Edit->OnFormatValue = [](platform::TObject*, TLXOEditUnit unit, int32_t value,
                               std::u16string& text) {
        if (unit == kCm && value == 0) text = u"none";
    };
    f.Edit->SetValue(0);
    EXPECT_EQ(f.Edit->Text(), u"none");
    EXPECT_EQ(f.Edit->Value(), 0);
    f.Edit->SetValue(567);
    EXPECT_EQ(f.Edit->Text(), u"1.00 cm");
}

// Tries each kind of input against a read-only edit, then cut and paste against one that is
// writable but has its editor disabled. Each of the two settings has to stop them alone.
TEST(ValueEdit, ReadOnlyChangesByNoKeySpinWheelOrPaste) {
    TValueForm f;
    f.Edit->SetUnitType(kCm);
    f.Edit->SetValue(1134);
    f.Edit->SetReadOnly(true);
    // The value set above has fired a change of its own, so the count is cleared before the input
    // begins.
    f.Changes = 0;
    const int32_t beeps = platform::MessageBeepCount();
    TValueForm::SelectAll();
    TUiDriver::Type("5");
    TValueForm::Key(kUp);
    f.ClickSpin(false);
    TUiDriver::Wheel(*f.Edit, 20, 10, 120);
    Settle();
    TValueForm::Paste("3");
    TValueForm::Key(kKeyX, kCtrl);
    EXPECT_EQ(f.Edit->Text(), u"2.00 cm");
    EXPECT_EQ(f.Edit->Value(), 1134);
    EXPECT_EQ(f.Changes, 0);
    // The arrow, the spin and the wheel each beep.
    EXPECT_EQ(platform::MessageBeepCount() - beeps, 3);
    // With the editor disabled, cut and paste do nothing either.
    f.Edit->SetReadOnly(false);
    f.Edit->SetEditorEnabled(false);
    TValueForm::SelectAll();
    TValueForm::Paste("3");
    TValueForm::Key(kKeyX, kCtrl);
    EXPECT_EQ(f.Edit->Text(), u"2.00 cm");
}

// Follows the menu through its life: built by a right click, used to change the unit and to mark
// the edit as empty, freed when the focus leaves, and absent for units or settings that have no
// use for it.
TEST(ValueEdit, TheUnitMenuOfARightClickChoosesUnitsAndEmpty) {
    TValueForm f;
    // The "<empty>" item depends on this setting; it is the fourth of the items counted below.
    f.Edit->SetAllowUndefined(true);
    f.Edit->SetUnitType(kCm);
    f.Edit->SetValue(1134);
    f.RightClick();
    ASSERT_NE(f.Edit->UnitMenu(), nullptr);
    ASSERT_TRUE(f.Edit->UnitMenu()->Showing());
    platform::TMenuItem& items = f.Edit->UnitMenu()->Items();
    ASSERT_EQ(items.Count(), 4);
    const char16_t* captions[] = {u"Inch", u"Cm", u"Pt", u"<empty>"};
    const bool checked[] = {false, true, false, false};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items.Items(i)->Caption(), captions[i]);
        EXPECT_EQ(items.Items(i)->Checked(), checked[i]);
    }
    f.ChooseMenuRow(0);
    EXPECT_EQ(f.Edit->UnitType(), kIn);
    EXPECT_EQ(f.Edit->Text(), u"0.79 in");
    // A unit chosen from the menu changes the display only: 1134 / 1440 is 0.7875, shown as 0.79,
    // and the stored twips stay.
    EXPECT_EQ(f.Edit->Value(), 1134);
    // "<empty>": the edit becomes undefined and greyed.
    f.RightClick();
    EXPECT_TRUE(f.Edit->UnitMenu()->Items().Items(0)->Checked());
    f.ChooseMenuRow(3);
    EXPECT_TRUE(f.Edit->Undefined());
    // This flag records that the user chose "<empty>". It differs from Undefined, which is also
    // true for an edit that was merely given an undefined value.
    EXPECT_TRUE(f.Edit->ChangeToUndefined());
    EXPECT_EQ(f.Edit->Font().Color(), platform::clBtnShadow);
    // Chosen again, it is taken back.
    f.RightClick();
    EXPECT_TRUE(f.Edit->UnitMenu()->Items().Items(3)->Checked());
    f.ChooseMenuRow(3);
    EXPECT_FALSE(f.Edit->ChangeToUndefined());
    // A typed key ends the undefined state.
    TUiDriver::Type("1");
    Settle();
    EXPECT_FALSE(f.Edit->Undefined());
    EXPECT_EQ(f.Edit->Font().Color(), platform::clWindowText);
    // Leaving the edit frees the menu.
    TValueForm::Key(kTab, 0, u"\t");
    EXPECT_EQ(f.Edit->UnitMenu(), nullptr);
    // Percent, multiples, plain numbers and an own menu get no unit menu.
    for (TLXOEditUnit unit : {kPercent, kMultiple, kStandard}) {
        // The unit is set anew for each pass and the menu was freed by the Tab above, so a menu
        // found here could only come from this click.
        f.Edit->SetUnitType(unit);
        f.RightClick();
        EXPECT_EQ(f.Edit->UnitMenu(), nullptr);
    }
    f.Edit->SetUnitType(kTw);
    platform::TPopupMenu own(nullptr);
    own.Items().Add(new platform::TMenuItem(&own));
    f.Edit->SetPopupMenu(&own);
    f.RightClick();
    EXPECT_EQ(f.Edit->UnitMenu(), nullptr);
    // This menu is a local declared after the form and is destroyed before it. It is closed and
    // detached here so that the edit does not keep a pointer to a dead menu.
    own.CloseMenu();
    f.Edit->SetPopupMenu(nullptr);
    Settle();
    // With no units offered there is nothing to choose, so even a unit of length gets no menu.
    f.Edit->SetAvailableUnits({});
    f.RightClick();
    EXPECT_EQ(f.Edit->UnitMenu(), nullptr);
}

// An undefined value is displayed like any other, 240 twips as "12 pt", but in grey and without
// OnChange. Only the later SetValue counts as a change and brings back the normal colour.
TEST(ValueEdit, AnUndefinedValueIsGreyUntilAValueIsSet) {
    TValueForm f;
    f.Edit->SetUnitType(kPt);
    f.Changes = 0;
    f.Edit->SetUndefinedValue(240);
    EXPECT_EQ(f.Edit->Text(), u"12 pt");
    EXPECT_TRUE(f.Edit->Undefined());
    EXPECT_FALSE(f.Edit->ChangeToUndefined());
    EXPECT_EQ(f.Edit->Font().Color(), platform::clBtnShadow);
    EXPECT_EQ(f.Changes, 0);
    f.Edit->SetValue(260);
    EXPECT_FALSE(f.Edit->Undefined());
    EXPECT_EQ(f.Edit->Font().Color(), platform::clWindowText);
    EXPECT_EQ(f.Changes, 1);
}

TEST(ValueEdit, TextOfAnyLengthGivesAClampedValueOrZero) {
    TValueForm f;
    // 300 digits still make a number; 100000 do not and read as "0".
    const std::u16string manyNines(300, u'9'), endlessNines(100000, u'9');
    // The expected value depends on the unit's own limits. Percent ends at 0 and 100 even with
    // negatives allowed, and a multiple never falls below 240, so for it even unreadable text
    // gives 240 and not 0.
    struct Case {
        TLXOEditUnit unit;
        bool negative;
        int32_t expected;
        int32_t beyondRange;  // the value of the endless text
    };
    const Case cases[] = {
        {kTw, false, kMaxInt, 0},       {kIn, false, kMaxInt, 0},  {kCm, false, kMaxInt, 0},
        {kPt, false, kMaxInt, 0},       {kPercent, false, 100, 0}, {kMultiple, false, kMaxInt, 240},
        {kStandard, false, kMaxInt, 0}, {kTw, true, kMinInt, 0},   {kPercent, true, 0, 0},
        {kMultiple, true, 240, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        f.Edit->SetUnitType(c.unit);
        f.Edit->SetAllowNegative(c.negative);
        const std::u16string sign = c.negative ? u"-" : u"";
        f.Edit->SetText(sign + manyNines);
        EXPECT_EQ(f.Edit->Value(), c.expected);
        // IntValue knows no limits of the unit: in percent the same text gives 100 as Value but
        // the largest integer here.
        EXPECT_EQ(f.Edit->IntValue(), c.negative ? kMinInt : kMaxInt);
        // Stepping past the ends stays inside the range.
        f.Edit->UpClick();
        EXPECT_GE(f.Edit->Value(), c.expected);
        // The step has rewritten the text, so the long number is set again before the next one is
        // tried.
        f.Edit->SetText(sign + manyNines);
        f.Edit->DownClick();
        EXPECT_LE(f.Edit->Value(), c.expected);
        f.Edit->SetText(sign + endlessNines);
        EXPECT_EQ(f.Edit->Value(), c.beyondRange);
        EXPECT_EQ(f.Edit->Text(), u"0");
    }
    f.Edit->SetAllowNegative(false);
    f.Edit->SetUnitType(kTw);
    // A lone minus has no digits to convert and ends as "0", like the endless text.
    f.Edit->SetText(u"-");
    EXPECT_EQ(f.Edit->Value(), 0);
    EXPECT_EQ(f.Edit->Text(), u"0");
}

// Checks the geometry against the edit's client area, so the expected positions follow the size of
// the edit rather than fixed coordinates.
TEST(ValueEdit, TheSpinFillsTheRightEdgeAndTheEditKeepsItsHeight) {
    TValueForm f;
    platform::TUpDown& spin = f.Edit->SpinButton();
    // Inside the sunken frame, 15 pixels wide, the text rectangle ending 2
    // pixels before it.
    EXPECT_EQ(spin.Width(), 15);
    EXPECT_EQ(spin.Left() + spin.Width(), f.Edit->ClientWidth() - 2);
    EXPECT_EQ(f.Edit->EditRect().Right, spin.Left() - 2);
    // A height of 4 is too small for the text and is raised to the minimum, while the 40 set below
    // is taken as it is.
    f.Edit->SetBounds(10, 10, 140, 4);
    EXPECT_EQ(f.Edit->Height(), f.Edit->MinimumHeight());
    EXPECT_GT(f.Edit->MinimumHeight(), 16);
    f.Edit->SetBounds(10, 10, 140, 40);
    EXPECT_EQ(f.Edit->Height(), 40);
    // Two pixels of frame at the top and two at the bottom are left free, matching the two at the
    // right edge.
    EXPECT_EQ(spin.Height(), f.Edit->ClientHeight() - 4);
    // Disabling the edit disables its spin.
    f.Edit->SetEnabled(false);
    EXPECT_FALSE(spin.Enabled());
    f.Edit->SetEnabled(true);
    EXPECT_TRUE(spin.Enabled());
    // The window asks for arrows and characters only.
    EXPECT_EQ(f.Edit->Perform(platform::WM_GETDLGCODE, 0, 0),
              platform::DLGC_WANTARROWS | platform::DLGC_WANTCHARS);
}

}  // namespace
}  // namespace valueedit_test
